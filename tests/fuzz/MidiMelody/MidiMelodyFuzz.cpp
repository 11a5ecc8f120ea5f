// Any bytes as a MIDI file: read, then imported on all channels both as steps
// and as a clip. A step melody stays within the sequencer's ranges and a clip
// is one the melody file reader accepts.
#include "content/melodies/MelodyFile.h"
#include "content/melodies/MidiMelodyImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace melody = tembra::melody;
    const auto read = melody::readMidiBytes(data, size);
    if (!read)
        return 0;
    if (read->division <= 0 || read->format < 0 || read->format > 1)
        std::abort();
    for (const auto& note : read->notes)
        if (note.channel < 1 || note.channel > 16 || note.pitch > 127 || note.velocity < 1 || note.velocity > 127
            || (note.hasEnd && note.offTick < note.onTick))
            std::abort();

    const auto steps = melody::importMidiMelody(*read, 0xffff, true);
    if (steps.error.isEmpty())
    {
        const auto& s = steps.steps;
        if (s.length < 1 || s.length > melody::stepCount)
            std::abort();
        for (int i = 0; i < melody::stepCount; ++i)
        {
            const auto k = static_cast<size_t>(i);
            if ((s.pitches[k] != melody::restPitch && std::abs(s.pitches[k]) > 24) || s.gates[k] < 5.0f
                || s.gates[k] > 100.0f || s.velocities[k] < 0.0f || s.velocities[k] > 100.0f)
                std::abort();
        }
    }
    const auto clip = melody::importMidiMelody(*read, 0xffff, false);
    if (clip.error.isEmpty() && !melody::isPlayableClip(clip.clip))
        std::abort();
    return 0;
}
