#pragma once

#include "CommandReader.h"
#include "EditorWindow.h"
#include "RealtimePlayer.h"

/** The host as a person uses it: the plug-in's editor in a top-level window while audio plays in
    real time, driven by commands (see the usage text) and answering on standard output. Every
    answer ends with a line "ok COMMAND" or "error COMMAND: reason". */
class LiveSession
{
public:
    struct Options
    {
        juce::String commands;     // "-", a named pipe, or empty for none
        double holdSeconds = 0.0;  // 0: until "quit"
        juce::File screenshotAtEnd;
    };

    LiveSession (PluginHost& host, const juce::AudioBuffer<float>& programme, Options options);
    ~LiveSession();

    /** Plays, shows the editor and serves commands until quit or the hold time ends; returns the exit code. */
    int run();

private:
    bool openEditor();
    void closeEditor();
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
    bool quitRequested = false;
    int exitCode = 0;
};
