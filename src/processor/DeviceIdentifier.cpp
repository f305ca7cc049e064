/*
 * Hashes the UTF-8 bytes of a device identity with SHA-256 and returns lower-case hex; the
 * no-argument form hashes the system's device ID.
 */
#include "DeviceIdentifier.h"

#include <juce_cryptography/juce_cryptography.h>

juce::String getDeviceIdentifier (const juce::String& deviceIdentity)
{
    const auto utf8 = deviceIdentity.toRawUTF8();
    return juce::SHA256 (utf8, std::strlen (utf8)).toHexString().toLowerCase();
}

juce::String getDeviceIdentifier()
{
    return getDeviceIdentifier (juce::SystemStats::getUniqueDeviceID());
}
