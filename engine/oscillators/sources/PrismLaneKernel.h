// Prism copies side by side, W lanes: what the copies hand the lanes
// (PrismLanes, made per copy in PrismLanes.cpp) and the samples' steps, for
// the kernels' files (PrismLanes.cpp at four lanes, ArchitectureLanesWide.cpp
// at eight) after they choose the instruction set.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::architectureLanes
{
constexpr int prismVoices = 3;

// What W Prism copies step side by side, one lane each: the state, then the
// values their held increment and controls make.
struct PrismLanes : MainLanes
{
    alignas(64) double partnerPhase[maxLanes];
    alignas(64) double thirdPhase[maxLanes];
    alignas(64) double lowStep[maxLanes];    // clampIncrement(inc * secondRatio_)
    alignas(64) double highStep[maxLanes];   // clampIncrement(inc * thirdRatio_)
    alignas(64) double crossScale[maxLanes]; // 0.055 P2 fadeP
    alignas(64) double bendScale[maxLanes];  // 0.02 fadeP
    alignas(64) double waveGain[maxLanes];   // 1 - T
    alignas(64) double frameGain[maxLanes];  // T
    alignas(64) double dryGain[maxLanes];    // 1 - 0.65 D
    alignas(64) double lowGain[maxLanes];    // 0.65 D
    alignas(64) double brightGain[maxLanes]; // 0.7 B
    alignas(64) std::int64_t rowA[maxLanes]; // the frame rows' byte offsets from rowBase
    alignas(64) std::int64_t rowB[maxLanes];
    WaveLanes wave[prismVoices];
    alignas(32) float fraction[maxLanes];
    alignas(32) float pairOn[maxLanes]; // all bits set where two frames blend
    alignas(32) float lowPass[maxLanes];
    alignas(32) float lowPassCoefficient[maxLanes];
    const float* rowBase = nullptr;
};

// Eight lanes (AVX-512; ArchitectureLanesWide.cpp).
void prismLanesEight(PrismLanes& s, SourceShape shape, bool wave, bool frames, float (*out)[chunk], int m) noexcept;

namespace
{
// readTableRows from each lane's frame rows at index i (clamped) and
// fraction t.
template <typename N, typename F>
[[gnu::always_inline]] inline F frameLanesAt(const PrismLanes& s, N i, F t) noexcept
{
    using M = MaskOf<decltype(toDouble(t))>;
    const M offset = __builtin_convertvector(i, M) << 2;
    F a0, a1, b0, b1;
    gatherPairsAt(s.rowBase, load<M>(s.rowA) + offset, a0, a1);
    gatherPairsAt(s.rowBase, load<M>(s.rowB) + offset, b0, b1);
    const F va = a0 + (a1 - a0) * t;
    const F vb = b0 + (b1 - b0) * t;
    const F blended = va + (vb - va) * load<F>(s.fraction);
    return load<N>(s.pairOn) ? blended : va;
}

// readTableRows at the phases e (in [0, 1]) from each lane's frame rows.
template <typename D>
[[gnu::always_inline]] inline FloatsOf<D> frameLanes(const PrismLanes& s, D e) noexcept
{
    using N = IndexOf<D>;
    constexpr int size = WavetableBank::tableSize;
    const D x = e * static_cast<double>(size);
    N i = truncated(x);
    i = i > 0 ? i : N {};
    i = i < size - 1 ? i : N {} + (size - 1);
    return frameLanesAt(s, i, toFloat(x - toDouble(i)));
}

// One voice at phase x moved by cross: the bent basic wave, then the frame
// pair's read, at their gains.
template <SourceShape Shape, bool Wave, bool Frames, typename D>
[[gnu::always_inline]] inline D voiceLanes(const PrismLanes& s, const WaveLanes& w, D x, D cross) noexcept
{
    using F = FloatsOf<D>;
    const D e = fracLanes(x + cross);
    // The sine table and the frame rows have the same length: inside [0, 1)
    // the bend's sine and the frame read share their index and fraction.
    static_assert(WavetableBank::tableSize == 2048);
    D sineE {};
    F frame {};
    if constexpr (Wave && Frames)
    {
        if (allInside(e)) [[likely]]
        {
            const D scaled = e * 2048.0;
            const auto i = truncated(scaled);
            const F t = toFloat(scaled - toDouble(i));
            sineE = sineAt(i, t);
            frame = frameLanesAt(s, i, t);
        }
        else
        {
            sineE = laneByLane<sineOne>(e);
            frame = frameLanes(s, e);
        }
    }
    else if constexpr (Wave)
        sineE = sinePairLanes(e);
    else
        frame = frameLanes(s, e);
    D v {};
    if constexpr (Wave)
    {
        const D bent = fracLanes(e + load<D>(s.bendScale) * sineE);
        v = load<D>(s.waveGain) * sparseWaveLanes<Shape>(w, bent);
    }
    if constexpr (Frames)
        v = v + load<D>(s.frameGain) * toDouble(frame);
    return v;
}

// m samples of W Prism copies: per sample the read and phase advance, the
// cross modulation, the voices and their phases, the low pass and the mix,
// the DC block, in every lane.
template <int W, SourceShape Shape, bool Wave, bool Frames>
void prismLanes(PrismLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    MainLaneState<D> lane(s);
    D partnerPhase = load<D>(s.partnerPhase);
    D thirdPhase = load<D>(s.thirdPhase);
    F lowPass = load<F>(s.lowPass);
    const F lowPassCoefficient = load<F>(s.lowPassCoefficient);
    const auto step = [&]() __attribute__((always_inline)) {
        const D r = lane.readAndAdvance();
        const D cross = load<D>(s.crossScale) * sinePairLanes(thirdPhase);
        const D v1 = voiceLanes<Shape, Wave, Frames>(s, s.wave[0], r, cross);
        const D v2 = voiceLanes<Shape, Wave, Frames>(s, s.wave[1], partnerPhase, cross);
        const D v3 = voiceLanes<Shape, Wave, Frames>(s, s.wave[2], thirdPhase, cross);
        const D mix = (0.52 * v1 + 0.24 * v2) + 0.24 * v3;
        partnerPhase = fracLanes(partnerPhase + load<D>(s.lowStep));
        thirdPhase = fracLanes(thirdPhase + load<D>(s.highStep));
        lowPass = lowPass + lowPassCoefficient * (toFloat(mix) - lowPass);
        const D low = toDouble(lowPass);
        const D y = (mix * load<D>(s.dryGain) + load<D>(s.lowGain) * low) + load<D>(s.brightGain) * (mix - low);
        const F z = toFloat(y);
        return lane.dcBlock(z);
    };
    runLanes<W>(step, out, m);
    lane.storeTo(s);
    store(s.partnerPhase, partnerPhase);
    store(s.thirdPhase, thirdPhase);
    store(s.lowPass, lowPass);
}

template <int W, bool Frames>
[[gnu::always_inline]] inline void prismWaveLanes(PrismLanes& s, SourceShape shape, float (*out)[chunk],
                                                  int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: prismLanes<W, SourceShape::pulse, true, Frames>(s, out, m); break;
        case SourceShape::sine: prismLanes<W, SourceShape::sine, true, Frames>(s, out, m); break;
        default: prismLanes<W, SourceShape::saw, true, Frames>(s, out, m); break;
    }
}

// prismLanes of the variant: the frames alone, or the basic wave of the
// shape with or without the frames.
template <int W>
[[gnu::always_inline]] inline void prismLanesOf(PrismLanes& s, SourceShape shape, bool wave, bool frames,
                                                float (*out)[chunk], int m) noexcept
{
    if (!wave)
        prismLanes<W, SourceShape::saw, false, true>(s, out, m);
    else if (frames)
        prismWaveLanes<W, true>(s, shape, out, m);
    else
        prismWaveLanes<W, false>(s, shape, out, m);
}
} // namespace
} // namespace tembra::architectureLanes
