/*
 * Paints the on or off bitmap stretched to the bounds, or centred text in grey or white when that
 * bitmap is invalid; forcedOff overrides the toggle state for drawing only.
 */
#include "SoftSatModeButton.h"
#include "UiFonts.h"

SoftSatModeButton::SoftSatModeButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

SoftSatModeButton::~SoftSatModeButton() = default;

void SoftSatModeButton::setScale (float newScale)
{
    // An unchanged scale skips rebuilding the font and repainting.
    if (newScale == scale)
        return;

    scale = newScale;
    textFont = UiFonts::makeFont ("InterTightRegular_ttf", 12.0f * scale);
    repaint();
}

void SoftSatModeButton::mouseUp (const juce::MouseEvent& e)
{
    // A Ctrl-click released inside the bounds goes to onCtrlClick and returns before the base
    // handler, so it neither clicks nor toggles; drags and releases outside fall through.
    if (onCtrlClick != nullptr && e.mouseWasClicked() && e.mods.isCtrlDown()
        && getLocalBounds().contains (e.getPosition()))
    {
        onCtrlClick();
        return;
    }

    juce::TextButton::mouseUp (e);
}

bool SoftSatModeButton::hitTest (int x, int y)
{
    // With all insets at 0 the base test is kept; otherwise a 100-wide button with left 10 and
    // right 20 accepts x from 10 to 79.
    if (hitInsetTop == 0 && hitInsetLeft == 0 && hitInsetBottom == 0 && hitInsetRight == 0)
        return juce::TextButton::hitTest (x, y);

    return x >= hitInsetLeft && x < getWidth() - hitInsetRight
        && y >= hitInsetTop && y < getHeight() - hitInsetBottom;
}

void SoftSatModeButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState() && ! forcedOff;
    const auto& image = on ? onImage : offImage;

    if (image.isValid())
    {
        // A zero-size button still returns here, so the text fallback is not drawn either.
        if (getWidth() > 0 && getHeight() > 0)
            g.drawImage (image, getLocalBounds().toFloat());

        return;
    }

    g.setColour (findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (textFont);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
