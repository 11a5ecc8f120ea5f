// The families declared after the filter 3 and 4 clone pass, to the end of
// the layout: the routing and source assignment of filters 3 and 4, the LFO
// and harmonic laws, FX widths, the vocoder slot blocks, the Zaded engine
// fields and the last additions up to filter34Input.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "plugin/parameters/AppendedControlTables.h"
#include "plugin/parameters/FieldPattern.h"
#include "plugin/parameters/ParameterChoiceLists.h"

#include "engine/effects/FxCatalogue.h"

#include <cmath>

namespace tembra::parameters
{
namespace
{
// Declares the closing groups of the parameter layout on one shared builder, in three stages run
// in a fixed order. Many groups are first written as local rows and expanded by a later run of
// calls; only those calls add parameters, so the order of the calls, not of the rows, sets the
// declaration order. Blocks whose fields come from tables, such as the vocoder, the stack unison
// and the audio follower, build their IDs directly. The vocoder stage also converts its defaults
// from control units to a 0 to 1 position before declaring them.
constexpr int slotCount = 16;

// Routing, split, serial inputs, balance and pan of filters 3 and 4, and the
// sources that feed them.
void declareFilterThreeFourRouting(ParameterLayoutBuilder& b)
{
    const FieldPattern filter34Routing
        = choiceField("filter34Routing", "Filter 3 / 4 Routing", { "Parallel", "Serial 3 to 4", "Serial 4 to 3" }, 0);
    const FieldPattern filter34SplitMode
        = choiceField("filter34SplitMode", "Filter 3 / 4 Split", { "Off", "Split" }, 0);
    const FieldPattern filter34StrictSerial = choiceField(
        "filter34StrictSerial", "Filter 3 / 4 Serial Inputs", { "Inject at selected filter", "Full chain" }, 0);
    const FieldPattern filter34Balance
        = floatField("filter34Balance", "Filter 3 / 4 Balance", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f);
    const FieldPattern filter34StereoSpread
        = floatField("filter34StereoSpread", "Filter 3 / 4 Pan", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern subSourceFilter
        = choiceField("subSourceFilter", "sub Filter Pair", { "Filters 1 and 2", "Filter 3", "Filter 4" }, 0);
    const FieldPattern noiseSourceFilter
        = choiceField("noiseSourceFilter", "noise Filter Pair", { "Filters 1 and 2", "Filter 3", "Filter 4" }, 0);
    // These rows describe single parameters, so they are declared with an empty number list. Their
    // IDs and names hold no placeholder and come out unchanged; the digits in "filter34" are plain
    // text.
    for (const FieldPattern* field : { &filter34Routing, &filter34SplitMode, &filter34StrictSerial, &filter34Balance,
             &filter34StereoSpread, &subSourceFilter, &noiseSourceFilter })
        declareField(b, *field);
    // One text list serves all six sources. The source word goes into both strings, so "osc1"
    // gives the ID "osc1BothFilters34" and the name "osc1 Both Filters 3 and 4".
    const ChoiceTexts offBoth = texts({ "Off", "Both" });
    for (const char* source : { "osc1", "osc2", "osc3", "osc4", "sub", "noise" })
        b.addChoiceParameter(cat(source, "BothFilters34"), cat(source, " Both Filters 3 and 4"), offBoth, 0);
}

// A vocoder control as the vocoder's own table gives it: a label, a range in
// the control's units, a default and a curve (below 0 logarithmic, above 0 an
// exponential skew of that strength).
struct VocoderControl
{
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    // Below zero only the sign counts, since the logarithmic formula never reads the size; above
    // zero the value is the strength of the skew. A negative curve also needs a minimum above
    // zero, otherwise the control is treated as linear.
    float curve;
};

// Normalised position of the control's default, in single precision.
float normalisedVocoderDefault(const VocoderControl& c)
{
    // Written as a negated test so that a NaN bound is caught along with an empty or reversed
    // range. Returning 0 here keeps the divisions below away from a zero span.
    if (!(c.maximum > c.minimum))
        return 0.0f;
    // Clamping first keeps the result between 0 and 1 even when a table default lies outside its
    // own range.
    const float v = std::fmin(std::fmax(c.defaultValue, c.minimum), c.maximum);
    // Equal ratios take equal travel here. DECAY runs from 5 to 1500 with default 100, which gives
    // ln(20) / ln(300), about 0.525, whereas a linear reading would give about 0.064. The minimum
    // must be above zero because it is a divisor inside both logarithms.
    if (c.minimum > 0.0f && c.curve < 0.0f)
        return std::log(v / c.minimum) / std::log(c.maximum / c.minimum);
    // Linear share of the range: BANDWIDTH with default 100 in 10 to 400 gives 90 / 390, about
    // 0.231, and FORMANT with default 0 in -24 to 24 gives 0.5.
    float p = (v - c.minimum) / (c.maximum - c.minimum);
    // Solves (exp(curve * x) - 1) / (exp(curve) - 1) = p for x, so the ends stay at 0 and 1 while
    // the middle moves up. With curve 2, a share of 0.5 becomes about 0.717. A curve of zero must
    // not get here, as it would divide by zero.
    if (c.curve > 0.0f)
        p = std::log(1.0f + p * (std::exp(c.curve) - 1.0f)) / c.curve;
    return p;
}

// LFO and harmonic laws, FX widths (V199 to V206) and the vocoder slot blocks.
void declareLawsAndVocoder(ParameterLayoutBuilder& b)
{
    // Only the '#' is replaced; the digits after the V are a fixed part of the ID. LFO 3 therefore
    // gets "lfo3RateLawV199" and the name "LFO 3 Rate Contour".
    const FieldPattern lfoRateLawV199
        = choiceField("lfo#RateLawV199", "LFO # Rate Contour", { "Vector", "Spectrum" }, 0);
    const FieldPattern lfoSyncGridV200 = choiceField(
        "lfo#SyncGridV200", "LFO # Spectrum Sync Grid", { "All divisions", "Straight", "Triplet", "Dotted" }, 0);
    const FieldPattern oscPartialEdgesV201
        = choiceField("osc#PartialEdgesV201", "OSC # Harmonic Modulator Edges", { "Classic", "Clean" }, 0);
    const FieldPattern fxSlotTankWidthLawV202
        = choiceField("fxSlot#TankWidthLawV202", "FX Slot # Reverb Width", { "Stereo width", "Mid/side balance" }, 0);
    const FieldPattern oscPartialStereoV203
        = choiceField("osc#PartialStereoV203", "OSC # Harmonic Motion Panning", { "Classic", "Centered motion" }, 0);
    const FieldPattern audioGraphPostSendLawV204
        = choiceField("audioGraphPostSendLawV204", "Post Main Send Gain Curve", { "Curved", "Linear" }, 0);
    const FieldPattern lfoFirstNoteV205
        = choiceField("lfo#FirstNoteV205", "LFO # First Note Start", { "Use trigger setting", "First note" }, 0);
    const FieldPattern oscZadedModalV206
        = choiceField("osc#ZadedModalV206", "OSC # Zaded Modal Resonator", { "Off", "On" }, 0);
    // Each call finishes one family before the next starts, so the eight rate laws come before the
    // first sync grid. The upper limits are the unit counts: 8 LFOs, 4 oscillators and 16 FX
    // slots. With the single send law in between, this run adds 53 parameters.
    declareEach(b, lfoRateLawV199, 1, 8);
    declareEach(b, lfoSyncGridV200, 1, 8);
    declareEach(b, oscPartialEdgesV201, 1, 4);
    declareEach(b, fxSlotTankWidthLawV202, 1, slotCount);
    declareEach(b, oscPartialStereoV203, 1, 4);
    declareField(b, audioGraphPostSendLawV204);
    declareEach(b, lfoFirstNoteV205, 1, 8);
    declareEach(b, oscZadedModalV206, 1, 4);

    // The position of a row becomes the number in its ID: BANDWIDTH is P1 and MODULATOR is P11.
    // Inserting or moving a row would hand existing IDs to different controls, so a new control
    // belongs at the end.
    constexpr VocoderControl vocoderControls[] = {
        { "BANDWIDTH", 10.0f, 400.0f, 100.0f, 0.0f },
        { "FORMANT", -24.0f, 24.0f, 0.0f, 0.0f },
        { "DECAY", 5.0f, 1500.0f, 100.0f, -1.0f },
        { "FREQUENCY TILT", -100.0f, 100.0f, 0.0f, 0.0f },
        { "GATE", 0.0f, 100.0f, 0.0f, 0.0f },
        { "SIBILANCE", 0.0f, 100.0f, 0.0f, 0.0f },
        { "BANDS", 4.0f, 40.0f, 20.0f, 0.0f },
        { "LOW BOUND", 20.0f, 16000.0f, 20.0f, -1.0f },
        { "HIGH BOUND", 40.0f, 20000.0f, 20000.0f, -1.0f },
        { "CARRIER ENHANCE", 0.0f, 1.0f, 1.0f, 0.0f },
        { "MODULATOR", 0.0f, 2.0f, 0.0f, 0.0f },
    };
    const SharedChoiceLists& lists = sharedChoiceLists();
    // The ID fragment comes from the catalogue entry, while the word "Vocoder" in the names is
    // written out below. A change to the catalogue ID would thus rename the parameter IDs of all
    // sixteen slots but leave their names alone.
    const char* fragment = expandedFxSpec(56).id;
    for (int slot = 1; slot <= slotCount; ++slot)
    {
        const std::string idBase = cat("fxSlot", slot, fragment);
        const std::string nameBase = cat("FX Slot ", slot, " Vocoder ");
        // Declared as a float with step 1, so it takes the whole values 0, 1 and 2 and carries no
        // choice texts, unlike the clock and division fields of the same block.
        b.addFloatParameter(idBase + "Mode", nameBase + "Mode", floatRange(0.0f, 2.0f, 1.0f), 0.0f);
        // Starts again at 1 for every slot, so the same P number means the same control in each of
        // them.
        int i = 1;
        // Every control is published on a 0 to 1 scale; the table's minimum, maximum and curve
        // only serve to place the default. DECAY, for example, starts at about 0.525 and not at
        // 100. Code that reads these values has to apply the same curve in the other direction to
        // get back to control units.
        for (const VocoderControl& control : vocoderControls)
            b.addFloatParameter(cat(idBase, "P", i++), nameBase + control.label, floatRange(0.0f, 1.0f, 0.000001f),
                normalisedVocoderDefault(control));
        b.addChoiceParameter(idBase + "Sync", nameBase + "Clock", lists.freeSync, 0);
        // The 6 is a position in the shared division list, so inserting an entry ahead of it would
        // change this default. Mode, eleven controls, clock and division make 14 parameters a
        // slot, 224 in all.
        b.addChoiceParameter(idBase + "Division", nameBase + "Division", lists.tempoDivision, 6);
    }
}

// Zaded engine fields and the last additions (V207 to V233).
void declareZadedAndLastAdditions(ParameterLayoutBuilder& b)
{
    // The value of a choice is its position in this list, from 0 for the saved stack to 12 for
    // "Sus 4". Reordering the texts would change what a stored index selects.
    const FieldPattern oscZadedChordVoicingV207 = choiceField("osc#ZadedChordVoicingV207", "OSC # Zaded Chord Voicing",
        { "Saved stack", "Octaves", "Fifths", "Minor", "Minor 7", "Minor 9", "Major", "Dominant 7", "Major 7",
            "Major 9", "6/9", "Sus 2", "Sus 4" },
        0);
    const FieldPattern oscZadedSampleV208
        = choiceField("osc#ZadedSampleV208", "OSC # Zaded Sample Playback", { "Off", "Stereo sample" }, 0);
    // The default is the bottom end, -1, which lies outside the 0 to 100 stretch and can therefore
    // be told apart from a real zero. Several rows below follow the same pattern, so raising their
    // minimum to 0 would remove that distinction.
    const FieldPattern oscZadedGrainDensityV209
        = floatField("osc#ZadedGrainDensityV209", "OSC # Zaded Grain Density", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedSampleLevelV209
        = floatField("osc#ZadedSampleLevelV209", "OSC # Zaded Sample Level", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedEngineLevelV209
        = floatField("osc#ZadedEngineLevelV209", "OSC # Zaded Engine Level", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern fxSlotZadedFlangerV210 = choiceField("fxSlot#ZadedFlangerV210", "FX Slot # Flanger Circuit",
        { "Standard flanger", "Zaded flanger", "Zaded flanger / tempo relative" }, 0);
    const FieldPattern filterZadedCircuitV211
        = choiceField("filter#ZadedCircuitV211", "Filter # Zaded Circuit", { "Off", "Resonant high-pass 6" }, 0);
    const FieldPattern oscZadedGrainRatioV212
        = floatField("osc#ZadedGrainRatioV212", "OSC # Zaded Grain Length Ratio", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedGrainEnvelopeV212 = floatField(
        "osc#ZadedGrainEnvelopeV212", "OSC # Zaded Grain Envelope Shape", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedGrainPitchRandomV212 = floatField(
        "osc#ZadedGrainPitchRandomV212", "OSC # Zaded Grain Random Pitch", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedGrainModLevelV213 = floatField(
        "osc#ZadedGrainModLevelV213", "OSC # Zaded Grain Mod Osc Level", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedGrainJitterV213
        = floatField("osc#ZadedGrainJitterV213", "OSC # Zaded Grain Clock Jitter", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern oscZadedWindowGainV214
        = choiceField("osc#ZadedWindowGainV214", "OSC # Zaded Window Gain", { "Classic", "Additive" }, 0);
    // A step of 1 keeps this to whole numbers although it is a float parameter; 0 is both the
    // lowest value and the default.
    const FieldPattern lfoShiftBitsV215
        = floatField("lfo#ShiftBitsV215", "LFO # Shift Register Length", 0.0f, 32.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern lfoShiftFlipV215
        = floatField("lfo#ShiftFlipV215", "LFO # Shift Register Flip Probability", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f);
    const FieldPattern msegFunctionRateV216
        = floatField("mseg#FunctionRateV216", "MSEG # Function Rate", -1.0f, 1.0f, 0.000001f, 1.0f, -1.0f);
    const FieldPattern oscZadedResonatorMixV217
        = floatField("osc#ZadedResonatorMixV217", "OSC # Zaded Resonator Mix", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern oscZadedResonatorCoarseV217
        = floatField("osc#ZadedResonatorCoarseV217", "OSC # Zaded Resonator Coarse", -36.0f, 36.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern oscZadedResonatorResonanceV217 = floatField(
        "osc#ZadedResonatorResonanceV217", "OSC # Zaded Resonator Resonance", 0.0f, 100.0f, 0.001f, 1.0f, 30.0f);
    const FieldPattern oscZadedResonatorInharmonicityV217 = floatField("osc#ZadedResonatorInharmonicityV217",
        "OSC # Zaded Resonator Inharmonicity", -100.0f, 100.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern fxSlotStackUnisonV218
        = floatField("fxSlot#StackUnisonV218", "FX Slot # Stack Unison Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern oscPitchQuantizeV220
        = floatField("osc#PitchQuantizeV220", "OSC # Pitch Mod Quantize", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    // The default is the top of the range, not the bottom, so unlike the quantise switch declared
    // beside it this field does not start at zero.
    const FieldPattern oscPitchScaleV220
        = floatField("osc#PitchScaleV220", "OSC # Pitch Mod Scale", 0.0f, 4095.0f, 1.0f, 1.0f, 4095.0f);
    const FieldPattern lfoZadedShapeV221
        = floatField("lfo#ZadedShapeV221", "LFO # Zaded Shape", -1.0f, 3.0f, 0.0001f, 1.0f, -1.0f);
    const FieldPattern lfoZadedSmoothV221
        = floatField("lfo#ZadedSmoothV221", "LFO # Zaded Smooth", -1.0f, 4000.0f, 0.001f, 1.0f, -1.0f);
    // The upper end is 2^24 - 1. Single precision holds every whole number up to 2^24 exactly, so
    // each seed survives the trip through a float; a wider range would make neighbouring seeds
    // collapse into one.
    const FieldPattern lfoZadedSeedV221
        = floatField("lfo#ZadedSeedV221", "LFO # Zaded Seed", 0.0f, 16777215.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern lfoShiftSeedV222
        = floatField("lfo#ShiftSeedV222", "LFO # Register Seed", 0.0f, 16777215.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern oscZadedGrainStartWidthV223
        = floatField("osc#ZadedGrainStartWidthV223", "OSC # Grain Start Width", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    const FieldPattern fxSlotShimmerWidthLawV224 = choiceField(
        "fxSlot#ShimmerWidthLawV224", "FX Slot # Shimmer Circuit", { "Saved Shimmer", "Zaded Shimmer" }, 0);
    const FieldPattern msegFunctionSyncV225
        = floatField("mseg#FunctionSyncV225", "MSEG # Function Sync Position", -1.0f, 1.0f, 0.000001f, 1.0f, -1.0f);
    // Unlike the other choice rows here, this one starts at index 1, "Straight". The row stores it
    // as 1.0f and declareField casts it back to 1.
    const FieldPattern msegFunctionSyncGridV225 = choiceField(
        "mseg#FunctionSyncGridV225", "MSEG # Function Sync Grid", { "All", "Straight", "Triplet", "Dotted" }, 1);
    const FieldPattern filterReverbP1V226
        = choiceField("filter#ReverbP1V226", "Filter # Reverb Circuit", { "Saved filter", "Zaded Reverb" }, 0);
    const FieldPattern filterReverbP2V226
        = floatField("filter#ReverbP2V226", "Filter # Reverb Damping", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern filterReverbP3V226
        = floatField("filter#ReverbP3V226", "Filter # Reverb Drive", 0.0f, 48.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern envGrainTriggerV227 = choiceField("env#GrainTriggerV227", "ENV # Grain Trigger",
        { "Saved gate", "OSC A grains", "OSC B grains", "OSC C grains", "OSC D grains" }, 0);
    const FieldPattern oscZadedWindowOrderV228 = choiceField(
        "osc#ZadedWindowOrderV228", "OSC # Harmonic Window Order", { "Before profile", "After profile" }, 0);
    const FieldPattern oscZadedResonatorModelV229 = choiceField("osc#ZadedResonatorModelV229",
        "OSC # Sample Resonator Circuit", { "Saved eight-band", "Harmonic six-band" }, 0);
    const FieldPattern oscZadedSourceLevelsV230 = choiceField("osc#ZadedSourceLevelsV230",
        "OSC # Sample Source Level Law", { "Saved overlap gain", "Zaded source levels" }, 0);
    const FieldPattern audioGraphCascadeV231
        = choiceField("audioGraphCascadeV231", "FX Bus Cascade", { "Saved returns", "Main into Bus 2" }, 0);
    const FieldPattern oscZadedSmoothLevelsV232
        = choiceField("osc#ZadedSmoothLevelsV232", "OSC # Source Gain Smoothing", { "Saved direct", "Smooth 2 ms" }, 0);
    const FieldPattern oscZadedNormaliseSampleV233 = choiceField(
        "osc#ZadedNormaliseSampleV233", "OSC # Sample Normalisation", { "Preserve file level", "Peak normalise" }, 0);
    const FieldPattern filter34Input
        = choiceField("filter34Input", "Filters 3 / 4 Input", { "Source routes", "Main sum after Filters 1 / 2" }, 0);

    // From here on the parameters are really added, in rising order of the V numbers, with the
    // unnumbered filter 3 and 4 input last. A row that is defined above but not named in this run
    // would declare nothing.
    declareEach(b, oscZadedChordVoicingV207, 1, 4);
    declareEach(b, oscZadedSampleV208, 1, 4);
    // Interleaving groups the fields by oscillator: density, sample level and engine level of
    // oscillator 1, then the same three for oscillator 2. Three separate declareEach calls would
    // give the same IDs in a different order.
    declareInterleaved(b, { &oscZadedGrainDensityV209, &oscZadedSampleLevelV209, &oscZadedEngineLevelV209 }, 1, 4);
    declareEach(b, fxSlotZadedFlangerV210, 1, slotCount);
    declareEach(b, filterZadedCircuitV211, 1, 4);
    declareInterleaved(b, { &oscZadedGrainRatioV212, &oscZadedGrainEnvelopeV212, &oscZadedGrainPitchRandomV212 }, 1, 4);
    declareInterleaved(b, { &oscZadedGrainModLevelV213, &oscZadedGrainJitterV213 }, 1, 4);
    declareEach(b, oscZadedWindowGainV214, 1, 4);
    declareInterleaved(b, { &lfoShiftBitsV215, &lfoShiftFlipV215 }, 1, 8);
    declareEach(b, msegFunctionRateV216, 1, 4);
    declareInterleaved(b,
        { &oscZadedResonatorMixV217, &oscZadedResonatorCoarseV217, &oscZadedResonatorResonanceV217,
            &oscZadedResonatorInharmonicityV217 },
        1, 4);

    // Written as a loop because each slot's switch must be followed directly by that slot's own
    // table rows, which have no pattern row of their own.
    for (int slot = 1; slot <= slotCount; ++slot)
    {
        declareField(b, fxSlotStackUnisonV218, { slot });
        int k = 0;
        // The counter rises before use, so the first row of slot 1 becomes
        // "fxSlot1StackUnisonP1V218". The numbers follow the table's order, which makes that order
        // part of the IDs.
        for (const auto& row : stackUnisonControls)
            b.addFloatParameter(cat("fxSlot", slot, "StackUnisonP", ++k, "V218"), cat("FX Slot ", slot, " Stack Unison ", row.label),
                floatRange(row.start, row.end, row.interval), row.defaultValue);
    }

    // Covers envelopes 5 to 8 only. The IDs take a suffix from each row instead of a counter, so
    // reordering this table would move the declarations but keep every ID.
    for (int envelope = 5; envelope <= 8; ++envelope)
        for (const auto& row : audioFollowerControls)
            b.addFloatParameter(cat("env", envelope, "AudioFollow", row.idSuffix, "V219"),
                cat("ENV ", envelope, " ", row.label), floatRange(row.start, row.end, row.interval), row.defaultValue);

    declareInterleaved(b, { &oscPitchQuantizeV220, &oscPitchScaleV220 }, 1, 4);
    // These three fields exist for LFOs 1 to 4 only, whereas the register seed declared next
    // covers all eight.
    declareInterleaved(b, { &lfoZadedShapeV221, &lfoZadedSmoothV221, &lfoZadedSeedV221 }, 1, 4);
    declareEach(b, lfoShiftSeedV222, 1, 8);
    declareEach(b, oscZadedGrainStartWidthV223, 1, 4);
    declareEach(b, fxSlotShimmerWidthLawV224, 1, slotCount);
    declareInterleaved(b, { &msegFunctionSyncV225, &msegFunctionSyncGridV225 }, 1, 4);
    declareInterleaved(b, { &filterReverbP1V226, &filterReverbP2V226, &filterReverbP3V226 }, 1, 4);
    // Starts at 2: envelope 1 gets no grain trigger parameter, so a loop over all envelopes must
    // not expect one.
    declareEach(b, envGrainTriggerV227, 2, 4);
    declareEach(b, oscZadedWindowOrderV228, 1, 4);
    declareEach(b, oscZadedResonatorModelV229, 1, 4);
    declareEach(b, oscZadedSourceLevelsV230, 1, 4);
    declareField(b, audioGraphCascadeV231);
    declareEach(b, oscZadedSmoothLevelsV232, 1, 4);
    declareEach(b, oscZadedNormaliseSampleV233, 1, 4);
    declareField(b, filter34Input);
}
} // namespace

// The one entry point of these groups. The three stages add to the same builder, so swapping two
// of them would move whole blocks of parameters within the layout.
void declareFilterRoutingAndLastAdditions(ParameterLayoutBuilder& b)
{
    declareFilterThreeFourRouting(b);
    declareLawsAndVocoder(b);
    declareZadedAndLastAdditions(b);
}

} // namespace tembra::parameters
