// Core effect slot blocks, read from the FX type catalogue.
#include "plugin/parameters/CoreEffectBlocks.h"

#include "plugin/parameters/ParameterChoiceLists.h"

#include "engine/effects/FxCatalogue.h"

#include <algorithm>
#include <string>

namespace tembra::parameters
{
namespace
{
// Declares the host parameters of one effect type for one FX slot, or for slots 1 to 16. Both
// public functions first turn the block's mode into a choice list, or none, through modeTextsOf,
// then hand it to declareBlock. That function combines the catalogue record with the block
// settings and adds the fields to the builder in a fixed order: mode, main controls, clock,
// division, details.
constexpr float normalisedInterval = 0.000001f;
constexpr int detailCount = 16;
constexpr int sixteenthDivision = 6; // "1/16" of the tempo division list

void declareBlock(ParameterLayoutBuilder& b, int slot, const CoreEffectBlock& block, const ChoiceTexts& modeTexts)
{
    const ExpandedFxSpec& spec = expandedFxSpec(block.type);
    const SharedChoiceLists& lists = sharedChoiceLists();
    const std::string idBase = cat("fxSlot", slot, spec.id);
    const std::string nameBase = cat("FX Slot ", slot, " ", spec.displayName, " ");

    switch (block.mode)
    {
    case CoreModeField::variantChoice:
    case CoreModeField::twoVariantChoice:
        b.addChoiceParameter(idBase + "Mode", nameBase + "Mode", modeTexts, 0);
        break;
    case CoreModeField::twoValues:
        b.addFloatParameter(idBase + "Mode", nameBase + "Mode", floatRange(0.0f, 1.0f, 1.0f), 0.0f);
        break;
    case CoreModeField::variantRange:
        // The range ends at the last variant index, so a record with five variants gives 0 to 4 in
        // whole steps.
        b.addFloatParameter(
            idBase + "Mode", nameBase + "Mode", floatRange(0.0f, static_cast<float>(spec.modeCount - 1), 1.0f), 0.0f);
        break;
    case CoreModeField::zeroMapped:
    {
        ParameterRange range = floatRange(0.0f, 1.0f, 1.0f);
        range.zeroMapping = true;
        b.addFloatParameter(idBase + "Mode", nameBase + "Mode", range, 0.0f);
        break;
    }
    }

    // The lower of the two counts wins: a record with 7 controls and a limit of 5 yields P1 to P5,
    // and a count of zero yields no P fields.
    const int controls = std::min(spec.controlCount, block.maxControls);
    for (int i = 0; i < controls; ++i)
    {
        const FxControlSpec& control = spec.controls[static_cast<std::size_t>(i)];
        // Only P1 takes the block's own interval; the later controls share the fixed fine one.
        const float interval = i == 0 ? block.firstControlInterval : normalisedInterval;
        b.addFloatParameter(
            cat(idBase, "P", i + 1), nameBase + control.label, floatRange(0.0f, 1.0f, interval), control.defaultValue);
    }

    b.addChoiceParameter(idBase + "Sync", nameBase + "Clock", lists.freeSync, 0);
    // The default is a zero-based index, so 6 picks the seventh entry. Reordering the division
    // list would silently move this default.
    b.addChoiceParameter(idBase + "Division", nameBase + "Division", lists.tempoDivision, sixteenthDivision);

    if (block.details)
        for (int j = 1; j <= detailCount; ++j)
            b.addFloatParameter(
                cat(idBase, "D", j), cat(nameBase, "Detail ", j), floatRange(0.0f, 1.0f, normalisedInterval), 0.0f);
}

// The three float modes return nullptr because declareBlock reads modeTexts only in its two choice
// cases. A new choice mode must be handled in both switches.
ChoiceTexts modeTextsOf(const CoreEffectBlock& block)
{
    const ExpandedFxSpec& spec = expandedFxSpec(block.type);
    switch (block.mode)
    {
    case CoreModeField::variantChoice:
        return fxModeTexts(spec, spec.modeCount);
    case CoreModeField::twoVariantChoice:
        return fxModeTexts(spec, 2);
    case CoreModeField::twoValues:
    case CoreModeField::variantRange:
    case CoreModeField::zeroMapped:
        break;
    }
    return nullptr;
}
} // namespace

void declareCoreEffectBlock(ParameterLayoutBuilder& b, int slot, const CoreEffectBlock& block)
{
    declareBlock(b, slot, block, modeTextsOf(block));
}

void declareCoreEffectBlocks(ParameterLayoutBuilder& b, const CoreEffectBlock& block)
{
    // The list is the same for each slot, so it is built once and passed to all sixteen.
    const ChoiceTexts modeTexts = modeTextsOf(block);
    for (int slot = 1; slot <= 16; ++slot)
        declareBlock(b, slot, block, modeTexts);
}

} // namespace tembra::parameters
