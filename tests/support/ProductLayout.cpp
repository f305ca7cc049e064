/*
 * Builds throwaway copies of the product's own components on one shared processor, sizes them as
 * the editor or preset window would at the test's scale, and reads back where their parts land.
 * Each method makes a fresh component, gives it a scale and a size, and maps a part's bounds into
 * that component's coordinates, so nothing is kept between calls but the processor. The main
 * panel's layout is taken from MainPanelLayout::compute directly, fed the processor's images. The
 * processor is made once in the constructor and outlives every component built on it, since each
 * of those is a local or is handed back to the caller.
 */
#include "ProductLayout.h"

#include "controls/MovingParameterLumora.h"
#include "panels/AssistantComponent.h"
#include "panels/MessageDialogs.h"
#include "panels/PresetItemLabel.h"
#include "panels/PresetManagerComponentLumora.h"
#include "panels/PresetNameDialog.h"
#include "panels/PanelGeometry.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    juce::Point<int> centreIn (const juce::Component& window, const juce::Component& part)
    {
        return window.getLocalArea (&part, part.getLocalBounds()).getCentre();
    }
}

ProductLayout::ProductLayout() : processor (std::make_unique<CorvaneAudioProcessor>())
{
    // Runs once, before any method reads the processor's images for a layout.
    processor->setUnitImageSet (false);
}

ProductLayout::~ProductLayout() = default;

MainPanelLayout ProductLayout::mainPanel (juce::Rectangle<int> editorWindow) const
{
    // The editor's design width is 810, so the scale is the window's width over it: a window 1215
    // wide gives 1.5.
    const auto scale = (float) editorWindow.getWidth() / 810.0f;
    return MainPanelLayout::compute (scale, editorWindow.getWidth(), editorWindow.getHeight(),
                                     { processor->guiImages, processor->unitBase, processor->unitBaseAlt });
}

juce::Rectangle<int> ProductLayout::inputGainBox (juce::Rectangle<int> editorWindow) const
{
    const auto strip = mainPanel (editorWindow).inputControl;
    // A stand-alone control, given the strip's scale and bounds, lays out its value box as the
    // editor's would; the box's bounds are relative to the control, so the strip's position is
    // added to place it in the window.
    MovingParameterLumora input { "Input", 0.0, 18.0, 0.0, 18.0, true };
    input.setScale ((float) editorWindow.getWidth() / 810.0f);
    input.setBounds (strip);
    return input.valueBox.getBounds() + strip.getPosition();
}

namespace
{
    /** A sheet of the main panel, laid out over the whole editor window as the editor does. */
    template <typename Panel>
    std::unique_ptr<Panel> sheetOver (juce::Rectangle<int> editorWindow, CorvaneAudioProcessor& processor)
    {
        auto panel = std::make_unique<Panel> (processor);
        panel->setScale ((float) editorWindow.getWidth() / 810.0f);
        // The sheet covers the whole window from 0,0, so its components' bounds are already in
        // window coordinates.
        panel->setBounds (editorWindow.withZeroOrigin());
        return panel;
    }
}

std::unique_ptr<settingsComponent> ProductLayout::settingsPanel (juce::Rectangle<int> editorWindow) const
{
    return sheetOver<settingsComponent> (editorWindow, *processor);
}

std::unique_ptr<AssistantComponent> ProductLayout::assistantPanel (juce::Rectangle<int> editorWindow) const
{
    return sheetOver<AssistantComponent> (editorWindow, *processor);
}

juce::Point<int> ProductLayout::presetWindowSaveButton (float scale) const
{
    PresetManagerComponentLumora browser (*processor);
    browser.setScale (scale);
    // The preset window's contents size at this scale; without a size the browser has laid out
    // nothing and the button's bounds would be empty.
    browser.setSize (PanelGeometry::scaled (520.0f, scale), PanelGeometry::scaled (340.0f, scale));
    return centreIn (browser, browser.saveButton);
}

juce::Point<int> ProductLayout::presetWindowFirstRow (float scale) const
{
    PresetManagerComponentLumora browser (*processor);
    browser.setScale (scale);
    browser.setSize (PanelGeometry::scaled (520.0f, scale), PanelGeometry::scaled (340.0f, scale));
    // Whatever rows the browser listed on its own are dropped, so exactly one known row exists at
    // index 0.
    browser.presetList.clearLabels();
    browser.presetList.addLabel (new PresetItemLabel ("First", {}, 0, false));
    browser.presetList.layoutLabels();
    return centreIn (browser, *browser.presetList.rows[0]);
}

juce::Point<int> ProductLayout::presetWindowLastRowSelected (float scale) const
{
    PresetManagerComponentLumora browser (*processor);
    browser.setScale (scale);
    browser.setSize (PanelGeometry::scaled (520.0f, scale), PanelGeometry::scaled (340.0f, scale));
    browser.presetList.clearLabels();

    // Forty rows make the list taller than its view, so selecting the last has to scroll it; the
    // centre is then read after that scroll.
    for (int i = 0; i < 40; ++i)
        browser.presetList.addLabel (new PresetItemLabel ("Row", {}, i, false));

    browser.presetList.layoutLabels();
    browser.presetList.setSelectedIndex (39);
    auto& last = *browser.presetList.rows.getLast();
    return browser.getLocalArea (&last, last.getLocalBounds()).getCentre();
}

juce::Point<int> ProductLayout::nameDialogField (float scale) const
{
    // Built with empty texts; only its layout at this scale is read.
    PresetNameDialog dialog ({}, {}, scale);
    return centreIn (dialog, dialog.nameEditor);
}

juce::Point<int> ProductLayout::nameDialogOkButton (float scale) const
{
    PresetNameDialog dialog ({}, {}, scale);
    return centreIn (dialog, dialog.okButton);
}

juce::Rectangle<int> ProductLayout::nameDialogCreatorField (float scale) const
{
    PresetNameDialog dialog ({}, {}, scale);
    return dialog.getLocalArea (&dialog.authorEditor, dialog.authorEditor.getLocalBounds());
}

juce::Point<int> ProductLayout::messageDialogFirstButton (float scale) const
{
    // The dialog returned by createMessageDialog is owned here and destroyed when this returns.
    std::unique_ptr<LumoraMessageDialog> dialog (createMessageDialog ("Message", "OK", "Cancel", scale));
    return centreIn (*dialog, dialog->firstButton);
}
