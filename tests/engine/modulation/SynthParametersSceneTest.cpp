// The additional modulation guard and the home scenes on the engine's
// parameter record itself.
#include "engine/modulation/HomeSceneSynthParameters.h"
#include "engine/modulation/ScopedAdditionalModulation.h"
#include "engine/records/SynthParameters.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tembra
{
namespace
{
// Covers the whole life of the guard: entries are added on top of the base values while it exists,
// and its end must bring the voice part back exactly, for float and integer fields alike.
TEST(SynthParametersModulation, GuardAppliesAndRestoresTheVoicePartByteForByte)
{
    auto p = std::make_unique<SynthParameters>();
    p->fineCents = 20.0f;
    p->unisonVoices = 2;
    auto before = std::make_unique<SynthVoiceParameters>(p->voicePart());

    AdditionalModulation list;
    // An amount is a share of the parameter's own span. Here 0.5 adds 50 cents to 20, giving 70;
    // below, 0.5 adds 4 voices to 2, and -0.5 takes 12 off the master gain.
    list.entries[0] = {additionalModParameterIndex("fineCents"), 0.5f};
    list.entries[1] = {additionalModParameterIndex("unisonVoices"), 0.5f};
    list.entries[2] = {additionalModParameterIndex("masterGain"), -0.5f};
    // Names count from 1 and arrays from 0, so slot 3 with P2 is slots[2] and
    // stackUnisonControls[1].
    list.entries[3] = {additionalModParameterIndex("fxSlot3StackUnisonP2V218"), 1.0f};
    list.count = 4;
    {
        // Declared before the modulation guard so that applying the list is counted. The count is
        // read straight away, before the other checks run.
        tembra::test::AllocationGuard allocations;
        ScopedAdditionalModulation guard(*p, list);
        EXPECT_EQ(allocations.allocations(), 0u);
        EXPECT_FLOAT_EQ(p->fineCents, 70.0f);
        EXPECT_EQ(p->unisonVoices, 6);
        EXPECT_FLOAT_EQ(p->masterGain, before->masterGain - 12.0f);
        EXPECT_FLOAT_EQ(p->fx.slots[2].bank(23).stackUnisonControls[1], 100.0f);
    }
    // The inner block has ended, so the guard's destructor has already put the values back.
    EXPECT_FLOAT_EQ(p->fx.slots[2].bank(23).stackUnisonControls[1], 30.0f);
    // Comparing raw bytes is stricter than comparing values: it also notices a changed sign of
    // zero or altered padding.
    EXPECT_EQ(std::memcmp(before.get(), &p->voicePart(), sizeof(SynthVoiceParameters)), 0);
}

// Walks through all rows and counts those that resolve to a float or an integer field. The totals
// are fixed numbers, so a change to the table must be matched here.
TEST(SynthParametersModulation, EveryRowHasItsField)
{
    auto p = std::make_unique<SynthParameters>();
    int floats = 0, integers = 0;
    for (std::int32_t row = 0; row < additionalModRowCount; ++row)
    {
        floats += additionalModParameter(*p, row) != nullptr ? 1 : 0;
        integers += additionalModIntegerParameter(*p, row) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(floats, 1925);
    EXPECT_EQ(integers, 9);
    // The first and the last effect slot are compared by address, which shows that the row leads
    // to that very field and not to one with an equal value.
    EXPECT_EQ(additionalModParameter(*p, additionalModParameterIndex("fxSlot1StackUnisonP1V218")),
              &p->fx.slots[0].bank(23).stackUnisonControls[0]);
    EXPECT_EQ(additionalModParameter(*p, additionalModParameterIndex("fxSlot16StackUnisonP7V218")),
              &p->fx.slots[15].bank(23).stackUnisonControls[6]);
    EXPECT_EQ(additionalModParameter(*p, additionalModParameterIndex("fineCents")), &p->fineCents);
    // The oscillator number counts from 1, so 3 means oscillatorSources[2]. The MSEG number below
    // works the same way.
    EXPECT_EQ(additionalModOscillatorEngine(*p, 3), p->oscillatorSources[2].engine);
    EXPECT_EQ(additionalModMsegParameters(*p, 2), &p->msegs[1]);
}

TEST(SynthParametersScenes, CaptureDeriveAndWriteBack)
{
    auto p = std::make_unique<SynthParameters>();
    p->wavetablePosition = 0.25f;
    // Entry 1 of oscillatorBasics shows up in the snapshot as oscillator 3, while the first
    // oscillator's position lives directly in the record.
    p->oscillatorBasics[1].wavetablePosition = 0.25f;
    p->filterPair12.cutoffHz = 1000.0f;
    p->vectorX = 1.0f;
    p->vectorY = 1.0f;
    p->homePerformance.bank = 1;
    p->homePerformance.amount = 0.5f;
    p->fx.slots[2].type = 15;
    p->fx.slots[2].mix = 0.9f;

    const auto snapshot = captureHomeSceneAudioState(*p);
    EXPECT_FLOAT_EQ(snapshot.osc1Position, 0.25f);
    EXPECT_FLOAT_EQ(snapshot.osc3Position, 0.25f);
    EXPECT_EQ(snapshot.fxSlots[2].type, 15);
    EXPECT_FLOAT_EQ(snapshot.fxSlots[2].mix, 0.9f);
    // Two captures of an untouched record must compare as equal input.
    EXPECT_TRUE(sameHomeSceneInput(snapshot, captureHomeSceneAudioState(*p)));

    auto out = std::make_unique<SynthParameters>(*p);
    // The result goes into out while p stays the base. Since out starts as a copy, fields that the
    // scene does not touch already hold their base values.
    deriveHomePerformance(*out, *p, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(out->wavetablePosition, 0.45f);
    EXPECT_FLOAT_EQ(out->oscillatorBasics[1].wavetablePosition, 0.45f);
    // The cutoff check below relies on this switch, so the test stops here if it is off.
    ASSERT_TRUE(p->filterPair12.sceneCutoffEnabled[0]);
    // 2828.427 is 1000 x 2^1.5, so the scene raises the cutoff by one and a half octaves.
    EXPECT_NEAR(out->filterPair12.cutoffHz, 2828.427f, 0.05f);
    EXPECT_FLOAT_EQ(out->vectorAmount, 0.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(*out, 2), 0.45f);

    // Writing back an unchanged snapshot leaves the record as it was.
    auto copy = std::make_unique<SynthParameters>(*p);
    applyHomeSceneAudioState(*copy, captureHomeSceneAudioState(*copy));
    EXPECT_EQ(std::memcmp(&copy->voicePart(), &p->voicePart(), sizeof(SynthVoiceParameters)), 0);
}
} // namespace
} // namespace tembra
