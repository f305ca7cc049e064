#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the value controls with a hidden slider (knob, gain strip, footer control) share:
    reading typed text, the look of their value editor, and writing a person's value to the
    slider so that a bound host parameter sees one complete change gesture. */
namespace ValueEditing
{
    /** Double-click time of every value control; single clicks with an action of their own wait
        this long plus 30 ms so a double-click can cancel them. */
    constexpr int doubleClickTimeoutMs = 200;

    /** Typed text as a number: the leading number, 0 for text that is no number, and 0 for
        anything non-finite ("nan", "inf", "1e999"), which no parameter may receive. */
    double parseTypedValue (const juce::String& text);

    /** Sets the slider's value inside one begin/end change gesture, notifying synchronously so the
        parameter attachment writes while the gesture is open. The slider limits the value. */
    void setValueAsGesture (juce::Slider& slider, double newValue);

    /** The slider a value control keeps hidden for its parameter attachment: a vertical bar with
        a transparent track, a read-only text box and no jump to the pointer. */
    void styleHiddenSlider (juce::Slider& slider);

    /** The dark inline editor: background, white text and highlight, no outline, border 0,
        no indents, the control's value font. */
    void styleEditor (juce::TextEditor& editor, const juce::Font& font);

    /** The text drawn for a value label: "-0.0" reads "0.0". */
    juce::String withoutNegativeZero (const juce::String& text);

    /** The value label of every value control. While its editor is open the label is modal, so a
        key pressed while the focus sits elsewhere reaches the label: it hands the focus to the
        editor and the key with it. This happens inside a plug-in window that the host or window
        manager activates a moment after the double-click: the window then gives the focus back to
        the component that had it before, silently, away from the freshly opened editor. */
    class ValueLabel : public juce::Label
    {
    public:
        bool keyPressed (const juce::KeyPress&) override;
    };
}
