#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Launches the program's dialog windows and keeps them from outliving the component they were
    opened over. Message thread only. */
namespace DialogLauncher
{
    /** Shows a window with the options (the content is owned by the window and centred around
        options.componentToCentreAround) and returns at once. The window names the one it was
        opened from (the newest dialog still open around the same component, else that
        component's window) as its owner, and becomes modal with the keyboard once the window
        manager has framed it. It borrows the look-and-feel, which the content must own, and hands
        it back before the content is deleted. */
    juce::DialogWindow* launch (juce::DialogWindow::LaunchOptions& options, juce::LookAndFeel& lookAndFeel);

    /** Deletes at once every window still open that was launched around the component. Its
        owner calls this first in its destructor, so no dialog calls back into a dead object. */
    void closeDialogsAround (const juce::Component& owner);

    /** The windows still open around the component, oldest first. */
    juce::Array<juce::DialogWindow*> dialogsAround (const juce::Component& owner);

    /** Closes the nearest dialog window that holds the component, reporting the result; one not
        yet framed closes all the same. */
    void exitEnclosingDialog (juce::Component& content, int result);
}
