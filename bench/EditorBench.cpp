// Measures the editor as a host shows it: opening time of the built VST3's editor in a window
// (first and later), and the CPU time per second of the process's message thread and OpenGL
// thread while audio plays in real time, with the editor open at its remembered scale against
// closed. Needs an X display with a window manager (scripts/with-display.sh).

#include "EditorWindow.h"
#include "RealtimePlayer.h"
#include "TestSignal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <unistd.h>
#include <vector>

/*  Counts the frames the plug-in's OpenGL renderer presents. This program exports its own
    glXSwapBuffers (see CMakeLists.txt), which the plug-in's calls bind to ahead of the GL library's;
    it counts and passes the call on. */
static std::atomic<long> framesPresented { 0 };

extern "C" void glXSwapBuffers (void* display, unsigned long drawable)
{
    using Swap = void (*) (void*, unsigned long);
    static const auto next = []
    {
        auto* library = dlopen ("libGL.so.1", RTLD_LAZY);
        return library != nullptr ? (Swap) dlsym (library, "glXSwapBuffers") : nullptr;
    }();

    if (next != nullptr)
        next (display, drawable);

    ++framesPresented;
}

namespace juce
{
    // The message loop's own step (juce_events), declared here as JUCE's message manager does.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Clock = std::chrono::steady_clock;

    /** Runs the message loop as a host's loop does: asleep until a message or an event arrives.
        (runDispatchLoopUntil polls every millisecond instead, which costs the message thread more
        than the editor does.) A 50 ms timer bounds the overrun at the end. */
    void runAsHostLoop (int ms)
    {
        struct Wake : juce::Timer { void timerCallback() override {} } wake;
        wake.startTimer (50);
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** CPU milliseconds used so far by each thread of this process, by thread name (the message
        thread is the process's first thread and is named "message"; threads without a name of
        their own carry the program's), and the message thread's wake-ups as "message wake-ups". */
    std::map<juce::String, double> threadCpuMilliseconds()
    {
        std::map<juce::String, double> result;
        const auto ticksPerMs = (double) sysconf (_SC_CLK_TCK) / 1000.0;
        const auto self = juce::String ((int) getpid());

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            juce::FileInputStream in (entry.getFile().getChildFile ("stat"));
            if (! in.openedOk())
                continue;

            // "tid (name) state ..." with utime and stime the 14th and 15th fields.
            const auto stat = in.readEntireStreamAsString();
            const auto name = entry.getFile().getFileName() == self ? juce::String ("message")
                                                                     : stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (") ", false, false), " ", {});
            result[name] += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticksPerMs;

            // The message thread's wake-ups (voluntary context switches), counted apart.
            if (entry.getFile().getFileName() == self)
                result["message wake-ups"] = entry.getFile().getChildFile ("status").loadFileAsString()
                                                 .fromFirstOccurrenceOf ("voluntary_ctxt_switches:", false, false)
                                                 .getDoubleValue();
        }

        return result;
    }

    /** Per-thread CPU milliseconds per second over the given time, message loop running. */
    std::map<juce::String, double> cpuPerSecond (int seconds)
    {
        const auto before = threadCpuMilliseconds();
        runAsHostLoop (seconds * 1000);
        auto after = threadCpuMilliseconds();

        for (auto& [name, ms] : after)
            ms = (ms - (before.count (name) != 0 ? before.at (name) : 0.0)) / seconds;

        return after;
    }

    /** A host window as the editor's, with nothing in it: what the host's own window costs. */
    struct EmptyHostWindow : juce::DocumentWindow
    {
        EmptyHostWindow (juce::Rectangle<int> area, const ScreenCapture& screen)
            : juce::DocumentWindow ("Vantrel Cut", juce::Colours::black, juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            auto* content = new juce::Component();
            content->setSize (area.getWidth(), area.getHeight());
            setContentOwned (content, true);
            setTopLeftPosition (area.getX(), area.getY());
            setVisible (true);

            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            while (getPeer() != nullptr && ! screen.isViewable ((juce::uint64) (juce::pointer_sized_uint) getPeer()->getNativeHandle())
                   && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        void closeButtonPressed() override {}
    };

    void printLoad (const char* label, const std::map<juce::String, double>& load)
    {
        std::cout << label << '\n';
        for (const auto& [name, ms] : load)
            if (name != "message wake-ups" && (ms >= 0.5 || name == "message"))
                std::cout << "  " << name.paddedRight (' ', 18) << juce::String (ms, 1).paddedLeft (' ', 7) << " ms/s "
                          << juce::String (ms / 10.0, 2).paddedLeft (' ', 6) << " % of one core\n";
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScreenCapture screen;

    if (! screen.isAvailable())
    {
        std::cout << "EditorBench needs an X display: run it through scripts/with-display.sh\n";
        return 0;
    }

    PluginHost host;
    juce::String error;
    if (! host.load (juce::File (VANTREL_VST3_BUNDLE), error))
    {
        std::cerr << "error: " << error << '\n';
        return 2;
    }

    const auto programme = makeTestSignal (48000.0, 10.0);
    host.prepare (48000.0, 512, 2, false);
    RealtimePlayer player (host, programme, nullptr);
    player.start();
    pump (500);

    std::cout << "Vantrel Cut editor benchmark (built VST3, 48 kHz stereo, 512-sample blocks played in real time)\n";

    auto openEditor = [&]
    {
        const auto start = Clock::now();
        auto window = std::make_unique<EditorWindow> (host.plugin().createEditorIfNeeded(), [] {});
        window->waitUntilShown (screen);
        return std::pair { std::move (window), std::chrono::duration<double, std::milli> (Clock::now() - start).count() };
    };

    // Opening: from asking for the editor to its window being on screen.
    double first = 0.0, later = 0.0;
    constexpr int reopenings = 5;
    for (int i = 0; i <= reopenings; ++i)
    {
        auto [window, ms] = openEditor();
        (i == 0 ? first : later) += ms;
        pump (300);
    }

    std::cout << "editor opening, first:  " << juce::String (first, 1) << " ms\n"
              << "editor opening, later:  " << juce::String (later / reopenings, 1) << " ms (mean of " << reopenings
              << ", target below 150 ms)\n\n";

    // Three rounds, each measuring closed, open and an empty host window back to back, so a slow
    // drift of the machine's speed falls on all three states of a round alike.
    struct Round
    {
        std::map<juce::String, double> closed, open, emptyWindow;
        double framesPerSecond = 0.0;
    };

    auto at = [] (const std::map<juce::String, double>& load, const juce::String& name)
    {
        return load.count (name) != 0 ? load.at (name) : 0.0;
    };

    // The message thread also carries this program's own work (its loop, the host window), open or
    // not: the editor's share of it is the difference. Against an empty host window of the same
    // size the host's own window (its peer's timers, its events) is left out as well. Mesa's
    // rasterizer threads ("llvmpipe-N") do what a graphics card does elsewhere and are counted apart.
    auto messageShare = [&] (const Round& r) { return at (r.open, "message") - at (r.closed, "message"); };
    auto share = [&] (const Round& r) { return messageShare (r) + at (r.open, "OpenGL Renderer"); };

    constexpr int seconds = 8, rounds = 3;
    std::vector<Round> measured;

    for (int i = 0; i < rounds; ++i)
    {
        Round round;
        round.closed = cpuPerSecond (seconds);
        juce::Rectangle<int> editorArea;
        {
            auto [window, ms] = openEditor();
            pump (1000);
            const auto framesBefore = framesPresented.load();
            round.open = cpuPerSecond (seconds);
            round.framesPerSecond = (double) (framesPresented.load() - framesBefore) / seconds;
            editorArea = window->getContentComponent()->getBounds().withPosition (window->getPosition());
        }
        {
            EmptyHostWindow window (editorArea, screen);
            pump (1000);
            round.emptyWindow = cpuPerSecond (seconds);
        }

        std::cout << "round " << i + 1 << ": editor open, its share " << juce::String (share (round) / 10.0, 2) << " % of one core, "
                  << juce::String (round.framesPerSecond, 1) << " frames per second, message thread woken "
                  << juce::roundToInt (at (round.open, "message wake-ups")) << " times per second (closed "
                  << juce::roundToInt (at (round.closed, "message wake-ups")) << ", empty window "
                  << juce::roundToInt (at (round.emptyWindow, "message wake-ups")) << ")\n";
        measured.push_back (std::move (round));
    }

    auto byShare = measured;
    std::sort (byShare.begin(), byShare.end(), [&] (const Round& a, const Round& b) { return share (a) < share (b); });
    const auto& median = byShare[rounds / 2];

    std::cout << "\nthe median round:\n";
    printLoad ("CPU per thread, editor closed, audio playing:", median.closed);
    printLoad ("CPU per thread, editor open, audio playing:", median.open);
    printLoad ("CPU per thread, empty host window of the same size, audio playing:", median.emptyWindow);

    double rasterizer = 0.0;
    for (const auto& [name, ms] : median.open)
        if (name.startsWith ("llvmpipe"))
            rasterizer += ms;

    const auto renderer = at (median.open, "OpenGL Renderer");
    const auto beyondEmptyWindow = at (median.open, "message") - at (median.emptyWindow, "message");
    std::cout << "\neditor open, its share (median of " << rounds << " rounds): message thread " << juce::String (messageShare (median) / 10.0, 2)
              << " % + OpenGL renderer thread " << juce::String (renderer / 10.0, 2) << " % = " << juce::String (share (median) / 10.0, 2)
              << " % of one core (target below 10 %); lowest round " << juce::String (share (byShare.front()) / 10.0, 2) << " %\n"
              << "software OpenGL rasterizer threads (llvmpipe, all): " << juce::String (rasterizer / 10.0, 2) << " % of one core\n"
              << "editor open, its share beyond an empty host window: message thread " << juce::String (beyondEmptyWindow / 10.0, 2)
              << " % + OpenGL renderer thread " << juce::String (renderer / 10.0, 2) << " % = "
              << juce::String ((beyondEmptyWindow + renderer) / 10.0, 2) << " % of one core\n"
              << "frames presented by the OpenGL renderer: " << juce::String (median.framesPerSecond, 1)
              << " per second (the refresh timer ticks 62.5 times per second)\n";

    player.stop();
    host.release();
    return 0;
}
