// The nineteen controls of an exciter (P1 to P19): label, range, default and
// host step. The exciter clamps its values with it, the exciter panel shows
// its labels and the parameter layout declares one host parameter per row.
// Constant data; safe to read from any thread.
#pragma once

#include <array>

namespace tembra
{
struct ExcitationControlSpec
{
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
};

inline constexpr int excitationControlCount = 19;

// Row k - 1 describes control Pk.
extern const std::array<ExcitationControlSpec, excitationControlCount> excitationControls;
} // namespace tembra
