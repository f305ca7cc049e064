/*
 * Asks the X server, in one request under the X lock, whether a window is mapped. With no peer, no
 * display or no X at all it reports framed, so callers never hold back.
 */
#include "XDisplay.h"

#include "FramedShow.h"

namespace FramedShow
{
#if JUCE_LINUX || JUCE_BSD
    bool isFramed (juce::Component& window)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* peer = window.getPeer();
        auto* display = XDisplay::get();

        if (peer == nullptr || display == nullptr)
            return true;

        XWindowAttributes attributes {};
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // A failed attribute request counts as not framed.
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) != 0
               && attributes.map_state != IsUnmapped;
    }
#else
    bool isFramed (juce::Component&) { return true; }
#endif
}
