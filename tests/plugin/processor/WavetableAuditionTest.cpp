// The wavetable browser's previews after the engine: the newest of three
// published slots plays, a new request fades the running one out over 5 ms,
// a stop before the next block silences it, and live input stops it at once.
#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/WavetableBank.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Makes a one-second sine at middle C with the given peak level. Its root is key 60, so previewing
// that key needs no transposition, and one region covers all 48000 frames with a loop from 4800 to
// the end.
std::shared_ptr<const tembra::WavetableBank> instrumentBank(float level)
{
    tembra::SamplePlaybackData data;
    data.sampleMode = 4;
    data.sampleRate = 48000.0;
    data.left.assign(48000, 0.0f);
    for (size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = level * (float) std::sin(2.0 * 3.14159265358979 * 261.6255653005986 * (double) i / 48000.0);
    data.right = data.left;
    tembra::SampleRegion region;
    region.first = 0;
    region.end = 48000;
    region.loopStart = 4800;
    region.loopEnd = 48000;
    region.rate = 48000.0;
    region.root = 60;
    data.regions.push_back(region);
    return tembra::WavetableBank::fromSample(std::move(data), "test instrument");
}

// Prepares a processor with no inputs, two outputs and 512-sample blocks. Tests count in samples,
// and render() joins its blocks, so an index in its result is the time since that call began.
struct PreviewFixture : ::testing::Test
{
    explicit PreviewFixture(double rate = 48000.0)
    {
        processor.setPlayConfigDetails(0, 2, rate, 512);
        processor.prepareToPlay(rate, 512);
    }
    // Renders blocks and returns the left channel.
    std::vector<float> render(int blocks, juce::MidiBuffer* midi = nullptr)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            juce::MidiBuffer none;
            // MIDI goes into the first block only; later blocks get a fresh empty buffer, so no
            // event is played twice.
            processor.processBlock(buffer, midi != nullptr && b == 0 ? *midi : none);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
        }
        return out;
    }
    // Searches backwards for the last sample above 1e-6 (-120 dB). A result of -1 means the whole
    // stretch is silent.
    static int lastAudible(const std::vector<float>& x)
    {
        for (int i = (int) x.size() - 1; i >= 0; --i)
            if (std::abs(x[(size_t) i]) > 1.0e-6f)
                return i;
        return -1;
    }

    Tembra3AudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
};

// GoogleTest builds fixtures without arguments, so another sample rate needs its own type.
struct PreviewAt96k : PreviewFixture
{
    PreviewAt96k() : PreviewFixture(96000.0) {}
};
} // namespace

TEST_F(PreviewFixture, AWavetablePlaysOnceAndAStopBeforeTheNextBlockSilencesIt)
{
    const auto bank = processor.getOscillatorWavetableBank(0);
    ASSERT_NE(bank, nullptr);
    render(1);
    processor.auditionWavetable(bank, false);
    // Sized before the guard starts. The loop below repeats render() by hand because that function
    // grows a vector, which would count as an allocation.
    std::vector<float> out(200 * 512);
    {
        tembra::test::AllocationGuard guard;
        for (int b = 0; b < 200; ++b)
        {
            buffer.clear();
            juce::MidiBuffer none;
            processor.processBlock(buffer, none);
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + 512, out.begin() + b * 512);
        }
        EXPECT_EQ(guard.allocations(), 0u);
    }

    const int end = lastAudible(out);
    // 1.8 s × 48000 = 86400 samples, while 200 blocks give 102400, so the preview has room to end
    // by itself. The lower bound catches one that stops early.
    EXPECT_GT(end, 80000);
    EXPECT_LE(end, 86400) << "1.8 s at 48 kHz";
    for (float v : out)
        ASSERT_LE(std::abs(v), 0.125f + 1.0e-6f);

    // No block runs between the request and the stop, so the pending request must be dropped as
    // well, not just a preview that already sounds.
    processor.auditionWavetable(bank, false);
    processor.stopWavetableAudition();
    EXPECT_EQ(lastAudible(render(20)), -1);
}

TEST_F(PreviewAt96k, TheSlotPlaysAtHalfFrameSteps)
{
    processor.auditionWavetable(processor.getOscillatorWavetableBank(0), true);
    const int end = lastAudible(render(400));
    // 1.8 s × 96000 = 172800 samples, within the 204800 rendered. At full frame steps the preview
    // would be over by 86400 and fail this bound.
    EXPECT_GT(end, 160000);
    EXPECT_LE(end, 172800) << "still 1.8 s long";
}

TEST_F(PreviewFixture, ANewRequestFadesTheOldOneOutOver5Ms)
{
    const auto bank = processor.getOscillatorWavetableBank(0);
    processor.auditionWavetable(bank, true);
    render(20);
    processor.auditionWavetable(bank, true);
    const auto out = render(4);
    // The old preview fades over 240 samples; the new one starts from its first frame (silent fade-in).
    float largest = 0.0f;
    // 5 ms × 48 samples per ms = 240, so the old preview is gone from here on and the new one is
    // still near the start of its fade-in. Sound after sample 1000 then has to come from the new
    // one.
    for (int i = 240; i < 300; ++i)
        largest = std::max(largest, std::abs(out[(size_t) i]));
    EXPECT_LT(largest, 0.01f);
    EXPECT_GT(lastAudible(out), 1000);
}

TEST_F(PreviewFixture, SwitchedOffOnlyForcedAuditionsPlay)
{
    // The second argument forces the audition: false is ignored while previews are off, true plays
    // regardless.
    processor.setWavetableAuditionEnabled(false);
    EXPECT_FALSE(processor.isWavetableAuditionEnabled());
    processor.auditionWavetable(processor.getOscillatorWavetableBank(0), false);
    EXPECT_EQ(lastAudible(render(10)), -1);
    processor.auditionWavetable(processor.getOscillatorWavetableBank(0), true);
    EXPECT_GT(lastAudible(render(10)), 0);
}

TEST_F(PreviewFixture, AKeyPreviewFadesOut120MsAfterItsRelease)
{
    const auto bank = instrumentBank(0.5f);
    ASSERT_NE(bank, nullptr);
    processor.getKeyboardState().noteOn(1, 60, 1.0f);
    EXPECT_FALSE(processor.startInstrumentKeyPreview(bank, 60, 100)) << "a key is down";
    // Lift the key without a note reaching the engine: an engine tail (whose
    // length follows the real-time voice budget) must not count as the preview's.
    processor.getKeyboardState().reset();
    render(1);
    ASSERT_TRUE(processor.startInstrumentKeyPreview(bank, 60, 100));
    // Proves the preview sounds before its release, so the silence checked later means something.
    EXPECT_GT(lastAudible(render(10)), 0);
    processor.releaseInstrumentKeyPreview();
    const auto out = render(30);
    const int end = lastAudible(out);
    EXPECT_GT(end, 0);
    // 120 ms × 48 = 5760 samples, plus one for rounding. The 30 blocks reach 15360, well past the
    // end of the fade.
    EXPECT_LE(end, 5760 + 1) << "silent 120 ms after the release";
}

TEST_F(PreviewFixture, LiveInputStopsAPreviewAtOnce)
{
    processor.auditionWavetable(processor.getOscillatorWavetableBank(0), true);
    ASSERT_GT(lastAudible(render(10)), 0);
    juce::MidiBuffer pedal;
    // The pedal event sits at sample 300, yet the samples before it must be silent too, so the
    // stop applies from the start of the block that holds the input.
    pedal.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 300);
    EXPECT_EQ(lastAudible(render(1, &pedal)), -1) << "no fade: the whole block is silent";
    EXPECT_EQ(lastAudible(render(10)), -1);
}

// A full-scale sine must come out at 0.35 or less, while the lower bound of 0.05 keeps a silent
// preview from passing.
TEST_F(PreviewFixture, RegionAndNotePreviewsAreLevelled)
{
    const auto bank = instrumentBank(1.0f);
    ASSERT_NE(bank, nullptr);
    processor.auditionInstrumentRegion(*bank->sample(), 0);
    auto out = render(200);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 0.35f + 1.0e-4f);
    processor.auditionInstrumentRegion(*bank->sample(), 3); // no such region: nothing
    EXPECT_EQ(lastAudible(render(5)), -1);
}
