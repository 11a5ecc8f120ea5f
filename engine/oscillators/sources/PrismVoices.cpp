// One Prism copy in blocks while its controls have settled (drift, warps and
// the table position may move): the frame's steps of a run first (the
// drifted increments, then read phase and phase), then the engine's
// per-sample values in order (the table position's step and its frames, the
// 32-sample refresh, the cross modulation, the voices' phases and steps),
// then each of the three voices through the run with the shape fixed, then
// the low pass, the mix, the DC block and the declick in order. Each value comes from the expression architectureSource takes, so
// the run keeps the per-sample path's bits (SourceEngineChecksum.Prism*).
#include "engine/oscillators/sources/ArchitectureKernels.h"
#include "engine/oscillators/sources/PrismVoiceRun.h"
#include "engine/oscillators/sources/WideLanes.h"
#include "engine/oscillators/OscillatorWarps.h"

#include <algorithm>

namespace tembra
{
namespace
{
using prismVoices::RunValues;
constexpr int prismRun = prismVoices::run;
constexpr int prismVoiceCount = prismVoices::voices;
} // namespace

template <SourceShape Shape>
void Oscillator::prismVoiceMix(const void* run, const FramePair* pair, bool moving, double* mix, int from,
                               int m) noexcept
{
    using namespace architectureSteps;
    const auto& values = *static_cast<const RunValues*>(run);
    const double T = detailNow_[2];
    for (int v = 0; v < prismVoiceCount; ++v)
    {
        const double gain = v == 0 ? 0.52 : 0.24;
        const double* phases = values.phases[v];
        const double* steps = values.steps[v];
        for (int k = from; k < m; ++k)
        {
            const double fadeP = values.fades[k];
            const double e = frac(phases[k] + values.cross[k]);
            double y = 0.0;
            if (T < 1.0)
                y = (1.0 - T)
                    * static_cast<double>(architectureWaveInline(frac(e + 0.02 * fadeP * sine(e)),
                                                                 std::min(steps[k] * (1.0 + 0.13 * fadeP), 0.49),
                                                                 values.amounts[k], Shape));
            if (moving)
            {
                // readFrames at the sample's pair (no rows: a bank without frames).
                if (values.frameRowA[k] != nullptr)
                    y += T
                        * static_cast<double>(readTableRows(values.frameRowA[k], values.frameRowB[k],
                                                            values.framePairs[k], values.fractions[k], e));
                else if (pair != nullptr)
                    y += T * static_cast<double>(0.0f);
            }
            else if (pair != nullptr)
                y += T * static_cast<double>(readFrames(*pair, values.levels[k], e));
            mix[k] = v == 0 ? gain * y : mix[k] + gain * y;
        }
    }
}

void Oscillator::renderPrismVoices(double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                   const PositionSteps& position, float* out, int n) noexcept
{
    using namespace architectureSteps;
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    const double C = characterNow_, P1 = detailNow_[0], P2 = detailNow_[1], T = detailNow_[2];
    const double fs = sampleRate_;
    const bool moving = !position.held;
    const bool framesRead = bank_ != nullptr && T > 0.0;
    // A moving position takes each sample's pair in the steps below.
    const FramePair* pair = framesRead && !moving ? &framePair(positionNow_) : nullptr;
    const double D = std::max((0.35 - C) / 0.35, 0.0), B = std::max((C - 0.35) / 0.65, 0.0);
    RunValues values;
    // The voices in lanes: the triangle's factory rows and the frame pair's.
    prismVoices::Rows rows;
    const bool lanes = (shape == SourceShape::saw || shape == SourceShape::pulse || shape == SourceShape::triangle
                        || shape == SourceShape::sine)
        && laneWidth() != LaneWidth::one && (moving || pair == nullptr || pair->frameCount > 0);
    if (lanes)
    {
        const WavetableBank& factory = WavetableBank::factory();
        for (int level = 0; level < prismVoices::levels; ++level)
        {
            rows.triangle[level] = factory.table(1, level);
            rows.frameA[level] = pair != nullptr ? bank_->table(pair->frameA, level) : nullptr;
            rows.frameB[level] = pair != nullptr ? bank_->table(pair->frameB, level) : nullptr;
        }
        rows.frames = pair != nullptr || (moving && framesRead);
        rows.blend = pair != nullptr && pair->frameB != pair->frameA;
        rows.fraction = pair != nullptr ? pair->fraction : 0.0f;
        rows.moving = moving;
    }
    const bool valueLanes = laneWidth() != LaneWidth::one;
    double increments[prismRun], mix[prismRun];
    for (int done = 0; done < n; done += prismRun)
    {
        const int m = std::min(prismRun, n - done);
        bool rowsMissing = false;
        // The drift's steps side by side first (settled controls), then the phase.
        settledIncrements(increments, m);
        // The phase in locals (the arrays could alias the members); off
        // warps nothing.
        double phase = phase_;
        bool wrapped = phaseWrapped_;
        if (warpMode == OscWarpMode::off)
            for (int k = 0; k < m; ++k)
            {
                const double inc = increments[k];
                values.phases[0][k] = wrapPhase(wrapPhase(phase + phaseModulation));
                increments[k] = clampTo(inc, 1.0e-10, 0.49);
                advanceUnitPhase(phase, inc, wrapped);
            }
        else
            for (int k = 0; k < m; ++k)
            {
                const double inc = increments[k];
                values.phases[0][k] =
                    wrapPhase(warpPhaseInline(wrapPhase(phase + phaseModulation), warpMode, warpAmount));
                increments[k] = clampTo(inc, 1.0e-10, 0.49);
                advanceUnitPhase(phase, inc, wrapped);
            }
        phase_ = phase;
        phaseWrapped_ = wrapped;
        double partnerPhase = partnerPhase_, thirdPhase = thirdPhase_;
        for (int k = 0; k < m; ++k)
        {
            const double inc = increments[k];
            if (moving)
            {
                // The position's step, then the frames architectureSource reads there.
                if (position.targets != nullptr)
                    positionNow_ += smooth15ms_ * (clampUnit(position.targets[done + k], 0.0f) - positionNow_);
                else
                    positionNow_ += smooth15ms_ * (position.target - positionNow_);
                values.frameRowA[k] = nullptr;
                if (framesRead)
                {
                    pair = &framePair(positionNow_);
                    values.fractions[k] = pair->fraction;
                    values.framePairs[k] = pair->frameB != pair->frameA;
                }
            }
            values.amounts[k] = positionNow_;
            if (architectureCountdown_-- <= 0)
            {
                architectureCountdown_ = 31;
                refreshPrismCoefficients(P1, P2, inc, fs);
            }
            if (moving && framesRead)
            {
                // readFrames' rows at the level (none while the bank has no frames).
                rowsMissing = rowsMissing || pair->frameCount <= 0;
                if (pair->frameCount > 0)
                {
                    const int level = clampTo(prismLevel_, 0, WavetableBank::mipLevelCount - 1);
                    values.frameRowA[k] = bank_->table(pair->frameA, level);
                    values.frameRowB[k] = bank_->table(pair->frameB, level);
                }
            }
            // The voices' undivided steps; the fade and spread come after.
            const double iLow = clampIncrement(inc * secondRatio_), iHigh = clampIncrement(inc * thirdRatio_);
            values.steps[1][k] = iLow;
            values.steps[2][k] = iHigh;
            values.phases[1][k] = partnerPhase;
            values.phases[2][k] = thirdPhase;
            partnerPhase = frac(partnerPhase + iLow);
            thirdPhase = frac(thirdPhase + iHigh);
            values.coefficients[k] = prismLowPassCoefficient_;
            values.levels[k] = prismLevel_;
        }
        partnerPhase_ = partnerPhase;
        thirdPhase_ = thirdPhase;
        // The fade, the cross modulation and the spread steps wait on no
        // sample before them: in lanes where the processor has them.
        const int valuesDone = valueLanes ? prismVoices::valuesFour(values, increments, P2, m) : 0;
        for (int k = valuesDone; k < m; ++k)
        {
            const double inc = increments[k];
            const double fadeP = clampTo((0.45 - 12.0 * inc) / 0.35, 0.0, 1.0);
            values.cross[k] = 0.055 * P2 * fadeP * sine(values.phases[2][k]);
            const double spread = 1.0 + 0.6 * P2 * fadeP;
            values.steps[0][k] = std::min(inc * spread, 0.49);
            values.steps[1][k] = std::min(values.steps[1][k] * spread, 0.49);
            values.steps[2][k] = std::min(values.steps[2][k] * spread, 0.49);
            values.fades[k] = fadeP;
        }
        const int inLanes = lanes && !rowsMissing ? prismVoices::voicesFour(values, rows, shape, T, mix, m) : 0;
        switch (shape)
        {
            case SourceShape::saw: prismVoiceMix<SourceShape::saw>(&values, pair, moving, mix, inLanes, m); break;
            case SourceShape::pulse: prismVoiceMix<SourceShape::pulse>(&values, pair, moving, mix, inLanes, m); break;
            case SourceShape::triangle:
                prismVoiceMix<SourceShape::triangle>(&values, pair, moving, mix, inLanes, m);
                break;
            default: prismVoiceMix<SourceShape::sine>(&values, pair, moving, mix, inLanes, m); break;
        }
        if (sourceChanged || declickOffset_ != 0.0f) [[unlikely]]
            for (int k = 0; k < m; ++k)
            {
                const double y = mix[k];
                prismLowPass_ += values.coefficients[k] * (static_cast<float>(y) - prismLowPass_);
                const double low = prismLowPass_;
                out[done + k] = declick(dcBlock(static_cast<float>(y * (1.0 - 0.65 * D) + 0.65 * D * low
                                                                    + 0.7 * B * (y - low))));
            }
        else
        {
            // No declick pending: the low pass and DC block in locals (out
            // could alias them), the same steps.
            float lowPass = prismLowPass_, dc = dcState_, z = 0.0f;
            const float c = smooth5Hz_;
            for (int k = 0; k < m; ++k)
            {
                const double y = mix[k];
                lowPass += values.coefficients[k] * (static_cast<float>(y) - lowPass);
                const double low = lowPass;
                const float x = static_cast<float>(y * (1.0 - 0.65 * D) + 0.65 * D * low + 0.7 * B * (y - low));
                dc += c * (x - dc);
                z = x - dc;
                out[done + k] = z;
            }
            prismLowPass_ = lowPass;
            dcState_ = dc;
            lastOutput = z;
        }
    }
}
} // namespace tembra
