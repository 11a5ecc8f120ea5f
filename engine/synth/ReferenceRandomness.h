// Repeatable per-note randomness of the synth engine.
//
// Patches that select the "Vector sequence" generators draw their note-random
// pair, the start phases of the oscillators' unison copies and the noise
// random value from fixed MT19937-64 sequences seeded with 5489, which move
// by a fixed stride per note. The same notes therefore always get the same
// values, independent of the block size. Reference voices (notes that ring on
// for a set release time after their note off) decide how many values each
// overlapping voice skips, the same way on every run.
//
// Audio thread only; the generators are plain members, nothing allocates.
#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace tembra
{
// [any] A raw 64-bit output as a value in [0, 1).
inline float unitFromRandom(std::uint64_t x) noexcept
{
    const auto v = static_cast<float>(static_cast<double>(x) * 0x1p-64);
    return v < 1.0f ? v : 0x1.fffffep-1f;
}

// The note-random sequence: two values per note, then stride - 2 skipped.
struct VectorNoteRandom
{
    static constexpr std::uint64_t seed = 5489u;

    std::mt19937_64 generator { seed };
    std::int32_t start = 321;
    std::int32_t stride = 407;

    void reseed() noexcept
    {
        generator.seed(seed);
        generator.discard(static_cast<unsigned long long>(start > 0 ? start : 0));
    }

    std::array<float, 2> next() noexcept
    {
        const std::uint64_t a = generator();
        const std::uint64_t b = generator();
        if (stride > 2)
            generator.discard(static_cast<unsigned long long>(stride - 2));
        return { unitFromRandom(a), unitFromRandom(b) };
    }

    void skip(long long n) noexcept
    {
        if (n > 0)
            generator.discard(static_cast<unsigned long long>(n));
    }
};

// The phase sequences: first-draw sequence A and extra sequence B.
struct VectorPhaseRandom
{
    static constexpr int oscillators = 4;
    static constexpr int unison = 16;
    static constexpr int maxOffset = 4096;
    using Table = std::array<std::array<float, unison>, oscillators>;

    std::mt19937_64 a { VectorNoteRandom::seed };
    std::mt19937_64 b { VectorNoteRandom::seed };
    std::int32_t aStart = 320;
    std::int32_t bStart = 403;
    std::int32_t stride = 407;

    void reset() noexcept
    {
        a.seed(VectorNoteRandom::seed);
        a.discard(static_cast<unsigned long long>(aStart > 0 ? aStart : 0));
        b.seed(VectorNoteRandom::seed);
        b.discard(static_cast<unsigned long long>(bStart > 0 ? bStart : 0));
    }

    // The value `offset` places ahead in A; A does not move.
    float peekA(int offset) const noexcept
    {
        std::mt19937_64 copy = a;
        if (offset > 0)
            copy.discard(static_cast<unsigned long long>(offset > maxOffset ? maxOffset : offset));
        return unitFromRandom(copy());
    }

    // One note's 64 start values; OSC 2..4 read B `offsets` further on.
    void nextAll(const std::array<std::int32_t, 3>& offsets, Table& out) noexcept
    {
        const float x = unitFromRandom(a());
        for (int i = 0; i < oscillators; ++i)
        {
            std::mt19937_64 copy = b;
            if (i >= 1)
            {
                const int skip = offsets[static_cast<std::size_t>(i - 1)];
                if (skip > 0)
                    copy.discard(static_cast<unsigned long long>(skip > maxOffset ? maxOffset : skip));
            }
            auto& row = out[static_cast<std::size_t>(i)];
            row[0] = x;
            for (int j = 1; j < unison; ++j)
                row[static_cast<std::size_t>(j)] = unitFromRandom(copy());
        }
        if (stride > 1)
            a.discard(static_cast<unsigned long long>(stride - 1));
        if (stride > 0)
            b.discard(static_cast<unsigned long long>(stride));
    }

    void skip(long long n) noexcept
    {
        if (n > 0)
        {
            a.discard(static_cast<unsigned long long>(n));
            b.discard(static_cast<unsigned long long>(n));
        }
    }
};

// Notes that count as sounding for the randomness, with their release end.
struct VectorRandomVoiceActivity
{
    struct Record
    {
        std::uint8_t active = 0;
        std::uint8_t keyHeld = 0;
        std::int32_t note = 0;
        std::int32_t channel = 1;
        std::uint64_t releaseEnd = 0;
        std::uint64_t order = 0;
    };

    std::array<Record, 64> records {};

    void clear() noexcept { records.fill(Record {}); }

    // Clears the finished records; returns how many are still active.
    int active(std::uint64_t now) noexcept
    {
        int n = 0;
        for (auto& r : records)
        {
            if (r.active != 0 && r.keyHeld == 0 && r.releaseEnd <= now)
                r = Record {};
            n += r.active != 0 ? 1 : 0;
        }
        return n;
    }
};

} // namespace tembra
