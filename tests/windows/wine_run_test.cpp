// The Windows download, unzipped, run under Wine from its own folder and
// checked as the native program is: output, window, pixels, keys and exit
// status.
#include "bad_shader_files.h"
#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The DLLs the package must hold beside the program (a comma-separated list).
std::set<std::string> packageDlls()
{
    std::set<std::string> names;
    std::istringstream list(BRIMVALE_WINDOWS_PACKAGE_DLLS);
    std::string name;
    while (std::getline(list, name, ','))
        names.insert(name);
    return names;
}

// The zip holds one folder; this is it, as unzipped.
fs::path packageFolder()
{
    for (const auto& entry : fs::directory_iterator(BRIMVALE_WINDOWS_PACKAGE_DIR))
        if (entry.is_directory())
            return entry.path();
    return {};
}

// Fills the working directory with the package's files but these.
std::function<void(const WorkDir&)> packageFilesBut(std::set<std::string> left)
{
    return [left](const WorkDir& dir) {
        for (const auto& entry : fs::directory_iterator(packageFolder())) {
            const std::string name = entry.path().filename().string();
            if (left.count(name) == 0)
                fs::copy_file(entry.path(), dir.file(name));
        }
    };
}

// Windows text output ends its lines with CR LF.
const std::string windowsLineEnd = "\r\n";

const std::string launcherName = "Start Brimvale_Shaders.cmd";

// Started as a double click starts it: in the folder it was unzipped to.
RunOptions underWine()
{
    RunOptions options;
    options.launcher = {"wine"};
    // Wine's own errors and the modules it fails to load, no fixme noise
    options.env["WINEDEBUG"] = "err+module";
    options.prepare = packageFilesBut({});
    options.programInWorkDir = "Brimvale_Shaders.exe";
    return options;
}

TEST(WindowsPackage, HoldsTheProgramItsShadersAndAReadme)
{
    const fs::path folder = packageFolder();
    ASSERT_FALSE(folder.empty()) << "no folder in " << BRIMVALE_WINDOWS_PACKAGE_DIR;
    EXPECT_EQ(folder.filename().string().rfind("Brimvale_Shaders-", 0), 0u) << folder;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::set<std::string> wanted = {"Brimvale_Shaders.exe", shaderFiles::vertex,
                                    shaderFiles::fragment, "README.txt", launcherName};
    const auto dlls = packageDlls();
    wanted.insert(dlls.begin(), dlls.end());
    EXPECT_EQ(names, wanted);
    // the shaders are the shipped ones, byte for byte
    EXPECT_EQ(readFile(folder / shaderFiles::vertex), shippedShader(shaderFiles::vertex));
    EXPECT_EQ(readFile(folder / shaderFiles::fragment), shippedShader(shaderFiles::fragment));
    // what a user needs from it: the keys, and where the shaders are read from
    const std::string readme = readFile(folder / "README.txt");
    for (const std::string& needed :
         {std::string("Escape"), std::string("P (held)"), shaderFiles::vertex,
          shaderFiles::fragment, std::string("folder it is started in"), launcherName})
        EXPECT_NE(readme.find(needed), std::string::npos) << "README.txt lacks " << needed;
}

// Each run has an X server of its own; the prefix's wineserver must not
// outlive it, or the next run would reach the old display.
class WineRun : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(std::system("wineserver -k; wineserver -w"), 0); }
};

// The launcher, double-clicked: cmd.exe runs it in the package's folder.
RunOptions throughTheLauncher()
{
    RunOptions options = underWine();
    options.launcher = {"wine", "cmd", "/c"};
    options.programInWorkDir.clear();
    options.program = launcherName;
    return options;
}

// The launcher started from another folder, as from a shortcut or a console
// elsewhere: the package lies in a folder below the working directory.
RunOptions throughTheLauncherFromAnotherFolder()
{
    RunOptions options = throughTheLauncher();
    options.prepare = [](const WorkDir& dir) {
        fs::create_directory(dir.file("unzipped"));
        fs::copy(packageFolder(), dir.file("unzipped"));
    };
    options.program = "unzipped\\" + launcherName;
    return options;
}

// A folder's name that cmd takes apart unless the launcher keeps it whole:
// ! with delayed expansion on, & ( ) ^ outside quotes, letters beyond ASCII
// ("\u00dcbung", "\u00f1"). Wine's cmd drops a lone % from an expanded name
// and fails in a for loop over one, where Windows keeps it, so % is not
// tried here.
const std::string anyName = "\xC3\x9C"
                            "bung !&()^ \xC3\xB1";
// as Wine's cmd prints it, in the ANSI code page (1252)
const std::string anyNameAsPrinted = "\xDC"
                                     "bung !&()^ \xF1";

// The launcher double-clicked in Explorer, which starts it with the command
// line cmd.exe /c ""FULL PATH" ": Wine's own quoting of its arguments cannot
// pass that on, so explorer_start.exe makes it, through CreateProcessW.
RunOptions throughTheLauncherAsExplorerStartsIt()
{
    RunOptions options = throughTheLauncher();
    options.launcher = {"wine", EXPLORER_START};
    return options;
}

// The package in such a folder's package/, started from its elsewhere/
// with the launcher's path relative to there: cmd's own command line holds
// no special character, so only the launcher can lose the name. Wine's cmd
// takes no quoted path with & in it, as Explorer's form would be here.
RunOptions throughTheLauncherInAFolderOfAnyName(const char* delayedExpansion)
{
    RunOptions options = throughTheLauncher();
    options.launcher = {"wine", "cmd", delayedExpansion, "/c"};
    options.prepare = [](const WorkDir& dir) {
        fs::create_directories(dir.file(anyName) / "package");
        fs::create_directories(dir.file(anyName) / "elsewhere");
        fs::copy(packageFolder(), dir.file(anyName) / "package");
    };
    options.startIn = anyName + "/elsewhere";
    options.program = "..\\package\\" + launcherName;
    return options;
}

RunOptions throughTheLauncherInAFolderOfAnyNameWithDelayedExpansion()
{
    return throughTheLauncherInAFolderOfAnyName("/v:on");
}

struct StartCase {
    const char* name;
    RunOptions (*options)();
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

// Started directly or through the launcher, which must then add nothing.
class WineStart : public WineRun, public testing::WithParamInterface<StartCase> {};

TEST_P(WineStart, DrawsTheTriangleOutlinesItWhilePIsHeldAndEndsOnEscape)
{
    // every wait inside the test's ctest limit (300 s)
    Budget budget(270s);
    ProgramRun run(GetParam().options());
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << "no window under Wine: " << run.process().err();
    EXPECT_EQ(run.windowShape(), expectedShape());

    std::string why;
    EXPECT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;
    run.x().pressKey(XK_p);
    EXPECT_TRUE(run.waitToShow(showsOutline, &why, budget.left())) << why;
    run.x().releaseKey(XK_p);
    EXPECT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;

    run.x().pressKey(XK_Escape);
    run.x().releaseKey(XK_Escape);
    EXPECT_EQ(run.finish(), 0) << "no exit after Escape: " << run.process().err();
    const std::string out = run.process().out();
    EXPECT_TRUE(!out.empty() && versionLineLength(out, windowsLineEnd) == out.size())
        << "not the version line alone:\n"
        << out;
    EXPECT_FALSE(mesaReportedUserErrors(run.process().err())) << run.process().err();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WineStart,
    testing::Values(
        StartCase{"Directly", underWine}, StartCase{"ThroughTheLauncher", throughTheLauncher},
        StartCase{"ThroughTheLauncherAsExplorerStartsIt", throughTheLauncherAsExplorerStartsIt},
        StartCase{"ThroughTheLauncherFromAnotherFolder", throughTheLauncherFromAnotherFolder},
        StartCase{"ThroughTheLauncherInAFolderOfAnyName",
                  throughTheLauncherInAFolderOfAnyNameWithDelayedExpansion}),
    [](const auto& param) { return std::string(param.param.name); });

// Windows text output ends its lines with CR LF; the checks read LF.
std::string withUnixLineEnds(std::string text)
{
    for (size_t at; (at = text.find(windowsLineEnd)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The Linux suite's bad shader files (bad_shader_files.h), every case of
// them, given to the zip's program among the zip's other files: the same
// diagnostics, in the words of the C++ runtime the zip was built with
// (MinGW-w64's libstdc++), and the run goes on.
class WineBadShaderFiles : public WineRun, public testing::WithParamInterface<BadShaderFile> {};

TEST_P(WineBadShaderFiles, PrintExactlyTheirDiagnosticsAndTheRunGoesOn)
{
    const BadShaderFile& c = GetParam();
    if (c.notUnderWine)
        GTEST_SKIP() << "not under Wine: " << c.notUnderWine;
    RunOptions options = underWine();
    options.prepare = [&c](const WorkDir& dir) {
        packageFilesBut({shaderFiles::vertex, shaderFiles::fragment})(dir);
        c.prepare(dir);
    };
    Budget budget(270s);
    ProgramRun run(options);
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << "no window under Wine: " << run.process().err();
    std::string why;
    EXPECT_TRUE(run.waitToShow(c.picture, &why, budget.left())) << why;
    run.x().pressKey(XK_Escape);
    run.x().releaseKey(XK_Escape);
    EXPECT_EQ(run.finish(), 0) << "no exit after Escape: " << run.process().err();
    expectDiagnostics(withUnixLineEnds(run.process().out()), c, Runtime::MinGw);
}

INSTANTIATE_TEST_SUITE_P(Files, WineBadShaderFiles, testing::ValuesIn(badShaderFiles()),
                         [](const auto& param) { return std::string(param.param.name); });

// Each way a double-clicked start can fail: the launcher says what is wrong
// and what to do, keeps the console open until a key is pressed, and passes
// the status on (Wine ends with its low byte).
struct LauncherCase {
    const char* name;
    void (*arrange)(RunOptions& options);
    int status;
    std::vector<std::string> says;
};

void PrintTo(const LauncherCase& c, std::ostream* os)
{
    *os << c.name;
}

// The package with a stand-in in the program's place, which ends with the
// status that BRIMVALE_STAND_IN_STATUS names.
void withStandIn(const WorkDir& dir)
{
    packageFilesBut({"Brimvale_Shaders.exe"})(dir);
    fs::copy_file(EXIT_STATUS_STAND_IN, dir.file("Brimvale_Shaders.exe"));
}

// The Windows job's run check (.ci/windows-run-check), run as the job runs
// it, against the program in a folder of its own: it passes the zip's
// program, and fails one that draws only the background (a shader that
// does not compile) and one that ends at once, which a check of the exit
// status alone would pass; and one whose window another window lies on.
struct RunCheckCase {
    const char* name;
    std::function<void(const WorkDir&)> package;
    int status;
    std::string says;
};

void PrintTo(const RunCheckCase& c, std::ostream* os)
{
    *os << c.name;
}

const RunCheckCase runCheckCases[] = {
    {"PassesThePackage", packageFilesBut({}), 0,
     "passed: ran, showed the triangle, closed with 0, the version line alone"},
    {"FailsAProgramThatDrawsOnlyTheBackground",
     [](const WorkDir& dir) {
         packageFilesBut({shaderFiles::vertex})(dir);
         dir.write(shaderFiles::vertex, vertexWithTypo());
     },
     1, "FAILED: the window does not show the triangle"},
    {"FailsAProgramThatEndsAtOnce", withStandIn, 1,
     "it ended by itself with 255 (0x000000FF) before a window showed"},
    // its own picture black, as a GL window's is under Wine, and another
    // program's window over it that passes for the triangle on the screen
    {"FailsAWindowAnotherLiesOn",
     [](const WorkDir& dir) {
         packageFilesBut({"Brimvale_Shaders.exe"})(dir);
         fs::copy_file(COVERED_WINDOW_STAND_IN, dir.file("Brimvale_Shaders.exe"));
     },
     1, "FAILED: another window lies on its window, and its own picture could not be had"},
};

class RunCheck : public WineRun, public testing::WithParamInterface<RunCheckCase> {};

TEST_P(RunCheck, AsTheWindowsJobRunsIt)
{
    const RunCheckCase& c = GetParam();
    RunOptions options = underWine();
    options.programInWorkDir.clear();
    options.program = WINDOWS_RUN_CHECK;
    options.prepare = [&c](const WorkDir& dir) {
        WorkDir package;
        c.package(package);
        fs::copy(package.path(), dir.file("package"));
    };
    options.env["BRIMVALE_STAND_IN_STATUS"] = "255";
    options.args = {"package", "out"};
    ProgramRun run(options);
    EXPECT_EQ(run.process().wait(240s), c.status) << run.process().out() << run.process().err();
    const std::string log = readFile(run.dir().file("out") / "run-windows.txt");
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Package, RunCheck, testing::ValuesIn(runCheckCases),
                         [](const auto& param) { return std::string(param.param.name); });

const LauncherCase launcherCases[] = {
    // Mesa capped below 3.3, as an old driver or a virtual machine without
    // 3D acceleration would be: the program ends with -1, silent as it must be
    {"WithoutOpenGL33Core",
     [](RunOptions& options) { options.env["MESA_GL_VERSION_OVERRIDE"] = "3.0"; },
     255,
     {"could not start (exit status -1)", "OpenGL 3.3 core", "newest driver", "virtual machine",
      "3D acceleration", "Remote Desktop", "OpenGL Extensions Viewer"}},
    // double-clicked inside the zip, Explorer unpacks the launcher alone
    {"StartedInsideTheZip",
     [](RunOptions& options) {
         options.prepare = [](const WorkDir& dir) {
             fs::copy_file(packageFolder() / launcherName, dir.file(launcherName));
         };
     },
     1,
     {"Brimvale_Shaders.exe is not in this folder", "Extract the whole zip first"}},
    // the same in a folder whose name cmd would take apart: named whole
    {"StartedInsideTheZipInAFolderOfAnyName",
     [](RunOptions& options) {
         options = throughTheLauncherInAFolderOfAnyNameWithDelayedExpansion();
         options.typed = true;
         options.prepare = [](const WorkDir& dir) {
             fs::create_directories(dir.file(anyName) / "package");
             fs::create_directories(dir.file(anyName) / "elsewhere");
             fs::copy_file(packageFolder() / launcherName,
                           dir.file(anyName) / "package" / launcherName);
         };
     },
     1,
     {"Brimvale_Shaders.exe is not in this folder: ",
      anyNameAsPrinted + "\\package" + windowsLineEnd, "Extract the whole zip first"}},
    // glfw3.dll left behind; for a package without DLLs of its own, the
    // status Windows gives such a start, from a stand-in
    {"WithADllMissing",
     [](RunOptions& options) {
         const auto dlls = packageDlls();
         if (!dlls.empty()) {
             options.prepare = packageFilesBut(dlls);
             return;
         }
         options.prepare = withStandIn;
         options.env["BRIMVALE_STAND_IN_STATUS"] = "0xC0000135";
     },
     0xC0000135 & 0xFF,
     {"status 0xC0000135", "did not find", "glfw3.dll", "Extract the whole zip again",
      "Visual C++ Redistributable"}},
    // a DLL of the wrong kind, such as a 64-bit glfw3.dll beside the 32-bit
    // program: the status Windows gives such a start, from a stand-in
    {"WithA64BitDll",
     [](RunOptions& options) {
         options.prepare = withStandIn;
         options.env["BRIMVALE_STAND_IN_STATUS"] = "0xC000007B";
     },
     0xC000007B & 0xFF,
     {"status 0xC000007B", "wrong kind", "64-bit glfw3.dll", "Extract the whole zip again"}},
    // a program that ends as a crashed one does
    {"AfterACrash",
     [](RunOptions& options) {
         options.prepare = withStandIn;
         options.env["BRIMVALE_STAND_IN_STATUS"] = "0xC0000005";
     },
     0xC0000005 & 0xFF,
     {"status 0xC0000005 (-1073741819)", "crashed", "newest driver"}},
};

class LauncherExplains : public WineRun, public testing::WithParamInterface<LauncherCase> {};

TEST_P(LauncherExplains, WhatIsWrongAndWaitsForAKey)
{
    const LauncherCase& c = GetParam();
    RunOptions options = throughTheLauncher();
    options.typed = true;
    c.arrange(options);
    Budget budget(120s);
    ProgramRun run(options);
    // it has said all it has to say when it asks for a key
    const std::string prompt = "Press any key";
    while (run.process().out().find(prompt) == std::string::npos && run.process().running() &&
           budget.left().count() > 0)
        std::this_thread::sleep_for(100ms);
    std::string out = run.process().out();
    for (const auto& needed : c.says)
        EXPECT_NE(out.find(needed), std::string::npos)
            << "the launcher does not say " << needed << ":\n"
            << out;
    // a console that closes now takes the text with it
    EXPECT_EQ(run.process().wait(2s).kind, Ending::StillRunning)
        << "the launcher did not wait for a key:\n"
        << out;
    run.process().type("\r\n");
    EXPECT_EQ(run.finish(), c.status) << run.process().err();
}

INSTANTIATE_TEST_SUITE_P(Starts, LauncherExplains, testing::ValuesIn(launcherCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The launcher alone, the same in both zips: tried with the first
#ifdef BRIMVALE_LAUNCHER_TESTS
// In a folder of any name, with cmd's delayed expansion on or off, started
// there or from another folder: the launcher starts the program in its own
// folder (the stand-in ends with 3 elsewhere) and, after a normal run, adds
// nothing and passes 0 on.
struct FolderCase {
    const char* name;
    const char* delayedExpansion;
    bool fromAnotherFolder;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class LauncherInAnyFolder : public WineRun, public testing::WithParamInterface<FolderCase> {};

TEST_P(LauncherInAnyFolder, StartsTheProgramThereAndAddsNothing)
{
    const FolderCase& c = GetParam();
    RunOptions options = throughTheLauncherInAFolderOfAnyName(c.delayedExpansion);
    options.prepare = [](const WorkDir& dir) {
        fs::create_directories(dir.file(anyName) / "elsewhere");
        WorkDir package;
        withStandIn(package);
        fs::copy(package.path(), dir.file(anyName) / "package");
    };
    if (!c.fromAnotherFolder) {
        options.startIn = anyName + "/package";
        options.program = launcherName;
    }
    options.env["BRIMVALE_STAND_IN_NEEDS"] = shaderFiles::vertex;
    ProgramRun run(options);
    EXPECT_EQ(run.process().wait(60s), 0) << "3: not started in its own folder\n"
                                          << run.process().out() << run.process().err();
    EXPECT_EQ(run.process().out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LauncherInAnyFolder,
    testing::Values(FolderCase{"ThereDelayedExpansionOn", "/v:on", false},
                    FolderCase{"ThereDelayedExpansionOff", "/v:off", false},
                    FolderCase{"FromAnotherFolderDelayedExpansionOn", "/v:on", true},
                    FolderCase{"FromAnotherFolderDelayedExpansionOff", "/v:off", true}),
    [](const auto& param) { return std::string(param.param.name); });

// Called from a console's own batch file: after a normal run the console
// goes on with its next line, as it would not after exit without /b.
TEST_F(WineRun, LauncherCalledFromAConsoleLetsItGoOn)
{
    RunOptions options = throughTheLauncher();
    options.prepare = [](const WorkDir& dir) {
        withStandIn(dir);
        dir.write("console.cmd", "@call \"" + launcherName + "\"\r\n@echo the console goes on\r\n");
    };
    options.program = "console.cmd";
    ProgramRun run(options);
    EXPECT_EQ(run.process().wait(60s), 0) << run.process().err();
    EXPECT_EQ(run.process().out(), "the console goes on" + windowsLineEnd);
}
#endif

} // namespace
