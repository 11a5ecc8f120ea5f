// A processor whose user files live in a scratch folder, with helpers that
// write small preset files by hand.
#pragma once

#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <memory>

namespace tembra::test
{
struct PresetFolderFixture
{
    ScratchUserDataFolder scratch; // before the processor: its manager reads the folder when built
    std::unique_ptr<Tembra3AudioProcessor> processor = std::make_unique<Tembra3AudioProcessor>();

    Tembra3PresetManager& manager() { return processor->getPresetManager(); }
    juce::File presetRoot() const { return scratch.presetRoot(); }
    juce::File userFolder() const { return scratch.presetRoot().getChildFile("User"); }

    // Writes `xml` (a whole document text) to the path below the preset root.
    juce::File writePreset(const juce::String& relativePath, const juce::String& xml) const
    {
        const auto file = presetRoot().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(xml);
        return file;
    }

    // A minimal readable preset with the given root attributes and children.
    static juce::String presetText(const juce::String& rootAttributes, const juce::String& children = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Tembra3Preset " + rootAttributes + ">" + children
               + "<Parameters/></Tembra3Preset>\r\n";
    }
};
} // namespace tembra::test
