// The read-only note clip the audio thread plays: up to 256 timed notes, a
// length in beats and a loop switch. Built on the message thread from the
// sound's "NoteClipV92" node and never changed after it is published.
#pragma once

#include <array>

namespace tembra
{
struct NoteClipData
{
    static constexpr int capacity = 256;

    struct Note
    {
        double beat = 0.0;    // from the clip start
        double length = 0.25; // beats
        int pitch = 60;       // 0..127
        int channel = 1;      // 1..16
        float velocity = 1.0f; // 0..1
    };

    std::array<Note, capacity> notes {};
    int count = 0;
    double length = 4.0; // beats, 1/64..1024
    bool loop = true;
};
} // namespace tembra
