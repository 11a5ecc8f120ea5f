/*
 * Captures one effect slot or the whole rack as a value tree, and applies such a tree back to the
 * parameters and the "FxRackState" node. Parameter values travel as "Value" children in plain
 * units. The impulse settings live in the node, so they are carried apart from the parameters: as
 * properties of an effect preset, or inside a copy of the node in a rack preset. Applying checks
 * the entire tree before the first write, then fills in defaults for fields the preset lacks, and
 * works inside sound transactions.
 */
#include "plugin/fxmodel/Tembra3FxPresetTree.h"

#include "plugin/state/ScopedSoundTransaction.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxTankParameterIds.h"

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{
using tembra::FxKind;

constexpr int slotCount = Tembra3FxRackModel::slotCount;
constexpr float rangeMargin = 0.01f;
const juce::Identifier presetType("Tembra3FxPreset");
const juce::Identifier valueType("Value");
const juce::Identifier rackStateType("FxRackState");

juce::String slotPrefix(int slot)
{
    return "fxSlot" + juce::String(slot + 1);
}

// Slots count from 0 in the code and from 1 in stored names, so "impulseId" for slot 0 becomes
// "impulseId1".
juce::Identifier slotKey(const char* name, int slot)
{
    return juce::Identifier(juce::String(name) + juce::String(slot + 1));
}

bool isRackLevelId(const juce::String& id)
{
    return id == "fxRackMode" || id == "fxRackParallelMix" || id == "fxSendDb" || id == "fxReturnDb" || id == "fxDryDb";
}

// Tests only the ending, so it works on a full ID as well as on one with the slot prefix cut off.
bool isHoldId(const juce::String& id)
{
    return id.endsWith("HoldCc") || id.endsWith("HoldLatch");
}

// The ID belongs to the slot: its prefix, then no further digit ("fxSlot1"
// does not claim "fxSlot10").
bool belongsTo(const juce::String& id, const juce::String& prefix)
{
    return id.startsWith(prefix) && !juce::CharacterFunctions::isDigit(id[prefix.length()]);
}

// The slot fields added after FX presets were first saved, in the order
// their defaults are filled in.
std::vector<juce::String> laterSlotFields()
{
    // These are suffixes without the slot prefix; applyFxPreset puts the prefix of each target
    // slot in front. A suffix listed twice does no harm there, because the second one is found in
    // the set of IDs already dealt with.
    std::vector<juce::String> ids;
    const auto& space = tembra::expandedFxSpec(tembra::fxType(FxKind::space));
    // Starts at 10, so a preset that lacks one of the first nine controls gets no default for it
    // from this loop.
    for (int k = 10; k <= space.controlCount; ++k)
        ids.push_back(juce::String(space.id) + "P" + juce::String(k));
    for (const char* s : { "ShimmerGate", "ShimmerTails", "ShimmerCascade", "EchoVariant", "MathFoldV25", "DriveCircuitV38",
                           "DriveCompensateV38", "DriveAmountV41", "MixLawV46", "VectorMixV88", "VectorOutputV88",
                           "OutputPostMixV169", "SingleCompPathV170", "StackUnisonV218" })
        ids.emplace_back(s);
    for (int k = 1; k <= 7; ++k)
        ids.push_back("StackUnisonP" + juce::String(k) + "V218");
    for (const char* s : { "OverdriveStagesV160", "BelowExpansionV161", "UtilityWidthScaleV162", "MovingSpaceV186",
                           "MixerCircuitV45", "MixerLevelV45", "PeakCircuitV44" })
        ids.emplace_back(s);
    for (int k = 1; k <= 7; ++k)
        ids.push_back("PeakP" + juce::String(k) + "V44");
    ids.emplace_back("BandsCircuitV43");
    for (int k = 1; k <= 25; ++k)
        ids.push_back("BandsP" + juce::String(k) + "V43");
    ids.emplace_back("BandsTopologyV74");
    ids.emplace_back("TankCircuitV42");
    for (const char* tank : tembra::tankParameterIds)
        ids.emplace_back(tank);
    for (const char* s : { "TankWidthLawV202", "ShimmerWidthLawV224", "ZadedFlangerV210", "ContourEQV39",
                           "ContourEQFrequencyV39", "ContourEQGainV39", "ContourEQQV39", "ContourEQScaleV39" })
        ids.emplace_back(s);

    const int resonance = tembra::fxType(FxKind::resonance);
    const int impulse = tembra::fxType(FxKind::impulse);
    const int toneFilter = tembra::fxType(FxKind::toneFilter);
    for (int type = tembra::firstExpandedFxType; type <= tembra::lastExpandedFxType; ++type)
    {
        if (type == impulse)
            continue;
        const auto& spec = tembra::expandedFxSpec(type);
        const juce::String bank(spec.id);
        const int details = tembra::expandedFxDetailSpec(type).controlCount;
        for (int k = 1; k <= details; ++k)
            ids.push_back(bank + "D" + juce::String(k));
        // Types below resonance add only their detail controls; from resonance upwards the mode
        // and the main controls follow as well, and sync and division for all but the tone filter.
        if (type < resonance)
            continue;
        ids.push_back(bank + "Mode");
        if (type != toneFilter)
        {
            ids.push_back(bank + "Sync");
            ids.push_back(bank + "Division");
        }
        for (int k = 1; k <= spec.controlCount; ++k)
            ids.push_back(bank + "P" + juce::String(k));
    }
    return ids;
}

// Built on the first call and kept, since applying a rack preset walks the list once for every
// slot.
const std::vector<juce::String>& laterSlotFieldList()
{
    static const std::vector<juce::String> ids = laterSlotFields();
    return ids;
}

// Presets hold plain values so that applyFxPreset can compare them directly with the range's start
// and end. On a linear range of 0 to 10, a normalised 0.5 is stored as 5.
float plainValue(const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertFrom0to1(normalised);
}
} // namespace

// Both callbacks must be callable: applyFxPreset invokes them without testing for an empty
// function.
Tembra3FxPresetTree::Tembra3FxPresetTree(juce::AudioProcessorValueTreeState& p, Tembra3FxRackEditing& e,
                                         Tembra3FxImpulses& i, std::function<void(juce::StringRef, float)> w,
                                         std::function<void()> r)
    : parameters(p), editing(e), impulses(i), write(std::move(w)), restoreRack(std::move(r))
{
}

// Reads the current state without changing it. A slot out of range is clamped, so -1 captures slot
// 0. Hold assignments are left out here and also dropped when a preset is applied.
juce::ValueTree Tembra3FxPresetTree::captureFxPreset(int slot, bool wholeRack) const
{
    slot = juce::jlimit(0, slotCount - 1, slot);
    const auto prefix = slotPrefix(slot);
    juce::ValueTree preset(presetType);
    preset.setProperty("schema", 1, nullptr);
    preset.setProperty("kind", wholeRack ? "rack" : "effect", nullptr);
    for (auto* base : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(base);
        if (parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        const bool taken = wholeRack ? (id.startsWith("fxSlot") || isRackLevelId(id)) : belongsTo(id, prefix);
        if (!taken || isHoldId(id))
            continue;
        juce::ValueTree value(valueType);
        // An effect preset drops the slot prefix so that it fits any slot: "fxSlot3Mix" is stored
        // as "Mix" and becomes "fxSlot1Mix" when applied to slot 0. A rack preset needs the full
        // ID to tell its slots apart.
        value.setProperty("id", wholeRack ? id : id.substring(prefix.length()), nullptr);
        value.setProperty("value", (double) plainValue(*parameter, parameter->getValue()), nullptr);
        preset.appendChild(value, nullptr);
    }
    const auto node = parameters.state.getChildWithName(rackStateType);
    if (wholeRack)
    {
        // A ValueTree node can have only one parent, so the live node must be copied before it
        // goes into the preset.
        if (node.isValid())
            preset.appendChild(node.createCopy(), nullptr);
        return preset;
    }
    preset.setProperty("branch", juce::jlimit(0, 2, editing.slotBranch(slot)), nullptr);
    // Without a rack node the impulse fields still get written, as an empty ID, a scale of 1 and
    // zeros, so every effect preset has the same set of properties.
    preset.setProperty("impulseId", node.isValid() ? node.getProperty(slotKey("impulseId", slot)).toString() : juce::String(),
                       nullptr);
    preset.setProperty("impulseScale", node.isValid() ? (double) node.getProperty(slotKey("impulseScale", slot), 1.0) : 1.0,
                       nullptr);
    preset.setProperty("impulsePeak", impulses.getFxImpulsePeakScaling(slot), nullptr);
    for (const char* name : { "impulseDesignV91", "impulseMinimumV91", "impulseDecayV91" })
        preset.setProperty(name, node.isValid() ? node.getProperty(slotKey(name, slot), 0) : juce::var(0), nullptr);
    return preset;
}

// Returns false only before anything has been written, so a refused preset leaves parameters, node
// and impulses as they were. Keep new checks above the first transaction to preserve this.
bool Tembra3FxPresetTree::applyFxPreset(const juce::ValueTree& preset, int slot)
{
    if (!preset.hasType(presetType) || (int) preset.getProperty("schema") != 1)
        return false;
    const auto kind = preset.getProperty("kind").toString();
    const bool rack = kind == "rack";
    if (!rack && kind != "effect")
        return false;
    slot = juce::jlimit(0, slotCount - 1, slot);
    const auto prefix = slotPrefix(slot);

    std::vector<std::pair<juce::String, float>> writes;
    std::set<juce::String> listed;
    for (const auto& child : preset)
    {
        // The stored rack node is no parameter value; it is picked up by type after the parameters
        // are written. In an effect preset the same child is refused.
        if (rack && child.hasType(rackStateType))
            continue;
        if (!child.hasType(valueType))
            return false;
        const auto id = child.getProperty("id").toString();
        // An effect ID names a field of the slot: one starting with a digit
        // would reach another slot ("0Mix" from slot 1 is "fxSlot10Mix").
        const bool accepted = rack ? (id.startsWith("fxSlot") || isRackLevelId(id))
                                   : id.isNotEmpty() && !juce::CharacterFunctions::isDigit(id[0]);
        const auto full = rack ? id : prefix + id;
        if (!accepted)
            return false;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters.getParameter(full));
        if (parameter == nullptr || !child.hasProperty("value"))
            return false;
        const float value = (float) (double) child.getProperty("value");
        const auto& range = parameter->getNormalisableRange();
        // The finite test has to stand beside the range tests because NaN compares false with both
        // bounds. A repeated ID refuses the preset, so the result never depends on which of two
        // values comes last.
        if (!std::isfinite(value) || listed.count(full) != 0 || value < range.start - rangeMargin
            || value > range.end + rangeMargin)
            return false;
        listed.insert(full);
        // The hold assignments belong to the player's controller set-up, not
        // to the sound: a preset with one is applied without it.
        if (!isHoldId(full))
            writes.emplace_back(full, value);
    }
    // Hold entries do not count, so a preset holding nothing else is refused.
    if (writes.empty())
        return false;

    // Fields the preset does not mention are set to their defaults; otherwise the slot's present
    // settings would leak into the loaded sound. An effect preset runs this for its one slot, a
    // rack preset for all of them.
    for (int s = rack ? 0 : slot; s <= (rack ? slotCount - 1 : slot); ++s)
        for (const auto& suffix : laterSlotFieldList())
        {
            const auto id = slotPrefix(s) + suffix;
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters.getParameter(id));
            // The insert fails for an ID the preset listed, so the stored value wins over the
            // default. Suffixes without a matching parameter are skipped.
            if (parameter != nullptr && listed.insert(id).second)
                writes.emplace_back(id, plainValue(*parameter, parameter->getDefaultValue()));
        }

    auto* undo = parameters.undoManager;
    const int branch = juce::jlimit(0, 2, (int) preset.getProperty("branch", 0));
    {
        ScopedSoundTransaction transaction(parameters, rack ? "Load FX rack preset" : "Load FX effect preset");
        for (const auto& [id, value] : writes)
            write(id, value);
        if (rack)
        {
            const auto stored = preset.getChildWithName(rackStateType);
            // A rack preset without this node still loads its parameters and leaves the present
            // node untouched.
            if (stored.isValid())
            {
                auto node = editing.rackState();
                for (int s = 0; s < slotCount; ++s)
                {
                    node.removeProperty(slotKey("impulseId", s), undo);
                    node.removeProperty(slotKey("impulseScale", s), undo);
                }
                node.copyPropertiesFrom(stored, undo);
                // Runs after the copy, when the node already holds the preset's properties.
                restoreRack();
            }
            return true;
        }
        // With the branch unchanged, the impulse fields join the parameter writes in this
        // transaction. Otherwise control leaves the block first, which ends this transaction's
        // scope before the next one is opened.
        if (branch == editing.slotBranch(slot))
        {
            writeImpulseFields(preset, slot);
            return true;
        }
    }
    // A new branch is a step of its own, which also holds the impulse fields.
    ScopedSoundTransaction transaction(parameters, "Change FX branch");
    editing.writeFxSlotBranch(slot, branch);
    writeImpulseFields(preset, slot);
    return true;
}

// Expects the caller to have a transaction open. Every field is written even when the preset lacks
// it, with an empty ID, a scale of 1 or zero, so nothing of the slot's former impulse settings
// remains.
void Tembra3FxPresetTree::writeImpulseFields(const juce::ValueTree& preset, int slot)
{
    auto node = editing.rackState();
    auto* undo = parameters.undoManager;
    node.setProperty(slotKey("impulseId", slot), preset.getProperty("impulseId", juce::String()).toString(), undo);
    node.setProperty(slotKey("impulseScale", slot), (double) preset.getProperty("impulseScale", 1.0), undo);
    // The preset calls this field "impulsePeak" but the node key is "impulsePeakV88"; the names in
    // the loop below are the same on both sides.
    node.setProperty(slotKey("impulsePeakV88", slot), (bool) preset.getProperty("impulsePeak", false), undo);
    for (const char* name : { "impulseDesignV91", "impulseMinimumV91", "impulseDecayV91" })
        node.setProperty(slotKey(name, slot), preset.getProperty(name, 0), undo);
    // Must come last, because the responses are rebuilt from what the node holds at this moment.
    impulses.restoreFxImpulses(node);
}

juce::String Tembra3FxPresetTree::toText(const juce::ValueTree& preset)
{
    return preset.toXmlString();
}

// Checks only that the text parses within the limits. Type, schema, kind and values are left to
// the callers, and a failed parse gives an invalid tree.
juce::ValueTree Tembra3FxPresetTree::fromText(const juce::String& text)
{
    tembra::platform::XmlReadLimits limits;
    limits.maxBytes = 16u << 20; // a whole rack with every bank is about 2 MB
    limits.maxDepth = 3;         // root, "Value" / "FxRackState"
    limits.maxElements = 200000;
    const auto utf8 = text.toRawUTF8();
    const auto xml = tembra::platform::parseXmlBytes(utf8, std::strlen(utf8), limits);
    return xml != nullptr ? tembra::platform::valueTreeFromXml(*xml) : juce::ValueTree();
}
