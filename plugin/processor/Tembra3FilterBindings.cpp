#include "plugin/processor/Tembra3FilterBindings.h"

#include "plugin/processor/FilterPreviewState.h"
#include "plugin/processor/ParameterReading.h"

void Tembra3FilterBindings::bind(RawParameterCache& c, int filterNumber)
{
    cache = &c;
    ids.bind(c, filterNumber);
}

void Tembra3FilterBindings::read(tembra::FilterPairParameters& pair, int slot) const noexcept
{
    using namespace tembra::snapshot;
    using F = FilterParameterIndices;
    using tembra::FilterMode;
    if (cache == nullptr)
        return;
    const auto& c = *cache;
    const auto v = [&](int f) noexcept { return ids.read(c, static_cast<F::Field>(f)); };
    const auto on = [&](int f) noexcept { return flag(v(f)); };
    const int s = slot == 0 ? 0 : 1;
    const auto si = static_cast<std::size_t>(s);
    const FilterSlot out = FilterSlot::of(pair, s);

    // Circuit controls of the selected character circuit.
    const int circuitModel = trunc(v(F::modelV4));
    float circuitP1 = 0.0f;
    float circuitP2 = 0.0f;
    if (circuitModel >= 1 && circuitModel <= 5)
    {
        const int first = F::circuit7P1 + 2 * (circuitModel - 1);
        circuitP1 = v(first) * 0.01f;
        circuitP2 = v(first + 1) * 0.01f;
    }

    // A legacy filter runs as "Clean / Multi"; with the "Legacy" response its
    // source-filter mode ("Low-pass" .. "Notch") picks "LP" .. "Notch".
    const float familyValue = v(F::modelV2);
    const bool voltage = on(F::modelV3);
    const bool legacy = circuitModel == 0 && familyValue == 0.0f && !voltage;
    const int legacyMode = truncClamp(v(F::mode), 0, 3);
    const int responseValue = trunc(v(F::responseV2));
    const int family = legacy ? 1 : trunc(familyValue);
    const int response = legacy && responseValue == 0 ? legacyMode + 1 : responseValue;

    const auto state = tembra::ui::resolveFilterPreviewState(
        trunc(v(F::model)), legacyMode, family, response, on(F::slopeV2), voltage, circuitModel,
        trunc(v(F::duoRevision)), trunc(v(F::dcoHpf)), circuitP1, circuitP2);

    // Extra circuits fold into the model; the last one switched on wins.
    int model = state.model;
    FilterMode mode = state.mode;
    if (on(F::modelV5))
        model = 12;
    const float kernel = v(F::kernelV6);
    if (kernel >= 0.5f)
        model = truncClamp(kernel, 0, 4) + 13;
    if (on(F::bandNotchV8))
        model = 18;
    if (on(F::feedbackDrive))
    {
        model = 20;
        if (mode != FilterMode::bypass)
            mode = FilterMode::lowPass;
    }

    out.model = static_cast<tembra::FilterModel>(model);
    out.mode = mode;
    out.circuit = state.circuit;
    out.slope24 = state.slope24;
    out.slopeGiven = true;

    const auto gain = [](float db) noexcept { return dbToGain(db); };
    out.drive = gain(v(F::driveDb));
    pair.inputGain[si] = gain(v(F::inputGainV3));
    pair.outputGain[si] = gain(v(F::outputGainV2));

    out.mix = percentTimes(v(F::mix));
    out.keyTracking = percentTimes(v(F::keyTracking));
    out.vowelMorph = percentTimes(v(F::vowelMorph));
    pair.levelContour[si] = percentTimes(v(F::levelContourV31));
    pair.vectorVowelPosition[si] = percentTimes(v(F::vectorVowelPositionV95));
    pair.vectorVowelStructure[si] = percentTimes(v(F::vectorVowelStructureV95));
    pair.lowHighBalance[si] = percentTimes(v(F::lowHighBalanceV2));
    pair.loopDrive[si] = percentTimes(v(F::loopDriveV36));
    pair.phaseFeedback[si] = percentTimes(v(F::phaseFeedbackV22));
    pair.steepSpread[si] = percentTimes(v(F::steepSpreadV64));

    out.driveStyle = static_cast<tembra::DriveStyle>(trunc(v(F::driveStyle)));
    out.vowelA = trunc(v(F::vowelA));
    out.vowelB = trunc(v(F::vowelB));
    pair.allpassStages[si] = trunc(v(F::allpassStagesV6));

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
    out.formantShift = v(F::formantShift);
    pair.loopToneHz[si] = v(F::loopToneHz);
    pair.contour[si] = v(F::contourV20);
    pair.manualReferenceHz[si] = v(F::manualReferenceHz);
    pair.vectorKeyCenter[si] = v(F::vectorKeyCenterV88);
    pair.vectorFrequencyPosition[si] = v(F::vectorFrequencyPositionV153);
    pair.vectorCombPosition[si] = v(F::vectorCombPositionV158);
    pair.vectorCombDrive[si] = v(F::vectorCombDriveV158);
    for (int k = 0; k < 5; ++k)
        pair.spectrumVowel[si][static_cast<std::size_t>(k)] = v(F::spectrumP1V54 + k);
    for (int k = 0; k < 6; ++k)
        pair.spectrumComb[si][static_cast<std::size_t>(k)] = v(F::combP1V56 + k);
    for (int k = 0; k < 2; ++k)
        pair.spectrumBiquad[si][static_cast<std::size_t>(k)] = v(F::biquadP1V57 + k);
    for (int k = 0; k < 3; ++k)
        pair.zadedReverb[si][static_cast<std::size_t>(k)] = v(F::reverbP1V226 + k);

    // Vector kernel code: each later kernel switch that is on replaces it.
    int vectorKernel = trunc(v(F::vectorKernelV88));
    static constexpr int kernelSwitches[] = { F::vectorRingV94,    F::vectorFormantsV95, F::vectorContourV100,
                                              F::vectorShelfV104,  F::discreteStateV132, F::vectorOnePoleV141 };
    for (int k = 0; k < 6; ++k)
        if (on(kernelSwitches[k]))
            vectorKernel = 9 + k;
    pair.vectorKernel[si] = vectorKernel;

    pair.vectorOutputLevel[si] = on(F::vectorOutputLawV88) ? v(F::vectorOutputV88) * 0.01f : -1.0f;

    // Graphic filter: while it is off the frames keep the record's defaults.
    auto& graphic = pair.graphicFilter[si];
    graphic.enabled = on(F::graphicV164);
    if (!graphic.enabled)
        return;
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
            t.kind = trunc(c.read(n.kind));
        }
    }
}
