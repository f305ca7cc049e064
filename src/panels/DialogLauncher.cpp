#include "DialogLauncher.h"
#include "platform/x11/FramedShow.h"
#include "platform/x11/OwnXErrors.h"
#include "platform/x11/TransientOwner.h"

namespace
{
    class LumoraDialogWindow : public juce::DialogWindow
    {
    public:
        LumoraDialogWindow (juce::DialogWindow::LaunchOptions& options, juce::LookAndFeel& borrowedLook)
            : juce::DialogWindow (options.dialogTitle, options.dialogBackgroundColour,
                                  options.escapeKeyTriggersCloseButton, false,
                                  options.componentToCentreAround != nullptr
                                      ? juce::Component::getApproximateScaleFactorForComponent (options.componentToCentreAround)
                                      : 1.0f),
              owner (options.componentToCentreAround)
        {
            setLookAndFeel (&borrowedLook);

            // The title bar is chosen before the window takes its content's size: chosen after, the
            // window keeps room for JUCE's own title bar and border, and the content is stretched
            // to fill it, its buttons moving down.
            setResizable (options.resizable, options.useBottomRightCornerResizer);
            setUsingNativeTitleBar (options.useNativeTitleBar);

            if (options.content.willDeleteObject())
                setContentOwned (options.content.release(), true);
            else
                setContentNonOwned (options.content.release(), true);

            centreAroundComponent (options.componentToCentreAround, getWidth(), getHeight());

            // Over an always-on-top owner (the preset window) the dialog must stay on top as well.
            if (owner != nullptr)
                if (auto* top = owner->getTopLevelComponent(); top != nullptr && top->isAlwaysOnTop())
                    setAlwaysOnTop (true);

            // The native window is made once, at its final size. Made earlier, it would pass through
            // the 128x128 minimum size, and under a window manager each resize is a request the
            // manager carries out later: a configure event of the earlier size, read after the
            // final resize was asked for, shrinks the dialog, for good if that size is then fixed
            // as the window's own.
            addToDesktop();
        }

        ~LumoraDialogWindow() override
        {
            // JUCE deletes owned content only from the ResizableWindow base, after this window's own
            // parts are gone; the content owns the look-and-feel, so hand it back and let the
            // content go here, while the window is still whole.
            setLookAndFeel (nullptr);
            clearContentComponent();
        }

        void closeButtonPressed() override
        {
            dismiss (0);
        }

        /** Closes the window: a modal one through its modal state (JUCE then deletes it), one not
            yet framed at once. */
        void dismiss (int result)
        {
            if (isCurrentlyModal (false))
                return exitModalState (result);

            setVisible (false);
            juce::MessageManager::callAsync ([self = SafePointer<LumoraDialogWindow> (this)] { delete self.getComponent(); });
        }

        /** JUCE brings the window forward on its MapNotify, which a reparenting window manager
            sends once the window sits in its frame: from then on it may be restacked, so it
            becomes modal and takes the keyboard. Input can reach the window only after that event. */
        void broughtToFront() override
        {
            if (isVisible() && ! madeModal && FramedShow::isFramed (*this))
            {
                madeModal = true;
                enterModalState (true, nullptr, true);

                // Shown while another dialog was still the modal one, this window had JUCE ask the
                // manager to activate that dialog; the manager may carry it out after it focused
                // this one, and JUCE, seeing this one focused now, asks nothing more. Asking for
                // this one now puts it behind that request in the manager's queue.
                toFront (true);
            }
        }

        const juce::Component* const owner;
        bool madeModal = false;
    };

    juce::Array<juce::Component::SafePointer<LumoraDialogWindow>>& openWindows()
    {
        static juce::Array<juce::Component::SafePointer<LumoraDialogWindow>> windows;
        windows.removeIf ([] (auto& window) { return window == nullptr; });
        return windows;
    }
}

namespace DialogLauncher
{
    juce::DialogWindow* launch (juce::DialogWindow::LaunchOptions& options, juce::LookAndFeel& lookAndFeel)
    {
        // Should an X error still come of our windows racing the window manager, it must not end
        // the host.
        OwnXErrors::ignore();

        auto* window = new LumoraDialogWindow (options, lookAndFeel);

        // The window that opened it is the newest dialog still open over the same owner, else the
        // owner's own window: the manager keeps the new one above it and lets it take the keyboard.
        const juce::Component* opener = options.componentToCentreAround;

        if (opener != nullptr)
        {
            if (auto newest = dialogsAround (*opener); ! newest.isEmpty())
                opener = newest.getLast();

            TransientOwner::set (*window, *opener);
        }

        openWindows().add (window);

        // Modal only once framed (see FramedShow): nothing waits for the window manager here.
        window->setVisible (true);
        return window;
    }

    void closeDialogsAround (const juce::Component& owner)
    {
        for (auto* window : dialogsAround (owner))
            delete window;   // the modal manager notices and forgets it
    }

    juce::Array<juce::DialogWindow*> dialogsAround (const juce::Component& owner)
    {
        juce::Array<juce::DialogWindow*> windows;

        for (auto& window : openWindows())
            if (window != nullptr && window->owner == &owner)
                windows.add (window.getComponent());

        return windows;
    }

    void exitEnclosingDialog (juce::Component& content, int result)
    {
        if (auto* window = content.findParentComponentOfClass<LumoraDialogWindow>())
            window->dismiss (result);
    }
}
