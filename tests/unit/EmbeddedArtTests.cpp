#include "TestEnvironment.h"
#include "ArtBands.h"
#include "EmbeddedAssets.h"
#include "editor/EmbeddedArt.h"
#include "processor/CorvaneAudioProcessor.h"

#include <sys/resource.h>

namespace
{
    /** The address space the process has mapped, in bytes. */
    rlim_t addressSpaceInUse()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        return (rlim_t) status.fromFirstOccurrenceOf ("VmSize:", false, false).trim().getLargeIntValue() * 1024;
    }

    juce::Image decodedByJuce (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    /** Every pixel of a region alike in both images (premultiplied ARGB as stored). */
    void expectSamePixels (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area)
    {
        ASSERT_EQ (actual.getFormat(), expected.getFormat());
        const juce::Image::BitmapData a (actual, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        const juce::Image::BitmapData e (expected, area.getX(), area.getY(), area.getWidth(), area.getHeight());

        for (int y = 0; y < area.getHeight(); ++y)
            ASSERT_EQ (memcmp (a.getLinePointer (y), e.getLinePointer (y), (size_t) (area.getWidth() * a.pixelStride)), 0)
                << "row " << area.getY() + y;
    }
}

TEST (EmbeddedArt, DecodesWhenFirstReadToTheSamePixelsAsJuce)
{
    // Whole images of each kind: the unit base (large, nearly flat) from its PNG and from its
    // premultiplied pixels, the pop-up (soft edges over a large area) likewise, and small labels.
    struct Picture { const char* png; int pngSize; const char* faster; int fasterSize; };
    const Picture pictures[] {
        { EmbeddedAssets::unitBaseCropped4xSizeV4_png, EmbeddedAssets::unitBaseCropped4xSizeV4_pngSize, nullptr, 0 },
        { EmbeddedAssets::unitBaseCropped4xSizeV4_png, EmbeddedAssets::unitBaseCropped4xSizeV4_pngSize,
          ArtBands::unitBaseCropped4xSizeV4_bands, ArtBands::unitBaseCropped4xSizeV4_bandsSize },
        { EmbeddedAssets::orvikLumoraSubmarkPopUp4xSizeV1_png, EmbeddedAssets::orvikLumoraSubmarkPopUp4xSizeV1_pngSize,
          ArtBands::orvikLumoraSubmarkPopUp4xSizeV1_bands, ArtBands::orvikLumoraSubmarkPopUp4xSizeV1_bandsSize },
        { EmbeddedAssets::cleanModeTextEngaged4xSizeV3_png, EmbeddedAssets::cleanModeTextEngaged4xSizeV3_pngSize, nullptr, 0 },
        { EmbeddedAssets::logoEngagedAlt4xSizeV3_png, EmbeddedAssets::logoEngagedAlt4xSizeV3_pngSize, nullptr, 0 },
    };

    for (const auto& picture : pictures)
    {
        const auto expected = decodedByJuce (picture.png, picture.pngSize);
        const auto lazy = EmbeddedArt::load (picture.png, picture.pngSize, picture.faster, picture.fasterSize);

        EXPECT_EQ (lazy.getBounds(), expected.getBounds());
        EXPECT_EQ (lazy.hasAlphaChannel(), expected.hasAlphaChannel());
        EXPECT_EQ (EmbeddedArt::decodedRows (lazy), 0) << "nothing decoded before a read";

        expectSamePixels (lazy, expected, expected.getBounds());
        EXPECT_EQ (EmbeddedArt::decodedRows (lazy), expected.getHeight());

        // Released pixels of a large picture decode again, alike, and the image keeps its
        // identity; a small one keeps its pixels.
        const auto* identity = lazy.getPixelData();
        const bool large = expected.getWidth() * expected.getHeight() * 4 >= (1 << 20);
        EmbeddedArt::releasePixels (lazy);
        EXPECT_EQ (EmbeddedArt::decodedRows (lazy), large ? 0 : expected.getHeight());
        expectSamePixels (lazy, expected, expected.getBounds());
        EXPECT_EQ (lazy.getPixelData(), identity);
    }
}

TEST (EmbeddedArt, FilmstripsDecodeOnlyTheFramesRead)
{
    const auto expected = decodedByJuce (EmbeddedAssets::rotaryLights_stacked_png, EmbeddedAssets::rotaryLights_stacked_pngSize);
    const auto strip = EmbeddedArt::load (EmbeddedAssets::rotaryLights_stacked_png, EmbeddedAssets::rotaryLights_stacked_pngSize,
                                                ArtBands::rotaryLights_stacked_bands, ArtBands::rotaryLights_stacked_bandsSize);
    constexpr int frameHeight = 176;

    // One frame, drawn the way the knob draws it (a clipped region, rescaled): one band decoded.
    const juce::Rectangle<int> frame (0, 120 * frameHeight, strip.getWidth(), frameHeight);
    const auto drawn = strip.getClippedImage (frame).rescaled (56, 44, juce::Graphics::highResamplingQuality);
    EXPECT_EQ (EmbeddedArt::decodedRows (strip), frameHeight);
    expectSamePixels (drawn, expected.getClippedImage (frame).rescaled (56, 44, juce::Graphics::highResamplingQuality), { 0, 0, 56, 44 });

    // A read across a band edge decodes both bands; the last, first and every other frame match.
    expectSamePixels (strip, expected, { 0, 3 * frameHeight - 2, strip.getWidth(), 4 });
    EXPECT_EQ (EmbeddedArt::decodedRows (strip), 3 * frameHeight);
    expectSamePixels (strip, expected, strip.getBounds());
    EXPECT_EQ (EmbeddedArt::decodedRows (strip), strip.getHeight());
}

TEST (EmbeddedArt, UnusableBandsOrDataFallBack)
{
    const auto* png = EmbeddedAssets::GRVantrelFullHDAsset4xSizedV2_stacked_png;
    const auto pngSize = EmbeddedAssets::GRVantrelFullHDAsset4xSizedV2_stacked_pngSize;

    // A band table for another height, a truncated one, or raw pixels of another picture are
    // ignored: the strip decodes whole from its PNG.
    juce::MemoryBlock truncated (ArtBands::GRVantrelFullHDAsset4xSizedV2_stacked_bands, 40);
    const unsigned char hugeBands[] { 'V', 'C', 'B', '1', 0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0, 0, 0, 0, 0 };
    for (auto [bands, size] : { std::pair<const void*, int> { ArtBands::rotaryLights_stacked_bands, ArtBands::rotaryLights_stacked_bandsSize },
                                std::pair<const void*, int> { truncated.getData(), (int) truncated.getSize() },
                                std::pair<const void*, int> { hugeBands, (int) sizeof (hugeBands) },
                                std::pair<const void*, int> { ArtBands::unitBaseCropped4xSizeV4_bands, ArtBands::unitBaseCropped4xSizeV4_bandsSize } })
    {
        const auto strip = EmbeddedArt::load (png, pngSize, bands, size);
        ASSERT_EQ (strip.getHeight(), 21513);
        juce::ignoreUnused (strip.getPixelAt (0, 0));
        EXPECT_EQ (EmbeddedArt::decodedRows (strip), strip.getHeight());
    }

    // Data that is no PNG: as the image decoders make of it (a null image here), at once.
    const char notAnImage[] = "not an image at all";
    EXPECT_TRUE (EmbeddedArt::load (notAnImage, (int) sizeof (notAnImage)).isNull());
    EXPECT_TRUE (EmbeddedArt::load (nullptr, 0).isNull());
    EXPECT_EQ (EmbeddedArt::decodedRows (juce::Image (juce::Image::ARGB, 4, 4, true)), -1);
}

TEST (EmbeddedArt, ABandThatDoesNotDecodeTakesItsRowsFromThePng)
{
    const auto expected = decodedByJuce (EmbeddedAssets::rotaryLights_stacked_png, EmbeddedAssets::rotaryLights_stacked_pngSize);
    constexpr int frameHeight = 176;

    // The third band's PNG spoilt after its header: the table itself is whole.
    juce::MemoryBlock table (ArtBands::rotaryLights_stacked_bands, (size_t) ArtBands::rotaryLights_stacked_bandsSize);
    auto* bytes = static_cast<juce::uint8*> (table.getData());
    size_t pos = 12;
    for (int band = 0; band < 2; ++band)
        pos += 4 + juce::ByteOrder::littleEndianInt (bytes + pos);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + pos);
    memset (bytes + pos + 4 + 40, 0x5a, length - 40);

    const auto strip = EmbeddedArt::load (EmbeddedAssets::rotaryLights_stacked_png, EmbeddedAssets::rotaryLights_stacked_pngSize,
                                          table.getData(), (int) table.getSize());
    expectSamePixels (strip, expected, { 0, 2 * frameHeight, strip.getWidth(), frameHeight });
    EXPECT_EQ (EmbeddedArt::decodedRows (strip), frameHeight);
    expectSamePixels (strip, expected, strip.getBounds());
}

// Reserving the memory for a picture's pixels can fail (a host short of address space): the
// picture is then left out, and nothing is thrown into the host.
TEST (EmbeddedArt, APictureWhosePixelsCannotBeMappedIsLeftOut)
{
    const auto* large = EmbeddedAssets::rotaryLights_stacked_png;   // 38 MB of pixels
    const auto largeSize = EmbeddedAssets::rotaryLights_stacked_pngSize;
    const auto* small = EmbeddedAssets::cleanModeTextEngaged4xSizeV3_png;
    const auto smallSize = EmbeddedAssets::cleanModeTextEngaged4xSizeV3_pngSize;

    juce::Image leftOut, kept;
    {
        rlimit previous {};
        getrlimit (RLIMIT_AS, &previous);
        const rlimit tight { addressSpaceInUse() + (rlim_t) 16 * 1024 * 1024, previous.rlim_max };
        ASSERT_EQ (setrlimit (RLIMIT_AS, &tight), 0);

        EXPECT_NO_THROW (leftOut = EmbeddedArt::load (large, largeSize));
        EXPECT_NO_THROW (kept = EmbeddedArt::load (small, smallSize));
        setrlimit (RLIMIT_AS, &previous);
    }

    EXPECT_TRUE (leftOut.isNull());
    juce::Image canvas (juce::Image::ARGB, 8, 8, true);
    juce::Graphics (canvas).drawImageAt (leftOut, 0, 0);   // draws nothing

    EXPECT_EQ (EmbeddedArt::decodedRows (kept), 0);        // lazy as ever: it fitted
    const auto expected = decodedByJuce (small, smallSize);
    expectSamePixels (kept, expected, expected.getBounds());
}

TEST (EmbeddedArt, AnInstanceWithoutItsEditorDecodesNoArt)
{
    testing_support::ScopedTemporaryHome home;
    CorvaneAudioProcessor processor;
    processor.setUnitImageSet (false);
    processor.setUnitImageSet (true);

    for (const auto& image : processor.guiImages.toArray())
        EXPECT_EQ (EmbeddedArt::decodedRows (image), 0);

    for (const auto* image : { &processor.knobStrip, &processor.lightStrip, &processor.unitBase, &processor.gainReductionFrames,
                               &processor.knobStripAlt, &processor.lightStripAlt, &processor.unitBaseAlt,
                               &processor.gainReductionFramesAlt, &processor.knobShadowsAlt })
        EXPECT_EQ (EmbeddedArt::decodedRows (*image), 0);
}
