#pragma once

// JUCE's X11 declarations (XWindowSystem, X11Symbols) are only visible with this set before its
// header is first read: include this header first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

/** The X connection JUCE's windows, and so all of ours, live on. */
namespace XDisplay
{
    /** The connection, or nullptr where X is not available. Message thread only. */
    ::Display* get();
}

#endif
