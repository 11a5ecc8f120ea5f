/*
 * Checks the full synth record, which joins a voice part that can be compared as raw bytes with an
 * effects part that is compared by field. The first test pins where the two parts lie in memory,
 * the second reads the defaults of both, and the third assigns one record to another and checks
 * each part in its own way.
 */
#include "engine/records/SynthParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace
{
using tembra::SynthParameters;
using tembra::SynthVoiceParameters;

// Sees the voice part only. Two records that differ just in fx still count as the same here, so
// effects need their own checks.
bool sameVoicePart(const SynthParameters& a, const SynthParameters& b)
{
    return std::memcmp(&a.voicePart(), &b.voicePart(), sizeof(SynthVoiceParameters)) == 0;
}

TEST(SynthParameters, VoicePartComesFirstAndCopiesAsOneBlock)
{
    static_assert(std::is_trivially_copyable_v<SynthVoiceParameters>);
    // The whole record is only required to be assignable, which is weaker than the demand on the
    // voice part above.
    static_assert(std::is_copy_assignable_v<SynthParameters>);
    const auto p = std::make_unique<SynthParameters>();
    const auto* base = reinterpret_cast<const unsigned char*>(p.get());
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&p->voicePart()), base);
    // The effects must start at or after the end of the voice part, so a block copy of
    // sizeof(SynthVoiceParameters) bytes cannot touch them. Greater-or-equal leaves room for an
    // alignment gap.
    EXPECT_GE(reinterpret_cast<const unsigned char*>(&p->fx) - base,
              static_cast<std::ptrdiff_t>(sizeof(SynthVoiceParameters)));
    RecordProperty("bytes", static_cast<int>(sizeof(SynthParameters)));
    RecordProperty("voiceBytes", static_cast<int>(sizeof(SynthVoiceParameters)));
}

TEST(SynthParameters, FreshRecordHoldsTheDefaults)
{
    const auto p = std::make_unique<SynthParameters>();
    // Sound: OSC 1 at half gain, the others silent; open filters; the
    // amplitude envelope; 16 voices; no route.
    EXPECT_EQ(p->oscillatorGain, 0.5f);
    for (const auto& osc : p->oscillatorBasics)
        EXPECT_EQ(osc.gain, 0.0f);
    EXPECT_EQ(p->filterPair12.cutoffHz, 18000.0f);
    EXPECT_EQ(p->filterPair12.cutoffHzB, 18000.0f);
    EXPECT_EQ(p->filterPair34.cutoffHz, 18000.0f);
    EXPECT_EQ(p->filterPair34.cutoffHzB, 18000.0f);
    EXPECT_EQ(p->ampEnvelope.attackSeconds, 0.01f);
    EXPECT_EQ(p->ampEnvelope.decaySeconds, 0.15f);
    EXPECT_EQ(p->ampEnvelope.sustainLevel, 0.75f);
    EXPECT_EQ(p->ampEnvelope.releaseSeconds, 0.25f);
    EXPECT_EQ(p->voiceLimit, 16);
    for (const auto& slot : p->modulationSlots)
    {
        // Empty braces give the enum's zero value, so an unused slot must hold zero for both
        // source and destination.
        EXPECT_EQ(slot.source, tembra::ModSource {});
        EXPECT_EQ(slot.destination, tembra::ModDestination {});
        EXPECT_EQ(slot.amount, 0.0f);
    }
    EXPECT_EQ(p->performance.tempo, 120.0f);
    EXPECT_EQ(p->finish.width, 1.0f);

    // Effects: no effect in any slot, order 0..15, no impulse responses.
    for (int i = 0; i < 16; ++i)
    {
        const auto& slot = p->fx.slots[static_cast<std::size_t>(i)];
        EXPECT_EQ(slot.type, 0) << "slot " << i;
        EXPECT_EQ(slot.impulse, nullptr) << "slot " << i;
        EXPECT_TRUE(slot.enabled);
        EXPECT_EQ(slot.mix, 1.0f);
        // Each position names the slot of the same number: order[0] is 0 and order[15] is 15.
        EXPECT_EQ(p->fx.order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(p->fx.routingMode, 0);
    EXPECT_EQ(p->fx.parallelMix, 0.5f);
    EXPECT_EQ(p->fx.returnDb, -12.0f);
    EXPECT_EQ(p->fx.distortion.driveDb, 6.0f);
    EXPECT_EQ(p->fx.reverb.size, 0.58f);
    EXPECT_EQ(p->fx.graphCrossoverHz, 1000.0f);
}

TEST(SynthParameters, WholeCopiesMatchByteForByte)
{
    auto original = std::make_unique<SynthParameters>();
    auto copy = std::make_unique<SynthParameters>();
    // One edit in each part, 16 to 4 voices and order[0] from 0 to 7, so an assignment that
    // skipped either part would be caught.
    copy->voiceLimit = 4;
    copy->fx.order[0] = 7;
    *copy = *original;
    EXPECT_TRUE(sameVoicePart(*original, *copy));
    EXPECT_EQ(copy->fx.order, original->fx.order);

    // This record was never assigned to, so the match shows that construction alone gives
    // repeatable bytes.
    auto other = std::make_unique<SynthParameters>();
    EXPECT_TRUE(sameVoicePart(*original, *other));
    other->filterPair12.cutoffHz = 400.0f;
    EXPECT_FALSE(sameVoicePart(*original, *other));
}
} // namespace
