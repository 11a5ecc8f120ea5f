// Sample sequences: round robin shared by every voice, key and velocity
// matching, key choice by pitch, choke-group counters, the 16-entry limits,
// the top groups (1024 and 128) staying inside their tables, a new instrument
// restarting the counters, and a voice's note start taking its selection.
#include "engine/voice/SampleSequenceState.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tembra
{
namespace
{
// The region spans the 64 samples that instrument() puts in each channel, and covers every key
// unless a range is given. Velocity limits, chokeGroup and offBy keep the record's own defaults,
// so a test that needs them sets them on the returned copy. The choke tests pass group 0 and
// length 1 for a region outside any round robin.
SampleRegion region(int group, int length, int position, int lowKey = 0, int highKey = 127)
{
    SampleRegion r;
    r.first = 0;
    r.end = 64;
    r.lowKey = lowKey;
    r.highKey = highKey;
    r.sequenceGroup = group;
    r.sequenceLength = length;
    r.sequencePosition = position;
    return r;
}

SamplePlaybackData instrument(std::vector<SampleRegion> regions)
{
    SamplePlaybackData d;
    d.sampleMode = 4;
    d.selectRegionByMidiNote = true;
    d.left.assign(64, 0.1f);
    d.right.assign(64, 0.1f);
    // The flags are gathered before `regions` is moved into the record, since a moved-from vector
    // can no longer be relied on to hold them. One region is enough to raise a flag; a sequence of
    // length 1, as in region(0, 1, 1), does not count.
    for (const auto& r : regions)
    {
        d.hasSequences = d.hasSequences || r.sequenceLength > 1;
        d.hasChokeGroups = d.hasChokeGroups || r.chokeGroup != 0 || r.offBy != 0;
    }
    d.regions = std::move(regions);
    return d;
}

std::vector<int> positions(SampleSequenceState& state, const SamplePlaybackData& data, int notes, int note = 60)
{
    std::vector<int> out;
    for (int i = 0; i < notes; ++i)
    {
        const auto s = state.next(data, note, 0.8f, 261.63);
        // Only the first entry is read, so this helper suits instruments with one sequence group
        // per note. Positions count from 1, which leaves 0 free to mean that the note chose no
        // sequence.
        out.push_back(s.sequenceCount > 0 ? s.sequencePositions[0] : 0);
    }
    return out;
}

struct RoundRobinCase
{
    int group;
    int length;
    // Its size also sets how many notes are played; each list runs past its length, so the return
    // to position 1 is covered.
    std::vector<int> expected;
};

TEST(SampleSequence, SuccessiveNotesWalkThroughThePositions)
{
    const std::vector<RoundRobinCase> cases = {
        { 1, 3, { 1, 2, 3, 1, 2 } },
        { 7, 2, { 1, 2, 1, 2 } },
        { 1024, 4, { 1, 2, 3, 4, 1 } }, // the top group stays inside its table
    };
    for (const auto& c : cases)
    {
        std::vector<SampleRegion> regions;
        for (int p = 1; p <= c.length; ++p)
            regions.push_back(region(c.group, c.length, p));
        const auto data = instrument(regions);
        auto state = std::make_unique<SampleSequenceState>();
        SCOPED_TRACE(c.group);
        EXPECT_EQ(positions(*state, data, static_cast<int>(c.expected.size())), c.expected);
        // The counter counts notes and is not wrapped to the length: five notes on a group of 3
        // leave 5, while the last position returned is 2. Group g sits at index g - 1, so group
        // 1024 uses index 1023.
        EXPECT_EQ(state->sequenceCounters[static_cast<std::size_t>(c.group - 1)], c.expected.size());
    }
}

TEST(SampleSequence, NoteOutsideEveryRangeLeavesTheCountersAlone)
{
    const auto data = instrument({ region(3, 3, 1, 48, 72), region(3, 3, 2, 48, 72), region(3, 3, 3, 48, 72) });
    auto state = std::make_unique<SampleSequenceState>();
    EXPECT_EQ(positions(*state, data, 2, 30), (std::vector<int> { 0, 0 }));
    EXPECT_EQ(state->sequenceCounters[2], 0u);
    // Both notes at key 30 lie below 48. Had they advanced the counter, this pair would begin at
    // position 3 instead of 1.
    EXPECT_EQ(positions(*state, data, 2, 60), (std::vector<int> { 1, 2 }));
}

TEST(SampleSequence, GroupsOutsideTheirRangeAreIgnored)
{
    auto data = instrument({ region(1, 2, 1), region(1, 2, 2) });
    // These are added after instrument() has set its flags, which the two valid regions have
    // already raised. As indexes they would be 1024 and -4, on either side of the table.
    data.regions.push_back(region(1025, 2, 1));
    data.regions.push_back(region(-3, 2, 1));
    auto state = std::make_unique<SampleSequenceState>();
    const auto s = state->next(data, 60, 1.0f, 261.63);
    EXPECT_EQ(s.sequenceCount, 1);
    EXPECT_EQ(s.sequenceGroups[0], 1);
}

TEST(SampleSequence, AtMostSixteenGroupsPerNote)
{
    std::vector<SampleRegion> regions;
    for (int g = 1; g <= 20; ++g)
        regions.push_back(region(g, 2, 1));
    const auto data = instrument(regions);
    auto state = std::make_unique<SampleSequenceState>();
    const auto s = state->next(data, 60, 1.0f, 261.63);
    EXPECT_EQ(s.sequenceCount, 16);
    // All 20 groups match the note and compete for 16 places; they are taken in the order of the
    // regions, so the last place goes to group 16.
    EXPECT_EQ(s.sequenceGroups[15], 16);
    EXPECT_EQ(state->sequenceCounters[16], 0u); // group 17 did not advance
}

TEST(SampleSequence, KeyByPitchFollowsTheOscillatorFrequency)
{
    auto data = instrument({ region(1, 2, 1, 60, 60), region(1, 2, 2, 60, 60), region(2, 2, 1, 72, 72),
                             region(2, 2, 2, 72, 72) });
    // Without this flag the key would come from note 60 and pick group 1. The frequency below is
    // 440 * 2^(3/12), three semitones above key 69.
    data.pitchedRegionSelection = true;
    auto state = std::make_unique<SampleSequenceState>();
    // Note 60 played with the oscillator an octave up selects the regions of key 72.
    const auto s = state->next(data, 60, 1.0f, 523.2511);
    ASSERT_EQ(s.sequenceCount, 1);
    EXPECT_EQ(s.sequenceGroups[0], 2);
}

TEST(SampleSequence, VelocityIsMatchedOnTheMidiScale)
{
    auto soft = region(1, 2, 1);
    soft.lowVelocity = 1;
    soft.highVelocity = 63;
    auto soft2 = soft;
    soft2.sequencePosition = 2;
    auto loud = region(2, 2, 1);
    loud.lowVelocity = 64;
    auto loud2 = loud;
    loud2.sequencePosition = 2;
    const auto data = instrument({ soft, soft2, loud, loud2 });
    auto state = std::make_unique<SampleSequenceState>();
    EXPECT_EQ(state->next(data, 60, 0.0f, 0.0).sequenceGroups[0], 1); // velocity 0 counts as 1
    // 0.49 * 127 is 62.2 and 0.51 * 127 is 64.8, so these two notes fall on either side of the
    // border between 63 and 64.
    EXPECT_EQ(state->next(data, 60, 0.49f, 0.0).sequenceGroups[0], 1); // 62
    EXPECT_EQ(state->next(data, 60, 0.51f, 0.0).sequenceGroups[0], 2); // 65
}

TEST(SampleSequence, ChokeGroupTriggerRaisesTheCounterTheEarlierNoteListensTo)
{
    auto opener = region(0, 1, 1);
    opener.offBy = 2;
    auto closer = region(0, 1, 1);
    closer.chokeGroup = 2;
    closer.lowKey = closer.highKey = 62;
    opener.lowKey = opener.highKey = 60;
    const auto data = instrument({ opener, closer });
    auto state = std::make_unique<SampleSequenceState>();

    const auto first = state->next(data, 60, 1.0f, 0.0);
    ASSERT_EQ(first.offByCount, 1);
    EXPECT_EQ(first.offByGroups[0], 2);
    // The count taken at the note's start stays in the selection, while currentGroupCount() reads
    // the shared counter afresh. A later difference between the two, 0 against 1 below, is how a
    // playback learns that its group was triggered. The state must therefore outlive the
    // selection.
    EXPECT_EQ(first.offByCounts[0], 0u);
    EXPECT_EQ(first.currentGroupCount(2), 0u);

    state->next(data, 62, 1.0f, 0.0);
    EXPECT_EQ(first.currentGroupCount(2), 1u); // the playback of the first note now sees the cut
    EXPECT_EQ(state->groupCounters[1], 1u);
}

TEST(SampleSequence, TopChokeGroupStaysInsideItsTable)
{
    auto a = region(0, 1, 1);
    a.chokeGroup = 128;
    a.offBy = 128;
    auto b = a; // a second region naming the same group counts once per note
    const auto data = instrument({ a, b });
    auto state = std::make_unique<SampleSequenceState>();
    const auto s = state->next(data, 60, 1.0f, 0.0);
    EXPECT_EQ(state->groupCounters[127], 1u);
    ASSERT_EQ(s.offByCount, 1);
    // The note's own trigger is counted before the snapshot is taken, so both read 1 and the note
    // does not cut itself.
    EXPECT_EQ(s.offByCounts[0], 1u);
    EXPECT_EQ(s.currentGroupCount(128), 1u);
    EXPECT_EQ(s.currentGroupCount(129), 0u);
}

TEST(SampleSequence, OnlyTheSelectedRoundRobinRegionTriggersItsChokeGroup)
{
    auto p1 = region(5, 2, 1);
    p1.chokeGroup = 3;
    auto p2 = region(5, 2, 2);
    p2.chokeGroup = 4;
    const auto data = instrument({ p1, p2 });
    auto state = std::make_unique<SampleSequenceState>();
    state->next(data, 60, 1.0f, 0.0);
    EXPECT_EQ(state->groupCounters[2], 1u);
    EXPECT_EQ(state->groupCounters[3], 0u);
    state->next(data, 60, 1.0f, 0.0);
    EXPECT_EQ(state->groupCounters[3], 1u);
}

TEST(SampleSequence, PlainSampleGivesAnEmptySelectionAndANewInstrumentRestartsCounting)
{
    auto state = std::make_unique<SampleSequenceState>();
    SamplePlaybackData plain;
    const auto empty = state->next(plain, 60, 1.0f, 0.0);
    EXPECT_EQ(empty.sequenceCount, 0);
    EXPECT_EQ(empty.groupCountersLink, nullptr);

    const auto a = instrument({ region(1, 2, 1), region(1, 2, 2) });
    // Equal in content to `a` but a separate record: the restart follows which record is passed,
    // not what it contains.
    const auto b = instrument({ region(1, 2, 1), region(1, 2, 2) });
    EXPECT_EQ(positions(*state, a, 1), (std::vector<int> { 1 }));
    EXPECT_EQ(positions(*state, b, 1), (std::vector<int> { 1 }));
    EXPECT_EQ(positions(*state, b, 1), (std::vector<int> { 2 }));
}

TEST(SampleSequence, FourVoicesShareTheEngineCountersAndAllocateNothing)
{
    std::vector<SampleRegion> regions { region(9, 3, 1), region(9, 3, 2), region(9, 3, 3) };
    const auto bank = WavetableBank::fromSample(instrument(regions), "rr");
    ASSERT_NE(bank, nullptr);
    ASSERT_NE(bank->sample(), nullptr);
    ASSERT_TRUE(bank->sample()->hasSequences);

    SynthVoiceParameters p;
    p.oscillatorEnabled = { 1, 0, 0, 0 };
    p.oscillatorSources[0].engine = 0;
    // One set of states is handed to all four voices. With counters of their own, each voice would
    // start at position 1 and the result would be 1, 1, 1, 1. Declared ahead of the voices, it is
    // destroyed after them.
    std::array<SampleSequenceState, 4> shared {};
    std::vector<std::unique_ptr<Voice>> voices;
    for (int i = 0; i < 4; ++i)
    {
        auto v = test::makeVoice(48000.0, QualityMode::eco, p);
        v->setWavetableBanks(bank.get(), nullptr, nullptr, nullptr);
        v->setSampleSequenceStates(shared.data());
        voices.push_back(std::move(v));
    }
    {
        // A first note anywhere builds the oscillators' shared tables once.
        auto warm = test::makeVoice(48000.0, QualityMode::eco, p);
        warm->setWavetableBanks(bank.get(), nullptr, nullptr, nullptr);
        warm->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    }
    std::vector<int> played;
    // Reserved ahead, because push_back() runs inside the allocation guard and must not grow the
    // vector there.
    played.reserve(4);
    {
        test::AllocationGuard guard;
        for (int n = 0; n < 4; ++n)
        {
            Voice& v = *voices[static_cast<std::size_t>(n)];
            v.noteOn(60, 0.8f, 1, static_cast<std::uint64_t>(n + 1), -1.0, 0.0f, false, nullptr);
            const SampleSequenceSelection* selection = v.getSampleSequenceSelection(0);
            played.push_back(selection != nullptr ? selection->sequencePositions[0] : 0);
            EXPECT_EQ(v.getSampleSequenceSelection(1), nullptr);
        }
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_EQ(played, (std::vector<int> { 1, 2, 3, 1 }));

    voices[0]->reset();
    EXPECT_EQ(voices[0]->getSampleSequenceSelection(0), nullptr);
}
} // namespace
} // namespace tembra
