/*
 * Turns a restored state tree back into the copies the processor keeps beside it. The rack node is
 * decoded into a plain struct first, so the processor receives one complete, range-checked
 * topology. Wavetable banks come last, and only their stored ids are compared with what the slots
 * hold.
 */
#include "plugin/processor/operations/Tembra3HistoryRefresh.h"

#include "plugin/fxmodel/Tembra3FxRackModel.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/operations/Tembra3WavetableSelections.h"

namespace tembra::history
{
FxRackTopology readFxRackTopology(const juce::ValueTree& rack)
{
    FxRackTopology t;
    Tembra3FxRackModel::Order stored {};
    // Property names count from 1 and slots from 0; a missing "position3" falls back to 2, its
    // serial place.
    for (int j = 0; j < 16; ++j)
        stored[(size_t) j] = (int) rack.getProperty("position" + juce::String(j + 1), j);
    t.order = Tembra3FxRackModel::repairOrder(stored);
    // A missing schema property reads as 0, which leaves the zero defaults of routing and branches
    // standing.
    if ((int) rack.getProperty("topologySchema", 0) >= 1)
    {
        // Stored numbers outside the range are pulled in, so 5 becomes 2.
        t.routingMode = juce::jlimit(0, 2, (int) rack.getProperty("routingMode", 0));
        for (int j = 0; j < 16; ++j)
            t.branches[(size_t) j] = juce::jlimit(0, 2, (int) rack.getProperty("slot" + juce::String(j + 1) + "Branch", 0));
    }
    return t;
}

void refreshSoundCachesAfterHistoryChange(Tembra3AudioProcessor& processor)
{
    // Controller values that arrived before the step are never written over
    // the restored parameters; the restored rack publishes its responses again.
    processor.discardPendingMidiXY();
    processor.restoreFxImpulses(processor.getParameterState().state.getChildWithName("FxRackState"));
    processor.getPresetManager().refreshPresetIdentityAfterHistoryChange();
    processor.restoreNoteClipV92();
    processor.getMacroState().refreshRangesFromValueTree();
    const auto rack = processor.getParameterState().state.getChildWithName("FxRackState");
    processor.applyFxRackTopology(readFxRackTopology(rack));
    processor.getWavetableSelections().refreshAfterHistoryChange();
}
} // namespace tembra::history
