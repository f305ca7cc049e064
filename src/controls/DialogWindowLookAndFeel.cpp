#include "DialogWindowLookAndFeel.h"
#include "UiFonts.h"

DialogWindowLookAndFeel::DialogWindowLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (47, 47, 47));
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (63, 63, 63));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

DialogWindowLookAndFeel::~DialogWindowLookAndFeel()
{
    popupMenuTypeface = nullptr;
}

void DialogWindowLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (66, 66, 66));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font DialogWindowLookAndFeel::getPopupMenuFont()
{
    const auto base = juce::LookAndFeel_V2::getPopupMenuFont();

    // Made on the first menu and kept; a failed attempt is retried by the next menu.
    if (popupMenuTypeface == nullptr)
        popupMenuTypeface = UiFonts::makeTypeface ("InterTightRegular_ttf");

    if (popupMenuTypeface == nullptr)
        return base;

    // The menu keeps JUCE's line height (17), whatever the UI scale.
    return juce::Font (popupMenuTypeface).withHeight (base.getHeight()).withExtraKerningFactor (-0.0005f);
}
