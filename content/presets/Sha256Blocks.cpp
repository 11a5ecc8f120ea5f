/*
 * Computes SHA-256 digests, by x86 SHA instructions where the processor has them and by the
 * portable Sha256 class elsewhere. sha256Digest asks useShaInstructions for the path; the fast one
 * feeds the whole blocks straight from the caller's memory to compressSha, then a padded tail of
 * one or two blocks. The eight state words carry the result from one call to the next, so the
 * blocks must go in order. sha256DigestHex turns the same digest into text. The processor check
 * has to come before compressSha, which would stop the program with an illegal instruction on a
 * processor without the extension.
 */
#include "content/presets/Sha256Blocks.h"

#include "content/presets/PresetIdentityHelpers.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TEMBRA_SHA256_X86 1
#endif

namespace tembra::preset
{
namespace
{
#if TEMBRA_SHA256_X86
// Sixteen-byte alignment is required: the rounds fetch four constants at a time with
// _mm_load_si128, which faults on an unaligned address.
alignas(16) constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Asks CPUID for the three extensions that compressSha is compiled for. A processor that does not
// know one of the two leaves counts as having none.
bool hasShaInstructions() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    const bool sha = (b & (1u << 29)) != 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    return sha && ssse3 && sse41;
}

// The target attribute allows these instructions in this one function while the rest of the
// program is built for plain processors. The data may be unaligned, but must hold 64 bytes for
// each block.
__attribute__((target("sha,sse4.1,ssse3"))) void compressSha(std::uint32_t state[8], const std::uint8_t* data,
                                                                std::size_t blocks) noexcept
{
    // Reverses the bytes within each 32-bit word, since SHA-256 reads words high byte first: the
    // bytes 61 62 63 80 become 0x61626380.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The round instruction wants the state as ABEF and CDGH, not as ABCD and EFGH, so it is
    // regrouped once here and put back after the last block.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1); // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B); // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);    // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH

    for (; blocks > 0; --blocks, data += 64)
    {
        const __m128i abefSave = state0, cdghSave = state1;
        // A rolling window of the last 16 schedule words, four to a vector. Group g uses m[g % 4],
        // and later groups overwrite the words no longer needed.
        __m128i m[4] = {};
        // Sixteen groups of four rounds make the 64 rounds.
        for (int g = 0; g < 16; ++g)
        {
            __m128i& current = m[g % 4];
            if (g < 4)
                current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            __m128i message = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(roundConstants + 4 * g)));
            // Does two rounds with the two low words of the message. The result is the new ABEF
            // and the old ABEF now serves as CDGH, which is why the second call below swaps the
            // two arguments.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // Completes the words of the next group, so groups 4 to 15 find theirs ready. Group 15
            // has no successor.
            if (g >= 3 && g < 15)
            {
                __m128i& next = m[(g + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, m[(g + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
            // First half of the schedule for the group three ahead: g = 1 prepares group 4 and g =
            // 12 prepares group 15, the last.
            if (g >= 1 && g < 13)
                m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], current);
        }
        // Each block's result is added to the state from before it; this links the blocks.
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}
#endif

bool useShaInstructions(Sha256Path path) noexcept
{
#if TEMBRA_SHA256_X86
    // The processor is asked once per process, at the first call.
    static const bool sha = hasShaInstructions();
    return path == Sha256Path::automatic && sha;
#else
    (void) path;
    return false;
#endif
}
} // namespace

std::array<std::uint8_t, 32> sha256Digest(const void* data, std::size_t size, Sha256Path path)
{
    if (!useShaInstructions(path))
    {
        Sha256 portable;
        portable.update(data, size);
        return portable.finish();
    }
#if TEMBRA_SHA256_X86
    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t whole = size / 64;
    if (whole > 0)
        compressSha(state, bytes, whole);

    // The tail, the 0x80 mark and the bit length in one or two blocks.
    std::uint8_t last[128] = {};
    const std::size_t rest = size - whole * 64;
    // With no bytes left over, for example at size 0, memcpy is not called, so a null pointer does
    // not reach it.
    if (rest > 0)
        std::memcpy(last, bytes + whole * 64, rest);
    last[rest] = 0x80;
    // The mark and the length take 9 bytes, so 55 leftover bytes just fill one block and 56 need a
    // second.
    const std::size_t tailBlocks = rest < 56 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8u;
    // The length goes in high byte first at the end of the last block: 3 bytes are 24 bits, so the
    // final byte is 0x18 and the seven before it are 0.
    for (int i = 0; i < 8; ++i)
        last[tailBlocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    compressSha(state, last, tailBlocks);

    std::array<std::uint8_t, 32> digest{};
    // Words are written high byte first: a word 0x6a09e667 comes out as 6a 09 e6 67.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            digest[static_cast<std::size_t>(4 * i + k)] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * k));
    return digest;
#else
    return {};
#endif
}

juce::String sha256DigestHex(const void* data, std::size_t size, Sha256Path path)
{
    const auto digest = sha256Digest(data, size, path);
    // Group size 0 keeps spaces out of the text.
    return juce::String::toHexString(digest.data(), static_cast<int>(digest.size()), 0);
}
} // namespace tembra::preset
