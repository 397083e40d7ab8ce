/*
 * Finds a process's window by its _NET_WM_PID property, selects events on it and sends it a close
 * request, all on one display connection. openXWindows has to succeed first, since the rest use
 * the display and atoms it fills in. Requests that wait for no reply are flushed, or they could
 * sit in Xlib's buffer.
 */
#include "x_windows.h"

#include <X11/Xatom.h>

#include <cstring>

namespace {

pid_t processOf(const XWindows& x, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Stays 0 where the property is absent or of another form, which matches no started process.
    pid_t pid = 0;
    if (XGetWindowProperty(x.display, window, x.processAtom, 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands over format 32 items as longs, even where a long has 64 bits, hence the cast.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// the window, or one in it to the depth a window manager's frames reach
Window findIn(const XWindows& x, Window parent, pid_t pid, int depth)
{
    Window root = None;
    Window up = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x.display, parent, &root, &up, &children, &count))
        return None;
    Window found = None;
    // XQueryTree lists children from bottom to top, so counting down tries the topmost first: with
    // 3 children, 2, 1, 0.
    for (unsigned int i = count; i-- > 0 && found == None;) {
        XWindowAttributes attributes;
        // A child that is gone or not viewable is skipped along with everything in it.
        if (!XGetWindowAttributes(x.display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (processOf(x, children[i]) == pid)
            found = children[i];
        else if (depth > 1)
            found = findIn(x, children[i], pid, depth - 1);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// a window gone between a look and a request is no fault of the watch's
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

bool openXWindows(XWindows& x)
{
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr)
        return false;
    int damageError = 0;
    if (!XDamageQueryExtension(x.display, &x.damageEvent, &damageError)) {
        XCloseDisplay(x.display);
        x.display = nullptr;
        return false;
    }
    // Xlib's default handler ends the program on a protocol error. The handler is set for the
    // whole process, not just this display.
    XSetErrorHandler(ignoreError);
    x.processAtom = XInternAtom(x.display, "_NET_WM_PID", False);
    x.protocolsAtom = XInternAtom(x.display, "WM_PROTOCOLS", False);
    x.deleteAtom = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    XSelectInput(x.display, DefaultRootWindow(x.display), SubstructureNotifyMask);
    XFlush(x.display);
    return true;
}

Window windowOfProcess(const XWindows& x, pid_t pid)
{
    // Depth 3 covers the root's children, their children and one level more.
    return findIn(x, DefaultRootWindow(x.display), pid, 3);
}

Damage watchDrawing(const XWindows& x, Window window)
{
    XSelectInput(x.display, window, StructureNotifyMask);
    // An event comes when the damage goes from empty to non-empty, so it must be subtracted before
    // the next one.
    const Damage damage = XDamageCreate(x.display, window, XDamageReportNonEmpty);
    XFlush(x.display);
    return damage;
}

void askToClose(const XWindows& x, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.deleteAtom);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(x.display, window, False, NoEventMask, &event);
    XFlush(x.display);
}
