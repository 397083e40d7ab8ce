// Long runs: ten thousand frames in which the C heap in use, read every 500
// frames by a preloaded probe (tests/support/heap_probe.c), must not grow by
// 16 KiB; and a storm of thousands of key events, after which the state is
// that of the last P event.
#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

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

// The probe stands in for glfwSwapBuffers: it cannot go ahead of a
// sanitizer's allocator, nor replace a GLFW linked in statically.
#if !defined(BRIMVALE_SANITIZED) && !defined(BRIMVALE_GLFW_STATIC)
#define BRIMVALE_HEAP_PROBE

// The heap probe's records: frames swapped, bytes of the C heap in use.
struct HeapRecord {
    long frames = 0;
    long long bytes = 0;
};

std::vector<HeapRecord> heapRecords(const std::string& text)
{
    std::vector<HeapRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        HeapRecord record;
        std::istringstream fields(line);
        // a last line still being written has no byte count yet
        if (fields >> record.frames >> record.bytes)
            records.push_back(record);
    }
    return records;
}
#endif

// Each test must end inside the ctest limit of the soak tests (600 s).
constexpr auto soakBudget = 540s;

TEST(Soak, ManyFramesDoNotGrowMemory)
{
    Budget budget(soakBudget);
    RunOptions options;
#ifdef BRIMVALE_HEAP_PROBE
    options.env = preloadByName(HEAP_PROBE_NAME, HEAP_PROBE_DIR);
    options.env["HEAP_PROBE_FILE"] = "heap.txt";
    options.env["HEAP_PROBE_EVERY"] = "500";
#endif
    ProgramRun run(options);
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;
    // past start-up's one-time allocations (shader cache, first draws)
    ASSERT_TRUE(run.x().waitForFrames(500, budget.left())) << "500 warm-up frames not presented";
    long before = residentKiB(run.process().pid());

    // in steps, so that a loop that stops presenting fails within a minute
    const int frames = 10000;
    const int step = 500;
    for (int done = 0; done < frames; done += step)
        ASSERT_TRUE(run.x().waitForFrames(step, std::min(budget.left(), 60000ms)))
            << "no " << step << " frames in a minute after " << done << " of " << frames;
    long after = residentKiB(run.process().pid());
    std::cout << "soak: " << frames << " frames, resident " << before << " KiB before, " << after
              << " KiB after\n";
    RecordProperty("resident_kib_before", std::to_string(before));
    RecordProperty("resident_kib_after", std::to_string(after));
#ifndef BRIMVALE_SANITIZED
    // resident memory catches a large leak; a small one hides in the heap's
    // free space, which the probe below sees into
    EXPECT_LT(after - before, 1024) << "resident memory grew by " << after - before << " KiB";
#else
    // ASan holds freed blocks in quarantine, so resident memory grows by
    // design; the frames still run under its checks
#endif
#ifdef BRIMVALE_HEAP_PROBE
    // from the second record on, past start-up: the heap in use stays put
    // to the byte here; a leak of 64 bytes a frame grows it by some 780 KiB
    const auto records = heapRecords(readFile(run.dir().file("heap.txt")));
    ASSERT_GE(records.size(), 3u) << "the heap probe wrote too little";
    const HeapRecord& first = records[1];
    const HeapRecord& last = records.back();
    ASSERT_GE(last.frames - first.frames, frames - 1000) << "the probe saw too few frames";
    std::cout << "soak: heap in use " << first.bytes << " bytes at frame " << first.frames << ", "
              << last.bytes << " at frame " << last.frames << "\n";
    EXPECT_LT(last.bytes - first.bytes, 16 * 1024)
        << "the heap in use grew by " << last.bytes - first.bytes << " bytes over "
        << last.frames - first.frames << " frames";
#endif
    EXPECT_TRUE(showsTriangle(run.x().capture(window), &why)) << why;

    run.x().requestClose(run.window());
    EXPECT_EQ(run.finish(), 0) << "no exit after the close request";
    EXPECT_TRUE(isVersionLineAlone(run.process().out())) << run.process().out();
    EXPECT_EQ(run.process().err(), "");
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
            ASSERT_TRUE(run.process().running()) << "the program " << run.process().wait(0ms);
        }
    }
    std::cout << "key storm: " << sent << " key events sent, " << run.x().keyPressesSeen()
              << " presses delivered with the repeats; P last " << (pDown ? "down" : "up") << "\n";

    auto shows = pDown ? showsOutline : showsTriangle;
    EXPECT_TRUE(run.waitToShow(shows, &why, std::min(budget.left(), 60000ms))) << why;
    if (pDown)
        run.x().releaseKey(XK_p);
    run.x().pressKey(XK_Escape);
    EXPECT_EQ(run.finish(), 0) << "no exit after Escape";
    EXPECT_TRUE(isVersionLineAlone(run.process().out())) << run.process().out();
    EXPECT_EQ(run.process().err(), "");
}

} // namespace
