#include "CorvaneAudioProcessor.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "EmbeddedAssets.h"

#include <sodium.h>

namespace
{
    /** Diagnostics of every subsystem are built and discarded. */
    struct NullLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    NullLogger nullLogger;

    std::unique_ptr<juce::Drawable> decodeDrawable (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }

    enum TimerIds { applyChangeTimer = 1, resumeTimer = 2 };
}

CorvaneAudioProcessor::CorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    guiImages.copyFrom (*sharedGuiImages);

    logoDrawable = decodeDrawable (EmbeddedAssets::VantrelCutLogoSVGV1_svg, EmbeddedAssets::VantrelCutLogoSVGV1_svgSize);
    gainReductionDrawable = decodeDrawable (EmbeddedAssets::GRVantrelVectorAltV2_svg, EmbeddedAssets::GRVantrelVectorAltV2_svgSize);

    bindParameterValues();

    juce::Logger::setCurrentLogger (&nullLogger);

    // A failed initialisation is caught where encrypted settings are used: they are then skipped.
    [[maybe_unused]] const auto sodiumResult = sodium_init();

    hostSampleRate = 48000.0;
    oversampledSpec.sampleRate = 48000.0;
    appliedMode = -9999;

    suspendProcessing (true);
    startTimer (resumeTimer, 1);

    analytics.runEncryptionTest();

    if (auto* settings = analytics.getSettings())
        maxOversamplingOfflineOn = settings->getValue ("maxOversamplingOfflineOn", "false") == "true";

    assistant.resolveParameterOverrides();
}

CorvaneAudioProcessor::~CorvaneAudioProcessor()
{
    isShuttingDown = true;

    stopTimer (applyChangeTimer);
    stopTimer (resumeTimer);
    suspendProcessing (true);

    // Ask both meter threads to finish together; their own destructors wait for them.
    outputMeter.signalThreadShouldExit();
    inputMeter.signalThreadShouldExit();
    outputMeter.notify();
    inputMeter.notify();
}

void CorvaneAudioProcessor::bindParameterValues()
{
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = apvts.getRawParameterValue (ParameterIDs::all[i]);

    globalBypassedValue = apvts.getRawParameterValue (ParameterIDs::globalBypassed);
}

juce::AudioProcessorParameter* CorvaneAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (ParameterIDs::globalBypassed);
}

void CorvaneAudioProcessor::setUnitImageSet (bool alternative)
{
    const auto& set = sharedGuiImages->getUnitImageSet (alternative);

    if (alternative)
    {
        knobStripAlt = set.knobStrip;
        lightStripAlt = set.lightsStrip;
        unitBaseAlt = set.unitBase;
        gainReductionFramesAlt = set.gainReductionFrames;
        knobShadowsAlt = set.knobShadows;
    }
    else
    {
        knobStrip = set.knobStrip;
        lightStrip = set.lightsStrip;
        unitBase = set.unitBase;
        gainReductionFrames = set.gainReductionFrames;
    }
}

//==============================================================================
void CorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;
    hostBlockSize = maximumExpectedSamplesPerBlock;
    numProcessChannels = juce::jlimit (1, 2, getTotalNumInputChannels());
    hostSpec = { sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), (juce::uint32) numProcessChannels };
    isPrepared = true;
    setLatencySamples (0);
}

void CorvaneAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void CorvaneAudioProcessor::timerCallback (int timerID)
{
    if (timerID == resumeTimer)
    {
        stopTimer (resumeTimer);
        suspendProcessing (false);
        fadeInRequested = true;
    }
}

//==============================================================================
juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    return new CorvaneAudioProcessorEditor (*this, apvts);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneAudioProcessor();
}
