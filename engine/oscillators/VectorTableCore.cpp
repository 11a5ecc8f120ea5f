// Vector table core: level, warps and the frame-pair read.
#include "engine/oscillators/VectorTableCore.h"

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/VectorTableLanes.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Renders single table samples and whole blocks from a WavetableBank without state of its own:
// phase, wrap flag and output tap belong to the caller. Both entry points pick a mip level from
// the frequency and a frame pair from the position, then pass phases to vectorStep, which applies
// the warps and ends in readPair. The block form also advances the phase and writes the tap,
// whereas the single-sample form only reads it. Unwarped blocks may be read in lanes; warped ones
// go sample by sample, since a warp can depend on earlier outputs.
float readPair(const WavetableBank& bank, const FrameSelection& s, double phase) noexcept
{
    const double x = phase * WavetableBank::tableSize;
    int i = static_cast<int>(x);
    i = std::clamp(i, 0, WavetableBank::tableSize - 1);
    const float t = static_cast<float>(x - i);
    const float* a = bank.table(s.lowerFrame, s.level);
    const float va = a[i] + (a[i + 1] - a[i]) * t;
    if (s.frameCount < 2)
        return va;
    const float* b = bank.table(s.upperFrame, s.level);
    const float vb = b[i] + (b[i + 1] - b[i]) * t;
    return va + (vb - va) * s.fraction;
}

// For a tiny negative x such as -1e-20 the subtraction rounds to exactly 1.0, so the result can
// reach 1; vectorStep and readPair both allow for that.
double frac(double x) noexcept { return x - std::floor(x); }

// One sample of process past its bank test, at the level and frames given.
[[gnu::always_inline]] inline float vectorStep(const WavetableBank& bank, const FrameSelection& s, double phase,
                                               double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                               OscWarpMode warp2Mode, float warp2Amount,
                                               const VectorSelfPD* selfPd) noexcept
{
    double r = phase + phaseModulation;
    r = std::isfinite(r) ? frac(r) : 0.0;

    const auto coreWarp = [&](double p, OscWarpMode mode, float amount) {
        if (mode == OscWarpMode::off)
            return p; // what the warp returns for off, without the call
        if (mode != OscWarpMode::selfPhaseDistortion)
            return VectorTableCore::warp(p, mode, amount);
        if (selfPd != nullptr)
        {
            // With a ring, an earlier output shifts the phase. The amount, held to 0..1, is
            // squared: 0.5 gives 0.6019104 * 0.25 = 0.1505 cycles for a tap value of 1.
            const float a = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
            return frac(p + 0.6019104 * a * a * selfPd->oldest());
        }
        // Without a ring the table is read at the unshifted phase and that value moves the phase.
        // The depth grows with the fourth power: 0.5 gives 8 * 0.0625 = 0.5 cycles, and negative
        // amounts give none.
        const float a = std::isfinite(amount) ? std::min(amount, 1.0f) : 0.0f;
        const double depth = a < 0.0f ? 0.0 : 8.0 * a * a * a * a;
        return frac(p + depth * readPair(bank, s, p));
    };
    // Warp 2 comes first and warp 1 acts on its result; swapping them can change the output when
    // both are on.
    if (warp2Mode != OscWarpMode::off)
        r = coreWarp(r, warp2Mode, warp2Amount);
    r = coreWarp(r, warpMode, warpAmount);
    // Written as a negated range test so that NaN is caught too. A 1.0 left by frac becomes 0
    // here.
    if (!(r >= 0.0 && r < 1.0))
        r = std::isfinite(r) ? frac(r) : 0.0;
    return readPair(bank, s, r);
}
} // namespace

double VectorTableCore::warp(double phase, OscWarpMode mode, float amount) noexcept
{
    return Oscillator::warpPhase(phase, mode, amount);
}

float VectorTableCore::process(const WavetableBank& bank, double sampleRate, double frequency, double phase,
                               float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                               OscWarpMode warp2Mode, float warp2Amount, const VectorSelfPD* selfPd) const noexcept
{
    if (bank.sample() != nullptr || bank.frameCount() < 1)
        return 0.0f;
    const int level = WavetableBank::chooseMipLevel(std::abs(frequency), sampleRate);
    const FrameSelection s = bank.selectFrames(level, position);
    return vectorStep(bank, s, phase, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount, selfPd);
}

void VectorTableCore::render(const WavetableBank& bank, double sampleRate, double frequency, double& phase,
                             bool& wrapped, float position, double phaseModulation, OscWarpMode warpMode,
                             float warpAmount, VectorSelfPD* selfPd, float* out, int n) const noexcept
{
    const double inc = oscillatorSteps::clampTo(frequency / sampleRate, 0.0, 0.49);
    double p = phase;
    bool w = wrapped;
    if (bank.sample() != nullptr || bank.frameCount() < 1)
    {
        // A silent bank still moves the phase and feeds zeros to the tap, so both are current when
        // a readable bank follows.
        for (int k = 0; k < n; ++k)
        {
            out[k] = 0.0f;
            if (selfPd != nullptr)
                selfPd->write(0.0f);
            const double sum = p + inc;
            // Each sample overwrites the flag, so after the call it tells about the last sample
            // only; n = 0 leaves it as it was.
            w = sum >= 1.0;
            p = oscillatorSteps::frac(sum);
        }
    }
    else
    {
        // Level and frames depend only on the frequency and position.
        const int level = WavetableBank::chooseMipLevel(std::abs(frequency), sampleRate);
        const FrameSelection s = bank.selectFrames(level, position);
        if (warpMode == OscWarpMode::off && n >= 4 && laneWidth() != LaneWidth::one)
        {
            // Unwarped, the reads wait on no output: the phases of a run
            // first, then its reads in lanes, then the tap in order.
            constexpr int run = 64;
            double phases[run];
            const float* a = bank.table(s.lowerFrame, s.level);
            const float* b = s.frameCount >= 2 ? bank.table(s.upperFrame, s.level) : nullptr;
            for (int done = 0; done < n; done += run)
            {
                const int m = std::min(run, n - done);
                for (int k = 0; k < m; ++k)
                {
                    phases[k] = p;
                    const double sum = p + inc;
                    w = sum >= 1.0;
                    p = oscillatorSteps::frac(sum);
                }
                float* y = out + done;
                const int inLanes = vectorTableLanes::readFour(a, b, s.fraction, phases, phaseModulation, y, m);
                // The lanes may stop early or leave up to three samples over; the scalar step
                // finishes them from the stored phases.
                for (int k = inLanes; k < m; ++k)
                    y[k] = vectorStep(bank, s, phases[k], phaseModulation, OscWarpMode::off, 0.0f, OscWarpMode::off,
                                      0.0f, selfPd);
                if (selfPd != nullptr)
                    for (int k = 0; k < m; ++k)
                        selfPd->write(y[k]);
            }
            phase = p;
            wrapped = w;
            return;
        }
        for (int k = 0; k < n; ++k)
        {
            // Read and tap write must alternate: with a ring of length 2, oldest() is the output
            // from two samples back, so a later read needs this sample's write.
            const float y =
                vectorStep(bank, s, p, phaseModulation, warpMode, warpAmount, OscWarpMode::off, 0.0f, selfPd);
            out[k] = y;
            if (selfPd != nullptr)
                selfPd->write(y);
            const double sum = p + inc;
            w = sum >= 1.0;
            p = oscillatorSteps::frac(sum);
        }
    }
    phase = p;
    wrapped = w;
}
} // namespace tembra
