#pragma once

#include "FlatTextButton.h"
#include "controls/DialogWindowLookAndFeel.h"

/** Asks for a preset name and its creator. Saves nothing itself: OK hands both trimmed texts to
    onSave, whose answer decides whether the window closes. */
class PresetNameDialog : public juce::Component,
                         private juce::Button::Listener,
                         private juce::FocusChangeListener
{
public:
    PresetNameDialog (const juce::String& initialName, const juce::String& initialAuthor, float scale);
    ~PresetNameDialog() override;

    void resized() override;

    /** Called by OK with a non-empty name; true lets the window close. */
    std::function<bool (const juce::String& name, const juce::String& author)> onSave;

    /** While the file work an OK started runs, OK takes no further click: a second one would ask
        for the same work again, on what the first has already changed. */
    void setWorking (bool isWorking) noexcept   { working = isWorking; }

    /** Puts the keyboard focus into the name field once the window is up, selecting the name
        while the field still holds the one it opened with: when the window takes the keyboard on
        becoming modal, however late the window manager frames it, and also at once (posted) and
        after each of focusCallDelaysMs. Calls that come after the dialog is gone, before its window
        is modal or while a newer dialog is in front of it do nothing. */
    static void scheduleInitialNameFieldFocus (PresetNameDialog* dialog);

    static constexpr std::array<int, 3> focusCallDelaysMs { 50, 150, 300 };

    const float scale;
    const juce::String openingName;
    juce::TextEditor nameEditor, authorEditor;
    DialogTextButton okButton { "OK" }, cancelButton { "Cancel" };
    juce::Label nameLabel { "nameLabel", "Preset Name:" }, authorLabel { "authorLabel", "Creator:" };
    DialogWindowLookAndFeel lookAndFeel;

private:
    void buttonClicked (juce::Button*) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void focusNameField();
    juce::SharedResourcePointer<PanelTypefaces> typefaces;
    bool working = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameDialog)
};
