// Vector table core: the stateless table reader of synthesis core 1. It
// picks its own mip level from the frequency, applies both phase warps and
// reads the bank's frame pair. Self phase distortion reads the oscillator's
// output tap ring (VectorSelfPD) when one is given.
#pragma once

#include "engine/oscillators/OscWarpMode.h"

namespace tembra
{
class WavetableBank;

// The last one or two outputs of an oscillator (two at 4x oversampling).
struct VectorSelfPD
{
    float slots[2] {0.0f, 0.0f};
    int index = 0;  // next slot to write, which also holds the oldest sample
    int length = 1; // 1 or 2

    void write(float value) noexcept
    {
        slots[index] = !(value == value) || value > 1.0e30f || value < -1.0e30f
            ? 0.0f
            : (value > 8.0f ? 8.0f : (value < -8.0f ? -8.0f : value));
        index = (index + 1) % length;
    }
    float oldest() const noexcept { return slots[index]; }
};

class VectorTableCore
{
public:
    // [audio] One table sample; 0 for a bank that carries sample data.
    float process(const WavetableBank& bank, double sampleRate, double frequency, double phase, float position,
                  double phaseModulation, OscWarpMode warpMode, float warpAmount, OscWarpMode warp2Mode,
                  float warp2Amount, const VectorSelfPD* selfPd) const noexcept;

    // [audio] n samples of process at one position (warp 2 off) as the
    // oscillator renders them: after each, the output tap (when given) takes
    // the sample, wrapped is set when the phase passes 1, and the phase
    // advances by frequency / sampleRate clamped to [0, 0.49].
    void render(const WavetableBank& bank, double sampleRate, double frequency, double& phase, bool& wrapped,
                float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                VectorSelfPD* selfPd, float* out, int n) const noexcept;

    // [any] The core's phase warp; the same law as Oscillator::warpPhase.
    static double warp(double phase, OscWarpMode mode, float amount) noexcept;
};
} // namespace tembra
