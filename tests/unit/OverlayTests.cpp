/*
 * Drives the three overlay components by calling their mouse handlers directly, with no real
 * pointer, and checks what reaches the controls under them. The fixture lays three logging probes
 * on a panel and stretches a BypassOverlayComponent over all of it. Tests move or press that veil
 * and compare the probes' log entry by entry. Other tests set different hooks on
 * TooltipOverlayComponent hot spots to see where a press is routed, and check the
 * SubmarkPopUpOverlayComponent's version box and drawing.
 */
#include "ComponentTestSupport.h"
#include "controls/Overlays.h"

using testing_support::snapshot;

using testing_support::mouseEventAt;

namespace
{
    /** A control that records what reaches it. */
    struct Probe : juce::Component
    {
        explicit Probe (juce::String n, juce::StringArray& l) : name (std::move (n)), log (l) {}

        void mouseEnter (const juce::MouseEvent&) override  { log.add (name + " enter"); }
        void mouseExit (const juce::MouseEvent&) override   { log.add (name + " exit"); }
        void mouseDown (const juce::MouseEvent& e) override { log.add (name + " down " + e.getPosition().toString()); }
        void mouseUp (const juce::MouseEvent& e) override   { log.add (name + " up " + e.getPosition().toString()); }
        // Setting refuse makes the probe fail every hit test, even inside its bounds, so a search
        // for the control under a point must fall through to whatever lies below it.
        bool hitTest (int x, int y) override                { return refuse ? false : juce::Component::hitTest (x, y); }

        juce::String name;
        juce::StringArray& log;
        bool refuse = false;
    };
}

class OverlayTest : public MessageLoopTest
{
protected:
    OverlayTest()
    {
        panel.setBounds (0, 0, 400, 300);
        // Children added later sit higher in the z-order, so upper ends up over knob B; the
        // topmost-first test relies on this order.
        for (auto* probe : { &knobA, &knobB, &upper })
            panel.addAndMakeVisible (probe);
        knobA.setBounds (10, 10, 50, 50);
        knobB.setBounds (100, 10, 50, 50);
        upper.setBounds (100, 10, 20, 20);   // lies over a corner of knob B
        // Added after the probes, the veil is the topmost child and receives every event. It sits
        // at the origin, so its coordinates equal the panel's.
        panel.addAndMakeVisible (veil);
        veil.setBounds (panel.getLocalBounds());
        veil.onClick = [this] { log.add ("click"); };
        veil.onHoverTargetChanged = [this] { log.add ("hover changed"); };
    }

    void moveVeilTo (juce::Point<int> p)   { veil.mouseMove (mouseEventAt (veil, p)); }

    juce::StringArray log;
    juce::Component panel;
    // These are declared after log, and members are built in declaration order, so each probe's
    // reference points at an array that already exists.
    Probe knobA { "A", log }, knobB { "B", log }, upper { "U", log };
    BypassOverlayComponent veil;
};

// (20, 20) lies in knob A, which spans 10..60 both ways. (130, 40) lies in knob B but below upper,
// which ends at y 30. (300, 200) meets no control, so only B's exit is logged, with no hover
// notice after it.
TEST_F (OverlayTest, VeilPassesOnlyEnteringAndLeavingToTheControlsBeneath)
{
    moveVeilTo ({ 20, 20 });
    moveVeilTo ({ 30, 30 });       // within the same control: nothing more
    moveVeilTo ({ 130, 40 });      // to knob B
    moveVeilTo ({ 300, 200 });     // bare panel art

    EXPECT_EQ (log, juce::StringArray ({ "A enter", "hover changed", "A exit",
                                         "B enter", "hover changed", "B exit" }));
    EXPECT_EQ (veil.getHoveredComponent(), nullptr);
}

// The exit is logged before the click and the hover is cleared, so no control stays entered while
// the veil acts on a press.
TEST_F (OverlayTest, APressOnTheVeilLeavesTheControlAndClicksOnce)
{
    moveVeilTo ({ 20, 20 });
    log.clear();

    veil.mouseDown (mouseEventAt (veil, { 20, 20 }));

    EXPECT_EQ (log, juce::StringArray ({ "A exit", "click" }));
    EXPECT_EQ (veil.getHoveredComponent(), nullptr);
}

TEST_F (OverlayTest, TheTopmostControlIsAskedFirstAndARefusalFallsThrough)
{
    EXPECT_EQ (veil.findComponentBeneath ({ 105, 15 }), &upper);

    upper.refuse = true;
    EXPECT_EQ (veil.findComponentBeneath ({ 105, 15 }), &knobB);

    knobB.setVisible (false);
    // With upper refusing and knob B hidden, nothing is found at (105, 15): knob A does not
    // contain the point, and the panel itself is not returned.
    EXPECT_EQ (veil.findComponentBeneath ({ 105, 15 }), nullptr);
}

TEST_F (OverlayTest, AControlThatWentAwayIsNotSentAnExit)
{
    auto transient = std::make_unique<Probe> ("T", log);
    panel.addAndMakeVisible (*transient);
    transient->setBounds (200, 100, 40, 40);
    // The transient probe was added after the veil and so covered it; this puts the veil back on
    // top.
    veil.toFront (false);

    moveVeilTo ({ 210, 110 });
    // The probe is destroyed while the veil still holds it as hovered, and the next move must not
    // send it an exit.
    transient.reset();
    moveVeilTo ({ 20, 20 });

    EXPECT_EQ (log, juce::StringArray ({ "T enter", "hover changed", "A enter", "hover changed" }));
}

TEST_F (OverlayTest, HotSpotsRoutePressesByTheirFirstRule)
{
    juce::StringArray calls;
    Probe target ("F", calls), found ("P", calls);
    panel.addAndMakeVisible (target);
    panel.addAndMakeVisible (found);
    target.setBounds (300, 200, 20, 20);
    found.setBounds (200, 200, 20, 20);

    auto pressAndRelease = [] (TooltipOverlayComponent& spot, juce::Point<int> at)
    {
        spot.mouseDown (mouseEventAt (spot, at));
        spot.mouseUp (mouseEventAt (spot, at));
    };

    {
        TooltipOverlayComponent clickOnly;
        clickOnly.onClick = [&] { calls.add ("click"); };
        pressAndRelease (clickOnly, { 1, 1 });
        EXPECT_EQ (calls, juce::StringArray ({ "click" }));
    }

    {
        calls.clear();
        TooltipOverlayComponent byPosition;
        panel.addAndMakeVisible (byPosition);
        byPosition.setBounds (190, 190, 60, 60);
        byPosition.onClick = [&] { calls.add ("click"); };
        // findTarget gets points in the hot spot's own coordinates; adding its position (190, 190)
        // turns them into panel coordinates, where found lives.
        byPosition.findTarget = [&] (juce::Point<int> p) -> juce::Component*
        {
            return found.getBounds().contains (p + byPosition.getPosition()) ? &found : nullptr;
        };

        // (15, 15) becomes (205, 205), inside found, so the press and release go to found at its
        // local (5, 5) and no click is made. (50, 50) becomes (240, 240), so findTarget returns
        // null and the spot clicks.
        pressAndRelease (byPosition, { 15, 15 });   // on the control it finds
        pressAndRelease (byPosition, { 50, 50 });   // beside it: a click of its own
        EXPECT_EQ (calls, juce::StringArray ({ "P down 5, 5", "P up 5, 5", "click" }));
    }

    {
        calls.clear();
        TooltipOverlayComponent pressHandler;
        panel.addAndMakeVisible (pressHandler);
        pressHandler.setBounds (290, 190, 40, 40);
        pressHandler.onMouseDown = [&] (const juce::MouseEvent&) { calls.add ("handler"); };
        pressHandler.forwardTarget = &target;
        // The press goes only to the handler. The release is forwarded to target: (12, 12) + (290,
        // 190) − (300, 200) gives (2, 2).
        pressAndRelease (pressHandler, { 12, 12 });
        EXPECT_EQ (calls, juce::StringArray ({ "handler", "F up 2, 2" }));
    }

    {
        // A press that became a click is cancelled when the pointer leaves first.
        calls.clear();
        TooltipOverlayComponent spot;
        spot.onClick = [&] { calls.add ("click"); };
        spot.mouseDown (mouseEventAt (spot, { 1, 1 }));
        spot.mouseExit (mouseEventAt (spot, { 1, 1 }));
        spot.mouseUp (mouseEventAt (spot, { 1, 1 }));
        EXPECT_TRUE (calls.isEmpty());
    }
}

TEST_F (OverlayTest, HotSpotTooltipsNeedAHook)
{
    TooltipOverlayComponent spot;
    spot.tooltipId = "truePeak";
    spot.mouseEnter (mouseEventAt (spot, { 1, 1 }));   // no hook: nothing happens

    juce::StringArray calls;
    spot.onTooltip = [&] (bool show, const juce::String& id, int mode) { calls.add (juce::String ((int) show) + id + juce::String (mode)); };
    spot.mouseEnter (mouseEventAt (spot, { 1, 1 }));
    spot.mouseExit (mouseEventAt (spot, { 1, 1 }));
    EXPECT_EQ (calls, juce::StringArray ({ "1truePeak1", "0truePeak2" }));
}

TEST_F (OverlayTest, VersionPopUpPlacesItsLineByScaleAndClosesOnAPress)
{
    SubmarkPopUpOverlayComponent popUp;
    // At scale 2 the x is 325 rather than 2 × 162, so the scaled box is not simply the scale-1 box
    // doubled.
    EXPECT_EQ (popUp.getVersionTextBox(), juce::Rectangle<int> (162, 421, 90, 14));
    popUp.scale = 2.0f;
    EXPECT_EQ (popUp.getVersionTextBox(), juce::Rectangle<int> (325, 842, 180, 28));

    int clicks = 0;
    popUp.onClick = [&] { ++clicks; };
    popUp.mouseDown (mouseEventAt (popUp, { 700, 600 }));
    EXPECT_EQ (clicks, 1);

    // Without art it still draws the version line.
    popUp.setBounds (0, 0, 1620, 1340);
    popUp.versionText = "Version 1.0.1";
    const auto picture = snapshot (popUp);
    bool drawn = false;
    // The scan covers the scale-2 version box, 180 columns from x 325 and 28 rows from y 842. One
    // pixel with any alpha is enough, and the pixel at (10, 10) must stay fully transparent
    // because no art is set.
    for (int y = 842; y < 870 && ! drawn; ++y)
        for (int x = 325; x < 505 && ! drawn; ++x)
            drawn = picture.getPixelAt (x, y).getAlpha() > 0;
    EXPECT_TRUE (drawn);
    EXPECT_EQ (picture.getPixelAt (10, 10).getAlpha(), 0);
}
