#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Pixels of a window as the X server holds them, row 0 at the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

struct _XDisplay;

// An X window id; Xlib itself stays out of the tests' headers, since its
// macros (None, Bool, Status) clash with GoogleTest.
using WindowId = unsigned long;

// A test's own client connection to an X server: finds the program's window,
// reads its pixels, and sends it input through the server's real input path.
class XSession {
public:
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The top-level window of the process `pid`, of a process it started (a
    // launcher's), or of one started for it on this display (Wine starts a
    // program detached) once it is mapped, or 0 if none appears in time:
    // found by its _NET_WM_PID, whatever its title. From then on its key and
    // frame events are counted.
    WindowId waitForWindowOf(int pid, std::chrono::milliseconds timeout);

    std::string title(WindowId window);
    bool size(WindowId window, int& width, int& height);
    Image capture(WindowId window);

    // Captures after every presented frame until `done` holds for one;
    // false if it never did within `timeout`, or once frames have been
    // presented for a while (decisionFrames and decisionTime, both) without
    // it: a picture that stays wrong that long is wrong. Only the wait for
    // the first frame takes the whole timeout.
    bool waitForImage(WindowId window, const std::function<bool(const Image&)>& done,
                      std::chrono::milliseconds timeout);
    static constexpr int decisionFrames = 30;
    static constexpr std::chrono::milliseconds decisionTime{3000};
    // A loop that presents fewer than stallFrames frames in its stall time, or
    // since its window appeared, has stalled: a free-running one presents
    // hundreds. Waits for frames or a picture then give up.
    static constexpr int stallFrames = 10;
    static constexpr std::chrono::milliseconds defaultStallTime{15000};
    bool stalled();
    // a longer stall time, for a program run under a slow checker
    void setStallTime(std::chrono::milliseconds time) { stallTime_ = time; }
    std::chrono::milliseconds stallTime() const { return stallTime_; }

    // Frames presented in the watched window so far.
    int framesSeen();
    // What the window asks a window manager for (WM_NORMAL_HINTS, Motif's
    // decorations, _NET_WM_STATE): empty when it asks nothing that keeps a
    // user from resizing or moving it, else what it asks.
    std::string restrictions(WindowId window);

    // Waits until `count` more frames have been presented, true if they were.
    bool waitForFrames(int count, std::chrono::milliseconds timeout);

    // Key presses the server has delivered to the watched window so far,
    // auto-repeats included.
    int keyPressesSeen();

    // Resizes the window as a window manager would for the user.
    void resize(WindowId window, int width, int height);
    // The close request a window manager sends when its close button is hit.
    void requestClose(WindowId window);
    // Every key of the server's keyboard, each by its first keysym.
    std::vector<unsigned long> keyboardKeysyms();
    // A keysym's name ("F1", "KP_Enter"), for messages.
    static std::string keysymName(unsigned long keysym);
    // Real key events through XTest, as from a keyboard.
    void pressKey(unsigned long keysym);
    void releaseKey(unsigned long keysym);
    // press and release sent together, as a quick tap on a slow machine
    // reaches the program within one frame
    void tapKey(unsigned long keysym);
    void focus(WindowId window);
    // Gives the keyboard focus to another window.
    void moveFocusAway();

private:
    void pump();
    bool waitForEvent(std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point stallDeadline() const;

    std::string display_;
    _XDisplay* dpy_ = nullptr;
    WindowId watched_ = 0;
    WindowId other_ = 0;
    unsigned long damage_ = 0;
    int damageEventBase_ = 0;
    int framesSeen_ = 0;
    std::chrono::steady_clock::time_point watchedSince_;
    // when the last stallFrames frames were seen, oldest first
    std::deque<std::chrono::steady_clock::time_point> recentFrames_;
    std::chrono::milliseconds stallTime_ = defaultStallTime;
    int keyPresses_ = 0;
};
