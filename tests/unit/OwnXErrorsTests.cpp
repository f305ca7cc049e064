#include "TestEnvironment.h"
#include "panels/OwnXErrors.h"

// After gtest, whose names Xlib's macros would break; JUCE's X11 declarations need it set before
// JUCE's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

// The errors JUCE's dialog restacking meets when it races the window manager: a window restacked
// against itself (BadMatch on ConfigureWindow) and a tree walk to a frame just destroyed
// (BadWindow on QueryTree). Under Xlib's default handler either one ends this process.
TEST (OwnXErrors, ErrorsOnThePluginsOwnConnectionDoNotEndTheProcess)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    OwnXErrors::ignore();

    juce::Component window;
    window.setSize (40, 30);
    window.addToDesktop (0);
    ASSERT_NE (window.getPeer(), nullptr);

    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto handle = (::Window) window.getPeer()->getNativeHandle();

    ::Window stack[] = { handle, handle };
    x->xRestackWindows (display, stack, 2);

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    EXPECT_EQ (x->xQueryTree (display, (::Window) 0x3fffffff, &root, &parent, &children, &count), 0);

    x->xSync (display, False);
    window.removeFromDesktop();
    testing_support::pumpMessages (20);
}
