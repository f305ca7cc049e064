// JUCE's X11 declarations (XWindowSystem, X11Symbols) are only visible with this set before its header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "FramedShow.h"

namespace FramedShow
{
#if JUCE_LINUX || JUCE_BSD
    bool isFramed (juce::Component& window)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* peer = window.getPeer();
        auto* windowSystem = juce::XWindowSystem::getInstance();
        auto* display = windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;

        // With no peer, or no X11 display, there is nothing to ask the server, so the window
        // counts as framed and the caller need not wait.
        if (peer == nullptr || display == nullptr)
            return true;

        // XGetWindowAttributes returns zero when it fails, so a failed query counts as not framed.
        // Any map state other than IsUnmapped counts as framed.
        XWindowAttributes attributes {};
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) != 0
               && attributes.map_state != IsUnmapped;
    }
#else
    // Other platforms have no reparenting step to wait for.
    bool isFramed (juce::Component&) { return true; }
#endif
}
