// Any bytes as a preset document: the collection reference checks answer and
// the reader-level stamp writes a level from 1 to 109 (or keeps a higher
// one), never a crash.
#include "content/factory/FactoryCollection.h"
#include "content/presets/PresetUserFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto root = tembra::platform::parseXmlBytes(data, size, tembra::preset::presetFileLimits());
    if (root == nullptr)
        return 0;
    juce::String error;
    (void) tembra::factoryCollection::validateDependencyRequirements(*root, error);
    (void) tembra::factoryCollection::validateReferencedAssets(*root, false, error);
    const int before = root->getIntAttribute("minimumReaderVersion", 1);
    const int level = tembra::factoryCollection::requiredReaderLevel(*root);
    if (level < 1 || level > 109)
        std::abort();
    tembra::factoryCollection::stampDependencyRequirements(*root);
    if (root->getIntAttribute("minimumReaderVersion") < before)
        std::abort();
    return 0;
}
