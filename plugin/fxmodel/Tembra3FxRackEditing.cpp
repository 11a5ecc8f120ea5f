/*
 * Edits the effect rack by keeping three stores in step: slot parameters written through
 * hooks.write, the rack model's atomics, and the rack node's properties written with the undo
 * manager. An editing operation limits or checks its arguments, reads the present arrangement from
 * the model, opens a transaction and then goes through the shared private writers. The order and
 * branch writers set the model first and then the node, so the engine's view and the saved state
 * agree. The type and branch writers that callers may use directly open no transaction, which lets
 * a larger edit stay one undo step.
 */
#include "plugin/fxmodel/Tembra3FxRackEditing.h"

#include "plugin/fxmodel/FxSyncDivisions.h"
#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include "engine/effects/FxCatalogue.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
constexpr int slotCount = Tembra3FxRackModel::slotCount;
constexpr int firstRackType = tembra::fxType(tembra::FxKind::vortrix);
constexpr int lastCharacterUnit = tembra::fxType(tembra::FxKind::glowmelt);
constexpr int ensembleType = tembra::fxType(tembra::FxKind::ensemble);
// Variant 6 of the ensemble type is no voicing of its own: addFxEffect turns it into voicing 0
// plus the StackUnisonV218 switch.
constexpr int stackedUnisonVariant = 6;
constexpr int sendReturnMode = 2;

int clampSlot(int slot) noexcept
{
    return juce::jlimit(0, slotCount - 1, slot);
}

// The active slots, then the inactive ones.
Tembra3FxRackModel::Order concatenated(const std::vector<int>& active, const std::vector<int>& inactive)
{
    Tembra3FxRackModel::Order order {};
    size_t p = 0;
    for (const auto* group : { &active, &inactive })
        for (int s : *group)
            if (p < order.size())
                order[p++] = s;
    return order;
}

// Position 0 gives "position1". The spelling must match the one the rack model reads, or a saved
// order would be ignored on restore.
juce::Identifier positionKey(int position)
{
    return juce::Identifier("position" + juce::String(position + 1));
}
} // namespace

Tembra3FxRackEditing::Tembra3FxRackEditing(juce::AudioProcessorValueTreeState& p, Tembra3FxRackModel& m, Hooks h)
    : parameters(p), model(m), hooks(std::move(h))
{
}

juce::String Tembra3FxRackEditing::slotPrefix(int slot) const
{
    // Slot 0 gives "fxSlot1" and slot 15 gives "fxSlot16"; anything above 15 also ends up at
    // "fxSlot16".
    return "fxSlot" + juce::String(clampSlot(slot) + 1);
}

float Tembra3FxRackEditing::raw(const juce::String& id, float fallback) const
{
    const auto* value = parameters.getRawParameterValue(id);
    return value == nullptr ? fallback : value->load(std::memory_order_relaxed);
}

void Tembra3FxRackEditing::writeFxSlotTypeParametersOnMessageThread(int slot, int type)
{
    slot = clampSlot(slot);
    const int newType = type >= firstRackType && type <= tembra::lastExpandedFxType ? type : 0;
    const auto prefix = slotPrefix(slot);
    // The comparison reads the old type from the model, so it has to come before TypeCode is
    // written below. Retyping to the same type leaves these four fields alone; a real change
    // zeroes them so they do not carry over to the new effect.
    if (model.getFxSlotType(slot) != newType)
        for (auto* suffix : { "VectorMixV88", "VectorOutputV88", "OutputPostMixV169", "SingleCompPathV170" })
            hooks.write(prefix + suffix, 0.0f);
    hooks.write(prefix + "Type", 0.0f);
    hooks.write(prefix + "TypeV2", 1.0f);
    // Stored as type + 1: type 11 becomes 12, and Empty becomes 1, which the model decodes back to
    // 0.
    hooks.write(prefix + "TypeCode", (float) (newType + 1));
}

// The writer is a parameter so that resetFxSlot can collect these values instead of sending them
// at once.
void Tembra3FxRackEditing::writeCommonFields(int slot, const Writer& write)
{
    const auto prefix = slotPrefix(slot);
    write(prefix + "Enabled", 1.0f);
    write(prefix + "InputDb", 0.0f);
    write(prefix + "OutputDb", 0.0f);
    write(prefix + "Mix", 100.0f);
}

void Tembra3FxRackEditing::writeOrder(const Order& order)
{
    // The model repairs the order as it takes it. The node is then filled from the model, not from
    // the argument, so a repaired order is what gets saved.
    model.setOrder(order);
    auto node = model.getOrCreateFxRackState();
    for (int p = 0; p < slotCount; ++p)
        node.setProperty(positionKey(p), model.getFxSlotAtPosition(p), undo());
}

// Expects a slot in 0..15 and a branch in 0..2: the node receives the branch as given, while the
// model would clamp it.
void Tembra3FxRackEditing::writeBranch(int slot, int branch)
{
    std::array<int, slotCount> branches {};
    // setRouting replaces all branches at once, so the other slots' present values are passed
    // along unchanged.
    for (int s = 0; s < slotCount; ++s)
        branches[(size_t) s] = s == slot ? branch : model.getFxSlotBranch(s);
    model.setRouting(model.getFxRackRoutingMode(), branches);
    model.getOrCreateFxRackState().setProperty(fxRackBranchProperty(slot), branch, undo());
}

// Call this before hooks.rebuildImpulses, which works from the node and would otherwise still find
// the old selection.
void Tembra3FxRackEditing::removeImpulseSelection(int slot)
{
    auto node = model.getOrCreateFxRackState();
    const auto n = juce::String(slot + 1);
    node.removeProperty(juce::Identifier("impulseId" + n), undo());
    node.removeProperty(juce::Identifier("impulseScale" + n), undo());
}

// Appends to both vectors without clearing them, so callers pass empty ones.
void Tembra3FxRackEditing::splitByActivity(std::vector<int>& active, std::vector<int>& inactive) const
{
    for (int p = 0; p < slotCount; ++p)
    {
        const int slot = model.getFxSlotAtPosition(p);
        (model.isFxSlotActive(slot) ? active : inactive).push_back(slot);
    }
}

int Tembra3FxRackEditing::addFxEffect(int type, int variant)
{
    if (type < firstRackType || type > tembra::lastExpandedFxType)
        return -1;
    std::vector<int> active, inactive;
    splitByActivity(active, inactive);
    // A full rack leaves before the transaction is opened, so a refused add makes no undo step.
    if (inactive.empty())
        return -1;
    const int target = inactive.front();

    ScopedSoundTransaction transaction(parameters, "Add FX effect");
    writeFxSlotTypeParametersOnMessageThread(target, type);
    hooks.write(slotPrefix(target) + "Enabled", 1.0f);
    // Types up to lastCharacterUnit get no voicing and start from the bank values the slot already
    // holds; removeFxSlot and clearFxSlotRack leave those at their defaults.
    if (type > lastCharacterUnit)
    {
        const bool stacked = type == ensembleType && variant == stackedUnisonVariant;
        // A negative variant means the basic voicing 0. Ensemble with variant 6 also uses 0, and
        // the switch below is then set to 1; any other ensemble variant sets it to 0, so an old
        // value in the slot cannot linger.
        const int voicingVariant = variant < 0 || stacked ? 0 : variant;
        if (hooks.newEffectVoicing)
            hooks.newEffectVoicing(target, type, voicingVariant, model.getFxRackRoutingMode() == sendReturnMode, hooks.write);
        if (type == ensembleType)
            hooks.write(slotPrefix(target) + "StackUnisonV218", stacked ? 1.0f : 0.0f);
    }

    writeBranch(target, 0);
    // The lists date from before the type was written, so the target still heads the inactive ones
    // and lands right behind the last active slot. Splitting again here would leave it at its old
    // place among the active slots.
    writeOrder(concatenated(active, inactive));
    if (hooks.recordEffect)
        hooks.recordEffect(true, target, type);
    return target;
}

void Tembra3FxRackEditing::removeFxSlot(int slot)
{
    slot = clampSlot(slot);
    ScopedSoundTransaction transaction(parameters, "Remove FX slot");
    writeFxSlotTypeParametersOnMessageThread(slot, 0);
    writeCommonFields(slot, hooks.write);
    tembra::fxslot::resetFxSlotBanksToDefaults(slot, hooks.write);
    writeBranch(slot, 0);
    removeImpulseSelection(slot);
    // Runs after the selection is gone from the node and still inside the transaction.
    if (hooks.rebuildImpulses)
        hooks.rebuildImpulses();
    if (hooks.recordEffect)
        hooks.recordEffect(false, slot, 0);
}

void Tembra3FxRackEditing::clearFxSlotRack(const std::function<void()>& alsoInside)
{
    ScopedSoundTransaction transaction(parameters, "Clear FX rack");
    // The type is emptied before the fields are reset, slot by slot; order and branches follow
    // once all parameters are done, and the impulses are rebuilt a single time at the end.
    for (int s = 0; s < slotCount; ++s)
    {
        writeFxSlotTypeParametersOnMessageThread(s, 0);
        writeCommonFields(s, hooks.write);
        tembra::fxslot::resetFxSlotBanksToDefaults(s, hooks.write);
    }
    Order identity {};
    for (int s = 0; s < slotCount; ++s)
        identity[(size_t) s] = s;
    writeOrder(identity);
    for (int s = 0; s < slotCount; ++s)
    {
        writeBranch(s, 0);
        removeImpulseSelection(s);
    }
    if (hooks.rebuildImpulses)
        hooks.rebuildImpulses();
    // Called while the transaction is still open, which is what puts the caller's writes into the
    // same undo step.
    if (alsoInside)
        alsoInside();
}

void Tembra3FxRackEditing::resetFxSlot(int slot)
{
    slot = clampSlot(slot);
    const int type = model.getFxSlotType(slot);
    ScopedSoundTransaction transaction(parameters, "Reset FX slot parameters");
    // The defaults and the voicing over them are gathered first, so each
    // field is written once with its final value: a reset of a slot that is
    // already reset sends the host nothing.
    std::vector<std::pair<juce::String, float>> fields;
    // Maps each ID to its place in fields. A later write replaces the value but keeps the place:
    // if Mix is gathered as 100 and the voicing then asks for 30, the host sees one write of 30.
    std::map<juce::String, size_t> index;
    const Writer gather = [&fields, &index](juce::StringRef id, float value) {
        const auto [at, added] = index.emplace(juce::String(id), fields.size());
        if (added)
            fields.emplace_back(juce::String(id), value);
        else
            fields[at->second].second = value;
    };
    writeCommonFields(slot, gather);
    tembra::fxslot::resetFxSlotBanksToDefaults(slot, gather);
    // The voicing must come after the defaults, since the last gathered value wins. The variant is
    // always 0, so a slot added with another variant returns to the basic voicing.
    if (type > lastCharacterUnit && hooks.newEffectVoicing)
        hooks.newEffectVoicing(slot, type, 0, model.getFxRackRoutingMode() == sendReturnMode, gather);
    for (const auto& [id, value] : fields)
        hooks.write(id, value);
}

void Tembra3FxRackEditing::setFxSlotType(int slot, int type)
{
    ScopedSoundTransaction transaction(parameters, "Change FX type");
    writeFxSlotTypeParametersOnMessageThread(slot, type);
}

void Tembra3FxRackEditing::moveFxSlot(int slot, int delta)
{
    slot = clampSlot(slot);
    const int p = model.getFxSlotPosition(slot);
    // The sum is formed in long long because a very large delta would overflow int. Position 14
    // with delta 5 gives 15; position 15 with delta 1 stays at 15 and returns below without an
    // undo step.
    const int q = (int) juce::jlimit<long long>(0, slotCount - 1, (long long) p + delta);
    if (q == p)
        return;
    Order order {};
    for (int i = 0; i < slotCount; ++i)
        order[(size_t) i] = model.getFxSlotAtPosition(i);
    // A swap, not a shift: the slots in between keep their positions, and empty slots count as
    // places.
    std::swap(order[(size_t) p], order[(size_t) q]);
    ScopedSoundTransaction transaction(parameters, "Move FX slot");
    writeOrder(order);
}

void Tembra3FxRackEditing::moveFxSlotToActiveIndex(int slot, int activeIndex)
{
    slot = clampSlot(slot);
    if (!model.isFxSlotActive(slot))
        return;
    std::vector<int> active, inactive;
    splitByActivity(active, inactive);
    const auto found = std::find(active.begin(), active.end(), slot);
    if (found == active.end())
        return;
    active.erase(found);
    // The index counts places after the slot has been taken out. With active {4, 7, 9}, moving
    // slot 4 to index 2 leaves {7, 9} and gives {7, 9, 4}. The upper limit is the shortened size,
    // so inserting at the end is allowed and nothing beyond it is reached.
    const int index = juce::jlimit(0, (int) active.size(), activeIndex);
    active.insert(active.begin() + index, slot);

    ScopedSoundTransaction transaction(parameters, "Reorder FX chain");
    writeOrder(concatenated(active, inactive));
}

void Tembra3FxRackEditing::setFxRackRoutingMode(int mode)
{
    mode = juce::jlimit(0, 2, mode);
    if (mode == model.getFxRackRoutingMode())
        return;
    // A mode change keeps every branch, so returning to a branched mode brings back the earlier
    // assignment.
    std::array<int, slotCount> branches {};
    for (int s = 0; s < slotCount; ++s)
        branches[(size_t) s] = model.getFxSlotBranch(s);
    ScopedSoundTransaction transaction(parameters, "Change FX routing topology");
    model.setRouting(mode, branches);
    model.getOrCreateFxRackState().setProperty("routingMode", mode, undo());
}

void Tembra3FxRackEditing::setFxSlotBranch(int slot, int branch)
{
    slot = clampSlot(slot);
    branch = juce::jlimit(0, 2, branch);
    if (branch == model.getFxSlotBranch(slot))
        return;
    ScopedSoundTransaction transaction(parameters, "Change FX branch");
    writeBranch(slot, branch);
}

void Tembra3FxRackEditing::writeFxSlotBranch(int slot, int branch)
{
    writeBranch(clampSlot(slot), juce::jlimit(0, 2, branch));
}

float Tembra3FxRackEditing::getFxReverbPreDelayMs(int slot) const
{
    const auto prefix = slotPrefix(slot);
    // A missing sync parameter reads as off, and a missing time parameter as 12 ms.
    if (raw(prefix + "ReverbPreDelaySync", 0.0f) < 0.5f)
        return raw(prefix + "ReverbPreDelayMs", 12.0f);
    const double beats = tembra::fxmodel::reverbPreDelayQuarterNotesForIndex(raw(prefix + "ReverbPreDelayDivision", 0.0f));
    const double bpm = hooks.tempo ? hooks.tempo() : 120.0;
    // A quarter note lasts 60000 / bpm ms, so a 1/16 (0.25 quarter notes) at 120 bpm gives 125 ms.
    // A tempo that is zero, negative, infinite or NaN counts as 120, which keeps the division
    // finite.
    return (float) (beats * 60000.0 / (bpm > 0.0 && std::isfinite(bpm) ? bpm : 120.0));
}
