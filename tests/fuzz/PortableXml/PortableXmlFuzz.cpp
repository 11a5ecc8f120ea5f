// Any bytes as a pack's preset document: parsed or refused with a message,
// never a crash or a hang in the framework's parser.
#include "content/presets/PortablePack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try
    {
        const auto document = tembra::portable::parseXml(juce::MemoryBlock(data, size), tembra::portable::maxPresetBytes);
        if (document == nullptr)
            std::abort();
        (void) tembra::portable::dependencies(*document, false);
    }
    catch (const tembra::portable::Failure& failure)
    {
        if (*failure.what() == 0)
            std::abort();
    }
    return 0;
}
