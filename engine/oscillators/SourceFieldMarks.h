// SourceFieldMarks: a set of the 32-bit fields (float or integer) of an
// OscillatorSourceParameters record, by byte offset. The voice marks the
// fields its additional routes write, so that oscillator copies compare and
// take only those instead of the whole record every control block.
//
// Marked fields compare as their type does (floats with ==: a NaN never
// equals, -0 equals +0), exactly as the record's own operator== would.
#pragma once

#include "engine/oscillators/OscillatorSourceParameters.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tembra
{
struct SourceFieldMarks
{
    static constexpr std::size_t fieldCount = sizeof(OscillatorSourceParameters) / 4;
    static constexpr std::size_t maskCount = (fieldCount + 63) / 64;

    std::array<std::uint64_t, maskCount> marked {};
    std::array<std::uint64_t, maskCount> floats {};

    bool any() const noexcept
    {
        for (auto m : marked)
            if (m != 0)
                return true;
        return false;
    }

    void clear() noexcept
    {
        marked = {};
        floats = {};
    }

    // Marks the field at `offset` bytes into the record; false when the
    // offset is not that of a 32-bit field inside it.
    bool mark(std::size_t offset, bool isFloat) noexcept
    {
        if (offset % 4 != 0 || offset / 4 >= fieldCount)
            return false;
        const std::size_t field = offset / 4;
        const std::uint64_t bit = std::uint64_t {1} << (field % 64);
        marked[field / 64] |= bit;
        if (isFloat)
            floats[field / 64] |= bit;
        else
            floats[field / 64] &= ~bit;
        return true;
    }

    // Marks the field `pointer` points to when it lies inside `record`.
    template <class Field>
    bool markIn(const OscillatorSourceParameters& record, const Field* pointer) noexcept
    {
        static_assert(sizeof(Field) == 4);
        const auto base = reinterpret_cast<std::uintptr_t>(&record);
        const auto at = reinterpret_cast<std::uintptr_t>(pointer);
        if (pointer == nullptr || at < base || at >= base + sizeof(OscillatorSourceParameters))
            return false;
        return mark(at - base, std::is_same_v<Field, float>);
    }

    void add(const SourceFieldMarks& other) noexcept
    {
        for (std::size_t i = 0; i < maskCount; ++i)
        {
            floats[i] = (floats[i] & ~other.marked[i]) | other.floats[i];
            marked[i] |= other.marked[i];
        }
    }

    // The marks of this set that `other` lacks.
    SourceFieldMarks without(const SourceFieldMarks& other) const noexcept
    {
        SourceFieldMarks result;
        for (std::size_t i = 0; i < maskCount; ++i)
        {
            result.marked[i] = marked[i] & ~other.marked[i];
            result.floats[i] = floats[i] & result.marked[i];
        }
        return result;
    }

    // This set less the fields in bytes [offset, offset + size).
    SourceFieldMarks withoutBytes(std::size_t offset, std::size_t size) const noexcept
    {
        SourceFieldMarks range;
        for (std::size_t at = offset; at < offset + size; at += 4)
            range.mark(at, false);
        return without(range);
    }

    // Every marked field of `a` equals the same field of `b`.
    bool same(const OscillatorSourceParameters& a, const OscillatorSourceParameters& b) const noexcept
    {
        const auto* x = reinterpret_cast<const unsigned char*>(&a);
        const auto* y = reinterpret_cast<const unsigned char*>(&b);
        for (std::size_t i = 0; i < maskCount; ++i)
            for (std::uint64_t m = marked[i]; m != 0; m &= m - 1)
            {
                const std::size_t offset = (i * 64 + static_cast<std::size_t>(std::countr_zero(m))) * 4;
                if ((floats[i] >> std::countr_zero(m)) & 1u)
                {
                    float u, v;
                    std::memcpy(&u, x + offset, 4);
                    std::memcpy(&v, y + offset, 4);
                    if (!(u == v))
                        return false;
                }
                else if (std::memcmp(x + offset, y + offset, 4) != 0)
                    return false;
            }
        return true;
    }

    // Copies the marked fields of `from` into `to`.
    void copy(const OscillatorSourceParameters& from, OscillatorSourceParameters& to) const noexcept
    {
        const auto* x = reinterpret_cast<const unsigned char*>(&from);
        auto* y = reinterpret_cast<unsigned char*>(&to);
        for (std::size_t i = 0; i < maskCount; ++i)
            for (std::uint64_t m = marked[i]; m != 0; m &= m - 1)
            {
                const std::size_t offset = (i * 64 + static_cast<std::size_t>(std::countr_zero(m))) * 4;
                std::memcpy(y + offset, x + offset, 4);
            }
    }
};
} // namespace tembra
