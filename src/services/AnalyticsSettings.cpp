/*
 * Keeps the per-user settings store, the consent flag and the encrypted setting values.
 * getSettings opens the stores lazily with a fallback chain from the user file to the machine-wide
 * file to the shipped configuration, and publishes the user store only once it is fully set up.
 * The consent is stored scrambled by scrambleString, which decodes UTF-8 itself and XORs each code
 * point. Encrypted values are secretbox boxes under a key from the shipped settings, stored as
 * Base64 of nonce, MAC and ciphertext. initialiseEncryption must have succeeded before any
 * encrypted value is read or written.
 */
#include "AnalyticsLumora.h"
#include "io/UntrustedInput.h"

#include <sodium.h>

namespace
{
    constexpr const char* optInKey = "userHasOptedIn";
    constexpr const char* encryptionKeyKey = "settingsEncryptionKey";
    constexpr int nonceBytes = crypto_secretbox_NONCEBYTES;     // 24
    constexpr int macBytes = crypto_secretbox_MACBYTES;         // 16

    // Both files share these options except commonToAllUsers. They are stored as XML, saved 2000
    // ms after a change, and key names are case-sensitive.
    juce::PropertiesFile::Options settingsOptions (bool commonToAllUsers)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Vantrel Cut";
        options.filenameSuffix = "settings";
        options.folderName = "Orvik Lumora/Vantrel Cut";
        options.osxLibrarySubFolder = "Application Support";
        options.millisecondsBeforeSaving = 2000;
        options.commonToAllUsers = commonToAllUsers;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    /** Decodes one UTF-8 sequence; a malformed one gives U+FFFD and consumes its longest
        well-formed prefix (at least one byte). */
    juce::juce_wchar decodeUtf8 (const juce::uint8* bytes, size_t available, size_t& used)
    {
        const auto lead = bytes[0];
        // Starting at one byte means every malformed lead still moves the caller forward.
        used = 1;

        if (lead < 0x80)
            return lead;

        int length = 0;
        juce::uint32 codePoint = 0;

        // The lead bytes 0x80–0xc1 and 0xf5–0xff are never valid and give U+FFFD. For example, c3
        // a9 gives (0x03 << 6) | 0x29 = U+00E9.
        if (lead >= 0xc2 && lead <= 0xdf)       { length = 2; codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; codePoint = lead & 0x07u; }
        else                                    return 0xfffd;

        for (int i = 1; i < length; ++i)
        {
            // A sequence cut off by the end of the text gives U+FFFD, with used counting only the
            // bytes checked so far.
            if ((size_t) i >= available)
                return 0xfffd;

            const auto next = bytes[i];
            auto low = 0x80, high = 0xbf;

            // The second byte rules out overlong forms, surrogates and values past U+10FFFF.
            if (i == 1)
            {
                // These bounds exclude overlong three-byte forms (e0), surrogates D800–DFFF (ed),
                // overlong four-byte forms (f0) and values above U+10FFFF (f4).
                if (lead == 0xe0) low = 0xa0;
                if (lead == 0xed) high = 0x9f;
                if (lead == 0xf0) low = 0x90;
                if (lead == 0xf4) high = 0x8f;
            }

            if (next < low || next > high)
                return 0xfffd;

            codePoint = (codePoint << 6) | (next & 0x3fu);
            // used grows only after each valid continuation byte. For example, e2 82 41 gives
            // U+FFFD with used 2, and 0x41 is then decoded on its own.
            used = (size_t) i + 1;
        }

        return (juce::juce_wchar) codePoint;
    }
}

//==============================================================================
int (*AnalyticsLumora::cryptoInitialiser)() = sodium_init;

void AnalyticsLumora::initialiseEncryption()
{
    // Success is 0 for a first initialisation and 1 when the library was already initialised, so
    // both enable encryption.
    encryptionAvailable = cryptoInitialiser() >= 0;
}

//==============================================================================
juce::File AnalyticsLumora::getShippedSettingsFile()
{
    // The binary sits in a platform folder of its bundle; "Resources" is that folder's sibling.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
             .getParentDirectory().getSiblingFile ("Resources").getChildFile ("service.settings");
}

SettingsFile* AnalyticsLumora::getSettings()
{
    // The lock-free fast path serves every call once the store is published. The second check
    // under the lock covers a thread that finished creating it meanwhile.
    if (auto* settings = userSettings.load())
        return settings;

    const std::lock_guard<std::mutex> lock (settingsCreationLock);

    if (auto* settings = userSettings.load())
        return settings;

    try
    {
        // The machine's common file only ever supplies defaults; one that cannot be read gives none.
        if (commonSettings == nullptr)
            if ((commonSettings = SettingsFile::open (settingsOptions (true))) != nullptr)
                commonSettings->setFallbackPropertySet (&shippedSettings);

        // The user file is opened again on every call while no store has been published, so a
        // later call can recover from a failure.
        settingsFile = SettingsFile::open (settingsOptions (false));

        if (settingsFile == nullptr)
            return nullptr;

        // The lookup order is user, then common, then shipped, or user then shipped when the
        // common file is missing.
        settingsFile->setFallbackPropertySet (commonSettings != nullptr ? static_cast<juce::PropertySet*> (commonSettings.get())
                                                                        : &shippedSettings);
        // The store is published only after its fallback is set, so other threads never see a
        // store without defaults.
        userSettings = settingsFile.get();
        optedIn = readOptInFromDisk();
    }
    catch (...)
    {
        userSettings = nullptr;
        settingsFile.reset();
        return nullptr;
    }

    return userSettings.load();
}

bool AnalyticsLumora::readOptInFromDisk()
{
    auto* settings = userSettings.load();
    // Scrambling the stored text again restores it. Only an exact "true" counts as consent, so a
    // missing or garbled value is off.
    return settings != nullptr && scrambleSettingString (settings->readSharedValue (optInKey)) == "true";
}

bool AnalyticsLumora::isOptedInNow()
{
    // Without a store the cached value stands.
    if (userSettings.load() != nullptr)
        optedIn = readOptInFromDisk();

    return optedIn;
}

void AnalyticsLumora::optUserIn (bool optIn)
{
    if (getSettings() == nullptr)
    {
        juce::Logger::writeToLog ("Warning: Settings not available, cannot save analytics opt-in state");
        return;
    }

    // The consent is written scrambled, and the cache follows at once so this instance acts on it
    // before the next disk read.
    userSettings.load()->writeSharedValue (optInKey, scrambleSettingString (optIn ? "true" : "false"));
    optedIn = optIn;
}

//==============================================================================
juce::String AnalyticsLumora::scrambleString (const juce::String& text, juce::uint8 keyByte)
{
    // Each decoded code point, including U+FFFD for a malformed sequence, is XORed with the key
    // byte.
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();

    juce::Array<juce::juce_wchar> scrambled;

    for (size_t position = 0; position < size;)
    {
        size_t used = 0;
        scrambled.add (decodeUtf8 (bytes + position, size - position, used) ^ (juce::juce_wchar) keyByte);
        position += used;
    }

    // The zero ends the UTF-32 text for the String constructor.
    scrambled.add (0);
    return juce::String (juce::CharPointer_UTF32 (scrambled.getRawDataPointer()));
}

bool AnalyticsLumora::readEncryptionKey (unsigned char* key)
{
    const auto text = shippedSettings.getValue (encryptionKeyKey);
    size_t length = 0;

    // Succeeds only when the text is Base64 in the original variant that decodes to exactly
    // KEYBYTES bytes.
    return sodium_base642bin (key, crypto_secretbox_KEYBYTES, text.toRawUTF8(), text.getNumBytesAsUTF8(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0
            && length == crypto_secretbox_KEYBYTES;
}

bool AnalyticsLumora::saveEncryptedString (const juce::String& key, const juce::String& plaintext)
{
    auto* settings = getSettings();

    if (settings == nullptr)
    {
        juce::Logger::writeToLog ("Error: Settings not available, cannot save encrypted string");
        return false;
    }

    if (! encryptionAvailable)
    {
        juce::Logger::writeToLog ("Error: Encryption unavailable, cannot save encrypted string");
        return false;
    }

    const auto plainBytes = plaintext.getNumBytesAsUTF8();

    // An empty text is stored as an empty value, which readEncryptedString reports as missing and
    // returns as empty, so the round trip still gives "".
    if (plainBytes == 0)
    {
        juce::Logger::writeToLog ("Warning: Empty plaintext, saving empty encrypted value");
        settings->setValue (key, juce::String());
        return settings->saveIfNeeded();
    }

    if (plainBytes > crypto_secretbox_MESSAGEBYTES_MAX)
    {
        juce::Logger::writeToLog ("Error: Plaintext too large for encryption (" + juce::String ((juce::int64) plainBytes)
                                  + " bytes, max " + juce::String ((juce::uint64) crypto_secretbox_MESSAGEBYTES_MAX) + ")");
        return false;
    }

    unsigned char secretKey[crypto_secretbox_KEYBYTES];

    if (! readEncryptionKey (secretKey))
    {
        juce::Logger::writeToLog ("Error: No settings encryption key available");
        return false;
    }

    // The box is a 24-byte nonce, then the 16-byte MAC and ciphertext. For example, a 10-byte text
    // gives a 50-byte box and 4 × 17 = 68 Base64 characters plus a terminator.
    juce::HeapBlock<unsigned char> box ((size_t) nonceBytes + (size_t) macBytes + plainBytes);
    // A fresh random nonce on each save means the same text is stored differently every time.
    randombytes_buf (box.get(), (size_t) nonceBytes);

    const auto result = crypto_secretbox_easy (box.get() + nonceBytes,
                                               reinterpret_cast<const unsigned char*> (plaintext.toRawUTF8()),
                                               plainBytes, box.get(), secretKey);
    // The key is wiped from the stack before the result is even checked, so no return path leaves
    // it behind.
    sodium_memzero (secretKey, sizeof (secretKey));

    if (result != 0)
    {
        juce::Logger::writeToLog ("Error: Encryption failed (result: " + juce::String (result) + ")");
        return false;
    }

    const auto boxBytes = (size_t) nonceBytes + (size_t) macBytes + plainBytes;
    juce::HeapBlock<char> base64 (sodium_base64_ENCODED_LEN (boxBytes, sodium_base64_VARIANT_ORIGINAL));

    if (sodium_bin2base64 (base64.get(), sodium_base64_ENCODED_LEN (boxBytes, sodium_base64_VARIANT_ORIGINAL),
                           box.get(), boxBytes, sodium_base64_VARIANT_ORIGINAL) == nullptr)
    {
        juce::Logger::writeToLog ("Error: Base64 encoding failed");
        return false;
    }

    settings->setValue (key, juce::String (base64.get()));

    // True only once the file is actually saved.
    if (! settings->saveIfNeeded())
        return false;

    juce::Logger::writeToLog ("Successfully encrypted and saved string for key: " + key);
    return true;
}

juce::String AnalyticsLumora::readEncryptedString (const juce::String& key)
{
    auto* settings = getSettings();

    if (settings == nullptr)
    {
        juce::Logger::writeToLog ("Error: Settings not available, cannot read encrypted string");
        return {};
    }

    if (! encryptionAvailable)
    {
        juce::Logger::writeToLog ("Error: Encryption unavailable, cannot read encrypted string");
        return {};
    }

    const auto stored = settings->getValue (key);

    if (stored.isEmpty())
    {
        juce::Logger::writeToLog ("Warning: No encrypted value found for key: " + key);
        return {};
    }

    const auto storedBytes = stored.getNumBytesAsUTF8();
    // Decoded Base64 is never longer than its text, so storedBytes is enough room.
    juce::HeapBlock<unsigned char> box (storedBytes);
    size_t boxBytes = 0;
    const char* end = nullptr;

    // end must reach the end of the text, so anything trailing after valid Base64 refuses the
    // value.
    if (sodium_base642bin (box.get(), storedBytes, stored.toRawUTF8(), storedBytes, nullptr, &boxBytes, &end,
                           sodium_base64_VARIANT_ORIGINAL) != 0
        || end != stored.toRawUTF8() + storedBytes)
    {
        juce::Logger::writeToLog ("Error: Base64 decoding failed for key: " + key);
        return {};
    }

    // Anything shorter than 40 bytes cannot hold the nonce and the MAC.
    if (boxBytes < (size_t) (nonceBytes + macBytes))
    {
        juce::Logger::writeToLog ("Error: Decoded data too small for key: " + key);
        return {};
    }

    unsigned char secretKey[crypto_secretbox_KEYBYTES];

    if (! readEncryptionKey (secretKey))
    {
        juce::Logger::writeToLog ("Error: No settings encryption key available");
        return {};
    }

    const auto plainBytes = boxBytes - (size_t) (nonceBytes + macBytes);
    juce::HeapBlock<unsigned char> plain (plainBytes + 1);

    // The MAC is checked before any plaintext is produced, so a wrong key or any changed byte
    // gives a failure rather than garbled text.
    const auto result = crypto_secretbox_open_easy (plain.get(), box.get() + nonceBytes, boxBytes - (size_t) nonceBytes,
                                                    box.get(), secretKey);
    sodium_memzero (secretKey, sizeof (secretKey));

    if (result != 0)
    {
        juce::Logger::writeToLog ("Error: Decryption failed for key: " + key + " (data may be corrupted or tampered with)");
        return {};
    }

    juce::Logger::writeToLog ("Successfully decrypted string for key: " + key);
    // The length is given, so no terminator is needed.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (plain.get()), (int) plainBytes);
}

void AnalyticsLumora::runEncryptionTest()
{
    // The value under "testEncryptedValue" is overwritten on every run.
    const juce::String testText ("This is a test string with special chars: !@#$%^&*() 12345");

    if (! saveEncryptedString ("testEncryptedValue", testText))
    {
        juce::Logger::writeToLog ("TEST FAILED: saveEncryptedString returned false");
        return;
    }

    const auto decrypted = readEncryptedString ("testEncryptedValue");

    // An empty result can only mean failure, because the test text is not empty.
    if (decrypted.isEmpty())
    {
        juce::Logger::writeToLog ("TEST FAILED: readEncryptedString returned empty string");
    }
    else if (decrypted == testText)
    {
        juce::Logger::writeToLog ("=== Encryption Test: SUCCESS ===");
        juce::Logger::writeToLog ("Original and decrypted values match!");
    }
    else
    {
        juce::Logger::writeToLog ("=== Encryption Test: FAILED ===");
        juce::Logger::writeToLog ("Original and decrypted values do NOT match! Lengths: "
                                  + juce::String (testText.length()) + " and " + juce::String (decrypted.length()));
    }
}
