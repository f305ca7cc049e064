/*
 * Checks the image cache that each CorvaneAudioProcessor holds through a shared pointer.
 * Processors alive at the same time share one cache and its decoded pixels, and once the last
 * holder is gone, getSharedInstance builds a new one. Further tests copy all 57 images out in a
 * fixed order, check that a unit image set is decoded once and returned by reference, and race
 * four threads on first use.
 */
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"

class SharedGuiImagesTest : public MessageLoopTest {};

TEST_F (SharedGuiImagesTest, InstancesShareOneCacheAndALaterOneDecodesAnew)
{
    // A weak pointer watches the first cache without keeping it alive, so its expiry after the
    // scope shows the two processors held the only owning references.
    std::weak_ptr<SharedGuiImages> first;
    const SharedGuiImages* firstAddress = nullptr;

    {
        CorvaneAudioProcessor a, b;
        EXPECT_EQ (a.sharedGuiImages, b.sharedGuiImages);
        // Equal pixel-data pointers show the image was decoded once and shared, not merely decoded
        // twice to equal content.
        EXPECT_EQ (a.guiImages.backgroundBlur4xSizeV10_png.getPixelData(),
                   b.guiImages.backgroundBlur4xSizeV10_png.getPixelData());
        first = a.sharedGuiImages;
        firstAddress = a.sharedGuiImages.get();
    }

    EXPECT_TRUE (first.expired());

    auto shared = SharedGuiImages::getSharedInstance();
    // The old cache stays expired after getSharedInstance, so a fresh instance was built and
    // decoded anew rather than the old one kept somewhere.
    EXPECT_FALSE (first.lock());
    EXPECT_TRUE (shared->backgroundBlur4xSizeV10_png.isValid());
    juce::ignoreUnused (firstAddress);
}

TEST_F (SharedGuiImagesTest, AllFiftySevenImagesDecodeInOrder)
{
    auto shared = SharedGuiImages::getSharedInstance();
    GuiImages copies;
    copies.copyFrom (*shared);

    const auto images = copies.toArray();
    ASSERT_EQ (images.size(), 57);
    for (int i = 0; i < images.size(); ++i)
        EXPECT_TRUE (images[i].isValid()) << "image " << i;

    EXPECT_EQ (images.getFirst().getPixelData(), shared->backgroundBlur4xSizeV10_png.getPixelData());
    EXPECT_EQ (images.getLast().getPixelData(), shared->SoftSaturationTypeCDisengaged4xSizeV1_png.getPixelData());
}

TEST_F (SharedGuiImagesTest, UnitSetsDecodeOnceAndOnlyTheAlternativeHasShadows)
{
    auto shared = SharedGuiImages::getSharedInstance();

    const auto& base = shared->getUnitImageSet (false);
    EXPECT_TRUE (base.knobStrip.isValid());
    EXPECT_TRUE (base.lightsStrip.isValid());
    EXPECT_TRUE (base.unitBase.isValid());
    EXPECT_TRUE (base.gainReductionFrames.isValid());
    EXPECT_TRUE (base.knobShadows.isNull());

    const auto& alternative = shared->getUnitImageSet (true);
    const auto pixels = alternative.knobStrip.getPixelData();
    EXPECT_TRUE (alternative.knobShadows.isValid());

    // A second request for the alternative set returns the same object and pixel buffer, so it is
    // not decoded again.
    const auto& again = shared->getUnitImageSet (true);
    EXPECT_EQ (&again, &alternative);
    EXPECT_EQ (again.knobStrip.getPixelData(), pixels);
}

TEST_F (SharedGuiImagesTest, ConcurrentFirstUseBuildsOneCache)
{
    std::shared_ptr<SharedGuiImages> results[4];
    std::vector<std::thread> threads;

    for (auto& result : results)
        threads.emplace_back ([&result] { result = SharedGuiImages::getSharedInstance(); });

    for (auto& t : threads)
        t.join();

    for (auto& result : results)
        EXPECT_EQ (result, results[0]);
}
