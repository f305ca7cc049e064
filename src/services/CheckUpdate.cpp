/*
 * Runs one update check per instance on its own thread. startCheck starts the thread only while
 * checkDone is unset and no run is under way, and run marks the check done, fetches the server's
 * JSON, then sends pending analytics unless the thread or processor is ending. The answer's fields
 * are read with length caps, and its version is compared part by part with the processor's. The
 * outcome lands in strings under statusMutex and in atomic flags, which openDownloadLink reads
 * later.
 */
#include "CheckUpdate.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    /** A version part as an integer: leading blanks, an optional sign and digits; 0 without digits.
        Saturates instead of overflowing. */
    juce::int64 versionPart (const juce::String& part)
    {
        auto text = part.trimStart();
        // The sign is noted before it is stripped, and only '-' negates: "-3" gives -3, "+3" gives
        // 3, and "  12rc" gives 12.
        const bool negative = text.startsWithChar ('-');

        if (text.startsWithChar ('-') || text.startsWithChar ('+'))
            text = text.substring (1);

        juce::int64 value = 0;

        for (auto c : text)
        {
            if (c < '0' || c > '9')
                break;

            // Past (max - 9) / 10, value * 10 + 9 could overflow, so the value pins to max; max
            // stays above that bound, so later digits keep it there.
            value = value > (std::numeric_limits<juce::int64>::max() - 9) / 10 ? std::numeric_limits<juce::int64>::max()
                                                                                : value * 10 + (c - '0');
        }

        return negative ? -value : value;
    }
}

CheckUpdate::CheckUpdate (CorvaneAudioProcessor& p)
    : juce::Thread ("[O]L Update Thread"), processor (p)
{
}

CheckUpdate::~CheckUpdate()
{
    // Signalled first so that run, once the check returns, skips the analytics upload; the cancels
    // make a send that is already blocked return early.
    signalThreadShouldExit();
    request.cancel();
    processor.analytics.cancelUpload();

    // Cancelled requests return within about a second, well inside the 5000 ms the check is
    // given; the thread is never killed, so a late one is still waited for.
    if (! waitForThreadToExit (5000))
        waitForThreadToExit (-1);
}

void CheckUpdate::startCheck()
{
    if (checkDone || isThreadRunning())
        return;

    startThread (juce::Thread::Priority::normal);
}

void CheckUpdate::run()
{
    // Set before the check, so a failed check also counts as done and startCheck will not start
    // another.
    checkDone = true;
    checkForUpdates();

    if (threadShouldExit() || processor.isShuttingDown)
        return;

    processor.analytics.sendPendingEvents();
}

void CheckUpdate::saveLastCheckTime()
{
    if (! processor.analytics.saveEncryptedString ("lastUpdateCheck", juce::Time::getCurrentTime().toISO8601 (true)))
        juce::Logger::writeToLog ("CheckUpdate: Failed to save last check timestamp");
}

void CheckUpdate::setStatusText (const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (statusMutex);
    statusText = text;
}

void CheckUpdate::markFailed (const char* diagnostic)
{
    // Leaves updateAvailable and the stored version, link and message as they were.
    juce::Logger::writeToLog (diagnostic);
    setStatusText ("No Updates Available");
    showDownloadLink = false;
}

void CheckUpdate::checkForUpdates()
{
    // Stored before the request, so a check that fails still records its time.
    saveLastCheckTime();

    const auto address = WebService::endpoint (&processor.analytics.shippedSettings, "/updates/vantrel-cut-update-win.json");
    const auto response = request.send (address, {}, "Content-Type: application/json\r\n", 10000, 65536);

    if (! response.connected)
        return markFailed ("CheckUpdate: Failed to connect to update server");

    if (response.body.isEmpty())
        return markFailed ("CheckUpdate: Empty response from server");

    const auto answer = UntrustedInput::parseJson (response.body);

    if (answer.isVoid())
        return markFailed ("CheckUpdate: Failed to parse JSON response");

    if (! answer.isObject())
        return markFailed ("CheckUpdate: Invalid JSON object");

    const auto version = UntrustedInput::textOf (answer["latest_version"], maxVersionLength);
    // Never cut the link: a cut one could still pass as an address, but not the one meant.
    const auto url = UntrustedInput::textOf (answer["download_url"], std::numeric_limits<int>::max());
    const auto text = UntrustedInput::textOf (answer["message"], maxMessageLength);
    // A missing or false flag, or an empty message, keeps the standard status text.
    const bool useMessage = (bool) answer["use_message_as_status"] && text.isNotEmpty();

    if (version.isEmpty())
        return markFailed ("CheckUpdate: No version info in response");

    if (isNewerVersion (version, processor.versionText))
    {
        const bool linkIsSafe = isSafeDownloadUrl (url);

        {
            // The four strings change together under one lock, so a reader never pairs one
            // answer's version with another answer's link.
            const std::lock_guard<std::mutex> lock (statusMutex);
            latestVersion = version;
            downloadUrl = linkIsSafe ? url : juce::String();
            message = text;
            statusText = useMessage ? text : "Update Available: " + version;
        }

        // The flags are set after the strings, so openDownloadLink, which checks them first, then
        // reads the link stored here.
        updateAvailable = true;
        // A custom message replaces the link, and an unsafe link was already stored as empty.
        showDownloadLink = ! useMessage && linkIsSafe;
        return;
    }

    juce::Logger::writeToLog (useMessage ? "CheckUpdate: No version update, showing custom status message"
                                         : "CheckUpdate: No update needed, current version is up to date");
    setStatusText (useMessage ? text : "No Updates Available");
    updateAvailable = false;
    showDownloadLink = false;
}

bool CheckUpdate::isNewerVersion (const juce::String& serverVersion, const juce::String& currentVersion)
{
    juce::StringArray server, current;
    server.addTokens (serverVersion, ".", "");
    current.addTokens (currentVersion, ".", "");

    // Missing parts read as empty and so as 0. "1.10" is newer than "1.9" at the second part,
    // "1.0" equals "1" and so is not newer, and "1.2.1" is newer than "1.2".
    for (int i = 0; i < juce::jmax (server.size(), current.size()); ++i)
    {
        const auto a = versionPart (server[i]);
        const auto b = versionPart (current[i]);

        if (a != b)
            return a > b;
    }

    return false;
}

bool CheckUpdate::isSafeDownloadUrl (const juce::String& url)
{
    return WebService::isAllowedAddress (url);
}

bool CheckUpdate::openDownloadLink()
{
    if (! updateAvailable || ! showDownloadLink)
        return false;

    juce::String url;

    {
        const std::lock_guard<std::mutex> lock (statusMutex);
        url = downloadUrl;
    }

    // Checked again, since an unsafe answer leaves downloadUrl empty.
    if (! isSafeDownloadUrl (url))
        return false;

    // Reap the previous launcher if it has finished, then hand the link over as one argument.
    if (browserLauncher != nullptr)
        browserLauncher->isRunning();

    browserLauncher = std::make_unique<juce::ChildProcess>();

   #if JUCE_LINUX || JUCE_BSD
    return browserLauncher->start (juce::StringArray { "xdg-open", url }, 0);
   #else
    return juce::URL (url).launchInDefaultBrowser();
   #endif
}
