/*
 * Builds the message and confirmation dialogs. A create or show function puts the text into a
 * LumoraMessageDialog, which holds a centred message pane above one or two buttons.
 * launchBrowserDialog fills the launch options and hands the dialog to DialogLauncher, which
 * returns at once. The answer arrives later through buttonClicked, which calls onResult and then
 * closes the enclosing window.
 */
#include "MessageDialogs.h"
#include "DialogLauncher.h"
#include "DialogTexts.h"
#include "PanelGeometry.h"

using PanelGeometry::scaled;

void LumoraDialogMessagePane::paint (juce::Graphics& g)
{
    // A zero-sized pane has no width to lay the text out in.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    juce::TextLayout layout;
    layout.createLayout (text, (float) getWidth());

    const auto height = layout.getHeight();
    // Text shorter than the pane is centred vertically, so a 60-high layout in a 100-high pane
    // starts at 20. Taller text starts at the top.
    const auto top = height < (float) getHeight() ? (float) getHeight() / 2.0f - height / 2.0f : 0.0f;

    // Clipping to the pane keeps text that overflows it from being drawn over the buttons below.
    g.reduceClipRegion (getLocalBounds());
    layout.draw (g, { 0.0f, top, (float) getWidth(), height });
}

//==============================================================================
LumoraMessageDialog::LumoraMessageDialog (juce::AttributedString text, const juce::String& firstButtonText,
                                          const juce::String& secondButtonText, float requestedScale)
    : firstButton (firstButtonText),
      secondButton (secondButtonText),
      hasSecondButton (secondButtonText.isNotEmpty()),
      scale (PanelGeometry::clampScale (requestedScale))
{
    messagePane.text = std::move (text);
    messagePane.setDescription (messagePane.text.getText());   // read by screen readers
    messagePane.repaint();
    addAndMakeVisible (messagePane);

    // The second button is shown and listened to only when its text is not empty. Otherwise the
    // dialog has a single button.
    if (hasSecondButton)
    {
        secondButton.setScale (scale);
        secondButton.addListener (this);
        addAndMakeVisible (secondButton);
    }

    firstButton.setScale (scale);
    firstButton.addListener (this);
    addAndMakeVisible (firstButton);

    // At scale 2 this is 874 by 330. resized then lays out the pane and buttons inside that size.
    setSize (scaled (437.0f, scale), scaled (165.0f, scale));
}

LumoraMessageDialog::~LumoraMessageDialog()
{
    firstButton.removeListener (this);
    secondButton.removeListener (this);
}

void LumoraMessageDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = scaled (10.0f, scale), bh = scaled (30.0f, scale);

    // The pane fills the width minus two margins, and the height above one button row and three
    // margins. At scale 1 that is 417 by 105. jmax keeps both non-negative when the dialog is very
    // small.
    messagePane.setBounds (m, m, juce::jmax (0, w - 2 * m), juce::jmax (0, h - 3 * m - bh));
    firstButton.setBounds (PanelGeometry::dialogButton (w, h, scale, 0));

    if (hasSecondButton)
        secondButton.setBounds (PanelGeometry::dialogButton (w, h, scale, 1));
}

void LumoraMessageDialog::buttonClicked (juce::Button* button)
{
    // A second press while the window closes (a double click) would confirm twice.
    if (std::exchange (answered, true))
        return;

    // Only the first button answers true. Closing through the title bar or Escape goes through the
    // window's dismiss (0) and never reaches onResult.
    const auto result = button == &firstButton;
    // The callback may delete this dialog, for instance by closing every dialog around its owner.
    // The SafePointer then reads null and the dialog is not touched again.
    const juce::Component::SafePointer<LumoraMessageDialog> self (this);

    // The answer comes before the window closes, so a callback may open the next dialog.
    if (onResult)
        onResult (result);

    if (self != nullptr)
        DialogLauncher::exitEnclosingDialog (*this, result ? 1 : 0);
}

//==============================================================================
LumoraMessageDialog* createMessageDialog (const juce::String& text, const juce::String& firstButtonText,
                                          const juce::String& secondButtonText, float scale)
{
    juce::AttributedString attributed;
    // Plain text gets a single regular run, centred and wrapped by word like the rich texts.
    attributed.append (text, makeDialogFonts (scale).regular, juce::Colours::white);
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);

    // The caller owns the new dialog until it is launched, and the window then owns it through
    // setOwned.
    return new LumoraMessageDialog (std::move (attributed), firstButtonText, secondButtonText, scale);
}

juce::DialogWindow* launchBrowserDialog (juce::Component* owner, const juce::String& title, juce::Component* ownedContent,
                                         juce::LookAndFeel& lookAndFeel)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (ownedContent);
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (30, 30, 30);
    options.escapeKeyTriggersCloseButton = true;
    // The native title bar is chosen here, and DialogLauncher applies it before the window takes
    // the content's size.
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    // A null owner leaves the window with no transient owner, and it is centred without a
    // component to centre around.
    options.componentToCentreAround = owner;
    return DialogLauncher::launch (options, lookAndFeel);
}

juce::DialogWindow* launchMessageDialog (juce::Component* owner, float, const juce::String& title, LumoraMessageDialog* dialog)
{
    // The window borrows the dialog's own lookAndFeel member and hands it back before the dialog
    // is deleted.
    return launchBrowserDialog (owner, title, dialog, dialog->lookAndFeel);
}

void showMessageDialog (juce::Component* owner, float scale, const juce::String& title,
                        const juce::String& text, const juce::String& buttonText)
{
    // Empty second-button text gives a one-button dialog with no callback, and the returned window
    // is not kept.
    launchMessageDialog (owner, scale, title, createMessageDialog (text, buttonText, {}, scale));
}

juce::DialogWindow* showRichConfirmationDialog (juce::Component* owner, float scale, const juce::String& title,
                                                const juce::AttributedString& text, const juce::String& firstButtonText,
                                                const juce::String& secondButtonText, std::function<void (bool)> onResult)
{
    auto* dialog = new LumoraMessageDialog (text, firstButtonText, secondButtonText, scale);
    // onResult is set before the launch, so a click can never come before the callback is in
    // place.
    dialog->onResult = std::move (onResult);
    return launchMessageDialog (owner, scale, title, dialog);
}
