/*
 * Implements the program's painted buttons: text toggles that draw only their label in a state
 * colour, a two-typeface 1:1 toggle, preset arrows, and icon buttons that centre 4x art through
 * drawIconCentred. Each setScale rebuilds fonts from base point sizes times the scale and
 * repaints, doing nothing when the scale is an exact repeat. Several buttons pass pointer entry
 * and exit to notifyTooltip with their tooltipId.
 */
#include "TextAndIconButtons.h"
#include "UiFonts.h"

namespace
{
    bool scaleDiffers (float a, float b)
    {
        // Any difference, NaN included, counts as a change, so fonts are rebuilt whenever the
        // value is not an exact repeat.
        return a != b || std::isnan (a) || std::isnan (b);
    }
}

void drawIconCentred (juce::Graphics& g, const juce::Image& image, float iconScale, juce::Rectangle<float> bounds)
{
    if (image.isNull() || iconScale <= 0.0f || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    // Art is drawn at a quarter of its pixel size times iconScale: an 80x40 image at scale 1.5
    // gives 30x15.
    const auto w = juce::roundToInt ((float) image.getWidth() * 0.25f * iconScale);
    const auto h = juce::roundToInt ((float) image.getHeight() * 0.25f * iconScale);

    // A tiny image or scale can round a side down to 0, and then nothing is drawn.
    if (w <= 0 || h <= 0)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The offset is truncated, not rounded: bounds 45 wide with w 30 give x offset 7, from 7.5.
    g.drawImage (image, (int) (bounds.getX() + (bounds.getWidth() - (float) w) * 0.5f),
                 (int) (bounds.getY() + (bounds.getHeight() - (float) h) * 0.5f), w, h,
                 0, 0, image.getWidth(), image.getHeight());
}

//==============================================================================
ToggleButton::ToggleButton()
    : juce::TextButton ("Toggle"),
      font (UiFonts::makeFont ("InterTightRegular_ttf", 12.0f))
{
    // Clicking flips the toggle state, which paintButton reads for its colour and for the On/Off
    // word.
    setClickingTogglesState (true);
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::setScale (float newScale)
{
    if (! scaleDiffers (newScale, scale))
        return;

    scale = newScale;
    font = UiFonts::makeFont ("InterTightRegular_ttf", 12.0f * scale);
    repaint();
}

void ToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    // Both the base hover handling and the tooltip hook run here; the icon buttons further down
    // call only the hook.
    juce::TextButton::mouseEnter (e);
    notifyTooltip (onTooltip, true, tooltipId);
}

void ToggleButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    notifyTooltip (onTooltip, false, tooltipId);
}

juce::Rectangle<int> ToggleButton::getTextArea() const
{
    const auto top = juce::roundToInt (textTopOffset);
    // Trims the rounded offset from the top: a 20-high button with offset 4.6 gives an area from y
    // 5 that is 15 high, and an offset beyond the height leaves zero height.
    return getLocalBounds().withTrimmedTop (top).withHeight (juce::jmax (0, getHeight() - top));
}

juce::Colour ToggleButton::getStateColour() const
{
    return getToggleState() ? onColour : offColour;
}

void ToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto area = getTextArea();
    g.setFont (font);

    // In this mode the name is always drawn in onColour at the left, and only the On/Off word at
    // the right follows the state.
    if (showStateText)
    {
        g.setColour (onColour);
        g.drawText (getButtonText(), area, juce::Justification::centredLeft, true);
        g.setColour (getStateColour());
        g.drawText (getToggleState() ? "On" : "Off", area, juce::Justification::centredRight, true);
        return;
    }

    g.setColour (getStateColour());
    // Otherwise the whole label takes the state colour and the configurable justification.
    g.drawText (getButtonText(), area, justification, true);
}

//==============================================================================
OneToOneToggleButton::OneToOneToggleButton()
{
    setButtonText ("1:1");
    // Builds digitFont and colonFont at scale 1, so the first paint has them before any setScale.
    updateFonts();
}

OneToOneToggleButton::~OneToOneToggleButton() = default;

void OneToOneToggleButton::setScale (float newScale)
{
    // This hides ToggleButton::setScale rather than overriding it: a call through a ToggleButton
    // reference changes only the base font, not digitFont and colonFont.
    if (! scaleDiffers (newScale, scale))
        return;

    scale = newScale;
    updateFonts();
    repaint();
}

void OneToOneToggleButton::updateFonts()
{
    digitFont = UiFonts::makeFont ("AlteHaasGroteskRegular_ttf", 11.0f * scale, -0.002f);
    colonFont = UiFonts::makeFont ("RethinkSansRegular_ttf", 11.0f * scale, -0.002f);
}

void OneToOneToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto colour = getStateColour();
    // An AttributedString lets the three runs use two typefaces while still drawing as one
    // top-centred, unwrapped line.
    juce::AttributedString text;
    text.setJustification (juce::Justification::centredTop);
    text.setWordWrap (juce::AttributedString::none);
    text.append ("1", digitFont, colour);
    text.append (":", colonFont, colour);
    text.append ("1", digitFont, colour);
    text.draw (g, getTextArea().toFloat());
}

//==============================================================================
PresetNavButton::PresetNavButton (const juce::String& nameAndText)
    : juce::TextButton (nameAndText),
      font (UiFonts::makeFont ("InterTightRegular_ttf", 16.0f))
{
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

PresetNavButton::~PresetNavButton() = default;

void PresetNavButton::setScale (float newScale)
{
    if (! scaleDiffers (newScale, scale))
        return;

    scale = newScale;
    font = UiFonts::makeFont ("InterTightRegular_ttf", 16.0f * scale);
    repaint();
}

bool PresetNavButton::hitTest (int x, int y)
{
    // Every point inside the bounds counts as a hit.
    return getLocalBounds().contains (x, y);
}

void PresetNavButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // A fixed size centres the image at that size: in a 40x30 button a 20x10 image goes at
        // 10,10. Without a fixed size the image is stretched over the whole button.
        if (fixedImageWidth > 0 && fixedImageHeight > 0)
            g.drawImage (image, (getWidth() - fixedImageWidth) / 2, (getHeight() - fixedImageHeight) / 2,
                         fixedImageWidth, fixedImageHeight, 0, 0, image.getWidth(), image.getHeight());
        else if (getWidth() > 0 && getHeight() > 0)
            g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());

        return;
    }

    g.setFont (font);
    g.setColour (findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
SettingsIconButton::SettingsIconButton()
{
    // The label is emptied; paintButton draws only the icon.
    setButtonText ({});
}

SettingsIconButton::~SettingsIconButton() = default;

void SettingsIconButton::paintButton (juce::Graphics& g, bool, bool)
{
    drawIconCentred (g, icon, iconScale, getLocalBounds().toFloat());
}

TooltipsToggleButton::TooltipsToggleButton()
{
    setButtonText ({});
    setClickingTogglesState (true);
}

TooltipsToggleButton::~TooltipsToggleButton() = default;

void TooltipsToggleButton::mouseEnter (const juce::MouseEvent&)
{
    // Unlike ToggleButton's handlers, this does not call the base class, so only the tooltip hook
    // reacts to hover.
    notifyTooltip (onTooltip, true, tooltipId);
}

void TooltipsToggleButton::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
}

void TooltipsToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The toggle state picks which image is centred; a null image draws nothing.
    drawIconCentred (g, getToggleState() ? onImage : offImage, iconScale, getLocalBounds().toFloat());
}

UnitColorSwitchIconButton::UnitColorSwitchIconButton()
    : juce::Button ({})
{
}

UnitColorSwitchIconButton::~UnitColorSwitchIconButton() = default;

void UnitColorSwitchIconButton::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, tooltipId);
}

void UnitColorSwitchIconButton::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
}

bool UnitColorSwitchIconButton::hitTest (int x, int y)
{
    // Every point inside the bounds counts as a hit.
    return getLocalBounds().contains (x, y);
}

void UnitColorSwitchIconButton::paintButton (juce::Graphics& g, bool, bool)
{
    drawIconCentred (g, icon, iconScale, getLocalBounds().toFloat());
}

BypassIconButton::BypassIconButton()
{
    setButtonText ({});
}

BypassIconButton::~BypassIconButton() = default;

void BypassIconButton::paintButton (juce::Graphics& g, bool, bool)
{
    // As in TooltipsToggleButton, the toggle state picks the on or off art.
    drawIconCentred (g, getToggleState() ? onImage : offImage, iconScale, getLocalBounds().toFloat());
}
