#include "controls/UiFonts.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Every label asks for its typeface; each embedded font is made once and shared, since each
// typeface holds its own copy of the font data.
TEST (UiFontsTest, EachEmbeddedFontIsMadeOnceAndUnknownNamesGiveTheDefaultFace)
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto regular = UiFonts::makeTypeface ("InterTightRegular_ttf");
    ASSERT_NE (regular, nullptr);
    EXPECT_EQ (UiFonts::makeTypeface ("InterTightRegular_ttf"), regular);
    EXPECT_EQ (UiFonts::makeFont ("InterTightRegular_ttf", 12.0f).getTypefacePtr(), regular);

    const auto bold = UiFonts::makeTypeface ("RethinkSansBold_ttf");
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (bold, regular);
    EXPECT_EQ (bold->getName(), "Rethink Sans");

    EXPECT_EQ (UiFonts::makeTypeface ("NoSuchFont_ttf"), nullptr);
    EXPECT_EQ (UiFonts::makeTypeface (nullptr), nullptr);
    EXPECT_EQ (UiFonts::makeFont ("NoSuchFont_ttf", 12.0f).getTypefaceName(), juce::Font().getTypefaceName());
}
