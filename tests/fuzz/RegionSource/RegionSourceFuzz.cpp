// Any bytes as a user WAV that the region editor opens: the overview either
// fails or describes 1 to 2^24 samples of 1 or 2 channels, all within the
// file's bytes, with buckets around 0, and cutting its middle half either
// indexes a new wavetable or names the reason. Regions of one input are removed before the next.
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile root;
    static const auto library = [] {
        // The library lists (and creates) its folders under a scratch root, never the user's.
        root.getFile().createDirectory();
        setenv("TEMBRA3_REFERENCE_LIBRARY_ROOT", root.getFile().getFullPathName().toRawUTF8(), 1);
        return new Tembra3WavetableLibrary(); // lives for the whole run
    }();
    const auto folder = Tembra3WavetableLibrary::userDirectory();
    folder.deleteRecursively();
    folder.createDirectory();
    if (!folder.getChildFile("Fuzz.wav").replaceWithData(data, size))
        return 0;
    library->refresh();

    juce::String error;
    const auto preview = library->readSourcePreview("user:Fuzz.wav", error);
    if (preview.valid)
    {
        if (preview.lengthInSamples < 1 || preview.lengthInSamples > Tembra3WavetableLibrary::maxDecodedSamples
            || preview.numChannels < 1 || preview.numChannels > 2 || preview.frames != 0
            || preview.lengthInSamples * preview.numChannels * std::max(preview.bitsPerSample / 8, 1)
                   > static_cast<std::int64_t>(size))
            std::abort();
        for (int b = 0; b < Tembra3WavetableLibrary::SourcePreview::buckets; ++b)
            if (!(preview.minimum[static_cast<std::size_t>(b)] <= 0.0f)
                || !(preview.maximum[static_cast<std::size_t>(b)] >= 0.0f))
                std::abort();
    }
    else if (preview.lengthInSamples != 0 || error.isEmpty())
    {
        std::abort();
    }

    const auto region = library->createRegion("user:Fuzz.wav", 0.25, 0.75);
    if (region.ok ? library->findEntry(region.id) == nullptr : region.message.isEmpty())
        std::abort();
    return 0;
}
