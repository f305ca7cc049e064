/*
 * Runs an interactive session: the player loops the programme through the plug-in in real time
 * while the editor sits in a window. Text commands from a CommandReader are handled on the message
 * thread and answered on standard output. run() turns the message loop in 20 ms passes, first
 * until the window is shown and then until quit or the end of the hold time. openEditor only
 * creates the window and starts a 5 ms timer; timerCallback later runs the shown callback and
 * replays the commands that handle() queued while the timer ran. Teardown goes reader, then
 * editor, then player, both in run() and in the destructor.
 */
#include "LiveSession.h"

#include <iostream>

namespace
{
    void say (const juce::String& line)
    {
        // std::endl flushes, so a controller reading through a pipe sees each answer at once.
        std::cout << line << std::endl;
    }
}

LiveSession::LiveSession (PluginHost& hostToUse, const juce::AudioBuffer<float>& programme, Options sessionOptions)
    : host (hostToUse), options (std::move (sessionOptions)), player (hostToUse, programme, nullptr)
{
}

LiveSession::~LiveSession()
{
    // Stopping the reader's thread first means no new commands are posted while the editor and
    // player are torn down.
    reader.reset();
    closeEditor();
    player.stop();
}

int LiveSession::run()
{
    // Without a display nothing is started, and the exit code is 2.
    if (! screen.isAvailable())
    {
        std::cerr << "error: no X display to open the editor on\n";
        return 2;
    }

    if (options.commands.isNotEmpty())
    {
        reader = std::make_unique<CommandReader> (options.commands, [this] (const juce::String& line) { handle (line); });

        if (! reader->isOpen())
        {
            std::cerr << "error: cannot read commands from " << options.commands << '\n';
            return 2;
        }
    }

    player.start();

    auto shown = false;

    // The callback writes the local shown by reference. closeEditor below clears onShown before
    // run returns, so the callback cannot run after this frame ends.
    if (! openEditor ([this, &shown] { printReady(); shown = true; }))
    {
        std::cerr << "error: the plug-in has no editor\n";
        return 2;
    }

    while (! quitRequested && ! shown)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The hold time is counted from when the editor is shown; holdSeconds 3 ends 3000 ms later.
    // With 0, the loop below runs until quit.
    const auto end = juce::Time::getMillisecondCounterHiRes() + options.holdSeconds * 1000.0;

    while (! quitRequested && (options.holdSeconds <= 0.0 || juce::Time::getMillisecondCounterHiRes() < end))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // A default File means no screenshot was asked for. A failed write sets exit code 2, but
    // teardown still happens.
    if (options.screenshotAtEnd != juce::File() && ! screen.writeScreenshot (windowId(), options.screenshotAtEnd))
    {
        std::cerr << "error: cannot write " << options.screenshotAtEnd.getFullPathName() << '\n';
        exitCode = 2;
    }

    reader.reset();
    closeEditor();
    player.stop();
    return exitCode;
}

bool LiveSession::openEditor (std::function<void()> whenShown)
{
    // When the window already exists, the callback runs at once, so "open-editor" on an open
    // editor is still answered.
    if (window != nullptr)
    {
        whenShown();
        return true;
    }

    auto* editor = host.plugin().createEditorIfNeeded();

    if (editor == nullptr)
        return false;

    // The close button only asks to quit; the window itself is destroyed later by closeEditor.
    window = std::make_unique<EditorWindow> (editor, [this] { quitRequested = true; });
    onShown = std::move (whenShown);
    openedMs = juce::Time::getMillisecondCounterHiRes();
    shownMs = 0.0;
    // The running timer is what isOpening() reports, so handle() queues commands from here until
    // timerCallback stops it.
    startTimer (5);
    return true;
}

void LiveSession::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // Mapped by the window manager, or given up on after 5 s as the window is there anyway.
    if (shownMs == 0.0 && (screen.isViewable (windowId()) || now - openedMs >= 5000.0))
        shownMs = now;

    // Then a moment to paint its first frames.
    if (shownMs == 0.0 || now - shownMs < 250.0)
        return;

    // The timer is stopped before onShown and the queued commands run, so isOpening() is false and
    // those commands are handled now rather than queued again.
    stopTimer();
    // onShown is emptied before it is called, so the callback runs once and a later openEditor can
    // store a new one.
    std::exchange (onShown, nullptr)();

    // In order; one that opens the editor again holds those after it back once more.
    for (const auto& line : std::exchange (waitingCommands, {}))
        handle (line);
}

void LiveSession::closeEditor()
{
    stopTimer();
    onShown = nullptr;
    window.reset();
}

juce::uint64 LiveSession::windowId() const
{
    return window != nullptr ? window->windowId() : 0;
}

void LiveSession::printReady() const
{
    const auto area = screen.screenArea (windowId());
    say ("ready window 0x" + juce::String::toHexString ((juce::int64) windowId()) + " geometry "
         + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
         + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY()));
}

void LiveSession::printParameters() const
{
    for (auto* p : host.plugin().getParameters())
    {
        juce::String id;
        // Only hosted parameters carry an ID; any other parameter prints an empty ID field.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = hosted->getParameterID();

        // The value is the normalised one with 6 decimals, as in "param 0 | Gain | gain | 0.500000
        // | 0.0 dB".
        say ("param " + juce::String (p->getParameterIndex()) + " | " + p->getName (256) + " | " + id
             + " | " + juce::String (p->getValue(), 6) + " | " + p->getCurrentValueAsText());
    }

    say ("end params");
}

void LiveSession::handle (const juce::String& line)
{
    // A queued line gets its "ok" or "error" answer only after the window is shown.
    if (isOpening())
    {
        waitingCommands.add (line);
        return;
    }

    // The command is the text before the first space, and the argument is the trimmed rest; "set
    // Gain=-3 dB" gives "set" and "Gain=-3 dB". "quit" alone gives an empty argument.
    const auto command = line.upToFirstOccurrenceOf (" ", false, false);
    const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
    // fail returns void, so "return fail (...)" both answers and skips the final "ok".
    auto fail = [&] (const juce::String& reason) { say ("error " + command + ": " + reason); };
    auto needsWindow = [&] { if (window == nullptr) fail ("the editor is closed"); return window != nullptr; };

    if (command == "quit")
    {
        quitRequested = true;
    }
    else if (command == "screenshot")
    {
        if (argument.isEmpty())
            return fail ("needs a file");

        if (! needsWindow())
            return;

        // A relative path resolves against the working directory.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        if (! screen.writeScreenshot (windowId(), file))
            return fail ("cannot write " + file.getFullPathName());
    }
    else if (command == "params")
    {
        printParameters();
    }
    else if (command == "set")
    {
        // "Gain=-3 dB" gives the name "Gain" and the text "-3 dB"; the name may also be "#2".
        // Without "=", the whole argument is reported as the missing name.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);

        if (! argument.contains ("=") || ! host.setParameterFromText (name, argument.fromFirstOccurrenceOf ("=", false, false)))
            return fail ("no parameter " + name);
    }
    else if (command == "state")
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

        // An empty argument would name the working directory itself, so it fails before anything
        // is saved.
        if (argument.isEmpty() || ! host.saveState (file))
            return fail ("cannot write the state to " + argument);
    }
    else if (command == "restore")
    {
        // As a DAW's project reload or undo does it: the editor stays open.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

        if (argument.isEmpty() || ! host.loadState (file))
            return fail ("cannot read the state from " + argument);
    }
    else if (command == "close-editor")
    {
        // Closing an editor that is already closed is still answered with "ok".
        closeEditor();
    }
    else if (command == "open-editor")
    {
        // Answered once the window is shown.
        if (! openEditor ([this, command] { printReady(); say ("ok " + command); }))
            fail ("the plug-in has no editor");

        // No "ok" is printed here: openEditor's callback prints it, at once if the editor is open
        // and otherwise once the window is shown.
        return;
    }
    else if (command == "geometry")
    {
        if (! needsWindow())
            return;

        printReady();
    }
    else
    {
        return fail ("unknown command");
    }

    // Every branch that did not return reaches this line, "quit" included.
    say ("ok " + command);
}
