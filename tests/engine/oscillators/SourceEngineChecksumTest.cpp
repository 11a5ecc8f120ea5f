// The synthesised source engines' output pinned by checksum: FM Operators
// (sixteen unison copies side by side, every algorithm), Voltage (every
// shape) and the source architectures, each sample by sample and in blocks,
// with drift off and on, moving and held table positions, colour and pitch
// changes. Their renderers take shortcuts (plans held over a run, lanes of
// copies); they must not change a single bit. When an intended change of the
// sound lands, tests/golden/checksums/source-engines.txt is re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/Fm4OperatorBank.h"
#include "engine/oscillators/sources/WideLanes.h"
#include "tests/engine/oscillators/WavetableRecord.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

std::uint64_t hashStep(std::uint64_t h, float x)
{
    return test::GoldenChecksums::hashFloat(h, x);
}

Fm4Parameters fmRecord(int algorithm)
{
    Fm4Parameters fm {};
    fm.algorithm = algorithm;
    fm.index = 0.6f;
    fm.feedback = 0.4f;
    for (int k = 0; k < 4; ++k)
        fm.operators[static_cast<std::size_t>(k)] = {static_cast<float>(k) * 0.75f + 1.0f, 0.8f, 0.004f, 0.05f, 0.6f, 0.02f};
    return fm;
}

struct Case
{
    int engine;
    int shape;
    float drift;
    bool block;
    bool waveCircuit = false; // the wavetable engine's wave circuit at its defaults, skew and fold
    float laterDrift = -1.0f; // from the middle on, when not negative
};

std::string caseName(const Case& c)
{
    return (c.waveCircuit ? std::string("wave circuit") : "engine " + std::to_string(c.engine)) + " shape "
        + std::to_string(c.shape) + (c.drift > 0.0f ? " drift" : "") + (c.block ? " blocks" : " samples");
}

// One copy through a pitch sweep over the bands of the Voltage cycles,
// table position and colour moves and held stretches.
std::uint64_t renderOne(const Case& c)
{
    OscillatorSourceParameters p {};
    p.engine = c.engine;
    p.sourceShape = c.shape;
    p.character = 0.6f;
    p.detail1 = 0.3f;
    p.detail2 = 0.4f;
    p.detail3 = 0.5f;
    p.drift = c.drift;
    p.waveCircuitEnabled = c.waveCircuit;
    for (std::size_t k = 0; k < p.waveCircuit.size(); ++k)
        p.waveCircuit[k] = waveCircuitControls[k].defaultValue;
    if (c.shape == 1)
    {
        p.waveCircuit[0] = 0.4f; // phase skew
        p.waveCircuit[1] = 1.5f; // fold
    }
    std::vector<Oscillator> one(1);
    one[0].prepare(48000.0, &WavetableBank::factory(), 48000.0);
    one[0].setFrequency(40.0);
    one[0].setDriftIdentity(5);
    one[0].reset(0.2);
    Oscillator& x = one[0];
    Oscillator::setUnisonSourceParameters(one, p, fmRecord(c.shape));
    x.setNoteExpression(1.0f, false, 48);
    x.sourceNoteOn(true);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    std::vector<float> out(96);
    const double pitches[] = {40.0, 70.0, 150.0, 300.0, 600.0, 2500.0, 9000.0};
    for (int b = 0; b < 70; ++b)
    {
        if (b % 10 == 0)
            x.setFrequency(pitches[static_cast<std::size_t>(b / 10)]);
        if (b == 35)
        {
            p.character = 0.15f;
            if (c.laterDrift >= 0.0f)
                p.drift = c.laterDrift;
            Oscillator::setUnisonSourceParameters(one, p, fmRecord(c.shape));
        }
        const float position = b % 4 == 0 ? 0.1f * static_cast<float>(b % 9) : 0.45f;
        if (c.block)
            x.renderSamples(position, 0.0, OscWarpMode::off, 0.0f, out.data(), static_cast<int>(out.size()));
        else
            for (float& y : out)
                y = x.processSample(position, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        for (float y : out)
            h = hashStep(h, y);
    }
    return h;
}

// Sixteen FM Operators copies through addUnisonSamples (the copies' lanes).
std::uint64_t renderFmUnison(int algorithm, float drift)
{
    constexpr int copies = 16;
    std::vector<Oscillator> unison(copies);
    OscillatorSourceParameters p {};
    p.engine = 4;
    p.character = 0.5f;
    p.drift = drift;
    for (int i = 0; i < copies; ++i)
    {
        Oscillator& o = unison[static_cast<std::size_t>(i)];
        o.prepare(48000.0, &WavetableBank::factory(), 48000.0);
        o.setFrequency(110.0 * (1.0 + 0.002 * i));
        o.setDriftIdentity(static_cast<std::uint32_t>(i + 1));
        o.reset(i / 16.0);
    }
    Oscillator::setUnisonSourceParameters(unison, p, fmRecord(algorithm));
    for (Oscillator& o : unison)
    {
        o.setNoteExpression(1.0f, false, 45);
        o.sourceNoteOn(true);
    }
    std::array<float, copies> phases {}, leftGains {}, rightGains {};
    for (int i = 0; i < copies; ++i)
    {
        phases[static_cast<std::size_t>(i)] = 0.4f * static_cast<float>(i % 5) - 0.8f;
        leftGains[static_cast<std::size_t>(i)] = 0.5f + 0.02f * static_cast<float>(i);
        rightGains[static_cast<std::size_t>(i)] = 0.8f - 0.02f * static_cast<float>(i);
    }
    std::uint64_t h = test::GoldenChecksums::hashStart;
    std::array<float, 16> left {}, right {};
    Fm4LaneStore store; // kept across blocks, as the voice does
    for (int b = 0; b < 400; ++b)
    {
        if (b == 200)
        {
            p.character = 0.35f;
            Oscillator::setUnisonSourceParameters(unison, p, fmRecord(algorithm));
        }
        left.fill(0.0f);
        right.fill(0.0f);
        Oscillator::addUnisonSamples(unison, &store, 0.3f, phases.data(), OscWarpMode::off, 0.0f, left.data(), right.data(),
                                     leftGains.data(), rightGains.data(), static_cast<int>(left.size()));
        for (std::size_t k = 0; k < left.size(); ++k)
            h = hashStep(hashStep(h, left[k]), right[k]);
    }
    return h;
}

// FM Operators over a pitch sweep (30 Hz to 12 kHz, one step a block) or,
// at 220 Hz, a sweep of index, feedback and ratios (new values every
// block), at a rate; one copy sample by sample, one in blocks, or sixteen
// copies side by side. Coloured and positioned carriers throughout.
enum class FmSweep
{
    pitch,
    controls
};
enum class FmPath
{
    samples,
    blocks,
    unison
};

std::uint64_t renderFmSweep(FmSweep sweep, FmPath path, double rate, int algorithm, float character = 0.15f,
                            float drift = 0.0f)
{
    const int copies = path == FmPath::unison ? 16 : 1;
    std::vector<Oscillator> osc(static_cast<std::size_t>(copies));
    OscillatorSourceParameters p {};
    p.engine = 4;
    p.character = character;
    p.drift = drift;
    Fm4Parameters fm = fmRecord(algorithm);
    fm.index = 0.8f;
    fm.feedback = 0.5f;
    for (int i = 0; i < copies; ++i)
    {
        Oscillator& o = osc[static_cast<std::size_t>(i)];
        o.prepare(rate, &WavetableBank::factory(), rate);
        o.setFrequency(220.0 * (1.0 + 0.003 * i));
        o.reset(i / 16.0);
    }
    Oscillator::setUnisonSourceParameters(osc, p, fm);
    for (Oscillator& o : osc)
    {
        o.setNoteExpression(1.0f, false, 57);
        o.sourceNoteOn(true);
    }
    std::vector<float> phases(static_cast<std::size_t>(copies), 0.0f), gains(static_cast<std::size_t>(copies), 0.25f);
    std::array<float, 32> left {}, right {};
    std::uint64_t h = test::GoldenChecksums::hashStart;
    constexpr int blocks = 240;
    for (int b = 0; b < blocks; ++b)
    {
        const float u = static_cast<float>(b) / static_cast<float>(blocks - 1);
        if (sweep == FmSweep::pitch)
        {
            for (int i = 0; i < copies; ++i)
                osc[static_cast<std::size_t>(i)].setFrequency(30.0 * std::pow(400.0, u) * (1.0 + 0.003 * i));
        }
        else
        {
            fm.index = u;
            fm.feedback = 0.9f * (b % 40) / 39.0f;
            for (int k = 0; k < 4; ++k)
                fm.operators[static_cast<std::size_t>(k)].ratio
                    = 0.125f * std::pow(128.0f, static_cast<float>((b * (k + 3)) % 29) / 28.0f);
            p.character = b < blocks / 2 ? character : 0.8f;
            Oscillator::setUnisonSourceParameters(osc, p, fm);
        }
        const float position = b % 3 == 0 ? 0.0f : 0.6f;
        const int n = static_cast<int>(left.size());
        left.fill(0.0f);
        right.fill(0.0f);
        if (path == FmPath::unison)
            Oscillator::addUnisonSamples(osc, position, phases.data(), OscWarpMode::off, 0.0f, left.data(),
                                         right.data(), gains.data(), gains.data(), n);
        else if (path == FmPath::blocks)
            osc[0].renderSamples(position, 0.0, OscWarpMode::off, 0.0f, left.data(), n);
        else
            for (float& y : left)
                y = osc[0].processSample(position, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int k = 0; k < n; ++k)
            h = hashStep(hashStep(h, left[static_cast<std::size_t>(k)]), right[static_cast<std::size_t>(k)]);
    }
    return h;
}
} // namespace

// Recorded with the sine lookup read entry by entry (sourceSine) before the
// FM operators read its interpolation steps: the renders must keep every
// bit, which is a difference of none at all (FM with feedback is chaotic
// enough that any other sine, however close, drifts away within a note).
TEST(SourceEngineChecksum, FmSweepsMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("fm-sweeps");
    for (const double rate : {44100.0, 96000.0})
        for (const FmSweep sweep : {FmSweep::pitch, FmSweep::controls})
            for (const FmPath path : {FmPath::samples, FmPath::blocks, FmPath::unison})
                for (const int algorithm : {0, 2, 5})
                {
                    const std::string name = std::string(sweep == FmSweep::pitch ? "pitch" : "controls") + " sweep "
                        + (path == FmPath::samples ? "samples" : (path == FmPath::blocks ? "blocks" : "unison"))
                        + " algorithm " + std::to_string(algorithm) + " at " + std::to_string(static_cast<int>(rate));
                    const std::uint64_t h = renderFmSweep(sweep, path, rate, algorithm);
                    EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
                }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The sweeps with a bright carrier (its third harmonic, faded near the
// Nyquist limit, sounds) and drift (the frequency moves every sample, so
// every guard is found again every sample).
TEST(SourceEngineChecksum, BrightDriftingFmSweepsMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("fm-bright-sweeps");
    for (const FmSweep sweep : {FmSweep::pitch, FmSweep::controls})
        for (const FmPath path : {FmPath::samples, FmPath::blocks, FmPath::unison})
            for (const int algorithm : {0, 2, 5})
            {
                const std::string name = std::string(sweep == FmSweep::pitch ? "pitch" : "controls") + " sweep "
                    + (path == FmPath::samples ? "samples" : (path == FmPath::blocks ? "blocks" : "unison"))
                    + " algorithm " + std::to_string(algorithm);
                const std::uint64_t h = renderFmSweep(sweep, path, 48000.0, algorithm, 0.9f, 6.0f);
                EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
            }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The block path's drifted increments in the engines that share them
// (wavetable, classic, source architectures), drift below, at and above the
// 3 cents where the second phase pair fades in, past the fade's top, and
// rising from below to above.
TEST(SourceEngineChecksum, DriftedBlocksMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("drifted-blocks");
    for (int engine : {0, 1, 6, 7, 11})
        for (const float drift : {0.4f, 3.0f, 7.5f, 20.0f})
        {
            const std::string name = "engine " + std::to_string(engine) + " drift " + std::to_string(drift).substr(0, 4);
            const std::uint64_t h = renderOne({engine, 0, drift, true});
            EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
        }
    // Below 3 cents the second pair's phases only count; their bits show once
    // the drift rises above.
    for (int engine : {0, 1, 7})
    {
        const std::string name = "engine " + std::to_string(engine) + " drift 1.5 to 8.0";
        const std::uint64_t h = renderOne({engine, 0, 1.5f, true, false, 8.0f});
        EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

namespace
{
// One copy through a pitch sweep with its table position moving every
// sample (the moving-position block path) and held, in blocks or sample by
// sample: the position reaches the Hard Digital layer's widened increment
// and the architectures' basic waves.
std::uint64_t renderClassicMoving(int engine, int shape, float drift, bool block)
{
    OscillatorSourceParameters p {};
    p.engine = engine;
    p.sourceShape = shape;
    p.character = 0.55f;
    p.detail1 = 0.35f;
    p.detail2 = 0.45f;
    p.drift = drift;
    std::vector<Oscillator> one(1);
    one[0].prepare(48000.0, &WavetableBank::factory(), 48000.0);
    one[0].setFrequency(45.0);
    one[0].setDriftIdentity(2);
    one[0].reset(0.1);
    Oscillator& x = one[0];
    Oscillator::setUnisonSourceParameters(one, p, fmRecord(0));
    x.setNoteExpression(1.0f, false, 48);
    x.sourceNoteOn(true);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    std::vector<float> out(96), positions(96);
    const double pitches[] = {45.0, 160.0, 700.0, 2400.0, 8000.0};
    for (int b = 0; b < 50; ++b)
    {
        if (b % 10 == 0)
            x.setFrequency(pitches[static_cast<std::size_t>(b / 10)]);
        for (std::size_t k = 0; k < positions.size(); ++k)
            positions[k] = b % 5 == 4 ? 0.6f : 0.5f + 0.45f * static_cast<float>(std::sin(0.013 * (96.0 * b + k)));
        if (block)
            x.renderSamplesAt(positions.data(), 0.0, OscWarpMode::off, 0.0f, out.data(), static_cast<int>(out.size()));
        else
            for (std::size_t k = 0; k < out.size(); ++k)
                out[k] = x.processSample(positions[k], 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f,
                                         false);
        for (float y : out)
            h = hashStep(h, y);
    }
    return h;
}
} // namespace

// The classic engines (Vintage, Hard Digital, Electric, Poly Circuit) and
// the source architectures (Reed to Zaded), every shape, with drift off and
// on, at table positions moving every sample: in blocks and sample by sample.
TEST(SourceEngineChecksum, ClassicEnginesAtMovingPositionsMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("source-engines");
    for (const SourceEngine engine :
         {SourceEngine::vintage, SourceEngine::hardDigital, SourceEngine::electric, SourceEngine::polyCircuit,
          SourceEngine::reed, SourceEngine::ember, SourceEngine::crosswind, SourceEngine::foundry,
          SourceEngine::prism, SourceEngine::zaded})
        for (int shape = 0; shape < 4; ++shape)
            for (float drift : {0.0f, 6.0f})
                for (bool block : {false, true})
                {
                    const std::string name = (isClassicEngine(engine) ? "classic engine " : "engine ")
                        + std::to_string(static_cast<int>(engine)) + " shape "
                        + std::to_string(shape) + (drift > 0.0f ? " drift" : "") + " moving"
                        + (block ? " blocks" : " samples");
                    const std::uint64_t h = renderClassicMoving(static_cast<int>(engine), shape, drift, block);
                    EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
                }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

TEST(SourceEngineChecksum, RendersMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("source-engines");
    std::vector<Case> cases;
    for (int shape = 0; shape < 4; ++shape)
        for (float drift : {0.0f, 6.0f})
            for (bool block : {false, true})
                cases.push_back({5, shape, drift, block});
    for (int engine = 7; engine <= 12; ++engine)
        for (int shape : {0, 1})
            for (float drift : {0.0f, 6.0f})
                for (bool block : {false, true})
                    cases.push_back({engine, shape, drift, block});
    for (int shape : {0, 1})
        for (bool block : {false, true})
            cases.push_back({0, shape, 0.0f, block, true});
    for (const Case& c : cases)
    {
        const std::uint64_t h = renderOne(c);
        EXPECT_TRUE(golden.matches(caseName(c), h)) << caseName(c) << " rendered " << test::GoldenChecksums::hex(h);
    }
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (float drift : {0.0f, 6.0f})
        {
            const std::string name = "FM Operators unison algorithm " + std::to_string(algorithm) + (drift > 0.0f ? " drift" : "");
            const std::uint64_t h = renderFmUnison(algorithm, drift);
            EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

namespace
{
// Two copies of one source set-up started alike: one renders blocks, the
// other the same samples one at a time.
std::vector<Oscillator> startedTwins(const OscillatorSourceParameters& p, double rate, const WavetableBank* bank,
                                     double frequency, std::uint32_t driftIdentity, double phase, int note)
{
    std::vector<Oscillator> two(2);
    for (Oscillator& o : two)
    {
        o.prepare(rate, bank, rate);
        o.setFrequency(frequency);
        o.setDriftIdentity(driftIdentity);
        o.reset(phase);
    }
    Oscillator::setUnisonSourceParameters(std::span(two.data(), 1), p, fmRecord(0));
    Oscillator::setUnisonSourceParameters(std::span(two.data() + 1, 1), p, fmRecord(0));
    for (Oscillator& o : two)
    {
        o.setNoteExpression(1.0f, false, note);
        o.sourceNoteOn(true);
    }
    return two;
}

// One Prism copy (the engine's three voices) at a rate: a shape, a frame
// blend (0 the basic wave alone, 1 the frames alone) and a drift, over a
// pitch sweep, held and moving table positions, a colour change and block
// sizes from 1 to 200; in blocks, or sample by sample into samples.
std::uint64_t renderPrism(int shape, float blend, float drift, double rate, bool bank, std::uint64_t* samples)
{
    OscillatorSourceParameters p {};
    p.engine = static_cast<int>(SourceEngine::prism);
    p.sourceShape = shape;
    p.character = 0.34f;
    p.detail1 = 0.16f;
    p.detail2 = 0.15f;
    p.detail3 = blend;
    p.drift = drift;
    std::vector<Oscillator> two = startedTwins(p, rate, bank ? &WavetableBank::factory() : nullptr, 55.0, 3, 0.3, 33);
    std::uint64_t h = test::GoldenChecksums::hashStart, hs = test::GoldenChecksums::hashStart;
    std::vector<float> out(200), one(200);
    const double pitches[] = {55.0, 220.0, 880.0, 3520.0, 12000.0};
    const int sizes[] = {64, 7, 200, 1, 33, 128};
    for (int b = 0; b < 400; ++b)
    {
        if (b % 80 == 0)
            for (Oscillator& o : two)
                o.setFrequency(pitches[static_cast<std::size_t>(b / 80)] * (1.0 + 0.001 * b));
        if (b == 250)
        {
            p.character = 0.8f;
            p.detail2 = 0.6f;
            Oscillator::setUnisonSourceParameters(std::span(two.data(), 1), p, fmRecord(0));
            Oscillator::setUnisonSourceParameters(std::span(two.data() + 1, 1), p, fmRecord(0));
        }
        const float position = b < 330 ? 0.45f : 0.7f;
        const int n = sizes[static_cast<std::size_t>(b % 6)];
        two[0].renderSamples(position, 0.0, OscWarpMode::off, 0.0f, out.data(), n);
        for (int k = 0; k < n; ++k)
            one[static_cast<std::size_t>(k)] =
                two[1].processSample(position, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int k = 0; k < n; ++k)
        {
            h = hashStep(h, out[static_cast<std::size_t>(k)]);
            hs = hashStep(hs, one[static_cast<std::size_t>(k)]);
        }
    }
    *samples = hs;
    return h;
}

// Every shape, blend (the basic wave, the frames and between), drift and bank
// at each rate, in lanes where the processor has them and one sample at a
// time: the blocks hold the recorded bits and those of the sample-by-sample
// path.
template <typename Render>
void checkPrismCopies(const char* goldenName, std::initializer_list<double> rates, Render render)
{
    test::GoldenChecksums golden(goldenName);
    struct Lift
    {
        ~Lift() { limitLaneWidth(LaneWidth::eight); }
    } lift;
    for (const LaneWidth width : {LaneWidth::eight, LaneWidth::one})
        for (const double rate : rates)
            for (int shape = 0; shape < 4; ++shape)
                for (const float blend : {0.0f, 0.25f, 1.0f})
                    for (const float drift : {0.0f, 0.22f, 6.0f})
                        for (const bool bank : {true, false})
                        {
                            if (!bank && blend != 0.25f)
                                continue;
                            const std::string name = "shape " + std::to_string(shape) + " blend "
                                + std::to_string(blend).substr(0, 4) + " drift " + std::to_string(drift).substr(0, 4)
                                + (bank ? "" : " no bank") + " at " + std::to_string(static_cast<int>(rate));
                            limitLaneWidth(width);
                            std::uint64_t samples = 0;
                            const std::uint64_t h = render(shape, blend, drift, rate, bank, &samples);
                            EXPECT_EQ(h, samples) << name;
                            EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
                        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace

// The Prism engine's voices (every shape, the basic wave, the frames and a
// blend, without and with drift, with and without a bank, three rates): the
// blocks hold the recorded bits and those of the sample-by-sample path, in
// lanes where the processor has them and one sample at a time.
TEST(SourceEngineChecksum, PrismVoicesMatchTheRecordedChecksums)
{
    checkPrismCopies("prism-voices", {44100.0, 48000.0, 96000.0}, renderPrism);
}

namespace
{
// One Prism copy with its table position moving every sample (renderSamplesAt)
// at a rate: a shape, a frame blend and a drift over a pitch sweep, positions
// gliding across frames, jumping, beyond both ends and NaN, held stretches,
// phase inputs and warps, a colour change, a release and block sizes from 1
// to 200; in blocks, or sample by sample into samples.
std::uint64_t renderPrismMoving(int shape, float blend, float drift, double rate, bool bank, std::uint64_t* samples)
{
    OscillatorSourceParameters p {};
    p.engine = static_cast<int>(SourceEngine::prism);
    p.sourceShape = shape;
    p.character = 0.22f;
    p.detail1 = 0.16f;
    p.detail2 = 0.15f;
    p.detail3 = blend;
    p.drift = drift;
    std::vector<Oscillator> two = startedTwins(p, rate, bank ? &WavetableBank::factory() : nullptr, 60.0, 4, 0.2, 36);
    std::uint64_t h = test::GoldenChecksums::hashStart, hs = test::GoldenChecksums::hashStart;
    std::vector<float> out(200), one(200), positions(200);
    const double pitches[] = {60.0, 250.0, 1000.0, 4000.0, 13000.0};
    const int sizes[] = {64, 7, 200, 1, 33, 128};
    const double offsets[] = {0.0, 0.0, 0.31, 0.0, -1.75, 0.0, 0.0};
    const OscWarpMode warps[] = {OscWarpMode::off, OscWarpMode::off, OscWarpMode::off, OscWarpMode::bendUp,
                                 OscWarpMode::off, OscWarpMode::off, OscWarpMode::fold, OscWarpMode::off};
    int i = 0;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 80 == 0)
            for (Oscillator& o : two)
                o.setFrequency(pitches[static_cast<std::size_t>(b / 80)] * (1.0 + 0.001 * b));
        if (b == 250)
        {
            p.character = 0.8f;
            p.detail2 = 0.6f;
            Oscillator::setUnisonSourceParameters(std::span(two.data(), 1), p, fmRecord(0));
            Oscillator::setUnisonSourceParameters(std::span(two.data() + 1, 1), p, fmRecord(0));
        }
        if (b == 360)
            for (Oscillator& o : two)
                o.sourceNoteOn(false);
        const int n = sizes[static_cast<std::size_t>(b % 6)];
        for (int k = 0; k < n; ++k, ++i)
        {
            float x = 0.5f + 0.49f * static_cast<float>(std::sin(0.0037 * i));
            if (b % 17 == 5)
                x = static_cast<float>((i * 7) % 11) / 10.0f;
            else if (b % 23 == 9)
                x = -0.4f + 1.8f * static_cast<float>(k % 9) / 8.0f;
            else if (b % 29 == 13 && k % 3 == 0)
                x = std::nanf("");
            else if (b % 7 == 3)
                x = 0.62f;
            positions[static_cast<std::size_t>(k)] = x;
        }
        const double offset = offsets[static_cast<std::size_t>(b % 7)];
        const OscWarpMode warp = warps[static_cast<std::size_t>(b % 8)];
        const float amount = warp == OscWarpMode::off ? 0.0f : 0.45f;
        two[0].renderSamplesAt(positions.data(), offset, warp, amount, out.data(), n);
        for (int k = 0; k < n; ++k)
            one[static_cast<std::size_t>(k)] = two[1].processSample(positions[static_cast<std::size_t>(k)], offset,
                                                                    warp, amount, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int k = 0; k < n; ++k)
        {
            h = hashStep(h, out[static_cast<std::size_t>(k)]);
            hs = hashStep(hs, one[static_cast<std::size_t>(k)]);
        }
    }
    *samples = hs;
    return h;
}
} // namespace

// The Prism engine's voices at table positions moving every sample (every
// shape, the basic wave, the frames and a blend, without and with drift,
// with and without a bank, two rates): the blocks hold the recorded bits and
// those of the sample-by-sample path, in lanes where the processor has them
// and one sample at a time.
TEST(SourceEngineChecksum, PrismAtMovingPositionsMatchesTheRecordedChecksums)
{
    checkPrismCopies("prism-moving", {44100.0, 96000.0}, renderPrismMoving);
}

namespace
{
// One Crosswind copy at a rate: a shape, partner ratio, sync blend and
// drift over a pitch sweep (hard syncs from rare to every few samples), its
// table position moving every sample (gliding, jumping, beyond both ends,
// NaN) or gliding to one target, controls gliding after two changes, phase
// inputs and warps, a release and block sizes from 1 to 200; in blocks, or
// sample by sample into samples.
std::uint64_t renderCrosswindMoving(int shape, float ratio, float sync, float drift, double rate,
                                    std::uint64_t* samples)
{
    OscillatorSourceParameters p {};
    p.engine = static_cast<int>(SourceEngine::crosswind);
    p.sourceShape = shape;
    p.character = 0.45f;
    p.detail1 = ratio;
    p.detail2 = 0.3f;
    p.detail3 = sync;
    p.drift = drift;
    std::vector<Oscillator> two = startedTwins(p, rate, &WavetableBank::factory(), 70.0, 6, 0.4, 45);
    std::uint64_t h = test::GoldenChecksums::hashStart, hs = test::GoldenChecksums::hashStart;
    std::vector<float> out(200), one(200), positions(200);
    const double pitches[] = {70.0, 310.0, 1200.0, 4500.0, 14000.0};
    const int sizes[] = {64, 7, 200, 1, 33, 128};
    const double offsets[] = {0.0, 0.0, 0.43, 0.0, -2.5, 0.0, 0.0};
    const OscWarpMode warps[] = {OscWarpMode::off, OscWarpMode::off, OscWarpMode::asym, OscWarpMode::off,
                                 OscWarpMode::off, OscWarpMode::bendUp, OscWarpMode::off, OscWarpMode::off};
    int i = 0;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 80 == 0)
            for (Oscillator& o : two)
                o.setFrequency(pitches[static_cast<std::size_t>(b / 80)] * (1.0 + 0.001 * b));
        if (b == 150 || b == 270)
        {
            p.character = b == 150 ? 0.9f : 0.2f;
            p.detail1 = b == 150 ? 0.8f : ratio;
            p.detail2 = b == 150 ? 0.75f : 0.1f;
            p.detail3 = b == 150 ? 1.0f - sync : sync;
            Oscillator::setUnisonSourceParameters(std::span(two.data(), 1), p, fmRecord(0));
            Oscillator::setUnisonSourceParameters(std::span(two.data() + 1, 1), p, fmRecord(0));
        }
        if (b == 360)
            for (Oscillator& o : two)
                o.sourceNoteOn(false);
        const int n = sizes[static_cast<std::size_t>(b % 6)];
        for (int k = 0; k < n; ++k, ++i)
        {
            float x = 0.5f + 0.49f * static_cast<float>(std::sin(0.0041 * i));
            if (b % 17 == 5)
                x = static_cast<float>((i * 7) % 11) / 10.0f;
            else if (b % 23 == 9)
                x = -0.4f + 1.8f * static_cast<float>(k % 9) / 8.0f;
            else if (b % 29 == 13 && k % 3 == 0)
                x = std::nanf("");
            positions[static_cast<std::size_t>(k)] = x;
        }
        const double offset = offsets[static_cast<std::size_t>(b % 7)];
        const OscWarpMode warp = warps[static_cast<std::size_t>(b % 8)];
        const float amount = warp == OscWarpMode::off ? 0.0f : 0.35f;
        const bool oneTarget = b % 5 == 2;
        if (oneTarget)
            two[0].renderSamples(b % 10 == 2 ? 0.9f : 0.05f, offset, warp, amount, out.data(), n);
        else
            two[0].renderSamplesAt(positions.data(), offset, warp, amount, out.data(), n);
        for (int k = 0; k < n; ++k)
            one[static_cast<std::size_t>(k)] =
                two[1].processSample(oneTarget ? (b % 10 == 2 ? 0.9f : 0.05f) : positions[static_cast<std::size_t>(k)],
                                     offset, warp, amount, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int k = 0; k < n; ++k)
        {
            h = hashStep(h, out[static_cast<std::size_t>(k)]);
            hs = hashStep(hs, one[static_cast<std::size_t>(k)]);
        }
    }
    *samples = hs;
    return h;
}
} // namespace

// A lone Crosswind copy under moving table positions and gliding controls
// (every shape, partner ratios below and above the main, the partner and
// the synced wave, without and with drift, two rates): the blocks hold the
// recorded bits and those of the sample-by-sample path, in lanes where the
// processor has them and one sample at a time.
TEST(SourceEngineChecksum, CrosswindAtMovingPositionsMatchesTheRecordedChecksums)
{
    test::GoldenChecksums golden("crosswind-moving");
    struct Lift
    {
        ~Lift() { limitLaneWidth(LaneWidth::eight); }
    } lift;
    for (const LaneWidth width : {LaneWidth::eight, LaneWidth::one})
        for (const double rate : {44100.0, 96000.0})
            for (int shape = 0; shape < 4; ++shape)
                for (const float ratio : {0.3f, 0.72f})
                    for (const float sync : {0.0f, 0.6f})
                        for (const float drift : {0.0f, 6.0f})
                        {
                            const std::string name = "shape " + std::to_string(shape) + " ratio "
                                + std::to_string(ratio).substr(0, 4) + " sync " + std::to_string(sync).substr(0, 3)
                                + " drift " + std::to_string(drift).substr(0, 3) + " at "
                                + std::to_string(static_cast<int>(rate));
                            limitLaneWidth(width);
                            std::uint64_t samples = 0;
                            const std::uint64_t h = renderCrosswindMoving(shape, ratio, sync, drift, rate, &samples);
                            EXPECT_EQ(h, samples) << name;
                            EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
                        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

namespace
{
// One drifting Voltage copy at a rate: a shape and colour through a pitch
// sweep, a table position held, then moving in most blocks, odd block
// sizes, far and negative phase offsets and a retrigger; in blocks, or
// sample by sample into samples.
std::uint64_t renderDriftingVoltage(int shape, float colour, float drift, double rate, std::uint64_t* samples)
{
    OscillatorSourceParameters p {};
    p.engine = static_cast<int>(SourceEngine::voltage);
    p.sourceShape = shape;
    p.character = colour;
    p.detail1 = 0.3f;
    p.detail2 = 0.4f;
    p.drift = drift;
    std::vector<Oscillator> two = startedTwins(p, rate, &WavetableBank::factory(), 50.0, 7, 0.1, 40);
    std::uint64_t h = test::GoldenChecksums::hashStart, hs = test::GoldenChecksums::hashStart;
    std::vector<float> out(200), one(200);
    const double pitches[] = {50.0, 140.0, 400.0, 1500.0, 9000.0};
    const double offsets[] = {0.0, 0.0, 0.37, -2.25, 1.0e7, 0.0};
    const int sizes[] = {7, 64, 1, 33, 200, 13};
    for (int b = 0; b < 150; ++b)
    {
        if (b % 30 == 0)
            for (Oscillator& o : two)
                o.setFrequency(pitches[static_cast<std::size_t>(b / 30)] * (1.0 + 0.002 * b));
        if (b == 90)
            for (Oscillator& o : two)
                o.sourceNoteOn(false);
        const float position = b < 30 ? 0.0f : (b % 5 == 4 ? 0.45f : 0.1f * static_cast<float>(b % 11));
        const double offset = offsets[static_cast<std::size_t>(b % 6)];
        const int n = sizes[static_cast<std::size_t>(b % 6)];
        two[0].renderSamples(position, offset, OscWarpMode::off, 0.0f, out.data(), n);
        for (int k = 0; k < n; ++k)
            one[static_cast<std::size_t>(k)] =
                two[1].processSample(position, offset, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int k = 0; k < n; ++k)
        {
            h = hashStep(h, out[static_cast<std::size_t>(k)]);
            hs = hashStep(hs, one[static_cast<std::size_t>(k)]);
        }
    }
    *samples = hs;
    return h;
}
} // namespace

// A drifting Voltage copy (every shape, one variant, a blend of both and
// the other alone, drift below and above 3 cents, two rates): the blocks
// hold the recorded bits and those of the sample-by-sample path, in lanes
// where the processor has them and one sample at a time.
TEST(SourceEngineChecksum, DriftingVoltageMatchesTheRecordedChecksums)
{
    test::GoldenChecksums golden("voltage-drift");
    struct Lift
    {
        ~Lift() { limitLaneWidth(LaneWidth::eight); }
    } lift;
    for (const LaneWidth width : {LaneWidth::eight, LaneWidth::one})
        for (const double rate : {44100.0, 96000.0})
            for (int shape = 0; shape < 4; ++shape)
                for (const float colour : {0.0f, 0.6f, 1.0f})
                    for (const float drift : {0.4f, 6.0f})
                    {
                        const std::string name = "shape " + std::to_string(shape) + " colour "
                            + std::to_string(colour).substr(0, 3) + " drift " + std::to_string(drift).substr(0, 3)
                            + " at " + std::to_string(static_cast<int>(rate));
                        limitLaneWidth(width);
                        std::uint64_t samples = 0;
                        const std::uint64_t h = renderDriftingVoltage(shape, colour, drift, rate, &samples);
                        EXPECT_EQ(h, samples) << name;
                        EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
                    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

namespace
{
enum class FmBankPath
{
    samples, // process, one sample at a time
    blocks,  // processBlock
    one,     // processLanes of one bank
    three,   // processLanes of three banks (a pair and one)
    held,    // processLanes of one bank whose inputs hold over each run (element 0)
    two,     // processLanes of two banks
    threeHeld // processLanes of three held banks
};

// FM banks driven directly with a frequency that moves every sample (so the
// guards are found again every sample), across the guards' ranges and past
// them, with hostile frequencies, moving ratios, levels, index and feedback,
// per-sample positions and colours, note starts and releases between runs of
// odd lengths. Every bank's output is hashed.
// unfed: no feedback into operator 4 in any run.
// store: the lanes' states kept there from run to run (else for each call only).
std::uint64_t renderFmBankRuns(FmBankPath path, double rate, int algorithm, bool unfed = false,
                               Fm4LaneStore* store = nullptr)
{
    constexpr int banks = 3;
    std::array<Fm4OperatorBank, banks> bank;
    const auto smoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.015 * rate)));
    const double dc = 1.0 - std::exp(-2.0 * 3.14159265358979 * 5.0 / rate);
    const int count = path == FmBankPath::three || path == FmBankPath::threeHeld ? banks
        : path == FmBankPath::two                                              ? 2
                                                                               : 1;
    const auto record = [&](int run, int b) {
        Fm4Parameters fm {};
        fm.algorithm = algorithm;
        fm.index = 0.2f + 0.8f * static_cast<float>((run * 7 + b) % 11) / 10.0f;
        fm.feedback = unfed ? 0.0f : 0.9f * static_cast<float>((run + 2 * b) % 6) / 5.0f;
        for (int k = 0; k < 4; ++k)
        {
            const int w = (run / 24 + k + b) % 9; // the ratios stay for a while, the rest moves
            const float ratio = w == 8 ? 16.0f : (w == 7 ? 0.125f : 0.5f + 0.75f * static_cast<float>(w + k));
            // Now and then a silent modulator.
            const float level = (k == 2 && run % 12 == 3) ? 0.0f : 0.25f + 0.25f * static_cast<float>(w % 4);
            fm.operators[static_cast<std::size_t>(k)] = {ratio, level, 0.002f, 0.03f, 0.5f, 0.01f};
        }
        return fm;
    };
    for (int b = 0; b < count; ++b)
    {
        bank[static_cast<std::size_t>(b)].prepare(rate, smoothing, dc);
        bank[static_cast<std::size_t>(b)].setParameters(record(0, b));
        bank[static_cast<std::size_t>(b)].startEngine(0.25 * b, true);
    }
    // (From about 0.5 to 1.3 kHz the index guards leave 1, the highest ratio's first.)
    const double bases[] = {55.0,   440.0,  560.0,  640.0,  720.0,  800.0,   880.0,
                            1000.0, 1150.0, 1300.0, 4000.0, 9000.0, 14000.0, 23000.0};
    const int lengths[] = {1, 7, 64, 33, 13, 64, 2, 50};
    std::uint64_t h = test::GoldenChecksums::hashStart;
    double frequency[banks][64];
    float position[banks][64], character[banks][64], out[banks][64];
    int t = 0, done = 0, glideStart = 0;
    for (int run = 0; run < 168; ++run)
    {
        const int n = lengths[run % 8];
        if (run == 84)
            glideStart = done;
        const double base = bases[(run / 3) % 14];
        for (int b = 0; b < count; ++b)
            for (int j = 0; j < n; ++j, ++t)
            {
                const auto k = static_cast<std::size_t>(j);
                // Then a slow glide up through the guards (300 Hz to about 3 kHz).
                frequency[b][k] = run >= 84 && run < 160 ? 300.0 * std::exp2((done + j - glideStart) / 700.0) + 3.0 * b
                                                         : base * (1.0 + 0.04 * std::sin(0.013 * t + b)) + 3.0 * b;
                position[b][k] = (run % 4 == 1) ? 0.0f : 0.5f + 0.5f * static_cast<float>(std::sin(0.002 * t));
                character[b][k] = (run % 5 == 2) ? 0.35f
                    : (run % 5 == 3 ? 0.8f : 0.5f + 0.5f * static_cast<float>(std::sin(0.003 * t + b)));
            }
        if (run % 13 == 5)
        {
            // Hostile frequencies (a NaN stops the phases for good: last).
            frequency[0][0] = run > 160 ? std::numeric_limits<double>::quiet_NaN() : -250.0;
            frequency[0][n / 2] = run % 2 == 0 ? std::numeric_limits<double>::infinity() : -250.0;
            frequency[0][n - 1] = run % 3 == 0 ? 0.0 : 1.0e30;
            if (unfed && n > 2)
                character[0][1] = std::numeric_limits<float>::quiet_NaN(); // a coloured carrier's NaN
        }
        if (run % 6 == 3)
            for (int b = 0; b < count; ++b)
                bank[static_cast<std::size_t>(b)].setParameters(record(run, b));
        if (run % 17 == 8)
            for (int b = 0; b < count; ++b)
                bank[static_cast<std::size_t>(b)].releaseNote();
        if (run % 17 == 12)
            for (int b = 0; b < count; ++b)
                bank[static_cast<std::size_t>(b)].startNote();
        const double pm = 0.1 * (run % 3);
        const float amount = 0.1f * static_cast<float>(run % 4);
        if (path == FmBankPath::samples)
            for (int j = 0; j < n; ++j)
                out[0][j] = bank[0].process(frequency[0][j], pm, amount, position[0][j], character[0][j]);
        else if (path == FmBankPath::blocks)
            bank[0].processBlock(frequency[0], pm, amount, position[0], character[0], out[0], n);
        else
        {
            Fm4OperatorBank::Lane lanes[banks];
            for (int b = 0; b < count; ++b)
                lanes[b] = {&bank[static_cast<std::size_t>(b)], frequency[b], pm, position[b], character[b], out[b],
                            path == FmBankPath::held || path == FmBankPath::threeHeld};
            Fm4OperatorBank::processLanes(lanes, count, amount, n, store);
        }
        for (int b = 0; b < count; ++b)
            for (int j = 0; j < n; ++j)
                h = hashStep(h, out[b][j]);
        done += n;
    }
    return h;
}
} // namespace

// Without feedback, under hostile frequencies and a NaN colour, every path
// renders what processBlock renders.
TEST(SourceEngineChecksum, FmBanksWithoutFeedbackRenderAsTheirBlocks)
{
    for (const double rate : {44100.0, 96000.0})
        for (int algorithm = 0; algorithm < Fm4OperatorBank::algorithmCount; ++algorithm)
        {
            const std::uint64_t blocks = renderFmBankRuns(FmBankPath::blocks, rate, algorithm, true);
            EXPECT_EQ(renderFmBankRuns(FmBankPath::samples, rate, algorithm, true), blocks) << algorithm;
            EXPECT_EQ(renderFmBankRuns(FmBankPath::one, rate, algorithm, true), blocks) << algorithm;
        }
}

// Lanes whose states stay in a store between runs render what they render
// with the states gathered again at every run.
TEST(SourceEngineChecksum, FmBanksKeptInALaneStoreRenderAsWithout)
{
    for (const FmBankPath path : {FmBankPath::two, FmBankPath::three, FmBankPath::threeHeld})
        for (int algorithm = 0; algorithm < Fm4OperatorBank::algorithmCount; ++algorithm)
        {
            const auto store = std::make_unique<Fm4LaneStore>();
            EXPECT_EQ(renderFmBankRuns(path, 48000.0, algorithm, false, store.get()),
                      renderFmBankRuns(path, 48000.0, algorithm))
                << static_cast<int>(path) << " " << algorithm;
        }
}

TEST(SourceEngineChecksum, FmBanksUnderMovingFrequenciesMatchTheRecordedChecksums)
{
    test::GoldenChecksums golden("fm-bank-runs");
    for (const double rate : {44100.0, 96000.0})
        for (const FmBankPath path :
             {FmBankPath::samples, FmBankPath::blocks, FmBankPath::one, FmBankPath::three, FmBankPath::held,
              FmBankPath::two, FmBankPath::threeHeld})
            for (int algorithm = 0; algorithm < Fm4OperatorBank::algorithmCount; ++algorithm)
            {
                const char* names[] = {"samples", "blocks",    "one bank",         "three banks",
                                       "one held bank", "two banks", "three held banks"};
                const std::string name = std::string(names[static_cast<int>(path)]) + " algorithm "
                    + std::to_string(algorithm) + " at " + std::to_string(static_cast<int>(rate));
                const std::uint64_t h = renderFmBankRuns(path, rate, algorithm);
                EXPECT_TRUE(golden.matches(name, h)) << name << " rendered " << test::GoldenChecksums::hex(h);
            }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

namespace
{
// The vector table core's set-up: a warp (self phase distortion through the
// output tap or the table), a phase input and a bank of many frames or one.
struct VectorCoreCase
{
    const char* name;
    OscWarpMode warp;
    bool outputTap;
    double phaseInput;
    bool oneFrame;
};

// One vector core copy over a pitch sweep across the mip levels, table
// positions held, at both ends and NaN, and block sizes from 1 to 200 (the
// voice's short runs among them); in blocks, or sample by sample into
// samples.
std::uint64_t renderVectorCore(const VectorCoreCase& c, const WavetableBank& bank, std::uint64_t* samples)
{
    OscillatorSourceParameters p = test::wavetableRecord();
    p.synthesisCore = static_cast<int>(SynthesisCore::vectorTable);
    p.outputTap = c.outputTap;
    std::vector<Oscillator> two = startedTwins(p, 48000.0, &bank, 60.0, 5, 0.25, 40);
    std::uint64_t h = test::GoldenChecksums::hashStart, hs = test::GoldenChecksums::hashStart;
    std::vector<float> out(200), one(200);
    const double pitches[] = {31.0, 140.0, 660.0, 2900.0, 11000.0, 21000.0};
    const int sizes[] = {8, 16, 1, 64, 7, 200, 16, 33};
    const float positions[] = {0.45f, 0.45f, 0.0f, 1.0f, 0.73f, std::nanf(""), 0.2f, 0.999f, 0.45f};
    for (int b = 0; b < 360; ++b)
    {
        if (b % 60 == 0)
            for (Oscillator& o : two)
                o.setFrequency(pitches[static_cast<std::size_t>(b / 60)] * (1.0 + 0.0007 * b));
        const float position = positions[static_cast<std::size_t>((b / 5) % 9)];
        const float amount = c.warp == OscWarpMode::off ? 0.0f : 0.25f + 0.5f * static_cast<float>(b % 3);
        const double offset = c.phaseInput * static_cast<double>(b % 4);
        const int n = sizes[static_cast<std::size_t>(b % 8)];
        two[0].renderSamples(position, offset, c.warp, amount, out.data(), n);
        for (int k = 0; k < n; ++k)
            one[static_cast<std::size_t>(k)] =
                two[1].processSample(position, offset, c.warp, amount, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int k = 0; k < n; ++k)
        {
            h = hashStep(h, out[static_cast<std::size_t>(k)]);
            hs = hashStep(hs, one[static_cast<std::size_t>(k)]);
        }
    }
    *samples = hs;
    return h;
}
} // namespace

// The vector table core at each warp, through the output tap and the table,
// with and without a phase input, on many frames and on one: the blocks hold
// the recorded bits and those of the sample-by-sample path, in lanes where
// the processor has them and one sample at a time.
TEST(SourceEngineChecksum, VectorCoreMatchesTheRecordedChecksums)
{
    test::GoldenChecksums golden("vector-core");
    std::vector<float> frame(WavetableBank::tableSize);
    for (std::size_t k = 0; k < frame.size(); ++k)
        frame[k] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(k) / 2048.0)
                                      + 0.3 * std::sin(6.283185307179586 * 5.0 * static_cast<double>(k) / 2048.0));
    const auto single = WavetableBank::fromFrames({frame}, "one frame", false);
    ASSERT_TRUE(single != nullptr);
    ASSERT_EQ(single->frameCount(), 1);
    ASSERT_GE(WavetableBank::factory().frameCount(), 2);
    const VectorCoreCase cases[] = {
        {"off", OscWarpMode::off, false, 0.0, false},
        {"off, phase input", OscWarpMode::off, false, 0.37, false},
        {"off, one frame", OscWarpMode::off, false, 0.0, true},
        {"off, output tap", OscWarpMode::off, true, 0.0, false},
        {"bend up", OscWarpMode::bendUp, false, 0.0, false},
        {"asym, phase input", OscWarpMode::asym, false, -1.2, false},
        {"fold", OscWarpMode::fold, false, 0.0, false},
        {"cycle sync, one frame", OscWarpMode::cycleSync, false, 0.0, true},
        {"bend bipolar", OscWarpMode::bendBipolar, false, 0.0, false},
        {"pulse width", OscWarpMode::pulseWidth, false, 0.21, false},
        {"self phase distortion, output tap", OscWarpMode::selfPhaseDistortion, true, 0.0, false},
        {"self phase distortion, table", OscWarpMode::selfPhaseDistortion, false, 0.0, false},
        {"self phase distortion, table, one frame", OscWarpMode::selfPhaseDistortion, false, 0.4, true},
    };
    struct Lift
    {
        ~Lift() { limitLaneWidth(LaneWidth::eight); }
    } lift;
    for (const LaneWidth width : {LaneWidth::eight, LaneWidth::one})
        for (const VectorCoreCase& c : cases)
        {
            limitLaneWidth(width);
            std::uint64_t samples = 0;
            const std::uint64_t h = renderVectorCore(c, c.oneFrame ? *single : WavetableBank::factory(), &samples);
            EXPECT_EQ(h, samples) << c.name;
            EXPECT_TRUE(golden.matches(c.name, h)) << c.name << " rendered " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
