/*
 * Copies a slot's type, branch, parameters and impulse selection into a record and writes such a
 * record into any slot as one undo step. Parameters are kept by suffix without the slot number,
 * which is what makes a record fit every slot. Each slot also has a comparison record of its own,
 * and swapping it with the live sound borrows the clipboard and pasteFxSlot for the exchange. A
 * slot's position in the rack is not recorded, so pasting never reorders.
 */
#include "plugin/fxmodel/Tembra3FxSlotClipboard.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include <cmath>
#include <set>

namespace
{
constexpr int slotCount = Tembra3FxRackModel::slotCount;
// Must equal the number of entries buildSuffixes lists ahead of the default fields: 10, then 7
// StackUnisonP fields, then 6, which makes 23.
constexpr size_t commonSuffixCount = 23; // "Enabled" .. "Quality"

juce::String slotPrefix(int slot)
{
    return "fxSlot" + juce::String(slot + 1);
}

juce::Identifier slotKey(const char* name, int slot)
{
    return juce::Identifier(juce::String(name) + juce::String(slot + 1));
}

// Switches and choices carry whole numbers; truncated toward zero.
bool isWhole(const juce::RangedAudioParameter* parameter)
{
    const auto type = tembra::parameterTypeOf(parameter);
    return type == tembra::ParameterType::boolean || type == tembra::ParameterType::choice || type == tembra::ParameterType::integer;
}

std::vector<juce::String> buildSuffixes()
{
    std::vector<juce::String> suffixes { "Enabled", "InputDb", "OutputDb", "Mix", "MixLawV46", "VectorMixV88",
                                         "VectorOutputV88", "OutputPostMixV169", "SingleCompPathV170", "StackUnisonV218" };
    for (int k = 1; k <= 7; ++k)
        suffixes.push_back("StackUnisonP" + juce::String(k) + "V218");
    for (const char* s : { "OverdriveStagesV160", "BelowExpansionV161", "MovingSpaceV186", "UtilityWidthScaleV162",
                           "OutputPositionV2", "Quality" })
        suffixes.emplace_back(s);
    // The default fields may repeat a suffix already listed; the set keeps the first place, so a
    // common field stays in the common part and is written once.
    std::set<juce::String> seen(suffixes.begin(), suffixes.end());
    for (const auto& field : tembra::fxslot::slotDefaultFields())
        if (seen.insert(field.suffix).second)
            suffixes.push_back(field.suffix);
    return suffixes;
}
} // namespace

Tembra3FxSlotClipboard::Tembra3FxSlotClipboard(juce::AudioProcessorValueTreeState& p, Tembra3FxRackEditing& e,
                                               Tembra3FxImpulses& i, std::function<void(juce::StringRef, float)> w)
    : parameters(p), editing(e), impulses(i), write(std::move(w))
{
}

const std::vector<juce::String>& Tembra3FxSlotClipboard::fieldSuffixes()
{
    // Built on the first call and then shared, so the order is the same for every record.
    static const std::vector<juce::String> suffixes = buildSuffixes();
    return suffixes;
}

// The slot must already be within 0..15. Without a rack node the impulse fields keep the record's
// initial values, and none is created just for copying.
Tembra3FxSlotClipboard::Record Tembra3FxSlotClipboard::read(int slot) const
{
    Record r;
    r.holdsCopy = true;
    const auto prefix = slotPrefix(slot);
    const auto node = parameters.state.getChildWithName("FxRackState");
    if (node.isValid())
    {
        r.impulseId = node.getProperty(slotKey("impulseId", slot)).toString();
        r.impulseScale = (double) node.getProperty(slotKey("impulseScale", slot), 1.0);
        r.impulseDesign = node.getProperty(slotKey("impulseDesignV91", slot), 0);
        r.impulseMinimum = node.getProperty(slotKey("impulseMinimumV91", slot), 0);
        r.impulseDecay = node.getProperty(slotKey("impulseDecayV91", slot), 0);
    }
    r.impulsePeak = impulses.getFxImpulsePeakScaling(slot);

    // Decoded from the stored code directly, so the legacy codes 2..11 copy as Empty.
    if (const auto* code = parameters.getRawParameterValue(prefix + "TypeCode"))
    {
        const int v = (int) std::lround(code->load());
        r.effectType = v >= 12 && v <= 57 ? v - 1 : 0;
    }
    r.branch = juce::jlimit(0, 2, editing.slotBranch(slot));
    const auto& suffixes = fieldSuffixes();
    for (size_t k = 0; k < suffixes.size(); ++k)
    {
        const auto& suffix = suffixes[k];
        // Counts the fields really stored, since missing parameters are skipped: with 2 of the 23
        // absent it becomes 21. The test stands before the skip so that a missing parameter at
        // this very index cannot lose the boundary.
        if (k == commonSuffixCount)
            r.commonCount = r.fields.size();
        const auto id = prefix + suffix;
        auto* parameter = parameters.getParameter(id);
        const auto* value = parameters.getRawParameterValue(id);
        if (parameter == nullptr || value == nullptr)
            continue;
        float v = value->load();
        // A stored 2.9 of a choice becomes 2.
        if (isWhole(parameter))
            v = std::trunc(v);
        if (suffix == "MixLawV46")
            v = juce::jlimit(0.0f, 3.0f, v);
        r.fields.emplace_back(suffix, v);
    }
    return r;
}

void Tembra3FxSlotClipboard::copyFxSlot(int slot)
{
    copied = read(juce::jlimit(0, slotCount - 1, slot));
}

bool Tembra3FxSlotClipboard::pasteFxSlot(int slot)
{
    // Returns before the transaction, so pasting from an empty clipboard changes nothing and
    // leaves no undo step.
    if (!copied.holdsCopy)
        return false;
    slot = juce::jlimit(0, slotCount - 1, slot);
    const auto prefix = slotPrefix(slot);
    ScopedSoundTransaction transaction(parameters, "Paste FX slot");
    // Must run before the common fields: on a change of type it zeroes fields such as
    // VectorMixV88, and would wipe the copied values if it came later.
    editing.writeFxSlotTypeParametersOnMessageThread(slot, copied.effectType);

    // The common fields come first: they replace what the type writer zeroed.
    size_t i = 0;
    for (; i < copied.fields.size() && i < copied.commonCount; ++i)
        write(prefix + copied.fields[i].first, copied.fields[i].second);

    // This handle refers to the node inside the state, so the properties set here are saved with
    // it and can be undone.
    auto node = editing.rackState();
    auto* undo = parameters.undoManager;
    node.setProperty(slotKey("impulseId", slot), copied.impulseId, undo);
    node.setProperty(slotKey("impulseScale", slot), copied.impulseScale, undo);
    node.setProperty(slotKey("impulsePeakV88", slot), copied.impulsePeak, undo);
    node.setProperty(slotKey("impulseDesignV91", slot), copied.impulseDesign, undo);
    node.setProperty(slotKey("impulseMinimumV91", slot), copied.impulseMinimum, undo);
    node.setProperty(slotKey("impulseDecayV91", slot), copied.impulseDecay, undo);
    // Needs all six properties in place, as the impulses are restored from the node.
    impulses.restoreFxImpulses(node);
    editing.writeFxSlotBranch(slot, copied.branch);

    // Goes on where the first loop stopped, so each field is written exactly once.
    for (; i < copied.fields.size(); ++i)
        write(prefix + copied.fields[i].first, copied.fields[i].second);
    return true;
}

void Tembra3FxSlotClipboard::storeFxSlotComparison(int slot)
{
    slot = juce::jlimit(0, slotCount - 1, slot);
    comparisons[(size_t) slot] = read(slot);
}

bool Tembra3FxSlotClipboard::hasFxSlotComparison(int slot) const
{
    // Out-of-range slots are refused here rather than clamped: slot 16 has no comparison, although
    // storing to 16 lands in slot 15.
    return slot >= 0 && slot < slotCount && comparisons[(size_t) slot].holdsCopy;
}

void Tembra3FxSlotClipboard::swapFxSlotComparison(int slot)
{
    if (!hasFxSlotComparison(slot))
        return;
    // The user's clipboard is set aside because pasteFxSlot takes its source from copied; it is
    // put back at the end.
    Record kept = std::move(copied);
    // Has to be read before the paste overwrites the slot. If the slot plays B and the comparison
    // holds A, the slot then plays A and the comparison holds B, and a second call swaps them
    // back.
    Record current = read(slot);
    copied = comparisons[(size_t) slot];
    pasteFxSlot(slot);
    comparisons[(size_t) slot] = std::move(current);
    copied = std::move(kept);
}
