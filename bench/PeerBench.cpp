// Measures the built VST3 from outside, as a host runs it, next to two open limiters hosted as LV2
// plug-ins (scripts/install-bench-deps.sh installs them; a peer that is not installed is skipped):
// CPU seconds of the audio thread per second of 48 kHz stereo audio in 512-sample blocks, with
// programme material driven into each limiter, the lowest of three runs; then the ratios to the
// peers, the targets, and an offline render's speed. With each figure it prints what the plug-in
// did to the audio and the settings read back after the runs, so a plug-in that idled, passed its
// input through or dropped a setting is marked and its figure not taken at face value.
//
// usage: VantrelPeerBench [PATH/Vantrel Cut.vst3] [--seconds S] [--only TEXT]

#include "TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <optional>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec / 1.0e9;
    }

    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    using Settings = std::vector<std::pair<juce::String, juce::String>>;

    float toDb (double gain) { return juce::Decibels::gainToDecibels ((float) gain, -200.0f); }

    /** What a timed run did to the audio, so a figure cannot come from a plug-in that idles,
        bypasses or passes its input through: the output's peak against the driven input's, and the
        gain reduction measured from outside (driven input level over output level, aligned by the
        reported latency) in 50 ms windows. */
    struct Proof
    {
        float drivenPeakDb = 0.0f, outputPeakDb = 0.0f;
        float meanReductionDb = 0.0f, maxReductionDb = 0.0f;
        int untouchedBlocks = 0, silentBlocks = 0, blocks = 0;
        int latency = 0;   // as reported: oversampling and look-ahead show in it
        bool settingsKept = true;

        static Proof of (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                         float driveDb, int latency, int untouched, int silent, int blocks)
        {
            const auto drive = juce::Decibels::decibelsToGain (driveDb);
            Proof proof;
            proof.untouchedBlocks = untouched;
            proof.silentBlocks = silent;
            proof.blocks = blocks;
            proof.latency = latency;
            proof.drivenPeakDb = toDb (juce::jmax (input.getMagnitude (0, 0, input.getNumSamples()),
                                                   input.getMagnitude (1, 0, input.getNumSamples())) * drive);
            proof.outputPeakDb = toDb (juce::jmax (output.getMagnitude (0, 0, output.getNumSamples()),
                                                   output.getMagnitude (1, 0, output.getNumSamples())));

            constexpr int window = 2400;
            double inTotal = 0.0, outTotal = 0.0;
            proof.maxReductionDb = -200.0f;

            for (int start = latency; start + window <= output.getNumSamples(); start += window)
            {
                double in = 0.0, out = 0.0;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < window; ++i)
                    {
                        in += juce::square ((double) input.getSample (ch, start - latency + i) * drive);
                        out += juce::square ((double) output.getSample (ch, start + i));
                    }

                inTotal += in;
                outTotal += out;

                if (in > 1.0e-6 * window)   // windows of near silence say nothing about the gain
                    proof.maxReductionDb = juce::jmax (proof.maxReductionDb, toDb (std::sqrt (in / juce::jmax (out, 1.0e-30))));
            }

            proof.meanReductionDb = toDb (std::sqrt (inTotal / juce::jmax (outTotal, 1.0e-30)));
            return proof;
        }

        /** Driven well over its ceiling, a limiter that works puts its output peak at the ceiling
            (within a dB: the drive arrived, nothing got past); one that passes its input through
            leaves it 9 dB lower or higher. The modules may change the level, so the mean reduction
            only has to be positive. */
        bool limited (float ceilingDb) const
        {
            return settingsKept && untouchedBlocks == 0 && silentBlocks == 0 && outputPeakDb <= ceilingDb + 0.1f
                   && outputPeakDb >= ceilingDb - 1.0f && meanReductionDb > 0.0f && maxReductionDb > 1.0f;
        }

        juce::String describe() const
        {
            return "output peak " + juce::String (outputPeakDb, 2) + " dBFS from a driven " + juce::String (drivenPeakDb, 2)
                   + " dBFS, gain reduction " + juce::String (meanReductionDb, 2) + " dB mean, " + juce::String (maxReductionDb, 2)
                   + " dB most; latency " + juce::String (latency) + " samples; blocks passed through untouched "
                   + juce::String (untouchedBlocks) + ", silent " + juce::String (silentBlocks) + " of " + juce::String (blocks);
        }
    };

    struct Subject
    {
        juce::String label;
        juce::String pluginIdentifier;   // a VST3 bundle's path or an LV2 plug-in's URI
        Settings settings;               // parameter name -> text, the drive among them
        float driveDb = 9.0f;            // the drive those settings give
        float ceilingDb = 0.0f;          // the output peak the limiter holds with these settings
        bool offline = false;
    };

    class Bench
    {
    public:
        Bench() { formats.addDefaultFormats(); }

        std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& identifier, juce::String& error)
        {
            juce::OwnedArray<juce::PluginDescription> found;

            for (auto* format : formats.getFormats())
                if (format->fileMightContainThisPluginType (identifier))
                    format->findAllTypesForFile (found, identifier);

            if (found.isEmpty())
            {
                error = "not installed";
                return {};
            }

            return formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
        }

        /** CPU seconds per second of audio (the lowest of three runs), or nothing if the plug-in
            could not be loaded or set up. */
        std::optional<double> measure (const Subject& subject, const juce::AudioBuffer<float>& material, juce::String& note,
                                       std::optional<Proof>& proof)
        {
            auto plugin = load (subject.pluginIdentifier, note);

            if (plugin == nullptr)
                return {};

            juce::AudioProcessor::BusesLayout stereo;
            stereo.inputBuses.add (juce::AudioChannelSet::stereo());
            stereo.outputBuses.add (juce::AudioChannelSet::stereo());
            plugin->setBusesLayout (stereo);
            plugin->setNonRealtime (subject.offline);
            plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);

            // Set after preparing, as a host does: JUCE's LV2 host builds a new instance in
            // prepareToPlay and restores it from the ports, so settings made before it are lost.
            for (const auto& [name, text] : subject.settings)
                if (! set (*plugin, name, text, note))
                    return {};

            pump (50);

            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            // Warm up: let the plug-in settle (delayed parameter changes, responses loading in the
            // background) before anything is timed.
            for (int i = 0; i < 400; ++i)
            {
                runBlock (*plugin, material, (i * blockSize) % (material.getNumSamples() - blockSize), block, midi);

                if (i % 50 == 49)
                    pump (20);
            }

            const auto seconds = (double) material.getNumSamples() / sampleRate;
            auto least = std::numeric_limits<double>::max();
            juce::AudioBuffer<float> output (2, material.getNumSamples());
            output.clear();

            for (int run = 0; run < 3; ++run)
            {
                double total = 0.0;
                int untouched = 0, silent = 0, blocks = 0;

                for (int start = 0; start + blockSize <= material.getNumSamples(); start += blockSize, ++blocks)
                {
                    total += runBlock (*plugin, material, start, block, midi);

                    auto same = true, quiet = true;

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        same = same && std::equal (block.getReadPointer (ch), block.getReadPointer (ch) + blockSize,
                                                   material.getReadPointer (ch, start));
                        quiet = quiet && block.getMagnitude (ch, 0, blockSize) == 0.0f;
                        output.copyFrom (ch, start, block, ch, 0, blockSize);
                    }

                    untouched += same ? 1 : 0;
                    silent += quiet ? 1 : 0;
                }

                least = juce::jmin (least, total / seconds);

                if (run == 2)
                    proof = Proof::of (material, output, subject.driveDb, plugin->getLatencySamples(), untouched, silent, blocks);
            }

            // Read back after the runs: a setting the plug-in dropped on the way shows here.
            note = describeSettings (*plugin, subject.settings, proof->settingsKept);
            plugin->releaseResources();
            return least;
        }

    private:
        static bool set (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text, juce::String& note)
        {
            for (auto* parameter : plugin.getParameters())
            {
                if (parameter->getName (256) != name)
                    continue;

                parameter->setValueNotifyingHost (parameter->getValueForText (text));
                return true;
            }

            note = "no parameter \"" + name + "\"";
            return false;
        }

        /** "name = text" of each parameter set, as the plug-in now shows it, with what was asked
            where the two differ. */
        static juce::String describeSettings (juce::AudioPluginInstance& plugin, const Settings& settings, bool& allKept)
        {
            juce::StringArray shown;

            for (auto* parameter : plugin.getParameters())
                for (const auto& setting : settings)
                    if (parameter->getName (256) == setting.first)
                    {
                        const auto kept = std::abs (parameter->getValue() - parameter->getValueForText (setting.second)) <= 1.0e-4f;
                        allKept = allKept && kept;
                        shown.add (setting.first + " = " + parameter->getCurrentValueAsText()
                                   + (kept ? juce::String() : " (LOST: asked " + setting.second + ")"));
                    }

            return shown.joinIntoString (", ");
        }

        /** The thread's CPU time for one block of the material. */
        static double runBlock (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& material, int start,
                                juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, material, ch, start, blockSize);

            const auto before = threadCpuSeconds();
            plugin.processBlock (block, midi);
            return threadCpuSeconds() - before;
        }

        juce::AudioPluginFormatManager formats;
    };

    juce::String figure (std::optional<double> value)
    {
        return value ? juce::String (*value, 4) : juce::String ("-");
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    auto vst3 = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                    .getSiblingFile ("../VantrelCut_artefacts/Release/VST3/Vantrel Cut.vst3").getFullPathName();
    auto seconds = 10.0;
    juce::String only;   // measures only the rows whose label holds this text

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::jmax (1.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (arg).getFullPathName();
    }

    // Programme material peaking at -3 dBFS; every limiter gets 9 dB of drive.
    const auto material = makeTestSignal (sampleRate, seconds, -3.0f);

    const Settings drive { { "Input Gain (dB)", "9" } };
    auto vantrel = [&] (Settings extra)
    {
        auto settings = drive;
        settings.insert (settings.end(), extra.begin(), extra.end());
        return settings;
    };
    const Settings everyModule { { "Weight", "10" }, { "Balance", "10" }, { "Soft Saturation", "10" }, { "Width", "10" },
                                 { "True Peak Aware", "On" }, { "Dither", "Quiet" } };
    auto withEveryModule = [&] (const char* factor)
    {
        auto settings = vantrel ({ { "Oversampling", factor } });
        settings.insert (settings.end(), everyModule.begin(), everyModule.end());
        return settings;
    };

    struct Row
    {
        Subject subject;
        double target;   // at most this much of a core; 0 for none
    };

    const std::vector<Row> rows {
        { { "Vantrel Cut, defaults (4x, True Peak off)", vst3, vantrel ({ { "Oversampling", "4x" }, { "True Peak Aware", "Off" } }) }, 0.025 },
        { { "Vantrel Cut, 4x, True Peak on", vst3, vantrel ({ { "Oversampling", "4x" }, { "True Peak Aware", "On" } }) }, 0.035 },
        { { "Vantrel Cut, 4x, every module on", vst3, withEveryModule ("4x") }, 0.05 },
        { { "Vantrel Cut, 32x, True Peak on", vst3, vantrel ({ { "Oversampling", "32x" }, { "True Peak Aware", "On" } }) }, 0.12 },
        { { "Vantrel Cut, OFF", vst3, vantrel ({ { "Oversampling", "OFF" }, { "True Peak Aware", "Off" } }) }, 0.012 },
        { { "Vantrel Cut, offline render, 32x, every module on", vst3, withEveryModule ("32x"), 9.0f, 0.0f, true }, 1.0 / 8.0 },
        // LSP's input gain is a plain factor; its threshold stays at its default, 0 dBFS.
        { { "LSP Limiter, \"Half x4(2L)\"", "http://lsp-plug.in/plugins/lv2/limiter_stereo",
            { { "Input gain", juce::String (juce::Decibels::decibelsToGain (9.0f)) }, { "Oversampling", "Half x4(2L)" } },
            9.0f, 0.0f }, 0.0 },
        // x42's threshold stays at its default, -1 dBFS.
        { { "x42-dpl, true peak on", "http://gareus.org/oss/lv2/dpl#stereo",
            { { "Input Gain", "9" }, { "True Peak", "1" } }, 9.0f, -1.0f }, 0.0 },
    };

    std::cout << "CPU seconds of the audio thread per second of audio (one core = 1.0), 48 kHz stereo,\n"
              << "512-sample blocks, " << seconds << " s of programme material, lowest of three runs\n\n";

    Bench bench;
    std::vector<std::optional<double>> results;
    auto allHeld = true, allLimited = true;

    for (const auto& row : rows)
    {
        juce::String note;
        std::optional<Proof> proof;
        const auto wanted = only.isEmpty() || row.subject.label.containsIgnoreCase (only);
        const auto result = wanted ? bench.measure (row.subject, material, note, proof) : std::optional<double>();
        results.push_back (result);

        std::cout << row.subject.label.paddedRight (' ', 52) << figure (result).paddedLeft (' ', 8);

        if (row.target > 0.0 && result)
        {
            const auto held = *result < row.target;
            allHeld = allHeld && held;
            std::cout << "   target < " << juce::String (row.target, 3) << (held ? "  held" : "  MISSED");
        }

        if (note.isNotEmpty())
            std::cout << "\n    " << note;

        if (proof)
        {
            const auto limited = proof->limited (row.subject.ceilingDb);
            allLimited = allLimited && limited;
            std::cout << "\n    " << proof->describe() << (limited ? "" : "  NOT LIMITING");
        }

        std::cout << '\n';
    }

    const auto& lsp = results[6];
    const auto& x42 = results[7];

    std::cout << "\nratios:\n";

    auto ratio = [] (const char* what, std::optional<double> ours, std::optional<double> theirs, double wanted)
    {
        std::cout << "  " << juce::String (what).paddedRight (' ', 50);

        if (ours && theirs && *theirs > 0.0)
            std::cout << juce::String (*ours / *theirs, 1).paddedLeft (' ', 6) << "x   (wanted under " << wanted << "x)\n";
        else
            std::cout << "     -   (not measured: not installed or left out)\n";
    };

    ratio ("defaults at 4x / LSP \"Half x4(2L)\"", results[0], lsp, 8.0);
    ratio ("4x, True Peak on / x42-dpl, true peak on", results[1], x42, 4.0);

    if (results[5])
        std::cout << "\noffline render at 32x with every module on: " << juce::String (1.0 / *results[5], 1)
                  << "x real time on one core (wanted over 8x)\n";

    if (only.isEmpty())
        std::cout << (allHeld ? "\nevery target held\n" : "\nsome targets missed\n");

    if (! allLimited)
        std::cout << "some plug-in did not limit the material: its figure does not count\n";

    return 0;
}
