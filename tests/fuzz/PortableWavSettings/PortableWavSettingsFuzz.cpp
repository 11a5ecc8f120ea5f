// Any bytes as a user WAV that has no frame settings: the export derives
// settings every pack reader accepts, or a Failure with a message; never a
// crash, a hang or an unbounded allocation.
#include "content/presets/PortablePack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock wav(data, size);
    try
    {
        const auto settings = tembra::portable::deriveSettings(wav);
        const auto root = tembra::portable::parseXml(settings, tembra::portable::maxSettingsBytes);
        const int frameSize = root->getIntAttribute("frameSize");
        const int frames = root->getIntAttribute("frames");
        if (!root->hasTagName("Tembra3Wavetable") || frameSize < 32 || frameSize > 65536 || (frameSize & (frameSize - 1)) != 0
            || frames < 1 || frames > 256 || root->getIntAttribute("sourceFrames") < frames)
            std::abort();
    }
    catch (const tembra::portable::Failure& failure)
    {
        if (*failure.what() == 0)
            std::abort();
    }
    return 0;
}
