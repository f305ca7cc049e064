/*
 * Finds a limiter's gains sample by sample. First a detector produces each sample's level, either
 * a copy of the sample or an RMS mean square. A static curve turns that level into a reduction
 * target in dB and a linear one. Two followers, one in dB and one linear, smooth those targets,
 * and the result becomes inverse gains that the audio is divided by. Work runs in passes of
 * passLength samples that alternate between the two passValues sets, so that the next pass's RMS
 * detector can run inside the current pass's follower loop. With look-ahead, the gains come from
 * the undelayed audio and divide it after delayLine. processThenFindGains steps a trailing core's
 * followers in the same loop as this core's. computeGainsBasic is a separate upward path.
 */
#include "LimiterCore.h"
#include "CpuDispatch.h"
#include "VectorMath.h"

namespace
{
    /** Work-buffer chunk of the look-ahead path; longer blocks are processed in pieces. */
    constexpr int maxWorkChunk = 4096;

    // Decibels through the natural log and exp: the same values to within a few ulps, at about
    // half the cost of log10 and pow on the per-sample paths.
    constexpr double dbPerNeper = 8.685889638065035;  // 20 / ln (10)
    // Example: dbToGain (-20) is exp (0.11513 * -20) = exp (-2.3026) = 0.1, and a magnitude of 0.5
    // reads as 8.6859 * ln 0.5 = -6.02 dB.
    constexpr double nepersPerDb = 0.11512925464970229;  // ln (10) / 20

    inline __attribute__ ((always_inline)) double dbToGain (double db)
    {
        return VectorMath::exp (nepersPerDb * db);
    }

    /** A detector's level in dB, no lower than -100. Branch-free for the vectorised passes: nested
        selects, whose log input is always a normal number. */
    inline __attribute__ ((always_inline)) double levelDb (double x)
    {
        // The magnitude is clamped to 1e-300..1e300, so log never sees 0, a denormal or infinity.
        // A magnitude of 1e-6 gives -120 dB, which is floored to -100.
        const auto magnitude = std::abs (x);
        const auto low = magnitude > 1.0e-300 ? magnitude : 1.0e-300;
        const auto db = dbPerNeper * VectorMath::log (low < 1.0e300 ? low : 1.0e300);
        const auto floored = -100.0 < db ? db : -100.0;

        // Infinities and NaNs read as silence: one bad sample must not freeze the followers.
        const auto finite = magnitude <= std::numeric_limits<double>::max() ? floored : -100.0;
        // NaN fails both comparisons. For NaN, low becomes 1e-300 and the finiteness test fails,
        // so the result is -100. Infinity is clamped to 1e300 before the log and then also
        // replaced by -100.
        return magnitude > 0.0 ? finite : -100.0;
    }

    /** A linear follower's level in dB, no lower than -100 (which is also what 0 and below read). */
    inline __attribute__ ((always_inline)) double followerDb (double linear)
    {
        // A linear follower of 0.5 reads -6.02 dB. Exactly 1 is returned as exactly 0, so unity
        // reads as no reduction with no rounding from the log.
        const auto db = dbPerNeper * VectorMath::log (linear > 1.0e-300 ? linear : 1.0e-300);
        const auto floored = -100.0 < db ? db : -100.0;
        return linear == 1.0 ? 0.0 : floored;
    }

    /** [4/4] Pade approximant of exp(x), cheaper than exp on the per-sample path. */
    double padeExp (double x)
    {
        // Gives exactly 1 at x = 0. The denominator is the numerator with x negated, so padeExp
        // (-x) equals 1 / padeExp (x).
        return ((((x + 20.0) * x + 180.0) * x + 840.0) * x + 1680.0)
             / ((((x - 20.0) * x + 180.0) * x - 840.0) * x + 1680.0);
    }

    /** Samples looked at together when skipping the quiet ones. */
    constexpr int quietGroup = 16;

    /** The static curve's shape, for the vectorised pass. */
    struct Curve
    {
        // slope is 1 - 1/ratio, the fraction of the excess that is taken off. quietBound is the
        // linear magnitude below which every level lies under the knee; at 0, no sample counts as
        // quiet.
        double thresholdDb, kneeDb, slope, ratio, quietBound;
        bool programRatio;
        double programRatioAmount;
    };

    /** The curve's values for samples start..end, computed whole and selected (no branches). */
    template <bool programmeRatio>
    inline __attribute__ ((always_inline))
    void findLoudCurveTargets (const Curve& curve, double halfKnee, const double* __restrict detector, double* __restrict targets,
                               double* __restrict linearTargets, double* __restrict above, int start, int end) noexcept
    {
        for (int i = start; i < end; ++i)
        {
            // Targets are reduction amounts in dB: positive means the signal is turned down.
            const auto overshoot = levelDb (detector[i]) - curve.thresholdDb;
            const auto isAbove = overshoot > 0.0;

            // Inside the knee (which needs a knee above 0) the excess rises as a parabola.
            const auto kneeExcess = (overshoot + halfKnee) * (overshoot + halfKnee) / (2.0 * curve.kneeDb);
            // Example with a threshold of -10 and a knee of 6 (halfKnee 3). A level of -9 gives an
            // overshoot of 1, inside the knee, so the excess is (1 + 3)² / 12 = 1.33. At an
            // overshoot of ±3 the parabola meets 0 and the plain excess, so the curve has no step.
            const auto plainExcess = overshoot < 0.0 ? 0.0 : overshoot;
            const auto belowKneeTop = overshoot < halfKnee ? kneeExcess : plainExcess;
            const auto excess = -halfKnee < overshoot ? belowKneeTop : plainExcess;

            // Example: ratio 4 gives slope 0.75, so an excess of 4 dB asks for 3 dB of reduction.
            auto curved = curve.slope * excess;

            if constexpr (programmeRatio)
            {
                // Above threshold the ratio heads for 1000 as the overshoot grows.
                const auto pulled = curve.ratio + (1000.0 - curve.ratio) * curve.programRatioAmount
                                                      * (1.0 - VectorMath::exp (overshoot / -6.0));
                const auto capped = 1000.0 < pulled ? 1000.0 : pulled;
                const auto programmed = capped < curve.ratio ? curve.ratio : capped;
                const auto programmedTarget = (1.0 - 1.0 / programmed) * excess;
                curved = isAbove ? programmedTarget : curved;
            }

            // Well below the knee the curve is flat at 0, whatever the level's rounding.
            const auto quiet = std::abs (detector[i]) < curve.quietBound;
            // This is the same expression as quietTarget in findCurveTargets. A quiet sample
            // therefore gets the same bits whether its group was filled or computed sample by
            // sample.
            const auto target = quiet ? curve.slope * 0.0 : curved;
            const auto linear = dbToGain (target);

            targets[i] = target;
            above[i] = quiet ? 0.0 : (isAbove ? 1.0 : 0.0);
            // The linear target is the reduction as a factor, for example 3 dB gives 1.41. A zero
            // target is stored as exactly 1.
            linearTargets[i] = target == 0.0 ? 1.0 : (target <= -100.0 ? 0.0 : linear);
        }
    }

    /** For each detector value: 1 in `above` where its level is over the threshold, the curve's
        reduction target in dB, and that target as a linear factor. */
    template <bool programmeRatio>
    inline __attribute__ ((always_inline))
    void findCurveTargets (const Curve& curve, const double* __restrict detector, double* __restrict targets,
                           double* __restrict linearTargets, double* __restrict above, int numSamples) noexcept
    {
        // The quiet values are computed once per call, not once per sample.
        const auto halfKnee = curve.kneeDb * 0.5;
        const auto quietTarget = curve.slope * 0.0;
        const auto quietLinear = quietTarget == 0.0 ? 1.0 : (quietTarget <= -100.0 ? 0.0 : dbToGain (quietTarget));

        // Groups are quietGroup (16) samples long, and the last group may be shorter.
        for (int start = 0; start < numSamples; start += quietGroup)
        {
            const auto end = std::min (start + quietGroup, numSamples);

            // A run of samples all well below the knee needs neither log nor exp.
            int loud = 0;

            // All of the group's samples are ORed together with no early exit, so the test itself
            // has no branches.
            for (int i = start; i < end; ++i)
                loud |= std::abs (detector[i]) < curve.quietBound ? 0 : 1;

            if (loud == 0)
            {
                std::fill (targets + start, targets + end, quietTarget);
                std::fill (linearTargets + start, linearTargets + end, quietLinear);
                std::fill (above + start, above + end, 0.0);
                continue;
            }

            // A single loud sample sends its whole group through the full per-sample computation.
            findLoudCurveTargets<programmeRatio> (curve, halfKnee, detector, targets, linearTargets, above, start, end);
        }
    }

    // Builds an x86-64-v4, an x86-64-v3 and a default version; the loader's resolver picks one
    // once.
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "arch=x86-64-v3")
    void curveTargets (const Curve curve, const double* detector, double* targets, double* linearTargets,
                       double* above, int numSamples) noexcept
    {
        // The flag is turned into a template argument, so the per-sample loop carries no test of
        // it.
        if (curve.programRatio)
            findCurveTargets<true> (curve, detector, targets, linearTargets, above, numSamples);
        else
            findCurveTargets<false> (curve, detector, targets, linearTargets, above, numSamples);
    }

    /** Inverse gains from the followers: the decibel follower blended with the linear one's level,
        less the makeup. */
    template <bool blended>
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "arch=x86-64-v3")
    void inverseGainsOf (const double* __restrict dbFollower, const double* __restrict linearFollower,
                         float* __restrict inverse, int numSamples, double blend, double makeupDb) noexcept
    {
        // Example: a reduction of 6 dB with no makeup gives a gain of 0.501 and an inverse of
        // 1.995. A makeup of 3 dB on no reduction gives a reduction of -3, a gain of 1.413 and an
        // inverse of 0.708, and dividing by that raises the level.
        for (int i = 0; i < numSamples; ++i)
        {
            // With no blend the linear follower's level would add exactly 0 (it is never below
            // -100 dB), so its logarithm is left out.
            const auto reductionDb = blended ? dbFollower[i] * (1.0 - blend) + followerDb (linearFollower[i]) * blend - makeupDb
                                             : dbFollower[i] - makeupDb;

            // A reduction of 100 dB or more is treated as silence. The gain's floor of 1e-10 then
            // caps the inverse at 1e10.
            const auto gain = reductionDb >= 100.0 ? 0.0 : dbToGain (-reductionDb);
            const auto value = (float) (1.0 / (1.0e-10 < gain ? gain : 1.0e-10));

            // Within 1e-7 dB of no reduction the inverse gain rounds to exactly 1 in single precision.
            inverse[i] = std::abs (reductionDb) < 1.0e-7 ? 1.0f : value;
        }
    }

    /** The upward computer's targets: each level's boost below the threshold (at most rangeDb),
        as a negative dB target and as a linear factor. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "arch=x86-64-v3")
    void boostTargets (const double* __restrict detector, double* __restrict targets, double* __restrict linearTargets,
                       int numSamples, double thresholdDb, double ratio, double rangeDb) noexcept
    {
        // The targets here are negative dB, because this path boosts the signal rather than
        // reducing it.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto level = levelDb (detector[i]);
            // Example with a threshold of -40 and ratio 2: a level of -60 wants (-20)/2 - 40 + 60
            // = 10 dB of boost. A range of 6 cuts that to 6, so the target is -6 and the linear
            // target is 0.501.
            const auto wanted = level > thresholdDb ? 0.0 : (level - thresholdDb) / ratio + thresholdDb - level;
            const auto boost = rangeDb < wanted ? rangeDb : wanted;
            const auto linear = dbToGain (-boost);

            targets[i] = -boost;
            linearTargets[i] = boost >= 100.0 ? 0.0 : linear;
        }
    }

    /** The upward computer's divisors from its followers. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "arch=x86-64-v3")
    void boostDivisorsOf (const double* __restrict dbFollower, const double* __restrict linearFollower,
                          float* __restrict divisors, int numSamples, double blend, double makeupDb) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // With a followed dB value of -6, no blend and no makeup, the divisor is 1 / dbToGain
            // (6) = 0.501.
            const auto gainDb = dbFollower[i] * (1.0 - blend) + followerDb (linearFollower[i]) * blend - makeupDb;
            divisors[i] = (float) (1.0 / dbToGain (-gainDb));
        }
    }

    /** Pulls both channels' inverse gains toward the larger one by the link amount. No fused
        multiply-adds in any version: they would round differently. */
    VANTREL_CLONED_FOR ("avx2")
    void linkToLouder (float* __restrict first, float* __restrict second, int numSamples, double link) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Example with link 0.5 and inverses of 2 and 1: louder is 1, so the first inverse
            // stays 2 and the second becomes 1.5. At link 1 both become the larger inverse.
            const auto louder = link * (first[i] < second[i] ? second[i] : first[i]);
            first[i] = (float) ((1.0 - link) * first[i] + louder);
            second[i] = (float) ((1.0 - link) * second[i] + louder);
        }
    }

    VANTREL_CLONED_FOR ("arch=x86-64-v4", "avx2")
    void divideByInverseGains (float* __restrict samples, const float* __restrict inverse, int numSamples) noexcept
    {
        // An inverse gain at or below 1e-10 is treated as 1e-10, so there is never a division by
        // zero.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] / (1.0e-10f < inverse[i] ? inverse[i] : 1.0e-10f);
    }
}

// Per-call coefficients taken from the current parameters and sample rate. attack, release and
// linearRelease are one-pole factors exp (-1 / samples), where a value closer to 1 is slower.
struct LimiterCore::Coefficients
{
    double attack, releaseSamples, release, linearRelease, rms, slope, quietBound;
    float slow, fast, stepToFast, stepToSlow, holdSamples, fixedAttack, fixedRelease;
};

LimiterCore::LimiterCore()
{
    // A single-sample work buffer until prepare sizes it.
    workBuffer.setSize (maxChannels, 1);
}

void LimiterCore::prepare (int newSampleRate, int channelCount, int maxBlockSize)
{
    sampleRate = newSampleRate;
    // Channels beyond maxChannels are ignored by every pass.
    numChannels = juce::jlimit (1, maxChannels, channelCount);

    // The work buffer's length, clamped to 1..4096, sets the chunk size for look-ahead processing.
    // delayLine is prepared with the same length.
    workBuffer.setSize (numChannels, juce::jlimit (1, maxWorkChunk, maxBlockSize));
    delayLine.prepare (numChannels, workBuffer.getNumSamples());
    workBuffer.clear();

    // Clears the followers, the mean squares, the delay and the hold, so a new rate starts from
    // silence.
    reset();
}

void LimiterCore::reset()
{
    channels = {};
    delayLine.reset();

    // The adaptive start value is computed in float, the same way as k.slow. Otherwise the attack
    // state uses a 5 ms time constant: at 48 kHz that is 240 samples, giving exp (-1/240) =
    // 0.99584.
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

    // Passing false leaves envelopeBlend at whatever it already held.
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

    // Example at 48 kHz and 10 Hz: t = tan (0.001309) ≈ 0.001309, so the coefficient is (1 - t) /
    // (1 + t) ≈ 0.99739.
    const auto t = std::tan (2.0 * juce::MathConstants<double>::pi * rmsFrequencyHz / sampleRate);
    return (1.0 - t) / (1.0 + t);
}

namespace
{
    /** One step of the RMS detector: the mean square after sample x. */
    inline __attribute__ ((always_inline)) double nextMeanSquare (double meanSquare, double x, double rmsK) noexcept
    {
        // A one-pole average of x²: with rmsK 0.99739, each new square contributes 0.26% of
        // itself.
        return meanSquare * rmsK + x * x * (1.0 - rmsK);
    }

    VANTREL_CLONED_FOR ("arch=x86-64-v4", "arch=x86-64-v3")
    bool allFinite (const float* samples, int numSamples) noexcept
    {
        // The results are ANDed together with no early exit. NaN fails the test because every
        // comparison with NaN is false.
        auto finite = 1;

        for (int i = 0; i < numSamples; ++i)
            finite &= std::abs (samples[i]) <= std::numeric_limits<float>::max() ? 1 : 0;

        return finite != 0;
    }

    bool allFinite (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            if (! allFinite (channels[c], numSamples))
                return false;

        return true;
    }

    /** Replaces mean squares by their roots, read in single precision: the detector's value stands
        in for a sample. */
    VANTREL_CLONED_FOR ("arch=x86-64-v4", "arch=x86-64-v3")
    void rootsOf (double* values, int numSamples) noexcept
    {
        // Each root is rounded to float and stored back as a double.
        for (int i = 0; i < numSamples; ++i)
            values[i] = (float) std::sqrt (values[i]);
    }
}

// Writes to detectorValues from index firstChannel onward, while samples[c] already points at
// channel firstChannel + c.
void LimiterCore::detect (PassValueSet& set, int firstChannel, int numUsed, const float* const* samples, int numSamples,
                          double rmsK)
{
    if (! rmsDetection)
    {
        // With RMS off the detector is the sample itself, widened to double.
        for (int c = 0; c < numUsed; ++c)
            std::copy (samples[c], samples[c] + numSamples, set.detectorValues[(size_t) (firstChannel + c)].data());

        return;
    }

    // The serial chains run on the mean squares, the channels side by side so that their chains
    // overlap; the roots are a vector pass after them.
    auto run = [&] (auto count, auto guarded)
    {
        // count is an integral_constant, so both arrays get a fixed size and the channel loops can
        // be unrolled.
        std::array<double, count> meanSquares;
        std::array<double*, count> detectors;

        for (int c = 0; c < count; ++c)
        {
            // The mean squares are loaded from the channel state and written back after the loop,
            // so the running average carries over from one pass to the next.
            meanSquares[(size_t) c] = channels[(size_t) (firstChannel + c)].meanSquare;
            detectors[(size_t) c] = set.detectorValues[(size_t) (firstChannel + c)].data();
        }

        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < count; ++c)
            {
                const double x = samples[c][i];
                auto& meanSquare = meanSquares[(size_t) c];
                meanSquare = nextMeanSquare (meanSquare, x, rmsK);

                // A non-finite sample would otherwise stall the detector for good.
                if constexpr (guarded)
                    if (! std::isfinite (meanSquare))
                        meanSquare = 0.0;

                // What is stored here is the mean square; the later rootsOf pass turns it into a
                // level.
                detectors[(size_t) c][i] = meanSquare;
            }
        }

        for (int c = 0; c < count; ++c)
        {
            channels[(size_t) (firstChannel + c)].meanSquare = meanSquares[(size_t) c];
            rootsOf (detectors[(size_t) c], numSamples);
        }
    };

    // From finite single-precision samples the mean squares stay finite (a square is at most
    // about 1e77), so the guard, a select on the serial chain, is needed only when a pass holds
    // a sample that is not finite.
    const auto finite = allFinite (samples, numUsed, numSamples);

    // Selects a guarded or unguarded detector for the whole pass, instead of testing every sample.
    auto runGuardedOrNot = [&] (auto count)
    {
        if (finite)
            run (count, std::false_type {});
        else
            run (count, std::true_type {});
    };

    // The RMS path is instantiated only for one or two channels.
    if (numUsed == 2)
        runGuardedOrNot (std::integral_constant<int, 2> {});
    else if (numUsed == 1)
        runGuardedOrNot (std::integral_constant<int, 1> {});
}

void LimiterCore::findTargets (PassValueSet& set, int numUsed, const float* const* samples, int numSamples,
                               const Coefficients& k)
{
    // Always starts at channel 0 of the set.
    detect (set, 0, numUsed, samples, numSamples, k.rms);
    findCurveTargets (set, numUsed, numSamples, k);
}

void LimiterCore::findCurveTargets (PassValueSet& set, int numUsed, int numSamples, const Coefficients& k)
{
    // Built from this core's members on every call, so a change made through setParameters takes
    // effect on the next pass computed.
    const Curve curve { thresholdDb, kneeDb, k.slope, ratio, k.quietBound, programRatio, programRatioAmount };

    for (size_t c = 0; c < (size_t) numUsed; ++c)
        curveTargets (curve, set.detectorValues[c].data(), set.targets[c].data(), set.linearTargets[c].data(),
                      set.above[c].data(), numSamples);
}

/** The followers' running values for one pass, kept in locals (the serial chain keeps them in
    registers instead of going through the object on every sample), with the next pass's RMS
    detector alongside. */
template <int numUsed, bool adaptive, bool holds, bool fixedTimes, bool programmeRelease, bool nextDetection>
struct LimiterCore::FollowerChain
{
    // Copies the shared attack state, the hold counter and each channel's followers into locals.
    // Steps must run for indices in rising order, and store() must then be called, or the pass's
    // follower state is lost.
    FollowerChain (LimiterCore& coreToFollow, PassValueSet& values, const Coefficients& coefficients,
                   const NextDetection& nextDetector)
        : core (coreToFollow), set (values), k (coefficients), next (nextDetector),
          attack (core.attackState), hold (core.holdCounter), rmsK (next.rmsK),
          instantAttack (core.instantAttackAboveThreshold), releaseScale ((double) core.programReleaseScale)
    {
        for (int c = 0; c < numUsed; ++c)
        {
            dbFollowers[(size_t) c] = core.channels[(size_t) c].dbFollower;
            linearFollowers[(size_t) c] = core.channels[(size_t) c].linearFollower;
            meanSquares[(size_t) c] = core.channels[(size_t) c].meanSquare;
        }
    }

    inline __attribute__ ((always_inline)) void step (int i)
    {
        for (int c = 0; c < numUsed; ++c)
        {
            // above is 1 only for a loud sample over the threshold, so quiet samples never count
            // as above.
            const auto isAbove = set.above[(size_t) c][(size_t) i] != 0.0;
            auto& target = set.targets[(size_t) c][(size_t) i];
            auto& linearTarget = set.linearTargets[(size_t) c][(size_t) i];

            // In adaptive mode a single attack value serves every channel. It moves only at
            // channel 0, ramping toward k.fast while that channel is above the threshold and
            // toward k.slow otherwise, and is clamped at each end.
            if constexpr (! adaptive)
                attack = k.attack;
            else if (c == 0)
                attack = isAbove ? juce::jmax (attack + k.stepToFast, (double) k.fast)
                                      : juce::jmin (attack + k.stepToSlow, (double) k.slow);

            auto release = k.release;
            auto holding = false;

            if constexpr (holds)
            {
                // One counter for all channels: any channel above threshold restarts it.
                if (isAbove)
                {
                    // Being above the threshold resets the hold. With instantAttack, the follower
                    // then jumps straight to the target.
                    hold = 0.0;

                    if (instantAttack)
                        attack = 0.0;
                }
                else
                {
                    hold += 1.0;

                    if (instantAttack)
                        attack = k.attack;
                }

                // While the counter is below holdSamples, a release of 1 keeps the dB follower
                // where it is: db * 1 + target * 0 = db.
                if ((double) k.holdSamples > hold)
                {
                    release = 1.0;
                    holding = true;
                }
            }

            if constexpr (fixedTimes)
            {
                // Fixed times are applied after the hold, so they replace both the attack and the
                // release that the hold chose.
                attack = isAbove ? (double) k.fixedAttack : k.attack;
                release = isAbove ? (double) k.fixedRelease : k.release;
            }

            auto& db = dbFollowers[(size_t) c];

            if constexpr (programmeRelease)
            {
                if (! holding)
                {
                    // Example: with a scale of 0.5 and 6 dB of reduction, stretch is 3, so the
                    // release takes three times as many samples. A stretch of 1 keeps the
                    // precomputed k.release exactly.
                    const auto stretch = juce::jmax (releaseScale * db, 1.0);
                    release = stretch == 1.0 ? k.release : padeExp (-1.0 / (stretch * k.releaseSamples));
                }
            }

            const auto s = attack;
            // A rising reduction target calls for the attack coefficient; a falling one calls for
            // release.
            db = target > db ? db * s + target * (1.0 - s)
                             : db * release + target * (1.0 - release);

            auto& linear = linearFollowers[(size_t) c];

            // A negative linear value is reset to 0 before the update.
            if (linear < 0.0)
                linear = 0.0;

            // The linear follower shares the attack coefficient with the dB follower, but it
            // always releases with k.linearRelease, whatever the hold, fixed-time or
            // programme-release settings.
            linear = linearTarget > linear ? linear * s + linearTarget * (1.0 - s)
                                           : linear * k.linearRelease + linearTarget * (1.0 - k.linearRelease);

            // The pass's targets make way for the followers' values.
            target = db;
            // After the pass, targets and linearTargets hold the followers' outputs, which
            // finish() turns into gains.
            linearTarget = linear;
        }

        // The next pass's mean squares, as detect finds them (its samples are all finite).
        if constexpr (nextDetection)
        {
            // The next pass's samples can be fewer than this pass's, and any extra steps of this
            // pass skip detection.
            if (i < next.length)
            {
                for (int c = 0; c < numUsed; ++c)
                {
                    const double x = next.levels[(size_t) c][i];
                    auto& meanSquare = meanSquares[(size_t) c];
                    meanSquare = nextMeanSquare (meanSquare, x, rmsK);
                    // These are written into the next set's detectorValues; finish() takes their
                    // roots later.
                    next.meanSquares[(size_t) c][i] = meanSquare;
                }
            }
        }
    }

    void store()
    {
        // The attack state and the hold counter are the core's own, and they carry into the next
        // pass.
        core.attackState = attack;
        core.holdCounter = hold;

        for (int c = 0; c < numUsed; ++c)
        {
            core.channels[(size_t) c].dbFollower = dbFollowers[(size_t) c];
            core.channels[(size_t) c].linearFollower = linearFollowers[(size_t) c];

            // Without overlapped detection, detect() has already stored the mean squares, so they
            // are not stored again here.
            if constexpr (nextDetection)
                core.channels[(size_t) c].meanSquare = meanSquares[(size_t) c];
        }
    }

    // References only: a chain must not outlive the core, the set or the coefficients it follows.
    LimiterCore& core;
    PassValueSet& set;
    const Coefficients& k;
    const NextDetection& next;
    double attack, hold;
    std::array<double, maxChannels> dbFollowers {}, linearFollowers {}, meanSquares {};
    const double rmsK;
    const bool instantAttack;
    const double releaseScale;
};

namespace
{
    /** Calls fn with each flag as a compile-time constant, so that a pass built from it carries
        no per-sample branches on settings. */
    template <typename Fn>
    void withConstant (bool flag, Fn&& fn)
    {
        // Nested calls multiply the instantiations: the six flags in followTargets give 64
        // versions of the follower loop.
        if (flag)
            fn (std::true_type {});
        else
            fn (std::false_type {});
    }
}

template <int numUsed, bool adaptive, bool holds, bool fixedTimes, bool programmeRelease, bool nextDetection>
void LimiterCore::followTargets (PassValueSet& set, int numSamples, const Coefficients& k, const NextDetection& next)
{
    FollowerChain<numUsed, adaptive, holds, fixedTimes, programmeRelease, nextDetection> chain (*this, set, k, next);

    // Each step depends on the one before it through the followers, so the samples are processed
    // strictly in order.
    for (int i = 0; i < numSamples; ++i)
        chain.step (i);

    chain.store();
}

void LimiterCore::followTargets (PassValueSet& set, int numUsed, int numSamples, const Coefficients& k,
                                 const NextDetection& next)
{
    // Any count of two or more is followed as exactly two channels.
    withConstant (numUsed >= 2, [&] (auto stereo) {
    withConstant (adaptiveAttack, [&] (auto adaptive) {
    withConstant (holdEnabled, [&] (auto holds) {
    withConstant (fixedTimesAboveThreshold, [&] (auto fixedTimes) {
    withConstant (programRelease, [&] (auto programmeRelease) {
    withConstant (next.length > 0, [&] (auto nextDetection) {
        followTargets<stereo ? 2 : 1, adaptive, holds, fixedTimes, programmeRelease, nextDetection> (set, numSamples, k, next);
    }); }); }); }); }); });
}

bool LimiterCore::followsAsLeadingCore() const
{
    // These are the only settings that the leading chain in followSideBySide is built for: no
    // adaptive attack, no hold, no fixed times, and programme release on.
    return ! adaptiveAttack && ! holdEnabled && ! fixedTimesAboveThreshold && programRelease;
}

LimiterCore::Coefficients LimiterCore::coefficients() const
{
    const double fs = sampleRate;
    const auto fsf = (float) sampleRate;

    Coefficients k;
    // The 0.001-sample floor keeps a zero time from dividing by zero: exp (-1000) is effectively
    // 0, an instant follower. Example: 1 ms at 48 kHz is 48 samples, giving 0.9794.
    k.attack = std::exp (-1.0 / juce::jmax (0.001, attackSeconds * fs));
    k.releaseSamples = juce::jmax (0.001, releaseSeconds * fs);
    k.release = std::exp (-1.0 / k.releaseSamples);
    k.linearRelease = useLinearRelease ? std::exp (-1.0 / juce::jmax (0.001, linearReleaseSeconds * fs)) : k.release;
    k.rms = rmsCoefficient();
    // Ratio 4 gives 0.75; ratio 1 gives 0, so there is no reduction.
    k.slope = 1.0 - 1.0 / ratio;

    // Below this magnitude the level sits under the knee (with a margin far beyond the log's
    // rounding), unless the -100 dB floor could reach into the curve.
    const auto quietDb = thresholdDb - juce::jmax (kneeDb, 0.0) * 0.5 - 1.0e-6;
    // Example with a threshold of -10 and a knee of 6: quietDb is about -13, so the bound is about
    // 0.224. A bound of 0 means no magnitude is below it.
    k.quietBound = quietDb > -100.0 ? dbToGain (quietDb) : 0.0;

    // These are computed in float, the same way reset() computes its starting attack state.
    k.slow = std::exp (-1.0f / (fsf * adaptiveAttackStartSeconds));
    k.fast = std::exp (-1.0f / (fsf * adaptiveAttackEndSeconds));
    k.stepToFast = (k.fast - k.slow) / (fsf * adaptiveRampToFastSeconds);
    k.stepToSlow = (k.slow - k.fast) / (fsf * adaptiveRampToSlowSeconds);
    k.holdSamples = fsf * holdSeconds;
    k.fixedAttack = std::exp (-1.0f / (fsf * fixedAttackMs / 1000.0f));
    k.fixedRelease = std::exp (-1.0f / (fsf * fixedReleaseMs / 1000.0f));
    return k;
}

//==============================================================================
/** One call's run of the main computer over its passes. */
struct LimiterCore::GainPasses
{
    GainPasses (LimiterCore&, const Block& block, int sampleCount, bool applyGain, const Block* gainOut,
                const Block* source);

    // A length of two and a half passes gives 3 passes, and the last one is half a pass long.
    int numPasses() const                   { return (length + passLength - 1) / passLength; }
    // Any pass at or beyond the end has size 0, which detectionAfter and finish read as "no next
    // pass".
    int passSize (int pass) const           { return juce::jlimit (0, passLength, length - pass * passLength); }
    // The two sets alternate, so pass p and pass p + 1 never share a set. The next pass's
    // detection and targets can then be written while the current pass's followers still read
    // theirs.
    PassValueSet& values (int pass) const   { return core.passValues[(size_t) (pass & 1)]; }
    std::array<const float*, maxChannels> levelsOf (int pass) const;

    /** The first pass's targets. */
    void start();
    /** The detector of the pass after this one, to run in this pass's followers' loop. */
    NextDetection detectionAfter (int pass);
    /** After the followers: the pass's inverse gains out, then the next pass's targets. */
    void finish (int pass, const NextDetection&);

    LimiterCore& core;
    // Computed once per run, so every pass in one call uses the same coefficients.
    const Coefficients k;
    int length, numUsed;
    const bool applyGain;
    const double link;
    const bool linked;
    std::array<float*, maxChannels> samples {}, gains {};
    std::array<const float*, maxChannels> levels {};
};

LimiterCore::GainPasses::GainPasses (LimiterCore& coreToRun, const Block& block, int sampleCount, bool divide,
                                     const Block* gainOut, const Block* source)
    : core (coreToRun), k (core.coefficients()), length (juce::jmin (sampleCount, (int) block.getNumSamples())),
      numUsed (core.channelsIn (block)), applyGain (divide), link (juce::jmin (1.0, core.stereoLink)),
      linked (numUsed >= 2 && core.stereoLink > 1.0e-8)
{
    // With nothing to do, numPasses is 0 and the other members are never read.
    if (length <= 0 || numUsed <= 0)
    {
        length = numUsed = 0;
        return;
    }

    for (int c = 0; c < numUsed; ++c)
    {
        samples[(size_t) c] = block.getChannelPointer ((size_t) c);
        // Levels come from source when one is given. Otherwise the block is read before being
        // overwritten in place.
        levels[(size_t) c] = source != nullptr ? source->getChannelPointer ((size_t) c) : samples[(size_t) c];

        // Gains are copied out only to channels of gainOut that exist and are long enough; the
        // others stay nullptr.
        if (gainOut != nullptr && c < (int) gainOut->getNumChannels() && (int) gainOut->getNumSamples() >= length)
            gains[(size_t) c] = gainOut->getChannelPointer ((size_t) c);
    }
}

std::array<const float*, LimiterCore::maxChannels> LimiterCore::GainPasses::levelsOf (int pass) const
{
    std::array<const float*, maxChannels> result {};

    for (int c = 0; c < numUsed; ++c)
        result[(size_t) c] = levels[(size_t) c] + pass * passLength;

    return result;
}

void LimiterCore::GainPasses::start()
{
    // This must come before the first follower pass, which reads these targets.
    if (numPasses() > 0)
        core.findTargets (values (0), numUsed, levelsOf (0).data(), passSize (0), k);
}

LimiterCore::NextDetection LimiterCore::GainPasses::detectionAfter (int pass)
{
    // An RMS detector is a serial chain of its own: the next pass's runs in the followers'
    // loop, so that the two chains overlap. A pass with a sample that is not finite takes
    // the guarded detector on its own instead.
    NextDetection detection;
    const auto nextLength = passSize (pass + 1);

    // A length of 0 tells finish() to run the full detector for the next pass.
    if (! core.rmsDetection || nextLength == 0)
        return detection;

    const auto nextLevels = levelsOf (pass + 1);

    // Example: a single NaN in the next pass leaves length at 0, so that pass gets detect()'s
    // guarded chain.
    if (allFinite (nextLevels.data(), numUsed, nextLength))
    {
        detection.length = nextLength;
        detection.rmsK = k.rms;

        for (int c = 0; c < numUsed; ++c)
        {
            detection.levels[(size_t) c] = nextLevels[(size_t) c];
            detection.meanSquares[(size_t) c] = values (pass + 1).detectorValues[(size_t) c].data();
        }
    }

    return detection;
}

void LimiterCore::GainPasses::finish (int pass, const NextDetection& detection)
{
    const auto start = pass * passLength;
    const auto n = passSize (pass);
    auto& current = values (pass);
    auto& inverseGains = core.inverseGains;

    for (int c = 0; c < numUsed; ++c)
    {
        const auto* db = current.targets[(size_t) c].data();
        const auto* linear = current.linearTargets[(size_t) c].data();
        auto* inverse = inverseGains[(size_t) c].data();

        // With no blend the cheaper version skips the linear follower's logarithm.
        if (core.envelopeBlend != 0.0f)
            inverseGainsOf<true> (db, linear, inverse, n, (double) core.envelopeBlend, core.makeupDb);
        else
            inverseGainsOf<false> (db, linear, inverse, n, 0.0, core.makeupDb);
    }

    if (linked)
        linkToLouder (inverseGains[0].data(), inverseGains[1].data(), n, link);

    for (int c = 0; c < numUsed; ++c)
    {
        const auto* inverse = inverseGains[(size_t) c].data();
        auto* channelSamples = samples[(size_t) c] + start;

        // The inverse gains are copied to gainOut before the samples are replaced or divided.
        if (gains[(size_t) c] != nullptr)
            std::copy (inverse, inverse + n, gains[(size_t) c] + start);

        // Without applyGain, the block's samples are overwritten with the inverse gains
        // themselves.
        if (applyGain)
            divideByInverseGains (channelSamples, inverse, n);
        else
            std::copy (inverse, inverse + n, channelSamples);
    }

    const auto nextLength = passSize (pass + 1);

    if (nextLength == 0)
        return;

    auto& next = values (pass + 1);

    // The followers already filled in the mean squares, so only their roots and the curve remain.
    if (detection.length > 0)
    {
        for (int c = 0; c < numUsed; ++c)
            rootsOf (next.detectorValues[(size_t) c].data(), nextLength);

        core.findCurveTargets (next, numUsed, nextLength, k);
    }
    else
    {
        core.findTargets (next, numUsed, levelsOf (pass + 1).data(), nextLength, k);
    }
}

void LimiterCore::computeGainsInPlace (const Block& block, int sampleCount, bool applyGain, const Block* gainOut,
                                       const Block* source)
{
    GainPasses run (*this, block, sampleCount, applyGain, gainOut, source);
    // Order matters: start, then for each pass detectionAfter, followTargets and finish. finish
    // computes the targets that the next pass's followers read.
    run.start();

    for (int pass = 0; pass < run.numPasses(); ++pass)
    {
        const auto detection = run.detectionAfter (pass);
        followTargets (run.values (pass), run.numUsed, run.passSize (pass), run.k, detection);
        run.finish (pass, detection);
    }
}

void LimiterCore::computeBlockGains (const Block& block)
{
    // Writes the inverse gains over the block's own samples.
    computeGainsInPlace (block, (int) block.getNumSamples(), false, nullptr);
}

void LimiterCore::computeBlockGains (const Block& input, const Block& gains)
{
    jassert (gains.getNumChannels() >= input.getNumChannels() && gains.getNumSamples() >= input.getNumSamples());
    const auto out = gains.getSubsetChannelBlock (0, input.getNumChannels()).getSubBlock (0, input.getNumSamples());
    // Reads levels from the input and writes the inverse gains into the first input-sized part of
    // gains.
    computeGainsInPlace (out, (int) input.getNumSamples(), false, nullptr, &input);
}

void LimiterCore::process (const Block& block, int sampleCount, const Block* gainOut)
{
    if (lookaheadSamples <= 0)
    {
        // With no look-ahead, the samples are divided by the gains as soon as each pass's gains
        // are found.
        computeGainsInPlace (block, sampleCount, true, gainOut);
        return;
    }

    const auto length = juce::jmin (sampleCount, (int) block.getNumSamples());
    const auto numUsed = channelsIn (block);

    if (length <= 0 || numUsed <= 0)
        return;

    // A gainOut shorter than the block receives nothing.
    const auto writesGains = gainOut != nullptr && (int) gainOut->getNumSamples() >= length;
    const auto numGainChannels = writesGains ? juce::jmin (numUsed, (int) gainOut->getNumChannels()) : 0;

    // With room for every channel the gains are found straight in gainOut, otherwise in the work buffer.
    const auto gainsInPlace = numGainChannels == numUsed;

    // The work buffer is sized by prepare; a longer block goes through it in pieces.
    const auto chunkLength = workBuffer.getNumSamples();

    for (int start = 0; start < length; start += chunkLength)
    {
        const auto chunk = juce::jmin (chunkLength, length - start);
        auto audio = block.getSubsetChannelBlock (0, (size_t) numUsed).getSubBlock ((size_t) start, (size_t) chunk);
        // If gainOut has fewer channels than are in use, the work buffer holds the gains and their
        // first channels are copied out afterwards.
        auto inverse = gainsInPlace ? gainOut->getSubsetChannelBlock (0, (size_t) numUsed).getSubBlock ((size_t) start, (size_t) chunk)
                                    : Block (workBuffer).getSubsetChannelBlock (0, (size_t) numUsed).getSubBlock (0, (size_t) chunk);

        // The gains come from the audio before delayAndDivide runs on it.
        computeGainsInPlace (inverse, chunk, false, nullptr, &audio);

        if (numGainChannels > 0 && ! gainsInPlace)
            gainOut->getSubsetChannelBlock (0, (size_t) numGainChannels)
                .getSubBlock ((size_t) start, (size_t) chunk)
                .copyFrom (inverse.getSubsetChannelBlock (0, (size_t) numGainChannels));

        // Each chunk's gains are found before that chunk's audio is changed.
        delayAndDivide (audio, inverse);
    }
}

void LimiterCore::delayAndDivide (const Block& audio, const Block& inverse)
{
    // delayLine runs on the audio before the division, with lookaheadSamples as its length.
    delayLine.process (audio, lookaheadSamples);

    for (size_t c = 0; c < audio.getNumChannels(); ++c)
    {
        auto* samples = audio.getChannelPointer (c);
        const auto* v = inverse.getChannelPointer (c);

        // Here an inverse gain at or below 1e-10 leaves the sample as it is.
        for (size_t i = 0; i < audio.getNumSamples(); ++i)
            samples[i] = v[i] > 1.0e-10f ? samples[i] / v[i] : samples[i];
    }
}

// Steps two cores' follower chains in one loop, so that their serial chains overlap. The longer
// pass's remaining samples are then stepped alone.
void LimiterCore::followSideBySide (GainPasses& leading, int leadingPass, const NextDetection& leadingNext,
                                    GainPasses& trailing, int trailingPass)
{
    auto& lead = leading.core;
    auto& trail = trailing.core;
    const auto leadingLength = leading.passSize (leadingPass);
    const auto trailingLength = trailing.passSize (trailingPass);
    const NextDetection noDetection;

    // Both cores must follow exactly two channels, and the leading core must match the fixed
    // template of its chain.
    jassert (lead.followsAsLeadingCore() && leading.numUsed == 2 && trailing.numUsed == 2);

    withConstant (leadingNext.length > 0, [&] (auto leadingDetection) {
    withConstant (trail.adaptiveAttack, [&] (auto adaptive) {
    withConstant (trail.holdEnabled, [&] (auto holds) {
    withConstant (trail.fixedTimesAboveThreshold, [&] (auto fixedTimes) {
    withConstant (trail.programRelease, [&] (auto programmeRelease) {
        FollowerChain<2, false, false, false, true, leadingDetection> first (lead, leading.values (leadingPass), leading.k, leadingNext);
        // The trailing chain does no overlapped detection; its next targets come from finish().
        FollowerChain<2, adaptive, holds, fixedTimes, programmeRelease, false> second (trail, trailing.values (trailingPass),
                                                                                      trailing.k, noDetection);
        const auto common = juce::jmin (leadingLength, trailingLength);
        int i = 0;

        for (; i < common; ++i)
        {
            first.step (i);
            second.step (i);
        }

        for (int j = i; j < leadingLength; ++j)
            first.step (j);

        for (int j = i; j < trailingLength; ++j)
            second.step (j);

        first.store();
        second.store();
    }); }); }); }); });
}

void LimiterCore::processThenFindGains (const Block& block, const Block& gainOut, LimitedRunHandler& afterLimiting,
                                        LimiterCore& trailing, const Block& trailingGains)
{
    const auto length = (int) block.getNumSamples();
    // The gains go straight to gainOut, so the block needs no pieces of the work buffer's length.
    const auto sideBySide = lookaheadSamples >= 1 && length > 0
                         && channelsIn (block) == 2 && trailing.channelsIn (block) == 2 && followsAsLeadingCore()
                         && gainOut.getNumChannels() >= 2 && (int) gainOut.getNumSamples() >= length
                         && trailingGains.getNumChannels() >= 2 && (int) trailingGains.getNumSamples() >= length;

    if (! sideBySide)
    {
        // Otherwise the steps run one after another: limit, hand the audio on, then find the
        // trailing core's gains from the limited audio.
        process (block, length, &gainOut);
        afterLimiting.limitedRun (block);
        trailing.computeBlockGains (block, trailingGains);
        return;
    }

    const auto audio = block.getSubsetChannelBlock (0, 2);
    const auto inverse = gainOut.getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) length);
    const auto trailingInverse = trailingGains.getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) length);
    // Both runs cover the same length, so they have the same number of passes.
    GainPasses leading (*this, inverse, length, false, nullptr, &audio);
    GainPasses following (trailing, trailingInverse, length, false, nullptr, &audio);

    // A pass's audio is limited once this core's gains for it are out; only then can the
    // trailing core read it.
    auto limit = [&] (int pass)
    {
        const auto start = (size_t) (pass * passLength), n = (size_t) leading.passSize (pass);
        const auto run = audio.getSubBlock (start, n);
        // Divides the pass's audio by this core's inverse gains, then hands it on.
        delayAndDivide (run, inverse.getSubBlock (start, n));
        afterLimiting.limitedRun (run);
    };

    leading.start();
    const auto firstDetection = leading.detectionAfter (0);
    followTargets (leading.values (0), 2, leading.passSize (0), leading.k, firstDetection);
    leading.finish (0, firstDetection);
    // The first pass is limited before following.start(), because the trailing core's first
    // targets read that limited audio.
    limit (0);

    following.start();
    const NextDetection noDetection;

    for (int pass = 0; pass < following.numPasses(); ++pass)
    {
        if (pass + 1 < leading.numPasses())
        {
            const auto detection = leading.detectionAfter (pass + 1);
            // The leading core's pass + 1 is followed alongside the trailing core's pass, whose
            // audio is already limited.
            followSideBySide (leading, pass + 1, detection, following, pass);
            leading.finish (pass + 1, detection);
            // following.finish (pass) below reads pass + 1's audio for the trailing core's next
            // targets, so that audio is limited here first.
            limit (pass + 1);
        }
        else
        {
            // On the last pass only the trailing core is still behind.
            trailing.followTargets (following.values (pass), 2, following.passSize (pass), following.k, noDetection);
        }

        // The noDetection argument makes finish() run the full detector on the already limited
        // audio.
        following.finish (pass, noDetection);
    }
}

void LimiterCore::computeGainsBasic (const Block& block)
{
    const auto numSamples = (int) block.getNumSamples();

    const double fs = sampleRate;
    // Both times are divided by 10. Example: a 10 ms attack at 48 kHz is 48 samples, giving exp
    // (-1/48) = 0.9794.
    const auto attack = std::exp (-1.0 / (attackSeconds * fs / 10.0));
    const auto release = std::exp (-1.0 / (fs * releaseSeconds / 10.0));
    const auto rmsK = rmsCoefficient();

    for (int c = 0; c < channelsIn (block); ++c)
    {
        auto& state = channels[(size_t) c];
        // Every channel reuses pass set 0 one after another; detect() writes channel c's detector
        // values at index c.
        auto& set = passValues[0];
        auto* detector = set.detectorValues[(size_t) c].data();
        auto* dbValues = set.targets[(size_t) c].data();
        auto* linearValues = set.linearTargets[(size_t) c].data();

        for (int start = 0; start < numSamples; start += passLength)
        {
            const auto n = juce::jmin (passLength, numSamples - start);
            auto* samples = block.getChannelPointer ((size_t) c) + start;

            // This handles any non-finite sample with detect()'s guarded chain.
            detect (set, c, 1, &samples, n, rmsK);

            boostTargets (detector, dbValues, linearValues, n, thresholdDb, ratio, rangeDb);

            for (int i = 0; i < n; ++i)
            {
                auto& db = state.dbFollower;
                const auto target = dbValues[i];
                // Plain one-pole followers: the attack coefficient when the target rises, release
                // when it falls.
                const auto dbCoefficient = target > db ? attack : release;
                db = dbCoefficient * db + (1.0 - dbCoefficient) * target;

                auto& linear = state.linearFollower;
                const auto linearTarget = linearValues[i];

                if (linear < 0.0)
                    linear = 0.0;

                const auto linearCoefficient = linearTarget > linear ? attack : release;
                linear = linearCoefficient * linear + (1.0 - linearCoefficient) * linearTarget;

                dbValues[i] = db;
                linearValues[i] = linear;
            }

            // The divisors are written over the block's samples for this pass.
            boostDivisorsOf (dbValues, linearValues, samples, n, (double) envelopeBlend, makeupDb);
        }
    }
}
