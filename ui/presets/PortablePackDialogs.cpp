// Portable packs from the editor: export the sound playing now (unsaved edits
// included) with its custom wavetables, or import a pack into the user bank
// "Imported Packs" without touching the sound. One operation per editor: a
// file chooser, then the pack function on a processor-owned worker that
// holds copies of its inputs and posts its result back through a safe
// pointer, so a closed editor sees nothing and a destroyed processor waits.
#include "ui/PluginEditor.h"

#include "content/presets/PortablePack.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "services/platform/WorkerThreads.h"
#include "ui/foundation/ScriptedDialogs.h"
#include "services/platform/LegalFileName.h"

namespace
{
namespace dialogs = tembra::ui::dialogs;
constexpr const char* packPatterns = "*.tembra3pack;*.zip";
constexpr const char* importBank = "Imported Packs";

// A legal file name for the preset, the first free one in the folder.
juce::File defaultExportFile(const juce::File& folder, const juce::String& presetName)
{
    auto stem = tembra::platform::legalFileName(presetName);
    if (stem.isEmpty())
        stem = "Tembra3 Preset";
    return folder.getChildFile(stem + ".tembra3pack").getNonexistentSibling(true);
}
} // namespace

void Tembra3AudioProcessorEditor::exportPortablePreset()
{
    if (portablePackBusy)
        return;
    auto& manager = processor.getPresetManager();
    std::shared_ptr<const juce::XmlElement> preset(manager.createPortablePresetSnapshot());
    if (preset == nullptr)
    {
        showActionStatus("Could not capture the current preset for export.", true);
        return;
    }
    const auto wavetableFolder = Tembra3WavetableLibrary::userDirectory();
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);

    portablePackBusy = true;
    dialogs::FileRequest request;
    request.title = "Export current preset and wavetables";
    request.initialFile = defaultExportFile(documents, manager.currentName);
    request.patterns = packPatterns;
    request.save = true;
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    dialogs::chooseFile(portablePackChooser, request, [safe, preset, wavetableFolder](const juce::File& chosen) {
        if (safe == nullptr)
            return;
        if (chosen == juce::File())
        {
            safe->portablePackBusy = false;
            return;
        }
        const auto target = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension("tembra3pack") : chosen;
        safe->showActionStatus("Exporting preset and wavetables...", false);
        const bool started = tembra::platform::WorkerThreads::of(&safe->processor).launch([safe, preset, wavetableFolder, target] {
            auto result = tembra::portable::exportBundle(*preset, wavetableFolder, target);
            juce::MessageManager::callAsync([safe, result = std::move(result)] {
                if (safe == nullptr)
                    return;
                safe->portablePackBusy = false;
                safe->showActionStatus(result.message, !result.success);
            });
        });
        if (!started)
        {
            safe->portablePackBusy = false;
            safe->showActionStatus("Could not start the preset export worker.", true);
        }
    });
}

void Tembra3AudioProcessorEditor::importPortablePreset()
{
    if (portablePackBusy)
        return;
    portablePackBusy = true;
    const auto presetFolder = processor.getPresetManager().userPresetDirectory();
    const auto wavetableFolder = Tembra3WavetableLibrary::userDirectory();

    dialogs::FileRequest request;
    request.title = "Import portable preset pack";
    request.initialFile = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    request.patterns = packPatterns;
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    dialogs::chooseFile(portablePackChooser, request, [safe, presetFolder, wavetableFolder](const juce::File& pack) {
        if (safe == nullptr)
            return;
        if (pack == juce::File())
        {
            safe->portablePackBusy = false;
            return;
        }
        safe->showActionStatus("Checking and importing portable preset pack...", false);
        const bool started = tembra::platform::WorkerThreads::of(&safe->processor).launch([safe, pack, presetFolder, wavetableFolder] {
            auto result = tembra::portable::importBundle(pack, presetFolder, wavetableFolder, importBank);
            juce::MessageManager::callAsync([safe, result = std::move(result)] {
                if (safe == nullptr)
                    return;
                safe->portablePackBusy = false;
                if (result.success)
                {
                    // New files only: the sound playing is never changed.
                    safe->processor.getWavetableLibrary().refresh();
                    safe->refreshPresetBrowser(true);
                }
                safe->showActionStatus(result.message, !result.success);
            });
        });
        if (!started)
        {
            safe->portablePackBusy = false;
            safe->showActionStatus("Could not start the preset import worker.", true);
        }
    });
}
