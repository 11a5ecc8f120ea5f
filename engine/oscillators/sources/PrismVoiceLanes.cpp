// Prism's voices in lanes of four samples (AVX2; taken where the processor
// has it): each lane takes the steps and precision of architectureSource's
// Prism voice (the bent phase, the band limit, the basic wave at the
// sample's amount, for the triangle the factory row's read and its
// harmonic, the frame pair's read, held or the sample's own), so the mix
// keeps the bits of the sample-by-sample path. A group of samples with a
// phase outside [0, 1) is left to the scalar steps.
#include "engine/oscillators/sources/PrismVoiceRun.h"
#include "engine/oscillators/sources/ArchitectureLaneState.h"

#include <bit>
#include <cstdint>

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::prismVoices
{
namespace
{
using namespace architectureLanes;

// The byte offsets of each lane's row from base.
[[gnu::always_inline]] inline M4 rowOffsets(const float* const* table, const int* level, const float* base) noexcept
{
    // Addresses are subtracted as integers because the rows may belong to separate arrays, where
    // plain pointer subtraction is undefined. One base plus four 64-bit offsets lets a single
    // gather read from four different rows.
    const auto from = reinterpret_cast<std::uintptr_t>(base);
    M4 offsets;
    for (int l = 0; l < 4; ++l)
        offsets[l] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(table[level[l]]) - from);
    return offsets;
}

// readTableRows' index (clamped) and fraction at a phase.
[[gnu::always_inline]] inline void tableIndex(D4 phase, N4& i, F4& t) noexcept
{
    const D4 x = phase * static_cast<double>(WavetableBank::tableSize);
    i = truncated(x);
    // Both ends are clamped before the fraction is taken, so t is measured from the index that is
    // really read.
    i = i < 0 ? N4 {} : i;
    i = i < WavetableBank::tableSize - 1 ? i : N4 {} + (WavetableBank::tableSize - 1);
    t = toFloat(x - toDouble(i));
}

[[gnu::always_inline]] inline F4 rowRead(const float* base, M4 offsets, N4 i, F4 t) noexcept
{
    F4 a0, a1;
    // The shift by 2 turns a sample index into bytes of a four-byte float, so index 3 adds 12 to
    // the row's offset.
    gatherPairsAt(base, offsets + (__builtin_convertvector(i, M4) << 2), a0, a1);
    return a0 + (a1 - a0) * t;
}

// chooseMipLevel(d, 1) in each lane (d within the clamped increments).
[[gnu::always_inline]] inline void mipLevels(D4 d, int* level) noexcept
{
    alignas(32) double ratio[4];
    store(ratio, 0.48 / d);
    for (int l = 0; l < 4; ++l)
    {
        // This test comes before the cast because at the smallest step, 1e-10, the ratio is 4.8e9,
        // more than a 32-bit unsigned can hold. Written as a negation, it also sends a NaN to the
        // last level.
        if (!(ratio[l] < 2048.0))
        {
            level[l] = levels - 1;
            continue;
        }
        const auto partials = static_cast<unsigned>(ratio[l]);
        // The level is the floor of the base-two logarithm of the partial count. A step of 0.01
        // gives 48 partials, a bit width of 6 and level 5; a step of 0.49 gives 0 partials and -1,
        // which the next line raises to 0.
        const int top = static_cast<int>(std::bit_width(partials)) - 1;
        level[l] = top < 0 ? 0 : (top > levels - 1 ? levels - 1 : top);
    }
}

// The byte offsets of each lane's row (one per sample) from base.
[[gnu::always_inline]] inline M4 sampleRowOffsets(const float* const* row, const float* base) noexcept
{
    const auto from = reinterpret_cast<std::uintptr_t>(base);
    M4 offsets;
    for (int l = 0; l < 4; ++l)
        offsets[l] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(row[l]) - from);
    return offsets;
}

// Wave, Frames and Moving are fixed at compile time, so the loop carries no test for a part that
// doesn't sound. The result is the count of leading samples written to mix, and the scalar path
// must carry on from exactly there.
template <SourceShape Shape, bool Wave, bool Frames, bool Moving>
[[gnu::target("avx2"), gnu::noinline]] int voiceRunFour(const RunValues& values, const Rows& rows, double blend,
                                                        double* mix, int m) noexcept
{
    constexpr bool sineShape = Shape == SourceShape::sine;
    const double waveGain = 1.0 - blend;
    const float* triangleBase = rows.triangle[0];
    const float* frameBase = rows.frameA[0];
    int done = 0;
    for (; done + 4 <= m; done += 4)
    {
        const D4 fade = load<D4>(values.fades + done);
        const D4 cross = load<D4>(values.cross + done);
        const D4 a = toDouble(load<F4>(values.amounts + done));
        // The frames' rows at each sample's level (held) or the sample's
        // own rows (moving), the same for the three voices.
        M4 offsetsA {}, offsetsB {};
        // One row serves as base for both the A and B offsets. The rows must not be null here; the
        // renderer skips the lanes for a run in which a sample has no frames.
        const float* movingBase = nullptr;
        bool anyPair = false;
        if constexpr (Frames && Moving)
        {
            const float* const* rowA = values.frameRowA + done;
            movingBase = rowA[0];
            offsetsA = sampleRowOffsets(rowA, movingBase);
            const bool* pairs = values.framePairs + done;
            anyPair = pairs[0] || pairs[1] || pairs[2] || pairs[3];
            if (anyPair)
                offsetsB = sampleRowOffsets(values.frameRowB + done, movingBase);
        }
        if constexpr (Frames && !Moving)
        {
            int mip[4];
            for (int l = 0; l < 4; ++l)
            {
                // Held frames still follow the level stored for each sample, since it can change
                // inside a run at a coefficient refresh.
                const int k = values.levels[done + l];
                mip[l] = k < 0 ? 0 : (k > levels - 1 ? levels - 1 : k);
            }
            offsetsA = rowOffsets(rows.frameA, mip, frameBase);
            if (rows.blend)
                offsetsB = rowOffsets(rows.frameB, mip, frameBase);
        }
        D4 voice[voices];
        bool inside = true;
        for (int v = 0; v < voices && inside; ++v)
        {
            const D4 e = fracLanes(load<D4>(values.phases[v] + done) + cross);
            // One bad lane in one voice gives up the whole group, because mix needs all three
            // voices and is written only after them.
            if (!allInside(e))
            {
                inside = false;
                break;
            }
            D4 y {};
            if constexpr (Wave)
            {
                const D4 bent = fracLanes(e + 0.02 * fade * sinePairLanes(e));
                if (!allInside(bent))
                {
                    inside = false;
                    break;
                }
                D4 d = load<D4>(values.steps[v] + done) * (1.0 + 0.13 * fade);
                // The first cap is the scalar caller's std::min after the fade has widened the
                // step, for example 0.49 * 1.13 = 0.5537 back to 0.49. The second line adds the
                // lower bound that keeps the later division by d finite.
                d = 0.49 < d ? D4 {} + 0.49 : d;
                d = d < 1.0e-10 ? D4 {} + 1.0e-10 : (d > 0.49 ? D4 {} + 0.49 : d);
                if constexpr (Shape == SourceShape::triangle)
                {
                    // The harmonic is at full strength up to a step of about 0.0214 and gone from
                    // about 0.0643; at 0.03 the limit is (0.45 - 0.21) / 0.3 = 0.8.
                    F4 limit = toFloat((0.45 - 7.0 * d) / 0.3);
                    limit = limit < 0.0f ? F4 {} : (limit > 1.0f ? F4 {} + 1.0f : limit);
                    alignas(16) int mip[4];
                    mipLevels(d, mip);
                    N4 i;
                    F4 t;
                    tableIndex(bent, i, t);
                    const D4 s = toDouble(rowRead(triangleBase, rowOffsets(rows.triangle, mip, triangleBase), i, t));
                    const D4 h = keep(2.0 * d < 0.45, sinePairLanes(fracLanes(2.0 * bent + 0.19)));
                    // The sum is narrowed to float before the gain and widened again after it;
                    // dropping that rounding would change the bits of the result.
                    const F4 w = toFloat((s + 0.36 * a * toDouble(limit) * h) / (1.0 + 0.08 * a));
                    y = waveGain * toDouble(w);
                }
                else
                {
                    // The saw, pulse and sine at the lane's step and amount (waveLanesOf).
                    D4 weight = (sineShape ? 0.55 : 0.5) * a;
                    M4 waveOn = ~M4 {};
                    if constexpr (Shape != SourceShape::pulse)
                    {
                        weight = weight * waveFadeLanes(d);
                        // The sine stays on below a step of 0.15 and the saw below 0.225. The
                        // pulse skips this block, keeping every lane on and its weight unfaded.
                        waveOn = (sineShape ? 3.0 : 2.0) * d < 0.45;
                    }
                    y = waveGain
                        * waveLanesOf<Shape>(bent, d, 0.5 - 0.42 * a, weight, waveOn,
                                             1.0 + (sineShape ? 0.1 : 0.16) * a);
                }
            }
            if constexpr (Frames)
            {
                N4 i;
                F4 t;
                // The frames are read at e, before the bend, as in the scalar steps; only the
                // basic wave uses the bent phase.
                tableIndex(e, i, t);
                F4 f;
                if constexpr (Moving)
                {
                    // Each sample's pair: the blend where its two frames differ.
                    f = rowRead(movingBase, offsetsA, i, t);
                    if (anyPair)
                    {
                        const bool* pairs = values.framePairs + done;
                        const F4 g = rowRead(movingBase, offsetsB, i, t);
                        // A vector condition needs all bits set in a chosen lane, hence -1 rather
                        // than 1. Lanes whose two frames are equal keep f untouched.
                        const N4 blended = {pairs[0] ? -1 : 0, pairs[1] ? -1 : 0, pairs[2] ? -1 : 0,
                                                    pairs[3] ? -1 : 0};
                        f = blended ? f + (g - f) * load<F4>(values.fractions + done) : f;
                    }
                }
                else
                {
                    f = rowRead(frameBase, offsetsA, i, t);
                    if (rows.blend)
                    {
                        const F4 g = rowRead(frameBase, offsetsB, i, t);
                        f = f + (g - f) * rows.fraction;
                    }
                }
                y = y + blend * toDouble(f);
            }
            voice[v] = y;
        }
        // Leaving before done advances keeps the count at whole finished groups: a phase out of
        // range at sample 9 returns 8, and the scalar loop redoes samples 8 onwards.
        if (!inside)
            break;
        // The gains add up to 1, and the voices are added in the scalar loop's order, since
        // another order could round differently.
        const D4 sum = 0.52 * voice[0] + 0.24 * voice[1] + 0.24 * voice[2];
        store(mix + done, sum);
    }
    return done;
}
} // namespace

// steps[1] and steps[2] are overwritten in place, so each sample may pass through here or the
// scalar loop once only; a second pass would apply the spread twice.
[[gnu::target("avx2")]] int valuesFour(RunValues& values, const double* increments, double P2, int m) noexcept
{
    const double crossScale = 0.055 * P2, spreadScale = 0.6 * P2;
    int done = 0;
    for (; done + 4 <= m; done += 4)
    {
        const D4 inc = load<D4>(increments + done);
        // The fade is 1 up to an increment of about 0.0083 and 0 from 0.0375; at 0.02 it is (0.45
        // - 0.24) / 0.35 = 0.6. With P2 at 1 the spread is then 1.36.
        D4 fade = (0.45 - 12.0 * inc) / 0.35;
        fade = fade < 0.0 ? D4 {} : (fade > 1.0 ? D4 {} + 1.0 : fade);
        store(values.cross + done, crossScale * fade * sinePairLanes(load<D4>(values.phases[2] + done)));
        const D4 spread = 1.0 + spreadScale * fade;
        const auto step = [&](const D4 x) __attribute__((always_inline)) {
            const D4 y = x * spread;
            return 0.49 < y ? D4 {} + 0.49 : y;
        };
        store(values.steps[0] + done, step(inc));
        store(values.steps[1] + done, step(load<D4>(values.steps[1] + done)));
        store(values.steps[2] + done, step(load<D4>(values.steps[2] + done)));
        store(values.fades + done, fade);
    }
    return done;
}

namespace
{
template <SourceShape Shape>
int shapeVoicesFour(const RunValues& values, const Rows& rows, double blend, double* mix, int m) noexcept
{
    const bool wave = blend < 1.0;
    if (rows.frames && rows.moving)
        return wave ? voiceRunFour<Shape, true, true, true>(values, rows, blend, mix, m)
                    : voiceRunFour<Shape, false, true, true>(values, rows, blend, mix, m);
    if (wave && rows.frames)
        return voiceRunFour<Shape, true, true, false>(values, rows, blend, mix, m);
    if (wave)
        return voiceRunFour<Shape, true, false, false>(values, rows, blend, mix, m);
    if (rows.frames)
        return voiceRunFour<Shape, false, true, false>(values, rows, blend, mix, m);
    // With a blend of 1 and no frames neither part sounds, so the whole run goes to the scalar
    // steps, which write zeros.
    return 0;
}
} // namespace

// Turns the runtime shape into a template argument. This code uses AVX2 instructions, so the
// renderer calls it only after checking laneWidth().
int voicesFour(const RunValues& values, const Rows& rows, SourceShape shape, double blend, double* mix,
               int m) noexcept
{
    switch (shape)
    {
        case SourceShape::saw: return shapeVoicesFour<SourceShape::saw>(values, rows, blend, mix, m);
        case SourceShape::pulse: return shapeVoicesFour<SourceShape::pulse>(values, rows, blend, mix, m);
        case SourceShape::triangle: return shapeVoicesFour<SourceShape::triangle>(values, rows, blend, mix, m);
        case SourceShape::sine: return shapeVoicesFour<SourceShape::sine>(values, rows, blend, mix, m);
    }
    return 0;
}
} // namespace tembra::prismVoices
#pragma GCC pop_options
#else
namespace tembra::prismVoices
{
// Without lane support a count of 0 makes the renderer's scalar loop start at sample 0, so callers
// need no separate build condition.
int valuesFour(RunValues&, const double*, double, int) noexcept
{
    return 0;
}

int voicesFour(const RunValues&, const Rows&, SourceShape, double, double*, int) noexcept
{
    return 0;
}
} // namespace tembra::prismVoices
#endif
