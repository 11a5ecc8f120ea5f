// The sources the SYNTH page's two oscillator previews read: column 0 (left)
// or 1 (right) of the pair the page shows, so oscillator = column + 2 x pair.
// [message]
#pragma once

#include "ui/foundation/WavetableDisplay.h"

#include <functional>

class Tembra3AudioProcessor;

namespace tembra::ui
{
// The sources view that opens an oscillator's table: INSTRUMENTS for an
// instrument reference (".tembra3inst", any case), else TABLE LIBRARY.
int tableViewFor(const juce::String& wavetableId);
} // namespace tembra::ui

namespace tembra::ui::previews
{
using PairSource = std::function<int()>; // 0 = OSC A / B, 1 = OSC C / D

int oscillatorOf(int column, int pair) noexcept;
// The engine name when the oscillator runs another engine, a special source
// or a wave design; empty for a plain wavetable.
juce::String engineLabel(Tembra3AudioProcessor& processor, int oscillator);
WavetableDisplay::BankProvider bankSource(Tembra3AudioProcessor& processor, int column, PairSource pair);
// Label and reference wave (effective values read through the display, warp
// included, computed on the calling thread).
void bindLabelAndWave(WavetableDisplay& display, Tembra3AudioProcessor& processor, int column, PairSource pair);
} // namespace tembra::ui::previews
