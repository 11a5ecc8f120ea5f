// Fixed destination names, FX destination names and scope acceptance.
#include "engine/modulation/ModDestination.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <array>

namespace tembra
{
namespace
{
constexpr std::array<ModDestinationDescriptor, modFixedDestinationCount> fixedDestinations {{
    {"None", 0},
    {"OSC1 Wave", 0},
    {"OSC2 Wave", 0},
    {"Filter1 Cutoff", 0},
    {"Filter1 Resonance", 0},
    {"OSC1 Pitch", 0},
    {"OSC2 Pitch", 0},
    {"OSC1 Pan", 0},
    {"OSC2 Pan", 0},
    {"OSC1 Level", 0},
    {"OSC2 Level", 0},
    {"Filter2 Cutoff", 0},
    {"Filter2 Resonance", 0},
    {"FM Amount", 0},
    {"Ring Amount", 0},
    {"OSC1 Warp", 0},
    {"OSC2 Warp", 0},
    {"OSC3 Wave", 0},
    {"OSC4 Wave", 0},
    {"OSC3 Pitch", 0},
    {"OSC4 Pitch", 0},
    {"OSC3 Pan", 0},
    {"OSC4 Pan", 0},
    {"OSC3 Level", 0},
    {"OSC4 Level", 0},
    {"OSC3 Warp", 0},
    {"OSC4 Warp", 0},
    {"Vector X", 0},
    {"Vector Y", 0},
    {"Vector Morph", 0},
    {"All OSC Wave", 0},
    {"All OSC Pitch", 0},
    {"All OSC Warp", 0},
    {"Amp Level", 0},
    {"Sub Level", 0},
    {"Noise Level", 0},
    {"Both Filter Cutoff", 0},
    {"Both Filter Resonance", 0},
    {"Filter1 Drive", 0},
    {"Filter1 Mix", 0},
    {"Filter1 Key Track", 0},
    {"Filter2 Drive", 0},
    {"Filter2 Mix", 0},
    {"Filter2 Key Track", 0},
    {"Filter Balance", 0},
    {"Filter Stereo Spread", 0},
    {"Filter1 Cutoff Spread", 0},
    {"Filter2 Cutoff Spread", 0},
    {"Unison Detune", 0},
    {"Unison Stereo Spread", 0},
    {"Unison Curve", 0},
    {"Unison Random Detune", 0},
    {"Unison Random Pan", 0},
    {"OSC1 Character", 0},
    {"OSC2 Character", 0},
    {"OSC3 Character", 0},
    {"OSC4 Character", 0},
    {"OSC1 Drift", 0},
    {"OSC2 Drift", 0},
    {"OSC3 Drift", 0},
    {"OSC4 Drift", 0},
    {"LFO 1 Rate", 0},
    {"LFO 2 Rate", 0},
    {"LFO 3 Rate", 0},
    {"LFO 4 Rate", 0},
    {"ENV 1 Attack", 0},
    {"ENV 1 Decay", 0},
    {"ENV 1 Release", 0},
    {"ENV 2 Attack", 0},
    {"ENV 2 Decay", 0},
    {"ENV 2 Release", 0},
    {"ENV 3 Attack", 0},
    {"ENV 3 Decay", 0},
    {"ENV 3 Release", 0},
    {"ENV 4 Attack", 0},
    {"ENV 4 Decay", 0},
    {"ENV 4 Release", 0},
    {"Filter1 Vowel Morph", 0},
    {"Filter1 Formant Shift", 0},
    {"Filter2 Vowel Morph", 0},
    {"Filter2 Formant Shift", 0},
    {"LFO 1 Phase", 0},
    {"LFO 2 Phase", 0},
    {"LFO 3 Phase", 0},
    {"LFO 4 Phase", 0},
    {"LFO 1 Amount", 0},
    {"LFO 2 Amount", 0},
    {"LFO 3 Amount", 0},
    {"LFO 4 Amount", 0},
    {"ENV 1 Amount", 0},
    {"ENV 2 Amount", 0},
    {"ENV 3 Amount", 0},
    {"ENV 4 Amount", 0},
}};

// Codes 0..240: slot input/output/mix and the Vortrix, Ferrix and Glowmelt
// controls, slots 1..8 first, then slots 9..16.
constexpr std::array<const char*, 241> fixedFxNames {{
    "None",
    "FX Slot 1 Input",
    "FX Slot 1 Output",
    "FX Slot 1 Mix",
    "FX Slot 2 Input",
    "FX Slot 2 Output",
    "FX Slot 2 Mix",
    "FX Slot 3 Input",
    "FX Slot 3 Output",
    "FX Slot 3 Mix",
    "FX Slot 4 Input",
    "FX Slot 4 Output",
    "FX Slot 4 Mix",
    "FX Slot 5 Input",
    "FX Slot 5 Output",
    "FX Slot 5 Mix",
    "FX Slot 6 Input",
    "FX Slot 6 Output",
    "FX Slot 6 Mix",
    "FX Slot 7 Input",
    "FX Slot 7 Output",
    "FX Slot 7 Mix",
    "FX Slot 8 Input",
    "FX Slot 8 Output",
    "FX Slot 8 Mix",
    "FX Slot 1 Vortrix Twist",
    "FX Slot 1 Vortrix Body",
    "FX Slot 1 Vortrix Bite",
    "FX Slot 1 Vortrix Coupling",
    "FX Slot 2 Vortrix Twist",
    "FX Slot 2 Vortrix Body",
    "FX Slot 2 Vortrix Bite",
    "FX Slot 2 Vortrix Coupling",
    "FX Slot 3 Vortrix Twist",
    "FX Slot 3 Vortrix Body",
    "FX Slot 3 Vortrix Bite",
    "FX Slot 3 Vortrix Coupling",
    "FX Slot 4 Vortrix Twist",
    "FX Slot 4 Vortrix Body",
    "FX Slot 4 Vortrix Bite",
    "FX Slot 4 Vortrix Coupling",
    "FX Slot 5 Vortrix Twist",
    "FX Slot 5 Vortrix Body",
    "FX Slot 5 Vortrix Bite",
    "FX Slot 5 Vortrix Coupling",
    "FX Slot 6 Vortrix Twist",
    "FX Slot 6 Vortrix Body",
    "FX Slot 6 Vortrix Bite",
    "FX Slot 6 Vortrix Coupling",
    "FX Slot 7 Vortrix Twist",
    "FX Slot 7 Vortrix Body",
    "FX Slot 7 Vortrix Bite",
    "FX Slot 7 Vortrix Coupling",
    "FX Slot 8 Vortrix Twist",
    "FX Slot 8 Vortrix Body",
    "FX Slot 8 Vortrix Bite",
    "FX Slot 8 Vortrix Coupling",
    "FX Slot 1 Ferrix Metal",
    "FX Slot 1 Ferrix Tone",
    "FX Slot 1 Ferrix Attack",
    "FX Slot 1 Ferrix Raw",
    "FX Slot 2 Ferrix Metal",
    "FX Slot 2 Ferrix Tone",
    "FX Slot 2 Ferrix Attack",
    "FX Slot 2 Ferrix Raw",
    "FX Slot 3 Ferrix Metal",
    "FX Slot 3 Ferrix Tone",
    "FX Slot 3 Ferrix Attack",
    "FX Slot 3 Ferrix Raw",
    "FX Slot 4 Ferrix Metal",
    "FX Slot 4 Ferrix Tone",
    "FX Slot 4 Ferrix Attack",
    "FX Slot 4 Ferrix Raw",
    "FX Slot 5 Ferrix Metal",
    "FX Slot 5 Ferrix Tone",
    "FX Slot 5 Ferrix Attack",
    "FX Slot 5 Ferrix Raw",
    "FX Slot 6 Ferrix Metal",
    "FX Slot 6 Ferrix Tone",
    "FX Slot 6 Ferrix Attack",
    "FX Slot 6 Ferrix Raw",
    "FX Slot 7 Ferrix Metal",
    "FX Slot 7 Ferrix Tone",
    "FX Slot 7 Ferrix Attack",
    "FX Slot 7 Ferrix Raw",
    "FX Slot 8 Ferrix Metal",
    "FX Slot 8 Ferrix Tone",
    "FX Slot 8 Ferrix Attack",
    "FX Slot 8 Ferrix Raw",
    "FX Slot 1 Glowmelt Heat",
    "FX Slot 1 Glowmelt Body",
    "FX Slot 1 Glowmelt Pressure",
    "FX Slot 1 Glowmelt Tone",
    "FX Slot 2 Glowmelt Heat",
    "FX Slot 2 Glowmelt Body",
    "FX Slot 2 Glowmelt Pressure",
    "FX Slot 2 Glowmelt Tone",
    "FX Slot 3 Glowmelt Heat",
    "FX Slot 3 Glowmelt Body",
    "FX Slot 3 Glowmelt Pressure",
    "FX Slot 3 Glowmelt Tone",
    "FX Slot 4 Glowmelt Heat",
    "FX Slot 4 Glowmelt Body",
    "FX Slot 4 Glowmelt Pressure",
    "FX Slot 4 Glowmelt Tone",
    "FX Slot 5 Glowmelt Heat",
    "FX Slot 5 Glowmelt Body",
    "FX Slot 5 Glowmelt Pressure",
    "FX Slot 5 Glowmelt Tone",
    "FX Slot 6 Glowmelt Heat",
    "FX Slot 6 Glowmelt Body",
    "FX Slot 6 Glowmelt Pressure",
    "FX Slot 6 Glowmelt Tone",
    "FX Slot 7 Glowmelt Heat",
    "FX Slot 7 Glowmelt Body",
    "FX Slot 7 Glowmelt Pressure",
    "FX Slot 7 Glowmelt Tone",
    "FX Slot 8 Glowmelt Heat",
    "FX Slot 8 Glowmelt Body",
    "FX Slot 8 Glowmelt Pressure",
    "FX Slot 8 Glowmelt Tone",
    "FX Slot 9 Input",
    "FX Slot 9 Output",
    "FX Slot 9 Mix",
    "FX Slot 10 Input",
    "FX Slot 10 Output",
    "FX Slot 10 Mix",
    "FX Slot 11 Input",
    "FX Slot 11 Output",
    "FX Slot 11 Mix",
    "FX Slot 12 Input",
    "FX Slot 12 Output",
    "FX Slot 12 Mix",
    "FX Slot 13 Input",
    "FX Slot 13 Output",
    "FX Slot 13 Mix",
    "FX Slot 14 Input",
    "FX Slot 14 Output",
    "FX Slot 14 Mix",
    "FX Slot 15 Input",
    "FX Slot 15 Output",
    "FX Slot 15 Mix",
    "FX Slot 16 Input",
    "FX Slot 16 Output",
    "FX Slot 16 Mix",
    "FX Slot 9 Vortrix Twist",
    "FX Slot 9 Vortrix Body",
    "FX Slot 9 Vortrix Bite",
    "FX Slot 9 Vortrix Coupling",
    "FX Slot 10 Vortrix Twist",
    "FX Slot 10 Vortrix Body",
    "FX Slot 10 Vortrix Bite",
    "FX Slot 10 Vortrix Coupling",
    "FX Slot 11 Vortrix Twist",
    "FX Slot 11 Vortrix Body",
    "FX Slot 11 Vortrix Bite",
    "FX Slot 11 Vortrix Coupling",
    "FX Slot 12 Vortrix Twist",
    "FX Slot 12 Vortrix Body",
    "FX Slot 12 Vortrix Bite",
    "FX Slot 12 Vortrix Coupling",
    "FX Slot 13 Vortrix Twist",
    "FX Slot 13 Vortrix Body",
    "FX Slot 13 Vortrix Bite",
    "FX Slot 13 Vortrix Coupling",
    "FX Slot 14 Vortrix Twist",
    "FX Slot 14 Vortrix Body",
    "FX Slot 14 Vortrix Bite",
    "FX Slot 14 Vortrix Coupling",
    "FX Slot 15 Vortrix Twist",
    "FX Slot 15 Vortrix Body",
    "FX Slot 15 Vortrix Bite",
    "FX Slot 15 Vortrix Coupling",
    "FX Slot 16 Vortrix Twist",
    "FX Slot 16 Vortrix Body",
    "FX Slot 16 Vortrix Bite",
    "FX Slot 16 Vortrix Coupling",
    "FX Slot 9 Ferrix Metal",
    "FX Slot 9 Ferrix Tone",
    "FX Slot 9 Ferrix Attack",
    "FX Slot 9 Ferrix Raw",
    "FX Slot 10 Ferrix Metal",
    "FX Slot 10 Ferrix Tone",
    "FX Slot 10 Ferrix Attack",
    "FX Slot 10 Ferrix Raw",
    "FX Slot 11 Ferrix Metal",
    "FX Slot 11 Ferrix Tone",
    "FX Slot 11 Ferrix Attack",
    "FX Slot 11 Ferrix Raw",
    "FX Slot 12 Ferrix Metal",
    "FX Slot 12 Ferrix Tone",
    "FX Slot 12 Ferrix Attack",
    "FX Slot 12 Ferrix Raw",
    "FX Slot 13 Ferrix Metal",
    "FX Slot 13 Ferrix Tone",
    "FX Slot 13 Ferrix Attack",
    "FX Slot 13 Ferrix Raw",
    "FX Slot 14 Ferrix Metal",
    "FX Slot 14 Ferrix Tone",
    "FX Slot 14 Ferrix Attack",
    "FX Slot 14 Ferrix Raw",
    "FX Slot 15 Ferrix Metal",
    "FX Slot 15 Ferrix Tone",
    "FX Slot 15 Ferrix Attack",
    "FX Slot 15 Ferrix Raw",
    "FX Slot 16 Ferrix Metal",
    "FX Slot 16 Ferrix Tone",
    "FX Slot 16 Ferrix Attack",
    "FX Slot 16 Ferrix Raw",
    "FX Slot 9 Glowmelt Heat",
    "FX Slot 9 Glowmelt Body",
    "FX Slot 9 Glowmelt Pressure",
    "FX Slot 9 Glowmelt Tone",
    "FX Slot 10 Glowmelt Heat",
    "FX Slot 10 Glowmelt Body",
    "FX Slot 10 Glowmelt Pressure",
    "FX Slot 10 Glowmelt Tone",
    "FX Slot 11 Glowmelt Heat",
    "FX Slot 11 Glowmelt Body",
    "FX Slot 11 Glowmelt Pressure",
    "FX Slot 11 Glowmelt Tone",
    "FX Slot 12 Glowmelt Heat",
    "FX Slot 12 Glowmelt Body",
    "FX Slot 12 Glowmelt Pressure",
    "FX Slot 12 Glowmelt Tone",
    "FX Slot 13 Glowmelt Heat",
    "FX Slot 13 Glowmelt Body",
    "FX Slot 13 Glowmelt Pressure",
    "FX Slot 13 Glowmelt Tone",
    "FX Slot 14 Glowmelt Heat",
    "FX Slot 14 Glowmelt Body",
    "FX Slot 14 Glowmelt Pressure",
    "FX Slot 14 Glowmelt Tone",
    "FX Slot 15 Glowmelt Heat",
    "FX Slot 15 Glowmelt Body",
    "FX Slot 15 Glowmelt Pressure",
    "FX Slot 15 Glowmelt Tone",
    "FX Slot 16 Glowmelt Heat",
    "FX Slot 16 Glowmelt Body",
    "FX Slot 16 Glowmelt Pressure",
    "FX Slot 16 Glowmelt Tone",
}};

constexpr int genericFxNameCount = 256;
constexpr int genericFxNameLength = 32;

using GenericFxNames = std::array<std::array<char, genericFxNameLength>, genericFxNameCount>;

constexpr void appendName(std::array<char, genericFxNameLength>& name, std::size_t& at, const char* text)
{
    for (; *text != '\0'; ++text)
        name[at++] = *text;
}

constexpr void appendNumber(std::array<char, genericFxNameLength>& name, std::size_t& at, int value)
{
    if (value >= 10)
        name[at++] = static_cast<char>('0' + value / 10);
    name[at++] = static_cast<char>('0' + value % 10);
}

// "FX Slot s Parameter p" for slot s = 1..16 (outer) and parameter p = 1..16,
// constant data.
constexpr GenericFxNames genericFxNames = [] {
    GenericFxNames built {};
    std::size_t index = 0;
    for (int slot = 1; slot <= 16; ++slot)
        for (int parameter = 1; parameter <= 16; ++parameter)
        {
            auto& name = built[index++];
            std::size_t at = 0;
            appendName(name, at, "FX Slot ");
            appendNumber(name, at, slot);
            appendName(name, at, " Parameter ");
            appendNumber(name, at, parameter);
        }
    return built;
}();
} // namespace

const ModDestinationDescriptor& modDestinationDescriptor(ModDestination destination) noexcept
{
    const auto code = static_cast<std::int32_t>(destination);
    if (code >= 0 && code < modFixedDestinationCount)
        return fixedDestinations[static_cast<std::size_t>(code)];
    if (code >= modFixedDestinationCount && code < modDestinationCount)
        return additionalModDestinationDescriptors[static_cast<std::size_t>(code - modFixedDestinationCount)];
    return fixedDestinations[0];
}

bool modulationDestinationAcceptsScope(ModDestination destination, ModulationScope scope) noexcept
{
    // Negative codes count as "None"; codes above the table read the "None"
    // row and accept every scope.
    if (static_cast<std::int32_t>(destination) <= 0)
        return false;
    if (scope == ModulationScope::global)
        return true;
    return modDestinationDescriptor(destination).globalOnly != 1;
}

const char* fxModDestinationName(FxModDestination destination) noexcept
{
    const auto code = static_cast<std::int32_t>(destination);
    if (code < 0 || code >= fxModDestinationCount)
        return fixedFxNames[0];
    if (code < static_cast<std::int32_t>(FxModDestination::firstGenericParameter))
        return fixedFxNames[static_cast<std::size_t>(code)];
    return genericFxNames[static_cast<std::size_t>(code - 241)].data();
}

bool fxModDestinationAcceptsScope(FxModDestination destination, ModulationScope scope) noexcept
{
    return static_cast<std::int32_t>(destination) > 0 && scope == ModulationScope::global;
}
} // namespace tembra
