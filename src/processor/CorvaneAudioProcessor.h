#pragma once

#include "ABSlot.h"
#include "InternalSettings.h"
#include "MeterState.h"
#include "ParameterIDs.h"
#include "StateChunk.h"

#include "dsp/Balance.h"
#include "dsp/BlockDelayLine.h"
#include "dsp/DitherStage.h"
#include "dsp/LimiterStage.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/SoftSatStage.h"
#include "dsp/WeightStage.h"
#include "dsp/resampling/HalfBandOversampler.h"
#include "editor/SharedGuiImages.h"
#include "services/AnalyticsLumora.h"
#include "services/AssistantLumora.h"
#include "services/CheckUpdate.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The host-facing processor of one plug-in instance. */
class CorvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::MultiTimer
{
public:
    CorvaneAudioProcessor();
    ~CorvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                 { return "Vantrel Cut"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    bool isMidiEffect() const override                          { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                             { return true; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void timerCallback (int timerID) override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The "oversampling" default: "4x" with AVX2 and at least 6 physical cores, else "2x". */
    static int defaultOversamplingIndex (bool hasAVX2, int physicalCores);
    static int defaultOversamplingIndex();

    /** Copies one colour's unit art into this processor's handles, decoding it on first use. */
    void setUnitImageSet (bool alternative);

    //==============================================================================
    // Meter takes (any thread): each returns the maxima since the previous take.
    StereoLevels takeInputPeaks() noexcept;
    StereoLevels takeOutputPeaks() noexcept;
    StereoLevels takeGainReductionPeaks() noexcept;
    void resetMeterPeaks() noexcept;

    /** Loudness of the output meter, or of the input meter while globally bypassed (LUFS). */
    float getShortTermLoudness() const noexcept;
    float getIntegratedLoudness() const noexcept;

    /** Restarts the loudness measurements and clears true peak and drive level. */
    void resetLoudness() noexcept;

    //==============================================================================
    // Preparation, oversampling and latency.
    int getEffectiveOversamplingIndex() const noexcept;
    void prepareDsp (double oversampledBlockSize, double oversampledRate, int channels);
    void setOversampling (float index);
    int computeLatencySamples() const noexcept;

    //==============================================================================
    // The processing road (audio thread).
    void updateParametersForBlock();
    void applyStereoWidth (const juce::dsp::AudioBlock<float>& block) noexcept;
    void updateDriveLevel (int numSamples, const juce::dsp::AudioBlock<float>& gainReduction, bool transportRunning, bool bypassed) noexcept;
    void beginBypassTransition (bool bypassed) noexcept;

    /** Writes the tuning of the current mode into internalSettings. */
    void applyModePreset (int mode) noexcept;

    /** Pushes parameters and internal settings into every stage. */
    void updateDspSettings() noexcept;

    //==============================================================================
    // State chunk and A/B compare (ProcessorState.cpp); the A/B operations run on the message thread.
    void storeABSlot (ABSlot& slot);
    void recallABSlot (const ABSlot& slot);
    void switchABSlot (int slot);
    void copyToOtherABSlot();

    /** The largest state chunk that is read. */
    static constexpr int maxStateChunkBytes = StateChunk::maxBytes;

    //==============================================================================
    const juce::String versionText { "1.0.1" };
    AssistantLumora assistant { *this };
    LoudnessMeter outputMeter;
    Balance balanceProcessor;
    DitherStage ditherStage;
    AnalyticsLumora analytics { *this };
    CheckUpdate updateChecker { *this };
    juce::AudioProcessorValueTreeState apvts { *this, nullptr, "lumoraAPVTS", createParameterLayout() };
    std::shared_ptr<SharedGuiImages> sharedGuiImages { SharedGuiImages::getSharedInstance() };

    GuiImages guiImages;
    juce::Image knobStrip, lightStrip, unitBase, gainReductionFrames;
    juce::Image knobStripAlt, lightStripAlt, unitBaseAlt, gainReductionFramesAlt, knobShadowsAlt;
    std::unique_ptr<juce::Drawable> logoDrawable, gainReductionDrawable;

    std::atomic<double> hostSampleRate { 0.0 };
    std::atomic<int> hostBlockSize { 0 };
    std::atomic<int> numProcessChannels { 2 };
    std::atomic<bool> isShuttingDown { false };
    std::atomic<bool> isPrepared { false };
    juce::dsp::ProcessSpec oversampledSpec { 0.0, 0, 2 }, hostSpec { 0.0, 0, 2 };

    MeterState meters;

    std::atomic<bool> slowDownLightsOn { false }, maxOversamplingOfflineOn { false };

    std::atomic<bool> oversamplingChangePending { false }, latencyChangePending { false };
    std::atomic<bool> fadeOutRequested { false }, fadeInRequested { false }, outputMuted { false };
    std::atomic<int> oversamplingIndex { 0 };
    std::atomic<int> appliedMode { 0 };

    ReleaseShape releaseShape;

    std::atomic<bool> stateRestored { false };
    float uiScale = -1.0f;

    std::atomic<juce::uint8> abCurrentSlot { 1 };
    ABSlot abSlots[2];

    std::unique_ptr<HalfBandOversampler> meterOversampler, mainOversampler;

    int holdSampleCount = 0;
    float matchGainLevel = 1.0f;
    int matchGainCountIn = 0;
    int bypassHoldOff = 0;
    bool countedIn = false, bypassActive = false, previousBlockBypassed = false;
    int bypassTransition = 0;   // 0 processed, 1 fading into bypass, 2 bypassed, 3 fading out
    float matchGainValue = 1.0f;
    float driveAccumulator = 0.0f, driveSmoothed = 0.0f;
    std::atomic<bool> driveResetRequested { false };

    // Every delay here is a whole number of samples: no interpolation needed.
    BlockDelayLine dryDelay { 48000 }, gainReductionDelay { 262144 };
    std::atomic<int> dryDelaySamples { 0 };   // the reported latency, which the dry path matches
    juce::AudioBuffer<float> gainReductionBuffer, dryBuffer;

    LimiterStage mainLimiter, truePeakLimiter;
    SoftSatStage softSaturation, finalClipper;
    WeightStage weightStage;
    LoudnessMeter inputMeter;

    /** Raw values of the twenty parameters, in host order, bound once by the constructor. */
    std::array<std::atomic<float>*, ParameterIDs::count> parameterValues {};
    std::atomic<float>* globalBypassedValue = nullptr;

    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    LinearSmoother inputGainSmoother, outputGainSmoother, matchGainSmoother, bypassSmoother;
    const int finalClipMode = 6;

    InternalSettings internalSettings;

private:
    /** Host indices, in the order of ParameterIDs::all. */
    enum class Parameter : size_t
    {
        threshold, release, modeChoice, balance, balanceBypassed, softSat, softSatBypassed,
        softSatMode, weight, weightBypassed, width, widthBypassed, output, globalBypassed,
        stereoLink, truePeakAware, matchGainButton, ditherMode, oversampling, oneToOneButton
    };

    /** Timer 1 applies a pending change with processing suspended; timer 2 resumes with a fade-in. */
    enum TimerId { applyChangeTimer = 1, resumeTimer = 2 };

    void bindParameterValues();

    /** A parameter read the assistant may shadow, and one it never does. */
    float overridable (Parameter) const noexcept;
    float direct (Parameter) const noexcept;
    bool isOn (Parameter p) const noexcept          { return direct (p) != 0.0f; }
    bool isGloballyBypassed() const noexcept        { return direct (Parameter::globalBypassed) > 0.5f; }
    bool isMatchGainOn() const noexcept             { return overridable (Parameter::matchGainButton) != 0.0f; }
    const LoudnessMeter& loudnessSource() const noexcept;

    /** Whole blocks in a number of seconds at the prepared rate and block size. */
    int blockCount (double seconds, int fallback) const noexcept;
    bool isTransportKnownStopped() const;

    void applyCurrentMode() noexcept;
    void pushMainLimiterSettings() noexcept;
    void pushTruePeakSettings() noexcept;
    void pushBalanceSettings() noexcept;
    void pushWeightSettings() noexcept;

    /** The main limiter's delay at the oversampled rate. */
    int limiterDelaySamples() const noexcept;
    void rebuildForOversampling (int index);
    void reportLatency();

    void processRoad (juce::AudioBuffer<float>& buffer);
    void processModules (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Input gain, main limiter and soft saturation at the oversampled rate; returns the
        limiter's inverse gains. */
    juce::dsp::AudioBlock<float> processOversampled (juce::dsp::AudioBlock<float>& block, bool transportRunning, bool bypassed) noexcept;
    void applyFades (juce::AudioBuffer<float>& buffer) noexcept;
    void updateTransport (bool transportRunning);
    void updateMatchGain (bool running, bool bypassed) noexcept;
    void mixWithDry (juce::AudioBuffer<float>& buffer) noexcept;
    void publishGainReduction (juce::dsp::AudioBlock<float> gainReduction) noexcept;
    void publishTruePeak (juce::AudioBuffer<float>& buffer, bool running) noexcept;

    /** Serialises the rebuilds that run outside the audio callback. */
    juce::CriticalSection rebuildLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};
