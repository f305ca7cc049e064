#pragma once

// What the fuzz targets need of the product around its readers and writers: the parameter tree as
// the processor holds it, and scratch files for the readers that take a file.
#include "processor/CorvaneAudioProcessor.h"

namespace ProductUnderFuzz
{
    /** An audio processor that holds nothing but the plug-in's parameter tree. */
    class ParameterTree final : public juce::AudioProcessor
    {
    public:
        ParameterTree() = default;

        juce::AudioProcessorValueTreeState apvts { *this, nullptr, "lumoraAPVTS", CorvaneAudioProcessor::createParameterLayout() };

        const juce::String getName() const override                 { return "ParameterTree"; }
        void prepareToPlay (double, int) override                     {}
        void releaseResources() override                              {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                  { return 0.0; }
        bool acceptsMidi() const override                             { return false; }
        bool producesMidi() const override                            { return false; }
        juce::AudioProcessorEditor* createEditor() override           { return nullptr; }
        bool hasEditor() const override                               { return false; }
        int getNumPrograms() override                                 { return 1; }
        int getCurrentProgram() override                              { return 0; }
        void setCurrentProgram (int) override                         {}
        const juce::String getProgramName (int) override              { return {}; }
        void changeProgramName (int, const juce::String&) override    {}
        void getStateInformation (juce::MemoryBlock&) override        {}
        void setStateInformation (const void*, int) override          {}
    };

    /** A tree made once for the process: each input is applied over what the last one left. */
    ParameterTree& tree (int index = 0);

    /** A file in a folder of the process's own, removed when the process ends. */
    juce::File scratchFile (const juce::String& name);
}
