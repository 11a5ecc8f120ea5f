// Enum classes that name the numbers a sound or a parameter stores. The
// stored field keeps its integer type; it compares with a name directly
// (type == FxKind::impulse, mode >= FxInsertMode::softDrive) and
// storedCode(name) gives the number (case labels, arithmetic). An enum opts
// in by specialising namesStoredCodes.
#pragma once

#include <compare>
#include <type_traits>

namespace tembra
{
template <typename E>
inline constexpr bool namesStoredCodes = false;

template <typename E>
    requires namesStoredCodes<E>
constexpr std::underlying_type_t<E> storedCode(E name) noexcept
{
    return static_cast<std::underlying_type_t<E>>(name);
}

template <typename E>
    requires namesStoredCodes<E>
constexpr bool operator==(std::underlying_type_t<E> code, E name) noexcept
{
    return code == storedCode(name);
}

template <typename E>
    requires namesStoredCodes<E>
constexpr auto operator<=>(std::underlying_type_t<E> code, E name) noexcept
{
    return code <=> storedCode(name);
}
} // namespace tembra
