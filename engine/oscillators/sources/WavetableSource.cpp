// Wavetable engine renderers: the clean and warped per-sample renderers, the
// settled and gliding table block loops, and the independent table cores.
#include "engine/oscillators/OscillatorWarps.h"
#include "engine/oscillators/sources/WavetableKernels.h"

namespace tembra
{
// Up to n steps (n <= 64) of the table renderer processSample takes for a
// plain table while its controls glide (not settled, no self phase
// distortion; secondOutput already 0, the phase input finite), as long as
// they glide and that renderer stays the same; at least one. The frames
// first (phases, controls and increments), then the reads, colour and
// declick. Returns the number of samples rendered.
int Oscillator::renderGlidingTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                   bool cleanWarp, float* out, int n) noexcept
{
    constexpr int chunk = 64;
    TableFrame frames[chunk];
    n = std::min(n, chunk);
    const bool clean = driftNow_ == 0.0f && driftTarget_ == 0.0f && cleanWarp;
    const FramePair& pair = framePair(position);
    int m = 0;
    for (; m < n; ++m)
    {
        if (m > 0 && (controlsSettled_ || (driftNow_ == 0.0f && driftTarget_ == 0.0f && cleanWarp) != clean))
            break;
        double r = wrapPhase(phase_ + phaseModulation);
        if (!clean)
            r = wrapPhase(warpMode == OscWarpMode::off ? r : warpPhaseInline(r, warpMode, warpAmount));
        frames[m] = tableFrame(r, !clean);
        advancePhase(frames[m].increment);
    }
    for (int k = 0; k < m; ++k)
        out[k] = declick(tableColourAt(readFrames(pair, frames[k].level, frames[k].read), frames[k]));
    return m;
}

// Which table renderer processSample would take (with the second warp off)
// when every step of it but the phases, the drift and the declick holds
// still: settled controls, a plain table, no self phase distortion (it
// reads the tables or the output tap per sample).
// 0: neither (or the steady clean loop), 1: processWavetableSample (drift
// or a warp), 2: processCleanWavetableSample (a colour other than neutral
// or detail 1).
int Oscillator::settledTableRenderer(OscWarpMode warpMode, bool cleanWarp) const noexcept
{
    if (!(plainTable_ && controlsSettled_ && warpMode != OscWarpMode::selfPhaseDistortion))
        return 0;
    if (!(driftNow_ == 0.0f && driftTarget_ == 0.0f && cleanWarp))
        return 1;
    return cleanSteady_ ? 0 : 2;
}

// readFrames at the mip level's rows, four reads at a time, into out while
// no declick is pending (the rest is left); returns how many were read.
int Oscillator::readFramesFour(SteadyTables tables, const double* reads, float* out, int n) noexcept
{
    if (tables.a == nullptr || n < 4)
        return 0;
    constexpr double size = WavetableBank::tableSize;
    const auto run = [&](auto pair) {
        constexpr bool Pair = decltype(pair)::value;
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            const PhaseLanes x01 = PhaseLanes {reads[k], reads[k + 1]} * size;
            const PhaseLanes x23 = PhaseLanes {reads[k + 2], reads[k + 3]} * size;
            const SampleLanes y = readFour<Pair, true>(tables.a, tables.b, tables.fraction, x01, x23);
            std::memcpy(out + k, &y, sizeof y);
        }
        return k;
    };
    const int done = tables.b != nullptr ? run(std::true_type {}) : run(std::false_type {});
    lastOutput = out[done - 1];
    return done;
}

// n steps of the renderer settledTableRenderer names (secondOutput already
// 0, the phase input finite): the drifted increments, then the phases and
// warps, detail 1's phase shaping, then the table reads, colour and declick.
template <bool Clean>
void Oscillator::renderSettledTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                    float* out, int n) noexcept
{
    const FramePair& pair = framePair(position);
    constexpr int chunk = 64;
    double reads[chunk];
    double increments[chunk];
    int levels[chunk];
    const bool neutral = neutralTableColour(characterNow_, detailNow_[0], detailNow_[1]);
    const float detail1 = detailNow_[0];
    const bool shaping = detailNow_[0] > 0.0f;
    bool shapedTerms = false;
    std::uint64_t shapedIncrementBits = 0;
    double shapeDepth = 0.0;
    int shapedLevel = 0;
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        for (int k = 0; k < m; ++k)
            levels[k] = mipLevel_;
        // The drifted increments do not depend on the phase: a loop of their own.
        settledIncrements(increments, m);
        // No warp and no phase input, the phase in [0, 1) and increments in
        // [0, 1) (a drifting one is at most 0.49): the read phase is the
        // phase, and a wrap takes off exactly 1.
        const bool narrow =
            phase_ >= 0.0 && phase_ < 1.0 && (driftNow_ > 0.0f || (increment_ >= 0.0 && increment_ < 1.0));
        if (warpMode == OscWarpMode::off && phaseModulation == 0.0 && narrow)
        {
            double phase = phase_;
            bool wrapped = phaseWrapped_;
            for (int k = 0; k < m; ++k)
            {
                reads[k] = phase;
                phase += increments[k];
                wrapped = phase >= 1.0;
                if (wrapped)
                    phase -= 1.0;
            }
            phase_ = phase;
            phaseWrapped_ = wrapped;
        }
        else
        {
            for (int k = 0; k < m; ++k)
            {
                const double r = wrapPhase(phase_ + phaseModulation);
                if constexpr (Clean)
                    reads[k] = r;
                else
                    reads[k] = wrapPhase(warpMode == OscWarpMode::off ? r : warpPhaseInline(r, warpMode, warpAmount));
                advancePhase(increments[k]);
            }
        }
        if (shaping)
        {
            // Detail 1 bends the read phase and picks the mip level by the
            // increment; its depth and level are kept while the increment holds.
            for (int k = 0; k < m; ++k)
            {
                const double inc = increments[k];
                if (!shapedTerms || std::bit_cast<std::uint64_t>(inc) != shapedIncrementBits)
                {
                    shapedTerms = true;
                    shapedIncrementBits = std::bit_cast<std::uint64_t>(inc);
                    shapeDepth = shapingDepth(inc, detail1);
                    shapedLevel = shapedMipLevel(shapeDepth, inc, sampleRate_);
                }
                reads[k] = shapedReadPhase(reads[k], shapeDepth);
                levels[k] = shapedLevel;
            }
        }
        if (neutral)
        {
            int k = 0;
            if (!sourceChanged && declickOffset_ == 0.0f) // neutral: no shaping
                k = readFramesFour(steadyTables(position), reads, out + done, m);
            for (; k < m; ++k)
                out[done + k] = declick(readFrames(pair, mipLevel_, reads[k]));
        }
        else
        {
            // The table engine's colour, its terms taken once.
            const TableColour colour(characterNow_, detailNow_[1]);
            for (int k = 0; k < m; ++k)
                out[done + k] =
                    declick(tableColour(readFrames(pair, levels[k], reads[k]), increments[k], detailNow_[1], colour));
        }
    }
}

template void Oscillator::renderSettledTable<true>(float, double, OscWarpMode, float, float*, int) noexcept;
template void Oscillator::renderSettledTable<false>(float, double, OscWarpMode, float, float*, int) noexcept;

float Oscillator::processCleanWavetableSample(float position, double phaseModulation, OscWarpMode, float,
                                              float) noexcept
{
    if (bank_ == nullptr)
        return 0.0f;
    const TableFrame f = tableFrame(wrapPhase(phase_ + phaseModulation), false);
    float y = readFrames(framePair(position), f.level, f.read);
    y = sourceEngine() == SourceEngine::wavetable ? tableColourAt(y, f) : colorSource(y, f.increment, nullptr);
    y = declick(y);
    advancePhase(f.increment);
    return y;
}

float Oscillator::processWavetableSample(float position, double phaseModulation, OscWarpMode warpMode,
                                         float warpAmount, float, OscWarpMode warp2Mode, float warp2Amount) noexcept
{
    if (bank_ == nullptr)
        return 0.0f;
    const FramePair& pair = framePair(position);
    double r = wrapPhase(phase_ + phaseModulation);

    const auto step = [&](double p, OscWarpMode mode, float amount) {
        if (mode != OscWarpMode::selfPhaseDistortion)
            return warpPhaseInline(p, mode, amount);
        const double a = std::isfinite(amount) ? clampTo(static_cast<double>(amount), 0.0, 1.0) : 0.0;
        if (stored_.outputTap)
            return frac(p + 0.6019104 * a * a * selfPd_.oldest());
        const double depth = 8.0 * a * a * a * a;
        return frac(p + depth * readFrames(pair, mipLevel_, p));
    };
    if (warp2Mode != OscWarpMode::off)
        r = wrapPhase(step(r, warp2Mode, warp2Amount));
    r = wrapPhase(warpMode == OscWarpMode::off ? r : step(r, warpMode, warpAmount)); // off leaves the phase

    const TableFrame f = tableFrame(r, true);
    float y = readFrames(pair, f.level, f.read);
    if (stored_.outputTap)
        selfPd_.write(y);
    y = sourceEngine() == SourceEngine::wavetable ? tableColourAt(y, f) : colorSource(y, f.increment, nullptr);
    y = declick(y);
    advancePhase(f.increment);
    return y;
}

float Oscillator::processIndependentTable(float position, double phaseModulation, OscWarpMode warpMode,
                                          float warpAmount, OscWarpMode warp2Mode, float warp2Amount) noexcept
{
    if (bank_ == nullptr || bank_->sample() != nullptr)
        return 0.0f;
    if (synthesisCore() == SynthesisCore::spectralTable)
    {
        SpectrumTableCore& core = spectrumCore_;
        core.handOver({stored_.zadedSmoothLevels, stored_.spectrumSync, stored_.spectrumAc, stored_.spectrumAsymmetricFold},
                      modulationInput, noteNumber_, frequency_, phase_);
        const float out = core.process(position, phaseModulation);
        lastOutput = out;
        phase_ = core.carrierPhase();
        phaseWrapped_ = core.wrapped();
        coreOutput = core.preMixOutput();
        return out;
    }
    const float y = vectorCore_.process(*bank_, sampleRate_, frequency_, phase_, position, phaseModulation, warpMode,
                                        warpAmount, warp2Mode, warp2Amount, stored_.outputTap ? &selfPd_ : nullptr);
    lastOutput = y;
    if (stored_.outputTap)
        selfPd_.write(y);
    const double sum = phase_ + clampTo(frequency_ / sampleRate_, 0.0, 0.49);
    phaseWrapped_ = sum >= 1.0;
    phase_ = frac(sum);
    coreOutput = y;
    return y;
}
} // namespace tembra
