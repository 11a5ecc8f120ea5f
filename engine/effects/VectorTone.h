// Vector tone (FX type 47): a stereo filter with fourteen modes, one kernel
// pair per mode family: ladder (1 to 4 poles), state-variable low/high/band
// (12 or 24 dB), the two circuit filters, the comb bank and the vowel filter.
// set() at control rate picks and sets the mode's pair; entering the comb or
// vowel mode starts that pair from silence.
#pragma once

#include "engine/effects/VectorCombBank.h"
#include "engine/effects/VectorVowelFilter.h"
#include "engine/filters/VectorCircuitFilter.h"
#include "engine/filters/VectorLadderFilter.h"
#include "engine/filters/VectorStateFilter.h"

#include <array>
#include <cstddef>

namespace tembra
{
class VectorTone
{
public:
    static constexpr int modeCount = 14;
    static constexpr int combMode = 12;
    static constexpr int vowelMode = 13;

    // [message] Prepares every kernel (the comb lines are allocated here), then reset.
    void prepare(double sampleRate);
    // [audio] Clears every kernel's audio state; settings and memory stay.
    void reset() noexcept;
    // [audio] Mapped controls and the mode (clamped 0..13).
    void set(const std::array<float, 32>& controls, int mode) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // Inspection (tests).
    int mode() const noexcept { return current; }
    float driveGain() const noexcept { return drive; }
    const VectorCombBank& comb(int channel) const noexcept { return combs[static_cast<std::size_t>(channel & 1)]; }
    const VectorVowelFilter& vowel(int channel) const noexcept { return vowels[static_cast<std::size_t>(channel & 1)]; }
    std::size_t memoryBytes() const noexcept { return combs[0].memoryBytes() + combs[1].memoryBytes(); }

private:
    std::array<VectorStateFilter, 2> state;
    std::array<VectorLadderFilter, 2> ladder;
    std::array<VectorCircuitFilter, 2> circuit;
    std::array<VectorCombBank, 2> combs;
    std::array<VectorVowelFilter, 2> vowels;
    int current = 0;
    float drive = 1.0f;
};
} // namespace tembra
