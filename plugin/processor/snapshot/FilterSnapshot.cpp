#include "plugin/processor/snapshot/FilterSnapshot.h"

#include "plugin/processor/FilterPreviewState.h"
#include "plugin/processor/ParameterReading.h"

namespace tembra::snapshot
{
namespace
{
// Source-filter response ("Low-pass", "High-pass", "Band-pass", "Notch").
constexpr FilterMode sourceFilterModes[4] { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass,
                                            FilterMode::notch };
} // namespace

void FilterSnapshot::bind(RawParameterCache& cache)
{
    for (int n = 0; n < 2; ++n)
    {
        auto& f = filters12[static_cast<std::size_t>(n)];
        f.ids.bind(cache, n + 1);
        const juce::String basic = n == 0 ? juce::String("filter") : juce::String("filter2");
        f.cutoffHz = cache.add(basic + "CutoffHz");
        f.resonance = cache.add(basic + "Resonance");
    }
    splitMode = cache.add("filterSplitMode");
    routing = cache.add("filterRouting");
    strictSerial = cache.add("filterStrictSerial");
    balance = cache.add("filterBalance");
    stereoSpread = cache.add("filterStereoSpread");

    static constexpr const char* sourceNames[sourceCount] { "osc1", "osc2", "osc3", "osc4", "sub", "noise" };
    for (int k = 0; k < sourceCount; ++k)
    {
        auto& s = sources[static_cast<std::size_t>(k)];
        const juce::String name = sourceNames[k];
        s.bothFilters34 = cache.add(name + "BothFilters34");
        s.sourceFilter = cache.add(name + "SourceFilter");
        s.filterRoute = cache.add(name + "FilterRoute");
    }

    filter34Input = cache.add("filter34Input");
    filter34Routing = cache.add("filter34Routing");
    filter34SplitMode = cache.add("filter34SplitMode");
    filter34StrictSerial = cache.add("filter34StrictSerial");
    filter34Balance = cache.add("filter34Balance");
    filter34StereoSpread = cache.add("filter34StereoSpread");
    for (int n = 0; n < 2; ++n)
    {
        const juce::String prefix = "sourceFilter" + juce::String(n + 3);
        auto& f = filters34[static_cast<std::size_t>(n)];
        f.mode = cache.add(prefix + "Mode");
        f.cutoff = cache.add(prefix + "Cutoff");
        f.resonance = cache.add(prefix + "Resonance");
        bindings[static_cast<std::size_t>(n)].bind(cache, n + 3);
    }
}

void FilterSnapshot::fillFilter12(const RawParameterCache& c, int slot, FilterPairParameters& pair) const noexcept
{
    using F = FilterParameterIndices;
    const auto& filter = filters12[static_cast<std::size_t>(slot)];
    const auto& ids = filter.ids;
    const auto v = [&](int f) noexcept { return ids.read(c, static_cast<F::Field>(f)); };
    const auto on = [&](int f) noexcept { return flag(v(f)); };
    const auto si = static_cast<std::size_t>(slot);
    const FilterSlot out = FilterSlot::of(pair, slot);

    // Basic controls.
    const int legacyMode = truncClamp(v(F::mode), 0, 3);
    out.cutoffHz = c.read(filter.cutoffHz);
    out.resonance = clampFloat(percentDivided(c.read(filter.resonance)), 0.0f, 1.0f);
    const float driveDb = v(F::driveDb);
    out.drive = driveDb <= -100.0f ? 0.0f : dbToGain(driveDb);
    out.keyTracking = clampFloat(percentDivided(v(F::keyTracking)), 0.0f, 2.0f);
    out.mix = clampFloat(percentDivided(v(F::mix)), 0.0f, 1.0f);
    out.driveStyle = static_cast<DriveStyle>(truncClamp(v(F::driveStyle), 0, 3));

    // Model and mode: legacy pair, then family, "Voltage LP" and circuit, the
    // later one deciding. A legacy pair leaves both slope flags off so the
    // voice applies its own rule (24 dB exactly for the ladder).
    const int circuitModel = truncClamp(v(F::modelV4), 0, 6);
    float circuitP1 = 0.0f;
    float circuitP2 = 0.0f;
    if (circuitModel >= 1 && circuitModel <= 5)
    {
        const int first = F::circuit7P1 + 2 * (circuitModel - 1);
        circuitP1 = percentDivided(v(first));
        circuitP2 = percentDivided(v(first + 1));
    }
    const float responseValue = v(F::responseV2);
    const auto state = ui::resolveFilterPreviewState(
        truncClamp(v(F::model), 0, 3), legacyMode, truncClamp(v(F::modelV2), 0, 5), truncClamp(responseValue, 0, 9),
        on(F::slopeV2), on(F::modelV3), circuitModel, trunc(v(F::duoRevision)), trunc(v(F::dcoHpf)), circuitP1,
        circuitP2);
    int model = state.model;
    FilterMode mode = state.mode;
    if (state.legacyPair)
    {
        out.slope24 = false;
        out.slopeGiven = false;
    }
    else
    {
        out.slope24 = state.slope24;
        out.slopeGiven = true;
        out.circuit = state.circuit;
    }

    // The ladder circuit runs low-pass or bypass only.
    if (on(F::ladderCircuitV58) && model == 1)
        mode = responseValue >= 8.5f ? FilterMode::bypass : FilterMode::lowPass;

    // Extra circuits; the last one switched on wins.
    if (on(F::modelV5))
        model = 12;
    const int kernel = trunc(v(F::kernelV6));
    if (kernel >= 1)
        model = (kernel < 4 ? kernel : 4) + 13;
    if (on(F::bandNotchV8))
        model = 18;
    if (on(F::feedbackDrive))
    {
        model = 20;
        if (mode != FilterMode::bypass)
            mode = FilterMode::lowPass;
    }
    out.model = static_cast<FilterModel>(model);
    out.mode = mode;

    // Remaining fields: the bindings' conversions plus clamps.
    pair.inputGain[si] = dbToGain(v(F::inputGainV3));
    pair.outputGain[si] = dbToGainFloor24(v(F::outputGainV2));
    out.vowelMorph = clampFloat(percentTimes(v(F::vowelMorph)), 0.0f, 1.0f);
    pair.levelContour[si] = clampFloat(percentTimes(v(F::levelContourV31)), -1.0f, 1.0f);
    pair.vectorVowelPosition[si] = percentTimes(v(F::vectorVowelPositionV95));
    pair.vectorVowelStructure[si] = percentTimes(v(F::vectorVowelStructureV95));
    pair.lowHighBalance[si] = clampFloat(percentTimes(v(F::lowHighBalanceV2)), 0.0f, 1.0f);
    pair.loopDrive[si] = percentTimes(v(F::loopDriveV36));
    pair.phaseFeedback[si] = percentTimes(v(F::phaseFeedbackV22));
    pair.steepSpread[si] = percentTimes(v(F::steepSpreadV64));

    out.vowelA = truncClamp(v(F::vowelA), 0, 4);
    out.vowelB = truncClamp(v(F::vowelB), 0, 4);
    pair.allpassStages[si] = truncClamp(v(F::allpassStagesV6), 1, 128);

    pair.stereoEnabled[si] = on(F::stereoEnabled);
    pair.sceneCutoffEnabled[si] = on(F::sceneCutoffEnabled);
    pair.vectorFrequencyEnabled[si] = on(F::vectorFrequencyV153);
    pair.vectorDistComb[si] = on(F::vectorDistCombV158);
    pair.vectorCombPad[si] = on(F::vectorCombPadV158);
    pair.loopCoupled[si] = on(F::loopCoupledV34);
    pair.combFeedforward[si] = on(F::combFeedforwardV22);
    pair.phaseNetwork[si] = on(F::phaseNetworkV26);
    pair.resonanceCurve[si] = on(F::resonanceCurveV29);
    pair.zadedCircuit[si] = on(F::zadedCircuitV211);
    pair.ladderCircuit[si] = on(F::ladderCircuitV58);
    pair.cascadeCircuit[si] = on(F::cascadeCircuitV62);
    pair.steepSplit[si] = on(F::steepSplitV64);
    pair.phaseBlend[si] = on(F::phaseBlendV66);

    pair.cutoffSpread[si] = v(F::cutoffSpread);
    out.formantShift = clampFloat(v(F::formantShift), -24.0f, 24.0f);
    pair.loopToneHz[si] = v(F::loopToneHz);
    pair.contour[si] = clampFloat(v(F::contourV20), -1.0f, 1.0f);
    pair.manualReferenceHz[si] = v(F::manualReferenceHz);
    pair.vectorKeyCenter[si] = v(F::vectorKeyCenterV88);
    pair.vectorFrequencyPosition[si] = clampFloat(v(F::vectorFrequencyPositionV153), 0.0f, 1.0f);
    pair.vectorCombPosition[si] = clampFloat(v(F::vectorCombPositionV158), 0.0f, 1.0f);
    pair.vectorCombDrive[si] = clampFloat(v(F::vectorCombDriveV158), 0.0f, 1.0f);
    for (int k = 0; k < 5; ++k)
        pair.spectrumVowel[si][static_cast<std::size_t>(k)] = v(F::spectrumP1V54 + k);
    for (int k = 0; k < 6; ++k)
        pair.spectrumComb[si][static_cast<std::size_t>(k)] = v(F::combP1V56 + k);
    for (int k = 0; k < 2; ++k)
        pair.spectrumBiquad[si][static_cast<std::size_t>(k)] = v(F::biquadP1V57 + k);
    for (int k = 0; k < 3; ++k)
        pair.zadedReverb[si][static_cast<std::size_t>(k)] = v(F::reverbP1V226 + k);

    int vectorKernel = truncClamp(v(F::vectorKernelV88), 0, 8);
    static constexpr int kernelSwitches[] = { F::vectorRingV94,   F::vectorFormantsV95, F::vectorContourV100,
                                              F::vectorShelfV104, F::discreteStateV132, F::vectorOnePoleV141 };
    for (int k = 0; k < 6; ++k)
        if (on(kernelSwitches[k]))
            vectorKernel = 9 + k;
    pair.vectorKernel[si] = vectorKernel;

    pair.vectorOutputLevel[si] = on(F::vectorOutputLawV88) ? v(F::vectorOutputV88) * 0.01f : -1.0f;

    // Filters 1 and 2 copy their graphic frames whether the graphic filter is on or off.
    auto& graphic = pair.graphicFilter[si];
    graphic.enabled = on(F::graphicV164);
    graphic.morph = v(F::graphicMorphV164);
    for (int frame = 0; frame < F::frameCount; ++frame)
    {
        const auto fi = static_cast<std::size_t>(frame);
        auto& target = graphic.frames[fi];
        target.gain = c.read(ids.frameGain[fi]);
        for (int node = 0; node < F::nodeCount; ++node)
        {
            const auto ni = static_cast<std::size_t>(node);
            const auto& n = ids.nodes[fi][ni];
            auto& t = target.nodes[ni];
            t.enabled = flag(c.read(n.enabled));
            t.position = c.read(n.position);
            t.strength = c.read(n.strength);
            t.kind = truncClamp(c.read(n.kind), 0, 6);
        }
    }
}

void FilterSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    const auto& c = in.cache;
    auto& voice = p.voicePart();

    // Filters 1 + 2.
    auto& pair12 = voice.filterPair12;
    fillFilter12(c, 0, pair12);
    fillFilter12(c, 1, pair12);
    pair12.routing = flag(c.read(splitMode)) ? 3 : truncClamp(c.read(routing), 0, 2);
    pair12.strictSerial = flag(c.read(strictSerial));
    pair12.balance = clampFloat(percentDivided(c.read(balance)), 0.0f, 1.0f);
    pair12.stereoSpread = percentDivided(c.read(stereoSpread));

    // Sources: main filter route and the route into filters 3 / 4.
    const bool mainSum34 = flag(c.read(filter34Input));
    voice.filter34Input = mainSum34 ? 1 : 0;
    bool inUse = false;
    for (int k = 0; k < sourceCount; ++k)
    {
        const auto ki = static_cast<std::size_t>(k);
        const auto& s = sources[ki];
        int route = 3;
        if (!flag(c.read(s.bothFilters34)))
            route = truncClamp(c.read(s.sourceFilter), 0, 2);
        inUse = inUse || route > 0;
        voice.sourceFilter[ki] = route;
        voice.filterRoute[ki] = truncClamp(c.read(s.filterRoute), 0, 3);
    }
    voice.filter34InUse = inUse;

    // Filters 3 and 4: response, cutoff and resonance every block.
    FilterMode* const modes[2] { &voice.sourceFilter3Mode, &voice.sourceFilter4Mode };
    float* const cutoffs[2] { &voice.sourceFilter3Cutoff, &voice.sourceFilter4Cutoff };
    float* const resonances[2] { &voice.sourceFilter3Resonance, &voice.sourceFilter4Resonance };
    for (std::size_t n = 0; n < 2; ++n)
    {
        const auto& f = filters34[n];
        *modes[n] = sourceFilterModes[truncClamp(c.read(f.mode), 0, 3)];
        *cutoffs[n] = c.read(f.cutoff);
        *resonances[n] = percentDivided(c.read(f.resonance));
    }

    // The filters 3 + 4 pair only while the main sum or some source feeds it.
    if (!mainSum34 && !inUse)
        return;
    auto& pair34 = voice.filterPair34;
    bindings[0].read(pair34, 0);
    bindings[1].read(pair34, 1);
    const int routing34 = truncClamp(c.read(filter34Routing), 0, 2);
    pair34.routing = !mainSum34 && flag(c.read(filter34SplitMode)) ? 3 : routing34;
    pair34.strictSerial = flag(c.read(filter34StrictSerial));
    pair34.balance = percentDivided(c.read(filter34Balance));
    pair34.stereoSpread = percentDivided(c.read(filter34StereoSpread));
    voice.filter34StrictSerial = pair34.strictSerial;
    voice.filter34Balance = pair34.balance;
}
} // namespace tembra::snapshot
