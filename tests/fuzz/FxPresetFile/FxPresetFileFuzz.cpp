// Any bytes as a ".tbfx" file, read as an effect and as a rack preset: a
// refusal or a tree of the asked kind, never a crash; an accepted tree is
// applied and every parameter stays finite and in range.
#include "plugin/fxmodel/Tembra3FxPresetFile.h"
#include "plugin/processor/PluginProcessor.h"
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
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Target target;
    for (const bool rack : { false, true })
    {
        const auto preset = tembra::fxpresetfile::fromBytes(data, size, rack);
        if (!preset.isValid())
            continue;
        if (size >= tembra::fxpresetfile::readLimitBytes
            || preset.getProperty("kind").toString() != (rack ? "rack" : "effect"))
            std::abort();
        target.processor.applyFxPreset(preset, static_cast<int>(size % 16));
        target.processor.getUndoManager().clearUndoHistory();
    }
    for (auto* p : target.processor.getParameters())
    {
        const float v = p->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            std::abort();
    }
    return 0;
}
