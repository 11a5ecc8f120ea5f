// Filter magnitude curves: the fixed grid and display mapping, bypass, the
// sanitised inputs (also for direct callers), and agreement with what a fresh
// engine character filter actually does to a small sine at a few frequencies
// (run through CharacterFilterPreview, the engine's filter behind a header
// that does not compile the kernels).
#include "ui/filters/FilterMagnitudeResponse.h"

#include "engine/filters/CharacterFilterPreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>

using tembra::FilterMode;
using tembra::ui::FilterPreviewState;
using tembra::ui::FilterResponseInputs;
using tembra::ui::resolveFilterPreviewState;
using tembra::ui::sampleFilterResponse;

namespace
{
// Small helpers build filter states and wrap them in FilterResponseInputs, from which decibels are
// obtained in three ways: a sampled 240-point curve, a FilterResponseProbe asked for single
// frequencies, and the one-call effectiveFilterPreviewDb. engineSineGainDb is the independent
// reference, since it measures a running filter that was given the same inputs. The tests compare
// these results with each other, with the measured gain and with pinned levels. Non-finite and
// out-of-range numbers go in as well, and finite decibels must come out.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// Model family 1..5 ("Clean / Multi", "Ladder", "State Variable", "Formant",
// "Comb") with a response 0..9, or a circuit family 1..6 ("Palisade" ..
// "Prism", "OTA 12"), or "Voltage LP".
FilterPreviewState family(int f, int response, bool slope24 = false)
{
    return resolveFilterPreviewState(0, 0, f, response, slope24, false, 0, 0, 1, { 0.0f, 0.0f });
}
FilterPreviewState circuit(int c, int response = 1, std::array<float, 2> details = { 0.3f, 0.2f })
{
    return resolveFilterPreviewState(0, 0, 0, response, false, false, c, 0, 1, details);
}
FilterPreviewState voltage()
{
    return resolveFilterPreviewState(0, 0, 0, 0, false, true, 0, 0, 1, { 0.0f, 0.0f });
}

// Vowels 0 and 3 with a morph of 0.25 keep two different vowels in play for the formant filter,
// while formantShift stays at the struct's own default.
FilterResponseInputs inputs(const FilterPreviewState& s, double cutoff = 1000.0, double resonance = 0.5)
{
    FilterResponseInputs in;
    in.cutoffHz = cutoff;
    in.resonance = resonance;
    in.state = s;
    in.vowelA = 0;
    in.vowelB = 3;
    in.vowelMorph = 0.25;
    return in;
}

// Gain in dB of a fresh engine filter for a small sine, after it settled,
// from the sine's own component of the output over whole cycles.
double engineSineGainDb(const FilterResponseInputs& in, double frequency)
{
    constexpr double rate = 48000.0;
    // The level is kept small because a linear magnitude curve can only be compared with a filter
    // that is barely driven.
    constexpr float level = 1.0e-3f;
    auto f = std::make_unique<tembra::CharacterFilterPreview>();
    f->prepare(rate, rate);
    const auto& s = in.state;
    f->setModel(static_cast<tembra::FilterModel>(s.model));
    f->setCircuitParameters(s.circuitParameters());
    f->setMode(s.mode);
    f->setSlope24(s.slope24);
    f->setFormantParameters(in.vowelA, in.vowelB, static_cast<float>(in.vowelMorph),
                            static_cast<float>(in.formantShift));
    f->setCutoffAndResonance(static_cast<float>(in.cutoffHz), static_cast<float>(in.resonance));
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    // The first 24000 samples give the start-up transient half a second to die away. The 9600
    // measured ones hold 50, 200 and 800 cycles of the three test tones; a tone with a broken last
    // cycle would let DC and harmonics leak into the sum.
    const int settle = 24000, measured = 9600; // 9600 samples hold whole cycles of 250, 1000 and 4000 Hz
    std::complex<double> sum {};
    for (int n = 0; n < settle + measured; ++n)
    {
        const float y = f->processSample(level * static_cast<float>(std::sin(w * n)), 1.0f, tembra::DriveStyle::clean);
        // Turning the output back by the sine's own phase makes the wanted component stand still
        // and add up, while DC and harmonics cancel over whole cycles.
        if (n >= settle)
            sum += static_cast<double>(y) * std::polar(1.0, -w * n);
    }
    // A sine of amplitude A sums to A times half the sample count, as its other half lies at the
    // mirrored frequency and cancels; hence the factor 2.
    const double amplitude = 2.0 * std::abs(sum) / measured;
    // The floor of 1e-12 holds silence at -240 dB and keeps log10 away from zero.
    return 20.0 * std::log10(std::max(amplitude / level, 1e-12));
}

struct Agreement
{
    const char* name;
    FilterPreviewState state;
    double cutoff, resonance;
};
} // namespace

TEST(FilterMagnitudeResponse, PointsSitOnTheFixedLogGridAndDisplayScale)
{
    EXPECT_NEAR(tembra::ui::filterResponseFrequency(0), 20.0, 1e-9);
    EXPECT_NEAR(tembra::ui::filterResponseFrequency(239), 20000.0, 1e-6);
    // Point i lies at 20 * 1000^(i / 239), so the 240 points cover three decades with an equal
    // ratio between neighbours.
    EXPECT_NEAR(tembra::ui::filterResponseFrequency(120), 20.0 * std::pow(1000.0, 120.0 / 239.0), 1e-9);
    EXPECT_FLOAT_EQ(tembra::ui::filterResponseY(48.0), 0.0f);
    EXPECT_FLOAT_EQ(tembra::ui::filterResponseY(-54.0), 1.0f);
    // The scale runs from 48 dB at y 0 to -54 dB at y 1, a span of 102 dB, so 0 dB lies at 48 /
    // 102 = 8 / 17. Levels beyond either end are held at the edge.
    EXPECT_FLOAT_EQ(tembra::ui::filterResponseY(0.0), 8.0f / 17.0f);
    EXPECT_FLOAT_EQ(tembra::ui::filterResponseY(-90.0), 1.0f);
    EXPECT_FLOAT_EQ(tembra::ui::filterResponseY(60.0), 0.0f);

    const auto curve = sampleFilterResponse(inputs(family(1, 1)));
    for (int i = 0; i < tembra::ui::filterResponsePointCount; ++i)
    {
        const auto& p = curve.points[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(p.x, static_cast<float>(i) / 239.0f);
        EXPECT_FLOAT_EQ(p.y, tembra::ui::filterResponseY(p.db));
    }
    // A 12 dB low-pass: flat far below the cutoff, falling far above it.
    EXPECT_NEAR(curve.points[0].db, 0.0, 0.2);
    // 20 kHz is about 4.3 octaves above the 1 kHz cutoff, where 12 dB per octave gives roughly -52
    // dB, so the limit leaves ample room.
    EXPECT_LT(curve.points[239].db, -30.0f);
}

TEST(FilterMagnitudeResponse, BypassIsFlatForEveryModel)
{
    for (const auto& s : { family(1, 9), family(2, 9), family(5, 9), circuit(2, 9), voltage() })
    {
        auto b = s;
        // The mode is forced after the state is resolved, because voltage() takes no response
        // argument. The non-zero kernel checks that bypass wins over it.
        b.mode = FilterMode::bypass;
        b.vectorKernel = 10;
        const auto curve = sampleFilterResponse(inputs(b, 800.0, 1.0));
        for (const auto& p : curve.points)
        {
            EXPECT_EQ(p.db, 0.0f);
            EXPECT_FLOAT_EQ(p.y, 8.0f / 17.0f);
        }
    }
}

TEST(FilterMagnitudeResponse, BadInputsAreReplacedBeforeDrawing)
{
    const auto s = family(1, 1);
    // The comparison is exact, and because NaN differs from itself, a curve of NaN cannot pass as
    // equal to another.
    const auto same = [](const auto& a, const auto& b) {
        for (std::size_t i = 0; i < a.points.size(); ++i)
            if (a.points[i].db != b.points[i].db)
                return false;
        return true;
    };
    // A NaN cutoff is drawn as 18000 Hz and a cutoff of 3 Hz as 10 Hz; below, resonance 1.7 is
    // drawn as 1 and a NaN resonance as 0.
    EXPECT_TRUE(same(sampleFilterResponse(inputs(s, notANumber)), sampleFilterResponse(inputs(s, 18000.0))));
    EXPECT_TRUE(same(sampleFilterResponse(inputs(s, 3.0)), sampleFilterResponse(inputs(s, 10.0))));
    EXPECT_TRUE(same(sampleFilterResponse(inputs(s, 1000.0, 1.7)), sampleFilterResponse(inputs(s, 1000.0, 1.0))));
    EXPECT_TRUE(same(sampleFilterResponse(inputs(s, 1000.0, notANumber)), sampleFilterResponse(inputs(s, 1000.0, 0.0))));
}

TEST(FilterMagnitudeResponse, NoInputGivesANonFiniteValue)
{
    auto broken = family(4, 6);
    broken.vowelPosition = std::numeric_limits<float>::quiet_NaN();
    broken.lowHighBalance = std::numeric_limits<float>::infinity();
    broken.loopDrive = std::numeric_limits<float>::quiet_NaN();
    // The fields are overwritten after resolving, so the out-of-range model, mode and stage count
    // reach the calculation directly.
    auto wild = family(1, 1);
    wild.model = 99;
    wild.mode = static_cast<FilterMode>(42);
    wild.allpassStages = -7;
    for (const auto& s : { family(1, 1), family(5, 7), broken, wild, circuit(3), voltage() })
        for (double f : { notANumber, -5.0, 20000.0, 96000.0, infinite })
            for (double cutoff : { notANumber, -infinite, 0.0, 1.0e12, infinite })
                for (double r : { notANumber, 5.0 })
                {
                    // Vowel indices -4 and 12, a NaN morph and an infinite shift join all 6 * 5 *
                    // 5 * 2 = 300 combinations.
                    const double db = tembra::ui::effectiveFilterPreviewDb(f, cutoff, r, s, -4, 12, notANumber, infinite);
                    ASSERT_TRUE(std::isfinite(db)) << f << " " << cutoff << " " << r << " model " << s.model;
                }
    for (const auto& p : sampleFilterResponse(inputs(broken, infinite, notANumber)).points)
        ASSERT_TRUE(std::isfinite(p.db) && std::isfinite(p.y));
}

TEST(FilterMagnitudeResponse, CurvesAgreeWithTheEngineWithinOneDecibel)
{
    auto clean24 = family(1, 1, true);
    const Agreement cases[] = {
        { "Clean LP 12", family(1, 1), 1000.0, 0.5 },
        { "Clean LP 24", clean24, 1000.0, 0.5 },
        { "Clean HP", family(1, 2), 1000.0, 0.3 },
        { "Clean BP", family(1, 3), 1000.0, 0.6 },
        { "Clean notch", family(1, 4), 1000.0, 0.2 },
        { "Clean peak", family(1, 5), 1000.0, 0.5 },
        { "Ladder", family(2, 1), 1000.0, 0.5 },
        { "OTA 12 HP", circuit(6, 2), 1000.0, 0.5 },
        { "State Variable BP", family(3, 3), 800.0, 0.4 },
        { "Formant", family(4, 6), 1000.0, 0.5 },
        { "Comb +", family(5, 7), 500.0, 0.5 },
        { "Voltage LP", voltage(), 1000.0, 0.5 },
        { "Palisade", circuit(1), 1000.0, 0.5 },
        { "Contour", circuit(2), 1000.0, 0.5 },
        { "Cinder", circuit(3), 1000.0, 0.5 },
        { "Compass", circuit(4), 1000.0, 0.5 },
        { "Prism", circuit(5), 1000.0, 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto in = inputs(c.state, c.cutoff, c.resonance);
        const tembra::ui::FilterResponseProbe probe(in);
        for (double f : { 250.0, 1000.0, 4000.0 })
        {
            const double engine = engineSineGainDb(in, f);
            const double drawn = probe.magnitudeDb(f);
            // Below -54 dB both levels land on the bottom edge of the display, so their difference
            // cannot be seen. If just one of them is below, the comparison still runs.
            if (engine < -54.0 && drawn < -54.0)
                continue;
            EXPECT_NEAR(drawn, engine, 1.0) << c.name << " at " << f << " Hz";
            // The one-call form must give the probe's level almost to the last digit, or callers
            // of the two would draw different curves.
            EXPECT_NEAR(tembra::ui::effectiveFilterPreviewDb(f, c.cutoff, c.resonance, c.state, in.vowelA, in.vowelB,
                                                             in.vowelMorph, in.formantShift),
                        drawn, 1e-9)
                << c.name;
        }
    }
}

// Levels the engine plays at cutoff 1 kHz and resonance 0.5, where textbook
// laws of these circuits would draw something else.
TEST(FilterMagnitudeResponse, DrawsTheLevelsTheEnginePlays)
{
    struct Pinned
    {
        const char* name;
        FilterPreviewState state;
        double frequency, db;
    };
    // As an example of the gap, a second-order high-pass would sit near -24 dB two octaves below
    // its cutoff, against the -6.56 dB pinned here.
    const Pinned cases[] = {
        { "Ladder at the cutoff", family(2, 1), 1000.0, -0.41 },
        { "Clean 24 dB at the cutoff", family(1, 1, true), 1000.0, 29.22 },
        { "OTA 12 high-pass two octaves down", circuit(6, 2), 250.0, -6.56 },
        { "Formant A at 500 Hz", family(4, 6), 500.0, -0.25 },
        { "Contour at the cutoff", circuit(2, 1, { 0.0f, 0.0f }), 1000.0, -9.0 },
    };
    for (const auto& c : cases)
    {
        auto in = inputs(c.state);
        // Vowel 0 on both sides with no morph makes the formant row a single vowel rather than the
        // mixture that inputs sets up.
        in.vowelB = 0;
        in.vowelMorph = 0.0;
        EXPECT_NEAR(tembra::ui::FilterResponseProbe(in).magnitudeDb(c.frequency), c.db, 0.3) << c.name;
    }
}

// Direct callers that switch between filters get each filter's own level.
TEST(FilterMagnitudeResponse, DirectCallsFollowEveryChangeOfTheFilter)
{
    const auto lowPass = family(1, 1);
    const auto highPass = family(1, 2);
    // Successive calls change the cutoff, then the response, and on the wrap into the second round
    // both. Anything kept from the call before would show as a level that differs from a newly
    // built probe.
    for (int round = 0; round < 2; ++round)
        for (const auto& [state, cutoff] : { std::pair { lowPass, 1000.0 }, std::pair { lowPass, 4000.0 },
                                             std::pair { highPass, 4000.0 } })
        {
            const auto in = inputs(state, cutoff, 0.3);
            EXPECT_EQ(tembra::ui::effectiveFilterPreviewDb(2000.0, cutoff, 0.3, state, in.vowelA, in.vowelB,
                                                           in.vowelMorph, in.formantShift),
                      tembra::ui::FilterResponseProbe(in).magnitudeDb(2000.0));
        }
}
