/*
 * Asks the framework's standalone holder for its settings dialog. Where no holder exists, both
 * functions return false and nothing opens, so callers need no check of their own.
 */
#include "ui/shell/StandaloneAudioSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tembra::ui::standalone
{
bool canOpenAudioSettings()
{
    return juce::StandalonePluginHolder::getInstance() != nullptr;
}

bool openAudioSettings()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return false;
    holder->showAudioSettingsDialog();
    return true;
}
} // namespace tembra::ui::standalone
