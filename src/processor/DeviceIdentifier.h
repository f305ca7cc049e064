#pragma once

#include <juce_core/juce_core.h>

/** Lower-case hexadecimal SHA-256 of the machine's unique device ID (64 characters). */
juce::String getDeviceIdentifier();

/** The same digest of a given identity; lets tests supply the identity. */
juce::String getDeviceIdentifier (const juce::String& deviceIdentity);
