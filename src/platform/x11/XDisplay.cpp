/*
 * Hands out JUCE's X display only when its window system reports X as available, else nullptr.
 */
#include "XDisplay.h"

#if JUCE_LINUX || JUCE_BSD

::Display* XDisplay::get()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
}

#endif
