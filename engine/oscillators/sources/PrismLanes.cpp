// Prism copies side by side (four or eight lanes). Copies whose controls have
// settled, without drift, with a held table position, no warp at work and no
// declick pending hold their increment, controls and every value made of them
// over a block, and so do the values refreshed every 32 samples (the voices'
// ratios, the frame level, the low pass coefficient) once they are those of
// the held controls: the held values are made per copy as the block renderer
// makes them, then the samples' steps run in lanes (PrismLaneKernel.h): the
// phase and its read, the cross modulation, the three voices (the bent basic
// wave, the frame pair's read), the low pass and its mix, the DC block. The
// triangle shape (a table read) renders copy by copy while the basic wave
// sounds.
#include "engine/oscillators/sources/ArchitectureLaneState.h"

#include <array>
#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// The four-lane kernel, compiled for AVX2 (taken only where it is present;
// every header it needs is included above).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/PrismLaneKernel.h"

namespace tembra::architectureLanes
{
namespace
{
[[gnu::target("avx2"), gnu::noinline]] void prismLanesFour(PrismLanes& s, SourceShape shape, bool wave, bool frames,
                                                           float (*out)[chunk], int m) noexcept
{
    prismLanesOf<4>(s, shape, wave, frames, out, m);
}
} // namespace
} // namespace tembra::architectureLanes
#pragma GCC pop_options
#endif

namespace tembra
{
namespace
{
// Variant bits above the shape: the basic wave sounds (blend below 1), the
// frame pair sounds (a bank and a blend above 0).
constexpr int waveVariant = 4;
constexpr int framesVariant = 8;

// The bits of the 32-sample refresh's inputs and values: while they are
// those a lane block found agreeing, the refresh still makes those values.
std::array<std::uint64_t, 7> refreshKey(double increment, float detail1, float detail2, double sampleRate,
    const WavetableBank* bank, double secondRatio, double thirdRatio, float coefficient, int level) noexcept
{
    const auto pair = [](float a, float b)
    { return std::uint64_t { std::bit_cast<std::uint32_t>(a) } << 32 | std::bit_cast<std::uint32_t>(b); };
    return { std::bit_cast<std::uint64_t>(increment), pair(detail1, detail2), std::bit_cast<std::uint64_t>(sampleRate),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(bank)), std::bit_cast<std::uint64_t>(secondRatio),
        std::bit_cast<std::uint64_t>(thirdRatio),
        std::uint64_t { std::bit_cast<std::uint32_t>(coefficient) } << 32 | static_cast<std::uint32_t>(level) };
}
} // namespace

// The copy's variant when it is ready for the lanes, or -1: the values
// refreshed every 32 samples not yet those of the held controls, the
// triangle shape while the basic wave sounds, a bank without frames, or
// nothing sounding.
int Oscillator::prismLaneShape() const noexcept
{
    const double T = detailNow_[2];
    if (refreshKey(increment_, detailNow_[0], detailNow_[1], sampleRate_, bank_, secondRatio_, thirdRatio_,
            prismLowPassCoefficient_, prismLevel_)
        != prismLaneChecked_)
    {
        // architectureSource's refresh at the held increment and controls.
        const double inc = clampTo(increment_, 1.0e-10, 0.49);
        const double P1 = detailNow_[0], P2 = detailNow_[1];
        const double fs = sampleRate_;
        const double up = std::exp2(P1 * 50.0 / 1200.0);
        if (std::bit_cast<std::uint64_t>(thirdRatio_) != std::bit_cast<std::uint64_t>(up)
            || std::bit_cast<std::uint64_t>(secondRatio_) != std::bit_cast<std::uint64_t>(1.0 / up)
            || std::bit_cast<std::uint32_t>(prismLowPassCoefficient_)
                != std::bit_cast<std::uint32_t>(static_cast<float>(1.0 - std::exp(-twoPi * std::min(4.0 * inc, 0.3)))))
            return -1;
        if (bank_ != nullptr && prismLevel_ != WavetableBank::chooseMipLevel(up * inc * fs * (1.0 + 0.6 * P2), fs))
            return -1;
    }
    const bool wave = T < 1.0;
    const bool frames = bank_ != nullptr && T > 0.0;
    if ((!wave && !frames) || (frames && bank_->frameCount() <= 0))
        return -1;
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (wave && shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    return (wave ? static_cast<int>(shape) + waveVariant : 0) + (frames ? framesVariant : 0);
}

// m samples of `lanes` ready Prism copies of one variant into out[copy].
void Oscillator::renderPrismLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                  float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(architectureLanes::chunk == architectureLaneBlock
                  && architectureLanes::maxLanes == widestLaneGroup);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    using namespace architectureLanes;
    const bool wave = (variant & waveVariant) != 0;
    const bool frames = (variant & framesVariant) != 0;
    const auto shape = static_cast<SourceShape>(variant & (waveVariant - 1));
    PrismLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.partnerPhase[l] = o.partnerPhase_;
        s.thirdPhase[l] = o.thirdPhase_;
        // The values of architectureSource's Prism steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P2 = o.detailNow_[1], T = o.detailNow_[2];
        const double p = o.positionNow_;
        const double fadeP = clampTo((0.45 - 12.0 * inc) / 0.35, 0.0, 1.0);
        s.crossScale[l] = 0.055 * P2 * fadeP;
        const double iLow = clampIncrement(inc * o.secondRatio_), iHigh = clampIncrement(inc * o.thirdRatio_);
        s.lowStep[l] = iLow;
        s.highStep[l] = iHigh;
        const double k = 1.0 + 0.6 * P2 * fadeP;
        const double steps[prismVoices] = { std::min(inc * k, 0.49), std::min(iLow * k, 0.49), std::min(iHigh * k, 0.49) };
        for (int v = 0; v < prismVoices; ++v)
            s.wave[v].set(l, clampIncrement(std::min(steps[v] * (1.0 + 0.13 * fadeP), 0.49)), static_cast<float>(p),
                wave ? shape : SourceShape::saw);
        s.bendScale[l] = 0.02 * fadeP;
        s.waveGain[l] = 1.0 - T;
        s.frameGain[l] = T;
        const double D = std::max((0.35 - C) / 0.35, 0.0), B = std::max((C - 0.35) / 0.65, 0.0);
        s.dryGain[l] = 1.0 - 0.65 * D;
        s.lowGain[l] = 0.65 * D;
        s.brightGain[l] = 0.7 * B;
        s.lowPass[l] = o.prismLowPass_;
        s.lowPassCoefficient[l] = o.prismLowPassCoefficient_;
        s.set(l, o.phase_, o.increment_, phaseModulation[l], o.dcState_, o.smooth5Hz_);
        if (frames)
        {
            // The pair and its rows at the frame level, as the first sample's read caches them.
            const FramePair& pair = o.framePair(o.positionNow_);
            (void)o.readFrames(pair, o.prismLevel_, 0.0);
            const bool blend = pair.frameB != pair.frameA;
            if (l == 0)
                s.rowBase = o.cachedTableA_;
            const auto offset = [&](const float* row)
            {
                return static_cast<std::int64_t>(
                    reinterpret_cast<std::uintptr_t>(row) - reinterpret_cast<std::uintptr_t>(s.rowBase));
            };
            s.rowA[l] = offset(o.cachedTableA_);
            s.rowB[l] = offset(blend ? o.cachedTableB_ : o.cachedTableA_);
            s.fraction[l] = pair.fraction;
            s.pairOn[l] = std::bit_cast<float>(blend ? ~std::uint32_t { 0 } : std::uint32_t { 0 });
            s.anyPair = s.anyPair || blend;
        }
    }
    if (lanes == widestLaneGroup)
        prismLanesEight(s, shape, wave, frames, out, m);
    else
        prismLanesFour(s, shape, wave, frames, out, m);
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.partnerPhase_ = s.partnerPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
        o.prismLowPass_ = s.lowPass[l];
        o.prismLaneChecked_ = refreshKey(o.increment_, o.detailNow_[0], o.detailNow_[1], o.sampleRate_, o.bank_,
            o.secondRatio_, o.thirdRatio_, o.prismLowPassCoefficient_, o.prismLevel_);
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
