#pragma once

#include "CommandReader.h"
#include "EditorWindow.h"
#include "RealtimePlayer.h"

/** The host as a person uses it: the plug-in's editor in a top-level window while audio plays in
    real time, driven by commands (see the usage text) and answering on standard output. Every
    answer ends with a line "ok COMMAND" or "error COMMAND: reason".

    Nothing here runs the event loop inside the handling of an event: JUCE's Linux loop is not
    re-entrant (a nested pass refills the list of callbacks the outer pass is still walking), so
    an editor that opens is watched by a timer, and commands that arrive meanwhile wait their turn. */
class LiveSession : private juce::Timer
{
public:
    struct Options
    {
        juce::String commands;     // "-", a named pipe, or empty for none
        double holdSeconds = 0.0;  // 0: until "quit"
        juce::File screenshotAtEnd;
    };

    LiveSession (PluginHost& host, const juce::AudioBuffer<float>& programme, Options options);
    ~LiveSession() override;

    /** Plays, shows the editor and serves commands until quit or the hold time ends; returns the exit code. */
    int run();

private:
    /** Opens the editor's window; `whenShown` runs once the window manager has mapped it and it
        has had a moment to paint its first frames (at once if it is open already). */
    bool openEditor (std::function<void()> whenShown);
    void closeEditor();
    bool isOpening() const { return isTimerRunning(); }
    void timerCallback() override;
    juce::uint64 windowId() const;
    void printReady() const;
    void handle (const juce::String& line);
    void printParameters() const;

    PluginHost& host;
    Options options;
    RealtimePlayer player;
    ScreenCapture screen;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<CommandReader> reader;
    std::function<void()> onShown;
    double openedMs = 0.0, shownMs = 0.0;
    juce::StringArray waitingCommands;   // arrived while the editor was opening, handled in order after
    bool quitRequested = false;
    int exitCode = 0;
};
