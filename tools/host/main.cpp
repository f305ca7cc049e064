// vantrel-host: a small command-line VST3 host for rendering, inspecting and state round trips,
// and for opening the plug-in's editor while audio plays.

#include "LevelMeter.h"
#include "LiveSession.h"
#include "TestSignal.h"
#include "WindowManagerAtoms.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <iostream>

namespace
{
    // Printed on standard error whenever parsing fails.
    const char* usage = R"(usage: vantrel-host PLUGIN.vst3 [options]
  --list                  print every parameter: index, name, default, value and text
  --load-state FILE       restore a saved state chunk before rendering
  --set NAME=TEXT         set a parameter by name (or #index) from text; repeatable
  --set-value NAME=VALUE  set a parameter's normalised value as automation does (0..1, or
                          anything a float reads, nan included); repeatable, after every --set
  --rate HZ               sample rate (48000)
  --block N               block size (512)
  --channels 1|2          channel layout (2)
  --offline               render as a non-real-time (bounce) host
  --signal KIND           test (default), silence, or sine:FREQ:PEAKDB
  --seconds S             length of a generated signal (10)
  --in FILE.wav           render this file instead of a generated signal
  --out FILE.wav          write the rendered result
  --settle-ms MS          time given to the plug-in after preparing (100)
  --warm-up N             run N blocks of silence through before rendering (0)
  --save-state FILE       write the state chunk after rendering
  --transport playing|stopped
                          what the plug-in's play head reports (playing: 120 bpm, advancing)
  --realtime              play the blocks on an audio thread, one block per block period
  --measure-from S        print the levels of the audio from S seconds on (0)
  --editor                open the editor in a window while the signal plays, looped, in real time
  --hold S                with --editor: close after S seconds (default: on "quit" or the close button)
  --screenshot FILE.png   with --editor: write a picture of the window before closing
  --commands PIPE|-       with --editor: read commands from a named pipe or standard input (at its
                          end: quit). Commands: screenshot FILE, params, set NAME=TEXT, state FILE,
                          restore FILE, close-editor, open-editor, geometry, quit. Each answer ends with
                          "ok COMMAND" or "error COMMAND: reason"; "params" lists
                          "param INDEX | NAME | ID | VALUE | TEXT" and "end params"; the editor's
                          window is announced as "ready window 0xID geometry WxH+X+Y".
)";

    // Empty files mean their option was not given. render is set by any option that chooses or
    // stores audio (--signal, --seconds, --in, --out).
    struct Options
    {
        juce::File plugin, input, output, loadState, saveState, screenshot;
        juce::StringArray sets, values;
        juce::String signal { "test" }, commands;
        double rate = 48000.0, seconds = 10.0, measureFrom = 0.0, holdSeconds = 0.0;
        int block = 512, channels = 2, settleMs = 100, warmUpBlocks = 0;
        bool list = false, offline = false, render = false, realtime = false, editor = false, transportStopped = false;
    };

    bool parse (const juce::StringArray& args, Options& o)
    {
        if (args.isEmpty())
            return false;

        // The first argument is always the plug-in, resolved against the working directory; an
        // absolute path is kept as is.
        o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            // Pre-increments the loop index, so the value is consumed and the loop resumes after
            // it.
            auto next = [&] { return args[++i]; };
            auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

            // Flags without a value are matched before the bounds check, so only an option that
            // takes a value fails when it comes last. Any unrecognised argument fails too.
            if (a == "--list")            o.list = true;
            else if (a == "--offline")    o.offline = true;
            else if (a == "--realtime")   o.realtime = true;
            else if (a == "--editor")     o.editor = true;
            else if (i + 1 >= args.size()) return false;
            else if (a == "--load-state") o.loadState = file();
            else if (a == "--save-state") o.saveState = file();
            else if (a == "--set")        o.sets.add (next());
            else if (a == "--set-value")  o.values.add (next());
            else if (a == "--rate")       o.rate = next().getDoubleValue();
            else if (a == "--block")      o.block = next().getIntValue();
            else if (a == "--channels")   o.channels = juce::jlimit (1, 2, next().getIntValue());
            else if (a == "--signal")     { o.signal = next(); o.render = true; }
            else if (a == "--seconds")    { o.seconds = next().getDoubleValue(); o.render = true; }
            else if (a == "--in")         { o.input = file(); o.render = true; }
            else if (a == "--out")        { o.output = file(); o.render = true; }
            else if (a == "--settle-ms")  o.settleMs = next().getIntValue();
            else if (a == "--warm-up")    o.warmUpBlocks = juce::jmax (0, next().getIntValue());
            else if (a == "--measure-from") o.measureFrom = juce::jmax (0.0, next().getDoubleValue());
            else if (a == "--hold")       o.holdSeconds = juce::jmax (0.0, next().getDoubleValue());
            else if (a == "--screenshot") o.screenshot = file();
            else if (a == "--commands")   o.commands = next();
            else if (a == "--transport")
            {
                // The value must be exactly "playing" or "stopped"; anything else is a usage
                // error.
                const auto state = next();
                if (state != "playing" && state != "stopped")
                    return false;
                o.transportStopped = state == "stopped";
            }
            else return false;
        }

        // Rejects a zero or negative rate or block size, which includes unparsable text because it
        // reads as 0. Also rejects --editor combined with --offline.
        return o.rate > 0.0 && o.block > 0 && ! (o.editor && o.offline);
    }

    bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
    {
        juce::WavAudioFormat wav;
        // With true, the stream is deleted if the file cannot be opened as WAV; on success the
        // reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return false;

        // Reads every channel and sample, and the file's own rate replaces --rate for the whole
        // run.
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        rate = reader->sampleRate;
        return true;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        // The output stream would write after existing content, so the file is deleted first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // Writes 32-bit samples with the buffer's channel count; a null writer covers a file that
        // cannot be opened.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                              (unsigned int) audio.getNumChannels(), 32, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::AudioBuffer<float> makeSignal (const Options& o, double rate)
    {
        if (o.signal == "silence")
        {
            // Silence has two channels like the other signals and lasts as long as --seconds says.
            juce::AudioBuffer<float> silence (2, (int) std::lround (rate * o.seconds));
            silence.clear();
            return silence;
        }

        if (o.signal.startsWith ("sine:"))
        {
            // "sine:1000:-6" splits into "sine", "1000" and "-6", giving a 1000 Hz sine peaking at
            // -6 dBFS.
            const auto parts = juce::StringArray::fromTokens (o.signal, ":", {});
            return makeSine (rate, o.seconds, parts[1].getDoubleValue(), parts[2].getFloatValue());
        }

        // Any other kind, unknown names included, gives the test signal at its default peak.
        return makeTestSignal (rate, o.seconds);
    }

    juce::String db (double decibels)
    {
        return juce::String (decibels, 2);
    }

    void printLevels (const char* label, const juce::AudioBuffer<float>& audio, double rate, double fromSeconds)
    {
        // The start time becomes a sample offset: 2.5 s at 48000 Hz skips the first 120000
        // samples.
        const auto levels = measureLevels (audio, rate, (int) std::lround (fromSeconds * rate));

        std::cout << label << " peak dBFS:";
        for (auto peak : levels.peakDb)
            std::cout << ' ' << db (peak);
        std::cout << "  rms dBFS:";
        for (auto rms : levels.rmsDb)
            std::cout << ' ' << db (rms);
        std::cout << "  true peak dBTP: " << db (levels.truePeakDb)
                  << "  loudness LUFS: " << db (levels.integratedLufs) << '\n';
    }

    void printParameters (juce::AudioPluginInstance& plugin)
    {
        const auto& parameters = plugin.getParameters();
        std::cout << "parameters: " << parameters.size() << '\n';

        // Prints one line per parameter. Names and texts are cut at 256 characters, and values are
        // shown to four decimals.
        for (auto* p : parameters)
            std::cout << "param " << p->getParameterIndex() << " | " << p->getName (256)
                      << " | default " << p->getText (p->getDefaultValue(), 256)
                      << " | value " << juce::String (p->getValue(), 4)
                      << " | text " << p->getCurrentValueAsText() << '\n';
    }

    int run (const Options& o)
    {
        PluginHost host;
        juce::String error;

        // Exit code 2 marks a failure while running, as against 1 for a usage error.
        if (! host.load (o.plugin, error))
        {
            std::cerr << "error: " << error << '\n';
            return 2;
        }

        auto& plugin = host.plugin();
        std::cout << "plugin: " << plugin.getName() << '\n';

        // Saved state is restored before any assignment, so explicit settings win over it.
        if (o.loadState != juce::File() && ! host.loadState (o.loadState))
        {
            std::cerr << "error: cannot read state " << o.loadState.getFullPathName() << '\n';
            return 2;
        }

        // Each "NAME=..." assignment of a list, made by `apply`; false when a name is unknown.
        auto assign = [] (const juce::StringArray& assignments, auto apply)
        {
            for (const auto& assignment : assignments)
            {
                // The text up to the first "=" is the name and the rest is the value, so a value
                // may itself contain "=".
                const auto name = assignment.upToFirstOccurrenceOf ("=", false, false);

                if (! apply (name, assignment.fromFirstOccurrenceOf ("=", false, false)))
                {
                    std::cerr << "error: no parameter " << name << '\n';
                    return false;
                }
            }

            return true;
        };

        // Every --set runs before any --set-value, so a parameter given both ways ends at the
        // --set-value. The first unknown name stops the run with exit code 2.
        if (! assign (o.sets, [&] (const juce::String& name, const juce::String& text) { return host.setParameterFromText (name, text); })
            || ! assign (o.values, [&] (const juce::String& name, const juce::String& text) { return host.setParameterValue (name, text.getFloatValue()); }))
            return 2;

        // The list is printed after the assignments, so it shows the values they made.
        if (o.list)
            printParameters (plugin);

        // The transport is set before prepare, so the play head state holds from the first block.
        host.transport().setPlaying (! o.transportStopped);

        // Audio runs when something asks for it or when no state is to be saved. A run with only
        // --save-state skips rendering, while a bare run renders the test signal and prints its
        // levels.
        if (o.render || o.editor || o.saveState == juce::File())
        {
            double rate = o.rate;
            juce::AudioBuffer<float> audio;

            if (o.input != juce::File())
            {
                if (! readWav (o.input, audio, rate))
                {
                    std::cerr << "error: cannot read " << o.input.getFullPathName() << '\n';
                    return 2;
                }
            }
            else
            {
                audio = makeSignal (o, rate);
            }

            // Keeping existing content, the buffer shrinks to its first channel, so a stereo file
            // or signal becomes its left channel.
            if (o.channels == 1)
                audio.setSize (1, audio.getNumSamples(), true);

            // The plug-in is prepared for the buffer's channel count. With --in that is the file's
            // count unless --channels 1 cut it, so a six-channel file prepares six channels.
            host.prepare (rate, o.block, audio.getNumChannels(), o.offline);
            // Runs the message loop for the settle time, so work the plug-in posts to the message
            // thread after preparing happens before audio arrives.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (o.settleMs);

            if (o.warmUpBlocks > 0)
            {
                // Renders block times N samples of silence and discards them, so internal state
                // has run before the measured pass.
                juce::AudioBuffer<float> silence (audio.getNumChannels(), o.block * o.warmUpBlocks);
                silence.clear();
                host.render (silence);
            }

            std::cout << "rate: " << rate << " Hz  block: " << o.block << "  channels: " << audio.getNumChannels()
                      << (o.offline ? "  offline" : "  real-time") << (o.realtime || o.editor ? " (paced)" : "")
                      << "  transport: " << (o.transportStopped ? "stopped" : "playing") << std::endl;

            if (o.editor)
            {
                // The session plays the audio looped, and its exit code becomes the program's;
                // this path returns before --out or --save-state are handled.
                const auto code = LiveSession (host, audio, { o.commands, o.holdSeconds, o.screenshot }).run();
                host.release();
                return code;
            }

            // Input levels are taken before rendering because the render overwrites the buffer in
            // place.
            printLevels ("input ", audio, rate, o.measureFrom);

            if (o.realtime)
            {
                juce::AudioBuffer<float> rendered;
                // The player writes its single pass into rendered, which ends up the same size as
                // audio.
                RealtimePlayer player (host, audio, &rendered);
                player.start();

                // The main thread keeps the message loop running in 20 ms slices while the audio
                // thread plays, so messages the plug-in posts are handled meanwhile.
                while (! player.hasFinished())
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

                // The rendered buffer takes the input's place, just as the in-place render leaves
                // its result in audio.
                audio = std::move (rendered);
            }
            else
            {
                host.render (audio);
            }

            // Latency is read after processing, once the plug-in has run.
            std::cout << "latency: " << plugin.getLatencySamples() << " samples\n";
            printLevels ("output", audio, rate, o.measureFrom);

            if (o.output != juce::File() && ! writeWav (o.output, audio, rate))
            {
                std::cerr << "error: cannot write " << o.output.getFullPathName() << '\n';
                return 2;
            }
        }

        // State is saved after any rendering, so it holds what processing left in the plug-in.
        if (o.saveState != juce::File() && ! host.saveState (o.saveState))
        {
            std::cerr << "error: cannot write state " << o.saveState.getFullPathName() << '\n';
            return 2;
        }

        host.release();
        return 0;
    }
}

int main (int argc, char* argv[])
{
    // argv[0] is skipped, so args[0] is the first user argument, the plug-in path.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (! parse (args, options))
    {
        std::cerr << usage;
        return 1;
    }

    // Before JUCE opens the display: a window on a display no window manager has run on would end the host.
    const auto atoms = options.editor ? std::make_unique<WindowManagerAtoms>() : nullptr;
    // Locals are destroyed in reverse order, so the initialiser goes before the atoms, and the
    // atoms' connection stays open until JUCE has shut down.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
