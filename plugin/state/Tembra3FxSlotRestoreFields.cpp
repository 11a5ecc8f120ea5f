/*
 * Builds parameter ID strings by walking the expanded effect type range once per slot. Each type
 * first adds IDs under its own bank prefix, with control counts taken from the catalogue, and
 * certain types then mix in IDs that hang directly on the slot. The full list joins the slots in
 * ascending order. Type numbers and slot-level suffixes are fixed here by hand, so they must stay
 * in step with the catalogue's numbering.
 */
#include "plugin/state/Tembra3FxSlotRestoreFields.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"

namespace tembra
{
namespace
{
constexpr int convolutionType = 32; // no bank
constexpr int toneFilterType = 33;  // no sync, no division
constexpr int spaceType = 14, echoType = 15, stereoType = 17, fuzzType = 19, combType = 25;
constexpr int dynamicsType = 27, compressorType = 28;

// These follow the slot prefix, not the bank prefix: slot 3 gives "fxSlot3TankDecayV42".
const char* const spaceFields[] = { "MixLawV46", "TankCircuitV42", "TankWidthLawV202", "ShimmerWidthLawV224",
                                    "TankPredelayV42", "TankDecayV42", "TankDampingV42", "TankHighCutV42",
                                    "TankLowCutV42", "TankSizeV42", "TankWidthV42", "TankMotionDepthV42",
                                    "TankMotionRateV42", "TankMotionPhaseV42", "TankStereoPhaseV42",
                                    "TankMotionOffsetV42", "TankRightRateV42", "ShimmerGate", "ShimmerTails",
                                    "ShimmerCascade" };
constexpr int bandsControlCount = 25;
constexpr int peakControlCount = 7;
} // namespace

std::vector<juce::String> buildFxSlotRestoreFieldIds(int slotNumber)
{
    std::vector<juce::String> ids;
    const juce::String slot = "fxSlot" + juce::String(slotNumber);
    for (int t = firstExpandedFxType; t <= lastExpandedFxType; ++t)
    {
        // This type lies inside the walked range, so without the skip it would add IDs for a bank
        // it doesn't have.
        if (t == convolutionType)
            continue;
        const auto& spec = expandedFxSpec(t);
        const juce::String bank = slot + spec.id;
        ids.push_back(bank + "Mode");
        if (t != toneFilterType)
        {
            ids.push_back(bank + "Sync");
            ids.push_back(bank + "Division");
        }
        // Only one type matches per pass, so for this type the fold ID is directly followed by the
        // two drive IDs below, ahead of the main controls.
        if (t == fuzzType)
            ids.push_back(slot + "MathFoldV25");
        if (t == echoType)
            ids.push_back(slot + "EchoVariant");
        if (t == combType)
            ids.push_back(slot + "ZadedFlangerV210");
        if (t == fuzzType)
        {
            ids.push_back(slot + "DriveCircuitV38");
            ids.push_back(slot + "DriveCompensateV38");
        }
        for (int k = 1; k <= spec.controlCount; ++k)
            ids.push_back(bank + "P" + juce::String(k));
        // Detail counts come from a separate table; a count of 0 adds no IDs.
        const int details = expandedFxDetailSpec(t).controlCount;
        for (int k = 1; k <= details; ++k)
            ids.push_back(bank + "D" + juce::String(k));

        if (t == spaceType)
            for (const auto* suffix : spaceFields)
                ids.push_back(slot + suffix);
        if (t == stereoType)
        {
            ids.push_back(slot + "MixerCircuitV45");
            ids.push_back(slot + "MixerLevelV45");
        }
        if (t == dynamicsType)
        {
            ids.push_back(slot + "BandsCircuitV43");
            ids.push_back(slot + "BandsTopologyV74");
            // Numbering starts at 1 and the version tag comes last: slot 2 runs from
            // "fxSlot2BandsP1V43" to "fxSlot2BandsP25V43".
            for (int k = 1; k <= bandsControlCount; ++k)
                ids.push_back(slot + "BandsP" + juce::String(k) + "V43");
        }
        if (t == compressorType)
        {
            ids.push_back(slot + "PeakCircuitV44");
            for (int k = 1; k <= peakControlCount; ++k)
                ids.push_back(slot + "PeakP" + juce::String(k) + "V44");
        }
    }
    return ids;
}

const std::vector<juce::String>& fxSlotRestoreFieldIds()
{
    // A function-local static is initialised once even when threads arrive together, so the
    // returned reference stays valid and the list never changes afterwards.
    static const std::vector<juce::String> ids = [] {
        std::vector<juce::String> all;
        for (int n = 1; n <= 16; ++n)
        {
            auto slot = buildFxSlotRestoreFieldIds(n);
            all.insert(all.end(), slot.begin(), slot.end());
        }
        return all;
    }();
    return ids;
}
} // namespace tembra
