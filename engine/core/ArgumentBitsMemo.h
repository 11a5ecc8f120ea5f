// Results of a pure function kept with the bits of its arguments.
//
// Voices that retune alike (a chord struck at once under an automated
// cutoff) ask for the same powers, logarithms and coefficients at every
// control block; the first works a result out and keeps it, the others take
// it. The same argument bits give the same result bits, so a hit changes no
// sample. Direct-mapped: a slot holds the last result whose key hashed to
// it; a key that misses is worked out as without the memo. Fixed size,
// nothing allocates.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tembra
{
template <typename Result, int IndexBits = 8>
class ArgumentBitsMemo
{
public:
    // Up to two 64-bit words of argument bits.
    struct Key
    {
        std::uint64_t first = 0, second = 0;
        bool operator==(const Key&) const = default;
    };

    static Key keyOf(double argument) noexcept { return { std::bit_cast<std::uint64_t>(argument), 0 }; }

    // [audio] The result kept for key, or nullptr.
    const Result* find(const Key& key) const noexcept
    {
        const Slot& s = slots[indexOf(key)];
        return s.valid && s.key == key ? &s.result : nullptr;
    }

    // [audio] Keeps result for key (in place of whatever shared its slot).
    void keep(const Key& key, const Result& result) noexcept
    {
        Slot& s = slots[indexOf(key)];
        s.key = key;
        s.result = result;
        s.valid = true;
    }

    // [audio] result = compute() for key, taken from the memo where kept.
    template <typename Compute>
    Result operator()(const Key& key, Compute&& compute) noexcept
    {
        if (const Result* kept = find(key))
        {
            ++hits;
            return *kept;
        }
        const Result result = compute();
        keep(key, result);
        return result;
    }

    void clear() noexcept
    {
        for (Slot& s : slots)
            s.valid = false;
    }

    // [any] Results taken from the memo instead of worked out.
    std::uint64_t hitCount() const noexcept { return hits; }

private:
    static constexpr std::size_t slotCount = std::size_t { 1 } << IndexBits;

    static std::size_t indexOf(const Key& key) noexcept
    {
        const std::uint64_t mixed = (key.first ^ (key.second * 0xff51afd7ed558ccdull)) * 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(mixed >> (64 - IndexBits));
    }

    struct Slot
    {
        Key key;
        Result result {};
        bool valid = false;
    };
    std::array<Slot, slotCount> slots {};
    std::uint64_t hits = 0;
};
} // namespace tembra
