/*
 * Draws the settings sheet and keeps its five on/off rows in step with the settings file. A static
 * table ties each row's toggle, stored bool, callback and file key together through member
 * pointers, so a single loop serves every row. The constructor and each show read the stored
 * values into the bools and set the toggles from them without notification. A click turns the
 * toggle back into the stored sense, writes it to the file at once and then calls the row's
 * callback. resized places the rows in screen order through SheetLayout, which other code also
 * asks to find these controls.
 */
#include "SettingsComponent.h"
#include "SheetLayout.h"
#include "controls/UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/SettingsFile.h"

namespace
{
    const juce::Colour dimGrey (144, 144, 144);
    constexpr float kerning = -0.005f;

    // Truncates toward zero, the same rounding SheetLayout uses, so sizes computed here line up
    // with its rectangles.
    int t (float v)     { return (int) v; }
}

/** One on/off row. The row's bool holds the stored sense, which for the animation row is the
    inverse of its toggle ("Stop" on means the animation does not run). */
struct settingsComponent::Row
{
    ToggleButton settingsComponent::* toggle;
    bool settingsComponent::* value;
    std::function<void (bool)> settingsComponent::* callback;
    const char* text;
    const char* tooltipId;
    const char* key;
    // For a scrambled row, the stored text passes through scrambleSettingString both when it is
    // written and when it is read.
    bool scrambled;
    bool invertedToggle;
    bool followsProcessorFlag;    // shown from the processor's flag, never read back from the file

    // Inverting twice gives back the original value, so this one function maps stored value to
    // toggle state and also toggle state back to stored value, as rowClicked does.
    bool toggleStateFor (bool storedValue) const    { return invertedToggle ? ! storedValue : storedValue; }
};

using S = settingsComponent;

// In member order.
const settingsComponent::Row settingsComponent::rows[numRows] = {
    { &S::stopAnimationToggle, &S::backgroundVideoOn, &S::onStopAnimationChanged, "Stop Vantrel Animation",
      "settingsStopVantrelAnimation", "backgroundVideoOn", true, true, false },
    { &S::shareUsageToggle, &S::shareUsageDataOn, &S::onShareUsageDataChanged, "Share Usage Data",
      "settingsShareUsageData", "userHasOptedIn", true, false, false },
    { &S::slowDownLightsToggle, &S::slowDownLightsOn, &S::onSlowDownLightsChanged, "Slow Down Lights",
      "settingsSlowDownLights", "slowDownLightsOn", false, false, false },
    { &S::maxOversamplingOfflineToggle, &S::maxOversamplingOfflineOn, &S::onMaxOversamplingOfflineChanged,
      "Use Maximum Oversampling Offline", "settingsMaxOversamplingOffline", "maxOversamplingOfflineOn", false, false, true },
    { &S::hideDriveLevelToggle, &S::hideDriveLevelOn, &S::onHideDriveLevelChanged, "Hide Drive Level",
      "settingsHideDriveLevel", "hideDriveLevelOn", false, false, false },
};

namespace
{
    // Indices into the rows, top to bottom on screen.
    constexpr int screenOrder[] = { 1, 3, 2, 0, 4 };
}

//==============================================================================
settingsComponent::settingsComponent (CorvaneAudioProcessor& p)
    : processor (p),
      settings (p.analytics.getSettings()),
      rowTypeface (UiFonts::makeTypeface ("InterTightLight_ttf")),
      titleTypeface (UiFonts::makeTypeface ("InterTightSemiBold_ttf"))
{
    // The bools must hold the stored values before the loop below copies them into the toggles.
    readStoredRows();

    for (auto& row : rows)
    {
        auto& toggle = this->*row.toggle;
        toggle.setButtonText (row.text);
        // Without notification, setting up the toggles neither writes the file nor fires a
        // callback.
        toggle.setToggleState (row.toggleStateFor (this->*row.value), juce::dontSendNotification);
        toggle.onColour = juce::Colours::white;
        toggle.offColour = dimGrey;
        toggle.font = UiFonts::makeFont (rowTypeface, 17.0f, kerning);
        toggle.showStateText = true;
        addAndMakeVisible (toggle);
        // Capturing the row by reference works because rows is a static table that outlives every
        // component.
        toggle.onClick = [this, &row] { rowClicked (row); };
    }

    addAndMakeVisible (tooltipManager);

    for (auto& row : rows)
    {
        auto& toggle = this->*row.toggle;
        toggle.tooltipId = row.tooltipId;
        // The tooltip id comes from the toggle that asks, so one lambda serves every row.
        toggle.onTooltip = [this] (bool show, const juce::String& tooltipId, int mode)
        {
            if (show)
                tooltipManager.showTooltip (tooltipId, mode);
            else
                tooltipManager.hideTooltip (tooltipId);
        };
    }

    closeButton.setSymbol (PaddedImageButton::getExitSymbol());
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
}

settingsComponent::~settingsComponent() = default;

//==============================================================================
void settingsComponent::setScale (float newScale)
{
    // When the scale is exactly equal, relayout and repaint are skipped.
    if (newScale == scale)
        return;

    scale = newScale;
    resized();
    repaint();
}

// Updates the row from the processor's side: it neither writes the file nor calls
// onMaxOversamplingOfflineChanged.
void settingsComponent::setMaxOversamplingOfflineOn (bool isOn)
{
    maxOversamplingOfflineOn = isOn;
    maxOversamplingOfflineToggle.setToggleState (isOn, juce::dontSendNotification);
}

void settingsComponent::refreshShareUsageToggle()
{
    // The consent is shared by every instance: take it as it stands on disk.
    if (settings != nullptr)
        settings->readSharedValue ("userHasOptedIn");

    // Only an exact "true" after scrambleSettingString turns sharing on; any other text, including
    // a missing key, leaves it off.
    shareUsageDataOn = scrambleSettingString (readSetting ("userHasOptedIn", {})) == "true";
    shareUsageToggle.setToggleState (shareUsageDataOn, juce::dontSendNotification);
}

juce::String settingsComponent::readSetting (const juce::String& key, const juce::String& defaultValue) const
{
    // When there is no store, every read gives the default.
    return settings != nullptr ? settings->getValue (key, defaultValue) : defaultValue;
}

void settingsComponent::readStoredRows()
{
    // Without a store the rows keep what they show: there is nothing newer to read.
    for (auto& row : rows)
    {
        // This row is always taken from the processor, even though rowClicked still writes its key
        // to the file.
        if (row.followsProcessorFlag)
        {
            this->*row.value = processor.maxOversamplingOfflineOn.load();
        }
        else if (settings != nullptr)
        {
            auto text = readSetting (row.key, {});

            if (row.scrambled)
                text = scrambleSettingString (text);

            // Only an exact "true" is on; for the animation a missing value means it runs.
            this->*row.value = text == "true" || (row.invertedToggle && text.isEmpty());
        }
    }
}

// With no store, clicks still update the bools and fire callbacks; only the writing is skipped.
void settingsComponent::writeSetting (const juce::String& key, const juce::String& value)
{
    if (settings == nullptr)
        return;

    // Written onto the file as it stands now, so another instance's changes stay.
    settings->writeSharedValue (key, value);
}

void settingsComponent::rowClicked (const Row& row)
{
    // The toggle's state is converted back to the stored sense. For the animation row, "Stop" on
    // gives backgroundVideoOn false.
    const auto storedValue = row.toggleStateFor ((this->*row.toggle).getToggleState());
    this->*row.value = storedValue;

    const juce::String text (storedValue ? "true" : "false");
    // The file is written before the callback runs. The scrambled rows store the scrambled form of
    // "true" or "false".
    writeSetting (row.key, row.scrambled ? scrambleSettingString (text) : text);

    // A row whose callback is unset is stored but reports to nobody.
    if (auto& callback = this->*row.callback)
        callback (storedValue);
}

//==============================================================================
void settingsComponent::visibilityChanged()
{
    if (isVisible())
    {
        // The file is reloaded first, so readStoredRows below sees values saved by other
        // instances.
        if (settings != nullptr)
            settings->reloadFromDisk();

        repaint();
        readStoredRows();

        // Without notification, a show only displays the reloaded values and writes nothing back.
        for (auto& row : rows)
            (this->*row.toggle).setToggleState (row.toggleStateFor (this->*row.value), juce::dontSendNotification);
    }

    // Any open tooltip is dismissed on hide as well as on show.
    tooltipManager.dismiss();
}

void settingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton && onSettingsClosed)
        onSettingsClosed();
}

//==============================================================================
void settingsComponent::resized()
{
    const auto width = getWidth(), height = getHeight();
    // Example: a 1620 x 670 sheet gives u = min(2.0, 1.0) = 1.0, so the smaller ratio keeps
    // everything inside the sheet.
    const auto u = SheetLayout::settingsUnit (width, height);

    for (auto& row : rows)
    {
        auto& toggle = this->*row.toggle;
        toggle.setScale (u);
        toggle.font = UiFonts::makeFont (rowTypeface, 17.0f * u, kerning);
    }

    // i is the position on screen; screenOrder picks the row for it. Position 0 holds rows[1], the
    // share usage row.
    for (int i = 0; i < 5; ++i)
        (this->*rows[screenOrder[i]].toggle).setBounds (SheetLayout::settingsRow (i, width, height));

    const auto tipWidth = t (560.0f * u), tipHeight = t (60.0f * u);
    // The tooltip is centred and sits above the bottom margin. At u = 1 and a height of 670, its
    // top is 670 - 25 - 60 - 60 = 525.
    tooltipManager.setBounds ((width - tipWidth) / 2, height - t (25.0f * u) - 2 * t (30.0f * u) - tipHeight, tipWidth, tipHeight);
    tooltipManager.setScale (u);
    const juce::Rectangle<float> tipArea (0.0f, 0.0f, (float) tipWidth, (float) tipHeight);
    // The areas are in the tooltip's own coordinates, so both start at the origin.
    tooltipManager.setAreas (tipArea, tipArea);

    const auto closeBounds = SheetLayout::settingsCloseButton (width, height);
    closeButton.setBoundsWithSymbolInset (closeBounds);
}

void settingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.99f));

    const auto width = getWidth();
    const auto u = SheetLayout::settingsUnit (width, getHeight());
    const auto titleWidth = t (215.0f * u);

    g.setFont (UiFonts::makeFont (titleTypeface, 20.0f * u, kerning));
    g.setColour (dimGrey);
    // At u = 1 on an 810-wide sheet, the title box starts at x (810 - 215) / 2 = 297 and y
    // t(89.75) = 89.
    g.drawText ("Settings", (width - titleWidth) / 2, t (36.0f * u + 53.75f * u), titleWidth, t (28.0f * u),
                juce::Justification::centred, true);
}
