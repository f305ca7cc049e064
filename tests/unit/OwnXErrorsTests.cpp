#include "DisplayTurn.h"
#include "TestEnvironment.h"
#include "platform/x11/OwnXErrors.h"

#include <atomic>

// After gtest, whose names Xlib's macros would break; JUCE's X11 declarations need it set before
// JUCE's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xlib-xcb.h>

#include "panels/DialogLauncher.h"
#include "panels/MessageDialogs.h"

// The errors JUCE's dialog restacking meets when it races the window manager: a window restacked
// against itself (BadMatch on ConfigureWindow) and a tree walk to a frame just destroyed
// (BadWindow on QueryTree). Under Xlib's default handler either one ends this process.
TEST (OwnXErrors, ErrorsOnThePluginsOwnConnectionDoNotEndTheProcess)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    testing_support::ScopedDisplayTurn turn;   // the window would take another window test's focus
    OwnXErrors::ignore();
    const auto errorsBefore = OwnXErrors::survivedSoFar();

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
    EXPECT_EQ (OwnXErrors::survivedSoFar(), errorsBefore + 2);
    window.removeFromDesktop();
    testing_support::pumpMessages (20);
}

// Dialogs stacked over each other and brought forward while the window manager is still framing
// the newest: JUCE restacks every open modal window behind the newest, naming windows whose
// parents it read a moment before: no BadMatch (a restack against a window that is no sibling
// any more) may come of it, nor any error on a window of ours. JUCE's focus check walks from the
// focused window to the root, through the manager's frames, which the manager may destroy between
// two steps: that BadWindow on another client's window no client can prevent, and it is survived.
TEST (OwnXErrors, DialogsOpenedOverEachOtherInATightLoopRaiseNoErrorUnderTheWindowManager)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    testing_support::ScopedDisplayTurn turn;

    if (! testing_support::displayHasWindowManager())
        GTEST_SKIP() << "needs a window manager (openbox): use scripts/with-display.sh";

    OwnXErrors::ignore();
    const auto errorsBefore = OwnXErrors::survivedSoFar();
    const auto recordedBefore = OwnXErrors::firstSurvived().size();

    juce::Component owner;
    owner.setSize (400, 300);
    owner.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    owner.setVisible (true);

    constexpr int rounds = 40, depth = 4;

    for (int round = 0; round < rounds; ++round)
    {
        for (int level = 0; level < depth; ++level)
        {
            const auto scale = 0.6f + 0.35f * (float) level;
            launchMessageDialog (&owner, scale, "Stacked " + juce::String (level),
                                 createMessageDialog ("Level " + juce::String (level), "OK", "Cancel", scale));

            // The older dialogs ask to come forward, as the name dialog does while its field takes focus.
            for (auto* older : DialogLauncher::dialogsAround (owner))
                older->toFront (true);

            testing_support::pumpMessages (round % 3 == 0 ? 0 : 5);
        }

        auto open = DialogLauncher::dialogsAround (owner);
        EXPECT_EQ (open.size(), depth);

        for (int i = open.size(); --i >= 0;)
        {
            DialogLauncher::exitEnclosingDialog (*open[i]->getContentComponent(), 0);
            testing_support::pumpMessages (round % 2 == 0 ? 0 : 5);
        }

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return DialogLauncher::dialogsAround (owner).isEmpty(); }, 10000));
    }

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::X11Symbols::getInstance()->xSync (display, False);
    testing_support::pumpMessages (50);

    const auto errors = OwnXErrors::firstSurvived();
    ASSERT_EQ (errors.size() - recordedBefore, (size_t) (OwnXErrors::survivedSoFar() - errorsBefore)) << "every error is recorded";

    // The ids of a connection's own resources share its base, which the server gave it at setup.
    const auto* setup = xcb_get_setup (XGetXCBConnection (display));
    const auto isOurs = [setup] (unsigned long resource) { return (resource & ~setup->resource_id_mask) == setup->resource_id_base; };

    for (auto i = recordedBefore; i < errors.size(); ++i)
    {
        EXPECT_NE (errors[i].errorCode, BadMatch);
        EXPECT_FALSE (isOurs (errors[i].resource)) << "X error " << errors[i].errorCode << " on our own window 0x" << std::hex << errors[i].resource;
    }
}

namespace
{
    std::atomic<int> hostHandlerCalls { 0 };

    int hostHandler (::Display*, XErrorEvent*)
    {
        ++hostHandlerCalls;
        return 0;
    }
}

// A host that set its own handler for its own connection keeps getting its errors; ours never
// reach it. Run in a fresh process, where the plug-in's handler is not yet installed.
TEST (OwnXErrorsDeathTest, TheHostsHandlerStillGetsTheErrorsOfItsOwnConnection)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto hostAndPlugin = []
    {
        auto* x = juce::X11Symbols::getInstance();
        x->xSetErrorHandler (hostHandler);
        auto* hostDisplay = x->xOpenDisplay (nullptr);

        OwnXErrors::ignore();
        auto* ownDisplay = juce::XWindowSystem::getInstance()->getDisplay();

        const auto walkToAMissingWindow = [x] (::Display* display)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            x->xQueryTree (display, (::Window) 0x3fffffff, &root, &parent, &children, &count);
            x->xSync (display, False);
        };

        walkToAMissingWindow (ownDisplay);
        const auto callsForOurs = hostHandlerCalls.load();
        walkToAMissingWindow (hostDisplay);
        std::_Exit (hostDisplay != nullptr && callsForOurs == 0 && hostHandlerCalls.load() == 1 ? 0 : 1);
    };

    EXPECT_EXIT (hostAndPlugin(), ::testing::ExitedWithCode (0), "");
}
