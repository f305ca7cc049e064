#include "EditorLayout.h"
#include "EditorSession.h"
#include "TestEnvironment.h"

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

    /** The first picture on which the editor has drawn its art (not one flat colour). */
    juce::Image drawnScreenshot (EditorSession& session)
    {
        juce::Image picture;
        testing_support::pumpUntil ([&]
        {
            picture = session.screenshot();

            // Drawn once the top left (dark art) and the middle differ from a flat white window.
            return picture.isValid()
                && colourDistance (averageColour (picture, { 0, 0, 60, 60 }), juce::Colours::white) > 200
                && colourDistance (averageColour (picture, picture.getBounds().reduced (picture.getWidth() / 3)), juce::Colours::white) > 200;
        }, 10000);
        testing_support::pumpMessages (500);
        return session.screenshot();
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
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {});

        if (folder.isEmpty() || ! picture.isValid())
            return;

        juce::File file (juce::File (folder).getChildFile (name + ".png"));
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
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
        auto file = session.home().getChildFile ("Documents/[Orvik] Lumora/Presets/Vantrel Cut/User").getChildFile (name + ".xml");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS Author=\"" + author
                              + "\" presetName=\"" + name + "\" pluginVersion=\"1.0.1\">\n"
                              + "  <PARAM id=\"balance\" value=\"" + juce::String (balance) + "\"/>\n"
                              + "  <PARAM id=\"width\" value=\"2.0\"/>\n</lumoraAPVTS>\n");
    }

    /** A point of the panel in base units, at the window's scale. */
    juce::Point<int> at (float x, float y) const
    {
        const auto s = (float) session.windowArea().getWidth() / 810.0f;
        return { juce::roundToInt (x * s), juce::roundToInt (y * s) };
    }

    juce::Rectangle<int> area (float x, float y, float w, float h) const
    {
        const auto s = (float) session.windowArea().getWidth() / 810.0f;
        return { juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s), juce::roundToInt (h * s) };
    }

    void clickAt (juce::Point<int> p)    { session.click (p.x, p.y); }

    /** Waits until the host's parameters satisfy a condition; returns the last ones read. */
    std::map<juce::String, EditorSession::Parameter> waitForParams (const std::function<bool (std::map<juce::String, EditorSession::Parameter>&)>& condition)
    {
        std::map<juce::String, EditorSession::Parameter> now;
        // A busy machine can take seconds to handle a click.
        testing_support::pumpUntil ([&] { now = session.params(); return condition (now); }, 15000);
        return now;
    }

    EditorSession session;
};

TEST_F (MainPanelWindowTest, ABSwitchKnobAndPresetMarkThroughTheWindow)
{
    writeUserPreset ("Warm Master", "Ann Example", 3.0f);
    ASSERT_TRUE (session.start()) << session.transcript();

    // The next-preset arrow loads the only preset of the library; pressed again it loads the same
    // one, so a person whose click was lost simply presses it once more.
    const auto before = drawnScreenshot (session);
    const auto loaded = [] (auto& p) { return std::abs (p["Balance"].value - 0.3f) < 0.01f; };
    clickAt (at (497.0f, 597.75f));
    auto slotA = waitForParams (loaded);

    if (! loaded (slotA))
    {
        clickAt (at (497.0f, 597.75f));
        slotA = waitForParams (loaded);
    }

    ASSERT_NEAR (slotA.at ("Balance").value, 0.3f, 0.01f) << session.transcript();
    testing_support::pumpMessages (300);
    const auto clean = session.screenshot();
    keep (clean, "preset-loaded");

    // A/B to B, then Balance changes there.
    clickAt (at (500.0f, 13.0f));
    testing_support::pumpMessages (300);
    // The knob widget is not on the panel yet: Balance is changed through the host meanwhile.
    ASSERT_TRUE (session.set ("Balance", "6.0")) << session.transcript();
    const auto changed = waitForParams ([&] (auto& p) { return p["Balance"].value > slotA.at ("Balance").value + 0.01f; });
    EXPECT_GT (changed.at ("Balance").value, slotA.at ("Balance").value + 0.01f) << session.transcript();

    testing_support::pumpMessages (300);
    const auto marked = session.screenshot();
    keep (marked, "knob-changed");

    // The preset name area changed (the "*" appeared); the author line is there in both.
    const auto nameArea = area (327.5f, 587.75f, 155.25f, 21.5f);
    const auto authorArea = area (337.75f, 605.75f, 134.5f, 15.0f);
    EXPECT_TRUE (differs (clean, marked, nameArea));
    EXPECT_TRUE (differs (before, clean, authorArea));

    // Back to A: the host reads A's values again. (A second press at the same place right after
    // the first is not seen by the window, so the pointer visits an empty spot first.)
    clickAt (at (60.0f, 600.0f));
    testing_support::pumpMessages (500);
    clickAt (at (500.0f, 13.0f));
    const auto back = waitForParams ([&] (auto& p) { return std::abs (p["Balance"].value - slotA.at ("Balance").value) < 1.0e-4f; });

    for (const auto& [name, parameter] : back)
        EXPECT_NEAR (parameter.value, slotA.at (name).value, 1.0e-4f) << name;

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, LogoClickSwitchesTheUnitColour)
{
    ASSERT_TRUE (session.start()) << session.transcript();

    // The unit's face, away from the meters and lights.
    const auto face = area (170.0f, 440.0f, 470.0f, 60.0f);
    const auto first = drawnScreenshot (session);
    keep (first, "unit-colour-before");

    clickAt (at (405.0f, 346.0f));
    juce::Image switched;
    testing_support::pumpUntil ([&]
    {
        switched = session.screenshot();
        return colourDistance (averageColour (first, face), averageColour (switched, face)) > 30;
    }, 5000);
    keep (switched, "unit-colour-after");
    EXPECT_GT (colourDistance (averageColour (first, face), averageColour (switched, face)), 30);

    // A second click brings the first colour back (after a press on an empty spot, as above).
    clickAt (at (60.0f, 600.0f));
    testing_support::pumpMessages (500);
    clickAt (at (405.0f, 346.0f));
    juce::Image back;
    testing_support::pumpUntil ([&]
    {
        back = session.screenshot();
        return colourDistance (averageColour (first, face), averageColour (back, face)) < 15;
    }, 5000);
    EXPECT_LT (colourDistance (averageColour (first, face), averageColour (back, face)), 15);
    keep (back, "unit-colour-back");

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, OneToOneLinkMovesTheOutputWithTheDraggedInput)
{
    ASSERT_TRUE (session.start()) << session.transcript();
    drawnScreenshot (session);

    // The 1:1 toggle in the footer; a click the window missed is tried once more.
    const auto toggle = at (456.0f, 651.0f);
    auto linked = [] (auto& p) { return p["1:1"].value > 0.5f; };
    clickAt (toggle);

    if (auto now = waitForParams (linked); ! linked (now))
    {
        clickAt (at (60.0f, 600.0f));
        testing_support::pumpMessages (300);
        clickAt (toggle);
    }

    auto now = waitForParams (linked);
    ASSERT_TRUE (linked (now)) << session.transcript();

    // The input box (at 0 dB at the top of its strip) dragged half its travel down: about 9 dB,
    // and the output follows to minus the input (normalised: one minus the input's).
    const auto inputBox = at (78.0f, 159.0f);
    session.drag (inputBox, inputBox.translated (0, at (0.0f, 186.0f).y));
    const auto params = waitForParams ([] (auto& p)
    {
        return p["Input Gain (dB)"].value > 0.2f && std::abs (p["Input Gain (dB)"].value + p["Output Gain (dB)"].value - 1.0f) < 0.002f;
    });

    EXPECT_GT (params.at ("Input Gain (dB)").value, 0.2f) << session.transcript();
    EXPECT_NEAR (params.at ("Input Gain (dB)").value + params.at ("Output Gain (dB)").value, 1.0f, 0.002f) << session.transcript();
    testing_support::pumpMessages (300);
    keep (session.screenshot(), "one-to-one-linked");

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, SoftSatTypeButtonTakesAClickThroughItsHotSpot)
{
    ASSERT_TRUE (session.start()) << session.transcript();
    drawnScreenshot (session);

    // The "C" under the soft-saturation knob (its hot spot lies over the three letters and arrows).
    auto typeC = [] (auto& p) { return p["Soft Sat Type"].value > 0.99f; };
    clickAt (at (341.0f, 525.0f));

    if (auto now = waitForParams (typeC); ! typeC (now))
    {
        clickAt (at (60.0f, 600.0f));
        testing_support::pumpMessages (300);
        clickAt (at (341.0f, 525.0f));
    }

    auto now = waitForParams (typeC);
    EXPECT_TRUE (typeC (now)) << session.transcript();
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (MainPanelWindowTest, AHostReloadWithTheEditorOpenShowsTheRestoredPresetUnmodified)
{
    ASSERT_TRUE (session.start ({ "--signal", "silence" })) << session.transcript();
    drawnScreenshot (session);
    const auto nameArea = EditorLayout::mainPanel (session.windowArea()).presetNameLabel;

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
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! nameMatchesReference(); }, 15000)) << "the name never changed";
    ASSERT_TRUE (session.restoreState (reloaded)) << session.transcript();
    EXPECT_TRUE (testing_support::pumpUntil (nameMatchesReference, 15000)) << "the name differs from a reload before opening";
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
    const auto layout = EditorLayout::mainPanel (session.windowArea());
    const auto strip = layout.tooltipPanel;

    // The pointer rests on an area until the tooltip strip shows what is asked for, stirring by a
    // pixel as a hand does (a pointer held perfectly still can leave its last event waiting).
    const auto restOn = [&] (juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& stripIsRight)
    {
        int stir = 0;
        return testing_support::pumpUntil ([&]
        {
            session.moveTo (area.getCentreX() + (++stir & 1), area.getCentreY());
            const auto picture = session.screenshot();
            return picture.isValid() && stripIsRight (picture);
        }, 15000);
    };

    // Resting on the next-preset arrow, which has no tooltip: the strip as it looks empty, once
    // two pictures agree (a text shown before fades out).
    const auto arrow = layout.hotSpots[MainPanelLayout::presetNext];
    juce::Image empty;
    ASSERT_TRUE (restOn (arrow, [&] (const juce::Image& picture)
    {
        const auto previous = std::exchange (empty, picture);
        return previous.isValid() && ! differs (previous, empty, strip);
    }));

    for (const auto [hotSpot, name] : { std::pair { MainPanelLayout::inputMeters, "input-meters" },
                                        std::pair { MainPanelLayout::outputMeters, "output-meters" },
                                        std::pair { MainPanelLayout::driveMeter, "drive-level" },
                                        std::pair { MainPanelLayout::limiter, "limiter" } })
    {
        SCOPED_TRACE (name);
        juce::Image shown;
        EXPECT_TRUE (restOn (layout.hotSpots[(size_t) hotSpot], [&] (const juce::Image& picture)
        {
            shown = picture;
            return differs (empty, picture, strip);
        })) << "no tooltip";
        keep (shown, juce::String ("tooltip-") + name);

        // Back on the arrow, the text goes.
        EXPECT_TRUE (restOn (arrow, [&] (const juce::Image& picture) { return ! differs (empty, picture, strip); }));
    }

    EXPECT_TRUE (session.close()) << session.transcript();
}
