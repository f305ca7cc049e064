/*
 * Runs the weight stage by cutting each block into pieces of at most the prepared size. Each piece
 * is split into a dry path and a wet path. The dry path is delayed by the band-pass response's
 * centre tap. The wet path is built in two scratch buffers: it is levelled and widened, shaped by
 * the downward core and then the upward core, band-passed, shelved and saturated. It is then
 * scaled by the weight gain and either added to the delayed dry signal or, in wet-only mode, used
 * in its place. prepare must run before process, since it picks the response and sizes every
 * buffer.
 */
#include "WeightStage.h"

namespace
{
    // Matches table rates exactly, so a rate such as 47999.9 finds nothing and gives nullptr.
    const WeightImpulseResponse* responseForRate (double sampleRate)
    {
        for (auto& response : WeightImpulseResponse::all())
            if ((double) response.sampleRate == sampleRate)
                return &response;

        return nullptr;
    }

    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    // Calls f on matching samples of two blocks; a's channel and sample counts bound both loops,
    // so b must be at least as large.
    template <typename Function>
    void forEachSample (const juce::dsp::AudioBlock<float>& a, const juce::dsp::AudioBlock<float>& b, Function&& f) noexcept
    {
        for (size_t ch = 0; ch < a.getNumChannels(); ++ch)
        {
            auto* x = a.getChannelPointer (ch);
            auto* y = b.getChannelPointer (ch);

            for (size_t i = 0; i < a.getNumSamples(); ++i)
                f (x[i], y[i]);
        }
    }
}

// Starts on the 48 kHz response so that currentImpulseResponse points somewhere before the first
// prepare.
WeightStage::WeightStage()
    : currentImpulseResponse (responseForRate (48000.0))
{
    saturation.setMode (0);
}

void WeightStage::prepare (double newSampleRate, int newNumChannels, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    // Channels are held to 1..2 and the block size to at least 1, so the chunk loop in process
    // always advances.
    numChannels = juce::jlimit (1, maxChannels, newNumChannels);
    maxBlockSize = juce::jmax (1, newMaxBlockSize);

    wetBuffer.setSize (numChannels, maxBlockSize);
    wetCopy.setSize (numChannels, maxBlockSize);
    wetBuffer.clear();
    wetCopy.clear();

    for (auto* core : { &compressorCore, &upwardCore })
        core->prepare ((int) sampleRate, numChannels, 65536);

    spec = { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };

    // An unlisted rate keeps the response in use.
    if (auto* response = responseForRate (sampleRate))
        currentImpulseResponse = response;

    // The response is installed here, which is why isImpulseResponseInstalled holds as soon as
    // prepare returns.
    bandPass.prepare (currentImpulseResponse->taps, currentImpulseResponse->numTaps, numChannels, maxBlockSize);

    for (auto& shelf : shelves)
    {
        *shelf.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, shelfFrequencyHz,
                                                                                       shelfQ, shelfGain);
        shelf.reset();
    }

    dryDelay.prepare (numChannels, maxBlockSize);
    // The dry path's delay is the centre tap, e.g. (511 - 1) / 2 = 255 samples for a 511-tap
    // response.
    latencySamples = (float) currentImpulseResponse->latency();
}

bool WeightStage::isImpulseResponseInstalled() const noexcept
{
    // Compares only tap counts, so two different responses of equal length count as installed.
    return bandPass.getNumTaps() == currentImpulseResponse->numTaps;
}

float WeightStage::amountToGain (float amount) noexcept
{
    const auto a = (double) amount;

    // Two linear pieces meet at amount 1, where both give 0.01. At amount 26 the gain is 26 x
    // 0.008832 + 0.001168 = 0.2308. Negative, larger or NaN amounts fail both tests and fall
    // through to 0.
    if (a >= 0.0 && a <= 1.0)
        return (float) (a * 0.01);

    if (a > 1.0 && a <= 26.0)
        return (float) (a * 0.008832 + 0.001168);

    return 0.0f;
}

void WeightStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin (block.getNumChannels(), (size_t) numChannels);

    if (channels == 0)
        return;

    // Longer blocks than prepared are outside the contract; take them in prepared-size pieces.
    const auto used = block.getSubsetChannelBlock (0, channels);

    // For example, 1200 samples with maxBlockSize 512 run as pieces of 512, 512 and 176.
    for (size_t start = 0; start < used.getNumSamples(); start += (size_t) maxBlockSize)
        processChunk (used.getSubBlock (start, juce::jmin ((size_t) maxBlockSize, used.getNumSamples() - start)));
}

void WeightStage::prepareWetInput (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto g = juce::Decibels::decibelsToGain (inputGainDb);

    // Non-finite input becomes 0 here, in mono too, so it never reaches the cores' followers,
    // the band-pass history or the shelves.
    if (block.getNumChannels() == 1)
    {
        auto* in = block.getChannelPointer (0);
        auto* a = wetBuffer.getWritePointer (0);
        auto* b = wetCopy.getWritePointer (0);

        for (int i = 0; i < n; ++i)
            a[i] = b[i] = finiteOrZero (in[i] * g);

        return;
    }

    // With w = 1 the mid/side mix gives back l and r unchanged, and with w = 0 both sides get l +
    // r. The default 3 % is therefore nearly mono at close to twice the mid level.
    const auto w = widthPercent / 100.0f;
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto l = left[i] * g, r = right[i] * g;
        const auto mid = (l + r) * 0.5f, side = (l - r) * 0.5f;
        const auto wetLeft = finiteOrZero ((2.0f - w) * mid + w * side);
        const auto wetRight = finiteOrZero ((2.0f - w) * mid - w * side);
        wetBuffer.setSample (0, i, wetLeft);
        wetCopy.setSample (0, i, wetLeft);
        wetBuffer.setSample (1, i, wetRight);
        wetCopy.setSample (1, i, wetRight);
    }
}

// Takes at most maxBlockSize samples and the prepared channel count, as process guarantees.
void WeightStage::processChunk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    const auto channels = block.getNumChannels();
    const auto gain = amountToGain (weightAmount);

    // At weight 0 nothing of the wet path reaches the output, so only the dry delay runs.
    if (gain == 0.0f && ! wetOnly)
    {
        dryDelay.process (block, (int) latencySamples);
        wetPathPaused = true;
        return;
    }

    // Back from weight 0: the followers and the shelves start from rest.
    if (wetPathPaused)
    {
        compressorCore.reset();
        upwardCore.reset();

        bandPass.reset();

        for (auto& shelf : shelves)
            shelf.reset();

        wetPathPaused = false;
    }
    // Views only; prepareWetInput fills the buffers behind them a few lines later.
    auto wet = juce::dsp::AudioBlock<float> (wetBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, n);
    auto copy = juce::dsp::AudioBlock<float> (wetCopy).getSubsetChannelBlock (0, channels).getSubBlock (0, n);

    // Must read the input before dryDelay overwrites the block in place further down.
    prepareWetInput (block);

    compressorCore.setParameters (compressorAttack, compressorRelease, 0.1f, compressorRatio, compressorThresholdDb,
                                  0.0f, 0.0f, compressorUseEnvelopeBlend, compressorRangeDb);
    compressorCore.setRmsDetection (compressorRms, rmsFrequencyHz);
    upwardCore.setParameters (upwardAttack, upwardRelease, 0.1f, upwardRatio, upwardThresholdDb,
                              0.0f, 0.0f, upwardUseEnvelopeBlend, upwardRangeDb);
    upwardCore.setRmsDetection (upwardRms, rmsFrequencyHz);

    // Downward: divide by the inverse gains (1 or more); both buffers then hold the result.
    compressorCore.computeBlockGains (wet);
    forEachSample (wet, copy, [] (float& w, float& c) { w = c / w; c = w; });

    // Upward: divide by divisors of at most 1, raising quiet passages.
    upwardCore.computeGainsBasic (wet);
    // The copy keeps the downward result, so the upward divisors apply to the compressed signal
    // and not to themselves.
    forEachSample (wet, copy, [] (float& w, float& c) { w = c / w; });

    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto channel = wet.getSingleChannelBlock (ch);
        bandPass.process ((int) ch, channel.getChannelPointer (0), (int) n);
        // The filter itself flushes state values of 1e-8 or less, and NaN, to zero.
        shelves[ch].process (juce::dsp::ProcessContextReplacing<float> (channel));
    }

    auto dry = block;
    // From here the block holds the delayed dry signal, aligned with the band-passed wet path.
    dryDelay.process (dry, (int) latencySamples);

    saturation.process (wet, saturationAmount);

    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* out = block.getChannelPointer (ch);
        auto* added = wet.getChannelPointer (ch);

        for (size_t i = 0; i < n; ++i)
            out[i] = wetOnly ? added[i] * gain : out[i] + added[i] * gain;
    }
}
