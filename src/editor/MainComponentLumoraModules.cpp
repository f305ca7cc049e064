/*
 * Sets up the four module knobs, their parameter attachments, caption art and ctrl-click bypass,
 * and the soft-saturation type selector. The selector is three image buttons and two arrows in
 * front of a hidden combo box bound to the softSatMode parameter. The box holds the selection, and
 * updateSoftSatTypeButtons copies it into the buttons' toggle states. Bypass runs from
 * toggleKnobBypass to toggleModuleBypass, which flips the bypass parameter, and then to
 * showModuleBypassLook. That last step updates the knob's look and, for soft saturation, forces
 * the type buttons unlit.
 */
#include "MainComponentLumora.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::addModuleKnobs()
{
    for (auto* knob : getKnobs())
    {
        knob->setRange (0.0, 10.0);
        addAndMakeVisible (*knob);
    }

    // Each attachment keeps its knob's slider and parameter in step; the component owns the
    // attachments through unique_ptrs.
    balanceAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::balance, balanceKnob.slider);
    softSatAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::softSat, softSatKnob.slider);
    weightAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::weight, weightKnob.slider);
    widthAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::width, widthKnob.slider);

    for (auto* knob : getKnobs())
        knob->onTooltip = tooltipHook();

    // Tooltip ids equal the parameter IDs, as they do for the release control.
    balanceKnob.tooltipId = ParameterIDs::balance;
    softSatKnob.tooltipId = ParameterIDs::softSat;
    weightKnob.tooltipId = ParameterIDs::weight;
    widthKnob.tooltipId = ParameterIDs::width;
}

void MainComponentLumora::addSoftSatTypeSelector()
{
    const auto& art = processor.guiImages;

    // Soft-saturation type buttons and their arrows.
    {
        // The arrows have no text and are drawn from art.
        softSatTypeDownButton.setButtonText ({});
        softSatTypeUpButton.setButtonText ({});
        // Each tuple holds a reference to a member button, so the loop below sets the images on
        // the buttons themselves.
        const std::tuple<SoftSatModeButton&, juce::Image, juce::Image> typeArt[] =
        {
            { softSatTypeAButton, art.SoftSaturationTypeAEngaged4xSizeV1_png, art.SoftSaturationTypeADisengaged4xSizeV1_png },
            { softSatTypeBButton, art.SoftSaturationTypeBEngaged4xSizeV1_png, art.SoftSaturationTypeBDisengaged4xSizeV1_png },
            { softSatTypeCButton, art.SoftSaturationTypeCEngaged4xSizeV1_png, art.SoftSaturationTypeCDisengaged4xSizeV1_png },
        };

        for (auto& [button, onImage, offImage] : typeArt)
        {
            button.onImage = onImage;
            button.offImage = offImage;
        }

        // A starts lit; updateSoftSatTypeButtons at the end corrects this to the parameter's value
        // once the attachment exists.
        softSatTypeAButton.setToggleState (true, juce::dontSendNotification);

        for (auto* button : { &softSatTypeDownButton, &softSatTypeAButton, &softSatTypeBButton,
                              &softSatTypeCButton, &softSatTypeUpButton })
        {
            button->addListener (this);
            addAndMakeVisible (*button);
        }
    }

    // The hidden chooser behind the soft-saturation type buttons.
    softSatModeBox.setEditableText (false);
    softSatModeBox.setJustificationType (juce::Justification::centred);
    softSatModeBox.setTextWhenNothingSelected ({});
    softSatModeBox.setTextWhenNoChoicesAvailable ("(no choices)");
    // Item ids start at 1, so the indices 0, 1 and 2 are A, B and C; getSelectedItemIndex gives -1
    // when nothing is selected.
    softSatModeBox.addItemList ({ "A", "B", "C" }, 1);
    // Runs on every selection change, including the ones the attachment makes when the parameter
    // changes, so the buttons follow automation and preset loads.
    softSatModeBox.onChange = [this] { updateSoftSatTypeButtons(); };
    // Added as a child but left invisible: only the type buttons are seen.
    addChildComponent (softSatModeBox);
    softSatModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, ParameterIDs::softSatMode, softSatModeBox);
    // Brings the buttons in line with the value the attachment has just loaded into the box.
    updateSoftSatTypeButtons();
}

void MainComponentLumora::setUpKnobCaptionsAndBypass()
{
    const auto& art = processor.guiImages;

    // The knobs' caption art, offsets and bypass callbacks.
    {
        // One row per knob: the engaged and bypassed caption art, the knob offset, the caption
        // position and the bypass parameter ID.
        const struct { KnobLumora& knob; juce::Image caption, captionBypassed; juce::Point<int> offset, captionPosition;
                       const char* bypassID; } knobArt[] =
        {
            { balanceKnob, art.balanceModuleTextEngaged4xSizeV1_png, art.balanceModuleTextDisengaged4xSizeV1_png,
              { 95, 74 }, { 56, 300 }, ParameterIDs::balanceBypassed },
            { softSatKnob, art.softSaturationModuleTextEngaged4xSizeV1_png, art.softSaturationModuleTextDisengaged4xSizeV1_png,
              { 94, 71 }, { -23, 301 }, ParameterIDs::softSatBypassed },
            { weightKnob, art.weightModuleTextEngaged4xSizeV1_png, art.weightModuleTextDisengaged4xSizeV1_png,
              { 94, 71 }, { 75, 301 }, ParameterIDs::weightBypassed },
            { widthKnob, art.widthModuleTextEngaged4xSizeV1_png, art.widthModuleTextDisengaged4xSizeV1_png,
              { 93, 74 }, { 84, 298 }, ParameterIDs::widthBypassed },
        };

        for (const auto& k : knobArt)
        {
            k.knob.setCaptionImages (k.caption, k.captionBypassed);
            k.knob.setBypassLightsImage (art.RotaryLights4xSizeV1_Disengaged_png);
            k.knob.setKnobOffset (k.offset.x, k.offset.y);
            k.knob.setCaptionPosition (k.captionPosition.x, k.captionPosition.y);
            // A ctrl-click on a knob flips its module's bypass; the lambda holds a pointer to the
            // member knob and the row's ID pointer.
            k.knob.onCtrlClick = [this, id = k.bypassID, knob = &k.knob] { toggleKnobBypass (id, *knob); };
        }

        // Copied after the loop, so a ctrl-click on any type button toggles the soft-saturation
        // bypass, as a ctrl-click on its knob does.
        const auto toggleSoftSatBypass = softSatKnob.onCtrlClick;

        for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton })
            button->onCtrlClick = toggleSoftSatBypass;
    }
}

//==============================================================================
void MainComponentLumora::stepSoftSatType (int direction)
{
    // From no selection (-1) the up arrow gives A and the down arrow B.
    const auto index = softSatModeBox.getSelectedItemIndex();
    // (index + 1) % 3 steps forward and (index + 2) % 3 steps back around the three types: up from
    // C (2) gives A (0), down from A gives C.
    selectSoftSatType (direction > 0 ? (index + 1) % 3 : (index + 2) % 3);
}

void MainComponentLumora::selectSoftSatType (int index)
{
    // With async notification, onChange and the attachment's parameter update come later, so the
    // buttons are set directly below to light at once.
    softSatModeBox.setSelectedItemIndex (index, juce::sendNotificationAsync);

    // An index outside 0–2 changes the box but leaves the buttons as they are.
    if (index >= 0 && index < 3)
    {
        softSatTypeAButton.setToggleState (index == 0, juce::dontSendNotification);
        softSatTypeBButton.setToggleState (index == 1, juce::dontSendNotification);
        softSatTypeCButton.setToggleState (index == 2, juce::dontSendNotification);
    }
}

void MainComponentLumora::updateSoftSatTypeButtons()
{
    const auto index = softSatModeBox.getSelectedItemIndex();
    // A is lit for any index other than B or C, including -1, so exactly one type button is always
    // lit.
    softSatTypeAButton.setToggleState (index != 1 && index != 2, juce::dontSendNotification);
    softSatTypeBButton.setToggleState (index == 1, juce::dontSendNotification);
    softSatTypeCButton.setToggleState (index == 2, juce::dontSendNotification);
}

void MainComponentLumora::setSoftSatTypeButtonsForcedOff (bool forcedOff)
{
    for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton })
    {
        // Only buttons whose flag actually changes are repainted.
        if (button->forcedOff != forcedOff)
        {
            button->forcedOff = forcedOff;
            button->repaint();
        }
    }
}

juce::Component* MainComponentLumora::findSoftSatTypeButtonAt (juce::Point<int> pointInHotSpot)
{
    // The point arrives relative to the hot spot and is moved into this component's coordinates,
    // the space the buttons' bounds are in.
    const auto point = pointInHotSpot + hotSpots[MainPanelLayout::softSatType].getPosition();

    // The first button that contains the point wins, type buttons before arrows; the result is
    // nullptr when none does.
    for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton, &softSatTypeDownButton, &softSatTypeUpButton })
        if (button->getBounds().contains (point))
            return button;

    return nullptr;
}

//==============================================================================
void MainComponentLumora::toggleKnobBypass (const char* parameterID, KnobLumora& knob)
{
    // An unknown ID changes nothing, and the knob is not repainted.
    if (state.getParameter (parameterID) == nullptr)
        return;

    showModuleBypassLook (parameterID, toggleModuleBypass (parameterID));
    knob.repaint();
}

bool MainComponentLumora::toggleModuleBypass (const char* bypassParameterID)
{
    auto* parameter = state.getParameter (bypassParameterID);

    if (parameter == nullptr)
        return false;

    // A value at or below 0.5 counts as not bypassed, so it writes 1; otherwise it writes 0. The
    // return value is the new bypass state.
    const bool bypassed = parameter->getValue() <= 0.5f;
    setParameterAsGesture (state, bypassParameterID, bypassed ? 1.0f : 0.0f);
    return bypassed;
}

void MainComponentLumora::showModuleBypassLook (juce::StringRef bypassParameterID, bool bypassed)
{
    const std::pair<const char*, KnobLumora*> knobs[] { { moduleBypassIDs[0], &balanceKnob }, { moduleBypassIDs[1], &softSatKnob },
                                                        { moduleBypassIDs[2], &weightKnob }, { moduleBypassIDs[3], &widthKnob } };

    for (const auto& [id, knob] : knobs)
    {
        // Only the knob whose entry in moduleBypassIDs matches the ID is changed; an ID that
        // matches none changes nothing.
        if (bypassParameterID != juce::StringRef (id))
            continue;

        knob->setBypassedLook (bypassed);

        // While bypassed the type buttons draw their unlit art, even the selected one.
        if (knob == &softSatKnob)
            setSoftSatTypeButtonsForcedOff (bypassed);
    }
}
