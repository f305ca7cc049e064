#include "LimiterStage.h"
#include "CpuDispatch.h"

#include <optional>

namespace
{
    constexpr float bypassRampSeconds = 0.014f, activateRampSeconds = 0.040f;
    constexpr float silentSubstitute = 1.0e-7f;

    /** Excess above the ceiling feeds a drive accumulator; no excess lets it decay. */
    void accumulateDrive (float& accumulator, double largestExcess)
    {
        const auto added = juce::jmin (largestExcess, 0.1);

        if (added > 0.0)
            accumulator += (float) added;
        else
            accumulator *= 0.99999f;
    }

    /** Inverse gain that brings x to c; 1 where c cannot divide. */
    inline __attribute__ ((always_inline)) float inverseGainTo (float x, double c)
    {
        // Nested selects rather than && so that the clip passes vectorise.
        const auto divided = (float) (x / c);
        const auto large = std::abs (c) >= 1.0e-20 ? divided : 1.0f;
        return std::abs (c) <= std::numeric_limits<double>::max() ? large : 1.0f;
    }

    /** The inverse gain, or 1 where it is below 1 or not finite. Nested selects, which vectorise. */
    inline __attribute__ ((always_inline)) float atLeastUnity (float inverseGain)
    {
        const auto finite = inverseGain <= std::numeric_limits<float>::max() ? inverseGain : 1.0f;
        return finite >= 1.0f ? finite : 1.0f;
    }

    /** Pulls both channels' inverse gains toward the larger one by the link amount. */
    void linkToLouder (double (&gains)[2], double link)
    {
        const auto louder = link * juce::jmax (gains[0], gains[1]);

        for (auto& g : gains)
            g = g * (1.0 - link) + louder;
    }

    template <typename Sample>
    struct ChannelPointers
    {
        Sample* first;
        Sample* second;
    };

    /** The stage's final gains: the limiter path's and the clip path's inverse gains blended (and,
        in stereo, linked toward the louder channel), none below 1; the audio is divided by them.
        No fused multiply-adds in any version: they would round differently. */
    template <bool stereo>
    VANTREL_CLONED_FOR ("avx2")
    void blendAndLimit (ChannelPointers<const float> limiterGains, ChannelPointers<const float> clipGains,
                        ChannelPointers<float> gains, ChannelPointers<float> audio, int numSamples,
                        double blend, double link) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double h[2] { (1.0 - blend) * limiterGains.first[i] + blend * clipGains.first[i], 0.0 };

            if constexpr (stereo)
            {
                h[1] = (1.0 - blend) * limiterGains.second[i] + blend * clipGains.second[i];
                linkToLouder (h, link);
            }

            const auto first = atLeastUnity ((float) h[0]);
            gains.first[i] = first;
            audio.first[i] /= first;

            if constexpr (stereo)
            {
                const auto second = atLeastUnity ((float) h[1]);
                gains.second[i] = second;
                audio.second[i] /= second;
            }
        }
    }

    /** A pre-core inverse gain, or 1 where it is not finite or too small to divide by. Nested
        selects, which vectorise. */
    inline __attribute__ ((always_inline)) float usablePreCoreGain (float p)
    {
        const auto finite = std::abs (p) <= std::numeric_limits<float>::max() ? p : 1.0f;
        return finite < 1.0e-6f ? 1.0f : finite;
    }

    /** The stage's gains times the pre-core's, none below 1. A product alone, so every version
        rounds alike. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "avx2")
    void multiplyByPreCoreGains (float* __restrict gains, const float* __restrict preGains, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            gains[i] = atLeastUnity (usablePreCoreGain (preGains[i]) * gains[i]);
    }

    /** Replaces samples that are not finite by a near-silent one; a select, which vectorises. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "avx2")
    void substituteNonFinite (float* samples, size_t numSamples) noexcept
    {
        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : silentSubstitute;
    }

    float smoothstep (float x)
    {
        return x * x * (3.0f - 2.0f * x);
    }

    /** The largest overshoot so far at each sample: the first channel's, or the larger one. */
    inline __attribute__ ((always_inline)) double largerExcess (const double* excess, int i, double value, bool firstChannel)
    {
        const auto soFar = firstChannel ? 0.0 : excess[i];
        return soFar < value ? value : soFar;
    }

    /** What the core's gain leaves above full scale is clipped on top of it: each gain becomes the
        inverse gain to the clipped level; `excess` collects the largest overshoot of the channels. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "avx2")
    void clipAboveCoreGains (float* __restrict gains, const float* __restrict detection, double* __restrict excess,
                             int numSamples, bool firstChannel) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double gain = gains[i];
            const auto x = detection[i];

            // A gain of 0 or one not finite divides nothing: the level reads 1.
            const auto magnitude = std::abs (gain);
            const auto usable = (magnitude > 0.0) & (magnitude <= (double) std::numeric_limits<float>::max());
            const auto y = usable ? (double) x / gain : 1.0;
            const auto clipped = SoftSatStage::hardClip (y);

            excess[i] = largerExcess (excess, i, y - clipped, firstChannel);
            gains[i] = inverseGainTo (x, clipped);
        }
    }

    /** The hard clip of the samples themselves, as inverse gains; `excess` as above. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "avx2")
    void clipGains (float* __restrict samples, double* __restrict excess, int numSamples, bool firstChannel) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto clipped = SoftSatStage::hardClip (x);

            excess[i] = largerExcess (excess, i, std::abs ((double) x) - std::abs (clipped), firstChannel);
            samples[i] = inverseGainTo (x, clipped);
        }
    }
}

float LimiterStage::Crossfade::at (int sample) const
{
    const auto progress = juce::jmin ((float) (position + sample + 1) / (float) length, 1.0f);
    return start + (target - start) * smoothstep (progress);
}

LimiterStage::LimiterStage() = default;

void LimiterStage::prepare (const juce::dsp::ProcessSpec& newSpec, bool internalOversampling)
{
    spec = newSpec;
    spec.numChannels = juce::jlimit (1u, 2u, spec.numChannels);
    spec.maximumBlockSize = juce::jmax (1u, spec.maximumBlockSize);
    useInternalOversampling = internalOversampling;

    const auto numChannels = (int) spec.numChannels;
    const auto blockSize = (int) spec.maximumBlockSize;

    for (auto* line : { &audioDelay, &dryDelay, &extraDelayLine })
        line->prepare (numChannels, blockSize);

    if (useInternalOversampling)
    {
        oversampler.initProcessing ((size_t) blockSize);
        juce::Logger::writeToLog ("Latency " + juce::String (oversampler.getLatencyInSamples()));

        // The meter-style reading lines up with the oversampler's own upsampled block.
        peakInterpolator.prepare (numChannels, blockSize, TruePeakInterpolator::upsamplingDelay (oversampler, numChannels, blockSize));

        spec.sampleRate *= 4.0;
        spec.maximumBlockSize *= 4;

        for (auto& peaks : lookaheadPeaks)
            peaks.prepare ((int) (spec.sampleRate * maxHeldLookaheadSeconds) + 1);
    }

    for (auto* buffer : { &gainBuffer, &detectionBuffer, &preCoreGains, &wetCopy, &dryCopy })
    {
        buffer->setSize (numChannels, blockSize);
        buffer->clear();
    }

    excess.assign ((size_t) blockSize, 0.0);
    clipExcess.assign ((size_t) blockSize, 0.0);

    for (auto* core : { &gainCore, &preCore })
        core->prepare ((int) spec.sampleRate, numChannels, (int) spec.maximumBlockSize);
}

void LimiterStage::reset()
{
    gainCore.reset();
    preCore.reset();

    for (auto* line : { &audioDelay, &dryDelay, &extraDelayLine })
        line->reset();

    peakInterpolator.reset();

    // The look-ahead is in place by now: the processor writes the settings before it resets.
    const auto upsampledLookahead = (int) oversampler.getOversamplingFactor() * juce::jmax (0, lookaheadSamples);

    for (auto& peaks : lookaheadPeaks)
        peaks.reset (upsampledLookahead + 1);

    // As if the core had set no reduction: the first rise starts from the lowest gain.
    riseLength = juce::jlimit (1, maxRiseLength, upsampledLookahead);

    for (auto& gains : recentGains)
        gains.fill (1.0f);

    recentGainSum.fill ((double) riseLength);
    recentGainPosition = 0;

    currentExtraDelay = (float) extraDelaySamples;

    // The buffers are written through blocks, which leave their clear flag set.
    for (auto* buffer : { &gainBuffer, &detectionBuffer, &preCoreGains, &wetCopy, &dryCopy })
    {
        buffer->setNotClear();
        buffer->clear();
    }

    bypassMix = bypassPreCore ? 1.0f : 0.0f;
    rampPosition = rampLength = 0;
}

//==============================================================================
int LimiterStage::channelsIn (const Block& block) const
{
    return juce::jmin ((int) block.getNumChannels(), (int) spec.numChannels);
}

LimiterStage::Block LimiterStage::bufferBlock (juce::AudioBuffer<float>& buffer, int numUsed, int numSamples)
{
    return Block (buffer).getSubsetChannelBlock (0, (size_t) numUsed).getSubBlock (0, (size_t) numSamples);
}

void LimiterStage::replaceNonFinite (const Block& block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        substituteNonFinite (block.getChannelPointer (c), block.getNumSamples());
}

//==============================================================================
void LimiterStage::process (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& gainOut)
{
    const auto numUsed = channelsIn (block);
    const auto numSamples = (int) block.getNumSamples();
    const auto chunk = gainBuffer.getNumSamples(); // 0 until prepared

    if (numUsed <= 0 || numSamples <= 0 || chunk <= 0)
        return;

    if ((int) gainOut.getNumChannels() < numUsed || (int) gainOut.getNumSamples() < numSamples)
    {
        jassertfalse;
        return;
    }

    const auto audio = block.getSubsetChannelBlock (0, (size_t) numUsed);
    const auto gains = gainOut.getSubsetChannelBlock (0, (size_t) numUsed);

    // Nothing non-finite may reach a core.
    replaceNonFinite (audio);

    // The buffers are sized by prepare; a longer block is limited in pieces.
    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto length = (size_t) juce::jmin (chunk, numSamples - start);
        processChunk (audio.getSubBlock ((size_t) start, length), gains.getSubBlock ((size_t) start, length));
    }
}

void LimiterStage::processChunk (const Block& block, const Block& gainOut)
{
    const auto numUsed = (int) block.getNumChannels();
    const auto target = bypassPreCore ? 1.0f : 0.0f;

    if (std::abs (bypassMix - target) < 1.0e-5f)
    {
        bypassMix = target;
        rampPosition = rampLength = 0;
    }

    const auto active = ! bypassPreCore && bypassMix < 1.0e-4f;
    const auto bypassed = bypassPreCore && bypassMix > 0.9999f;
    std::optional<Crossfade> fade;

    if (active || bypassed)
    {
        bypassMix = target;
        rampPosition = rampLength = 0;
    }

    // With the extra delay settled, the pre-core's and the gain core's followers can run side by
    // side, the extra delay taken run by run between them.
    const auto sideBySide = active && ! extraDelayGlides();

    if (sideBySide)
    {
        runPreCoreThenGainCore (block);
    }
    else if (active)
    {
        runPreCore (block);
    }
    else if (bypassed)
    {
        // Stands in for the pre-core's delay so the latency does not jump.
        if (preCore.lookaheadSamples >= 1)
            dryDelay.process (block, preCore.lookaheadSamples);
    }
    else
    {
        if (rampLength == 0)
        {
            rampStart = bypassMix;
            rampLength = juce::jmax (1, (int) ((float) spec.sampleRate * (target > bypassMix ? bypassRampSeconds
                                                                                              : activateRampSeconds)));
            rampPosition = 0;

            // Leaving bypass: the pre-core starts from rest, not from stale followers.
            if (bypassMix - 1.0e-6f > target)
                preCore.reset();
        }

        fade = Crossfade { rampStart, target, rampPosition, rampLength };
        crossfadePreCore (block, *fade);
    }

    if (! sideBySide)
    {
        applyExtraDelay (block);

        // The limiter path's gains come from the audio before its look-ahead delay.
        gainCore.computeBlockGains (block, bufferBlock (gainBuffer, numUsed, (int) block.getNumSamples()));
    }

    processLimiting (block, gainOut);

    if (! bypassed)
        applyPreCoreGains (gainOut, numUsed, fade ? &*fade : nullptr);
}

void LimiterStage::runPreCore (const Block& block)
{
    auto gains = bufferBlock (preCoreGains, (int) block.getNumChannels(), (int) block.getNumSamples());
    preCore.process (block, (int) block.getNumSamples(), &gains);
}

void LimiterStage::runPreCoreThenGainCore (const Block& block)
{
    struct ExtraDelay final : LimiterCore::LimitedRunHandler
    {
        explicit ExtraDelay (LimiterStage& owner) : stage (owner) {}
        void limitedRun (const Block& run) override   { stage.applyExtraDelay (run); }
        LimiterStage& stage;
    };

    ExtraDelay extraDelay { *this };
    const auto numUsed = (int) block.getNumChannels(), numSamples = (int) block.getNumSamples();
    preCore.processThenFindGains (block, bufferBlock (preCoreGains, numUsed, numSamples), extraDelay, gainCore,
                                  bufferBlock (gainBuffer, numUsed, numSamples));
}

void LimiterStage::crossfadePreCore (const Block& block, const Crossfade& fade)
{
    const auto numUsed = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();
    auto wet = bufferBlock (wetCopy, numUsed, numSamples);
    auto dry = bufferBlock (dryCopy, numUsed, numSamples);
    wet.copyFrom (block);
    dry.copyFrom (block);

    runPreCore (wet);

    if (preCore.lookaheadSamples > 0)
        dryDelay.process (dry, preCore.lookaheadSamples);

    for (int c = 0; c < numUsed; ++c)
    {
        auto* out = block.getChannelPointer ((size_t) c);
        const auto* wetSamples = wet.getChannelPointer ((size_t) c);
        const auto* drySamples = dry.getChannelPointer ((size_t) c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto m = fade.at (i);
            out[i] = wetSamples[i] * (1.0f - m) + drySamples[i] * m;
        }
    }

    rampPosition += numSamples;

    if (rampPosition >= rampLength)
    {
        rampPosition = rampLength = 0;
        bypassMix = fade.target;
    }
    else
    {
        bypassMix = fade.at (numSamples - 1);
    }
}

void LimiterStage::applyPreCoreGains (const Block& gainOut, int numUsed, const Crossfade* fade)
{
    const auto numSamples = (int) gainOut.getNumSamples();

    for (int c = 0; c < numUsed; ++c)
    {
        auto* gains = gainOut.getChannelPointer ((size_t) c);
        const auto* preGains = preCoreGains.getReadPointer (c);

        if (fade == nullptr)
        {
            multiplyByPreCoreGains (gains, preGains, numSamples);
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            // While crossfading only the wet share of the pre-core's reduction counts.
            const auto p = usablePreCoreGain (preGains[i]);
            gains[i] = atLeastUnity (((1.0f - p) * fade->at (i) + p) * gains[i]);
        }
    }
}

bool LimiterStage::extraDelayGlides()
{
    const auto target = (float) extraDelaySamples;

    if (std::abs (currentExtraDelay - target) < 0.01f)
        currentExtraDelay = target;

    return currentExtraDelay != target;
}

void LimiterStage::applyExtraDelay (const Block& block)
{
    const auto target = (float) extraDelaySamples;
    const auto glides = extraDelayGlides();

    if (currentExtraDelay <= 0.0f && extraDelaySamples <= 0)
        return;

    if (! glides)
    {
        extraDelayLine.process (block, currentExtraDelay);
        return;
    }

    // Glide sample by sample: 64 samples of change take 45 ms, without clicks.
    const auto step = 64.0f / (0.045f * juce::jmax ((float) spec.sampleRate, 1.0f));

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        currentExtraDelay = currentExtraDelay < target ? juce::jmin (currentExtraDelay + step, target)
                                                       : juce::jmax (currentExtraDelay - step, target);
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto& sample = block.getChannelPointer (c)[i];
            sample = extraDelayLine.processSample ((int) c, sample, currentExtraDelay);
        }
    }
}

//==============================================================================
void LimiterStage::processLimiting (const Block& block, const Block& gainOut)
{
    const auto numUsed = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    // The detection copy is the same stream as the audio, delayed a little further: one history
    // serves both.
    const auto detectionExtra = delayDetectionCopy ? (int) (spec.sampleRate / 44100.0 * 13.0) : 0;
    audioDelay.process (block, lookaheadSamples, bufferBlock (detectionBuffer, numUsed, numSamples),
                        lookaheadSamples + detectionExtra);

    computeLimiterPathGains (numSamples, numUsed);
    computeClipPathGains (numSamples, numUsed);
    accumulateDrives (numSamples);

    const ChannelPointers<const float> limiterGains { gainBuffer.getReadPointer (0), gainBuffer.getReadPointer (numUsed - 1) };
    const ChannelPointers<const float> clipGains { detectionBuffer.getReadPointer (0), detectionBuffer.getReadPointer (numUsed - 1) };
    const ChannelPointers<float> gains { gainOut.getChannelPointer (0), gainOut.getChannelPointer ((size_t) numUsed - 1) };
    const ChannelPointers<float> audio { block.getChannelPointer (0), block.getChannelPointer ((size_t) numUsed - 1) };

    if (numUsed >= 2)
        blendAndLimit<true> (limiterGains, clipGains, gains, audio, numSamples, clipBlend, linkAmount);
    else
        blendAndLimit<false> (limiterGains, clipGains, gains, audio, numSamples, clipBlend, linkAmount);

    updateDriveMeter (numSamples);
}

void LimiterStage::computeLimiterPathGains (int numSamples, int numUsed)
{
    for (int c = 0; c < numUsed; ++c)
        clipAboveCoreGains (gainBuffer.getWritePointer (c), detectionBuffer.getReadPointer (c), excess.data(), numSamples, c == 0);
}

void LimiterStage::computeClipPathGains (int numSamples, int numUsed)
{
    for (int c = 0; c < numUsed; ++c)
        clipGains (detectionBuffer.getWritePointer (c), clipExcess.data(), numSamples, c == 0);
}

void LimiterStage::accumulateDrives (int numSamples)
{
    // The two accumulators are serial chains of their own: side by side they overlap.
    for (int i = 0; i < numSamples; ++i)
    {
        accumulateDrive (limiterPathDrive, excess[(size_t) i]);
        accumulateDrive (clipPathDrive, clipExcess[(size_t) i]);
    }
}

void LimiterStage::updateDriveMeter (int numSamples)
{
    auto raw = limiterPathDrive + clipPathDrive * clipBlend;

    if (raw > 1000.0f)
    {
        limiterPathDrive *= 1000.0f / raw;
        clipPathDrive *= 1000.0f / raw;
        raw = 1000.0f;
    }

    const auto decay = (float) std::exp (-numSamples / (0.1 * spec.sampleRate));
    driveMeter = raw > driveMeter ? raw : (1.0f - decay) * raw + decay * driveMeter;
    driveMeter = juce::jmin (driveMeter, 1000.0f);

    if (transportStopped)
    {
        limiterPathDrive *= decay;
        clipPathDrive *= decay;
        driveMeter *= decay;
    }
}

//==============================================================================
void LimiterStage::processTruePeak (juce::dsp::AudioBlock<float>& block)
{
    const auto numUsed = channelsIn (block);
    const auto numSamples = (int) block.getNumSamples();
    const auto chunk = gainBuffer.getNumSamples();

    // Only a stage prepared with its oversampler can find true peaks.
    if (! useInternalOversampling || numUsed <= 0 || numSamples <= 0 || chunk <= 0)
        return;

    const auto audio = block.getSubsetChannelBlock (0, (size_t) numUsed);
    replaceNonFinite (audio);

    for (int start = 0; start < numSamples; start += chunk)
        processTruePeakChunk (audio.getSubBlock ((size_t) start, (size_t) juce::jmin (chunk, numSamples - start)));
}

void LimiterStage::processTruePeakChunk (const Block& block)
{
    const auto numUsed = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    auto gains = bufferBlock (gainBuffer, numUsed, numSamples);
    gains.copyFrom (block);

    auto upsampled = oversampler.processSamplesUp (gains);
    peakInterpolator.raiseToPeaks (gains, upsampled);
    audioDelay.process (block, oversampler.getLatencyInSamples() + (float) lookaheadSamples);
    holdPeaksOverLookahead (upsampled);
    gainCore.computeBlockGains (upsampled);
    rampRises (upsampled);
    oversampler.processSamplesDown (gains);

    const double link = linkAmount;

    for (int i = 0; i < numSamples; ++i)
    {
        double g[2] {};

        for (int c = 0; c < numUsed; ++c)
        {
            const auto value = std::abs ((double) gains.getSample (c, i));
            g[c] = std::isnan (value) ? 0.0 : value;
        }

        if (numUsed >= 2)
            linkToLouder (g, link);

        for (int c = 0; c < numUsed; ++c)
            block.getChannelPointer ((size_t) c)[i] /= atLeastUnity ((float) g[c]);
    }
}

void LimiterStage::rampRises (const Block& upsampledGains)
{
    // A gain that jumps up, brought down to the host rate, rings ahead of the jump: just before
    // it the gains dip below what the core set, to no reduction at all before a large jump, and a
    // sample at full scale there passes. Every gain of the look-ahead behind a sample covers that
    // sample's peak, so a rise may as well be spread over the first riseLength samples of the
    // look-ahead: each gain becomes the mean of the last riseLength when that is lower. Falls,
    // steady gains and rises too small to ring measurably (such as the core settling after a
    // reset) stay exactly as they are.
    //
    // The sum runs on: gains are taken between 1 and 2^20 for it, so that every sum of them is
    // exact in a double and what is added is taken away again to the last bit.
    constexpr double lowest = 1.0, highest = 1048576.0;
    constexpr float negligibleRise = 1.0e-4f;   // 0.0009 dB
    const auto numUsed = juce::jmin (upsampledGains.getNumChannels(), recentGains.size());
    const auto numSamples = (int) upsampledGains.getNumSamples();
    const auto perGain = 1.0 / riseLength;
    auto position = recentGainPosition;

    for (size_t c = 0; c < numUsed; ++c)
    {
        auto* gains = upsampledGains.getChannelPointer (c);
        auto& recent = recentGains[c];
        auto& sum = recentGainSum[c];
        position = recentGainPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            // Not finite reads as the lowest.
            const auto value = (double) gains[i];
            const auto gain = (float) (value > highest ? highest : value >= lowest ? value : lowest);
            sum += (double) gain - (double) recent[(size_t) position];
            recent[(size_t) position] = gain;
            position = position + 1 == riseLength ? 0 : position + 1;

            const auto mean = (float) (sum * perGain);
            gains[i] = mean < gains[i] * (1.0f - negligibleRise) ? mean : gains[i];
        }
    }

    recentGainPosition = position;
}

void LimiterStage::holdPeaksOverLookahead (const Block& upsampled)
{
    // The core's hold and followers let go before a look-ahead has passed (its hold counter
    // runs once per channel, its linear follower ignores the hold), so a peak's reduction would
    // fade before the delayed peak arrives. Each sample instead stands for the largest magnitude
    // of the look-ahead behind it: the reduction keeps its full depth until the peak has passed.
    for (size_t c = 0; c < juce::jmin (upsampled.getNumChannels(), lookaheadPeaks.size()); ++c)
    {
        auto* samples = upsampled.getChannelPointer (c);
        const auto numSamples = (int) upsampled.getNumSamples();

        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]);

        lookaheadPeaks[c].replaceByMaxima (samples, numSamples);
    }
}
