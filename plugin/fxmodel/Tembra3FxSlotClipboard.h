// Tembra3FxSlotClipboard: the FX page's slot copy and paste and the per-slot
// A/B comparison of the FX performance panel. A record holds everything that
// makes a slot's effect: its type, branch, impulse settings and every field
// of the slot parameter set (all algorithm banks, whatever type the slot
// holds). The clipboard and the 16 comparisons live with the processor and
// are never saved. [message]
#pragma once

#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/fxmodel/Tembra3FxRackEditing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class Tembra3FxSlotClipboard
{
public:
    struct Record
    {
        bool holdsCopy = false;
        int effectType = 0; // 0 (Empty) or 11..56; the older codes copy as Empty
        int branch = 0;
        // Every field of the slot set in paste order: the common fields, the
        // fixed-algorithm and character-unit fields, then the banks of types
        // 14..31 and 33..56 with their extras. Values in the parameter's own
        // unit; switches and choices as whole numbers.
        std::vector<std::pair<juce::String, float>> fields;
        size_t commonCount = 0; // the leading fields written right after the type
        juce::String impulseId;
        double impulseScale = 1.0;
        bool impulsePeak = false;
        juce::var impulseDesign = 0, impulseMinimum = 0, impulseDecay = 0;
    };

    Tembra3FxSlotClipboard(juce::AudioProcessorValueTreeState& parameters, Tembra3FxRackEditing& editing,
                           Tembra3FxImpulses& impulses, std::function<void(juce::StringRef, float)> write);

    void copyFxSlot(int slot);
    // False (no undo step, nothing written) while nothing was copied.
    bool pasteFxSlot(int slot);
    void storeFxSlotComparison(int slot);
    bool hasFxSlotComparison(int slot) const;
    void swapFxSlotComparison(int slot);

    const Record& clipboard() const noexcept { return copied; }
    const Record& comparison(int slot) const { return comparisons[(size_t) juce::jlimit(0, 15, slot)]; }

    // The field suffixes a record carries, in paste order. Built once.
    static const std::vector<juce::String>& fieldSuffixes();

private:
    Record read(int slot) const;

    juce::AudioProcessorValueTreeState& parameters;
    Tembra3FxRackEditing& editing;
    Tembra3FxImpulses& impulses;
    std::function<void(juce::StringRef, float)> write;
    Record copied;
    std::array<Record, 16> comparisons;

    JUCE_DECLARE_NON_COPYABLE(Tembra3FxSlotClipboard)
};
