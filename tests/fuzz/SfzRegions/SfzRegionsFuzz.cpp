// Any bytes as an SFZ file: a region list or a reader failure, never a crash;
// every region then builds or fails with a message, and every sample path
// that resolves stays inside the instrument folder.
#include "content/formats/SfzReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Scratch
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tembra3-fuzz-sfz-" + juce::String(juce::Time::currentTimeMillis())
                                        + "-" + juce::String(juce::Random::getSystemRandom().nextInt()));
    juce::File folder = root.getChildFile("Instrument");
    juce::File file = folder.getChildFile("Fuzz.sfz");

    Scratch()
    {
        folder.getChildFile("sub").createDirectory();
        // Targets for paths that resolve: a sample inside and one outside.
        folder.getChildFile("a.wav").replaceWithText("RIFF");
        root.getChildFile("outside.wav").replaceWithText("RIFF");
    }
    ~Scratch() { root.deleteRecursively(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Scratch scratch;
    if (!scratch.file.replaceWithData(data, size))
        return 0;
    std::vector<tembra::sfz::OpcodeMap> regions;
    try
    {
        regions = tembra::sfz::readRegions(scratch.file);
    }
    catch (const tembra::sfz::Failure&)
    {
        return 0;
    }
    if (regions.empty() || regions.size() > static_cast<std::size_t>(tembra::sfz::maxRegions))
        std::abort();

    const auto folder = tembra::sfz::canonical(scratch.folder);
    std::size_t checked = 0;
    for (const auto& region : regions)
    {
        if (++checked > 64)
            break;
        try
        {
            const auto built = tembra::sfz::makeRegion(region, 44100.0, 100, 1000);
            if (built.first < 100 || built.end > 1100 || built.first >= built.end)
                std::abort();
        }
        catch (const tembra::sfz::Failure&)
        {
        }
        try
        {
            if (!tembra::sfz::audioFile(scratch.folder, region).isAChildOf(folder))
                std::abort();
        }
        catch (const tembra::sfz::Failure&)
        {
        }
    }
    return 0;
}
