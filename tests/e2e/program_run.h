#pragma once
// The real executable, started in a scratch working directory on a private
// Xvfb (-noreset: a server whose last client leaves resets, under a program
// connecting just then), with MESA_DEBUG=1 so that Mesa reports any GL
// error. Its output is read from files, also while it runs; how it ended is
// an exit status, a signal by name, or still running after so many seconds.
//
// The bounds that keep a hang from passing: a wait for a picture takes its
// whole deadline only until frames arrive; after 30 presented frames and 3 s
// without the picture it fails and says what it saw. Fewer than 10 frames in
// 15 s, counted from when the window appeared, is a stalled loop (a
// free-running one presents hundreds). A program that has not ended 3 s
// after Escape or a close request (10 s under the sanitizers), or ten times
// as long as its start took to show its window where that is longer, fails
// then: a loaded machine is slow at both.

#include "child_process.h"
#include "expected.h"
#include "picture_model.h"
#include "work_dir.h"
#include "x_session.h"
#include "xvfb.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

std::string shippedShader(const std::string& name);
void copyShippedShaders(const WorkDir& dir);
// The shipped vertex stage with an undeclared name ("colour") in place of
// its first "= color;", and Mesa's diagnostic of it, worked out from the
// shipped file: "0:LINE(COLUMN): error: `colour' undeclared".
std::string vertexWithTypo();
std::string typoDiagnostic();

// The test's own ASAN_OPTIONS with the check that the sanitizer's runtime is
// loaded first turned off: a preloaded library comes before it and needs none.
std::string asanOptionsAllowingPreload();
// Preloads library `name` from folder `dir`: by name, found on the library
// path, since a path in LD_PRELOAD ends at a space.
Environment preloadByName(const std::string& name, const std::string& dir);

// A check of a window's picture; says what is off through `why`.
using Picture = bool (*)(const Image& image, std::string* why);

struct RunOptions {
    // fills the working directory before the start
    std::function<void(const WorkDir&)> prepare = copyShippedShaders;
    std::vector<std::string> args;
    std::vector<std::string> xvfbArgs;
    Environment env; // on top of the test's own, with DISPLAY set to the server
    std::vector<std::string> unset;
    // a command that runs the program, such as a checker, with its options
    std::vector<std::string> launcher;
    // the program is this file of the working directory instead of the build's
    std::string programInWorkDir;
    // or this executable (a path) instead of the build's
    std::string program;
    // standard input a pipe that the test types into, as at a console
    bool typed = false;
    // started in this folder of the working directory, made by prepare
    std::string startIn;
};

// How long a program may take to end once Escape is pressed or its window
// is asked to close: a run that goes on past it has not seen the request.
#ifdef BRIMVALE_SANITIZED
constexpr std::chrono::milliseconds endTime{10000};
#else
constexpr std::chrono::milliseconds endTime{3000};
#endif

// One deadline for a whole test, set inside its ctest limit, so that a hang
// fails with what it waited for instead of a bare timeout.
class Budget {
public:
    explicit Budget(std::chrono::milliseconds total)
        : deadline_(std::chrono::steady_clock::now() + total)
    {
    }
    std::chrono::milliseconds left() const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        return std::max(left, std::chrono::milliseconds(0));
    }

private:
    std::chrono::steady_clock::time_point deadline_;
};

// The real executable, started in a prepared working directory on a
// private X server.
class ProgramRun {
public:
    explicit ProgramRun(const RunOptions& options = {});

    // the program's window, once mapped; 0 if it never appeared
    WindowId window(std::chrono::milliseconds timeout = 20s);
    // the window's title and size, as "Title WxH"
    std::string windowShape();
    // true once a presented frame of the window passes `shows`
    bool waitToShow(Picture shows, std::string* why, std::chrono::milliseconds timeout = 20s);
    XSession& x() { return *session_; }
    const std::string& display() const { return server_.display(); }
    ChildProcess& process() { return *process_; }
    const WorkDir& dir() const { return dir_; }

    // The wait for the end after Escape or a close request: endTime, or ten
    // times what this run's start took up to its window where that is
    // longer, since a loaded machine is slow at both.
    Ending finish() { return process_->wait(std::max(endTime, 10 * startTime_)); }
    Ending finish(std::chrono::milliseconds timeout) { return process_->wait(timeout); }

private:
    WorkDir dir_;
    WorkDir runtimeDir_; // XDG_RUNTIME_DIR, private as a desktop session's is
    Xvfb server_;
    std::unique_ptr<XSession> session_;
    std::unique_ptr<ChildProcess> process_;
    WindowId window_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::milliseconds startTime_{0}; // from the start to the window
};

// The window's title and first size, as ProgramRun::windowShape gives them.
inline std::string expectedShape()
{
    return expected::title + " " + std::to_string(expected::width) + "x" +
           std::to_string(expected::height);
}

// The length of the version line that `out` must begin with ("4.5 (Core
// Profile) Mesa ..." and the line end), or 0 when it begins otherwise.
size_t versionLineLength(const std::string& out, const std::string& lineEnd = "\n");

// The kinds of the diagnostic blocks at the start of `text` ("VERTEX",
// "FRAGMENT", "PROGRAM"), each a header, a log that is not empty and the dash
// line; `rest` gets what follows them.
std::vector<std::string> diagnosticKinds(const std::string& text, std::string* rest);

// With MESA_DEBUG set, Mesa reports each invalid GL call on standard error.
bool mesaReportedUserErrors(const std::string& err);

// The version line alone, whole, as a run that printed nothing else ends.
bool isVersionLineAlone(const std::string& out);
