// Product identity shared by the engine, the plug-in and the tools.
#pragma once

namespace tembra
{
inline constexpr const char* productName = "Tembra3";
inline constexpr const char* vendorName = "Quillmere";
inline constexpr const char* productVersion = "1.0.106";

// Returns productVersion; lives in a .cpp so the engine library is never empty.
const char* engineVersionString() noexcept;
} // namespace tembra
