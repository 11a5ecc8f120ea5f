// Any bytes as an FX preset file applied to a slot: a refusal or an applied
// preset, never a crash; every parameter keeps a finite value in range, the
// hold assignments keep theirs and the rack order stays a permutation. The ".tbfx" file reader (size cap,
// kind check) gives only trees of the kind asked for.
#include "plugin/fxmodel/Tembra3FxPresetFile.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/fxmodel/Tembra3FxPresetTree.h"
#include "services/platform/Utf8Text.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <array>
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
        const auto file = tembra::fxpresetfile::fromBytes(data, size, rack);
        if (file.isValid()
            && (size >= tembra::fxpresetfile::readLimitBytes
                || file.getProperty("kind").toString() != (rack ? "rack" : "effect")))
            std::abort();
    }
    // The text form is only ever made from UTF-8 text (the file reader checks it).
    const auto text = tembra::platform::utf8Text(data, std::min<std::size_t>(size, 1u << 26));
    const auto preset = text ? Tembra3FxPresetTree::fromText(*text) : juce::ValueTree();
    if (!preset.isValid())
        return 0;
    auto& state = target.processor.getParameterState();
    std::array<float, 32> holds {};
    const auto holdId = [](size_t i) { return "fxSlot" + juce::String((int) i / 2 + 1) + (i % 2 == 0 ? "HoldCc" : "HoldLatch"); };
    for (size_t i = 0; i < holds.size(); ++i)
        holds[i] = state.getRawParameterValue(holdId(i))->load();
    target.processor.applyFxPreset(preset, (int) (size % 18) - 1);
    for (size_t i = 0; i < holds.size(); ++i)
        if (state.getRawParameterValue(holdId(i))->load() != holds[i])
            std::abort();
    target.processor.getUndoManager().clearUndoHistory();

    for (auto* p : target.processor.getParameters())
    {
        const float v = p->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            std::abort();
    }
    std::array<bool, 16> seen {};
    for (int position = 0; position < 16; ++position)
    {
        const int slot = target.processor.getFxSlotAtPosition(position);
        if (slot < 0 || slot > 15 || seen[(size_t) slot])
            std::abort();
        seen[(size_t) slot] = true;
    }
    return 0;
}
