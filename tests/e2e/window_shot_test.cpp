// brimvale_window_shot as the scripts run it, on a window of a private X
// server: black when it starts, then drawn on, left black, destroyed or
// unmapped while it waits. Its exit status is what the scripts act on.
#include "child_process.h"
#include "work_dir.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

enum class Then { Drawn, LeftBlack, Destroyed, Unmapped };

struct ShotCase {
    const char* name;
    Then then;
    int status; // 0 saved, 2 black throughout, 3 the window went
};

const ShotCase shotCases[] = {
    {"DrawnOnWhileItWaits", Then::Drawn, 0},
    {"BlackThroughout", Then::LeftBlack, 2},
    {"DestroyedWhileItWaits", Then::Destroyed, 3},
    {"UnmappedWhileItWaits", Then::Unmapped, 3},
};

constexpr int width = 64;
constexpr int height = 48;
constexpr unsigned long drawnColour = 0x3366cc;

// until the helper sleeps in poll(), waiting for the window to be drawn
// on; a bound only, since the outcome must hold however soon it comes
void waitUntilPolling(pid_t pid)
{
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until;) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        if (std::getline(wchan, where) && where.find("poll") != std::string::npos)
            return;
        std::this_thread::sleep_for(5ms);
    }
}

// the PPM that pngtopnm makes of the PNG: every pixel the drawn colour
bool allDrawnColour(const WorkDir& dir)
{
    ChildProcess decode("sh", {"-c", "pngtopnm shot.png > shot.ppm"}, dir.path().string(),
                        currentEnvironment());
    if (decode.wait(60s) != 0)
        return false;
    std::ifstream ppm(dir.file("shot.ppm"), std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    ppm >> magic >> w >> h >> max;
    ppm.get();
    if (magic != "P6" || w != width || h != height || max != 255)
        return false;
    for (int i = 0; i < w * h; ++i) {
        unsigned char rgb[3];
        if (!ppm.read(reinterpret_cast<char*>(rgb), 3) ||
            ((unsigned long)rgb[0] << 16 | (unsigned long)rgb[1] << 8 | rgb[2]) != drawnColour)
            return false;
    }
    return true;
}

void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowShot : public testing::TestWithParam<ShotCase> {};

TEST_P(WindowShot, EndsAsTheWindowDoes)
{
    const ShotCase& c = GetParam();
    Xvfb server;
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width,
                                              height, 0, 0, BlackPixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);

    WorkDir dir;
    Environment env = currentEnvironment();
    env["DISPLAY"] = server.display();
    ChildProcess shot(WINDOW_SHOT, {std::to_string(window), "shot.png", "2"}, dir.path().string(),
                      env);
    waitUntilPolling(shot.pid());
    switch (c.then) {
    case Then::Drawn: {
        GC gc = XCreateGC(display, window, 0, nullptr);
        XSetForeground(display, gc, drawnColour);
        XFillRectangle(display, window, gc, 0, 0, width, height);
        XFreeGC(display, gc);
        break;
    }
    case Then::LeftBlack:
        break;
    case Then::Destroyed:
        XDestroyWindow(display, window);
        break;
    case Then::Unmapped:
        XUnmapWindow(display, window);
        break;
    }
    XFlush(display);

    EXPECT_EQ(shot.wait(60s), c.status) << shot.err();
    if (c.status == 0)
        EXPECT_TRUE(allDrawnColour(dir)) << "the screenshot is not of the drawn window";
    else
        EXPECT_FALSE(std::filesystem::exists(dir.file("shot.png"))) << "a screenshot was left";
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowShot, testing::ValuesIn(shotCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
