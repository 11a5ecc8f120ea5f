// One cycle of an oscillator as the HOME surface pictures read it: the
// 256-point preview (two cycles) for engines other than a plain wavetable
// or an overridden preview, otherwise table 6 (at most 64 partials) of the
// bank blended between the two frames around the position.
#pragma once

#include <array>

namespace tembra
{
class WavetableBank;
}

namespace tembra::ui::dreamwave
{
constexpr int bandLimitedTable = 6;

struct OscillatorCycle
{
    int engineKind = 0;            // 0 a plain wavetable
    bool previewOverride = false;
    const std::array<float, 256>* preview = nullptr;
    const WavetableBank* bank = nullptr; // the factory bank stands in for a missing one
    float position = 0.0f;               // 0..1 between the frames
};

// The sample at a phase (wrapped into 0..1).
float cycleSample(const OscillatorCycle& oscillator, float phase);

// 256 samples at phases l / 256.
std::array<float, 256> cycleSamples(const OscillatorCycle& oscillator);
} // namespace tembra::ui::dreamwave
