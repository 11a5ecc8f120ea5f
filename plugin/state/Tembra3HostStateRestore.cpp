#include "plugin/state/Tembra3HostStateRestore.h"

#include "plugin/parameterstate/ParameterTreeFit.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/state/Tembra3HostStateChunk.h"
#include "services/platform/XmlTreeAccess.h"

const Tembra3StateMigration& Tembra3HostStateRestore::migration()
{
    if (migrationTables == nullptr)
        migrationTables = std::make_unique<Tembra3StateMigration>(processor.getParameters());
    return *migrationTables;
}

Tembra3HostStateRestore::Outcome Tembra3HostStateRestore::restore(const void* data, int sizeInBytes)
{
    using tembra::services::diagnostics::Event;
    auto& p = processor;
    auto& parameters = p.getParameterState();

    const auto xml = tembra::hoststate::readChunkXml(data, sizeInBytes);
    if (xml == nullptr)
    {
        p.getDiagnostics().record(Event::stateRejected, p.getInstanceNumber(), 0.0, 0.0);
        return Outcome::rejected;
    }
    if (!tembra::platform::hasTag(*xml, parameters.state.getType().toString()))
        return Outcome::ignored;

    // Stop what plays from the previous state.
    p.stopWavetableAudition();
    p.setMonoMonitor(false);
    p.getKeyboardLatch().setLatchOn(false); // takes the latch's lock and releases every latched note
    p.resetFxHoldStates();

    auto loaded = juce::ValueTree::fromXml(*xml);
    const auto mappings = loaded.getChildWithName("ParameterMidiMappings");
    p.getParameterMidiMappings().restore(mappings);
    loaded.removeChild(mappings, nullptr);

    p.discardPendingMidiXY();
    const auto hardwareXY = loaded.getChildWithName("HardwareXY");
    if (hardwareXY.isValid())
    {
        p.restoreMidiXYState(hardwareXY);
        loaded.removeChild(hardwareXY, nullptr);
    }

    migration().migrate(loaded, &parameters);
    // Each parameter's tree read from the chunk keeps room for eight properties
    // and holds two; nothing listens to the loaded tree yet.
    static const juce::Identifier parameterTreeType { "PARAM" };
    for (auto child : loaded)
        if (child.hasType(parameterTreeType))
            tembra::fitParameterTreeProperties(child);
    // From here to the hand-over the sound is half written: a load for the audio thread.
    const Tembra3PresetManager::ScopedOutsideLoad load(p.getPresetManager());
    parameters.replaceState(loaded);

    p.restoreNoteClipV92();
    p.getDiagnostics().record(Event::stateLoaded, p.getInstanceNumber(), (double) sizeInBytes, 0.0);
    p.restoreProjectOptions(); // with the engine quality override
    p.getUndoManager().clearUndoHistory();
    p.getPresetManager().notifyExternalStateLoaded();
    return Outcome::restored;
}
