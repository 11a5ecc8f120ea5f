// Filter pair configuration: turns one pair record (filters 1/2 or 3/4), the
// voice's pitch, the smoothed cutoffs and resonances and the per-voice
// modulation into the settings of the pair's four filters (A left, A right,
// B left, B right), and the voice's filter update that decides when to run it.
//
// Cutoff law of one filter: the knob (or a manual reference frequency), an
// optional contour, key tracking around the key centre, an absolute vector
// frequency or the comb design's own frequency, then the cutoff modulation;
// in reference mode the knob bends the result towards 20 Hz or 20 kHz. The
// stereo spread puts left and right s semitones apart around the centre.
//
// Every "change" test compares with the filter's own copy, so an unchanged
// record never clears audio state; the filter update skips the whole
// configuration while none of its inputs moved, and while the settings stand
// and only the cutoff knobs or the cutoff modulation moved (a gliding or
// modulated cutoff) it retunes the filters from the plan the last
// configuration left (all of the cutoff law but those parts).
#include "engine/voice/Voice.h"

#include "engine/core/SameValues.h"
#include "engine/core/TableBuilds.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/voice/VoiceTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace tembra
{
namespace
{
struct PairResult
{
    std::array<float, 2> centre {};
    std::array<float, 2> resonance {};
};

// The settings of one side (A or B) of a pair record.
struct FilterSide
{
    FilterModel model;
    FilterMode mode;
    const FilterCircuitParameters* circuit;
    float keyTracking;
    bool slope24;
    bool slopeGiven;
    std::int32_t vowelA, vowelB;
    float vowelMorph, formantShift;
};

FilterSide side(const FilterPairParameters& p, int s) noexcept
{
    if (s == 0)
        return { p.model, p.mode, &p.circuit, p.keyTracking, p.slope24, p.slopeGiven, p.vowelA, p.vowelB, p.vowelMorph,
                 p.formantShift };
    return { p.modelB, p.modeB, &p.circuitB, p.keyTrackingB, p.slope24B, p.slopeGivenB, p.vowelAB, p.vowelBB,
             p.vowelMorphB, p.formantShiftB };
}

std::uint32_t bitsOf(float v) noexcept
{
    return std::bit_cast<std::uint32_t>(v);
}

// Two filter input lists are the same bits but for the cutoffs: the knobs
// (inputs 1, 2), the modulation of filter 1, filter 2 and both (9, 15, 21).
// Read element by element where the lists lie: a copy into padded arrays
// loads across the stores that just wrote the list and stalls.
bool sameBitsButCutoffs(const std::array<float, 23>& a, const std::array<float, 23>& b) noexcept
{
    static constexpr std::array<std::uint32_t, 23> compared { ~0u, 0u,  0u,  ~0u, ~0u, ~0u, ~0u, ~0u,
                                                              ~0u, 0u,  ~0u, ~0u, ~0u, ~0u, ~0u, 0u,
                                                              ~0u, ~0u, ~0u, ~0u, ~0u, 0u,  ~0u };
    std::uint32_t diff = 0u;
    for (std::size_t i = 0; i < 23; ++i)
        diff |= (std::bit_cast<std::uint32_t>(a[i]) ^ std::bit_cast<std::uint32_t>(b[i])) & compared[i];
    return diff == 0u;
}

// Two pair records are the same bytes but for the cutoff knobs and the
// resonances (the smoothers' targets).
// Every byte of the two records but the cutoff knobs' and resonances', compared
// in place (the stretches between those four fields).
bool sameSettings(const FilterPairParameters& a, const FilterPairParameters& b) noexcept
{
    static_assert(std::is_trivially_copyable_v<FilterPairParameters> && std::is_standard_layout_v<FilterPairParameters>);
    static constexpr std::array<std::size_t, 4> knobs = [] {
        std::array<std::size_t, 4> at { offsetof(FilterPairParameters, cutoffHz), offsetof(FilterPairParameters, cutoffHzB),
                                        offsetof(FilterPairParameters, resonance),
                                        offsetof(FilterPairParameters, resonanceB) };
        std::sort(at.begin(), at.end());
        return at;
    }();
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    std::size_t from = 0;
    for (const std::size_t knob : knobs)
    {
        if (std::memcmp(x + from, y + from, knob - from) != 0)
            return false;
        from = knob + sizeof(float);
    }
    return std::memcmp(x + from, y + from, sizeof(FilterPairParameters) - from) == 0;
}

float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

float clampFinite(float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// The frame values one filter of pair 1/2 reads.
struct SideModulation
{
    float cutoff, resonance, keyTrack, cutoffSpread, vowelMorph, formantShift;
};

SideModulation sideModulation(const VoiceModulationFrame& f, int s) noexcept
{
    if (s == 0)
        return { f.filter1Cutoff, f.filter1Resonance, f.filter1KeyTrack, f.filter1CutoffSpread, f.filter1VowelMorph,
                 f.filter1FormantShift };
    return { f.filter2Cutoff, f.filter2Resonance, f.filter2KeyTrack, f.filter2CutoffSpread, f.filter2VowelMorph,
             f.filter2FormantShift };
}

// The centre cutoff of a side from its knob (Hz) and plan; f0 is the
// frequency the key tracking and modulation scale.
[[gnu::always_inline]] inline double planCentre(FilterSidePlan& plan, double knob, double& f0) noexcept
{
    double base = plan.referenceMode ? plan.reference : knob;
    if (plan.contour != 0.0f)
    {
        const double e = std::expm1(7.1);
        const double x = std::log1p(std::clamp((base - 20.0) / 19980.0, 0.0, 1.0) * e) / 7.1 + plan.contour;
        base = x < 0.0 ? 20.0 : 20.0 + 19980.0 * std::expm1(7.1 * std::min(x, 1.0)) / e;
    }
    f0 = plan.fixedF0Used ? plan.fixedF0 : base;
    double centre = f0 * plan.offsetPower;
    if (plan.referenceMode)
    {
        const double r = std::clamp(plan.reference, 400.0, 12000.0);
        const double k = std::clamp(knob, 20.0, 20000.0);
        centre = std::clamp(centre, 20.0, 20000.0);
        if (k != r)
        {
            const double end = k < r ? 20.0 : 20000.0;
            if (k == end)
                centre = end;
            else
                centre *= std::exp2(plan.bendReach(end, centre) * plan.knobOctaves(k, r) / plan.bendSpan(end, r));
        }
    }
    if (!std::isfinite(centre))
        centre = 1000.0;
    return centre;
}

// Left and right s semitones apart around the centre.
void spreadApart(const FilterSidePlan& plan, double centre, double& leftHz, double& rightHz) noexcept
{
    if (plan.spreadOn)
    {
        const double g = plan.spreadPower;
        leftHz = std::clamp(centre / g, 10.0, 20000.0);
        rightHz = std::clamp(centre * g, 10.0, 20000.0);
    }
}

// Step 6's design: while the graphic filter is on, its nodes move with key
// tracking, the cutoff modulation (both in semitones), the knob against the
// reference in reference mode, and each side's spread from the centre.
void setGraphicDesign(const FilterSidePlan& plan, const FilterPairParameters& p, std::size_t s,
                      CharacterFilter& left, CharacterFilter& right, double knob, double centre, double leftHz,
                      double rightHz, double cutoffModulation) noexcept
{
    if (!plan.graphic)
        return;
    double offset = plan.keyTracking + cutoffModulation;
    if (plan.referenceMode)
        offset += 12.0 * std::log2(knob / std::clamp(plan.reference, 400.0, 12000.0));
    auto sideOffset = [&](double hz) {
        return static_cast<float>(offset + 12.0 * std::log2(std::max(hz / centre, 1.0e-6)));
    };
    const GraphicFilterParameters& g = p.graphicFilter[s];
    left.graphic().set(g, p.vectorFrequencyPosition[s], plan.resonance, sideOffset(leftHz));
    right.graphic().set(g, p.vectorFrequencyPosition[s], plan.resonance, sideOffset(rightHz));
}

// Step 6, the graphic filter switch and design, and step 7.
void applyToFilters(const FilterSidePlan& plan, const FilterPairParameters& p, std::size_t s,
                    CharacterFilter& left, CharacterFilter& right, double knob, double centre, double leftHz,
                    double rightHz, double cutoffModulation) noexcept
{
    left.setGraphicEnabled(plan.graphic);
    right.setGraphicEnabled(plan.graphic);
    setGraphicDesign(plan, p, s, left, right, knob, centre, leftHz, rightHz, cutoffModulation);
    left.setCutoffAndResonance(static_cast<float>(leftHz), plan.resonance);
    right.setCutoffAndResonance(static_cast<float>(rightHz), plan.resonance);
}

PairResult configureFilterPair(const FilterPairParameters& p, CharacterFilter& aLeft, CharacterFilter& aRight,
                               CharacterFilter& bLeft, CharacterFilter& bRight, const VoiceModulationFrame& frame,
                               double note, float pitchOffset, int oversamplingFactor,
                               const std::array<float, 2>& cutoffLog2, const std::array<float, 2>& resonance,
                               const std::array<float, 2>& cutoffSpread, const std::array<float, 2>& stereoOn,
                               const std::array<float, 2>& keyCenterModulation, FilterPairPowers& powers,
                               std::array<FilterSidePlan, 2>& plans, bool settingsStand = false) noexcept
{
    std::array<std::array<CharacterFilter*, 2>, 2> filters { { { &aLeft, &aRight }, { &bLeft, &bRight } } };
    auto forAll = [&](auto&& apply) {
        for (int s = 0; s < 2; ++s)
            for (CharacterFilter* f : filters[static_cast<std::size_t>(s)])
                apply(*f, static_cast<std::size_t>(s));
    };
    auto slopeOf = [](const FilterSide& fs) { return fs.slopeGiven ? fs.slope24 : fs.model == FilterModel::ladder; };
    auto applyModel = [&](CharacterFilter& f, const FilterSide& fs, std::size_t s) {
        f.setModel(fs.model);
        f.setCombLoopToneHz(p.loopToneHz[s]);
        f.setCircuitParameters(*fs.circuit);
        f.setMode(fs.mode);
        f.setSlope24(slopeOf(fs));
    };
    const FilterSide sides[2] = { side(p, 0), side(p, 1) };
    const SideModulation mods[2] = { sideModulation(frame, 0), sideModulation(frame, 1) };

    // Step 1: settings, each to the four filters before the next (skipped
    // when the caller knows every setter would find the value it holds).
    if (!settingsStand)
    {
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setVectorDistComb(p.vectorDistComb[s], p.vectorCombPosition[s], p.vectorCombDrive[s], p.vectorCombPad[s]);
        });
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setVectorVowel(clampFinite(p.vectorVowelPosition[s], 0.0f, 1.0f, 0.5f),
                             clampFinite(p.vectorVowelStructure[s], 0.0f, 1.0f, 0.5f));
        });
        // Clamped before the comparison, so an out-of-range kernel is not "changed" on every call.
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setVectorKernel(storedCode(vectorFilterKernel(p.vectorKernel[s])));
        });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setResonanceCurve(p.resonanceCurve[s]); });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setCoupledLoop(p.loopCoupled[s]); });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setCoupledLoopDrive(finiteOr(p.loopDrive[s], 0.0f)); });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setPhaseNetwork(p.phaseNetwork[s], oversamplingFactor); });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setCombFeedforward(p.combFeedforward[s]); });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setPhaseFeedback(finiteOr(p.phaseFeedback[s], 0.0f)); });
        aLeft.setModel(sides[0].model);
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setAllpassStages(std::clamp(p.allpassStages[s], 1, CharacterFilter::maxAllpassStages));
            f.setLowHighBalance(clampFinite(p.lowHighBalance[s], 0.0f, 1.0f, 0.5f));
        });
        applyModel(aLeft, sides[0], 0);
        applyModel(aRight, sides[0], 0);
        forAll([&](CharacterFilter& f, std::size_t s) {
            const auto& vowel = p.spectrumVowel[s];
            f.setSpectrumVowelEnabled(vowel[0] >= 0.5f);
            if (vowel[0] >= 0.5f)
                f.setSpectrumVowel(vowel[1] * 0.01f, vowel[2], vowel[3], vowel[4]);
        });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setSpectrumComb(p.spectrumComb[s].data()); });
        forAll([&](CharacterFilter& f, std::size_t s) { f.setZadedReverb(p.zadedReverb[s].data()); });
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setSpectrumBiquad(p.spectrumBiquad[s][0] >= 0.5f, p.spectrumBiquad[s][1]);
        });
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setZadedHighpass(p.zadedCircuit[s]);
            f.setLadderCircuit(p.ladderCircuit[s]);
        });
        forAll([&](CharacterFilter& f, std::size_t s) {
            f.setTappedCascade(p.cascadeCircuit[s]);
            f.setSteepSplit(p.steepSplit[s], clampFinite(p.steepSpread[s], 0.0f, 1.0f, 0.5f));
            f.setPhaseBlend(p.phaseBlend[s]);
        });
        auto applyFormants = [&](CharacterFilter& f, int s) {
            const FilterSide& fs = sides[s];
            f.setFormantParameters(fs.vowelA, fs.vowelB, clampFinite(fs.vowelMorph + mods[s].vowelMorph, 0.0f, 1.0f, 0.0f),
                                   clampFinite(fs.formantShift + mods[s].formantShift, -24.0f, 24.0f, 0.0f));
        };
        applyFormants(aLeft, 0);
        applyFormants(aRight, 0);
        applyModel(bLeft, sides[1], 1);
        applyModel(bRight, sides[1], 1);
        applyFormants(bLeft, 1);
        applyFormants(bRight, 1);
    }

    PairResult result;
    const float both = frame.bothFilterCutoff;
    for (std::size_t s = 0; s < 2; ++s)
    {
        const FilterSide& fs = sides[s];
        const SideModulation& m = mods[s];
        CharacterFilter& left = *filters[s][0];
        CharacterFilter& right = *filters[s][1];
        FilterSidePlan& plan = plans[s];
        plan.tuned = false;

        // Step 2: centre cutoff.
        const double reference = finiteOr(p.manualReferenceHz[s], 0.0f);
        plan.referenceMode = reference >= 20.0;
        plan.reference = reference;
        plan.contour = finiteOr(p.contour[s], 0.0f);
        const double keyCenter = std::clamp(static_cast<double>(finiteOr(p.vectorKeyCenter[s], 60.0f))
                                                + 127.0 * finiteOr(keyCenterModulation[s], 0.0f),
                                            0.0, 127.0);
        const double relative = note + pitchOffset - keyCenter;
        const double kt = std::clamp(static_cast<double>(finiteOr(fs.keyTracking + m.keyTrack, 0.0f)), 0.0, 2.0) * relative;
        const bool combDesign = fs.model == FilterModel::comb && p.spectrumComb[s][0] >= 0.5f;
        plan.fixedF0Used = p.vectorFrequencyEnabled[s] || combDesign;
        if (p.vectorFrequencyEnabled[s])
            plan.fixedF0 = 8.175799 * powers.vectorFrequency[s](11.4 * clampFinite(p.vectorFrequencyPosition[s], 0.0f, 1.0f, 0.5f));
        else if (combDesign)
            plan.fixedF0 = finiteOr(p.spectrumComb[s][2], 129.0f);
        plan.keyTracking = kt;
        plan.offsetPower = powers.offset[s]((kt + m.cutoff + both) / 12.0);

        // Step 3: resonance.
        const float r0 = combDesign ? finiteOr(p.spectrumComb[s][3], 0.0f) * 0.01f : resonance[s];
        plan.resonance = clampFinite(r0 + m.resonance + frame.bothFilterResonance, 0.0f, 1.0f, 0.0f);

        // Step 4: stereo spread.
        const float spread = (cutoffSpread[s] + m.cutoffSpread) * stereoOn[s];
        plan.spreadOn = std::isfinite(spread) && spread != 0.0f;
        if (plan.spreadOn)
            plan.spreadPower = powers.spread[s](std::clamp(spread, -24.0f, 24.0f) / 24.0);

        const VectorFilterKernel kernel = vectorFilterKernel(p.vectorKernel[s]);
        plan.followsFormants =
            plan.referenceMode && (fs.model == FilterModel::formant || kernel == VectorFilterKernel::formants);
        plan.graphic = p.graphicFilter[s].enabled;

        const double knob = powers.knob[s](static_cast<double>(finiteOr(cutoffLog2[s], 10.0f)));
        double f0 = 0.0;
        const double centre = planCentre(plan, knob, f0);
        double leftHz = centre, rightHz = centre;
        spreadApart(plan, centre, leftHz, rightHz);

        // Step 5: formants follow the cutoff in reference mode.
        if (plan.followsFormants && f0 > 0.0)
        {
            const double ratios[2] = { leftHz / f0, rightHz / f0 };
            for (int c = 0; c < 2; ++c)
            {
                CharacterFilter& f = *filters[s][static_cast<std::size_t>(c)];
                const double octaves = std::log2(std::max(ratios[c], 1.0e-6));
                if (kernel == 10)
                    f.setVectorVowel(std::clamp(static_cast<float>(octaves * 0.125) + finiteOr(p.vectorVowelPosition[s], 0.5f), 0.0f, 1.0f),
                                     clampFinite(p.vectorVowelStructure[s], 0.0f, 1.0f, 0.5f));
                else if (p.spectrumVowel[s][0] >= 0.5f)
                {
                    const auto& vowel = p.spectrumVowel[s];
                    f.setSpectrumVowelEnabled(true);
                    f.setSpectrumVowel(vowel[1] * 0.01f, static_cast<float>(ratios[c]) * vowel[2], vowel[3], vowel[4]);
                }
                else
                    f.setFormantParameters(fs.vowelA, fs.vowelB, finiteOr(fs.vowelMorph + m.vowelMorph, 0.0f),
                                           finiteOr(fs.formantShift + m.formantShift, 0.0f)
                                               + static_cast<float>(12.0 * octaves));
            }
        }

        // Steps 6 and 7.
        applyToFilters(plan, p, s, left, right, knob, centre, leftHz, rightHz, m.cutoff + both);
        result.centre[s] = static_cast<float>(centre);
        result.resonance[s] = plan.resonance;
    }
    return result;
}

// Steps 2 to 7 again with the plan of the last configuration, a new knob and
// new cutoff modulation (the settings stand and no other input moved).
PairResult retuneFilterPair(const FilterPairParameters& p, std::array<FilterSidePlan, 2>& plans, CharacterFilter& aLeft,
                            CharacterFilter& aRight, CharacterFilter& bLeft, CharacterFilter& bRight,
                            const VoiceModulationFrame& frame, const std::array<float, 2>& cutoffLog2,
                            FilterPairPowers& powers, std::array<Voice::FilterSideRetune, 2>* kept = nullptr) noexcept
{
    // kept: the filters' own calls are kept there instead (no graphic design).
    PairResult result;
    CharacterFilter* const lefts[2] = { &aLeft, &bLeft };
    CharacterFilter* const rights[2] = { &aRight, &bRight };
    const float both = frame.bothFilterCutoff;
    for (std::size_t s = 0; s < 2; ++s)
    {
        FilterSidePlan& plan = plans[s];
        const SideModulation m = sideModulation(frame, static_cast<int>(s));
        // A side whose inputs are those of its last retune holds its tuning
        // (only the other side's cutoff moved, say).
        if (plan.tuned && bitsOf(cutoffLog2[s]) == bitsOf(plan.tunedKnob) && bitsOf(m.cutoff) == bitsOf(plan.tunedModulation)
            && bitsOf(both) == bitsOf(plan.tunedBoth))
        {
            result.centre[s] = plan.tunedCentre;
            result.resonance[s] = plan.resonance;
            continue;
        }
        plan.offsetPower = powers.offset[s]((plan.keyTracking + m.cutoff + both) / 12.0);
        const double knob = powers.knob[s](static_cast<double>(finiteOr(cutoffLog2[s], 10.0f)));
        double f0 = 0.0;
        const double centre = planCentre(plan, knob, f0);
        double leftHz = centre, rightHz = centre;
        spreadApart(plan, centre, leftHz, rightHz);
        // Step 6: the switch stands (the settings do); the design follows the cutoff.
        if (kept != nullptr)
            (*kept)[s] = { static_cast<float>(leftHz), static_cast<float>(rightHz), plan.resonance, true };
        else
        {
            setGraphicDesign(plan, p, s, *lefts[s], *rights[s], knob, centre, leftHz, rightHz, m.cutoff + both);
            lefts[s]->setCutoffAndResonance(static_cast<float>(leftHz), plan.resonance);
            rights[s]->setCutoffAndResonance(static_cast<float>(rightHz), plan.resonance, lefts[s]);
        }
        result.centre[s] = static_cast<float>(centre);
        result.resonance[s] = plan.resonance;
        plan.tuned = true;
        plan.tunedKnob = cutoffLog2[s];
        plan.tunedModulation = m.cutoff;
        plan.tunedBoth = both;
        plan.tunedCentre = result.centre[s];
    }
    return result;
}

// Catalogue rows of the additional destinations the filter update reads.
struct FilterRows
{
    std::int32_t filter3Cutoff, filter3Resonance, filter4Cutoff, filter4Resonance;
    std::int32_t filter3Drive, filter3Mix, filter4Drive, filter4Mix;
    std::int32_t filter1KeyCenter, filter2KeyCenter;
};

std::int32_t rowNamed(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < additionalModDestinationDescriptors.size(); ++i)
        if (name == additionalModDestinationDescriptors[i].name)
            return static_cast<std::int32_t>(i);
    return -1;
}

const FilterRows& filterRows() noexcept
{
    static const FilterRows rows = [] {
        countTableBuild();
        return FilterRows { rowNamed("Filter 3 Cutoff"),     rowNamed("Filter 3 Resonance"),
                            rowNamed("Filter 4 Cutoff"),     rowNamed("Filter 4 Resonance"),
                            rowNamed("Filter 3 Drive"),      rowNamed("Filter 3 Mix"),
                            rowNamed("Filter 4 Drive"),      rowNamed("Filter 4 Mix"),
                            rowNamed("Filter 1 Key Center"), rowNamed("Filter 2 Key Center") };
    }();
    return rows;
}

float additionalValue(const AdditionalModulation& list, std::int32_t count, std::int32_t row) noexcept
{
    if (row < 0)
        return 0.0f;
    const int n = std::clamp(count, 0, static_cast<int>(list.entries.size()));
    for (int i = 0; i < n; ++i)
        if (list.entries[static_cast<std::size_t>(i)].row == row)
            return finiteOr(list.entries[static_cast<std::size_t>(i)].value, 0.0f);
    return 0.0f;
}

// Output gain of filter 3 or 4: an optional squared output level and the level contour.
float filterOutputGain(const FilterPairParameters& p, std::size_t s) noexcept
{
    const float outputGain = finiteOr(p.outputGain[s], 1.0f);
    const float level = finiteOr(p.vectorOutputLevel[s], -1.0f);
    double g = level >= 0.0f ? outputGain * 4.0 * level * level : outputGain;
    const float contour = finiteOr(p.levelContour[s], 0.0f);
    if (contour != 0.0f)
    {
        const double x = std::clamp((20.0 * std::log10(std::max(g, 1.0e-12)) + 70.0) / 82.0, 0.0, 1.0);
        const double y = std::clamp(contour - 0.5 * std::log1p(x * std::expm1(-2.0)), 0.0, 1.0);
        g = y == 0.0 ? 0.0 : std::pow(10.0, (82.0 * std::expm1(-2.0 * y) / std::expm1(-2.0) - 70.0) / 20.0);
    }
    return static_cast<float>(g);
}
} // namespace

bool Voice::filterSettingsStand(bool mayStand) const noexcept
{
    // The settings part hands the four filters the pair record, the quality
    // and the formant modulation. With none of them changed since it last ran
    // every setter finds the value it holds: it returns early or assigns the
    // same value, and the route and settled flags it refreshes are kept
    // current by the filter itself. The record is the same when the control
    // block is comparable (nothing touched since the last block), else its
    // bytes but the cutoff knobs and resonances (which the settings part does
    // not read) are compared. Calls from outside the control block (notes,
    // quality and rate changes, which may have prepared the filters, and
    // intakes but the light one) always run it. The circuit models' kernels
    // take their settings with the cutoff and resonance they hold and keep
    // their coefficients while those inputs stand, so with the settings
    // unchanged the settings part leaves them as they are. Formants that
    // follow the cutoff in reference mode are left to the full set-up.
    if (!mayStand || !filterStep1Valid || controlSkipDisabled)
        return false;
    const auto& now = modulationFrame;
    const std::array<float, 4> formants { now.filter1VowelMorph, now.filter1FormantShift, now.filter2VowelMorph,
                                          now.filter2FormantShift };
    std::uint32_t diff = 0u;
    for (std::size_t i = 0; i < 4; ++i)
        diff |= bitsOf(formants[i]) ^ bitsOf(filterStep1Formants[i]);
    if (diff != 0u)
        return false;
    const auto& pair = parameters.filterPair12;
    if (!controlComparable && (oversamplingFactor != filterStep1Factor || !sameSettings(pair, filterStep1Pair)))
        return false;
    for (int s = 0; s < 2; ++s)
    {
        const int model = static_cast<int>(s == 0 ? pair.model : pair.modelB);
        const auto i = static_cast<std::size_t>(s);
        const bool referenceMode = finiteOr(pair.manualReferenceHz[i], 0.0f) >= 20.0f;
        if (referenceMode
            && (model == static_cast<int>(FilterModel::formant) || pair.vectorKernel[i] == VectorFilterKernel::formants))
            return false;
    }
    // The formant bands follow the resonance the set-up last saw.
    const std::array<const CharacterFilter*, 4> filters { &filter1Left, &filter1Right, &filter2Left, &filter2Right };
    for (std::size_t i = 0; i < 4; ++i)
        if (bitsOf(filters[i]->currentResonance()) != bitsOf(filterStep1Resonance[i]))
            return false;
    return true;
}

std::array<float, 10> Voice::filter34InputArray() const noexcept
{
    const auto& s = smoothers;
    return { static_cast<float>(currentPitch),        finiteOr(parameters.vectorPitchOffset, 0.0f),
             s.filter34Cutoff[0].current,             s.filter34Cutoff[1].current,
             s.filter34Resonance[0].current,          s.filter34Resonance[1].current,
             s.filter34Drive[0].current,              s.filter34Drive[1].current,
             s.filter34Mix[0].current,                s.filter34Mix[1].current };
}

std::array<float, 23> Voice::filter12InputArray(const VoiceModulationFrame& f) const noexcept
{
    const auto& s = smoothers;
    return { static_cast<float>(currentPitch),
             s.filterCutoff[0].current,
             s.filterCutoff[1].current,
             s.filterResonance[0].current,
             s.filterResonance[1].current,
             s.filterCutoffSpread[0].current,
             s.filterCutoffSpread[1].current,
             s.filterStereoSwitch[0].current,
             s.filterStereoSwitch[1].current,
             f.filter1Cutoff,
             f.filter1Resonance,
             f.filter1KeyTrack,
             f.filter1CutoffSpread,
             f.filter1VowelMorph,
             f.filter1FormantShift,
             f.filter2Cutoff,
             f.filter2Resonance,
             f.filter2KeyTrack,
             f.filter2CutoffSpread,
             f.filter2VowelMorph,
             f.filter2FormantShift,
             f.bothFilterCutoff,
             f.bothFilterResonance };
}

bool Voice::filterStepHolds(const VoiceModulationFrame& frame) const noexcept
{
    // updateFilterParameters(true) returns at both comparisons.
    if (!filterConfigurationValid || !filter12InputsValid || !sameValues(filter12InputArray(frame), filter12Inputs))
        return false;
    return !filters34Fed() || (filter34InputsValid && sameValues(filter34InputArray(), filter34Inputs));
}

void Voice::updateFilterParameters(bool skipWhenUnchanged, bool afterLightIntake) noexcept
{
    controlInputsTouched = true;
    if (!skipWhenUnchanged || !filterConfigurationValid)
    {
        filter12InputsValid = false;
        filter34InputsValid = false;
    }
    filterConfigurationValid = true;

    const auto& rows = filterRows();
    const auto& list = rememberedAdditional;
    const std::int32_t count = additionalEntryCount;
    const auto& s = smoothers;
    const float offset = finiteOr(parameters.vectorPitchOffset, 0.0f);

    // Filters 3/4, only while something feeds them.
    if (filters34Fed())
    {
        const std::array<float, 10> inputs = filter34InputArray();
        if (!(skipWhenUnchanged && filter34InputsValid && sameValues(inputs, filter34Inputs)))
        {
            filter34Inputs = inputs;
            filter34InputsValid = true;
            controlStepRedone = true;
            const auto& pair = parameters.filterPair34;
            const std::array<float, 2> cutoff {
                clampFinite(s.filter34Cutoff[0].current + 10.0f * additionalValue(list, count, rows.filter3Cutoff),
                            4.321928f, 14.287712f, 10.0f),
                clampFinite(s.filter34Cutoff[1].current + 10.0f * additionalValue(list, count, rows.filter4Cutoff),
                            4.321928f, 14.287712f, 10.0f)
            };
            const std::array<float, 2> resonance {
                clampFinite(s.filter34Resonance[0].current + additionalValue(list, count, rows.filter3Resonance), 0.0f,
                            1.0f, 0.0f),
                clampFinite(s.filter34Resonance[1].current + additionalValue(list, count, rows.filter4Resonance), 0.0f,
                            1.0f, 0.0f)
            };
            const std::array<float, 2> stereo { pair.stereoEnabled[0] ? 1.0f : 0.0f, pair.stereoEnabled[1] ? 1.0f : 0.0f };
            static constexpr VoiceModulationFrame noModulation {};
            configureFilterPair(pair, filters34[0], filters34[1], filters34[2], filters34[3], noModulation,
                                currentPitch, offset, oversamplingFactor, cutoff, resonance, pair.cutoffSpread, stereo,
                                { 0.0f, 0.0f }, filter34Powers, filter34Plans);
            const std::array<std::int32_t, 2> driveRows { rows.filter3Drive, rows.filter4Drive };
            const std::array<std::int32_t, 2> mixRows { rows.filter3Mix, rows.filter4Mix };
            for (std::size_t i = 0; i < 2; ++i)
            {
                const float drive = s.filter34Drive[i].current * std::exp2(4.0f * additionalValue(list, count, driveRows[i]));
                filter34Drive[i] = clampFinite(drive, 1.0f, 31.622778f, 1.0f);
                filter34Mix[i] = clampFinite(s.filter34Mix[i].current + additionalValue(list, count, mixRows[i]), 0.0f,
                                             1.0f, 1.0f);
                // Output gains of filters 3 and 4.
                filter34OutputGain[i] = filterOutputGain(pair, i);
            }
        }
    }

    // Filters 1/2 with the voice's modulation frame.
    const auto& f = modulationFrame;
    const std::array<float, 23> inputs = filter12InputArray(f);
    if (skipWhenUnchanged && filter12InputsValid && sameValues(inputs, filter12Inputs))
        return;
    const std::array<float, 2> keyCenterModulation { additionalValue(list, count, rows.filter1KeyCenter),
                                                     additionalValue(list, count, rows.filter2KeyCenter) };
    // Only the cutoff knobs and the cutoff modulation moved since the last
    // configuration, bit for bit?
    bool othersSame = skipWhenUnchanged && filter12InputsValid && filter12Retune.valid;
    if (othersSame)
    {
        const auto& r = filter12Retune;
        std::uint32_t diff = static_cast<std::uint32_t>(!sameBitsButCutoffs(inputs, filter12Inputs));
        diff |= bitsOf(offset) ^ bitsOf(r.pitchOffset);
        diff |= bitsOf(keyCenterModulation[0]) ^ bitsOf(r.keyCenterModulation[0]);
        diff |= bitsOf(keyCenterModulation[1]) ^ bitsOf(r.keyCenterModulation[1]);
        othersSame = diff == 0u && std::bit_cast<std::uint64_t>(currentPitch) == std::bit_cast<std::uint64_t>(r.pitch);
    }
    filter12Inputs = inputs;
    filter12InputsValid = true;
    controlStepRedone = true;
    const bool settingsStand = filterSettingsStand(skipWhenUnchanged || afterLightIntake);
    PairResult result;
    const bool retunes = othersSame && settingsStand && !filter12Retune.sides[0].followsFormants
                         && !filter12Retune.sides[1].followsFormants;
    // A stretch keeping its filter runs behind its control blocks keeps a
    // plain retune for them; anything else runs the kept runs first.
    FilterDeferral* const deferral = filterDeferral;
    const bool keep = deferral != nullptr && retunes && !filter12Retune.sides[0].graphic
                      && !filter12Retune.sides[1].graphic
                      && deferral->segments.count < DeferredFilterSegments::maxSegments;
    if (deferral != nullptr && !keep)
        flushDeferredFilters(*deferral);
    if (retunes)
    {
        auto* kept = keep ? &deferral->segments.retunes[static_cast<std::size_t>(deferral->segments.count)] : nullptr;
        result = retuneFilterPair(parameters.filterPair12, filter12Retune.sides, filter1Left, filter1Right, filter2Left, filter2Right, f,
                                  { s.filterCutoff[0].current, s.filterCutoff[1].current }, filter12Powers, kept);
        ++filterRetunes;
    }
    else
    {
        if (!settingsStand)
        {
            filterStep1Resonance = { filter1Left.currentResonance(), filter1Right.currentResonance(),
                                     filter2Left.currentResonance(), filter2Right.currentResonance() };
            static_assert(std::is_trivially_copyable_v<FilterPairParameters>);
            std::memcpy(static_cast<void*>(&filterStep1Pair), static_cast<const void*>(&parameters.filterPair12),
                        sizeof(FilterPairParameters));
            filterStep1Factor = oversamplingFactor;
            filterStep1Formants = { f.filter1VowelMorph, f.filter1FormantShift, f.filter2VowelMorph,
                                    f.filter2FormantShift };
            filterStep1Valid = true;
        }
        auto& r = filter12Retune;
        result = configureFilterPair(parameters.filterPair12, filter1Left, filter1Right, filter2Left, filter2Right, f,
                                     currentPitch, offset, oversamplingFactor,
                                     { s.filterCutoff[0].current, s.filterCutoff[1].current },
                                     { s.filterResonance[0].current, s.filterResonance[1].current },
                                     { s.filterCutoffSpread[0].current, s.filterCutoffSpread[1].current },
                                     { s.filterStereoSwitch[0].current, s.filterStereoSwitch[1].current },
                                     keyCenterModulation, filter12Powers, r.sides, settingsStand);
        r.pitch = currentPitch;
        r.pitchOffset = offset;
        r.keyCenterModulation = keyCenterModulation;
        r.valid = true;
    }
    const float top = static_cast<float>(0.45 * internalSampleRate);
    for (std::size_t i = 0; i < 2; ++i)
    {
        filterTelemetryCutoff[i] = std::clamp(result.centre[i], 10.0f, std::max(top, 10.0f));
        filterTelemetryResonance[i] = result.resonance[i];
    }
}

void prepareVoiceFilterRows() noexcept
{
    (void) filterRows();
}
} // namespace tembra
