// FilterParameterIndices: the cache indices of one filter's host parameters,
// shared by the filter 3 / 4 bindings and the filters 1 / 2 snapshot, which
// read the same fields under different prefixes, with the reads both make
// alike. Also FilterSlot, a view of the fields of one slot of a filter pair
// record. [message] bind, [audio] use.
#pragma once

#include "plugin/processor/ParameterReading.h"
#include "plugin/processor/RawParameterCache.h"

#include "engine/records/FilterPairParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tembra::snapshot
{
// Turns parameter ID strings into cache indices once, in bind, so that the reading methods work
// with numbers alone. Field gives each value its place in fields and, for the prefixed part, its
// text in suffixes; the graphic filter's gains and nodes have index tables of their own. The read
// and on helpers take a Field to the cache, and the other methods build on them to fill one slot
// of a FilterPairParameters or to settle a model, response or kernel code. The struct holds
// indices, not values, so bind has to run before any read. FilterSlot gives both slots of a record
// the same member names.
struct FilterParameterIndices
{
    // Fields whose ID is the filter prefix ("filter" + N) and the suffix below.
    enum Field : int
    {
        // The order is part of the code: each entry up to mode names the suffix at the same
        // position in suffixes. The circuit, spectrum, comb, biquad and reverb runs must also stay
        // consecutive, because they are read as first entry plus an offset.
        model, modelV2, responseV2, slopeV2, modelV3, modelV4, duoRevision, dcoHpf,
        circuit7P1, circuit7P2, circuit8P1, circuit8P2, circuit9P1, circuit9P2,
        circuit10P1, circuit10P2, circuit11P1, circuit11P2,
        modelV5, kernelV6, bandNotchV8, feedbackDrive,
        inputGainV3, outputGainV2, mix,
        vowelMorph, levelContourV31, vectorVowelPositionV95, vectorVowelStructureV95, lowHighBalanceV2,
        loopDriveV36, phaseFeedbackV22, steepSpreadV64,
        driveStyle, vowelA, vowelB, allpassStagesV6,
        stereoEnabled, sceneCutoffEnabled, vectorFrequencyV153, vectorDistCombV158, vectorCombPadV158,
        loopCoupledV34, combFeedforwardV22, phaseNetworkV26, resonanceCurveV29, zadedCircuitV211,
        ladderCircuitV58, cascadeCircuitV62, steepSplitV64, phaseBlendV66,
        cutoffSpread, formantShift, loopToneHz, contourV20, manualReferenceHz, vectorKeyCenterV88,
        vectorFrequencyPositionV153, vectorCombPositionV158, vectorCombDriveV158,
        spectrumP1V54, spectrumP2V54, spectrumP3V54, spectrumP4V54, spectrumP5V54,
        combP1V56, combP2V56, combP3V56, combP4V56, combP5V56, combP6V56,
        biquadP1V57, biquadP2V57,
        reverbP1V226, reverbP2V226, reverbP3V226,
        vectorKernelV88, vectorRingV94, vectorFormantsV95, vectorContourV100, vectorShelfV104,
        discreteStateV132, vectorOnePoleV141, vectorOutputV88, vectorOutputLawV88,
        graphicV164, graphicMorphV164,
        // Fields whose ID depends on the filter number (see bind).
        mode, driveDb, keyTracking,
        // Stays last, since its value is the size of fields.
        fieldCount
    };

    // The number of entries before mode. A new field with a plain suffix therefore goes above
    // mode; placed below, it would be left out of the loop in bind.
    static constexpr int prefixedFieldCount = mode;
    // Both sizes come from the record that readGraphicFrames fills, so the index tables and the
    // record keep the same shape.
    static constexpr int frameCount = GraphicFilterParameters::numFrames;
    static constexpr int nodeCount = GraphicFilterParameters::numNodes;

    // Indexed by Field, so a new suffix goes at the same position as its enum entry. Two swapped
    // suffixes would still compile and bind each field to the other's parameter.
    static constexpr std::array<const char*, prefixedFieldCount> suffixes {
        "Model", "ModelV2", "ResponseV2", "SlopeV2", "ModelV3", "ModelV4", "DuoRevision", "DcoHpf",
        "Circuit7P1", "Circuit7P2", "Circuit8P1", "Circuit8P2", "Circuit9P1", "Circuit9P2",
        "Circuit10P1", "Circuit10P2", "Circuit11P1", "Circuit11P2",
        "ModelV5", "KernelV6", "BandNotchV8", "FeedbackDrive",
        "InputGainV3", "OutputGainV2", "Mix",
        "VowelMorph", "LevelContourV31", "VectorVowelPositionV95", "VectorVowelStructureV95", "LowHighBalanceV2",
        "LoopDriveV36", "PhaseFeedbackV22", "SteepSpreadV64",
        "DriveStyle", "VowelA", "VowelB", "AllpassStagesV6",
        "StereoEnabled", "SceneCutoffEnabled", "VectorFrequencyV153", "VectorDistCombV158", "VectorCombPadV158",
        "LoopCoupledV34", "CombFeedforwardV22", "PhaseNetworkV26", "ResonanceCurveV29", "ZadedCircuitV211",
        "LadderCircuitV58", "CascadeCircuitV62", "SteepSplitV64", "PhaseBlendV66",
        "CutoffSpread", "FormantShift", "LoopToneHz", "ContourV20", "ManualReferenceHz", "VectorKeyCenterV88",
        "VectorFrequencyPositionV153", "VectorCombPositionV158", "VectorCombDriveV158",
        "SpectrumP1V54", "SpectrumP2V54", "SpectrumP3V54", "SpectrumP4V54", "SpectrumP5V54",
        "CombP1V56", "CombP2V56", "CombP3V56", "CombP4V56", "CombP5V56", "CombP6V56",
        "BiquadP1V57", "BiquadP2V57",
        "ReverbP1V226", "ReverbP2V226", "ReverbP3V226",
        "VectorKernelV88", "VectorRingV94", "VectorFormantsV95", "VectorContourV100", "VectorShelfV104",
        "DiscreteStateV132", "VectorOnePoleV141", "VectorOutputV88", "VectorOutputLawV88",
        "GraphicV164", "GraphicMorphV164",
    };

    // Cache indices of one graphic node's four parameters, not their values.
    struct NodeIndices
    {
        int enabled = 0;
        int position = 0;
        int strength = 0;
        int kind = 0;
    };

    // All zero until bind fills them, and zero is not treated as unbound by the reads below.
    std::array<int, fieldCount> fields {};
    std::array<int, frameCount> frameGain {};
    // Indexed by frame, then node, both from zero.
    std::array<std::array<NodeIndices, nodeCount>, frameCount> nodes {};

    // [message] Resolves filter N's IDs. Filters 3 and 4 take their mode from
    // "sourceFilter" + N + "Mode"; filter 1 keeps the unprefixed "filterMode",
    // "filterDriveDb" and "filterKeyTracking".
    void bind(RawParameterCache& cache, int filterNumber)
    {
        // Filter 1 keeps its number here: its model field is "filter1Model", and only the three
        // basic fields below drop the number.
        const juce::String prefix = "filter" + juce::String(filterNumber);
        for (int f = 0; f < prefixedFieldCount; ++f)
            fields[static_cast<std::size_t>(f)] = cache.add(prefix + suffixes[static_cast<std::size_t>(f)]);

        const juce::String basic = filterNumber == 1 ? juce::String("filter") : prefix;
        // Filter 1 gives "filterMode", filter 2 "filter2Mode" and filter 3 "sourceFilter3Mode".
        // The drive and key tracking IDs of filter 3 stay with the ordinary prefix, as in
        // "filter3DriveDb".
        fields[mode] = cache.add(filterNumber >= 3 ? "sourceFilter" + juce::String(filterNumber) + "Mode"
                                                   : basic + "Mode");
        fields[driveDb] = cache.add(basic + "DriveDb");
        fields[keyTracking] = cache.add(basic + "KeyTracking");

        for (int frame = 0; frame < frameCount; ++frame)
        {
            // IDs count frames and nodes from one while the tables count from zero: for filter 2,
            // frame 0 has the gain ID "filter2GraphicFrame1GainV164", and its node 0 starts with
            // "filter2GraphicFrame1Node1".
            const juce::String framePrefix = prefix + "GraphicFrame" + juce::String(frame + 1);
            frameGain[static_cast<std::size_t>(frame)] = cache.add(framePrefix + "GainV164");
            for (int node = 0; node < nodeCount; ++node)
            {
                const juce::String nodePrefix = framePrefix + "Node" + juce::String(node + 1);
                auto& n = nodes[static_cast<std::size_t>(frame)][static_cast<std::size_t>(node)];
                n.enabled = cache.add(nodePrefix + "EnabledV164");
                n.position = cache.add(nodePrefix + "PositionV164");
                n.strength = cache.add(nodePrefix + "StrengthV164");
                // The kind's ID ends in V166, unlike the other three, so the ending cannot be
                // moved into nodePrefix.
                n.kind = cache.add(nodePrefix + "KindV166");
            }
        }
    }

    // [audio]
    float read(const RawParameterCache& cache, Field f) const noexcept
    {
        return cache.read(fields[static_cast<std::size_t>(f)]);
    }
    // For computed fields: a Field plus an offset is an int. Nothing checks the range, so the sum
    // must stay below fieldCount.
    float read(const RawParameterCache& cache, int f) const noexcept { return read(cache, static_cast<Field>(f)); }
    bool on(const RawParameterCache& cache, int f) const noexcept { return flag(read(cache, f)); }

    // [audio] The two raw controls of character circuits 1..5; both 0 for any other circuit.
    std::array<float, 2> circuitControls(const RawParameterCache& c, int circuitModel) const noexcept
    {
        // Besides giving the zeros, this keeps the offset below within the ten circuit fields.
        if (circuitModel < 1 || circuitModel > 5)
            return { 0.0f, 0.0f };
        // Each circuit owns two neighbouring fields. Circuit 2 gives circuit7P1 + 2, which is
        // circuit8P1, and the next entry is circuit8P2; circuit 5 ends at circuit11P2.
        const int first = circuit7P1 + 2 * (circuitModel - 1);
        return { read(c, first), read(c, first + 1) };
    }

    // [audio] Extra circuits fold into the model; the last one switched on
    // wins. kernelModel is the kernel's model, or negative while it is off.
    // Feedback drive runs low-pass or bypass only.
    void foldExtraCircuits(const RawParameterCache& c, int kernelModel, int& modelNumber,
                           FilterMode& response) const noexcept
    {
        // The tests run in rising priority and none returns early. With modelV5 and bandNotchV8
        // both on, the number goes to 12 and then 18. With everything off, modelNumber and
        // response keep the caller's values.
        if (on(c, modelV5))
            modelNumber = 12;
        // Zero is a valid kernel model and replaces the number too; only a negative value means
        // off.
        if (kernelModel >= 0)
            modelNumber = kernelModel;
        if (on(c, bandNotchV8))
            modelNumber = 18;
        if (on(c, feedbackDrive))
        {
            // Tested last, so no other circuit can replace the number after the response has been
            // narrowed. A high-pass response becomes low-pass here, while bypass is kept.
            modelNumber = 20;
            if (response != FilterMode::bypass)
                response = FilterMode::lowPass;
        }
    }

    // [audio] Vector kernel code: each later kernel switch that is on replaces the base choice.
    int vectorKernel(const RawParameterCache& c, int base) const noexcept
    {
        // The position in this list is the kernel code less 9: ring gives 9, shelf 12 and one-pole
        // 14. Reordering the list changes the codes.
        static constexpr int kernelSwitches[] = { vectorRingV94,   vectorFormantsV95, vectorContourV100,
                                                  vectorShelfV104, discreteStateV132, vectorOnePoleV141 };
        // There is no early exit, so the highest code wins: with ring and shelf both on, base
        // becomes 9 and then 12. The bound must match the list's length.
        for (int k = 0; k < 6; ++k)
            if (on(c, kernelSwitches[k]))
                base = 9 + k;
        return base;
    }

    // [audio] The slot's fields every filter reads the same way: input gain,
    // switches, unclamped values and the spectrum, reverb and vector output
    // controls.
    void readUnclamped(const RawParameterCache& c, FilterPairParameters& pair, int slot) const noexcept
    {
        // The slot indexes every array written below. Mode, model, cutoff, resonance, drive and
        // mix are not set here, so the caller has to fill them itself.
        const auto si = static_cast<std::size_t>(slot);
        pair.inputGain[si] = dbToGain(read(c, inputGainV3));
        pair.vectorVowelPosition[si] = percentTimes(read(c, vectorVowelPositionV95));
        pair.vectorVowelStructure[si] = percentTimes(read(c, vectorVowelStructureV95));
        pair.loopDrive[si] = percentTimes(read(c, loopDriveV36));
        pair.phaseFeedback[si] = percentTimes(read(c, phaseFeedbackV22));
        pair.steepSpread[si] = percentTimes(read(c, steepSpreadV64));

        pair.stereoEnabled[si] = on(c, stereoEnabled);
        pair.sceneCutoffEnabled[si] = on(c, sceneCutoffEnabled);
        pair.vectorFrequencyEnabled[si] = on(c, vectorFrequencyV153);
        pair.vectorDistComb[si] = on(c, vectorDistCombV158);
        pair.vectorCombPad[si] = on(c, vectorCombPadV158);
        pair.loopCoupled[si] = on(c, loopCoupledV34);
        pair.combFeedforward[si] = on(c, combFeedforwardV22);
        pair.phaseNetwork[si] = on(c, phaseNetworkV26);
        pair.resonanceCurve[si] = on(c, resonanceCurveV29);
        pair.zadedCircuit[si] = on(c, zadedCircuitV211);
        pair.ladderCircuit[si] = on(c, ladderCircuitV58);
        pair.cascadeCircuit[si] = on(c, cascadeCircuitV62);
        pair.steepSplit[si] = on(c, steepSplitV64);
        pair.phaseBlend[si] = on(c, phaseBlendV66);

        pair.cutoffSpread[si] = read(c, cutoffSpread);
        pair.loopToneHz[si] = read(c, loopToneHz);
        pair.manualReferenceHz[si] = read(c, manualReferenceHz);
        pair.vectorKeyCenter[si] = read(c, vectorKeyCenterV88);
        // Each of these loops walks a run of consecutive Field entries, and its bound is that
        // run's length. One step too many would read the first field of the next run without any
        // error.
        for (int k = 0; k < 5; ++k)
            pair.spectrumVowel[si][static_cast<std::size_t>(k)] = read(c, spectrumP1V54 + k);
        for (int k = 0; k < 6; ++k)
            pair.spectrumComb[si][static_cast<std::size_t>(k)] = read(c, combP1V56 + k);
        for (int k = 0; k < 2; ++k)
            pair.spectrumBiquad[si][static_cast<std::size_t>(k)] = read(c, biquadP1V57 + k);
        for (int k = 0; k < 3; ++k)
            pair.zadedReverb[si][static_cast<std::size_t>(k)] = read(c, reverbP1V226 + k);

        // With the law off, the level is -1, which cannot be confused with a level of 0 when it is
        // on. A raw value of 80 gives 0.8.
        pair.vectorOutputLevel[si] = on(c, vectorOutputLawV88) ? read(c, vectorOutputV88) * 0.01f : -1.0f;
    }

    // [audio] Copies the graphic filter's frames; kind(raw) reads a node's kind.
    template <typename KindRule>
    void readGraphicFrames(const RawParameterCache& c, GraphicFilterParameters& graphic, KindRule kind) const noexcept
    {
        for (int frame = 0; frame < frameCount; ++frame)
        {
            const auto fi = static_cast<std::size_t>(frame);
            auto& target = graphic.frames[fi];
            // The tables hold cache indices rather than Field values, so these reads go straight
            // to the cache and not through read.
            target.gain = c.read(frameGain[fi]);
            for (int node = 0; node < nodeCount; ++node)
            {
                const auto ni = static_cast<std::size_t>(node);
                const auto& n = nodes[fi][ni];
                auto& t = target.nodes[ni];
                t.enabled = flag(c.read(n.enabled));
                t.position = c.read(n.position);
                t.strength = c.read(n.strength);
                // The caller's rule turns the raw float into the record's kind, once per node. It
                // must not throw, because this method is noexcept and an exception would end the
                // program.
                t.kind = kind(c.read(n.kind));
            }
        }
    }
};

// Too many suffixes fail to compile by themselves, but too few would leave null pointers at the
// end of the array, which this catches. It does not check the order.
static_assert(FilterParameterIndices::suffixes[FilterParameterIndices::prefixedFieldCount - 1] != nullptr,
              "one suffix per prefixed field");

// The fields of one slot (0 first, 1 second) of a filter pair record.
struct FilterSlot
{
    // The members are references, so writing to one changes the record itself, and the view must
    // not outlive that record.
    FilterMode& mode;
    FilterModel& model;
    FilterCircuitParameters& circuit;
    DriveStyle& driveStyle;
    float& cutoffHz;
    float& resonance;
    float& drive;
    float& keyTracking;
    float& mix;
    bool& slope24;
    bool& slopeGiven;
    std::int32_t& vowelA;
    std::int32_t& vowelB;
    float& vowelMorph;
    float& formantShift;

    // Slot 0 binds the plain members; any other number binds the B members.
    static FilterSlot of(FilterPairParameters& p, int slot) noexcept
    {
        if (slot == 0)
            return { p.mode,       p.model,  p.circuit,      p.driveStyle, p.cutoffHz,
                     p.resonance,  p.drive,  p.keyTracking,  p.mix,        p.slope24,
                     p.slopeGiven, p.vowelA, p.vowelB,       p.vowelMorph, p.formantShift };
        // Both lists follow the declaration order of the members above. Several neighbours are
        // floats, so two swapped entries would compile and bind the wrong fields; a new member
        // needs the same place in both lists.
        return { p.modeB,       p.modelB,  p.circuitB,     p.driveStyleB, p.cutoffHzB,
                 p.resonanceB,  p.driveB,  p.keyTrackingB, p.mixB,        p.slope24B,
                 p.slopeGivenB, p.vowelAB, p.vowelBB,      p.vowelMorphB, p.formantShiftB };
    }
};
} // namespace tembra::snapshot
