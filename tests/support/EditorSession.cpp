#include "EditorSession.h"
#include "DisplayTurn.h"
#include "TestEnvironment.h"

#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

#include <X11/Xlib.h>

using namespace testing_support;

namespace
{
    juce::String displayName()
    {
        const auto* name = std::getenv ("DISPLAY");
        return name != nullptr ? juce::String (name) : juce::String();
    }

    /** xdotool arguments that bring the pointer to a screen point and wait until it is there. A
        synchronised move to where the pointer already is never returns (a second click at the
        same place would hang), so the pointer first steps beside the point. */
    juce::StringArray pointerTo (juce::Point<int> at)
    {
        return { "mousemove", juce::String (at.x + 1), juce::String (at.y),
                 "mousemove", "--sync", juce::String (at.x), juce::String (at.y) };
    }

    juce::StringArray operator+ (juce::StringArray first, const juce::StringArray& second)
    {
        first.addArray (second);
        return first;
    }

    /** Whether a window manager has taken the window into a frame of its own. */
    bool isFramed (juce::uint64 window)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const auto known = XQueryTree (display, (Window) window, &root, &parent, &children, &count) != 0;

        if (children != nullptr)
            XFree (children);

        XCloseDisplay (display);
        return known && parent != root;
    }

    /** How many levels below the window the X keyboard focus lies (0: the window itself), or -1
        when it lies outside it. */
    int focusDepthIn (juce::uint64 window)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return -1;

        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);

        auto depth = -1;
        for (int level = 0; level < 32 && focus > PointerRoot; ++level)
        {
            if (focus == (Window) window)
            {
                depth = level;
                break;
            }

            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, focus, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                XFree (children);

            focus = parent == root ? 0 : parent;
        }

        XCloseDisplay (display);
        return depth;
    }
}

bool EditorSession::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }
}

bool EditorSession::waitForFile (const juce::File& file, const std::function<bool (const juce::String&)>& check, int timeoutMs)
{
    return waitUntil ([&] { return file.existsAsFile() && (check == nullptr || check (file.loadFileAsString())); }, timeoutMs);
}

EditorSession::EditorSession()
    : homeFolder (juce::File::createTempFile ("editor-session")),
      pluginBundle (VANTREL_VST3_BUNDLE)
{
    homeFolder.createDirectory();
    signal (SIGPIPE, SIG_IGN);   // a host that died must fail the test, not end it
}

EditorSession::~EditorSession()
{
    stopProcess();
    testing_support::removeFolder (homeFolder);
}

juce::String EditorSession::unavailableReason()
{
    if (displayName().isEmpty())
        return "no X display: run under xvfb-run (scripts/test.sh starts one with a window manager)";

    if (auto* display = XOpenDisplay (nullptr))
        XCloseDisplay (display);
    else
        return "cannot open the X display " + displayName();

    if (! isOnPath ("xdotool"))
        return "xdotool is not installed";

    if (! displayHasWindowManager() && ! isOnPath ("openbox"))
        return "the display has no window manager and openbox is not installed";

    return {};
}

juce::File EditorSession::settingsFile() const
{
    return homeFolder.getChildFile ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
}

void EditorSession::writeSetting (const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (settingsFile(), options);
    settings.setValue (key, value);
    settings.saveIfNeeded();
}

juce::String EditorSession::readSetting (const juce::String& key, const juce::String& fallback) const
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile (settingsFile(), options).getValue (key, fallback);
}

bool EditorSession::start (const juce::StringArray& extraHostOptions, int timeoutMs)
{
    if (pid > 0 || unavailableReason().isNotEmpty())
        return false;

    int input[2], result[2];
    if (pipe2 (input, O_CLOEXEC) != 0)
        return false;
    if (pipe2 (result, O_CLOEXEC) != 0)
    {
        ::close (input[0]);
        ::close (input[1]);
        return false;
    }

    const auto errorLog = homeFolder.getChildFile ("host-errors.txt");
    const auto error = open (errorLog.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    auto environment = extraEnvironment;
    environment.set ("HOME", homeFolder.getFullPathName());
    for (auto [variable, folder] : { std::pair { "XDG_CONFIG_HOME", ".config" }, { "XDG_DATA_HOME", ".local/share" },
                                     { "XDG_CACHE_HOME", ".cache" } })
    {
        homeFolder.getChildFile (folder).createDirectory();
        environment.set (variable, homeFolder.getChildFile (folder).getFullPathName());
    }

    juce::StringArray arguments { VANTREL_HOST_TOOL, pluginBundle.getFullPathName(), "--editor", "--commands", "-" };
    arguments.addArray (extraHostOptions);

    DisplayTurn::get().take();
    holdsDisplay = true;
    pid = spawnProcess (arguments, environment, input[0], result[1], error);

    ::close (input[0]);
    ::close (result[1]);
    if (error >= 0)
        ::close (error);
    toHost = input[1];
    fromHost = result[0];

    if (pid <= 0)
    {
        stopProcess();
        return false;
    }

    for (juce::String line; readLine (line, timeoutMs);)
        if (line.startsWith ("ready "))
            return parseReady (line) && waitUntilFramed() && drawnScreenshot().isValid();

    if (pid > 0 && (exitCode = waitForExit (pid, 1000)) >= 0)
        pid = -1;

    return false;
}

juce::Image EditorSession::drawnScreenshot()
{
    const auto isDrawn = [] (const juce::Image& image)
    {
        if (! image.isValid())
            return false;

        int samples = 0, dark = 0, bright = 0;
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
            {
                const auto brightness = image.getPixelAt (x, y).getPerceivedBrightness();
                ++samples;
                dark += brightness < 0.35f ? 1 : 0;
                bright += brightness > 0.7f ? 1 : 0;
            }

        return dark > samples * 6 / 10 && bright > 0 && bright < samples / 10;
    };

    juce::Image picture;
    return waitUntil ([&] { return isDrawn (picture = screenshot()); }) ? picture : juce::Image();
}

bool EditorSession::parseReady (const juce::String& line)
{
    // "ready window 0xID geometry WxH+X+Y"
    window = line.fromFirstOccurrenceOf ("window ", false, false).upToFirstOccurrenceOf (" ", false, false);
    const auto geometry = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("geometry ", false, false), "x+", {});
    area = { geometry[2].getIntValue(), geometry[3].getIntValue(), geometry[0].getIntValue(), geometry[1].getIntValue() };
    return window.isNotEmpty() && ! area.isEmpty();
}

bool EditorSession::waitUntilFramed()
{
    // A window manager still starting up (or slow on a busy machine) frames a window shown before it
    // took over later, moving it; pointer positions are only right once it has, and stays put.
    waitUntilPlaced (windowHandle(), 5000);

    // It also activates the new window, as a person sees before clicking into it. Later, that
    // takes the keyboard from the editor, which JUCE reads as the plug-in going to the background:
    // a pop-up the first click opened would close by itself.
    if (displayHasWindowManager() && ! waitUntil ([id = windowHandle()] { return focusDepthIn (id) >= 0; }))
        return false;

    return refreshGeometry();
}

bool EditorSession::waitUntilPlaced (juce::uint64 id, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    const auto managed = displayHasWindowManager();

    if (! waitUntil ([&] { return screen.isViewable (id) && (! managed || isFramed (id)); }, timeoutMs))
        return false;

    // The manager may still move the frame into place: placed once two reads a frame apart agree.
    auto previous = screen.screenArea (id);
    return waitUntil ([&]
    {
        juce::Thread::sleep (50);
        const auto now = screen.screenArea (id);
        return std::exchange (previous, now) == now;
    }, (int) juce::jmax (0, (int) (end - juce::Time::getMillisecondCounter())));
}

bool EditorSession::readLine (juce::String& line, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (const auto newline = pending.find ('\n'); newline != std::string::npos)
        {
            line = juce::String::fromUTF8 (pending.data(), (int) newline);
            pending.erase (0, newline + 1);
            output.add (line);
            return true;
        }

        const auto now = juce::Time::getMillisecondCounter();
        if (fromHost < 0 || now >= end)
            return false;

        pollfd waiting { fromHost, POLLIN, 0 };
        if (poll (&waiting, 1, (int) (end - now)) <= 0)
            continue;

        char chunk[4096];
        const auto count = read (fromHost, chunk, sizeof (chunk));
        if (count <= 0)
        {
            // The host's output ended with the host: how it ended (128 + a signal's number) goes
            // into the transcript, since a crash prints nothing of its own.
            if (pid > 0 && (exitCode = waitForExit (pid, 5000)) >= 0)
                pid = -1;

            return false;
        }

        pending.append (chunk, (size_t) count);
    }
}

EditorSession::Answer EditorSession::command (const juce::String& line, int timeoutMs)
{
    Answer answer;
    const auto text = line + "\n";

    if (toHost < 0 || write (toHost, text.toRawUTF8(), text.getNumBytesAsUTF8()) != (ssize_t) text.getNumBytesAsUTF8())
        return answer;

    const auto name = line.upToFirstOccurrenceOf (" ", false, false);

    for (juce::String reply; readLine (reply, timeoutMs);)
    {
        if (reply == "ok " + name || reply.startsWith ("error " + name + ":"))
        {
            answer.ok = reply.startsWith ("ok ");
            return answer;
        }

        if (reply.startsWith ("ready "))
            parseReady (reply);

        answer.lines.add (reply);
    }

    return answer;
}

bool EditorSession::screenshot (const juce::File& png)
{
    return command ("screenshot " + png.getFullPathName()).ok && png.existsAsFile();
}

juce::Image EditorSession::screenshot()
{
    const auto png = homeFolder.getChildFile ("screenshot-" + juce::String (++screenshotCount) + ".png");
    return screenshot (png) ? juce::ImageFileFormat::loadFrom (png) : juce::Image();
}

std::map<juce::String, EditorSession::Parameter> EditorSession::params()
{
    std::map<juce::String, Parameter> result;
    const auto answer = command ("params");

    if (! answer.ok)
        return result;

    // "param INDEX | NAME | ID | VALUE | TEXT"
    for (const auto& line : answer.lines)
    {
        if (! line.startsWith ("param "))
            continue;

        juce::StringArray fields;
        for (auto rest = line.substring (6);;)
        {
            const auto bar = rest.indexOf (" | ");
            fields.add (bar < 0 ? rest : rest.substring (0, bar));
            if (bar < 0)
                break;
            rest = rest.substring (bar + 3);
        }

        if (fields.size() == 5)
            result[fields[1]] = { fields[0].getIntValue(), fields[2], fields[4], fields[3].getFloatValue() };
    }

    return result;
}

bool EditorSession::set (const juce::String& name, const juce::String& text)  { return command ("set " + name + "=" + text).ok; }
bool EditorSession::saveState (const juce::File& file)                        { return command ("state " + file.getFullPathName()).ok; }
bool EditorSession::restoreState (const juce::File& file)                     { return command ("restore " + file.getFullPathName()).ok; }
bool EditorSession::closeEditor()                                             { return command ("close-editor").ok; }
bool EditorSession::openEditor()                                              { return command ("open-editor").ok; }
bool EditorSession::refreshGeometry()                                         { return command ("geometry").ok; }

juce::StringArray EditorSession::sendTogether (const juce::StringArray& lines)
{
    const auto text = lines.joinIntoString ("\n") + "\n";

    if (lines.isEmpty() || toHost < 0 || write (toHost, text.toRawUTF8(), text.getNumBytesAsUTF8()) != (ssize_t) text.getNumBytesAsUTF8())
        return {};

    const auto last = lines[lines.size() - 1].upToFirstOccurrenceOf (" ", false, false);
    juce::StringArray printed;

    for (juce::String reply; readLine (reply, stateTimeoutMs);)
    {
        if (reply.startsWith ("ready "))
            parseReady (reply);

        printed.add (reply);

        if (reply == "ok " + last || reply.startsWith ("error " + last + ":"))
            return printed;
    }

    return {};
}

bool EditorSession::waitForParameter (const juce::String& name, const std::function<bool (const Parameter&)>& reached, int timeoutMs)
{
    return waitUntil ([&]
    {
        const auto all = params();
        const auto found = all.find (name);
        return found != all.end() && reached (found->second);
    }, timeoutMs);
}

double EditorSession::millisecondsToAnswer()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    return command ("geometry", stateTimeoutMs).ok ? juce::Time::getMillisecondCounterHiRes() - start : -1.0;
}

bool EditorSession::settle()
{
    // Twice: the first answer may overtake input still on its way from the X server.
    return command ("params").ok && command ("params").ok;
}

juce::Point<int> EditorSession::onScreen (int x, int y) const
{
    // Where the window is now, as a person sees it: the host's window may still be moved after it
    // was placed (JUCE puts its frame where it first asked for the window once it learns the
    // frame's size, on a busy machine seconds after the window showed).
    const auto now = screen.screenArea (windowHandle());
    return (now.isEmpty() ? area : now).getPosition() + juce::Point<int> (x, y);
}

juce::String EditorSession::xdotool (juce::StringArray arguments) const
{
    arguments.insert (0, "xdotool");
    return runCommand (arguments).output;
}

juce::String EditorSession::findWindow (const juce::String& title, int timeoutMs) const
{
    const auto pattern = "^" + title.replace ("\\", "\\\\").replace (".", "\\.").replace ("*", "\\*") + "$";
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::String found;

    if (! waitUntil ([&]
        {
            const auto ids = juce::StringArray::fromLines (xdotool ({ "search", "--onlyvisible", "--name", pattern }).trim());
            found = ids[ids.size() - 1];
            return found.isNotEmpty();
        }, timeoutMs))
        return {};

    // The window manager may still frame and place it: wait until it stays put, so a click lands.
    waitUntilPlaced ((juce::uint64) found.getLargeIntValue(), (int) juce::jmax (0, (int) (end - juce::Time::getMillisecondCounter())));
    return found;
}

bool EditorSession::waitUntilGone (const juce::String& title, int timeoutMs) const
{
    return waitUntil ([&] { return findWindow (title, 0).isEmpty(); }, timeoutMs);
}

bool EditorSession::waitForFocus (const juce::String& windowId, int timeoutMs) const
{
    return waitUntil ([id = (juce::uint64) windowId.getLargeIntValue()] { return focusDepthIn (id) >= 0; }, timeoutMs);
}

bool EditorSession::waitForEditorFocus (int timeoutMs)
{
    // The host's window holds its own focus window directly; the plug-in's window lies in the
    // host's embedding window, a level further down.
    const auto id = windowHandle();
    const auto inEditor = [id] { return focusDepthIn (id) >= 2; };

    // The window manager may still hand the focus to the host's window for the click that led
    // here: the focus must stay in the editor once the host has handled everything so far.
    return waitUntil (inEditor, timeoutMs) && settle() && waitUntil (inEditor, timeoutMs);
}

juce::Rectangle<int> EditorSession::screenArea (const juce::String& windowId) const
{
    return screen.screenArea ((juce::uint64) windowId.getLargeIntValue());
}

juce::Image EditorSession::screenshotOf (const juce::String& windowId) const
{
    return screen.capture (screenArea (windowId));
}

void EditorSession::clickIn (const juce::String& windowId, int x, int y)
{
    // The pointer arrives first, as a person's does: a button that lights up under it is pressed
    // only once the window has seen it come.
    const auto at = screenArea (windowId).getPosition() + juce::Point<int> (x, y);
    xdotool (pointerTo (at));
    settle();
    xdotool ({ "click", "1" });
}

void EditorSession::click (int x, int y, int button)
{
    // As in clickIn: the editor sees the pointer arrive before the button goes down.
    xdotool (pointerTo (onScreen (x, y)));
    settle();
    xdotool ({ "click", juce::String (button) });
}

void EditorSession::heldClick (int x, int y)
{
    xdotool (pointerTo (onScreen (x, y)));
    settle();
    xdotool ({ "mousedown", "1" });
    waitForEditorFocus();
    xdotool ({ "mouseup", "1" });
}

void EditorSession::moveTo (int x, int y)
{
    xdotool (pointerTo (onScreen (x, y)));
}

void EditorSession::doubleClick (int x, int y)
{
    const auto at = onScreen (x, y);
    xdotool (pointerTo (at) + juce::StringArray { "click", "--repeat", "2", "--delay", "80", "1" });
}

void EditorSession::drag (juce::Point<int> from, juce::Point<int> to, int button)
{
    // In small steps with pauses, so the editor sees a drag rather than a jump.
    constexpr int steps = 10;
    const auto start = onScreen (from.x, from.y);
    auto arguments = pointerTo (start) + juce::StringArray { "mousedown", juce::String (button) };
    auto previous = start;

    for (int i = 1; i <= steps; ++i)
    {
        const auto at = onScreen (from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        arguments.addArray ({ "sleep", "0.02" });

        // A short drag repeats points; a synchronised move that goes nowhere would never return.
        if (at != previous)
            arguments.addArray ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y) });

        previous = at;
    }

    xdotool (arguments);

    // JUCE reads the button's live state when it handles a move, so a release that reaches the
    // display before a busy editor has handled the last moves would cut the drag short. Hold the
    // button until the editor's message thread has handled them.
    settle();
    xdotool ({ "mouseup", juce::String (button) });
}

void EditorSession::scroll (int x, int y, int linesDown)
{
    const auto at = onScreen (x, y);
    xdotool (pointerTo (at) + juce::StringArray { "click", "--repeat", juce::String (std::abs (linesDown)), "--delay", "30",
                                                  linesDown < 0 ? "4" : "5" });
}

void EditorSession::type (const juce::String& text)
{
    xdotool ({ "type", "--delay", "30", text });
}

void EditorSession::key (const juce::String& keyName)
{
    xdotool ({ "key", keyName });
}

bool EditorSession::isRunning() const
{
    return pid > 0 && kill (pid, 0) == 0;
}

juce::StringArray EditorSession::leftoverProcesses() const
{
    juce::StringArray found;
    const auto marker = std::string ("HOME=") + homeFolder.getFullPathName().toStdString() + '\0';

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        if (! entry.getFile().getFileName().containsOnly ("0123456789"))
            continue;

        // /proc files report no size, so read them to their end.
        juce::FileInputStream in (entry.getFile().getChildFile ("environ"));
        juce::MemoryBlock data;
        if (! in.openedOk() || in.readIntoMemoryBlock (data) == 0)
            continue;

        // NUL-separated VARIABLE=value entries.
        const auto environment = '\0' + std::string ((const char*) data.getData(), data.getSize());
        if (environment.find ('\0' + marker) != std::string::npos)
            found.add (entry.getFile().getFileName());
    }

    return found;
}

bool EditorSession::close (int timeoutMs)
{
    if (pid <= 0)
        return false;

    const auto answered = command ("quit", timeoutMs).ok;

    if (pid > 0)
        exitCode = waitForExit (pid, timeoutMs);

    const auto ended = exitCode >= 0;

    if (ended)
        pid = -1;

    stopProcess();
    return answered && ended && exitCode == 0;
}

void EditorSession::stopProcess()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
        pid = -1;
    }

    for (auto* fd : { &toHost, &fromHost })
        if (*fd >= 0)
        {
            ::close (*fd);
            *fd = -1;
        }

    if (holdsDisplay)
    {
        DisplayTurn::get().giveBack();
        holdsDisplay = false;
    }
}

juce::String EditorSession::transcript() const
{
    return output.joinIntoString ("\n") + "\n-- exit code " + juce::String (exitCode) + ", errors --\n"
         + homeFolder.getChildFile ("host-errors.txt").loadFileAsString();
}

void EditorSession::keepPicture (const juce::Image& picture, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {});

    if (folder.isEmpty() || ! picture.isValid())
        return;

    auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (picture, stream);
}

bool EditorSession::samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

float EditorSession::averageBrightness (const juce::Image& image)
{
    if (! image.isValid())
        return -1.0f;

    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4, ++count)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();

    return (float) (sum / juce::jmax (1, count));
}
