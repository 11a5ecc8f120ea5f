// Descriptions of the five filter circuits (FilterModel 7 to 11) as the editor
// and the parameter layout show them: the circuit's name, the labels of its
// two detail controls and their default positions as fractions of travel.
// Constant data; safe to read from any thread.
#pragma once

#include <array>

namespace tembra
{
struct FilterCircuitTraits
{
    const char* name;
    const char* detail1Label;
    const char* detail2Label;
    float detail1Default; // 0..1
    float detail2Default; // 0..1
};

inline constexpr int filterCircuitCount = 5;
inline constexpr int firstFilterCircuitModel = 7; // FilterModel of record 0

// "Palisade", "Contour", "Cinder", "Compass", "Prism", in model order.
extern const std::array<FilterCircuitTraits, filterCircuitCount> filterCircuitTraits;
} // namespace tembra
