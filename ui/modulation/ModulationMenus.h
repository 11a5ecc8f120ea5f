// Grouped popups for the modulation source and destination choosers. A page
// fills the combo flat, then calls one of these: the combo's popup becomes a
// menu of named submenus while item IDs, texts and enabled states stay, so
// selection by ID, attachments and lookups keep working. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
// Item ID = source code + 1. Groups: LFO, ENV, MSEG, Macros, MIDI /
// expression, Note / keyboard, Vector (empty ones left out); ID 1 ("None")
// stays at the top.
void groupModulationSources(juce::ComboBox& combo);
// Grouped by item text: LFO, ENV, Oscillators / unison, Filters, Vector,
// Amp / sub / noise, Other, then FX with one submenu per slot ("FX Slot N ...").
void groupModulationDestinations(juce::ComboBox& combo);
} // namespace tembra::ui
