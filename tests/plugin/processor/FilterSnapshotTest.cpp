// The filter family of the parameter snapshot: filters 1 and 2 with their
// model and mode resolution, the filters 3 + 4 pair through its bindings and
// the gate that skips it, the source routes, and filters 3 and 4's own
// cutoff, resonance and response.
#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "engine/records/SynthParameters.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

using tembra::FilterMode;
using tembra::FilterModel;
using tembra::FilterPairParameters;
using tembra::SynthVoiceParameters;

namespace
{
// The value is in the parameter's own units (Hz, dB, percent, choice index), not the 0..1 a host
// sends. The fixture uses the same type to remember old values.
struct Setting
{
    std::string id;
    float value;
};

// One filter's half of a pair. slopeGiven tells whether the filter's own settings decided the
// slope; in the cases below where it is false, slope24 stays false even with the slope switch on.
struct Slot
{
    FilterModel model;
    FilterMode mode;
    bool slope24;
    bool slopeGiven;
};

// slot 0 is the first filter of the pair (1 or 3) and slot 1 the second (2 or 4). The settings go
// on top of a base list, so a case holds only what sets it apart.
struct ResolveCase
{
    const char* name;
    int slot;
    std::vector<Setting> settings;
    Slot expected;
};

// Every filter's model choices at 0, so the Init sound does not leak into a case.
std::vector<Setting> zeroed(std::initializer_list<const char*> filters, std::initializer_list<const char*> suffixes)
{
    std::vector<Setting> settings;
    // f is a std::string because two character pointers cannot be added. The result is each filter
    // with each suffix: two filters and eleven suffixes give 22 settings.
    for (const std::string f : filters)
        for (const char* suffix : suffixes)
            settings.push_back({ f + suffix, 0.0f });
    return settings;
}

// apply and applyRaw log each old value in saved, write the new one, run a block so that the
// processor refills its snapshot, and hand back the voice record. restore plays the log backwards
// but runs no block, so the record itself changes only at the next one. Settings pile up over
// several apply calls until restore is called.
struct FilterSnapshotFill : PreparedProcessorFixture<128>
{
    // Runs before the base class is destroyed, so the processor can still take the old values
    // back, also when a test ends early.
    ~FilterSnapshotFill() override { restore(); }

    std::atomic<float>* cell(const std::string& id)
    {
        // JUCE returns null for an id the parameter tree does not hold; the expectation puts that
        // id in the log.
        auto* c = processor.getParameterState().getRawParameterValue(id);
        EXPECT_NE(c, nullptr) << id;
        return c;
    }

    // Sets plain values (remembering the old ones) and returns the next block's record.
    const SynthVoiceParameters& apply(const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
        {
            // The old value is read before the write and once per entry. An id listed twice is
            // therefore logged twice, the second time with the value its first entry gave it.
            saved.push_back({ s.id, cell(s.id)->load() });
            processor.setParameterActualValueOnMessageThread(s.id, s.value);
        }
        // The record follows the parameters only when a block runs. What is returned refers to the
        // processor's record and is no copy, so check it before the next apply.
        block();
        return processor.getSnapshot().voicePart();
    }

    // Writes a value the host range would not allow straight into the cell.
    const SynthVoiceParameters& applyRaw(const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
        {
            saved.push_back({ s.id, cell(s.id)->load() });
            // Storing into the atomic goes past the parameter's range and its change notification,
            // which is why the rebuild has to be asked for below.
            cell(s.id)->store(s.value);
        }
        processor.prepareToPlay(48000.0, 128); // marks the record for a rebuild
        block();
        return processor.getSnapshot().voicePart();
    }

    void restore()
    {
        // Backwards, because an id may be logged more than once. If a base list sets a model to 0
        // and a case then sets it to 2, the log holds the original and then 0; writing 0 first and
        // the original last ends at the original, while forward order would leave 0.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            processor.setParameterActualValueOnMessageThread(it->id, it->value);
        // With the log kept, the next restore or the destructor would write these old values again
        // over whatever was set since.
        saved.clear();
    }

    // A reference to the live record; copy it to compare it with a later block.
    const SynthVoiceParameters& current() const { return processor.getSnapshot().voicePart(); }

    // Applies base then each case's settings and checks the resolved slot of the pair.
    void expectResolved(const std::vector<Setting>& base, std::span<const ResolveCase> cases,
                        FilterPairParameters SynthVoiceParameters::*pair);

    // Old values in the order they were replaced, oldest first, with repeated ids allowed; restore
    // depends on that order.
    std::vector<Setting> saved;
};

// Covers each field without listing them, so a newly added field is compared too. The comparison
// is stricter than ==: 0.0 and -0.0 count as different, and so do differing padding bytes.
bool sameBytes(const FilterPairParameters& a, const FilterPairParameters& b)
{
    return std::memcmp(&a, &b, sizeof(FilterPairParameters)) == 0;
}

// The pair keeps its first filter under plain names and its second under names ending in B; this
// is where a slot number becomes one or the other.
Slot slotOf(const FilterPairParameters& p, int slot)
{
    return slot == 0 ? Slot { p.model, p.mode, p.slope24, p.slopeGiven }
                     : Slot { p.modelB, p.modeB, p.slope24B, p.slopeGivenB };
}

void FilterSnapshotFill::expectResolved(const std::vector<Setting>& base, std::span<const ResolveCase> cases,
                                        FilterPairParameters SynthVoiceParameters::*pair)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case's settings go behind the base because apply writes in list order, so where both
        // name an id the case wins.
        auto settings = base;
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        // pair is a pointer to member, which lets the same loop check filterPair12 and
        // filterPair34.
        const auto got = slotOf(apply(settings).*pair, c.slot);
        EXPECT_EQ(got.model, c.expected.model);
        EXPECT_EQ(got.mode, c.expected.mode);
        EXPECT_EQ(got.slope24, c.expected.slope24);
        EXPECT_EQ(got.slopeGiven, c.expected.slopeGiven);
        // A failed EXPECT does not leave the loop, so this runs after each case and the next one
        // starts from the original values instead of its predecessor's.
        restore();
    }
}
} // namespace

TEST_F(FilterSnapshotFill, EveryFilterIdExists)
{
    // The cache collects the ids it could not find, so one failure lists all of them instead of
    // stopping at the first.
    EXPECT_TRUE(processor.getRawParameterCache().missingIds().isEmpty())
        << processor.getRawParameterCache().missingIds().joinIntoString(", ");
}

// Model and mode of filters 1 and 2: the legacy pair, families, "Voltage LP",
// circuits, the ladder circuit and the extra circuits, the later one deciding.
TEST_F(FilterSnapshotFill, Filters12ResolveModelModeAndSlope)
{
    // The mode and slope come from the first of circuit, voltage, family and legacy pair that is
    // set. Kernels and feedback drive then replace the model: ModelV4 2 resolves to contour,
    // low-pass, 24 dB, and KernelV6 3 on top turns only the model into phaseNegative. The low-high
    // kernel without a circuit keeps the legacy slope, false and not given. Feedback drive also
    // turns a response other than bypass into low-pass, as the band-pass and formant rows show.
    const ResolveCase cases[] = {
        { "legacy ladder HP stays HP, voice slope rule", 0,
          { { "filter1Model", 1 }, { "filterMode", 1 } }, { FilterModel::ladder, FilterMode::highPass, false, false } },
        { "legacy ladder with the ladder circuit runs LP", 0,
          { { "filter1Model", 1 }, { "filterMode", 1 }, { "filter1LadderCircuitV58", 1 } },
          { FilterModel::ladder, FilterMode::lowPass, false, false } },
        { "ladder circuit with Bypass response", 0,
          { { "filter1Model", 1 }, { "filter1LadderCircuitV58", 1 }, { "filter1ResponseV2", 9 } },
          { FilterModel::ladder, FilterMode::bypass, false, false } },
        { "legacy bypass mode", 1,
          { { "filter2Model", 0 }, { "filter2Mode", 3 } }, { FilterModel::clean, FilterMode::bypass, false, false } },
        { "family Ladder refuses HP", 0,
          { { "filter1ModelV2", 2 }, { "filter1ResponseV2", 2 }, { "filter1SlopeV2", 0 } },
          { FilterModel::ladder, FilterMode::lowPass, false, true } },
        { "family Ladder keeps Bypass", 0,
          { { "filter1ModelV2", 2 }, { "filter1ResponseV2", 9 } }, { FilterModel::ladder, FilterMode::bypass, true, true } },
        { "family Comb with Legacy response", 0,
          { { "filter1ModelV2", 5 }, { "filter1ResponseV2", 0 } },
          { FilterModel::comb, FilterMode::combPositive, true, true } },
        { "family Formant with LP runs vowel morph", 1,
          { { "filter2ModelV2", 4 }, { "filter2ResponseV2", 1 } },
          { FilterModel::formant, FilterMode::vowelMorph, true, true } },
        { "family Clean / Multi band boost", 1,
          { { "filter2ModelV2", 1 }, { "filter2ResponseV2", 5 } }, { FilterModel::clean, FilterMode::peak, true, true } },
        { "family State Variable notch", 1,
          { { "filter2ModelV2", 3 }, { "filter2ResponseV2", 4 } },
          { FilterModel::stateVariable, FilterMode::notch, true, true } },
        { "Formant with feedback drive", 1,
          { { "filter2ModelV2", 4 }, { "filter2ResponseV2", 6 }, { "filter2FeedbackDrive", 1 } },
          { FilterModel::feedbackDrive, FilterMode::lowPass, true, true } },
        { "Voltage LP is LP at 24 dB", 0,
          { { "filter1ModelV3", 1 }, { "filter1ResponseV2", 2 }, { "filter1SlopeV2", 0 } },
          { FilterModel::voltageLowPass, FilterMode::lowPass, true, true } },
        { "Voltage LP bypass", 0,
          { { "filter1ModelV3", 1 }, { "filter1ResponseV2", 9 } },
          { FilterModel::voltageLowPass, FilterMode::bypass, true, true } },
        { "Palisade is LP at 24 dB", 0,
          { { "filter1ModelV4", 1 }, { "filter1ResponseV2", 3 }, { "filter1SlopeV2", 0 } },
          { FilterModel::palisade, FilterMode::lowPass, true, true } },
        { "Cinder bypass", 0,
          { { "filter1ModelV4", 3 }, { "filter1ResponseV2", 9 } }, { FilterModel::cinder, FilterMode::bypass, true, true } },
        { "Compass Bright 12", 0,
          { { "filter1ModelV4", 4 }, { "filter1DuoRevision", 0 } }, { FilterModel::compass, FilterMode::lowPass, false, true } },
        { "Compass Round 24", 0,
          { { "filter1ModelV4", 4 }, { "filter1DuoRevision", 1 } }, { FilterModel::compass, FilterMode::lowPass, true, true } },
        { "Prism notch follows the slope switch", 1,
          { { "filter2ModelV4", 5 }, { "filter2ResponseV2", 4 }, { "filter2SlopeV2", 0 } },
          { FilterModel::prism, FilterMode::notch, false, true } },
        { "Prism band boost falls back to LP", 1,
          { { "filter2ModelV4", 5 }, { "filter2ResponseV2", 5 } }, { FilterModel::prism, FilterMode::lowPass, true, true } },
        { "OTA Classic HP at 12 dB", 1,
          { { "filter2ModelV4", 6 }, { "filter2ResponseV2", 2 } }, { FilterModel::ota12, FilterMode::highPass, false, true } },
        { "circuit wins over family and Voltage", 0,
          { { "filter1ModelV2", 5 }, { "filter1ModelV3", 1 }, { "filter1ModelV4", 2 } },
          { FilterModel::contour, FilterMode::lowPass, true, true } },
        { "low-high kernel", 0, { { "filter1ModelV5", 1 } }, { FilterModel::lowHighBalance, FilterMode::lowPass, false, false } },
        { "phase negative kernel over a circuit", 0,
          { { "filter1ModelV4", 2 }, { "filter1KernelV6", 3 } }, { FilterModel::phaseNegative, FilterMode::lowPass, true, true } },
        { "band/notch over the kernel", 0,
          { { "filter1KernelV6", 1 }, { "filter1BandNotchV8", 1 } }, { FilterModel::bandNotch, FilterMode::lowPass, false, false } },
        { "feedback drive turns BP into LP", 0,
          { { "filter1ModelV2", 1 }, { "filter1ResponseV2", 3 }, { "filter1FeedbackDrive", 1 }, { "filter1KernelV6", 2 } },
          { FilterModel::feedbackDrive, FilterMode::lowPass, true, true } },
        { "feedback drive keeps bypass", 0,
          { { "filter1ModelV2", 1 }, { "filter1ResponseV2", 9 }, { "filter1FeedbackDrive", 1 } },
          { FilterModel::feedbackDrive, FilterMode::bypass, true, true } },
    };
    // Start from the plain legacy model.
    auto base = zeroed({ "filter1", "filter2" }, { "ModelV2", "ModelV3", "ModelV4", "Model", "ResponseV2", "DuoRevision",
                                                  "ModelV5", "KernelV6", "BandNotchV8", "FeedbackDrive",
                                                  "LadderCircuitV58" });
    // Both slope switches start on, so a row that expects 12 dB either turns its switch off or
    // shows that the model ignores it, as OTA and Compass Bright do. The legacy modes are listed
    // by hand because filter 1's id is filterMode, without the number the other ids carry.
    base.insert(base.end(), { { "filter1SlopeV2", 1 }, { "filter2SlopeV2", 1 }, { "filterMode", 0 }, { "filter2Mode", 0 } });
    expectResolved(base, cases, &SynthVoiceParameters::filterPair12);
}

TEST_F(FilterSnapshotFill, Filters12CircuitControls)
{
    // The controls are read from the ids of the chosen circuit, numbered ModelV4 plus 6, so 4
    // reads Circuit10. Percent becomes a fraction: 40 gives 0.4.
    const auto& p = apply({ { "filter2ModelV4", 4 }, { "filter2Circuit10P1", 40 }, { "filter2Circuit10P2", 70 },
                            { "filter2DuoRevision", 2 }, { "filter2DcoHpf", 3 } })
                        .filterPair12;
    EXPECT_FLOAT_EQ(p.circuitB.circuitP1, 0.4f);
    EXPECT_FLOAT_EQ(p.circuitB.circuitP2, 0.7f);
    EXPECT_EQ(p.circuitB.duoRevision, 2);
    EXPECT_EQ(p.circuitB.dcoHpf, 3);
    restore();

    // "OTA Classic" has no circuit controls; without a circuit they keep their defaults.
    const auto& ota = apply({ { "filter2ModelV4", 6 }, { "filter2DcoHpf", 0 } }).filterPair12;
    // Only the two controls are left at zero here; the high-pass position is still copied, as the
    // 0 set above shows.
    EXPECT_EQ(ota.circuitB.circuitP1, 0.0f);
    EXPECT_EQ(ota.circuitB.circuitP2, 0.0f);
    EXPECT_EQ(ota.circuitB.dcoHpf, 0);
    restore();
    const auto& none = apply({ { "filter2ModelV4", 0 }, { "filter2DcoHpf", 3 } }).filterPair12;
    // The position 3 set above is ignored while ModelV4 is 0, so the whole set equals its
    // defaults.
    EXPECT_TRUE(none.circuitB == tembra::FilterCircuitParameters {});
}

TEST_F(FilterSnapshotFill, Filters12BasicAndRemainingFields)
{
    // One setting per kind of conversion: percent to fraction, dB to gain, choice to enum, and
    // values taken over as they are. The older fields mark filter 2 with a B, the newer ones are
    // arrays with filter 1 at index 0 and filter 2 at index 1.
    const auto& v = apply({
        { "filterCutoffHz", 1234.5f }, { "filterResonance", 37 }, { "filterDriveDb", 6 },
        { "filterKeyTracking", 50 }, { "filter1Mix", 25 }, { "filter1DriveStyle", 3 },
        { "filter2CutoffHz", 800 }, { "filter2DriveDb", 0 }, { "filter2Mix", 0 },
        { "filter1VowelA", 4 }, { "filter1VowelMorph", 60 }, { "filter1FormantShift", -7 },
        { "filter1OutputGainV2", -30 }, { "filter1InputGainV3", 6 }, { "filter1AllpassStagesV6", 64 },
        { "filter1LevelContourV31", -50 }, { "filter1LowHighBalanceV2", 20 }, { "filter1PhaseFeedbackV22", -98 },
        { "filter1LoopToneHz", 440 }, { "filter1ContourV20", 0.5f }, { "filter1CombP3V56", 300 },
        { "filter1ReverbP3V226", 12 }, { "filter1SpectrumP5V54", -60 }, { "filter1BiquadP2V57", 3 },
        { "filter2VectorKernelV88", 3 }, { "filter2VectorOutputLawV88", 1 }, { "filter2VectorOutputV88", 80 },
        { "filter2VectorCombPadV158", 0 }, { "filter2PhaseBlendV66", 1 }, { "filter2StereoEnabled", 0 },
        { "filter2CutoffSpread", -5 }, { "filter2VectorKeyCenterV88", 48 },
    });
    const auto& p = v.filterPair12;
    EXPECT_FLOAT_EQ(p.cutoffHz, 1234.5f);
    EXPECT_NEAR(p.resonance, 0.37f, 1e-6f);
    // Decibels become a linear gain: 10^(6/20) = 1.99526.
    EXPECT_NEAR(p.drive, 1.9952623f, 1e-5f);
    EXPECT_EQ(p.driveB, 1.0f) << "0 dB is exactly unity";
    EXPECT_NEAR(p.keyTracking, 0.5f, 1e-6f);
    EXPECT_NEAR(p.mix, 0.25f, 1e-6f);
    EXPECT_EQ(p.mixB, 0.0f);
    EXPECT_EQ(p.driveStyle, tembra::DriveStyle::asymmetric);
    EXPECT_FLOAT_EQ(p.cutoffHzB, 800.0f);
    EXPECT_EQ(p.vowelA, 4);
    EXPECT_NEAR(p.vowelMorph, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(p.formantShift, -7.0f);
    // The -30 dB set above is first raised to -24 dB and then converted: 10^(-24/20) = 0.0631,
    // where -30 dB would have given 0.0316.
    EXPECT_FLOAT_EQ(p.outputGain[0], 0.06309573f) << "below -24 dB reads as -24 dB";
    EXPECT_NEAR(p.inputGain[0], 1.9952623f, 1e-5f);
    EXPECT_EQ(p.allpassStages[0], 64);
    EXPECT_NEAR(p.levelContour[0], -0.5f, 1e-6f);
    EXPECT_NEAR(p.lowHighBalance[0], 0.2f, 1e-6f);
    EXPECT_NEAR(p.phaseFeedback[0], -0.98f, 1e-6f);
    EXPECT_FLOAT_EQ(p.loopToneHz[0], 440.0f);
    EXPECT_FLOAT_EQ(p.contour[0], 0.5f);
    // Ids count from 1 and arrays from 0, so CombP3 lands at index 2; the same shift holds for the
    // reverb, vowel and biquad values below.
    EXPECT_FLOAT_EQ(p.spectrumComb[0][2], 300.0f);
    EXPECT_FLOAT_EQ(p.zadedReverb[0][2], 12.0f);
    EXPECT_FLOAT_EQ(p.spectrumVowel[0][4], -60.0f);
    EXPECT_FLOAT_EQ(p.spectrumBiquad[0][1], 3.0f);
    EXPECT_EQ(p.vectorKernel[1], 3);
    EXPECT_NEAR(p.vectorOutputLevel[1], 0.8f, 1e-6f);
    // -1 marks a filter without an explicit output level. Filter 2 has its output law on, so its
    // 80 percent arrives as 0.8.
    EXPECT_EQ(p.vectorOutputLevel[0], -1.0f);
    EXPECT_FALSE(p.vectorCombPad[1]);
    EXPECT_TRUE(p.vectorCombPad[0]);
    EXPECT_TRUE(p.phaseBlend[1]);
    EXPECT_FALSE(p.stereoEnabled[1]);
    EXPECT_FLOAT_EQ(p.cutoffSpread[1], -5.0f);
    EXPECT_FLOAT_EQ(p.vectorKeyCenter[1], 48.0f);
}

// Values a host range would not allow are clamped as the record expects.
TEST_F(FilterSnapshotFill, Filters12ClampOutOfRangeValues)
{
    // These values must go in with applyRaw, because the ordinary setter keeps to the parameter's
    // range and the record's own limits would not be reached. Percent values are held after
    // scaling: 250 is 2.5 and ends at 2, 140 is 1.4 and ends at 1.
    const auto& p = applyRaw({ { "filterKeyTracking", 250 }, { "filter1Mix", -5 }, { "filterResonance", 140 },
                               { "filter1VowelB", 9 }, { "filter1AllpassStagesV6", 0 }, { "filter1FormantShift", 40 },
                               { "filter1ContourV20", -3 }, { "filter1VectorCombPositionV158", 2 },
                               { "filter1GraphicFrame2Node3KindV166", 11 }, { "filterRouting", 7 },
                               { "filter1DriveStyle", -2 }, { "filterMode", 6 } })
                        .filterPair12;
    EXPECT_EQ(p.keyTracking, 2.0f);
    EXPECT_EQ(p.mix, 0.0f);
    EXPECT_EQ(p.resonance, 1.0f);
    EXPECT_EQ(p.vowelB, 4);
    EXPECT_EQ(p.allpassStages[0], 1);
    EXPECT_EQ(p.formantShift, 24.0f);
    EXPECT_EQ(p.contour[0], -1.0f);
    EXPECT_EQ(p.vectorCombPosition[0], 1.0f);
    // Frame 2, node 3 in the id is frames[1].nodes[2] in the record, and kind 11 is held to 6.
    EXPECT_EQ(p.graphicFilter[0].frames[1].nodes[2].kind, 6);
    // The routing choice itself ends at 2; routing 3 is reached through the split switch.
    EXPECT_EQ(p.routing, 2);
    EXPECT_EQ(p.driveStyle, tembra::DriveStyle::clean);
}

TEST_F(FilterSnapshotFill, VectorKernelSwitchesLaterOneWins)
{
    const auto& p = apply({ { "filter1VectorKernelV88", 3 }, { "filter1VectorRingV94", 1 },
                            { "filter1VectorShelfV104", 1 }, { "filter2VectorKernelV88", 5 },
                            { "filter2DiscreteStateV132", 1 }, { "filter2VectorOnePoleV141", 1 } })
                        .filterPair12;
    // Kernel 3, ring and shelf are all on. Each later switch replaces the number before it, so the
    // shelf's 12 is what remains.
    EXPECT_EQ(p.vectorKernel[0], 12);
    // The same for filter 2: kernel 5 gives way to the discrete state and that to the one-pole,
    // 14.
    EXPECT_EQ(p.vectorKernel[1], 14);
}

TEST_F(FilterSnapshotFill, Filters12CopyGraphicFramesEvenWhenOff)
{
    const auto& p = apply({ { "filter1GraphicV164", 0 }, { "filter1GraphicMorphV164", 0.25f },
                            { "filter1GraphicFrame3GainV164", 0.8f }, { "filter1GraphicFrame3Node5EnabledV164", 1 },
                            { "filter1GraphicFrame3Node5PositionV164", 0.3f },
                            { "filter1GraphicFrame3Node5StrengthV164", 0.9f },
                            { "filter1GraphicFrame3Node5KindV166", 2 }, { "filter2GraphicV164", 1 } })
                        .filterPair12;
    // The graphic filter is off, yet its morph and frames must arrive. Filters 3 and 4 differ
    // here: their frames stay at the defaults while the switch is off.
    const auto& g = p.graphicFilter[0];
    EXPECT_FALSE(g.enabled);
    EXPECT_FLOAT_EQ(g.morph, 0.25f);
    // Frame 3 and node 5 in the ids are indices 2 and 4.
    EXPECT_FLOAT_EQ(g.frames[2].gain, 0.8f);
    EXPECT_TRUE(g.frames[2].nodes[4].enabled);
    EXPECT_FLOAT_EQ(g.frames[2].nodes[4].position, 0.3f);
    EXPECT_FLOAT_EQ(g.frames[2].nodes[4].strength, 0.9f);
    EXPECT_EQ(g.frames[2].nodes[4].kind, 2);
    // Untouched nodes sit at the middle of eight equal steps: (0 + 0.5) / 8 = 0.0625.
    EXPECT_FLOAT_EQ(g.frames[0].nodes[0].position, 0.0625f) << "the layout's own node spacing";
    EXPECT_TRUE(p.graphicFilter[1].enabled);
}

TEST_F(FilterSnapshotFill, Filters12PairFields)
{
    const auto& p = apply({ { "filterSplitMode", 1 }, { "filterRouting", 2 }, { "filterStrictSerial", 1 },
                            { "filterBalance", 30 }, { "filterStereoSpread", -40 },
                            { "filter1SceneCutoffEnabled", 0 }, { "filter2CutoffSpread", 3 } })
                        .filterPair12;
    // The choice was set to 2, so a 3 can only come from the split switch.
    EXPECT_EQ(p.routing, 3) << "split wins over the routing choice";
    EXPECT_TRUE(p.strictSerial);
    EXPECT_NEAR(p.balance, 0.3f, 1e-6f);
    EXPECT_NEAR(p.stereoSpread, -0.4f, 1e-6f);
    EXPECT_FALSE(p.sceneCutoffEnabled[0]);
    EXPECT_TRUE(p.sceneCutoffEnabled[1]);
    EXPECT_FLOAT_EQ(p.cutoffSpread[1], 3.0f);
    restore();
    // With split off the same choice of 2 comes through unchanged.
    EXPECT_EQ(apply({ { "filterSplitMode", 0 }, { "filterRouting", 2 } }).filterPair12.routing, 2);
}

// A switch at exactly 0.5 is on, just below it off.
TEST_F(FilterSnapshotFill, SwitchThresholdIsOneHalf)
{
    // applyRaw puts the fraction itself into the cell, so the comparison made while filling the
    // record decides the result.
    EXPECT_TRUE(applyRaw({ { "filter1PhaseNetworkV26", 0.5f } }).filterPair12.phaseNetwork[0]);
    restore();
    EXPECT_FALSE(applyRaw({ { "filter1PhaseNetworkV26", 0.4999f } }).filterPair12.phaseNetwork[0]);
}

TEST_F(FilterSnapshotFill, SourceRoutesAndGate)
{
    // Every way into filters 3 and 4 is off: six source choices, six both-filters switches and the
    // main-sum input. The set-ups below build on this list, and a later entry for the same id
    // wins.
    const std::vector<Setting> quiet {
        { "osc1SourceFilter", 0 }, { "osc2SourceFilter", 0 }, { "osc3SourceFilter", 0 }, { "osc4SourceFilter", 0 },
        { "subSourceFilter", 0 }, { "noiseSourceFilter", 0 }, { "osc1BothFilters34", 0 }, { "osc2BothFilters34", 0 },
        { "osc3BothFilters34", 0 }, { "osc4BothFilters34", 0 }, { "subBothFilters34", 0 },
        { "noiseBothFilters34", 0 }, { "filter34Input", 0 },
    };
    // Closed gate: the pair keeps its defaults even with edited filter 3 parameters.
    auto closed = quiet;
    // Edited although the gate is closed, so that the same values can be seen arriving once it
    // opens: model 3 as stateVariable and balance 10 as 0.1.
    closed.push_back({ "filter3ModelV2", 3 });
    closed.push_back({ "filter34Routing", 2 });
    closed.push_back({ "filter34Balance", 10 });
    const auto& v = apply(closed);
    // Comparing bytes shows that no field of the pair was filled, including those this test does
    // not name.
    EXPECT_TRUE(sameBytes(v.filterPair34, FilterPairParameters {}));
    EXPECT_FALSE(v.filter34InUse);
    EXPECT_EQ(v.filter34Input, 0);
    EXPECT_EQ(v.filter34Balance, 0.5f);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(v.sourceFilter[static_cast<std::size_t>(k)], 0);

    // One source into filter 4 opens it.
    auto open = closed;
    // Value 2 sends oscillator 3 to filter 4. This entry follows the 0 that the quiet list gave
    // the same id, so it takes effect.
    open.push_back({ "osc3SourceFilter", 2 });
    open.push_back({ "noiseSourceFilter", 1 });
    open.push_back({ "noiseBothFilters34", 1 });
    open.push_back({ "filter34SplitMode", 1 });
    // No restore before this call, so the closed settings are logged a second time; the restore
    // further down unwinds both rounds.
    const auto& w = apply(open);
    EXPECT_TRUE(w.filter34InUse);
    // The array runs oscillators 1 to 4, sub, noise, so index 2 is oscillator 3 and index 5 below
    // is the noise.
    EXPECT_EQ(w.sourceFilter[2], 2);
    EXPECT_EQ(w.sourceFilter[5], 3) << "both-filters switch overrides the choice";
    EXPECT_EQ(w.filterPair34.model, FilterModel::stateVariable);
    EXPECT_EQ(w.filterPair34.routing, 3) << "split applies to source routes";
    // The balance of 10 percent is kept in two places, in the pair and beside it, and both must
    // follow once the gate is open.
    EXPECT_NEAR(w.filterPair34.balance, 0.1f, 1e-6f);
    EXPECT_NEAR(w.filter34Balance, 0.1f, 1e-6f);
    restore();

    // The main-sum input opens the gate and ignores the split switch.
    auto mainSum = quiet;
    mainSum.push_back({ "filter34Input", 1 });
    mainSum.push_back({ "filter34SplitMode", 1 });
    mainSum.push_back({ "filter34Routing", 1 });
    mainSum.push_back({ "filter34StrictSerial", 1 });
    mainSum.push_back({ "filter34StereoSpread", 50 });
    const auto& m = apply(mainSum);
    EXPECT_EQ(m.filter34Input, 1);
    // The flag reports source routes only. It stays false here although the main-sum input has the
    // pair filled, so it cannot stand for the gate as a whole.
    EXPECT_FALSE(m.filter34InUse);
    EXPECT_EQ(m.filterPair34.routing, 1);
    EXPECT_TRUE(m.filterPair34.strictSerial);
    EXPECT_TRUE(m.filter34StrictSerial);
    EXPECT_NEAR(m.filterPair34.stereoSpread, 0.5f, 1e-6f);
}

TEST_F(FilterSnapshotFill, MainFilterRoutes)
{
    const auto& v = apply({ { "osc1FilterRoute", 3 }, { "osc2FilterRoute", 1 }, { "osc3FilterRoute", 2 },
                            { "osc4FilterRoute", 0 }, { "subFilterRoute", 1 }, { "noiseFilterRoute", 3 } });
    // Neighbouring entries differ, so two swapped neighbours would show.
    const int expected[6] { 3, 1, 2, 0, 1, 3 };
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(v.filterRoute[k], expected[k]) << k;
}

TEST_F(FilterSnapshotFill, Filters34CutoffResonanceAndResponse)
{
    const auto& v = apply({ { "sourceFilter3Mode", 2 }, { "sourceFilter3Cutoff", 750 }, { "sourceFilter3Resonance", 40 },
                            { "sourceFilter4Mode", 3 }, { "sourceFilter4Cutoff", 5000 }, { "sourceFilter4Resonance", 0 },
                            { "osc1SourceFilter", 0 }, { "filter34Input", 0 } });
    // The choices 0, 1 and 2 match the enum's order, but its mode 3 is bypass; choice 3 therefore
    // needs its own step to notch, which filter 4 checks below.
    EXPECT_EQ(v.sourceFilter3Mode, FilterMode::bandPass);
    EXPECT_FLOAT_EQ(v.sourceFilter3Cutoff, 750.0f);
    EXPECT_NEAR(v.sourceFilter3Resonance, 0.4f, 1e-6f);
    EXPECT_EQ(v.sourceFilter4Mode, FilterMode::notch) << "Notch is mode 4, not 3";
    EXPECT_FLOAT_EQ(v.sourceFilter4Cutoff, 5000.0f);
    EXPECT_EQ(v.sourceFilter4Resonance, 0.0f);
    // The two cutoffs live beside the pair in sourceFilter3Cutoff and sourceFilter4Cutoff, so code
    // that reads the pair's own cutoff finds the default.
    EXPECT_EQ(v.filterPair34.cutoffHz, FilterPairParameters {}.cutoffHz) << "the pair's cutoff is not filled";
}

// The filter 3 / 4 bindings, through the gate opened by the main-sum input.
TEST_F(FilterSnapshotFill, Bindings34ResolveAndConvert)
{
    // The main-sum input has to be on, or the gate would leave the pair at its defaults and no
    // case would reach the bindings.
    std::vector<Setting> base { { "filter34Input", 1 }, { "filter3SlopeV2", 1 }, { "filter4SlopeV2", 1 },
                                { "sourceFilter3Mode", 0 }, { "sourceFilter4Mode", 0 } };
    const auto models = zeroed({ "filter3", "filter4" }, { "ModelV2", "ModelV3", "ModelV4", "Model", "ResponseV2",
                                                          "DuoRevision", "ModelV5", "KernelV6", "BandNotchV8",
                                                          "FeedbackDrive" });
    base.insert(base.end(), models.begin(), models.end());
    // The choices mostly follow filters 1 and 2, but the legacy path differs. It takes no notice
    // of filter3Model (1 still gives clean), reads the mode from sourceFilter3Mode unless a
    // response is chosen, and always counts the slope as given. In the filter 4 row, response 5
    // gives peak although the source mode asks for notch.
    const ResolveCase cases[] = {
        { "legacy filter 3 takes the source-filter mode", 0,
          { { "sourceFilter3Mode", 3 }, { "filter3ResponseV2", 0 }, { "filter3Model", 1 } },
          { FilterModel::clean, FilterMode::notch, true, true } },
        { "legacy filter 4 with an explicit response", 1,
          { { "sourceFilter4Mode", 3 }, { "filter4ResponseV2", 5 }, { "filter4SlopeV2", 0 } },
          { FilterModel::clean, FilterMode::peak, false, true } },
        { "Ladder refuses HP", 0,
          { { "filter3ModelV2", 2 }, { "filter3ResponseV2", 2 } }, { FilterModel::ladder, FilterMode::lowPass, true, true } },
        { "Ladder keeps Bypass", 0,
          { { "filter3ModelV2", 2 }, { "filter3ResponseV2", 9 } }, { FilterModel::ladder, FilterMode::bypass, true, true } },
        { "Comb with Legacy response", 1,
          { { "filter4ModelV2", 5 }, { "filter4ResponseV2", 0 } }, { FilterModel::comb, FilterMode::combPositive, true, true } },
        { "Formant with LP", 1,
          { { "filter4ModelV2", 4 }, { "filter4ResponseV2", 1 } }, { FilterModel::formant, FilterMode::vowelMorph, true, true } },
        { "Voltage LP", 0,
          { { "filter3ModelV3", 1 }, { "filter3ResponseV2", 3 }, { "filter3SlopeV2", 0 } },
          { FilterModel::voltageLowPass, FilterMode::lowPass, true, true } },
        { "Compass Bright 12", 0,
          { { "filter3ModelV4", 4 }, { "filter3DuoRevision", 0 } }, { FilterModel::compass, FilterMode::lowPass, false, true } },
        { "Compass Focused 24", 0,
          { { "filter3ModelV4", 4 }, { "filter3DuoRevision", 2 } }, { FilterModel::compass, FilterMode::lowPass, true, true } },
        { "OTA Classic", 1,
          { { "filter4ModelV4", 6 }, { "filter4ResponseV2", 4 } }, { FilterModel::ota12, FilterMode::notch, false, true } },
        { "phase negative kernel over a circuit", 0,
          { { "filter3ModelV4", 2 }, { "filter3KernelV6", 3 } }, { FilterModel::phaseNegative, FilterMode::lowPass, true, true } },
        { "feedback drive overrides the kernel, BP to LP", 0,
          { { "filter3ModelV2", 1 }, { "filter3ResponseV2", 3 }, { "filter3KernelV6", 3 }, { "filter3FeedbackDrive", 1 } },
          { FilterModel::feedbackDrive, FilterMode::lowPass, true, true } },
        { "feedback drive keeps bypass", 1,
          { { "filter4ModelV2", 1 }, { "filter4ResponseV2", 9 }, { "filter4FeedbackDrive", 1 } },
          { FilterModel::feedbackDrive, FilterMode::bypass, true, true } },
    };
    expectResolved(base, cases, &SynthVoiceParameters::filterPair34);
}

TEST_F(FilterSnapshotFill, Bindings34Fields)
{
    // The first setting opens the gate for all the rest. Filter 3 fills the plain names and index
    // 0, filter 4 the B names and index 1.
    const auto& p = apply({
        { "filter34Input", 1 }, { "filter3ModelV4", 1 }, { "filter3Circuit7P1", 45 }, { "filter3Circuit7P2", 5 },
        { "filter3DcoHpf", 2 }, { "filter3DriveDb", 6 }, { "filter3OutputGainV2", -6 }, { "filter3Mix", 40 },
        { "filter3KeyTracking", 100 }, { "filter3VowelB", 1 }, { "filter3AllpassStagesV6", 7 },
        { "filter3VectorKernelV88", 3 }, { "filter3VectorRingV94", 1 }, { "filter3VectorShelfV104", 1 },
        { "filter3VectorOutputLawV88", 0 }, { "filter3VectorOutputV88", 90 }, { "filter3SteepSpreadV64", 80 },
        { "filter3CombP5V56", 1000 }, { "filter3ZadedCircuitV211", 1 }, { "filter3CutoffSpread", 2 },
        { "filter4DriveDb", 0 }, { "filter4VectorOutputLawV88", 1 }, { "filter4VectorOutputV88", 30 },
        { "filter4ModelV4", 6 }, { "filter4Circuit11P1", 90 }, { "filter4DriveStyle", 1 },
        { "filter4StereoEnabled", 0 }, { "filter4ManualReferenceHz", 220 },
    }).filterPair34;
    // ModelV4 is 1, so the controls come from the Circuit7 ids (1 plus 6), and 45 percent arrives
    // as 0.45.
    EXPECT_NEAR(p.circuit.circuitP1, 0.45f, 1e-6f);
    EXPECT_NEAR(p.circuit.circuitP2, 0.05f, 1e-6f);
    EXPECT_EQ(p.circuit.dcoHpf, 2);
    EXPECT_NEAR(p.drive, 1.9952623f, 1e-5f);
    EXPECT_EQ(p.driveB, 1.0f) << "0 dB is exactly unity";
    // 10^(-6/20) = 0.50119.
    EXPECT_NEAR(p.outputGain[0], 0.5011872f, 1e-6f);
    EXPECT_NEAR(p.mix, 0.4f, 1e-6f);
    EXPECT_NEAR(p.keyTracking, 1.0f, 1e-6f);
    EXPECT_EQ(p.vowelB, 1);
    EXPECT_EQ(p.allpassStages[0], 7);
    EXPECT_EQ(p.vectorKernel[0], 12) << "ring then shelf: the later switch wins";
    // The level of 90 is set, but with the law at 0 it is passed over for the -1 marker; filter 4
    // has the law at 1 and gets its 0.3.
    EXPECT_EQ(p.vectorOutputLevel[0], -1.0f) << "no explicit output law";
    EXPECT_NEAR(p.vectorOutputLevel[1], 0.3f, 1e-6f);
    EXPECT_NEAR(p.steepSpread[0], 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(p.spectrumComb[0][4], 1000.0f);
    EXPECT_TRUE(p.zadedCircuit[0]);
    EXPECT_FLOAT_EQ(p.cutoffSpread[0], 2.0f);
    EXPECT_EQ(p.modelB, FilterModel::ota12);
    EXPECT_EQ(p.circuitB.circuitP1, 0.0f) << "OTA Classic has no circuit controls";
    EXPECT_EQ(p.driveStyleB, tembra::DriveStyle::softClip);
    EXPECT_FALSE(p.stereoEnabled[1]);
    EXPECT_FLOAT_EQ(p.manualReferenceHz[1], 220.0f);
}

TEST_F(FilterSnapshotFill, Bindings34GraphicFramesOnlyWhileOn)
{
    const std::vector<Setting> edits { { "filter34Input", 1 }, { "filter3GraphicMorphV164", 0.7f },
                                       { "filter3GraphicFrame2GainV164", 0.9f },
                                       { "filter3GraphicFrame2Node4EnabledV164", 1 },
                                       { "filter3GraphicFrame2Node4KindV166", 1 } };
    // The same edits are applied twice and only the switch differs, so any difference in the
    // frames comes from the switch.
    auto off = edits;
    off.push_back({ "filter3GraphicV164", 0 });
    const auto& a = apply(off).filterPair34;
    const tembra::GraphicFilterParameters defaults;
    EXPECT_FALSE(a.graphicFilter[0].enabled);
    // Compares the complete block with a fresh one, which proves that neither the morph nor the
    // edited frame came through.
    EXPECT_EQ(std::memcmp(&a.graphicFilter[0], &defaults, sizeof(defaults)), 0);
    restore();

    auto on = edits;
    on.push_back({ "filter3GraphicV164", 1 });
    const auto& b = apply(on).filterPair34;
    const auto& g = b.graphicFilter[0];
    EXPECT_TRUE(g.enabled);
    EXPECT_FLOAT_EQ(g.morph, 0.7f);
    EXPECT_FLOAT_EQ(g.frames[1].gain, 0.9f);
    EXPECT_TRUE(g.frames[1].nodes[3].enabled);
    EXPECT_EQ(g.frames[1].nodes[3].kind, 1);
    // Node 8 was not edited and sits at (7 + 0.5) / 8 = 0.9375, so turning the filter on also
    // brings in the layout's spacing.
    EXPECT_FLOAT_EQ(g.frames[0].nodes[7].position, 0.9375f);
    EXPECT_FALSE(b.graphicFilter[1].enabled);
}

TEST_F(FilterSnapshotFill, UnchangedParametersGiveEqualRecords)
{
    apply({ { "filter34Input", 1 }, { "filter2ModelV4", 5 }, { "filter3GraphicV164", 1 } });
    // A real copy is needed, since the record behind current() is rebuilt below and would
    // otherwise be compared with itself. The heap keeps this record off the test's stack.
    const auto first = std::make_unique<SynthVoiceParameters>(current());
    // Asks for a rebuild although no parameter has changed; without it the next block could leave
    // the record as it was and the comparison would prove nothing.
    processor.prepareToPlay(48000.0, 128);
    block();
    EXPECT_TRUE(sameBytes(first->filterPair12, current().filterPair12));
    EXPECT_TRUE(sameBytes(first->filterPair34, current().filterPair34));
}

TEST_F(FilterSnapshotFill, FillDoesNotAllocate)
{
    // The open gate and the graphic filter make the guarded fill go through the filter 3 bindings
    // and their frames as well. The block after them takes in both changes before counting starts.
    processor.setParameterActualValueOnMessageThread("filter34Input", 1.0f);
    processor.setParameterActualValueOnMessageThread("filter3GraphicV164", 1.0f);
    block();
    // A pending change gives the guarded block something to refill.
    processor.setParameterActualValueOnMessageThread("filterCutoffHz", 900.0f);
    // Buffer and MIDI list are made before the guard, because the buffer's own memory would be
    // counted otherwise.
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    tembra::test::AllocationGuard guard;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(guard.allocations(), 0u);
    // The new cutoff shows that the refill did take place inside the guarded block; a count of
    // zero alone would also fit a block that skipped it.
    EXPECT_FLOAT_EQ(current().filterPair12.cutoffHz, 900.0f);
}
