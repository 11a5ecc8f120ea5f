// Internal to the oscillator's source files: the wavetable engine's read
// kernels (the steady clean loop, one- and two-frame reads) and its colour
// terms, shared by the dispatcher's block loop and the table renderers.
#pragma once

#include "engine/oscillators/OscillatorLanes.h"

namespace tembra
{
namespace oscillatorSteps
{
// n steady clean samples from a phase in [0, 1) with an increment in
// [0, 1) and no declick pending, handed to the sink four at a time (then one
// at a time); returns the last one. Modulated: a phase input of magnitude
// below 1 is added and wrapped per sample before the read.
template <bool Pair, bool Modulated, typename Sink>
TEMBRA_OSC_INLINE float steadyRun(const float* ta, const float* tb, float fraction, double phaseModulation,
                                  double& phase, double inc, bool& wrapped, int n, const Sink& sink) noexcept
{
    const double inc4 = 4.0 * inc;
    const double inc8 = 8.0 * inc;
    int k = 0;
    float last = 0.0f;
    constexpr double size = WavetableBank::tableSize;
    // Four samples at phases times the table size (scaled: the phases
    // themselves with a phase input).
    const auto emit = [&](PhaseLanes x01, PhaseLanes x23) {
        if constexpr (Modulated)
        {
            x01 = wrapNearUnit(x01 + phaseModulation) * size;
            x23 = wrapNearUnit(x23 + phaseModulation) * size;
        }
        const SampleLanes y = readFour<Pair, Modulated>(ta, tb, fraction, x01, x23);
        sink.four(k, y);
        last = y[3];
        k += 4;
    };
    // Plain reads take the phases times the size; scaling by a power of two
    // is exact, also for the lanes' sums below.
    constexpr double scale = Modulated ? 1.0 : size;
    while (k + 4 <= n)
    {
        if (BinadeRun run; binadeRun(phase, inc, inc8, run))
        {
            // Whole groups inside the binade, the phases in lanes (the first
            // group always fits).
            const double step = run.step * scale;
            const double top = run.top * scale;
            const PhaseLanes step4 = {4.0 * step, 4.0 * step};
            PhaseLanes v = PhaseLanes {phase, phase + run.step} * scale;
            PhaseLanes w = v + 2.0 * step;
            PhaseLanes after = v + step4;
            do
            {
                emit(v, w);
                v = after;
                w += step4;
                after += step4;
            } while (k + 4 <= n && after[0] < top);
            phase = v[0] / scale;
            wrapped = false;
            if (k + 4 > n)
                break;
        }
        // A group crossing into the next binade or wrapping: sum by sum.
        PhaseLanes r01, r23;
        nextFourPhases(phase, inc, inc4, wrapped, r01, r23);
        emit(r01 * scale, r23 * scale);
    }
    for (; k < n; ++k)
    {
        if constexpr (Modulated)
            last = readTableRows(ta, Pair ? tb : nullptr, fraction, wrapPhase(phase + phaseModulation));
        else
            last = readTableRowsNarrow<Pair>(ta, tb, fraction, phase);
        advanceNarrow(phase, inc, wrapped);
        sink(k, last);
    }
    return last;
}

// The table engine's colour stage at a character and detail 2: the tone
// filter's settings and the mix of the dry sample with its low and band
// passes.
struct TableColour
{
    float dryGain, lowGain, brightGain, level, bandGain;

    // The tone filter's cutoff (times the frequency) and resonance.
    TEMBRA_OSC_INLINE static float cutoffScale(float detail2) noexcept { return detail2 > 0.0f ? 3.0f : 2.0f; }
    TEMBRA_OSC_INLINE static float resonance(float detail2) noexcept { return 0.8f * detail2; }

    TEMBRA_OSC_INLINE TableColour(float character, float detail2) noexcept
    {
        const float dark = std::max((0.35f - character) / 0.35f, 0.0f);
        const float bright = std::max((character - 0.35f) / 0.65f, 0.0f);
        dryGain = 1.0f - 0.8f * dark;
        lowGain = 0.8f * dark;
        brightGain = 0.75f * bright;
        level = 1.0f - 0.65f * detail2;
        bandGain = 1.1f * detail2;
    }

    TEMBRA_OSC_INLINE float mix(float dry, float lowPass, float bandPass, float damping) const noexcept
    {
        return (dry * dryGain + lowGain * lowPass + brightGain * (dry - lowPass)) * level + bandGain * damping * bandPass;
    }
};

// The neutral colour setting: the table engine's colour stage passes the sample.
TEMBRA_OSC_INLINE bool neutralTableColour(float character, float detail1, float detail2) noexcept
{
    return character == 0.35f && detail1 == 0.0f && detail2 == 0.0f;
}

// Detail 1's shaping of a table read: its depth at an increment (faded out
// at high pitch), the bent read phase and the mip level the bent phase needs.
TEMBRA_OSC_INLINE double shapingDepth(double increment, float detail1) noexcept
{
    return clampTo((0.45 - 12.0 * increment) / 0.35, 0.0, 1.0) * 0.14 * detail1;
}

TEMBRA_OSC_INLINE double shapedReadPhase(double r, double depth) noexcept
{
    return frac(r + depth * (0.72 * sourceSine(r) + 0.28 * (wrappedSine(r + 0.25) - 1.0)));
}

TEMBRA_OSC_INLINE int shapedMipLevel(double depth, double increment, double sampleRate) noexcept
{
    return WavetableBank::chooseMipLevel((1.0 + 6.0 * depth) * increment * sampleRate, sampleRate);
}
} // namespace oscillatorSteps

// The clean renderer in its steady case (cleanSteady_ set, finite phase
// modulation, secondOutput already 0): per sample exactly the steps of
// processCleanWavetableSample with the settled smoothing, the neutral colour
// and the detail-1 test left out. The drift phases do not reach the output
// here, so they only count samples (driftLag_).

TEMBRA_OSC_INLINE Oscillator::SteadyTables Oscillator::steadyTables(float position) noexcept
{
    // The rows held for this position and mip level (as processSample asks).
    if (std::bit_cast<std::uint32_t>(position) == cachedPositionBits_ && cachedTableLevel_ == mipLevel_) [[likely]]
        return {cachedTableA_, pair_.frameB == pair_.frameA ? nullptr : cachedTableB_, pair_.fraction};
    const FramePair& pair = framePair(position);
    SteadyTables t;
    t.fraction = pair.fraction;
    if (pair.frameCount > 0)
    {
        const int level = clampTo(mipLevel_, 0, WavetableBank::mipLevelCount - 1);
        if (level != cachedTableLevel_)
        {
            cachedTableA_ = bank_->table(pair.frameA, level);
            cachedTableB_ = bank_->table(pair.frameB, level);
            cachedTableLevel_ = level;
        }
        t.a = cachedTableA_;
        t.b = pair.frameB == pair.frameA ? nullptr : cachedTableB_;
    }
    return t;
}

TEMBRA_OSC_INLINE float Oscillator::steadyCleanSample(float position, double phaseModulation) noexcept
{
    const SteadyTables tables = steadyTables(position);
    const double r = wrapPhase(phase_ + phaseModulation);
    countDriftSamples(1);
    float y = tables.a != nullptr ? readTableRows(tables.a, tables.b, tables.fraction, r) : 0.0f;
    y = declick(y);
    advancePhase(increment_);
    return y;
}

template <typename Sink>
TEMBRA_OSC_INLINE void Oscillator::renderSteadyClean(float position, double phaseModulation, int n, Sink sink) noexcept
{
    const SteadyTables tables = steadyTables(position);
    const float* const ta = tables.a;
    const float* const tb = tables.b;
    const float fraction = tables.fraction;
    const double inc = increment_;
    double phase = phase_;
    bool wrapped = phaseWrapped_;
    countDriftSamples(n);

    // With the phase in [0, 1) and an increment below 1 a wrap is a single
    // subtraction of 1 (what taking the floor gives there) and the phase
    // stays in [0, 1); without phase modulation it is the read phase.
    const bool narrow = phase >= 0.0 && phase < 1.0 && inc >= 0.0 && inc < 1.0;
    const bool plainPhase = narrow && phaseModulation == 0.0;

    // The common case, a table read without a declick pending and a phase
    // input below 1 in size: four lanes at a time, straight to the sink.
    const bool lanes =
        narrow && ta != nullptr && !sourceChanged && declickOffset_ == 0.0f && std::abs(phaseModulation) < 1.0;
    if (lanes) [[likely]]
    {
        const float y = tb != nullptr
            ? (plainPhase ? steadyRun<true, false>(ta, tb, fraction, 0.0, phase, inc, wrapped, n, sink)
                          : steadyRun<true, true>(ta, tb, fraction, phaseModulation, phase, inc, wrapped, n, sink))
            : (plainPhase ? steadyRun<false, false>(ta, tb, fraction, 0.0, phase, inc, wrapped, n, sink)
                          : steadyRun<false, true>(ta, tb, fraction, phaseModulation, phase, inc, wrapped, n, sink));
        phase_ = phase;
        phaseWrapped_ = wrapped;
        lastOutput = y;
        return;
    }

    renderSteadyCleanChunks(tables, phaseModulation, n, sink);
}

TEMBRA_OSC_INLINE Oscillator::TableFrame Oscillator::tableFrame(double r, bool drifted) noexcept
{
    smoothControls();
    stepDriftPhases();
    const double inc = drifted ? driftedIncrement(increment_) : increment_;
    int level = mipLevel_;
    if (detailNow_[0] > 0.0f)
    {
        const double q = shapingDepth(inc, detailNow_[0]);
        r = shapedReadPhase(r, q);
        level = shapedMipLevel(q, inc, sampleRate_);
    }
    return {r, inc, level, characterNow_, detailNow_[0], detailNow_[1]};
}

// The table engine's colour stage of a read at an increment, its mix terms
// given: the tone filter (its coefficients renewed every 32 samples), the
// mix and the DC block.
TEMBRA_OSC_INLINE float Oscillator::tableColour(float x, double increment, float detail2,
                                                const TableColour& colour) noexcept
{
    if (toneCountdown_-- <= 0)
    {
        toneCountdown_ = 31;
        sourceTone(TableColour::cutoffScale(detail2) * static_cast<float>(increment * sampleRate_),
                   TableColour::resonance(detail2));
    }
    toneStep(x);
    return dcBlock(colour.mix(x, toneLowPass_, toneBandPass_, toneDamping_));
}

// The colour at a frame's controls; the neutral setting passes the read.
TEMBRA_OSC_INLINE float Oscillator::tableColourAt(float x, const TableFrame& f) noexcept
{
    if (neutralTableColour(f.character, f.detail1, f.detail2))
        return x;
    return tableColour(x, f.increment, f.detail2, TableColour(f.character, f.detail2));
}

// The rest of the steady clean cases (a declick pending, a phase or an
// increment outside [0, 1), no frames) in chunks, the drift lag already
// counted.
template <typename Sink>
void Oscillator::renderSteadyCleanChunks(SteadyTables tables, double phaseModulation, int n, Sink sink) noexcept
{
    const float* const ta = tables.a;
    const float* const tb = tables.b;
    const float fraction = tables.fraction;
    const double inc = increment_;
    const float keep = 1.0f - smooth15ms_;
    double phase = phase_;
    bool wrapped = phaseWrapped_;
    bool changed = sourceChanged;
    float offset = declickOffset_;
    float last = lastOutput;
    const bool narrow = phase >= 0.0 && phase < 1.0 && inc >= 0.0 && inc < 1.0;
    const bool plainPhase = narrow && phaseModulation == 0.0;

    constexpr int chunk = 64;
    float buffer[chunk];
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        if (ta == nullptr)
        {
            for (int k = 0; k < m; ++k)
                buffer[k] = 0.0f;
        }
        if (narrow)
        {
            if (ta != nullptr)
            {
                // A phase in [0, 1) reads below index 2047 + 1: no clamp.
                if (plainPhase && tb == nullptr)
                {
                    for (int k = 0; k < m; ++k)
                    {
                        buffer[k] = readTableRowsNarrow<false>(ta, tb, fraction, phase);
                        advanceNarrow(phase, inc, wrapped);
                    }
                }
                else if (plainPhase)
                {
                    for (int k = 0; k < m; ++k)
                    {
                        buffer[k] = readTableRowsNarrow<true>(ta, tb, fraction, phase);
                        advanceNarrow(phase, inc, wrapped);
                    }
                }
                else
                {
                    for (int k = 0; k < m; ++k)
                    {
                        buffer[k] = readTableRows(ta, tb, fraction, wrapPhase(phase + phaseModulation));
                        advanceNarrow(phase, inc, wrapped);
                    }
                }
            }
            else
            {
                for (int k = 0; k < m; ++k)
                    advanceNarrow(phase, inc, wrapped);
            }
        }
        else
        {
            for (int k = 0; k < m; ++k)
            {
                const double r = wrapPhase(phase + phaseModulation);
                if (ta != nullptr)
                    buffer[k] = readTableRows(ta, tb, fraction, r);
                advanceUnitPhase(phase, inc, wrapped);
            }
        }

        if (changed || offset != 0.0f)
        {
            for (int k = 0; k < m; ++k)
            {
                buffer[k] = declickStep(buffer[k], changed, offset, last, keep);
            }
        }
        last = buffer[m - 1];
        for (int k = 0; k < m; ++k)
            sink(done + k, buffer[k]);
    }

    phase_ = phase;
    phaseWrapped_ = wrapped;
    sourceChanged = changed;
    declickOffset_ = offset;
    lastOutput = last;
}
} // namespace tembra
