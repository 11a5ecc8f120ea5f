// The two sounds that do not come from a browser entry: the built-in Init
// sound and a sound of the preset generator. Both load like a preset (one
// named undo step, reset to defaults, locks honoured, performance controls
// and macros derived, the sound handed over) but set their own identity.
#include "content/presets/PresetIdentityHelpers.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include <cmath>
#include <vector>

namespace
{
// Indexed by position in a patch's sourceIds, which must therefore hold no more than four entries.
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
constexpr const char* coreWavetable = "factory:core";

// The Init sound's settings on top of the defaults, in this order.
const std::vector<std::pair<juce::String, float>>& initSettings()
{
    // Built once on first use and then shared; the initialisation of a local static is
    // thread-safe.
    static const auto settings = [] {
        std::vector<std::pair<juce::String, float>> list {
            { "fxRackMode", 1.0f },     { "filter1ModelV2", 1.0f }, { "filter1ResponseV2", 1.0f },
            { "vectorAmount", 100.0f }, { "sceneOwnXY", 1.0f },     { "sceneLayered", 1.0f },
            { "sceneLayerDepth0", 100.0f },
        };
        for (int n = 1; n <= 8; ++n)
            list.emplace_back("sceneCustom" + juce::String(n) + "Target", 0.0f);
        for (auto setting : { std::pair<const char*, float> { "masterGain", 0.0f }, { "ampOutputDb", 3.0f }, { "filterRouting", 1.0f },
                              { "subFilterRoute", 0.0f }, { "noiseFilterRoute", 0.0f }, { "ampEnvAmount", 0.0f },
                              { "velocityAmount", 100.0f } })
            list.emplace_back(setting.first, setting.second);
        // Oscillator 1 uses "oscillatorGain" and the others "osc2Gain" to "osc4Gain"; all four
        // start enabled at -6 dB.
        for (int n = 1; n <= 4; ++n)
        {
            list.emplace_back("osc" + juce::String(n) + "Enabled", 1.0f);
            list.emplace_back(n == 1 ? juce::String("oscillatorGain") : "osc" + juce::String(n) + "Gain", -6.0f);
        }
        return list;
    }();
    return settings;
}

// Odd while a load runs, whichever way it ends.
struct LoadBracket
{
    // Takes the counter from even to odd, and the destructor takes it back to even, early returns
    // included. Brackets on one counter must not nest, as a second one would make it even in the
    // middle of a load.
    explicit LoadBracket(std::atomic<int>& s) : sequence(s) { sequence.fetch_add(1, std::memory_order_acq_rel); }
    ~LoadBracket() { sequence.fetch_add(1, std::memory_order_acq_rel); }
    std::atomic<int>& sequence;
};
} // namespace

juce::String Tembra3PresetManager::stableFactoryId(juce::StringRef name)
{
    const juce::String text(name);
    return juce::String::fromUTF8(tembra::preset::makeFactoryPresetId(text.toStdString()).c_str());
}

// Defaults go in first because they would overwrite the Init settings, and the derived performance
// controls and macros follow once those settings are in place. The locals are destroyed in reverse
// order, so the transaction ends before the load counter turns even again.
void Tembra3PresetManager::loadInitPreset()
{
    const LoadBracket bracket(loadSequence);
    compareA = {};
    compareB = {};
    const ScopedSoundTransaction transaction(parameters, "Init preset");
    applyDefaults();
    for (const auto& [id, value] : initSettings())
        setActualValue(id, value);
    preparePerformanceControls("Init", {});
    completePerformanceMacros("Init", "Init");

    // The identity members must be complete before they are persisted below, and the same ID then
    // goes into the recent list.
    currentName = "Init";
    currentCategory = "Init";
    currentPresetId = stableFactoryId("Init");
    currentSource = Source::Factory;
    currentFile = juce::File();
    statusText = "Factory / Init / Init";
    persistCurrentPresetIdentity();
    // Wavetable choices are properties of the state tree and not parameters, so they are written
    // directly, with the undo manager so that undo brings the earlier ones back.
    for (auto* key : wavetableKeys)
        parameters.state.setProperty(key, coreWavetable, &undoManager);
    recordRecentPreset(currentPresetId);
    if (soundAppliedCallback)
        soundAppliedCallback();
}

// Returns false with only the status text changed when the patch has no name, names an unknown
// parameter, holds a non-finite value or refers to a source that cannot be loaded. Only after
// these checks does it start the load and touch the sound.
bool Tembra3PresetManager::loadGeneratedPreset(const tembra::preset::generator::Patch& patch)
{
    // Every check comes before the first change.
    if (patch.name.isEmpty())
    {
        statusText = "Generate a variation first.";
        return false;
    }
    // Checks existence and finiteness only; a value's range is not tested here.
    for (const auto& [id, value] : patch.values)
        if (parameters.getParameter(id) == nullptr || !std::isfinite(value))
        {
            statusText = "Invalid generator parameter: " + id;
            return false;
        }
    std::vector<std::shared_ptr<const tembra::WavetableBank>> sources; // held until the sound is in place
    for (const auto& sourceId : patch.sourceIds)
    {
        // An empty ID stands for the core wavetable, which is filled in further down, so there is
        // nothing to load for it.
        if (sourceId.isEmpty())
            continue;
        juce::String error;
        auto bank = processor.getWavetableLibrary().loadBank(sourceId, error, false);
        if (bank == nullptr)
        {
            statusText = "Could not load source: " + error;
            return false;
        }
        sources.push_back(std::move(bank));
    }

    const LoadBracket bracket(loadSequence);
    auto& state = parameters.state;
    // Flushes pending parameter edits into the tree before the transaction starts, so they do not
    // become part of the load's undo step.
    parameters.copyState();
    // Makes sure the tree holds the identity of the sound being replaced before the transaction
    // overwrites it.
    if (!state.getChildWithName("PresetIdentity").isValid())
        persistCurrentPresetIdentity();
    {
        // The inner block ends this transaction before the host is notified, while the load
        // bracket stays open until the method returns.
        const ScopedSoundTransaction transaction(parameters, "Load generated preset " + patch.name);
        applyDefaults();
        for (const auto& [id, value] : patch.values)
            setActualValue(id, value);
        preparePerformanceControls(patch.category, patch.name);
        // The generator's own mix and morph outrank the derived ones.
        for (const auto& [id, value] : patch.values)
            if (id == "filter1Mix" || id == "filter2Mix" || id == "vectorAmount")
                setActualValue(id, value);
        completePerformanceMacros(patch.category, patch.name);

        // With the IDs "x" and "", oscAWavetableId becomes "x" and oscBWavetableId becomes
        // "factory:core".
        for (size_t k = 0; k < patch.sourceIds.size(); ++k)
            state.setProperty(wavetableKeys[k], patch.sourceIds[k].isEmpty() ? juce::String(coreWavetable) : patch.sourceIds[k],
                              &undoManager);
        if (!state.getChildWithName("Macro2State").isValid())
            state.appendChild(juce::ValueTree("Macro2State"), &undoManager);
        // With the effects locked, the rack keeps its current impulse responses.
        if (!processor.getProjectOption("lockFx"))
        {
            auto rack = state.getChildWithName("FxRackState");
            if (!rack.isValid())
            {
                rack = juce::ValueTree("FxRackState");
                state.appendChild(rack, &undoManager);
            }
            // Property numbers start at 1, so impulseIds[0] goes to "impulseId1"; an empty entry
            // leaves its property untouched.
            for (size_t k = 0; k < patch.impulseIds.size(); ++k)
                if (patch.impulseIds[k].isNotEmpty())
                    rack.setProperty("impulseId" + juce::String((int) k + 1), patch.impulseIds[k], &undoManager);
        }

        // Works in the opposite direction to the Init load: the identity is written to the tree
        // first and then read back, so readPresetIdentity must come after these writes. The ID is
        // empty because a generated sound has no preset entry to point to.
        auto identity = state.getOrCreateChildWithName("PresetIdentity", &undoManager);
        identity.setProperty("name", patch.name, &undoManager);
        identity.setProperty("category", patch.category, &undoManager);
        identity.setProperty("id", juce::String(), &undoManager);
        identity.setProperty("source", (int) Source::Project, &undoManager);
        readPresetIdentity();
        statusText = "Generated: " + patch.name;
        if (soundAppliedCallback)
            soundAppliedCallback();
    }
    // Sources, impulses and identity are not parameters, so the host has to be told separately
    // that the state it saves has changed.
    static_cast<juce::AudioProcessor&>(processor).updateHostDisplay(
        juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    return true;
}
