#!/usr/bin/env python3
"""Measures Brimvale_Shaders beside two floor programs on a private Xvfb.

Table 1: start-up, cost per frame and peak memory of the unmodified program,
the least program doing the same GL work, and a window that only clears,
each with its ratio to the least-drawing floor. Times are medians of
alternating runs with their range; they move with whatever else the machine
does, so they are shown, not judged. Instruction counts come from callgrind,
repeat to within a few in ten thousand, and are judged, as is peak memory.

Table 2: building the shader program from a vertex file of growing size,
split into reading the files and the driver's compile and link, beside
reading the same file whole into memory with stdio (the floor for a reader
that keeps the text) and with cat (which keeps nothing). The 64 MB read is
judged against stdio.

Table 3: the watch (scripts/run.sh --watch) on a copy of the checkout: the
time from a save of a shader to the first frame of the program it starts
again, alternated with a plain start to the first frame timed while no
program of the watch runs, each in a session of its own; the last first
frame of a burst of 200 saves 22 ms apart; and the CPU the watch and its
helpers take while nothing changes; without a display, a save to its
screenshot written beside a plain start; and without inotify, its looks at
the files, in latency and idle CPU. A save is judged against a plain start
on the least of their runs, which load elsewhere moves least (at most 1.1
on a display, 1.3 to a screenshot); the burst's last frame within 1 s of
its last save; the idle CPU under 1% of a core, with inotify or without.

It says on standard error what it is doing as it goes: each program and
run, and every 15 s while one run goes on.

Exit status: 0 when every judged figure meets its target, 1 when one misses,
2 when a program of the benchmark failed, 64 when an option has a bad value,
77 when this build cannot be measured (GLFW linked in statically).
"""

import argparse
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024

# the figures the program is held to: instructions as ratios to the
# least-drawing floor, memory as a margin over it, the 64 MB read as a ratio
# to reading the file whole with stdio
INSTRUCTION_BOUND = 1.02
MEMORY_MARGIN_MIB = 0.5
READ_BOUND = 1.5
# a save's restart against a plain start, to the first frame; and the
# watch's own CPU while nothing changes, as a share of one core
WATCH_BOUND = 1.1
HEADLESS_WATCH_BOUND = 1.3
# the last first frame of a burst of saves, after its last save, in seconds
BURST_BOUND_S = 1.0
BURST_SAVES = 200
BURST_GAP_S = 0.022
IDLE_CPU_BOUND = 0.01

# no run of any program here takes near this long, even under callgrind
RUN_DEADLINE_S = 600
# a word on standard error at least this often while a run goes on
HEARTBEAT_S = 15
SKIP = 77
USAGE = 64


def expectations(build):
    """What the program shows, from the build's expected/expected.sh."""
    values = {}
    with open(os.path.join(build, "expected", "expected.sh")) as expected:
        for line in expected:
            name, equals, value = line.strip().partition("=")
            if equals and not name.startswith("#"):
                values[name] = value.strip("'")
    return values


def shader_names(build):
    """The vertex and fragment file names."""
    values = expectations(build)
    return values["vertex_shader_file"], values["fragment_shader_file"]


def progress(message):
    print(f"bench: {message}", file=sys.stderr, flush=True)


def fail(message):
    print(f"benchmark failed: {message}", file=sys.stderr)
    sys.exit(2)


def start_xvfb(screen):
    """A private X server with a screen of that size ("WxH"). -noreset: with no
    client between two runs it would otherwise reset, and drop a client
    connecting just then."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([pipe], [], [], left)[0]:
                server.kill()
                fail("Xvfb gave no display number within 30 s")
            byte = pipe.read(1)
            if not byte:
                fail(f"Xvfb ended with {server.wait()} before it gave a display number")
            number += byte
    return server, ":" + number.decode().strip()


def wait_for(process, what):
    """Waits for the process with a deadline: (status, resource usage)."""
    start = time.monotonic()
    deadline = start + RUN_DEADLINE_S
    heartbeat = start + HEARTBEAT_S
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            return os.waitstatus_to_exitcode(status), usage
        if time.monotonic() > heartbeat:
            progress(f"  {what}: still running after {time.monotonic() - start:.0f} s")
            heartbeat += HEARTBEAT_S
        if time.monotonic() > deadline:
            process.kill()
            process.wait()
            fail(f"{what} was still running after {RUN_DEADLINE_S} s and was killed")
        time.sleep(0.002)


def links_glfw_dynamically(exe):
    """True when `exe` loads GLFW as a shared library, which the frame limit needs."""
    found = subprocess.run(["ldd", exe], capture_output=True, text=True)
    return found.returncode == 0 and "libglfw" in found.stdout


class Runner:
    def __init__(self, build, display, work):
        self.work = work
        self.display = display
        library_path = os.path.join(build, "bench")
        if os.environ.get("LD_LIBRARY_PATH"):
            library_path += ":" + os.environ["LD_LIBRARY_PATH"]
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update({
            "DISPLAY": display,
            # by name, from the library path: a path in LD_PRELOAD ends at a space
            "LD_PRELOAD": "libbench_frame_limit.so",
            "LD_LIBRARY_PATH": library_path,
            # a cache of our own, warmed by the first runs, shared by all three
            "MESA_SHADER_CACHE_DIR": os.path.join(work, "shader-cache"),
        })

    def run(self, exe, frames, extra_env=None, wrapper=()):
        """One run of `frames` frames: wall seconds, CPU seconds, peak KiB, stderr."""
        env = dict(self.env, BENCH_FRAMES=str(frames), **(extra_env or {}))
        errors = tempfile.TemporaryFile(dir=self.work)
        name = os.path.basename(exe)
        start = time.perf_counter()
        process = subprocess.Popen(list(wrapper) + [exe], cwd=self.work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        status, usage = wait_for(process, f"{name} ({frames} frames)")
        wall = time.perf_counter() - start
        errors.seek(0)
        text = errors.read().decode(errors="replace")
        if status != 0:
            # Brimvale_Shaders itself prints nothing when start-up fails
            why = text.strip() or ("no message: GLFW, the window or the loader could not be "
                                   "brought up" if status == 255 else "no message")
            fail(f"{name} ended with {status} on display {self.display}: {why}")
        return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, text

    def instructions(self, exe, frames):
        progress(f"counting the instructions of {os.path.basename(exe)}, {frames} frame{'s' if frames > 1 else ''},"
                 " under callgrind")
        env = {"LP_NUM_THREADS": "0", "MESA_SHADER_CACHE_DISABLE": "true"}
        wrapper = ("valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null")
        text = self.run(exe, frames, env, wrapper)[3]
        found = re.search(r"Collected : (\d+)", text)
        if not found:
            fail(f"callgrind gave no count for {exe}:\n{text}")
        return int(found.group(1))


class Spread:
    """Several samples of one figure: shown as median and range."""
    def __init__(self, samples):
        self.samples = sorted(samples)
        self.median = statistics.median(self.samples)

    def scaled(self, factor, digits):
        low, high = self.samples[0] * factor, self.samples[-1] * factor
        if len(self.samples) == 1:
            return f"{self.median * factor:.{digits}f}"
        return f"{self.median * factor:.{digits}f} ({low:.{digits}f}-{high:.{digits}f})"


def sample_runs(runner, programs, frames, runs, warm_up=False):
    """Alternating runs of every program; per program the samples of wall, CPU, peak."""
    samples = {name: [] for name in programs}
    for i in range(runs):
        which = "warm-up run" if warm_up else f"run {i + 1} of {runs}"
        progress(f"{which} of each program, {frames} frame{'s' if frames > 1 else ''}")
        for name, exe in programs.items():
            samples[name].append(runner.run(exe, frames)[:3])
    return samples


def row(label, values, floor, unit_scale=1.0, digits=1, bound=None, margin=None):
    """One table row; `values` holds a number or a Spread per program. Judged
    only with a bound (on the ratio) or a margin (over the floor)."""
    def median(value):
        return value.median if isinstance(value, Spread) else value

    def cell(value):
        if isinstance(value, Spread):
            return value.scaled(unit_scale, digits)
        return f"{value * unit_scale:.{digits}f}"

    mine = median(values["Brimvale_Shaders"])
    base = median(values[floor])
    ratio = mine / base if base else float("nan")
    if margin is not None:
        verdict = "ok" if mine - base <= margin else "MISSED"
        limit = f"floor + {margin:g}"
    elif bound is not None:
        verdict = "ok" if ratio <= bound else "MISSED"
        limit = f"<= {bound:.2f}"
    else:
        verdict, limit = "shown", "-"
    cells = [cell(values[name]) for name in ("Brimvale_Shaders", "least drawing", "bare window")]
    return [label] + cells + [f"{ratio:.4f}", limit, verdict]


def print_table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    def line(row):
        return "  ".join(str(cell).ljust(widths[i]) if i == 0 else str(cell).rjust(widths[i])
                         for i, cell in enumerate(row))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line(row))
    print()


def frame_table(runner, programs, runs, frames, callgrind_frames, count_instructions=True):
    floor = "least drawing"
    # warms the page cache and the shader cache for all three alike
    sample_runs(runner, programs, 1, 1, warm_up=True)
    one = sample_runs(runner, programs, 1, runs)
    many = sample_runs(runner, programs, frames, runs)
    wall = {n: Spread(s[0] for s in one[n]) for n in programs}
    cpu = {n: Spread(s[1] for s in one[n]) for n in programs}
    # each long run against the median short one of the same program
    per_frame = {n: Spread((m[1] - cpu[n].median) / (frames - 1) for m in many[n])
                 for n in programs}
    peak = {n: max(s[2] for s in one[n] + many[n]) / 1024 for n in programs}

    rows = [
        row("1-frame run, wall (ms)", wall, floor, 1000),
        row("1-frame run, CPU (ms)", cpu, floor, 1000),
        row("CPU per frame (us)", per_frame, floor, 1e6),
        row("peak resident (MiB)", peak, floor, digits=2, margin=MEMORY_MARGIN_MIB),
    ]
    if count_instructions:
        counts_one = {n: runner.instructions(exe, 1) for n, exe in programs.items()}
        counts_many = {n: runner.instructions(exe, callgrind_frames)
                       for n, exe in programs.items()}
        instr_per_frame = {n: (counts_many[n] - counts_one[n]) / (callgrind_frames - 1)
                           for n in programs}
        rows += [
            row("instructions, 1-frame run (M)", counts_one, floor, 1e-6, 2,
                bound=INSTRUCTION_BOUND),
            row("instructions per frame (k)", instr_per_frame, floor, 1e-3, 1,
                bound=INSTRUCTION_BOUND),
        ]
    print(f"Run time and memory: {runs} alternating runs of 1 and of {frames} frames, median"
          " (lowest-highest); instructions from callgrind, runs of 1 and"
          f" {callgrind_frames} frames, rasterizer on the main thread, shader cache off.")
    print_table(["", "Brimvale_Shaders", "least drawing", "bare window",
                 "ratio", "target", ""], rows)
    return all(r[-1] != "MISSED" for r in rows)


def shader_file(path, size, shader):
    """`shader` with comment lines before and after it, `size` bytes in all."""
    line = "// " + "x" * 76 + "\n"
    lines = max(0, size - len(shader)) // len(line)
    before = line * (lines // 2)
    after = line * (lines - lines // 2)
    with open(path, "w") as out:
        out.write(before + shader + after)


def build_table(build, display, work, runs, largest):
    tool = os.path.join(build, "bench", "bench_shader_build")
    env = dict(os.environ, DISPLAY=display, MESA_SHADER_CACHE_DISABLE="true")
    vertex_name, fragment_name = shader_names(build)
    with open(os.path.join(ROOT, "shaders", vertex_name)) as source:
        shader = source.read()
    fragment = os.path.join(work, fragment_name)
    rows = []
    read_ok = True
    sizes = (("1 KB", 1000), ("64 KB", 64000), ("1 MB", 10**6), ("16 MB", 16 * 10**6),
             ("64 MB", 64 * 10**6))
    for label, size in (entry for entry in sizes if entry[1] <= largest):
        progress(f"building the shader program from a {label} vertex file, {runs} times")
        vertex = os.path.join(work, "big.vs")
        shader_file(vertex, size, shader)
        try:
            built = subprocess.run([tool, vertex, fragment, str(runs)], env=env,
                                   capture_output=True, text=True, timeout=RUN_DEADLINE_S)
        except subprocess.TimeoutExpired:
            fail(f"bench_shader_build ({label}) was still running after {RUN_DEADLINE_S} s")
        if built.returncode != 0:
            fail(f"bench_shader_build ({label}) ended with {built.returncode} on display"
                 f" {display}: {built.stderr.strip() or 'no message'}")
        out = built.stdout.split("\n")
        totals, reads, stdios = zip(*([float(v) for v in line.split()] for line in out if line))
        cats = []
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run(["cat", vertex], stdout=subprocess.DEVNULL, check=True,
                           timeout=RUN_DEADLINE_S)
            cats.append(time.perf_counter() - start)
        total = statistics.median(totals)
        read = statistics.median(reads)
        stdio = statistics.median(stdios)
        cat = statistics.median(cats) * 1000
        verdict = ""
        if size == 64 * 10**6:
            read_ok = read / stdio <= READ_BOUND
            verdict = "ok" if read_ok else "MISSED"
        rows.append([label, f"{total:.2f}", f"{read:.2f}", f"{total - read:.2f}", f"{stdio:.2f}",
                     f"{cat:.2f}", f"{read / cat:.2f}", f"{read / stdio:.2f}", verdict])
        os.remove(vertex)
    print(f"Building the shader program against vertex file size (ms, medians of {runs};"
          f" target for 64 MB: reading <= {READ_BOUND:g} x stdio). \"stdio\" reads the vertex"
          " file whole into one fresh allocation, the least a reader that keeps the text"
          " can do; cat streams it through one small buffer and keeps nothing.")
    print_table(["vertex file", "construction", "reading", "compile + link", "stdio", "cat",
                 "reading / cat", "reading / stdio", ""], rows)
    return read_ok


class Parser(argparse.ArgumentParser):
    """Bad options end with one line and a status of their own."""
    def error(self, message):
        self.exit(USAGE, f"{self.prog}: {message} (see --help)\n")


class Help(argparse.RawDescriptionHelpFormatter, argparse.ArgumentDefaultsHelpFormatter):
    pass


def first_frames(path):
    """The times of the first frames noted so far (bench/first_frame.c)."""
    try:
        with open(path) as file:
            return [float(line) for line in file if line.strip()]
    except FileNotFoundError:
        return []


def wait_for_frames(path, count, what, process, deadline_s=120):
    """Waits until `count` first frames are noted; the last one's time. Fails
    once `process`, which makes them, has ended."""
    end = time.time() + deadline_s
    while time.time() < end:
        frames = first_frames(path)
        if len(frames) >= count:
            return frames[count - 1]
        if process.poll() is not None:
            fail(f"no first frame of {what}: it ended with {process.returncode}")
        time.sleep(0.005)
    fail(f"no first frame of {what} within {deadline_s} s")


def quiet_frame(path, watch, quiet_s=1.0, deadline_s=120):
    """The time of the last first frame noted once `quiet_s` have passed
    without another: the end of what a burst of saves started."""
    end = time.time() + deadline_s
    count, since = len(first_frames(path)), time.time()
    while time.time() < end:
        time.sleep(0.05)
        if watch.process.poll() is not None:
            fail(f"no end of the burst's starts: the watch ended with {watch.process.returncode}")
        frames = first_frames(path)
        if len(frames) != count:
            count, since = len(frames), time.time()
        elif time.time() - since >= quiet_s:
            return frames[-1]
    fail(f"the burst's starts went on for {deadline_s} s")


def session_processes(session):
    """(id, name, fields after the name) of each process of a session, from
    /proc/ID/stat (the kernel keeps 15 characters of a name)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                text = file.read()
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split()
        if int(fields[3]) == session:
            yield int(entry), text[text.index("(") + 1:text.rindex(")")], fields


def session_cpu_s(session, but):
    """CPU seconds of the processes of a session, but those whose name begins
    with `but`, with their children that they have reaped."""
    ticks = sum(sum(int(field) for field in fields[11:15])
                for _, name, fields in session_processes(session) if not name.startswith(but))
    return ticks / os.sysconf("SC_CLK_TCK")


def session_programs(session):
    """The ids of the program's processes in a session (the watch's)."""
    return [pid for pid, name, _ in session_processes(session) if name.startswith("Brimvale_Shader")]


def at_inotify_limit():
    """The words that start the watch in a user namespace of its own whose
    inotify takes 3 watches (never this machine's limit), so that it looks at
    the files instead; None where no such namespace can be made."""
    if subprocess.run(["unshare", "-Ur", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return None
    return ["unshare", "-Ur", "sh", "-c", 'echo 3 >/proc/sys/user/max_inotify_watches && exec "$@"', "sh"]


def screenshots(log_path):
    """How many screenshots the watch has named in its log so far."""
    with open(log_path) as log:
        return sum(1 for line in log if line.startswith("== screenshot:"))


def wait_until(condition, what, process, deadline_s=120):
    end = time.time() + deadline_s
    while time.time() < end:
        if condition():
            return time.time()
        if process.poll() is not None:
            fail(f"no {what}: the watch ended with {process.returncode}")
        time.sleep(0.005)
    fail(f"no {what} within {deadline_s} s")


class Watch:
    """scripts/run.sh --watch on a copy of the checkout, in a session of its
    own, with the first frame of each program it starts noted."""

    def __init__(self, tree, env, log_path, prefix=()):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([*prefix, os.path.join(tree, "scripts", "run.sh"), "--watch"], cwd=tree,
                                        env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def stop(self):
        os.killpg(self.process.pid, signal.SIGINT)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.log.close()

    def idle_cpu(self, what):
        """The share of a core its own processes take in 5 s without a change."""
        progress(f"{what} own CPU while nothing changes, 5 s")
        before = session_cpu_s(self.process.pid, "Brimvale_Shader")
        time.sleep(5)
        return (session_cpu_s(self.process.pid, "Brimvale_Shader") - before) / 5

    def pause(self, stop):
        """Stops (or lets go on) the programs that the watch runs, so that a
        plain start is timed while none of them runs."""
        for pid in session_programs(self.process.pid):
            try:
                os.kill(pid, signal.SIGSTOP if stop else signal.SIGCONT)
            except ProcessLookupError:
                pass  # it ended between the look and the signal


def watch_table(build, display, runs):
    """Table 3; True when its targets are met."""
    if not os.path.exists(os.path.join(build, "bench", "libbench_first_frame.so")):
        fail(f"{build}/bench has no libbench_first_frame.so: build the bench preset first")
    progress("the watch: a copy of the checkout, built by scripts/run.sh --watch")
    copy = tempfile.mkdtemp(prefix="brimvale-bench-watch-")
    tree = os.path.join(copy, "checkout")
    # the checkout without its build folders and its git data
    shutil.copytree(ROOT, tree, ignore=lambda folder, names: [
        name for name in names if folder == ROOT and (name.startswith("build") or name == ".git")])
    frames_file = os.path.join(copy, "first-frames")
    env = dict(os.environ, DISPLAY=display, BENCH_FIRST_FRAME_FILE=frames_file,
               LD_PRELOAD="libbench_first_frame.so",
               LD_LIBRARY_PATH=os.path.join(build, "bench"))
    env.pop("WAYLAND_DISPLAY", None)
    shader = os.path.join(tree, "shaders", shader_names(build)[1])
    with open(shader) as file:
        shipped = file.read()
    program_dir = os.path.join(tree, "build-app")
    saved = [0]

    def save():
        saved[0] += 1
        with open(shader, "w") as file:
            file.write(shipped + f"// save {saved[0]}\n")
        return time.time()

    def save_to_restart(watch):
        """A save to the first frame of the program the watch starts again."""
        seen = len(first_frames(frames_file))
        start = save()
        return wait_for_frames(frames_file, seen + 1, "a restart", watch.process) - start

    def plain_start():
        """A plain start of the program to its first frame, in seconds."""
        seen = len(first_frames(frames_file))
        start = time.time()
        # in a session of its own, as the watch is
        program = subprocess.Popen(["./Brimvale_Shaders"], cwd=program_dir, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        took = wait_for_frames(frames_file, seen + 1, "a plain start", program) - start
        program.terminate()
        program.wait()
        return took

    rows, ok = [], True
    # on a display: a save to the first frame of the program started again,
    # and beside each a plain start while no program of the watch runs
    watch = Watch(tree, env, os.path.join(copy, "watch.log"))
    try:
        # the copy is built first
        wait_for_frames(frames_file, 1, "the watch's first start", watch.process, 240)
        time.sleep(1)
        saves, starts = [], []
        for i in range(runs):
            progress(f"save {i + 1} of {runs}, to the restarted program's first frame; then a plain start")
            saves.append(save_to_restart(watch))
            time.sleep(0.3)
            watch.pause(True)
            starts.append(plain_start())
            watch.pause(False)
            time.sleep(0.3)
        progress(f"a burst of {BURST_SAVES} saves {BURST_GAP_S * 1000:.0f} ms apart, to its last first frame")
        for _ in range(BURST_SAVES):
            last_save = save()
            time.sleep(BURST_GAP_S)
        burst = quiet_frame(frames_file, watch) - last_save
        idle = watch.idle_cpu("the watch's")
    finally:
        watch.stop()
    ratio = min(saves) / min(starts)
    # a last frame before the last save: that save started nothing
    ratio_ok, burst_ok, idle_ok = ratio <= WATCH_BOUND, 0 <= burst <= BURST_BOUND_S, idle < IDLE_CPU_BOUND
    ok = ratio_ok and burst_ok and idle_ok
    rows += [
        ["plain start to the first frame", Spread(starts).scaled(1000, 0), "", ""],
        ["save to the restarted first frame", Spread(saves).scaled(1000, 0), "", ""],
        ["save / plain start, the least of each", f"{ratio:.2f}", f"<= {WATCH_BOUND}",
         "met" if ratio_ok else "MISSED"],
        [f"{BURST_SAVES} saves: the last save to the last first frame",
         f"{burst * 1000:.0f}" if burst >= 0 else "no start after it",
         f"<= {BURST_BOUND_S * 1000:.0f}", "met" if burst_ok else "MISSED"],
        ["the watch's CPU while idle", f"{idle * 100:.2f}% of a core", f"< {IDLE_CPU_BOUND * 100:.0f}%",
         "met" if idle_ok else "MISSED"],
    ]

    # without a display: a save to its screenshot written, beside a plain
    # start on this display (the watch's program has ended with its shot)
    headless_env = dict(env)
    headless_env.pop("DISPLAY")
    log_path = os.path.join(copy, "headless.log")
    watch = Watch(tree, headless_env, log_path)
    try:
        wait_until(lambda: screenshots(log_path) >= 1, "first screenshot", watch.process, 240)
        shots, starts = [], []
        for i in range(runs):
            progress(f"save {i + 1} of {runs} without a display, to its screenshot; then a plain start")
            seen = screenshots(log_path)
            start = save()
            shots.append(wait_until(lambda: screenshots(log_path) > seen, "screenshot", watch.process) - start)
            time.sleep(0.3)
            starts.append(plain_start())
            time.sleep(0.3)
    finally:
        watch.stop()
    shot_ratio = min(shots) / min(starts)
    shot_ok = shot_ratio <= HEADLESS_WATCH_BOUND
    ok = ok and shot_ok
    rows += [
        ["without a display: save to the screenshot", Spread(shots).scaled(1000, 0), "", ""],
        ["save to screenshot / plain start, the least of each", f"{shot_ratio:.2f}", f"<= {HEADLESS_WATCH_BOUND}",
         "met" if shot_ok else "MISSED"],
    ]

    # without inotify: the looks at the files, shown, not judged
    prefix = at_inotify_limit()
    if prefix is None:
        progress("no user namespace here: the watch without inotify is not timed")
    else:
        seen = len(first_frames(frames_file))
        watch = Watch(tree, env, os.path.join(copy, "polling.log"), prefix)
        try:
            wait_for_frames(frames_file, seen + 1, "the polling watch's start", watch.process, 240)
            time.sleep(1)
            polls = []
            for i in range(runs):
                progress(f"save {i + 1} of {runs} without inotify, to the restarted program's first frame")
                polls.append(save_to_restart(watch))
                time.sleep(0.5)
            polling_idle = watch.idle_cpu("the polling watch's")
        finally:
            watch.stop()
        polling_ok = polling_idle < IDLE_CPU_BOUND
        ok = ok and polling_ok
        rows += [
            ["without inotify: save to the first frame", Spread(polls).scaled(1000, 0), "", ""],
            ["without inotify: the watch's CPU while idle", f"{polling_idle * 100:.2f}% of a core",
             f"< {IDLE_CPU_BOUND * 100:.0f}%", "met" if polling_ok else "MISSED"],
        ]
    shutil.rmtree(copy, ignore_errors=True)
    print()
    print("The watch (ms, medians of alternating runs with their range; each ratio the least save"
          " over the least plain start):")
    print_table(["", "figure", "target", "verdict"], rows)
    return ok


def whole_number(least):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < least:
            raise argparse.ArgumentTypeError(f"needs a whole number of at least {least}, not {text!r}")
        return value
    return parse


def main():
    parser = Parser(prog="bench", description=__doc__, formatter_class=Help)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                        help="the build folder holding the program and the floors")
    parser.add_argument("--runs", type=whole_number(1), default=7,
                        help="timed runs of each program, for each length of run")
    parser.add_argument("--frames", type=whole_number(2), default=3000,
                        help="frames of the long timed runs (the cost of a frame comes from"
                             " these against 1-frame runs)")
    parser.add_argument("--callgrind-frames", type=whole_number(2), default=300,
                        help="frames of the long runs under callgrind")
    parser.add_argument("--smoke", action="store_true",
                        help="one short run of everything, without callgrind, to show that the"
                             " benchmark works; its figures are not judged")
    parser.add_argument("--check-options", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.check_options:
        return 0
    sys.stdout.reconfigure(line_buffering=True)
    if args.smoke:
        args.runs, args.frames = 1, 3
        # a few frames each: a program that stops presenting shows within 15 s
        global RUN_DEADLINE_S
        RUN_DEADLINE_S = 15
    args.build = os.path.abspath(args.build)

    programs = {
        "Brimvale_Shaders": os.path.join(args.build, "Brimvale_Shaders"),
        "least drawing": os.path.join(args.build, "bench", "bench_least_drawing"),
        "bare window": os.path.join(args.build, "bench", "bench_bare_window"),
    }
    for exe in programs.values():
        if not os.access(exe, os.X_OK):
            fail(f"{exe} is missing: build the bench preset first (tools/bench.sh does)")
    if not links_glfw_dynamically(programs["Brimvale_Shaders"]):
        print("This build links GLFW in statically, so the preloaded frame limit cannot end"
              " the programs' runs: nothing to measure. Build with an installed, shared GLFW"
              " (tools/bench.sh does).")
        return SKIP
    progress("starting a private Xvfb")
    server, display = start_xvfb(expectations(args.build)["expected_screen"])
    work = tempfile.mkdtemp(prefix="brimvale-bench-")
    try:
        for name in shader_names(args.build):
            shutil.copy(os.path.join(ROOT, "shaders", name), work)
        runner = Runner(args.build, display, work)
        frames_ok = frame_table(runner, programs, args.runs, args.frames, args.callgrind_frames,
                                count_instructions=not args.smoke)
        build_ok = build_table(args.build, display, work, max(3, args.runs // 2),
                               64000 if args.smoke else 64 * 10**6)
        watch_ok = watch_table(args.build, display, args.runs)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if args.smoke:
        print("Smoke run: everything ran; the figures are not judged.")
        return 0
    met = frames_ok and build_ok and watch_ok
    print("All targets met." if met else "Some targets were MISSED.")
    return 0 if met else 1


def stopped(number, _frame):
    """A hang-up or a kill ends the run through its finally: blocks, which end
    its Xvfb (which only resets on a hang-up) and remove its files."""
    sys.exit(128 + number)


if __name__ == "__main__":
    for stop in (signal.SIGHUP, signal.SIGTERM):
        signal.signal(stop, stopped)
    sys.exit(main())
