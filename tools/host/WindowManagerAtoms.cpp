#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <iterator>

WindowManagerAtoms::WindowManagerAtoms()
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    // The window-manager atoms JUCE looks up only if they exist: WM_PROTOCOLS and WM_STATE name
    // properties it writes and reads on each window, the others are values it writes or sends.
    char* names[] = { (char*) "WM_PROTOCOLS", (char*) "WM_TAKE_FOCUS", (char*) "WM_DELETE_WINDOW", (char*) "_NET_WM_PING",
                      (char*) "WM_STATE", (char*) "WM_CHANGE_STATE" };
    Atom atoms[std::size (names)] {};
    XInternAtoms (display, names, (int) std::size (names), False, atoms);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (display);
}
