#pragma once

#include "FlatTextButton.h"
#include "controls/DialogWindowLookAndFeel.h"

/** The text block of a message dialog: laid out at its width, centred vertically when it fits,
    otherwise from the top and cut at the bottom. */
class LumoraDialogMessagePane : public juce::Component
{
public:
    ~LumoraDialogMessagePane() override = default;

    void paint (juce::Graphics&) override;

    juce::AttributedString text;
};

/** The content of a message or confirmation window: a text and one or two buttons at the
    bottom right. The first (right-hand) button reports true, the second false; only the first
    press answers, as the window closes on it. */
class LumoraMessageDialog : public juce::Component,
                            private juce::Button::Listener
{
public:
    LumoraMessageDialog (juce::AttributedString text, const juce::String& firstButtonText,
                         const juce::String& secondButtonText, float scale);
    ~LumoraMessageDialog() override;

    void resized() override;

    std::function<void (bool)> onResult;

    LumoraDialogMessagePane messagePane;
    DialogTextButton firstButton, secondButton;
    const bool hasSecondButton;
    const float scale;
    DialogWindowLookAndFeel lookAndFeel;

private:
    void buttonClicked (juce::Button*) override;

    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumoraMessageDialog)
};

/** A plain message with one button that only closes the window. Returns at once. */
void showMessageDialog (juce::Component* owner, float scale, const juce::String& title,
                        const juce::String& text, const juce::String& buttonText);

/** A question with two buttons; onResult gets true for the first, false for the second, and
    nothing when the window is closed otherwise (Escape, the close button). Returns its window at once. */
juce::DialogWindow* showRichConfirmationDialog (juce::Component* owner, float scale, const juce::String& title,
                                                const juce::AttributedString& text, const juce::String& firstButtonText,
                                                const juce::String& secondButtonText, std::function<void (bool)> onResult);

/** A dialog of plain white text in InterTight Regular, centred and wrapped by word. */
LumoraMessageDialog* createMessageDialog (const juce::String& text, const juce::String& firstButtonText,
                                          const juce::String& secondButtonText, float scale);

/** Shows the dialog (ownership passes to its window) modally, centred on the owner; its window. */
juce::DialogWindow* launchMessageDialog (juce::Component* owner, float scale, const juce::String& title, LumoraMessageDialog* dialog);

/** Launches a modal window around the owner with the options every dialog of the preset browser
    uses (dark background, Escape closes, native title bar, fixed size); the window owns the
    content and borrows the content's look-and-feel. */
juce::DialogWindow* launchBrowserDialog (juce::Component* owner, const juce::String& title, juce::Component* ownedContent,
                                         juce::LookAndFeel& lookAndFeel);
