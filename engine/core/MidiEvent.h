// The engine's one input event record.
//
// The processor turns host MIDI into MidiEvents stamped with their sample
// position inside the block; the performance engine reads them and writes
// generated ones; the synth engine's dispatch applies them. The record is
// seven 32-bit fields with no padding, so blocks of events copy and compare
// as plain memory.
//
// Kinds and the fields they use:
//   0 note on            note, channel, velocity
//   1 note off           note, channel, velocity (release velocity)
//   2 all notes / sound  channel (0 = every channel), controller (123 or 120)
//   3 mod wheel          channel, value 0..1
//   4 channel pressure   channel, value 0..1
//   5 poly aftertouch    note, channel, value 0..1
//   6 pitch bend         channel, value -1..+1
//   7 timbre (CC 74)     channel, value 0..1
//   8 sustain            channel (0 = every channel), value 0 or 1
//   9 controller         channel, controller, value 0..1
//  10 macro              note (macro index 0..7), value 0..1
//  11 MPE member press.  channel, value 0..1
//  12 MPE master bend    value -1..+1
#pragma once

#include <cstdint>

namespace tembra
{
// Event kinds of MidiEvent::type.
struct MidiEventType
{
    static constexpr std::int32_t noteOn = 0;
    static constexpr std::int32_t noteOff = 1;
    static constexpr std::int32_t allNotesOff = 2;
    static constexpr std::int32_t modWheel = 3;
    static constexpr std::int32_t channelPressure = 4;
    static constexpr std::int32_t polyAftertouch = 5;
    static constexpr std::int32_t pitchBend = 6;
    static constexpr std::int32_t timbre = 7;
    static constexpr std::int32_t sustain = 8;
    static constexpr std::int32_t controller = 9;
    static constexpr std::int32_t macro = 10;
    static constexpr std::int32_t mpeMemberPressure = 11;
    static constexpr std::int32_t mpeMasterPitchBend = 12;

    static constexpr std::int32_t count = 13;
};

struct MidiEvent
{
    std::int32_t type = MidiEventType::noteOn;
    std::int32_t note = 0;
    std::int32_t channel = 1;    // 1..16; 0 or below = every channel for kinds 2 and 8
    float velocity = 0.0f;
    float value = 0.0f;
    std::int32_t sampleOffset = 0;
    std::int32_t controller = 0;

    // Controller numbers that arrive as kind 2.
    static constexpr std::int32_t allSoundOffController = 120;
    static constexpr std::int32_t allNotesOffController = 123;
    // Controller numbers with kinds of their own.
    static constexpr std::int32_t modWheelController = 1;
    static constexpr std::int32_t sustainController = 64;
    static constexpr std::int32_t timbreController = 74;

    // Conversions the processor applies to raw MIDI data. [any]

    // 14-bit pitch wheel (0..16383, centre 8192) to -1..+1: below centre the
    // distance is divided by 8192, above it by 8191, so both ends reach 1.
    static constexpr float pitchBendFromRaw(int raw) noexcept
    {
        const int clamped = raw < 0 ? 0 : (raw > 16383 ? 16383 : raw);
        const int offset = clamped - 8192;
        const float v = offset < 0 ? static_cast<float>(offset) / 8192.0f : static_cast<float>(offset) / 8191.0f;
        return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }

    // Controller data 0..127 to 0..1.
    static constexpr float controllerValueFromData(int data) noexcept
    {
        const int clamped = data < 0 ? 0 : (data > 127 ? 127 : data);
        return static_cast<float>(clamped) / 127.0f;
    }

    // Sustain pedal: down (1) from data 64 upwards, up (0) below.
    static constexpr float sustainValueFromData(int data) noexcept { return data >= 64 ? 1.0f : 0.0f; }
};

static_assert(sizeof(MidiEvent) == 7 * 4, "MidiEvent is seven 32-bit fields without padding");

} // namespace tembra
