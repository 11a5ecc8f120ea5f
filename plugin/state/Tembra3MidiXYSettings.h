// The MIDI XY set-up as a "HardwareXY" tree: the child of the host state that
// keeps it per project, and the root of the per-user file "MidiXY.xml" that
// keeps it for every project and instance.
//
//   <HardwareXY version="1" enabled="1" autoDepth="1">
//     <Axis source="1" controller="16" channel="0" inverted="0" minimum="0" maximum="1"/>   (X)
//     <Axis .../>                                                                         (Y)
//   </HardwareXY>
//
// The file is written with CR LF line ends through a temporary file and an
// atomic replace, and read through the capped, declaration-refusing XML
// reader: it comes from outside the program.
#pragma once

#include "plugin/midi/MidiXYController.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tembra::midixy
{
constexpr int settingsVersion = 1;
// A real file is a few hundred bytes.
constexpr std::size_t maximumFileBytes = 64u * 1024u;

// [any] The tree of a configuration (minimum and maximum as the packed word holds them).
juce::ValueTree toTree(const MidiXYController::Config& config);

// [any] The configuration of a "HardwareXY" tree of version 1; false (and
// `out` untouched) for another type or version. A missing or foreign "Axis"
// child gives that axis its defaults: source 0, controller 16 (X) or 17 (Y).
bool fromTree(const juce::ValueTree& tree, MidiXYController::Config& out);

// [any] The file text: XML declaration, CR LF line ends, no byte-order mark.
juce::String toFileText(const juce::ValueTree& tree);

// [any] The tree of the file's bytes, or an invalid tree when they are not a
// readable "HardwareXY" document (too large, a DOCTYPE, too deep, malformed,
// another root).
juce::ValueTree readSettingsBytes(const void* data, std::size_t size);
juce::ValueTree readSettingsFile(const juce::File& file);

// [message] Creates the folder and writes the file atomically; false when
// either fails (the old file then stays as it was).
bool writeSettingsFile(const juce::File& file, const juce::ValueTree& tree);

// [any] "MidiXY.xml" in the user data folder (two folders above Presets/User).
juce::File settingsFile();
} // namespace tembra::midixy
