// Expanded effect output and control values pinned by checksum for every
// expanded type: noise through the defaults, then a control modulation, a
// glide to new settings and the modulation removed again. Control handling may take shortcuts
// (settled controls are not recomputed); they must not change a single bit.
// When an intended change of an algorithm lands, the values in
// tests/golden/checksums/expanded-fx.txt are re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

std::uint64_t hashStep(std::uint64_t h, float x)
{
    return test::GoldenChecksums::hashFloat(h, x);
}

std::uint64_t renderType(int type)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    ExpandedFxParameters p = expandedFxDefaults(type);
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(type));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 6000; ++i)
    {
        if (i == 1500)
            fx->controlModulation[0] = 0.15f;
        if (i == 1800)
            fx->controlModulation[1] = -0.1f;
        if (i == 3000)
        {
            const ExpandedFxSpec& spec = expandedFxSpec(type);
            for (int k = 0; k < spec.controlCount; ++k)
            {
                const auto& c = spec.controls[static_cast<std::size_t>(k)];
                p.controls[static_cast<std::size_t>(k)] = c.minimum + 0.3f * (c.maximum - c.minimum);
            }
            fx->setParameters(type, p);
        }
        if (i == 4500)
            fx->controlModulation = {};
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
        // The controls and details the algorithms (and the FX page) read.
        for (int k = 0; k < 16; ++k)
            h = hashStep(h, fx->control(k));
        for (int k = 0; k < 24; ++k)
            h = hashStep(h, fx->detail(k));
    }
    return h;
}

// The expanded types (32 is not one).
const int expandedTypes[] = { 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56 };

TEST(ExpandedFxChecksum, EveryTypeRendersTheRecordedBits)
{
    test::GoldenChecksums golden("expanded-fx");
    for (const int type : expandedTypes)
    {
        const std::uint64_t h = renderType(type);
        EXPECT_TRUE(golden.matches("type " + std::to_string(type), h)) << "type " << type << ": got "
                                                                         << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The chorus / ensemble's modes and LFO shapes beyond the defaults above: each
// mode weights, crosses and spreads its voices its own way.
std::uint64_t renderEnsemble(int mode, int shape, bool quality = false, double rate = 48000.0, int samples = 4000)
{
    constexpr int chorusType = 23;
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(chorusType);
    p.mode = mode;
    p.controls[5] = 6.0f;            // VOICES
    p.controls[6] = static_cast<float>(shape);
    p.details[6] = 70.0f;            // DEPTH L
    p.details[8] = 130.0f;           // DEPTH R
    p.details[10] = -3.0f;           // CENTER LEVEL
    p.details[11] = shape == 1 ? 6.0f : 0.0f; // DRIVE
    p.quality = quality;
    fx->setParameters(chorusType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(7 * mode + shape));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < samples; ++i)
    {
        if (i == 2000)
            fx->controlModulation[0] = 0.2f;
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

// The character delay's ten characters, driven into the saturator with the
// motion on, CHARACTER moving half way through.
std::uint64_t renderEcho(int mode)
{
    constexpr int echoType = 15;
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    ExpandedFxParameters p = expandedFxDefaults(echoType);
    p.mode = mode;
    p.controls[0] = 90.0f;  // TIME
    p.controls[1] = 55.0f;  // FEEDBACK
    p.controls[3] = 60.0f;  // CHARACTER
    p.details[0] = 1.5f;    // MOTION DEPTH
    p.details[4] = 9.0f;    // DRIVE
    fx->setParameters(echoType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(31 + mode));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 6000; ++i)
    {
        if (i == 3000)
            fx->controlModulation[3] = -0.3f;
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

TEST(ExpandedFxChecksum, EchoCharactersRenderTheRecordedBits)
{
    test::GoldenChecksums golden("expanded-fx");
    for (int mode = 0; mode < 10; ++mode)
    {
        const std::string name = "type 15 mode " + std::to_string(mode);
        const std::uint64_t h = renderEcho(mode);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

TEST(ExpandedFxChecksum, EnsembleModesAndShapesRenderTheRecordedBits)
{
    test::GoldenChecksums golden("expanded-fx");
    for (int mode = 0; mode < 6; ++mode)
        for (int shape = 0; shape < 4; ++shape)
        {
            const std::string name = "type 23 mode " + std::to_string(mode) + " shape " + std::to_string(shape);
            const std::uint64_t h = renderEnsemble(mode, shape);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// With the quality switch the voices read four points each, while the
// history fills and (at 8 kHz, past its 6.9 s) across its wrap.
TEST(ExpandedFxChecksum, EnsembleModesWithTheQualitySwitchRenderTheRecordedBits)
{
    test::GoldenChecksums golden("expanded-fx");
    for (int mode = 0; mode < 6; ++mode)
    {
        const std::string name = "type 23 quality mode " + std::to_string(mode);
        const std::uint64_t h = renderEnsemble(mode, mode % 2, true, 8000.0, 60000);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The phaser's and flanger's sweeps with and without their motion and
// second LFOs, in every flanger circuit and with the sine and triangle shapes.
struct SweepCase
{
    int type, mode, shape, alternative;
    float motion; // phaser DEPTH MOTION and RATE MOTION, flanger SECOND DEPTH
};

std::uint64_t renderSweep(const SweepCase& k)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    ExpandedFxParameters p = expandedFxDefaults(k.type);
    p.mode = k.mode;
    p.zadedFlanger = k.alternative;
    if (k.type == 24)
    {
        p.controls[5] = static_cast<float>(k.shape);
        p.details[5] = p.details[6] = k.motion;
    }
    else
    {
        p.controls[6] = static_cast<float>(k.shape);
        p.controls[4] = 90.0f; // STEREO
        p.details[3] = k.motion;
    }
    fx->setParameters(k.type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(k.type * 100 + k.mode * 10 + k.shape));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 5000; ++i)
    {
        if (i == 2500)
            fx->controlModulation[0] = 0.3f;
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

TEST(ExpandedFxChecksum, SweepMotionsAndCircuitsRenderTheRecordedBits)
{
    const SweepCase cases[] = {
        {24, 1, 0, 0, 0.0f}, {24, 1, 0, 0, 40.0f}, {24, 3, 1, 0, 0.0f}, {24, 3, 1, 0, 40.0f},
        {25, 0, 0, 0, 0.0f}, {25, 0, 0, 0, 1.5f}, {25, 1, 0, 0, 0.0f}, {25, 1, 0, 0, 1.5f}, {25, 2, 1, 0, 0.0f},
        {25, 0, 0, 1, 0.0f}, {25, 0, 1, 1, 1.5f}, {25, 2, 0, 2, 1.5f}, {25, 0, 3, 0, 0.0f},
    };
    test::GoldenChecksums golden("expanded-fx");
    for (const auto& k : cases)
    {
        const std::string name = "type " + std::to_string(k.type) + " mode " + std::to_string(k.mode) + " shape "
                                 + std::to_string(k.shape) + " circuit " + std::to_string(k.alternative) + " motion "
                                 + std::to_string(k.motion);
        const std::uint64_t h = renderSweep(k);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
// The phaser and the chorus / ensemble at three rates while the settings their
// kept values hang on move: the phaser's stage count, STAGE SPREAD and OUTPUT,
// the ensemble's voice count, RATE and SECOND RATE.
std::uint64_t renderMovingSweepAndEnsemble(int type, double rate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(type);
    const bool phaser = type == 24;
    if (phaser)
    {
        p.mode = 0;
        p.details[0] = 0.5f;  // STAGE SPREAD
        p.details[6] = 30.0f; // RATE MOTION
    }
    else
    {
        p.mode = 0;
        p.controls[5] = 3.0f; // VOICES
        p.details[3] = 60.0f; // STEREO PHASE
    }
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(type + static_cast<int>(rate)));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 6000; ++i)
    {
        if (i == 1500)
        {
            if (phaser)
            {
                p.mode = 4;
                p.details[0] = 2.0f;
            }
            else
            {
                p.controls[5] = 6.0f;
                p.details[4] = 0.9f; // SECOND RATE
            }
            fx->setParameters(type, p);
        }
        if (i == 3000)
        {
            if (phaser)
            {
                p.controls[6] = -4.5f; // OUTPUT
                p.details[0] = 0.0f;
            }
            else
                p.mode = 3;
            fx->setParameters(type, p);
        }
        if (i == 3500)
            fx->controlModulation[phaser ? 6 : 0] = 0.25f;
        if (i == 4500)
        {
            fx->controlModulation = {};
            p.mode = 1;
            fx->setParameters(type, p);
        }
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

TEST(ExpandedFxChecksum, PhaserAndEnsembleWithMovingSettingsRenderTheRecordedBitsAtThreeRates)
{
    test::GoldenChecksums golden("expanded-fx");
    for (const int type : {23, 24})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            const std::string name = "type " + std::to_string(type) + " moving at " + std::to_string(static_cast<int>(rate));
            const std::uint64_t h = renderMovingSweepAndEnsemble(type, rate);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
// The phaser at each stage count with FEEDBACK and DRIVE at their maxima on a
// loud, hostile input (huge values, infinities, NaN, sub-normals): the stages'
// states reach the sample rule's clamp and its zeroing.
std::uint64_t renderHostilePhaser(int mode)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    ExpandedFxParameters p = expandedFxDefaults(24);
    const ExpandedFxSpec& spec = expandedFxSpec(24);
    p.mode = mode;
    p.controls[3] = spec.controls[3].maximum; // FEEDBACK
    p.details[3] = 24.0f;                     // DRIVE dB
    p.details[0] = 3.0f;                      // STAGE SPREAD
    fx->setParameters(24, p);
    fx->reset();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float hostile[] = {31.0f, -31.0f, 3.0e38f, -inf, nan, 1.0e-40f, inf, -3.0e38f, 0.0f, -0.0f};
    std::mt19937 rng(static_cast<unsigned>(100 + mode));
    std::uniform_real_distribution<float> noise(-30.0f, 30.0f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 4000; ++i)
    {
        float l = i % 7 == 0 ? hostile[(i / 7) % 10] : noise(rng);
        float r = i % 5 == 0 ? hostile[(i / 5 + 3) % 10] : (i % 64 < 32 ? 29.0f : -29.0f);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

TEST(ExpandedFxChecksum, PhaserOnHostileInputAtFullFeedbackRendersTheRecordedBits)
{
    test::GoldenChecksums golden("expanded-fx");
    for (int mode = 0; mode <= 4; ++mode)
    {
        const std::string name = "type 24 hostile input mode " + std::to_string(mode);
        const std::uint64_t h = renderHostilePhaser(mode);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace

// A run over a stretch (processRun) gives the bits of the same samples one
// at a time (processSample), for every type and circuit: runs of every
// length, the mix and the control modulation moving between runs, new
// settings gliding in mid-stream, tempo sync, hostile input (NaN,
// infinities, huge and denormal values) and tails ringing out on silence.
// The controls, details and meter readings must match too.
namespace
{
using namespace tembra;

struct RunCase
{
    int type;
    bool sync;
    int mode;
    bool circuit; // the type's whole-sample circuit, where it has one
};

std::uint32_t bitsOf(float x)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

ExpandedFxParameters runCaseParameters(const RunCase& c)
{
    ExpandedFxParameters p = expandedFxDefaults(c.type);
    p.sync = c.sync;
    p.division = 4;
    p.tempoBpm = 133.0;
    p.mode = c.mode;
    p.tankCircuit = c.circuit && c.type == fxType(FxKind::space);
    p.bandsCircuit = c.circuit && c.type == fxType(FxKind::dynamics);
    p.peakCircuit = c.circuit && c.type == fxType(FxKind::compressorV2);
    p.mixerCircuit = c.circuit && c.type == fxType(FxKind::stereo);
    return p;
}

std::string runCaseName(const RunCase& c)
{
    return "type " + std::to_string(c.type) + (c.sync ? " sync" : "") + " mode " + std::to_string(c.mode)
           + (c.circuit ? " circuit" : "");
}

// One stream, rendered per sample (byRun false) or in runs; every sample's
// output, controls and details and the meter peak of every run go to out.
void renderStream(const RunCase& c, bool byRun, std::vector<std::uint32_t>& out)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(44100.0);
    ExpandedFxParameters p = runCaseParameters(c);
    fx->setParameters(c.type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(97 * c.type + c.mode));
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    std::uniform_int_distribution<int> lengths(1, 64);
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e9f, -40.0f, 1.0e-41f};
    std::array<float, 64> left {}, right {}, mixes {};
    int done = 0;
    int run = 0;
    const ExpandedFxSpec& spec = expandedFxSpec(c.type);
    while (done < 5000)
    {
        const int n = std::min(lengths(rng), 5000 - done);
        // Between runs: the modulation moves, new settings glide in, a
        // hostile modulation value stands for a while.
        if (run % 7 == 3)
            fx->controlModulation[static_cast<std::size_t>(run % 3)] = 0.05f * static_cast<float>(run % 5) - 0.1f;
        if (run == 20)
            fx->controlModulation[1] = std::numeric_limits<float>::quiet_NaN();
        if (run == 26)
            fx->controlModulation = {};
        if (run == 40 || run == 90)
        {
            for (int k = 0; k < spec.controlCount; ++k)
            {
                const auto& cs = spec.controls[static_cast<std::size_t>(k)];
                const float at = run == 40 ? 0.3f : 0.7f;
                p.controls[static_cast<std::size_t>(k)] = cs.minimum + at * (cs.maximum - cs.minimum);
            }
            fx->setParameters(c.type, p);
        }
        fx->vocoderInput = {{{noise(rng), noise(rng)}, {noise(rng), noise(rng)}}};
        for (int i = 0; i < n; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            left[u] = noise(rng);
            right[u] = noise(rng);
            mixes[u] = std::clamp(0.5f + 0.01f * static_cast<float>((done + i) % 80 - 40), 0.0f, 1.0f);
            if ((done + i) % 613 == 0)
                left[u] = hostile[static_cast<std::size_t>(((done + i) / 613) % 6)];
            if ((done + i) % 1013 == 0)
                right[u] = hostile[static_cast<std::size_t>(((done + i) / 1013 + 3) % 6)];
        }
        // A long quiet stretch lets the tails ring out.
        if (done > 3500 && done < 4200)
            std::fill_n(left.begin(), n, 0.0f), std::fill_n(right.begin(), n, 0.0f);
        float meterPeak = -1.0f;
        if (byRun)
            fx->processRun(left.data(), right.data(), mixes.data(), n, meterPeak);
        else
            for (int i = 0; i < n; ++i)
            {
                const auto u = static_cast<std::size_t>(i);
                fx->slotMix = mixes[u];
                fx->processSample(left[u], right[u]);
                const float v = fx->reductionMeter;
                if (std::isfinite(v) && v > meterPeak)
                    meterPeak = v;
            }
        for (int i = 0; i < n; ++i)
        {
            out.push_back(bitsOf(left[static_cast<std::size_t>(i)]));
            out.push_back(bitsOf(right[static_cast<std::size_t>(i)]));
        }
        out.push_back(bitsOf(meterPeak));
        for (int k = 0; k < 16; ++k)
            out.push_back(bitsOf(fx->control(k)));
        for (int k = 0; k < 24; ++k)
            out.push_back(bitsOf(fx->detail(k)));
        out.push_back(static_cast<std::uint32_t>(fx->processedSamples()));
        done += n;
        ++run;
    }
}

std::vector<RunCase> runCases()
{
    std::vector<RunCase> cases;
    for (int type = 14; type <= 56; ++type)
    {
        if (type == 32)
            continue;
        cases.push_back({type, false, 0, false});
        if (expandedFxSpec(type).syncable)
            cases.push_back({type, true, 0, false});
    }
    for (const FxKind k : {FxKind::space, FxKind::dynamics, FxKind::compressorV2, FxKind::stereo})
        cases.push_back({fxType(k), false, 0, true});
    // Modes that take other roads: echo characters, granular hold, tap field.
    cases.push_back({fxType(FxKind::echo), true, 5, false});
    cases.push_back({fxType(FxKind::buffer), false, 1, false});
    cases.push_back({fxType(FxKind::buffer), false, 2, false});
    cases.push_back({fxType(FxKind::tapField), true, 1, false});
    cases.push_back({fxType(FxKind::space), false, 1, false});
    return cases;
}

TEST(ExpandedFxRun, EveryTypeRunEqualsSampleBySample)
{
    for (const RunCase& c : runCases())
    {
        std::vector<std::uint32_t> bySample, byRun;
        renderStream(c, false, bySample);
        renderStream(c, true, byRun);
        ASSERT_EQ(bySample.size(), byRun.size()) << runCaseName(c);
        const auto at = std::mismatch(bySample.begin(), bySample.end(), byRun.begin());
        EXPECT_TRUE(at.first == bySample.end())
            << runCaseName(c) << ": first difference at value " << (at.first - bySample.begin());
    }
}

// Before prepare() a run passes its audio untouched, as processSample does.
TEST(ExpandedFxRun, UnpreparedRunPassesAudio)
{
    ExpandedFx fx;
    std::array<float, 4> left {0.1f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 0.4f};
    std::array<float, 4> right {0.5f, 0.6f, -0.7f, 0.8f};
    const auto l0 = left, r0 = right;
    const std::array<float, 4> mixes {1.0f, 1.0f, 1.0f, 1.0f};
    float meterPeak = -1.0f;
    fx.processRun(left.data(), right.data(), mixes.data(), 4, meterPeak);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bitsOf(left[i]), bitsOf(l0[i]));
        EXPECT_EQ(bitsOf(right[i]), bitsOf(r0[i]));
    }
    EXPECT_EQ(fx.processedSamples(), 0u);
}
} // namespace

namespace
{
// The tap field in both modes at two rates, with and without the quality
// switch: TAPS, LENGTH, TONE, SPACING and CHOP DEPTH move, LENGTH is
// modulated, loud, infinite and NaN input arrives, then a silent tail.
std::uint64_t renderTapField(int mode, bool quality, double rate)
{
    constexpr int tapFieldType = 31;
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(tapFieldType);
    p.mode = mode;
    p.quality = quality;
    p.controls[0] = 180.0f; // LENGTH
    p.controls[1] = 45.0f;  // FEEDBACK
    p.controls[6] = 48.0f;  // TAPS
    p.controls[11] = 0.0f;  // CHOP DEPTH
    fx->setParameters(tapFieldType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(rate) + static_cast<unsigned>(mode * 3 + (quality ? 1 : 0)));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int total = static_cast<int>(0.5 * rate);
    const int tail = total * 3 / 5;
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < total; ++i)
    {
        if (i == total / 5)
        {
            p.controls[6] = 7.0f;     // TAPS
            p.controls[2] = 2500.0f;  // TONE
            p.controls[7] = 70.0f;    // SPACING
            p.controls[11] = 40.0f;   // CHOP DEPTH
            fx->setParameters(tapFieldType, p);
        }
        if (i == total / 3)
            fx->controlModulation[0] = 0.2f;
        if (i == total / 2)
        {
            p.controls[6] = 64.0f;
            p.controls[0] = 60.0f;
            p.controls[9] = 0.0f;     // PREDELAY
            p.controls[11] = 0.0f;
            fx->setParameters(tapFieldType, p);
        }
        float l = 0.0f, r = 0.0f;
        if (i < tail)
        {
            l = noise(rng);
            r = noise(rng);
            if (i % 3001 == 17)
                l = 3.0e4f;
            if (i % 4003 == 29)
                r = -inf;
            if (i % 5001 == 41)
                l = nan;
        }
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

TEST(ExpandedFxChecksum, TapFieldModesRenderTheRecordedBitsAtTwoRates)
{
    test::GoldenChecksums golden("expanded-fx");
    for (const int mode : {0, 1})
        for (const bool quality : {false, true})
            for (const double rate : {44100.0, 96000.0})
            {
                const std::string name = "type 31 mode " + std::to_string(mode) + (quality ? " quality" : "") + " at "
                                         + std::to_string(static_cast<int>(rate));
                const std::uint64_t h = renderTapField(mode, quality, rate);
                EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
            }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
