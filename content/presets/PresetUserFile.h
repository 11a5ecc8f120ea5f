// Limits and cache facts of the user preset file reader; the reader and
// writer themselves are members of Tembra3PresetManager.
#pragma once

#include "services/platform/SafeXmlReader.h"

#include <array>
#include <cstddef>

namespace tembra::preset
{
// A preset lists every parameter (about 2.6 MB of XML); four times that is
// room for the state children.
constexpr std::size_t maxPresetFileBytes = 16u << 20;

// What every read of a preset file passes to the XML reader.
platform::XmlReadLimits presetFileLimits();

// The wavetable IDs of oscillators A to D a preset document names: the root
// attributes ("factory:core" when absent), overridden by every "Wavetable" of
// "Dependencies" with a non-empty "id" (later ones win). [any]
std::array<juce::String, 4> presetWavetableIds(const juce::XmlElement& root);

// Records in the process-wide header cache (at most 4,096).
std::size_t cachedPresetHeaderCount();
} // namespace tembra::preset
