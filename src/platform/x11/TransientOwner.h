#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tells the window manager which window a top-level window of ours belongs to (WM_TRANSIENT_FOR):
    the manager then keeps it above that window, lets it take the keyboard from it and stacks the
    windows of one owner in the order they opened. Without an owner, windows that all ask to be
    always on top are stacked as the manager likes, and a new one may open beneath the window
    whose button opened it. */
namespace TransientOwner
{
    /** Names the top-level X window that holds the opener (the host's window, for a component
        inside the editor) as the owner of the window, itself a top-level window on the desktop.
        Best set before the window is first shown. Does nothing where there is no X. Message
        thread only. */
    void set (juce::Component& window, const juce::Component& opener);
}
