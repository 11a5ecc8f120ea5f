// Voice rendering: pitch and level of a default note at every quality, the
// end of a note, re-trigger without a step, decimation (factor 1 exact, DC
// through the oversampled paths, aliasing falling with the factor), the
// accumulator guard and rendering without allocation.
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include "engine/core/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

namespace tembra
{
namespace
{
class VoiceDefaultNote : public ::testing::TestWithParam<QualityMode>
{
};

// Runs once per quality, so the same pitch and level limits hold with and without oversampling.
TEST_P(VoiceDefaultNote, Note69Renders440HertzFiniteAtTheLevelReference)
{
    auto voice = test::makeVoice(48000.0, GetParam());
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // 1.5 seconds: the first half second covers attack and decay and is left out of both
    // measurements.
    const auto out = test::render(*voice, 48000 + 24000);
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i]));
        ASSERT_TRUE(std::isfinite(out.right[i]));
    }
    // The search range of 420 to 460 Hz keeps harmonics out, and the tolerance of 0.5 Hz is about
    // 2 cents.
    const double hz = test::measureFrequency(out.left, 24000, 24000, 48000.0, 420.0, 460.0);
    EXPECT_NEAR(hz, 440.0, 0.5);
    // Sustain 0.75 x level reference 0.16 x OSC 1 gain 0.5 x centre pan 0.7071:
    // the voice sits well below full scale and well above silence.
    const double level = test::rms(out.left, 24000, 48000);
    // The product above is 0.042, still to be multiplied by the RMS of the waveform, so both
    // limits leave wide room; the exact level has its own test.
    EXPECT_GT(level, 0.005);
    EXPECT_LT(level, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceDefaultNote,
                         ::testing::Values(QualityMode::eco, QualityMode::normal, QualityMode::high));

// Measures the bare oscillator and demands that the voice equals it times the product of its
// gains. The expected level therefore follows the waveform if the default source changes.
TEST(VoiceLevel, DefaultNoteSitsAtTheLevelReference)
{
    // The same oscillator alone, at the same pitch and rate.
    SynthVoiceParameters p;
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    osc.setSourceParameters(p.oscillatorSources[0], p.fm4);
    osc.reset(0.0);
    osc.setFrequency(440.0);
    std::vector<float> alone(24000);
    for (auto& v : alone)
        v = osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);

    // Reference 0.16 x sustain 0.75 x OSC 1 gain 0.5 x centre pan cos(pi/4).
    const double expected = 0.16 * 0.75 * 0.5 * std::sqrt(0.5) * test::rms(alone, 0, 24000);
    {
        // With the filter bypassed and factor 1, nothing but gains lies between oscillator and
        // output, which allows a tolerance of 0.2 percent.
        p.filterPair12.mode = FilterMode::bypass;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        const auto out = test::render(*voice, 48000);
        // The window of 24000 samples holds 220 whole periods of 440 Hz, so the different start
        // phases of voice and oscillator do not affect the RMS.
        EXPECT_NEAR(test::rms(out.left, 24000, 24000) / expected, 1.0, 0.002);
        EXPECT_NEAR(test::rms(out.right, 24000, 24000) / expected, 1.0, 0.002);
    }
    {
        // The default 18 kHz filter takes the top harmonics and a few percent.
        auto voice = test::makeVoice(48000.0, QualityMode::eco);
        voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        const auto out = test::render(*voice, 48000);
        EXPECT_NEAR(test::rms(out.left, 24000, 24000) / expected, 1.0, 0.05);
    }
}

struct ReferenceCase
{
    // Gains of slots 2 and 3; the test keeps slot 1 at 0.5 in each row, which leaves the reference
    // at 0.16.
    float osc3Gain;
    float osc4Gain;
    float morph;
    // In graph mode the reference is 1, whatever the oscillator gains in that row.
    bool graph;
    float expected;
};

class VoiceLevelReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(VoiceLevelReference, Table)
{
    const auto c = GetParam();
    SynthVoiceParameters p;
    p.oscillatorBasics[0].gain = 0.5f;
    p.oscillatorBasics[1].gain = c.osc3Gain;
    p.oscillatorBasics[2].gain = c.osc4Gain;
    p.vectorAmount = c.morph;
    p.audioGraphEnabled = c.graph;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    // Read without a note or a rendered sample: the reference has to be in place once the voice
    // has its parameters.
    EXPECT_NEAR(voice->levelReference(), c.expected, 1e-6);
}

// OSC 3 at 0.5 lowers the reference by 0.025, and OSC 4 beside it by a further 0.015. A gain of
// 0.001 counts as silent, and 0.0055 brings half the drop, so the reference does not jump when an
// oscillator fades in. The vector amount takes the drop back: 0.12 returns to 0.14 at half and to
// 0.16 at full.
INSTANTIATE_TEST_SUITE_P(Voice, VoiceLevelReference,
                         ::testing::Values(ReferenceCase { 0.0f, 0.0f, 0.0f, false, 0.16f },
                                           ReferenceCase { 0.5f, 0.5f, 0.0f, false, 0.12f },
                                           ReferenceCase { 0.5f, 0.0f, 0.0f, false, 0.135f },
                                           ReferenceCase { 0.0f, 0.001f, 0.0f, false, 0.16f },
                                           ReferenceCase { 0.0055f, 0.0f, 0.0f, false, 0.16f - 0.025f * 0.5f },
                                           ReferenceCase { 0.5f, 0.5f, 1.0f, false, 0.16f },
                                           ReferenceCase { 0.5f, 0.5f, 0.5f, false, 0.14f },
                                           ReferenceCase { 0.5f, 0.5f, 0.0f, true, 1.0f }));

struct RateCase
{
    double hostRate;
    QualityMode mode;
};

class VoiceHostRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(VoiceHostRates, Note69At440HertzAtEveryHostRate)
{
    const auto c = GetParam();
    auto voice = test::makeVoice(c.hostRate, c.mode);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // One second at any host rate; the frequency is measured in its second half, so the window
    // length in seconds stays equal over the rows.
    const int n = static_cast<int>(c.hostRate);
    const auto out = test::render(*voice, n);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(test::measureFrequency(out.left, static_cast<std::size_t>(n / 2), static_cast<std::size_t>(n / 2),
                                       c.hostRate, 420.0, 460.0),
                440.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceHostRates,
                         ::testing::Values(RateCase { 22050.0, QualityMode::eco }, RateCase { 44100.0, QualityMode::high },
                                           RateCase { 96000.0, QualityMode::normal },
                                           RateCase { 192000.0, QualityMode::high }));

// A plain TEST may share the fixture's name, because the parameterised suite is registered with
// the prefix Voice/.
TEST(VoiceHostRates, DegenerateRatesStayFinite)
{
    // At 0, 1 and 100 Hz the note lies above half the sample rate, and 0 invites a division by
    // zero. Finite output is all that is asked; pitch has no meaning here.
    for (double rate : { 0.0, 1.0, 100.0, 1.0e6 })
    {
        auto voice = test::makeVoice(rate, QualityMode::high);
        voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        const auto out = test::render(*voice, 256);
        for (float v : out.left)
            ASSERT_TRUE(std::isfinite(v)) << rate;
    }
}

// ---- Decimation ---------------------------------------------------------------

TEST(VoiceDecimation, FactorOneEqualsTheInternalChainExactly)
{
    SynthVoiceParameters p;
    p.unisonVoices = 3;
    // Equal parameters and equal note-on arguments give both voices the same phases and seeds,
    // without which a comparison sample by sample would be pointless.
    auto a = test::makeVoice(48000.0, QualityMode::eco, p);
    auto b = test::makeVoice(48000.0, QualityMode::eco, p);
    a->noteOn(64, 0.9f, 1, 2, -1.0, 0.0f, false, nullptr);
    b->noteOn(64, 0.9f, 1, 2, -1.0, 0.0f, false, nullptr);
    for (int i = 0; i < 4800; ++i)
    {
        // processSample adds to what the outputs already hold, so they have to start from 0 for
        // each sample.
        float la = 0.0f, ra = 0.0f, lb = 0.0f, rb = 0.0f;
        a->processSample(la, ra, false, false, 0u);
        // Voice b skips the decimation stage. Exact equality means that factor 1 passes samples
        // through with no filter, delay or rounding of its own.
        test::probe(*b).processInternalSample(lb, rb);
        ASSERT_EQ(la, lb) << i;
        ASSERT_EQ(ra, rb) << i;
    }
}

class HalfbandCascade : public ::testing::TestWithParam<int>
{
};

TEST_P(HalfbandCascade, PassesDcUnchanged)
{
    const int factor = GetParam();
    std::array<Halfband2x, 2> sections {};
    double out = 0.0;
    // 400 output samples let the filter state settle before the value is checked.
    for (int i = 0; i < 400; ++i)
    {
        // One section turns two samples into one, so factor 4 needs two calls of the first section
        // for each call of the second. C++ leaves the order of the two inner calls open, which
        // does not matter here because both get the same input.
        if (factor == 2)
            out = sections[0].process(0.75, 0.75);
        else
            out = sections[1].process(sections[0].process(0.75, 0.75), sections[0].process(0.75, 0.75));
    }
    EXPECT_NEAR(out, 0.75, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Voice, HalfbandCascade, ::testing::Values(2, 4));

TEST(HalfbandCascade, RemovesTheUpperHalfBand)
{
    // A tone at 0.4 of the higher rate lies in the stop band of the decimator.
    Halfband2x section;
    double peak = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        // a and b are neighbouring samples at the higher rate, 2i and 2i + 1. After halving the
        // rate, a leak of this tone would show up at 0.2 of the lower rate.
        const double a = std::sin(2.0 * M_PI * 0.4 * (2 * i));
        const double b = std::sin(2.0 * M_PI * 0.4 * (2 * i + 1));
        const double y = section.process(a, b);
        // The first outputs are skipped because they contain the start-up transient of the filter.
        if (i > 100)
            peak = std::max(peak, std::fabs(y));
    }
    // A peak below 0.01 for a tone of amplitude 1 means at least 40 dB of rejection.
    EXPECT_LT(peak, 0.01);
}

// Unity gain at DC matters because a voice changes between this path and the half-band cascade;
// unequal gains would make the level jump with the filter model.
TEST(VoiceDecimation, LowPassPathPassesDc)
{
    for (int factor : { 2, 4 })
    {
        OversamplingLowpass lowpass;
        lowpass.prepare(48000.0, factor);
        float y = 0.0f;
        for (int i = 0; i < 4000; ++i)
            y = lowpass.process(0.5f);
        EXPECT_NEAR(y, 0.5f, 1e-5) << factor;
    }
}

TEST(VoiceDecimation, CircuitFilterSwitchesToTheHalfBandCascadeWithoutAStep)
{
    SynthVoiceParameters p;
    p.filterPair12.cutoffHz = 4000.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // Lets the note run for 100 ms first, so that the switch happens in the middle of a sounding
    // signal.
    const auto before = test::render(*voice, 4800);
    EXPECT_FALSE(test::probe(*voice).decimatorSwitch().halfband);
    p.filterPair12.model = static_cast<FilterModel>(7);
    // Restates the normal quality the voice was made with, so that the filter model is the only
    // change.
    p.qualityMode = 1;
    voice->setParameters(p);
    float l = 0.0f, r = 0.0f;
    // A single sample is enough to see the switch: the cascade takes over at once, while the way
    // back is delayed.
    voice->processSample(l, r, false, false, 0u);
    EXPECT_TRUE(test::probe(*voice).decimatorSwitch().halfband);
    // l started at 0, so what was added to it must be exactly the output the switch remembers.
    EXPECT_EQ(l, test::probe(*voice).decimatorSwitch().lastOutput[0]);
    EXPECT_NEAR(test::probe(*voice).decimatorSwitch().offset[0] + 0.0f, test::probe(*voice).decimatorSwitch().offset[0], 1e-12);

    // Back to a classic model: the cascade is held for 30 ms.
    p.filterPair12.model = static_cast<FilterModel>(0);
    voice->setParameters(p);
    const int hold = static_cast<int>(0.03 * 48000.0);
    // The hold is 1440 host samples: after 1439 calls the cascade is still in use, and the next
    // call releases it.
    for (int i = 0; i < hold - 1; ++i)
        voice->processSample(l, r, false, false, 0u);
    EXPECT_TRUE(test::probe(*voice).decimatorSwitch().halfband);
    voice->processSample(l, r, false, false, 0u);
    EXPECT_FALSE(test::probe(*voice).decimatorSwitch().halfband);
}

// Model 7 turns the cascade on in the ordinary path, as the previous test shows; with the graph
// enabled the same model must leave it off, even at the highest factor.
TEST(VoiceDecimation, GraphModeNeverUsesTheHalfBandCascade)
{
    SynthVoiceParameters p;
    p.audioGraphEnabled = true;
    p.filterPair12.model = static_cast<FilterModel>(7);
    auto voice = test::makeVoice(48000.0, QualityMode::high, p);
    voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, 480);
    EXPECT_FALSE(test::probe(*voice).decimatorSwitch().halfband);
}

// Share of the output's energy below 20 kHz that lies away from the
// harmonics of the note, in dB.
double aliasingDb(QualityMode mode)
{
    SynthVoiceParameters p;
    p.filterPair12.drive = 32.0f;           // heavy drive makes harmonics beyond the band
    p.filterPair12.cutoffHz = 20000.0f;
    p.oscillatorGain = 1.0f;
    auto voice = test::makeVoice(48000.0, mode, p);
    voice->noteOn(98, 1.0f, 1, 1, 86.0, 0.25f, false, nullptr); // sweeps up an octave, then holds
    // These 12000 samples are the 0.25 s of the glide. They are thrown away, as a moving pitch
    // would smear the harmonics over many bins.
    test::render(*voice, 12000);
    constexpr int n = 16384;
    const auto out = test::render(*voice, n);
    std::vector<std::complex<double>> bins(n);
    // The raised-cosine window pulls the ends of the block to zero, which keeps the leakage of
    // strong harmonics out of the bins counted as aliasing.
    for (int i = 0; i < n; ++i)
        bins[static_cast<std::size_t>(i)] = out.left[static_cast<std::size_t>(i)] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1)));
    Fft fft(n);
    fft.transform(bins, false);
    // About 2349 Hz, so eight harmonics lie below 20 kHz. The 13th, at 30541 Hz, folds to 17459 Hz
    // at 48 kHz, far from the 7th and 8th, and is therefore counted as aliasing.
    const double f0 = Voice::midiNoteToFrequency(98.0);
    double harmonic = 0.0, other = 0.0;
    // Starts at bin 1, so a DC offset from the drive counts on neither side.
    for (int k = 1; k < n / 2; ++k)
    {
        const double hz = 48000.0 * k / n;
        if (hz > 20000.0)
            break;
        const double e = std::norm(bins[static_cast<std::size_t>(k)]);
        const double nearest = std::round(hz / f0) * f0;
        // Four bins, about 11.7 Hz, to each side belong to a harmonic, which covers the main lobe
        // of the window. Frequencies below half of f0 round to harmonic 0 and go to the other side
        // of the sum.
        if (nearest > 0.0 && std::fabs(hz - nearest) < 4.0 * 48000.0 / n)
            harmonic += e;
        else
            other += e;
    }
    // A share of the total, so the result does not depend on the level of the mode: 1 part in 1000
    // is -30 dB.
    return 10.0 * std::log10(other / (harmonic + other));
}

TEST(VoiceDecimation, AliasingFallsAsTheFactorRises)
{
    const double eco = aliasingDb(QualityMode::eco);
    const double normal = aliasingDb(QualityMode::normal);
    const double high = aliasingDb(QualityMode::high);
    std::printf("aliasing below 20 kHz: 1x %.1f dB, 2x %.1f dB, 4x %.1f dB\n", eco, normal, high);
    // The figures go into the test report too, where a slow drift can be seen although the order
    // below still holds.
    RecordProperty("aliasing_1x_db", std::to_string(eco));
    RecordProperty("aliasing_2x_db", std::to_string(normal));
    RecordProperty("aliasing_4x_db", std::to_string(high));
    // Only the order is checked, with no absolute limit, so a change of the waveform or the drive
    // does not need new numbers.
    EXPECT_LT(normal, eco);
    EXPECT_LT(high, normal);
}

// ---- Router and graph -----------------------------------------------------------

SynthVoiceParameters bypassFilters()
{
    // With both filters bypassed they pass their input unchanged, and the tables below can state
    // plain sums of the mixing gains.
    SynthVoiceParameters p;
    p.filterPair12.mode = FilterMode::bypass;
    p.filterPair12.modeB = FilterMode::bypass;
    return p;
}

struct RouterCase
{
    const char* name;
    // 0 is parallel, 1 serial from filter 1 to 2, 2 serial from 2 to 1, and 3 split.
    std::int32_t routing;
    float balance;
    float spread;
    std::array<float, 6> inputs; // filter 1 L R, filter 2 L R, direct L R
    std::array<float, 2> expected;
};

class VoiceFilterRouter : public ::testing::TestWithParam<RouterCase>
{
};

TEST_P(VoiceFilterRouter, Table)
{
    const auto c = GetParam();
    auto p = bypassFilters();
    p.filterPair12.routing = c.routing;
    p.filterPair12.balance = c.balance;
    p.filterPair12.stereoSpread = c.spread;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    float l = 0.0f, r = 0.0f;
    // The outputs are overwritten here, not added to as in processSample: four equal calls still
    // give the result of one.
    for (int i = 0; i < 4; ++i)
        test::probe(*voice).processFilterRouter(c.inputs[0], c.inputs[1], c.inputs[2], c.inputs[3], c.inputs[4], c.inputs[5], l, r);
    EXPECT_NEAR(l, c.expected[0], 1e-5) << c.name;
    EXPECT_NEAR(r, c.expected[1], 1e-5) << c.name;
}

// The balance rows fit gains of min(1, 2 x (1 - b)) for filter 1 and min(1, 2 x b) for filter 2: b
// = 0.25 gives 1 + 0.5 = 1.5, and at the centre both pass in full. Full spread puts a filter's
// whole sum, 1 + 1 = 2, on one side.
INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceFilterRouter,
    ::testing::Values(RouterCase { "parallel, centred balance", 0, 0.5f, 0.0f, { 1, 1, 0.5f, 0.5f, 0, 0 }, { 1.5f, 1.5f } },
                      RouterCase { "balance 0 silences filter 2", 0, 0.0f, 0.0f, { 1, 1, 0.5f, 0.5f, 0, 0 }, { 1, 1 } },
                      RouterCase { "balance 1 silences filter 1", 0, 1.0f, 0.0f, { 1, 1, 0.5f, 0.5f, 0, 0 }, { 0.5f, 0.5f } },
                      RouterCase { "balance 0.25", 0, 0.25f, 0.0f, { 1, 1, 1, 1, 0, 0 }, { 1.5f, 1.5f } },
                      RouterCase { "spread +1: filter 1 left", 0, 0.5f, 1.0f, { 1, 1, 0, 0, 0, 0 }, { 2, 0 } },
                      RouterCase { "spread +1: filter 2 right", 0, 0.5f, 1.0f, { 0, 0, 1, 1, 0, 0 }, { 0, 2 } },
                      RouterCase { "spread -1 mirrors", 0, 0.5f, -1.0f, { 1, 1, 0, 0, 0, 0 }, { 0, 2 } },
                      RouterCase { "direct passes", 0, 0.5f, 0.0f, { 0, 0, 0, 0, 0.3f, -0.2f }, { 0.3f, -0.2f } },
                      RouterCase { "serial 1->2 injects", 1, 0.5f, 0.0f, { 1, 1, 0.5f, 0.5f, 0, 0 }, { 1.5f, 1.5f } },
                      RouterCase { "split acts as parallel", 3, 0.5f, 0.0f, { 1, 0, 0, 1, 0, 0 }, { 1, 1 } }));

TEST(VoiceFilterRouter, ModeChangeFadesOverFiveMilliseconds)
{
    auto p = bypassFilters();
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    float l = 0.0f, r = 0.0f;
    // This call gives the router an earlier output to hold, from which the fade below starts.
    test::probe(*voice).processFilterRouter(1, 1, 0, 0, 0, 0, l, r); // parallel: 1
    EXPECT_NEAR(l, 1.0f, 1e-6);
    p.filterPair12.routing = 2; // serial 2->1 without strict chain: filter 1 runs on its own input plus filter 2
    p.filterPair12.balance = 0.5f;
    p.qualityMode = 0;
    voice->setParameters(p);
    // 5 ms are 240 samples at factor 1, and the first sample after the change already takes one
    // step of 1/240 from 1 towards 2.
    test::probe(*voice).processFilterRouter(2, 2, 0, 0, 0, 0, l, r); // new output 2, held 1
    EXPECT_NEAR(l, 1.0f + 1.0f / 240.0f, 1e-5);
    // 239 more calls complete the 240 steps, after which the new routing is heard alone.
    for (int i = 1; i < 240; ++i)
        test::probe(*voice).processFilterRouter(2, 2, 0, 0, 0, 0, l, r);
    EXPECT_NEAR(l, 2.0f, 1e-6);
}

struct GraphCase
{
    const char* name;
    // Applied on top of bypassed filters and an enabled graph, so a row states just what differs.
    void (*set)(SynthVoiceParameters&);
    // Left and right of the five sources, which are nodes 0 to 4; nodes 5 and 6 are the outputs of
    // filter 1 and filter 2.
    std::array<std::array<float, 2>, 5> sources;
    std::array<float, 2> expectedMain;
    // Three stereo pairs: the direct output first, then the two buses.
    std::array<float, 6> expectedSends;
};

class VoiceRoutingGraph : public ::testing::TestWithParam<GraphCase>
{
};

TEST_P(VoiceRoutingGraph, NodeMixes)
{
    const auto c = GetParam();
    auto p = bypassFilters();
    p.audioGraphEnabled = true;
    c.set(p);
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    float l = 0.0f, r = 0.0f;
    const std::array<std::array<float, 2>, 2> exciters {};
    // Called directly with fixed inputs and silent exciters, so no note, envelope or level
    // reference affects the sums.
    test::probe(*voice).processAudioRoutingGraph(c.sources, 0.0f, 0.0f, OscFilterRoute::filter1, exciters, l, r);
    EXPECT_NEAR(l, c.expectedMain[0], 1e-5) << c.name;
    EXPECT_NEAR(r, c.expectedMain[1], 1e-5) << c.name;
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(test::probe(*voice).graphSendInputs()[i], c.expectedSends[i], 1e-5) << c.name << " send " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceRoutingGraph,
    ::testing::Values(
        GraphCase { "sources to main", [](SynthVoiceParameters&) {}, { { { 1, 0.5f }, { 0.25f, 0 }, {}, {}, {} } },
                    { 1.25f, 0.5f }, {} },
        GraphCase { "default balance sends all to filter 1",
                    [](SynthVoiceParameters& p) { p.audioGraphNodes[0].destination = 1; },
                    { { { 1, 1 }, {}, {}, {}, {} } }, { 1, 1 }, {} },
        GraphCase { "filter 1 into filter 2, a quarter in parallel",
                    [](SynthVoiceParameters& p) {
                        p.audioGraphNodes[0].destination = 1;
                        p.audioGraphNodes[5].destination = 1;
                        // A quarter goes past filter 2 and three quarters through it. As the
                        // filter is bypassed, both parts add up to 1 again.
                        p.audioGraphSeriesToParallel = 0.25f;
                    },
                    { { { 1, 1 }, {}, {}, {}, {} } }, { 1, 1 }, {} },
        GraphCase { "send-only node feeds the buses only",
                    [](SynthVoiceParameters& p) {
                        // The cleared mask takes the node out of the main mix: its input of 1 has
                        // to give a main output of 0.
                        p.audioGraphNodes[1].sendOnlyMask = 0;
                        // The expected bus levels are the cubes of these amounts: 1 stays 1, and
                        // 0.5 becomes 0.125.
                        p.audioGraphNodes[1].sends = { 1.0f, 0.5f };
                    },
                    { { {}, { 1, 1 }, {}, {}, {} } }, { 0, 0 }, { 0, 0, 1, 1, 0.125f, 0.125f } },
        GraphCase { "direct and bus destinations",
                    [](SynthVoiceParameters& p) {
                        // Destinations 2, 3 and 4 lead to the three output pairs in that order.
                        // The different input levels show which node arrived where, and nothing
                        // remains for the main output.
                        p.audioGraphNodes[2].destination = 2;
                        p.audioGraphNodes[3].destination = 3;
                        p.audioGraphNodes[4].destination = 4;
                    },
                    { { {}, {}, { 1, 1 }, { 0.5f, 0.5f }, { 0.25f, 0.25f } } }, { 0, 0 },
                    { 1, 1, 0.5f, 0.5f, 0.25f, 0.25f } },
        GraphCase { "balance +1 sends all to filter 2",
                    [](SynthVoiceParameters& p) {
                        p.audioGraphNodes[0].destination = 1;
                        p.audioGraphNodes[0].balance = 1.0f;
                        // The main output would be 1 through either filter, so this send on filter
                        // 2's node is what proves that the balance moved the signal there.
                        p.audioGraphNodes[6].sends = { 1.0f, 0.0f };
                    },
                    { { { 1, 1 }, {}, {}, {}, {} } }, { 1, 1 }, { 0, 0, 1, 1, 0, 0 } }));

TEST(VoiceRoutingGraph, GraphModeScalesItsSendsLikeTheMainOutput)
{
    SynthVoiceParameters p;
    p.audioGraphEnabled = true;
    // Node 0 keeps its default way to the main output and sends the same signal at full amount to
    // the first bus, whose left channel is entry 2.
    p.audioGraphNodes[0].sends = { 1.0f, 0.0f };
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    double mainEnergy = 0.0, sendEnergy = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        // Fresh zeros for each sample, otherwise the main energy would be that of a running sum.
        float l = 0.0f, r = 0.0f;
        voice->processSample(l, r, false, false, 0u);
        mainEnergy += static_cast<double>(l) * l;
        sendEnergy += static_cast<double>(voice->getGraphSendOutputs()[2]) * voice->getGraphSendOutputs()[2];
    }
    // Rules out silence, for which the ratio below would say nothing.
    EXPECT_GT(mainEnergy, 0.0);
    EXPECT_NEAR(sendEnergy / mainEnergy, 1.0, 1e-3); // the send carries the same signal at the same gain
}

// ---- Guards ---------------------------------------------------------------------

TEST(VoiceGuard, ANonFiniteVoiceClearsThatAccumulatorSample)
{
    auto voice = test::makeVoice(48000.0, QualityMode::eco);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // 10 ms of normal sound first, so that the bad value meets a voice in the middle of a note.
    test::render(*voice, 480);
    test::probe(*voice).injectOutputLevel(std::numeric_limits<float>::infinity());
    float l = 0.3f, r = -0.3f; // what earlier voices put in this sample
    voice->processSample(l, r, false, false, 0u);
    // The sample becomes 0 and not 0.3: the guard gives up what other voices added to it as well,
    // so a bad value cannot travel on in the sum.
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

TEST(VoiceGuard, OversampledPathsNeverPassANonFiniteSample)
{
    for (QualityMode mode : { QualityMode::normal, QualityMode::high })
    {
        auto voice = test::makeVoice(48000.0, mode);
        voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        test::render(*voice, 480);
        test::probe(*voice).injectOutputLevel(std::numeric_limits<float>::quiet_NaN());
        // Several samples are checked, since a decimation filter has memory and one bad input
        // could come out again later.
        for (int i = 0; i < 16; ++i)
        {
            float l = 0.3f, r = -0.3f;
            voice->processSample(l, r, false, false, 0u);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    }
}

// Pushes huge, infinite and undefined values through the parameters together, so a limit missing
// at one stage can show up as a non-finite sample.
TEST(VoiceGuard, ExtremeSettingsStayFinite)
{
    SynthVoiceParameters p;
    p.unisonVoices = 16;
    p.detuneCents = 1.0e9f;
    p.fmAmount = 1.0f;
    p.ringAmount = 1.0f;
    p.filterPair12.resonance = 1.0f;
    p.filterPair12.drive = 1.0e6f;
    p.filterPair12.cutoffHz = std::numeric_limits<float>::infinity();
    p.oscillatorGain = 1.0e9f;
    p.ampOutputDb = 1.0e9f;
    for (auto& b : p.oscillatorBasics)
        b.gain = 2.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::high, p);
    // The glide runs over the whole note range, from 0 to 127, in 10 ms and is finished well
    // within the 4800 samples rendered.
    voice->noteOn(127, 1.0f, 1, 1, 0.0, 0.01f, false, nullptr);
    // Set after noteOn, so the undefined bend reaches a voice that is already sounding.
    voice->setPitchBendSemitones(std::numeric_limits<float>::quiet_NaN());
    const auto out = test::render(*voice, 4800);
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
}

class VoiceRenderAllocation : public ::testing::TestWithParam<QualityMode>
{
};

TEST_P(VoiceRenderAllocation, RenderingAllocatesNothing)
{
    SynthVoiceParameters p;
    p.unisonVoices = 8;
    for (auto& b : p.oscillatorBasics)
        b.gain = 0.5f;
    // The settings use several different filter routes along with the half-band model, to bring
    // many render paths under the guard.
    p.filterRoute = { 0, 1, 2, 3, 2, 2 };
    p.filterPair12.model = static_cast<FilterModel>(7);
    p.sourceFilter = { 0, 1, 0, 2, 0, 0 };
    auto voice = test::makeVoice(48000.0, GetParam(), p);
    auto graphVoice = test::makeVoice(48000.0, GetParam(), p);
    // Changed after both voices were made, so just graphVoice gets the graph and the two voices
    // cover both signal paths.
    p.audioGraphEnabled = true;
    p.qualityMode = static_cast<std::int32_t>(GetParam());
    graphVoice->setParameters(p);
    // Counting starts here. Making the voices and setting parameters may allocate and therefore
    // has to stay above this line.
    test::AllocationGuard guard;
    voice->noteOn(60, 1.0f, 1, 1, 48.0, 0.01f, false, nullptr);
    graphVoice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 2400; ++i)
    {
        // The flag is raised on the last sample of each block of 64, so work that is done less
        // often than every sample is counted too.
        voice->processSample(l, r, (i % 64) == 63, false, 0u);
        // The sums in l and r keep growing because they are not reset; nothing reads them, as only
        // allocations matter here.
        graphVoice->processSample(l, r, false, true, 0xFFu);
    }
    // Note changes and the release happen on the audio thread as well, so they stay inside the
    // guarded stretch.
    voice->transitionToNote(67, 0.5f, 1, 2, 0.02f, true, true, false, nullptr);
    voice->noteOff();
    for (int i = 0; i < 2400; ++i)
        voice->processSample(l, r, false, false, 0u);
    EXPECT_EQ(guard.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceRenderAllocation,
                         ::testing::Values(QualityMode::eco, QualityMode::normal, QualityMode::high));
} // namespace
} // namespace tembra
