#include "HalfBandOversampler.h"
#include "../CpuDispatch.h"

#include <algorithm>

namespace
{
    /** acc[i] = sum over even k < half of (history[i + k/2] + history[half + i - k/2]) * fir[k],
        each sum taken in increasing k from 0, exactly as a sample-by-sample half-band FIR. A run
        of `width` outputs keeps its sums in registers across all the taps. */
    template <size_t width>
    __attribute__ ((always_inline))
    inline void sumTaps (const float* __restrict history, size_t half, const float* __restrict fir,
                         float* __restrict acc, size_t n) noexcept
    {
        for (size_t start = 0; start < n; start += width)
        {
            const auto count = std::min (width, n - start);
            float sums[width] {};

            for (size_t k = 0; k < half; k += 2)
            {
                const auto f = fir[k];
                const auto* newer = history + start + k / 2;
                const auto* older = history + start + half - k / 2;

                if (count == width)
                    for (size_t i = 0; i < width; ++i)
                        sums[i] += (newer[i] + older[i]) * f;
                else
                    for (size_t i = 0; i < count; ++i)
                        sums[i] += (newer[i] + older[i]) * f;
            }

            std::copy (sums, sums + count, acc + start);
        }
    }

    // Sixteen lanes with AVX-512, eight with AVX2, four elsewhere; never fused multiply-adds, which
    // would round differently from the reference: AVX-512 has fused ones of its own, so contraction
    // is turned off there.
    VANTREL_DEFAULT_VERSION
    void convolveBlock (const float* history, size_t half, const float* fir, float* acc, size_t n) noexcept
    {
        sumTaps<32> (history, half, fir, acc, n);
    }

   #if VANTREL_CPU_DISPATCH
    __attribute__ ((target ("avx2")))
    void convolveBlock (const float* history, size_t half, const float* fir, float* acc, size_t n) noexcept
    {
        sumTaps<64> (history, half, fir, acc, n);
    }

    __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
    void convolveBlock (const float* history, size_t half, const float* fir, float* acc, size_t n) noexcept
    {
        sumTaps<128> (history, half, fir, acc, n);
    }
   #endif
}

//==============================================================================
/** One doubling, up and down, with JUCE's half-band equiripple designs. Each filter has an odd
    number of taps N; with half = (N - 1) / 2, a history line holds the last `half` inputs
    before the block, so output i reads the line at i ... half + i. */
class HalfBandOversampler::Stage
{
public:
    Stage (size_t channels, float transitionUp, float attenuationUpDb, float transitionDown, float attenuationDownDb)
        : numChannels (channels),
          up (*juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionUp, attenuationUpDb)),
          down (*juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionDown, attenuationDownDb)),
          upHalf (up.getFilterOrder() / 2),
          downHalf (down.getFilterOrder() / 2),
          oddDelay (downHalf / 2 + 1)
    {
        // The designs are of even order, so N = order + 1 is odd.
        jassert (up.getFilterOrder() % 2 == 0 && down.getFilterOrder() % 2 == 0);
    }

    float getLatencyInSamples() const noexcept
    {
        return (float) (up.getFilterOrder() + down.getFilterOrder()) * 0.5f;
    }

    void initProcessing (size_t maximumInputSamples)
    {
        const auto n = (int) maximumInputSamples, channels = (int) numChannels;
        buffer.setSize (channels, 2 * n, false, false, true);
        upHistory.setSize (channels, (int) upHalf + n, false, false, true);
        evenHistory.setSize (channels, (int) downHalf + n, false, false, true);
        oddHistory.setSize (channels, (int) oddDelay + n, false, false, true);
        sums.assign (maximumInputSamples, 0.0f);
    }

    void reset() noexcept
    {
        for (auto* b : { &buffer, &upHistory, &evenHistory, &oddHistory })
            b->clear();
    }

    Block getProcessedSamples (size_t numSamples) noexcept
    {
        return Block (buffer).getSubBlock (0, numSamples);
    }

    void processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
    {
        const auto n = input.getNumSamples();
        const auto* fir = up.getRawCoefficients();
        const auto centre = fir[upHalf];

        // The odd outputs are the delayed input through the centre tap; an odd-numbered state
        // slot would never be written, so for such a design they are 0.
        const auto centreSlotUsed = (upHalf + 1) % 2 == 0;
        const auto centreOffset = upHalf - (upHalf - 1) / 2;

        for (size_t ch = 0; ch < juce::jmin (input.getNumChannels(), numChannels); ++ch)
        {
            auto* line = upHistory.getWritePointer ((int) ch);
            const auto* in = input.getChannelPointer (ch);
            auto* out = buffer.getWritePointer ((int) ch);

            for (size_t i = 0; i < n; ++i)
                line[upHalf + i] = 2 * in[i];

            convolveBlock (line, upHalf, fir, sums.data(), n);

            for (size_t i = 0; i < n; ++i)
            {
                out[2 * i] = sums[i];
                out[2 * i + 1] = (centreSlotUsed ? line[centreOffset + i] : 0.0f) * centre;
            }

            keepHistory (line, upHalf, n);
        }
    }

    /** Reads this stage's buffer, writes half as many samples into output. */
    void processSamplesDown (Block& output) noexcept
    {
        const auto n = output.getNumSamples();
        const auto* fir = down.getRawCoefficients();
        const auto centre = fir[downHalf];

        for (size_t ch = 0; ch < juce::jmin (output.getNumChannels(), numChannels); ++ch)
        {
            const auto* in = buffer.getReadPointer ((int) ch);
            auto* even = evenHistory.getWritePointer ((int) ch);
            auto* odd = oddHistory.getWritePointer ((int) ch);
            auto* out = output.getChannelPointer (ch);

            for (size_t i = 0; i < n; ++i)
            {
                even[downHalf + i] = in[2 * i];
                odd[oddDelay + i] = in[2 * i + 1];
            }

            convolveBlock (even, downHalf, fir, sums.data(), n);

            // The odd inputs pass the centre tap oddDelay samples late.
            for (size_t i = 0; i < n; ++i)
                out[i] = sums[i] + odd[i] * centre;

            keepHistory (even, downHalf, n);
            keepHistory (odd, oddDelay, n);
        }
    }

private:
    static void keepHistory (float* line, size_t length, size_t n) noexcept
    {
        std::copy (line + n, line + n + length, line);
    }

    size_t numChannels;
    juce::dsp::FIR::Coefficients<float> up, down;
    size_t upHalf, downHalf, oddDelay;
    juce::AudioBuffer<float> buffer, upHistory, evenHistory, oddHistory;
    std::vector<float> sums;
};

//==============================================================================
HalfBandOversampler::HalfBandOversampler (size_t channels, size_t factorLog2, bool isMaximumQuality, bool integerLatency)
    : numChannels (channels), useIntegerLatency (integerLatency)
{
    jassert (factorLog2 <= 5 && numChannels > 0);

    // JUCE's stage designs: the first stage, working closest to the audio band, is the steepest.
    for (size_t n = 0; n < factorLog2; ++n)
    {
        const auto transitionUp = (isMaximumQuality ? 0.10f : 0.12f) * (n == 0 ? 0.5f : 1.0f);
        const auto transitionDown = (isMaximumQuality ? 0.12f : 0.15f) * (n == 0 ? 0.5f : 1.0f);
        const auto startUp = isMaximumQuality ? -90.0f : -70.0f;
        const auto startDown = isMaximumQuality ? -75.0f : -60.0f;
        const auto step = isMaximumQuality ? 10.0f : 8.0f;

        stages.push_back (std::make_unique<Stage> (numChannels, transitionUp, startUp + step * (float) n,
                                                   transitionDown, startDown + step * (float) n));
    }
}

HalfBandOversampler::~HalfBandOversampler() = default;

void HalfBandOversampler::initProcessing (size_t maximumSamples)
{
    auto samples = maximumSamples;

    for (auto& stage : stages)
    {
        stage->initProcessing (samples);
        samples *= 2;
    }

    copyBuffer.setSize ((int) numChannels, (int) maximumSamples, false, false, true);

    delay.prepare ({ 0.0, (juce::uint32) maximumSamples, (juce::uint32) numChannels });

    // The delay that rounds the latency up, at least 0.618 samples long for the filter's sake.
    const auto latency = getUncompensatedLatency();
    fractionalDelay = 1.0f - (latency - std::floor (latency));

    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    delay.setDelay (fractionalDelay);

    isReady = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    if (isReady)
    {
        for (auto& stage : stages)
            stage->reset();

        copyBuffer.clear();
    }

    delay.reset();
}

HalfBandOversampler::Block HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (! isReady)
        return {};

    if (stages.empty())
    {
        auto copy = Block (copyBuffer).getSubBlock (0, input.getNumSamples());
        copy.getSubsetChannelBlock (0, juce::jmin (numChannels, input.getNumChannels())).copyFrom (input);
        return copy;
    }

    stages.front()->processSamplesUp (input);
    auto block = stages.front()->getProcessedSamples (input.getNumSamples() * 2);

    for (size_t i = 1; i < stages.size(); ++i)
    {
        stages[i]->processSamplesUp (block);
        block = stages[i]->getProcessedSamples (block.getNumSamples() * 2);
    }

    return block;
}

void HalfBandOversampler::processSamplesDown (Block& output) noexcept
{
    if (! isReady)
        return;

    if (stages.empty())
    {
        const auto channels = juce::jmin (numChannels, output.getNumChannels());
        output.getSubsetChannelBlock (0, channels)
              .copyFrom (Block (copyBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, output.getNumSamples()));
        return;
    }

    auto numSamples = output.getNumSamples() << (stages.size() - 1);

    for (auto n = stages.size() - 1; n > 0; --n)
    {
        auto previous = stages[n - 1]->getProcessedSamples (numSamples);
        stages[n]->processSamplesDown (previous);
        numSamples /= 2;
    }

    stages.front()->processSamplesDown (output);

    if (useIntegerLatency && fractionalDelay > 0.0f)
        delay.process (juce::dsp::ProcessContextReplacing<float> (output));
}

float HalfBandOversampler::getUncompensatedLatency() const noexcept
{
    auto latency = 0.0f;
    size_t order = 1;

    for (auto& stage : stages)
    {
        order *= 2;
        latency += stage->getLatencyInSamples() / (float) order;
    }

    return latency;
}

float HalfBandOversampler::getLatencyInSamples() const noexcept
{
    const auto latency = getUncompensatedLatency();
    return useIntegerLatency ? latency + fractionalDelay : latency;
}
