// Byte-wise ASCII case folding shared by the preset rules: only A-Z change,
// every other byte (UTF-8 sequences included) is compared as it is, so no
// locale ever decides whether two IDs, paths or names match.
#pragma once

#include <string>
#include <string_view>

namespace tembra::preset
{
constexpr char lowerAsciiChar(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerAscii(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered)
        c = lowerAsciiChar(c);
    return lowered;
}
} // namespace tembra::preset
