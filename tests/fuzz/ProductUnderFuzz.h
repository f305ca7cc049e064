#pragma once

// What the fuzz targets need of the product around its readers and writers: the parameter tree as
// the processor holds it, and scratch files for the readers that take a file.
#include "SilentProcessor.h"
#include "processor/CorvaneAudioProcessor.h"

namespace ProductUnderFuzz
{
    /** An audio processor that holds nothing but the plug-in's parameter tree. */
    class ParameterTree final : public testing_support::SilentProcessor
    {
    public:
        ParameterTree() : SilentProcessor ("ParameterTree") {}

        juce::AudioProcessorValueTreeState apvts { *this, nullptr, "lumoraAPVTS", CorvaneAudioProcessor::createParameterLayout() };
    };

    /** A tree made once for the process: each input is applied over what the last one left. */
    ParameterTree& tree (int index = 0);

    /** A file in a folder of the process's own, removed when the process ends. */
    juce::File scratchFile (const juce::String& name);
}
