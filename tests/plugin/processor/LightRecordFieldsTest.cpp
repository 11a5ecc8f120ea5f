// Automated cutoffs, resonances and levels write only their fields into the
// kept parameter record. The record and the sound must be those of a full
// refill: a twin processor refills its record every block (a parameter outside
// the light set touched with its own value) and both must agree bit for bit.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/snapshot/LightRecordFields.h"
#include "plugin/processor/snapshot/ParameterSnapshot.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Also fixes how many samples sameSamples() compares, so each buffer given to it must hold at
// least this many per channel.
constexpr int blockSize = 128;

// One complete processor, prepared for stereo output at 48 kHz. The tests run two side by side,
// give them the same parameters and notes, and let them differ only in how their records are kept
// up to date.
struct Twin
{
    Twin()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, blockSize);
        processor.prepareToPlay(48000.0, blockSize);
    }

    // EXPECT_NE records a missing id but does not stop the test, and the pointer is used right
    // after it, so callers must pass ids that exist.
    juce::AudioProcessorParameter& parameter(const char* id)
    {
        auto* p = processor.getParameterState().getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    void set(const char* id, float normalised) { parameter(id).setValueNotifyingHost(normalised); }
    // A change of a parameter outside the light set that changes nothing.
    void touchOutsideTheLightSet()
    {
        // Writing back the present value still notifies the processor. That is enough to force a
        // refill while the sound settings stay as they were.
        auto& p = parameter("masterGain");
        p.setValueNotifyingHost(p.getValue());
    }
    // Renders one block from silence. The events are copied because processBlock() takes a MIDI
    // buffer it may change, while the caller's buffer is const.
    juce::AudioBuffer<float> block(const juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        juce::MidiBuffer events(midi);
        processor.processBlock(buffer, events);
        return buffer;
    }

    Tembra3AudioProcessor processor;
};

// Compares the voice part byte by byte, which is stricter than comparing fields: padding counts,
// and 0.0 differs from -0.0. firstDifference is written only when the result is false.
bool sameVoicePart(const tembra::SynthParameters& a, const tembra::SynthParameters& b, std::size_t& firstDifference)
{
    const auto* x = reinterpret_cast<const unsigned char*>(&a.voicePart());
    const auto* y = reinterpret_cast<const unsigned char*>(&b.voicePart());
    for (std::size_t i = 0; i < sizeof(tembra::SynthVoiceParameters); ++i)
        if (x[i] != y[i])
        {
            firstDifference = i;
            return false;
        }
    return true;
}

// Compares the bits of both channels instead of allowing a tolerance, because the light path has
// to give exactly the sound of a refill.
bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * blockSize) != 0)
            return false;
    return true;
}

// Values are normalised, from 0 to 1, and not in Hz or dB.
struct Setting
{
    const char* id;
    float normalised;
};

struct SoundCase
{
    const char* name;
    std::vector<Setting> sound;
};
} // namespace

TEST(LightRecordFields, AutomatedCutoffsResonancesAndLevelsGiveTheRecordAndSoundOfARefill)
{
    // The last case has an empty list because its settings are made by the loop below, which
    // recognises it by its name. Changing that text in one place only would turn it into a second
    // start-up sound.
    const std::vector<SoundCase> sounds {
        { "start-up sound", {} },
        { "four oscillators, filter 2 in series",
          { { "osc2Enabled", 1.0f }, { "osc3Enabled", 1.0f }, { "osc4Enabled", 1.0f }, { "filterRouting", 0.5f },
            { "filter2Model", 0.6f }, { "filter2CutoffHz", 0.4f } } },
        { "every parameter at 0.3", {} },
    };
    // Per block: the light parameters automated (several groups in one block,
    // the ends of their ranges, a block without any change).
    const std::vector<std::vector<Setting>> automation {
        { { "filterCutoffHz", 0.2f } },
        { { "filterCutoffHz", 0.25f }, { "oscillatorGain", 0.9f } },
        { { "filterResonance", 1.0f }, { "filter2CutoffHz", 0.0f }, { "filter2Resonance", 0.6f } },
        {},
        { { "osc2Gain", 0.0f }, { "osc3Gain", 1.0f }, { "osc4Gain", 0.5f } },
        { { "filterCutoffHz", 1.0f }, { "filterResonance", 0.0f }, { "oscillatorGain", 0.0f } },
        { { "filterCutoffHz", 0.3f }, { "oscillatorGain", 0.95f } },
    };

    for (const auto& sound : sounds)
    {
        SCOPED_TRACE(sound.name);
        // New processors for each sound, so no voice, counter or parameter carries over from the
        // case before.
        Twin light, refilled;
        for (auto* twin : { &light, &refilled })
        {
            // The blanket value is written before the case's own settings, so a case that had both
            // would keep its own values on top.
            if (std::string(sound.name) == "every parameter at 0.3")
                for (auto* p : twin->processor.getParameters())
                    p->setValueNotifyingHost(0.3f);
            for (const auto& s : sound.sound)
                twin->set(s.id, s.normalised);
        }
        // The four notes are never released, so voices are still held while the automation runs
        // and a wrong field can be heard in the comparison.
        juce::MidiBuffer notes;
        for (int note : { 48, 55, 60, 64 })
            notes.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        // This first block takes in the sound's settings on both sides. The counters are read only
        // afterwards, so that work is not charged to the automation.
        EXPECT_TRUE(sameSamples(light.block(notes), refilled.block(notes)));

        for (std::size_t b = 0; b < automation.size(); ++b)
        {
            SCOPED_TRACE("block " + std::to_string(b));
            for (auto* twin : { &light, &refilled })
                for (const auto& s : automation[b])
                    twin->set(s.id, s.normalised);
            // Only the reference twin is touched, and this is the one difference between the two:
            // it rebuilds its whole record while the other writes single fields.
            refilled.touchOutsideTheLightSet();
            // The counters are read for every block again, so each comparison covers just the
            // block rendered next.
            const auto refillsBefore = light.processor.getRecordRefills();
            const auto writesBefore = light.processor.getLightRecordWrites();
            const auto heard = light.block({});
            const auto reference = refilled.block({});
            EXPECT_EQ(light.processor.getRecordRefills(), refillsBefore) << "a light change refilled the record";
            // The count is per block, not per parameter. Block 1 changes a cutoff and a level and
            // still adds one write, while block 3 is empty and adds none.
            EXPECT_EQ(light.processor.getLightRecordWrites(), writesBefore + (automation[b].empty() ? 0u : 1u));
            std::size_t at = 0;
            // The records are compared as well as the sound, since a wrong field may have no
            // audible effect with the sound being played.
            EXPECT_TRUE(sameVoicePart(light.processor.getSnapshot(), refilled.processor.getSnapshot(), at))
                << "records differ at byte " << at;
            EXPECT_TRUE(sameSamples(heard, reference));
        }
    }
}

TEST(LightRecordFields, AChangeOutsideTheLightSetRefillsTheRecord)
{
    // The engine hears of a light write as such (its short path), and of a
    // refill as any record.
    Twin twin;
    // The first block brings the record up to date, so the counts below start from a settled
    // processor.
    twin.block({});
    const auto& engine = twin.processor.getEngine();
    // The first four ids are expected to refill the record and the last to be a light write, which
    // checks both outcomes on the same processor.
    for (const char* id : { "filterKeyTracking", "osc2Pan", "filterDriveDb", "masterGain", "filterCutoffHz" })
    {
        SCOPED_TRACE(id);
        const bool light = std::string(id) == "filterCutoffHz";
        const auto refills = twin.processor.getRecordRefills();
        const auto writes = twin.processor.getLightRecordWrites();
        const auto engineLight = engine.getLightRecordIntakes();
        twin.set(id, 0.7f);
        twin.block({});
        // Exactly one path may be taken. For osc2Pan refills rise by 1 and the two light counters
        // stay; for filterCutoffHz refills stay and both light counters rise by 1.
        EXPECT_EQ(twin.processor.getRecordRefills(), refills + (light ? 0u : 1u));
        EXPECT_EQ(twin.processor.getLightRecordWrites(), writes + (light ? 1u : 0u));
        EXPECT_EQ(engine.getLightRecordIntakes(), engineLight + (light ? 1u : 0u));
    }
}

TEST(LightRecordFields, AGroupWithAParameterReadTwiceStaysOutOfTheSet)
{
    Tembra3AudioProcessor processor;
    auto& state = processor.getParameterState();
    // A cache of the test's own, so the extra reader added below does not end up in the
    // processor's cache.
    RawParameterCache cache(state);
    tembra::snapshot::ParameterSnapshot fill;
    // Binding the snapshot comes first, because it registers the normal readers. The add() after
    // it then makes filterResonance a parameter with two.
    fill.bind(cache);
    (void) cache.add("filterResonance"); // a second reader of filter 1's resonance
    tembra::snapshot::LightRecordFields fields;
    // Bound after the second reader was added, so the groups are worked out from a cache that
    // already contains it.
    fields.bind(fill, cache, state);
    const auto index = [&](const char* id) { return state.getParameter(id)->getParameterIndex(); };
    using Group = tembra::snapshot::LightRecordFields::Group;
    // The cutoff has no extra reader itself, but it shares a group with the resonance and the
    // group is left out as a whole. Filter 2 and the oscillator levels keep their bits.
    EXPECT_EQ(fields.groupBit(index("filterCutoffHz")), 0u);
    EXPECT_EQ(fields.groupBit(index("filterResonance")), 0u);
    EXPECT_EQ(fields.groupBit(index("filter2CutoffHz")), tembra::snapshot::LightRecordFields::bitOf(Group::filter2));
    EXPECT_EQ(fields.groupBit(index("osc3Gain")), tembra::snapshot::LightRecordFields::bitOf(Group::oscillatorLevels));
    EXPECT_EQ(fields.groupBit(index("filterKeyTracking")), 0u);
    // An index of -1 is what JUCE gives a parameter that belongs to no processor. It has to yield
    // no bit instead of being used as a position.
    EXPECT_EQ(fields.groupBit(-1), 0u);
}
