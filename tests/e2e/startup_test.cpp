// The program's start, as a user starts it: the window's title and size; the
// version line against what a 3.3 core context of the same display reports
// (tests/support/gl_version_probe.cpp); frames presented without input; what
// the window asks a desktop for (WM_NORMAL_HINTS, Motif decorations,
// _NET_WM_STATE); the hints, swap interval and error callback given to GLFW
// (exactly the three hints), recorded by tests/support/hint_wrap.c in a copy
// of src/main.cpp linked with the linker's --wrap, which works with a static
// GLFW as with a shared one; the installed folder; and each start that
// fails (no display, no GLX, GL 3.2 only, a loader that finds nothing): exit
// status -1, and nothing printed but what must be. Standard error must be
// empty throughout.
#include "bad_shader_files.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

// Command-line arguments must change nothing, so every run here is tried
// with several.
class ValidShaders : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ValidShaders, DrawsTheTriangleAndEndsWithZeroOnClose)
{
    RunOptions options;
    options.args = GetParam();
    ProgramRun run(options);
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();

    EXPECT_EQ(run.windowShape(), expectedShape());

    std::string why;
    EXPECT_TRUE(run.waitToShow(showsTriangle, &why, 20s)) << why;
    // the version line is printed without a flush of its own: into a file
    // it stays in the buffer while the window is up
    EXPECT_EQ(run.process().out(), "") << "written before the end: flushed on purpose?";
    // the corners themselves, a few pixels in
    Image image = run.x().capture(window);
    for (const CornerSample& corner : cornerSamples(5))
        EXPECT_TRUE(near(image.at(corner.x, corner.y), corner.color, 4))
            << "at " << corner.x << "," << corner.y << ": "
            << describe(image.at(corner.x, corner.y)) << ", not " << describe(corner.color);
    // frame after frame with nobody at the keyboard: events are polled
    EXPECT_TRUE(run.x().waitForFrames(30, 10s))
        << "fewer than 30 frames in 10 s without input: does the loop wait for events?";

    run.x().requestClose(window);
    EXPECT_EQ(run.finish(), 0);
    // whole and alone once the run has ended, and nothing on standard error,
    // neither GLFW's nor Mesa's
    EXPECT_TRUE(isVersionLineAlone(run.process().out())) << "not the version line alone:\n"
                                                         << run.process().out();
    EXPECT_EQ(run.process().err(), "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, ValidShaders,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-v", "missing.vs", "x y"}));

TEST(MissingShaders, WindowStillClearsToTheBackground)
{
    // the build folder holds copies beside the executable: they must not be
    // found, since only the working directory counts
    RunOptions options;
    options.prepare = [](const WorkDir&) {};
    // a desktop's: Mesa's own report of using the unlinked program is for debugging
    options.unset = {"MESA_DEBUG"};
    ProgramRun run(options);
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    EXPECT_TRUE(run.waitToShow(showsOnlyBackground, &why, 20s)) << why;
    run.x().requestClose(window);
    EXPECT_EQ(run.finish(), 0);

    const std::string out = run.process().out();
    const size_t version = versionLineLength(out);
    ASSERT_NE(version, 0u) << "no version line first:\n" << out;
    std::string rest = out.substr(version);
    const std::string fileLine = expected::fileLine(notOpened().of(linuxRuntime));
    ASSERT_EQ(rest.rfind(fileLine, 0), 0u) << out;
    // whatever the driver makes of two empty stages, the link must fail
    const auto kinds = diagnosticKinds(rest.substr(fileLine.size()), &rest);
    ASSERT_FALSE(kinds.empty()) << out;
    EXPECT_EQ(kinds.back(), "PROGRAM") << out;
    EXPECT_EQ(rest, "") << "printed beyond the diagnostics:\n" << out;
    EXPECT_EQ(run.process().err(), "");
}

// What the program prints first is the version of the context it got: the
// same text that a 3.3 core context of this display reports.
TEST(VersionLine, IsTheContextsGlVersion)
{
    ProgramRun run;
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    Environment env = currentEnvironment();
    env["DISPLAY"] = run.display();
    ChildProcess probe(GL_VERSION_PROBE, {}, run.dir().path().string(), env);
    ASSERT_EQ(probe.wait(20s), 0) << probe.err();
    run.x().requestClose(window);
    ASSERT_EQ(run.finish(), 0);
    const std::string out = run.process().out();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), probe.out());
}

// Desktops let a user resize and move a window unless it asks otherwise;
// GLFW's defaults ask nothing, and the program keeps them.
TEST(Window, AsksTheDesktopForNothingThatStopsResizingOrMoving)
{
    ProgramRun run;
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    EXPECT_EQ(run.x().restrictions(window), "");
    run.x().requestClose(window);
    EXPECT_EQ(run.finish(), 0);
}

// Through a copy of the program whose calls of GLFW's hint, swap-interval
// and error-callback functions are recorded on their way to GLFW.
TEST(Hints, OnlyTheThreeThatAskForA33CoreContext)
{
    RunOptions options;
    options.program = HINT_RECORDING_PROGRAM;
    options.env["HINT_RECORD_FILE"] = "hints.txt";
    ProgramRun run(options);
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    run.x().requestClose(window);
    ASSERT_EQ(run.finish(), 0);
    // major 3, minor 3, core profile; no other hint, no swap interval, no
    // error callback
    EXPECT_EQ(readFile(run.dir().file("hints.txt")), "glfwWindowHint 0x22002 3\n"
                                                     "glfwWindowHint 0x22003 3\n"
                                                     "glfwWindowHint 0x22008 204801\n");
}

// `cmake --install` gives a folder that runs as it is: the program, both
// shaders beside it and the README, as in the Windows zip.
TEST(InstalledFolder, HoldsTheProgramItsShadersAndAReadmeAndRuns)
{
    RunOptions options;
    options.prepare = [](const WorkDir& dir) {
        ChildProcess install(CMAKE_COMMAND,
                             {"--install", BRIMVALE_BUILD_DIR, "--prefix", dir.path().string()},
                             dir.path().string(), currentEnvironment());
        ASSERT_EQ(install.wait(60s), 0) << install.out() << install.err();
    };
    options.programInWorkDir = "Brimvale_Shaders";
    ProgramRun run(options);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run.dir().path()))
        names.insert(entry.path().filename().string());
    std::set<std::string> wanted{"Brimvale_Shaders", shaderFiles::vertex, shaderFiles::fragment,
                                 "README.txt"};
#ifdef BRIMVALE_INSTALLED_LIBRARIES
    // a GLFW built here as a shared library, beside the program
    std::istringstream libraries(BRIMVALE_INSTALLED_LIBRARIES);
    for (std::string library; libraries >> library;)
        wanted.insert(library);
#endif
    EXPECT_EQ(names, wanted);
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    EXPECT_TRUE(run.waitToShow(showsTriangle, &why)) << why;
    run.x().requestClose(window);
    EXPECT_EQ(run.finish(), 0);
}

struct StartupFailure {
    const char* name;
    RunOptions options;
    std::string output;
    bool needsSharedGlfw = false; // a preloaded stand-in replaces one of its functions
};

void PrintTo(const StartupFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

RunOptions withoutDisplay()
{
    RunOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    return options;
}

RunOptions withoutGlx()
{
    RunOptions options;
    options.xvfbArgs = {"-extension", "GLX"};
    return options;
}

RunOptions withGl32Only()
{
    RunOptions options;
    options.env = {{"MESA_GL_VERSION_OVERRIDE", "3.2"}};
    return options;
}

RunOptions withLoaderFindingNothing()
{
    RunOptions options;
    options.env = preloadByName(NO_GL_PROCS_NAME, NO_GL_PROCS_DIR);
    return options;
}

class StartupFailures : public testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailures, ExitWithMinusOneAndPrintOnlyWhatTheyMust)
{
#ifdef BRIMVALE_GLFW_STATIC
    if (GetParam().needsSharedGlfw)
        GTEST_SKIP() << "GLFW is linked in statically, so no preloaded library can stand in for "
                        "its glfwGetProcAddress";
#endif
    ProgramRun run(GetParam().options);
    EXPECT_EQ(run.finish(20s), 255) << run.process().err();
    EXPECT_EQ(run.process().out(), GetParam().output);
    // GLFW's reason is not the program's to print
    EXPECT_EQ(run.process().err(), "");
}

INSTANTIATE_TEST_SUITE_P(Causes, StartupFailures,
                         testing::Values(StartupFailure{"NoDisplay", withoutDisplay(), ""},
                                         StartupFailure{"NoGlxOnTheServer", withoutGlx(), ""},
                                         StartupFailure{"NoCoreContext", withGl32Only(), ""},
                                         StartupFailure{"LoaderFindsNothing",
                                                        withLoaderFindingNothing(),
                                                        "Failed to initialize GLAD\n", true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
