// Small Standard MIDI Files built in memory for the melody import tests:
// notes in ticks on one or more tracks, written with delta times and an
// end-of-track event per track.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tembra::test::midi
{
struct Note
{
    std::uint32_t on, off; // ticks
    int pitch = 60;
    int velocity = 100;
    int channel = 1; // 1..16
};

inline void writeVariable(juce::MemoryOutputStream& out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = static_cast<std::uint8_t>(value & 0x7f);
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<std::uint8_t>((value & 0x7f) | 0x80);
    while (n > 0)
        out.writeByte(static_cast<char>(bytes[--n]));
}

inline juce::MemoryBlock track(const std::vector<Note>& notes)
{
    struct Event
    {
        std::uint32_t tick;
        std::uint8_t status, key, velocity;
    };
    std::vector<Event> events;
    for (const auto& n : notes)
    {
        const auto channel = static_cast<std::uint8_t>(n.channel - 1);
        events.push_back({ n.on, static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(n.pitch),
                           static_cast<std::uint8_t>(n.velocity) });
        events.push_back({ n.off, static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(n.pitch), 0 });
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    juce::MemoryOutputStream body;
    std::uint32_t at = 0;
    for (const auto& e : events)
    {
        writeVariable(body, e.tick - at);
        at = e.tick;
        body.writeByte(static_cast<char>(e.status));
        body.writeByte(static_cast<char>(e.key));
        body.writeByte(static_cast<char>(e.velocity));
    }
    body.write("\x00\xff\x2f\x00", 4);
    juce::MemoryOutputStream chunk;
    chunk.write("MTrk", 4);
    chunk.writeIntBigEndian(static_cast<int>(body.getDataSize()));
    chunk.write(body.getData(), body.getDataSize());
    return chunk.getMemoryBlock();
}

// Format `format`, `division` ticks per quarter note (a negative value
// writes an SMPTE division), one track per list.
inline juce::MemoryBlock file(const std::vector<std::vector<Note>>& tracks, int format = 1, int division = 480)
{
    juce::MemoryOutputStream out;
    out.write("MThd", 4);
    out.writeIntBigEndian(6);
    out.writeShortBigEndian(static_cast<short>(format));
    out.writeShortBigEndian(static_cast<short>(tracks.size()));
    out.writeShortBigEndian(static_cast<short>(division));
    for (const auto& t : tracks)
        out << track(t);
    return out.getMemoryBlock();
}

// Sixteenths at 480 ticks per quarter note, starting on beat 0.
inline std::vector<Note> sixteenths(const std::vector<int>& pitches)
{
    std::vector<Note> notes;
    for (size_t i = 0; i < pitches.size(); ++i)
        notes.push_back({ static_cast<std::uint32_t>(120 * i), static_cast<std::uint32_t>(120 * (i + 1)), pitches[i] });
    return notes;
}
} // namespace tembra::test::midi
