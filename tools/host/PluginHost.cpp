/*
 * Wraps one plug-in instance made by JUCE's format manager. load() creates it, and prepare() sets
 * its bus layout, rate and block size. process() and render() then run audio through it while the
 * HostTransport moves on with each block. The parameter setters look a parameter up by name or
 * "#index" and wrap each change in a gesture. The prepared flag makes release() call
 * releaseResources only after a prepare, so prepare() can be called again and the destructor can
 * release before the instance goes.
 */
#include "PluginHost.h"

PluginHost::PluginHost()
{
    formatManager.addDefaultFormats();
}

PluginHost::~PluginHost()
{
    release();
    instance.reset();
}

bool PluginHost::load (const juce::File& bundle, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;

    // Each format that claims the path adds its descriptions; only the first one found is
    // instantiated.
    for (auto* format : formatManager.getFormats())
        if (format->fileMightContainThisPluginType (bundle.getFullPathName()))
            format->findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "No plug-in found in " + bundle.getFullPathName();
        return false;
    }

    // The rate of 48000 and block size of 512 apply only to creation; prepare() sets the real
    // values.
    instance = formatManager.createPluginInstance (*descriptions[0], 48000.0, 512, error);

    if (instance == nullptr)
        return false;

    // hostTransport is a member, so the play head stays valid while the instance exists; the
    // destructor resets the instance explicitly.
    instance->setPlayHead (&hostTransport);
    return true;
}

juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& nameOrIndex) const
{
    // A plug-in must have been loaded, because instance is dereferenced here.
    const auto& parameters = instance->getParameters();

    // "#3" selects index 3, and an index out of range returns nullptr from the Array. Non-numeric
    // text after "#" reads as 0.
    if (nameOrIndex.startsWithChar ('#'))
        return parameters[nameOrIndex.substring (1).getIntValue()];

    for (auto* parameter : parameters)
        if (parameter->getName (256).equalsIgnoreCase (nameOrIndex))
            return parameter;

    return nullptr;
}

bool PluginHost::setParameterFromText (const juce::String& nameOrIndex, const juce::String& text)
{
    auto* parameter = findParameter (nameOrIndex);
    // The parameter's own getValueForText parses the text, and the parameter is then looked up
    // again by the same name.
    return parameter != nullptr && setParameterValue (nameOrIndex, parameter->getValueForText (text));
}

bool PluginHost::setParameterValue (const juce::String& nameOrIndex, float normalisedValue)
{
    auto* parameter = findParameter (nameOrIndex);

    if (parameter == nullptr)
        return false;

    // The begin and end of the gesture make the change reach the plug-in the way a user's edit in
    // a host does.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
    return true;
}

void PluginHost::prepare (double sampleRate, int newBlockSize, int numChannels, bool offline)
{
    // Releasing any earlier prepare keeps prepareToPlay and releaseResources paired when prepare()
    // is called again.
    release();
    // A block size of at least 1 keeps render()'s loop moving forward.
    blockSize = juce::jmax (1, newBlockSize);

    // Any channel count other than 1 becomes stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    instance->setBusesLayout (layout);

    hostTransport.setSampleRate (sampleRate);
    // Rewinding starts the position and ppq at 0 for each prepare.
    hostTransport.rewind();
    instance->setNonRealtime (offline);
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void PluginHost::process (juce::AudioBuffer<float>& block)
{
    // The MIDI buffer is cleared every block, so MIDI the plug-in wrote is not fed back into the
    // next block.
    midi.clear();
    instance->processBlock (block, midi);
    hostTransport.advance (block.getNumSamples());
}

void PluginHost::render (juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> block (audio.getNumChannels(), blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        // The last block is shorter; 1000 samples at 512 run as 512 and then 488. Keeping the
        // allocation avoids reallocating on that resize.
        block.setSize (audio.getNumChannels(), length, false, false, true);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, start, length);

        process (block);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, start, block, ch, 0, length);
    }
}

bool PluginHost::saveState (const juce::File& file)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // An empty state counts as failure, and then no file is written.
    return state.getSize() > 0 && file.replaceWithData (state.getData(), state.getSize());
}

bool PluginHost::loadState (const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.loadFileAsData (state))
        return false;

    // setStateInformation gives no result, so true only means the file was read.
    instance->setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

void PluginHost::release()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();

    prepared = false;
}
