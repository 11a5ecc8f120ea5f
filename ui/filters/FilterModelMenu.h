// The 32-entry circuit menu of a character filter: the twelve character
// models, the four phase-network kernels and the vector, contour and Zaded
// circuits that lie as switches over model 0 or the current model. What an
// entry writes, and which entry the stored switches describe. Message thread.
#pragma once

#include <juce_core/juce_core.h>

class Tembra3AudioProcessor;

namespace tembra::ui::filtermenu
{
inline constexpr int itemCount = 32;
inline constexpr int firstPhaseKernelItem = 13; // "Diffuser cascade"
inline constexpr int vectorSvfItem = 17;
inline constexpr int vectorRingItem = 25;
inline constexpr int zadedHighpassItem = 31;
inline constexpr int zadedReverbItem = 32;

// Texts of items 1..32 in menu order.
juce::StringArray itemTexts();
// Name of character model 0..11 (clamped): the text of items 1..12.
juce::String modelName(int model);

// The vector kernel the switches of a filter select (first match wins):
// 14 one-pole, 13 discrete state, 12 shelf, 11 contour, 10 formants, 9 ring,
// else the stored kernel number 0..8. `reader` maps a full parameter ID to its
// stored value (0 for an unknown ID).
template <typename Reader>
int vectorKernelFromSwitches(const juce::String& prefix, const Reader& reader)
{
    const auto on = [&](const char* suffix) { return reader(prefix + suffix) >= 0.5f; };
    if (on("VectorOnePoleV141"))
        return 14;
    if (on("DiscreteStateV132"))
        return 13;
    if (on("VectorShelfV104"))
        return 12;
    if (on("VectorContourV100"))
        return 11;
    if (on("VectorFormantsV95"))
        return 10;
    if (on("VectorRingV94"))
        return 9;
    return juce::jlimit(0, 8, static_cast<int>(reader(prefix + "VectorKernelV88")));
}

// The item the stored switches describe: 32 reverb, 31 Zaded high-pass,
// 16 + vector kernel, 12 + phase kernel (at most 4), else model + 1.
int itemFor(bool zadedReverb, bool zadedHighpass, int vectorKernel, int phaseKernel, int model);

// Everything choosing item `itemId` (1..32; others do nothing) writes for
// filter 0..3: the character model, the kernel and circuit switches and the
// response the circuit needs. One undo step "Select filter circuit" when
// anything changes; each parameter is one host gesture, unchanged ones are
// skipped.
void applyChoice(Tembra3AudioProcessor& processor, int filterIndex, int itemId);
} // namespace tembra::ui::filtermenu
