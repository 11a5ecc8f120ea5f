/*
 * Pins the layout, the constructed values and the byte-for-byte behaviour of the voice record.
 * Layout rules are checked at compile time. Defaults are checked through a table of FieldCase
 * rows, which turn flags, integers, floats and enums into one number type so that a single loop
 * can test them. The last test builds records over memory filled with different bytes and compares
 * them whole, which also reaches fields the table does not list and the padding between fields.
 * Each test makes its own records, so the tests do not depend on their order.
 */
#include "engine/records/SynthVoiceParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace
{
using tembra::SynthVoiceParameters;

// Builds a new default record on the heap and hands it to the caller, which keeps the record off
// the test's stack. Each call gives a separate object, so a test can edit its own without
// disturbing another.
std::unique_ptr<SynthVoiceParameters> make() { return std::make_unique<SynthVoiceParameters>(); }

// One row of the defaults table. A row carries its own reader because the fields have different
// types and sit at different depths, so no single member pointer type could reach them all.
struct FieldCase
{
    // Only a label for the failure message; nothing is looked up by it. It can use another unit
    // than the field it stands for: "attackMs" reads attackSeconds, so its row expects 0.01 rather
    // than 10, and "sustainPercent" expects 0.75 rather than 75.
    const char* name;
    // The result is widened to double whatever the field's type. Floats and ints convert without
    // loss and a bool becomes 0 or 1. Enum fields are cast to int inside their readers, because a
    // scoped enum does not convert to a number by itself.
    std::function<double(const SynthVoiceParameters&)> read;
    // A value for a float field that binary cannot hold exactly needs the f suffix. 0.35f widens
    // to about 0.34999999404, the same double the reader returns, while a plain 0.35 would be a
    // different double and fail. Values such as 0.5 are exact in both types, so they work without
    // the suffix.
    double expected;
};

// The assertions here stop the build instead of failing at run time, so a change that breaks the
// layout is caught before any test runs.
TEST(SynthVoiceParameters, IsAPlainRecordThatStartsWithFilters12)
{
    // Comparing and copying the record as raw memory relies on this. It rules out members such as
    // std::string or std::vector, and it also means the destructor is trivial, which lets the last
    // test leave its placement-built records without destroying them.
    static_assert(std::is_trivially_copyable_v<SynthVoiceParameters>);
    // Needed for offsetof below to be fully defined by the language. It also rules out virtual
    // functions and mixed access control among the data members.
    static_assert(std::is_standard_layout_v<SynthVoiceParameters>);
    // A new field must therefore go somewhere after filterPair12. Putting it in front would shift
    // the pair away from offset zero and break the build.
    static_assert(offsetof(SynthVoiceParameters, filterPair12) == 0);
    // The size is written to the test report and not compared with anything, so adding a field
    // does not fail here.
    RecordProperty("bytes", static_cast<int>(sizeof(SynthVoiceParameters)));
}

// Samples the defaults rather than listing every field. Arrays are mostly probed at chosen
// elements, often the last one or one whose default differs from its neighbours, such as
// partialStructure[26] at 1 beside partialStructure[27] at 0.
TEST(SynthVoiceParameters, ConstructorWritesTheDefaults)
{
    // One record serves all rows. The readers take it by const reference, so no row can alter what
    // a later one sees.
    const auto p = make();
    using P = SynthVoiceParameters;
    // Labels count from one and indices from zero, so "osc4Enabled" reads element 3 and
    // "mod72Source" element 71. Some arrays start at a later item: oscillatorBasics[0] belongs to
    // oscillator 2, because the first oscillator's values are direct fields such as
    // oscillatorGain; envelopes[0] is envelope 2; audioFollow[0] is envelope 5;
    // phaseExtraOffset[2] is oscillator 4. Letters in scene labels give a corner, so "sceneToneB2"
    // is toneCorners[1][1]. When adding a row, work out the index from the array's first item, not
    // from the label alone.
    const FieldCase cases[] = {
        // voice output and switches
        { "masterGain", [](const P& v) { return v.masterGain; }, 0.0 },
        { "vectorVoiceAmp", [](const P& v) { return v.vectorVoiceAmp; }, -1.0 },
        { "voiceLimit", [](const P& v) { return v.voiceLimit; }, 16 },
        { "osc4Enabled", [](const P& v) { return v.oscillatorEnabled[3]; }, 1 },
        { "subEnabled", [](const P& v) { return v.subEnabled; }, 1 },
        { "noiseEnabled", [](const P& v) { return v.noiseEnabled; }, 1 },
        // oscillator sources
        { "osc1Engine", [](const P& v) { return v.oscillatorSources[0].engine; }, 0 },
        { "osc3Character", [](const P& v) { return v.oscillatorSources[2].character; }, 0.35f },
        { "osc2PitchScale", [](const P& v) { return v.oscillatorSources[1].pitchScale; }, 4095 },
        { "osc4ZadedGrainJitter", [](const P& v) { return v.oscillatorSources[3].zadedGrainJitter; }, -1 },
        { "osc1ZadedResonance", [](const P& v) { return v.oscillatorSources[0].zadedResonatorResonance; }, 30 },
        { "osc1Tempo", [](const P& v) { return v.oscillatorSources[0].tempoBpm; }, 120 },
        { "osc1WaveCircuitP6", [](const P& v) { return v.oscillatorSources[0].waveCircuit[5]; }, 440 },
        { "osc1WaveCircuitP17", [](const P& v) { return v.oscillatorSources[0].waveCircuit[16]; }, 0.6699505f },
        { "osc2WaveCircuitP38", [](const P& v) { return v.oscillatorSources[1].waveCircuit[37]; }, -1 },
        { "osc1PartialStructureP1", [](const P& v) { return v.oscillatorSources[0].partialStructure[0]; }, 32 },
        { "osc1PartialStructureP27", [](const P& v) { return v.oscillatorSources[0].partialStructure[26]; }, 1 },
        { "osc1PartialStructureP28", [](const P& v) { return v.oscillatorSources[0].partialStructure[27]; }, 0 },
        { "osc1PartialStructureP36", [](const P& v) { return v.oscillatorSources[0].partialStructure[35]; }, 440 },
        { "osc1VectorLoopEnd", [](const P& v) { return v.oscillatorSources[0].vectorSample.loopEnd; }, 1 },
        { "osc1SpectralHigh", [](const P& v) { return v.oscillatorSources[0].vectorSample.spectralHighHz; }, 20000 },
        { "osc1MaskLevel16", [](const P& v) { return v.oscillatorSources[0].vectorSample.maskLevels[15]; }, 0.5 },
        { "osc1GrainLength", [](const P& v) { return v.oscillatorSources[0].vectorGrain.lengthSeconds; }, 0.125f },
        { "osc1GrainDensity", [](const P& v) { return v.oscillatorSources[0].vectorGrain.density; }, 4 },
        { "osc1SampleSustain", [](const P& v) { return v.oscillatorSources[0].vectorSampleEnvelope.sustain; }, 1 },
        // FM banks
        { "fm4Index", [](const P& v) { return v.fm4.index; }, 0.35f },
        { "fm4Op2Ratio", [](const P& v) { return v.fm4.operators[1].ratio; }, 2 },
        { "fm4Op3Level", [](const P& v) { return v.fm4.operators[2].level; }, 0.45f },
        { "fm4Op1Sustain", [](const P& v) { return v.fm4.operators[0].sustain; }, 0.75f },
        { "osc2Fm4Op3Decay", [](const P& v) { return v.oscillatorFm4[1].operators[2].decay; }, 0.2f },
        { "osc4Fm4Op4Release", [](const P& v) { return v.oscillatorFm4[3].operators[3].release; }, 0.2f },
        { "osc1FmOwn", [](const P& v) { return v.fmOwnBank[0]; }, 0 },
        // oscillator basics
        { "wavetablePosition", [](const P& v) { return v.wavetablePosition; }, 0 },
        { "unisonVoices", [](const P& v) { return v.unisonVoices; }, 1 },
        { "detuneCents", [](const P& v) { return v.detuneCents; }, 12 },
        { "stereoSpread", [](const P& v) { return v.stereoSpread; }, 0.75f },
        { "oscillatorGain", [](const P& v) { return v.oscillatorGain; }, 0.5f },
        { "osc2WavetablePosition", [](const P& v) { return v.oscillatorBasics[0].wavetablePosition; }, 0.66f },
        { "osc3WavetablePosition", [](const P& v) { return v.oscillatorBasics[1].wavetablePosition; }, 0.33f },
        { "osc4WavetablePosition", [](const P& v) { return v.oscillatorBasics[2].wavetablePosition; }, 1 },
        { "osc2Gain", [](const P& v) { return v.oscillatorBasics[0].gain; }, 0 },
        { "osc4Gain", [](const P& v) { return v.oscillatorBasics[2].gain; }, 0 },
        // routing graph and exciters
        { "audioGraphNode2Balance", [](const P& v) { return v.audioGraphNodes[1].balance; }, -1 },
        { "audioGraphSendOnlyMask", [](const P& v) { return v.audioGraphNodes[6].sendOnlyMask; }, 1 },
        { "audioGraphDBalance", [](const P& v) { return v.audioGraphDNode.balance; }, -1 },
        { "excitation1Enabled", [](const P& v) { return v.excitations[0].enabled; }, 0 },
        { "excitation2P2", [](const P& v) { return v.excitations[1].controls[1]; }, 0.6699505f },
        { "excitation1P3", [](const P& v) { return v.excitations[0].controls[2]; }, -12 },
        { "excitation1P15", [](const P& v) { return v.excitations[0].controls[14]; }, 0.7071f },
        { "excitation2P19", [](const P& v) { return v.excitations[1].controls[18]; }, 12 },
        // voice and stack options, filter routing
        { "fixedPitchNote3", [](const P& v) { return v.fixedPitchNote[2]; }, -1 },
        { "vectorWheelStart", [](const P& v) { return v.vectorWheelStart; }, -1 },
        { "osc4UnisonVoices", [](const P& v) { return v.oscillatorUnisonVoices[3]; }, 1 },
        { "osc1VectorBlend", [](const P& v) { return v.vectorBlend[0]; }, 0.75f },
        { "osc2VectorDetune", [](const P& v) { return v.vectorDetune[1]; }, 0.25f },
        { "sourceFilter3Cutoff", [](const P& v) { return v.sourceFilter3Cutoff; }, 4000 },
        { "sourceFilter4Resonance", [](const P& v) { return v.sourceFilter4Resonance; }, 0.1f },
        { "filter34Balance", [](const P& v) { return v.filter34Balance; }, 0.5 },
        { "osc1FilterRoute", [](const P& v) { return v.filterRoute[0]; }, 0 },
        { "subFilterRoute", [](const P& v) { return v.filterRoute[4]; }, 2 },
        { "noiseFilterRoute", [](const P& v) { return v.filterRoute[5]; }, 2 },
        { "qualityMode", [](const P& v) { return v.qualityMode; }, 1 },
        // both filter pairs
        { "filterCutoffHz", [](const P& v) { return v.filterPair12.cutoffHz; }, 18000 },
        { "filter2CutoffHz", [](const P& v) { return v.filterPair12.cutoffHzB; }, 18000 },
        { "filter3CutoffHz", [](const P& v) { return v.filterPair34.cutoffHz; }, 18000 },
        { "filter4CutoffHz", [](const P& v) { return v.filterPair34.cutoffHzB; }, 18000 },
        { "filter34Pair.balance", [](const P& v) { return v.filterPair34.balance; }, 0.5 },
        // home performance, dorazi, vector motion
        { "vectorX", [](const P& v) { return v.vectorX; }, 0.5 },
        { "vectorY", [](const P& v) { return v.vectorY; }, 0.5 },
        { "vectorSculptAmount", [](const P& v) { return v.vectorSculptAmount; }, 0.6f },
        { "sceneToneB2", [](const P& v) { return v.homePerformance.toneCorners[1][1]; }, 8000 },
        { "sceneFxD4", [](const P& v) { return v.homePerformance.fxCorners[3][3]; }, 0.55f },
        { "sceneAnchorAY", [](const P& v) { return v.homePerformance.activeAnchors[0].y; }, 1 },
        { "sceneCustom8C", [](const P& v) { return v.homePerformance.customLanes[7].corners[2]; }, 0.5 },
        { "doraziSize", [](const P& v) { return v.doraziSize; }, 80 },
        { "doraziSpread", [](const P& v) { return v.doraziSpread; }, 0.65f },
        { "doraziTravel", [](const P& v) { return v.doraziTravel; }, 0.35f },
        { "vectorMotionEnabled", [](const P& v) { return v.vectorMotion.enabled; }, 0 },
        { "vectorMotionRateHz", [](const P& v) { return v.vectorMotion.rateHz; }, 0.2f },
        { "vectorMotionDepthY", [](const P& v) { return v.vectorMotion.depthY; }, 1 },
        { "vectorMotionReturn", [](const P& v) { return v.vectorMotion.returnFraction; }, 0.2f },
        { "vectorMotionPathPoints", [](const P& v) { return v.vectorMotion.path.count; }, 0 },
        // sub, noise, envelope extras
        { "subOctave", [](const P& v) { return v.subOctave; }, -1 },
        { "noiseToneFrequencyV3", [](const P& v) { return v.noiseToneFrequency; }, 1000 },
        { "noiseToneQV3", [](const P& v) { return v.noiseToneQ; }, 0.7071068f },
        { "env5AudioFollowAttack", [](const P& v) { return v.audioFollow[0].attackMs; }, 5 },
        { "env8AudioFollowRelease", [](const P& v) { return v.audioFollow[3].releaseMs; }, 300 },
        { "env6AudioFollowThreshold", [](const P& v) { return v.audioFollow[1].thresholdDb; }, -50 },
        { "osc3PitchScale", [](const P& v) { return v.pitchQuantizeScale[2]; }, 4095 },
        { "envelopeDurationPosition", [](const P& v) { return v.envelopeDurationPosition; }, 0.5 },
        // amplitude envelope and playing
        { "attackMs", [](const P& v) { return v.ampEnvelope.attackSeconds; }, 0.01f },
        { "decayMs", [](const P& v) { return v.ampEnvelope.decaySeconds; }, 0.15f },
        { "sustainPercent", [](const P& v) { return v.ampEnvelope.sustainLevel; }, 0.75f },
        { "releaseMs", [](const P& v) { return v.ampEnvelope.releaseSeconds; }, 0.25f },
        { "ampLoop", [](const P& v) { return v.ampEnvelope.loop; }, 0 },
        { "velocityAmount", [](const P& v) { return v.velocityAmount; }, 1 },
        { "ampEnvRetrigger", [](const P& v) { return v.ampEnvRetrigger; }, 1 },
        { "pitchBendRange", [](const P& v) { return v.pitchBendRange; }, 2 },
        { "midiInputChannel", [](const P& v) { return v.midiInputChannel; }, 1 },
        { "mpeMemberChannels", [](const P& v) { return v.mpeMemberChannels; }, 15 },
        { "mpeMemberBendRange", [](const P& v) { return v.mpeMemberBendRange; }, 48 },
        { "macro8", [](const P& v) { return v.macros[7]; }, 0 },
        // LFOs
        { "lfo1Wave", [](const P& v) { return static_cast<int>(v.lfos[0].waveform); }, 0 },
        { "lfo2Wave", [](const P& v) { return static_cast<int>(v.lfos[1].waveform); }, 1 },
        { "lfo4Wave", [](const P& v) { return static_cast<int>(v.lfos[3].waveform); }, 1 },
        { "lfo2Rate", [](const P& v) { return v.lfos[1].rateHz; }, 0.35f },
        { "lfo3Rate", [](const P& v) { return v.lfos[2].rateHz; }, 0.18f },
        { "lfo4Rate", [](const P& v) { return v.lfos[3].rateHz; }, 2 },
        { "lfo8Rate", [](const P& v) { return v.lfos[7].rateHz; }, 1 },
        { "lfo3Phase", [](const P& v) { return v.lfos[2].phase; }, 0.5 },
        { "lfo5Scope", [](const P& v) { return v.lfos[4].scope; }, 1 },
        { "lfo1ZadedShape", [](const P& v) { return v.lfos[0].zadedShape; }, -1 },
        { "lfo1ZadedSmooth", [](const P& v) { return v.lfos[0].zadedSmoothing; }, -0.001f },
        { "lfo6Amount", [](const P& v) { return v.lfos[5].amount; }, 1 },
        { "lfo7CustomCount", [](const P& v) { return v.lfos[6].shape.pointCount; }, 0 },
        { "lfo1ShiftMode", [](const P& v) { return v.lfos[0].shiftFlip; }, 0.5 },
        { "lfo3RateBase", [](const P& v) { return v.lfoRateBase[2]; }, -1 },
        // envelopes 2..8, MSEGs, matrix
        { "env2Attack", [](const P& v) { return v.envelopes[0].adsr.attackSeconds; }, 0.01f },
        { "env3Decay", [](const P& v) { return v.envelopes[1].adsr.decaySeconds; }, 0.75f },
        { "env3Sustain", [](const P& v) { return v.envelopes[1].adsr.sustainLevel; }, 0.5 },
        { "env3Release", [](const P& v) { return v.envelopes[1].adsr.releaseSeconds; }, 1 },
        { "env4Attack", [](const P& v) { return v.envelopes[2].adsr.attackSeconds; }, 0.005f },
        { "env4Release", [](const P& v) { return v.envelopes[2].adsr.releaseSeconds; }, 0.5 },
        { "env8Decay", [](const P& v) { return v.envelopes[6].adsr.decaySeconds; }, 0.25f },
        { "env5Amount", [](const P& v) { return v.envelopes[3].amount; }, 1 },
        { "env7Mode", [](const P& v) { return v.envelopes[5].mode; }, 1 },
        { "modMidiCcNumber", [](const P& v) { return v.modMidiCcNumber; }, 2 },
        { "mseg1Duration", [](const P& v) { return v.msegs[0].cycleSeconds; }, 2 },
        { "mseg2Points", [](const P& v) { return v.msegs[1].pointCount; }, 8 },
        { "mseg3Point5", [](const P& v) { return v.msegs[2].levels[4]; }, 0.75f },
        { "mseg4Point8", [](const P& v) { return v.msegs[3].levels[7]; }, 0 },
        { "mseg1RateContour", [](const P& v) { return v.msegs[0].rateContour; }, -1 },
        { "mod1Enabled", [](const P& v) { return v.modulationSlots[0].enabled; }, 1 },
        { "mod72Source", [](const P& v) { return static_cast<int>(v.modulationSlots[71].source); }, 0 },
        { "mod40Destination", [](const P& v) { return static_cast<int>(v.modulationSlots[39].destination); }, 0 },
        { "mod7Amount", [](const P& v) { return v.modulationSlots[6].amount; }, 0 },
        // performance, FINISH, fixed velocity, curves, randomness
        { "arpEnabled", [](const P& v) { return v.performance.arpEnabled; }, 0 },
        { "arpRate", [](const P& v) { return v.performance.arpRate; }, 2 },
        { "chordInterval4", [](const P& v) { return v.performance.chordIntervals[3]; }, 12 },
        { "seqLength", [](const P& v) { return v.performance.sequencer.seqLength; }, 16 },
        { "seq32Gate", [](const P& v) { return v.performance.sequencer.steps[31].gate; }, 0.8f },
        { "finishEnabled", [](const P& v) { return v.finish.enabled; }, 0 },
        { "finishWidth", [](const P& v) { return v.finish.width; }, 1 },
        { "fixedVelocityEnabled", [](const P& v) { return v.fixedVelocityEnabled; }, 0 },
        { "fixedVelocityLevel", [](const P& v) { return v.fixedVelocityLevel; }, 100 },
        { "customCurve16Points", [](const P& v) { return v.customCurves[15].pointCount; }, 0 },
        { "velocityInputTransferV163", [](const P& v) { return v.velocityInputTransfer; }, 0 },
        { "noteRandomStartV171", [](const P& v) { return v.noteRandomStart; }, 321 },
        { "noteRandomStride", [](const P& v) { return v.noteRandomStride; }, 407 },
        { "osc1PhaseFirstV173", [](const P& v) { return v.osc1PhaseFirst; }, 320 },
        { "osc1PhaseExtra", [](const P& v) { return v.osc1PhaseExtra; }, 403 },
        { "osc4PhaseExtraOffset", [](const P& v) { return v.phaseExtraOffset[2]; }, 333 },
        { "noisePhaseOffsetV179", [](const P& v) { return v.noisePhaseOffset; }, 422 },
    };
    // EXPECT_DOUBLE_EQ accepts a gap of up to four double steps, far finer than one float step, so
    // a float field must in effect hold exactly the expected float. A mismatch does not end the
    // loop, so one run reports every wrong default. The label is added because the failing
    // expression reads the same for all rows.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.read(*p), c.expected) << c.name;
}

// Covers three cases in turn: two records built separately must match, an assigned copy must match
// its source, and a copy with one edited field must not.
TEST(SynthVoiceParameters, EqualRecordsCompareEqualByteForByte)
{
    // Construct over storage full of different garbage: padding must not leak
    // into the comparison the engine makes.
    alignas(SynthVoiceParameters) static unsigned char a[sizeof(SynthVoiceParameters)];
    // The alignment has to be asked for, since a plain unsigned char array may start at any
    // address while placement new needs storage aligned for the record. Static storage also keeps
    // both buffers off the stack.
    alignas(SynthVoiceParameters) static unsigned char b[sizeof(SynthVoiceParameters)];
    // The two fills must differ. If both buffers held the same byte, anything construction left
    // unwritten would still agree and the comparison would pass unnoticed. With 0xAB in one and
    // 0x5C in the other, a single untouched byte makes memcmp return nonzero.
    std::memset(a, 0xAB, sizeof(a));
    // Filling at run time, before construction, also matters when the test is repeated in one
    // process: static buffers would otherwise still hold the previous run's records.
    std::memset(b, 0x5C, sizeof(b));
    // Builds the record in place without allocating. The buffer owns the storage, so this pointer
    // must not be deleted.
    auto* first = new (a) SynthVoiceParameters();
    auto* second = new (b) SynthVoiceParameters();
    // Compares the full size, padding included. A new field without a default, or a new gap
    // between fields that construction does not fill, would show up here even if no row in the
    // table mentions it.
    EXPECT_EQ(std::memcmp(first, second, sizeof(SynthVoiceParameters)), 0);

    auto copy = make();
    // Moves the copy off the default of 16, so the match below depends on the assignment having
    // overwritten it.
    copy->voiceLimit = 3;
    *copy = *first;
    // The source is the record built over the 0xAB fill and the target came from the heap, so the
    // match does not rest on both having started from the same memory.
    EXPECT_EQ(std::memcmp(first, copy.get(), sizeof(SynthVoiceParameters)), 0);

    // Edits one float inside the second nested filter pair, away from the start of the record. The
    // pair's own default for this field is 1.0, so 0.5 is a real change.
    copy->filterPair34.mixB = 0.5f;
    // The counterpart of the equality checks: it shows that the comparison spans the nested pairs
    // and does not simply report every two records as equal.
    EXPECT_NE(std::memcmp(first, copy.get(), sizeof(SynthVoiceParameters)), 0);
}
} // namespace
