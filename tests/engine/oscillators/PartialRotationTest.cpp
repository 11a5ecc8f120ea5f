// The rotating runs of the independent partials and of the Overtone
// engine's partial structure against the sample-by-sample loop: within
// -100 dB through the oscillator's block path over pitches, counts, imaging
// modes, phase inputs, notes and control changes; the per-sample loop where
// the ratios move or amplitudes are smoothed; the two kernels of the run
// bit for bit.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/PartialRotation.h"
#include "engine/oscillators/sources/PartialSumWide.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace tembra;
using namespace tembra::partialLaw;

namespace
{
// Compares two ways of rendering the same partials: one processSample call per sample, and
// renderSamples over whole blocks, which may advance partials by rotation. A Setting becomes a
// source record in partialRecord, and renderBoth plays it on two identically prepared oscillators
// through one schedule of blocks and changes. Where rotation applies, errorDecibels bounds the
// difference; where the block path must fall back to the sample loop, the outputs have to match
// bit for bit. The last test leaves the oscillator out and runs the two rotation kernels directly
// on the same arrays.
struct Setting
{
    const char* name;
    // A float because the count may be fractional, as in the 77.5 partial setting.
    float partials;
    double hz;
    float imagingMode;
    float ratio = 1.0f;
    float tilt = 0.0f;
    // Above zero the ratios move during the note, which rules rotation out and makes the block
    // path keep the sample loop.
    float ratioModulation = 0.0f;
    // Smoothed amplitudes also keep the block path on the sample loop.
    bool smoothed = false;
    bool linearSplit = false;
    bool centredMotion = false;
};

// The independent partials (the Spectrum core) or, with `structure`, the
// partial structure of the Overtone engine.
OscillatorSourceParameters partialRecord(const Setting& s, bool structure)
{
    OscillatorSourceParameters p {};
    p.engine = 13;
    // Core 2 without zadedModal plays the independent partials; the partial structure needs core 0
    // together with its enable flag.
    p.synthesisCore = structure ? 0 : 2;
    p.partialStructureEnabled = structure;
    // Defaults go in first, so the assignments below override only the controls a setting is
    // about.
    for (int k = 0; k < OscillatorSourceParameters::partialStructureCount; ++k)
        p.partialStructure[static_cast<std::size_t>(k)] = partialStructureControls[static_cast<std::size_t>(k)].defaultValue;
    p.partialStructure[partials] = s.partials;
    p.partialStructure[limit] = s.partials;
    p.partialStructure[imaging] = s.imagingMode;
    p.partialStructure[Control::ratio] = s.ratio;
    p.partialStructure[Control::tilt] = s.tilt;
    p.partialStructure[ratioFm] = s.ratioModulation;
    p.partialStructure[oddPan] = -0.4f;
    p.partialStructure[evenPan] = 0.3f;
    // Both depths are set in every record, so a setting picks its kind of imaging through the
    // imaging control alone.
    p.partialStructure[randomDepth] = 60.0f;
    p.partialStructure[periodicDepth] = 40.0f;
    p.spectrumSmoothPartials = s.smoothed;
    p.spectrumLinearSplit = s.linearSplit;
    p.partialStereo = s.centredMotion ? 1.0f : 0.0f;
    return p;
}

// One step of the schedule in renderBoth. The change is applied to both oscillators before the
// block is rendered, and the phase input holds for the whole block.
struct Block
{
    int size;
    double phase;
    int change; // 0 none, 1 pitch, 2 note, 3 controls
};

// Renders the blocks through processSample (reference) and renderSamples
// (blocked); returns both outputs.
void renderBoth(const Setting& s, std::vector<float>& reference, std::vector<float>& blocked, bool structure = false,
                bool* rotating = nullptr)
{
    // The sizes run from a single sample to 5000, 6703 samples in all, with phase inputs that come
    // and go and one beyond a whole cycle (-1.3). The last block is long and brings no change, so
    // the rotating flag read after it describes settled playing.
    const Block blocks[] = {{1, 0.0, 0}, {16, 0.0, 0},  {7, 0.0, 0},   {33, 0.2, 0},  {64, 0.2, 1},  {300, 0.0, 0},
                            {16, 0.0, 3}, {5, -1.3, 0}, {130, 0.0, 2}, {900, 0.0, 1}, {31, 0.45, 0}, {200, 0.0, 3}, {5000, 0.0, 0}};
    OscillatorSourceParameters p = partialRecord(s, structure);
    Oscillator a, b;
    // Both oscillators need the same calls in the same order, drift identity and start phase
    // included; otherwise the outputs would differ for reasons other than the rendering path.
    for (Oscillator* osc : {&a, &b})
    {
        osc->prepare(48000.0, &WavetableBank::factory(), 48000.0);
        osc->setSourceParameters(p, {});
        osc->setFrequency(s.hz);
        osc->setDriftIdentity(5u);
        osc->reset(0.3);
        osc->setNoteExpression(0.8f, false, 57);
        osc->sourceNoteOn(true);
    }
    reference.clear();
    blocked.clear();
    for (const Block& block : blocks)
    {
        for (Oscillator* osc : {&a, &b})
        {
            // Two blocks ask for this and the steps compound: 55 Hz goes to 75.35 and then to
            // about 103.2 Hz.
            if (block.change == 1)
                osc->setFrequency(osc->frequency() * 1.37);
            else if (block.change == 2)
                osc->sourceNoteOn(true);
        }
        if (block.change == 3)
        {
            // Two blocks ask for this and the second undoes the first: a tilt of 0.2 goes to -0.7
            // and back to 0.2, and evenPan changes sign twice.
            p.partialStructure[Control::tilt] = -0.5f - p.partialStructure[Control::tilt];
            p.partialStructure[evenPan] = -p.partialStructure[evenPan];
            a.setSourceParameters(p, {});
            b.setSourceParameters(p, {});
        }
        for (int k = 0; k < block.size; ++k)
            reference.push_back(a.processSample(0.3f, block.phase, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off,
                                                0.0f, false));
        std::vector<float> out(static_cast<std::size_t>(block.size));
        b.renderSamples(0.3f, block.phase, OscWarpMode::off, 0.0f, out.data(), block.size);
        blocked.insert(blocked.end(), out.begin(), out.end());
    }
    // Read from the blocked oscillator only, after the last block; earlier blocks are not
    // reported.
    if (rotating != nullptr)
        *rotating = b.overtoneState().structureRotating;
}

// Error power of `blocked` against `reference` in dB of the reference's power.
double errorDecibels(const std::vector<float>& reference, const std::vector<float>& blocked)
{
    // Summed in double so that errors far below float precision of the total still count. An error
    // power of 1e-10 of the signal, an amplitude ratio of 1e-5, gives -100 dB.
    double signal = 0.0, error = 0.0;
    for (std::size_t k = 0; k < reference.size(); ++k)
    {
        const double d = static_cast<double>(blocked[k]) - static_cast<double>(reference[k]);
        signal += static_cast<double>(reference[k]) * reference[k];
        error += d * d;
    }
    EXPECT_GT(signal, 0.0);
    // The floors keep the logarithm and the division finite when the outputs are identical or the
    // reference is silent.
    return 10.0 * std::log10(std::max(error, 1.0e-300) / std::max(signal, 1.0e-300));
}
} // namespace

TEST(PartialRotation, RunsStayWithinMinus100DecibelsOfSampleBySample)
{
    const Setting settings[] = {
        {"512 partials at 55 Hz", 512.0f, 55.0, 0.0f},
        {"512 partials near the guard, tilted", 512.0f, 660.0, 0.0f, 1.0f, -0.4f},
        {"77.5 partials, random pans", 77.5f, 220.0, 1.0f, 1.3f},
        {"200 partials, centred random motion", 200.0f, 130.0, 1.0f, 1.0f, 0.2f, 0.0f, false, false, true},
        {"64 partials, periodic pans", 64.0f, 440.0, 2.0f, 0.7f},
        {"300 partials, centred periodic motion", 300.0f, 90.0, 2.0f, 1.0f, 0.0f, 0.0f, false, false, true},
        {"1 partial, linear split", 1.0f, 1000.0, 0.0f, 1.0f, 0.0f, 0.0f, false, true},
        {"33 partials, stretched to the guard", 33.0f, 700.0, 0.0f, 2.4f},
    };
    for (const Setting& s : settings)
    {
        std::vector<float> reference, blocked;
        renderBoth(s, reference, blocked);
        ASSERT_EQ(reference.size(), blocked.size());
        // Checked before the level, so that a NaN or infinity is reported at its own sample and
        // not as a meaningless decibel figure.
        for (std::size_t k = 0; k < reference.size(); ++k)
            ASSERT_TRUE(std::isfinite(blocked[k])) << s.name << " sample " << k;
        EXPECT_LT(errorDecibels(reference, blocked), -100.0) << s.name;
    }
}

TEST(PartialRotation, StructureRunsStayWithinMinus100DecibelsOfSampleBySample)
{
    // The Overtone engine's partial structure through the model frame's
    // block path (DC block and declick included) against processSample.
    const Setting settings[] = {
        {"512 partials at 55 Hz", 512.0f, 55.0, 0.0f},
        {"512 partials near the guard, tilted", 512.0f, 660.0, 0.0f, 1.0f, -0.4f},
        {"77.5 partials, random pans", 77.5f, 220.0, 1.0f, 1.3f},
        {"64 partials, periodic pans", 64.0f, 440.0, 2.0f, 0.7f},
        {"1 partial", 1.0f, 1000.0, 0.0f},
        {"33 partials, stretched to the guard", 33.0f, 700.0, 0.0f, 2.4f},
    };
    for (const Setting& s : settings)
    {
        std::vector<float> reference, blocked;
        bool rotating = false;
        renderBoth(s, reference, blocked, true, &rotating);
        ASSERT_EQ(reference.size(), blocked.size());
        for (std::size_t k = 0; k < reference.size(); ++k)
            ASSERT_TRUE(std::isfinite(blocked[k])) << s.name << " sample " << k;
        // Without this check the test would also pass if the block path had quietly used the
        // sample loop, whose error is smaller still.
        EXPECT_TRUE(rotating) << s.name << ": the last block rendered by rotation";
        EXPECT_LT(errorDecibels(reference, blocked), -100.0) << s.name;
    }
}

TEST(PartialRotation, StructureWithMovingRatiosKeepsTheSampleLoop)
{
    std::vector<float> reference, blocked;
    // Starts true, so the false expected below has to come from the oscillator's state.
    bool rotating = true;
    renderBoth({"ratio modulation", 128.0f, 220.0, 0.0f, 1.0f, 0.0f, 0.3f}, reference, blocked, true, &rotating);
    EXPECT_FALSE(rotating);
    ASSERT_EQ(reference.size(), blocked.size());
    // Falling back to the sample loop means the same arithmetic in the same order, so equality of
    // bits is asked for and not a decibel bound.
    for (std::size_t k = 0; k < reference.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(reference[k]), std::bit_cast<std::uint32_t>(blocked[k])) << k;
}

TEST(PartialRotation, MovingRatiosAndSmoothedAmplitudesKeepTheSampleLoop)
{
    const Setting settings[] = {
        {"ratio modulation", 128.0f, 220.0, 0.0f, 1.0f, 0.0f, 0.3f},
        {"smoothed amplitudes", 128.0f, 220.0, 0.0f, 1.0f, 0.0f, 0.0f, true},
    };
    for (const Setting& s : settings)
    {
        std::vector<float> reference, blocked;
        // No flag is requested for the independent partials; the equal bits below are the evidence
        // that the sample loop was kept.
        renderBoth(s, reference, blocked);
        ASSERT_EQ(reference.size(), blocked.size());
        for (std::size_t k = 0; k < reference.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(reference[k]), std::bit_cast<std::uint32_t>(blocked[k]))
                << s.name << " sample " << k;
    }
}

TEST(PartialRotation, WideAndPortableKernelsGiveTheSameBits)
{
    if (!wideKernelAvailable())
        GTEST_SKIP() << "this processor has no AVX2: only the portable kernel runs";
    std::mt19937 random(34);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> ratios(maxPartials), cosines(maxPartials), sines(maxPartials), phases(maxPartials);
    std::vector<float> amplitudes(maxPartials), mids(maxPartials), sides(maxPartials);
    // A 256-bit register holds eight floats or four doubles, so 7, 8 and 9 fall just below, on and
    // just above a full group, and 100 leaves four over after twelve groups of eight.
    for (const int count : {1, 7, 8, 9, 100, 512})
        for (const int m : {1, 5, 16, 32})
        {
            const double b = 0.0003 + 0.01 * unit(random);
            for (std::size_t j = 0; j < static_cast<std::size_t>(maxPartials); ++j)
            {
                // Each ratio lies within 10 % of its harmonic number. With b up to 0.0103, partial
                // 512 can step more than five cycles a sample, so high partials go far past half a
                // cycle.
                ratios[j] = static_cast<double>(j + 1) * (0.9 + 0.2 * unit(random));
                // Cosine and sine of the angle the partial turns in one sample, 2 pi x b x ratio:
                // the table a rotation needs to step without calling sin and cos again.
                cosines[j] = std::cos(6.283185307179586 * b * ratios[j]);
                sines[j] = std::sin(6.283185307179586 * b * ratios[j]);
                phases[j] = unit(random);
                amplitudes[j] = static_cast<float>(unit(random));
                mids[j] = static_cast<float>(unit(random));
                sides[j] = static_cast<float>(unit(random) - 0.5);
            }
            // Each kernel advances its own copy of the phases, so both begin from the same values.
            std::vector<double> portable = phases, wide = phases;
            std::vector<double> portableSines(maxPartials), portableCosines(maxPartials);
            std::vector<double> wideSines(maxPartials), wideCosines(maxPartials);
            double pm[maxRotationRun], ps[maxRotationRun], wm[maxRotationRun], ws[maxRotationRun];
            const double delta = unit(random) - 0.5;
            // A run from the table, then one continuing it.
            for (const bool start : {true, false})
            {
                // With start false the run picks up the phases, wave sines and wave cosines left
                // by the previous pass, so these arrays must outlive the inner loop.
                RotationRun run {ratios.data(),     cosines.data(),        sines.data(),
                                 amplitudes.data(), mids.data(),           sides.data(),
                                 portable.data(),   portableSines.data(),  portableCosines.data(),
                                 b,                 delta,                 count,
                                 start};
                rotatePartials(run, m, pm, ps, PartialKernel::portable);
                // Only the arrays a kernel writes are exchanged; the ratios, rotation table,
                // amplitudes and pans stay shared between the two calls.
                run.phases = wide.data();
                run.waveSines = wideSines.data();
                run.waveCosines = wideCosines.data();
                rotatePartials(run, m, wm, ws, PartialKernel::wide);
                // Only the first m entries of the output arrays are compared, since a run of m
                // samples is all that was asked for and the rest start uninitialised.
                for (int k = 0; k < m; ++k)
                {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(pm[k]), std::bit_cast<std::uint64_t>(wm[k])) << count << " " << k;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(ps[k]), std::bit_cast<std::uint64_t>(ws[k])) << count << " " << k;
                }
                // Goes past count up to maxPartials: those entries began as zeros on both sides,
                // so a stray write by just one kernel would show.
                for (std::size_t j = 0; j < static_cast<std::size_t>(maxPartials); ++j)
                {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(portableSines[j]), std::bit_cast<std::uint64_t>(wideSines[j]));
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(portableCosines[j]),
                              std::bit_cast<std::uint64_t>(wideCosines[j]));
                }
            }
            // Compared once both runs are done, so the phases cover the fresh start and the
            // continuation together.
            for (std::size_t j = 0; j < static_cast<std::size_t>(maxPartials); ++j)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(portable[j]), std::bit_cast<std::uint64_t>(wide[j])) << j;
        }
}
