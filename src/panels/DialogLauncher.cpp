#include "DialogLauncher.h"
#include "FramedShow.h"
#include "OwnXErrors.h"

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
            setVisible (false);   // leaves the modal state; JUCE then deletes the window
        }

        const juce::Component* const owner;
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
        openWindows().add (window);

        // Modal only once framed: JUCE restacks all modal windows whenever one of them asks to
        // come forward, and a restack naming a window still being framed fails.
        FramedShow::showAndWait (*window);
        window->enterModalState (true, nullptr, true);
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
        if (auto* window = content.findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (result);
    }
}
