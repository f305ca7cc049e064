/*
 * Covers the tooltip system in two layers. The first is the static lookup from control id to text,
 * with its double-star markup turned into bold and plain attributed runs. The second is the
 * TooltipManager component, which shows a text at full opacity at once and fades it out one step
 * per timerCallback. The fixture gives the manager fixed bounds and areas so that its drawing can
 * be read back from snapshots. Tests call timerCallback directly, so each fade step happens
 * exactly when the test asks for it.
 */
#include "ControlTestSupport.h"
#include "TestEnvironment.h"
#include "controls/TooltipManager.h"
#include "controls/UiFonts.h"

using namespace control_testing;

namespace
{
    // One stretch of attributed text and whether it was in the bold face; operator== and
    // operator<< let gtest compare and print whole vectors of runs.
    struct TextRun
    {
        juce::String text;
        bool bold;
        bool operator== (const TextRun& other) const { return text == other.text && bold == other.bold; }
    };

    std::ostream& operator<< (std::ostream& out, const TextRun& run)
    {
        return out << (run.bold ? "bold \"" : "plain \"") << run.text << "\"";
    }

    /** The runs of a table text, told apart by font: the two test fonts differ in height. */
    std::vector<TextRun> runsOf (const juce::String& text)
    {
        // Each attribute is classified by font height alone, so two fonts of different heights are
        // enough to tell the faces apart without the real UI fonts.
        const juce::Font bold (20.0f), plain (10.0f);
        const auto attributed = TooltipManager::buildAttributedText (text, bold, plain, juce::Colours::white);
        std::vector<TextRun> runs;

        // Each attribute's range is cut from the full text, so two neighbouring runs in the same
        // face appear as one here only if buildAttributedText merged them.
        for (int i = 0; i < attributed.getNumAttributes(); ++i)
        {
            const auto& attribute = attributed.getAttribute (i);
            runs.push_back ({ attributed.getText().substring (attribute.range.getStart(), attribute.range.getEnd()),
                              attribute.font.getHeight() == bold.getHeight() });
        }

        return runs;
    }
}

TEST (TooltipTable, LooksUpExactIdsAndFallsBackToThePlaceholder)
{
    // Threshold and input gain share one text, and grMeter and ditherOption reuse the texts of
    // grLights and dither.
    const juce::String inputGainText = "This controls the global input gain of the entire chain. Raise the level here to apply more limiting.";

    // Lookup is exact: a different case, a trailing space, an empty id and an unknown id all give
    // the placeholder.
    const struct { const char* id; juce::String text; } cases[] =
    {
        { "threshold", inputGainText }, { "inputGain", inputGainText },
        { "output", "This controls the output level of the plugin." },
        { "grMeter", TooltipManager::getTooltipText ("grLights") },
        { "ditherOption", TooltipManager::getTooltipText ("dither") },
        { "presetMenuIcon", "**Presets **can be accessed from here." },
        { "settingsHideDriveLevel", "**Hide Drive Level** removes the drive level meter from the main window." },
        { "Threshold", "Tooltip placeholder" }, { "", "Tooltip placeholder" },
        { "not assigned yet", "Tooltip placeholder" }, { "threshold ", "Tooltip placeholder" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TooltipManager::getTooltipText (c.id), c.text) << c.id;

    // Every id the interface uses must have a text of its own; an id whose entry goes missing
    // fails here with its name printed.
    const char* everyId[] =
    {
        "inputGain", "inputMeters", "loudnessTextBox", "shortTerm", "integrated", "truePeak", "driveMeter", "outputGain",
        "outputMeters", "limiter", "bypass", "threshold", "output", "release", "grLights", "modeSelection", "mode_0",
        "mode_1", "mode_2", "mode_3", "mode_4", "mode_5", "balance", "softSat", "softSatType", "weight", "width",
        "presetSelector", "stereoLink", "truePeakAware", "limiterDevMode", "matchGain", "dither", "ditherOption",
        "oversampling", "oneToOne", "versionArea", "suggestAStart", "uiScale", "logo", "abSwitch", "uiColorSwitch",
        "tooltips", "settingsMenu", "presetMenuIcon", "dynamicVantrel", "vantrel", "grMeter", "settingsShareUsageData",
        "settingsMaxOversamplingOffline", "settingsSlowDownLights", "settingsStopVantrelAnimation", "settingsHideDriveLevel",
    };

    for (auto* id : everyId)
        EXPECT_NE (TooltipManager::getTooltipText (id), "Tooltip placeholder") << id;
}

TEST (TooltipTable, DoubleStarsMarkBoldSpans)
{
    // The space before the closing marker stays inside the bold run, so the bold run ends with a
    // space and the plain run starts at "can".
    const std::vector<TextRun> presets { { "Presets ", true }, { "can be accessed from here.", false } };
    EXPECT_EQ (runsOf (TooltipManager::getTooltipText ("presetMenuIcon")), presets);

    const std::vector<TextRun> abSwitch
    {
        { "You can use the ", false }, { "A | B Switch", true },
        { " to compare two different states of the plugin. Hold down ", false }, { "Ctrl", true },
        { " while clicking to copy-paste settings from one state to the other.", false },
    };
    EXPECT_EQ (runsOf (TooltipManager::getTooltipText ("abSwitch")), abSwitch);

    // An unclosed marker is dropped and its tail is plain (joining the plain run before it); text
    // without markers is one plain run.
    const std::vector<TextRun> odd { { "a ", false }, { "b", true }, { " c d", false } };
    // The pair of markers around "b" makes one bold run; the unmatched "**" before "d" is removed
    // and " c d" stays a single plain run.
    EXPECT_EQ (runsOf ("a **b** c **d"), odd);
    EXPECT_EQ (runsOf ("plain"), std::vector<TextRun> ({ { "plain", false } }));
}

class TooltipManagerTest : public MessageLoopTest
{
protected:
    TooltipManagerTest()
    {
        // The text area lies inside the background area and has fractional edges, so drawing is
        // exercised at positions that are not whole pixels.
        manager.setBounds (0, 0, 258, 61);
        manager.setAreas ({ 0, 0, 257.5f, 60.5f }, { 20.25f, 8.25f, 222.75f, 43.5f });
    }

    /** The brightest alpha drawn in the text area. */
    int drawnAlpha()
    {
        // Only alpha is read, so the result is the strongest opacity drawn anywhere, whatever the
        // text colour.
        const auto image = snapshot (manager);
        int maximum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                maximum = juce::jmax (maximum, (int) image.getPixelAt (x, y).getAlpha());
        return maximum;
    }

    TooltipManager manager;
};

TEST_F (TooltipManagerTest, ShowsAtOnceAndFadesOutInSevenSteppedTicks)
{
    manager.showTooltip ("weight", 1);
    EXPECT_TRUE (manager.isShowing());
    // Showing is immediate: the opacity is full with no fade-in ticks.
    EXPECT_EQ (manager.getOpacity(), 1.0f);
    EXPECT_GT (drawnAlpha(), 200);

    manager.hideTooltip ("some other id"); // any hide hides the current text
    EXPECT_TRUE (manager.isFading());

    // Each tick lowers the opacity by about 0.1515 (1 → 0.848 → 0.697 …); the seventh step would
    // go to about −0.06 and is clamped to 0, which ends the fade.
    const float expected[] = { 0.848f, 0.697f, 0.545f, 0.394f, 0.242f, 0.091f, 0.0f };
    for (auto opacity : expected)
    {
        manager.timerCallback();
        EXPECT_NEAR (manager.getOpacity(), opacity, 0.001f);
    }

    EXPECT_FALSE (manager.isShowing());
    EXPECT_FALSE (manager.isFading());
    EXPECT_EQ (drawnAlpha(), 0);

    manager.timerCallback(); // a tick after the fade does nothing
    EXPECT_EQ (manager.getOpacity(), 0.0f);
}

TEST_F (TooltipManagerTest, FadingTextIsDrawnFainter)
{
    manager.showTooltip ("weight", 1);
    const auto full = drawnAlpha();
    manager.dismiss();
    for (int i = 0; i < 4; ++i)
        manager.timerCallback();

    const auto faded = drawnAlpha();
    EXPECT_GT (faded, 0);
    // After four ticks the opacity is near 0.394, so the brightest alpha drawn must fall below
    // half of the full one.
    EXPECT_LT (faded, full * 0.5);
}

TEST_F (TooltipManagerTest, ShowDuringTheFadeRestoresFullOpacityAndHideWhileHiddenStaysHidden)
{
    // Hiding with nothing shown starts no fade and leaves the manager hidden.
    manager.hideTooltip ("weight");
    EXPECT_FALSE (manager.isShowing());
    EXPECT_FALSE (manager.isFading());

    manager.showTooltip ("weight", 1);
    manager.hideTooltip ("weight");
    manager.timerCallback();
    // One tick into the fade, a fresh show for the same id returns to full opacity and cancels the
    // fade.
    manager.showTooltip ("weight", 1);
    EXPECT_EQ (manager.getOpacity(), 1.0f);
    EXPECT_FALSE (manager.isFading());

    // A hide during a fade hides at once.
    manager.hideTooltip ("weight");
    // The first hide starts a fade; the second arrives during it and skips the remaining steps,
    // dropping straight to zero.
    manager.hideTooltip ("weight");
    EXPECT_FALSE (manager.isShowing());
    EXPECT_EQ (manager.getOpacity(), 0.0f);

    manager.showTooltip ("width", 1);
    EXPECT_EQ (manager.getCurrentTooltipId(), "width");
}

TEST_F (TooltipManagerTest, RedrawsAtANewScaleAndNeverTakesClicks)
{
    manager.showTooltip ("weight", 1);
    const auto atOne = snapshot (manager);

    manager.setScale (1.6f);
    const auto atLarger = snapshot (manager);
    int differing = 0;
    for (int y = 0; y < atOne.getHeight(); ++y)
        for (int x = 0; x < atOne.getWidth(); ++x)
            differing += atOne.getPixelAt (x, y) != atLarger.getPixelAt (x, y) ? 1 : 0;
    // At 1.6× the text is laid out again at a larger size, so well over a hundred pixels change.
    EXPECT_GT (differing, 100);

    // An empty text area draws nothing.
    manager.setAreas ({}, {});
    EXPECT_EQ (drawnAlpha(), 0);

    juce::Component parent, below;
    parent.setBounds (0, 0, 300, 100);
    parent.setVisible (true);
    below.setBounds (0, 0, 300, 100);
    parent.addAndMakeVisible (below);
    parent.addAndMakeVisible (manager);
    // The manager is added last and so sits on top, yet the point resolves to the component below
    // it: the manager does not take mouse clicks.
    EXPECT_EQ (parent.getComponentAt (30, 30), &below);
    parent.removeChildComponent (&manager);
}
