#pragma once

#include "HostTransport.h"

/** Loads a VST3 bundle through JUCE's hosting and drives it the way a DAW does. */
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    /** Loads the first plug-in of the bundle; on failure returns false and sets the error text. */
    bool load (const juce::File& bundle, juce::String& error);

    juce::AudioPluginInstance& plugin() { return *instance; }

    /** Finds a parameter by its name (case ignored) or by "#index". */
    juce::AudioProcessorParameter* findParameter (const juce::String& nameOrIndex) const;

    /** Sets a parameter from text, the way a host's text entry does. */
    bool setParameterFromText (const juce::String& nameOrIndex, const juce::String& text);

    /** Sets a parameter's normalised value as it stands, the way a host's automation does (any
        float, NaN included). */
    bool setParameterValue (const juce::String& nameOrIndex, float normalisedValue);

    void prepare (double sampleRate, int blockSize, int numChannels, bool offline);

    int getBlockSize() const noexcept  { return blockSize; }

    /** The transport the plug-in sees; playing unless told otherwise. */
    HostTransport& transport() noexcept { return hostTransport; }

    /** Runs one block through the plug-in and moves the transport on. */
    void process (juce::AudioBuffer<float>& block);

    /** Runs the whole buffer through the plug-in in place, in blocks of the prepared size. */
    void render (juce::AudioBuffer<float>& audio);

    bool saveState (const juce::File& file);
    bool loadState (const juce::File& file);

    void release();

private:
    juce::AudioPluginFormatManager formatManager;
    HostTransport hostTransport;
    juce::MidiBuffer midi;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int blockSize = 512;
    bool prepared = false;
};
