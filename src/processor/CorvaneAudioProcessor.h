#pragma once

#include "ABSlot.h"
#include "InternalSettings.h"
#include "MeterState.h"
#include "ParameterIDs.h"

#include "dsp/Balance.h"
#include "dsp/DitherStage.h"
#include "dsp/LimiterStage.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/SoftSatStage.h"
#include "dsp/WeightStage.h"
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
    // State chunk and A/B compare (StateChunk.cpp); the A/B operations run on the message thread.
    void storeABSlot (ABSlot& slot);
    void recallABSlot (const ABSlot& slot);
    void switchABSlot (int slot);
    void copyToOtherABSlot();

    /** Resets every loudness measurement and the values derived from it. */
    void resetLoudness();

    /** The largest state chunk that is read. */
    static constexpr int maxStateChunkBytes = 1 << 20;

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

    double hostSampleRate = 0.0;
    int hostBlockSize = 0;
    int numProcessChannels = 2;
    std::atomic<bool> isShuttingDown { false };
    bool isPrepared = false;
    juce::dsp::ProcessSpec oversampledSpec { 0.0, 0, 2 }, hostSpec { 0.0, 0, 2 };

    MeterState meters;

    std::atomic<bool> slowDownLightsOn { false }, maxOversamplingOfflineOn { false };

    std::atomic<bool> oversamplingChangePending { false }, latencyChangePending { false };
    std::atomic<bool> fadeOutRequested { false }, fadeInRequested { false }, outputMuted { false };
    int oversamplingIndex = 0;
    int appliedMode = 0;

    std::atomic<bool> stateRestored { false };
    float uiScale = -1.0f;

    std::atomic<juce::uint8> abCurrentSlot { 1 };
    ABSlot abSlots[2];

    std::unique_ptr<juce::dsp::Oversampling<float>> meterOversampler, mainOversampler;

    juce::dsp::DelayLine<float> dryDelay { 48000 }, outputDelay { 48000 }, gainReductionDelay { 262144 };
    juce::AudioBuffer<float> gainReductionBuffer, dryBuffer;

    LimiterStage mainLimiter, truePeakLimiter;
    SoftSatStage softSaturation, finalClipper;
    WeightStage weightStage;
    LoudnessMeter inputMeter;

    /** Raw values of the twenty parameters, in host order, bound once by the constructor. */
    std::array<std::atomic<float>*, ParameterIDs::count> parameterValues {};
    std::atomic<float>* globalBypassedValue = nullptr;

    InternalSettings internalSettings;

private:
    void bindParameterValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};
