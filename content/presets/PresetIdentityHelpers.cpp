/*
 * Builds preset ID strings and SHA-256 digests from raw bytes. The ID functions reduce their input
 * either to a slug or to a 64-bit hash and put a fixed prefix before it. The digest functions
 * drive one Sha256 object: update collects input into 64-byte blocks, compress folds each full
 * block into the running state, and finish pads the rest and reads the digest out. Calls must keep
 * that order, with a reset before an object is used for another digest. Hex output is lower case,
 * while the checks on digest text accept either case.
 */
#include "content/presets/PresetIdentityHelpers.h"

#include "content/presets/AsciiText.h"

#include <algorithm>
#include <cstring>

namespace tembra::preset
{
namespace
{
// Indexed by a value 0..15. sha256Matches lowers the expected text before comparing, so these
// letters must stay lower case.
constexpr char hexDigits[] = "0123456789abcdef";

constexpr std::array<std::uint32_t, 64> roundConstants {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

constexpr std::array<std::uint32_t, 8> initialState {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

// n must lie in 1..31, since a shift by 32 is undefined; the calls here use 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// Fixed ASCII ranges keep slugs, and so the IDs made from them, independent of the process locale.
constexpr bool isAsciiAlnum(unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isHexChar(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

bool isReadableFormatVersion(int version) noexcept { return version == 1 || version == 2; }

int clampMetadataScore(int score) noexcept { return score < 0 ? 0 : (score > 100 ? 100 : score); }

std::uint64_t fnv1a64(std::string_view bytes) noexcept
{
    // Empty input returns this start value unchanged.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes)
    {
        // The cast matters where char is signed: byte 0xC3 would otherwise sign-extend and flip
        // the upper 56 bits as well. The XOR has to come before the multiplication, or the result
        // is a different hash and existing legacy IDs no longer match.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// "Warm Pad (2)!" becomes "warm-pad-2": the space and bracket between "Pad" and "2" give one
// hyphen, and the one left at the end is removed. Different names can share a slug, as "Lead" and
// "Lead+" do.
std::string makeStableSlug(std::string_view bytes)
{
    std::string slug;
    bool lastWasHyphen = false;
    for (const char c : bytes)
    {
        if (isAsciiAlnum(static_cast<unsigned char>(c)))
        {
            slug.push_back(lowerAsciiChar(c));
            lastWasHyphen = false;
        }
        else
        {
            // An empty slug takes no hyphen, so leading separators vanish.
            if (! slug.empty() && ! lastWasHyphen)
                slug.push_back('-');
            lastWasHyphen = true;
        }
    }
    if (! slug.empty() && slug.back() == '-')
        slug.pop_back();
    if (slug.empty())
        slug = "preset";
    return slug;
}

std::string makeFactoryPresetId(std::string_view name) { return "factory:" + makeStableSlug(name); }

std::string makeLegacyUserPresetId(std::string_view bytes)
{
    constexpr std::string_view prefix = "user:legacy:";
    std::string id(prefix.size() + 16, '0');
    std::memcpy(id.data(), prefix.data(), prefix.size());
    std::uint64_t hash = fnv1a64(bytes);
    // Fills the last 16 characters from the end, lowest four bits first. Leading zero digits are
    // kept, so the ID is 28 characters long for every hash.
    for (std::size_t i = 0; i < 16; ++i)
    {
        id[id.size() - 1 - i] = hexDigits[hash & 0xfu];
        hash >>= 4;
    }
    return id;
}

bool isSha256Hex(std::string_view text) noexcept
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (! isHexChar(c))
            return false;
    return true;
}

Sha256::Sha256() noexcept { reset(); }

void Sha256::reset() noexcept
{
    state = initialState;
    blockSize = 0;
    totalBytes = 0;
}

// Reads exactly 64 bytes from data. The words are put together byte by byte, high byte first, so
// the input needs no alignment and the result does not depend on the machine's byte order.
void Sha256::compress(const std::uint8_t* data) noexcept
{
    std::array<std::uint32_t, 64> w;
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = (std::uint32_t { data[4 * i] } << 24) | (std::uint32_t { data[4 * i + 1] } << 16)
             | (std::uint32_t { data[4 * i + 2] } << 8) | std::uint32_t { data[4 * i + 3] };
    // Stretches the 16 input words to 64, one for each round. The sums here and in the rounds rely
    // on unsigned wrap-around at 32 bits.
    for (std::size_t i = 16; i < 64; ++i)
    {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (std::size_t i = 0; i < 64; ++i)
    {
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g))
                               + roundConstants[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The rounds worked on copies; adding them to the old state chains this block to the ones
    // before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::update(const void* data, std::size_t size) noexcept
{
    // Also lets an empty string_view with a null pointer through without reaching memcpy.
    if (size == 0)
        return;
    auto* bytes = static_cast<const std::uint8_t*>(data);
    totalBytes += size;

    // Top up a partly filled block first, then compress whole blocks straight
    // from the input: the same result as feeding byte by byte, without the copy.
    if (blockSize > 0)
    {
        // With 60 bytes waiting and 10 arriving, take is 4: the block fills up and is compressed,
        // and the other 6 are kept below.
        const std::size_t take = std::min(size, block.size() - blockSize);
        std::memcpy(block.data() + blockSize, bytes, take);
        blockSize += take;
        bytes += take;
        size -= take;
        if (blockSize < block.size())
            return;
        compress(block.data());
        blockSize = 0;
    }
    for (; size >= block.size(); bytes += block.size(), size -= block.size())
        compress(bytes);
    // Fewer than 64 bytes are left here, so blockSize is below 64 after every update. finish
    // relies on this for room to add its marker byte.
    if (size > 0)
    {
        std::memcpy(block.data(), bytes, size);
        blockSize = size;
    }
}

std::array<std::uint8_t, 32> Sha256::finish() noexcept
{
    const std::uint64_t bitLength = totalBytes * 8u;
    block[blockSize++] = 0x80;
    // The bit length occupies bytes 56 to 63. With 55 bytes waiting the marker makes 56 and
    // everything fits in one block; with 56 it makes 57, so this block is zero-filled and
    // compressed and the length goes into another.
    if (blockSize > 56)
    {
        std::memset(block.data() + blockSize, 0, block.size() - blockSize);
        compress(block.data());
        blockSize = 0;
    }
    std::memset(block.data() + blockSize, 0, 56 - blockSize);
    // The length is stored high byte first, like the words compress reads.
    for (std::size_t i = 0; i < 8; ++i)
        block[56 + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
    compress(block.data());
    blockSize = 0;

    std::array<std::uint8_t, 32> digest;
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
    return digest;
}

std::string Sha256::finishHex() { return digestToHex(finish()); }

std::string digestToHex(const std::array<std::uint8_t, 32>& digest)
{
    std::string hex(64, '0');
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        hex[2 * i] = hexDigits[digest[i] >> 4];
        hex[2 * i + 1] = hexDigits[digest[i] & 0xfu];
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finishHex();
}

bool sha256Matches(std::string_view bytes, std::string_view expected)
{
    // Guarantees 64 characters, so the indices below, up to 63, stay in range.
    if (! isSha256Hex(expected))
        return false;
    Sha256 hasher;
    hasher.update(bytes);
    const auto digest = hasher.finish();
    // Compares two hex digits per digest byte in place, without building a hex string.
    for (std::size_t i = 0; i < digest.size(); ++i)
        if (lowerAsciiChar(expected[2 * i]) != hexDigits[digest[i] >> 4]
            || lowerAsciiChar(expected[2 * i + 1]) != hexDigits[digest[i] & 0xfu])
            return false;
    return true;
}
} // namespace tembra::preset
