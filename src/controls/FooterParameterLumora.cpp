/*
 * Holds the footer's small value controls: a hidden 0–100 slider keeps the value and opens and
 * closes the host change gesture, while two labels show the prefix name and the value text. The
 * control turns vertical drags, wheel turns and typed entries into slider values, and the slider
 * listener refreshes the value text. FooterCustomLabel draws the value with its suffix, and takes
 * its colour and font from fields the control fills in. Fonts depend on the UI scale, so setScale
 * rebuilds them and lays the children out again.
 */
#include "FooterParameterLumora.h"
#include "UiFonts.h"

#include <cmath>

namespace
{
    constexpr float footerKerning = -0.002f;
    constexpr int delayedParentRepaintMs = 50;
}

// Adds the suffix only while the text is not being edited, so the editor never holds it. With a
// prefix, the value sits top-left after the name; without one, it is centred.
void FooterCustomLabel::paint (juce::Graphics& g)
{
    auto text = ValueEditing::withoutNegativeZero (getText());

    if (! isBeingEdited())
        text += suffix;

    g.setColour (textColour);
    g.setFont (valueFont);
    g.drawText (text, getLocalBounds(),
                prefix.isNotEmpty() ? juce::Justification::topLeft : juce::Justification::centred, false);
}

//==============================================================================
FooterParameterLumora::FooterParameterLumora()
{
    // The timeout is static in JUCE, so it applies to every component in the process, not only
    // this one.
    juce::MouseEvent::setDoubleClickTimeout (doubleClickTimeoutMs);
    rebuildFonts();

    slider.setRange (0.0, 100.0, 1.0);
    ValueEditing::styleHiddenSlider (slider);
    // The slider takes no clicks itself; the control forwards presses, releases and wheel turns to
    // it.
    slider.setInterceptsMouseClicks (false, false);
    slider.addListener (this);
    addAndMakeVisible (slider);
    slider.setVisible (false);

    valueLabel.setFont (valueLabel.valueFont);
    valueLabel.setJustificationType (juce::Justification::topLeft);
    valueLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
    // Opens the editor on a double-click, keeps changes when focus is lost, and never opens it on
    // a single click.
    valueLabel.setEditable (false, true, false);
    valueLabel.setInterceptsMouseClicks (false, false);
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);

    nameLabel.setFont (prefixFont);
    nameLabel.setJustificationType (juce::Justification::topLeft);
    nameLabel.setText ("add name here", juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setEditable (false, false, false);
    nameLabel.setBorderSize ({});
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    // Presses and drags inside an open value editor reach this control's handlers too. The control
    // listens to its label (and so the editor inside it) rather than to itself, which would deliver
    // every event on the control twice.
    valueLabel.addMouseListener (this, true);
}

FooterParameterLumora::~FooterParameterLumora()
{
    valueLabel.removeMouseListener (this);
    setLookAndFeel (nullptr);
    slider.removeListener (this);
    valueLabel.removeListener (this);
}

void FooterParameterLumora::rebuildFonts()
{
    prefixFont = UiFonts::makeFont ("RethinkSansRegular_ttf", 11.0f * scale, footerKerning);
    valueLabel.valueFont = UiFonts::makeFont ("AlteHaasGroteskRegular_ttf", 11.0f * scale, footerKerning);
}

void FooterParameterLumora::setScale (float newScale)
{
    // An unchanged scale skips the font rebuild and relayout.
    if (newScale == scale)
        return;

    scale = newScale;
    rebuildFonts();
    valueLabel.setFont (valueLabel.valueFont);
    nameLabel.setFont (prefixFont);
    resized();
}

juce::String FooterParameterLumora::getValueText() const
{
    if (decimals > 0)
        return juce::String (slider.getValue(), decimals);

    return juce::String (juce::roundToInt (slider.getValue()));
}

juce::Colour FooterParameterLumora::getCurrentTextColour() const
{
    if (fixedText || ! dimAtZero)
        return juce::Colours::white;

    const auto value = slider.getValue();
    // Values within ±0.01 of zero count as zero and are dimmed.
    return value >= -0.01 && value <= 0.01 ? dimColour : brightColour;
}

//==============================================================================
void FooterParameterLumora::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    prefixWidth = UiFonts::getStringWidth (prefixFont, prefix);
    valueLabel.prefix = prefix;
    valueLabel.suffix = suffix;
    nameLabel.setText (prefix, juce::dontSendNotification);

    slider.setBounds (0, 0, w, h);
    nameLabel.setBounds (0, 0, w, h);

    const auto textWidth = UiFonts::getStringWidth (valueLabel.valueFont, valueLabel.getText());

    if (prefix.isNotEmpty())
    {
        const auto x = juce::roundToInt (prefixWidth);
        // The value area is at least 40 px and at least 50 px scaled, grows to the text plus 8 px
        // scaled, and is capped by the room left of the prefix. At scale 1, text 20.3 px wide
        // gives max(50, 21 + 8, 40) = 50, cut to 30 if only 30 px remain.
        const auto width = juce::jmin (juce::jmax (juce::roundToInt (50.0f * scale),
                                                   juce::roundToInt (std::ceil (textWidth)) + juce::roundToInt (8.0f * scale),
                                                   40),
                                       juce::jmax (0, w - x));
        valueLabel.setBounds (x, 0, width, h);
    }
    else
    {
        valueLabel.setBounds (0, 0, w, h);
    }

    // With fixedText the label keeps whatever text it was given rather than the value.
    if (! fixedText)
        valueLabel.setText (getValueText(), juce::dontSendNotification);
}

// Nothing is drawn here; the colour is handed to the labels, which paint after their parent in the
// same pass.
void FooterParameterLumora::paint (juce::Graphics&)
{
    const auto colour = getCurrentTextColour();
    nameLabel.setColour (juce::Label::textColourId, colour);
    valueLabel.textColour = colour;
}

//==============================================================================
void FooterParameterLumora::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, tooltipId);
}

void FooterParameterLumora::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
}

void FooterParameterLumora::mouseDown (const juce::MouseEvent& e)
{
    // Start value and start height are stored so each drag step is measured from the press, not
    // from the previous step.
    dragStartValue = slider.getValue();
    dragStartY = e.getEventRelativeTo (this).y;
    slider.mouseDown (e); // opens the change gesture; the value does not move on a press
}

void FooterParameterLumora::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mouseWasClicked())
        return;

    // A set dragReferenceHeight overrides the control's own height, so the drag speed need not
    // follow its size.
    const auto referenceHeight = dragReferenceHeight > 0 ? dragReferenceHeight : getHeight();

    if (referenceHeight <= 0)
        return;

    // A drag is measured in percent of the reference height, with upward drags raising the value.
    // For example, height 20 and 5 px upward gives dragged = −25, so value = start +
    // dragSensitivity × 25, clamped to 0–100.
    const auto dragged = (double) (e.getEventRelativeTo (this).y - dragStartY) / referenceHeight * 100.0;
    const auto value = juce::jlimit (0.0, 100.0, dragStartValue - dragSensitivity * dragged);
    slider.setValue (value, juce::sendNotificationSync);

    // Text typed in an open editor is left alone while dragging.
    if (! fixedText && ! valueLabel.isBeingEdited())
        valueLabel.setText (getValueText(), juce::dontSendNotification);
}

void FooterParameterLumora::mouseUp (const juce::MouseEvent& e)
{
    slider.mouseUp (e); // closes the change gesture
}

void FooterParameterLumora::mouseDoubleClick (const juce::MouseEvent&)
{
    // The editor opens on the value with two decimals, unless it is already open, in which case
    // its text stays.
    if (! valueLabel.isBeingEdited())
        valueLabel.setText (juce::String (slider.getValue(), 2), juce::dontSendNotification);

    // A fixedText control hides its label once editing ends, so the label is shown again before
    // its editor opens.
    valueLabel.setVisible (true);
    valueLabel.showEditor();
}

void FooterParameterLumora::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    slider.mouseWheelMove (e, wheel);
}

void FooterParameterLumora::sliderValueChanged (juce::Slider* changed)
{
    if (changed != &slider)
        return;

    if (! fixedText)
        valueLabel.setText (getValueText(), juce::dontSendNotification);

    if (dimAtZero)
        repaint();
}

//==============================================================================
void FooterParameterLumora::editorShown (juce::Label*, juce::TextEditor& editor)
{
    const auto& font = valueLabel.valueFont;
    ValueEditing::styleEditor (editor, font);

    // The editor height is the font height rounded up plus a padding of at least 2 px.
    const auto fontHeight = juce::roundToInt (std::ceil (font.getHeight()));
    const auto padding = juce::jmax (2, juce::roundToInt (2.0f * scale));

    if (fixedText)
    {
        editor.setJustification (juce::Justification::centred);
        const auto height = juce::jmin (padding + fontHeight, getHeight());
        const auto width = juce::jmin (juce::jmax (28, juce::roundToInt (36.0f * scale)), getWidth());
        // The editor is centred in the control; the label may cover a different area.
        const auto area = juce::Rectangle<int> ((getWidth() - width) / 2, (getHeight() - height) / 2, width, height);
        // The editor's bounds are relative to the label, so the label's position is subtracted
        // from the centred area.
        editor.setBounds (area - valueLabel.getPosition());
    }
    else
    {
        editor.setJustification (juce::Justification::centredLeft);
        // The editor width fits "00.00" plus 2 px scaled, is at least 20 px, and is capped by the
        // label width. It sits one scaled pixel above the label's top.
        const auto width = juce::jmin (juce::jmax (20, juce::roundToInt (2.0f * scale)
                                                         + juce::roundToInt (std::ceil (UiFonts::getStringWidth (font, "00.00")))),
                                       valueLabel.getWidth());
        editor.setBounds (0, -juce::roundToInt (scale), width, padding + fontHeight);
    }

    valueLabel.repaint();
}

void FooterParameterLumora::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // The editor holds the typed text on commit and the text shown at the start after Escape.
    ValueEditing::setValueAsGesture (slider, ValueEditing::parseTypedValue (editor.getText()));

    if (fixedText)
    {
        // After a fixedText edit, the label is emptied and hidden, and the control repaints to
        // show its fixed display again.
        valueLabel.setText ({}, juce::dontSendNotification);
        valueLabel.setVisible (false);
        repaint();
    }
    else
    {
        valueLabel.setText (getValueText(), juce::dontSendNotification);
    }

    if (auto* parent = getParentComponent())
    {
        parent->repaint();
        // The parent is repainted again after a short delay. The SafePointer skips this second
        // repaint if the parent has been deleted by then.
        juce::Timer::callAfterDelay (delayedParentRepaintMs, [weakParent = juce::Component::SafePointer<juce::Component> (parent)]
        {
            if (weakParent != nullptr)
                weakParent->repaint();
        });
    }
}
