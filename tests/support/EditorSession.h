#pragma once

#include "ScreenCapture.h"

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <map>

/** The built plug-in's editor in a real window: runs the host tool with the editor open and audio
    playing in real time, and drives it the way a person does, through xdotool at pixel positions
    relative to the editor's window.

    Each session has its own scratch home folder (settings can be written there before start()).
    Sessions of different test processes take turns on the display, since they share its pointer
    and keyboard; a window manager is started for the session if the display has none.

        if (auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
        EditorSession session;
        ASSERT_TRUE (session.start()) << session.transcript();
        session.click (400, 300);
        const auto picture = session.screenshot();
*/
class EditorSession
{
public:
    struct Parameter
    {
        int index = -1;
        juce::String id, text;
        float value = 0.0f;
    };

    EditorSession();
    ~EditorSession();

    /** What a step waits for at most before it fails: generous, since a loaded machine with
        software OpenGL can take seconds to answer one click. */
    static constexpr int stateTimeoutMs = 30000;

    /** Polls the condition until it holds or the time-out passes; returns the condition. */
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = stateTimeoutMs);

    /** Waits until the file exists and, when given, its text passes the check. */
    static bool waitForFile (const juce::File& file, const std::function<bool (const juce::String&)>& check = {},
                             int timeoutMs = stateTimeoutMs);

    /** Empty when real-window sessions can run here, otherwise why not (for GTEST_SKIP). */
    static juce::String unavailableReason();

    /** The session's home folder and a per-user setting in it, to be written before start(). */
    const juce::File& home() const noexcept { return homeFolder; }

    /** The user presets folder the plug-in reads and writes inside the session's home. */
    juce::File userPresetFolder() const { return homeFolder.getChildFile ("Documents/[Orvik] Lumora/Presets/Vantrel Cut/User"); }
    void writeSetting (const juce::String& key, const juce::String& value);

    /** The per-user settings file inside the session's home. */
    juce::File settingsFile() const;

    /** A per-user setting as the settings file holds it now (read afresh each call). */
    juce::String readSetting (const juce::String& key, const juce::String& fallback = {}) const;

    /** Loads this plug-in bundle in place of the built one (e.g. a copy with other shipped settings). */
    void usePluginBundle (const juce::File& bundle)     { pluginBundle = bundle; }

    /** An environment variable for the host, to be set before start(). */
    void setEnvironment (const juce::String& variable, const juce::String& value) { extraEnvironment.set (variable, value); }

    /** Starts the host with the editor open (extra host options may be added) and waits until the
        window is shown and the editor has drawn itself in it, as a person sees it before clicking. */
    bool start (const juce::StringArray& extraHostOptions = {}, int timeoutMs = 30000);

    /** Waits until the window shows the editor's drawing: mostly its dark art with a little bright
        text. A new window is one flat colour first (the host's black, or white); a test that took
        that for the editor would compare later pictures with nothing. Returns the picture, or an
        invalid one at the time-out. */
    juce::Image drawnScreenshot();

    /** The editor's window: its X id and its area on the screen. */
    juce::String windowId() const                 { return window; }
    juce::Rectangle<int> windowArea() const       { return area; }
    juce::uint64 windowHandle() const             { return (juce::uint64) window.fromFirstOccurrenceOf ("0x", false, true).getHexValue64(); }

    /** A point of the window on the screen, where the window is now. */
    juce::Point<int> onScreen (int x, int y) const;

    // Commands answered by the host; false (or an invalid image, an empty map) on failure.
    bool screenshot (const juce::File& png);
    juce::Image screenshot();
    std::map<juce::String, Parameter> params();
    bool set (const juce::String& name, const juce::String& text);
    bool saveState (const juce::File& file);
    bool restoreState (const juce::File& file);   // while the editor stays open, as a DAW's reload
    bool closeEditor();
    bool openEditor();

    /** Sends the command lines in one write, as queued input reaches a host, and returns every
        line printed until the last of them was answered (empty on failure). */
    juce::StringArray sendTogether (const juce::StringArray& lines);

    /** Reads the window's place again, e.g. after the editor resized itself. */
    bool refreshGeometry();

    /** Waits until the host's parameter (by name) passes the check; false on time-out. */
    bool waitForParameter (const juce::String& name, const std::function<bool (const Parameter&)>& reached,
                           int timeoutMs = stateTimeoutMs);

    /** How long the host's message thread takes to answer a command sent now, in milliseconds;
        negative when it never answers. */
    double millisecondsToAnswer();

    /** Returns once the host's message thread has handled what reached it before: X input to the
        editor and its windows included, since the plug-in's events are served by the same loop. */
    bool settle();

    /** Another visible top-level window (the preset window, a dialog) found by its exact title
        within the time-out, once it stays in place: its X id, or empty. */
    juce::String findWindow (const juce::String& title, int timeoutMs = 5000) const;

    /** Waits until no visible window has the title any more. */
    bool waitUntilGone (const juce::String& title, int timeoutMs = stateTimeoutMs) const;

    /** Waits until the keyboard focus is in the window (or one of its children). */
    bool waitForFocus (const juce::String& windowId, int timeoutMs = stateTimeoutMs) const;

    /** Waits until the keyboard focus is in the plug-in's editor (not the host's own window
        around it) and stays there: typed keys then reach what the editor focused. */
    bool waitForEditorFocus (int timeoutMs = stateTimeoutMs);

    /** Any window's area on the screen, and what the screen shows there. */
    juce::Rectangle<int> screenArea (const juce::String& windowId) const;
    juce::Image screenshotOf (const juce::String& windowId) const;

    /** A click at a pixel position relative to another window, once the window has seen the
        pointer arrive there. */
    void clickIn (const juce::String& windowId, int x, int y);

    // A person's input at pixel positions relative to the editor's window.
    void click (int x, int y, int button = 1);
    void moveTo (int x, int y);

    /** A click as a hand makes it: the button stays down until the editor has handled the press
        and the keyboard focus the press brings to its window, then comes up. */
    void heldClick (int x, int y);
    void doubleClick (int x, int y);
    void drag (juce::Point<int> from, juce::Point<int> to, int button = 1);
    void scroll (int x, int y, int linesDown);   // negative: up
    void type (const juce::String& text);
    void key (const juce::String& keyName);      // xdotool names: Return, Escape, ctrl+z ...

    /** Asks the host to quit and waits for it; true if it ended by itself with exit code 0. */
    bool close (int timeoutMs = 15000);

    bool isRunning() const;

    /** Processes still running with this session's home folder (the host and anything it started). */
    juce::StringArray leftoverProcesses() const;

    /** Everything the host printed, for failure messages. */
    juce::String transcript() const;

    /** Writes the picture as NAME.png into the folder VANTREL_SCREENSHOT_DIR names, for a person
        to look at; does nothing when it names none. */
    static void keepPicture (const juce::Image& picture, const juce::String& name);

    /** The mean perceived brightness of every fourth pixel of every fourth row; -1 for no picture. */
    static float averageBrightness (const juce::Image& image);

    /** Whether two valid pictures are the same size and the same in every pixel. */
    static bool samePixels (const juce::Image& a, const juce::Image& b);

private:
    struct Answer
    {
        bool ok = false;
        juce::StringArray lines;
    };

    Answer command (const juce::String& line, int timeoutMs = 15000);
    bool readLine (juce::String& line, int timeoutMs);
    bool parseReady (const juce::String& line);
    bool waitUntilFramed();
    bool waitUntilPlaced (juce::uint64 windowId, int timeoutMs) const;
    juce::String xdotool (juce::StringArray arguments) const;
    void stopProcess();

    juce::File homeFolder;
    juce::File pluginBundle;
    juce::StringPairArray extraEnvironment;
    int pid = -1, toHost = -1, fromHost = -1, exitCode = -1;
    std::string pending;
    juce::StringArray output;
    juce::String window;
    juce::Rectangle<int> area;
    int screenshotCount = 0;
    ScreenCapture screen;
    bool holdsDisplay = false;

    JUCE_DECLARE_NON_COPYABLE (EditorSession)
};
