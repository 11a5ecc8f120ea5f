// Partial structure synthesis: the worked values of the partial count,
// ratio, parity, tilt, clusters and imaging, the level and smoothing rules,
// the Nyquist guard, the generated spectral profiles and both renderers.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/sources/ChromaPartialCore.h"
#include "tests/engine/oscillators/HarmonicProbe.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace tembra;
using namespace tembra::partialLaw;

namespace
{
// Fills the controls by index from partialStructureControls, so a test states just what it varies.
// That table and the indices used as c[partials] or c[tilt] must keep the same order, or defaults
// would land on the wrong control.
SpectrumPartialCore::Controls defaults()
{
    SpectrumPartialCore::Controls c {};
    for (std::size_t k = 0; k < c.size(); ++k)
        c[k] = partialStructureControls[k].defaultValue;
    return c;
}

// Sets one core up in the order prepare, restart, set. The controls are handed over once here, so
// a test that changes them later has to call core.set itself, and the core then keeps its running
// state.
struct CoreRig
{
    SpectrumPartialCore core;
    double rate;
    CoreRig(const SpectrumPartialCore::Controls& c, double r = 48000.0,
            SpectrumPartialCore::Options options = {}) : rate(r)
    {
        core.prepare(r);
        core.restart(0.0, 7u);
        core.set(c, 60, 0.0, options);
    }
    // Advances the core by hz / rate cycles a sample and continues where the last call stopped, so
    // a first call can serve as run-in. At 375 Hz and 48 kHz the step is 1/128 cycle, and 9600
    // samples hold exactly 75 cycles, which keeps the amplitude readings free of leakage.
    std::vector<float> render(double hz, int n, std::vector<float>* side = nullptr)
    {
        // The read phase equals the phase handed to set: no phase offset.
        std::vector<float> out(static_cast<std::size_t>(n));
        for (auto& y : out)
        {
            // The side output belongs to the sample just processed, so it is read after this call.
            y = core.process(0.0, hz / rate);
            if (side != nullptr)
                side->push_back(core.sideOutput());
        }
        return out;
    }
};

// Expected level of partial n, counted from 1, as a falling power capped at 1. Partial 1 would
// give 1.259 and is held at 1, partial 2 gives about 0.831 and partial 4 about 0.548. The core's
// accessors count from 0, hence shapeAmplitude(i + 1) beside amplitude(i).
double shapeAmplitude(int n)
{
    return std::min(1.2589254118 * std::pow(n, -0.6), 1.0);
}
} // namespace

TEST(PartialStructure, ProfilesStartAndEndAtOneAndStayInRange)
{
    const auto& p = spectralProfileFunctions();
    for (int k = 0; k < profileCount; ++k)
    {
        // The profiles lie one after another in a single array, profileLength entries each. Both
        // ends are compared exactly, since a value merely close to 1 would already alter a level.
        EXPECT_EQ(p[static_cast<std::size_t>(k * profileLength)], 1.0f) << k;
        EXPECT_EQ(p[static_cast<std::size_t>(k * profileLength + 1024)], 1.0f) << k;
        float lowest = 1.0f;
        for (int j = 0; j < profileLength; ++j)
        {
            const float v = p[static_cast<std::size_t>(k * profileLength + j)];
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            lowest = std::min(lowest, v);
        }
        EXPECT_LT(lowest, 0.5f) << k; // every profile shapes something
    }
    // The readings at 0.5 and -0.5 differ, so a curve mirrored by a sign error fails here. The
    // value at 1 must be exactly zero.
    EXPECT_NEAR(windowCurve(0.0), 0.92, 0.01);
    EXPECT_NEAR(windowCurve(0.5), 0.32, 0.01);
    EXPECT_NEAR(windowCurve(-0.5), 0.73, 0.01);
    EXPECT_EQ(windowCurve(1.0), 0.0);
}

TEST(PartialStructure, PartialCountAndLimit)
{
    auto c = defaults();
    // A fractional count fades the last partial in: 3.5 leaves partials 1 to 3 at full level,
    // gives the fourth a weight of 0.5 and the fifth none.
    c[partials] = 3.5f;
    CoreRig rig(c);
    // One sample is enough, because the amplitudes read below are those of the last refresh and
    // smoothing is not switched on.
    rig.render(100.0, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rig.core.amplitude(i), shapeAmplitude(i + 1), 1e-6) << i;
    EXPECT_NEAR(rig.core.amplitude(3), 0.5 * shapeAmplitude(4), 1e-6);
    EXPECT_EQ(rig.core.amplitude(4), 0.0f);

    c = defaults();
    c[partials] = 32.0f;
    // The limit cuts independently of the count. Of the 32 partials asked for two remain, so 750
    // Hz sounds and 1125 Hz, the third, does not.
    c[limit] = 2.0f;
    CoreRig two(c);
    const auto out = two.render(375.0, 9600);
    EXPECT_GT(test::amplitudeAt(out, 750.0, 48000.0), 0.01);
    EXPECT_LT(test::amplitudeAt(out, 1125.0, 48000.0), 1e-5);
}

TEST(PartialStructure, RatioParityAndTilt)
{
    auto c = defaults();
    // A ratio of 0 puts all partials on the fundamental, so the energy gathers at 375 Hz and
    // nothing is left at 750 Hz.
    c[ratio] = 0.0f;
    CoreRig unison(c);
    const auto u = unison.render(375.0, 9600);
    EXPECT_GT(test::amplitudeAt(u, 375.0, 48000.0), 0.1);
    EXPECT_LT(test::amplitudeAt(u, 750.0, 48000.0), 1e-5);

    // Parity 1 removes the even partials and -1 the odd ones, the fundamental included. The index
    // starts at 0, so index 1 is partial 2 and counts as even.
    for (float parityValue : {1.0f, -1.0f})
    {
        c = defaults();
        c[parity] = parityValue;
        CoreRig rig(c);
        rig.render(100.0, 1);
        for (int i = 0; i < 8; ++i)
        {
            const bool even = (i + 1) % 2 == 0;
            const bool removed = parityValue > 0.0f ? even : !even;
            if (removed)
                EXPECT_EQ(rig.core.amplitude(i), 0.0f) << parityValue << " " << i;
            else
                EXPECT_GT(rig.core.amplitude(i), 0.0f) << parityValue << " " << i;
        }
    }

    c = defaults();
    c[tilt] = 1.0f;
    // Tilt acts below its start partial. With the start at 8, partial 7 drops under a hundredth of
    // its level, while partials 8 and 21 keep theirs.
    c[tiltStart] = 8.0f;
    CoreRig tilted(c);
    tilted.render(100.0, 1);
    EXPECT_LT(tilted.core.amplitude(6), 1e-2 * shapeAmplitude(7));
    EXPECT_NEAR(tilted.core.amplitude(7), shapeAmplitude(8), 1e-6);
    EXPECT_NEAR(tilted.core.amplitude(20), shapeAmplitude(21), 1e-6);
}

TEST(PartialStructure, ClusterSpacingResetAndContinue)
{
    auto c = defaults();
    c[windowMode] = 1.0f;
    // Full density collapses a cluster to one spacing index. Two clusters of three give 0, 0, 0,
    // 1, 1, 1. Past the last cluster, index 6 returns to its own value 6 without the tail, and
    // with the tail it carries the cluster count on to 2.
    c[clusterDensity] = 100.0f;
    c[clusterSize] = 3.0f;
    c[clusters] = 2.0f;
    c[clusterPosition] = 1.0f;
    const double reset[7] = {0, 0, 0, 1, 1, 1, 6};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(spacingIndex(c.data(), i, false), reset[i]) << i;
    EXPECT_DOUBLE_EQ(spacingIndex(c.data(), 6, true), 2.0);
}

TEST(PartialStructure, LinearSplitKeepsTheFundamentalCentredAndPansTheRest)
{
    auto c = defaults();
    c[oddPan] = -1.0f;
    c[evenPan] = 1.0f;
    SpectrumPartialCore::Options options;
    options.linearSplit = true;
    CoreRig rig(c, 48000.0, options);
    rig.render(100.0, 1);
    // Partial 1 is odd and would follow oddPan to the left, but the linear split holds it in the
    // centre. For the others a positive side gain means left.
    EXPECT_EQ(rig.core.sideGain(0), 0.0f);
    EXPECT_NEAR(rig.core.sideGain(2), 0.70710677f, 1e-6f);  // partial 3 left
    EXPECT_NEAR(rig.core.sideGain(1), -0.70710677f, 1e-6f); // partial 2 right
    // Equal power: partial 3 fully left has left gain sqrt 2 and right 0.
    CoreRig power(c);
    power.render(100.0, 1);
    // Left is mid plus side and right is mid minus side. Both gains are about 0.7071 here, so they
    // add up to the square root of 2 and cancel on the right.
    EXPECT_NEAR(power.core.midGain(2) + power.core.sideGain(2), std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(power.core.midGain(2) - power.core.sideGain(2), 0.0, 1e-6);
}

TEST(PartialStructure, SourceLevelZeroIsSilentWhilePhasesAdvance)
{
    auto c = defaults();
    c[sourceLevel] = 0.0f;
    CoreRig rig(c);
    // The comparison is exact: a level of zero has to give true zeros, not a faint remainder.
    for (float y : rig.render(375.0, 64))
        ASSERT_EQ(y, 0.0f);
    EXPECT_NEAR(rig.core.partialPhase(1), std::fmod(64 * 2 * 375.0 / 48000.0, 1.0), 1e-9);
}

TEST(PartialStructure, SmoothingLetsRemovedPartialsFade)
{
    auto c = defaults();
    c[partials] = 16.0f;
    SpectrumPartialCore::Options options;
    options.smoothPartials = true;
    CoreRig rig(c, 48000.0, options);
    rig.render(100.0, 64);
    c[partials] = 4.0f;
    // The new count reaches a running core without prepare or restart, so the twelve partials that
    // are no longer wanted still have a level to fade from.
    rig.core.set(c, 60, 0.0, options);
    rig.render(100.0, 64);
    EXPECT_EQ(rig.core.activeCount(), 16); // partials 5..16 still sounding
    // Two seconds give the fades time to finish. The active count then falls to the requested 4,
    // so faded partials do not stay in the active set.
    rig.render(100.0, 48000 * 2);
    EXPECT_EQ(rig.core.activeCount(), 4);
}

TEST(PartialStructure, NothingSoundsAboveTheGuardOverAPitchSweep)
{
    auto c = defaults();
    // Count and limit are both set high so that the guard alone decides what sounds. At 44.1 kHz
    // and 12 kHz the second partial would lie at 24 kHz, above 0.49 of the rate (21609 Hz), and
    // only the fundamental remains.
    c[partials] = 512.0f;
    c[limit] = 512.0f;
    for (double rate : {44100.0, 96000.0})
        for (double hz : {55.0, 440.0, 3000.0, 12000.0})
        {
            CoreRig rig(c, rate);
            rig.render(hz, 64);
            const int n = 1 << 14;
            const auto power = test::windowedPowerSpectrum(rig.render(hz, n));
            EXPECT_LT(test::powerShareAtOrAbove(power, 0.49, rate, n), 1e-7) << rate << " " << hz;
            // Partials folded back from above Nyquist would mostly fall between the harmonics, so
            // a low inharmonic level shows that none alias.
            EXPECT_LT(test::inharmonicPowerDb(power, hz, rate, n), -60.0) << rate << " " << hz;
        }
}

TEST(PartialStructure, BothOscillatorRenderersSoundInStereo)
{
    for (bool core : {false, true})
    {
        Oscillator osc;
        osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
        auto p = test::sourceRecord(13);
        // Just one of the two paths is switched on in each pass: the enable flag with
        // synthesisCore 0, or synthesisCore 2 with the flag off.
        p.partialStructureEnabled = !core;
        p.synthesisCore = core ? 2 : 0;
        p.partialStructure[oddPan] = -1.0f;
        p.partialStructure[evenPan] = 1.0f;
        osc.setSourceParameters(p, {});
        osc.setFrequency(375.0);
        osc.reset(0.0);
        osc.setNoteExpression(1.0f, false, 69);
        osc.sourceNoteOn(true);
        // A tenth of a second runs first, so the measurement leaves out the note's onset.
        test::renderSource(osc, 4800);
        float sideEnergy = 0.0f;
        std::vector<float> out;
        for (int i = 0; i < 9600; ++i)
        {
            out.push_back(osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false));
            // secondOutput is read after processSample, as it goes with the sample just returned.
            // Odd and even partials are panned apart, which gives this channel its energy.
            sideEnergy += osc.secondOutput * osc.secondOutput;
        }
        EXPECT_GT(test::amplitudeAt(out, 375.0, 48000.0), 0.02) << core;
        EXPECT_GT(sideEnergy, 1.0f) << core;
        EXPECT_LT(test::amplitudeAt(out, 187.5, 48000.0), 5e-3) << core; // no subharmonic
    }
}

// The renderers read ratios from a table kept between control changes; each
// must equal the direct ratio law bit for bit, for plain, clustered (with and
// without the tail) and windowed spacings, and after the controls change.
TEST(PartialStructure, RatioTableMatchesTheRatioLawBitForBit)
{
    struct Case
    {
        float windowMode, clusterSize, clusterDensity, clusters, clusterPosition, windowFm, ratio;
        bool tail;
    };
    const Case cases[] = {
        {0.0f, 3.0f, 50.0f, 4.0f, 5.0f, 0.0f, 1.0f, false},
        {1.0f, 3.5f, 70.0f, 4.0f, 5.0f, 0.0f, 1.3f, false},
        {1.0f, 2.25f, 40.0f, 6.0f, 9.0f, 0.6f, 0.7f, true},
        {0.0f, 3.0f, 50.0f, 4.0f, 5.0f, -0.8f, 2.1f, false},
    };
    // One table serves all cases in turn, so anything left over from the previous controls would
    // show up as a mismatch.
    RatioTable table;
    for (const Case& k : cases)
    {
        auto c = defaults();
        c[windowMode] = k.windowMode;
        c[clusterSize] = k.clusterSize;
        c[clusterDensity] = k.clusterDensity;
        c[clusters] = k.clusters;
        c[clusterPosition] = k.clusterPosition;
        c[windowFm] = k.windowFm;
        // A ratioFm other than zero lets the modulator move the ratios. With zero, the three
        // modulator values below would test the same thing.
        c[ratioFm] = 0.4f;
        c[Control::ratio] = k.ratio;
        c[windowPosition] = 20.0f;
        c[windowSize] = 30.0f;
        // update takes in the controls and is needed once per change; begin takes in the modulator
        // and must follow it before ratio is read.
        table.update(c.data(), k.tail);
        for (const double modulator : {-0.9, 0.0, 0.37})
        {
            const RatioFrame frame {c.data(), modulator, 4000.0 / 220.0, k.tail};
            table.begin(frame);
            for (int j = 0; j < maxPartials; ++j)
                ASSERT_EQ(table.ratio(j), partialRatio(frame, j)) << "partial " << j;
        }
    }
}

// The core keeps its ratio table and pitch frame while the controls, note,
// options, increment and rate hold. A change mid-run sounds, bit for bit, as
// in a core that finds both again at every sample (prepared again and a
// control moved away and back before each one).
TEST(PartialStructure, HeldRatiosAndPitchFollowEveryChangeMidRun)
{
    struct Change
    {
        const char* name;
        std::function<void(SpectrumPartialCore::Controls&, SpectrumPartialCore::Options&, int&, double&)> apply;
    };
    // Each entry changes one thing the core holds on to. Negative zero compares equal to zero
    // although its bits differ, so it probes how a change is detected.
    const Change changes[] = {
        {"TUNE OFFSET", [](auto& c, auto&, int&, double&) { c[tuneOffset] = 7.0f; }},
        {"KEY FOLLOW", [](auto& c, auto&, int&, double&) { c[keyFollow] = 40.0f; }},
        {"RATIO", [](auto& c, auto&, int&, double&) { c[ratio] = 1.5f; }},
        {"PARTIALS", [](auto& c, auto&, int&, double&) { c[partials] = 9.0f; }},
        {"LIMIT", [](auto& c, auto&, int&, double&) { c[limit] = 5.0f; }},
        {"MOD COARSE", [](auto& c, auto&, int&, double&) { c[modCoarse] = 12.0f; }},
        {"MOD TUNING", [](auto& c, auto&, int&, double&) { c[modTuning] = 2.0f; }},
        {"TUNE OFFSET -0", [](auto& c, auto&, int&, double&) { c[tuneOffset] = -0.0f; }},
        {"clean edges", [](auto&, auto& o, int&, double&) { o.cleanEdges = !o.cleanEdges; }},
        {"cluster tail", [](auto& c, auto& o, int&, double&) {
             c[clusterSize] = 4.0f;
             o.clusterTail = !o.clusterTail;
         }},
        {"note", [](auto&, auto&, int& note, double&) { note = 67; }},
        {"increment", [](auto&, auto&, int&, double& hz) { hz = 233.0; }},
    };
    for (const Change& change : changes)
    {
        auto c = defaults();
        c[partials] = 24.0f;
        c[limit] = 24.0f;
        c[ratioFm] = 0.3f; // the ratios move with the modulator every sample
        c[modWave] = 2.0f;
        c[clusters] = 3.0f;
        c[oddPan] = -0.5f;
        c[keyFollow] = 60.0f; // the note moves the partials' pitch
        SpectrumPartialCore::Options options;
        int note = 60;
        double hz = 220.0;
        SpectrumPartialCore held, found;
        for (SpectrumPartialCore* core : {&held, &found})
        {
            core->prepare(48000.0);
            core->restart(0.0, 7u);
        }
        auto away = c;
        for (int i = 0; i < 600; ++i)
        {
            // The change comes after 250 samples, when held values are in use, and 350 more follow
            // to expose a stale one.
            if (i == 250)
                change.apply(c, options, note, hz);
            const double phase = 0.37 * i;
            held.set(c, note, phase, options);
            away = c;
            // Moving modFine away and back gives this core two control changes per sample.
            // Together with prepare it forces a fresh start for the held values, yet the final
            // controls are the same as in the other core. restart is not repeated, so the running
            // state must survive prepare for the outputs to agree.
            away[modFine] += 1.0f;
            found.prepare(48000.0);
            found.set(away, note, phase, options);
            found.set(c, note, phase, options);
            const float a = held.process(phase + 0.1, hz / 48000.0);
            const float b = found.process(phase + 0.1, hz / 48000.0);
            // Comparing bits also tells 0.0 from -0.0, which == would accept as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << change.name << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(held.sideOutput()), std::bit_cast<std::uint32_t>(found.sideOutput()))
                << change.name << " " << i;
        }
    }
}

// The refresh reads levels from a table kept between control changes and
// sets fixed pans once for odd and even partials: amplitudes and gains equal
// the direct laws bit for bit in every imaging mode and level option, and
// after tilt, parity, count and window gain change.
TEST(PartialStructure, RefreshMatchesTheLevelAndPanLawsBitForBit)
{
    struct Case
    {
        float imagingMode, tilt, parity, partials, windowGain, windowMode;
        bool linearSplit, centredMotion;
        AmplitudeOptions options;
    };
    const Case cases[] = {
        {0.0f, -0.3f, 0.0f, 512.0f, 0.0f, 0.0f, false, false, {}},
        {0.0f, 0.6f, 0.4f, 77.5f, 6.0f, 0.0f, true, false, {true, false}},
        {0.0f, -0.9f, -0.5f, 300.0f, -12.0f, 0.0f, false, false, {true, true}},
        {1.0f, 0.2f, 0.3f, 200.0f, 9.0f, 0.0f, false, false, {}},
        {1.0f, 0.2f, 0.3f, 200.0f, 0.0f, 1.0f, false, true, {}},
        {2.0f, -0.1f, -0.2f, 64.0f, 3.0f, 0.0f, false, false, {false, true}},
        {2.0f, -0.1f, -0.2f, 64.0f, 3.0f, 0.0f, false, true, {}},
        {3.0f, 1.0f, 1.0f, 128.0f, 0.0f, 0.0f, true, false, {}},
    };
    // Tables and output arrays are reused from case to case. A shorter case leaves older entries
    // behind its count, so the check stops at count.
    RatioTable ratios;
    LevelTable levels;
    std::vector<double> phases(maxPartials);
    std::vector<float> amplitudes(maxPartials), mids(maxPartials), sides(maxPartials);
    for (const Case& k : cases)
    {
        auto c = defaults();
        c[imaging] = k.imagingMode;
        c[tilt] = k.tilt;
        c[parity] = k.parity;
        c[partials] = k.partials;
        c[limit] = k.partials;
        c[windowGain] = k.windowGain;
        c[windowMode] = k.windowMode;
        c[windowPosition] = 40.0f;
        c[windowSize] = 50.0f;
        c[oddPan] = -0.35f;
        c[evenPan] = 0.6f;
        c[randomDepth] = 70.0f;
        c[periodicDepth] = 45.0f;
        c[shapeDepth] = 0.8f;
        // A fractional count needs one more slot: 77.5 gives 78 partials, and index 77 gets a
        // weight of 0.5.
        const int count = static_cast<int>(std::ceil(k.partials));
        Imaging pans;
        // The motion state is set by hand instead of being advanced, so each refresh is
        // repeatable.
        pans.seconds = 0.37;
        pans.linearSplit = k.linearSplit;
        pans.centredMotion = k.centredMotion;
        pans.seed = 99u;
        pans.walkStep = 3u;
        pans.walkFraction = 0.25;
        pans.periodicPhase = 0.125;
        const double increment = 330.0 / 48000.0;
        const RatioFrame frame {c.data(), 0.3, 4000.0 / 330.0, false};
        // Both tables must hold this case's controls, and the ratio table this frame, before
        // refreshPartials reads them.
        ratios.update(c.data(), false);
        ratios.begin(frame);
        levels.update(c.data(), count, k.options);
        refreshPartials(frame, ratios, levels, increment, count, pans,
                        {phases.data(), amplitudes.data(), mids.data(), sides.data()});
        const double tiltPower = tiltExponent(c[tilt]);
        for (int i = 0; i < count; ++i)
        {
            const auto j = static_cast<std::size_t>(i);
            const PartialShape shape = partialShapes()[j];
            const double level = partialLevel(c.data(), i, shape.amplitude, shape.position, tiltPower, k.options);
            // The guard weight falls from 1 at 0.465 of the sample rate to 0 at 0.49. At a ratio
            // of 71 the frequency is 0.488125, which gives a weight of 0.075. The product is
            // formed in double and rounded to float once; rounding earlier could change the last
            // bit.
            const float amplitude = static_cast<float>(
                std::clamp((0.49 - std::abs(increment * partialRatio(frame, i))) / 0.025, 0.0, 1.0) * level
                * std::clamp(c[partials] - i, 0.0f, 1.0f));
            ASSERT_EQ(amplitudes[j], amplitude) << "partial " << i;
            if (k.imagingMode == 1.0f || k.imagingMode == 2.0f)
                continue; // moving pans: computed per partial as before
            float mid = 0.0f, side = 0.0f;
            // Index 0 is partial 1, so even indices take oddPan. The linear split counts in
            // imaging mode 0 alone, and the last flag marks the fundamental.
            panGains(i % 2 == 0 ? c[oddPan] : c[evenPan], k.imagingMode == 0.0f && k.linearSplit, i == 0, mid, side);
            ASSERT_EQ(mids[j], mid) << "partial " << i;
            ASSERT_EQ(sides[j], side) << "partial " << i;
        }
    }
}
