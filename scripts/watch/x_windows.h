#pragma once
// What the watch asks of an X server, in one client: the window of a process
// it started, word of that window's drawing (DAMAGE), and a close asked as
// the user's window manager asks it.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/types.h>

struct XWindows {
    Display* display = nullptr;
    int damageEvent = 0;
    Atom processAtom = None;   // _NET_WM_PID
    Atom protocolsAtom = None; // WM_PROTOCOLS
    Atom deleteAtom = None;    // WM_DELETE_WINDOW
};

// false, with the display left null, where the display cannot be opened or
// lacks DAMAGE; the root's children's comings and goings are then reported
bool openXWindows(XWindows& x);

// the viewable window that names the process as its own, or None
Window windowOfProcess(const XWindows& x, pid_t pid);

// reports each drawing on the window as a DamageNotify event
Damage watchDrawing(const XWindows& x, Window window);

// WM_DELETE_WINDOW, as a window manager sends when its close button is pressed
void askToClose(const XWindows& x, Window window);
