/*
 * Tests for the settings panel: each row is checked against the settings file on disk, against the
 * callbacks the panel raises, and against its layout at several sizes. Every test builds a
 * processor and a `settingsComponent` over it, then compares the toggle states, collected into a
 * `Shown`, with what the case expects. Values go into the file either verbatim through
 * `writeSettings` or by clicking rows, and they are read back raw through `valueOnDisk`. One
 * shared processor lives for the whole suite, while each test's own processors come and go.
 * Showing the panel re-reads the file, so several tests check that showing it neither fires
 * callbacks nor drops unsaved changes.
 */
#include "ComponentTestSupport.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

using testing_support::click;

namespace
{
    // The tables use this shorthand both to build the disk text they expect and to turn the disk
    // text back, so the checks rely on scrambling being its own inverse.
    juce::String scrambled (const juce::String& text)   { return scrambleSettingString (text); }

    /** What a row of the panel shows, in screen order. */
    struct Shown
    {
        // One flag per row in screen order, so a single `EXPECT_EQ` compares a whole panel.
        bool shareUsage, maxOversamplingOffline, slowDownLights, stopAnimation, hideDriveLevel;

        bool operator== (const Shown& o) const
        {
            return shareUsage == o.shareUsage && maxOversamplingOffline == o.maxOversamplingOffline
                && slowDownLights == o.slowDownLights && stopAnimation == o.stopAnimation && hideDriveLevel == o.hideDriveLevel;
        }
    };

    // Lets googletest print a readable row-by-row difference when two `Shown` values differ.
    std::ostream& operator<< (std::ostream& s, const Shown& v)
    {
        return s << "share " << v.shareUsage << ", offline " << v.maxOversamplingOffline << ", slow " << v.slowDownLights
                 << ", stop " << v.stopAnimation << ", hide " << v.hideDriveLevel;
    }

    // Reads only the toggle states; the panel's `is...On` getters are checked separately because
    // they can differ from the rows.
    Shown shownBy (const settingsComponent& panel)
    {
        return { panel.shareUsageToggle.getToggleState(), panel.maxOversamplingOfflineToggle.getToggleState(),
                 panel.slowDownLightsToggle.getToggleState(), panel.stopAnimationToggle.getToggleState(),
                 panel.hideDriveLevelToggle.getToggleState() };
    }

}

class SettingsPanelTest : public MessageLoopTest
{
protected:
    // Keeps the shared art decoded between the tests' own processors.
    static void SetUpTestSuite()    { artKeeper = new CorvaneAudioProcessor(); }
    // Runs once after the last test of the suite, so the shared instance outlives every processor
    // the tests create.
    static void TearDownTestSuite() { delete artKeeper; artKeeper = nullptr; }

    // This is the file the processor's store writes, so the tests can inspect what a click saved.
    juce::File settingsFile() const
    {
        return home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
    }

    // Writes the `PROPERTIES`/`VALUE` layout with each value copied verbatim, so scrambled,
    // odd-case or padded values reach the disk exactly as given.
    void writeSettings (const juce::StringPairArray& values) const
    {
        juce::XmlElement xml ("PROPERTIES");

        for (auto& key : values.getAllKeys())
        {
            auto* e = xml.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", values[key]);
        }

        // A case may run in a home where the folder does not exist yet.
        settingsFile().getParentDirectory().createDirectory();
        // Inside a void helper a failed `ASSERT` returns only from the helper; the calling test
        // carries on.
        ASSERT_TRUE (xml.writeTo (settingsFile()));
    }

    /** A key's value as it stands on disk. */
    juce::String valueOnDisk (const juce::String& key) const
    {
        return testing_support::settingOnDisk (settingsFile(), key);
    }

    static inline CorvaneAudioProcessor* artKeeper = nullptr;
};

TEST_F (SettingsPanelTest, RowsShowOnlyWhatTheFileStoresExactly)
{
    struct Case
    {
        const char* name;
        // Key/value pairs written verbatim; an empty list means no file exists at all.
        std::vector<std::pair<const char*, juce::String>> stored;
        // Given to both the processor and the panel, because the offline row never takes its value
        // from the file.
        bool processorOfflineFlag;
        Shown expected;
    };

    // Consent shows on only for exactly scrambled "true", and plain rows only for exactly "true".
    // The stop-animation row is the inverse of the stored video flag, so the video runs only when
    // that key is absent or holds exactly scrambled "true". Scrambled "false", plain "true" and
    // scrambled "on" all turn the stop row on.
    const Case cases[] = {
        { "empty file", {}, false, { false, false, false, false, false } },
        { "offline row follows the processor, never the file", { { "maxOversamplingOfflineOn", "false" } }, true, { false, true, false, false, false } },
        { "offline row ignores a stored on", { { "maxOversamplingOfflineOn", "true" } }, false, { false, false, false, false, false } },
        { "every row on", { { "userHasOptedIn", scrambled ("true") }, { "slowDownLightsOn", "true" },
                            { "backgroundVideoOn", scrambled ("false") }, { "hideDriveLevelOn", "true" } },
          false, { true, false, true, true, true } },
        { "consent in plain text", { { "userHasOptedIn", "true" } }, false, { false, false, false, false, false } },
        { "consent in another case", { { "userHasOptedIn", scrambled ("True") } }, false, { false, false, false, false, false } },
        { "\"True\" is off", { { "slowDownLightsOn", "True" }, { "hideDriveLevelOn", "TRUE" } }, false, { false, false, false, false, false } },
        { "blanks around true", { { "slowDownLightsOn", " true" }, { "hideDriveLevelOn", "true " } }, false, { false, false, false, false, false } },
        { "animation stored as true runs", { { "backgroundVideoOn", scrambled ("true") } }, false, { false, false, false, false, false } },
        { "animation stored in plain text stops", { { "backgroundVideoOn", "true" } }, false, { false, false, false, true, false } },
        { "other values", { { "userHasOptedIn", scrambled ("yes") }, { "backgroundVideoOn", scrambled ("on") },
                            { "slowDownLightsOn", "1" } }, false, { false, false, false, true, false } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleting the file first keeps one case's values from leaking into the next.
        settingsFile().deleteFile();
        juce::StringPairArray values;

        for (auto& [key, value] : c.stored)
            values.set (key, value);

        if (! c.stored.empty())
            writeSettings (values);

        CorvaneAudioProcessor processor;
        processor.maxOversamplingOfflineOn = c.processorOfflineFlag;
        settingsComponent panel (processor);
        panel.setMaxOversamplingOfflineOn (c.processorOfflineFlag);

        EXPECT_EQ (shownBy (panel), c.expected);
        // The getter reports the video, the opposite of what the stop row shows.
        EXPECT_EQ (panel.isBackgroundVideoOn(), ! c.expected.stopAnimation);
        EXPECT_EQ (panel.isSlowDownLightsOn(), c.expected.slowDownLights);
        EXPECT_EQ (panel.isHideDriveLevelOn(), c.expected.hideDriveLevel);

        // Showing the panel reads the same file the same way, and calls nobody back.
        int callbacks = 0;
        // The chained assignment gives all five callbacks the same counting lambda.
        panel.onShareUsageDataChanged = panel.onSlowDownLightsChanged = panel.onHideDriveLevelChanged
            = panel.onMaxOversamplingOfflineChanged = panel.onStopAnimationChanged = [&] (bool) { ++callbacks; };
        // Showing the panel re-reads the file; it must land on the same rows without raising any
        // callback.
        panel.setVisible (true);
        EXPECT_EQ (shownBy (panel), c.expected);
        EXPECT_EQ (callbacks, 0);
    }
}

TEST_F (SettingsPanelTest, EachRowStoresItsValueAtOnceAndCallsBack)
{
    CorvaneAudioProcessor processor;
    settingsComponent panel (processor);

    // The references bind to the panel's own members, so assigning `callback` replaces the panel's
    // handler.
    struct Row
    {
        ToggleButton& toggle;
        std::function<void (bool)>& callback;
        const char* key;
        bool scrambledValue;
        bool inverted;     // the stored value and the callback's argument are the inverse of the toggle
    };

    const Row rows[] = {
        { panel.shareUsageToggle, panel.onShareUsageDataChanged, "userHasOptedIn", true, false },
        { panel.maxOversamplingOfflineToggle, panel.onMaxOversamplingOfflineChanged, "maxOversamplingOfflineOn", false, false },
        { panel.slowDownLightsToggle, panel.onSlowDownLightsChanged, "slowDownLightsOn", false, false },
        { panel.stopAnimationToggle, panel.onStopAnimationChanged, "backgroundVideoOn", true, true },
        { panel.hideDriveLevelToggle, panel.onHideDriveLevelChanged, "hideDriveLevelOn", false, false },
    };

    juce::Array<bool> calls;

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        calls.clear();
        // `calls` is cleared for each row, so its size counts this row's clicks only.
        row.callback = [&] (bool value) { calls.add (value); };

        // Assumes every row starts off, so the first click turns it on and the second turns it
        // off.
        for (const bool expectOn : { true, false })
        {
            ASSERT_TRUE (click (row.toggle));
            ASSERT_EQ (row.toggle.getToggleState(), expectOn);

            // For example, turning the stop row on stores scrambled "false" and calls back with
            // false.
            const auto stored = row.inverted ? ! expectOn : expectOn;
            const juce::String text (stored ? "true" : "false");
            // The value is read straight from disk, so a save that waited for the store's delay
            // would fail here.
            EXPECT_EQ (valueOnDisk (row.key), row.scrambledValue ? scrambled (text) : text) << "saved at once, not after the delay";
            ASSERT_EQ (calls.size(), expectOn ? 1 : 2);
            EXPECT_EQ (calls.getLast(), stored);
        }
    }

    // The store's own reader agrees with the panel about the consent.
    ASSERT_TRUE (click (panel.shareUsageToggle));
    // Unscrambling the disk value must give plain "true" after the click turns consent back on.
    EXPECT_EQ (scrambled (valueOnDisk ("userHasOptedIn")), "true");

    // Closing asks the main panel; without a callback it does nothing.
    ASSERT_TRUE (click (panel.closeButton));
    // The click before this one had no handler set and must do nothing.
    int closes = 0;
    panel.onSettingsClosed = [&] { ++closes; };
    ASSERT_TRUE (click (panel.closeButton));
    EXPECT_EQ (closes, 1);
}

TEST_F (SettingsPanelTest, ConsentTravelsBetweenInstancesAndIsNeverWrittenBackStale)
{
    // Both processors share the one settings file in the test home.
    CorvaneAudioProcessor first, second;
    settingsComponent firstPanel (first), secondPanel (second);
    ASSERT_FALSE (secondPanel.shareUsageToggle.getToggleState());

    int secondCallbacks = 0;
    secondPanel.onShareUsageDataChanged = [&] (bool) { ++secondCallbacks; };

    // A change of this instance still waiting for its delayed save: showing the panel keeps it.
    second.analytics.getSettings()->setValue ("pluginSizeScaler", "1.5");

    // The first instance opts in and turns the lights row on, saving both at once.
    firstPanel.setVisible (true);
    ASSERT_TRUE (click (firstPanel.shareUsageToggle));
    ASSERT_TRUE (click (firstPanel.slowDownLightsToggle));
    ASSERT_EQ (scrambled (valueOnDisk ("userHasOptedIn")), "true");

    // The other instance shows what the first one saved, without calling back.
    secondPanel.setVisible (true);
    EXPECT_TRUE (secondPanel.shareUsageToggle.getToggleState());
    EXPECT_TRUE (secondPanel.slowDownLightsToggle.getToggleState());
    EXPECT_EQ (secondCallbacks, 0);
    EXPECT_EQ (second.analytics.getSettings()->getValue ("pluginSizeScaler"), "1.5") << "the reload dropped an unsaved change";

    // The first opts out while the second is open; the second's next save keeps the opt-out.
    ASSERT_TRUE (click (firstPanel.shareUsageToggle));
    // The second instance saves while still showing the old consent; the file must keep the
    // first's opt-out and the value it set earlier.
    ASSERT_TRUE (click (secondPanel.hideDriveLevelToggle));
    EXPECT_EQ (scrambled (valueOnDisk ("userHasOptedIn")), "false");
    EXPECT_EQ (valueOnDisk ("hideDriveLevelOn"), "true");
    EXPECT_EQ (valueOnDisk ("pluginSizeScaler"), "1.5");

    // Only showing again brings the opt-out into the second panel's row.
    EXPECT_TRUE (secondPanel.shareUsageToggle.getToggleState());
    // Rows are refreshed only on request or when the panel is shown, never on another instance's
    // save.
    secondPanel.refreshShareUsageToggle();
    EXPECT_FALSE (secondPanel.shareUsageToggle.getToggleState());
    EXPECT_EQ (secondCallbacks, 0);
}

TEST_F (SettingsPanelTest, ShowingReadsTheFileOnlyThroughTheSafeReader)
{
    CorvaneAudioProcessor processor;
    settingsComponent panel (processor);

    // A file that names another file: JUCE's own reload would read the entity in.
    const auto secret = home.folder().getChildFile ("secret.txt");
    // The panel would read this text as "true" if the entity were resolved.
    secret.replaceWithText ("true");
    // The declaration points an external entity at that file and uses it as the lights value.
    ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY e SYSTEM \""
                                                 + secret.getFullPathName() + "\">]>\n"
                                                 "<PROPERTIES><VALUE name=\"slowDownLightsOn\" val=\"&e;\"/></PROPERTIES>\n"));
    panel.setVisible (true);
    // The row stays off, which shows the entity was not read in.
    EXPECT_FALSE (panel.slowDownLightsToggle.getToggleState());
}

TEST_F (SettingsPanelTest, WithoutAStoreTheRowsStillToggleAndCallBack)
{
    // Without a store the panel has nothing to read or save; the rows must still work in memory.
    const testing_support::ScopedHomeWithoutASettingsStore withoutAStore (home.folder());

    CorvaneAudioProcessor processor;
    ASSERT_EQ (processor.analytics.getSettings(), nullptr);

    settingsComponent panel (processor);
    EXPECT_EQ (shownBy (panel), (Shown { false, false, false, false, false }));

    juce::Array<bool> calls;
    panel.onSlowDownLightsChanged = panel.onShareUsageDataChanged = panel.onStopAnimationChanged = [&] (bool v) { calls.add (v); };

    ASSERT_TRUE (click (panel.slowDownLightsToggle));
    ASSERT_TRUE (click (panel.shareUsageToggle));
    ASSERT_TRUE (click (panel.stopAnimationToggle));
    // Lights and sharing call back true; the stop row calls back false, because its argument is
    // inverted.
    EXPECT_EQ (calls, juce::Array<bool> ({ true, true, false }));

    // Showing keeps what the rows show: there is nothing newer to read.
    panel.setVisible (true);
    // With no file to read, showing keeps the three clicked rows as they were.
    EXPECT_EQ (shownBy (panel), (Shown { true, false, true, true, false }));
    panel.refreshShareUsageToggle();
    // The stop row is on, so the video reads as off.
    EXPECT_FALSE (panel.isBackgroundVideoOn());
}

TEST_F (SettingsPanelTest, LayoutFollowsThePanelSize)
{
    CorvaneAudioProcessor processor;
    settingsComponent panel (processor);

    struct Case { int width, height; float scale; juce::Rectangle<int> firstRow, lastRow, tooltip, close; };

    // The width relative to 810 decides the layout: at 486 (0.6 of 810) the close button moves
    // from 750, 15, 45, 45 to 450, 9, 27, 27.
    const Case cases[] = {
        { 810, 670, 1.0f, { 56, 133, 698, 28 }, { 56, 325, 698, 28 }, { 125, 525, 560, 60 }, { 750, 15, 45, 45 } },
        { 1620, 1340, 2.0f, { 112, 261, 1396, 56 }, { 112, 645, 1396, 56 }, { 250, 1050, 1120, 120 }, { 1500, 30, 90, 90 } },
        { 486, 402, 0.6f, { 33, 82, 420, 16 }, { 33, 197, 420, 16 }, { 75, 315, 336, 36 }, { 450, 9, 27, 27 } },
        // A scale that disagrees with the size: the size decides.
        { 810, 670, 2.0f, { 56, 133, 698, 28 }, { 56, 325, 698, 28 }, { 125, 525, 560, 60 }, { 750, 15, 45, 45 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        panel.setBounds (0, 0, c.width, c.height);
        // The scale is set after the bounds; the fourth case shows that a disagreeing scale
        // changes nothing.
        panel.setScale (c.scale);

        EXPECT_EQ (panel.shareUsageToggle.getBounds(), c.firstRow);
        EXPECT_EQ (panel.hideDriveLevelToggle.getBounds(), c.lastRow);
        EXPECT_EQ (panel.tooltipManager.getBounds(), c.tooltip);
        EXPECT_EQ (panel.closeButton.getBounds(), c.close);
        // The padding is a third of the button width, for example 15 for a 45-pixel button.
        EXPECT_EQ (panel.closeButton.padding, c.close.getWidth() / 3);
        // The text is 17 points at width 810 and scales with the width, for example 10.2 at 486.
        EXPECT_NEAR (panel.hideDriveLevelToggle.font.getHeightInPoints(), 17.0f * (float) c.width / 810.0f, 0.01f);
    }
}
