/*
 * Builds the name-and-author dialog: two single-line fields whose typed or pasted text is cleaned
 * as stored text, with labels and Cancel and OK buttons, all sized from one clamped scale. OK
 * passes the trimmed name and author to onSave and closes the dialog with result 1 only when
 * onSave is unset or answers true and the dialog still exists; Cancel closes it with result 0.
 * Keyboard focus is pushed to the name field by one async call, several timed calls and a desktop
 * focus listener that removes itself once the name field has the keyboard.
 */
#include "PresetNameDialog.h"
#include "DialogLauncher.h"
#include "PanelGeometry.h"
#include "io/StoredText.h"

using PanelGeometry::scaled;

namespace
{
    /** Drops, as they are typed or pasted, the characters no stored text holds: a word processor
        copies a manual line break as U+000B. */
    struct StoredTextFilter final : juce::TextEditor::InputFilter
    {
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override
        {
            return StoredText::clean (newInput);
        }
    };
}

// openingName keeps the cleaned starting name so focusNameField can tell whether the person has
// typed over it.
PresetNameDialog::PresetNameDialog (const juce::String& initialName, const juce::String& initialAuthor, float requestedScale)
    : scale (PanelGeometry::clampScale (requestedScale)), openingName (StoredText::clean (initialName))
{
    setSize (scaled (437.0f, scale), scaled (187.5f, scale));

    const auto font = PanelTypefaces::font (typefaces->regular, 14.0f * scale);

    for (auto* editor : { &nameEditor, &authorEditor })
    {
        editor->setMultiLine (false);
        editor->setReturnKeyStartsNewLine (false);
        editor->setFont (font);
        editor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (30, 30, 30));
        editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (100, 100, 100));
        editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        editor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (66, 66, 66));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (91, 91, 91));
        // The editor takes ownership of the filter (true), so each editor gets its own instance.
        editor->setInputFilter (new StoredTextFilter(), true);
        // Starting text gets the same cleaning as typed text; false sends no change notification.
        editor->setText (editor == &nameEditor ? openingName : StoredText::clean (initialAuthor), false);
        editor->applyFontToAllText (font);
        editor->setSelectAllWhenFocused (true);

        if (editor == &nameEditor)
            editor->selectAll();

        addAndMakeVisible (editor);
    }

    for (auto* label : { &nameLabel, &authorLabel })
    {
        label->setFont (font);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (label);
    }

    for (auto* button : { &cancelButton, &okButton })
    {
        addAndMakeVisible (button);
        button->setScale (scale);
        button->addListener (this);
    }

    // Buttons and labels take no keyboard focus, so the keyboard only ever lands in the two
    // fields.
    for (juce::Component* c : { (juce::Component*) &okButton, (juce::Component*) &cancelButton,
                                (juce::Component*) &nameLabel, (juce::Component*) &authorLabel })
        c->setWantsKeyboardFocus (false);

    nameEditor.setWantsKeyboardFocus (true);
}

PresetNameDialog::~PresetNameDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void PresetNameDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = scaled (10.0f, scale);
    const auto ok = PanelGeometry::dialogButton (w, h, scale, 0);
    const auto y = ok.getY();

    okButton.setBounds (ok);
    cancelButton.setBounds (PanelGeometry::dialogButton (w, h, scale, 1));

    // The height above the buttons, less a margin at top and bottom; never negative, even on a
    // tiny window.
    const auto available = juce::jmax (0, y - 2 * m);
    const auto lh = scaled (18.75f, scale), eh = scaled (22.5f, scale), gap = scaled (7.0f, scale);

    // Centred in the free height, then raised by half the gap (the division truncates toward zero).
    const auto top = m + (available - (2 * (lh + eh) + gap)) / 2 - juce::roundToInt ((float) gap * 0.5f);
    // Never narrower than 50 pixels, however small the scale makes the margins and base width.
    const auto fieldWidth = juce::jmax (50, scaled (380.0f, scale) - 2 * m);
    const auto x = juce::roundToInt ((float) (w - fieldWidth) * 0.5f);

    nameLabel.setBounds (x, top, fieldWidth, lh);
    nameEditor.setBounds (x, top + lh, fieldWidth, eh);
    authorLabel.setBounds (x, top + lh + eh + gap, fieldWidth, lh);
    authorEditor.setBounds (x, top + 2 * lh + eh + gap, fieldWidth, eh);
}

void PresetNameDialog::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        DialogLauncher::exitEnclosingDialog (*this, 0);
        return;
    }

    const auto name = nameEditor.getText().trim();

    // An empty or blank name leaves the dialog open, and so does a press while working is set,
    // which keeps a second OK from starting the same work twice.
    if (name.isEmpty() || working)
        return;

    // onSave can lead to this dialog being deleted; the safe pointer is checked before closing so
    // nothing touches a destroyed dialog.
    const juce::Component::SafePointer<PresetNameDialog> self (this);
    // With no onSave set, OK simply closes the dialog.
    const auto accepted = onSave == nullptr || onSave (name, authorEditor.getText().trim());

    if (accepted && self != nullptr)
        DialogLauncher::exitEnclosingDialog (*this, 1);
}

void PresetNameDialog::scheduleInitialNameFieldFocus (PresetNameDialog* dialog)
{
    // The timed calls may run after the dialog is gone; the weak pointer makes each of them do
    // nothing then.
    const juce::Component::SafePointer<PresetNameDialog> weak (dialog);
    const auto focus = [weak]
    {
        if (auto* d = weak.getComponent())
            d->focusNameField();
    };

    // Listening starts before the calls are queued, so the window gaining focus at any time
    // afterwards still moves the keyboard to the name field.
    juce::Desktop::getInstance().addFocusChangeListener (dialog);
    juce::MessageManager::callAsync (focus);

    // Each delay in focusCallDelaysMs retries the same focus call.
    for (auto delayMs : focusCallDelaysMs)
        juce::Timer::callAfterDelay (delayMs, focus);
}

void PresetNameDialog::globalFocusChanged (juce::Component* focusedComponent)
{
    // The window takes the keyboard once it is modal, which on a busy machine may be long after
    // the timed calls have given up: the name field is where the keyboard belongs.
    if (focusedComponent != nullptr && focusedComponent == findParentComponentOfClass<juce::DialogWindow>())
        focusNameField();

    // Once the name field holds the keyboard, no further focus changes are watched; the destructor
    // removes the listener in case this never happens.
    if (nameEditor.hasKeyboardFocus (false))
        juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void PresetNameDialog::focusNameField()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
    {
        // A question opened from the dialog keeps the front and the keyboard.
        if (! window->isCurrentlyModal())
            return;

        window->toFront (true);
    }

    nameEditor.grabKeyboardFocus();

    // What a person typed meanwhile stays: only the proposed name is offered to be typed over.
    if (nameEditor.getText() == openingName)
        nameEditor.selectAll();
}
