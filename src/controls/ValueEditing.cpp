/*
 * Small helpers shared by the value controls. Typed text goes through the finite-value parser,
 * slider writes are wrapped in a drag notification, and the hidden slider and the inline editor
 * get a fixed look.
 */
#include "ValueEditing.h"
#include "processor/FiniteParameter.h"

namespace ValueEditing
{
    double parseTypedValue (const juce::String& text)
    {
        return finiteValueOfText (text);
    }

    void setValueAsGesture (juce::Slider& slider, double newValue)
    {
        // The notification object lives until the function returns, so the gesture ends after the
        // synchronous write below.
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (newValue, juce::sendNotificationSync);
    }

    void styleHiddenSlider (juce::Slider& slider)
    {
        slider.setSliderStyle (juce::Slider::LinearBarVertical);
        slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 90, 90);
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x008e989b));
        slider.setTextBoxIsEditable (false);
        slider.setSliderSnapsToMousePosition (false);
    }

    void styleEditor (juce::TextEditor& editor, const juce::Font& font)
    {
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2a2a2a));
        editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.3f));
        editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor.setBorder ({});
        editor.setIndents (0, 0);
        // Restyles text already in the editor; setFont covers text typed afterwards.
        editor.applyFontToAllText (font);
        editor.setFont (font);
    }

    juce::String withoutNegativeZero (const juce::String& text)
    {
        // Only the exact text "-0.0" is changed; "-0.00" or "-0" pass through unchanged.
        return text == "-0.0" ? juce::String ("0.0") : text;
    }

    bool ValueLabel::keyPressed (const juce::KeyPress& key)
    {
        auto* editor = getCurrentTextEditor();

        if (editor == nullptr || editor->hasKeyboardFocus (false))
            return false; // a key the editor itself left unused

        // Taking the focus first sends later keys to the editor directly rather than through the
        // label.
        editor->grabKeyboardFocus();
        return editor->keyPressed (key);
    }
}
