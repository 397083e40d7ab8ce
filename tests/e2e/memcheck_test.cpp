#include "memcheck_report.h"
#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A short run under valgrind's memcheck, ended by Escape: whatever the
// driver and X libraries do, nothing may go wrong in our own code.
TEST(Memcheck, ShortRunHasNoErrorsOrLeaksOfOurOwn)
{
    RunOptions options;
    options.launcher = {"valgrind",
                        "--tool=memcheck",
                        "--leak-check=full",
                        "--show-leak-kinds=definite",
                        "--keep-debuginfo=yes",
                        "--num-callers=40",
                        "--xml=yes",
                        "--xml-file=memcheck.xml"};
    // the rasterizer on the main thread keeps valgrind's one-thread-at-a-time
    // schedule short
    options.env = {{"LP_NUM_THREADS", "0"}};
    // all of it inside the test's ctest limit (600 s); until the first
    // picture the driver compiles under valgrind, which takes what it takes
    Budget budget(540s);
    const auto started = std::chrono::steady_clock::now();
    ProgramRun run(options);
    run.x().setStallTime(budget.left());
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << "no window under valgrind: " << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;
    // from then on the waits are tied to how slow valgrind made the start:
    // frames come at least that often, and the end takes no longer
    const auto startUp = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started),
                                  std::chrono::milliseconds(15000));
    run.x().setStallTime(startUp);
    run.x().pressKey(XK_p);
    EXPECT_TRUE(run.waitToShow(showsOutline, &why, budget.left())) << why;
    run.x().releaseKey(XK_p);
    run.x().pressKey(XK_Escape);
    ASSERT_EQ(run.finish(startUp), 0) << "no exit after Escape: " << run.process().err();

    std::string xml = readFile(run.dir().file("memcheck.xml"));
    ASSERT_NE(xml.find("</valgrindoutput>"), std::string::npos) << "report is incomplete";
    const std::string executable = std::filesystem::canonical(BRIMVALE_EXE).string();
    int foreign = 0;
    for (const auto& error : parseMemcheckXml(xml)) {
        if (!raisedIn(error, executable)) {
            ++foreign;
            continue;
        }
        std::string objects;
        for (const auto& object : error.objects)
            objects += "\n  " + object;
        ADD_FAILURE() << error.kind << " raised in our code, frames in:" << objects;
    }
    std::cout << "memcheck: " << foreign << " reports from libraries\n";
}

} // namespace
