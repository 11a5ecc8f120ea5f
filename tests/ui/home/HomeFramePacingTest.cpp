// The HOME clock's pieces without a page: v-blank pacing, the colour organ of
// one scope and the followers.
#include "ui/home/HomeFramePacing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tembra::ui::home;

TEST(HomeFramePacer, PacesVBlanksToTheRateAndResynchronisesInsteadOfCatchingUp)
{
    HomeFramePacer pacer;
    constexpr int rate = 60;
    constexpr double p = 1.0 / rate;
    ASSERT_TRUE(pacer.frameDue(10.0, rate)) << "the first v-blank runs";
    EXPECT_DOUBLE_EQ(pacer.nextFrameTime, 10.0 + p);

    struct Case
    {
        const char* what;
        double offsetPeriods; // v-blank time relative to the due time, in periods
        bool runs;
    };
    const Case cases[] = { { "half a period early", -0.5, false },
                           { "4 % early", -0.04, false },
                           { "2 % early", -0.02, true },
                           { "on time", 0.0, true },
                           { "a fifth of a period late", 0.2, true } };
    for (const auto& c : cases)
    {
        HomeFramePacer fresh;
        fresh.nextFrameTime = 20.0;
        EXPECT_EQ(fresh.frameDue(20.0 + c.offsetPeriods * p, rate), c.runs) << c.what;
        if (c.runs)
        {
            EXPECT_NEAR(fresh.nextFrameTime, 20.0 + p, 1e-12) << c.what << ": the schedule keeps its phase";
        }
    }

    // More than a quarter period behind: the next frame is one period from now.
    HomeFramePacer behind;
    behind.nextFrameTime = 20.0;
    ASSERT_TRUE(behind.frameDue(20.0 + 1.5 * p, rate));
    EXPECT_NEAR(behind.nextFrameTime, 20.0 + 2.5 * p, 1e-12);

    // 0.3 s late: resynchronised to now, then no burst of catch-up frames.
    HomeFramePacer late;
    late.nextFrameTime = 20.0;
    ASSERT_TRUE(late.frameDue(20.3, rate));
    EXPECT_NEAR(late.nextFrameTime, 20.3 + p, 1e-12);
    EXPECT_FALSE(late.frameDue(20.3 + 0.5 * p, rate));
    // 0.3 s early resynchronises too (a display clock that jumped back).
    HomeFramePacer early;
    early.nextFrameTime = 20.0;
    EXPECT_TRUE(early.frameDue(19.7, rate));
    EXPECT_NEAR(early.nextFrameTime, 19.7 + p, 1e-12);
}

// Painting slower than half a period: each frame waits after the last
// paint as long as it took (at most 0.25 s), so the message thread keeps at
// least half its time; fast paints change nothing.
TEST(HomeFramePacer, AFrameWaitsAfterASlowPaintAsLongAsItTook)
{
    constexpr int rate = 60;
    constexpr double p = 1.0 / rate;
    struct Case
    {
        const char* what;
        double paint;    // seconds the last frame's painting took
        double vblankAt; // seconds after that painting ended
        bool runs;
    };
    const Case cases[] = { { "a fast paint, next v-blank on time", 0.2 * p, 0.8 * p, true },
                           { "a 0.1 s paint, v-blank right after", 0.1, 0.001, false },
                           { "a 0.1 s paint, v-blank 0.09 s after", 0.1, 0.09, false },
                           { "a 0.1 s paint, v-blank 0.101 s after", 0.1, 0.101, true },
                           { "a 2 s paint waits 0.25 s at most", 2.0, 0.26, true },
                           { "a 2 s paint, v-blank 0.2 s after", 2.0, 0.2, false } };
    for (const auto& c : cases)
    {
        HomeFramePacer pacer;
        ASSERT_TRUE(pacer.frameDue(10.0, rate));
        pacer.framePainted(10.0, 10.0 + c.paint);
        EXPECT_EQ(pacer.frameDue(10.0 + c.paint + c.vblankAt, rate), c.runs) << c.what;
    }

    // A clock that went back before the last paint (a display clock reset) is not held up.
    HomeFramePacer reset;
    reset.framePainted(50.0, 51.0);
    EXPECT_TRUE(reset.frameDue(5.0, rate));

    // Slow paints that are not a frame's own (a child's region, one after
    // another) hold nothing back: the frame after a 0.1 s frame paint runs
    // 0.1 s after it, however many paints came since.
    HomeFramePacer busy;
    ASSERT_TRUE(busy.frameDue(10.0, rate));
    busy.framePainted(10.0, 10.1);
    double t = 10.1;
    for (int k = 0; k < 5; ++k, t += 0.1)
        busy.framePainted(t, t + 0.1);
    EXPECT_TRUE(busy.frameDue(t + 0.001, rate)) << "a v-blank right after the sixth slow paint";
    busy.framePainted(t + 0.002, t + 0.2); // this frame's own paint holds the next one
    EXPECT_FALSE(busy.frameDue(t + 0.21, rate));
}

// A v-blank the pacer is sure about returns without the rate: at every rate
// from the lowest up the full decision agrees and changes nothing.
TEST(HomeFramePacer, AVBlankSurelyNotDueIsNotDueAtAnyRateAndChangesNothing)
{
    constexpr int lowest = 8;
    HomeFramePacer running;
    ASSERT_TRUE(running.frameDue(10.0, 60));
    running.framePainted(10.0, 10.002);
    HomeFramePacer slow; // its last frame's paint took 0.1 s
    ASSERT_TRUE(slow.frameDue(10.0, 60));
    slow.framePainted(10.0, 10.1);
    const HomeFramePacer states[] = { HomeFramePacer {}, running, slow };
    int sure = 0;
    for (const auto& state : states)
        for (double offset = -0.4; offset <= 0.4; offset += 0.0005)
        {
            const double t = 10.0 + offset;
            if (!state.surelyNotDue(t, lowest))
                continue;
            ++sure;
            for (const int rate : { 8, 15, 30, 60, 100, 144, 240 })
            {
                auto copy = state;
                EXPECT_FALSE(copy.frameDue(t, rate)) << "t " << t << ", " << rate << " Hz";
                EXPECT_EQ(copy.nextFrameTime, state.nextFrameTime);
                EXPECT_EQ(copy.framePaintPending, state.framePaintPending);
            }
        }
    EXPECT_GT(sure, 100);

    // 100 Hz v-blanks before a 60 Hz frame: 6.7 ms early is sure, 3.3 ms is
    // within the tolerance of an 8 Hz rate and takes the full decision.
    EXPECT_TRUE(running.surelyNotDue(10.010, lowest));
    EXPECT_FALSE(running.surelyNotDue(10.0134, lowest));
    EXPECT_FALSE(HomeFramePacer {}.surelyNotDue(10.0, lowest)) << "the first v-blank";
}

TEST(HomeColourOrgan, SplitsTheScopeIntoLowMidAndHighBands)
{
    constexpr double sampleRate = 48000.0;
    EXPECT_DOUBLE_EQ(scopeRate(sampleRate), 12000.0);
    EXPECT_DOUBLE_EQ(scopeRate(44100.0), 44100.0 / 3.0);
    EXPECT_DOUBLE_EQ(scopeRate(8000.0), 12000.0) << "rates below 12 kHz count as 12 kHz";

    const auto sine = [](double hz) {
        std::array<float, tembra::VisualTelemetry::scopeSize> scope {};
        for (size_t i = 0; i < scope.size(); ++i)
            scope[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / 12000.0));
        return scope;
    };
    const auto low = analyseScope(sine(90.0), sampleRate);
    const auto high = analyseScope(sine(4500.0), sampleRate);
    EXPECT_GT(low.bands[0], low.bands[2]);
    EXPECT_GT(high.bands[2], high.bands[0]);
    EXPECT_GT(high.texture[1], low.texture[1]) << "brightness";
    EXPECT_GT(high.texture[0], low.texture[0]) << "roughness";
    for (const auto& r : { low, high })
        for (const float v : { r.bands[0], r.bands[1], r.bands[2], r.texture[0], r.texture[1] })
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f);

    const auto silent = analyseScope({}, sampleRate);
    for (const float band : silent.bands)
        EXPECT_EQ(band, 0.0f) << "no energy: -6 dB scaled and clamped to 0";
}

TEST(HomeAnimation, FollowsLiveTelemetryAndStaysAtZeroWithVisualsOff)
{
    tembra::VisualTelemetry frame {};
    frame.activeVoiceCount = 1;
    frame.velocity = 0.8f;
    frame.envelopes[0].level = 1.0f;
    frame.outputPeak = 0.4f;
    frame.sequence = 12;
    for (size_t i = 0; i < frame.scope.size(); ++i)
        frame.scope[i] = 0.4f * static_cast<float>(std::sin(0.3 * static_cast<double>(i)));

    AnimationInputs in;
    in.live = true;
    in.telemetry = &frame;
    in.dt = 1.0f / 60.0f;
    HomeAnimation on;
    for (int tick = 0; tick < 30; ++tick)
        advanceAnimation(on, in);
    EXPECT_NEAR(on.outputEnergy, 0.8f, 0.01f);
    EXPECT_GT(on.visualDrive, 0.5f);
    EXPECT_GT(on.organLevels[1], 0.0f);
    EXPECT_GE(on.organPeaks[1], on.organLevels[1]);
    EXPECT_EQ(on.historySequence, 12);
    EXPECT_EQ(on.scopeHistoryIndex, 1) << "one distinct scope, stored once";
    EXPECT_EQ(on.scopeHistory[0], frame.scope);

    in.quality = 0;
    HomeAnimation off = on;
    advanceAnimation(off, in);
    EXPECT_EQ(off.outputEnergy, 0.0f);
    EXPECT_EQ(off.visualDrive, 0.0f);
    EXPECT_EQ(off.visualPulse, 0.0f);
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ(off.organLevels[b], 0.0f);
        EXPECT_EQ(off.organPeaks[b], 0.0f);
    }
}
