// Preset identity and digests: the stable string IDs presets are known by
// ("factory:" + slug, "user:legacy:" + FNV-1a 64 hex) and the SHA-256 digests
// written for every file the preset code exchanges (packs, manifests).
//
// Plain C++ with no state and no file access, usable from any thread. Texts are
// UTF-8 bytes; every function returns a new value and allocates at most that
// result. Sha256 streams input of any size through one 64-byte block, so whole
// WAV files can be digested chunk by chunk without holding them in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tembra::preset
{
// User preset files carry "formatVersion" 1 or 2.
bool isReadableFormatVersion(int version) noexcept;

// Brightness, motion and CPU scores are integers 0..100.
int clampMetadataScore(int score) noexcept;

// FNV-1a 64 over the unsigned bytes.
std::uint64_t fnv1a64(std::string_view bytes) noexcept;

// ASCII letters and digits lowered; every run of other bytes (non-ASCII bytes
// included) becomes one "-" between words; never empty ("preset").
std::string makeStableSlug(std::string_view bytes);

// "factory:" + makeStableSlug(name).
std::string makeFactoryPresetId(std::string_view name);

// "user:legacy:" + the 16 lower-case hex digits of fnv1a64(bytes). The preset
// manager passes the preset file's full path with "\" turned into "/".
std::string makeLegacyUserPresetId(std::string_view bytes);

// Exactly 64 characters, each 0-9, a-f or A-F.
bool isSha256Hex(std::string_view text) noexcept;

// SHA-256 (FIPS 180-4) fed in pieces of any size.
class Sha256
{
public:
    Sha256() noexcept;

    void update(const void* data, std::size_t size) noexcept;
    void update(std::string_view bytes) noexcept { update(bytes.data(), bytes.size()); }

    // Pads, completes the last block and returns the digest. The object is
    // spent afterwards; reset() starts a new digest.
    std::array<std::uint8_t, 32> finish() noexcept;
    // The digest as 64 lower-case hex digits (the one allocation).
    std::string finishHex();

    void reset() noexcept;

private:
    void compress(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state {};
    std::array<std::uint8_t, 64> block {};
    std::size_t blockSize = 0;
    std::uint64_t totalBytes = 0;
};

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

// True when `expected` is a digest text (isSha256Hex) equal to the digest of
// the bytes ignoring letter case. A malformed text is refused without hashing.
bool sha256Matches(std::string_view bytes, std::string_view expected);

// Lower-case hex of 32 digest bytes.
std::string digestToHex(const std::array<std::uint8_t, 32>& digest);
} // namespace tembra::preset
