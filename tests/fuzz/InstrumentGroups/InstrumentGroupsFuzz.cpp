// Any bytes as "Groups.xml": at most 64 distinct valid names, or none.
#include "content/wavetables/InstrumentFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Stores the input in one temporary file that later runs overwrite, reads the group names back and
// aborts if the list breaks a rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile temporary(".xml");
    const juce::File& file = temporary.getFile();
    if (!file.replaceWithData(data, size))
        return 0;
    const auto names = tembra::instruments::readCustomInstrumentGroups(file);
    if (names.size() > tembra::instruments::maxCustomGroups)
        std::abort();
    for (int i = 0; i < names.size(); ++i)
    {
        if (tembra::instruments::instrumentGroupName(names[i]) != names[i])
            std::abort();
        // Comparing with earlier names only covers each pair once; case is ignored, so "Pads"
        // after "pads" aborts.
        for (int j = 0; j < i; ++j)
            if (names[i].equalsIgnoreCase(names[j]))
                std::abort();
    }
    return 0;
}
