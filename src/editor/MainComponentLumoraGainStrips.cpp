#include "MainComponentLumora.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::addGainStrips()
{
    for (auto* control : { &inputControl, &outputControl })
    {
        control->valueBox.slider.addListener (this);
        addAndMakeVisible (*control);
    }

    inputAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::threshold, inputControl.valueBox.slider);
    outputAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::output, outputControl.valueBox.slider);

    inputControl.onTooltip = tooltipHook();
    inputControl.tooltipId = ParameterIDs::threshold;
    inputControl.onValueDragged = [this] { repaintDynamicAreas(); }; // the arrow beside the strip follows the value
    outputControl.onTooltip = tooltipHook();
    outputControl.tooltipId = ParameterIDs::output;
    outputControl.onValueDragged = [this] { repaintDynamicAreas(); };
}

//==============================================================================
void MainComponentLumora::sliderValueChanged (juce::Slider* slider)
{
    if (isBeingDestroyed.load())
        return;

    // A change the link itself made does not link back.
    if (slider == &inputControl.valueBox.slider && ! linkingFromOutput.load())
        linkOutputToInput();
    else if (slider == &outputControl.valueBox.slider && ! linkingFromInput.load())
        linkInputToOutput();
}

void MainComponentLumora::sliderDragStarted (juce::Slider*) {}
void MainComponentLumora::linkOutputToInput()    { linkGain (inputControl, outputControl, ParameterIDs::output, linkingFromInput); }
void MainComponentLumora::linkInputToOutput()    { linkGain (outputControl, inputControl, ParameterIDs::threshold, linkingFromOutput); }

void MainComponentLumora::linkGain (const MovingParameterLumora& source, const MovingParameterLumora& target,
                                    const char* targetParameterID, std::atomic<bool>& linking)
{
    // The gain the user holds is theirs: automation of the other side does not move it.
    if (isBeingDestroyed.load() || ! readValueAsBool (oneToOneToggle) || target.isDragging())
        return;

    auto* parameter = state.getParameter (targetParameterID);
    const auto value = source.valueBox.slider.getValue();

    if (parameter == nullptr || ! std::isfinite (value))
        return;

    const auto linked = parameter->getNormalisableRange().getRange().clipValue ((float) -value);
    const auto normalised = parameter->convertTo0to1 (linked);

    // Nothing to write when the pair already holds: a host echoing the linked value back ends here.
    if (std::abs (parameter->getValue() - normalised) <= 1.0e-6f)
        return;

    // The target's slider follows inside this write, on this thread, so the flag is still set
    // when its change comes back to sliderValueChanged.
    linking.exchange (true);
    setParameterAsGesture (state, targetParameterID, normalised);
    linking.exchange (false);
}

bool MainComponentLumora::readValueAsBool (juce::Button& button)
{
    return (bool) button.getToggleStateValue().getValue();
}

//==============================================================================
juce::Rectangle<int> MainComponentLumora::getGainArrowStrip (bool input) const
{
    const auto s = getScale();
    const auto& arrow = input ? panelImages.inputArrow : panelImages.outputArrow;
    const auto control = input ? layout.inputControl : layout.outputControl;
    const auto artWidth = arrow.isNull() ? 24.0f : (float) arrow.getWidth() * 0.25f;
    const auto margin = juce::jmax (2, juce::roundToInt (4.0f * s));
    const auto x = juce::roundToInt ((input ? 27.0f : 772.5f) * s) - margin;

    return { x, control.getY() - margin,
             juce::jmax (1, juce::roundToInt (artWidth * s) + 2 * margin),
             juce::jmax (1, control.getHeight() + 2 * margin) };
}

juce::Rectangle<int> MainComponentLumora::getGainArrowBounds (bool output) const
{
    const auto s = getScale();
    const auto& arrow = output ? panelImages.outputArrow : panelImages.inputArrow;
    const auto& control = output ? layout.outputControl : layout.inputControl;

    // Each arrow follows its gain control's moving value box (its y within the control).
    const int valueBoxY = (output ? outputControl : inputControl).valueBox.getY();

    return MainPanelLayout::naturalSize (arrow, s)
               .withPosition (juce::roundToInt ((output ? 772.5f : 27.0f) * s),
                              juce::roundToInt (26.75f * s) + control.getY() + valueBoxY);
}

void MainComponentLumora::paintGainArrows (juce::Graphics& g, float)
{
    for (const bool output : { false, true })
    {
        const auto& arrow = output ? panelImages.outputArrow : panelImages.inputArrow;

        if (arrow.isNull())
            continue;

        const auto area = getGainArrowBounds (output);
        g.drawImage (arrow, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, arrow.getWidth(), arrow.getHeight());
    }
}
