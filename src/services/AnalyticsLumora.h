#pragma once

#include "SettingsFile.h"
#include "WebService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

class CorvaneAudioProcessor;

/** Usage analytics and the per-user settings store.

    Events go to the events file only while the user has opted in; the update thread uploads them
    as one batch. The opt-in is read from the settings file on disk before every decision, so an
    opt-out in one instance holds in all of them. */
class AnalyticsLumora
{
public:
    explicit AnalyticsLumora (CorvaneAudioProcessor&);
    ~AnalyticsLumora();

    //==============================================================================
    // The settings store

    /** The settings store, or null while it is unavailable (every caller checks, every time). */
    SettingsFile* getSettings();

    /** XORs every code point with the key byte; its own inverse for valid text. */
    static juce::String scrambleString (const juce::String& text, juce::uint8 keyByte);

    /** Maps printable ASCII onto printable Latin-1 and back, so scrambled switches stay readable
        text in the XML file and never produce U+0000. */
    static constexpr juce::uint8 scrambleKeyByte = 0x8a;

    /** Encrypts the text (secret box under the settings encryption key) and stores it as Base64;
        true when it was stored and the file saved. */
    bool saveEncryptedString (const juce::String& key, const juce::String& plaintext);

    /** The decrypted text of a key, or empty on every failure. */
    juce::String readEncryptedString (const juce::String& key);

    /** Start-up self-test of the encrypted values; writes a fresh "testEncryptedValue". */
    void runEncryptionTest();

    /** Initialises the crypto library through cryptoInitialiser. When that fails, the encrypted
        values are off for this instance: they read as empty and are never written. */
    void initialiseEncryption();

    /** libsodium's sodium_init unless replaced (0 or 1 for success, -1 for failure). */
    static int (*cryptoInitialiser)();

    /** The configuration shipped with the plug-in ("Resources" beside the binary's folder); it
        supplies the settings that the user's file lacks. */
    static juce::File getShippedSettingsFile();

    /** The shipped configuration as loaded. The service's address and keys are read from here
        alone: a settings file that any program of the user (or of another user) can write must
        not send the device id, the keys or the usage data elsewhere. */
    juce::PropertySet shippedSettings;

    //==============================================================================
    // Analytics

    void optUserIn (bool optIn);

    void logEvent (const juce::String& eventName, bool includeParameters, const juce::String& extra);

    /** Uploads the events file as one batch (update thread). */
    void sendPendingEvents();

    /** Aborts an upload in flight and every later one; any thread. */
    void cancelUpload()     { uploadRequest.cancel(); }

    static juce::DynamicObject::Ptr readEventsFile (const juce::File& file);
    bool postAnalytics (const juce::String& body);
    juce::DynamicObject::Ptr getSystemInfo() const;

    /** The path the events file has now ("analytics.txt" beside the settings file). */
    juce::File getEventsFile();

    static constexpr juce::int64 maxEventsFileBytes = 1 << 20;

    std::atomic<bool> optedIn { false };
    std::atomic<int> numAiUses { 0 };
    juce::String apiKey;
    const int ordinalNumber = -1;
    std::atomic<bool> uploadInProgress { false };

private:
    std::atomic<bool> encryptionAvailable { false };

    bool readOptInFromDisk();
    bool isOptedInNow();
    bool readEncryptionKey (unsigned char* key);
    void appendLineToFile (const juce::String& line);
    void appendEventsBack (const juce::File& takenFile);
    bool shouldStopUploading() const;

    CorvaneAudioProcessor& processor;

    std::unique_ptr<SettingsFile> commonSettings;
    std::unique_ptr<SettingsFile> settingsFile;
    std::atomic<SettingsFile*> userSettings { nullptr };
    std::mutex settingsCreationLock;

    /** Every instance of the process shares the one events file. */
    static inline std::mutex eventsMutex;

    WebServiceRequest uploadRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyticsLumora)
};

/** The settings-string scrambler, the same for every user of the settings file. */
inline juce::String scrambleSettingString (const juce::String& text)
{
    return AnalyticsLumora::scrambleString (text, AnalyticsLumora::scrambleKeyByte);
}
