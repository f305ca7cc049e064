#include "TestEnvironment.h"
#include "ProcessorTestHelpers.h"
#include "editor/CorvaneAudioProcessorEditor.h"

/*  The editor's pixels at every scale step the art is judged at, in both unit colours and with the
    gain-reduction display moving through fixed levels. The panel paints as it does with OpenGL
    attached (pre-rescaled art), from meter values fed by hand, so two builds can be compared pixel
    for pixel: with VANTREL_SNAPSHOT_DIR set, every picture is written there
    (scripts/compare-screenshots.sh does the comparing). */

namespace
{
    void writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    /** Pixels neither black nor fully transparent: the art reached the picture. */
    int paintedPixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 0 && c.getBrightness() > 0.05f)
                    ++count;
        return count;
    }
}

class EditorSnapshotTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite()    { processor = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    static inline CorvaneAudioProcessor* processor = nullptr;
};

TEST_F (EditorSnapshotTest, EveryScaleAndColourWithTheGainReductionMoving)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SNAPSHOT_DIR", {});

    // Gain reduction (dB, left and right) fed before each picture: at rest, rising, deep, falling.
    const std::pair<float, float> levels[] { { 0.0f, 0.0f }, { 1.5f, 1.0f }, { 6.0f, 4.0f }, { 12.0f, 18.0f }, { 0.5f, 0.0f } };

    for (bool alternative : { false, true })
    {
        for (float scale : { 0.6f, 1.0f, 2.0f })
        {
            processor->apvts.state.setProperty ("unitBaseAltActive", alternative, nullptr);
            processor->uiScale = scale;
            processor->resetMeterPeaks();
            auto editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor, processor->apvts);
            auto& panel = editor->getPanel();
            ASSERT_TRUE (panel.isOpenGLActive());

            double now = 1000.0;
            int step = 0;

            for (auto [left, right] : levels)
            {
                processor->meters.gainReductionPeaks.raiseTo (left, right);
                processor->meters.inputPeaks.raiseTo (-3.0f - left, -6.0f - right);
                processor->meters.outputPeaks.raiseTo (-1.0f, -1.5f);

                for (int tick = 0; tick < 3; ++tick)
                    panel.refreshTick (now += 16.0);

                const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
                const auto name = juce::String (alternative ? "alt" : "base") + "-" + juce::String (scale, 1) + "-gr" + juce::String (step++);
                EXPECT_GT (paintedPixels (shot), shot.getWidth() * shot.getHeight() / 64) << name;

                if (folder.isNotEmpty())
                    writePng (shot, juce::File (folder).getChildFile (name + ".png"));
            }
        }
    }
}
