#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Showing a top-level window of ours under a reparenting window manager: the manager takes the
    window into a frame of its own after it is mapped. Until then the window is no sibling of
    anything it will be stacked against, and JUCE restacks every open modal window behind the
    newest one from a tree it read a moment earlier: a restack sent while the manager reparents
    fails with BadMatch on ConfigureWindow. So a dialog becomes modal only once it is framed,
    which it learns from its own MapNotify (JUCE brings the window forward on it): a reparenting
    manager maps a window only inside its frame. Nothing waits for it. */
namespace FramedShow
{
    /** Whether the X server has the window (on the desktop) mapped: framed, under a window manager
        that reparents. One request, no waiting; true where there is no X. Message thread only. */
    bool isFramed (juce::Component& window);
}
