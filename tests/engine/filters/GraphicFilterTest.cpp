// The graphic filter: default gain, internal rate and resample mode per host
// rate, morph end points, presence fades, node frequencies and the resonant
// peak's centre gain, the blow-up guard.
#include "engine/filters/VectorGraphicFilter.h"
#include "tests/engine/filters/ToneProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tembra;

namespace
{
GraphicFilterParameters withNode(int frame, int node, int kind, float position, float strength)
{
    GraphicFilterParameters p;
    p.enabled = true;
    auto& n = p.frames[static_cast<std::size_t>(frame)].nodes[static_cast<std::size_t>(node)];
    n.enabled = true;
    n.kind = kind;
    n.position = position;
    n.strength = strength;
    return p;
}

bool sameSection(const GraphicFilterSection& a, const GraphicFilterSection& b)
{
    return a.g == b.g && a.k == b.k && a.peakGain == b.peakGain && a.presence == b.presence
           && a.inputMix == b.inputMix && a.bandMix == b.bandMix && a.lowMix == b.lowMix && a.peakMode == b.peakMode;
}
} // namespace

TEST(GraphicFilter, DefaultRecordPassesTheInputAtItsFrameGain)
{
    VectorGraphicFilter f;
    EXPECT_EQ(f.process(0.5f), 0.5f); // constructed: every section off, gain 1
    f.prepare(96000.0, 48000.0);
    f.set(GraphicFilterParameters {}, 0.5f, 0.5f, 0.0f);
    EXPECT_DOUBLE_EQ(f.outputGainValue(), 0.999649);
    for (float x : { 0.25f, -0.7f, 1.0e-3f })
        EXPECT_EQ(f.process(x), static_cast<float>(x * 0.999649));
}

TEST(GraphicFilter, InternalRateAndResampleModePerHostRate)
{
    struct Case
    {
        double rate, reference, internal;
        int mode;
    } cases[] { { 48000.0, 48000.0, 96000.0, -1 }, { 96000.0, 48000.0, 96000.0, 0 },
                { 192000.0, 48000.0, 96000.0, 1 }, { 44100.0, 44100.0, 88200.0, -1 },
                { 88200.0, 0.0, 88200.0, 0 },       { 6000.0, 3000.0, 16000.0, -1 } };
    for (const Case& c : cases)
    {
        VectorGraphicFilter f;
        f.prepare(c.rate, c.reference);
        EXPECT_EQ(f.internalSampleRate(), c.internal) << c.rate;
        EXPECT_EQ(f.resampleModeValue(), c.mode) << c.rate;
        // In every mode the default design passes a low tone at its gain.
        f.set(GraphicFilterParameters {}, 0.5f, 0.5f, 0.0f);
        const double db = test::measureGainDb([&](float x) { return f.process(x); }, 200.0, c.rate);
        EXPECT_NEAR(db, 20.0 * std::log10(0.999649), 0.01) << c.rate;
    }
}

TEST(GraphicFilter, MorphEndsGiveExactlyTheFirstAndTheLastFrame)
{
    GraphicFilterParameters p = withNode(0, 2, 1, 0.3f, 0.8f);
    p.frames[3].nodes[2] = { true, 0.9f, 0.2f, 0 };
    p.frames[1].nodes[2] = { true, 0.5f, 0.5f, 4 };
    p.frames[2].nodes[2] = { true, 0.6f, 0.5f, 5 };

    auto design = [](GraphicFilterParameters q, float morph) {
        VectorGraphicFilter f;
        f.prepare(96000.0, 48000.0);
        q.morph = morph;
        f.set(q, 0.5f, 0.7f, 0.0f);
        return f.section(2);
    };
    GraphicFilterParameters first = p, last = p;
    for (int k = 1; k < 4; ++k)
        first.frames[static_cast<std::size_t>(k)] = p.frames[0];
    for (int k = 0; k < 3; ++k)
        last.frames[static_cast<std::size_t>(k)] = p.frames[3];
    EXPECT_TRUE(sameSection(design(p, 0.0f), design(first, 0.0f)));
    EXPECT_TRUE(sameSection(design(p, 1.0f), design(last, 1.0f)));
    EXPECT_EQ(design(p, 0.0f).lowMix, 1.0);  // "Low pass"
    EXPECT_EQ(design(p, 1.0f).lowMix, -1.0); // "High pass"
}

TEST(GraphicFilter, NodeInOneFrameFadesItsPresenceAndMix)
{
    GraphicFilterParameters p = withNode(0, 0, 1, 0.5f, 0.5f); // "Low pass" only in frame 1
    p.morph = 1.0f / 6.0f;                                     // halfway to frame 2
    VectorGraphicFilter f;
    f.prepare(96000.0, 48000.0);
    f.set(p, 0.5f, 0.5f, 0.0f);
    EXPECT_NEAR(f.section(0).presence, 0.5, 1.0e-6);
    EXPECT_FALSE(f.section(0).peakMode);
    EXPECT_NEAR(f.section(0).inputMix, 0.5, 1.0e-6);
    EXPECT_NEAR(f.section(0).lowMix, 0.5, 1.0e-6);

    // Kind 6 in both frames keeps the peak form, scaled by presence.
    GraphicFilterParameters q = withNode(0, 1, 6, 0.5f, 0.5f);
    q.morph = 1.0f / 6.0f;
    f.set(q, 0.5f, 0.5f, 0.0f);
    EXPECT_TRUE(f.section(1).peakMode);
    EXPECT_NEAR(f.section(1).presence, 0.5, 1.0e-6);
}

TEST(GraphicFilter, NodeFrequencyFollowsPositionAndOffset)
{
    VectorGraphicFilter f;
    f.prepare(96000.0, 48000.0);
    auto centre = [&](float nodePosition, float position, float offset) {
        f.set(withNode(0, 0, 6, nodePosition, 0.5f), position, 0.5f, offset);
        return std::atan(f.section(0).g) * 96000.0 / 3.14159265358979323846;
    };
    EXPECT_NEAR(centre(0.5f, 0.5f, 0.0f), 514.4608572090848, 1.0e-6);
    EXPECT_NEAR(centre(0.5f, 0.5f, 13.68f), 514.4608572090848 * std::pow(2500.0, 0.1), 1.0e-3);
    EXPECT_NEAR(centre(0.75f, 0.5f, 0.0f), 514.4608572090848 * std::pow(2500.0, 0.25), 1.0e-3);
    EXPECT_NEAR(centre(0.0f, 0.0f, -144.0f), 1.0, 1.0e-9);             // floor 1 Hz
    EXPECT_NEAR(centre(1.0f, 1.0f, 144.0f), 0.44 * 96000.0, 1.0e-6);   // ceiling 0.44 x internal rate
}

TEST(GraphicFilter, ResonantPeakCentreGainFollowsStrength)
{
    // Z = 2 x intensity x strength; the centre gain is peakGain / k: a broad
    // notch at 0, about flat (-0.35 dB) at 0.5623, a boost of about 38.95 dB
    // at 1.
    struct Case
    {
        float strength;
        double centreDb;
    } cases[] { { 0.0f, -200.0 }, { 0.5623f, -0.35 }, { 1.0f, 38.95 } };
    for (const Case& c : cases)
    {
        VectorGraphicFilter f;
        f.prepare(96000.0, 48000.0);
        f.set(withNode(0, 0, 6, 0.5f, c.strength), 0.5f, 0.5f, 0.0f);
        const double db = test::measureGainDb([&](float x) { return f.process(x); }, 514.4608572090848, 96000.0,
                                              0.01, 96000);
        if (c.centreDb < -100.0)
            EXPECT_LT(db, -40.0);
        else
            EXPECT_NEAR(db, c.centreDb + 20.0 * std::log10(0.999649), 0.1) << c.strength;
    }
}

TEST(GraphicFilter, RepeatedSetChangesNothingAndBlowUpSilencesOnce)
{
    VectorGraphicFilter f;
    f.prepare(96000.0, 48000.0);
    GraphicFilterParameters p = withNode(0, 0, 6, 0.4f, 1.0f);
    f.set(p, 0.5f, 1.0f, 0.0f);
    const GraphicFilterSection before = f.section(0);
    f.set(p, 0.5f, 1.0f, 0.0f);
    EXPECT_TRUE(sameSection(before, f.section(0)));
    f.set(p, std::numeric_limits<float>::quiet_NaN(), 1.0f, std::numeric_limits<float>::infinity());
    VectorGraphicFilter g;
    g.prepare(96000.0, 48000.0);
    g.set(p, 0.5f, 1.0f, 0.0f);
    EXPECT_TRUE(sameSection(f.section(0), g.section(0))); // NaN position 0.5, non-finite offset 0

    // A huge input drives the states past the guard: that sample is 0, the
    // states are clear, and the filter plays on.
    EXPECT_EQ(f.step(1.0e30), 0.0f);
    EXPECT_EQ(f.section(0).ic1eq, 0.0);
    EXPECT_TRUE(std::isfinite(f.step(0.5)));
}
