// scripts/run.sh --watch: runs the program, and again on each save of a
// shader, building first where src/ or the build files changed, until
// Ctrl-C or a closed terminal. Saves made while a start is under way are
// merged into one more start with every shader as it is then; a save of the
// same text starts nothing; a start whose shaders do not compile or link is
// shown and closed, and the last good program runs on. Without a display the
// program runs on a virtual one, and each start is saved as screenshot.png.
//
// brimvale_watch --map CHECKOUT passes the program's output from standard
// input on, with each shader error shown again at its place, as a plain
// scripts/run.sh shows it; TYPE=FILE words name the stages' files where
// src/shader_files.h is not to be read.

#include "guard.h"
#include "shader_errors.h"
#include "watched_files.h"
#include "window_picture.h"
#include "x_windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// how long a burst of saves must go quiet before the start of its newest
// text: a lone save waits on nothing
constexpr uint64_t burstQuietMs = 250;
// events that come together (git checkout, a stash popped) are one look
constexpr uint64_t settleMs = 2;
// a shader saved in place is emptied first, then written: an empty one
// waits this long for its text (on a loaded machine the two may be far
// apart) before it is taken as it is
constexpr uint64_t emptyWaitMs = 100;
constexpr uint64_t windowWaitMs = 60000;
constexpr uint64_t heldOutputWaitMs = 500;
constexpr uint64_t closeWaitMs = 10000;

struct Run {
    uv_process_t process;
    uv_pipe_t output;
    uv_timer_t timer; // the wait for its window, then for its end once closed
    int handles = 0;  // of the three, still open
    pid_t pid = 0;
    uint64_t startedAt = 0;
    std::string partial;
    ShaderErrors errors;
    Window window = None;
    Damage damage = None;
    Picture picture; // its first drawn frame, without a display of the user's
    bool drawn = false;
    bool sawOutput = false;
    bool judged = false;
    bool closing = false;
    bool held = false; // stopped while a new start is under way
    bool exited = false;
    int sent = 0; // a signal the watch sent it
};

struct Watch {
    uv_loop_t* loop = nullptr;
    std::string checkout;
    std::string preset;
    std::string buildDir;
    std::string program;
    std::string mark;
    std::string stdbuf;
    bool replace = false;
    bool headless = false;
    std::vector<ShaderStage> stages;
    std::map<std::string, std::string> started; // the text each stage's file had at the last start
    std::set<std::string> gone;                 // the stages' files said to be gone
    std::set<std::string> buildChanges;
    std::set<std::string> linkFolders; // the folders the shaders' links lead through
    ino_t shadersInode = 0;
    WatchedFiles watched;
    XWindows x;
    uv_poll_t xPoll;
    uv_prepare_t xQueue;
    uv_timer_t settle;
    uv_check_t verdicts;
    Run* current = nullptr; // the program on screen
    Run* trying = nullptr;  // a start under way
    pid_t build = 0;        // the build's group, while it runs
    bool building = false;
    bool buildFailed = false;
    int lock = -1;
    uv_timer_t lockWait;
    uint64_t lockSince = 0;
    bool firstStart = true;
    int merged = 0; // saves that came during a start or a burst
    bool burst = false;
    uint64_t lastChange = 0;
    uint64_t lastStart = 0;  // when the last start began,
    uint64_t lastEnd = 0;    // and when it was over
    uint64_t emptySince = 0; // a shader read empty, while it waits for its text
    uv_process_t xvfb;
    bool ownXvfb = false;
    bool stopping = false;
    int stopStatus = 0;
    std::set<Run*> runs;
};

Watch w;

void note(const std::string& text)
{
    std::cout << "== " << text << std::endl;
}

std::string readText(const std::string& path, bool& read)
{
    std::ifstream in(path, std::ios::binary);
    read = static_cast<bool>(in);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string real(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// the stages' files as src/shader_files.h names them, in its order
bool readStages(std::vector<ShaderStage>& stages)
{
    static const std::regex named(
        "^constexpr const char\\* ([a-z]+)ShaderFile = \"([^\"]+)\";\r?$");
    std::ifstream in(w.checkout + "/src/shader_files.h");
    std::string line;
    stages.clear();
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, named))
            continue;
        std::string type = m[1];
        for (char& c : type)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        stages.push_back({type, "shaders/" + std::string(m[2])});
    }
    if (stages.empty())
        std::cerr << "src/shader_files.h names no shader file as the build reads it, on a line of "
                     "its own: constexpr const char* vertexShaderFile = \"NAME\";\n";
    return !stages.empty();
}

// each folder a shader's link leads through, to the file at its end
std::set<std::string> linkFolders()
{
    std::set<std::string> folders;
    for (const ShaderStage& stage : w.stages) {
        std::string path = w.checkout + "/" + stage.file;
        for (int hop = 0; hop < 40; ++hop) {
            char target[PATH_MAX];
            const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
            if (length < 0)
                break;
            target[length] = '\0';
            path = target[0] == '/' ? target : folderOf(path) + "/" + target;
            const std::string folder = real(folderOf(path));
            if (!folder.empty())
                folders.insert(folder);
        }
    }
    return folders;
}

// the folders a change is heard in: the checkout's own (not its build
// folders or git's), and those the shaders' links lead through
std::vector<std::string> foldersToWatch(const std::set<std::string>& links)
{
    std::vector<std::string> folders{w.checkout, w.checkout + "/shaders"};
    std::vector<std::string> walk;
    for (const char* top : {"src", "cmake", "third_party"})
        walk.push_back(w.checkout + "/" + top);
    while (!walk.empty()) {
        const std::string folder = walk.back();
        walk.pop_back();
        DIR* entries = opendir(folder.c_str());
        if (entries == nullptr)
            continue;
        folders.push_back(folder);
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && isFolder(folder + "/" + name))
                walk.push_back(folder + "/" + name);
        }
        closedir(entries);
    }
    folders.insert(folders.end(), links.begin(), links.end());
    return folders;
}

// the watches as the checkout is now, with a word of each folder that a
// link leads to anew, and of a shaders/ that is another folder now
void resync()
{
    const std::set<std::string> links = linkFolders();
    for (const std::string& folder : links)
        if (!w.linkFolders.count(folder) && folder != real(w.checkout + "/shaders"))
            note("a shader's link leads to " + folder + ": watching it too");
    w.linkFolders = links;
    struct stat status;
    if (stat((w.checkout + "/shaders").c_str(), &status) == 0) {
        if (w.shadersInode != 0 && status.st_ino != w.shadersInode)
            note("shaders/ is another folder now (replaced, or moved back): watching it");
        w.shadersInode = status.st_ino;
    }
    const bool wasPolling = w.watched.polling;
    std::string why;
    if (!watchFolders(w.watched, foldersToWatch(links), why) && !wasPolling)
        note("inotify cannot watch the checkout here (" + why +
             "): looking at the files four times a second instead");
}

bool ignoredName(const std::string& relative)
{
    static const std::regex ignored("(^|/)(\\.[^/]*|[^/]*~|4913)$|\\.sw[a-z]$");
    return std::regex_search(relative, ignored);
}

bool buildFile(const std::string& relative)
{
    static const std::regex watchedFile(
        "^(src|cmake|third_party)/.|^(CMakeLists\\.txt|CMakePresets\\.json)$");
    return std::regex_search(relative, watchedFile) && !ignoredName(relative);
}

void look();

void onChange(const std::string& path)
{
    w.lastChange = uv_now(w.loop);
    const std::string prefix = w.checkout + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) {
        const std::string relative = path.substr(prefix.size());
        static const std::regex buildFolder("^(src|cmake|third_party)(/|$)");
        if (buildFile(relative))
            w.buildChanges.insert(relative);
        // a build folder looked at while polling: a file came or went in it
        else if (w.watched.polling && std::regex_search(relative, buildFolder) && isFolder(path))
            w.buildChanges.insert(relative + "/");
    }
    uv_timer_start(
        &w.settle, [](uv_timer_t*) { look(); }, settleMs, 0);
}

uv_stdio_container_t ignored()
{
    uv_stdio_container_t container{};
    container.flags = UV_IGNORE;
    return container;
}

uv_stdio_container_t inherited(int fd)
{
    uv_stdio_container_t container{};
    container.flags = UV_INHERIT_FD;
    container.data.fd = fd;
    return container;
}

// starts the command WORDS (found on PATH) in FOLDER (or here, where empty)
// with the descriptors STDIO; 0, or libuv's error, with the handle to close
int spawn(uv_process_t* process, std::vector<std::string> words, const std::string& folder,
          std::vector<uv_stdio_container_t> stdio, uv_exit_cb ended, unsigned int flags = 0)
{
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(&word[0]);
    args.push_back(nullptr);
    uv_process_options_t options{};
    options.exit_cb = ended;
    options.file = args[0];
    options.args = args.data();
    options.cwd = folder.empty() ? nullptr : folder.c_str();
    options.stdio_count = static_cast<int>(stdio.size());
    options.stdio = stdio.data();
    options.flags = flags;
    return uv_spawn(w.loop, process, &options);
}

// what the watch started, ended at once: it stops
void endAll(int signal)
{
    for (Run* run : w.runs) {
        if (run->exited)
            continue;
        if (run->held)
            kill(run->pid, SIGCONT);
        kill(run->pid, signal);
    }
    if (w.building)
        kill(-w.build, signal);
    if (w.ownXvfb)
        kill(w.xvfb.pid, signal);
}

void closeRun(Run* run);
void startProgram();
void startBuild();

void runHandleClosed(uv_handle_t* handle)
{
    auto* run = static_cast<Run*>(handle->data);
    if (--run->handles == 0) {
        w.runs.erase(run);
        delete run;
    }
}

void forget(Run* run)
{
    if (run == w.current)
        w.current = nullptr;
    if (run == w.trying)
        w.trying = nullptr;
}

void hold(Run* run, bool held)
{
    if (run == nullptr || run->held == held || run->exited)
        return;
    run->held = held;
    kill(run->pid, held ? SIGSTOP : SIGCONT);
}

// the start is over, one way or another: the next start, where saves came
// meanwhile
void startOver()
{
    w.lastEnd = uv_now(w.loop);
    if (w.firstStart) {
        w.firstStart = false;
        note("watching shaders/, src/ and the build files; Ctrl-C ends this");
    }
    if (w.merged > 0)
        look();
}

// the start's first drawn frame as screenshot.png, whole or not at all
void writeScreenshot(const Run* run)
{
    const std::string path = w.buildDir + "/screenshot.png";
    if (!writePng(run->picture, (path + ".new").c_str())) {
        note("no screenshot: " + path + " could not be written (" + std::strerror(errno) +
             "; is the disk full?)");
        unlink((path + ".new").c_str());
        return;
    }
    rename((path + ".new").c_str(), path.c_str());
    note("screenshot: " + path);
}

// the start has drawn its first frame, so all it prints of its shaders has
// been printed: it is the one on screen, or it failed and goes
void judge(Run* run)
{
    run->judged = true;
    uv_timer_stop(&run->timer);
    const bool good = run->errors.blocks == 0;
    w.trying = nullptr;
    if (w.headless) {
        if (good || w.replace)
            writeScreenshot(run);
        else
            note("no screenshot: the start failed (above); " + w.buildDir +
                 "/screenshot.png keeps the last good picture");
        closeRun(run);
    } else if (good || w.replace) {
        hold(w.current, false);
        if (w.current != nullptr)
            closeRun(w.current);
        w.current = run;
        if (!w.firstStart)
            note(good ? "started again with the saved files"
                      : "started again with the saved files, which failed (above)");
    } else {
        closeRun(run);
        hold(w.current, false);
        note(w.current != nullptr
                 ? "the start failed (above): the last good program runs on, as it was"
                 : "the start failed (above)");
    }
    startOver();
}

void judgeDrawn(uv_check_t*)
{
    uv_check_stop(&w.verdicts);
    if (w.trying != nullptr && w.trying->drawn && !w.trying->judged && w.trying->sawOutput)
        judge(w.trying);
}

void lookForWindow(Run* run)
{
    if (w.x.display == nullptr || run->window != None || run->exited || run->drawn)
        return;
    run->window = windowOfProcess(w.x, run->pid);
    // the frames it draws from now on are reported: it draws one each pass
    if (run->window != None)
        run->damage = watchDrawing(w.x, run->window);
}

void onXEvents(uv_poll_t*, int, int)
{
    while (XPending(w.x.display) > 0) {
        XEvent event;
        XNextEvent(w.x.display, &event);
        if (event.type == w.x.damageEvent + XDamageNotify) {
            const auto& damaged = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(w.x.display, damaged.damage, None, None);
            Run* run = w.trying;
            if (run == nullptr || run->damage != damaged.damage || run->judged)
                continue;
            // a virtual display's window is black until its first frame
            if (w.headless && !(capturePicture(w.x.display, run->window, run->picture) &&
                                pictureDrawn(run->picture)))
                continue;
            // one frame is all it waits for: the program draws one each pass
            run->drawn = true;
            XDamageDestroy(w.x.display, run->damage);
            run->damage = None;
            uv_check_start(&w.verdicts, judgeDrawn);
            // a program whose output is held back (no stdbuf here) is judged
            // on its frame alone, a little later
            uv_timer_start(
                &run->timer,
                [](uv_timer_t* timer) {
                    auto* late = static_cast<Run*>(timer->data);
                    if (late == w.trying && !late->judged)
                        judge(late);
                },
                heldOutputWaitMs, 0);
        } else if (event.type == MapNotify || event.type == ReparentNotify ||
                   event.type == CreateNotify) {
            if (w.trying != nullptr)
                lookForWindow(w.trying);
        } else if (event.type == DestroyNotify || event.type == UnmapNotify) {
            // GLFW may replace a window just mapped: it is looked up anew
            for (Run* run : w.runs)
                if (run->window == event.xany.window) {
                    run->window = None;
                    run->damage = None;
                }
        }
    }
}

void onOutput(uv_stream_t* stream, ssize_t count, const uv_buf_t* buffer)
{
    auto* run = static_cast<Run*>(stream->data);
    if (count > 0) {
        run->partial.append(buffer->base, static_cast<size_t>(count));
        size_t end;
        while ((end = run->partial.find('\n')) != std::string::npos) {
            for (const std::string& line : mapLine(run->errors, run->partial.substr(0, end)))
                std::cout << line << '\n';
            run->partial.erase(0, end + 1);
            run->sawOutput = true;
        }
        std::cout.flush();
        // no X window to watch: a start is judged once its output has been
        // quiet for a second
        if (w.x.display == nullptr && run == w.trying && run->sawOutput)
            uv_timer_start(
                &run->timer, [](uv_timer_t* timer) { judge(static_cast<Run*>(timer->data)); }, 1000,
                0);
        else if (run == w.trying && run->drawn)
            uv_check_start(&w.verdicts, judgeDrawn);
    }
    delete[] buffer->base;
    if (count < 0) {
        if (!run->partial.empty())
            for (const std::string& line : mapLine(run->errors, run->partial))
                std::cout << line << '\n';
        std::cout.flush();
        uv_close(reinterpret_cast<uv_handle_t*>(stream), runHandleClosed);
    }
}

std::string endWords(int64_t status, int signal)
{
    if (signal != 0)
        return std::string("was ended by signal ") + std::to_string(signal) + " (" +
               strsignal(signal) + ")";
    return "ended with " + std::to_string(status);
}

void onRunExit(uv_process_t* process, int64_t status, int signal)
{
    auto* run = static_cast<Run*>(process->data);
    run->exited = true;
    releaseProcess(run->pid);
    uv_timer_stop(&run->timer);
    const bool asked = run->closing && (status == 0 || signal == run->sent);
    if (!w.stopping && !asked) {
        if (run == w.trying && status == 255)
            note("the program could not start (exit status 255): it got no window with an OpenGL "
                 "3.3 core context (scripts/run.sh without --watch says what is likely wrong)");
        else if (run == w.trying)
            note("the program " + endWords(status, signal) + " before it drew");
        else if (run == w.current && status == 0 && !run->closing)
            note("the program was closed; the next save starts it again");
        else
            note("the program " + endWords(status, signal));
    }
    const bool wasTrying = run == w.trying;
    forget(run);
    uv_close(reinterpret_cast<uv_handle_t*>(process), runHandleClosed);
    uv_close(reinterpret_cast<uv_handle_t*>(&run->timer), runHandleClosed);
    if (wasTrying && !w.stopping) {
        hold(w.current, false);
        startOver();
    }
}

void closeRun(Run* run)
{
    forget(run);
    if (run->exited || run->closing)
        return;
    run->closing = true;
    hold(run, false);
    run->held = false;
    if (w.x.display != nullptr && run->window == None)
        lookForWindow(run);
    if (w.x.display != nullptr && run->window != None) {
        askToClose(w.x, run->window);
    } else {
        run->sent = SIGTERM;
        kill(run->pid, SIGTERM);
    }
    uv_timer_start(
        &run->timer,
        [](uv_timer_t* timer) {
            auto* late = static_cast<Run*>(timer->data);
            if (!w.stopping)
                note("the program had not ended 10 s after it was asked to close; it was killed");
            late->sent = SIGKILL;
            kill(late->pid, SIGKILL);
        },
        closeWaitMs, 0);
}

// the texts of the stages' files now; false, said once, where one is gone
bool readShaders(std::map<std::string, std::string>& texts)
{
    bool all = true;
    for (const ShaderStage& stage : w.stages) {
        bool read = false;
        texts[stage.file] = readText(w.checkout + "/" + stage.file, read);
        if (read && isFolder(w.checkout + "/" + stage.file))
            read = false;
        if (read) {
            w.gone.erase(stage.file);
            continue;
        }
        all = false;
        if (w.gone.insert(stage.file).second)
            note(stage.file +
                 " is gone (deleted, or shaders/ renamed): the program would find no such file; "
                 "watching on for it to come back");
    }
    return all;
}

std::vector<std::string> changedShaders(const std::map<std::string, std::string>& texts)
{
    std::vector<std::string> changed;
    for (const ShaderStage& stage : w.stages) {
        const auto was = w.started.find(stage.file);
        if (was == w.started.end() || was->second != texts.at(stage.file))
            changed.push_back(stage.file);
    }
    return changed;
}

std::vector<std::string> keptBuildChanges()
{
    // a file that came and went (an editor's, sed -i's) is no change
    std::vector<std::string> kept;
    for (const std::string& path : w.buildChanges)
        if (path.back() == '/' || exists(w.checkout + "/" + path))
            kept.push_back(path);
    return kept;
}

// a look again once the burst has gone quiet
void lookOnceQuiet(uint64_t now)
{
    uv_timer_start(
        &w.settle, [](uv_timer_t*) { look(); }, burstQuietMs - (now - w.lastChange), 0);
}

void look()
{
    if (w.stopping)
        return;
    resync();
    std::map<std::string, std::string> texts;
    if (!readShaders(texts))
        return;
    // an editor's write in place, seen between its truncation and its text
    const uint64_t now = uv_now(w.loop);
    bool emptied = false;
    for (const auto& text : texts) {
        const auto was = w.started.find(text.first);
        emptied =
            emptied || (text.second.empty() && was != w.started.end() && !was->second.empty());
    }
    if (!emptied) {
        w.emptySince = 0;
    } else if (w.emptySince == 0 || now - w.emptySince < emptyWaitMs) {
        if (w.emptySince == 0)
            w.emptySince = now;
        uv_timer_start(
            &w.settle, [](uv_timer_t*) { look(); }, emptyWaitMs - (now - w.emptySince), 0);
        return;
    }
    const std::vector<std::string> shaders = changedShaders(texts);
    const std::vector<std::string> builds = keptBuildChanges();
    const bool buildGone = !exists(w.buildDir + "/CMakeCache.txt");
    const bool busy = w.trying != nullptr || w.building ||
                      uv_is_active(reinterpret_cast<uv_handle_t*>(&w.lockWait));
    if (shaders.empty() && builds.empty() && !buildGone) {
        w.buildChanges.clear();
        // a burst back to the text on screen ends once it has gone quiet
        if (!busy && w.burst && now - w.lastChange < burstQuietMs) {
            lookOnceQuiet(now);
        } else if (!busy) {
            w.merged = 0;
            w.burst = false;
        }
        return;
    }
    if (busy) {
        ++w.merged;
        w.burst = true;
        return;
    }
    // saves that come faster than the watch can show them are a burst, whose
    // start waits for it to end: this one came sooner after the last start's
    // end than that start took
    if (w.lastEnd >= w.lastStart && now - w.lastEnd < w.lastEnd - w.lastStart)
        w.burst = true;
    if (w.burst && now - w.lastChange < burstQuietMs) {
        ++w.merged;
        lookOnceQuiet(now);
        return;
    }
    if (w.merged > 0)
        note(std::to_string(w.merged) + (w.merged == 1 ? " save" : " saves") +
             " came during the last start: one start, with the newest text");
    w.merged = 0;
    w.burst = false;
    std::string changed;
    for (const std::string& path : shaders)
        changed += " " + path;
    for (const std::string& path : builds)
        changed += " " + path;
    if (buildGone)
        changed += " (the build folder is gone)";
    note("changed:" + changed);
    const bool rebuild = !builds.empty() || buildGone;
    w.buildChanges.clear();
    if (std::find(builds.begin(), builds.end(), "src/shader_files.h") != builds.end()) {
        std::vector<ShaderStage> stages;
        if (!readStages(stages)) {
            note("the build failed: the program runs on as it was, watching on");
            return;
        }
        w.stages = stages;
    }
    if (rebuild)
        startBuild();
    else
        startProgram();
}

void startProgram()
{
    std::map<std::string, std::string> texts;
    if (!readShaders(texts)) {
        note("no start: a shader is gone (above)");
        startOver();
        return;
    }
    for (const ShaderStage& stage : w.stages) {
        // the copy beside the program, whole or not at all
        const std::string name = stage.file.substr(stage.file.rfind('/') + 1);
        const std::string copy = w.buildDir + "/" + name;
        std::ofstream out(copy + ".new", std::ios::binary);
        out << texts[stage.file];
        out.close();
        if (!out || rename((copy + ".new").c_str(), copy.c_str()) != 0) {
            note("no start: the copy of " + stage.file +
                 " beside the program could not be written (" + std::strerror(errno) +
                 "); watching on");
            unlink((copy + ".new").c_str());
            startOver();
            return;
        }
    }
    w.started = texts;
    w.lastStart = uv_now(w.loop);

    auto* run = new Run();
    run->errors.root = w.checkout;
    run->errors.stages = w.stages;
    uv_pipe_init(w.loop, &run->output, 0);
    uv_timer_init(w.loop, &run->timer);
    run->output.data = run;
    run->timer.data = run;
    run->process.data = run;
    const std::string program = w.buildDir + "/" + w.program;
    std::vector<std::string> words;
    // through a pipe the version line would wait for the program's end
    if (!w.stdbuf.empty())
        words = {w.stdbuf, "-oL", "-eL"};
    words.push_back(program);
    uv_stdio_container_t output{};
    output.flags = static_cast<uv_stdio_flags>(UV_CREATE_PIPE | UV_WRITABLE_PIPE);
    output.data.stream = reinterpret_cast<uv_stream_t*>(&run->output);
    run->handles = 3;
    const int status =
        spawn(&run->process, words, w.buildDir, {ignored(), output, inherited(2)}, onRunExit);
    if (status != 0) {
        note("no start: " + program + " could not be started (" + uv_strerror(status) + ")");
        for (uv_handle_t* handle : {reinterpret_cast<uv_handle_t*>(&run->output),
                                    reinterpret_cast<uv_handle_t*>(&run->timer),
                                    reinterpret_cast<uv_handle_t*>(&run->process)})
            uv_close(handle, runHandleClosed);
        startOver();
        return;
    }
    run->pid = run->process.pid;
    run->startedAt = uv_now(w.loop);
    guardProcess(run->pid);
    w.runs.insert(run);
    w.trying = run;
    if (w.buildFailed)
        note("the last build failed (above): the program running is the last one built");
    uv_read_start(
        reinterpret_cast<uv_stream_t*>(&run->output),
        [](uv_handle_t*, size_t size, uv_buf_t* buffer) {
            *buffer = uv_buf_init(new char[size], static_cast<unsigned>(size));
        },
        onOutput);
    // the old one stands still, its picture kept, while the new one starts:
    // the two would share the machine
    if (!w.headless && w.x.display != nullptr)
        hold(w.current, true);
    if (w.x.display != nullptr) {
        // looks for its window until it shows one
        uv_timer_start(
            &run->timer,
            [](uv_timer_t* timer) {
                auto* late = static_cast<Run*>(timer->data);
                lookForWindow(late);
                if (late->drawn || late->judged) {
                    uv_timer_stop(timer);
                } else if (uv_now(w.loop) - late->startedAt > windowWaitMs) {
                    uv_timer_stop(timer);
                    note(late->window == None
                             ? "the program showed no window (it ended, or runs without one)"
                             : "the program showed no window: its window stayed black for 60 s");
                    closeRun(late);
                    hold(w.current, false);
                    startOver();
                }
            },
            50, 50);
    }
}

void releaseLock()
{
    if (w.lock >= 0)
        close(w.lock);
    w.lock = -1;
}

// one run at a time builds in the build folder; a second waits for the
// first, naming it
bool takeLock()
{
    const std::string path = w.buildDir + "/.run-lock";
    w.lock = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (w.lock < 0)
        return true;
    if (flock(w.lock, LOCK_EX | LOCK_NB) == 0) {
        if (ftruncate(w.lock, 0) == 0) {
            const std::string pid = std::to_string(getpid()) + "\n";
            if (write(w.lock, pid.data(), pid.size()) < 0)
                releaseLock();
        }
        return true;
    }
    bool read = false;
    std::string holder = readText(path, read);
    holder = holder.substr(0, holder.find('\n'));
    close(w.lock);
    w.lock = -1;
    if (w.lockSince == 0) {
        w.lockSince = uv_now(w.loop);
        note("the build folder is in use by another run" +
             (holder.empty() ? "" : " (process " + holder + ")") + ": waiting for it");
    }
    return false;
}

// the end of a configure or a build; false where it failed (said) or the
// watch stops
bool buildSucceeded(uv_process_t* process, int64_t status)
{
    releaseProcess(-process->pid);
    w.building = false;
    uv_close(reinterpret_cast<uv_handle_t*>(process),
             [](uv_handle_t* handle) { delete reinterpret_cast<uv_process_t*>(handle); });
    if (w.stopping)
        return false;
    if (status != 0) {
        w.buildFailed = true;
        note("the build failed (above); the program runs on as it was, watching on");
        startOver();
        return false;
    }
    return true;
}

void onBuildExit(uv_process_t* process, int64_t status, int)
{
    releaseLock();
    if (!buildSucceeded(process, status))
        return;
    w.buildFailed = false;
    startProgram();
}

bool spawnCmake(const std::vector<std::string>& words, uv_exit_cb ended)
{
    auto* process = new uv_process_t();
    // a group of its own, which a stop ends whole: the compilers in it too
    const int status = spawn(process, words, w.checkout, {ignored(), inherited(1), inherited(2)},
                             ended, UV_PROCESS_DETACHED);
    if (status != 0) {
        uv_close(reinterpret_cast<uv_handle_t*>(process),
                 [](uv_handle_t* handle) { delete reinterpret_cast<uv_process_t*>(handle); });
        note("the build failed: cmake could not be started (" + std::string(uv_strerror(status)) +
             ")");
        return false;
    }
    w.building = true;
    w.build = process->pid;
    guardProcess(-w.build);
    return true;
}

void startBuild()
{
    if (!exists(w.buildDir + "/CMakeCache.txt")) {
        // made again as the first run made it, then built
        note("the build folder " + w.buildDir + " is gone: configuring it again");
        // the configure's end starts the build
        const auto configured = [](uv_process_t* process, int64_t status, int) {
            if (buildSucceeded(process, status))
                startBuild();
        };
        if (!spawnCmake({"cmake", "--preset", w.preset}, configured))
            startOver();
        return;
    }
    if (!takeLock()) {
        uv_timer_start(
            &w.lockWait, [](uv_timer_t*) { startBuild(); }, 200, 0);
        return;
    }
    w.lockSince = 0;
    if (!spawnCmake({"cmake", "--build", "--preset", w.preset}, onBuildExit))
        startOver();
}

void stop(int status)
{
    if (w.stopping)
        return;
    w.stopping = true;
    w.stopStatus = status;
    endAll(SIGTERM);
    unlink((w.buildDir + "/screenshot.png.new").c_str());
    stopWatching(w.watched);
    uv_stop(w.loop);
}

// the display's end: the watch cannot show a program there
int displayGone(Display*)
{
    if (!w.stopping)
        note(std::string("the display ") + (w.headless ? "(the watch's own virtual one) " : "") +
             XDisplayName(nullptr) + " has gone: the watch stops");
    endAll(SIGKILL);
    // reaped before the watch goes, as a machine's first process may leave
    // them zombies for long
    for (Run* run : w.runs)
        if (!run->exited)
            waitpid(run->pid, nullptr, 0);
    if (w.building)
        waitpid(-w.build, nullptr, 0);
    if (w.ownXvfb)
        waitpid(w.xvfb.pid, nullptr, 0);
    stopGuard();
    std::exit(1);
}

bool startXvfb()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const auto ended = [](uv_process_t*, int64_t status, int signal) {
        w.ownXvfb = false;
        if (w.stopping)
            return;
        note("the virtual display (Xvfb) " + endWords(status, signal) + ": the watch stops");
        stop(1);
    };
    // a session of its own: a terminal's Ctrl-C is the watch's to pass on,
    // after the program's end; its display number comes on descriptor 3
    const int status = spawn(
        &w.xvfb,
        {"Xvfb", "-displayfd", "3", "-screen", "0", "3840x2160x24", "-nolisten", "tcp", "-noreset"},
        "", {ignored(), ignored(), ignored(), inherited(ends[1])}, ended, UV_PROCESS_DETACHED);
    close(ends[1]);
    if (status != 0) {
        std::cerr << "Xvfb could not be started (" << uv_strerror(status) << ")\n";
        close(ends[0]);
        return false;
    }
    w.ownXvfb = true;
    guardProcess(w.xvfb.pid);
    // its display number, once it takes clients
    std::string number;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (number.empty()) {
        std::cerr << "Xvfb ended before it was ready\n";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // A GLFW that speaks Wayland too tries a compositor first, even one
    // found only through XDG_RUNTIME_DIR; told that this is an X11 session,
    // it takes the virtual display alone
    setenv("XDG_SESSION_TYPE", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

std::string onPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string file = (folder.empty() ? "." : folder) + "/" + name;
        if (access(file.c_str(), X_OK) == 0)
            return file;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

int usage()
{
    std::cerr << "usage: brimvale_watch [--replace] CHECKOUT PRESET BUILD_FOLDER PROGRAM\n"
                 "       brimvale_watch --map CHECKOUT [TYPE=FILE ...] < OUTPUT\n";
    return 2;
}

// the watch's end, once stopped: what it started ends before it does,
// within seconds, and is reaped; its exit status
int finish()
{
    const uint64_t until = uv_now(w.loop) + closeWaitMs;
    while (!w.runs.empty() || w.building || w.ownXvfb) {
        uv_run(w.loop, UV_RUN_NOWAIT);
        if (uv_now(w.loop) > until)
            endAll(SIGKILL);
        usleep(10000);
        uv_update_time(w.loop);
    }
    stopGuard();
    return w.stopStatus;
}

// the stages as given (TYPE=FILE, FILE relative to the checkout), or as
// src/shader_files.h names them
int mapOutput(const std::string& checkout, const std::vector<std::string>& given)
{
    ShaderErrors errors;
    errors.root = checkout;
    w.checkout = checkout;
    for (const std::string& stage : given) {
        const size_t equals = stage.find('=');
        if (equals == std::string::npos)
            return usage();
        errors.stages.push_back({stage.substr(0, equals), stage.substr(equals + 1)});
    }
    if (errors.stages.empty() && !readStages(errors.stages))
        return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        for (const std::string& out : mapLine(errors, line))
            std::cout << out << '\n';
        std::cout.flush();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() >= 2 && words[0] == "--map")
        return mapOutput(words[1], std::vector<std::string>(words.begin() + 2, words.end()));
    if (!words.empty() && words[0] == "--replace") {
        w.replace = true;
        words.erase(words.begin());
    }
    if (words.size() != 4)
        return usage();
    w.checkout = real(words[0]);
    w.preset = words[1];
    w.buildDir = real(words[2]);
    w.program = words[3];
    if (w.checkout.empty() || w.buildDir.empty())
        return usage();
    if (!readStages(w.stages))
        return 1;
    w.stdbuf = onPath("stdbuf");
    // the build folder may go (git clean -fdx): the watch stands elsewhere
    if (chdir(w.checkout.c_str()) != 0)
        return 1;
    w.mark = std::to_string(getpid()) + "-" + std::to_string(uv_hrtime() % 100000);
    setenv("BRIMVALE_WATCH", w.mark.c_str(), 1);
    startGuard(w.mark);

    w.loop = uv_default_loop();
    uv_timer_init(w.loop, &w.settle);
    uv_timer_init(w.loop, &w.lockWait);
    uv_check_init(w.loop, &w.verdicts);
    static uv_signal_t signals[3];
    const int stops[3][2] = {{SIGINT, 130}, {SIGHUP, 129}, {SIGTERM, 143}};
    for (int i = 0; i < 3; ++i) {
        uv_signal_init(w.loop, &signals[i]);
        signals[i].data = reinterpret_cast<void*>(static_cast<intptr_t>(stops[i][1]));
        uv_signal_start(
            &signals[i],
            [](uv_signal_t* handle, int) {
                stop(static_cast<int>(reinterpret_cast<intptr_t>(handle->data)));
            },
            stops[i][0]);
    }

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || !*display) && (wayland == nullptr || !*wayland)) {
        w.headless = true;
        note("no display here: the program runs on a virtual one, and each start is saved as a "
             "screenshot");
        if (!startXvfb()) {
            stop(1);
            return finish();
        }
    }
    display = std::getenv("DISPLAY");
    wayland = std::getenv("WAYLAND_DISPLAY");
    if (display != nullptr && *display && (wayland == nullptr || !*wayland)) {
        if (!openXWindows(w.x)) {
            std::cerr << "The watch cannot open the display '" << display
                      << "', or it lacks DAMAGE\n";
            stop(1);
            return finish();
        }
        XSetIOErrorHandler(displayGone);
        uv_poll_init(w.loop, &w.xPoll, ConnectionNumber(w.x.display));
        uv_poll_start(&w.xPoll, UV_READABLE, onXEvents);
        // Xlib reads the events that come with a reply into its queue, where
        // the connection's socket no longer tells of them: read before each
        // wait
        uv_prepare_init(w.loop, &w.xQueue);
        uv_prepare_start(&w.xQueue, [](uv_prepare_t*) {
            XFlush(w.x.display);
            if (XEventsQueued(w.x.display, QueuedAlready) > 0)
                onXEvents(nullptr, 0, 0);
        });
    }

    w.watched.loop = w.loop;
    w.watched.changed = onChange;
    resync();
    startProgram();
    uv_run(w.loop, UV_RUN_DEFAULT);
    return finish();
}
