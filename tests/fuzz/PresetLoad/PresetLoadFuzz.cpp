// Any bytes as a user preset file loaded into a processor: a refusal or a
// sound, never a crash, and every parameter keeps a finite value in range.
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Target
{
    tembra::test::ScratchUserDataFolder scratch;
    juce::ScopedJuceInitialiser_GUI juce;
    Tembra3AudioProcessor processor;
    juce::File file { scratch.presetRoot().getChildFile("User/Fuzz.tembra3preset") };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Target target;
    target.file.getParentDirectory().createDirectory();
    if (!target.file.replaceWithData(data, size))
        return 0;
    Tembra3PresetManager::Entry entry;
    entry.source = Tembra3PresetManager::Source::User;
    entry.file = target.file;
    entry.id = "user:fuzz";
    entry.name = "Fuzz";
    auto& manager = target.processor.getPresetManager();
    manager.loadEntry(entry, false);
    target.processor.getUndoManager().clearUndoHistory();

    for (auto* p : target.processor.getParameters())
    {
        const float v = p->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            std::abort();
    }
    if ((manager.getLoadSequence() & 1) != 0)
        std::abort();
    return 0;
}
