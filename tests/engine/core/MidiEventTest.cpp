/*
 * Pins the memory layout, the kind numbers and the value scaling of MIDI events. Reordering the
 * fields or kinds fails here, since both are compared with fixed numbers. The scaling helpers are
 * static, so they are tested on raw integers without building an event.
 */
#include "engine/core/MidiEvent.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;

TEST(MidiEvent, IsSevenPlainFieldsInOrder)
{
    static_assert(std::is_trivially_copyable_v<MidiEvent>);
    // offsetof is only guaranteed for standard-layout types. Seven fields of four bytes make 28
    // with no padding.
    static_assert(std::is_standard_layout_v<MidiEvent>);
    EXPECT_EQ(sizeof(MidiEvent), 28u);
    EXPECT_EQ(offsetof(MidiEvent, type), 0u);
    EXPECT_EQ(offsetof(MidiEvent, note), 4u);
    EXPECT_EQ(offsetof(MidiEvent, channel), 8u);
    EXPECT_EQ(offsetof(MidiEvent, velocity), 12u);
    EXPECT_EQ(offsetof(MidiEvent, value), 16u);
    EXPECT_EQ(offsetof(MidiEvent, sampleOffset), 20u);
    EXPECT_EQ(offsetof(MidiEvent, controller), 24u);
}

TEST(MidiEvent, KindNumbersAreStable)
{
    // Listed in numeric order, so each index is the expected number. A kind inserted in the middle
    // would shift those after it.
    const int kinds[] = { MidiEventType::noteOn, MidiEventType::noteOff, MidiEventType::allNotesOff,
                          MidiEventType::modWheel, MidiEventType::channelPressure, MidiEventType::polyAftertouch,
                          MidiEventType::pitchBend, MidiEventType::timbre, MidiEventType::sustain,
                          MidiEventType::controller, MidiEventType::macro, MidiEventType::mpeMemberPressure,
                          MidiEventType::mpeMasterPitchBend };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(kinds[i], i);
    EXPECT_EQ(MidiEventType::count, 13);
}

TEST(MidiEvent, PitchWheelCoversMinusOneToOne)
{
    struct Case { int raw; float value; };
    // The centre 8192 has 8192 steps below it but only 8191 above, yet both ends must reach full
    // scale: dividing the upper half by 8192 would stop at about 0.9999. Raw values outside 0 to
    // 16383 are clamped.
    const Case cases[] = { { 0, -1.0f }, { 4096, -0.5f }, { 8192, 0.0f }, { 16383, 1.0f },
                           { -5, -1.0f }, { 20000, 1.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(MidiEvent::pitchBendFromRaw(c.raw), c.value) << "raw " << c.raw;
    EXPECT_GT(MidiEvent::pitchBendFromRaw(8193), 0.0f);
    EXPECT_LT(MidiEvent::pitchBendFromRaw(8191), 0.0f);
}

TEST(MidiEvent, SustainSwitchesAtSixtyFour)
{
    EXPECT_EQ(MidiEvent::sustainValueFromData(0), 0.0f);
    EXPECT_EQ(MidiEvent::sustainValueFromData(63), 0.0f);
    EXPECT_EQ(MidiEvent::sustainValueFromData(64), 1.0f);
    EXPECT_EQ(MidiEvent::sustainValueFromData(127), 1.0f);
}

TEST(MidiEvent, ControllerDataScalesToUnit)
{
    EXPECT_EQ(MidiEvent::controllerValueFromData(0), 0.0f);
    EXPECT_EQ(MidiEvent::controllerValueFromData(127), 1.0f);
    // The divisor is 127, not 128, so 64 gives about 0.504 rather than one half.
    EXPECT_FLOAT_EQ(MidiEvent::controllerValueFromData(64), 64.0f / 127.0f);
    EXPECT_EQ(MidiEvent::controllerValueFromData(300), 1.0f);
    EXPECT_EQ(MidiEvent::controllerValueFromData(-3), 0.0f);
}
} // namespace
