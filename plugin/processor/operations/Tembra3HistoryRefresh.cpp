#include "plugin/processor/operations/Tembra3HistoryRefresh.h"

#include "plugin/processor/PluginProcessor.h"

namespace tembra::history
{
FxRackTopology readFxRackTopology(const juce::ValueTree& rack)
{
    FxRackTopology t;
    std::array<bool, 16> taken {};
    for (int j = 0; j < 16; ++j)
    {
        const int v = (int) rack.getProperty("position" + juce::String(j + 1), j);
        int result = j;
        if (v >= 0 && v <= 15 && !taken[(size_t) v])
            result = v;
        else if (!taken[(size_t) j])
            result = j;
        else
        {
            int lowest = -1;
            for (int k = 0; k <= 14 && lowest < 0; ++k)
                if (!taken[(size_t) k])
                    lowest = k;
            result = lowest >= 0 ? lowest : (!taken[15] ? 15 : j);
        }
        taken[(size_t) result] = true;
        t.order[(size_t) j] = result;
    }
    if ((int) rack.getProperty("topologySchema", 0) >= 1)
    {
        t.routingMode = juce::jlimit(0, 2, (int) rack.getProperty("routingMode", 0));
        for (int j = 0; j < 16; ++j)
            t.branches[(size_t) j] = juce::jlimit(0, 2, (int) rack.getProperty("slot" + juce::String(j + 1) + "Branch", 0));
    }
    return t;
}

void refreshSoundCachesAfterHistoryChange(Tembra3AudioProcessor& processor)
{
    // (No MIDI XY controller and no impulse-response slots exist yet, so
    // there are no pending controller values or impulses to re-read.)
    processor.getPresetManager().refreshPresetIdentityAfterHistoryChange();
    processor.restoreNoteClipV92();
    processor.getMacroState().refreshRangesFromValueTree();
    const auto rack = processor.getParameterState().state.getChildWithName("FxRackState");
    processor.applyFxRackTopology(readFxRackTopology(rack));
    processor.getWavetableSelections().refreshAfterHistoryChange();
}
} // namespace tembra::history
