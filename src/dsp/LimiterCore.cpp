#include "LimiterCore.h"

namespace
{
    /** Work-buffer chunk of the look-ahead path; longer blocks are processed in pieces. */
    constexpr int maxWorkChunk = 4096;

    // Decibels through the natural log and exp: the same values to within a few ulps, at about
    // half the cost of log10 and pow on the per-sample paths.
    constexpr double dbPerNeper = 8.685889638065035;  // 20 / ln (10)
    constexpr double nepersPerDb = 0.11512925464970229;  // ln (10) / 20

    double toDb (double linear)     { return dbPerNeper * std::log (linear); }

    double levelDb (double x)
    {
        const auto magnitude = std::abs (x);

        // Infinities read as silence too: one bad sample must not freeze the followers.
        if (! (magnitude > 0.0) || ! std::isfinite (magnitude))
            return -100.0;

        return juce::jmax (-100.0, toDb (magnitude));
    }

    double followerDb (double linear)
    {
        if (linear == 1.0)
            return 0.0;

        return linear > 0.0 ? juce::jmax (-100.0, toDb (linear)) : -100.0;
    }

    double dbToGain (double db)
    {
        return std::exp (nepersPerDb * db);
    }

    /** [4/4] Pade approximant of exp(x), cheaper than exp on the per-sample path. */
    double padeExp (double x)
    {
        return ((((x + 20.0) * x + 180.0) * x + 840.0) * x + 1680.0)
             / ((((x - 20.0) * x + 180.0) * x - 840.0) * x + 1680.0);
    }
}

struct LimiterCore::Coefficients
{
    double attack, releaseSamples, release, linearRelease, rms, slope, quietBound;
    float slow, fast, stepToFast, stepToSlow, holdSamples, fixedAttack, fixedRelease;
};

LimiterCore::LimiterCore()
{
    workBuffer.setSize (maxChannels, 1);
}

void LimiterCore::prepare (int newSampleRate, int channelCount, int maxBlockSize)
{
    sampleRate = newSampleRate;
    numChannels = juce::jlimit (1, maxChannels, channelCount);

    workBuffer.setSize (numChannels, juce::jlimit (1, maxWorkChunk, maxBlockSize));
    delayLine.prepare (numChannels, workBuffer.getNumSamples());
    workBuffer.clear();

    reset();
}

void LimiterCore::reset()
{
    channels = {};
    delayLine.reset();

    attackState = adaptiveAttack ? (double) std::exp (-1.0f / ((float) sampleRate * adaptiveAttackStartSeconds))
                                 : std::exp (-1.0 / (0.005 * sampleRate));
    holdCounter = 0.0;
}

void LimiterCore::setParameters (float newAttackSeconds, float newReleaseSeconds, float newKneeDb, float newRatio,
                                 float newThresholdDb, float newStereoLink, float newMakeupDb,
                                 bool useEnvelopeBlend, float newRangeDb)
{
    attackSeconds = newAttackSeconds;
    releaseSeconds = newReleaseSeconds;
    kneeDb = newKneeDb;
    ratio = newRatio;
    thresholdDb = newThresholdDb;
    stereoLink = newStereoLink;
    makeupDb = newMakeupDb;
    rangeDb = newRangeDb;

    if (useEnvelopeBlend)
        envelopeBlend = 1.0f;
}

void LimiterCore::setRmsDetection (bool enabled, float frequencyHz)
{
    rmsDetection = enabled;
    rmsFrequencyHz = frequencyHz;
}

int LimiterCore::channelsIn (const Block& block) const
{
    return juce::jmin (numChannels, (int) block.getNumChannels());
}

double LimiterCore::rmsCoefficient() const
{
    if (! rmsDetection)
        return 0.0;

    const auto t = std::tan (2.0 * juce::MathConstants<double>::pi * rmsFrequencyHz / sampleRate);
    return (1.0 - t) / (1.0 + t);
}

double LimiterCore::detect (ChannelState& state, float sample, double rmsK) const
{
    if (! rmsDetection)
        return sample;

    const double x = sample;
    auto value = std::sqrt (state.rms * state.rms * rmsK + x * x * (1.0 - rmsK));

    // A non-finite sample would otherwise stall the detector for good.
    if (! std::isfinite (value))
        value = 0.0;

    // The detector's value stands in for the sample, so the level is read in single precision.
    state.rms = value;
    return (float) value;
}

double LimiterCore::staticCurve (double detector, const Coefficients& k, bool& above) const
{
    // Well below the knee the curve is flat at 0, so the level's log is not needed there.
    if (std::abs (detector) < k.quietBound)
    {
        above = false;
        return k.slope * 0.0;
    }

    const auto overshoot = levelDb (detector) - thresholdDb;
    above = overshoot > 0.0;

    const auto halfKnee = kneeDb * 0.5;
    const auto excess = (kneeDb > 0.0 && -halfKnee < overshoot && overshoot < halfKnee)
                            ? (overshoot + halfKnee) * (overshoot + halfKnee) / (2.0 * kneeDb)
                            : juce::jmax (overshoot, 0.0);

    if (programRatio && above)
    {
        const auto programmed = juce::jmax (juce::jmin (ratio + (1000.0 - ratio) * programRatioAmount * (1.0 - std::exp (overshoot / -6.0)),
                                                        1000.0),
                                            ratio);
        return (1.0 - 1.0 / programmed) * excess;
    }

    return k.slope * excess;
}

float LimiterCore::inverseGainFor (ChannelState& state, int channel, double detector, const Coefficients& k)
{
    auto above = false;
    const auto target = staticCurve (detector, k, above);

    if (! adaptiveAttack)
        attackState = k.attack;
    else if (channel == 0)
        attackState = above ? juce::jmax (attackState + k.stepToFast, (double) k.fast)
                            : juce::jmin (attackState + k.stepToSlow, (double) k.slow);

    auto release = k.release;
    auto holding = false;

    if (holdEnabled)
    {
        // One counter for all channels: any channel above threshold restarts it.
        if (above)
        {
            holdCounter = 0.0;

            if (instantAttackAboveThreshold)
                attackState = 0.0;
        }
        else
        {
            holdCounter += 1.0;

            if (instantAttackAboveThreshold)
                attackState = k.attack;
        }

        if ((double) k.holdSamples > holdCounter)
        {
            release = 1.0;
            holding = true;
        }
    }

    if (fixedTimesAboveThreshold)
    {
        attackState = above ? (double) k.fixedAttack : k.attack;
        release = above ? (double) k.fixedRelease : k.release;
    }

    auto& db = state.dbFollower;

    if (programRelease && ! holding)
    {
        const auto stretch = juce::jmax ((double) programReleaseScale * db, 1.0);
        release = stretch == 1.0 ? k.release : padeExp (-1.0 / (stretch * k.releaseSamples));
    }

    const auto s = attackState;
    db = target > db ? db * s + target * (1.0 - s)
                     : db * release + target * (1.0 - release);

    auto& linear = state.linearFollower;
    const auto linearTarget = target == 0.0 ? 1.0 : (target <= -100.0 ? 0.0 : dbToGain (target));

    if (linear < 0.0)
        linear = 0.0;

    linear = linearTarget > linear ? linear * s + linearTarget * (1.0 - s)
                                   : linear * k.linearRelease + linearTarget * (1.0 - k.linearRelease);

    // With no blend the linear follower's level adds exactly 0, so its log is skipped.
    const double blend = envelopeBlend;
    const auto reductionDb = blend == 0.0 ? db - makeupDb
                                          : db * (1.0 - blend) + followerDb (linear) * blend - makeupDb;

    // Within 1e-7 dB of no reduction the inverse gain rounds to exactly 1 in single precision.
    if (std::abs (reductionDb) < 1.0e-7)
        return 1.0f;

    const auto gain = reductionDb >= 100.0 ? 0.0 : dbToGain (-reductionDb);
    return (float) (1.0 / juce::jmax (1.0e-10, gain));
}

void LimiterCore::computeGainsInPlace (const Block& block, int sampleCount, bool applyGain, const Block* gainOut)
{
    const double fs = sampleRate;
    const auto fsf = (float) sampleRate;

    Coefficients k;
    k.attack = std::exp (-1.0 / juce::jmax (0.001, attackSeconds * fs));
    k.releaseSamples = juce::jmax (0.001, releaseSeconds * fs);
    k.release = std::exp (-1.0 / k.releaseSamples);
    k.linearRelease = useLinearRelease ? std::exp (-1.0 / juce::jmax (0.001, linearReleaseSeconds * fs)) : k.release;
    k.rms = rmsCoefficient();
    k.slope = 1.0 - 1.0 / ratio;

    // Below this magnitude the level sits under the knee (with a margin far beyond the log's
    // rounding), unless the -100 dB floor could reach into the curve.
    const auto quietDb = thresholdDb - juce::jmax (kneeDb, 0.0) * 0.5 - 1.0e-6;
    k.quietBound = quietDb > -100.0 ? dbToGain (quietDb) : 0.0;

    k.slow = std::exp (-1.0f / (fsf * adaptiveAttackStartSeconds));
    k.fast = std::exp (-1.0f / (fsf * adaptiveAttackEndSeconds));
    k.stepToFast = (k.fast - k.slow) / (fsf * adaptiveRampToFastSeconds);
    k.stepToSlow = (k.slow - k.fast) / (fsf * adaptiveRampToSlowSeconds);
    k.holdSamples = fsf * holdSeconds;
    k.fixedAttack = std::exp (-1.0f / (fsf * fixedAttackMs / 1000.0f));
    k.fixedRelease = std::exp (-1.0f / (fsf * fixedReleaseMs / 1000.0f));

    const auto length = juce::jmin (sampleCount, (int) block.getNumSamples());
    const auto numUsed = channelsIn (block);

    if (length <= 0 || numUsed <= 0)
        return;

    std::array<float*, maxChannels> samples {}, gains {};

    for (int c = 0; c < numUsed; ++c)
    {
        samples[(size_t) c] = block.getChannelPointer ((size_t) c);

        if (gainOut != nullptr && c < (int) gainOut->getNumChannels() && (int) gainOut->getNumSamples() >= length)
            gains[(size_t) c] = gainOut->getChannelPointer ((size_t) c);
    }

    const auto link = juce::jmin (1.0, stereoLink);
    const auto linked = numUsed >= 2 && stereoLink > 1.0e-8;

    for (int i = 0; i < length; ++i)
    {
        std::array<float, maxChannels> inputs {}, inverse {};

        for (int c = 0; c < numUsed; ++c)
        {
            auto& state = channels[(size_t) c];
            inputs[(size_t) c] = samples[(size_t) c][i];
            inverse[(size_t) c] = inverseGainFor (state, c, detect (state, inputs[(size_t) c], k.rms), k);
        }

        if (linked)
        {
            const auto louder = link * juce::jmax (inverse[0], inverse[1]);

            for (auto& v : inverse)
                v = (float) ((1.0 - link) * v + louder);
        }

        for (int c = 0; c < numUsed; ++c)
        {
            const auto v = inverse[(size_t) c];

            if (gains[(size_t) c] != nullptr)
                gains[(size_t) c][i] = v;

            samples[(size_t) c][i] = applyGain ? inputs[(size_t) c] / juce::jmax (1.0e-10f, v) : v;
        }
    }
}

void LimiterCore::computeBlockGains (const Block& block)
{
    computeGainsInPlace (block, (int) block.getNumSamples(), false, nullptr);
}

void LimiterCore::process (const Block& block, int sampleCount, const Block* gainOut)
{
    if (lookaheadSamples <= 0)
    {
        computeGainsInPlace (block, sampleCount, true, gainOut);
        return;
    }

    const auto length = juce::jmin (sampleCount, (int) block.getNumSamples());
    const auto numUsed = channelsIn (block);

    if (length <= 0 || numUsed <= 0)
        return;

    const auto writesGains = gainOut != nullptr && (int) gainOut->getNumSamples() >= length;
    const auto numGainChannels = writesGains ? juce::jmin (numUsed, (int) gainOut->getNumChannels()) : 0;

    // The work buffer is sized by prepare; a longer block goes through it in pieces.
    const auto chunkLength = workBuffer.getNumSamples();

    for (int start = 0; start < length; start += chunkLength)
    {
        const auto chunk = juce::jmin (chunkLength, length - start);
        auto audio = block.getSubsetChannelBlock (0, (size_t) numUsed).getSubBlock ((size_t) start, (size_t) chunk);
        auto inverse = Block (workBuffer).getSubsetChannelBlock (0, (size_t) numUsed).getSubBlock (0, (size_t) chunk);

        inverse.copyFrom (audio);
        computeGainsInPlace (inverse, chunk, false, nullptr);

        if (numGainChannels > 0)
            gainOut->getSubsetChannelBlock (0, (size_t) numGainChannels)
                .getSubBlock ((size_t) start, (size_t) chunk)
                .copyFrom (inverse.getSubsetChannelBlock (0, (size_t) numGainChannels));

        delayLine.process (audio, lookaheadSamples);

        for (int c = 0; c < numUsed; ++c)
        {
            auto* samples = audio.getChannelPointer ((size_t) c);
            const auto* v = inverse.getChannelPointer ((size_t) c);

            for (int i = 0; i < chunk; ++i)
                samples[i] = v[i] > 1.0e-10f ? samples[i] / v[i] : samples[i];
        }
    }
}

void LimiterCore::computeGainsBasic (const Block& block)
{
    const auto numSamples = (int) block.getNumSamples();

    const double fs = sampleRate;
    const auto attack = std::exp (-1.0 / (attackSeconds * fs / 10.0));
    const auto release = std::exp (-1.0 / (fs * releaseSeconds / 10.0));
    const auto rmsK = rmsCoefficient();
    const double blend = envelopeBlend;

    for (int c = 0; c < channelsIn (block); ++c)
    {
        auto& state = channels[(size_t) c];
        auto* samples = block.getChannelPointer ((size_t) c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto level = levelDb (detect (state, samples[i], rmsK));
            const auto boost = juce::jmin (rangeDb, level > thresholdDb ? 0.0
                                                                        : (level - thresholdDb) / ratio + thresholdDb - level);

            auto& db = state.dbFollower;
            const auto dbCoefficient = -boost > db ? attack : release;
            db = dbCoefficient * db + (1.0 - dbCoefficient) * -boost;

            auto& linear = state.linearFollower;
            const auto linearTarget = boost >= 100.0 ? 0.0 : dbToGain (-boost);

            if (linear < 0.0)
                linear = 0.0;

            const auto linearCoefficient = linearTarget > linear ? attack : release;
            linear = linearCoefficient * linear + (1.0 - linearCoefficient) * linearTarget;

            const auto gainDb = db * (1.0 - blend) + followerDb (linear) * blend - makeupDb;
            samples[i] = (float) (1.0 / dbToGain (-gainDb));
        }
    }
}
