// The current sound as a fresh user preset document, taken on the message
// thread before a portable pack is written elsewhere.
#include "content/presets/Tembra3PresetManager.h"

std::unique_ptr<juce::XmlElement> Tembra3PresetManager::createPortablePresetSnapshot() const
{
    const auto* entry = findEntryById(currentPresetId);
    return createPresetXml("user:" + juce::Uuid().toDashedString(), utcNow(), currentName, currentCategory,
                           entry != nullptr ? entry->author : juce::String("User"),
                           entry != nullptr ? entry->description : juce::String(), entry);
}
