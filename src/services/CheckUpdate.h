#pragma once

#include "WebService.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

class CorvaneAudioProcessor;

/** Asks the web service, once per instance, whether a newer version exists, then runs the analytics
    upload on the same thread. The answer is untrusted: texts are capped and the download link is
    kept only when it is an address the service may use (plain https, or http on the loopback host). */
class CheckUpdate : public juce::Thread
{
public:
    explicit CheckUpdate (CorvaneAudioProcessor&);
    ~CheckUpdate() override;

    /** Message thread: starts the thread unless the check already ran or is running. */
    void startCheck();

    void run() override;
    void checkForUpdates();
    void saveLastCheckTime();

    static bool isNewerVersion (const juce::String& serverVersion, const juce::String& currentVersion);

    void setStatusText (const juce::String& text);

    /** Opens the download link in the user's browser, without a shell, when both flags are set;
        false when there is nothing to open or the launcher did not start. */
    bool openDownloadLink();

    /** Whether an answer's "download_url" may be kept and opened. */
    static bool isSafeDownloadUrl (const juce::String& url);

    static constexpr int maxVersionLength = 32;
    static constexpr int maxMessageLength = 256;

    std::mutex statusMutex;
    juce::String statusText { "No Updates Available" };
    juce::String latestVersion, downloadUrl, message;

    std::atomic<bool> updateAvailable { false };
    std::atomic<bool> showDownloadLink { false };
    std::atomic<bool> checkDone { false };

private:
    void markFailed (const char* diagnostic);

    CorvaneAudioProcessor& processor;
    WebServiceRequest request;
    std::unique_ptr<juce::ChildProcess> browserLauncher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckUpdate)
};
