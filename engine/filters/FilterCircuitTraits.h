// Descriptions of the five filter circuits (FilterModel 7 to 11) as the editor
// and the parameter layout show them: the circuit's name, the labels and help
// texts of its two detail controls, their default positions as fractions of
// travel, and which extra circuit choice the circuit shows.
// Constant data; safe to read from any thread.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct FilterCircuitTraits
{
    const char* name;
    const char* detail1Label;
    const char* detail2Label;
    const char* detail1Help;
    const char* detail2Help;
    float detail1Default; // 0..1
    float detail2Default; // 0..1
    std::uint8_t showsBassStage; // the high-pass / bass stage choice (Palisade)
    std::uint8_t showsRevision;  // the circuit revision choice (Compass)
};

inline constexpr int filterCircuitCount = 5;
inline constexpr int firstFilterCircuitModel = 7; // FilterModel of record 0

// "Palisade", "Contour", "Cinder", "Compass", "Prism", in model order.
extern const std::array<FilterCircuitTraits, filterCircuitCount> filterCircuitTraits;
} // namespace tembra
