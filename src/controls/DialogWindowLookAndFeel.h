#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the program's dialog windows: only their pop-up menus (the text fields' context
    menus) differ from JUCE's dark scheme. Each dialog owns one and lends it to its window. */
class DialogWindowLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DialogWindowLookAndFeel();
    ~DialogWindowLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

private:
    juce::Typeface::Ptr popupMenuTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogWindowLookAndFeel)
};
