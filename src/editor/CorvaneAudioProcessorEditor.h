#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class CorvaneAudioProcessor;

/** The plug-in window: 810 x 670 base units. */
class CorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    CorvaneAudioProcessorEditor (CorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~CorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    static constexpr int baseWidth = 810, baseHeight = 670;

private:
    CorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessorEditor)
};
