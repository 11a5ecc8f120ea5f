// What one filter currently does, read from its host parameters: the one
// routine every filter picture uses (each caller brings its own reader: stored
// values, effective values, a snapshot), plus the inputs record of the
// magnitude-response sampler. Message thread; the reader must only read.
#pragma once

#include "plugin/processor/FilterPreviewState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tembra::ui
{
// One filter's state and control values, handed by value to the sampler.
struct FilterResponseInputs
{
    double cutoffHz = 1000.0;   // Hz, the channel being drawn
    double resonance = 0.0;     // 0..1
    FilterPreviewState state {};
    int vowelA = 0;             // 0 "A" .. 4 "U"
    int vowelB = 0;
    double vowelMorph = 0.0;    // 0..1
    double formantShift = 0.0;  // semitones, -24..24

    bool operator==(const FilterResponseInputs&) const = default;
};

namespace filterpreview
{
// Truncation toward zero that a non-finite or huge value cannot break.
inline int wholeOf(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

inline float clampFinite(float v, float lo, float hi) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// The response choice 1..9 that realises a mode (the inverse of
// responseModes; choice 0 "Legacy" is never the answer).
constexpr int responseChoiceOf(FilterMode mode) noexcept
{
    constexpr int choices[] = { 1, 2, 3, 9, 4, 5, 6, 7, 8 };
    const int m = static_cast<int>(mode);
    return m >= 0 && m < filterModeCount ? choices[m] : 1;
}
} // namespace filterpreview

// The preview state of filter index 0..3 (clamped). `reader` maps a parameter
// ID (C string) to its current value in its own units, 0 for an unknown ID.
template <typename Reader>
FilterPreviewState readFilterPreviewState(int filterIndex, const Reader& reader)
{
    using filterpreview::clampFinite;
    using filterpreview::wholeOf;
    const int i = std::clamp(filterIndex, 0, 3);
    const std::string n = std::to_string(i + 1);
    const std::string prefix = "filter" + n;
    const auto raw = [&](const std::string& id) -> float { return static_cast<float>(reader(id.c_str())); };
    const auto v = [&](const char* suffix) { return raw(prefix + suffix); };
    const auto on = [&](const char* suffix) { return v(suffix) >= 0.5f; };

    const int family = std::clamp(wholeOf(v("ModelV4")), 0, 6);
    std::array<float, 2> circuit { 0.0f, 0.0f };
    if (family >= 1 && family <= 5)
    {
        const std::string detail = prefix + "Circuit" + std::to_string(family + 6);
        circuit = { raw(detail + "P1") * 0.01f, raw(detail + "P2") * 0.01f };
    }
    const std::string oldModeId = i == 0 ? std::string("filterMode")
                                  : i == 1 ? std::string("filter2Mode")
                                           : "sourceFilter" + n + "Mode";
    const int oldMode = wholeOf(raw(oldModeId));
    const int modelV2 = wholeOf(v("ModelV2"));
    const int responseV2 = wholeOf(v("ResponseV2"));
    // Filters 3 and 4 with no versioned model field run as "Clean / Multi".
    const bool unversioned = i >= 2 && modelV2 == 0 && wholeOf(v("ModelV4")) <= 0 && v("ModelV3") < 0.5f;

    FilterPreviewState s = resolveFilterPreviewState(
        wholeOf(v("Model")), oldMode, unversioned ? 1 : modelV2,
        unversioned && responseV2 == 0 ? oldMode + 1 : responseV2, on("SlopeV2"), on("ModelV3"), family,
        wholeOf(v("DuoRevision")), wholeOf(v("DcoHpf")), circuit);

    s.feedbackDrive = on("FeedbackDrive");
    if (s.model == 0)
    {
        s.vectorKernel = std::clamp(wholeOf(v("VectorKernelV88")), 0, 8);
        if (on("VectorRingV94"))
            s.vectorKernel = 9;
        if (on("VectorFormantsV95"))
        {
            s.vectorKernel = 10;
            s.vowelPosition = v("VectorVowelPositionV95") * 0.01f;
            s.vowelStructure = v("VectorVowelStructureV95") * 0.01f;
        }
        const auto contour = [&](const char* suffix, int kernel) {
            if (on(suffix))
            {
                s.vectorKernel = kernel;
                s.lowHighBalance = v("LowHighBalanceV2") * 0.01f;
            }
        };
        contour("VectorContourV100", 11);
        contour("VectorShelfV104", 12);
        contour("DiscreteStateV132", 13);
        if (on("VectorOnePoleV141"))
        {
            s.vectorKernel = 14;
            s.slope24 = false;
        }
    }
    if (s.feedbackDrive && s.mode != FilterMode::bypass)
        s.mode = FilterMode::lowPass;
    if (!s.feedbackDrive)
    {
        s.phaseKernel = std::clamp(wholeOf(v("KernelV6")), 0, 4);
        s.allpassStages = std::clamp(wholeOf(v("AllpassStagesV6")), 1, 128);
        s.phaseFeedback = clampFinite(v("PhaseFeedbackV22") * 0.01f, -0.98f, 0.98f);
        s.phaseNetwork = on("PhaseNetworkV26");
    }
    s.resonanceCurve = on("ResonanceCurveV29");
    s.loopCoupled = on("LoopCoupledV34");
    s.loopDrive = v("LoopDriveV36") * 0.01f;
    s.ladderCircuit = s.model == 1 && !s.feedbackDrive && s.phaseKernel == 0 && on("LadderCircuitV58");
    const bool plain = s.phaseKernel == 0 && s.model == 0 && !s.feedbackDrive;
    s.steepSplit = plain && on("SteepSplitV64");
    s.steepSpread = clampFinite(v("SteepSpreadV64") * 0.01f, 0.0f, 1.0f);
    s.phaseBlend = plain && !s.steepSplit && on("PhaseBlendV66");
    s.phaseBlendBalance = clampFinite(v("LowHighBalanceV2") * 0.01f, 0.0f, 1.0f);
    s.cascadeCircuit = plain && !s.steepSplit && !s.phaseBlend && on("CascadeCircuitV62");
    if ((s.steepSplit || s.phaseBlend) && !s.supports(s.mode))
        s.mode = FilterMode::lowPass;
    if (s.ladderCircuit)
    {
        s.classicModes = false;
        s.slope24 = true;
        s.mode = v("ResponseV2") >= 8.5f ? FilterMode::bypass : FilterMode::lowPass;
    }
    return s;
}
} // namespace tembra::ui
