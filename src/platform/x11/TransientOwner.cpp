#include "XDisplay.h"

#include "TransientOwner.h"
#include "OwnXErrors.h"

#if JUCE_LINUX || JUCE_BSD

namespace
{
    /** The window a window manager knows as a client (the one carrying WM_STATE) among the window
        and its ancestors; without a manager, the ancestor just below the root. */
    ::Window clientWindowHolding (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");

        for (;;)
        {
            if (wmState != None)
            {
                juce::XWindowSystemUtilities::GetXProperty state (display, window, wmState, 0, 2, false, wmState);

                if (state.success && state.actualType == wmState)
                    return window;
            }

            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                x->xFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }
}

void TransientOwner::set (juce::Component& window, const juce::Component& opener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* display = XDisplay::get();
    auto* peer = window.getPeer();
    auto* openerPeer = opener.getPeer();

    if (display == nullptr || peer == nullptr || openerPeer == nullptr || openerPeer == peer)
        return;

    // The opener's window may be going away as we walk to it: its error must not end the host.
    OwnXErrors::ignore();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto owner = clientWindowHolding (display, (::Window) openerPeer->getNativeHandle());

    if (owner != 0)
        juce::X11Symbols::getInstance()->xChangeProperty (display, (::Window) peer->getNativeHandle(), XA_WM_TRANSIENT_FOR, XA_WINDOW,
                                                          32, PropModeReplace, (const unsigned char*) &owner, 1);
}

#else

void TransientOwner::set (juce::Component&, const juce::Component&) {}

#endif
