/*
 * Builds the host parameter layout and the two parameter name lists, and picks the default
 * oversampling choice from the machine's CPU. Every parameter is wrapped in FiniteParameter. All
 * float parameters read typed text through finiteValueOfText. Small lambdas build the float, knob,
 * toggle and choice parameters, and the layout is filled in the same order as ParameterIDs::all.
 */
#include "CorvaneAudioProcessor.h"
#include "FiniteParameter.h"

namespace ParameterIDs
{
    const juce::StringArray& excludedFromPresets()
    {
        // A static local, so it is built on the first call and the same array is returned by
        // reference after that.
        static const juce::StringArray ids { threshold, output, matchGainButton, oneToOneButton };
        return ids;
    }

    const juce::StringArray& watchedForModification()
    {
        // Built once by an immediately invoked lambda. The 20 IDs lose globalBypassed and
        // oneToOneButton, leaving 18, and the extra name makes the 19 the header promises.
        static const juce::StringArray ids = []
        {
            juce::StringArray result;
            for (auto* id : all)
                if (juce::String (id) != globalBypassed && juce::String (id) != oneToOneButton)
                    result.add (id);
            result.add ("limiterDevMode");
            return result;
        }();
        return ids;
    }
}

// Index 2 is "4x" and index 1 is "2x" in the oversampling choices. For example, AVX2 with 8
// physical cores gives 4x, while AVX2 with 4 cores, or no AVX2 at all, gives 2x.
int CorvaneAudioProcessor::defaultOversamplingIndex (bool hasAVX2, int physicalCores)
{
    return (hasAVX2 && physicalCores >= 6) ? 2 : 1;
}

int CorvaneAudioProcessor::defaultOversamplingIndex()
{
    // The core count is only asked for when AVX2 is present.
    const bool avx2 = juce::SystemStats::hasAVX2();
    // Passing 0 cores when AVX2 is absent does not change the result, because the first test in
    // the overload already fails.
    return defaultOversamplingIndex (avx2, avx2 ? juce::SystemStats::getNumPhysicalCpus() : 0);
}

juce::AudioProcessorValueTreeState::ParameterLayout CorvaneAudioProcessor::createParameterLayout()
{
    using namespace juce;
    namespace id = ParameterIDs;

    // Every parameter carries version hint 1.
    auto pid = [] (const char* name) { return ParameterID { name, 1 }; };

    // Text that is no finite number reads as 0, as typed values do.
    const auto numberText = AudioParameterFloatAttributes().withValueFromStringFunction ([] (const String& text)
    {
        return (float) finiteValueOfText (text);
    });

    auto number = [&] (const char* name, const char* displayName, NormalisableRange<float> range, float defaultValue,
                       const AudioParameterFloatAttributes& attributes)
    {
        return std::make_unique<FiniteParameter<AudioParameterFloat>> (pid (name), displayName, range, defaultValue, attributes);
    };

    auto knob = [&] (const char* name, const char* displayName, float defaultValue)
    {
        // A knob is a 0..10 range in 0.01 steps that reads typed text through numberText and shows
        // the default value text.
        return number (name, displayName, NormalisableRange<float> (0.0f, 10.0f, 0.01f), defaultValue, numberText);
    };

    auto toggle = [&] (const char* name, const char* displayName)
    {
        return std::make_unique<FiniteParameter<AudioParameterBool>> (pid (name), displayName, false);
    };

    auto choice = [&] (const char* name, const char* displayName, StringArray choices, int defaultIndex)
    {
        return std::make_unique<FiniteParameter<AudioParameterChoice>> (pid (name), displayName, choices, defaultIndex);
    };

    // The host's maximum text length is ignored: the full text is always returned.
    auto thresholdText = [] (float value, int) { return String (value, 2) + " dB"; };
    auto weightText    = [] (float value, int) { return String (value, 1); };

    AudioProcessorValueTreeState::ParameterLayout layout;

    // Input gain runs from 0 to 18 dB with no step, so a value in range stays as set. Its text has
    // two decimals: 3.5 reads "3.50 dB".
    layout.add (number (id::threshold, "Input Gain (dB)", NormalisableRange<float> (0.0f, 18.0f), 0.0f,
                        AudioParameterFloatAttributes (numberText).withStringFromValueFunction (thresholdText)));
    layout.add (knob (id::release, "Release", 2.0f));
    // Default index 2 selects "Vivid".
    layout.add (choice (id::modeChoice, "Mode", { "Clean", "Open", "Vivid", "Vibrant", "Hot", "Striking" }, 2));
    layout.add (knob (id::balance, "Balance", 0.0f));
    layout.add (toggle (id::balanceBypassed, "Balance Bypass"));
    layout.add (knob (id::softSat, "Soft Saturation", 0.0f));
    layout.add (toggle (id::softSatBypassed, "Soft Sat Bypass"));
    layout.add (choice (id::softSatMode, "Soft Sat Type", { "Type A", "Type B", "Type C" }, 0));
    layout.add (number (id::weight, "Weight", NormalisableRange<float> (0.0f, 10.0f, 0.01f), 0.0f,
                        AudioParameterFloatAttributes (numberText).withStringFromValueFunction (weightText)));
    layout.add (toggle (id::weightBypassed, "Weight Bypass"));
    layout.add (knob (id::width, "Width", 0.0f));
    layout.add (toggle (id::widthBypassed, "Width Bypass"));
    // Output gain can only attenuate: it runs from -18 to 0 dB and defaults to 0.
    layout.add (number (id::output, "Output Gain (dB)", NormalisableRange<float> (-18.0f, 0.0f, 0.01f), 0.0f, numberText));
    layout.add (toggle (id::globalBypassed, "Global Bypass"));
    layout.add (number (id::stereoLink, "Stereo Link", NormalisableRange<float> (0.0f, 100.0f, 0.01f), 0.0f, numberText));
    layout.add (toggle (id::truePeakAware, "True Peak Aware"));
    layout.add (toggle (id::matchGainButton, "Match Gain"));
    layout.add (choice (id::ditherMode, "Dither", { "Off", "Neutral", "Hyped", "Quiet" }, 0));
    // The default is chosen when the layout is built, so it can differ from one machine to
    // another.
    layout.add (choice (id::oversampling, "Oversampling", { "OFF", "2x", "4x", "8x", "16x", "32x" },
                        defaultOversamplingIndex()));
    layout.add (toggle (id::oneToOneButton, "1:1"));

    return layout;
}
