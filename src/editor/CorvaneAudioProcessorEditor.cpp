#include "CorvaneAudioProcessorEditor.h"
#include "processor/CorvaneAudioProcessor.h"

CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& s)
    : juce::AudioProcessorEditor (p), processor (p), state (s)
{
    setSize (baseWidth, baseHeight);
    processor.analytics.logEvent ("gui_window_opened", false, {});
    processor.updateChecker.startCheck();
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    processor.analytics.logEvent ("gui_window_closed", false, {});
}

void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171a));
    g.drawImage (processor.guiImages.backgroundBlur4xSizeV10_png, getLocalBounds().toFloat());
}
