// A note that arrives in the same block as a parameter change plays with the
// new value from its first sample, exactly as if the change had come a block
// earlier.
#include "tests/plugin/processor/SelectionFixture.h"

#include <vector>

namespace
{
struct NoteStartParameters : selection::SharedProcessor
{
    // Renders `count` blocks and returns the left channel.
    std::vector<float> take(int count, juce::MidiBuffer* first)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < count; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && first != nullptr)
                midi = *first;
            processor().processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return out;
    }

    static juce::MidiBuffer chord(bool on)
    {
        juce::MidiBuffer midi;
        if (on)
        {
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 0);
        }
        else
            midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        return midi;
    }

    // A chord played at `before` and left to end, then the parameter set to
    // `after` and, in the same block, the chord again: its first blocks.
    std::vector<float> chordAfterChange(const juce::String& id, float before, float after)
    {
        set(id, before);
        processor().requestPanic();
        blocks(2);
        auto on = chord(true);
        auto off = chord(false);
        take(4, &on);
        take(100, &off); // the release (250 ms) ends
        set(id, after);
        auto out = take(6, &on);
        take(1, &off);
        processor().requestPanic();
        blocks(2);
        return out;
    }
};

struct ChangeCase
{
    const char* id;
    float from;
    float to;
};

class NoteStartParameterChange : public NoteStartParameters, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(NoteStartParameterChange, NoteInTheChangingBlockPlaysTheNewValueFromItsFirstSample)
{
    const ChangeCase c = GetParam();
    const auto early = chordAfterChange(c.id, c.to, c.to);
    const auto same = chordAfterChange(c.id, c.from, c.to);
    ASSERT_EQ(early.size(), same.size());
    double energy = 0.0, difference = 0.0;
    for (size_t i = 0; i < early.size(); ++i)
    {
        energy += (double) early[i] * early[i];
        difference += ((double) early[i] - same[i]) * ((double) early[i] - same[i]);
    }
    ASSERT_GT(energy, 1.0e-6) << c.id;
    EXPECT_LT(difference, energy * 1.0e-6) << c.id << ": the note started with the old value";
}

INSTANTIATE_TEST_SUITE_P(Parameters, NoteStartParameterChange,
                         ::testing::Values(ChangeCase { "oscillatorGain", -30.0f, -3.0f },
                                           ChangeCase { "pan", -100.0f, 100.0f },
                                           ChangeCase { "coarseSemitones", 0.0f, 7.0f },
                                           ChangeCase { "attackMs", 200.0f, 1.0f },
                                           ChangeCase { "wavetablePosition", 0.0f, 80.0f }));
} // namespace
