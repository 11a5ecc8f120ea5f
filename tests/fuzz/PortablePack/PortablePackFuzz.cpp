// Any bytes as a ".tembra3pack": the reader returns a verified bundle or a
// Failure with a message, never a crash, a hang or an unbounded allocation.
#include "content/presets/PortablePack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    struct Scratch
    {
        juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("tembra3-fuzz-pack-" + juce::Uuid().toString() + ".tembra3pack");
        ~Scratch() { file.deleteFile(); }
    };
    static const Scratch scratch;
    const juce::File& file = scratch.file;
    file.replaceWithData(data, size);
    try
    {
        const auto bundle = tembra::portable::readBundle(file);
        if (bundle.preset == nullptr || bundle.items.empty())
            std::abort();
    }
    catch (const tembra::portable::Failure& failure)
    {
        if (*failure.what() == 0)
            std::abort();
    }
    return 0;
}
