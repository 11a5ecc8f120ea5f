// Cost of saving the current sound as a full user preset (every parameter,
// the state children, an atomic write and the library rescan) and of loading
// that preset back (read, gates, reset to defaults, every value, state
// children, undo transaction). User files go to a scratch folder.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"

#include <cstdio>

int main()
{
    using namespace tembra::bench;
    ScratchUserData userData;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Tembra3AudioProcessor processor;
        auto& manager = processor.getPresetManager();
        std::printf("parameters: %d\n", processor.getParameters().size());

        // A sound away from the defaults, so that a load writes many values.
        int n = 0;
        for (const auto& record : manager.getMetadataRegistry())
            if (n++ % 3 == 0)
                manager.setNormalisedValue(record.id, record.defaultValue < 0.5f ? 0.7f : 0.3f);
        processor.setMacroName(0, "Bench");
        processor.getSequencerPatterns().storePatternBank(1);

        const double save = measure("save a full user preset (overwrite)", 9, [&] {
            if (!manager.saveUserPreset("Bench Sound", "Pad", "Bench", "A full sound."))
                std::printf("save failed: %s\n", manager.statusText.toRawUTF8());
        });
        const auto file = manager.currentFile;
        std::printf("preset file: %lld bytes\n", (long long) file.getSize());
        const auto id = manager.currentPresetId;

        const double load = measure("load that preset (from the defaults)", 9, [&] {
            manager.loadInitPreset();
            processor.getUndoManager().clearUndoHistory();
            if (!manager.loadPresetById(id))
                std::printf("load failed: %s\n", manager.statusText.toRawUTF8());
        });
        const double reload = measure("load it again over itself (nothing changes)", 9, [&] {
            processor.getUndoManager().clearUndoHistory();
            manager.loadPresetById(id);
        });
        const double init = measure("Init reset alone", 9, [&] { manager.loadInitPreset(); });
        std::printf("load minus the Init reset before it: %.2f ms; reload over itself %.2f ms; save %.2f ms\n", load - init,
                    reload, save);
    }
    return 0;
}
