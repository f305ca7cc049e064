#include "DisplayTurn.h"
#include "TestEnvironment.h"

// After gtest, whose names Xlib's macros would break; JUCE's X11 declarations need it set before
// JUCE's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/DialogLauncher.h"
#include "platform/x11/FramedShow.h"
#include "panels/MessageDialogs.h"
#include "panels/PresetNameDialog.h"

namespace
{
    bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    ::Window handleOf (const juce::Component& window)
    {
        return window.getPeer() != nullptr ? (::Window) window.getPeer()->getNativeHandle() : 0;
    }

    /** The window a top-level window names as its owner (WM_TRANSIENT_FOR), 0 when none. */
    ::Window ownerNamedBy (const juce::Component& window)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::XWindowSystemUtilities::GetXProperty owner (display, handleOf (window), XA_WM_TRANSIENT_FOR, 0, 1, false, XA_WINDOW);
        return owner.success && owner.numItems == 1 ? (::Window) *reinterpret_cast<const unsigned long*> (owner.data) : 0;
    }

    /** The window manager's virtual desktops (EWMH). The manager keeps a window on a desktop that
        is not shown unmapped, and so unframed, and puts a dialog on its owner's desktop. */
    namespace Desktops
    {
        ::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }
        Atom atom (const char* name) { return XInternAtom (display(), name, False); }

        long cardinal (::Window window, const char* name)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::XWindowSystemUtilities::GetXProperty value (display(), window, atom (name), 0, 1, false, XA_CARDINAL);
            return value.success && value.numItems == 1 ? *reinterpret_cast<const long*> (value.data) : -1;
        }

        long shown()  { return cardinal (DefaultRootWindow (display()), "_NET_CURRENT_DESKTOP"); }
        long count()  { return cardinal (DefaultRootWindow (display()), "_NET_NUMBER_OF_DESKTOPS"); }

        /** Whether the manager has taken the window in (it then tells the window what it may do with it). */
        bool isManaged (const juce::Component& window)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::XWindowSystemUtilities::GetXProperty actions (display(), handleOf (window), atom ("_NET_WM_ALLOWED_ACTIONS"), 0, 1, false, XA_ATOM);
            return actions.success && actions.numItems > 0;
        }

        /** Asks for a desktop before the window is first shown. */
        void startOn (const juce::Component& window, long desktop)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            XChangeProperty (display(), handleOf (window), atom ("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&desktop), 1);
            XFlush (display());
        }

        /** Asks the manager to move a window it holds, with the dialogs over it, as a pager does. */
        void move (const juce::Component& window, long desktop)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = handleOf (window);
            event.xclient.message_type = atom ("_NET_WM_DESKTOP");
            event.xclient.format = 32;
            event.xclient.data.l[0] = desktop;
            event.xclient.data.l[1] = 2;

            juce::XWindowSystemUtilities::ScopedXLock lock;
            XSendEvent (display(), DefaultRootWindow (display()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XFlush (display());
        }
    }

    /** A top-level window that dialogs open over, as the preset window is. */
    struct OwnerWindow : juce::Component
    {
        explicit OwnerWindow (bool shown)
        {
            setBounds (60, 60, 400, 300);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (shown);
        }

        ~OwnerWindow() override { DialogLauncher::closeDialogsAround (*this); }
    };
}

/** Dialogs in real windows under the display's window manager. */
class DialogLauncherTest : public MessageLoopTest
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        turn = std::make_unique<testing_support::ScopedDisplayTurn>();   // the dialogs take the focus

        if (! testing_support::displayHasWindowManager())
            GTEST_SKIP() << "needs a window manager (openbox): use scripts/with-display.sh";
    }

    void TearDown() override { pumpMessages (20); }

    static juce::DialogWindow* openMessage (juce::Component& owner, const juce::String& title)
    {
        launchMessageDialog (&owner, 1.0f, title, createMessageDialog (title, "OK", "Cancel", 1.0f));
        auto open = DialogLauncher::dialogsAround (owner);
        return open.isEmpty() ? nullptr : open.getLast();
    }

    std::unique_ptr<testing_support::ScopedDisplayTurn> turn;
};

// Launching waits for nothing: the message thread goes on serving the host (here a posted
// message) while the window manager frames the dialog, shown or hidden owner alike, and the dialog
// becomes modal with the keyboard once its window is mapped.
TEST_F (DialogLauncherTest, ADialogReturnsAtOnceAndBecomesModalOnceItsWindowIsMapped)
{
    for (const auto ownerShown : { true, false })
    {
        OwnerWindow owner (ownerShown);
        pumpMessages (50);

        auto served = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([served] { *served = true; });

        auto* dialog = openMessage (owner, "Question");
        ASSERT_NE (dialog, nullptr);
        EXPECT_FALSE (*served) << "the launch waited for the window manager";

        EXPECT_TRUE (testing_support::pumpUntil ([&] { return dialog->isCurrentlyModal(); }, 10000)) << ownerShown;
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return *served; }, 10000)) << ownerShown;
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return dialog->hasKeyboardFocus (true); }, 10000)) << ownerShown;
    }
}

// A dialog closed before it was ever shown (Escape, its owner's code) goes at once all the same.
TEST_F (DialogLauncherTest, ADialogClosedBeforeItIsFramedGoes)
{
    OwnerWindow owner (true);
    auto* dialog = openMessage (owner, "Question");
    ASSERT_NE (dialog, nullptr);

    auto* message = dynamic_cast<LumoraMessageDialog*> (dialog->getContentComponent());
    ASSERT_NE (message, nullptr);
    DialogLauncher::exitEnclosingDialog (*message, 0);

    EXPECT_TRUE (testing_support::pumpUntil ([&] { return DialogLauncher::dialogsAround (owner).isEmpty(); }, 10000));
}

// Each dialog names the window it was opened from: the owner's window for the first, the dialog
// in front for one opened from it (a question after the name dialog's OK), so the window manager
// keeps the newest above and gives it the keyboard.
TEST_F (DialogLauncherTest, EachDialogNamesTheWindowItWasOpenedFrom)
{
    OwnerWindow owner (true);
    pumpMessages (50);

    auto* first = openMessage (owner, "Save");
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return first->isCurrentlyModal(); }, 10000));

    auto* second = openMessage (owner, "Preset Already Exists");
    ASSERT_NE (second, nullptr);

    EXPECT_EQ (ownerNamedBy (*first), handleOf (owner));
    EXPECT_EQ (ownerNamedBy (*second), handleOf (*first));
    EXPECT_EQ (ownerNamedBy (owner), (::Window) 0);

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return second->isCurrentlyModal(); }, 10000));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return second->hasKeyboardFocus (true); }, 10000));
}

// However late the window manager frames the name dialog (here: held back on a desktop not shown
// until its timed focus calls have all run, as a loaded machine may), the dialog becomes modal only
// once framed and then offers its whole proposed name to be typed over.
TEST_F (DialogLauncherTest, ANameDialogFramedLateOffersItsNameToBeTypedOver)
{
    const auto shown = Desktops::shown(), desktops = Desktops::count();

    if (shown < 0 || desktops < 2)
        GTEST_SKIP() << "needs a window manager with two desktops";

    OwnerWindow owner (false);
    Desktops::startOn (owner, (shown + 1) % desktops);
    owner.setVisible (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return Desktops::isManaged (owner); }, 10000));

    auto* content = new PresetNameDialog ("Untitled", {}, 1.0f);
    const juce::Component::SafePointer<juce::DialogWindow> dialog (launchBrowserDialog (&owner, "Save", content, content->lookAndFeel));
    PresetNameDialog::scheduleInitialNameFieldFocus (content);
    ASSERT_NE (dialog, nullptr);

    // A timer of the last call's delay started after the dialog's calls fires after them all.
    auto timedCallsRan = std::make_shared<bool> (false);
    juce::Timer::callAfterDelay (PresetNameDialog::focusCallDelaysMs.back(), [timedCallsRan] { *timedCallsRan = true; });
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return *timedCallsRan && Desktops::isManaged (*dialog); }, 10000));
    ASSERT_FALSE (FramedShow::isFramed (*dialog));
    EXPECT_FALSE (dialog->isCurrentlyModal (false)) << "modal before the window manager framed it";

    Desktops::move (owner, shown);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return content->nameEditor.hasKeyboardFocus (false); }, 10000));
    EXPECT_TRUE (dialog->isCurrentlyModal (false));
    EXPECT_EQ (content->nameEditor.getHighlightedRegion(), juce::Range<int> (0, 8));

    dialog->getPeer()->handleKeyPress ('Q', 'Q');
    EXPECT_EQ (content->nameEditor.getText(), "Q");
}

// The name dialog keeps offering its whole proposed name to be typed over while it opens, but a
// name typed in between is kept: its later focus calls no longer select it.
TEST (PresetNameDialogFocus, ANameTypedAsTheDialogOpensIsKept)
{
    PresetNameDialog typedInto ("Untitled", {}, 1.0f), leftAlone ("Untitled", {}, 1.0f);
    PresetNameDialog::scheduleInitialNameFieldFocus (&typedInto);
    PresetNameDialog::scheduleInitialNameFieldFocus (&leftAlone);

    // Posted after the dialogs' first (posted) call, a name is typed after it and before their timed
    // calls; a timer of the last call's delay started after theirs fires after them all.
    juce::MessageManager::callAsync ([typed = juce::Component::SafePointer<PresetNameDialog> (&typedInto)]
    {
        if (typed != nullptr)
            typed->nameEditor.insertTextAtCaret ("Quick");
    });

    auto timedCallsRan = std::make_shared<bool> (false);
    juce::Timer::callAfterDelay (PresetNameDialog::focusCallDelaysMs.back(), [timedCallsRan] { *timedCallsRan = true; });

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return *timedCallsRan; }, 10000));
    typedInto.nameEditor.insertTextAtCaret ("TypedName");

    EXPECT_EQ (typedInto.nameEditor.getText(), "QuickTypedName");
    EXPECT_EQ (leftAlone.nameEditor.getHighlightedRegion(), juce::Range<int> (0, 8));
}
