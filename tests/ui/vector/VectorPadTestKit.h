// The size the vector pad tests lay the pad out at.
#pragma once

namespace tembra::test::vectorpad
{
inline constexpr int padWidth = 474;
inline constexpr int padHeight = 515;
} // namespace tembra::test::vectorpad
