// FilterPreviewState: which model and response mode a filter slot runs, worked
// out from the slot's raw choices. The engine's filter bindings and the
// editor's filter previews call the same resolution, so the drawn response and
// the sound always agree; `supports` tells which modes the current circuit can
// realise. Plain value, no framework code. [any] Pure functions.
#pragma once

#include "engine/filters/FilterCircuitParameters.h"
#include "engine/filters/FilterMode.h"

#include <array>

namespace tembra::ui
{
struct FilterPreviewState
{
    int model = 0;                            // FilterModel number; 20 the feedback-drive circuit
    FilterMode mode = FilterMode::lowPass;    // effective response mode
    bool classicModes = true;                 // only low-, high-, band-pass (and bypass): the oldest model field
    bool slope24 = false;                     // 24 dB per octave instead of 12
    int vectorKernel = 0;                     // 0 none, 1..8 kernel, 9 ring, 10 formants, 11 contour,
                                              // 12 shelf, 13 discrete state, 14 one-pole
    float vowelPosition = 0.5f;
    float vowelStructure = 0.5f;
    float lowHighBalance = 0.5f;              // contour, shelf and discrete-state kernels
    int circuitId = 0;                        // oldest model + 1; family + 100; 106..111; 3 "OTA 12"
    float circuitP1 = 0.0f;                   // circuit detail values, fractions
    float circuitP2 = 0.0f;
    int duoRevision = 0;                      // 0..2
    int dcoHighpass = 1;                      // bass stage 0..3
    int phaseKernel = 0;                      // phase-network model 0..4
    int allpassStages = 6;                    // 1..128
    float phaseFeedback = 0.0f;               // -0.98..0.98
    bool phaseNetwork = false;
    bool resonanceCurve = false;
    bool loopCoupled = false;
    float loopDrive = 0.0f;
    bool feedbackDrive = false;
    bool ladderCircuit = false;
    bool cascadeCircuit = false;
    bool steepSplit = false;
    float steepSpread = 0.5f;
    bool phaseBlend = false;
    float phaseBlendBalance = 0.5f;

    bool operator==(const FilterPreviewState&) const = default;

    // The circuit detail values as the character filter takes them.
    constexpr FilterCircuitParameters circuitParameters() const noexcept
    {
        return { circuitP1, circuitP2, duoRevision, dcoHighpass };
    }

    // True when the slot can realise the mode; the first rule that applies decides.
    constexpr bool supports(FilterMode m) const noexcept
    {
        using M = FilterMode;
        const bool lp = m == M::lowPass;
        const bool lpHpBp = lp || m == M::highPass || m == M::bandPass;
        const bool fourModes = lpHpBp || m == M::notch;
        if (feedbackDrive)
            return lp || m == M::bypass;
        if (m == M::bypass)
            return true;
        if (vectorKernel == 13 || vectorKernel == 1)
            return lpHpBp;
        if (vectorKernel == 14)
            return lp || m == M::highPass;
        if (vectorKernel >= 2)
            return lp;
        if (phaseBlend)
            return lp;
        if (steepSplit && !classicModes)
            return fourModes;
        if (model == 11)
            return fourModes;
        if (model >= 7 && model <= 10)
            return lp;
        if (model >= 12)
            return false;
        if (classicModes)
            return lpHpBp;
        switch (model)
        {
            case 0: return fourModes || m == M::peak;
            case 1: return lp;
            case 2:
            case 4: return fourModes;
            case 3: return m == M::combPositive || m == M::combNegative;
            case 5: return m == M::vowelMorph;
            case 6: return lp;
            default: return false;
        }
    }
};

namespace filterpreview
{
// Response choice 0..9 ("Legacy", "LP", "HP", "BP", "Notch", "Peak",
// "Vowel Morph", "Comb +", "Comb -", "Bypass") to mode.
inline constexpr std::array<FilterMode, 10> responseModes {
    FilterMode::lowPass,  FilterMode::lowPass,    FilterMode::highPass,     FilterMode::bandPass,
    FilterMode::notch,    FilterMode::peak,       FilterMode::vowelMorph,   FilterMode::combPositive,
    FilterMode::combNegative, FilterMode::bypass,
};

// Model family choice 1..5 ("Clean / Multi", "Ladder", "State Variable",
// "Formant", "Comb") to model; entry 0 is unused.
inline constexpr std::array<int, 6> familyModels { 0, 0, 1, 4, 5, 3 };

constexpr int clampInt(int v, int lo, int hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

constexpr FilterMode responseMode(int response) noexcept
{
    return responseModes[static_cast<std::size_t>(clampInt(response, 0, 9))];
}
} // namespace filterpreview

// Resolves model, mode, the classic-modes and slope flags, the circuit id and
// the circuit details. Inputs are the raw choices: oldest model and mode,
// model family, response, the slope-24 and "Voltage LP" switches, the circuit
// family, the Compass revision, the Palisade bass stage and the two circuit
// details (fractions).
constexpr FilterPreviewState resolveFilterPreviewState(int legacyModel, int legacyMode, int family, int response,
                                                       bool slope24, bool voltage, int circuitModel,
                                                       int compassRevision, int palisadeHighPass,
                                                       std::array<float, 2> circuit) noexcept
{
    using filterpreview::clampInt;
    FilterPreviewState s;
    if (circuitModel >= 1)
    {
        const int c = circuitModel >= 5 ? 5 : circuitModel;
        const bool ota = circuitModel == 6;
        s.model = ota ? 2 : c + 6;
        s.classicModes = false;
        s.circuitId = ota ? 3 : c + 106;
        s.circuitP1 = circuit[0];
        s.circuitP2 = circuit[1];
        s.duoRevision = clampInt(compassRevision, 0, 2);
        s.dcoHighpass = clampInt(palisadeHighPass, 0, 3);
        if (ota)
            s.slope24 = false;
        else if (c <= 3)
            s.slope24 = true;
        else if (c == 4)
            s.slope24 = s.duoRevision > 0;
        else
            s.slope24 = slope24;
        const FilterMode m = filterpreview::responseMode(response);
        s.mode = s.supports(m) ? m : FilterMode::lowPass;
        return s;
    }
    if (voltage)
    {
        s.model = 6;
        s.classicModes = false;
        s.slope24 = true;
        s.circuitId = 106;
        s.mode = response >= 9 ? FilterMode::bypass : FilterMode::lowPass;
        return s;
    }
    if (family >= 1)
    {
        const int f = family > 5 ? 5 : family;
        s.model = filterpreview::familyModels[static_cast<std::size_t>(f)];
        s.classicModes = false;
        s.slope24 = slope24;
        s.circuitId = f + 100;
        const FilterMode fallback = s.model == 5   ? FilterMode::vowelMorph
                                    : s.model == 3 ? FilterMode::combPositive
                                                   : FilterMode::lowPass;
        if (response == 0)
            s.mode = fallback;
        else
        {
            const FilterMode m = filterpreview::responseMode(response);
            s.mode = s.supports(m) ? m : fallback;
        }
        return s;
    }
    s.model = clampInt(legacyModel, 0, 3);
    s.mode = static_cast<FilterMode>(clampInt(legacyMode, 0, 3));
    s.slope24 = s.model == 1;
    s.circuitId = s.model + 1;
    return s;
}
} // namespace tembra::ui
