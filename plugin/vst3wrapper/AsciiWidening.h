// The first bytes of an ASCII text widened to as many UTF-16 units, for the VST3
// wrapper's parameter names: hosts read every parameter's info several times
// while they create an instance, and a byte at a time was half of each answer.
// Whole blocks of 16, 8 or 4 bytes (a byte loop for fewer), the last block
// overlapping the one before and writing its units again, so nothing past
// `length` is read or written.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tembra
{
namespace asciiwidening_detail
{
template <int blockSize>
inline void widenBlocks(const unsigned char* bytes, int length, char16_t* units) noexcept
{
    for (int i = 0;;)
    {
#if defined(__SSE2__)
        const auto zero = _mm_setzero_si128();
        if constexpr (blockSize == 16)
        {
            const auto block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i + 8), _mm_unpackhi_epi8(block, zero));
        }
        else if constexpr (blockSize == 8)
        {
            const auto block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(block, zero));
        }
        else
        {
            std::int32_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero));
        }
#else
        unsigned char block[blockSize];
        char16_t wide[blockSize];
        std::memcpy(block, bytes + i, sizeof block);
        for (int k = 0; k < blockSize; ++k)
            wide[k] = static_cast<char16_t>(block[k]);
        std::memcpy(units + i, wide, sizeof wide);
#endif
        i += blockSize;
        if (i >= length)
            return;
        i = i < length - blockSize ? i : length - blockSize;
    }
}
} // namespace asciiwidening_detail

// units[i] = bytes[i] for i < length; nothing else is read or written.
inline void widenAscii(const unsigned char* bytes, int length, char16_t* units) noexcept
{
    if (length >= 16)
        asciiwidening_detail::widenBlocks<16>(bytes, length, units);
    else if (length >= 8)
        asciiwidening_detail::widenBlocks<8>(bytes, length, units);
    else if (length >= 4)
        asciiwidening_detail::widenBlocks<4>(bytes, length, units);
    else
        for (int i = 0; i < length; ++i)
            units[i] = static_cast<char16_t>(bytes[i]);
}
} // namespace tembra
