/*
 * Unit tests that build the full editor over the test processor and check the main panel's
 * gain-reduction views, bypass veil and footer choosers. The fixture builds the editor at scale 1
 * in SetUp and finds panel children by their dynamic type. It drives the panel's refresh with a
 * simulated clock that advances 16 ms per tick. Each test writes to the processor's meters or host
 * parameters and ticks the panel so it reads them. It then checks the child components and the
 * parameters they write back.
 */
#include "ComponentTestSupport.h"
#include "controls/GainReductionMeterLumora.h"
#include "controls/GainReductionVantrelLumora.h"
#include "controls/Overlays.h"
#include "controls/PopupChoosers.h"
#include "controls/TooltipManager.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "editor/MainComponentLumora.h"

using testing_support::hostValue;
using testing_support::setHostValue;

/** The main panel with the gain-reduction views, choosers and overlays in place. */
class MainPanelControlsTest : public ProcessorComponentTest
{
protected:
    void SetUp() override
    {
        // Fixed at 1 before the editor is built, so panel coordinates used below, such as 254 and
        // the press at 400, 300, are unscaled.
        processor->uiScale = 1.0f;
        editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor, processor->apvts);
    }

    void TearDown() override
    {
        // The editor is released first because it was built on *processor, so it is gone before
        // the base class's teardown runs.
        editor.reset();
        ProcessorComponentTest::TearDown();
    }

    MainComponentLumora& panel()    { return editor->getPanel(); }

    // Searches only the panel's direct children and returns the first whose dynamic type matches.
    // A missing child throws, which GoogleTest reports as a failure of the test.
    template <typename Child>
    Child& child()
    {
        for (auto* c : panel().getChildren())
            if (auto* found = dynamic_cast<Child*> (c))
                return *found;

        throw std::runtime_error ("no such child");
    }

    // Each call adds 16 to the clock before refreshing, so the first tick passes 1016 and three
    // ticks end at 1048.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel().refreshTick (now += 16.0);
    }

    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    double now = 1000.0;
};

TEST_F (MainPanelControlsTest, GainReductionReachesBothViewsEachTick)
{
    processor->meters.gainReductionPeaks.raiseTo (6.0f, 2.0f);
    tick();

    // Both meter channels and the single view receive the raised peaks, each scaled by its view's
    // own factor: channel 0 expects 6 × 0.45 = 2.7.
    EXPECT_NEAR (child<GainReductionMeterLumora>().getLevel (0), 6.0f * 0.45f, 1.0e-4f);
    EXPECT_NEAR (child<GainReductionMeterLumora>().getLevel (1), 2.0f * 0.45f, 1.0e-4f);
    EXPECT_NEAR (child<GainReductionVantrelLumora>().getLevel(), 6.0f * 0.88f, 1.0e-4f);

    // Points from the mode selector's top edge down fall through the lights to the selector.
    auto& lights = child<GainReductionMeterLumora>();
    // Converts the selector's top edge, at y 254 in panel space, into the lights' local
    // coordinates.
    const auto selectorTop = 254 - lights.getY();
    EXPECT_FALSE (lights.hitTest (100, selectorTop));
    EXPECT_TRUE (lights.hitTest (100, selectorTop - 1));
}

TEST_F (MainPanelControlsTest, BypassVeilFollowsTheHostAndAPressSwitchesBypassOff)
{
    auto& veil = child<BypassOverlayComponent>();
    EXPECT_FALSE (veil.isVisible());

    // The bypass button's attachment follows asynchronously.
    setHostValue (*processor, "globalBypassed", 1.0f);
    // The lambda ticks on every try, so the panel can read the bypass once the attachment has
    // caught up. The assertion fails if the veil never appears.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { tick(); return veil.isVisible(); }));
    EXPECT_EQ (veil.getBounds(), panel().getLocalBounds());
    // On top of every control; only the tooltip panel lies above it.
    EXPECT_EQ (panel().getIndexOfChildComponent (&veil), panel().getNumChildComponents() - 2);
    EXPECT_NE (dynamic_cast<TooltipManager*> (panel().getChildComponent (panel().getNumChildComponents() - 1)), nullptr);

    veil.mouseDown (testing_support::mouseEventAt (veil, { 400, 300 }));
    EXPECT_EQ (hostValue (*processor, "globalBypassed"), 0.0f);
    EXPECT_FALSE (veil.isVisible());

    // The refresh after the press must leave the veil hidden, since the parameter now reads 0.
    tick();
    EXPECT_FALSE (veil.isVisible());
}

TEST_F (MainPanelControlsTest, FooterChoosersShowAndWriteTheirParameters)
{
    setHostValue (*processor, "oversampling", 5.0f);
    setHostValue (*processor, "ditherMode", 2.0f);
    tick();

    auto& oversampling = child<CustomOSComboBox>();
    auto& dither = child<CustomDitherComboBox>();
    EXPECT_EQ (oversampling.selectedIndex, 5);
    EXPECT_EQ (dither.selectedIndex, 2);

    // Item ids run one above the stored index, so id 4 writes 3.
    oversampling.popupClosed (4);   // "8x" chosen from the pop-up
    EXPECT_EQ (hostValue (*processor, "oversampling"), 3.0f);

    // The parameter keeps its earlier value of 2.
    dither.popupClosed (9);         // an id naming no entry
    EXPECT_EQ (hostValue (*processor, "ditherMode"), 2.0f);
}
