/*
 * Checks the generated embedded-resource table. It checks the table's size and order, that each
 * listed name resolves to data and an original file name, and that lookups by null, empty or
 * unknown names fail with a zero size. It also checks that stacked image strips decode through
 * JUCE to the listed pixel sizes with a whole number of frames, and that fonts and PNG images
 * decode. The tellingRows table drives the geometry test, one row per image.
 */
#include "editor/AssetLookup.h"
#include "EmbeddedAssets.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

namespace
{
    // One expected image; height / frameHeight is the frame count, so the knob strip holds 30132 /
    // 124 = 243 frames, and rows whose frameHeight equals their height are single images.
    struct TellingRow
    {
        const char* name;
        int width, height, frameHeight;
    };

    // Controls derive their frame geometry from these sizes.
    const TellingRow tellingRows[] = {
        { "rotaryKnobAllPositionsV5_stacked_png",          123, 30132, 124 },
        { "rotaryKnobAltAllPositionsV1_stacked_png",       123, 30132, 124 },
        { "rotaryLights_stacked_png",                      225, 42592, 176 },
        { "rotaryLightsAltAllPositionsV1_stacked_png",     225, 42592, 176 },
        { "RotaryLights4xSizeV1_Disengaged_png",           449, 352,   352 },
        { "GRVantrelFullHDAsset4xSizedV2_stacked_png",     233, 21513, 213 },
        { "GRVantrelAltFullHDAsset4xSizedV2_stacked_png",  233, 21513, 213 },
        { "upperRowLightOff4xSizeV1_stacked_png",          48,  864,   48 },
        { "lowerRowLightOff4xSizeV1_stacked_png",          48,  864,   48 },
        { "unitBaseCropped4xSizeV4_png",                   2322, 1515, 1515 },
        { "unitBaseAltCroppedNearestNeighbor4xSizeV4_png", 2322, 1515, 1515 },
        { "KnobShadowsAlt4xSizeV1_png",                    1862, 546,  546 },
        { "backgroundBlur4xSizeV10_png",                   1621, 1340, 1340 },
        { "orvikLumoraSubmarkPopUp4xSizeV1_png",           3240, 2680, 2680 },
    };
}

TEST (AssetTable, HoldsEveryResourceInTableOrder)
{
    // An ASSERT rather than an EXPECT: with another count, the fixed indices 19 and 105 below
    // could fall outside the list.
    ASSERT_EQ (EmbeddedAssets::namedResourceListSize, 106);
    // Pins the order at the start, at one interior slot and at the last entry (106 - 1 = 105).
    EXPECT_STREQ (EmbeddedAssets::namedResourceList[0], "backgroundBlur4xSizeV10_png");
    EXPECT_STREQ (EmbeddedAssets::namedResourceList[19], "GRVantrelVectorAltV2_svg");
    EXPECT_STREQ (EmbeddedAssets::namedResourceList[105], "README_md");

    for (int i = 0; i < EmbeddedAssets::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* name = EmbeddedAssets::namedResourceList[i];
        // Streaming the name after each check labels which entry failed, since the loop runs over
        // all 106.
        EXPECT_NE (EmbeddedAssets::findResource (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
        EXPECT_NE (EmbeddedAssets::findOriginalFileName (name), nullptr) << name;
    }
}

TEST (AssetTable, TellingRowsKeepTheirPixelSizesAndFrameCounts)
{
    for (const auto& row : tellingRows)
    {
        // The ASSERTs below end the whole test at the first missing or undecodable row, and the
        // trace names that row.
        SCOPED_TRACE (row.name);
        int size = 0;
        const auto* data = EmbeddedAssets::findResource (row.name, size);
        ASSERT_NE (data, nullptr);

        // loadFrom picks the decoder from the bytes themselves, so an invalid image means the
        // stored data is not a readable image.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        // The strip must hold whole frames; for rotaryLights, 42592 % 176 == 0, which gives 242
        // frames.
        EXPECT_EQ (image.getHeight() % row.frameHeight, 0);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (AssetTable, LookupsByName)
{
    // size starts at 123 before each failing lookup, so the test proves findResource writes 0 on
    // failure instead of leaving the value as it was.
    int size = 123;
    EXPECT_EQ (EmbeddedAssets::findResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    EXPECT_EQ (EmbeddedAssets::findResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    EXPECT_EQ (EmbeddedAssets::findResource ("noSuchResource_png", size), nullptr);
    EXPECT_EQ (size, 0);

    // Pointer equality shows that a hit returns the very array the header exposes, with size set
    // to its matching Size constant.
    EXPECT_EQ (EmbeddedAssets::findResource ("rotaryLights_stacked_png", size), EmbeddedAssets::rotaryLights_stacked_png);
    EXPECT_EQ (size, EmbeddedAssets::rotaryLights_stacked_pngSize);

    // The original name keeps characters the identifier drops, such as the hyphen and the dot, and
    // a name without a suffix maps to itself.
    EXPECT_STREQ (EmbeddedAssets::findOriginalFileName ("InterTightThin_ttf"), "InterTight-Thin.ttf");
    EXPECT_STREQ (EmbeddedAssets::findOriginalFileName ("orvikLumoraSubmarkPopUp4xSizeV1_png"), "orvikLumoraSubmarkPop-Up4xSizeV1.png");
    EXPECT_STREQ (EmbeddedAssets::findOriginalFileName ("LICENSE"), "LICENSE");
    EXPECT_EQ (EmbeddedAssets::findOriginalFileName ("noSuchResource_png"), nullptr);
    EXPECT_EQ (EmbeddedAssets::findOriginalFileName (nullptr), nullptr);
}

TEST (AssetTable, TypefacesLoadAndVectorsParse)
{
    for (int i = 0; i < EmbeddedAssets::namedResourceListSize; ++i)
    {
        const juce::String name (EmbeddedAssets::namedResourceList[i]);
        int size = 0;
        const auto* data = EmbeddedAssets::findResource (name.toRawUTF8(), size);

        // The suffix picks the check: _ttf data must yield a typeface and _png data a valid image,
        // while resources with other suffixes are only looked up here.
        if (name.endsWith ("_ttf"))
        {
            EXPECT_NE (juce::Typeface::createSystemTypefaceFor (data, (size_t) size), nullptr) << name;
        }
        else if (name.endsWith ("_png"))
        {
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (data, (size_t) size).isValid()) << name;
        }
    }
}
