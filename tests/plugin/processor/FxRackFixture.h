// A processor for the FX rack tests, with the writes and reads they share and
// the undo history they inspect.
#pragma once

#include "plugin/processor/PluginProcessor.h"

#include <array>

namespace tembra::test
{
struct FxRackFixture
{
    void setType(int slot, int type)
    {
        p.setParameterActualValueOnMessageThread("fxSlot" + juce::String(slot + 1) + "TypeCode", (float) (type + 1));
    }
    void set(const juce::String& id, float value) { p.setParameterActualValueOnMessageThread(id, value); }
    float plain(const juce::String& id) { return p.getParameterState().getRawParameterValue(id)->load(); }
    juce::ValueTree node() { return p.getParameterState().state.getChildWithName("FxRackState"); }
    std::array<int, 16> order()
    {
        std::array<int, 16> o {};
        for (int i = 0; i < 16; ++i)
            o[(size_t) i] = p.getFxSlotAtPosition(i);
        return o;
    }
    // Settles the earlier edits outside any step, then forgets the history.
    void startHistory()
    {
        p.getParameterState().copyState();
        p.getUndoManager().beginNewTransaction();
        p.getUndoManager().clearUndoHistory();
    }
    void undo()
    {
        p.getUndoManager().undo();
        p.refreshSoundCachesAfterHistoryChange();
    }
    // The names of the undo steps, oldest first (the history is left as it was).
    juce::StringArray history()
    {
        juce::StringArray names;
        auto& undoManager = p.getUndoManager();
        while (undoManager.canUndo())
        {
            names.insert(0, undoManager.getUndoDescription());
            undoManager.undo();
        }
        for (int i = 0; i < names.size(); ++i)
            undoManager.redo();
        return names;
    }
    Tembra3AudioProcessor p;
};
} // namespace tembra::test
