#include "EditorSession.h"
#include "ProductLayout.h"

#include <gtest/gtest.h>

namespace
{
    /** The average colour of an area of a picture. */
    juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());
        double r = 0, g = 0, b = 0;
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed(); g += c.getGreen(); b += c.getBlue();
                ++count;
            }

        if (count == 0)
            return {};

        return juce::Colour ((juce::uint8) (r / count), (juce::uint8) (g / count), (juce::uint8) (b / count));
    }

    int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    bool differs (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 60)
                    return true;

        return false;
    }

    /** A picture of the editor once it has drawn itself and the host has handled what reached it. */
    juce::Image drawnScreenshot (EditorSession& session)
    {
        session.drawnScreenshot();
        session.settle();
        return session.screenshot();
    }

    /** A screenshot taken once the area differs from the earlier picture (or at the time-out). */
    juce::Image screenshotOnceChanged (EditorSession& session, const juce::Image& earlier, juce::Rectangle<int> area)
    {
        juce::Image picture;
        EditorSession::waitUntil ([&] { return differs (earlier, picture = session.screenshot(), area); });
        return picture;
    }

    /** A block as JUCE writes XML into binary: magic, the text's length, the text and a zero. */
    juce::MemoryBlock xmlToBinary (const juce::XmlElement& xml)
    {
        const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return out.getMemoryBlock();
    }

    std::unique_ptr<juce::XmlElement> binaryToXml (const juce::MemoryBlock& block)
    {
        if (block.getSize() <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (block.getData());
        return juce::parseXML (juce::String::fromUTF8 (bytes + 8, juce::jmin ((int) juce::ByteOrder::littleEndianInt (bytes + 4),
                                                                              (int) block.getSize() - 8)));
    }

    /** A host's state as the host tool saves it, with another preset name and balance in the plug-in's
        own chunk: the host keeps that chunk, followed by the wrapper's data, Base64 in its own XML. */
    juce::MemoryBlock withPreset (const juce::MemoryBlock& hostState, const juce::String& name, double balance)
    {
        auto hostXml = binaryToXml (hostState);
        auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;

        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            return {};

        auto plugin = binaryToXml (chunk);

        if (plugin == nullptr)
            return {};

        plugin->setAttribute ("presetName", name);

        for (auto* parameter : plugin->getChildWithTagNameIterator ("PARAM"))
            if (parameter->getStringAttribute ("id") == "balance")
                parameter->setAttribute ("value", balance);

        const auto wrapperData = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
        auto changed = xmlToBinary (*plugin);
        changed.append (static_cast<const char*> (chunk.getData()) + wrapperData, chunk.getSize() - juce::jmin (chunk.getSize(), wrapperData));

        component->deleteAllTextElements();
        component->addTextElement (changed.toBase64Encoding());
        return xmlToBinary (*hostXml);
    }

    /** Pictures are kept for a person to look at when VANTREL_SCREENSHOT_DIR names a folder. */
    void keep (const juce::Image& picture, const juce::String& name)
    {
        EditorSession::keepPicture (picture, name);
    }
}

class MainPanelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }

    /** A user preset in the session's documents folder, as the preset browser writes it. */
    void writeUserPreset (const juce::String& name, const juce::String& author, float balance)
    {
        auto file = session.userPresetFolder().getChildFile (name + ".xml");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS Author=\"" + author
                              + "\" presetName=\"" + name + "\" pluginVersion=\"1.0.1\">\n"
                              + "  <PARAM id=\"balance\" value=\"" + juce::String (balance) + "\"/>\n"
                              + "  <PARAM id=\"width\" value=\"2.0\"/>\n</lumoraAPVTS>\n");
    }

    /** The main panel's layout at the window's scale. */
    MainPanelLayout panel() const    { return layout.mainPanel (session.windowArea()); }

    void clickAt (juce::Point<int> p)    { session.click (p.x, p.y); }

    /** A point and an area of the panel in base units, at the window's scale, for spots the
        product's layout has no name for. */
    juce::Point<int> at (float x, float y) const
    {
        return area (x, y, 0.0f, 0.0f).getPosition();
    }

    juce::Rectangle<int> area (float x, float y, float w, float h) const
    {
        const auto s = (float) session.windowArea().getWidth() / 810.0f;
        return { juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s), juce::roundToInt (h * s) };
    }

    /** Clicks the point again after the pointer pressed a spot that takes no clicks (below the
        input strip), so the window sees a new press rather than a double click. */
    void clickAgain (juce::Point<int> p)
    {
        const auto l = panel();
        const auto strip = l.inputControl;
        clickAt ({ strip.getX() + strip.getWidth() / 3, strip.getBottom() + (l.fullPanel.getBottom() - strip.getBottom()) / 3 });
        session.settle();
        clickAt (p);
    }

    /** Waits until the host's parameters satisfy a condition; returns the last ones read. */
    std::map<juce::String, EditorSession::Parameter> waitForParams (const std::function<bool (std::map<juce::String, EditorSession::Parameter>&)>& condition,
                                                                    int timeoutMs = EditorSession::stateTimeoutMs)
    {
        std::map<juce::String, EditorSession::Parameter> now;
        // A busy machine can take seconds to handle a click.
        EditorSession::waitUntil ([&] { now = session.params(); return condition (now); }, timeoutMs);
        return now;
    }

    ProductLayout layout;
    EditorSession session;
};

TEST_F (MainPanelWindowTest, ABSwitchKnobAndPresetMarkThroughTheWindow)
{
    writeUserPreset ("Warm Master", "Ann Example", 3.0f);
    ASSERT_TRUE (session.start()) << session.transcript();

    // The next-preset arrow loads the only preset of the library.
    const auto layoutNow = panel();
    const auto next = layoutNow.presetNextButton.getCentre(), abSwitch = layoutNow.hotSpots[MainPanelLayout::abSwitch].getCentre();
    const auto nameArea = layoutNow.presetNameLabel, authorArea = layoutNow.presetAuthorLabel;

    const auto before = drawnScreenshot (session);
    const auto loaded = [] (auto& p) { return std::abs (p["Balance"].value - 0.3f) < 0.01f; };
    clickAt (next);
    const auto slotA = waitForParams (loaded);
    ASSERT_NEAR (slotA.at ("Balance").value, 0.3f, 0.01f) << session.transcript();

    // The author line appears with the preset.
    const auto clean = screenshotOnceChanged (session, before, authorArea);
    keep (clean, "preset-loaded");
    EXPECT_TRUE (differs (before, clean, authorArea));

    // A/B to B, then Balance changes there.
    clickAt (abSwitch);
    ASSERT_TRUE (session.settle()) << session.transcript();
    // The knob widget is not on the panel yet: Balance is changed through the host meanwhile.
    ASSERT_TRUE (session.set ("Balance", "6.0")) << session.transcript();
    const auto changed = waitForParams ([&] (auto& p) { return p["Balance"].value > slotA.at ("Balance").value + 0.01f; });
    EXPECT_GT (changed.at ("Balance").value, slotA.at ("Balance").value + 0.01f) << session.transcript();

    // The preset name area changes (the "*" appears).
    const auto marked = screenshotOnceChanged (session, clean, nameArea);
    keep (marked, "knob-changed");
    EXPECT_TRUE (differs (clean, marked, nameArea));

    // Back to A: the host reads A's values again.
    clickAgain (abSwitch);
    const auto back = waitForParams ([&] (auto& p) { return std::abs (p["Balance"].value - slotA.at ("Balance").value) < 1.0e-4f; });

    for (const auto& [name, parameter] : back)
        EXPECT_NEAR (parameter.value, slotA.at (name).value, 1.0e-4f) << name;

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, LogoClickSwitchesTheUnitColour)
{
    ASSERT_TRUE (session.start()) << session.transcript();

    // The unit's face, away from the meters and lights: a band below the knobs.
    const auto layoutNow = panel();
    const auto logo = layoutNow.logoArea.getCentre();
    const auto face = layoutNow.unitBaseArea.getProportion (juce::Rectangle<float> (0.1f, 0.72f, 0.8f, 0.16f));
    const auto first = drawnScreenshot (session);
    keep (first, "unit-colour-before");

    clickAt (logo);
    juce::Image switched;
    EditorSession::waitUntil ([&]
    {
        switched = session.screenshot();
        return colourDistance (averageColour (first, face), averageColour (switched, face)) > 30;
    });
    keep (switched, "unit-colour-after");
    EXPECT_GT (colourDistance (averageColour (first, face), averageColour (switched, face)), 30);

    // A second click brings the first colour back.
    clickAgain (logo);
    juce::Image back;
    EditorSession::waitUntil ([&]
    {
        back = session.screenshot();
        return colourDistance (averageColour (first, face), averageColour (back, face)) < 15;
    });
    EXPECT_LT (colourDistance (averageColour (first, face), averageColour (back, face)), 15);
    keep (back, "unit-colour-back");

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, OneToOneLinkMovesTheOutputWithTheDraggedInput)
{
    ASSERT_TRUE (session.start()) << session.transcript();
    drawnScreenshot (session);

    // The 1:1 toggle in the footer.
    auto linked = [] (auto& p) { return p["1:1"].value > 0.5f; };
    clickAt (panel().oneToOneToggle.getCentre());
    auto now = waitForParams (linked);
    ASSERT_TRUE (linked (now)) << session.transcript();

    // The input box (at 0 dB at the top of its strip) dragged half its travel down: about 9 dB,
    // and the output follows to minus the input (normalised: one minus the input's).
    const auto strip = panel().inputControl;
    const auto box = layout.inputGainBox (session.windowArea());
    const auto inputBox = box.getCentre();
    session.drag (inputBox, inputBox.translated (0, (strip.getHeight() - box.getHeight()) / 2));
    const auto params = waitForParams ([] (auto& p)
    {
        return p["Input Gain (dB)"].value > 0.2f && std::abs (p["Input Gain (dB)"].value + p["Output Gain (dB)"].value - 1.0f) < 0.002f;
    });

    EXPECT_GT (params.at ("Input Gain (dB)").value, 0.2f) << session.transcript();
    EXPECT_NEAR (params.at ("Input Gain (dB)").value + params.at ("Output Gain (dB)").value, 1.0f, 0.002f) << session.transcript();
    keep (session.screenshot(), "one-to-one-linked");

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, SoftSatTypeButtonTakesAClickThroughItsHotSpot)
{
    ASSERT_TRUE (session.start()) << session.transcript();
    drawnScreenshot (session);

    // The "C" under the soft-saturation knob (its hot spot lies over the three letters and arrows).
    const auto typeCButton = panel().softSatTypeCButton.getCentre();
    auto typeC = [] (auto& p) { return p["Soft Sat Type"].value > 0.99f; };
    clickAt (typeCButton);
    auto now = waitForParams (typeC);
    EXPECT_TRUE (typeC (now)) << session.transcript();
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, AHostReloadWithTheEditorOpenShowsTheRestoredPresetUnmodified)
{
    ASSERT_TRUE (session.start ({ "--signal", "silence" })) << session.transcript();
    drawnScreenshot (session);
    const auto nameArea = panel().presetNameLabel;

    // Two projects as the host saved them: the fresh one, and the preset Reloaded Mix.
    const auto fresh = session.home().getChildFile ("fresh.bin"), reloaded = session.home().getChildFile ("reloaded.bin");
    juce::MemoryBlock freshChunk;
    ASSERT_TRUE (session.saveState (fresh) && fresh.loadFileAsData (freshChunk));
    const auto reloadedChunk = withPreset (freshChunk, "Reloaded Mix", 4.0);
    ASSERT_TRUE (reloaded.replaceWithData (reloadedChunk.getData(), reloadedChunk.getSize()));

    // Reloaded before the editor opens, the name reads without the mark: that is the picture to match.
    ASSERT_TRUE (session.closeEditor());
    ASSERT_TRUE (session.restoreState (reloaded)) << session.transcript();
    ASSERT_TRUE (session.openEditor()) << session.transcript();
    const auto reference = drawnScreenshot (session);
    keep (reference, "reloaded-before-opening");

    // With the editor open, the host reloads the fresh project, then the other one again.
    juce::Image now;
    const auto nameMatchesReference = [&] { now = session.screenshot(); return now.isValid() && ! differs (reference, now, nameArea); };

    ASSERT_TRUE (session.restoreState (fresh)) << session.transcript();
    ASSERT_TRUE (EditorSession::waitUntil ([&] { return ! nameMatchesReference(); })) << "the name never changed";
    ASSERT_TRUE (session.restoreState (reloaded)) << session.transcript();
    EXPECT_TRUE (EditorSession::waitUntil (nameMatchesReference)) << "the name differs from a reload before opening";
    keep (now, "reloaded-while-open");

    // It stays so once the host has been answered again (many refresh ticks later).
    EXPECT_NEAR (session.params()["Balance"].text.getFloatValue(), 4.0f, 0.01f);
    EXPECT_TRUE (nameMatchesReference()) << "the mark appeared after the reload";

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, TheMetersDriveLevelAndLimiterShowTheirTooltipsUnderThePointer)
{
    ASSERT_TRUE (session.start ({ "--signal", "silence" })) << session.transcript();
    drawnScreenshot (session);
    const auto mainPanel = panel();
    const auto strip = mainPanel.tooltipPanel;

    // The pointer rests on an area until the tooltip strip shows what is asked for. Each look waits
    // until the host has seen the pointer arrive; the pointer stirs by a pixel as a hand does, so
    // that a move a busy machine coalesced still arrives.
    const auto restOn = [&] (juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& stripIsRight)
    {
        int stir = 0;
        return EditorSession::waitUntil ([&]
        {
            session.moveTo (area.getCentreX() + (++stir & 1), area.getCentreY());
            session.settle();
            const auto picture = session.screenshot();
            return picture.isValid() && stripIsRight (picture);
        });
    };

    // Resting on the next-preset arrow, which has no tooltip, until two pictures of the strip agree
    // and, where a text was shown, that text has gone: the strip as it looks empty.
    const auto arrow = mainPanel.hotSpots[MainPanelLayout::presetNext];
    const auto restEmpty = [&] (const juce::Image* shownBefore)
    {
        juce::Image previous;
        const auto emptied = restOn (arrow, [&] (const juce::Image& picture)
        {
            const auto last = std::exchange (previous, picture);
            return last.isValid() && ! differs (last, picture, strip)
                && (shownBefore == nullptr || differs (*shownBefore, picture, strip));
        });
        return std::pair { emptied, previous };
    };

    auto [restedFirst, empty] = restEmpty (nullptr);
    ASSERT_TRUE (restedFirst);

    for (const auto [hotSpot, name] : { std::pair { MainPanelLayout::inputMeters, "input-meters" },
                                        std::pair { MainPanelLayout::outputMeters, "output-meters" },
                                        std::pair { MainPanelLayout::driveMeter, "drive-level" },
                                        std::pair { MainPanelLayout::limiter, "limiter" } })
    {
        SCOPED_TRACE (name);
        juce::Image shown;
        EXPECT_TRUE (restOn (mainPanel.hotSpots[(size_t) hotSpot], [&] (const juce::Image& picture)
        {
            shown = picture;
            return differs (empty, picture, strip);
        })) << "no tooltip";
        keep (shown, juce::String ("tooltip-") + name);

        // Back on the arrow, the text goes.
        auto [emptied, nowEmpty] = restEmpty (&shown);
        EXPECT_TRUE (emptied) << "the text stayed";
        empty = nowEmpty;
    }

    EXPECT_TRUE (session.close()) << session.transcript();
}
