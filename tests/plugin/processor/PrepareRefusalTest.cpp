// Sample rates the processor cannot serve: the prepare throws nothing,
// blocks are silent, the diagnostics log says so, and a later prepare at a
// served rate plays as usual. Served rates and odd block sizes play.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/PrepareLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

using tembra::services::diagnostics::Event;

namespace
{
// The starting values describe a run with no samples. `finite` and `allZero` are ANDed with each
// sample, so one bad sample turns them false for the rest of the run. A NaN clears both flags but
// leaves `peak` as it was, because `std::max` keeps its first argument when the comparison fails.
struct Heard
{
    float peak = 0.0f;
    bool finite = true;
    bool allZero = true;
};

// A note struck in the first of `count` blocks of 256 samples.
Heard playNote(Tembra3AudioProcessor& p, int count = 16)
{
    Heard heard;
    juce::AudioBuffer<float> buffer(2, 256);
    for (int b = 0; b < count; ++b)
    {
        juce::MidiBuffer midi;
        // Later blocks carry no events, so the note stays held until the all-notes-off after the
        // loop.
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        // The buffer goes in holding 0.25, not zeros. A processor that returned without writing
        // would be heard as 0.25 and fail `allZero`, so silence has to be written.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, 256);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float v = buffer.getSample(ch, i);
                heard.finite = heard.finite && std::isfinite(v);
                heard.allZero = heard.allZero && v == 0.0f;
                heard.peak = std::max(heard.peak, std::abs(v));
            }
    }
    // Releases the note so that the next call on the same processor does not stack on a held one.
    // The output of this extra block is not measured.
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    p.processBlock(buffer, off);
    return heard;
}

// NaN compares unequal to itself, so a plain `==` would reject a log record that carries the NaN
// rate correctly.
bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
} // namespace

TEST(PrepareRefusal, UnservedRatesAreSilentReportedAndRecoverable)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The last two entries lie 1 Hz outside the limits; the limits themselves are played in the
    // test below, so both are inclusive.
    const double unserved[] = { 1.05e9, 4.0e9, 0.0, std::numeric_limits<double>::quiet_NaN(), -48000.0, inf, -inf,
                                tembra::prepare::lowestServedSampleRate - 1.0, tembra::prepare::highestServedSampleRate + 1.0 };

    Tembra3AudioProcessor p;
    ASSERT_GE(p.addFxEffect(22, 0), 0); // 1,024 samples of latency while served
    // One processor goes through the whole list, refused and served in turn. From the second pass
    // on, a refusal follows a working prepare, so latency or a prepared flag left over from it
    // would show.
    for (double sr : unserved)
    {
        SCOPED_TRACE(sr);
        p.setPlayConfigDetails(0, 2, sr, 512);
        EXPECT_NO_THROW(p.prepareToPlay(sr, 512));
        EXPECT_TRUE(p.isPrepareRefused());
        EXPECT_FALSE(p.isPrepared());
        EXPECT_EQ(p.getLatencySamples(), 0);

        // The log's "prepared" record carries the host's values, so the
        // refused rate is on record.
        const auto records = p.getDiagnostics().recentRecords();
        ASSERT_GE(records.size(), 1u);
        const auto& last = records.back();
        EXPECT_EQ(last.event, Event::prepared);
        EXPECT_TRUE(sameValue(last.a, sr));
        EXPECT_EQ(last.b, 512.0);

        const auto silent = playNote(p);
        EXPECT_TRUE(silent.allZero) << "peak " << silent.peak;

        // The same instance must recover with nothing but a normal prepare, and the effect added
        // before the loop must report its latency again.
        p.setPlayConfigDetails(0, 2, 48000.0, 512);
        EXPECT_NO_THROW(p.prepareToPlay(48000.0, 512));
        EXPECT_FALSE(p.isPrepareRefused());
        EXPECT_TRUE(p.isPrepared());
        EXPECT_EQ(p.getLatencySamples(), 1024);
        EXPECT_EQ(p.getDiagnostics().recentRecords().back().event, Event::prepared);
        const auto played = playNote(p);
        EXPECT_TRUE(played.finite);
        EXPECT_GT(played.peak, 1.0e-3f);
    }
}

TEST(PrepareRefusal, ServedRatesAndAnyBlockSizePlay)
{
    struct Case { double rate; int block; };
    // Block sizes of 0, -1 and `INT_MAX` are taken as hints that must not stop the prepare.
    // `playNote` sends 256 samples whatever was announced, so the case with block 1 also receives
    // more than it was promised.
    const Case cases[] = {
        { tembra::prepare::lowestServedSampleRate, 512 }, { tembra::prepare::highestServedSampleRate, 512 },
        { 48000.0, 0 }, { 48000.0, -1 }, { 48000.0, INT_MAX }, { 96000.0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.block);
        Tembra3AudioProcessor p;
        p.setPlayConfigDetails(0, 2, c.rate, c.block);
        EXPECT_NO_THROW(p.prepareToPlay(c.rate, c.block));
        EXPECT_FALSE(p.isPrepareRefused());
        EXPECT_TRUE(p.isPrepared());
        // The count grows with the rate so that the note has time to rise. 16 blocks are 4,096
        // samples, which cover 50 ms up to 81,920 Hz; at 96,000 Hz the formula gives 18.
        const auto played = playNote(p, std::max(16, (int) (c.rate * 0.05 / 256.0))); // 50 ms
        EXPECT_TRUE(played.finite);
        EXPECT_GT(played.peak, 1.0e-3f);
        EXPECT_EQ(p.getDiagnostics().recentRecords().back().event, Event::prepared);
    }
}
