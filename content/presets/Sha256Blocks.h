// SHA-256 of a byte block as 64 lower-case hexadecimal digits, the same text
// as juce::SHA256(...).toHexString(). Uses the processor's SHA instructions
// when it has them (content checks hash tens of megabytes at start-up), the
// plain rounds of Sha256 (PresetIdentityHelpers.h) otherwise.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tembra::preset
{
enum class Sha256Path
{
    automatic, // the SHA instructions when present
    portable,  // the plain rounds (tests)
};

std::array<std::uint8_t, 32> sha256Digest(const void* data, std::size_t size, Sha256Path path = Sha256Path::automatic);
juce::String sha256DigestHex(const void* data, std::size_t size, Sha256Path path = Sha256Path::automatic);
} // namespace tembra::preset
