#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros would break; JUCE's X11 declarations need it set before
// JUCE's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "DisplayTurn.h"
#include "TestEnvironment.h"
#include "platform/x11/StrandedXEvents.h"

namespace
{
    struct ClickCountingWindow : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override   { ++clicks; }
        int clicks = 0;
    };
}

// The OpenGL renderer's buffer swaps make round trips on the editor's X connection, and a round
// trip reads the events that arrived meanwhile into Xlib's queue, leaving the socket the run loop
// waits on empty. Such a click waited there, with the pointer held still, until the next input;
// the editor's refresh now hands it on.
TEST (StrandedXEvents, AClickAnotherRoundTripReadIntoXlibsQueueReachesItsWindow)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    // Its window must not lie over a window test's editor while that test points and clicks.
    const testing_support::ScopedDisplayTurn displayTurn;

    ClickCountingWindow window;
    window.setBounds (60, 60, 80, 60);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);

    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();

    auto windowIsMapped = [&]
    {
        XWindowAttributes attributes {};
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return x->xGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable;
    };
    ASSERT_TRUE (testing_support::pumpUntil (windowIsMapped, 10000));

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent press {};
        press.xbutton.type = ButtonPress;
        press.xbutton.display = display;
        press.xbutton.window = handle;
        press.xbutton.button = Button1;
        press.xbutton.x = 20;
        press.xbutton.y = 20;
        press.xbutton.same_screen = True;
        x->xSendEvent (display, handle, False, ButtonPressMask, &press);

        // The round trip brings the click back into the queue; nothing is left on the socket.
        x->xSync (display, False);
        ASSERT_GT (x->xEventsQueued (display, QueuedAlready), 0);
    }

    EXPECT_EQ (window.clicks, 0);
    StrandedXEvents::deliver();
    EXPECT_EQ (window.clicks, 1) << "the click stayed in Xlib's queue";

    window.removeFromDesktop();
}
