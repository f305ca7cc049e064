#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Showing a top-level window of ours under a reparenting window manager: the manager takes the
    window into a frame of its own after it is mapped. Until then the window is no sibling of
    anything it will be stacked against, and JUCE restacks every open modal window behind the
    newest one from a tree it read a moment earlier: a restack sent while the manager reparents
    fails with BadMatch on ConfigureWindow. */
namespace FramedShow
{
    /** Makes the window (already on the desktop) visible and returns once the X server shows it,
        that is once any window manager has framed and mapped it, or after the time-out. Without
        a window manager it returns at once. Message thread only. */
    void showAndWait (juce::Component& window, int timeoutMs = 1000);
}
