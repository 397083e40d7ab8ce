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

TEST(Soak, ManyFramesDoNotGrowMemory)
{
    ProgramRun run;
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, 60s)) << why;
    // past start-up's one-time allocations (shader cache, first draws)
    ASSERT_TRUE(run.x().waitForFrames(500, 120s));
    long before = residentKiB(run.process().pid());

    const int frames = 10000;
    ASSERT_TRUE(run.x().waitForFrames(frames, 600s));
    long after = residentKiB(run.process().pid());
    std::cout << "soak: " << frames << " frames, resident " << before << " KiB before, " << after
              << " KiB after\n";
    RecordProperty("resident_kib_before", std::to_string(before));
    RecordProperty("resident_kib_after", std::to_string(after));
#ifndef BRIMVALE_SANITIZED
    // a per-frame leak of even 64 bytes would pass a MiB here
    EXPECT_LT(after - before, 1024) << "resident memory grew";
#else
    // ASan holds freed blocks in quarantine, so resident memory grows by
    // design; the frames still run under its checks
#endif
    EXPECT_TRUE(showsTriangle(run.x().capture(window), &why)) << why;

    run.x().pressKey(XK_Escape);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_FALSE(mesaReportedUserErrors(run.process().err())) << run.process().err();
}

TEST(Soak, KeyStormLeavesTheStateOfTheLastPEvent)
{
    RunOptions options;
    options.xvfbArgs = {"-ardelay", "5", "-arinterval", "2"};
    ProgramRun run(options);
    WindowId window = run.window();
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, 60s)) << why;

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
            auto deadline = std::chrono::steady_clock::now() + 20s;
            while (run.x().keyPressesSeen() < seen + 3) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "P does not repeat";
                ASSERT_TRUE(run.x().waitForFrames(1, 20s));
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
    EXPECT_TRUE(run.waitToShow(shows, &why, 60s)) << why;
    if (pDown)
        run.x().releaseKey(XK_p);
    run.x().pressKey(XK_Escape);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_FALSE(mesaReportedUserErrors(run.process().err())) << run.process().err();
}

} // namespace
