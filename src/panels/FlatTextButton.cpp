/*
 * A flat, rounded text button that paints its whole body itself. The fill comes from fillColour
 * according to the mouse state, and the centred white label uses the shared regular typeface at 14
 * points times the scale stored by setScale.
 */
#include "FlatTextButton.h"

FlatTextButton::FlatTextButton (const juce::String& name)
    : juce::TextButton (name)
{
}

void FlatTextButton::setScale (float newScale)
{
    scale = newScale;
    // The repaint is needed because the font size is read only in paint.
    repaint();
}

juce::Colour FlatTextButton::fillColour (bool isDown, bool isOver)
{
    const juce::Colour rest (47, 47, 47);

    // A press wins over hover: the button darkens by 20% while held and brightens by only 5% under
    // the mouse.
    if (isDown)
        return rest.darker (0.2f);

    return isOver ? rest.brighter (0.05f) : rest;
}

void FlatTextButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (fillColour (isMouseButtonDown(), isMouseOver()));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (juce::Colours::white);
    // No clamping happens here, since the scale is used as stored.
    g.setFont (PanelTypefaces::font (typefaces->regular, 14.0f * scale));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
