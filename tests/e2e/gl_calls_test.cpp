// The GL calls of one whole run, as apitrace records them at the driver's
// door: start-up, every frame and teardown, checked against what each
// phase must do.
#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>

namespace {

// One GL call as `apitrace dump` prints it: "glClear(mask = GL_COLOR_BUFFER_BIT)".
struct Call {
    std::string name;
    std::string text; // the first line of it, arguments and result
};

// The run cut where the program's own work begins and at every swap.
struct Trace {
    std::vector<Call> startUp;             // from its first shader to its first frame
    std::vector<std::vector<Call>> frames; // GL calls of each presented frame
    std::vector<Call> teardown;            // every call after the last frame, GLX's too
    std::vector<Call> all;                 // everything, GLFW's and the loader's too
    std::string error;                     // why there is no trace
};

bool startsCall(const std::string& line)
{
    if (line.rfind("gl", 0) != 0)
        return false;
    auto open = line.find('(');
    if (open == std::string::npos)
        return false;
    for (size_t i = 2; i < open; ++i)
        if (!std::isalnum(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

std::vector<Call> parseDump(const std::string& dump)
{
    std::vector<Call> calls;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        // apitrace adds calls of its own to keep a trace replayable
        if (!startsCall(line) || line.find("// fake") != std::string::npos)
            continue;
        calls.push_back({line.substr(0, line.find('(')), line});
    }
    return calls;
}

bool isGlx(const Call& call)
{
    return call.name.rfind("glX", 0) == 0;
}

Trace cut(const std::vector<Call>& calls)
{
    Trace trace;
    trace.all = calls;
    size_t i = 0;
    while (i < calls.size() && calls[i].name != "glCreateShader")
        ++i;
    if (i == calls.size()) {
        trace.error = "no glCreateShader in the trace";
        return trace;
    }
    for (; i < calls.size() && calls[i].name != "glPolygonMode"; ++i)
        if (!isGlx(calls[i]))
            trace.startUp.push_back(calls[i]);
    std::vector<Call> current;
    size_t afterLastSwap = i;
    for (; i < calls.size(); ++i) {
        if (calls[i].name == "glXSwapBuffers") {
            trace.frames.push_back(current);
            current.clear();
            afterLastSwap = i + 1;
        } else if (!isGlx(calls[i])) {
            current.push_back(calls[i]);
        }
    }
    trace.teardown.assign(calls.begin() + static_cast<std::ptrdiff_t>(afterLastSwap), calls.end());
    return trace;
}

std::string names(const std::vector<Call>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += (text.empty() ? "" : " ") + call.name;
    return text;
}

std::string texts(const std::vector<Call>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += "\n  " + call.text;
    return text;
}

// One traced run: the triangle, P held until the outline shows, released
// until the triangle is back, then Escape.
Trace tracedRun()
{
    RunOptions options;
    options.launcher = {"apitrace", "trace", "--output=gl.trace"};
    // the tracer preloads itself in front of this, which makes a GLFW that
    // loads libGLX.so.0 load the tracer's libGL.so.1
    options.env = preloadByName(GLX_AS_LIBGL_NAME, GLX_AS_LIBGL_DIR);
    Budget budget(90s);
    ProgramRun run(options);
    Trace failed;
    if (run.window(budget.left()) == 0) {
        failed.error = "no window under apitrace: " + run.process().err();
        return failed;
    }
    std::string why;
    const bool filled = run.waitToShow(showsTriangle, &why, budget.left());
    run.x().pressKey(XK_p);
    const bool outlined = filled && run.waitToShow(showsOutline, &why, budget.left());
    run.x().releaseKey(XK_p);
    const bool refilled = outlined && run.waitToShow(showsTriangle, &why, budget.left());
    run.x().pressKey(XK_Escape);
    if (!refilled) {
        failed.error = "the traced run did not show triangle, outline, triangle: " + why;
        return failed;
    }
    const Ending ending = run.finish();
    if (ending != 0) {
        failed.error = "the traced run " + ending.describe() + ", not 0: " + run.process().err();
        return failed;
    }
    if (!std::filesystem::exists(run.dir().file("gl.trace"))) {
        failed.error = "apitrace recorded no call: its wrapper never saw the GLX library that "
                       "the program's GLFW loads (libGL.so.1 or libGLX.so.0)";
        return failed;
    }
    ChildProcess dump("apitrace", {"dump", "--color=never", "--call-nos=no", "gl.trace"},
                      run.dir().path().string(), currentEnvironment());
    if (dump.wait(budget.left()) != 0) {
        failed.error = "apitrace dump failed: " + dump.err();
        return failed;
    }
    return cut(parseDump(dump.out()));
}

const std::vector<std::string> frameCalls = {"glPolygonMode", "glClear", "glUseProgram",
                                             "glBindVertexArray", "glDrawElements"};

// Empty when the trace passes, else what is wrong with it.
using TraceCheck = std::string (*)(const Trace&);

struct TraceCase {
    const char* name;
    TraceCheck check;
};

void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string startUpOrder(const Trace& trace)
{
    const std::string wanted =
        // the program: two stages, then the link; the shaders only flagged
        "glCreateShader glShaderSource glCompileShader glGetShaderiv "
        "glCreateShader glShaderSource glCompileShader glGetShaderiv "
        "glCreateProgram glAttachShader glAttachShader glLinkProgram glGetProgramiv "
        "glDeleteShader glDeleteShader "
        // the mesh
        "glGenVertexArrays glGenBuffers glGenBuffers glGenBuffers glBindVertexArray "
        "glBindBuffer glBufferData glVertexAttribPointer glEnableVertexAttribArray "
        "glBindBuffer glBufferData glVertexAttribPointer glEnableVertexAttribArray "
        "glBindBuffer glBufferData glBindBuffer glBindVertexArray "
        // then the background, once
        "glClearColor";
    if (names(trace.startUp) != wanted)
        return "start-up calls differ:" + texts(trace.startUp);
    std::ostringstream clearColor;
    clearColor << "glClearColor(red = " << expected::clearColor[0]
               << ", green = " << expected::clearColor[1] << ", blue = " << expected::clearColor[2]
               << ", alpha = " << expected::clearColor[3] << ")";
    if (trace.startUp.back().text != clearColor.str())
        return "clear color set as " + trace.startUp.back().text;
    return "";
}

std::string everyFrame(const Trace& trace)
{
    if (trace.frames.size() < 3)
        return "only " + std::to_string(trace.frames.size()) + " frames";
    for (size_t i = 0; i < trace.frames.size(); ++i) {
        const auto& frame = trace.frames[i];
        std::vector<std::string> seen;
        for (const auto& call : frame)
            seen.push_back(call.name);
        if (seen != frameCalls)
            return "frame " + std::to_string(i) +
                   " is not mode, clear, program, vertex array, "
                   "indexed draw:" +
                   texts(frame);
        const auto& mode = frame[0].text;
        if (mode.find("face = GL_FRONT_AND_BACK") == std::string::npos)
            return "frame " + std::to_string(i) + " sets the mode of one face only: " + mode;
        if (frame[1].text != "glClear(mask = GL_COLOR_BUFFER_BIT)")
            return "frame " + std::to_string(i) + " clears more than color: " + frame[1].text;
        if (frame[4].text != "glDrawElements(mode = GL_TRIANGLES, count = " +
                                 std::to_string(std::size(expected::indices)) +
                                 ", type = GL_UNSIGNED_INT, indices = NULL)")
            return "frame " + std::to_string(i) + " draws " + frame[4].text;
    }
    return "";
}

std::string outlineWhileHeld(const Trace& trace)
{
    // P went down once and up once: filled frames, outlined ones, filled again
    std::string runs;
    for (const auto& frame : trace.frames) {
        if (frame.empty())
            return "a frame without calls";
        char mode = frame[0].text.find("GL_LINE") != std::string::npos   ? 'L'
                    : frame[0].text.find("GL_FILL") != std::string::npos ? 'F'
                                                                         : '?';
        if (runs.empty() || runs.back() != mode)
            runs += mode;
    }
    return runs == "FLF" ? "" : "polygon modes ran " + runs + ", wanted fill, line, fill";
}

// The context goes when GLX is told to release or destroy it.
bool endsTheContext(const Call& call)
{
    return call.name == "glXDestroyContext" ||
           (call.name == "glXMakeCurrent" && call.text.find("ctx = NULL") != std::string::npos);
}

std::string teardownDeletesTheMeshWhileTheContextLives(const Trace& trace)
{
    std::vector<Call> gl;
    const Call* contextEnded = nullptr;
    for (const auto& call : trace.teardown) {
        if (isGlx(call)) {
            if (contextEnded == nullptr && endsTheContext(call))
                contextEnded = &call;
        } else if (contextEnded != nullptr) {
            return call.text + " comes after the context was ended by " + contextEnded->text;
        } else {
            gl.push_back(call);
        }
    }
    if (contextEnded == nullptr)
        return "the context was never released or destroyed:" + texts(trace.teardown);
    const std::string wanted =
        "glDeleteVertexArrays glDeleteBuffers glDeleteBuffers glDeleteBuffers";
    return names(gl) == wanted ? "" : "after the last frame:" + texts(gl);
}

// Major 3, minor 3, core profile, and nothing else: no forward
// compatibility, no debug context, no other flag.
std::string contextIs33CoreAndNothingMore(const Trace& trace)
{
    const std::string wanted = "attrib_list = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, "
                               "GLX_CONTEXT_MINOR_VERSION_ARB, 3, GLX_CONTEXT_PROFILE_MASK_ARB, "
                               "GLX_CONTEXT_CORE_PROFILE_BIT_ARB, 0}";
    std::vector<Call> created;
    for (const auto& call : trace.all)
        if (call.name == "glXCreateContextAttribsARB")
            created.push_back(call);
    if (created.size() != 1)
        return std::to_string(created.size()) + " contexts created:" + texts(created);
    return created[0].text.find(wanted) != std::string::npos
               ? ""
               : "the context is not asked for as 3.3 core alone: " + created[0].text;
}

// The GL calls a run may make: the loader's look at the context, the
// shader program's build, the mesh's buffers, each frame's, the teardown.
// Anything else (a viewport, an error query, state such as a line width or
// a depth test) is a call the program does not make.
const std::set<std::string> ownCalls = {
    "glGetString",         "glGetStringi",          "glGetIntegerv",
    "glCreateShader",      "glShaderSource",        "glCompileShader",
    "glGetShaderiv",       "glGetShaderInfoLog",    "glCreateProgram",
    "glAttachShader",      "glLinkProgram",         "glGetProgramiv",
    "glGetProgramInfoLog", "glDeleteShader",        "glGenVertexArrays",
    "glGenBuffers",        "glBindVertexArray",     "glBindBuffer",
    "glBufferData",        "glVertexAttribPointer", "glEnableVertexAttribArray",
    "glClearColor",        "glPolygonMode",         "glClear",
    "glUseProgram",        "glDrawElements",        "glDeleteVertexArrays",
    "glDeleteBuffers"};

std::string nothingElse(const Trace& trace)
{
    for (const auto& call : trace.all) {
        // GL's own calls, not GLX's (glX...), which GLFW makes
        const bool gl = call.name.rfind("gl", 0) == 0 && call.name.rfind("glX", 0) != 0 &&
                        call.name.size() > 2 &&
                        std::isupper(static_cast<unsigned char>(call.name[2]));
        if (gl && ownCalls.count(call.name) == 0)
            return "calls " + call.text.substr(0, 200);
    }
    int clearColors = 0;
    for (const auto& call : trace.all)
        clearColors += call.name == "glClearColor";
    return clearColors == 1 ? "" : "glClearColor called " + std::to_string(clearColors) + " times";
}

const TraceCase traceCases[] = {
    {"StartUpBuildsTheProgramThenTheMeshThenSetsTheBackground", startUpOrder},
    {"EveryFrameSetsTheModeClearsAndDrawsIndexed", everyFrame},
    {"OutlineFramesAreExactlyThoseWhilePIsHeld", outlineWhileHeld},
    {"TeardownDeletesTheMeshWhileTheContextLives", teardownDeletesTheMeshWhileTheContextLives},
    {"TheContextIsAskedFor33CoreAndNothingMore", contextIs33CoreAndNothingMore},
    {"NoViewportErrorQueriesOrOtherState", nothingElse},
};

class GlCalls : public testing::TestWithParam<TraceCase> {
protected:
    // one traced run serves every check (CTest runs them in one process)
    static void SetUpTestSuite() { trace_ = new Trace(tracedRun()); }
    static void TearDownTestSuite()
    {
        delete trace_;
        trace_ = nullptr;
    }
    static Trace* trace_;
};

Trace* GlCalls::trace_ = nullptr;

TEST_P(GlCalls, OfAWholeRun)
{
    ASSERT_EQ(trace_->error, "");
    EXPECT_EQ(GetParam().check(*trace_), "");
}

INSTANTIATE_TEST_SUITE_P(Trace, GlCalls, testing::ValuesIn(traceCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
