#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Each test must end inside the ctest limit of the soak tests (600 s).
constexpr auto soakBudget = 540s;

TEST(Soak, ManyFramesDoNotGrowMemory)
{
    Budget budget(soakBudget);
    ProgramRun run;
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;
    // past start-up's one-time allocations (shader cache, first draws)
    ASSERT_TRUE(run.x().waitForFrames(500, budget.left())) << "500 warm-up frames not presented";
    long before = residentKiB(run.process().pid());

    const int frames = 10000;
    ASSERT_TRUE(run.x().waitForFrames(frames, budget.left()))
        << frames << " frames not presented in time";
    long after = residentKiB(run.process().pid());
    std::cout << "soak: " << frames << " frames, resident " << before << " KiB before, " << after
              << " KiB after\n";
    RecordProperty("resident_kib_before", std::to_string(before));
    RecordProperty("resident_kib_after", std::to_string(after));
#ifndef BRIMVALE_SANITIZED
    // a leak of 64 bytes a frame, with malloc's 16 bytes of upkeep, grows
    // it by some 780 KiB over these frames; without one it stays put
    EXPECT_LT(after - before, 256) << "resident memory grew by " << after - before << " KiB";
#else
    // ASan holds freed blocks in quarantine, so resident memory grows by
    // design; the frames still run under its checks
#endif
    EXPECT_TRUE(showsTriangle(run.x().capture(window), &why)) << why;

    run.x().pressKey(XK_Escape);
    EXPECT_EQ(run.finish(std::min(budget.left(), 20000ms)), 0) << "no exit after Escape";
    EXPECT_FALSE(mesaReportedUserErrors(run.process().err())) << run.process().err();
}

TEST(Soak, KeyStormLeavesTheStateOfTheLastPEvent)
{
    Budget budget(soakBudget);
    RunOptions options;
    options.xvfbArgs = {"-ardelay", "5", "-arinterval", "2"};
    ProgramRun run(options);
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;

    const unsigned long others[] = {XK_o, XK_Shift_L, XK_Control_L, XK_space, XK_KP_5, XK_F5};
    std::mt19937 random(2026);
    bool pDown = false;
    int sent = 0;
    for (int i = 0; i < 4000; ++i) {
        switch (random() % 5) {
        case 4: {
            // a hold long enough for the server to repeat P a few times; the
            // server repeats only the last key pressed, so P goes down afresh
            if (pDown) {
                run.x().releaseKey(XK_p);
                ++sent;
            }
            run.x().pressKey(XK_p);
            pDown = true;
            int seen = run.x().keyPressesSeen();
            while (run.x().keyPressesSeen() < seen + 3) {
                ASSERT_GT(budget.left().count(), 0) << "P does not repeat";
                ASSERT_TRUE(run.x().waitForFrames(1, std::min(budget.left(), 20000ms)))
                    << "no frame while P is held";
            }
            break;
        }
        case 0:
        case 1:
            // P goes down or up; held down, the server repeats it
            if (pDown)
                run.x().releaseKey(XK_p);
            else
                run.x().pressKey(XK_p);
            pDown = !pDown;
            break;
        default: {
            unsigned long key = others[random() % std::size(others)];
            run.x().pressKey(key);
            run.x().releaseKey(key);
            ++sent;
            break;
        }
        }
        ++sent;
        if (i % 500 == 0) {
            ASSERT_FALSE(run.process().wait(0ms).has_value()) << "the program ended";
        }
    }
    std::cout << "key storm: " << sent << " key events sent, " << run.x().keyPressesSeen()
              << " presses delivered with the repeats; P last " << (pDown ? "down" : "up") << "\n";

    auto shows = pDown ? showsOutline : showsTriangle;
    EXPECT_TRUE(run.waitToShow(shows, &why, std::min(budget.left(), 60000ms))) << why;
    if (pDown)
        run.x().releaseKey(XK_p);
    run.x().pressKey(XK_Escape);
    EXPECT_EQ(run.finish(std::min(budget.left(), 20000ms)), 0) << "no exit after Escape";
    EXPECT_FALSE(mesaReportedUserErrors(run.process().err())) << run.process().err();
}

} // namespace
