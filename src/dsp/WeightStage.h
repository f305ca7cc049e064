#pragma once

#include "BlockDelayLine.h"
#include "LimiterCore.h"
#include "SoftSatStage.h"
#include "SymmetricFir.h"
#include "WeightImpulseResponses.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** Settings of the weight stage; the processor writes all but latencySamples before each block. */
struct WeightSettings
{
    float widthPercent = 3.0f;
    float weightAmount = 0.5f;
    float inputGainDb = 1.0f;
    float compressorAttack = 1.0f;
    float compressorRelease = 1.0f;
    float compressorRatio = 1.0f;
    float compressorThresholdDb = 1.0f;
    float compressorRangeDb = 120.0f;
    float upwardAttack = 1.0f;
    float upwardRelease = 1.0f;
    float upwardRatio = 1.0f;
    float upwardThresholdDb = 1.0f;
    float upwardRangeDb = 120.0f;
    float rmsFrequencyHz = 9999.0f;
    bool compressorRms = false;
    bool upwardRms = false;
    bool wetOnly = false;
    float latencySamples = 0.0f;  // written by prepare: the dry delay and the stage's latency
    bool compressorUseEnvelopeBlend = false;
    bool upwardUseEnvelopeBlend = false;
    float saturationAmount = 0.0f;
};

/** The "Weight" module: a parallel path that is levelled, compressed down then up, band-passed
    by a linear-phase response, shelved, softly saturated and added to the dry signal, which is
    delayed by the response's centre tap so both stay aligned. */
class WeightStage : public WeightSettings
{
public:
    WeightStage();

    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    /** In place on one or two channels. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Level of the added path for an amount of 0..26; 0 outside that range. */
    static float amountToGain (float amount) noexcept;

    /** True once the band-pass runs the response chosen by the last prepare (it is installed
        there, so at once). */
    bool isImpulseResponseInstalled() const noexcept;

    LimiterCore compressorCore, upwardCore;

    static constexpr int maxChannels = 2;
    static constexpr double shelfFrequencyHz = 3241.0;
    static constexpr float shelfQ = 0.7071f, shelfGain = 0.182f;  // -14.8 dB

private:
    void processChunk (const juce::dsp::AudioBlock<float>& block) noexcept;
    void prepareWetInput (const juce::dsp::AudioBlock<float>& block) noexcept;

    double sampleRate = 48000.0;
    int numChannels = 1, maxBlockSize = 512;
    juce::dsp::ProcessSpec spec { 48000.0, 512, 1 };

    juce::AudioBuffer<float> wetBuffer, wetCopy;

    const WeightImpulseResponse* currentImpulseResponse;
    SymmetricFir bandPass;
    std::array<juce::dsp::IIR::Filter<float>, maxChannels> shelves;
    // Whole-sample delays only: no interpolation, so a bad sample never smears onto its neighbours.
    BlockDelayLine dryDelay { 48000 };
    SoftSatStage saturation;
    bool wetPathPaused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeightStage)
};
