// Spectrum core effects and the vocoder: the levels and limits a listener or
// the FX page sees (set levels, automatic gain, the shaper's filter gain over
// Q, band layout of the vocoder), and through the FX slot the sign of
// "Inverse Chorus", the pitch echo's first repeat and the vocoder's handling
// of a broken auxiliary sample.
#include "engine/effects/BandVocoder.h"
#include "engine/effects/BucketChorus.h"
#include "engine/effects/CharacteristicDrive.h"
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/GainDynamics.h"
#include "engine/effects/ChromaChorus.h"
#include "engine/effects/ChromaCoreEffects.h"
#include "engine/effects/ChromaEffectSet.h"
#include "engine/effects/ChromaShaper.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

std::array<float, 32> values(std::initializer_list<float> v)
{
    std::array<float, 32> a {};
    std::size_t i = 0;
    for (const float x : v)
        a[i++] = x;
    return a;
}

// Vocoder controls: bandwidth, formant, decay, tilt, gate, sibilance, bands,
// low bound, high bound, carrier enhance, modulator.
std::array<float, 32> vocoderControls(float formant = 0.0f, float gate = 0.0f, float bands = 20.0f,
                                      float low = 20.0f, float high = 20000.0f, float modulator = 0.0f)
{
    return values({100.0f, formant, 100.0f, 0.0f, gate, 0.0f, bands, low, high, 1.0f, modulator});
}

// A core control of the slot's record set to a value in display units.
void setCore(ExpandedFxParameters& p, int type, int j, float value)
{
    const CoreFxSpec spec = coreFxSpec(type, p.mode);
    const float n = coreFxNormalizeValue(spec.controls[static_cast<std::size_t>(j)], value);
    if (j < 16)
        p.controls[static_cast<std::size_t>(j)] = n;
    else
        p.details[static_cast<std::size_t>(j - 16)] = n;
}

// A record of a core type whose controls all sit at the variant's defaults.
ExpandedFxParameters coreDefaults(int type, int mode = 0)
{
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = mode;
    const CoreFxSpec spec = coreFxSpec(type, mode);
    for (int j = 0; j < spec.controlCount; ++j)
        setCore(p, type, j, spec.controls[static_cast<std::size_t>(j)].defaultValue);
    return p;
}

std::unique_ptr<ExpandedFx> slot(int type, const ExpandedFxParameters& p, double rate = 48000.0)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, p);
    fx->reset();
    return fx;
}

// The slot's output on noise; `before` may write the slot's inputs per sample.
std::vector<float> render(ExpandedFx& fx, int samples, unsigned seed,
                          const std::function<void(ExpandedFx&, int, std::mt19937&)>& before = {})
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
    {
        if (before)
            before(fx, i, rng);
        float l = noise(rng), r = noise(rng);
        fx.processSample(l, r);
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

std::vector<float> render(int type, const ExpandedFxParameters& p, int samples, unsigned seed)
{
    return render(*slot(type, p), samples, seed);
}

// ---- Band vocoder

TEST(BandVocoder, BandCountRoundsToMultiplesOfFour)
{
    BandVocoder v;
    v.prepare(48000.0);
    const std::pair<float, int> cases[] = {{4.0f, 4}, {22.0f, 24}, {38.0f, 40}, {2.0f, 4}, {40.0f, 40}, {13.9f, 12}};
    for (const auto& [bands, expected] : cases)
    {
        v.set(vocoderControls(0.0f, 0.0f, bands), 0);
        EXPECT_EQ(v.bandCount(), expected) << bands;
    }
}

TEST(BandVocoder, FormantShiftSilencesBandsAboveTheLimit)
{
    BandVocoder v;
    v.prepare(48000.0);
    v.set(vocoderControls(24.0f), 0);
    int silent = 0;
    for (int j = 0; j < v.bandCount(); ++j)
    {
        const bool above = 4.0 * v.bandCentreHz(j) > 0.455 * 48000.0;
        EXPECT_EQ(v.bandLevel(j) == 0.0f, above) << "band " << j;
        silent += above ? 1 : 0;
    }
    EXPECT_GT(silent, 0);
    EXPECT_LT(silent, v.bandCount());
    // No shift: every band sounds at the flat tilt.
    v.set(vocoderControls(0.0f), 0);
    for (int j = 0; j < v.bandCount(); ++j)
        EXPECT_FLOAT_EQ(v.bandLevel(j), 1.0f);
}

TEST(BandVocoder, HighBoundBelowLowBoundNarrowsTheRange)
{
    BandVocoder v;
    v.prepare(48000.0);
    v.set(vocoderControls(0.0f, 0.0f, 8.0f, 1000.0f, 200.0f), 0);
    EXPECT_GT(v.bandCentreHz(0), 1000.0);
    EXPECT_LT(v.bandCentreHz(7), 1050.0);
}

double vocodedRms(float amplitude, float gate)
{
    BandVocoder v;
    v.prepare(48000.0);
    v.set(vocoderControls(0.0f, gate), 0);
    const BandVocoder::AuxInput aux {};
    double sum = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        float l = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 48000.0));
        float r = l;
        v.process(l, r, aux);
        if (i >= 24000)
            sum += static_cast<double>(l) * l;
    }
    return std::sqrt(sum / 24000.0);
}

TEST(BandVocoder, GateSilencesBandsBelowItsThreshold)
{
    // GATE 100 is -8 dBFS: a -20 dBFS tone never opens a band, a full-scale one does.
    EXPECT_EQ(vocodedRms(0.1f, 100.0f), 0.0);
    EXPECT_GT(vocodedRms(1.0f, 100.0f), 0.01);
    // Without a gate a self-vocoded steady tone passes near its own level.
    const double open = vocodedRms(0.1f, 0.0f);
    EXPECT_GT(open, 0.1 / std::sqrt(2.0) * 0.25);
    EXPECT_LT(open, 0.1 / std::sqrt(2.0) * 4.0);
}

// One run of the slot's vocoder on Aux 1 with a given auxiliary sample at 1000.
std::vector<float> vocoderRun(float badSample)
{
    ExpandedFxParameters p = coreDefaults(56);
    setCore(p, 56, 10, 1.0f); // MODULATOR: voice Aux 1
    auto fx = slot(56, p);
    float l0 = 0.0f, r0 = 0.0f;
    fx->processSample(l0, r0); // the first sample maps the controls
    EXPECT_EQ(fx->spectrumCoreEffects().vocoder().modulatorSource(), 1);
    return render(*fx, 4000, 5, [badSample](ExpandedFx& f, int i, std::mt19937& rng) {
        const float a = i == 1000 ? badSample : std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
        f.vocoderInput = {{{a, a}, {0.0f, 0.0f}}};
    });
}

TEST(BandVocoder, AuxiliaryInputIsSanitisedLikeTheCarrier)
{
    const std::vector<float> clean = vocoderRun(0.0f);
    const std::vector<float> nan = vocoderRun(std::numeric_limits<float>::quiet_NaN());
    const std::vector<float> clamped = vocoderRun(32.0f);
    const std::vector<float> inf = vocoderRun(std::numeric_limits<float>::infinity());
    const std::vector<float> huge = vocoderRun(1.0e30f);
    for (const float x : nan)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(nan, clean);  // NaN counts as 0
    EXPECT_EQ(huge, clamped); // out-of-range values clamp to 32
    EXPECT_EQ(inf, clean);    // +inf is not finite: 0
    EXPECT_NE(vocoderRun(0.3f), clean); // the auxiliary signal is what modulates
}

// ---- Spectrum effect set

TEST(SpectrumEffectSet, DriveAutoGainAndOutputLevels)
{
    SpectrumEffectSet s;
    s.prepare(48000.0);
    // Circuit 3, drive 0 dB, AUTO GAIN on, OUTPUT -10.5 dB.
    s.set(0, values({3.0f, 0.0f, 1.0f, -10.5f}), 1.0f, false, false, false);
    EXPECT_NEAR(s.outputLevel(), std::pow(10.0f, -2.9394f / 20.0f), 2e-4f);
    // AUTO GAIN off: the default output is unity.
    s.set(0, values({3.0f, 0.0f, 0.0f, -10.5f}), 1.0f, false, false, false);
    EXPECT_FLOAT_EQ(s.outputLevel(), 1.0f);
}

TEST(SpectrumEffectSet, ContourMixerLevelLaw)
{
    SpectrumEffectSet s;
    s.prepare(48000.0);
    s.set(6, values({0.0f}), 1.0f, false, false, false);
    float l = 0.5f, r = -0.5f;
    s.process(l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    s.set(6, values({100.0f}), 1.0f, false, false, false);
    EXPECT_NEAR(20.0f * std::log10(s.outputLevel()), 12.0f, 1e-4f);
    s.set(6, values({66.995056f}), 1.0f, false, false, false);
    EXPECT_NEAR(20.0f * std::log10(s.outputLevel()), 0.0f, 1e-4f);
    s.set(6, values({0.01f}), 1.0f, false, false, false);
    EXPECT_NEAR(20.0f * std::log10(s.outputLevel()), -70.0f, 0.2f);
}

TEST(SpectrumEffectSet, PeakAutoGainMakeup)
{
    SpectrumEffectSet s;
    s.prepare(48000.0);
    s.set(4, values({-20.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, 1.0f}), 1.0f, false, false, false);
    EXPECT_NEAR(20.0f * std::log10(s.peak().makeupGain), 10.61f, 0.01f);
}

TEST(SpectrumEffectSet, BandsAmountFollowsTheSlotMix)
{
    SpectrumEffectSet s;
    s.prepare(48000.0);
    std::array<float, 32> v = values({-36, -6, 1, 1.5f, 0, -36, -6, 1, 1.5f, 0, -36, -6, 1, 1.5f, 0, 100, 150, 2500,
                                      2, 45, 0, 0, 1, 1, 20});
    s.set(3, v, 0.0f, false, false, false);
    EXPECT_EQ(s.bands().storedParameters().amount, 0.0f);
    s.set(3, v, 0.5f, false, false, false);
    EXPECT_FLOAT_EQ(s.bands().storedParameters().amount, 0.5f);
}

TEST(SpectrumEffectSet, CycleFolderDriveStopsAt36Db)
{
    SpectrumEffectSet a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    a.set(7, values({48.0f, 0.0f, 0.0f}), 1.0f, false, false, false);
    b.set(7, values({36.0f, 0.0f, 0.0f}), 1.0f, false, false, false);
    for (int i = 0; i < 200; ++i)
    {
        float x = 0.01f * static_cast<float>(i - 100), y = -x;
        float u = x, w = y;
        a.process(x, y);
        b.process(u, w);
        ASSERT_EQ(x, u);
        ASSERT_EQ(y, w);
    }
}

TEST(SpectrumEffectSet, QualityDriveInterpolatesFromZeroAfterReset)
{
    SpectrumEffectSet s;
    s.prepare(48000.0);
    s.set(7, values({0.0f, 0.0f, 0.0f}), 1.0f, true, false, false);
    // The fold is near linear for small inputs: the oversampled first sample
    // is the low-passed ramp from 0, well below the unshaped value.
    float l = 0.01f, r = 0.01f;
    s.process(l, r);
    EXPECT_GT(l, 0.0f);
    EXPECT_LT(l, 0.5f * 0.01f);
}

// ---- Spectrum shaper

TEST(SpectrumShaper, FilterGainMatchesTheCheckTable)
{
    const double q[7] = {0.5, 0.7071, 1.0, 2.0, 5.0, 10.0, 15.0};
    struct Row
    {
        int slope;
        int type; // 0 low-pass, 2 high-pass, 3 band-pass
        double dB[7];
    };
    const Row rows[] = {
        {1, 0, {0, -0.276, -0.677, -1.632, -3.005, -4.918, -6.0}},
        {1, 2, {0, -0.276, -0.677, -1.632, -3.005, -4.918, -6.0}},
        {1, 3, {6.0, 5.448, 4.646, 2.788, -1.731, -5.836, -8.0}},
        {2, 0, {0, -0.414, -1.015, -2.361, -10.645, -21.597, -28.0}},
        {2, 3, {12.0, 10.345, 7.939, 2.364, -11.078, -21.245, -24.0}},
        {3, 0, {0, -0.828, -1.983, -7.232, -21.322, -35.852, -48.0}},
        {3, 3, {20.0, 17.241, 13.278, 1.89, -17.204, -35.536, -48.0}},
    };
    SpectrumShaper s;
    s.prepare(48000.0);
    for (const Row& row : rows)
        for (int i = 0; i < 7; ++i)
        {
            s.set(0, values({0, 0, 0, 1, 1000, static_cast<float>(q[i]), static_cast<float>(row.type),
                             static_cast<float>(row.slope), 0, 0}),
                  false);
            EXPECT_NEAR(20.0 * std::log10(s.filterLevel()), row.dB[i], 0.006)
                << "slope " << row.slope << " type " << row.type << " Q " << q[i];
        }
    // All-pass and notch are never compensated.
    for (const float type : {1.0f, 4.0f})
    {
        s.set(0, values({0, 0, 0, 1, 1000, 15.0f, type, 3, 0, 0}), false);
        EXPECT_EQ(s.filterLevel(), 1.0);
    }
}

TEST(SpectrumShaper, CubicDriveGainAndCeiling)
{
    SpectrumShaper s;
    s.prepare(48000.0);
    // Mode 2, drive 0 dB, OUTPUT 0 dB: 15 x 0.1 for small signals, 10 at |0.1 x input| >= 1.
    s.set(2, values({0, 0, 0, 0, 1000, 0.7071f, 0, 1, 0, 0}), false);
    float l = 0.001f, r = 20.0f;
    s.process(l, r);
    EXPECT_NEAR(l, 0.0015f, 1e-7f);
    EXPECT_FLOAT_EQ(r, 10.0f);
    // Mode 2 and 7 lack the other modes' 10.5 dB output offset.
    SpectrumShaper t;
    t.prepare(48000.0);
    t.set(0, values({0, 0, -10.5f, 0, 1000, 0.7071f, 0, 1, 0, 0}), false);
    s.set(2, values({0, 0, -10.5f, 0, 1000, 0.7071f, 0, 1, 0, 0}), false);
    EXPECT_NEAR(20.0f * std::log10(t.outputLevel() / s.outputLevel()), 10.5f, 1e-4f);
    // AUTO GAIN compensates the cubic drive with curve 3, not the phase fold.
    s.set(2, values({12.0f, 1.0f, 0.0f, 0, 1000, 0.7071f, 0, 1, 0, 0}), false);
    EXPECT_FLOAT_EQ(s.outputLevel(), characteristicDriveCompensationGain(3, 12.0f));
    s.set(7, values({12.0f, 1.0f, 0.0f, 0, 1000, 0.7071f, 0, 1, 0, 0}), false);
    EXPECT_FLOAT_EQ(s.outputLevel(), 1.0f);
}

// Every drive curve of the shaper and the effect set's characteristic drive,
// with and without the quality switch, the drive set anew every 16 samples as
// the slot's control steps set it (ramping up through 40 dB, then held): the
// bits of both channels.
TEST(SpectrumShaper, DriveCurvesWithTheDriveMovingRenderTheRecordedBits)
{
    struct Case
    {
        bool effectSet;
        int curve; // the shaper's mode, or the set's circuit
        bool quality;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { false, 0, false, 0xb988e131d49b9db6ull }, { false, 1, true, 0x71e519368051f8abull },  { false, 3, false, 0xb32e27f8a3819c2eull },
        { false, 4, true, 0xe77002f9eb0eeec3ull },  { false, 5, false, 0x3a64c34c1a28fd22ull }, { false, 6, true, 0xa74a915715e56fc2ull },
        { true, 1, false, 0x011ec906c885452bull },  { true, 2, true, 0x6f500dd052afe90eull },   { true, 4, false, 0x38c87c7ee22e4e5eull },
        { true, 5, true, 0xa0f5fc8813e8b68cull },   { true, 7, false, 0x1a65f593304fb794ull },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.effectSet ? "set circuit " : "shaper mode ") << c.curve
                                        << (c.quality ? " quality" : ""));
        SpectrumShaper shaper;
        SpectrumEffectSet set;
        shaper.prepare(48000.0);
        set.prepare(48000.0);
        std::mt19937 rng(static_cast<unsigned>(11 * c.curve + (c.effectSet ? 5 : 0)));
        std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
        std::uint64_t h = test::GoldenChecksums::hashStart;
        int heard = 0;
        for (int i = 0; i < 4000; ++i)
        {
            if (i % 16 == 0)
            {
                const float drive = 40.0f * static_cast<float>(std::min(i, 2400)) / 2400.0f;
                if (c.effectSet)
                    set.set(0, values({ static_cast<float>(c.curve), drive, 1.0f, -3.0f }), 1.0f, c.quality, false,
                            false);
                else
                    shaper.set(c.curve, values({ drive, 1.0f, -4.0f, 0, 1000, 0.7071f, 0, 1, 0, 0 }), c.quality);
            }
            float l = noise(rng), r = (i / 500) % 2 == 0 ? 0.05f * noise(rng) : noise(rng);
            if (c.effectSet)
                set.process(l, r);
            else
                shaper.process(l, r);
            for (const float x : { l, r })
            {
                h = test::GoldenChecksums::hashFloat(h, x);
                heard += std::fabs(x) > 1.0e-3f ? 1 : 0;
            }
        }
        EXPECT_GT(heard, 4000);
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
    }
}

// ---- Bucket chorus

TEST(BucketChorus, LinesTableAndDcBlock)
{
    BucketChorus c;
    c.prepare(44100.0);
    EXPECT_EQ(c.lineLength(), 2237);
    for (const int row : {0, 1, 256, 511, 512})
    {
        const auto& r = c.tableRow(row);
        EXPECT_NEAR(std::accumulate(r.begin(), r.end(), 0.0), 1.0, 1e-12) << row;
    }
    EXPECT_NEAR(c.tableRow(0)[5], 1.0, 1e-15); // x = 0 sits on node 0
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 44100 * 2; ++i)
    {
        l = r = 0.5f;
        c.process(l, r);
    }
    EXPECT_LT(std::fabs(l), 1e-4f);
    EXPECT_LT(std::fabs(r), 1e-4f);
}

TEST(BucketChorus, ShortReadsAreClampedToSixSamples)
{
    BucketChorus c;
    c.prepare(48000.0);
    float l = 1.0f, r = 1.0f;
    c.process(l, r);
    EXPECT_EQ(c.read(0, 0.5), c.read(0, 6.0));
    EXPECT_EQ(c.read(1, -3.0), c.read(1, 6.0));
}

// ---- Spectrum motion

std::vector<float> chorusImpulse(double depthMs, bool stereo, int samples, float first = 1.0f)
{
    SpectrumChorus c;
    c.prepare(48000.0);
    c.set(10.0, depthMs, 1.0, 0.0, stereo, false, 0.0);
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
    {
        float l = i == 0 ? first : 0.0f, r = l;
        c.process(l, r);
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

TEST(SpectrumChorus, WithoutDepthTheLinesAreFixedDelays)
{
    // 10 ms at 48 kHz: line A at 480 samples, line B 241 samples later.
    const std::vector<float> out = chorusImpulse(0.0, true, 1000);
    int first = -1;
    for (int i = 0; i < 1000 && first < 0; ++i)
        if (out[2 * static_cast<std::size_t>(i)] != 0.0f)
            first = i;
    EXPECT_EQ(first, 480);
    EXPECT_GT(std::fabs(out[2 * 721]), 100.0f * std::fabs(out[2 * 720]));
    // Without depth the LFO phase cannot matter: both channels are the same.
    for (std::size_t i = 0; i < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]);
}

TEST(SpectrumChorus, StereoOffsetsTheRightLfoAndNanCountsAsZero)
{
    const std::vector<float> mono = chorusImpulse(3.0, false, 3000);
    const std::vector<float> stereo = chorusImpulse(3.0, true, 3000);
    for (std::size_t i = 0; i < mono.size(); i += 2)
        ASSERT_EQ(mono[i], mono[i + 1]);
    bool differs = false;
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        differs = differs || stereo[i] != stereo[i + 1];
    EXPECT_TRUE(differs);
    EXPECT_EQ(chorusImpulse(3.0, true, 3000, std::numeric_limits<float>::quiet_NaN()),
              chorusImpulse(3.0, true, 3000, 0.0f));
}

// ---- Gain dynamics

float compressed(float level, float thresholdDb, float ratio, float trimDb)
{
    GainDynamics g;
    g.prepare(48000.0);
    g.set(values({thresholdDb, ratio, 1.0f, 50.0f, 1.0f, 50.0f, trimDb, 0.0f}));
    float l = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        l = level;
        float r = -level;
        g.process(l, r);
    }
    return l;
}

TEST(GainDynamics, RatioAndDetectorTrim)
{
    for (const float ratio : {0.5f, 1.0f})
        EXPECT_FLOAT_EQ(compressed(1.0f, -40.0f, ratio, 0.0f), 1.0f) << ratio;
    EXPECT_NEAR(20.0f * std::log10(compressed(1.0f, -20.0f, 4.0f, 0.0f)), -15.0f, 0.05f);
    EXPECT_NEAR(compressed(0.5f, -20.0f, 4.0f, 6.0f), compressed(0.5f, -26.0f, 4.0f, 0.0f), 1e-5f);
}

// ---- Through the slot

TEST(SpectrumMotion, InverseChorusIsTheExactNegation)
{
    ExpandedFxParameters p = coreDefaults(37);
    setCore(p, 37, 3, 60.0f); // some feedback
    p.mode = 0;
    const std::vector<float> phase = render(37, p, 6000, 9);
    p.mode = 1;
    const std::vector<float> inverse = render(37, p, 6000, 9);
    ASSERT_EQ(phase.size(), inverse.size());
    bool sounding = false;
    for (std::size_t i = 0; i < phase.size(); ++i)
    {
        ASSERT_EQ(inverse[i], -phase[i]) << i;
        sounding = sounding || phase[i] != 0.0f;
    }
    EXPECT_TRUE(sounding);
}

// Index of the first non-zero left output for an impulse at sample 0.
int firstRepeat(ExpandedFx& fx, int samples)
{
    for (int i = 0; i < samples; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        fx.processSample(l, r);
        if (l != 0.0f)
            return i;
    }
    return -1;
}

// A pitch echo record whose repeats are plain delays: no pitch, detune,
// jitter, offset or feedback.
ExpandedFxParameters plainEcho(float timeMs)
{
    ExpandedFxParameters p = coreDefaults(44);
    setCore(p, 44, 0, timeMs);
    for (const int j : {1, 2, 3, 6, 7})
        setCore(p, 44, j, 0.0f);
    return p;
}

TEST(SpectrumPitchEcho, FirstRepeatLandsAtTimePlusOneSample)
{
    for (const double rate : {44100.0, 48000.0})
    {
        auto fx = slot(44, plainEcho(100.0f), rate);
        const int first = firstRepeat(*fx, static_cast<int>(rate));
        const double timeMs = fx->coreValue(0);
        EXPECT_NEAR(timeMs, 100.0, 0.01);
        EXPECT_EQ(first, static_cast<int>(std::floor(1.0 + 0.001 * rate * timeMs))) << rate;
    }
}

TEST(SpectrumPitchEcho, SyncedTimeMayExceedTheControlRange)
{
    ExpandedFxParameters p = plainEcho(100.0f);
    p.sync = true;
    p.tempoBpm = 20.0;
    p.division = 12;
    EXPECT_DOUBLE_EQ(expandedFxSyncLengthMs(p), 3000.0);
    auto fx = slot(44, p);
    EXPECT_EQ(firstRepeat(*fx, 48000 * 4), 1 + 144000);
}

TEST(SpectrumPitchEcho, UpperFeedbackWithoutFeedbackIsStandard)
{
    ExpandedFxParameters p = coreDefaults(44);
    setCore(p, 44, 0, 40.0f);
    setCore(p, 44, 1, 7.0f);
    setCore(p, 44, 2, 0.0f);
    p.mode = 0;
    const std::vector<float> standard = render(44, p, 12000, 3);
    p.mode = 1;
    EXPECT_EQ(render(44, p, 12000, 3), standard);
    // With feedback the octave path changes the repeats.
    setCore(p, 44, 2, 60.0f);
    const std::vector<float> upper = render(44, p, 12000, 3);
    p.mode = 0;
    EXPECT_NE(render(44, p, 12000, 3), upper);
}

TEST(SpectrumGainDynamics, SlotPublishesTheReduction)
{
    ExpandedFxParameters p = coreDefaults(43);
    setCore(p, 43, 0, -30.0f); // THRESHOLD
    setCore(p, 43, 1, 8.0f);   // RATIO
    auto fx = slot(43, p);
    float maxReduction = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.8f, r = 0.8f;
        fx->processSample(l, r);
        maxReduction = std::max(maxReduction, fx->reductionMeter);
    }
    EXPECT_GT(maxReduction, 10.0f);
}
} // namespace
