// The partial structure of engine 13 over a block by rotating runs: while
// the controls are settled, the drift is off and nothing warps the phase,
// the increment and the partial ratios hold over the block, so each
// partial's sine is turned by its step's rotation (PartialRotation.h) from
// run to run instead of read from the table every sample. The runs stay
// within the table's own interpolation error of the sample loop; the frame
// around them (drift count, table position, DC block, declick, phase) takes
// the sample loop's steps in its order.
#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/sources/StructureRotation.h"

#include <bit>

namespace tembra
{
using namespace partialLaw;

namespace
{
// The rotations for step b over the ratio table's partials; a new build
// ends the rotation. False where a rotation is not finite.
bool updateStructureRotations(OvertoneState& o, StructureRotation& rotation, double b, int count) noexcept
{
    const int padded = std::min((count + 7) / 8 * 8, maxPartials);
    if (rotation.rotationCount >= padded && rotation.generation == o.ratios.generation()
        && std::bit_cast<std::uint64_t>(b) == std::bit_cast<std::uint64_t>(rotation.step))
        return rotation.finite;
    o.structureRotating = false;
    rotation.step = b;
    rotation.generation = o.ratios.generation();
    rotation.rotationCount = padded;
    rotation.finite = stepRotations(o.ratios.bases(), b, padded, rotation.cosines.data(), rotation.sines.data());
    return rotation.finite;
}
} // namespace

bool Oscillator::renderPartialStructure(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                        float* out, int n) noexcept
{
    (void) warpAmount;
    if (overtone_ == nullptr || n <= 0 || !stored_.partialStructureEnabled || !controlsSettled_ || driftNow_ > 0.0f
        || warpMode != OscWarpMode::off || !std::isfinite(phaseModulation))
        return false;
    OvertoneState& o = *overtone_;
    const float* c = stored_.partialStructure.data();
    if (c[ratioFm] != 0.0f || c[windowFm] != 0.0f)
        return false; // the ratios move with the modulator: the sample loop
    const double inc = increment_;
    const auto [b, modHzNow, spread, count] = structurePitch(c, noteNumber_, clampTo(inc, 1.0e-10, 0.49), sampleRate_);
    o.ratios.update(c, false);
    StructureRotation& rotation = structureRotation(o);
    if (!updateStructureRotations(o, rotation, b, count))
        return false;
    // The read offset of the block's first sample holds over the block.
    const double delta = std::remainder(wrapPhase(phase_ + phaseModulation) - phase_, 1.0);
    if (!std::isfinite(delta))
        return false;
    // The rotation continues the last run while its steps, count and read
    // offset hold; it starts again from the table now and then.
    const bool start = !o.structureRotating || count != rotation.count
        || std::bit_cast<std::uint64_t>(delta) != std::bit_cast<std::uint64_t>(rotation.delta)
        || rotation.samples >= 4096;
    if (start)
    {
        rotation.count = count;
        rotation.delta = delta;
        rotation.samples = 0;
    }
    o.structureRotating = true;
    rotation.samples += n;
    const float gain = structureOutputGain(o, c);
    const double modulatorStep = std::min(modHzNow, 0.49 * sampleRate_) / sampleRate_;
    const double seconds = 1.0 / sampleRate_;
    double mids[maxRotationRun], sides[maxRotationRun];
    float side = 0.0f;
    for (int done = 0; done < n;)
    {
        // A run up to the next refresh, which the sample loop makes at its first sample.
        const double B = modulatorWave(roundedControl(c[modWave]), wrapPhase(o.structureModPhase), 0.0);
        const RatioFrame frame {c, B, spread, false};
        o.ratios.begin(frame);
        if (o.countdown-- <= 0)
            refreshStructure(o, frame, b, count);
        const int m = std::min({n - done, o.countdown + 1, maxRotationRun});
        o.countdown -= m - 1;
        const RotationRun run {o.ratios.bases(),        rotation.cosines.data(), rotation.sines.data(),
                               o.amplitudes.data(),     o.midGains.data(),       o.sideGains.data(),
                               o.phases.data(),         rotation.waveSines.data(), rotation.waveCosines.data(),
                               b,                       delta,                   count,
                               start && done == 0};
        rotatePartials(run, m, mids, sides);
        for (int k = 0; k < m; ++k)
        {
            out[done + k] = static_cast<float>(mids[k]) * o.normalisation * gain;
            o.structureModPhase = frac(o.structureModPhase + modulatorStep);
            o.time += seconds;
        }
        side = static_cast<float>(sides[m - 1]) * o.normalisation * gain;
        done += m;
    }
    // The model frame's steps around the source, sample by sample.
    const float target = clampUnit(position, 0.0f);
    const bool positionHeld = std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
        == std::bit_cast<std::uint32_t>(positionNow_);
    for (int k = 0; k < n; ++k)
    {
        countDriftSamples(1);
        if (!positionHeld)
            positionNow_ += smooth15ms_ * (target - positionNow_);
        out[k] = declick(dcBlock(out[k]));
        advancePhase(inc);
    }
    secondOutput = side;
    return true;
}
} // namespace tembra
