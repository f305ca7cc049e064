// JUCE's X11 declarations (XWindowSystem, X11Symbols) are only visible with this set before its header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "FramedShow.h"

namespace FramedShow
{
#if JUCE_LINUX || JUCE_BSD
    void showAndWait (juce::Component& window, int timeoutMs)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        window.setVisible (true);

        auto* peer = window.getPeer();
        auto* windowSystem = juce::XWindowSystem::getInstance();
        auto* display = windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;

        if (peer == nullptr || display == nullptr)
            return;

        const auto handle = (::Window) peer->getNativeHandle();
        auto* x = juce::X11Symbols::getInstance();

        // A reparenting manager maps the window only once it sits in the manager's frame, so
        // "viewable" means framed; each query is a round trip, which also sends the map request.
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
        {
            XWindowAttributes attributes {};
            bool viewable = false;

            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                viewable = x->xGetWindowAttributes (display, handle, &attributes) != 0
                           && attributes.map_state == IsViewable;
            }

            if (viewable || juce::Time::getMillisecondCounter() > end)
                return;

            juce::Thread::sleep (2);
        }
    }
#else
    void showAndWait (juce::Component& window, int) { window.setVisible (true); }
#endif
}
