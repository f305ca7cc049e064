#pragma once

/** JUCE 7 writes the WM_PROTOCOLS property on every window it creates and reads its WM_STATE, but
    looks both atoms up only if they exist: on a display where no window manager has run yet they do
    not, the requests name atom 0, and the BadAtom error that follows ends a program that keeps
    Xlib's own error handler (a JUCE application installs one of its own that ignores it). This
    interns the window-manager atoms JUCE looks up so, as a window manager does when it starts, and
    holds its connection open while it lives, since a server whose last client leaves starts afresh
    and forgets them. Create it before JUCE opens the display; without a display it does nothing. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    struct _XDisplay* display = nullptr;
};
