// Any bytes as an instrument reference file: a valid reference or nothing.
#include "content/wavetables/InstrumentFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Passes the input through a reused temporary file and aborts if an accepted reference breaks the
// size or source path rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile temporary(".tembra3inst");
    const juce::File& file = temporary.getFile();
    if (!file.replaceWithData(data, size))
        return 0;
    const auto reference = tembra::instruments::readInstrumentReference(file);
    if (reference == nullptr)
        return 0;
    const auto source = reference->getStringAttribute("source");
    // Exactly maxFileBytes is still allowed. The source must be an absolute path: "/a/B.SFZ"
    // passes, "a/b.sfz" aborts.
    if (size > static_cast<std::size_t>(tembra::instruments::maxFileBytes) || !source.startsWithChar('/')
        || !source.endsWithIgnoreCase(".sfz"))
        std::abort();
    return 0;
}
