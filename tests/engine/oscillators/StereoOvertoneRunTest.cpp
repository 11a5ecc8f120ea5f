// The Spectrum core's independent partials (the Overtone engine's stereo
// partials) pinned by checksum in both channels: in runs (renderStereoOvertone,
// as the voice's block path takes them) and sample by sample (processSample),
// over counts on both sides of the lanes' widths, every imaging mode, the
// options, ratio and window modulation, phase offsets, pitch and control
// moves, at three rates. Both paths give the same bits; when an intended
// change of the sound lands, tests/golden/checksums/stereo-overtone-runs.txt is
// re-recorded with TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/StereoOvertoneRun.h"
#include "engine/oscillators/sources/ChromaPartialCore.h"
#include "engine/oscillators/sources/PartialLaw.h"
#include "tests/engine/oscillators/SourceRig.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace tembra;
using namespace tembra::partialLaw;

// Renders the same notes through two paths, whole runs and single samples, and demands identical
// bits. Each case edits a source record, render plays it through a fixed schedule of run lengths,
// pitches and phase offsets, and both channels are folded into one hash. The first test compares
// the two hashes with each other and with the stored one. The second works on the partial core
// directly, without an oscillator, and compares outputs and final phases for unusual phases,
// offsets and settings.
struct Case
{
    const char* name;
    std::function<void(OscillatorSourceParameters&)> edit;
    // Applied half way through (controls moving mid-note), or nothing.
    std::function<void(OscillatorSourceParameters&)> later = {};
};

// Sets the count and its limit to the same n, so a case does not depend on the default limit.
void count(OscillatorSourceParameters& p, float n)
{
    p.partialStructure[partials] = n;
    p.partialStructure[limit] = n;
}

// Each edit starts from a fresh record. The name becomes part of the key of the stored checksum,
// so renaming a case needs a new recording just as a changed sound does.
const Case cases[] = {
    {"one partial", [](OscillatorSourceParameters& p) { count(p, 1.0f); }},
    {"seven partials panned apart", [](OscillatorSourceParameters& p) {
         count(p, 7.0f);
         p.partialStructure[oddPan] = -0.8f;
         p.partialStructure[evenPan] = 0.6f;
     }},
    {"eleven partials, linear split", [](OscillatorSourceParameters& p) {
         count(p, 11.0f);
         p.partialStructure[oddPan] = 0.7f;
         p.partialStructure[evenPan] = -0.5f;
         p.spectrumLinearSplit = true;
     }},
    {"sixteen partials, ratio and tilt", [](OscillatorSourceParameters& p) {
         count(p, 16.0f);
         p.partialStructure[ratio] = 1.37f;
         p.partialStructure[tilt] = 40.0f;
     }},
    {"a fractional count moving", [](OscillatorSourceParameters& p) { count(p, 9.4f); },
     [](OscillatorSourceParameters& p) { count(p, 21.6f); }},
    {"random pans, centred motion", [](OscillatorSourceParameters& p) {
         count(p, 13.0f);
         p.partialStructure[imaging] = 1.0f;
         p.partialStructure[randomDepth] = 70.0f;
         p.partialStructure[randomRate] = 3.0f;
         p.partialStereo = 1.0f;
     }},
    {"random pans", [](OscillatorSourceParameters& p) {
         count(p, 24.0f);
         p.partialStructure[imaging] = 1.0f;
         p.partialStructure[randomDepth] = 50.0f;
         p.partialStructure[randomRate] = 5.0f;
     }},
    {"periodic pans, centred motion", [](OscillatorSourceParameters& p) {
         count(p, 19.0f);
         p.partialStructure[imaging] = 2.0f;
         p.partialStructure[periodicDepth] = 60.0f;
         p.partialStructure[periods] = 3.0f;
         p.partialStereo = 1.0f;
     }},
    {"clusters with their tail", [](OscillatorSourceParameters& p) {
         count(p, 30.0f);
         p.partialStructure[clusterSize] = 4.0f;
         p.partialStructure[clusters] = 3.0f;
         p.spectrumClusterTail = true;
     }},
    {"ratio modulation", [](OscillatorSourceParameters& p) {
         count(p, 12.0f);
         p.partialStructure[ratioFm] = 0.3f;
         p.partialStructure[modWave] = 2.0f;
         p.partialEdges = 1.0f;
     }},
    {"window modulation", [](OscillatorSourceParameters& p) {
         count(p, 20.0f);
         p.partialStructure[windowFm] = 0.4f;
         p.partialStructure[windowPosition] = 30.0f;
         p.partialStructure[windowSize] = 40.0f;
     }},
    {"smoothed partials losing some", [](OscillatorSourceParameters& p) {
         // Starts at 40 so that the later drop to 10 takes 30 partials away while the note sounds,
         // with smoothing on.
         count(p, 40.0f);
         p.spectrumSmoothPartials = true;
     },
     [](OscillatorSourceParameters& p) { count(p, 10.0f); }},
    {"window gain options", [](OscillatorSourceParameters& p) {
         count(p, 17.0f);
         p.partialStructure[windowMode] = 1.0f;
         p.partialStructure[windowPosition] = 25.0f;
         p.partialStructure[windowSize] = 35.0f;
         p.zadedWindowGain = true;
         p.zadedWindowOrder = true;
     }},
    {"many partials, source level moving", [](OscillatorSourceParameters& p) { count(p, 100.0f); },
     [](OscillatorSourceParameters& p) { p.partialStructure[sourceLevel] *= 0.5f; }},
};

enum class Path
{
    runs,
    samples
};

// A note through a pitch sweep (partials crossing the guard), held and
// moving phase offsets and runs of many lengths.
std::uint64_t render(const Case& c, Path path, double rate, double* energy = nullptr)
{
    Oscillator osc;
    osc.prepare(rate, &WavetableBank::factory(), rate);
    OscillatorSourceParameters p = test::sourceRecord(13);
    p.synthesisCore = 2;
    p.partialStructureEnabled = true;
    c.edit(p);
    osc.setSourceParameters(p, {});
    osc.setFrequency(110.0);
    osc.reset(0.3);
    osc.setNoteExpression(1.0f, false, 57);
    osc.sourceNoteOn(true);
    // The ten lengths add up to 482 samples and are gone through 16 times in 160 runs, which makes
    // 7712 samples a channel. None may exceed the 256 samples that mid and side hold.
    const int lengths[] = {1, 5, 31, 32, 33, 64, 97, 200, 2, 17};
    // One entry for every 20 runs: b / 20 goes from 0 to 7 over the 160 runs, so more runs would
    // need more pitches.
    const double pitches[] = {110.0, 110.0, 261.6, 523.3, 1760.0, 4400.0, 55.0, 7040.0};
    // Eight offsets against ten lengths: the pairing shifts on every pass and repeats only after
    // 40 runs. The two leading zeros hold the offset still from one run to the next; the other
    // changes make it jump.
    const double offsets[] = {0.0, 0.0, 0.25, -0.4, 0.0, 0.9, 3.75, -0.05};
    std::vector<float> mid(256), side(256);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    constexpr int runs = 160;
    for (int b = 0; b < runs; ++b)
    {
        if (b % 20 == 0)
            osc.setFrequency(pitches[static_cast<std::size_t>(b / 20)]);
        // Run 80 also starts a new pitch, so 1760 Hz is set just before the controls move. The
        // test of c.later is needed because calling an empty std::function throws.
        if (b == runs / 2 && c.later)
        {
            // Works on the record that edit already filled, so the other settings stay and a
            // relative change such as halving the source level has a value to start from.
            c.later(p);
            osc.setSourceParameters(p, {});
        }
        const double offset = offsets[static_cast<std::size_t>(b % 8)];
        const int n = lengths[static_cast<std::size_t>(b % 10)];
        if (path == Path::runs)
            renderStereoOvertone(osc, 0.0f, offset, OscWarpMode::off, 0.0f, mid.data(), side.data(), n);
        else
            for (int k = 0; k < n; ++k)
            {
                mid[static_cast<std::size_t>(k)]
                    = osc.processSample(0.0f, offset, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
                // The side belongs to the sample just made, so it is read before the next
                // processSample call.
                side[static_cast<std::size_t>(k)] = osc.secondOutput;
            }
        // Sums the squares of the mid channel only, and is skipped altogether when the caller
        // passes no energy.
        for (int k = 0; k < n && energy != nullptr; ++k)
            *energy += static_cast<double>(mid[static_cast<std::size_t>(k)]) * mid[static_cast<std::size_t>(k)];
        // Mid and side go in alternately, sample by sample. Changing this order would change every
        // stored checksum even though the sound stayed the same.
        for (int k = 0; k < n; ++k)
            h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, mid[static_cast<std::size_t>(k)]),
                                                 side[static_cast<std::size_t>(k)]);
    }
    return h;
}
} // namespace

TEST(StereoOvertoneRun, RunsAndSamplesMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("stereo-overtone-runs");
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const Case& c : cases)
        {
            // Gives keys such as "one partial at 44100": 14 cases at three rates make 42
            // checksums.
            const std::string name = std::string(c.name) + " at " + std::to_string(static_cast<int>(rate));
            double energy = 0.0;
            const std::uint64_t runs = render(c, Path::runs, rate, &energy);
            // Two silent renders would agree with each other, so equal hashes alone prove little.
            EXPECT_GT(energy, 1.0) << name; // it sounds
            const std::uint64_t samples = render(c, Path::samples, rate);
            // EXPECT lets the loop go on after a mismatch, so one pass reports all differing
            // cases, and a recording pass still reaches every case before saving.
            EXPECT_EQ(runs, samples) << name;
            EXPECT_TRUE(golden.matches(name, runs)) << name << " rendered " << test::GoldenChecksums::hex(runs);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// A core's runs against its samples where the runs' lanes must step aside:
// phases starting at -0, far out, not finite or past the lanes' range, a
// read offset not finite, and the settings the runs leave to the samples.
TEST(StereoOvertoneRun, RunsEqualSamplesForOddPhasesAndSettings)
{
    // -0.0 and 0.0 compare equal but differ in their bits, which the checks below can see. 0x1p31
    // + 0.25 is 2147483648.25, just past the largest 32-bit signed integer, and a double still
    // holds its fraction exactly.
    const double starts[] = {-0.0, 0.0, 0.7, -3.7, 1.0e12, 0x1p31 + 0.25, std::nan("")};
    for (const int n : {1, 4, 5, 11, 16, 33})
        for (const double start : starts)
            for (int setting = 0; setting < 4; ++setting)
            {
                SpectrumPartialCore::Controls c {};
                for (std::size_t k = 0; k < c.size(); ++k)
                    c[k] = partialStructureControls[k].defaultValue;
                c[partials] = static_cast<float>(n);
                c[limit] = static_cast<float>(n);
                // Moves the odd partials off centre, so that the side output has something to
                // compare.
                c[oddPan] = -0.5f;
                SpectrumPartialCore::Options options;
                options.smoothPartials = setting == 1;
                if (setting == 2)
                    c[ratioFm] = 0.25f;
                SpectrumPartialCore run, samples;
                for (SpectrumPartialCore* core : {&run, &samples})
                {
                    core->prepare(48000.0);
                    // Both cores must get the same start and the same second argument, or they
                    // would differ before the first sample.
                    core->restart(start, 11u);
                    core->set(c, 64, 0.0, options);
                }
                std::vector<double> deltas(300);
                // The offsets climb from -0.018 to 0.018 in steps of 0.001, then jump back, as k %
                // 37 runs from 0 to 36. In setting 3 the NaN sits at 150, the first sample of the
                // third run, so runs with finite offsets lie before and after it.
                for (std::size_t k = 0; k < deltas.size(); ++k)
                    deltas[k] = setting == 3 && k == 150 ? std::nan("") : 0.001 * static_cast<double>(k % 37) - 0.018;
                std::vector<float> mid(deltas.size()), side(deltas.size());
                // The step and the run length must both stay 75 and divide the 300 samples: the
                // last run starts at 225 and ends exactly at the end of the buffers.
                for (std::size_t k = 0; k < deltas.size(); k += 75)
                    run.processRun(deltas.data() + k, 330.0 / 48000.0, mid.data() + k, side.data() + k, 75);
                for (std::size_t k = 0; k < deltas.size(); ++k)
                {
                    const float y = samples.process(deltas[k], 330.0 / 48000.0); // the reference stays 0
                    // Compares bits because NaN == NaN is false, which would fail paths that
                    // agree, while 0.0f == -0.0f would hide a difference.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(mid[k]))
                        << n << " partials from " << start << ", setting " << setting << ", sample " << k;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(samples.sideOutput()), std::bit_cast<std::uint32_t>(side[k]))
                        << n << " partials from " << start << ", setting " << setting << ", sample " << k;
                }
                // Equal output is not enough: a phase that ended slightly off could still round to
                // the same floats here and only be heard in a later run. The phases are therefore
                // compared as full 64-bit doubles.
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(run.partialPhase(j)),
                              std::bit_cast<std::uint64_t>(samples.partialPhase(j)))
                        << n << " partials from " << start << ", setting " << setting << ", partial " << j;
            }
}
