// The menus that choose an oscillator's source: the engine menu (item IDs are
// the processor's engine choice codes), the Zaded source types and the names
// of the classic base waves. Shared by the source panel and the oscillator
// lab. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
// "Wavetable", the instruments entry (instrumentsId; not an engine, it opens
// the instrument browser), the engines 2..14, then the design cores under
// "DESIGN CORES". Zaded Wavetable, Harmonic, Modal and Sample are reached
// through the Zaded type menu, never here.
void populateSourceEngineMenu(juce::ComboBox& box, int instrumentsId, bool instrumentsEnabled);

// Items 1..5: "DCO", "Wavetable", "Harmonic", "Modal", "Sample" (Zaded mode + 1).
void populateZadedSourceModes(juce::ComboBox& box);

// Names items 1..4 of a base-wave menu: the struck bodies of Zaded Modal,
// else the classic waves. Only texts that differ are changed.
void nameSourceShapes(juce::ComboBox& box, bool modal);
} // namespace tembra::ui
