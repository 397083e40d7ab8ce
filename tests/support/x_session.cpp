/*
 * Runs one X client connection that finds a program's window, reads its pixels, counts its frames
 * and key presses, and sends it input. waitForWindowOf has to succeed first: it selects key
 * events, creates the damage object and starts the stall clock, without which nothing is counted.
 * After that, pump drains the event queue into the counters, and the waits for frames and pictures
 * loop over pump until their goal, their deadline or a stall. X errors are swallowed, so a
 * vanished window shows up as a failed call or an empty result.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// A window that has no name, or is already gone, gives an empty string.
std::string windowName(Display* dpy, Window window)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(dpy, window, &name) && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

// The parent of the process `pid`, from /proc, or 0.
long parentOf(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // pid (comm) state ppid ...: the name may hold spaces and brackets
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // For "42 (a) b) S 7" the last bracket leaves " S 7", so state takes "S" and parent takes 7.
    // If nothing parses, parent stays 0.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    return parent;
}

// Whether the process `pid` is `ancestor` or was started below it.
bool startedBy(long pid, long ancestor)
{
    // The process itself is compared first, then each parent in turn. The climb ends at pid 1, or
    // at the 0 that parentOf gives for a process that is gone, and the depth limit bounds it in
    // any case.
    for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = parentOf(pid))
        if (pid == ancestor)
            return true;
    return false;
}

// Whether the process `pid` runs with DISPLAY set to `display`: one started
// for this run of a private server, as Wine's are, which Wine starts
// detached from the process that asked for them.
bool runsOnDisplay(long pid, const std::string& display)
{
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string wanted = "DISPLAY=" + display;
    std::string entry;
    // Entries end in a zero byte and are compared whole, so ":1" does not match a process on
    // ":10". An environment that cannot be read yields no entries and so false.
    while (std::getline(environ, entry, '\0'))
        if (entry == wanted)
            return true;
    return false;
}

// Xlib returns format 32 data as an array of C longs, even where long has 64 bits, hence the cast.
// At most 64 items are read; a missing property or another format gives an empty vector.
std::vector<long> longProperty(Display* dpy, Window window, const char* name)
{
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long count;
    unsigned long after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 64, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

// The pid a window's client gave it (_NET_WM_PID), or 0.
long windowPid(Display* dpy, Window window)
{
    const std::vector<long> pid = longProperty(dpy, window, "_NET_WM_PID");
    return pid.size() == 1 ? pid[0] : 0;
}

// Errors come from windows that vanish while we look at them.
int ignoreErrors(Display*, XErrorEvent*)
{
    // Xlib ignores this value, but returning at all matters: its default handler would end the
    // test process.
    return 0;
}

} // namespace

XSession::XSession(const std::string& display) : display_(display)
{
    dpy_ = XOpenDisplay(display.c_str());
    if (dpy_ == nullptr)
        throw std::runtime_error("cannot open X display " + display);
    // the program's window may vanish under any request
    XSetErrorHandler(ignoreErrors);
    int errorBase = 0;
    // The server assigns extension event codes at run time, so pump needs this base to recognise
    // damage events.
    if (!XDamageQueryExtension(dpy_, &damageEventBase_, &errorBase))
        throw std::runtime_error("X server has no DAMAGE extension");
}

XSession::~XSession()
{
    // Closing the connection also makes the server free the damage object and the helper window
    // created through it.
    XCloseDisplay(dpy_);
}

WindowId XSession::waitForWindowOf(int pid, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    Window found = 0;
    while (found == 0 && Clock::now() < deadline) {
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned int count = 0;
        // This lists direct children of the root; a window that a manager has reparented into a
        // frame is not among them.
        if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(dpy_, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    const long owner = windowPid(dpy_, children[i]);
                    // The second test accepts any process whose environment names this display, so
                    // it relies on the server being private to the run.
                    if (owner != 0 && (startedBy(owner, pid) || runsOnDisplay(owner, display_)))
                        found = children[i];
                }
            }
            if (children != nullptr)
                XFree(children);
        }
        if (found == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (found != 0) {
        watched_ = found;
        XSelectInput(dpy_, found, KeyPressMask);
        // With this report level an event comes when the damage goes from empty to non-empty, and
        // no further one until pump empties it.
        damage_ = XDamageCreate(dpy_, found, XDamageReportNonEmpty);
        // Once this returns, the server has both requests in force, so input or frames that follow
        // are not missed.
        XSync(dpy_, False);
        watchedSince_ = Clock::now();
    }
    return found;
}

std::string XSession::title(WindowId window)
{
    return windowName(dpy_, window);
}

bool XSession::size(WindowId window, int& width, int& height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy_, window, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// Returns an image of 0 by 0 with no pixels when the window is gone or XGetImage fails, as it does
// for a window that is unmapped or reaches off the screen. Image::at checks no bounds, so look at
// the size before reading pixels.
Image XSession::capture(WindowId window)
{
    Image image;
    int width = 0;
    int height = 0;
    if (!size(window, width, height))
        return image;
    XImage* raw = XGetImage(dpy_, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (raw == nullptr)
        return image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(raw, x, y);
            // The fixed shifts expect 8 bits per channel with red highest: 0x336699 becomes 51,
            // 102, 153.
            image.pixels.push_back({static_cast<int>((pixel & raw->red_mask) >> 16),
                                    static_cast<int>((pixel & raw->green_mask) >> 8),
                                    static_cast<int>(pixel & raw->blue_mask)});
        }
    }
    XDestroyImage(raw);
    return image;
}

void XSession::pump()
{
    while (XPending(dpy_) > 0) {
        XEvent event;
        XNextEvent(dpy_, &event);
        if (event.type == damageEventBase_ + XDamageNotify) {
            // emptied again so the next presented frame reports anew
            XDamageSubtract(dpy_, damage_, None, None);
            // Changes that land before the subtract raise no event of their own, so frames
            // presented faster than pump runs are counted as one.
            ++framesSeen_;
            recentFrames_.push_back(Clock::now());
            // Keeps the newest stallFrames times, so a full queue has the tenth latest frame at
            // its front, where stallDeadline reads it.
            if (recentFrames_.size() > stallFrames)
                recentFrames_.pop_front();
        } else if (event.type == KeyPress) {
            ++keyPresses_;
        }
    }
}

bool XSession::waitForEvent(Clock::time_point deadline)
{
    XFlush(dpy_);
    // Events Xlib has already read into its queue no longer make the socket readable, so poll
    // alone could sleep while one is waiting.
    if (XPending(dpy_) > 0)
        return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    pollfd fd = {ConnectionNumber(dpy_), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(left.count())) > 0;
}

bool XSession::waitForFrames(int count, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    // Frames already queued are counted before the target is set, so they do not pass for new
    // ones: with 12 seen and a count of 3, the target is 15.
    pump();
    int target = framesSeen_ + count;
    while (framesSeen_ < target) {
        if (stalled() || Clock::now() >= deadline)
            return false;
        // woken at the deadline, or when the frames would count as stalled
        waitForEvent(std::min(deadline, stallDeadline()));
        pump();
    }
    return true;
}

bool XSession::waitForImage(WindowId window, const std::function<bool(const Image&)>& done,
                            std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    pump();
    const int framesAtStart = framesSeen_;
    // The default value stands for "no new frame yet" in the loop below.
    Clock::time_point firstFrameAt;
    for (;;) {
        // Tested before any waiting, so a picture that is already right succeeds at once, whatever
        // the timeout.
        if (done(capture(window)))
            return true;
        const auto now = Clock::now();
        if (now >= deadline || stalled())
            return false;
        // Both limits must be passed. At 60 frames a second the 30 frames come early and the 3 s
        // decide; at 5 a second only about 15 frames have come after 3 s, so the wait goes on to
        // 30.
        if (framesSeen_ > framesAtStart) {
            if (firstFrameAt == Clock::time_point())
                firstFrameAt = now;
            else if (framesSeen_ - framesAtStart >= decisionFrames &&
                     now - firstFrameAt >= decisionTime)
                return false;
        }
        // short slices, so that a window gone with its program is seen soon
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The result is not needed, since the loop captures again and checks the time and the
        // stall itself.
        waitForFrames(1, std::min(left, std::chrono::milliseconds(250)));
    }
}

Clock::time_point XSession::stallDeadline() const
{
    // from when the window appeared until there are stallFrames frames, so
    // that a loop which never presents that many stalls too
    if (watched_ == 0)
        return Clock::time_point::max();
    // With the default 15 s and ten frames recorded, the oldest of them at second 20 puts the
    // deadline at second 35. Each new frame moves it on.
    const auto since = recentFrames_.size() < stallFrames ? watchedSince_ : recentFrames_.front();
    return since + stallTime_;
}

bool XSession::stalled()
{
    // Judges by the frames pump has already recorded and does not pump itself, so events still
    // queued do not count.
    return Clock::now() >= stallDeadline();
}

int XSession::framesSeen()
{
    pump();
    return framesSeen_;
}

std::string XSession::restrictions(WindowId window)
{
    std::string found;
    XSizeHints hints = {};
    long supplied = 0;
    if (XGetWMNormalHints(dpy_, window, &hints, &supplied)) {
        // The size fields mean something only when their flags are set, so both flags are tested
        // before the values are compared.
        const bool fixedWidth = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                                hints.min_width == hints.max_width;
        const bool fixedHeight = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                                 hints.min_height == hints.max_height;
        if (fixedWidth || fixedHeight)
            found += "a fixed size of " + std::to_string(hints.max_width) + "x" +
                     std::to_string(hints.max_height) + " (WM_NORMAL_HINTS); ";
    }
    // Motif hints: flags, functions, decorations; decorations 0 is no frame
    const auto motif = longProperty(dpy_, window, "_MOTIF_WM_HINTS");
    // Bit 2 in the flags says that the decorations field is in use: {2, 0, 0} is reported, {2, 0,
    // 1} and {1, 0, 0} are not.
    if (motif.size() >= 3 && (motif[0] & 2) && motif[2] == 0)
        found += "no frame to move it by (_MOTIF_WM_HINTS); ";
    for (long state : longProperty(dpy_, window, "_NET_WM_STATE")) {
        char* name = XGetAtomName(dpy_, static_cast<Atom>(state));
        found += std::string("state ") + (name ? name : "?") + " (_NET_WM_STATE); ";
        if (name != nullptr)
            XFree(name);
    }
    return found;
}

int XSession::keyPressesSeen()
{
    pump();
    return keyPresses_;
}

void XSession::resize(WindowId window, int width, int height)
{
    XResizeWindow(dpy_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Returns when the server has handled the request. The program may not have redrawn by then,
    // so a capture right away can show the old picture.
    XSync(dpy_, False);
}

void XSession::requestClose(WindowId window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no propagation and an empty mask the event goes to the client that created the window.
    // It is a request, and that client decides whether to close.
    XSendEvent(dpy_, window, False, NoEventMask, &event);
    XSync(dpy_, False);
}

std::vector<unsigned long> XSession::keyboardKeysyms()
{
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(dpy_, &first, &last);
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(first), last - first + 1, &perKey);
    std::vector<unsigned long> keysyms;
    for (int code = first; map && code <= last; ++code) {
        // The map holds perKey entries for each keycode, the first being the key without
        // modifiers. With first 8 and perKey 7, keycode 10 is read at index 14. Keys sharing a
        // first keysym are listed once.
        const KeySym keysym = map[(code - first) * perKey];
        if (keysym != NoSymbol &&
            std::find(keysyms.begin(), keysyms.end(), keysym) == keysyms.end())
            keysyms.push_back(keysym);
    }
    if (map)
        XFree(map);
    return keysyms;
}

std::string XSession::keysymName(unsigned long keysym)
{
    // The string belongs to Xlib and must not be freed. A keysym without a name is given as its
    // decimal number.
    const char* name = XKeysymToString(keysym);
    return name ? name : std::to_string(keysym);
}

void XSession::pressKey(unsigned long keysym)
{
    // The last argument is a delay, so CurrentTime, which is 0, means at once. The key stays down
    // until releaseKey.
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), True, CurrentTime);
    XSync(dpy_, False);
}

void XSession::releaseKey(unsigned long keysym)
{
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), False, CurrentTime);
    XSync(dpy_, False);
}

void XSession::tapKey(unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XSync(dpy_, False);
}

void XSession::focus(WindowId window)
{
    XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
    XSync(dpy_, False);
}

void XSession::moveFocusAway()
{
    // a window of our own beside the program's, as if the user clicked there
    if (other_ == 0) {
        int right = 0;
        XWindowAttributes attributes;
        if (watched_ != 0 && XGetWindowAttributes(dpy_, watched_, &attributes))
            right = attributes.x + attributes.width;
        // Made once and reused by later calls. For a watched window at x 0 and 640 wide it is
        // placed at x 660, so the two do not overlap.
        other_ =
            XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), right + 20, 20, 20, 20, 0, 0, 0);
        XMapWindow(dpy_, other_);
        XSync(dpy_, False);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // Focus can be given only to a viewable window; the server's refusal would be swallowed by
        // ignoreErrors and the focus would silently stay put.
        while (XGetWindowAttributes(dpy_, other_, &attributes) &&
               attributes.map_state != IsViewable) {
            if (Clock::now() >= deadline)
                throw std::runtime_error("the window to take the focus was not mapped in 10 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    focus(other_);
}
