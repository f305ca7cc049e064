/*
 * Checks that getDeviceIdentifier turns a given identity into a fixed lower-case hex digest, and
 * that its no-argument form gives the same well-formed value on every call.
 */
#include "processor/DeviceIdentifier.h"

#include <gtest/gtest.h>

TEST (DeviceIdentifier, IsTheLowerCaseSha256OfTheIdentity)
{
    EXPECT_EQ (getDeviceIdentifier (""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (getDeviceIdentifier ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // UTF-8 bytes, not UTF-16: "é" is c3 a9.
    EXPECT_EQ (getDeviceIdentifier (juce::String::fromUTF8 ("\xc3\xa9")),
               "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
}

TEST (DeviceIdentifier, MachineIdentifierIsStableAndWellFormed)
{
    // Two calls must agree, and a SHA-256 digest written in hex is exactly 64 characters.
    const auto first = getDeviceIdentifier();
    EXPECT_EQ (first, getDeviceIdentifier());
    EXPECT_EQ (first.length(), 64);
    EXPECT_TRUE (first.containsOnly ("0123456789abcdef"));
}
