/*
 * Parses MIDI bytes into notes with start and end ticks. readMidiFile loads the bytes for
 * readMidiBytes, which checks the header and walks the chunks. Each track chunk passes through
 * trackEvents, which yields sorted note events, and then pairNotes, which appends to one list
 * shared by the tracks. A broken header or chunk frame refuses the whole file, while damage inside
 * a track keeps the events read before it.
 */
#include "content/melodies/MidiMelodyReader.h"
#include "services/platform/RegularFileInput.h"

#include <algorithm>
#include <array>

namespace tembra::melody
{
namespace
{
struct Cursor
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    // Subtracting keeps the test free of overflow for a huge count, but relies on at never passing
    // size. Code that advances at must therefore call this first.
    bool has(std::size_t count) const noexcept { return size - at >= count; }
    std::uint32_t big(int bytes) noexcept
    {
        // Most significant byte first, with no bounds check here: the caller must have confirmed
        // the bytes with has.
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data[at++];
        return value;
    }
    // A variable-length quantity of at most four bytes; false when cut short.
    bool variable(std::uint32_t& value) noexcept
    {
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (!has(1))
                return false;
            const auto byte = data[at++];
            // Seven bits per byte, high group first; a set top bit means more follow. Bytes 0x81
            // 0x48 give 1 * 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7fu);
            if ((byte & 0x80u) == 0)
                return true;
        }
        return false;
    }
};

struct NoteEvent
{
    std::uint64_t tick;
    bool on;
    std::uint8_t channel; // 0..15
    std::uint8_t key;
    std::uint8_t velocity;
};

// The note events of one track chunk in time order. A cut-short or malformed
// event ends the track there, as a missing end-of-track event does.
std::vector<NoteEvent> trackEvents(Cursor track)
{
    std::vector<NoteEvent> events;
    std::uint64_t tick = 0;
    // Zero means there is no running status, so a data byte in status position ends the track.
    std::uint8_t running = 0;
    while (track.has(1))
    {
        std::uint32_t delta = 0;
        if (!track.variable(delta) || !track.has(1))
            break;
        tick += delta;
        // Only peeked at: a value below 0x80 is already the first data byte of an event that
        // reuses the running status, so it must stay unread.
        std::uint8_t status = track.data[track.at];
        if (status >= 0x80)
            ++track.at;
        else if (running == 0)
            break;
        else
            status = running;

        if (status == 0xff || status == 0xf0 || status == 0xf7)
        {
            // Meta and system exclusive events cancel running status; the next channel event has
            // to bring its own status byte.
            running = 0;
            if (status == 0xff)
            {
                if (!track.has(1))
                    break;
                const auto type = track.data[track.at++];
                if (type == 0x2f)
                    break; // end of track
            }
            std::uint32_t length = 0;
            // The length comes from the file and can reach 2^28 - 1, so it is checked before the
            // skip.
            if (!track.variable(length) || !track.has(length))
                break;
            track.at += length;
            continue;
        }
        if (status < 0x80 || status > 0xef)
            break; // no system real-time or common messages in a file
        running = status;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two. Events that are not notes are still consumed in full to stay aligned with
        // the next delta time.
        const int dataBytes = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
        if (!track.has(static_cast<std::size_t>(dataBytes)))
            break;
        // The mask keeps the key within 0..127, which pairNotes uses as an array index unchecked.
        const std::uint8_t first = track.data[track.at] & 0x7f;
        const std::uint8_t second = dataBytes == 2 ? track.data[track.at + 1] & 0x7f : 0;
        track.at += static_cast<std::size_t>(dataBytes);
        const auto kind = status & 0xf0;
        const auto channel = static_cast<std::uint8_t>(status & 0x0f);
        if (kind == 0x90 || kind == 0x80)
            events.push_back({ tick, kind == 0x90 && second > 0, channel, first, second });
    }
    // At one tick, note-offs come before note-ons, so a note ending where the
    // next one of its key starts is not cut to nothing.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        // Ticks already rise through the track, so this only reorders events that share a tick;
        // the stable sort keeps the file order among equal ones.
        return a.tick < b.tick || (a.tick == b.tick && !a.on && b.on);
    });
    return events;
}

void pairNotes(const std::vector<NoteEvent>& events, std::uint16_t track, std::vector<MidiNote>& notes)
{
    // For each channel and key, the index in notes of the note still sounding, or -1. Indices stay
    // valid when push_back reallocates the vector, where pointers would not. The table is new for
    // each track, so notes never pair across tracks.
    std::array<std::array<std::int64_t, 128>, 16> open;
    for (auto& channel : open)
        channel.fill(-1);
    for (const auto& e : events)
    {
        auto& slot = open[e.channel][e.key];
        // Runs for note-ons as well as note-offs, so a repeated key ends its predecessor at the
        // new start. A note-off with nothing open changes nothing, and a note left open at the end
        // keeps hasEnd false.
        if (slot >= 0)
        {
            auto& note = notes[static_cast<std::size_t>(slot)];
            note.offTick = e.tick;
            note.hasEnd = true;
            slot = -1;
        }
        if (!e.on)
            continue;
        slot = static_cast<std::int64_t>(notes.size());
        MidiNote note;
        note.onTick = e.tick;
        note.pitch = e.key;
        note.channel = static_cast<std::uint8_t>(e.channel + 1);
        note.velocity = e.velocity;
        note.track = track;
        notes.push_back(note);
    }
}
} // namespace

std::uint16_t MidiMelody::channelsWithNotes() const noexcept
{
    std::uint16_t mask = 0;
    for (const auto& note : notes)
        mask = static_cast<std::uint16_t>(mask | (1u << (note.channel - 1)));
    return mask;
}

std::optional<MidiMelody> readMidiBytes(const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size > maximumMidiFileBytes)
        return std::nullopt;
    Cursor file { static_cast<const std::uint8_t*>(bytes), size };
    // 14 bytes cover the chunk name, the length field and the six header bytes read below.
    if (!file.has(14) || file.big(4) != 0x4d546864u) // "MThd"
        return std::nullopt;
    const auto headerLength = file.big(4);
    if (headerLength < 6 || !file.has(headerLength))
        return std::nullopt;
    MidiMelody melody;
    melody.format = static_cast<int>(file.big(2));
    const auto trackCount = file.big(2);
    const auto division = file.big(2);
    // Skips header bytes beyond the six just read; the check of headerLength above keeps both the
    // subtraction and the move in range.
    file.at += headerLength - 6;
    // SMPTE time (top bit set) or no ticks at all is not musical time.
    if ((division & 0x8000u) != 0 || division == 0 || melody.format > 1)
        return std::nullopt;
    melody.division = static_cast<int>(division);

    std::uint16_t track = 0;
    for (std::uint32_t chunk = 0; chunk < trackCount; ++chunk)
    {
        if (!file.has(8))
            return std::nullopt;
        const auto type = file.big(4);
        const auto length = file.big(4);
        if (!file.has(length))
            return std::nullopt;
        // Chunks of another type are skipped, yet they use up one of the declared trackCount and
        // get no track number.
        if (type == 0x4d54726bu) // "MTrk"
        {
            // The nested cursor is limited to this chunk, so a malformed event cannot read on into
            // the next one.
            pairNotes(trackEvents({ file.data + file.at, length }), track, melody.notes);
            ++track;
        }
        file.at += length;
    }
    return melody;
}

std::optional<MidiMelody> readMidiFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > static_cast<juce::int64>(maximumMidiFileBytes))
        return std::nullopt;
    tembra::platform::RegularFileInputStream stream(file);
    if (!stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock bytes;
    // One byte past the cap tells a file that grew since it was measured.
    stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(maximumMidiFileBytes + 1));
    // A file that filled the extra byte is over the cap and is refused by the size check there.
    return readMidiBytes(bytes.getData(), bytes.getSize());
}
} // namespace tembra::melody
