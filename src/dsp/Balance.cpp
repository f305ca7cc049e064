#include "Balance.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double analysisRate = 42000.0;
    constexpr float smallestRatio = 1.0e-6f;
    constexpr float defaultQ = 0.7071f;

    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    float positiveOr (float value, float fallback) noexcept
    {
        return value > 0.0f && std::isfinite (value) ? value : fallback;
    }

    float attackOrReleaseCoefficient (double rate, float seconds) noexcept
    {
        const auto coefficient = (float) std::exp (-1.0 / (rate * (double) seconds));
        return std::isfinite (coefficient) ? coefficient : 0.0f;
    }
}

Balance::Balance()
{
    for (auto& coefficients : analysisCoefficients)
        coefficients = new Coefficients();

    // Gives every coefficient set its second-order storage, so that later designs on the audio
    // thread allocate nothing.
    designAnalysisFilters (48000.0, false);
}

//==============================================================================
void Balance::setContext (int newSampleRate, int newNumChannels, int newMaxBlockSize)
{
    sampleRate = (double) newSampleRate;
    numChannels = juce::jlimit (1, 2, newNumChannels);
    maxBlockSize = juce::jmax (1, newMaxBlockSize);
    spec = { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };

    // The way back starts from whatever the way out can deliver in one call, which at host
    // rates below 42 kHz is more than a host block.
    toAnalysisRate.setRates (spec, { analysisRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels });
    fromAnalysisRate.setRates ({ analysisRate, (juce::uint32) toAnalysisRate.getMaximumOutputLength(), (juce::uint32) numChannels },
                               spec);

    juce::Logger::writeToLog ("Balance setContext called: fs: " + juce::String (newSampleRate));
    juce::Logger::writeToLog ("Balance setContext called: max: " + juce::String (newMaxBlockSize));

    analysisBuffer.setSize (numChannels, maxBlockSize);
    bandBuffers.setSize (2 * numBands, maxBlockSize);
    analysisBuffer.clear();
    bandBuffers.clear();

    ringLength = 2 * maxBlockSize + 33;
    coefficientTracks.assign ((size_t) (ringLength * numTracks), 0.0f);

    for (int section = 0; section < numBands; ++section)
        coefficientTracks[(size_t) (5 * section)] = 1.0f;  // every section starts as identity

    smoothingState.fill (0.0f);
    followerStates.fill (0.0f);

    if (sampleRate > 0.0)
        designAnalysisFilters (sampleRate, false);

    sections.setRate (sampleRate);

    analysisStates = {};

    for (auto& channelStates : sectionStates)
        for (auto& state : channelStates)
            state.fill (0.0f);

    // Two channels always, so that a stereo block after a mono preparation stays in step.
    delayLine.prepare (2, maxBlockSize);
    equaliserAtRest = false;

    trackReadIndex = 0;
    trackWriteIndex = 0;
    measurementCount = 0;
    gainWindowCount = 0;
    correctionSums.fill (0.0f);
}

void Balance::updateFilters() noexcept
{
    const bool unchanged = designedFilters.topBandHighPass && designedFilters.rate == sampleRate
                           && designedFilters.q == positiveOr (analysisQ, defaultQ);

    if (sampleRate > 0.0 && ! unchanged)
        designAnalysisFilters (sampleRate, true);
}

void Balance::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (sampleRate <= 0.0)
        return;

    // Longer blocks than prepared are taken in prepared-size pieces.
    const auto total = block.getNumSamples();

    for (size_t start = 0; start < total; start += (size_t) maxBlockSize)
        processChunk (block.getSubBlock (start, juce::jmin ((size_t) maxBlockSize, total - start)));
}

//==============================================================================
void Balance::processChunk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    blockLength = (int) block.getNumSamples();
    analysedChannels = juce::jmin (numChannels, (int) block.getNumChannels());

    // At amount 0 an equaliser at rest passes the audio unchanged, so unless a measurement is
    // wanted only the delay runs. The analysis resumes from where it stopped.
    const auto idle = amount == 0.0f && ! measurementEnabled;

    if (idle && equaliserAtRest)
    {
        delayAudio (block);
        return;
    }

    updateCoefficients();
    splitBands (block);

    measurementWindowSamples = windowSamplesFor (measurementWindowSeconds);
    gainWindowLength = blockLength < 32 ? blockLength : 32;
    rampLength = 32;

    Ratios ratios {}, corrections {};

    for (int i = 0; i < blockLength; ++i)
    {
        followBands (i, ratios);

        if (measurementEnabled)
            accumulateMeasurement (ratios);

        computeCorrections (ratios, corrections);
        updateEqualiser (i, corrections);
    }

    runEqualiser (block);
    equaliserAtRest = idle && isEqualiserTransparent();
}

bool Balance::isEqualiserTransparent() const noexcept
{
    // A section with b0 = 1, b1 = a1 and b2 = a2 and empty states gives back its input exactly.
    auto transparent = [] (const float* c)
    {
        for (int section = 0; section < numBands; ++section, c += 5)
            if (c[0] != 1.0f || c[1] != c[3] || c[2] != c[4])
                return false;

        return true;
    };

    for (const auto& channel : sectionStates)
        for (const auto& state : channel)
            if (state[0] != 0.0f || state[1] != 0.0f)
                return false;

    if (! transparent (smoothingState.data()))
        return false;

    for (int position = 0; position < ringLength; ++position)
        if (! transparent (coefficientTracks.data() + (size_t) position * numTracks))
            return false;

    return true;
}

void Balance::updateCoefficients() noexcept
{
    trackSmoothing = 0.05f;

    const float attack = attackOrReleaseCoefficient (sampleRate, followerAttackSeconds);
    const float release = attackOrReleaseCoefficient (sampleRate, followerReleaseSeconds);
    attackCoefficients.fill (attack);
    releaseCoefficients.fill (release);

    const float limit = juce::Decibels::decibelsToGain (maxCorrectionDb);

    for (size_t band = 0; band < (size_t) numBands; ++band)
        correctionLimits[band] = bandEnabled[band] ? limit : 1.0f;

    correctionLimits[6] = 1.0f;
}

void Balance::splitBands (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Non-finite samples would linger in the resampler's history: the analysis sees silence.
    for (int ch = 0; ch < analysedChannels; ++ch)
    {
        const float* source = block.getChannelPointer ((size_t) ch);
        float* destination = analysisBuffer.getWritePointer (ch);

        for (int i = 0; i < blockLength; ++i)
            destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
    }

    // The round trip through 42 kHz limits the analysis to that rate's band. Its delay is not
    // made up for; while it delivers fewer samples than the block, the rest stay as they were.
    const juce::dsp::AudioBlock<float> analysisBlock (analysisBuffer);
    const auto roundTrip = fromAnalysisRate.process (toAnalysisRate.process (analysisBlock.getSubBlock (0, (size_t) blockLength)));
    const auto returned = juce::jmin ((size_t) blockLength, roundTrip.getNumSamples());
    const auto returnedChannels = juce::jmin (analysisBlock.getNumChannels(), roundTrip.getNumChannels());
    analysisBlock.getSubsetChannelBlock (0, returnedChannels).getSubBlock (0, returned)
                 .copyFrom (roundTrip.getSubsetChannelBlock (0, returnedChannels).getSubBlock (0, returned));

    for (int ch = 0; ch < analysedChannels; ++ch)
        filterBands (ch);
}

void Balance::filterBands (int channel) noexcept
{
    // The high-pass and the six band filters on its output in one pass: the bands are
    // independent, so they run side by side instead of one block-long recursion each.
    std::array<const float*, numAnalysisFilters> k;
    std::array<float*, numBands> bands;
    auto filters = analysisStates[(size_t) channel];

    for (size_t role = 0; role < (size_t) numAnalysisFilters; ++role)
        k[role] = analysisCoefficients[role]->getRawCoefficients();

    for (size_t band = 0; band < (size_t) numBands; ++band)
        bands[band] = bandBuffers.getWritePointer (channel * numBands + (int) band);

    const float* input = analysisBuffer.getReadPointer (channel);

    for (int i = 0; i < blockLength; ++i)
    {
        const auto x = filters[0].process (k[0], input[i]);

        for (size_t band = 0; band < (size_t) numBands; ++band)
            bands[band][i] = filters[band + 1].process (k[band + 1], x);
    }

    // The filters leave their states zeroed when tiny or not a number.
    for (auto& filter : filters)
        filter.snapToZero();

    analysisStates[(size_t) channel] = filters;
}

void Balance::followBands (int index, Ratios& ratios) noexcept
{
    // With one channel analysed, the second channel's view is the first channel's band signal.
    const int second = analysedChannels == 2 ? numBands : 0;

    for (int band = 0; band < numBands; ++band)
    {
        const float a = bandBuffers.getSample (band, index);
        const float b = bandBuffers.getSample (second + band, index);
        const float x = averageChannels ? std::abs ((a + b) * 0.5f) : juce::jmax (std::abs (a), std::abs (b));

        auto& state = followerStates[(size_t) band];
        const float c = x > state ? attackCoefficients[(size_t) band] : releaseCoefficients[(size_t) band];
        state = state * c + x * (1.0f - c);

        if (! std::isfinite (state))
            state = 0.0f;
    }

    const float middle = followerStates[1] + followerStates[2] + followerStates[3] + followerStates[4];

    // Ratios are cleaned up here, before anything sums them: silence gives 0 / 0.
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const float ratio = followerStates[band] / middle;
        ratios[band] = std::isfinite (ratio) && ratio >= smallestRatio ? ratio : smallestRatio;
    }
}

void Balance::accumulateMeasurement (const Ratios& ratios) noexcept
{
    const auto window = (float) measurementWindowSamples;

    for (size_t band = 0; band < (size_t) numBands; ++band)
        measurementSums[band] += ratios[band] / window;

    if (++measurementCount < measurementWindowSamples)
        return;

    if (sampleRate == 96000.0)
        highBandScale = { 0.97f, 0.8f };

    for (size_t band = 0; band < 4; ++band)
        bandMeasurements[band] = measurementSums[band];

    bandMeasurements[4] = measurementSums[4] * highBandScale[0];
    bandMeasurements[5] = measurementSums[5] * highBandScale[1];
    measurementTaken = false;

    measurementSums.fill (0.0f);
    measurementCount = 0;
}

void Balance::computeCorrections (const Ratios& ratios, Ratios& corrections) noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        if (! std::isfinite (targetRatios[band]))
            targetRatios[band] = smallestRatio;

        const float correction = targetRatios[band] / ratios[band];
        corrections[band] = std::isfinite (correction) ? correction : smallestRatio;
    }
}

void Balance::updateEqualiser (int index, const Ratios& corrections) noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
        correctionSums[band] += corrections[band] / (float) gainWindowLength;

    if (++gainWindowCount < gainWindowLength)
        return;

    // The last window of a block ends with the block; each window ramps over its own length.
    gainWindowCount = 0;
    const int remaining = blockLength - index - 1;

    if (remaining < gainWindowLength)
    {
        rampLength = gainWindowLength;
        gainWindowLength = remaining;
    }

    std::array<SectionCoefficients, numBands> targets;

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // The two lowest bands are held to the always-1 limit.
        const float limit = band < 2 ? correctionLimits[6] : correctionLimits[band];
        const float mean = correctionSums[band];
        const float clamped = mean < 1.0f / limit ? 1.0f / limit : juce::jmin (mean, limit);
        const float gain = amount * clamped + (1.0f - amount);

        // A non-positive gain would give a section without a square root.
        targets[band] = designSection ((int) band, std::isfinite (gain) && gain > 0.0f ? gain : 1.0f);
    }

    correctionSums.fill (0.0f);
    rampTracks (targets);
}

void Balance::rampTracks (const std::array<SectionCoefficients, numBands>& targets) noexcept
{
    std::array<float, numTracks> from, to;
    const float* current = coefficientTracks.data() + (size_t) trackWriteIndex * numTracks;
    std::copy (current, current + numTracks, from.begin());

    // Flat, so that the ramp over the tracks compiles to vector code.
    for (size_t t = 0; t < (size_t) numTracks; ++t)
        to[t] = targets[t / 5][t % 5];

    const float divisor = rampLength > 0 ? (float) rampLength : 1.0f;

    for (int k = 0; k <= rampLength; ++k)
    {
        float* position = coefficientTracks.data() + (size_t) wrap (trackWriteIndex + k) * numTracks;
        const float progress = (float) k / divisor;

        for (size_t t = 0; t < (size_t) numTracks; ++t)
            position[t] = from[t] + (to[t] - from[t]) * progress;
    }

    trackWriteIndex = wrap (trackWriteIndex + rampLength);
}

void Balance::delayAudio (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // The delay follows the latency the processor reports, also before the next preparation.
    delayLine.process (block.getSubsetChannelBlock (0, juce::jmin ((size_t) 2, block.getNumChannels()))
                            .getSubBlock (0, (size_t) blockLength),
                       juce::jlimit (0, maxDelaySamples, (int) latencySamples));
}

void Balance::runEqualiser (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int channels = juce::jmin (2, (int) block.getNumChannels());
    delayAudio (block);

    for (int i = 0; i < blockLength; ++i)
    {
        float* c = coefficientTracks.data() + (size_t) wrap (trackReadIndex + i) * numTracks;

        for (size_t t = 0; t < (size_t) numTracks; ++t)
        {
            const float v = (1.0f - trackSmoothing) * c[t] + trackSmoothing * smoothingState[t];
            c[t] = v;
            smoothingState[t] = v;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* data = block.getChannelPointer ((size_t) ch);
            float x = data[i];
            auto& states = sectionStates[(size_t) ch];

            for (size_t s = 0; s < (size_t) numBands; ++s)
            {
                const float* k = c + 5 * s;
                auto& z = states[s];
                const float y = k[0] * x + z[0];
                z[0] = k[1] * x - k[3] * y + z[1];
                z[1] = k[2] * x - k[4] * y;
                x = y;
            }

            // A non-finite sample passes, but leaves no trace in the sections.
            if (! std::isfinite (x))
                for (auto& z : states)
                    z.fill (0.0f);

            data[i] = x;
        }
    }

    trackReadIndex = wrap (trackReadIndex + blockLength);
}

//==============================================================================
void Balance::designAnalysisFilters (double rate, bool topBandHighPass) noexcept
{
    const float q = positiveOr (analysisQ, defaultQ);
    const auto frequency = [rate] (int band) { return BalanceSections::frequencyAt (rate, band); };

    *analysisCoefficients[0] = ArrayCoefficients::makeHighPass (rate, frequency (1), q);
    *analysisCoefficients[1] = ArrayCoefficients::makeLowPass (rate, frequency (0), q);

    for (int band = 1; band < numBands - 1; ++band)
        *analysisCoefficients[(size_t) band + 1] = ArrayCoefficients::makeBandPass (rate, frequency (band), q);

    *analysisCoefficients[numBands] = topBandHighPass ? ArrayCoefficients::makeHighPass (rate, frequency (5), q)
                                                      : ArrayCoefficients::makeBandPass (rate, frequency (5), q);

    designedFilters = { rate, q, topBandHighPass };
}

Balance::SectionCoefficients Balance::designSection (int band, float gain) const noexcept
{
    const auto q = band == numBands - 1 ? highShelfQ : sectionQ;
    return sections.design (band, gain, positiveOr (q, defaultQ));
}

int Balance::windowSamplesFor (float seconds) const noexcept
{
    const double samples = (double) seconds * sampleRate;

    if (! (samples >= 1.0))
        return 1;

    return (int) juce::jmin (samples, (double) std::numeric_limits<int32_t>::max());
}

int Balance::wrap (int index) const noexcept
{
    if (index >= ringLength)
        return index - ringLength;

    return index < 0 ? index + ringLength : index;
}
