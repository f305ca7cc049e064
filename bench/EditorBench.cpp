// Measures the editor as a host shows it: opening time of the built VST3's editor in a window
// (first in a fresh host process, and later), the resident memory one instance adds to the host
// without and with its editor, and the CPU time per second of the process's message thread and
// OpenGL thread while audio plays in real time, with the editor open at its remembered scale
// against closed. Needs an X display with a window manager (scripts/with-display.sh).
//
//   EditorBench [--openings-only] [PATH/Vantrel Cut.vst3]

#include "EditorWindow.h"
#include "ProcessMemory.h"
#include "RealtimePlayer.h"
#include "TestSignal.h"
#include "WindowManagerAtoms.h"

#include <juce_opengl/juce_opengl.h>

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

    struct Opening
    {
        std::unique_ptr<EditorWindow> window;
        double mappedMs = 0.0;   // until the window manager has mapped the window
        double shownMs = 0.0;    // until the first frame, the whole panel painted, is presented
    };

    /** Opens the editor in a window; times the window's mapping and its first frame (what a
        person waits for: the art is decoded and drawn by then). */
    Opening openEditor (PluginHost& host, const ScreenCapture& screen)
    {
        const auto framesBefore = framesPresented.load();
        const auto start = Clock::now();
        auto since = [start] { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); };

        Opening opening;
        opening.window = std::make_unique<EditorWindow> (host.plugin().createEditorIfNeeded(), [] {});
        opening.window->waitUntilShown (screen);
        opening.mappedMs = since();

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (framesPresented.load() == framesBefore && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        opening.shownMs = since();
        return opening;
    }

    constexpr int reopenings = 5;

    /** One fresh host process: the host's memory loading nothing, then with one instance playing
        (editor never opened), the first opening, the memory with the editor open and its peak, and
        the later openings. Prints one line of figures for the parent process. */
    int freshRun (const juce::File& bundle)
    {
        ScreenCapture screen;
        const auto programme = makeTestSignal (48000.0, 10.0);
        PluginHost host;
        pump (200);
        const auto nothing = ProcessMemory::now();

        juce::String error;
        if (! host.load (bundle, error))
        {
            std::cerr << "error: " << error << '\n';
            return 2;
        }

        host.prepare (48000.0, 512, 2, false);
        RealtimePlayer player (host, programme, nullptr);
        player.start();
        pump (1000);
        const auto instance = ProcessMemory::now();

        Opening first;
        double laterMapped = 0.0, laterShown = 0.0;
        ProcessMemory open;
        {
            first = openEditor (host, screen);
            pump (1500);    // meters moving, every element drawn
            open = ProcessMemory::now();
            first.window.reset();
        }
        pump (300);

        for (int i = 0; i < reopenings; ++i)
        {
            const auto later = openEditor (host, screen);
            laterMapped += later.mappedMs / reopenings;
            laterShown += later.shownMs / reopenings;
            pump (300);
        }

        const auto peak = ProcessMemory::now().peakMB;
        player.stop();
        host.release();

        std::cout << "fresh-run " << first.mappedMs << ' ' << first.shownMs << ' ' << laterMapped << ' ' << laterShown << ' ' << instance.residentMB - nothing.residentMB << ' '
                  << open.residentMB - nothing.residentMB << ' ' << peak - nothing.residentMB << ' ' << nothing.residentMB << std::endl;
        return 0;
    }

    /** One fresh host process opening an empty window of the editor's size with an OpenGL context
        set up as the editor's: what the OpenGL stack itself (here Mesa's llvmpipe) adds to a host,
        whatever draws in it. Prints the memory it adds, now and at its peak. */
    int openGLReferenceRun()
    {
        ScreenCapture screen;
        pump (200);
        const auto nothing = ProcessMemory::now();

        struct Blank : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        };

        auto* blank = new Blank();
        blank->setSize (810, 670);
        juce::OpenGLContext context;
        context.setPixelFormat (juce::OpenGLPixelFormat (8, 8, 0, 0));
        context.setMultisamplingEnabled (false);
        context.setTextureMagnificationFilter (juce::OpenGLContext::linear);
        context.setComponentPaintingEnabled (true);
        context.setContinuousRepainting (false);

        const auto framesBefore = framesPresented.load();
        juce::DocumentWindow window ("Vantrel Cut", juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setUsingNativeTitleBar (true);
        window.setContentOwned (blank, true);
        context.attachTo (*blank);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (framesPresented.load() == framesBefore && juce::Time::getMillisecondCounter() < deadline)
            pump (1);
        pump (1500);

        const auto open = ProcessMemory::now();
        context.detach();
        std::cout << "gl-reference " << open.residentMB - nothing.residentMB << ' ' << open.peakMB - nothing.residentMB << std::endl;
        return 0;
    }

    /** Three fresh host processes; the lowest of each figure, against its target. */
    void printOpeningsAndMemory (const juce::File& bundle)
    {
        constexpr int runs = 3;
        constexpr int count = 8;
        std::vector<std::vector<double>> figures (count);

        for (int run = 0; run < runs; ++run)
        {
            juce::ChildProcess child;
            const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

            if (! child.start (juce::StringArray { self, "--fresh-run", bundle.getFullPathName() }))
                continue;

            const auto output = child.readAllProcessOutput();
            const auto line = output.fromLastOccurrenceOf ("fresh-run ", false, false).upToFirstOccurrenceOf ("\n", false, false);
            const auto values = juce::StringArray::fromTokens (line, " ", {});

            if (values.size() != count)
            {
                std::cerr << "a fresh host process gave no figures:\n" << output << '\n';
                continue;
            }

            for (int i = 0; i < count; ++i)
                figures[(size_t) i].push_back (values[i].getDoubleValue());
        }

        if (figures[0].empty())
            return;

        // The OpenGL stack's own share, measured the same way (lowest of the runs).
        double openGLNow = 1.0e9, openGLPeak = 1.0e9;
        for (int run = 0; run < runs; ++run)
        {
            juce::ChildProcess child;
            const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

            if (! child.start (juce::StringArray { self, "--opengl-reference" }))
                continue;

            const auto values = juce::StringArray::fromTokens (child.readAllProcessOutput().fromLastOccurrenceOf ("gl-reference ", false, false)
                                                                   .upToFirstOccurrenceOf ("\n", false, false), " ", {});
            if (values.size() == 2)
            {
                openGLNow = std::min (openGLNow, values[0].getDoubleValue());
                openGLPeak = std::min (openGLPeak, values[1].getDoubleValue());
            }
        }

        auto lowest = [&] (int i) { return *std::min_element (figures[(size_t) i].begin(), figures[(size_t) i].end()); };
        auto row = [] (const char* what, double value, const char* unit, const char* target)
        {
            std::cout << "  " << juce::String (what).paddedRight (' ', 58) << juce::String (value, 1).paddedLeft (' ', 8)
                      << ' ' << juce::String (unit).paddedRight (' ', 3) << "  " << target << '\n';
        };

        std::cout << "opening and memory (lowest of " << figures[0].size() << " fresh host processes; the host alone holds "
                  << juce::String (lowest (7), 1) << " MB resident):\n";
        row ("editor's first opening, window mapped", lowest (0), "ms", "");
        row ("editor's first opening, first frame shown", lowest (1), "ms", "target below 300 ms");
        row ("later openings (mean of 5), window mapped", lowest (2), "ms", "target below 50 ms");
        row ("later openings (mean of 5), first frame shown", lowest (3), "ms", "");
        row ("resident memory one instance adds, editor never opened", lowest (4), "MB", "target below 40 MB");
        row ("resident memory one instance adds, editor open", lowest (5), "MB", "");
        row ("resident memory one instance adds, peak with the editor open", lowest (6), "MB", "target below 150 MB");

        if (openGLNow < 1.0e9)
        {
            row ("of which an empty OpenGL window of its size adds (the driver)", openGLNow, "MB", "");
            row ("  and at its peak", openGLPeak, "MB", "");
            row ("peak with the editor open, beyond an empty OpenGL window", lowest (6) - openGLPeak, "MB", "");
        }
        std::cout << '\n';
    }

    void printLoad (const char* label, const std::map<juce::String, double>& load)
    {
        std::cout << label << '\n';
        for (const auto& [name, ms] : load)
            if (name != "message wake-ups" && (ms >= 0.5 || name == "message"))
                std::cout << "  " << name.paddedRight (' ', 18) << juce::String (ms, 1).paddedLeft (' ', 7) << " ms/s "
                          << juce::String (ms / 10.0, 2).paddedLeft (' ', 6) << " % of one core\n";
    }
}

int main (int argc, char** argv)
{
    const WindowManagerAtoms atoms;   // before JUCE opens the display
    juce::ScopedJuceInitialiser_GUI juce;
    ScreenCapture screen;

    juce::File bundle (VANTREL_VST3_BUNDLE);
    bool openingsOnly = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--fresh-run" && i + 1 < argc)
            return freshRun (juce::File (argv[i + 1]));

        if (argument == "--opengl-reference")
            return openGLReferenceRun();

        if (argument == "--openings-only")
            openingsOnly = true;
        else
            bundle = juce::File (argument);
    }

    if (! screen.isAvailable())
    {
        std::cout << "EditorBench needs an X display: run it through scripts/with-display.sh\n";
        return 0;
    }

    std::cout << "Vantrel Cut editor benchmark (built VST3, 48 kHz stereo, 512-sample blocks played in real time)\n\n";
    printOpeningsAndMemory (bundle);

    if (openingsOnly)
        return 0;

    PluginHost host;
    juce::String error;
    if (! host.load (bundle, error))
    {
        std::cerr << "error: " << error << '\n';
        return 2;
    }

    const auto programme = makeTestSignal (48000.0, 10.0);
    host.prepare (48000.0, 512, 2, false);
    RealtimePlayer player (host, programme, nullptr);
    player.start();
    pump (500);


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
            auto window = std::move (openEditor (host, screen).window);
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
