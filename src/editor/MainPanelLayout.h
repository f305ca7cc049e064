#pragma once

#include "SharedGuiImages.h"

#include <array>

/** Where every child and hot spot of the main panel goes at one scale: a fixed layout that depends
    only on the scale, the panel's size and the pixel sizes of a few pieces of art (stored at four
    times their drawn size). Base units times the scale, each product rounded on its own (halves to
    even); integer halvings truncate. */
struct MainPanelLayout
{
    /** The transparent areas over painted art that carry tooltips and clicks, by index. */
    enum HotSpot
    {
        inputMeters, outputMeters, shortTerm, integrated, truePeak, loudnessTextBox, driveMeter,
        limiter, presetSelector, presetPrevious, presetNext, versionArea, suggestAStart, softSatType,
        vantrel, bypass, settingsMenu, tooltips, presetMenuIcon, oversampling, dither, logo, abSwitch,
        numHotSpots
    };

    struct ReleaseLayout
    {
        juce::Rectangle<int> leftArrow, rightArrow, valueBox;
    };

    /** The art whose sizes the layout follows. */
    struct Art
    {
        const GuiImages& images;
        juce::Image unitBase, unitBaseAlt;
    };

    static MainPanelLayout compute (float scale, int width, int height, const Art&);

    static ReleaseLayout getReleaseLayout (float scale, const GuiImages&);
    static juce::Rectangle<int> getUnitBaseBounds (float scale, const juce::Image& unitBase, const juce::Image& unitBaseAlt);
    static juce::Rectangle<int> getLogoBounds (float scale, const GuiImages&);

    /** The drawn size of 4x art: its pixel size x 0.25 x scale, each side rounded. */
    static juce::Rectangle<int> naturalSize (const juce::Image&, float scale);

    juce::Rectangle<int> inputControl, outputControl;
    ReleaseLayout release;
    juce::Rectangle<int> releaseDownButton, releaseControl, releaseUpButton;
    juce::Rectangle<int> gainReductionDisplay, gainReductionLights, modeSelector;
    int modeSelectorArtOffsetY = 0;
    float gainReductionDisplayHitTestLimitY = 0, gainReductionLightsHitTestLimitY = 0;
    juce::Rectangle<int> balanceKnob, softSatKnob, weightKnob, widthKnob;
    juce::Point<int> softSatKnobLayoutOffset;
    juce::Rectangle<int> softSatTypeAButton, softSatTypeBButton, softSatTypeCButton;
    juce::Rectangle<int> softSatTypeDownButton, softSatTypeUpButton;
    juce::Rectangle<int> bypassButton, settingsButton, tooltipsToggle, presetMenuButton;
    juce::Rectangle<int> versionButton, updateStatusLabel, loudnessResetButton;
    juce::Rectangle<int> suggestAStartCaption, abLabelA, abLabelSeparator, abLabelB, uiScaleChooser;
    juce::Rectangle<int> stereoLinkControl, truePeakAwareToggle, matchGainToggle, ditherChooser,
                         oversamplingChooser, oneToOneToggle;
    int stereoLinkDragReferenceHeight = 0, footerTextTopOffset = 0;
    juce::Rectangle<int> presetsCaption, presetNameLabel, presetAuthorLabel;
    juce::Rectangle<int> presetPreviousButton, presetNextButton, presetNameButton;
    juce::Point<int> presetPreviousImageSize, presetNextImageSize;
    juce::Rectangle<int> tooltipPanel;
    juce::Rectangle<float> tooltipPanelArea, tooltipTextArea;
    juce::Rectangle<int> fullPanel, unitBaseArea, logoArea;
    std::array<juce::Rectangle<int>, numHotSpots> hotSpots;
};
