/*
 * Tests the UI scale: rounding to fixed steps, reading stored text, fitting a display area and
 * window sizes, then editors opened on one processor shared by the suite. Before each editor test
 * the processor's remembered scale is set to -1 and the stored setting removed. The tests check
 * that the instance's own scale wins over the stored one, that unreadable text opens at 0.6, that
 * a chosen scale is kept exactly while the setting stores what fits the display, and that closing
 * an editor during a measurement leaves the parameters as they were.
 */
#include "TestEnvironment.h"
#include "ProcessorTestHelpers.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "controls/UiScale.h"

TEST (UiScaleTest, NearestStepPrefersTheLowerOneOnATie)
{
    // Ties go to the lower step: 0.7 gives index 0, 1.5 gives 4 and 1.9 gives 6; values outside
    // the range go to the end steps, and NaN gives 0.
    const std::pair<float, int> cases[] {
        { 0.5f, 0 }, { 0.6f, 0 }, { 0.7f, 0 }, { 0.9f, 1 }, { 1.1f, 2 }, { 1.3f, 3 }, { 1.4f, 4 },
        { 1.5f, 4 }, { 1.7f, 5 }, { 1.75f, 6 }, { 1.9f, 6 }, { 2.0f, 7 }, { 2.5f, 7 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (auto [scale, index] : cases)
        EXPECT_EQ (UiScale::nearestStepIndex (scale), index) << scale;
}

TEST (UiScaleTest, StoredTextThatIsNoFiniteNumberReadsAsTheSmallestScale)
{
    // clampScale limits the range without snapping to a step, so 0.7 stays 0.7 and 2.6 becomes
    // 2.0; text that is no finite number, including an exponent too large for a float, reads as
    // 0.6.
    const std::pair<const char*, float> cases[] {
        { "1.4", 1.4f }, { "1.399999976158142", 1.4f }, { "2.6", 2.0f }, { "0.7", 0.7f },
        { "nan", 0.6f }, { "inf", 0.6f }, { "-inf", 0.6f }, { "big", 0.6f }, { "", 0.6f }, { "2e4294967296", 0.6f },
    };

    for (auto [text, scale] : cases)
        EXPECT_FLOAT_EQ (UiScale::clampScale (UiScale::parseStoredScale (text)), scale) << text;
}

TEST (UiScaleTest, DisplayFittingPicksTheLargestStepThatFits)
{
    struct Case { float requested; int width, height; float expected; };

    const Case cases[] {
        { 1.6f, 1366, 728, 1.0f },      // available 1318 x 680
        { 0.7f, 1366, 728, 0.6f },      // no step between 0.6 and 0.7
        { 2.0f, 1366, 560, 0.6f },      // even 0.8 (648 x 536) is too tall for 512
        { 2.0f, 1920, 1080, 1.4f },     // 1134 x 938 in 1872 x 1032
        { 1.4f, 3840, 2160, 1.4f },     // a stored 1.4 stays 1.4
        { 2.6f, 3840, 2160, 2.0f },
        { 1.2f, 40, 40, 1.2f },         // nothing left after the margin: the request, clamped
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (UiScale::fitToArea (c.requested, { c.width, c.height }), c.expected)
            << c.requested << " on " << c.width << " x " << c.height;

    // The size is linear in the scale, 810 x 670 per unit: 0.6 gives 486 x 402 and 2.0 gives 1620
    // x 1340.
    EXPECT_EQ (UiScale::windowBounds (0.6f), juce::Rectangle<int> (486, 402));
    EXPECT_EQ (UiScale::windowBounds (0.8f), juce::Rectangle<int> (648, 536));
    EXPECT_EQ (UiScale::windowBounds (1.4f), juce::Rectangle<int> (1134, 938));
    EXPECT_EQ (UiScale::windowBounds (2.0f), juce::Rectangle<int> (1620, 1340));
}

//==============================================================================
/** One processor for the whole suite: creating the first decodes the shared art. */
class EditorScaleTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite()    { processor = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    void SetUp() override
    {
        // -1 means the instance remembers no scale, so each test starts from the stored setting
        // alone; removing that too keeps tests independent despite the shared processor.
        processor->uiScale = -1.0f;
        settings().removeValue ("pluginSizeScaler");
    }

    static SettingsFile& settings() { return *processor->analytics.getSettings(); }

    static std::unique_ptr<CorvaneAudioProcessorEditor> openEditor()
    {
        return std::make_unique<CorvaneAudioProcessorEditor> (*processor, processor->apvts);
    }

    /** The primary display's usable area, or empty when there is no display. */
    static juce::Rectangle<int> primaryArea()
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;

        return {};
    }

    static inline CorvaneAudioProcessor* processor = nullptr;
};

TEST_F (EditorScaleTest, TheInstancesRememberedScaleWinsWithoutDisplayFitting)
{
    processor->uiScale = 2.6f;
    settings().setValue ("pluginSizeScaler", "0.8");

    auto editor = openEditor();
    // The remembered 2.6 is clamped to 2.0 and used without display fitting, and the stored 0.8 is
    // ignored.
    EXPECT_FLOAT_EQ (editor->uiScale, 2.0f);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1620, 1340));
    EXPECT_EQ (editor->getPanel().getBounds(), editor->getLocalBounds());
}

TEST_F (EditorScaleTest, AStoredScaleThatIsNoNumberOpensAtTheSmallestScale)
{
    for (const char* text : { "nan", "inf", "large" })
    {
        settings().setValue ("pluginSizeScaler", text);
        auto editor = openEditor();
        EXPECT_FLOAT_EQ (editor->uiScale, 0.6f) << text;
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (486, 402)) << text;
    }
}

TEST_F (EditorScaleTest, AChosenScaleIsRememberedExactlyAndStoredAsWhatFitsTheDisplay)
{
    // The fitted scale depends on the display, so the test runs only on exactly 1920 x 1080.
    if (primaryArea() != juce::Rectangle<int> (1920, 1080))
        GTEST_SKIP() << "needs a 1920 x 1080 display (xvfb-run -s \"-screen 0 1920x1080x24\")";

    {
        settings().setValue ("pluginSizeScaler", "1.6");
        auto editor = openEditor();
        EXPECT_FLOAT_EQ (editor->uiScale, 1.4f) << "1.6 (1296 x 1072) is too tall for 1032 pixels";

        // setUiScale returns the scale it applied; the instance keeps exactly 2.0, while the
        // setting gets 1.4, the largest step that fits this display.
        EXPECT_FLOAT_EQ (editor->setUiScale (2.0f), 2.0f);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1620, 1340));
        EXPECT_FLOAT_EQ (processor->uiScale, 2.0f);
        EXPECT_EQ (settings().getValue ("pluginSizeScaler"), "1.4");
    }

    auto reopened = openEditor();
    EXPECT_FLOAT_EQ (reopened->uiScale, 2.0f) << "the same instance reopens at its chosen scale";

    // Clearing the remembered scale makes the processor behave like a new instance, which reads
    // the stored setting.
    processor->uiScale = -1.0f;
    auto newInstance = openEditor();
    EXPECT_FLOAT_EQ (newInstance->uiScale, 1.4f) << "a stored 1.4 reopens at 1.4";
}

TEST_F (EditorScaleTest, ClosingTheEditorDuringASuggestAStartRunLeavesTheParametersUntouched)
{
    testing_support::setHostValue (*processor, "threshold", 3.0f);
    testing_support::setHostValue (*processor, "modeChoice", 4.0f);

    {
        auto editor = openEditor();
        // The measurement turns the overrides on, and leaving the block destroys the editor while
        // they are still active.
        processor->assistant.startMeasure (0, 1, 1);
        ASSERT_TRUE (processor->assistant.overridesActive.load());
    }

    EXPECT_FALSE (processor->assistant.overridesActive.load());
    EXPECT_FALSE (processor->assistant.measuring);
    // The host values set before the measurement are back.
    EXPECT_FLOAT_EQ (testing_support::hostValue (*processor, "threshold"), 3.0f);
    EXPECT_FLOAT_EQ (testing_support::hostValue (*processor, "modeChoice"), 4.0f);

    // Pumping the message loop lets queued asynchronous work run; threshold must still read 3
    // after it.
    pumpMessages (100);
    EXPECT_FLOAT_EQ (testing_support::hostValue (*processor, "threshold"), 3.0f);
}
