// FxPerformanceSnapshot: fills the arpeggiator, chord memory and step
// sequencer, the older fixed effect chain, the 16 FX rack slots (with the
// bank of each slot's expanded type only) and FINISH of the engine's
// parameter record from the cached host parameter values, once per block.
//
// Besides parameters it reads the FX rack model's routing mode and branches
// and the MIDI input's FX hold words through SnapshotInputs::fxRack; absent
// inputs read as neutral (serial routing, branch 0, no pending hold).
#pragma once

#include "plugin/fxmodel/FxSyncDivisions.h"
#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/records/SynthParameters.h"

#include <array>
#include <cstdint>

namespace tembra::snapshot
{
using fxmodel::delaySyncQuarterNotes;
using fxmodel::reverbPreDelayQuarterNotesForIndex;
// Slot type of a stored type code: 12..57 give 11..56, anything else 0. [any]
int fxSlotTypeFromCode(float code) noexcept;

class FxPerformanceSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;

private:
    // Looks up every ID (the process's first binding).
    void bindEach(RawParameterCache& cache);
    static constexpr int slotCount = fxSlotCount;

    // One expanded type of one slot. Types without tempo sync have no
    // "Sync"/"Division" parameters: their indices stay -1.
    struct BankIndices
    {
        int mode = -1;
        int sync = -1;
        int division = -1;
        std::int16_t controlCount = 0;
        std::int16_t detailCount = 0;
        std::array<int, 16> controls {};
        std::array<int, 24> details {};
    };

    struct SlotIndices
    {
        int typeCode = -1, enabled = -1, inputDb = -1, outputDb = -1, mix = -1, quality = -1, mixLawV46 = -1;
        // character units
        int vortrixTwist = -1, vortrixBodyHz = -1, vortrixBite = -1, vortrixCoupling = -1, vortrixKeepLow = -1,
            vortrixCharacter = -1, vortrixQuality = -1;
        int ferrixMetal = -1, ferrixToneHz = -1, ferrixAttack = -1, ferrixRaw = -1, ferrixKeepLow = -1, ferrixQuality = -1;
        int glowmeltHeat = -1, glowmeltBody = -1, glowmeltPressure = -1, glowmeltToneHz = -1, glowmeltKeepLow = -1,
            glowmeltMode = -1;
        // classic records
        int distMode = -1, distDriveDb = -1, distOutputDb = -1;
        int chorusRateHz = -1, chorusDepthMs = -1, chorusDelayMs = -1, chorusFeedback = -1;
        int phaserRateHz = -1, phaserDepth = -1, phaserFeedback = -1;
        int dimensionRateHz = -1, dimensionDepthMs = -1, dimensionDelayMs = -1, dimensionWidth = -1;
        int flangerRateHz = -1, flangerDepthMs = -1, flangerDelayMs = -1, flangerFeedback = -1, flangerStereoPhase = -1;
        int eqLowHz = -1, eqLowDb = -1, eqMidHz = -1, eqMidDb = -1, eqMidQ = -1, eqHighHz = -1, eqHighDb = -1;
        int compThresholdDb = -1, compRatio = -1, compAttackMs = -1, compReleaseMs = -1, compKneeDb = -1, compMakeupDb = -1;
        int limThresholdDb = -1, limCeilingDb = -1, limReleaseMs = -1, limKneeDb = -1;
        int delayLeftMs = -1, delayRightMs = -1, delayFeedback = -1, delayCross = -1, delayLowpassHz = -1, delayRouting = -1,
            delayTempoSync = -1, delaySyncLeft = -1, delaySyncRight = -1;
        int reverbSize = -1, reverbDamping = -1, reverbWidth = -1, reverbPreDelayMs = -1, reverbInputMode = -1,
            reverbPreDelaySync = -1, reverbPreDelayDivision = -1;
        // extras of single expanded types
        int shimmerGate = -1, shimmerTails = -1, shimmerCascade = -1, shimmerWidthLaw = -1;
        int tankCircuit = -1, tankWidthLaw = -1;
        std::array<int, 13> tank {};
        int echoVariant = -1;
        int mixerCircuit = -1, mixerLevel = -1;
        int mathFold = -1, driveCircuit = -1, driveCompensate = -1, driveAmount = -1;
        int zadedFlanger = -1;
        int contourEq = -1, contourEqFrequency = -1, contourEqGain = -1, contourEqQ = -1, contourEqScale = -1;
        int bandsCircuit = -1, bandsTopology = -1;
        std::array<int, 25> bands {};
        int peakCircuit = -1;
        std::array<int, 7> peak {};
        // insert stage and routing (second pass)
        int graphBus = -1, graphStage = -1, processor = -1, outputPosition = -1;
        std::array<int, 3> bandGain {};
        int referenceMultiband = -1, shaperType = -1, multibandGate = -1;
        std::array<std::array<int, 8>, 3> multibandCurve {};
        int shaperFilter = -1, eqType1 = -1, eqType2 = -1, filterModel = -1, filterLow6 = -1, mixLawV3 = -1,
            diffuserStages = -1, absoluteOutput = -1, vectorOutput = -1, outputPostMix = -1, singleCompPath = -1;
        int stackUnison = -1;
        std::array<int, 7> stackUnisonValues {};
        int filterKernel = -1, referenceMode = -1, filterOutputGain = -1, vectorMix = -1;
        int overdriveStages = -1, belowExpansion = -1, utilityWidthScale = -1, movingSpace = -1;
        int filterMode = -1, filterSlope = -1, filterFrequency = -1, filterResonance = -1, filterDrive = -1,
            shaperDrive = -1, utilityGain = -1, utilityWidth = -1;

        std::array<BankIndices, fxBankCount> banks {};
    };

    struct LegacyIndices
    {
        int distEnabled = -1, distMode = -1, distDriveDb = -1, distMix = -1, distOutputDb = -1;
        int chorusEnabled = -1, chorusRateHz = -1, chorusDepthMs = -1, chorusDelayMs = -1, chorusFeedback = -1, chorusMix = -1;
        int phaserEnabled = -1, phaserRateHz = -1, phaserDepth = -1, phaserFeedback = -1, phaserMix = -1;
        int delayEnabled = -1, delayLeftMs = -1, delayRightMs = -1, delayFeedback = -1, delayCross = -1, delayLowpassHz = -1,
            delayMix = -1;
        int reverbEnabled = -1, reverbSize = -1, reverbDamping = -1, reverbWidth = -1, reverbPreDelayMs = -1, reverbMix = -1;
        int rackParallelMix = -1, levelMatch = -1, sendDb = -1, returnDb = -1, dryDb = -1;
    };

    struct FinishIndices
    {
        int enabled = -1, body = -1, air = -1, density = -1, width = -1, monoBass = -1, gainMatch = -1, mix = -1, trim = -1;
    };

    struct PerformanceIndices
    {
        int arpEnabled = -1, arpMode = -1, arpRate = -1, arpOctaves = -1, arpGate = -1, arpHoldSingle = -1, arpSwing = -1;
        int chordEnabled = -1, chordTranspose = -1;
        std::array<int, 4> chordIntervals {};
        int seqEnabled = -1, seqRate = -1, seqLength = -1;
        // per step: pitch, velocity, gate, probability, ratchet, mod
        std::array<std::array<int, 6>, StepSequencerParameters::maxSteps> steps {};
    };

    void fillPerformance(const SnapshotInputs& in, PerformanceParameters& perf) const noexcept;
    void fillLegacy(const SnapshotInputs& in, FxParameters& fx) const noexcept;
    void fillSlot(const SnapshotInputs& in, int slot, FxSlotParameters& s) const noexcept;
    void fillBank(const SnapshotInputs& in, const SlotIndices& ix, int type, bool quality, ExpandedFxParameters& b) const noexcept;
    void fillSlotLater(const SnapshotInputs& in, int slot, FxParameters& fx) const noexcept;
    void fillFinish(const SnapshotInputs& in, OutputFinishParameters& f) const noexcept;

    PerformanceIndices performance;
    LegacyIndices legacy;
    FinishIndices finish;
    std::array<SlotIndices, slotCount> slots {};
};
} // namespace tembra::snapshot
