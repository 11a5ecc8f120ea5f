/*
 * Turns cached host parameters into the engine's records for the arpeggiator, chords, step
 * sequencer, fixed effect chain, effect slots and output finish. The work has two phases: binding
 * resolves parameter IDs to cache indices, and filling then reads values through those indices
 * without handling any ID text. Binding therefore has to come before the first fill. Tempo, rack
 * order, branches, routing mode and hold pedal words are not parameters and arrive beside the
 * cache in SnapshotInputs. Each slot is filled in two passes, one for its type, classic records
 * and type-specific bank, the other for routing, filter and later additions.
 */
#include "plugin/processor/snapshot/FxPerformanceSnapshot.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

#include "plugin/processor/ParameterReading.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxTankParameterIds.h"

#include <vector>

namespace tembra::snapshot
{
namespace
{
// Decoded type numbers, as fxSlotTypeFromCode returns them, not the raw values of the TypeCode
// parameter, which are one higher.
constexpr int spaceType = 14, echoType = 15, stereoType = 17, motionType = 18, fuzzType = 19, bufferType = 21,
              spectralType = 22, ensembleType = 23, combType = 25, paramEqType = 26, dynamicsType = 27, compType = 28,
              toneFilterType = 33, spectrumSetType = 35;

// The expanded type held at a bank index (14..31, then 33..56).
constexpr int bankType(int bank) noexcept { return bank < 18 ? 14 + bank : 15 + bank; }

// Index of the hold switch among a type's controls, -1 for types without one.
constexpr int holdControl(int type) noexcept
{
    // The result is a position in the bank's controls array, counted from 0, so position 6 is the
    // control whose ID ends in P7. The -1 makes fillSlot ignore a pedal word for a type without a
    // hold switch.
    return type == spaceType ? 6 : (type == bufferType ? 5 : (type == spectralType ? 0 : -1));
}

// The clamp comes after the scaling, so lo and hi are given on the scaled range: a feedback limit
// is written 0.8f, not 80.
inline float pct(float v, float lo, float hi) noexcept { return clampFloat(percentDivided(v), lo, hi); }
// For record fields that keep a switch as a 32-bit 0 or 1 instead of a bool.
inline std::int32_t word(bool b) noexcept { return b ? 1 : 0; }

// The classic records' controls that the older fixed chain and every slot
// read alike; ids are either chain's indices (they share the field names).
void readDistortion(const RawParameterCache& c, const auto& ids, auto& r) noexcept
{
    // Enabled and mix are left to the caller: the fixed chain reads them from parameters, while a
    // slot pins them to true and 1.
    r.mode = truncClamp(c.read(ids.distMode), 0, 3);
    r.driveDb = c.read(ids.distDriveDb);
    r.outputDb = c.read(ids.distOutputDb);
}

void readChorus(const RawParameterCache& c, const auto& ids, auto& r) noexcept
{
    // Rate, depth and delay pass through as cached; only the feedback is bounded, to a magnitude
    // below 1.
    r.rateHz = c.read(ids.chorusRateHz);
    r.depthMs = c.read(ids.chorusDepthMs);
    r.delayMs = c.read(ids.chorusDelayMs);
    r.feedback = pct(c.read(ids.chorusFeedback), -0.8f, 0.8f);
}

void readPhaser(const RawParameterCache& c, const auto& ids, auto& r) noexcept
{
    // The feedback limit is 0.9 here against 0.8 in the chorus, so the two readers can't share one
    // bound.
    r.rateHz = c.read(ids.phaserRateHz);
    r.depth = pct(c.read(ids.phaserDepth), 0.0f, 1.0f);
    r.feedback = pct(c.read(ids.phaserFeedback), -0.9f, 0.9f);
}

void readDelay(const SnapshotInputs& in, const auto& ids, auto& r) noexcept
{
    // Takes the whole SnapshotInputs because the tempo belongs to the block and has no cache
    // index.
    const auto& c = in.cache;
    r.timeLeftMs = c.read(ids.delayLeftMs);
    r.timeRightMs = c.read(ids.delayRightMs);
    r.feedback = pct(c.read(ids.delayFeedback), 0.0f, 0.94f);
    r.crossFeedback = pct(c.read(ids.delayCross), 0.0f, 0.9f);
    r.lowpassHz = c.read(ids.delayLowpassHz);
    // The tempo is written whether or not sync is on; the sync switches are separate fields that
    // only slots fill.
    r.tempoBpm = in.tempoBpm;
}

void readReverb(const SnapshotInputs& in, const auto& ids, auto& r) noexcept
{
    // Size, damping and width become fractions from 0 to 1, while the pre-delay stays in
    // milliseconds. The input mode and pre-delay sync exist only for slots, so fillSlot adds them
    // after this call.
    const auto& c = in.cache;
    r.size = pct(c.read(ids.reverbSize), 0.0f, 1.0f);
    r.damping = pct(c.read(ids.reverbDamping), 0.0f, 1.0f);
    r.width = pct(c.read(ids.reverbWidth), 0.0f, 1.0f);
    r.preDelayMs = c.read(ids.reverbPreDelayMs);
    r.tempoBpm = in.tempoBpm;
}

// Binds one slot's indices in a fixed order: add(pieces...) returns the
// cache index of the slot's ID "fxSlot<n>" followed by the pieces (texts and
// numbers).
template <class Slot, class Add>
void bindSlot(Slot& x, Add&& add)
{
    // stem + 1.. + version, one ID per entry.
    auto addNumbered = [&](auto& ids, const char* stem, const char* version) {
        // Numbers in the IDs start at 1 while the array starts at 0: for the first slot, bands[0]
        // is bound to "fxSlot1BandsP1V43".
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = add(stem, (int) i + 1, version);
    };

    // bindEach runs this function twice per slot, first to collect the IDs and then to match them
    // by position. The sequence of add calls must therefore be identical in both runs and must
    // never depend on what add returns. A new entry can go anywhere as long as it is added
    // unconditionally or under a condition that is the same in both runs.
    x.typeCode = add("TypeCode");
    x.enabled = add("Enabled");
    x.inputDb = add("InputDb");
    x.outputDb = add("OutputDb");
    x.mix = add("Mix");
    x.quality = add("Quality");
    x.mixLawV46 = add("MixLawV46");

    x.vortrixTwist = add("VortrixTwist");
    x.vortrixBodyHz = add("VortrixBodyHz");
    x.vortrixBite = add("VortrixBite");
    x.vortrixCoupling = add("VortrixCoupling");
    x.vortrixKeepLow = add("VortrixKeepLow");
    x.vortrixCharacter = add("VortrixCharacter");
    x.vortrixQuality = add("VortrixQuality");
    x.ferrixMetal = add("FerrixMetal");
    x.ferrixToneHz = add("FerrixToneHz");
    x.ferrixAttack = add("FerrixAttack");
    x.ferrixRaw = add("FerrixRaw");
    x.ferrixKeepLow = add("FerrixKeepLow");
    x.ferrixQuality = add("FerrixQuality");
    x.glowmeltHeat = add("GlowmeltHeat");
    x.glowmeltBody = add("GlowmeltBody");
    x.glowmeltPressure = add("GlowmeltPressure");
    x.glowmeltToneHz = add("GlowmeltToneHz");
    x.glowmeltKeepLow = add("GlowmeltKeepLow");
    x.glowmeltMode = add("GlowmeltMode");

    // These field names, from distMode to reverbPreDelayMs, partly repeat those of the fixed
    // chain's indices. The shared readers are templates over both structs, so renaming a field in
    // one of them stops the build.
    x.distMode = add("DistMode");
    x.distDriveDb = add("DistDriveDb");
    x.distOutputDb = add("DistOutputDb");
    x.chorusRateHz = add("ChorusRateHz");
    x.chorusDepthMs = add("ChorusDepthMs");
    x.chorusDelayMs = add("ChorusDelayMs");
    x.chorusFeedback = add("ChorusFeedback");
    x.phaserRateHz = add("PhaserRateHz");
    x.phaserDepth = add("PhaserDepth");
    x.phaserFeedback = add("PhaserFeedback");
    x.dimensionRateHz = add("DimensionRateHz");
    x.dimensionDepthMs = add("DimensionDepthMs");
    x.dimensionDelayMs = add("DimensionDelayMs");
    x.dimensionWidth = add("DimensionWidth");
    x.flangerRateHz = add("FlangerRateHz");
    x.flangerDepthMs = add("FlangerDepthMs");
    x.flangerDelayMs = add("FlangerDelayMs");
    x.flangerFeedback = add("FlangerFeedback");
    x.flangerStereoPhase = add("FlangerStereoPhase");
    // ID text and field name differ here, for example eqLowHz against "EqLowFrequencyHz". The text
    // is what finds the parameter, so a renamed field must leave it alone.
    x.eqLowHz = add("EqLowFrequencyHz");
    x.eqLowDb = add("EqLowGainDb");
    x.eqMidHz = add("EqMidFrequencyHz");
    x.eqMidDb = add("EqMidGainDb");
    x.eqMidQ = add("EqMidQ");
    x.eqHighHz = add("EqHighFrequencyHz");
    x.eqHighDb = add("EqHighGainDb");
    x.compThresholdDb = add("CompressorThresholdDb");
    x.compRatio = add("CompressorRatio");
    x.compAttackMs = add("CompressorAttackMs");
    x.compReleaseMs = add("CompressorReleaseMs");
    x.compKneeDb = add("CompressorKneeDb");
    x.compMakeupDb = add("CompressorMakeupDb");
    x.limThresholdDb = add("LimiterThresholdDb");
    x.limCeilingDb = add("LimiterCeilingDb");
    x.limReleaseMs = add("LimiterReleaseMs");
    x.limKneeDb = add("LimiterKneeDb");
    x.delayLeftMs = add("DelayTimeLeftMs");
    x.delayRightMs = add("DelayTimeRightMs");
    x.delayFeedback = add("DelayFeedback");
    x.delayCross = add("DelayCrossFeedback");
    x.delayLowpassHz = add("DelayLowpassHz");
    x.delayRouting = add("DelayRouting");
    x.delayTempoSync = add("DelayTempoSync");
    x.delaySyncLeft = add("DelaySyncLeftDivision");
    x.delaySyncRight = add("DelaySyncRightDivision");
    x.reverbSize = add("ReverbSize");
    x.reverbDamping = add("ReverbDamping");
    x.reverbWidth = add("ReverbWidth");
    x.reverbPreDelayMs = add("ReverbPreDelayMs");
    x.reverbInputMode = add("ReverbInputMode");
    x.reverbPreDelaySync = add("ReverbPreDelaySync");
    x.reverbPreDelayDivision = add("ReverbPreDelayDivision");

    // Extras of single types are bound for every slot, whatever type it holds now. The type is
    // itself a parameter that can change between blocks, and fill can't bind anything new.
    x.shimmerGate = add("ShimmerGate");
    x.shimmerTails = add("ShimmerTails");
    x.shimmerCascade = add("ShimmerCascade");
    x.shimmerWidthLaw = add("ShimmerWidthLawV224");
    x.tankCircuit = add("TankCircuitV42");
    x.tankWidthLaw = add("TankWidthLawV202");
    // The tank IDs come from a table, so its order has to match the order of the tank array that
    // fillBank copies index by index.
    for (size_t i = 0; i < x.tank.size(); ++i)
        x.tank[i] = add(tankParameterIds[i]);
    x.echoVariant = add("EchoVariant");
    x.mixerCircuit = add("MixerCircuitV45");
    x.mixerLevel = add("MixerLevelV45");
    x.mathFold = add("MathFoldV25");
    x.driveCircuit = add("DriveCircuitV38");
    x.driveCompensate = add("DriveCompensateV38");
    x.driveAmount = add("DriveAmountV41");
    x.zadedFlanger = add("ZadedFlangerV210");
    x.contourEq = add("ContourEQV39");
    x.contourEqFrequency = add("ContourEQFrequencyV39");
    x.contourEqGain = add("ContourEQGainV39");
    x.contourEqQ = add("ContourEQQV39");
    x.contourEqScale = add("ContourEQScaleV39");
    x.bandsCircuit = add("BandsCircuitV43");
    x.bandsTopology = add("BandsTopologyV74");
    addNumbered(x.bands, "BandsP", "V43");
    x.peakCircuit = add("PeakCircuitV44");
    addNumbered(x.peak, "PeakP", "V44");

    x.graphBus = add("GraphBus");
    x.graphStage = add("GraphStage");
    x.processor = add("ProcessorV2");
    x.outputPosition = add("OutputPositionV2");
    addNumbered(x.bandGain, "Band", "GainV2");
    x.referenceMultiband = add("ReferenceMultibandV3");
    x.shaperType = add("ShaperTypeV6");
    x.multibandGate = add("MultibandGateV6");
    // Three bands of eight values give 24 IDs per slot. For the first slot, b = 0 and q = 7 yield
    // "fxSlot1MultibandCurveB1P8V3".
    for (size_t b = 0; b < 3; ++b)
        for (size_t q = 0; q < 8; ++q)
            x.multibandCurve[b][q] = add("MultibandCurveB", (int) b + 1, "P", (int) q + 1, "V3");
    x.shaperFilter = add("ShaperFilterV2");
    x.eqType1 = add("EQType1V2");
    x.eqType2 = add("EQType2V2");
    x.filterModel = add("FilterModelV2");
    x.filterLow6 = add("FilterLow6V3");
    x.mixLawV3 = add("MixLawV3");
    x.diffuserStages = add("DiffuserStagesV4");
    x.absoluteOutput = add("AbsoluteOutputV4");
    x.vectorOutput = add("VectorOutputV88");
    x.outputPostMix = add("OutputPostMixV169");
    x.singleCompPath = add("SingleCompPathV170");
    x.stackUnison = add("StackUnisonV218");
    addNumbered(x.stackUnisonValues, "StackUnisonP", "V218");
    x.filterKernel = add("FilterKernelV6");
    x.referenceMode = add("ReferenceModeV10");
    x.filterOutputGain = add("FilterOutputGainV3");
    x.vectorMix = add("VectorMixV88");
    x.overdriveStages = add("OverdriveStagesV160");
    x.belowExpansion = add("BelowExpansionV161");
    x.utilityWidthScale = add("UtilityWidthScaleV162");
    x.movingSpace = add("MovingSpaceV186");
    x.filterMode = add("FilterModeV2");
    x.filterSlope = add("FilterSlopeV2");
    x.filterFrequency = add("FilterFrequencyV2");
    x.filterResonance = add("FilterResonanceV2");
    x.filterDrive = add("FilterDriveV2");
    x.shaperDrive = add("ShaperDriveV2");
    x.utilityGain = add("UtilityGainV2");
    x.utilityWidth = add("UtilityWidthV2");

    // The expanded types: only the controls and details a type declares.
    for (int b = 0; b < fxBankCount; ++b)
    {
        // Bank indices are dense but types are not: bank 17 gives type 31 and bank 18 gives 33, so
        // 32 is stepped over.
        const int type = bankType(b);
        auto& bank = x.banks[(size_t) b];
        const char* typePrefix = expandedFxSpec(type).id;
        // The limited counts are stored because fillBank loops over these same values, which keeps
        // it to indices that were bound here. The caps of 16 and 24 also bound the writes into the
        // two index arrays.
        bank.controlCount = (std::int16_t) juce::jlimit(0, 16, expandedFxSpec(type).controlCount);
        bank.detailCount = (std::int16_t) juce::jlimit(0, 24, expandedFxDetailSpec(type).controlCount);
        // The type's own id string sits between the slot number and the field name, so the
        // controls of different types in one slot get different IDs.
        bank.mode = add(typePrefix, "Mode");
        for (int k = 0; k < bank.controlCount; ++k)
            bank.controls[(size_t) k] = add(typePrefix, "P", k + 1);
        for (int k = 0; k < bank.detailCount; ++k)
            bank.details[(size_t) k] = add(typePrefix, "D", k + 1);
        // The tone filter type gets no sync or division index. fillBank takes a negative index as
        // "has no sync", so these two fields rely on starting out negative.
        if (type != toneFilterType)
        {
            bank.sync = add(typePrefix, "Sync");
            bank.division = add(typePrefix, "Division");
        }
    }
}

// One slot's ID from its pieces, as bindSlot names them.
template <class... Pieces>
juce::String slotId(int slot, const Pieces&... pieces)
{
    // Slot 0 with the piece "Mix" gives "fxSlot1Mix". The fold appends the pieces from left to
    // right, numbers as decimal text. Building strings allocates, so this belongs to binding and
    // not to fill.
    juce::String id("fxSlot");
    id << (slot + 1);
    ((id << pieces), ...);
    return id;
}
} // namespace

// Maps the stored code to a type number by rounding it and subtracting one, with 0 for every code
// outside 12 to 57.
int fxSlotTypeFromCode(float code) noexcept
{
    // Rounding to the nearest whole number absorbs small float errors from the host: 14.9998
    // counts as 15 and gives type 14, where truncation would give 13. Code 12 gives 11, code 57
    // gives 56, and 11 or 58 gives 0.
    const int t = nearest(code);
    return (t < 12 || t > 57) ? 0 : t - 1;
}

// bindEach is passed as the work for a first lookup. Since its result also serves later instances,
// it must bind the same IDs in the same order for each object and not depend on that object's
// state.
void FxPerformanceSnapshot::bind(RawParameterCache& cache)
{
    // Every instance binds the same IDs: the first one of the process looks them up.
    SharedFamilyBinding<FxPerformanceSnapshot>::bind(*this, cache,
                                    [](FxPerformanceSnapshot& f, RawParameterCache& c) { f.bindEach(c); });
}

// Adds the performance, fixed chain and finish IDs directly, then the slots in two passes. Only
// indices are stored; no parameter value is read here.
void FxPerformanceSnapshot::bindEach(RawParameterCache& cache)
{
    auto& pf = performance;
    pf.arpEnabled = cache.add("arpEnabled");
    pf.arpMode = cache.add("arpMode");
    pf.arpRate = cache.add("arpRate");
    pf.arpOctaves = cache.add("arpOctaves");
    pf.arpGate = cache.add("arpGate");
    pf.arpHoldSingle = cache.add("arpHoldSingleV14");
    pf.arpSwing = cache.add("arpSwing");
    pf.chordEnabled = cache.add("chordEnabled");
    pf.chordTranspose = cache.add("chordTranspose");
    // The IDs run from "chordInterval1" to "chordInterval4".
    for (int i = 0; i < 4; ++i)
        pf.chordIntervals[(size_t) i] = cache.add("chordInterval" + juce::String(i + 1));
    pf.seqEnabled = cache.add("seqEnabled");
    pf.seqRate = cache.add("seqRate");
    pf.seqLength = cache.add("seqLength");
    // This order fixes the meaning of the six indices of a step, which fillPerformance reads by
    // number. Step 0 with field 2 is "seq1Gate", read back as ix[2].
    static constexpr const char* stepFields[] = { "Pitch", "Velocity", "Gate", "Probability", "Ratchet", "Mod" };
    for (int s = 0; s < StepSequencerParameters::maxSteps; ++s)
        for (int f = 0; f < 6; ++f)
            pf.steps[(size_t) s][(size_t) f] = cache.add("seq" + juce::String(s + 1) + stepFields[f]);

    // The fixed chain's IDs have no slot number: "fxChorusRateHz" here, against
    // "fxSlot1ChorusRateHz" for the first slot.
    auto& lg = legacy;
    lg.distEnabled = cache.add("fxDistEnabled");
    lg.distMode = cache.add("fxDistMode");
    lg.distDriveDb = cache.add("fxDistDriveDb");
    lg.distMix = cache.add("fxDistMix");
    lg.distOutputDb = cache.add("fxDistOutputDb");
    lg.chorusEnabled = cache.add("fxChorusEnabled");
    lg.chorusRateHz = cache.add("fxChorusRateHz");
    lg.chorusDepthMs = cache.add("fxChorusDepthMs");
    lg.chorusDelayMs = cache.add("fxChorusDelayMs");
    lg.chorusFeedback = cache.add("fxChorusFeedback");
    lg.chorusMix = cache.add("fxChorusMix");
    lg.phaserEnabled = cache.add("fxPhaserEnabled");
    lg.phaserRateHz = cache.add("fxPhaserRateHz");
    lg.phaserDepth = cache.add("fxPhaserDepth");
    lg.phaserFeedback = cache.add("fxPhaserFeedback");
    lg.phaserMix = cache.add("fxPhaserMix");
    lg.delayEnabled = cache.add("fxDelayEnabled");
    lg.delayLeftMs = cache.add("fxDelayTimeLeftMs");
    lg.delayRightMs = cache.add("fxDelayTimeRightMs");
    lg.delayFeedback = cache.add("fxDelayFeedback");
    lg.delayCross = cache.add("fxDelayCrossFeedback");
    lg.delayLowpassHz = cache.add("fxDelayLowpassHz");
    lg.delayMix = cache.add("fxDelayMix");
    lg.reverbEnabled = cache.add("fxReverbEnabled");
    lg.reverbSize = cache.add("fxReverbSize");
    lg.reverbDamping = cache.add("fxReverbDamping");
    lg.reverbWidth = cache.add("fxReverbWidth");
    lg.reverbPreDelayMs = cache.add("fxReverbPreDelayMs");
    lg.reverbMix = cache.add("fxReverbMix");
    lg.rackParallelMix = cache.add("fxRackParallelMix");
    lg.levelMatch = cache.add("fxLevelMatch");
    lg.sendDb = cache.add("fxSendDb");
    lg.returnDb = cache.add("fxReturnDb");
    lg.dryDb = cache.add("fxDryDb");

    // The finish stage exists once, after no particular slot, so its IDs carry neither a slot nor
    // an fx prefix.
    finish.enabled = cache.add("finishEnabled");
    finish.body = cache.add("finishBody");
    finish.air = cache.add("finishAir");
    finish.density = cache.add("finishDensity");
    finish.width = cache.add("finishWidth");
    finish.monoBass = cache.add("finishMonoBass");
    finish.gainMatch = cache.add("finishGainMatch");
    finish.mix = cache.add("finishMix");
    finish.trim = cache.add("finishTrim");

    // The slots' IDs in binding order, composed for this binding only: a
    // further instance replays the kept binding without them, and kept for
    // the process they would copy 15,000 parameter IDs.
    std::vector<juce::String> slotIds;
    // The first pass only records names. The lambda returns -1 for each of them, and those values
    // land in a scratch object that is thrown away.
    for (int n = 0; n < slotCount; ++n)
    {
        SlotIndices scratch;
        bindSlot(scratch, [&](const auto&... pieces) {
            slotIds.push_back(slotId(n, pieces...));
            return -1;
        });
    }
    // The second pass ignores the pieces and takes the IDs by position. The counter is shared by
    // all slots, so they must be visited in the same order, from 0 upwards, as in the first pass.
    size_t next = 0;
    for (auto& x : slots)
        bindSlot(x, [&](const auto&...) { return cache.add(slotIds[next++]); });
    // Debug check that both passes made equally many add calls. A mismatch would mean that indices
    // had moved onto the wrong fields.
    jassert(next == slotIds.size());
}

// Overwrites the performance, effect and finish parts of p for one block from the current cache
// values. The two slot passes write different fields, so neither undoes the work of the other.
void FxPerformanceSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    fillPerformance(in, p.performance);
    fillLegacy(in, p.fx);
    for (int n = 0; n < slotCount; ++n)
        fillSlot(in, n, p.fx.slots[(size_t) n]);

    // The rack model's order and branches (relaxed words; the engine repairs
    // an order caught half way through an edit into a permutation).
    for (int n = 0; n < slotCount; ++n)
    {
        // Without a branch table each slot falls to branch 0. The clamp keeps the value in 0 to 2
        // even if the stored word is out of range.
        const int branch = in.fxRack.branches != nullptr ? (*in.fxRack.branches)[(size_t) n].load(std::memory_order_relaxed) : 0;
        p.fx.branch[(size_t) n] = clampInt(branch, 0, 2);
        // Without an order table the position maps to itself, so slots run 0, 1, 2 and so on. The
        // clamp guarantees a valid slot index but not that each slot appears once.
        const int slot = in.fxRack.order != nullptr ? (*in.fxRack.order)[(size_t) n].load(std::memory_order_relaxed) : n;
        p.fx.order[(size_t) n] = clampInt(slot, 0, slotCount - 1);
    }

    fillFinish(in, p.finish);
    for (int n = 0; n < slotCount; ++n)
        fillSlotLater(in, n, p.fx);
}

void FxPerformanceSnapshot::fillPerformance(const SnapshotInputs& in, PerformanceParameters& perf) const noexcept
{
    const auto& c = in.cache;
    const auto& x = performance;
    // The tempo comes from the block's inputs and is narrowed to float for this record.
    perf.tempo = static_cast<float>(in.tempoBpm);
    perf.arpEnabled = word(flag(c.read(x.arpEnabled)));
    perf.arpHoldSingle = word(flag(c.read(x.arpHoldSingle)));
    // The lower bound differs by meaning: mode and rate are choices counted from 0, while octaves
    // are an amount and start at 1.
    perf.arpMode = truncClamp(c.read(x.arpMode), 0, 4);
    perf.arpRate = truncClamp(c.read(x.arpRate), 0, 5);
    perf.arpOctaves = truncClamp(c.read(x.arpOctaves), 1, 4);
    // The floor of 0.05 keeps the gate from reaching zero length; the sequencer's step gate has
    // the same floor.
    perf.arpGate = pct(c.read(x.arpGate), 0.05f, 1.0f);
    perf.arpSwing = pct(c.read(x.arpSwing), 0.0f, 0.75f);
    perf.chordEnabled = word(flag(c.read(x.chordEnabled)));
    perf.chordTranspose = truncClamp(c.read(x.chordTranspose), -24, 24);
    for (size_t i = 0; i < 4; ++i)
        perf.chordIntervals[i] = truncClamp(c.read(x.chordIntervals[i]), -24, 24);

    auto& seq = perf.sequencer;
    seq.seqEnabled = word(flag(c.read(x.seqEnabled)));
    seq.seqRate = truncClamp(c.read(x.seqRate), 0, 5);
    // The length is at least 1, so the sequencer is never handed an empty pattern, and at most the
    // number of steps that were bound.
    seq.seqLength = truncClamp(c.read(x.seqLength), 1, StepSequencerParameters::maxSteps);
    for (size_t s = 0; s < seq.steps.size(); ++s) // every step, whatever the length
    {
        const auto& ix = x.steps[s];
        auto& step = seq.steps[s];
        // ix[0] to ix[5] follow stepFields in bindEach: pitch, velocity, gate, probability,
        // ratchet, mod. Changing the order in one place only would, for instance, feed velocities
        // into the pitch.
        step.pitch = truncClamp(c.read(ix[0]), -24, 24);
        step.velocity = pct(c.read(ix[1]), 0.0f, 1.0f);
        step.gate = pct(c.read(ix[2]), 0.05f, 1.0f);
        step.probability = pct(c.read(ix[3]), 0.0f, 1.0f);
        // A ratchet of 1 is the smallest value; 0 is raised to it.
        step.ratchet = truncClamp(c.read(ix[4]), 1, 4);
        step.mod = pct(c.read(ix[5]), 0.0f, 1.0f);
    }
}

void FxPerformanceSnapshot::fillLegacy(const SnapshotInputs& in, FxParameters& fx) const noexcept
{
    // Each effect takes its own enabled switch and mix from parameters, around the reader it
    // shares with the slots.
    const auto& c = in.cache;
    const auto& x = legacy;

    fx.distortion.enabled = flag(c.read(x.distEnabled));
    readDistortion(c, x, fx.distortion);
    fx.distortion.mix = pct(c.read(x.distMix), 0.0f, 1.0f);

    fx.chorus.enabled = flag(c.read(x.chorusEnabled));
    readChorus(c, x, fx.chorus);
    fx.chorus.mix = pct(c.read(x.chorusMix), 0.0f, 1.0f);

    fx.phaser.enabled = flag(c.read(x.phaserEnabled));
    readPhaser(c, x, fx.phaser);
    fx.phaser.mix = pct(c.read(x.phaserMix), 0.0f, 1.0f);

    fx.delay.enabled = flag(c.read(x.delayEnabled));
    readDelay(in, x, fx.delay);
    fx.delay.mix = pct(c.read(x.delayMix), 0.0f, 1.0f);

    fx.reverb.enabled = flag(c.read(x.reverbEnabled));
    readReverb(in, x, fx.reverb);
    fx.reverb.mix = pct(c.read(x.reverbMix), 0.0f, 1.0f);

    // The three levels stay in decibels and are not limited here.
    fx.sendDb = c.read(x.sendDb);
    fx.returnDb = c.read(x.returnDb);
    fx.dryDb = c.read(x.dryDb);
    fx.levelMatch = flag(c.read(x.levelMatch));
    // The routing mode comes from the rack model like the order and branches, so it has no cache
    // index.
    fx.routingMode = clampInt(in.fxRack.routingMode, 0, 2);
    fx.parallelMix = pct(c.read(x.rackParallelMix), 0.0f, 1.0f);
}

void FxPerformanceSnapshot::fillSlot(const SnapshotInputs& in, int slot, FxSlotParameters& s) const noexcept
{
    // Every classic record is filled whatever the slot's type, so a type change finds its record
    // already current. Only the expanded bank depends on the type.
    const auto& c = in.cache;
    const auto& x = slots[(size_t) slot];

    const int type = fxSlotTypeFromCode(c.read(x.typeCode));
    s.type = type;
    // A convolution slot's published response joins the record after the
    // fill (Tembra3FxImpulses::handOver); the pointer stays empty here.

    s.enabled = flag(c.read(x.enabled));
    // Input and output have different ceilings: +24 dB before the effect, +12 dB after it.
    s.inputDb = clampFloat(c.read(x.inputDb), -24.0f, 24.0f);
    s.outputDb = clampFloat(c.read(x.outputDb), -24.0f, 12.0f);
    s.mix = pct(c.read(x.mix), 0.0f, 1.0f);

    // The amounts of this record and the next two are scaled but not clamped, unlike the classic
    // records, which go through pct.
    auto& v = s.vortrix;
    v.enabled = true;
    v.twist = percentDivided(c.read(x.vortrixTwist));
    v.bodyHz = c.read(x.vortrixBodyHz);
    v.bite = percentDivided(c.read(x.vortrixBite));
    v.coupling = percentDivided(c.read(x.vortrixCoupling));
    v.keepLow = flag(c.read(x.vortrixKeepLow));
    v.character = trunc(c.read(x.vortrixCharacter));
    v.quality = flag(c.read(x.vortrixQuality));
    auto& fe = s.ferrix;
    fe.metal = percentDivided(c.read(x.ferrixMetal));
    fe.toneHz = c.read(x.ferrixToneHz);
    fe.attack = percentDivided(c.read(x.ferrixAttack));
    fe.raw = percentDivided(c.read(x.ferrixRaw));
    fe.keepLow = flag(c.read(x.ferrixKeepLow));
    fe.quality = flag(c.read(x.ferrixQuality));
    auto& g = s.glowmelt;
    g.heat = percentDivided(c.read(x.glowmeltHeat));
    g.body = percentDivided(c.read(x.glowmeltBody));
    g.pressure = percentDivided(c.read(x.glowmeltPressure));
    g.toneHz = c.read(x.glowmeltToneHz);
    g.keepLow = flag(c.read(x.glowmeltKeepLow));
    g.mode = flag(c.read(x.glowmeltMode));

    // Classic records: always on at full mix; the slot's own mix blends.
    s.distortion.enabled = true;
    s.distortion.mix = 1.0f;
    readDistortion(c, x, s.distortion);

    s.chorus.enabled = true;
    s.chorus.mix = 1.0f;
    readChorus(c, x, s.chorus);

    s.phaser.enabled = true;
    s.phaser.mix = 1.0f;
    readPhaser(c, x, s.phaser);

    // Dimension, flanger, equaliser, compressor and limiter are not in the fixed chain, so they
    // are read in place instead of through a shared reader.
    s.dimension.enabled = true;
    s.dimension.mix = 1.0f;
    s.dimension.rateHz = c.read(x.dimensionRateHz);
    s.dimension.depthMs = c.read(x.dimensionDepthMs);
    s.dimension.delayMs = c.read(x.dimensionDelayMs);
    s.dimension.width = pct(c.read(x.dimensionWidth), 0.0f, 1.0f);

    s.flanger.enabled = true;
    s.flanger.mix = 1.0f;
    s.flanger.rateHz = c.read(x.flangerRateHz);
    s.flanger.depthMs = c.read(x.flangerDepthMs);
    s.flanger.delayMs = c.read(x.flangerDelayMs);
    s.flanger.feedback = pct(c.read(x.flangerFeedback), -0.95f, 0.95f);
    // Degrees become a fraction of half a turn: 90 gives 0.5 and 180 gives 1. Anything above 180
    // stays at 1.
    s.flanger.stereoPhase = clampFloat(c.read(x.flangerStereoPhase) / 180.0f, 0.0f, 1.0f);

    s.eq.enabled = true;
    s.eq.lowHz = c.read(x.eqLowHz);
    s.eq.lowDb = c.read(x.eqLowDb);
    s.eq.midHz = c.read(x.eqMidHz);
    s.eq.midDb = c.read(x.eqMidDb);
    s.eq.midQ = c.read(x.eqMidQ);
    s.eq.highHz = c.read(x.eqHighHz);
    s.eq.highDb = c.read(x.eqHighDb);

    s.compressor.enabled = true;
    s.compressor.thresholdDb = c.read(x.compThresholdDb);
    s.compressor.ratio = c.read(x.compRatio);
    s.compressor.attackMs = c.read(x.compAttackMs);
    s.compressor.releaseMs = c.read(x.compReleaseMs);
    s.compressor.kneeDb = c.read(x.compKneeDb);
    s.compressor.makeupDb = c.read(x.compMakeupDb);

    s.limiter.enabled = true;
    s.limiter.thresholdDb = c.read(x.limThresholdDb);
    s.limiter.ceilingDb = c.read(x.limCeilingDb);
    s.limiter.releaseMs = c.read(x.limReleaseMs);
    s.limiter.knee = c.read(x.limKneeDb);

    auto& d = s.delay;
    d.enabled = true;
    d.mix = 1.0f;
    readDelay(in, x, d);
    // Reduces the choice to two states: 0.9 truncates to 0 and stays 0, while 1 and any higher
    // choice give 1.
    d.routing = trunc(c.read(x.delayRouting)) > 0 ? 1 : 0;
    // This switch selects the note divisions set just below. The delay's separate tempoSync field
    // is set in fillSlotLater from the reference mode.
    d.divisionSync = flag(c.read(x.delayTempoSync));
    // The parameter holds a position in a list of divisions; the record wants the length in
    // quarter notes.
    d.syncDivisionLeft = delaySyncQuarterNotes(c.read(x.delaySyncLeft));
    d.syncDivisionRight = delaySyncQuarterNotes(c.read(x.delaySyncRight));

    auto& r = s.reverb;
    r.enabled = true;
    r.mix = 1.0f;
    readReverb(in, x, r);
    r.inputMode = trunc(c.read(x.reverbInputMode)) > 0 ? 1 : 0;
    r.preDelaySync = flag(c.read(x.reverbPreDelaySync));
    r.preDelayDivision = reverbPreDelayQuarterNotesForIndex(c.read(x.reverbPreDelayDivision));

    // One quality switch per slot serves both the distortion record and the expanded bank. The
    // vortrix and ferrix records have quality switches of their own.
    const bool quality = flag(c.read(x.quality));
    // A negative bank index means the type has no expanded record. Skipping it here is what lets
    // fillBank use the index without checking it.
    if (fxBankIndex(type) >= 0)
        fillBank(in, x, type, quality, s.bank(type));

    s.distortion.quality = quality;
    s.mixLaw = truncClamp(c.read(x.mixLawV46), 0, 3);

    // A hold pedal acts in this block, before the message thread has written
    // the hold switch's parameter.
    const int w = in.fxRack.holdWords != nullptr ? (*in.fxRack.holdWords)[(size_t) slot].load(std::memory_order_acquire) : 0;
    // The word packs type and switch state as type * 2 + state. With type 14, a word of 29 gives
    // 29 / 2 = 14 and 29 % 2 = 1, so control 6 becomes 1; 28 sets it to 0. A word of 0 means no
    // pedal event, and one packed for another type is ignored. This has to follow fillBank, which
    // would overwrite the control with the parameter's older value.
    if (w > 0 && w / 2 == type)
        if (const int k = holdControl(type); k >= 0)
            s.bank(type).controls[(size_t) k] = static_cast<float>(w % 2);
}

// Fills the one bank that matches the slot's type: mode first, then the type's extras, then its
// declared controls and details. The type must have a bank, which fillSlot checks before calling.
void FxPerformanceSnapshot::fillBank(const SnapshotInputs& in, const SlotIndices& x, int type, bool quality,
                                     ExpandedFxParameters& b) const noexcept
{
    const auto& c = in.cache;
    const auto& ix = x.banks[(size_t) fxBankIndex(type)];

    // Read ahead of the switch because the spectrum set case branches on it.
    b.mode = trunc(c.read(ix.mode));

    // The type's own extras; every other type's stay at their neutral defaults.
    switch (type)
    {
        case spaceType:
            b.tankCircuit = flag(c.read(x.tankCircuit));
            b.shimmerWidthLaw = flag(c.read(x.shimmerWidthLaw));
            // The width law counts only together with the tank circuit, so b.tankCircuit has to be
            // set first.
            b.tankWidthLaw = b.tankCircuit && flag(c.read(x.tankWidthLaw));
            for (size_t i = 0; i < b.tank.size(); ++i)
                b.tank[i] = c.read(x.tank[i]);
            b.shimmerGate = flag(c.read(x.shimmerGate));
            b.shimmerTails = flag(c.read(x.shimmerTails));
            b.shimmerCascade = flag(c.read(x.shimmerCascade));
            break;
        case echoType: b.echoVariant = trunc(c.read(x.echoVariant)); break;
        case stereoType:
            b.mixerCircuit = flag(c.read(x.mixerCircuit));
            b.mixerLevel = percentTimes(c.read(x.mixerLevel));
            break;
        case fuzzType:
            // Fold and circuit are whole-number choices, compensation is a switch, and the amount
            // is passed on in the parameter's own unit.
            b.mathFold = trunc(c.read(x.mathFold));
            b.driveCircuit = trunc(c.read(x.driveCircuit));
            b.driveCompensate = flag(c.read(x.driveCompensate));
            b.driveAmount = c.read(x.driveAmount);
            break;
        case combType: b.zadedFlanger = trunc(c.read(x.zadedFlanger)); break;
        // The contour values are copied even while the switch is off, so the record holds current
        // settings whenever it is turned on.
        case paramEqType:
            b.contourEq = flag(c.read(x.contourEq));
            b.contourEqFrequency = c.read(x.contourEqFrequency);
            b.contourEqGain = c.read(x.contourEqGain);
            b.contourEqQ = c.read(x.contourEqQ);
            b.contourEqScale = percentTimes(c.read(x.contourEqScale));
            break;
        case dynamicsType:
            b.bandsCircuit = flag(c.read(x.bandsCircuit));
            // Depends on bandsCircuit from the line before: with the circuit off, the topology
            // reads as off whatever its parameter says.
            b.bandsTopology = b.bandsCircuit && flag(c.read(x.bandsTopology));
            for (size_t i = 0; i < b.bands.size(); ++i)
                b.bands[i] = c.read(x.bands[i]);
            break;
        case compType:
            b.peakCircuit = flag(c.read(x.peakCircuit));
            for (size_t i = 0; i < b.peak.size(); ++i)
                b.peak[i] = c.read(x.peak[i]);
            break;
        case spectrumSetType:
            // Modes 2 and 3 reuse a switch that the space and dynamics types also read, but
            // without asking for the tank or bands circuit. In any other mode neither field is
            // written here.
            if (b.mode == 2)
                b.tankWidthLaw = flag(c.read(x.tankWidthLaw));
            else if (b.mode == 3)
                b.bandsTopology = flag(c.read(x.bandsTopology));
            break;
        default: break;
    }

    // Stops at the count kept by bindSlot. Entries past it have no bound index and are not
    // written.
    for (int k = 0; k < ix.controlCount; ++k)
        b.controls[(size_t) k] = c.read(ix.controls[(size_t) k]);
    for (int k = 0; k < ix.detailCount; ++k)
        b.details[(size_t) k] = c.read(ix.details[(size_t) k]);

    // Types without tempo sync read as off with the default division.
    b.sync = ix.sync >= 0 && flag(c.read(ix.sync));
    // The index test comes first in both lines, so the cache is never read at a negative index.
    b.division = ix.division >= 0 ? trunc(c.read(ix.division)) : 6;
    b.tempoBpm = in.tempoBpm;
    b.quality = quality;
}

// Second pass over a slot, run for every type. It also writes into the dynamics, ensemble and
// motion banks of slots that currently hold something else.
void FxPerformanceSnapshot::fillSlotLater(const SnapshotInputs& in, int slot, FxParameters& fx) const noexcept
{
    const auto& c = in.cache;
    const auto& x = slots[(size_t) slot];
    auto& s = fx.slots[(size_t) slot];
    auto& dynamics = s.bank(dynamicsType);

    // Several record fields are named differently from their parameters: graphBand takes
    // GraphStage, insertMode takes ProcessorV2 and level takes OutputPositionV2. Follow the index,
    // not the name, when tracing a value.
    fx.graphBus[(size_t) slot] = truncClamp(c.read(x.graphBus), 0, 2);
    fx.graphBand[(size_t) slot] = truncClamp(c.read(x.graphStage), 0, 3);
    s.insertMode = truncClamp(c.read(x.processor), 0, 8);
    s.level = clampFloat(percentTimes(c.read(x.outputPosition)), 0.0f, 1.0f);
    // The band gains arrive in decibels and are stored as linear weights.
    for (size_t i = 0; i < 3; ++i)
        dynamics.bandWeights[i] = dbToGainFloor24(c.read(x.bandGain[i]));
    dynamics.referenceMultiband = flag(c.read(x.referenceMultiband));
    s.shape = truncClamp(c.read(x.shaperType), 0, 16);
    dynamics.multibandSilentStart = flag(c.read(x.multibandGate));
    // Curve values are limited to -60 to 48, and band and point order match the binding loop in
    // bindSlot.
    for (size_t b = 0; b < 3; ++b)
        for (size_t q = 0; q < 8; ++q)
            dynamics.multibandCurves[b][q] = clampFloat(c.read(x.multibandCurve[b][q]), -60.0f, 48.0f);
    s.eqPlacement = truncClamp(c.read(x.shaperFilter), 0, 2);
    s.eqBand1Type = truncClamp(c.read(x.eqType1), 0, 2);
    s.eqBand2Type = truncClamp(c.read(x.eqType2), 0, 2);

    // Filter model, then its overrides in order: low 6 dB, kernel, reference.
    s.filterModel = truncClamp(c.read(x.filterModel), 0, 11);
    // 13 lies outside the 0 to 11 that the model parameter can reach, so this switch replaces the
    // chosen model completely.
    if (flag(c.read(x.filterLow6)))
        s.filterModel = 13;
    s.sineSquaredLaw = flag(c.read(x.mixLawV3));
    s.phaseStages = truncClamp(c.read(x.diffuserStages), 0, 128);
    s.levelLaw = flag(c.read(x.absoluteOutput));
    s.forceLevelLaw = flag(c.read(x.vectorOutput));
    s.gainOnWholeMix = flag(c.read(x.outputPostMix));
    s.outputDcBlock = flag(c.read(x.singleCompPath));

    auto& ensemble = s.bank(ensembleType);
    ensemble.stackUnison = flag(c.read(x.stackUnison));
    for (size_t i = 0; i < ensemble.stackUnisonControls.size(); ++i)
        ensemble.stackUnisonControls[i] = c.read(x.stackUnisonValues[i]);

    // Kernels 1 to 4 select models 14 to 17, and anything higher also gives 17: k = 7 becomes 13 +
    // 4. At 0 the model chosen above stands. Coming after the low 6 dB switch, a kernel wins over
    // it.
    if (const int k = trunc(c.read(x.filterKernel)); k > 0)
        s.filterModel = 13 + (k < 4 ? k : 4);
    // One parameter drives three exclusive options: 1 forces filter model 19 over all earlier
    // choices, 2 turns on the motion bank's continuous shift, and 3 turns on the delay's tempo
    // sync.
    const int reference = trunc(c.read(x.referenceMode));
    if (reference == 1)
        s.filterModel = 19;
    // Both flags are assigned in every block, not just set, so they clear again as soon as the
    // reference mode changes.
    s.bank(motionType).continuousShift = reference == 2;
    s.delay.tempoSync = reference == 3;

    s.filterOutputScale = dbToGain(c.read(x.filterOutputGain));
    // Everything shifts down by one: 1 becomes 0 and 5 becomes 4, while an input of -1 ends up as
    // -2. Clamping before the subtraction keeps the result in range for any input.
    s.mixLawOverride = truncClamp(c.read(x.vectorMix), -1, 1 << 20) - 1; // a choice of 0 is automatic (-1)

    // These two counts are rounded where the choices above are truncated, so 2.6 stages count as 3
    // and not 2.
    const int overdriveStages = nearestClamp(c.read(x.overdriveStages), 1, 8);
    const int belowExpansion = nearestClamp(c.read(x.belowExpansion), 0, 7);
    const float utilityWidthScale = c.read(x.utilityWidthScale);
    const bool movingSpace = flag(c.read(x.movingSpace));
    // The four values belong to the slot, not to a type, so every bank gets the same copy and the
    // active one has them whatever the type. They are read once, before the loop.
    for (auto& bank : s.banks)
    {
        bank.overdriveStages = overdriveStages;
        bank.belowExpansion = belowExpansion;
        bank.utilityWidthScale = utilityWidthScale;
        bank.movingSpace = movingSpace;
    }

    s.filterMode = truncClamp(c.read(x.filterMode), 0, 8);
    s.filterSlope24 = flag(c.read(x.filterSlope));
    // The slot filter's settings are clamped here, with the cutoff held between 10 Hz and 22 kHz.
    s.cutoffHz = clampFloat(c.read(x.filterFrequency), 10.0f, 22000.0f);
    s.resonance = clampFloat(percentTimes(c.read(x.filterResonance)), 0.0f, 1.0f);
    s.driveDb = clampFloat(c.read(x.filterDrive), 0.0f, 36.0f);
    s.amount = clampFloat(percentTimes(c.read(x.shaperDrive)), 0.0f, 1.0f);
    s.widthGainDb = clampFloat(c.read(x.utilityGain), -60.0f, 24.0f);
    // Width may go up to 2, double the ceiling of the resonance and shaper amounts above, so it
    // can widen as well as narrow.
    s.width = clampFloat(percentTimes(c.read(x.utilityWidth)), 0.0f, 2.0f);
}

void FxPerformanceSnapshot::fillFinish(const SnapshotInputs& in, OutputFinishParameters& f) const noexcept
{
    // The finish values are scaled where they are percentages but not clamped. Body, air, the mono
    // bass frequency and trim pass through in their own units.
    const auto& c = in.cache;
    f.enabled = flag(c.read(finish.enabled));
    f.body = c.read(finish.body);
    f.air = c.read(finish.air);
    f.density = percentTimes(c.read(finish.density));
    f.width = percentTimes(c.read(finish.width));
    f.monoBassHz = c.read(finish.monoBass);
    // Stored as a 0 or 1 word, unlike the enabled switch of the same record, which takes the flag
    // directly.
    f.gainMatch = word(flag(c.read(finish.gainMatch)));
    f.mix = percentTimes(c.read(finish.mix));
    f.trim = c.read(finish.trim);
}
} // namespace tembra::snapshot
