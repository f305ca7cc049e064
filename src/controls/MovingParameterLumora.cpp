/*
 * Formats decibel values and shows them in a box that moves up and down its component to reflect
 * the value. CustomLabel splits text such as "+6.0 dB" into number and unit and draws them in two
 * fonts, shrinking both to fit. ParameterLumora holds the hidden slider that carries the value,
 * that label, and a name label. MovingParameterLumora maps the slider value to the box's vertical
 * position, and back again while the box is dragged. A double-click on the box opens the label's
 * editor, and closing the editor writes the typed value to the slider.
 */
#include "MovingParameterLumora.h"
#include "UiFonts.h"

#include <cmath>

juce::String formatDecibels (double value, int decimals)
{
    // Values this small print as "0.0 dB" whatever the decimals, so no "+0.0" or "-0.0" appears.
    // Positive values get a "+", and negative values keep the sign from String.
    if (value == 0.0 || std::abs (value) < 1.0e-10)
        return "0.0 dB";

    return (value > 0.0 ? "+" : "") + juce::String (value, decimals) + " dB";
}

namespace
{
    int ceilWidth (const juce::Font& font, const juce::String& text)
    {
        // The width is rounded up so layout never gives text less room than it draws in.
        return (int) std::ceil (UiFonts::getStringWidth (font, text));
    }
}

//==============================================================================
std::pair<juce::String, juce::String> CustomLabel::splitValueText (const juce::String& text)
{
    const auto blank = text.indexOfChar (' ');
    // The split happens at the first space, and the unit keeps that space: "+6.0 dB" gives "+6.0"
    // and " dB". Text with no space is all number.
    auto number = blank < 0 ? text : text.substring (0, blank);
    auto unit = blank < 0 ? juce::String() : text.substring (blank);

    // A value that rounds to zero from below, such as -0.04 at one decimal, shows as "0.0".
    if (number == "-0.0" || number == "-0")
        number = "0.0";

    return { number, unit };
}

CustomLabel::TextLayout CustomLabel::layoutText() const
{
    TextLayout layout;
    std::tie (layout.number, layout.unit) = splitValueText (getText());
    layout.numberFont = numberFont;
    layout.unitFont = unitFont;

    const auto w = getWidth();
    auto measure = [&layout]
    {
        layout.numberWidth = ceilWidth (layout.numberFont, layout.number);
        layout.unitWidth = ceilWidth (layout.unitFont, layout.unit);
        // The 10 is the gap counted between number and unit.
        return layout.numberWidth + layout.unitWidth + 10;
    };

    auto total = measure();
    const auto available = w >= 4 ? w - 2 : 1;

    if (total > available)
    {
        // There is one proportional shrink of both fonts. Example: w = 80 and total = 100 give
        // available 78 and a scale of 0.78.
        const auto shrink = (float) available / (float) total;
        layout.numberFont.setHeight (layout.numberFont.getHeight() * shrink);
        layout.unitFont.setHeight (layout.unitFont.getHeight() * shrink);
        total = measure();
    }

    if (fixedNumberColumn)
    {
        const auto zeroWidth = ceilWidth (layout.numberFont, "0.0");
        const auto unitWidth = ceilWidth (layout.unitFont, " dB");
        // The number's right edge sits on a fixed column, so digits line up as the value changes.
        // Example: w = 98, "0.0" 20 px wide, " dB" 18 px and an offset of 16 give 20 + 16 + (98 -
        // 18 - 20 - 10) / 2 = 61. A 30 px number then starts at 31.
        const auto column = zeroWidth + numberColumnOffsetPx + juce::jmax (0, (w - unitWidth - zeroWidth - 10) / 2);
        layout.numberX = juce::jmax (0, column - layout.numberWidth);
        layout.unitX = column;
    }
    else
    {
        // Below scale 1 the gap shrinks with the scale instead of staying at the 10 included in
        // total.
        const auto width = scale < 1.0f ? layout.numberWidth + juce::roundToInt (10.0f * scale) + layout.unitWidth
                                        : total;
        layout.numberX = juce::jmax (0, (w - width) / 2);
        layout.unitX = layout.numberX + layout.numberWidth;
    }

    return layout;
}

void CustomLabel::paint (juce::Graphics& g)
{
    // Nothing is drawn while the editor is open, so no text appears underneath it.
    if (isBeingEdited())
        return;

    const auto layout = layoutText();
    const auto h = getHeight();
    const auto unitY = scale >= 0.7f ? -1 : 0;

    g.setColour (juce::Colours::white);
    g.setFont (layout.numberFont);
    // The 3 px of slack keeps the right edge of rounded-up widths from being clipped.
    g.drawText (layout.number, layout.numberX, 0, layout.numberWidth + 3, h, juce::Justification::centredLeft, false);
    g.setFont (layout.unitFont);
    g.drawText (layout.unit, layout.unitX, unitY, layout.unitWidth + 3, h, juce::Justification::centredLeft, false);
}

//==============================================================================
ParameterLumora::ParameterLumora()
{
    // This timeout is static and affects every MouseEvent in the process, not only this control.
    juce::MouseEvent::setDoubleClickTimeout (doubleClickTimeoutMs);

    ValueEditing::styleHiddenSlider (slider);
    addAndMakeVisible (slider);
    slider.setVisible (false);
    // The hidden slider only carries the value. Its input comes from MovingParameterLumora.
    slider.setInterceptsMouseClicks (false, false);

    valueLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    valueLabel.setEditable (false, true, false);
    // The label is editable on double-click but ignores the mouse itself, so the owner opens the
    // editor with showEditor().
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);

    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setEditable (false, false, false);
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setText ("add name here", juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    valueLabel.addListener (this);
}

ParameterLumora::~ParameterLumora()
{
    valueLabel.removeListener (this);
}

void ParameterLumora::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    resized();
}

void ParameterLumora::rebuildFonts()
{
    // Fonts are rebuilt only when the scale differs from the one they were last built for.
    if (fontScale == scale)
        return;

    fontScale = scale;
    const auto numberTypeface = UiFonts::makeTypeface ("RethinkSansExtraBold_ttf");
    nameLabel.setFont (UiFonts::makeFont (numberTypeface, 17.32f * scale));
    nameLabel.setJustificationType (juce::Justification::centredTop);
    valueLabel.numberFont = UiFonts::makeFont (numberTypeface, 17.32f * scale);
    valueLabel.unitFont = UiFonts::makeFont ("AlteHaasGroteskBold_ttf", 17.32f * scale);
}

void ParameterLumora::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    slider.setBounds (0, 0, w, h);
    valueLabel.scale = scale;
    setPaintingIsUnclipped (true);

    // Example at scale 1 with h = 50: centre is 33, the row is 20 high, rowTop is jlimit(0, 30,
    // 23) = 23, and the name gets 23 px above it.
    const auto centre = scale < 1.0f ? juce::roundToInt (12.0f * scale) / 2 + juce::roundToInt (26.75f * scale)
                                     : juce::roundToInt ((float) h * 0.655f);
    const auto lineHeight = juce::roundToInt (20.0f * scale);
    const auto rowHeight = juce::jmax (16, lineHeight);
    const auto rowTop = juce::jlimit (0, juce::jmax (0, h - rowHeight), centre - rowHeight / 2);
    const auto nameHeight = juce::jmax (rowTop, centre - lineHeight / 2);

    // Name offsets are in 4x-art units, so they are scaled by 0.25 * scale.
    nameLabel.setBounds (juce::roundToInt ((float) nameOffsetX * 0.25f * scale),
                         juce::roundToInt ((float) nameOffsetY * 0.25f * scale), w, nameHeight);
    valueLabel.setBounds (0, rowTop, w, rowHeight);
    valueLabel.fixedNumberColumn = fixedNumberColumn;
    valueLabel.numberColumnOffsetPx = juce::roundToInt ((float) numberColumnOffset * 0.25f * scale);

    rebuildFonts();
    valueLabel.setFont (valueLabel.numberFont);
    // Each layout refreshes the text from the slider's current value.
    valueLabel.setText (formatDecibels (slider.getValue(), decimals), juce::dontSendNotification);
}

void ParameterLumora::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    ValueEditing::styleEditor (editor, valueLabel.numberFont);

    const auto [number, unit] = CustomLabel::splitValueText (label->getText());
    const auto textWidth = juce::jmax (1, juce::roundToInt (UiFonts::getStringWidth (valueLabel.numberFont, number))
                                            + juce::roundToInt (UiFonts::getStringWidth (valueLabel.unitFont, unit)));
    const auto x = juce::jmax (0, (label->getWidth() - textWidth) / 2 - 6);
    // The editor is centred on the text with 6 px of margin on each side, and clipped to the
    // label's width.
    editor.setBounds (x, 0, juce::jmin (textWidth + 12, label->getWidth() - x), label->getHeight());

    label->setFont (valueLabel.numberFont);
    editor.setJustification (juce::Justification::centred);
}

void ParameterLumora::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    // The editor holds the typed text on commit and the text shown at the start after Escape.
    ValueEditing::setValueAsGesture (slider, ValueEditing::parseTypedValue (editor.getText()));
    // This replaces the plain two-decimal text set for editing with the formatted value.
    label->setText (formatDecibels (slider.getValue(), decimals), juce::dontSendNotification);
}

//==============================================================================
MovingParameterLumora::MovingParameterLumora (const juce::String& nameToShow, double minValue, double maxValue,
                                              double minSlider, double maxSlider, bool minimumIsAtTop)
    : name (nameToShow), valueMin (minValue), valueMax (maxValue),
      sliderMin (minSlider), sliderMax (maxSlider), minimumAtTop (minimumIsAtTop)
{
    setWantsKeyboardFocus (true);
    valueBox.setBounds (0, 0, 98, 40);
    addAndMakeVisible (valueBox);
    valueBox.nameLabel.setText (name, juce::dontSendNotification);

    // Only the names "Input" and "Output" get their own name placement; Output also lines its
    // numbers up in a fixed column.
    if (name == "Input")
    {
        valueBox.nameOffsetX = -34;
        valueBox.nameOffsetY = -10;
    }
    else if (name == "Output")
    {
        valueBox.nameOffsetX = 38;
        valueBox.nameOffsetY = -16;
        valueBox.fixedNumberColumn = true;
        valueBox.numberColumnOffset = 66;
    }

    valueBox.valueLabel.setText (formatDecibels (valueBox.slider.getValue(), 1), juce::dontSendNotification);
    valueBox.slider.setRange (sliderMin, sliderMax, 0.1);
    valueBox.decimals = 1;
    valueBox.resized();
    valueBox.setInterceptsMouseClicks (false, false);

    valueBox.slider.onValueChange = [this]
    {
        // During a drag, mouseDrag places the box itself. Re-placing it here from the value, which
        // snaps to the 0.1 step, would make the box jump off the mouse.
        if (dragging)
            return;

        placeBoxForValue();

        // The label is left alone while open, so typed text is not overwritten.
        if (! valueBox.valueLabel.isBeingEdited())
            valueBox.valueLabel.setText (formatDecibels (valueBox.slider.getValue(), 1), juce::dontSendNotification);
    };
}

MovingParameterLumora::~MovingParameterLumora()
{
    // Ends any open drag gesture before members are destroyed.
    dragGesture.reset();
}

void MovingParameterLumora::setBoxSizeForScale()
{
    valueBox.setBounds (0, 0, juce::roundToInt (98.0f * scale), juce::roundToInt (50.0f * scale));
}

void MovingParameterLumora::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    setBoxSizeForScale();
    valueBox.setScale (newScale);
    placeBoxForValue();
}

void MovingParameterLumora::resized()
{
    setBoxSizeForScale();
    valueBox.resized();
    placeBoxForValue();
}

void MovingParameterLumora::placeBoxForValue()
{
    const auto value = valueBox.slider.getValue();
    auto travel = getHeight() - valueBox.getHeight();

    if (travel <= 0)
        travel = juce::roundToInt (160.0f * scale);

    const auto sliderValue = (value - valueMin) * (sliderMax - sliderMin) / (valueMax - valueMin) + sliderMin;
    // Example: value and slider ranges both -24 to 24, travel 200, maximum at top: value 0 gives
    // (0 - 24) * 200 / -48 = 100.
    const auto position = minimumAtTop ? (sliderValue - sliderMin) * travel / (sliderMax - sliderMin)
                                       : (sliderValue - sliderMax) * travel / (sliderMin - sliderMax);

    valueBox.setTopLeftPosition (0, juce::jlimit (0, travel, juce::roundToInt (position)));
}

void MovingParameterLumora::endDrag()
{
    dragging = false;
    // Destroying the notification ends the host gesture.
    dragGesture.reset();
}

//==============================================================================
void MovingParameterLumora::mouseEnter (const juce::MouseEvent& e)
{
    toFront (false);

    // A drag still open with no button held is closed here.
    if (dragging && ! e.mods.isAnyMouseButtonDown())
        endDrag();

    notifyTooltip (onTooltip, true, tooltipId);
}

void MovingParameterLumora::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
}

void MovingParameterLumora::mouseDown (const juce::MouseEvent& e)
{
    if (! valueBox.getBounds().contains (e.getPosition()))
        return;

    // One change gesture spans the whole drag, so hosts record it as one touch of the parameter.
    dragGesture.reset();
    dragGesture = std::make_unique<juce::Slider::ScopedDragNotification> (valueBox.slider);
    dragging = true;
    dragStartMouseY = e.y;
    dragStartBoxY = valueBox.getY();
}

void MovingParameterLumora::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    if (! e.mods.isAnyMouseButtonDown())
    {
        endDrag();
        return;
    }

    const auto travel = getHeight() - valueBox.getHeight();

    if (travel <= 0)
        return; // no travel to map a position onto

    const auto y = juce::jlimit (0, travel, e.y - dragStartMouseY + dragStartBoxY);
    // This is the inverse of placeBoxForValue. With the example ranges and maximum at top, y = 50
    // gives 24 - 48 * 50 / 200 = 12.
    const auto sliderValue = minimumAtTop ? sliderMin + y * (sliderMax - sliderMin) / travel
                                          : sliderMax + (sliderMin - sliderMax) * y / travel;
    const auto value = juce::jlimit (valueMin, valueMax,
                                     valueMin + (valueMax - valueMin) * (sliderValue - sliderMin) / (sliderMax - sliderMin));

    // The sync notification updates the bound parameter now. onValueChange returns early because
    // dragging is set.
    valueBox.slider.setValue (value, juce::sendNotificationSync);
    valueBox.setTopLeftPosition (0, y);

    if (! valueBox.valueLabel.isBeingEdited())
        valueBox.valueLabel.setText (formatDecibels (valueBox.slider.getValue(), 1), juce::dontSendNotification);

    repaint();

    if (onValueDragged != nullptr)
        onValueDragged();
}

void MovingParameterLumora::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void MovingParameterLumora::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! valueBox.getBounds().contains (e.getPosition()))
        return;

    auto& label = valueBox.valueLabel;

    if (! label.isBeingEdited())
        label.setText (juce::String (valueBox.slider.getValue(), 2), juce::dontSendNotification);

    label.showEditor();
    // The first click of the double-click started a drag gesture, and this closes it.
    endDrag();
}

void MovingParameterLumora::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto details = wheel;

    if (minimumAtTop)
        details.deltaY = -details.deltaY;

    valueBox.slider.mouseWheelMove (e, details);
}
