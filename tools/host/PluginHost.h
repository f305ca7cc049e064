#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

    void prepare (double sampleRate, int blockSize, int numChannels, bool offline);

    /** Runs the whole buffer through the plug-in in place, in blocks of the prepared size. */
    void render (juce::AudioBuffer<float>& audio);

    bool saveState (const juce::File& file);
    bool loadState (const juce::File& file);

    void release();

private:
    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int blockSize = 512;
    bool prepared = false;
};
