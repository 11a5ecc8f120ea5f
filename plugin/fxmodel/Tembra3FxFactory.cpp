/*
 * Loads curated effect settings into rack slots, building each parameter ID from the slot prefix,
 * the type's bank ID and a control number and passing the value to a writer function. A preset
 * load sets the slot's type and enables it, then either copies a unit's fixed field list or hands
 * over to the voicing, after which a core type may get extra control values on top. A rack load
 * clears the rack, runs the preset load for its entries, then sets branches and routing. A mode
 * switch writes only the bank's controls and its mode.
 */
#include "plugin/fxmodel/Tembra3FxFactory.h"

#include "plugin/fxmodel/FxFactoryTables.h"
#include "plugin/fxmodel/FxInsertProfile.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/fxrack/FactoryImpulses.h"

namespace
{
using tembra::FxKind;
namespace tables = tembra::fxfactory::tables;

constexpr int slotCount = Tembra3FxRackModel::slotCount;
constexpr int firstUnitType = tembra::fxType(FxKind::vortrix);
constexpr int firstVoicedType = tembra::fxType(FxKind::space);
constexpr int echoType = tembra::fxType(FxKind::echo);
constexpr int impulseType = tembra::fxType(FxKind::impulse);
constexpr int toneFilterType = tembra::fxType(FxKind::toneFilter);
constexpr int firstCoreType = tembra::fxType(FxKind::vectorSet);
constexpr int lastType = tembra::lastExpandedFxType;
constexpr int lastSharedEchoMode = 7;
// On the table of delaySyncQuarterNotes, 6 / 3 picks base 0.25 and remainder 0 leaves it straight:
// a sixteenth note.
constexpr int sixteenthDivision = 6;
constexpr int sendReturnMode = 2;

juce::String slotPrefix(int slot)
{
    return "fxSlot" + juce::String(slot + 1);
}

// The core-extra row of a type and variant: the variant's own row, else the
// type's row for any variant, else the numbered row of the clamped variant.
const tables::CoreExtra* coreExtraRow(int type, int variant)
{
    const tables::CoreExtra* any = nullptr;
    const tables::CoreExtra* lowest = nullptr;
    const tables::CoreExtra* highest = nullptr;
    for (const auto& row : tables::coreExtras)
    {
        if (row.type != type)
            continue;
        if (row.variant == variant)
            return &row;
        if (row.variant < 0)
            any = &row;
        else
        {
            if (lowest == nullptr || row.variant < lowest->variant)
                lowest = &row;
            if (highest == nullptr || row.variant > highest->variant)
                highest = &row;
        }
    }
    if (any != nullptr)
        return any;
    // With numbered rows 1 and 2, variant 0 gets row 1 and variant 5 gets row 2. A type without
    // rows ends with null, and the caller then leaves the voicing as it is.
    if (lowest != nullptr && variant < lowest->variant)
        return lowest;
    return highest;
}

// The normalised position of each control default of a core type's mode.
float modeDefaultPosition(const tembra::CoreFxSpec& spec, int control)
{
    // A mode may have fewer controls than its type exposes; the surplus ones rest at 0 instead of
    // reading past the mode's list.
    if (control >= spec.controlCount)
        return 0.0f;
    const auto& c = spec.controls[(size_t) control];
    return tembra::coreFxNormalizeValue(c, c.defaultValue);
}
} // namespace

// The three references are kept, so the objects behind them must outlive the factory.
Tembra3FxFactory::Tembra3FxFactory(juce::AudioProcessorValueTreeState& p, Tembra3FxRackEditing& e, Tembra3FxImpulses& i,
                                   Writer w)
    : parameters(p), editing(e), impulses(i), write(std::move(w))
{
}

float Tembra3FxFactory::raw(const juce::String& id, float fallback) const
{
    const auto* value = parameters.getRawParameterValue(id);
    return value == nullptr ? fallback : value->load(std::memory_order_relaxed);
}

juce::String Tembra3FxFactory::factoryRackName(int rack)
{
    // The same clamp as in loadFactoryFxRack, so a number out of range names the rack that would
    // load: -1 the first, one too high the last.
    const auto index = (size_t) juce::jlimit(0, (int) tables::racks.size() - 1, rack);
    return tables::racks[index].name;
}

void Tembra3FxFactory::applyNewFxVoicing(int slot, int type, int variant, bool sendReturn)
{
    applyNewFxVoicing(slot, type, variant, sendReturn, write);
}

void Tembra3FxFactory::applyNewFxVoicing(int slot, int type, int variant, bool sendReturn, const Writer& to)
{
    if (type < firstVoicedType || type > lastType)
        return;
    // The slot is clamped here, whereas loadFactoryFxPreset rejects one out of range.
    const auto prefix = slotPrefix(juce::jlimit(0, slotCount - 1, slot));
    if (type == impulseType)
    {
        // Returning after the mix leaves Quality, the input and output trims and the other slot
        // settings at what they held.
        to(prefix + "Mix", sendReturn ? 100.0f : 25.0f);
        return;
    }
    const tembra::FxSlotParameters profile = tembra::fxInsertProfile(type, variant);
    const tembra::ExpandedFxParameters& voiced = profile.bank(type);
    const tembra::ExpandedFxSpec& spec = tembra::expandedFxSpec(type);
    const juce::String bank = prefix + spec.id;

    to(prefix + "Quality", 1.0f);
    to(prefix + "InputDb", 0.0f);
    to(prefix + "OutputDb", profile.outputDb);
    to(prefix + "Mix", sendReturn ? 100.0f : tembra::fxInsertProfileMixPercent(profile));
    // For the echo the clamped mode feeds two parameters: mode 3 writes EchoVariant 0 and Mode 3,
    // while a mode 9 would write EchoVariant 2 and leave Mode untouched.
    const int mode = juce::jlimit(0, spec.modeCount - 1, voiced.mode);
    if (type == echoType)
        to(prefix + "EchoVariant", (float) (mode > lastSharedEchoMode ? mode - lastSharedEchoMode : 0));
    // An echo beyond its shared modes is an echo variant; the slot keeps its mode.
    if (type != echoType || mode <= lastSharedEchoMode)
        to(bank + "Mode", (float) mode);
    for (int k = 0; k < spec.controlCount; ++k)
        to(bank + "P" + juce::String(k + 1), voiced.controls[(size_t) k]);
    const int details = tembra::expandedFxDetailSpec(type).controlCount;
    for (int k = 0; k < details; ++k)
        to(bank + "D" + juce::String(k + 1), voiced.details[(size_t) k]);
    if (type != toneFilterType)
    {
        to(bank + "Sync", 0.0f);
        to(bank + "Division", (float) sixteenthDivision);
    }
    if (type == firstVoicedType)
    {
        to(prefix + "ShimmerGate", 0.0f);
        to(prefix + "ShimmerTails", 1.0f);
        to(prefix + "ShimmerCascade", 0.0f);
    }
}

void Tembra3FxFactory::loadFactoryFxPreset(int slot, int type, int variant, bool withExtras, bool sendReturn)
{
    // Rejecting low types also keeps the table index type - firstUnitType from going negative
    // below.
    if (slot < 0 || slot >= slotCount || type < firstUnitType || type > lastType)
        return;
    const auto prefix = slotPrefix(slot);
    const bool unit = type < firstVoicedType;
    const juce::String name = unit ? juce::String(tables::characterUnits[(size_t) (type - firstUnitType)].name)
                                   : juce::String(tembra::fxTypeDisplayName(type));
    ScopedSoundTransaction transaction(parameters, "Factory FX " + name);
    // The type has to be in place before the impulse step below, because selectFxImpulse refuses a
    // slot that does not hold the convolution type.
    editing.writeFxSlotTypeParametersOnMessageThread(slot, type);
    write(prefix + "Enabled", 1.0f);

    if (unit)
    {
        const auto& row = tables::characterUnits[(size_t) (type - firstUnitType)];
        // Units have three presets, so variant 5 loads the last. Field names and preset values
        // pair up by index.
        const auto v = (size_t) juce::jlimit(0, 2, variant);
        for (size_t k = 0; k < row.fields.size(); ++k)
            write(prefix + row.fields[k], row.presets[v][k]);
        write(prefix + "Mix", tables::characterUnitMix[v]);
        return;
    }

    // Routing mode 2 forces the full mix even when the caller did not ask for it. Units have
    // returned by now and keep their own mix table.
    sendReturn = sendReturn || editing.routingMode() == sendReturnMode;
    applyNewFxVoicing(slot, type, variant, sendReturn);
    if (type == impulseType)
    {
        // The selection is its own step ("Select impulse response").
        const auto& response = tembra::factoryIr::responses[(size_t) juce::jlimit(0, 9, variant)];
        // The error text stays here: if the selection fails, the slot keeps the type and mix just
        // written and its earlier impulse choice.
        juce::String error;
        impulses.selectFxImpulse(slot, response.id, error);
        return;
    }
    if (!withExtras || type < firstCoreType)
        return;
    // The extras overwrite controls the voicing has just written, so they must come after it.
    const tables::CoreExtra* row = coreExtraRow(type, variant);
    if (row == nullptr)
        return;
    const tembra::CoreFxSpec spec = tembra::coreFxSpec(type, variant);
    const juce::String bank = prefix + tembra::expandedFxSpec(type).id;
    for (size_t i = 0; i < row->controls.size(); ++i)
    {
        const int control = row->controls[i];
        // Row values are in the control's own units and are normalised by the requested variant's
        // spec, even when the row belongs to another variant. A control that variant lacks is set
        // to 0.
        const float position = control < spec.controlCount
                                   ? tembra::coreFxNormalizeValue(spec.controls[(size_t) control], row->values[i])
                                   : 0.0f;
        // Rows number main and detail controls in one run: with 16 main controls, index 15 is P16
        // and index 17 is D2.
        if (control < tembra::maxFxMainControls)
            write(bank + "P" + juce::String(control + 1), position);
        else
            write(bank + "D" + juce::String(control - tembra::maxFxMainControls + 1), position);
    }
}

void Tembra3FxFactory::writeModeControls(const juce::String& bank, int type, int mode)
{
    const tembra::CoreFxSpec spec = tembra::coreFxSpec(type, mode);
    const int mains = tembra::expandedFxSpec(type).controlCount;
    // The loops run over the type's control counts, not the mode's, so positions left from the
    // previous mode are overwritten too.
    for (int k = 0; k < mains; ++k)
        write(bank + "P" + juce::String(k + 1), modeDefaultPosition(spec, k));
    const int details = tembra::expandedFxDetailSpec(type).controlCount;
    for (int k = 0; k < details; ++k)
        write(bank + "D" + juce::String(k + 1), modeDefaultPosition(spec, tembra::maxFxMainControls + k));
}

void Tembra3FxFactory::selectIndependentFxMode(int slot, int type, int mode)
{
    // A request made for an effect the slot no longer holds does nothing, so no bank of an absent
    // type is changed.
    if (slot < 0 || slot >= slotCount || type < firstCoreType || type > lastType || editing.slotType(slot) != type)
        return;
    const tembra::ExpandedFxSpec& spec = tembra::expandedFxSpec(type);
    const int m = juce::jlimit(0, spec.modeCount - 1, mode);
    const juce::String bank = slotPrefix(slot) + spec.id;
    // Choosing the current mode again returns before the transaction: the user's control positions
    // survive and no undo step appears.
    if (m == (int) raw(bank + "Mode", 0.0f))
        return;
    const char* modeName = spec.modeNames[(size_t) m];
    ScopedSoundTransaction transaction(parameters, "Select " + juce::String(modeName != nullptr ? modeName : ""));
    writeModeControls(bank, type, m);
    write(bank + "Mode", (float) m);
}

void Tembra3FxFactory::loadFactoryFxRack(int rack)
{
    const auto& entry = tables::racks[(size_t) juce::jlimit(0, (int) tables::racks.size() - 1, rack)];
    editing.clearFxSlotRack([this] {
        write("fxRackMode", 1.0f);
        write("fxRackParallelMix", 50.0f);
        write("fxSendDb", 0.0f);
        write("fxReturnDb", -12.0f);
        write("fxDryDb", 0.0f);
    });
    for (int i = 0; i < entry.slotCount; ++i)
    {
        const auto& s = entry.slots[(size_t) i];
        // The send-return flag is passed outright because the rack's routing mode is set only
        // after the slots are loaded. Extras are left out, so core slots get the plain voicing.
        loadFactoryFxPreset(s.slot, s.type, s.variant, false, true);
    }
    for (int i = 0; i < entry.slotCount; ++i)
        editing.setFxSlotBranch(entry.slots[(size_t) i].slot, entry.slots[(size_t) i].branch);
    editing.setFxRackRoutingMode(entry.routingMode);
    // Written last, so it wins over a value the preset loads gave the same parameter. A null ID
    // means the rack has no such extra.
    if (entry.extraId != nullptr)
        write(entry.extraId, entry.extraValue);
}
