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
    bool anyPair = false; // a lane's two frames blend (else the second rows go unread)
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
    const F va = a0 + (a1 - a0) * t;
    if (!s.anyPair)
        return va;
    gatherPairsAt(s.rowBase, load<M>(s.rowB) + offset, b0, b1);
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

// One voice's reads at phase x moved by cross: the frame pair's read and
// the phase of the bent basic wave (each +0 where it does not sound).
template <bool Wave, bool Frames, typename D>
[[gnu::always_inline]] inline void voiceReads(const PrismLanes& s, D x, D cross, D& bent,
                                              FloatsOf<D>& frame) noexcept
{
    const D e = fracLanes(x + cross);
    bent = D {};
    frame = FloatsOf<D> {};
    // The sine table and the frame rows have the same length: inside [0, 1)
    // the bend's sine and the frame read share their index and fraction.
    static_assert(WavetableBank::tableSize == 2048);
    D sineE {};
    if constexpr (Wave && Frames)
    {
        if (allInside(e)) [[likely]]
        {
            const D scaled = e * 2048.0;
            const auto i = truncated(scaled);
            const auto t = toFloat(scaled - toDouble(i));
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
    if constexpr (Wave)
        bent = fracLanes(e + load<D>(s.bendScale) * sineE);
}

// One voice from its reads: the bent basic wave (its sum of waveSumLanes),
// then the frame pair's read, at their gains.
template <SourceShape Shape, bool Wave, bool Frames, typename D>
[[gnu::always_inline]] inline D voiceLanes(const PrismLanes& s, const WaveLanes& w, D waveSum,
                                           FloatsOf<D> frame) noexcept
{
    D v {};
    if constexpr (Wave)
        v = load<D>(s.waveGain) * waveOfSum<Shape>(w, waveSum);
    if constexpr (Frames)
        v = v + load<D>(s.frameGain) * toDouble(frame);
    return v;
}

// m samples of W Prism copies, in runs of up to 16 samples: first the
// phases and the cross modulation of the run, then each voice through the
// run (no sample's voice waits on another's, so the table reads of several
// samples overlap), then the low pass and the mix, the DC block. Every
// lane takes the steps and sums of the sample-by-sample order, so it holds
// the bits its copy makes alone.
template <int W, SourceShape Shape, bool Wave, bool Frames>
void prismLanes(PrismLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    constexpr int run = 16;
    MainLaneState<D> lane(s);
    D partnerPhase = load<D>(s.partnerPhase);
    D thirdPhase = load<D>(s.thirdPhase);
    F lowPass = load<F>(s.lowPass);
    const F lowPassCoefficient = load<F>(s.lowPassCoefficient);
    for (int done = 0; done < m; done += run)
    {
        const int n = m - done < run ? m - done : run;
        D phases[prismVoices][run];
        D cross[run];
        D mix[run];
        for (int k = 0; k < n; ++k)
        {
            phases[0][k] = lane.readAndAdvance();
            phases[1][k] = partnerPhase;
            phases[2][k] = thirdPhase;
            cross[k] = load<D>(s.crossScale) * sinePairLanes(thirdPhase);
            partnerPhase = fracLanes(partnerPhase + load<D>(s.lowStep));
            thirdPhase = fracLanes(thirdPhase + load<D>(s.highStep));
        }
        for (int v = 0; v < prismVoices; ++v)
        {
            // The voice in three passes, each short enough for the reads
            // of several samples to be under way at once: the bent phases
            // and the frames, the waves' sums, then the waves and the mix.
            D waves[run];
            F frames[run];
            for (int k = 0; k < n; ++k)
                voiceReads<Wave, Frames>(s, phases[v][k], cross[k], waves[k], frames[k]);
            if constexpr (Wave)
                for (int k = 0; k < n; ++k)
                    waves[k] = waveSumLanes<Shape, true>(s.wave[v], waves[k]);
            const double gain = v == 0 ? 0.52 : 0.24;
            for (int k = 0; k < n; ++k)
            {
                const D y = gain * voiceLanes<Shape, Wave, Frames>(s, s.wave[v], waves[k], frames[k]);
                mix[k] = v == 0 ? y : mix[k] + y;
            }
        }
        int k = 0;
        const auto step = [&]() __attribute__((always_inline)) {
            const D v = mix[k++];
            lowPass = lowPass + lowPassCoefficient * (toFloat(v) - lowPass);
            const D low = toDouble(lowPass);
            const D y = (v * load<D>(s.dryGain) + load<D>(s.lowGain) * low) + load<D>(s.brightGain) * (v - low);
            const F z = toFloat(y);
            return lane.dcBlock(z);
        };
        runLanes<W>(step, out, done + n, done);
    }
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
