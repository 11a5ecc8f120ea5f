// Loads the first factory sound other than Init: a whole-state change that
// save, tree and undo tests share.
#pragma once

#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"

#include <cstddef>

namespace tembra::test
{
inline bool loadAFactorySoundOtherThanInit(Tembra3AudioProcessor& p)
{
    auto& m = p.getPresetManager();
    for (std::size_t i = 0; i < m.entries.size(); ++i)
        if (m.entries[i].compiledIndex >= 0 && m.entries[i].name != "Init")
            return m.loadPreset(i, false);
    return false;
}
} // namespace tembra::test
