#pragma once

#include "TooltipManager.h"
#include "ValueEditing.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** "0.0 dB" for zero (or anything closer to it than 1e-10), else the value with the given decimals,
    a "+" before positive values, and " dB". */
juce::String formatDecibels (double value, int decimals);

/** The value label of the gain box: the number and its unit in two fonts, shrunk together when the
    text does not fit; optionally with the number's end at a fixed column. */
class CustomLabel : public ValueEditing::ValueLabel
{
public:
    struct TextLayout
    {
        juce::String number, unit;
        juce::Font numberFont, unitFont;
        int numberX = 0, unitX = 0, numberWidth = 0, unitWidth = 0;
    };

    /** Where paint draws the current text. */
    TextLayout layoutText() const;

    /** Splits at the first blank (the unit keeps it); "-0.0" and "-0" read "0.0". */
    static std::pair<juce::String, juce::String> splitValueText (const juce::String& text);

    void paint (juce::Graphics&) override;

    bool fixedNumberColumn = false;
    int numberColumnOffsetPx = 0;
    float scale = 1.0f;
    juce::Font numberFont, unitFont;
};

/** The box that slides along the gain strip: its name, its value and the hidden slider that holds
    the value (the owner binds it to a parameter). */
class ParameterLumora : public juce::Component,
                        private juce::Label::Listener
{
public:
    ParameterLumora();
    ~ParameterLumora() override;

    void setScale (float newScale);
    void resized() override;

    juce::Slider slider;
    CustomLabel valueLabel;
    juce::Label nameLabel;
    int nameOffsetX = 0, nameOffsetY = 0;
    bool fixedNumberColumn = false;
    int numberColumnOffset = 0;
    int decimals = 0;
    const int doubleClickTimeoutMs = ValueEditing::doubleClickTimeoutMs;
    float scale = 1.0f;

private:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void rebuildFonts();

    float fontScale = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLumora)
};

/** The input or output gain strip: a tall area in which the value box travels with the value.
    Drags of the box, the wheel and typed values all change the box's hidden slider; a drag is one
    change gesture from press to release. */
class MovingParameterLumora : public juce::Component
{
public:
    MovingParameterLumora (const juce::String& name, double valueMin, double valueMax,
                           double sliderMin, double sliderMax, bool minimumAtTop);
    ~MovingParameterLumora() override;

    void setScale (float newScale);
    bool isDragging() const noexcept { return dragging; }

    std::function<void()> onValueDragged;
    TooltipHook onTooltip;
    juce::String tooltipId { "not assigned yet" };
    ParameterLumora valueBox;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

private:
    void placeBoxForValue();
    void setBoxSizeForScale();
    void endDrag();

    const juce::String name;
    const double valueMin, valueMax, sliderMin, sliderMax;
    const bool minimumAtTop;
    float scale = 1.0f;
    bool dragging = false;
    int dragStartMouseY = 0, dragStartBoxY = 0;
    std::unique_ptr<juce::Slider::ScopedDragNotification> dragGesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovingParameterLumora)
};
