// Any bytes as a ".tb3melody" file: a step pattern or a clip every note of
// which the player can take unchanged, or a refusal with its status text.
#include "content/melodies/MelodyFile.h"
#include "plugin/state/Tembra3NoteClipState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace melody = tembra::melody;
    const auto read = melody::readMelodyBytes(data, size);
    if (read.tree.isValid() == read.error.isNotEmpty())
        std::abort(); // exactly one of a tree and a reason
    if (!read.tree.isValid())
        return 0;
    if (read.tree.hasType("PatternSnapshot"))
    {
        juce::ValueTree pattern("PatternSnapshot");
        pattern.setProperty("seqRate", 0.5, nullptr);
        pattern.setProperty("seq1Pitch", 0.5, nullptr);
        if (melody::mergeStepMelody(pattern, read.tree))
            for (int i = 0; i < pattern.getNumProperties(); ++i)
            {
                const double v = pattern.getProperty(pattern.getPropertyName(i));
                if (!(v >= 0.0 && v <= 1.0))
                    std::abort();
            }
        return 0;
    }
    // A checked clip keeps every note when the player builds it.
    const auto clip = Tembra3NoteClipState::buildClip(read.tree);
    if (!melody::isPlayableClip(read.tree) || clip->count > melody::maximumClipNotes)
        std::abort();
    return 0;
}
