/*
 * Builds the footer controls and the maker's-mark pop-up, and keeps a choice chooser in step with
 * its parameter. addFooterControls styles each control, binds sliders and buttons to parameters
 * through attachments, and points every tooltip at the shared hook. The choosers write a pick back
 * through setChoiceParameterIndex, while showParameterChoice goes the other way and reads the
 * parameter into the chooser. addMakersMark must run before showVersionPopup, because it sets up
 * the pop-up's image, its close-on-click handler and the version button whose click opens it.
 */
#include "MainComponentLumora.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::addFooterControls()
{
    stereoLinkControl.prefix = "STEREO LINK ";
    stereoLinkControl.suffix = "%";
    stereoLinkControl.dimAtZero = true;
    stereoLinkControl.dimColour = juce::Colours::white;
    stereoLinkControl.brightColour = juce::Colours::white;
    stereoLinkControl.dragSensitivity = 0.125f;
    addAndMakeVisible (stereoLinkControl);
    // The attachment is made once the look is set, and resized then lays the slider out with the
    // prefix and suffix in place.
    stereoLinkAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::stereoLink, stereoLinkControl.slider);
    stereoLinkControl.resized();

    // A chooser shows its parameter's choice; a choice is written back as one gesture.
    oversamplingChooser.onChange = [this] (int index) { setChoiceParameterIndex (state, ParameterIDs::oversampling, index); };
    // The 5 is the last valid index, so the shown choice is clamped to the range 0 to 5.
    showParameterChoice (oversamplingChooser, ParameterIDs::oversampling, 5);
    addAndMakeVisible (oversamplingChooser);

    // Both toggles share one style and report to buttonClicked, where a click on TRUE PEAK AWARE
    // clears the held true peak.
    for (auto* toggle : { &matchGainToggle, &truePeakAwareToggle })
    {
        toggle->setButtonText (toggle == &matchGainToggle ? "MATCH GAIN" : "TRUE PEAK AWARE");
        toggle->onColour = juce::Colours::white;
        toggle->offColour = juce::Colour (142, 142, 142);
        toggle->justification = juce::Justification::centredTop;
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }

    ditherChooser.onChange = [this] (int index) { setChoiceParameterIndex (state, ParameterIDs::ditherMode, index); };
    showParameterChoice (ditherChooser, ParameterIDs::ditherMode, 3);
    addAndMakeVisible (ditherChooser);

    oneToOneToggle.setButtonText ("1:1");
    oneToOneToggle.addListener (this);
    addAndMakeVisible (oneToOneToggle);

    // The parameters drive the toggle states from here on, and buttonClicked reads the 1:1 state
    // through readValueAsBool before it links the gains.
    matchGainAttachment = std::make_unique<ButtonAttachment> (state, ParameterIDs::matchGainButton, matchGainToggle);
    truePeakAwareAttachment = std::make_unique<ButtonAttachment> (state, ParameterIDs::truePeakAware, truePeakAwareToggle);
    oneToOneAttachment = std::make_unique<ButtonAttachment> (state, ParameterIDs::oneToOneButton, oneToOneToggle);

    stereoLinkControl.onTooltip = tooltipHook();
    stereoLinkControl.tooltipId = ParameterIDs::stereoLink;
    matchGainToggle.tooltipId = "matchGain";
    truePeakAwareToggle.tooltipId = ParameterIDs::truePeakAware;
    oneToOneToggle.tooltipId = "oneToOne";
    oversamplingChooser.tooltipId = ParameterIDs::oversampling;
    ditherChooser.tooltipId = "dither";

    // Every footer control calls the same tooltip hook and tells its text apart by its tooltipId.
    for (auto* hook : { &matchGainToggle.onTooltip, &truePeakAwareToggle.onTooltip, &oneToOneToggle.onTooltip,
                        &oversamplingChooser.onTooltip, &ditherChooser.onTooltip })
        *hook = tooltipHook();
}

void MainComponentLumora::showParameterChoice (PopupChooser& chooser, const char* parameterID, int lastIndex)
{
    auto* parameter = state.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    // The parameter's real value is the choice number. For example, 2.4 rounds to 2, and 7 would
    // be clamped to lastIndex.
    const auto index = juce::jlimit (0, lastIndex, juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())));

    // The choices.size() check stops a shorter or empty list from getting an index past its end,
    // and the unchanged-index check saves a repaint.
    if (index != chooser.selectedIndex && index < chooser.choices.size())
    {
        chooser.selectedIndex = index;
        chooser.repaint();
    }
}

//==============================================================================
void MainComponentLumora::addMakersMark()
{
    // The maker's pop-up closes on a click anywhere on it.
    submarkPopup.popUpImage = &processor.guiImages.orvikLumoraSubmarkPopUp4xSizeV1_png;
    // Closing also stops the pop-up from catching clicks, so the full-panel child no longer blocks
    // the controls under it.
    submarkPopup.onClick = [this]
    {
        submarkPopup.setVisible (false);
        submarkPopup.setInterceptsMouseClicks (false, false);
        repaint();
    };
    // addChildComponent leaves the pop-up hidden until showVersionPopup shows it.
    submarkPopup.setInterceptsMouseClicks (true, true);
    addChildComponent (submarkPopup);

    // The button carries no text; it is a bare click area over the maker's mark.
    versionButton.setButtonText ({});
    versionButton.addListener (this);
    addAndMakeVisible (versionButton);
}

void MainComponentLumora::showVersionPopup()
{
    // Without a valid pop-up image there is nothing to draw, so the click does nothing.
    if (! processor.guiImages.orvikLumoraSubmarkPopUp4xSizeV1_png.isValid())
        return;

    const auto text = "Version " + processor.versionText;

    // Repaints only when the version string differs from the one already shown.
    if (submarkPopup.versionText != text)
    {
        submarkPopup.versionText = text;
        submarkPopup.repaint();
    }

    submarkPopup.setVisible (true);
    // Turns interception back on, since the close handler switched it off.
    submarkPopup.setInterceptsMouseClicks (true, true);
    submarkPopup.toFront (true);
}
