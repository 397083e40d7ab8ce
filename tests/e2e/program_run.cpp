/*
 * Starts the program under test on an Xvfb server of the run's own and judges what it shows and
 * prints. The constructor fills the work directory, opens an X session, builds the environment and
 * launches the process, in that order. After that, window() finds the program's window and
 * remembers it, and windowShape() and waitToShow() go through it. The free functions supply the
 * shader files a run starts from and pick apart the text it leaves behind.
 */
#include "program_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>

std::string shippedShader(const std::string& name)
{
    return readFile(std::filesystem::path(BRIMVALE_SHADER_DIR) / name);
}

void copyShippedShaders(const WorkDir& dir)
{
    dir.write(shaderFiles::vertex, shippedShader(shaderFiles::vertex));
    dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
}

namespace {
// constant-initialized: the test tables, which call typoDiagnostic(), are
// made before this file's dynamic initializers may have run
constexpr char typoFree[] = "= color;";
} // namespace

std::string vertexWithTypo()
{
    std::string shader = shippedShader(shaderFiles::vertex);
    const size_t at = shader.find(typoFree);
    if (at == std::string::npos)
        throw std::runtime_error(std::string("the shipped vertex stage has no '") + typoFree +
                                 "' to misspell");
    // The size less one leaves out the terminating null: 8 characters give way to 9, on the same
    // line and at the same column.
    return shader.replace(at, sizeof typoFree - 1, "= colour;");
}

// Works out the line and column from the shipped file, so edits to that shader move the expected
// text along. Without the text to misspell it returns a message where vertexWithTypo() throws.
std::string typoDiagnostic()
{
    const std::string shader = shippedShader(shaderFiles::vertex);
    const size_t at = shader.find(typoFree);
    if (at == std::string::npos)
        return std::string("(the shipped vertex stage has no '") + typoFree + "' to misspell)";
    const size_t lineStart = shader.rfind('\n', at) + 1; // npos + 1 is 0
    const auto line = std::count(shader.begin(), shader.begin() + lineStart, '\n') + 1;
    // Mesa counts the column in its own text of the line, where each run of
    // blanks is one
    int column = 1;
    // Stops at the first letter of the misspelled name, two past the '='. For "    x = color;" the
    // four leading blanks count once, then x, blank, '=' and blank, so the column is 6, not 9.
    // Testing for the line start first also keeps i - 1 from running before the string.
    for (size_t i = lineStart; i < at + 2; ++i) {
        const bool blank = shader[i] == ' ' || shader[i] == '\t';
        if (!blank || i == lineStart || !(shader[i - 1] == ' ' || shader[i - 1] == '\t'))
            ++column;
    }
    return "0:" + std::to_string(line) + "(" + std::to_string(column) +
           "): error: `colour' undeclared";
}

std::string asanOptionsAllowingPreload()
{
    const char* own = std::getenv("ASAN_OPTIONS");
    return std::string(own ? own : "") + ":verify_asan_link_order=0";
}

// A bare name in LD_PRELOAD is looked up along LD_LIBRARY_PATH, hence the pair. As launch settings
// these replace inherited values; only ASAN_OPTIONS carries the old ones along.
Environment preloadByName(const std::string& name, const std::string& dir)
{
    return {{"LD_PRELOAD", name},
            {"LD_LIBRARY_PATH", dir},
            {"ASAN_OPTIONS", asanOptionsAllowingPreload()}};
}

ProgramRun::ProgramRun(const RunOptions& options) : server_(options.xvfbArgs)
{
    options.prepare(dir_);
    session_ = std::make_unique<XSession>(server_.display());
    Environment env = currentEnvironment();
    // Without this variable a Wayland client would still try the default socket in
    // XDG_RUNTIME_DIR, so that is pointed at a directory of the run's own below.
    env.erase("WAYLAND_DISPLAY");
    env["DISPLAY"] = server_.display();
    env["XDG_RUNTIME_DIR"] = runtimeDir_.path().string();
    env["MESA_DEBUG"] = "1";
    for (const auto& [name, value] : options.env)
        env[name] = value;
    // Comes last, so a name both set and unset ends up absent; this is how a test drops the
    // MESA_DEBUG set above.
    for (const auto& name : options.unset)
        env.erase(name);
    // The launcher goes in front: with {"apitrace", "trace"} the process started is apitrace, and
    // the program's path is an argument after "trace". The program is always appended, so front()
    // below has an element.
    std::vector<std::string> command = options.launcher;
    if (!options.programInWorkDir.empty())
        command.push_back(dir_.file(options.programInWorkDir).string());
    else
        command.push_back(options.program.empty() ? std::string(BRIMVALE_EXE) : options.program);
    command.insert(command.end(), options.args.begin(), options.args.end());
    std::vector<std::string> args(command.begin() + 1, command.end());
    started_ = std::chrono::steady_clock::now();
    process_ = std::make_unique<ChildProcess>(
        command.front(), args, (dir_.path() / options.startIn).string(), env, options.typed);
}

// Returns 0 on timeout or when the process ends first. A window once found is kept, so later calls
// return at once and startTime_ is set a single time.
WindowId ProgramRun::window(std::chrono::milliseconds timeout)
{
    // in short slices, so that a program that ended before its window
    // appeared ends the wait at once
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (window_ == 0 && process_->running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        window_ = session_->waitForWindowOf(process_->pid(),
                                            std::min(left, std::chrono::milliseconds(250)));
        if (window_ != 0)
            startTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started_);
    }
    return window_;
}

std::string ProgramRun::windowShape()
{
    int width = 0;
    int height = 0;
    session_->size(window(), width, height);
    return session_->title(window()) + " " + std::to_string(width) + "x" + std::to_string(height);
}

bool ProgramRun::waitToShow(Picture shows, std::string* why, std::chrono::milliseconds timeout)
{
    bool gone = false;
    const int framesBefore = session_->framesSeen();
    // An empty image means the window is gone; accepting it ends the wait early, and the flag then
    // turns that success into a failure.
    const bool shown = session_->waitForImage(
        window(timeout),
        [&](const Image& image) {
            gone = image.pixels.empty();
            return gone || shows(image, why);
        },
        timeout);
    if (why == nullptr)
        return shown && !gone;
    // A vanished window replaces the picture's own complaint, while a stall or a timeout is added
    // to it.
    if (gone)
        *why = "the window is gone (the program " + process_->wait(0ms).describe() +
               "): " + process_->err();
    else if (!shown && session_->stalled())
        *why += " (and fewer than " + std::to_string(XSession::stallFrames) +
                " frames presented in " + std::to_string(session_->stallTime().count() / 1000) +
                " s: the loop has stalled)";
    else if (!shown)
        *why += " (still so after " + std::to_string(session_->framesSeen() - framesBefore) +
                " frames presented while waiting)";
    return shown && !gone;
}

size_t versionLineLength(const std::string& out, const std::string& lineEnd)
{
    // digits, a dot, digits, then anything up to the line end
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < out.size() && std::isdigit(static_cast<unsigned char>(out[i])))
            ++i;
        return i > start;
    };
    if (!digits() || i >= out.size() || out[i++] != '.' || !digits())
        return 0;
    const size_t end = out.find(lineEnd, i);
    // The first CR or LF must be the line end itself, so "4.5 x\r\n" fails when "\n" is wanted and
    // passes with "\r\n".
    if (end == std::string::npos || out.find_first_of("\r\n", i) != end)
        return 0;
    return end + lineEnd.size();
}

// Takes blocks of header, log and dashed trailer off the front and returns their kinds in order.
// The position moves only past a complete block with a non-empty log, so the first text that
// doesn't fit stays whole in rest, which must not be null.
std::vector<std::string> diagnosticKinds(const std::string& text, std::string* rest)
{
    const std::string& compileHeader = expected::compilePrefix;
    const std::string linkHeader = expected::linkPrefix + "PROGRAM\n";
    const std::string trailer = "\n" + expected::dashLine + "\n";
    std::vector<std::string> kinds;
    size_t at = 0;
    for (;;) {
        std::string kind;
        size_t logStart = 0;
        if (text.compare(at, linkHeader.size(), linkHeader) == 0) {
            kind = "PROGRAM";
            logStart = at + linkHeader.size();
        } else if (text.compare(at, compileHeader.size(), compileHeader) == 0) {
            const size_t lineEnd = text.find('\n', at);
            if (lineEnd == std::string::npos)
                break;
            kind = text.substr(at + compileHeader.size(), lineEnd - at - compileHeader.size());
            logStart = lineEnd + 1;
        } else {
            break;
        }
        const size_t end = text.find(trailer, logStart);
        if (end == std::string::npos || end == logStart)
            break;
        kinds.push_back(kind);
        at = end + trailer.size();
    }
    *rest = text.substr(at);
    return kinds;
}

bool mesaReportedUserErrors(const std::string& err)
{
    return err.find("Mesa: User error") != std::string::npos;
}

bool isVersionLineAlone(const std::string& out)
{
    // Empty output needs its own test: its size equals the 0 that stands for no version line.
    return !out.empty() && versionLineLength(out) == out.size();
}
