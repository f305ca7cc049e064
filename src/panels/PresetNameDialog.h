#pragma once

#include "FlatTextButton.h"
#include "controls/DialogWindowLookAndFeel.h"

/** Asks for a preset name and its creator. Saves nothing itself: OK hands both trimmed texts to
    onSave, whose answer decides whether the window closes. */
class PresetNameDialog : public juce::Component,
                         private juce::Button::Listener
{
public:
    PresetNameDialog (const juce::String& initialName, const juce::String& initialAuthor, float scale);
    ~PresetNameDialog() override;

    void resized() override;

    /** Called by OK with a non-empty name; true lets the window close. */
    std::function<bool (const juce::String& name, const juce::String& author)> onSave;

    /** Puts the keyboard focus into the name field once the window is up: at once (posted) and
        after 50, 150 and 300 ms, selecting the name while the field still holds the one it opened
        with; calls that come after the dialog is gone, before its window is modal or while a newer
        dialog is in front of it do nothing. */
    static void scheduleInitialNameFieldFocus (PresetNameDialog* dialog);

    const float scale;
    const juce::String openingName;
    juce::TextEditor nameEditor, authorEditor;
    DialogTextButton okButton { "OK" }, cancelButton { "Cancel" };
    juce::Label nameLabel { "nameLabel", "Preset Name:" }, authorLabel { "authorLabel", "Creator:" };
    DialogWindowLookAndFeel lookAndFeel;

private:
    void buttonClicked (juce::Button*) override;
    void focusNameField();
    juce::SharedResourcePointer<PanelTypefaces> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameDialog)
};
