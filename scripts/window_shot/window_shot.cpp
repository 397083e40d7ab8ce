// Saves an X11 window's picture as a PNG once it shows a drawn frame
// (anything but black). scripts/run.sh runs it where there is no display and
// the program draws on a virtual one; it waits for the server's word that the
// window was drawn on (DAMAGE) rather than looking again and again, and
// encodes only the picture it keeps.
//
// Usage: brimvale_window_shot WINDOW FILE SECONDS
// Exits 0 once FILE is written, 2 where the window stayed black for SECONDS,
// 3 where the window went (destroyed or unmapped: GLFW may replace it), and 1
// on any other failure, saying why.

#include "window_picture.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int savedStatus = 0;
constexpr int failedStatus = 1;
constexpr int blackStatus = 2;
constexpr int goneStatus = 3;

// the window destroyed or unmapped: set by any X error too, since each
// request here is about the window alone
bool windowGone = false;

int noteWindowGone(Display*, XErrorEvent*)
{
    windowGone = true;
    return 0;
}

// waits for the next event, until the deadline; false once it has passed
bool waitForEvent(Display* display, std::chrono::steady_clock::time_point deadline, XEvent& event)
{
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

// waits for a drawn frame of the window and saves it; the exit status
int shoot(Display* display, Window window, const char* path,
          std::chrono::steady_clock::time_point deadline)
{
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "brimvale_window_shot: the display has no DAMAGE extension\n");
        return failedStatus;
    }
    XSetErrorHandler(noteWindowGone);
    XSelectInput(display, window, StructureNotifyMask);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);

    Picture picture;
    XEvent event;
    for (;;) {
        // the damage so far taken back first, so that a drawing after this
        // look is told; the first look sees a frame drawn before it was asked
        XDamageSubtract(display, damage, None, None);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable)
            windowGone = true;
        if (!windowGone && capturePicture(display, window, picture) && pictureDrawn(picture)) {
            if (!writePng(picture, path)) {
                std::fprintf(stderr, "brimvale_window_shot: cannot write %s\n", path);
                return failedStatus;
            }
            return savedStatus;
        }
        XSync(display, False);
        if (windowGone)
            return goneStatus;
        // until the window is drawn on again, or goes
        do {
            if (!waitForEvent(display, deadline, event))
                return blackStatus;
            if (event.type == DestroyNotify || event.type == UnmapNotify)
                return goneStatus;
        } while (event.type != damageEvent + XDamageNotify);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: brimvale_window_shot WINDOW FILE SECONDS\n");
        return failedStatus;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "brimvale_window_shot: cannot open the display '%s'\n",
                     XDisplayName(nullptr));
        return failedStatus;
    }
    const int status = shoot(display, window, argv[2], deadline);
    XCloseDisplay(display);
    return status;
}
