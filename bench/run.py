#!/usr/bin/env python3
"""Measures Brimvale_Shaders beside two floor programs on a private Xvfb.

Table 1: start-up, cost per frame and peak memory of the unmodified program,
the least program doing the same GL work, and a window that only clears,
each with its ratio to the least-drawing floor. Times are medians of
alternating runs; instruction counts come from callgrind and repeat exactly.

Table 2: building the shader program from a vertex file of growing size,
split into reading the files and the driver's compile and link, beside
reading the same file whole into memory with stdio, and with cat.

Usage: bench/run.py [--build DIR] [--runs N] [--frames N] [--callgrind-frames N] [--smoke]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHADERS = ("Brimvale_Shaders_shader.vs", "Brimvale_Shaders_shader.fs")
MIB = 1024 * 1024

# the figures the program is held to, as ratios to the least-drawing floor
TIME_BOUND = 1.10
INSTRUCTION_BOUND = 1.02
MEMORY_MARGIN_MIB = 0.5
READ_BOUND = 3.0


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return server, ":" + number


class Runner:
    def __init__(self, build, display, work):
        self.work = work
        self.frame_limit = os.path.join(build, "bench", "libbench_frame_limit.so")
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update({
            "DISPLAY": display,
            "LD_PRELOAD": self.frame_limit,
            # a cache of our own, warmed by the first runs, shared by all three
            "MESA_SHADER_CACHE_DIR": os.path.join(work, "shader-cache"),
        })

    def run(self, exe, frames, extra_env=None, wrapper=()):
        """One run of `frames` frames: wall seconds, CPU seconds, peak KiB, stderr."""
        env = dict(self.env, BENCH_FRAMES=str(frames), **(extra_env or {}))
        errors = tempfile.TemporaryFile(dir=self.work)
        start = time.perf_counter()
        process = subprocess.Popen(list(wrapper) + [exe], cwd=self.work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        text = errors.read().decode(errors="replace")
        if process.returncode != 0:
            sys.exit(f"{os.path.basename(exe)} ended with {process.returncode}:\n{text}")
        return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, text

    def instructions(self, exe, frames):
        env = {"LP_NUM_THREADS": "0", "MESA_SHADER_CACHE_DISABLE": "true"}
        wrapper = ("valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null")
        text = self.run(exe, frames, env, wrapper)[3]
        found = re.search(r"Collected : (\d+)", text)
        if not found:
            sys.exit(f"callgrind gave no count for {exe}:\n{text}")
        return int(found.group(1))


def median_runs(runner, programs, frames, runs):
    """Alternating runs of every program; per program the medians of wall, CPU, peak."""
    samples = {name: [] for name in programs}
    for _ in range(runs):
        for name, exe in programs.items():
            samples[name].append(runner.run(exe, frames)[:3])
    return {name: tuple(statistics.median(s[i] for s in runs_of) for i in range(3))
            for name, runs_of in samples.items()}


def ratio_row(label, values, floor, bound=None, unit_scale=1.0, digits=1, margin=None):
    mine = values["Brimvale_Shaders"]
    ratio = mine / values[floor] if values[floor] else float("nan")
    if margin is not None:
        verdict = "ok" if mine - values[floor] <= margin else "MISSED"
        limit = f"floor + {margin:g}"
    else:
        verdict = "ok" if ratio <= bound else "MISSED"
        limit = f"<= {bound:.2f}"
    cells = [f"{values[name] * unit_scale:.{digits}f}" for name in
             ("Brimvale_Shaders", "least drawing", "bare window")]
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
    median_runs(runner, programs, 1, 1)
    one = median_runs(runner, programs, 1, runs)
    many = median_runs(runner, programs, frames, runs)
    wall = {n: one[n][0] for n in programs}
    cpu = {n: one[n][1] for n in programs}
    per_frame = {n: (many[n][1] - one[n][1]) / (frames - 1) for n in programs}
    peak = {n: max(one[n][2], many[n][2]) / 1024 for n in programs}

    if count_instructions:
        counts_one = {n: runner.instructions(exe, 1) for n, exe in programs.items()}
        counts_many = {n: runner.instructions(exe, callgrind_frames)
                       for n, exe in programs.items()}
        instr_per_frame = {n: (counts_many[n] - counts_one[n]) / (callgrind_frames - 1)
                           for n in programs}

    rows = [
        ratio_row("1-frame run, wall (ms)", wall, floor, TIME_BOUND, 1000),
        ratio_row("1-frame run, CPU (ms)", cpu, floor, TIME_BOUND, 1000),
        ratio_row("CPU per frame (us)", per_frame, floor, TIME_BOUND, 1e6),
        ratio_row("peak resident (MiB)", peak, floor, unit_scale=1, digits=2,
                  margin=MEMORY_MARGIN_MIB),
    ]
    if count_instructions:
        rows += [
            ratio_row("instructions, 1-frame run (M)", counts_one, floor, INSTRUCTION_BOUND,
                      1e-6, 2),
            ratio_row("instructions per frame (k)", instr_per_frame, floor, INSTRUCTION_BOUND,
                      1e-3, 1),
        ]
    print(f"Run time and memory: medians of {runs} alternating runs of 1 and of {frames} frames;"
          f" instructions from callgrind, runs of 1 and {callgrind_frames} frames,"
          " rasterizer on the main thread, shader cache off.")
    print_table(["", "Brimvale_Shaders", "least drawing", "bare window",
                 "ratio", "target", ""], rows)
    return all(row[-1] == "ok" for row in rows)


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
    with open(os.path.join(ROOT, "shaders", SHADERS[0])) as source:
        shader = source.read()
    fragment = os.path.join(work, SHADERS[1])
    rows = []
    read_ok = True
    sizes = (("1 KB", 1000), ("64 KB", 64000), ("1 MB", 10**6), ("16 MB", 16 * 10**6),
             ("64 MB", 64 * 10**6))
    for label, size in (entry for entry in sizes if entry[1] <= largest):
        vertex = os.path.join(work, "big.vs")
        shader_file(vertex, size, shader)
        out = subprocess.run([tool, vertex, fragment, str(runs)], env=env, check=True,
                             capture_output=True, text=True).stdout.split("\n")
        totals, reads, stdios = zip(*([float(v) for v in line.split()] for line in out if line))
        cats = []
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run(["cat", vertex], stdout=subprocess.DEVNULL, check=True)
            cats.append(time.perf_counter() - start)
        total = statistics.median(totals)
        read = statistics.median(reads)
        stdio = statistics.median(stdios)
        cat = statistics.median(cats) * 1000
        verdict = ""
        if size == 64 * 10**6:
            read_ok = read / cat <= READ_BOUND
            verdict = "ok" if read_ok else "MISSED"
        rows.append([label, f"{total:.2f}", f"{read:.2f}", f"{total - read:.2f}", f"{stdio:.2f}",
                     f"{cat:.2f}", f"{read / cat:.2f}", f"{read / stdio:.2f}", verdict])
        os.remove(vertex)
    print(f"Building the shader program against vertex file size (ms, medians of {runs};"
          f" target for 64 MB: reading <= {READ_BOUND:g} x cat). \"stdio\" reads the vertex"
          " file whole into one fresh allocation, the least a reader that keeps the text"
          " can do; cat streams it through one small buffer and keeps nothing.")
    print_table(["vertex file", "construction", "reading", "compile + link", "stdio", "cat",
                 "reading / cat", "reading / stdio", ""], rows)
    return read_ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--callgrind-frames", type=int, default=300)
    parser.add_argument("--smoke", action="store_true",
                        help="one short run of everything, without callgrind, to show that the"
                             " benchmark works; its figures are not judged")
    args = parser.parse_args()
    if args.smoke:
        args.runs, args.frames = 1, 3
    args.build = os.path.abspath(args.build)

    programs = {
        "Brimvale_Shaders": os.path.join(args.build, "Brimvale_Shaders"),
        "least drawing": os.path.join(args.build, "bench", "bench_least_drawing"),
        "bare window": os.path.join(args.build, "bench", "bench_bare_window"),
    }
    server, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="brimvale-bench-")
    try:
        for name in SHADERS:
            shutil.copy(os.path.join(ROOT, "shaders", name), work)
        runner = Runner(args.build, display, work)
        frames_ok = frame_table(runner, programs, args.runs, args.frames, args.callgrind_frames,
                                count_instructions=not args.smoke)
        build_ok = build_table(args.build, display, work, max(3, args.runs // 2),
                               64000 if args.smoke else 64 * 10**6)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if args.smoke:
        print("Smoke run: everything ran; the figures are not judged.")
        return 0
    print("All targets met." if frames_ok and build_ok else "Some targets were MISSED.")
    return 0 if frames_ok and build_ok else 1


if __name__ == "__main__":
    sys.exit(main())
