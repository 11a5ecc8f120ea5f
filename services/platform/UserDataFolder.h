// The per-user data folder every Tembra3 file lives below (presets,
// wavetables, preferences, diagnostics, locks).
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::platform
{
// $XDG_DATA_HOME/Quillmere/Tembra3, or ~/.local/share/Quillmere/Tembra3 when
// XDG_DATA_HOME is unset, empty or relative. An absolute
// TEMBRA3_USER_DATA_ROOT replaces the whole path (tests point it at a scratch
// folder). Only composes the path; nothing is created. [any]
juce::File userDataFolder();

// The same rule over given texts (empty = unset).
juce::File userDataFolderFrom(const juce::String& overrideRoot, const juce::String& xdgDataHome, const juce::String& home);
} // namespace tembra::platform
