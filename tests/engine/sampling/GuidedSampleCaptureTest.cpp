// Guided sample capture: the frame counts of its timings, the quiet wait,
// pre-roll order, the quiet tail, and the loop search (a steady tone loops at
// the first check; short notes, faint windows and a stepped seam take none).
#include "engine/sampling/GuidedSampleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using tembra::sampling::Frame;
using tembra::sampling::GuidedSampleCapture;
using Event = GuidedSampleCapture::Event;
using State = GuidedSampleCapture::State;

namespace
{
constexpr double rate = 48000.0;
constexpr int c3 = 48;
constexpr float defaultThreshold = 0.0079f; // -42 dB

double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A steady stereo tone of the note; frame index n counted from its start.
Frame tone(int note, long n, float amplitude)
{
    const double phase = 2.0 * std::numbers::pi * noteHz(note) * static_cast<double>(n) / rate;
    const auto s = static_cast<float>(amplitude * std::sin(phase));
    return { s, 0.8f * s };
}

struct Pushed
{
    Event event = Event::None;
    long frames = 0; // frames pushed up to and including the event
};

// Pushes the tone until an event other than None (or the limit).
Pushed pushToneUntilEvent(GuidedSampleCapture& capture, int note, float amplitude, long limit, long from = 0)
{
    for (long n = 0; n < limit; ++n)
    {
        const Event e = capture.push(tone(note, from + n, amplitude));
        if (e != Event::None)
            return { e, n + 1 };
    }
    return { Event::None, limit };
}

// Plays `frames` of the note, then silence until the take completes; true
// when it completed by its quiet tail without a loop.
bool shortNoteEndsWithoutLoop(GuidedSampleCapture& capture, int note, long frames)
{
    for (long n = 0; n < frames; ++n)
        if (capture.push(tone(note, n, 0.5f)) != Event::None)
            return false;
    Event e = Event::None;
    for (int n = 0; n < 20000 && e == Event::None; ++n)
        e = capture.push({});
    return e == Event::TakeComplete && capture.take.loopStart == 0 && capture.take.loopEnd == 0;
}
} // namespace

TEST(GuidedSampleCapture, FreshCaptureHoldsItsDefaults)
{
    const GuidedSampleCapture capture;
    EXPECT_EQ(capture.state, State::WaitingForQuiet);
    EXPECT_EQ(capture.sampleRate, 48000.0);
    EXPECT_EQ(capture.frequency, 440.0);
    EXPECT_EQ(capture.threshold, 0.008f);
    EXPECT_TRUE(capture.findLoops);
    EXPECT_EQ(capture.quietFramesNeeded, 0);
    EXPECT_EQ(capture.maxFrames, 0);
}

TEST(GuidedSampleCapture, TimingsAt48kHzInFrames)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, defaultThreshold, true, 8.0, false);
    EXPECT_EQ(capture.quietFramesNeeded, 13440);
    EXPECT_EQ(capture.preRollSize(), 864);
    EXPECT_EQ(capture.nextLoopCheck, 40800);
    EXPECT_EQ(capture.maxFrames, 384000);
    EXPECT_EQ(GuidedSampleCapture::loopWindowFrames(rate), 3072);
    EXPECT_EQ(GuidedSampleCapture::loopRadiusFrames(rate), 576);
    EXPECT_NEAR(capture.frequency, 130.8128, 1.0e-3);

    // The quiet wait: Listening on the 13,440th quiet frame, not before.
    for (int n = 1; n < 13440; ++n)
        ASSERT_EQ(capture.push({}), Event::None);
    EXPECT_EQ(capture.state, State::WaitingForQuiet);
    capture.push({});
    EXPECT_EQ(capture.state, State::Listening);
}

TEST(GuidedSampleCapture, QuietTailKeepsATenthOfASecondAndChecksAgainEvery10560Frames)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, defaultThreshold, true, 8.0, true);
    // A noisy-pitched tone (two detuned partials) never matches itself, so it
    // runs through several loop checks and then stops on its quiet tail.
    long n = 0;
    for (; n < 60000; ++n)
    {
        const double t = static_cast<double>(n) / rate;
        const auto s = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 131.0 * t)
                                          + 0.3 * std::sin(2.0 * std::numbers::pi * 197.3 * t * (1.0 + 0.2 * t)));
        ASSERT_EQ(capture.push({ s, s }), Event::None) << n;
    }
    EXPECT_EQ(capture.nextLoopCheck, 40800 + 2 * 10560);
    const long recorded = static_cast<long>(capture.take.frames.size());
    long silent = 0;
    Event e = Event::None;
    while (e == Event::None && silent < 20000)
    {
        e = capture.push({});
        ++silent;
    }
    ASSERT_EQ(e, Event::TakeComplete);
    EXPECT_EQ(silent, 13440);
    EXPECT_EQ(static_cast<long>(capture.take.frames.size()), recorded + silent - 13440 + 4800);
    EXPECT_FALSE(capture.take.hasLoop());
    EXPECT_EQ(capture.state, State::Finished);

    // Released: QuietAfterTake after another 0.28 s of quiet, and on every quiet frame after.
    for (int q = 1; q < 13440; ++q)
        ASSERT_EQ(capture.push({}), Event::None);
    EXPECT_EQ(capture.push({}), Event::QuietAfterTake);
    EXPECT_EQ(capture.push({}), Event::QuietAfterTake);
}

TEST(GuidedSampleCapture, TakeBeginsWithThePreRollOldestFirst)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, 0.5f, false, 1.0, true);
    // 1,000 quiet frames numbered by their left sample: the ring keeps the newest 864.
    for (int n = 0; n < 1000; ++n)
        capture.push({ static_cast<float>(n) * 1.0e-6f, 0.0f });
    capture.push({ 0.9f, 0.9f });
    ASSERT_EQ(capture.state, State::Recording);
    ASSERT_EQ(capture.take.frames.size(), 865u);
    EXPECT_FLOAT_EQ(capture.take.frames.front().left, 136.0f * 1.0e-6f);
    EXPECT_FLOAT_EQ(capture.take.frames[863].left, 999.0f * 1.0e-6f);
    EXPECT_FLOAT_EQ(capture.take.frames.back().left, 0.9f);
}

TEST(GuidedSampleCapture, SteadyC3LoopsAtTheFirstCheck)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, defaultThreshold, true, 8.0, true);
    const Pushed pushed = pushToneUntilEvent(capture, c3, 0.5f, 200000);
    ASSERT_EQ(pushed.event, Event::TakeComplete);
    const auto& take = capture.take;
    ASSERT_TRUE(take.hasLoop());
    // The tone's first frame is silent and waits in the pre-roll: the take holds every pushed frame.
    EXPECT_EQ(pushed.frames, 40800);
    EXPECT_EQ(take.loopEnd, 40799);
    EXPECT_EQ(static_cast<long>(take.frames.size()), take.loopEnd);
    // A whole number of periods close to 0.35 s (46 periods of C3 = 16,879 frames, +-12 ms).
    EXPECT_NEAR(take.loopEnd - take.loopStart, 16879, 576);
    // Seamless: the loop's first frame continues its last.
    const Frame next = tone(c3, take.loopStart, 0.5f);
    const Frame wrapped = tone(c3, take.loopEnd, 0.5f);
    EXPECT_NEAR(next.left, wrapped.left, 0.025f);
    EXPECT_EQ(capture.state, State::Finished);
}

TEST(GuidedSampleCapture, NoteReleasedBefore085SecondsHasNoLoop)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, defaultThreshold, true, 8.0, true);
    EXPECT_TRUE(shortNoteEndsWithoutLoop(capture, c3, 38000));
}

TEST(GuidedSampleCapture, TakeAfterALoopedTakeReportsNoLoopOfItsOwn)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, defaultThreshold, true, 8.0, true);
    ASSERT_EQ(pushToneUntilEvent(capture, c3, 0.5f, 200000).event, Event::TakeComplete);
    ASSERT_TRUE(capture.take.hasLoop());
    auto moved = std::move(capture.take);
    EXPECT_EQ(moved.loopEnd, static_cast<int>(moved.frames.size()));

    capture.arm(rate, 60, defaultThreshold, true, 8.0, true);
    EXPECT_TRUE(capture.take.frames.empty());
    EXPECT_FALSE(capture.take.hasLoop());
    EXPECT_TRUE(shortNoteEndsWithoutLoop(capture, 60, 20000));
}

TEST(GuidedSampleCapture, FaintWindowsNeverLoopAndTheTakeStopsAtItsLimit)
{
    // A perfectly periodic tone whose windows hold too little energy scores 1.0.
    GuidedSampleCapture capture;
    capture.arm(rate, c3, 0.008f, true, 2.0, true);
    const Pushed pushed = pushToneUntilEvent(capture, c3, 0.012f, 400000);
    ASSERT_EQ(pushed.event, Event::TakeComplete);
    EXPECT_FALSE(capture.take.hasLoop());
    EXPECT_EQ(static_cast<int>(capture.take.frames.size()), 96000);
}

TEST(GuidedSampleCapture, SteppedSeamTakesNoLoopAndRecordingGoesOn)
{
    GuidedSampleCapture capture;
    capture.arm(rate, c3, defaultThreshold, true, 8.0, true);
    for (long n = 0; n < 40799; ++n)
        ASSERT_EQ(capture.push(tone(c3, n, 0.5f)), Event::None);
    // The frame after the loop end jumps by 0.1 on the right channel only: the
    // windows (which stop before it) still match closely, the seam does not.
    Frame stepped = tone(c3, 40799, 0.5f);
    stepped.right += 0.1f;
    EXPECT_EQ(capture.push(stepped), Event::None);
    EXPECT_EQ(capture.state, State::Recording);
    EXPECT_FALSE(capture.take.hasLoop());
    EXPECT_EQ(capture.take.frames.size(), 40800u);

    // The next check, 10,560 frames on, finds the loop.
    const Pushed pushed = pushToneUntilEvent(capture, c3, 0.5f, 20000, 40800);
    ASSERT_EQ(pushed.event, Event::TakeComplete);
    EXPECT_EQ(pushed.frames, 10560);
    EXPECT_TRUE(capture.take.hasLoop());
}
