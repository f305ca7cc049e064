/*
 * Hashes bytes with libsodium's unkeyed generic hash into a 32-byte digest.
 */
#include "PresetFilesSeen.h"

#include <sodium.h>

PresetFilesSeen::Digest PresetFilesSeen::digestOf (const juce::MemoryBlock& bytes)
{
    Digest digest;
    crypto_generichash (digest.data(), digest.size(), static_cast<const unsigned char*> (bytes.getData()), bytes.getSize(), nullptr, 0);
    return digest;
}
