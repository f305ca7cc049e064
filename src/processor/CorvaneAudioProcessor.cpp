/*
 * Constructs and tears down one plug-in instance and gives the host its editor and entry point.
 * The constructor binds raw parameter pointers once, so later reads are plain atomic loads,
 * installs a silent logger for the whole process, prepares encrypted settings and reads one flag
 * from them. Processing starts suspended, and a one-millisecond timer is started to resume it. The
 * destructor stops both timers, suspends again and asks both meter threads to exit. Unit art is
 * copied per colour from the shared image set.
 */
#include "CorvaneAudioProcessor.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "EmbeddedAssets.h"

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
        // JUCE returns nullptr when the bytes are in no image format it can read, so either
        // drawable may be empty.
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
}

CorvaneAudioProcessor::CorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    guiImages.copyFrom (*sharedGuiImages);

    logoDrawable = decodeDrawable (EmbeddedAssets::VantrelCutLogoSVGV1_svg, EmbeddedAssets::VantrelCutLogoSVGV1_svgSize);
    gainReductionDrawable = decodeDrawable (EmbeddedAssets::GRVantrelVectorAltV2_svg, EmbeddedAssets::GRVantrelVectorAltV2_svgSize);

    // Must come before any parameter read, because overridable and direct dereference these
    // pointers with no null check.
    bindParameterValues();

    // Installed once per process: a second instance writing the same pointer again would race with
    // the first instance's threads reading it to log.
    static const bool nullLoggerInstalled = [] { juce::Logger::setCurrentLogger (&nullLogger); return true; }();
    juce::ignoreUnused (nullLoggerInstalled);

    // A failed initialisation turns the encrypted settings off for this instance.
    analytics.initialiseEncryption();

    // Rates used before any preparation; appliedMode starts at -9999, outside the six mode
    // indices.
    hostSampleRate = 48000.0;
    oversampledSpec.sampleRate = 48000.0;
    appliedMode = -9999;

    // The change timer's callback object is created here, so that starting it from the audio
    // thread never allocates.
    startTimer (applyChangeTimer, 1);
    stopTimer (applyChangeTimer);

    suspendProcessing (true);
    startTimer (resumeTimer, 1);

    analytics.runEncryptionTest();

    // Only the exact text "true" turns the flag on; with no settings object it keeps its false
    // default.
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
    // Waking each thread lets it see the exit request even while it is waiting.
    outputMeter.notify();
    inputMeter.notify();
}

void CorvaneAudioProcessor::bindParameterValues()
{
    // Assumes parameterValues has one slot per ParameterIDs::all entry, in the Parameter enum's
    // order; an ID missing from the layout would leave nullptr here.
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = apvts.getRawParameterValue (ParameterIDs::all[i]);

    globalBypassedValue = apvts.getRawParameterValue (ParameterIDs::globalBypassed);
}

float CorvaneAudioProcessor::overridable (Parameter p) const noexcept
{
    return assistant.readOverridable (parameterValues[(size_t) p]);
}

float CorvaneAudioProcessor::direct (Parameter p) const noexcept
{
    return parameterValues[(size_t) p]->load (std::memory_order_relaxed);
}

juce::AudioProcessorParameter* CorvaneAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (ParameterIDs::globalBypassed);
}

void CorvaneAudioProcessor::setUnitImageSet (bool alternative)
{
    const auto& set = sharedGuiImages->getUnitImageSet (alternative);

    // Only the alternative set copies knob shadows; the default set's shadows are left untouched.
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
juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    // The editor gets both the processor and its parameter tree; the host side owns the returned
    // pointer.
    return new CorvaneAudioProcessorEditor (*this, apvts);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneAudioProcessor();
}
