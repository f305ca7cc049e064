/*
 * Reads Xlib's count of already-queued events under JUCE's X lock, then, outside the lock, runs
 * the event-loop callback registered for the connection's file descriptor, as if the socket had
 * become readable.
 */
#include "XDisplay.h"

#include "StrandedXEvents.h"

#if JUCE_LINUX || JUCE_BSD

#include <juce_events/native/juce_linux_EventLoopInternal.h>

void StrandedXEvents::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* display = XDisplay::get();

    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;

    {
        // Looks at the queue only: no request, no read from the socket.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued (display, QueuedAlready);
    }

    // With zero queued events there is nothing in Xlib's queue for the callback to dispatch.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
}

#else

void StrandedXEvents::deliver() {}

#endif
