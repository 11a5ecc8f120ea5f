// The model frame of the synthesised engines (FM Operators, Voltage, the
// source architectures, Overtone outside the Spectrum core): per sample the
// read phase and its warp, the smoothed controls, the drifted increment, the
// table position, the engine's source, its colour and the declick, then the
// phase. One kernel (runModel) compiled per engine renders a run of one
// sample (processModelSample) and the blocks of renderSamples and
// addSamples, so the two agree bit for bit; the block form takes the
// engine's switches out of the sample loop and skips the steps that settled
// controls and a held position make no-ops.
//
// The sources that render whole samples of their own (the wave circuit, the
// Spectrum and Vector table cores, the struck body and independent partials)
// take their per-sample renderer in a loop (renderSourceBlock), chosen once
// per block by the same rules as the per-sample dispatch (blockSource).
#include "engine/oscillators/sources/ArchitectureKernels.h"
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/WideLanes.h"
#include "engine/oscillators/OscillatorLanes.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"
#include "engine/oscillators/OscillatorWarps.h"

#include <type_traits>

namespace tembra
{
namespace
{
// The engine of the stored record, fixed at compile time; anyModelEngine
// reads it at run time (engines without a kernel of their own).
constexpr auto anyModelEngine = static_cast<SourceEngine>(-1);

template <SourceEngine Engine>
TEMBRA_OSC_INLINE bool engineIs(SourceEngine stored, SourceEngine wanted) noexcept
{
    if constexpr (Engine == anyModelEngine)
        return stored == wanted;
    else
        return Engine == wanted;
}

// The source architectures whose source ends in the drive.
constexpr bool drivenArchitecture(SourceEngine e) noexcept
{
    return e == SourceEngine::reed || e == SourceEngine::ember || e == SourceEngine::crosswind
        || e == SourceEngine::foundry || e == SourceEngine::zaded;
}

template <typename Visit>
TEMBRA_OSC_INLINE decltype(auto) visitModel(SourceEngine engine, Visit&& visit) noexcept
{
    using E = SourceEngine;
    switch (engine)
    {
        case E::fmOperators: return visit(std::integral_constant<E, E::fmOperators> {});
        case E::voltage: return visit(std::integral_constant<E, E::voltage> {});
        case E::reed: return visit(std::integral_constant<E, E::reed> {});
        case E::ember: return visit(std::integral_constant<E, E::ember> {});
        case E::crosswind: return visit(std::integral_constant<E, E::crosswind> {});
        case E::foundry: return visit(std::integral_constant<E, E::foundry> {});
        case E::prism: return visit(std::integral_constant<E, E::prism> {});
        case E::zaded: return visit(std::integral_constant<E, E::zaded> {});
        case E::overtone: return visit(std::integral_constant<E, E::overtone> {});
        default: return visit(std::integral_constant<E, anyModelEngine> {});
    }
}
} // namespace

template <SourceEngine Engine>
TEMBRA_OSC_INLINE float Oscillator::modelSource(double phase, double increment, float modulationAmount,
                                                double phaseModulation, float position) noexcept
{
    if constexpr (Engine == SourceEngine::fmOperators)
        return fmBank_.process(increment * sampleRate_, phaseModulation, modulationAmount, position, characterNow_);
    else if constexpr (Engine == SourceEngine::voltage)
        return voltageSource(phase, increment, position);
    else if constexpr (Engine == SourceEngine::overtone)
        return processOvertone(phase, increment, position);
    else if constexpr (Engine == anyModelEngine)
        return processSource(phase, increment, modulationAmount, phaseModulation, position);
    else
        return architectureSource<Engine>(phase, increment, position);
}

// colorSource of the model engines, the same steps.
template <SourceEngine Engine>
TEMBRA_OSC_INLINE float Oscillator::modelColour(float x, double increment) noexcept
{
    if constexpr (Engine == SourceEngine::fmOperators)
        return x;
    else if constexpr (Engine == SourceEngine::voltage)
        return voltageColour(x);
    else if constexpr (Engine == anyModelEngine)
        return colorSource(x, increment, nullptr);
    else
        return dcBlock(x); // the source architectures
}

// The model frame over n samples (n 1: one sample of processModelSample).
template <SourceEngine Engine, bool Block>
TEMBRA_OSC_INLINE void Oscillator::runModel(float position, double phaseModulation, OscWarpMode warpMode,
                                            float warpAmount, float modulationAmount, float* out, int n,
                                            const float* targets) noexcept
{
    const SourceEngine engine = sourceEngine();
    const bool ember = engineIs<Engine>(engine, SourceEngine::ember);
    const bool warped = !engineIs<Engine>(engine, SourceEngine::fmOperators);
    // Ember's increment: its start frequency slides to the note's while a
    // legato note glides.
    const auto glidedIncrement = [this] {
        if (legatoNote_ && detailNow_[2] > 1.0e-6f)
            slideStartFrequency_ += glideCoefficient_ * (frequency_ - slideStartFrequency_);
        else
            slideStartFrequency_ = frequency_;
        return clampTo(slideStartFrequency_ / sampleRate_, 1.0e-10, 0.49);
    };
    const float target = clampUnit(position, 0.0f);
    // A table position whose smoothing step changes nothing stays so.
    const bool positionHeld = Block && targets == nullptr
        && std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
            == std::bit_cast<std::uint32_t>(positionNow_);
    // Sample k's smoothing step of the table position.
    const auto movePosition = [&](int k) {
        if (targets != nullptr)
            positionNow_ += smooth15ms_ * (clampUnit(targets[k], 0.0f) - positionNow_);
        else if (!positionHeld)
            positionNow_ += smooth15ms_ * (target - positionNow_);
    };
    if constexpr (Block && Engine == SourceEngine::fmOperators)
    {
        // The operator bank reads neither the phase nor the other state of
        // the frame: the frame's steps first, then the bank over the run,
        // then the declick, in chunks.
        constexpr int chunk = Fm4OperatorBank::maxBlock;
        double frequencies[chunk];
        float positions[chunk], characters[chunk];
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min(chunk, n - done);
            const bool held = fmFrameSteps(target, positionHeld, frequencies, positions, characters, m,
                                           targets != nullptr ? targets + done : nullptr);
            const Fm4OperatorBank::Lane lane {&fmBank_, frequencies, phaseModulation, positions, characters,
                                              out + done, held};
            Fm4OperatorBank::processLanes(&lane, 1, modulationAmount, m);
            for (int k = 0; k < m; ++k)
                out[done + k] = declick(out[done + k]);
        }
        return;
    }
    if constexpr (Block && Engine == SourceEngine::voltage)
    {
        if (controlsSettled_)
        {
            // Settled controls stay so over the block, and the cycle read
            // depends on nothing but the phase, increment and position: the
            // frame's steps first, then the reads side by side, then the
            // colour and the declick in order, in chunks.
            constexpr int chunk = 64;
            double reads[chunk], increments[chunk];
            float positions[chunk], sources[chunk];
            // The cycle read's plan holds while the increment and position
            // do (colour, detail and shape are settled).
            const auto shape = static_cast<SourceShape>(stored_.sourceShape);
            PureAnalogPlan plan {};
            std::uint64_t planIncrement = 0;
            std::uint32_t planPosition = 0;
            bool planned = false;
            // No drift, a held position and no warp: the same increment and
            // position every sample, the read the wrapped phase.
            const double warpAmountNow =
                std::isfinite(warpAmount) ? clampTo(static_cast<double>(warpAmount), 0.0, 1.0) : 0.0;
            const bool held = !(driftNow_ > 0.0f) && positionHeld
                && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && warpAmountNow <= 1.0e-6));
            for (int done = 0; done < n; done += chunk)
            {
                const int m = std::min(chunk, n - done);
                if (held)
                {
                    const double inc = increment_;
                    double phase = phase_; // in locals: the arrays could alias the members
                    bool wrapped = phaseWrapped_;
                    for (int k = 0; k < m; ++k)
                    {
                        reads[k] = wrapPhase(phase + phaseModulation);
                        advanceUnitPhase(phase, inc, wrapped);
                    }
                    phase_ = phase;
                    phaseWrapped_ = wrapped;
                    countDriftRun(m);
                    std::fill_n(increments, m, inc);
                    std::fill_n(positions, m, positionNow_);
                }
                else if (positionHeld)
                {
                    // Drift or warp under a held position: the drift's steps
                    // side by side, then the reads and the phase.
                    settledIncrements(increments, m);
                    for (int k = 0; k < m; ++k)
                    {
                        reads[k] =
                            wrapPhase(warpPhaseInline(wrapPhase(phase_ + phaseModulation), warpMode, warpAmount));
                        advancePhase(increments[k]);
                    }
                    std::fill_n(positions, m, positionNow_);
                }
                else
                    for (int k = 0; k < m; ++k)
                    {
                        reads[k] =
                            wrapPhase(warpPhaseInline(wrapPhase(phase_ + phaseModulation), warpMode, warpAmount));
                        stepDriftPhases();
                        increments[k] = driftedIncrement(increment_);
                        movePosition(done + k);
                        positions[k] = positionNow_;
                        advancePhase(increments[k]);
                    }
                // The contoured phases replace the reads (in lanes); then runs
                // of one plan read together (held: one run).
                double amounts[chunk];
                if (held)
                {
                    const double inc = clampTo(increments[0], 1.0e-10, 0.49);
                    const double q = architectureSteps::voltageContourAmount(inc, detailNow_[1]);
                    std::fill_n(amounts, m, q);
                    voltageContourRun(reads, amounts, reads, m);
                    pureAnalogReadRun(voltagePlan(inc, shape, positions[0], architectureSteps::voltageLevelScale(q)),
                                      reads, sources, m);
                }
                else
                {
                    for (int k = 0; k < m; ++k)
                        amounts[k] = architectureSteps::voltageContourAmount(clampTo(increments[k], 1.0e-10, 0.49),
                                                                             detailNow_[1]);
                    voltageContourRun(reads, amounts, reads, m);
                    if (driftNow_ > 0.0f)
                    {
                        // Drift moves the increment every sample: each
                        // sample's own plan, four read side by side.
                        PureAnalogPlan plans[4];
                        for (int k = 0; k < m; k += 4)
                        {
                            const int c = std::min(4, m - k);
                            for (int j = 0; j < c; ++j)
                                plans[j] = pureAnalogPlan(clampTo(increments[k + j], 1.0e-10, 0.49), sampleRate_,
                                                          shape, positions[k + j], characterNow_,
                                                          architectureSteps::voltageLevelScale(amounts[k + j]));
                            pureAnalogReadPlans(plans, reads + k, sources + k, c);
                        }
                    }
                    else
                    {
                        int run = 0;
                        for (int k = 0; k < m; ++k)
                        {
                            const double inc = clampTo(increments[k], 1.0e-10, 0.49);
                            const auto incBits = std::bit_cast<std::uint64_t>(inc);
                            const auto positionBits = std::bit_cast<std::uint32_t>(positions[k]);
                            if (!planned || incBits != planIncrement || positionBits != planPosition)
                            {
                                if (k > run)
                                    pureAnalogReadRun(plan, reads + run, sources + run, k - run);
                                run = k;
                                plan = voltagePlan(inc, shape, positions[k],
                                                   architectureSteps::voltageLevelScale(amounts[k]));
                                planIncrement = incBits;
                                planPosition = positionBits;
                                planned = true;
                            }
                        }
                        pureAnalogReadRun(plan, reads + run, sources + run, m - run);
                    }
                }
                const float amount = voltageDriveAmount(characterNow_, detailNow_[0]);
                if (amount > 0.0f)
                {
                    // The colour's drive over the run, then the DC block and declick.
                    driveRun(sources, amount, 0.12f * amount, sources, m);
                    if (sourceChanged || declickOffset_ != 0.0f) [[unlikely]]
                        for (int k = 0; k < m; ++k)
                            out[done + k] = declick(dcBlock(sources[k]));
                    else
                    {
                        // No declick pending: the DC block in a local (out could alias it).
                        float dc = dcState_, y = 0.0f;
                        const float c = smooth5Hz_;
                        for (int k = 0; k < m; ++k)
                        {
                            dc += c * (sources[k] - dc);
                            y = sources[k] - dc;
                            out[done + k] = y;
                        }
                        dcState_ = dc;
                        lastOutput = y;
                    }
                }
                else
                {
                    for (int k = 0; k < m; ++k)
                        out[done + k] = declick(modelColour<Engine>(sources[k], increments[k]));
                }
            }
            return;
        }
    }
    if constexpr (Block && drivenArchitecture(Engine))
    {
        // Each sample's frame steps and source up to the drive, then the
        // drive over the run (where its amount and bias held), then the
        // gain, DC block and declick in order, in chunks: the drive, DC
        // block and declick read nothing the frame steps write.
        constexpr int chunk = 64;
        float inputs[chunk], driven[chunk], amounts[chunk], biases[chunk];
        double scales[chunk];
        if (controlsSettled_)
        {
            // Settled controls stay so over the block and hold the drive's
            // amount and bias.
            if constexpr (Engine == SourceEngine::ember)
            {
                // The saw, pulse and sine shapes where the processor has
                // lanes: per sample in order the frame's steps and what the
                // source carries from sample to sample (the refresh, the
                // accent's decay), then the source up to the drive four
                // samples side by side (emberSampleLanes), then the drive
                // over the run, the gain, DC block and declick in order.
                const auto shape = static_cast<SourceShape>(stored_.sourceShape);
                if ((shape == SourceShape::saw || shape == SourceShape::pulse || shape == SourceShape::sine)
                    && laneWidth() != LaneWidth::one)
                {
                    architectureLanes::EmberSampleRun run;
                    const double C = characterNow_, P1 = detailNow_[0], P2 = detailNow_[1], P3 = detailNow_[2];
                    const double fs = sampleRate_;
                    run.bendBase = 0.025 + 0.055 * C;
                    run.levelBase = 0.025 + 0.12 * C;
                    const auto amount = static_cast<float>(0.68 * C + 0.14);
                    const auto bias = static_cast<float>(0.1 * C + 0.035);
                    for (int done = 0; done < n; done += chunk)
                    {
                        const int m = std::min(chunk, n - done);
                        for (int k = 0; k < m; ++k)
                        {
                            double r = wrapPhase(phase_ + phaseModulation);
                            r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));
                            double inc = glidedIncrement();
                            stepDriftPhases();
                            inc = driftedIncrement(inc);
                            movePosition(done + k);
                            // architectureSource's refresh and accent.
                            if (architectureCountdown_-- <= 0)
                            {
                                architectureCountdown_ = 31;
                                accentCoefficient_ = static_cast<float>(std::exp(-1.0 / (fs * (0.025 + 0.975 * P1))));
                                glideCoefficient_ = P3 > 1.0e-6 ? 1.0 - std::exp(-5.0 / (fs * 0.3 * P3)) : 1.0;
                            }
                            run.read[k] = r;
                            run.step[k] = clampTo(inc, 1.0e-10, 0.49);
                            run.accent[k] = P2 * accentLevel_;
                            accentLevel_ *= accentCoefficient_;
                            run.amount[k] = positionNow_;
                            advancePhase(inc);
                        }
                        for (int k = m; k < ((m + 3) & ~3); ++k)
                            run.read[k] = run.step[k] = run.accent[k] = run.amount[k] = 0.0;
                        architectureLanes::emberSampleLanes(run, shape, inputs, scales, m);
                        driveRun(inputs, amount, bias, driven, m);
                        for (int k = 0; k < m; ++k)
                            out[done + k] =
                                declick(dcBlock(static_cast<float>(static_cast<double>(driven[k]) * scales[k])));
                    }
                    return;
                }
            }
            if constexpr (Engine == SourceEngine::reed)
            {
                // The same for Reed (reedSampleLanes): the sub phases step
                // sample by sample with the frame.
                const auto shape = static_cast<SourceShape>(stored_.sourceShape);
                if ((shape == SourceShape::saw || shape == SourceShape::pulse || shape == SourceShape::sine)
                    && laneWidth() != LaneWidth::one)
                {
                    architectureLanes::ReedSampleRun run;
                    const double C = characterNow_, P1 = detailNow_[0], P2 = detailNow_[1], P3 = detailNow_[2];
                    run.bend = 0.035 * C;
                    run.growth = 0.22 * C;
                    run.layerWidth = 0.5 - 0.42 * (0.18 + 0.42 * C);
                    run.range = 2.0 * P2;
                    run.mainGain = 1.0 - 0.38 * P3;
                    run.layerGain = 0.65 * P3;
                    run.subGain = 0.64 * P1;
                    const auto amount = static_cast<float>(0.28 * C + 0.14);
                    const auto bias = static_cast<float>(0.025 * C);
                    for (int done = 0; done < n; done += chunk)
                    {
                        const int m = std::min(chunk, n - done);
                        for (int k = 0; k < m; ++k)
                        {
                            double r = wrapPhase(phase_ + phaseModulation);
                            r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));
                            stepDriftPhases();
                            const double inc = driftedIncrement(increment_);
                            movePosition(done + k);
                            if (architectureCountdown_-- <= 0)
                                architectureCountdown_ = 31;
                            const double step = clampTo(inc, 1.0e-10, 0.49);
                            run.read[k] = r;
                            run.step[k] = step;
                            run.amount[k] = positionNow_;
                            run.subPhase[k] = subPhase_;
                            run.thirdPhase[k] = thirdPhase_;
                            subPhase_ = frac(subPhase_ + step / 2.0);
                            thirdPhase_ = frac(thirdPhase_ + step / 4.0);
                            advancePhase(inc);
                        }
                        for (int k = m; k < ((m + 3) & ~3); ++k)
                            run.read[k] = run.step[k] = run.amount[k] = run.subPhase[k] = run.thirdPhase[k] = 0.0;
                        architectureLanes::reedSampleLanes(run, shape, inputs, m);
                        driveRun(inputs, amount, bias, driven, m);
                        for (int k = 0; k < m; ++k)
                            out[done + k] = declick(dcBlock(static_cast<float>(static_cast<double>(driven[k]) * 0.86)));
                    }
                    return;
                }
            }
        }
        if constexpr (Engine == SourceEngine::crosswind)
        {
            // Crosswind (crosswindSampleLanes): per sample in order the
            // frame's steps and what the source carries from sample to
            // sample (the refresh, the partner and synced phases, the hard
            // sync's correction with its two waves at the wrap), then the
            // main, partner and synced waves four samples side by side, then
            // the mix and ring, the drive, gain, DC block and declick in order.
            const auto shape = static_cast<SourceShape>(stored_.sourceShape);
            if (laneWidth() != LaneWidth::one)
            {
                architectureLanes::CrosswindSampleRun run;
                const bool triangle = shape == SourceShape::triangle;
                const WavetableBank::Frame& rows =
                    factoryTriangle_ != nullptr ? *factoryTriangle_ : WavetableBank::factory().frames()[1];
                if (triangle)
                    run.triangleBase = rows[0].data();
                const auto rowOffset = [&](double d) {
                    const float* row = rows[static_cast<std::size_t>(WavetableBank::chooseMipLevel(d, 1.0))].data();
                    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(row)
                                                     - reinterpret_cast<std::intptr_t>(run.triangleBase));
                };
                const auto wave = [&](double x, double d, double amount) {
                    return static_cast<double>(architectureWaveInline(x, d, static_cast<float>(amount), shape));
                };
                alignas(32) double mains[chunk + 4], partners[chunk + 4], synceds[chunk + 4];
                double pendings[chunk], corrections[chunk], syncFades[chunk], ringFades[chunk];
                double characters[chunk], details2[chunk], details3[chunk];
                bool syncs[chunk];
                for (int done = 0; done < n; done += chunk)
                {
                    const int m = std::min(chunk, n - done);
                    std::uint64_t settings = 0;
                    bool steady = true;
                    for (int k = 0; k < m; ++k)
                    {
                        double r = wrapPhase(phase_ + phaseModulation);
                        r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));
                        smoothControls();
                        stepDriftPhases();
                        const double drifted = driftedIncrement(increment_);
                        movePosition(done + k);
                        // architectureSource's Crosswind steps but its three waves.
                        const double inc = clampTo(drifted, 1.0e-10, 0.49);
                        const double p = positionNow_;
                        const double C = characterNow_, P1 = detailNow_[0], P2 = detailNow_[1];
                        if (architectureCountdown_-- <= 0)
                        {
                            architectureCountdown_ = 31;
                            secondRatio_ = std::exp2((48.0 * P1 - 24.0) / 12.0);
                        }
                        const double i2 = clampIncrement(inc * secondRatio_);
                        syncFades[k] = clampTo((0.49 - inc * secondRatio_) / 0.06, 0.0, 1.0);
                        run.read[k] = r;
                        run.partnerPhase[k] = partnerPhase_;
                        run.syncedPhase[k] = syncedPhase_;
                        run.step[k] = clampIncrement(inc);
                        run.partnerStep[k] = clampIncrement(i2);
                        run.amount[k] = static_cast<float>(p);
                        if (triangle)
                        {
                            run.row[k] = rowOffset(run.step[k]);
                            run.partnerRow[k] = rowOffset(run.partnerStep[k]);
                        }
                        pendings[k] = pendingSyncStep_;
                        pendingSyncStep_ = 0.0f;
                        syncs[k] = phase_ + inc >= 1.0;
                        if (syncs[k])
                        {
                            const double tau = clampTo((1.0 - phase_) / inc, 0.0, 1.0);
                            const double A = wave(0.0, i2, p);
                            const double B = wave(frac(syncedPhase_ + i2 * tau), i2, p);
                            corrections[k] = 0.5 * (A - B) * (1.0 - tau) * (1.0 - tau);
                            pendingSyncStep_ = static_cast<float>(-0.5 * (A - B) * tau * tau);
                            syncedPhase_ = frac(i2 * (1.0 - tau));
                        }
                        else
                            syncedPhase_ = frac(syncedPhase_ + i2);
                        partnerPhase_ = frac(partnerPhase_ + i2);
                        ringFades[k] = clampTo((0.3 - std::max(inc, i2)) / 0.2, 0.0, 1.0);
                        characters[k] = C;
                        details2[k] = P2;
                        details3[k] = detailNow_[2];
                        amounts[k] = static_cast<float>(0.15 * P2 + 0.12);
                        biases[k] = static_cast<float>(0.015);
                        const std::uint64_t bits = std::bit_cast<std::uint32_t>(amounts[k])
                            | std::uint64_t {std::bit_cast<std::uint32_t>(biases[k])} << 32;
                        steady = steady && (k == 0 || bits == settings);
                        settings = bits;
                        advancePhase(drifted);
                    }
                    for (int k = m; k < ((m + 3) & ~3); ++k)
                    {
                        run.read[k] = run.partnerPhase[k] = run.syncedPhase[k] = run.step[k] = run.partnerStep[k] =
                            run.amount[k] = 0.0;
                        run.row[k] = run.partnerRow[k] = 0;
                    }
                    const int inLanes = architectureLanes::crosswindSampleLanes(run, shape, mains, partners, synceds, m);
                    for (int k = inLanes; k < m; ++k)
                    {
                        mains[k] = wave(run.read[k], run.step[k], run.amount[k]);
                        partners[k] = wave(run.partnerPhase[k], run.partnerStep[k], run.amount[k]);
                        synceds[k] = wave(run.syncedPhase[k], run.partnerStep[k], run.amount[k]);
                    }
                    for (int k = 0; k < m; ++k)
                    {
                        const double C = characters[k], P2 = details2[k];
                        const double w1 = mains[k], w2 = partners[k];
                        double w3 = synceds[k] + pendings[k];
                        if (syncs[k])
                            w3 += corrections[k];
                        const double second = syncFades[k] * (w2 + details3[k] * (w3 - w2));
                        const double mix = w1 * (1.0 - C) + C * second;
                        const double ring = ringFades[k] * w1 * second;
                        inputs[k] = static_cast<float>(mix * (1.0 - 0.65 * P2) + 0.95 * P2 * ring);
                    }
                    if (steady) [[likely]]
                        driveRun(inputs, amounts[0], biases[0], driven, m);
                    else
                        for (int k = 0; k < m; ++k)
                            driven[k] = drive(inputs[k], amounts[k], biases[k]);
                    for (int k = 0; k < m; ++k)
                        out[done + k] = declick(dcBlock(static_cast<float>(static_cast<double>(driven[k]) * 0.9)));
                }
                return;
            }
        }
        if constexpr (Engine == SourceEngine::zaded)
        {
            // The same for Zaded (zadedSampleLanes), the controls smoothed
            // and the motion's drift phases stepped with the frame.
            const auto shape = static_cast<SourceShape>(stored_.sourceShape);
            const bool triangle = shape == SourceShape::triangle;
            if ((shape == SourceShape::saw || shape == SourceShape::pulse || shape == SourceShape::sine || triangle)
                && laneWidth() != LaneWidth::one)
            {
                architectureLanes::ZadedSampleRun run;
                // The triangle's rows, as architectureWaveInline reads them.
                const WavetableBank::Frame& rows =
                    factoryTriangle_ != nullptr ? *factoryTriangle_ : WavetableBank::factory().frames()[1];
                if (triangle)
                    run.triangleBase = rows[0].data();
                for (int done = 0; done < n; done += chunk)
                {
                    const int m = std::min(chunk, n - done);
                    std::uint64_t settings = 0;
                    bool steady = true;
                    for (int k = 0; k < m; ++k)
                    {
                        double r = wrapPhase(phase_ + phaseModulation);
                        r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));
                        smoothControls();
                        stepDriftPhases();
                        const double inc = driftedIncrement(increment_);
                        movePosition(done + k);
                        // architectureSource's Zaded steps that carry from sample to sample.
                        const double step = clampTo(inc, 1.0e-10, 0.49);
                        const double C = characterNow_, P3 = detailNow_[2];
                        if (architectureCountdown_-- <= 0)
                            architectureCountdown_ = 31;
                        if (P3 > 0.0)
                            catchUpDriftForMotion();
                        run.read[k] = r;
                        run.step[k] = step;
                        run.amount[k] = positionNow_;
                        run.driftA[k] = driftA_;
                        run.subPhase[k] = subPhase_;
                        run.character[k] = C;
                        run.detail1[k] = detailNow_[0];
                        run.detail2[k] = detailNow_[1];
                        run.detail3[k] = P3;
                        if (triangle)
                        {
                            // The basic wave's mip level at its step.
                            const double fadeA = clampTo((0.45 - 10.0 * step) / 0.35, 0.0, 1.0);
                            const double d = clampTo(step * (1.0 + 0.16 * P3 * fadeA), 1.0e-10, 0.49);
                            const float* row = rows[static_cast<std::size_t>(WavetableBank::chooseMipLevel(d, 1.0))].data();
                            run.row[k] = reinterpret_cast<std::intptr_t>(row) - reinterpret_cast<std::intptr_t>(run.triangleBase);
                        }
                        subPhase_ = frac(subPhase_ + step / 2.0);
                        amounts[k] = static_cast<float>(0.32 * C + 0.06);
                        biases[k] = static_cast<float>(0.012 * C);
                        const std::uint64_t bits = std::bit_cast<std::uint32_t>(amounts[k])
                            | std::uint64_t {std::bit_cast<std::uint32_t>(biases[k])} << 32;
                        steady = steady && (k == 0 || bits == settings);
                        settings = bits;
                        advancePhase(inc);
                    }
                    for (int k = m; k < ((m + 3) & ~3); ++k)
                        run.read[k] = run.step[k] = run.amount[k] = run.driftA[k] = run.subPhase[k] =
                            run.character[k] = run.detail1[k] = run.detail2[k] = run.detail3[k] = 0.0;
                    for (int k = m; k < ((m + 3) & ~3); ++k)
                        run.row[k] = 0;
                    architectureLanes::zadedSampleLanes(run, shape, inputs, m);
                    if (steady) [[likely]]
                        driveRun(inputs, amounts[0], biases[0], driven, m);
                    else
                        for (int k = 0; k < m; ++k)
                            driven[k] = drive(inputs[k], amounts[k], biases[k]);
                    for (int k = 0; k < m; ++k)
                        out[done + k] = declick(dcBlock(static_cast<float>(static_cast<double>(driven[k]) * 0.88)));
                }
                return;
            }
        }
        {
            for (int done = 0; done < n; done += chunk)
            {
                const int m = std::min(chunk, n - done);
                DeferredDrive d {};
                std::uint64_t settings = 0;
                bool steady = true;
                for (int k = 0; k < m; ++k)
                {
                    double r = wrapPhase(phase_ + phaseModulation);
                    r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));
                    smoothControls(); // returns at once while the controls stay settled
                    double inc = increment_;
                    if constexpr (Engine == SourceEngine::ember)
                        inc = glidedIncrement();
                    stepDriftPhases();
                    inc = driftedIncrement(inc);
                    movePosition(done + k);
                    inputs[k] = architectureSource<Engine, true>(r, clampTo(inc, 1.0e-10, 0.49), positionNow_, &d);
                    scales[k] = d.scale;
                    amounts[k] = d.amount;
                    biases[k] = d.bias;
                    const std::uint64_t bits = std::bit_cast<std::uint32_t>(d.amount)
                        | std::uint64_t {std::bit_cast<std::uint32_t>(d.bias)} << 32;
                    steady = steady && (k == 0 || bits == settings);
                    settings = bits;
                    advancePhase(inc);
                }
                if (steady) [[likely]]
                    driveRun(inputs, d.amount, d.bias, driven, m);
                else
                    for (int k = 0; k < m; ++k)
                        driven[k] = drive(inputs[k], amounts[k], biases[k]);
                for (int k = 0; k < m; ++k)
                    out[done + k] = declick(dcBlock(static_cast<float>(static_cast<double>(driven[k]) * scales[k])));
            }
            return;
        }
    }
    if constexpr (Block && Engine == SourceEngine::prism)
    {
        if (controlsSettled_)
        {
            // movePosition's steps, taken there sample by sample.
            const PositionSteps steps {targets, target, targets == nullptr && positionHeld};
            renderPrismVoices(phaseModulation, warpMode, warpAmount, steps, out, n);
            return;
        }
    }
    if constexpr (Block && Engine == SourceEngine::overtone)
    {
        // The partial structure turns its partials by rotation while its pitch and ratios hold.
        if (targets == nullptr && renderPartialStructure(position, phaseModulation, warpMode, warpAmount, out, n))
            return;
    }
    for (int k = 0; k < n; ++k)
    {
        if constexpr (Block && (Engine == SourceEngine::overtone || Engine == anyModelEngine))
            secondOutput = 0.0f; // as the per-sample dispatch starts each sample
        double r = wrapPhase(phase_ + phaseModulation);
        if (warped)
            r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));

        smoothControls();
        double inc = increment_;
        if (ember)
            inc = glidedIncrement();
        stepDriftPhases();
        inc = driftedIncrement(inc);

        movePosition(k);
        float y = modelSource<Engine>(r, clampTo(inc, 1.0e-10, 0.49), modulationAmount, phaseModulation, positionNow_);
        y = modelColour<Engine>(y, inc);
        out[k] = declick(y);
        advancePhase(inc);
    }
}

// The frame's steps of m FM samples: controls, drift, table position and
// phase; the bank's frequency, position and character of each. Settled
// controls without drift and a held position: the same values every
// sample, written once (element 0), the phase and the drift count moving on
// as the steps would.
bool Oscillator::fmFrameSteps(float target, bool positionHeld, double* frequencies, float* positions,
                              float* characters, int m, const float* targets) noexcept
{
    if (controlsSettled_ && !(driftNow_ > 0.0f) && positionHeld && targets == nullptr && m > 0)
    {
        const double inc = increment_;
        frequencies[0] = clampTo(inc, 1.0e-10, 0.49) * sampleRate_;
        positions[0] = positionNow_;
        characters[0] = characterNow_;
        countDriftRun(m);
        // The phase in locals (the arrays could alias the members). While
        // the m sums stay clearly below 1 none wraps: plain sums, the same.
        double phase = phase_;
        bool wrapped = phaseWrapped_;
        if (inc >= 0.0 && phase >= 0.0 && phase + inc * m < 0.9999)
        {
            for (int k = 0; k < m; ++k)
                phase += inc;
            wrapped = false;
        }
        else
            for (int k = 0; k < m; ++k)
                advanceUnitPhase(phase, inc, wrapped);
        phase_ = phase;
        phaseWrapped_ = wrapped;
        return true;
    }
    for (int k = 0; k < m; ++k)
    {
        smoothControls();
        stepDriftPhases();
        const double inc = driftedIncrement(increment_);
        if (targets != nullptr)
            positionNow_ += smooth15ms_ * (clampUnit(targets[k], 0.0f) - positionNow_);
        else if (!positionHeld)
            positionNow_ += smooth15ms_ * (target - positionNow_);
        frequencies[k] = clampTo(inc, 1.0e-10, 0.49) * sampleRate_;
        positions[k] = positionNow_;
        characters[k] = characterNow_;
        advancePhase(inc);
    }
    return false;
}

template <SourceEngine Engine>
void Oscillator::renderModel(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                             float* out, int n, const float* targets) noexcept
{
    runModel<Engine, true>(position, phaseModulation, warpMode, warpAmount, 0.0f, out, n, targets);
}

float Oscillator::processModelSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                     float modulationAmount) noexcept
{
    // The classic engines take their compiled renderers.
    if (rendersClassic())
        return processClassicSample(position, phaseModulation, warpMode, warpAmount);
    return visitModel(sourceEngine(), [&](auto e) {
        float y;
        runModel<decltype(e)::value, false>(position, phaseModulation, warpMode, warpAmount, modulationAmount, &y, 1);
        return y;
    });
}

// Unison copies of the FM Operators engine, four at a time: each copy's
// frame steps, the banks side by side, each copy's declick, then the sums
// copy by copy, as addSamples would make them one copy after the other.
// Voltage copies go to addVoltageUnison, copies of the source architectures
// (Reed to Zaded) to addArchitectureUnison.
void Oscillator::addUnisonSamples(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                  OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                  const float* leftGains, const float* rightGains, int n) noexcept
{
    addUnisonSamples(copies, nullptr, position, phaseModulation, warpMode, warpAmount, left, right, leftGains,
                     rightGains, n);
}

void Oscillator::addUnisonSamples(std::span<Oscillator> copies, Fm4LaneStore* fmStore, float position,
                                  const float* phaseModulation, OscWarpMode warpMode, float warpAmount, float* left,
                                  float* right, const float* leftGains, const float* rightGains, int n) noexcept
{
    const auto count = static_cast<int>(copies.size());
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    const auto bytes = static_cast<std::uintptr_t>(n > 0 ? n : 0) * sizeof(float);
    bool together = n > 0 && count >= 2 && (l == r || l + bytes <= r || r + bytes <= l);
    bool voltage = together;
    bool architecture = together;
    for (const Oscillator& copy : copies)
    {
        const bool model = copy.blockSource() == BlockSource::model;
        together = together && copy.sourceEngine() == SourceEngine::fmOperators && model;
        voltage = voltage && copy.sourceEngine() == SourceEngine::voltage && model;
        architecture = architecture && copy.sourceEngine() >= SourceEngine::reed
            && copy.sourceEngine() <= SourceEngine::zaded && model;
    }
    if (voltage)
    {
        addVoltageUnison(copies, position, phaseModulation, warpMode, warpAmount, left, right, leftGains, rightGains,
                         n);
        return;
    }
    if (architecture)
    {
        addArchitectureUnison(copies, position, phaseModulation, warpMode, warpAmount, left, right, leftGains,
                              rightGains, n);
        return;
    }
    if (!together)
    {
        for (int c = 0; c < count; ++c)
            copies[static_cast<std::size_t>(c)].addSamples(position, phaseModulation[c], warpMode, warpAmount, left,
                                                            right, leftGains[c], rightGains[c], n);
        return;
    }
    constexpr int group = 16;
    constexpr int chunk = Fm4OperatorBank::maxBlock;
    double frequencies[group][chunk];
    float positions[group][chunk], characters[group][chunk], samples[group][chunk];
    Fm4OperatorBank::Lane lanes[group];
    double inputs[group];
    const float target = clampUnit(position, 0.0f);
    for (int first = 0; first < count; first += group)
    {
        const int width = std::min(group, count - first);
        for (int g = 0; g < width; ++g)
        {
            const double input = phaseModulation[first + g];
            inputs[g] = std::isfinite(input) ? input : 0.0;
        }
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min(chunk, n - done);
            for (int g = 0; g < width; ++g)
            {
                Oscillator& o = copies[static_cast<std::size_t>(first + g)];
                o.secondOutput = 0.0f;
                const bool positionHeld = std::bit_cast<std::uint32_t>(o.positionNow_ + o.smooth15ms_ * (target - o.positionNow_))
                    == std::bit_cast<std::uint32_t>(o.positionNow_);
                const bool held = o.fmFrameSteps(target, positionHeld, frequencies[g], positions[g], characters[g], m);
                lanes[g] = {&o.fmBank_, frequencies[g], inputs[g], positions[g], characters[g], samples[g], held};
            }
            Fm4OperatorBank::processLanes(lanes, width, 0.0f, m, first == 0 ? fmStore : nullptr);
            for (int g = 0; g < width; ++g)
            {
                Oscillator& o = copies[static_cast<std::size_t>(first + g)];
                float* y = samples[g];
                if (o.sourceChanged || o.declickOffset_ != 0.0f) [[unlikely]]
                    for (int k = 0; k < m; ++k)
                        y[k] = o.declick(y[k]);
                else
                    o.lastOutput = y[m - 1];
            }
            addCopyTerms(left + done, right + done, samples[0], chunk, leftGains + first, rightGains + first, width, m);
        }
    }
    (void) warpMode;
    (void) warpAmount;
}

// --- block routes ---------------------------------------------------------------

// The classic engines and the model frame's engines at a table position
// moving sample by sample: their block kernels with each sample's target,
// in the chunks renderSamples takes (neither maps the position).
bool Oscillator::renderMovingSource(const float* positions, double phaseModulation, OscWarpMode warpMode,
                                    float warpAmount, float* out, int n) noexcept
{
    if (plainSample_)
        return false;
    constexpr int chunk = 64;
    if (rendersClassic())
    {
        secondOutput = 0.0f;
        for (int done = 0; done < n; done += chunk)
            renderClassicBlock(positions[done], phaseModulation, warpMode, warpAmount, out + done,
                               std::min(chunk, n - done), positions + done);
        return true;
    }
    if (blockSource() != BlockSource::model)
        return false;
    secondOutput = 0.0f;
    visitModel(sourceEngine(), [&](auto e) {
        for (int done = 0; done < n; done += chunk)
            renderModel<decltype(e)::value>(positions[done], phaseModulation, warpMode, warpAmount, out + done,
                                            std::min(chunk, n - done), positions + done);
    });
    return true;
}

// The renderer the per-sample dispatch takes for the stored source when it
// is neither a plain table nor a classic engine, as far as a block loop of
// its own exists for it (the same tests in the same order as dispatchSample).
Oscillator::BlockSource Oscillator::blockSource() const noexcept
{
    if (plainTable_)
        return BlockSource::perSample;
    const SourceEngine engine = sourceEngine();
    const SynthesisCore core = synthesisCore();
    const SamplePlaybackData* sample = bank_ != nullptr ? bank_->sample() : nullptr;
    if (core == SynthesisCore::spectralTable)
    {
        if (engine == SourceEngine::wavetable)
            return stored_.zadedSample ? BlockSource::perSample : BlockSource::independentTable;
        if (engine == SourceEngine::overtone)
            return stored_.zadedModal ? BlockSource::struckBody : BlockSource::independentPartials;
        return isClassicEngine(engine) ? BlockSource::perSample : BlockSource::model;
    }
    if (isClassicEngine(engine))
        return BlockSource::perSample;
    if (engine != SourceEngine::wavetable)
        return BlockSource::model;
    const bool vectorPlayback = core == SynthesisCore::vectorTable
        && (stored_.vectorSample.playbackOn || stored_.vectorGrain.enabled) && sample != nullptr;
    if (core != SynthesisCore::none && !vectorPlayback)
        return BlockSource::independentTable;
    if (sample != nullptr)
        return BlockSource::perSample;
    return stored_.waveCircuitEnabled ? BlockSource::waveCircuit : BlockSource::perSample;
}

// The table position the per-sample dispatch hands the wavetable engine's
// renderers (frame selection snaps it to a frame).
float Oscillator::dispatchPosition(float position) const noexcept
{
    if (stored_.frameSelection && sourceEngine() == SourceEngine::wavetable && bank_ != nullptr
        && bank_->sample() == nullptr && bank_->frameCount() >= 2)
    {
        const int n = bank_->frameCount();
        const float p = clampUnit(position, 0.0f);
        const float u = std::ceil(p * static_cast<float>(n));
        const int i = u < 1.0f ? 0 : std::min(static_cast<int>(u) - 1, n - 1);
        return static_cast<float>(i) / static_cast<float>(n - 1);
    }
    return position;
}

// n samples of processSample(position, phaseModulation, warpMode, warpAmount,
// 0, off, 0, false) for a source blockSource() routes (not perSample), the
// phase input finite.
void Oscillator::renderSourceBlock(BlockSource route, float position, double phaseModulation, OscWarpMode warpMode,
                                   float warpAmount, float* out, int n) noexcept
{
    const float mapped = dispatchPosition(position);
    switch (route)
    {
        case BlockSource::model:
            secondOutput = 0.0f;
            visitModel(sourceEngine(), [&](auto e) {
                renderModel<decltype(e)::value>(mapped, phaseModulation, warpMode, warpAmount, out, n, nullptr);
            });
            return;
        case BlockSource::independentTable:
        {
            // processIndependentTable per sample, the cores' loops doing each
            // sample's steps; the oscillator keeps what the last one leaves.
            if (n <= 0)
                return;
            secondOutput = 0.0f;
            if (bank_ == nullptr || bank_->sample() != nullptr)
            {
                std::fill(out, out + n, 0.0f);
                return;
            }
            if (synthesisCore() == SynthesisCore::spectralTable)
            {
                SpectrumTableCore& core = spectrumCore_;
                core.render({stored_.zadedSmoothLevels, stored_.spectrumSync, stored_.spectrumAc,
                             stored_.spectrumAsymmetricFold},
                            modulationInput, noteNumber_, frequency_, phase_, mapped, phaseModulation, out, n);
                phase_ = core.carrierPhase();
                phaseWrapped_ = core.wrapped();
                coreOutput = core.preMixOutput();
            }
            else
            {
                vectorCore_.render(*bank_, sampleRate_, frequency_, phase_, phaseWrapped_, mapped, phaseModulation,
                                   warpMode, warpAmount, stored_.outputTap ? &selfPd_ : nullptr, out, n);
                coreOutput = out[n - 1];
            }
            lastOutput = out[n - 1];
            return;
        }
        case BlockSource::waveCircuit:
            secondOutput = 0.0f;
            renderWaveCircuit(mapped, phaseModulation, out, n);
            return;
        case BlockSource::struckBody:
            for (int k = 0; k < n; ++k)
            {
                secondOutput = 0.0f;
                out[k] = processStruckBody(mapped, phaseModulation);
            }
            return;
        case BlockSource::independentPartials:
            if (renderIndependentPartials(phaseModulation, out, n))
                return;
            for (int k = 0; k < n; ++k)
            {
                secondOutput = 0.0f;
                out[k] = processIndependentPartials(0.0f, phaseModulation);
            }
            return;
        case BlockSource::perSample: break;
    }
    for (int k = 0; k < n; ++k)
        out[k] = processSample(position, phaseModulation, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f, false);
}
} // namespace tembra
