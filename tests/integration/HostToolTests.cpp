#include "EditorSession.h"
#include "HostStateFile.h"
#include "TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    /** Runs the host tool on the built bundle and returns what it printed. */
    struct HostRun
    {
        int exitCode = -1;
        juce::String output;
    };

    HostRun runHost (juce::StringArray arguments)
    {
        arguments.insert (0, VANTREL_VST3_BUNDLE);
        arguments.insert (0, VANTREL_HOST_TOOL);

        // JUCE's ChildProcess reports 0 for a process that a signal ended, so a crash would pass as
        // success: the shell prints the real status (128 + signal after a crash) as the last line.
        static const juce::String statusMark ("host exit status ");
        arguments.insert (0, "\"$0\" \"$@\"; echo \"" + statusMark + "$?\"");
        arguments.insert (0, "-c");
        arguments.insert (0, "/bin/sh");

        juce::ChildProcess process;
        HostRun run;

        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        const auto mark = output.lastIndexOf (statusMark);

        if (mark >= 0)
        {
            run.exitCode = output.substring (mark + statusMark.length()).trim().getIntValue();
            run.output = output.substring (0, mark);
        }
        else
        {
            run.output = output;
        }

        return run;
    }

    juce::StringArray linesStartingWith (const juce::String& text, const juce::String& prefix)
    {
        juce::StringArray result;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith (prefix))
                result.add (line);
        return result;
    }

    /** A figure the host printed on its "input " or "output" line, e.g. "loudness LUFS". */
    double printedLevel (const juce::String& output, const juce::String& line, const juce::String& figure)
    {
        const auto lines = linesStartingWith (output, line);
        return lines.isEmpty() ? -1000.0
                               : lines[0].fromFirstOccurrenceOf (figure + ":", false, false).trim().getDoubleValue();
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> audio;

        if (reader != nullptr)
        {
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        }

        return audio;
    }
}

class HostToolTest : public MessageLoopTest
{
protected:
    juce::File file (const char* name) const { return home.folder().getChildFile (name); }
};

TEST_F (HostToolTest, ListsTheTwentyParametersWithDefaults)
{
    const auto run = runHost ({ "--list", "--signal", "silence", "--seconds", "0.1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_TRUE (run.output.contains ("plugin: Vantrel Cut"));
    EXPECT_TRUE (run.output.contains ("parameters: 20"));

    const auto params = linesStartingWith (run.output, "param ");
    ASSERT_GE (params.size(), 20);
    EXPECT_TRUE (params[0].startsWith ("param 0 | Input Gain (dB) | default 0.00 dB"));
    EXPECT_TRUE (params[1].contains ("Release | default 2.00"));
    EXPECT_TRUE (params[2].contains ("Mode | default Vivid"));
    EXPECT_TRUE (params[13].contains ("Global Bypass"));
    EXPECT_TRUE (params[17].contains ("Dither | default Off"));
    EXPECT_TRUE (params[18].contains ("Oversampling | default 2x") || params[18].contains ("Oversampling | default 4x"));
    EXPECT_TRUE (params[19].startsWith ("param 19 | 1:1"));
}

TEST_F (HostToolTest, RendersAudioAndReportsLatency)
{
    const auto out = file ("render.wav");
    const auto run = runHost ({ "--seconds", "2", "--block", "333", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("latency: "));

    const auto audio = readWav (out);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 96000);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
}

TEST_F (HostToolTest, MonoLayoutRenders)
{
    const auto run = runHost ({ "--channels", "1", "--seconds", "0.5", "--rate", "44100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("channels: 1"));
}

TEST_F (HostToolTest, StateSurvivesASaveAndRestore)
{
    const auto state = file ("state.bin");

    auto saved = runHost ({ "--set", "Input Gain (dB)=6.5", "--set", "Mode=Hot", "--set", "Dither=Quiet",
                            "--set", "Stereo Link=42", "--seconds", "0.2", "--save-state", state.getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    ASSERT_TRUE (state.existsAsFile());

    const auto restored = runHost ({ "--load-state", state.getFullPathName(), "--list", "--signal", "silence", "--seconds", "0.1" });
    ASSERT_EQ (restored.exitCode, 0) << restored.output;

    const auto params = linesStartingWith (restored.output, "param ");
    ASSERT_GE (params.size(), 20);
    EXPECT_TRUE (params[0].endsWith ("text 6.50 dB")) << params[0];
    EXPECT_TRUE (params[2].endsWith ("text Hot")) << params[2];
    EXPECT_TRUE (params[14].endsWith ("text 42.00")) << params[14];
    EXPECT_TRUE (params[17].endsWith ("text Quiet")) << params[17];

    // A second save of the restored instance is the same chunk.
    const auto again = file ("again.bin");
    ASSERT_EQ (runHost ({ "--load-state", state.getFullPathName(), "--seconds", "0.1", "--save-state", again.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock first, second;
    state.loadFileAsData (first);
    again.loadFileAsData (second);
    EXPECT_EQ (first, second);
}

TEST_F (HostToolTest, RejectsUnknownParametersAndMissingFiles)
{
    EXPECT_EQ (runHost ({ "--set", "No Such Thing=1" }).exitCode, 2);
    EXPECT_EQ (runHost ({ "--load-state", file ("missing.bin").getFullPathName() }).exitCode, 2);
}

TEST_F (HostToolTest, EveryBlockSizeRendersLikeOneBlock)
{
    // Rendered as a bounce: a real-time host lets the plug-in apply a latency change on its message
    // thread (suspending for a moment), which may fall just before the unpaced render starts and
    // silence it. Offline, the same change applies at once, so every render is deterministic.
    for (const auto rate : { 44100, 48000, 96000 })
    {
        const juce::String rateText (rate);
        const auto length = rate / 2;
        auto render = [&] (int blockSize)
        {
            const auto out = file ("render.wav");
            const auto run = runHost ({ "--offline", "--rate", rateText, "--seconds", "0.5", "--block", juce::String (blockSize),
                                        "--warm-up", "1", "--set", "Input Gain (dB)=6", "--out", out.getFullPathName() });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            return readWav (out);
        };

        const auto whole = render (length);
        ASSERT_EQ (whole.getNumSamples(), length);
        EXPECT_GT (whole.getMagnitude (0, length), 0.1f);

        for (const auto blockSize : { 1, 64, 511, 4096 })
        {
            const auto blocks = render (blockSize);
            ASSERT_EQ (blocks.getNumSamples(), length);
            ASSERT_EQ (blocks.getNumChannels(), 2);

            auto largestDifference = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    largestDifference = juce::jmax (largestDifference, std::abs (blocks.getSample (ch, i) - whole.getSample (ch, i)));

            EXPECT_LT (largestDifference, 1.0e-4f) << rate << " Hz, block " << blockSize;
        }
    }
}

TEST_F (HostToolTest, StateChunkLayoutThroughTheBuiltPlugin)
{
    const auto state = file ("layout.bin");
    ASSERT_EQ (runHost ({ "--set", "Release=7", "--seconds", "0.1", "--save-state", state.getFullPathName() }).exitCode, 0);

    // The host keeps the component's block, Base64 in its own XML: our chunk, then the wrapper's data.
    const auto hostState = readHostState (state);
    const auto& hostXml = hostState.hostXml;
    const auto& chunk = hostState.chunk;
    auto* component = hostState.component;
    ASSERT_NE (component, nullptr);
    ASSERT_GT (chunk.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    ASSERT_LT (8 + length, chunk.getSize());
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <lumoraAPVTS ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    for (auto* attribute : { "pluginVersion=\"1.0.1\"", "pluginVersionCode=\"65537\"", "maxOversamplingOfflineOn=\"0\"" })
        EXPECT_TRUE (text.contains (attribute)) << attribute;

    // The root's letter case does not matter; another root is ignored. Same lengths keep the header valid.
    auto releaseAfterLoading = [&] (const juce::String& root)
    {
        auto changed = chunk;
        const auto replaced = text.replace ("lumoraAPVTS", root);
        changed.copyFrom (replaced.toRawUTF8(), 8, replaced.getNumBytesAsUTF8());
        component->deleteAllTextElements();
        component->addTextElement (changed.toBase64Encoding());

        juce::MemoryOutputStream out;
        const auto hostText = hostXml->toString (juce::XmlElement::TextFormat().singleLine());
        out.writeInt (0x21324356);
        out.writeInt ((int) hostText.getNumBytesAsUTF8());
        out << hostText;
        out.writeByte (0);

        const auto variant = file ("variant.bin");
        variant.replaceWithData (out.getData(), out.getDataSize());

        const auto run = runHost ({ "--load-state", variant.getFullPathName(), "--list", "--signal", "silence", "--seconds", "0.1" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return linesStartingWith (run.output, "param 1 ")[0];
    };

    EXPECT_TRUE (releaseAfterLoading ("LUMORAAPVTS").endsWith ("text 7.00"));
    EXPECT_TRUE (releaseAfterLoading ("otherTreeXX").endsWith ("text 2.00"));
}

TEST_F (HostToolTest, LevelsComeFromTheReferenceMeter)
{
    // A full-scale 997 Hz sine reads -3.01 LUFS in one channel, so 0.0 LUFS in two, and 0 dBTP.
    const auto run = runHost ({ "--signal", "sine:997:0", "--seconds", "3" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_NEAR (printedLevel (run.output, "input ", "true peak dBTP"), 0.0, 0.05) << run.output;
    EXPECT_NEAR (printedLevel (run.output, "input ", "loudness LUFS"), 0.0, 0.05) << run.output;
}

// Measured from inside running audio, the true peak is that of the audio there: the reference
// meter's interpolator has heard what came before. A 997 Hz sine at -0.10 dBFS reads -0.10 dBTP
// from any start, mid-cycle included, on the input line and, through the bypassed plug-in, on the
// output line.
TEST_F (HostToolTest, TruePeakFromAStartInsideTheAudioIsThatOfTheAudio)
{
    constexpr double rate = 48000.0;
    const auto amplitude = juce::Decibels::decibelsToGain (-0.1);
    juce::AudioBuffer<float> sine (2, (int) (3 * rate));

    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate)));

    const auto input = file ("sine.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (input.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()));
    }

    for (const auto* from : { "0", "1", "1.0002", "1.5003" })
    {
        const auto run = runHost ({ "--in", input.getFullPathName(), "--measure-from", from, "--set", "Global Bypass=On" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        EXPECT_NEAR (printedLevel (run.output, "input ", "true peak dBTP"), -0.1, 0.02) << "from " << from << '\n' << run.output;
        EXPECT_NEAR (printedLevel (run.output, "output", "true peak dBTP"), -0.1, 0.02) << "from " << from << '\n' << run.output;
    }
}

// Match Gain follows the short-term loudness while the transport plays: 10 dB more input gain comes
// back to the input's loudness, in a real-time and in a bounce host. With the transport standing the
// measurement restarts every block and nothing is matched.
TEST_F (HostToolTest, MatchGainBringsExtraInputGainBack)
{
    struct Case { const char* how; juce::StringArray options; bool matched; };

    for (const auto& c : { Case { "real time", { "--realtime" }, true },
                           Case { "offline", { "--offline" }, true },
                           Case { "transport stopped", { "--offline", "--transport", "stopped" }, false } })
    {
        juce::StringArray arguments { "--seconds", "10", "--measure-from", "5",
                                      "--set", "Input Gain (dB)=10", "--set", "Match Gain=On" };
        arguments.addArray (c.options);
        const auto run = runHost (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.how << '\n' << run.output;

        const auto difference = printedLevel (run.output, "output", "loudness LUFS") - printedLevel (run.output, "input ", "loudness LUFS");

        if (c.matched)
            EXPECT_NEAR (difference, 0.0, 1.0) << c.how << '\n' << run.output;
        else
            EXPECT_GT (difference, 3.0) << c.how << '\n' << run.output;
    }
}

// A host may pass text that is no number, or automation may hand a normalised NaN: neither reaches
// the audio, the parameter texts or the saved state.
TEST_F (HostToolTest, NoNumberFromTheHostReachesTheAudioOrTheState)
{
    for (const auto* option : { "--set", "--set-value" })
    {
        SCOPED_TRACE (option);
        const auto out = file ("render.wav"), state = file ("state.bin");
        const auto run = runHost ({ option, "Soft Saturation=nan", option, "Weight=nan", option, "Output Gain (dB)=nan",
                                    option, "Width=inf", "--list", "--seconds", "1", "--out", out.getFullPathName(),
                                    "--save-state", state.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // The value column is the host's own copy of what it sent; the text is the plug-in's.
        for (const auto& line : linesStartingWith (run.output, "param "))
            EXPECT_FALSE ((juce::String (option) == "--set" ? line : line.fromLastOccurrenceOf ("| text", false, false))
                              .containsIgnoreCase ("nan")) << line;

        const auto audio = readWav (out);
        ASSERT_EQ (audio.getNumSamples(), 48000);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << ch << " " << i;

        EXPECT_GT (audio.getRMSLevel (0, 24000, 24000), 0.01f);

        const auto chunk = readHostState (state).chunk;
        ASSERT_GT (chunk.getSize(), 9u);
        EXPECT_FALSE (juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9).containsIgnoreCase ("nan"));
    }
}

// With the editor open, a NaN reaching a control's slider used to keep the message thread busy for
// good, so the host never quit.
TEST_F (HostToolTest, NoNumberFromTheHostLeavesTheOpenEditorResponsive)
{
    if (auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    EditorSession session;
    ASSERT_TRUE (session.start()) << session.transcript();

    for (auto* name : { "Weight", "Output Gain (dB)", "Soft Saturation" })
        ASSERT_TRUE (session.set (name, "nan")) << name << session.transcript();

    const auto params = session.params();
    ASSERT_FALSE (params.empty()) << session.transcript();

    for (const auto& [id, parameter] : params)
        EXPECT_TRUE (std::isfinite (parameter.value) && ! parameter.text.containsIgnoreCase ("nan")) << id;

    EXPECT_TRUE (session.close()) << session.transcript();
}

// Creating the plug-in (as a host's scan does) reads the settings file: one nested too deep for a
// recursive parser, behind a comment in its root tag, used to overflow the stack every time.
TEST_F (HostToolTest, ADeeplyNestedSettingsFileIsSetAsideWhenThePluginIsCreated)
{
    const auto settings = file ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
    settings.getParentDirectory().createDirectory();
    const auto text = "<PROPERTIES <!--\"-->>" + juce::String::repeatedString ("<a>", 100000);
    ASSERT_TRUE (settings.replaceWithText (text));

    const auto run = runHost ({ "--list", "--signal", "silence", "--seconds", "0.1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("parameters: 20"));
    const auto copies = settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Vantrel Cut.settings.*.damaged");
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (copies[0].loadFileAsString(), text);
}

// A project or preset shared by someone else hands the plug-in its state chunk through the host's
// VST3 wrapper: a root tag hiding nesting behind a comment or processing instruction is refused,
// and every parameter keeps its value.
TEST_F (HostToolTest, AHostileStateChunkInAProjectIsRefusedAndTheParametersStay)
{
    const auto saved = file ("saved.bin");
    const auto plain = runHost ({ "--list", "--signal", "silence", "--seconds", "0.1", "--save-state", saved.getFullPathName() });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    const auto defaults = linesStartingWith (plain.output, "param ");
    ASSERT_EQ (defaults.size(), 20);

    juce::MemoryBlock hostState;
    ASSERT_TRUE (saved.loadFileAsData (hostState));
    const auto project = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (project, nullptr);
    auto* component = project->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    const auto nested = juce::String::repeatedString ("<a>", 100000);
    const std::pair<const char*, juce::String> chunks[] = {
        { "comment in the root tag", "<lumoraAPVTS <!--\"-->>" + nested },
        { "processing instruction in the root tag", "<lumoraAPVTS <?x \"?>>" + nested },
    };

    for (auto& [name, text] : chunks)
    {
        juce::MemoryOutputStream chunk;
        chunk.writeInt (0x21324356);
        chunk.writeInt ((int) text.getNumBytesAsUTF8());
        chunk << text;
        chunk.writeByte (0);

        component->deleteAllTextElements();
        component->addTextElement (chunk.getMemoryBlock().toBase64Encoding());
        juce::MemoryBlock hostile;
        juce::AudioProcessor::copyXmlToBinary (*project, hostile);
        const auto stateFile = file ("hostile.bin");
        ASSERT_TRUE (stateFile.replaceWithData (hostile.getData(), hostile.getSize()));

        const auto run = runHost ({ "--load-state", stateFile.getFullPathName(), "--list", "--signal", "silence", "--seconds", "0.1" });
        ASSERT_EQ (run.exitCode, 0) << name << "\n" << run.output;
        EXPECT_EQ (linesStartingWith (run.output, "param "), defaults) << name;
    }
}
