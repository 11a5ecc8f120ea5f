/*
 * Builds one ordered list of suffix and value pairs covering an FX slot's fields and writes it
 * under a slot's ID prefix on request. buildFields runs once, on the first call of
 * slotDefaultFields, and joins literal values, one bank per expanded effect type and the per-type
 * extras. The banks take their values from the effect catalogue or, for core types, from the
 * parameter layout through a map keyed by suffix. resetFxSlotBanksToDefaults walks the finished
 * list, so a field added to buildFields is reset in every slot without further code.
 */
#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"

#include "plugin/parameters/ParameterLayout.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxTankParameterIds.h"

#include <initializer_list>
#include <map>
#include <utility>

namespace tembra::fxslot
{
namespace
{
using Pairs = std::initializer_list<std::pair<const char*, float>>;

constexpr int toneFilterType = fxType(FxKind::toneFilter);
// From this code upward, addBank prefers the layout's default to the catalogue's, so the core
// types have to stay at the top of the type codes.
constexpr int firstCoreType = fxType(FxKind::vectorSet);
constexpr int sixteenthDivision = 6;

void add(std::vector<SlotField>& fields, Pairs pairs)
{
    for (const auto& [suffix, value] : pairs)
        fields.push_back({ suffix, value });
}

// The layout's defaults of the slot fields (slot 1 stands for all), by suffix.
using DeclaredDefaults = std::map<std::string, float>;

// The prefix fxSlot1 also begins the IDs of slots 10 to 16, so the character after it must not be
// a digit. fxSlot1Quality gives the key Quality, while fxSlot12Quality is dropped because its
// character 7 is 2. A suffix declared twice keeps its first value, as emplace never overwrites.
DeclaredDefaults declaredDefaults()
{
    DeclaredDefaults m;
    const auto declarations = parameters::borrowParameterDeclarations();
    for (const auto& d : *declarations)
        if (d.id.rfind("fxSlot1", 0) == 0 && d.id.size() > 7 && (d.id[7] < '0' || d.id[7] > '9'))
            m.emplace(d.id.substr(7), d.defaultValue);
    return m;
}

// The layout's default of a slot field, or the fallback when the layout has no such field.
float declaredDefault(const DeclaredDefaults& defaults, const juce::String& suffix, float fallback)
{
    const auto found = defaults.find(suffix.toStdString());
    return found != defaults.end() ? found->second : fallback;
}

void addBank(std::vector<SlotField>& fields, int type, const DeclaredDefaults& defaults)
{
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    const FxDetailSpec& details = expandedFxDetailSpec(type);
    const juce::String key(spec.id);
    // What a new instance holds: the catalogue defaults, except where the
    // layout declares a core control of its own (the vocoder, a tone loop
    // colour). A core slot's own bank then takes its mode's start from the
    // new-effect voicing.
    const bool core = type >= firstCoreType;
    // A type below firstCoreType ignores the layout. For a core type the catalogue value is only
    // the fallback for a suffix that the layout does not declare.
    const auto value = [core, &defaults](const juce::String& suffix, float catalogue) {
        return core ? declaredDefault(defaults, suffix, catalogue) : catalogue;
    };
    fields.push_back({ key + "Mode", 0.0f });
    for (int k = 0; k < spec.controlCount; ++k)
    {
        // IDs count from 1 and the spec arrays from 0, so controls[0] belongs to the suffix ending
        // in P1, and details.controls[0] below to the one ending in D1.
        const auto suffix = key + "P" + juce::String(k + 1);
        fields.push_back({ suffix, value(suffix, spec.controls[(size_t) k].defaultValue) });
    }
    for (int k = 0; k < details.controlCount; ++k)
    {
        const auto suffix = key + "D" + juce::String(k + 1);
        fields.push_back({ suffix, value(suffix, details.controls[(size_t) k].defaultValue) });
    }
    // The tone filter's bank ends with its detail controls. The other types start with tempo sync
    // off, and their division is a choice index held as a float like the rest of the list.
    if (type != toneFilterType)
    {
        fields.push_back({ key + "Sync", 0.0f });
        fields.push_back({ key + "Division", (float) sixteenthDivision });
    }
}

// The order of the calls is the order in which a reset writes. Outside the banks most values are
// literals, not lookups, so a default changed in the layout has to be changed here too.
std::vector<SlotField> buildFields()
{
    std::vector<SlotField> f;
    add(f, { { "Quality", 0.0f } });
    add(f, { { "VortrixTwist", 50.0f }, { "VortrixBodyHz", 600.0f }, { "VortrixBite", 30.0f }, { "VortrixCoupling", 15.0f },
             { "VortrixKeepLow", 1.0f }, { "VortrixCharacter", 0.0f }, { "VortrixQuality", 1.0f } });
    add(f, { { "FerrixMetal", 65.0f }, { "FerrixToneHz", 1100.0f }, { "FerrixAttack", 50.0f }, { "FerrixRaw", 50.0f },
             { "FerrixKeepLow", 1.0f }, { "FerrixQuality", 1.0f } });
    add(f, { { "GlowmeltHeat", 60.0f }, { "GlowmeltBody", 50.0f }, { "GlowmeltPressure", 35.0f }, { "GlowmeltToneHz", 7500.0f },
             { "GlowmeltKeepLow", 0.0f }, { "GlowmeltMode", 0.0f } });

    // The fixed-algorithm controls of the older effect types.
    add(f, { { "DistMode", 1.0f }, { "DistDriveDb", 6.0f }, { "DistOutputDb", 0.0f } });
    add(f, { { "ChorusRateHz", 0.35f }, { "ChorusDepthMs", 5.0f }, { "ChorusDelayMs", 12.0f }, { "ChorusFeedback", 10.0f } });
    add(f, { { "PhaserRateHz", 0.22f }, { "PhaserDepth", 65.0f }, { "PhaserFeedback", 15.0f } });
    add(f, { { "DimensionRateHz", 0.28f }, { "DimensionDepthMs", 2.2f }, { "DimensionDelayMs", 14.0f }, { "DimensionWidth", 85.0f } });
    add(f, { { "FlangerRateHz", 0.18f }, { "FlangerDepthMs", 4.0f }, { "FlangerDelayMs", 2.5f }, { "FlangerFeedback", 35.0f },
             { "FlangerStereoPhase", 120.0f } });
    add(f, { { "EqLowFrequencyHz", 120.0f }, { "EqLowGainDb", 0.0f }, { "EqMidFrequencyHz", 1000.0f }, { "EqMidGainDb", 0.0f },
             { "EqMidQ", 0.9f }, { "EqHighFrequencyHz", 8000.0f }, { "EqHighGainDb", 0.0f } });
    add(f, { { "CompressorThresholdDb", -18.0f }, { "CompressorRatio", 4.0f }, { "CompressorAttackMs", 10.0f },
             { "CompressorReleaseMs", 120.0f }, { "CompressorKneeDb", 6.0f }, { "CompressorMakeupDb", 0.0f } });
    add(f, { { "LimiterThresholdDb", -3.0f }, { "LimiterCeilingDb", -0.3f }, { "LimiterReleaseMs", 80.0f }, { "LimiterKneeDb", 0.5f } });
    add(f, { { "DelayTimeLeftMs", 360.0f }, { "DelayTimeRightMs", 520.0f }, { "DelayFeedback", 34.0f },
             { "DelayCrossFeedback", 12.0f }, { "DelayLowpassHz", 8500.0f }, { "DelayRouting", 0.0f }, { "DelayTempoSync", 0.0f },
             { "DelaySyncLeftDivision", 10.0f }, { "DelaySyncRightDivision", 12.0f } });
    add(f, { { "ReverbSize", 58.0f }, { "ReverbDamping", 42.0f }, { "ReverbWidth", 90.0f }, { "ReverbPreDelayMs", 12.0f },
             { "ReverbInputMode", 0.0f }, { "ReverbPreDelaySync", 0.0f }, { "ReverbPreDelayDivision", 0.0f } });

    // Algorithm banks in type order; the convolution reverb has none.
    const DeclaredDefaults defaults = declaredDefaults();
    // Both ends of the type range are included. The map is made ahead of the loop because building
    // it walks the whole list of declarations.
    for (int type = firstExpandedFxType; type <= lastExpandedFxType; ++type)
        if (type != fxType(FxKind::impulse))
            addBank(f, type, defaults);

    add(f, { { "ShimmerGate", 0.0f }, { "ShimmerTails", 1.0f }, { "ShimmerCascade", 0.0f }, { "EchoVariant", 0.0f },
             { "MathFoldV25", 0.0f }, { "DriveCircuitV38", 0.0f }, { "DriveCompensateV38", 0.0f }, { "DriveAmountV41", 0.0f } });
    add(f, { { "MixLawV46", 0.0f }, { "VectorMixV88", 0.0f }, { "VectorOutputV88", 0.0f }, { "OutputPostMixV169", 0.0f },
             { "SingleCompPathV170", 0.0f }, { "StackUnisonV218", 0.0f } });
    // The spec list sets how many unison fields there are. The number goes inside the suffix, so k
    // = 0 gives StackUnisonP1V218.
    const auto& unison = fxStackUnisonControlSpecs();
    for (size_t k = 0; k < unison.size(); ++k)
        f.push_back({ "StackUnisonP" + juce::String((int) k + 1) + "V218", unison[k].defaultValue });

    // 100 times the bank record's single-precision mixer level 0.669950545.
    add(f, { { "MixerCircuitV45", 0.0f }, { "MixerLevelV45", 66.995056f }, { "PeakCircuitV44", 0.0f } });
    add(f, { { "PeakP1V44", -18.0f }, { "PeakP2V44", 4.0f }, { "PeakP3V44", 1.0f }, { "PeakP4V44", 100.0f },
             { "PeakP5V44", 0.0f }, { "PeakP6V44", 0.0f }, { "PeakP7V44", 0.0f } });
    add(f, { { "BandsCircuitV43", 0.0f }, { "BandsTopologyV74", 0.0f } });
    // Low, mid and high band: below, above, up ratio, down ratio, out; then
    // amount, the two splits, attack, release, input, output, the two band
    // switches and the knee.
    static constexpr float bands[25] = { -36.0f, -6.0f, 1.0f, 1.5f, 0.0f, -36.0f, -6.0f, 1.0f, 1.5f, 0.0f,
                                         -36.0f, -6.0f, 1.0f, 1.5f, 0.0f, 100.0f, 150.0f, 2500.0f, 2.0f, 45.0f,
                                         0.0f,   0.0f,  1.0f, 1.0f, 20.0f };
    // Field numbers are one above the table index: the three bands fill P1 to P15, the amount of
    // 100 at index 15 becomes BandsP16V43 and the knee of 20 at index 24 becomes BandsP25V43.
    for (int k = 0; k < 25; ++k)
        f.push_back({ "BandsP" + juce::String(k + 1) + "V43", bands[k] });
    add(f, { { "TankCircuitV42", 0.0f }, { "TankWidthLawV202", 0.0f }, { "ShimmerWidthLawV224", 0.0f }, { "ZadedFlangerV210", 0.0f } });
    static constexpr float tank[13] = { 20.0f, 46.0f, 60.0f, 15000.0f, 200.0f, 1.0f, 100.0f, 0.27f, 1.0f, 0.0f, 90.0f, 0.0f, 1.0f };
    // Values are matched to IDs by position and the ID list sets the length of the loop. It must
    // hold no more IDs than the table has values, and reordering it means reordering the table.
    for (size_t k = 0; k < tankParameterIds.size(); ++k)
        f.push_back({ tankParameterIds[k], tank[k] });
    add(f, { { "ContourEQV39", 0.0f }, { "ContourEQFrequencyV39", 8000.0f }, { "ContourEQGainV39", 0.0f },
             { "ContourEQQV39", 0.70710677f }, { "ContourEQScaleV39", 100.0f } });
    return f;
}
} // namespace

const std::vector<SlotField>& slotDefaultFields()
{
    // A function-local static is initialised once, even if several threads make the first call
    // together, and lives until the program ends, so callers may keep the reference.
    static const std::vector<SlotField> fields = buildFields();
    return fields;
}

void resetFxSlotBanksToDefaults(int slot, const std::function<void(juce::StringRef, float)>& write)
{
    // Slots count from 0 and IDs from 1: slot 0 writes fxSlot1 and slot 15 writes fxSlot16. A slot
    // of 20 is clamped and resets the last one.
    const juce::String prefix = "fxSlot" + juce::String(juce::jlimit(0, 15, slot) + 1);
    // The joined ID is a temporary that lives only during the call, so a writer that needs the
    // text later must copy it.
    for (const auto& field : slotDefaultFields())
        write(prefix + field.suffix, field.value);
}
} // namespace tembra::fxslot
