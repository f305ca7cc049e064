#include "MainComponentLumora.h"
#include "processor/UnitColourState.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    const juce::Identifier unitBaseAltProperty ("unitBaseAltActive");
}

void MainComponentLumora::addLimiterUnit()
{
    const auto& art = processor.guiImages;

    // Mode selector: a chosen mode marks the preset at once, before the bound parameter follows.
    modeSelector.onModeChanged = [this] { markPresetModified(); };
    modeSelector.setModeImages (art.modeLeftArrow4xSizeV1_png, art.modeRightArrow4xSizeV1_png,
                                art.cleanModeTextEngaged4xSizeV3_png, art.cleanModeTextDisengaged4xSizeV3_png,
                                art.openModeTextEngaged4xSizeV3_png, art.openModeTextDisengaged4xSizeV3_png,
                                art.vividModeTextEngaged4xSizeV3_png, art.vividModeTextDisengaged4xSizeV3_png,
                                art.vibrantModeTextEngaged4xSizeV3_png, art.vibrantModeTextDisengaged4xSizeV3_png,
                                art.hotModeTextEngaged4xSizeV3_png, art.hotModeTextDisengaged4xSizeV3_png,
                                art.strikingModeTextEngaged4xSizeV2_png, art.strikingModeTextDisengaged4xSizeV3_png);
    addAndMakeVisible (modeSelector);
    modeSelector.onTooltip = tooltipHook();
    modeSelector.tooltipId = "modeSelection";

    addAndMakeVisible (gainReductionDisplay);
    addAndMakeVisible (gainReductionLights);

    // A click on either view goes to the mode selector under them.
    gainReductionLights.onTooltip = tooltipHook();
    gainReductionLights.forwardTarget = &modeSelector;
    gainReductionDisplay.onTooltip = tooltipHook();
    gainReductionDisplay.tooltipId = "vantrel";
    gainReductionDisplay.forwardTarget = &modeSelector;

    // Release: an invisible drag and edit area over the release value the panel paints itself.
    releaseControl.decimals = 1;
    releaseControl.fixedText = true;
    releaseControl.valueLabel.setJustificationType (juce::Justification::centred);
    releaseControl.valueLabel.setVisible (false);
    releaseControl.dragSensitivity = 0.0078125f;
    releaseControl.slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (releaseControl);
    releaseAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::release, releaseControl.slider);
    releaseControl.resized();
    releaseControl.onTooltip = tooltipHook();
    releaseControl.tooltipId = ParameterIDs::release;

    for (auto* button : { &releaseDownButton, &releaseUpButton })
    {
        button->setButtonText ({});
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

void MainComponentLumora::stepRelease (float delta)
{
    // A person's step of the release is one complete change gesture for the host.
    const auto value = juce::jlimit (0.0f, 10.0f, (float) releaseControl.slider.getValue() + delta);
    ValueEditing::setValueAsGesture (releaseControl.slider, value);
    markPresetModified();
}

//==============================================================================
bool readDefaultUnitBaseAltOn (CorvaneAudioProcessor& processor)
{
    return readDefaultUnitBaseAltOn (processor.analytics.getSettings());
}

void MainComponentLumora::keepUnitColourWithProject()
{
    // Every later reader of the unit colour finds a value, and the colour travels with the project.
    if (! state.state.hasProperty (unitBaseAltProperty))
        state.state.setProperty (unitBaseAltProperty, readDefaultUnitBaseAltOn (processor), nullptr);
}

void MainComponentLumora::settleUnitColour()
{
    // The unit colour is settled before the rest is added.
    unitBaseAltActive = isUnitBaseAltActive();
    applyUnitImages (unitBaseAltActive);
    setUnitColourOfViews (unitBaseAltActive);
}

bool MainComponentLumora::isUnitBaseAltActive() const
{
    return readUnitBaseAltActive (state.state, processor.analytics.getSettings());
}

void MainComponentLumora::setUnitBaseAltActive (bool alternative)
{
    const bool before = isUnitBaseAltActive();

    state.state.setProperty (unitBaseAltProperty, alternative, nullptr);
    storeSetting (processor, "defaultUnitBaseAltOn", alternative);

    if (alternative == before)
        return;

    // The art is switched by the next paint that redraws the whole panel (applyPendingUnitColour).
    framePacer.restartWarmUp();
    processor.setUnitImageSet (alternative);
    repaint();
}

void MainComponentLumora::applyUnitImages (bool alternative)
{
    processor.setUnitImageSet (alternative);
    panelImages.unitBase = processor.unitBase;
    panelImages.unitBaseAlt = processor.unitBaseAlt;
    staticArt = {};

    const auto& knobStrip = alternative && processor.knobStripAlt.isValid() ? processor.knobStripAlt : processor.knobStrip;
    const auto& lightStrip = alternative && processor.lightStripAlt.isValid() ? processor.lightStripAlt : processor.lightStrip;

    for (auto* knob : getKnobs())
        knob->setStripImages (knobStrip, lightStrip);
}

void MainComponentLumora::applyPendingUnitColour (juce::Graphics& g)
{
    const auto wanted = isUnitBaseAltActive();

    if (wanted == unitBaseAltActive)
    {
        unitSwitchDeferrals = 0;
        return;
    }

    // Switch only on a paint that redraws (nearly) the whole panel, so no half-switched frame shows;
    // a stream of small repaints defers it at most eight times.
    const auto whole = getLocalBounds().reduced (4);
    const bool switchNow = g.getClipBounds().contains (whole) || unitSwitchDeferrals >= 8;

    if (switchNow)
    {
        unitSwitchDeferrals = 0;
        unitBaseAltActive = wanted;
        applyUnitImages (wanted);
        setUnitColourOfViews (wanted);
        return;
    }

    ++unitSwitchDeferrals;
    repaint();
}

void MainComponentLumora::setUnitColourOfViews (bool alternative)
{
    gainReductionLights.altColour = alternative;
    gainReductionDisplay.altColour = alternative;
    gainReductionLights.repaint();
    gainReductionDisplay.repaint();
}
