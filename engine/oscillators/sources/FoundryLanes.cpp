// Foundry copies side by side (four or eight lanes). Copies ready for the
// lanes (settled controls, no drift, a held table position, no warp at work,
// no declick pending) whose partner and third ratios and tone filter already
// hold what their next refresh would make hold their increment, controls and
// every value made of them over a block: those values are made per copy as
// the block renderer makes them, then the samples' steps run in lanes
// (FoundryLaneKernel.h): the phase and its read, the three basic waves
// (main, partner, third) and their phases, the mix, the tone filter, the
// drive with its history, the gain and the DC block. Every shape: the
// triangle's table rows are gathered lane by lane.
#include "engine/oscillators/sources/ArchitectureLaneState.h"

#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// The four-lane kernel, compiled for AVX2 (taken only where it is present;
// every header it needs is included above).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/FoundryLaneKernel.h"

namespace tembra::architectureLanes
{
namespace
{
[[gnu::target("avx2"), gnu::noinline]] void foundryLanesFour(FoundryLanes& s, SourceShape shape,
                                                             float (*out)[chunk], int m) noexcept
{
    foundryLanesOf<4>(s, shape, out, m);
}
} // namespace
} // namespace tembra::architectureLanes
#pragma GCC pop_options
#endif

namespace tembra
{

// The copy's shape when it is ready for the lanes, or -1: a drive not at
// work, or ratios or a tone filter that the next refresh would change (the
// ready copies' refreshes are no-ops within the block).
int Oscillator::foundryLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::triangle
        && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.88 * characterNow_ + 0.12) > 0.0f))
        return -1;
    // architectureSource's refresh of the ratios and of the tone filter.
    const auto refreshed = [](double ratio, float detail) {
        const double made = std::exp2((48.0 * static_cast<double>(detail) - 24.0) / 12.0);
        return std::bit_cast<std::uint64_t>(ratio) == std::bit_cast<std::uint64_t>(made);
    };
    if (!refreshed(secondRatio_, detailNow_[0]) || !refreshed(thirdRatio_, detailNow_[1]))
        return -1;
    const float cutoffHz = static_cast<float>(std::min(0.35 * sampleRate_, 18000.0));
    const float cutoff
        = std::isfinite(cutoffHz) ? clampTo(cutoffHz, 10.0f, 0.4f * static_cast<float>(sampleRate_)) : 10.0f;
    if (!(cutoff == toneCutoff_ && toneResonance_ == 0.0f))
        return -1;
    return static_cast<int>(shape);
}

// m samples of `lanes` ready Foundry copies of one shape into out[copy].
void Oscillator::renderFoundryLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                    float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(architectureLanes::chunk == architectureLaneBlock
                  && architectureLanes::maxLanes == widestLaneGroup);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    using namespace architectureLanes;
    const auto shape = static_cast<SourceShape>(variant);
    FoundryLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.partnerPhase[l] = o.partnerPhase_;
        s.thirdPhase[l] = o.thirdPhase_;
        // The values of architectureSource's Foundry steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P3 = o.detailNow_[2];
        const double p = o.positionNow_;
        const double i2 = clampIncrement(inc * o.secondRatio_), i3 = clampIncrement(inc * o.thirdRatio_);
        s.partnerStep[l] = i2;
        s.thirdStep[l] = i3;
        s.partnerFade[l] = clampTo((0.49 - inc * o.secondRatio_) / 0.06, 0.0, 1.0);
        s.thirdFade[l] = clampTo((0.49 - inc * o.thirdRatio_) / 0.06, 0.0, 1.0);
        // The waves' amounts as architectureWaveInline takes them (float).
        const float a1 = static_cast<float>(p);
        const float a2 = static_cast<float>(clampTo(p + 0.07, 0.0, 1.0));
        const float a3 = static_cast<float>(clampTo(p - 0.05, 0.0, 1.0));
        if (shape == SourceShape::triangle)
        {
            s.triangleMain.set(l, clampIncrement(inc), a1);
            s.trianglePartner.set(l, clampIncrement(i2), a2);
            s.triangleThird.set(l, clampIncrement(i3), a3);
        }
        else
        {
            s.main.set(l, clampIncrement(inc), a1, shape);
            s.partner.set(l, clampIncrement(i2), a2, shape);
            s.third.set(l, clampIncrement(i3), a3, shape);
        }
        s.partnerGain[l] = 0.08 + 0.36 * (1.0 - P3);
        s.thirdGain[l] = 0.08 + 0.36 * P3;
        s.toneA1[l] = o.toneA1_;
        s.toneA2[l] = o.toneA2_;
        s.toneA3[l] = o.toneA3_;
        s.toneIc1[l] = o.toneIc1_;
        s.toneIc2[l] = o.toneIc2_;
        s.toneBandPass[l] = o.toneBandPass_;
        s.toneLowPass[l] = o.toneLowPass_;
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.88 * C + 0.12), static_cast<float>(0.28 * C + 0.03));
        s.outputScale[l] = static_cast<double>(0.47f / 0.9f);
        s.set(l, o.phase_, o.increment_, phaseModulation[l], o.dcState_, o.smooth5Hz_);
    }
    if (lanes == widestLaneGroup)
        foundryLanesEight(s, shape, out, m);
    else
        foundryLanesFour(s, shape, out, m);
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.partnerPhase_ = s.partnerPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
        o.toneIc1_ = s.toneIc1[l];
        o.toneIc2_ = s.toneIc2[l];
        o.toneBandPass_ = s.toneBandPass[l];
        o.toneLowPass_ = s.toneLowPass[l];
        o.storeLaneDrive(s.drive, l);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
    }
#else
    (void)copies;
    (void)phaseModulation;
    (void)variant;
    (void)lanes;
    (void)out;
    (void)m;
#endif
}
} // namespace tembra
