// The sound-source share of the parameter snapshot: engine layers, source
// architectures and the overtone copy, sample and grain groups, FM banks,
// basic controls, sub, noise, exciters and unison layers, read back from the
// record the processor hands to the engine.
#include "plugin/processor/ParameterReading.h"
#include "engine/records/SynthParameters.h"
#include "plugin/processor/snapshot/OscillatorSnapshot.h"
#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Drives parameters into a prepared processor and reads the resulting record. A value takes effect
// only when a block runs, so both writers below end with one. The tests use set() for ordinary
// values and raw() where a value has to arrive unchecked.
struct OscillatorSnapshot : PreparedProcessorFixture<64>
{
    // Sets a plain value through the host path and runs one block.
    void set(const char* id, float value)
    {
        // A wrong id ends only this helper. The test body continues with the parameter unset, so
        // the first failure reported is the one to look at.
        ASSERT_NE(processor.getParameterState().getParameter(id), nullptr) << id;
        processor.setParameterActualValueOnMessageThread(id, value);
        block();
    }

    // Writes a plain value straight into the value cell (as a corrupt state or
    // an out-of-range automation would) and forces the next block to refill.
    void raw(const char* id, float value)
    {
        auto* cell = processor.getParameterState().getRawParameterValue(id);
        ASSERT_NE(cell, nullptr) << id;
        // Storing into the cell skips the parameter's own range handling, so the number reaches
        // the snapshot code as it is and the clamping there is what gets tested.
        cell->store(value);
        nudge = !nudge;
        // Writing the cell directly does not go through the host path, so an unrelated parameter
        // is changed to trigger the refill. It alternates between 0.25 and 0.5 because repeating
        // the same value would be no change.
        processor.setParameterActualValueOnMessageThread("macro8", nudge ? 0.25f : 0.5f);
        block();
    }

    float value(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load(); }

    // Tests that change a parameter after reading the record call this again, rather than rely on
    // a reference taken before the change.
    const tembra::SynthParameters& p() const { return processor.getSnapshot(); }

    bool nudge = false;
};
} // namespace

TEST_F(OscillatorSnapshot, StartUpFieldsFollowTheirParameters)
{
    namespace sn = tembra::snapshot;
    const auto& s = p();
    EXPECT_FLOAT_EQ(s.oscillatorGain, sn::dbToGainSilentAt(value("oscillatorGain"), -100.0f));
    // `oscillatorBasics` starts at OSC 2, because the first oscillator keeps its basic controls in
    // fields of the record itself. OSC 3 is therefore index 1.
    EXPECT_FLOAT_EQ(s.oscillatorBasics[0].gain, sn::dbToGainSilentAt(value("osc2Gain"), -100.0f));
    EXPECT_FLOAT_EQ(s.wavetablePosition, value("wavetablePosition") / 100.0f);
    EXPECT_FLOAT_EQ(s.stereoSpread, value("stereoSpread") / 100.0f);
    EXPECT_EQ(s.unisonVoices, static_cast<int>(value("unisonVoices")));
    // `oscillatorSources` does include the first oscillator, so here the index is the oscillator
    // number minus one.
    EXPECT_EQ(s.oscillatorSources[0].engine, static_cast<int>(value("osc1Engine")));
    EXPECT_FLOAT_EQ(s.oscillatorSources[0].character, value("osc1Character") * 0.01f);
    // This and the other literals below pin defaults. They fail when a default changes, whereas
    // the lines that read value() follow the parameter.
    EXPECT_EQ(s.oscillatorSources[0].pitchScale, 4095);
    EXPECT_FLOAT_EQ(s.oscillatorSources[2].tempoBpm, 120.0f);
    EXPECT_EQ(s.fm4.algorithm, static_cast<int>(value("fm4Algorithm")));
    EXPECT_FLOAT_EQ(s.fm4.operators[3].release, value("fm4Op4Release") * 0.001f);
    EXPECT_FLOAT_EQ(s.noiseToneQ, value("noiseToneQV3"));
    EXPECT_EQ(s.noisePhaseOffset, 422);
    EXPECT_EQ(s.phaseExtraOffset[0], 111);
    EXPECT_EQ(s.oscillatorSources[1].vectorPitchSource, 4) << "the note is the default ratio reference";
    // `present` separates "no choice made" from an explicit off, which a single bool could not
    // express.
    EXPECT_FALSE(s.oscillatorSources[0].grainPhaseLock.present) << "\"Use Sample\" leaves the sample's setting";
}

TEST_F(OscillatorSnapshot, EngineCodeTakesTheNewestSetLayer)
{
    struct Case { float engine, v2, v3, overtone, architecture; int expected; };
    // The columns are in the order of the struct, and the layers rank overtone, architecture, V3,
    // V2, then the classic engine. Zero means a layer is not in use. In these rows V2 gives its
    // value minus 1 (6 becomes 5), V3 gives 1 + 5 = 6, the architecture adds 6 (3 becomes 9), and
    // overtone always gives 13.
    const Case cases[] = {
        { 2, 0, 0, 0, 0, 2 },  { 2, 6, 0, 0, 0, 5 }, { 3, 1, 0, 0, 0, 0 }, { 2, 3, 1, 0, 0, 6 },
        { 0, 0, 0, 0, 3, 9 },  { 0, 0, 1, 0, 6, 12 }, { 0, 0, 0, 1, 3, 13 }, { 4, 0, 0, 1, 0, 13 },
    };
    // All five layers are written for each case, so nothing carries over from the row before.
    for (const auto& c : cases)
    {
        set("osc3Engine", c.engine);
        set("osc3EngineV2", c.v2);
        set("osc3EngineV3", c.v3);
        set("osc3OvertoneV17", c.overtone);
        set("osc3ArchitectureV4", c.architecture);
        EXPECT_EQ(p().oscillatorSources[2].engine, c.expected)
            << c.engine << " " << c.v2 << " " << c.v3 << " " << c.overtone << " " << c.architecture;
    }
    // The three layers that outrank V2 are cleared after it, since the last row left overtone on
    // and that would still give 13. The value 40 is then held to the last entry, 6, which is
    // engine 5.
    raw("osc3EngineV2", 40.0f);
    raw("osc3OvertoneV17", 0.0f);
    raw("osc3ArchitectureV4", 0.0f);
    raw("osc3EngineV3", 0.0f);
    EXPECT_EQ(p().oscillatorSources[2].engine, 5) << "an extended engine beyond its last entry is the last";
}

TEST_F(OscillatorSnapshot, ClassicEnginesReadTheirOwnDetailControls)
{
    set("osc2EngineV2", 0.0f);
    set("osc2Engine", 3.0f);
    set("osc2EngineDetail3P1", 40.0f);
    set("osc2EngineDetail3P2", 70.0f);
    set("osc2EngineDetail1P1", 10.0f);
    // The digit after "Detail" in the id is the classic engine's number, so engine 3 reads 40 and
    // 70 as 0.4 and 0.7 and ignores the 10 stored for engine 1.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].detail1, 0.4f);
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].detail2, 0.7f);
    set("osc2Engine", 1.0f);
    // Only the engine changed, so 0.1 can come only from the value stored earlier for engine 1.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].detail1, 0.1f);
}

TEST_F(OscillatorSnapshot, ArchitectureControlsAreNormalisedAndDriveThePosition)
{
    // OSC 2 as "Prism" (architecture 5, engine 11, parameters numbered 11).
    set("osc2ArchitectureV4", 5.0f);
    set("osc2OvertoneV17", 0.0f);
    set("osc2WavetablePosition", 90.0f);
    set("osc2Wave", 10.0f);
    set("osc2Architecture11Wave", 40.0f);
    set("osc2Architecture11Shape", 2.0f);
    set("osc2Architecture11Character", 80.0f);
    set("osc2Architecture11P1", 25.0f);
    set("osc2Architecture11P3", 75.0f);
    const auto& s = p();
    // Architecture 5 plus 6 gives engine 11, and that engine number, not the architecture number,
    // appears in the parameter ids.
    EXPECT_EQ(s.oscillatorSources[1].engine, 11);
    EXPECT_FLOAT_EQ(s.oscillatorBasics[0].wavetablePosition, 0.4f) << "the architecture wave, not the position";
    EXPECT_FLOAT_EQ(s.oscillatorWave[1], 0.4f);
    EXPECT_EQ(s.oscillatorSources[1].sourceShape, 2);
    EXPECT_FLOAT_EQ(s.oscillatorSources[1].character, 0.8f);
    // P1 and P3 have different scales here: P1 divides by 50, so 25 gives 0.5, while P3 divides by
    // 100, so 75 gives 0.75.
    EXPECT_FLOAT_EQ(s.oscillatorSources[1].detail1, 0.5f);
    EXPECT_FLOAT_EQ(s.oscillatorSources[1].detail3, 0.75f);
    raw("osc2Architecture11P1", 60.0f);
    // 60 / 50 would be 1.2, so the normalised value is clamped to 1.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].detail1, 1.0f);

    set("osc2ArchitectureV4", 0.0f);
    // With the architecture off, the 90 and 10 stored at the start count again. The architecture's
    // own wave of 40 no longer reaches either field.
    EXPECT_FLOAT_EQ(p().oscillatorBasics[0].wavetablePosition, 0.9f) << "a wavetable engine keeps its position";
    EXPECT_FLOAT_EQ(p().oscillatorWave[1], 0.1f);
}

TEST_F(OscillatorSnapshot, OvertoneCopyReplacesTheArchitectureAndPartialFields)
{
    set("osc1OvertoneV17", 1.0f);
    set("osc1SynthesisCoreV54", 0.0f);
    set("osc1PartialStructureV19", 1.0f);
    set("osc1Architecture13P1", 4.25f);
    set("osc1OvertoneCopy5V94", 2.0f);
    set("osc1PartialSpectrumV18", 1.0f);
    set("osc1Partial1LevelV18", 20.0f);
    set("osc1OvertoneCopy8V94", 1.0f);
    set("osc1OvertoneCopy9V94", 50.0f);
    set("osc1PartialStructureP1V19", 7.0f);

    // Original design: the architecture fields and their own partial levels.
    set("osc1OvertoneDesignBankV94", 0.0f);
    EXPECT_EQ(p().oscillatorSources[0].engine, 13);
    // The control is mapped from 0.25..8 to 0..1, so 4.25 becomes 4 / 7.75, about 0.516.
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].detail1, (4.25f - 0.25f) / 7.75f);
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].partialLevels[0], 0.2f);
    EXPECT_TRUE(p().oscillatorSources[0].partialStructureEnabled);
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].partialStructure[0], 7.0f);

    // Overtone copy in use.
    set("osc1OvertoneDesignBankV94", 1.0f);
    // The detail now comes from copy control 5: 2.0 becomes 1.75 / 7.75, about 0.226. The
    // architecture control still holds 4.25.
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].detail1, (2.0f - 0.25f) / 7.75f);
    EXPECT_TRUE(p().oscillatorSources[0].partialSpectrumEnabled);
    // Copy control 9 supplies this level, 50 as 0.5, in place of the 20 held by the partial's own
    // parameter.
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].partialLevels[0], 0.5f);
    // The structure switch is still set to 1, but it has no effect while the copy is in use, and
    // the stored 7 is not read either.
    EXPECT_FALSE(p().oscillatorSources[0].partialStructureEnabled);
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].partialStructure[0], 32.0f) << "structure values keep their defaults";

    // The spectral core turns the copy off and reads the structure values again.
    set("osc1SynthesisCoreV54", 2.0f);
    // The design bank is still 1 here, so the core value alone decides that the copy is left out.
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].detail1, (4.25f - 0.25f) / 7.75f);
    EXPECT_FLOAT_EQ(p().oscillatorSources[0].partialStructure[0], 7.0f);
}

TEST_F(OscillatorSnapshot, PartialLevelsKeepDefaultsWhileTheSpectrumIsOff)
{
    set("osc4OvertoneV17", 1.0f);
    set("osc4PartialSpectrumV18", 0.0f);
    set("osc4Partial3LevelV18", 30.0f);
    EXPECT_FALSE(p().oscillatorSources[3].partialSpectrumEnabled);
    // The stored 30 is not read while the spectrum is off, so the level stays at its default of 0.
    // Turning the spectrum on brings it in without writing it again.
    EXPECT_FLOAT_EQ(p().oscillatorSources[3].partialLevels[2], 0.0f);
    set("osc4PartialSpectrumV18", 1.0f);
    EXPECT_FLOAT_EQ(p().oscillatorSources[3].partialLevels[2], 0.3f);
}

TEST_F(OscillatorSnapshot, SampleGroupKeepsItsRangesOrdered)
{
    set("osc1VectorLoopStartV90", 60.0f);
    set("osc1VectorLoopEndV90", 30.0f);
    set("osc1VectorKeyLowV90", 70.0f);
    set("osc1VectorKeyHighV90", 40.0f);
    set("osc1VectorSpectralLowV90", 800.0f);
    set("osc1VectorSpectralHighV90", 300.0f);
    set("osc1VectorSampleAttackV88", 250.0f);
    set("osc1VectorPlaybackV90", 2.0f);
    set("osc1VectorGrainLengthV92", 80.0f);
    const auto& s = p().oscillatorSources[0];
    EXPECT_FLOAT_EQ(s.vectorSample.loopStart, 0.6f);
    // When the ends cross, the upper one is raised to the lower one: the end of 30 moves up to the
    // start of 60. The same rule turns key 40 into 70 and 300 Hz into 800 Hz.
    EXPECT_FLOAT_EQ(s.vectorSample.loopEnd, 0.6f);
    EXPECT_EQ(s.vectorSample.keyLow, 70);
    EXPECT_EQ(s.vectorSample.keyHigh, 70);
    EXPECT_FLOAT_EQ(s.vectorSample.spectralHighHz, 800.0f);
    // Milliseconds become seconds, 250 to 0.25, as does the grain length of 80 to 0.08.
    EXPECT_FLOAT_EQ(s.vectorSampleEnvelope.attack, 0.25f);
    // Playback value 2 sets both flags. Value 1, tried below, sets playback without the spectral
    // mode.
    EXPECT_TRUE(s.vectorSample.playbackOn);
    EXPECT_TRUE(s.vectorSample.spectralMode);
    EXPECT_FLOAT_EQ(s.vectorGrain.lengthSeconds, 0.08f);

    set("osc1VectorPlaybackV90", 1.0f);
    EXPECT_TRUE(p().oscillatorSources[0].vectorSample.playbackOn);
    EXPECT_FALSE(p().oscillatorSources[0].vectorSample.spectralMode);
    raw("osc1VectorKeyHighV90", 300.0f);
    // 300 is held to 127, the highest MIDI note.
    EXPECT_EQ(p().oscillatorSources[0].vectorSample.keyHigh, 127);
}

TEST_F(OscillatorSnapshot, GrainGainAndPhaseLockRules)
{
    struct Gain { float db, gain; };
    // The gain is limited to 24 dB either way before conversion: -30 counts as -24, which is
    // 10^-1.2 or about 0.063, and 30 counts as 24, which is 10^1.2 or about 15.85.
    for (const auto& c : { Gain { -30.0f, 0.06309573f }, Gain { 30.0f, std::pow(10.0f, 1.2f) }, Gain { 0.0f, 1.0f } })
    {
        raw("osc2VectorGrainGainV181", c.db);
        // The tolerance scales with the expected gain, since a fixed one would be too loose for
        // 0.063 or too tight for 15.85.
        EXPECT_NEAR(p().oscillatorSources[1].vectorGrain.outputGain, c.gain, c.gain * 1.0e-6f) << c.db;
    }
    raw("osc2VectorGrainGainV181", -30.0f);
    // Exact equality is meant here. A conversion that lands on a neighbouring float passes the
    // check above but fails this one.
    EXPECT_EQ(p().oscillatorSources[1].vectorGrain.outputGain, 0.06309573f) << "exactly the -24 dB gain";

    set("osc2GrainPhaseLockV15", 1.0f);
    // The parameter has three states: 0 leaves the sample's setting, 1 is an explicit off and 2 an
    // explicit on. `value` carries the choice when `present` is true.
    EXPECT_TRUE(p().oscillatorSources[1].grainPhaseLock.present);
    EXPECT_FALSE(p().oscillatorSources[1].grainPhaseLock.value);
    set("osc2GrainPhaseLockV15", 2.0f);
    EXPECT_TRUE(p().oscillatorSources[1].grainPhaseLock.present);
    EXPECT_TRUE(p().oscillatorSources[1].grainPhaseLock.value);

    set("osc2VectorGrainWindowV180", 1.0f);
    raw("osc2VectorGrainSkewV180", 150.0f);
    EXPECT_EQ(p().oscillatorSources[1].vectorGrain.window, 1);
    // Skew is clamped at 100 and keeps its percent scale, unlike the many percent controls that
    // are divided by 100.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].vectorGrain.skew, 100.0f);
}

TEST_F(OscillatorSnapshot, SharedMasksUnpackPerOscillator)
{
    set("vectorSampleTransportMaskV198", 5.0f);
    set("oscillatorOctaveStackMaskV13", 10.0f);
    const auto& s = p();
    // 5 is binary 0101, with the lowest bit for OSC 1, so oscillators 1 and 3 are on.
    EXPECT_TRUE(s.vectorSampleTransport[0]);
    EXPECT_FALSE(s.vectorSampleTransport[1]);
    EXPECT_TRUE(s.vectorSampleTransport[2]);
    EXPECT_FALSE(s.vectorSampleTransport[3]);
    // This mask is not unpacked: the record keeps the 10 as one number.
    EXPECT_EQ(s.oscillatorOctaveStackMask, 10);
}

TEST_F(OscillatorSnapshot, SwitchesTurnOnAtHalf)
{
    // The half-way values go straight into the cells so that the comparison itself is tested. It
    // includes the limit: 0.5 is on and 0.4999 is off.
    raw("osc3VectorFreezeV90", 0.5f);
    raw("osc3SpectrumSyncV59", 0.5f);
    raw("subPolarityV3", 0.5f);
    EXPECT_TRUE(p().oscillatorSources[2].vectorSample.freeze);
    EXPECT_TRUE(p().oscillatorSources[2].spectrumSync);
    EXPECT_TRUE(p().subPolarity);
    raw("osc3VectorFreezeV90", 0.4999f);
    raw("osc3SpectrumSyncV59", 0.4999f);
    raw("subPolarityV3", 0.4999f);
    EXPECT_FALSE(p().oscillatorSources[2].vectorSample.freeze);
    EXPECT_FALSE(p().oscillatorSources[2].spectrumSync);
    EXPECT_FALSE(p().subPolarity);
}

TEST_F(OscillatorSnapshot, SpectrumAndZadedFieldsReachTheSourceRecord)
{
    set("osc4FeedbackSelfPDV165", 1.0f);
    set("osc4ZadedResonatorModelV229", 1.0f);
    set("osc4ZadedResonatorCoarseV217", -7.0f);
    set("osc4PartialStereoV203", 1.0f);
    const auto& s = p().oscillatorSources[3];
    // This flag is expected on after osc4FeedbackSelfPDV165 is set. The two names share nothing,
    // so a search for one does not lead to the other.
    EXPECT_TRUE(s.outputTap);
    EXPECT_EQ(s.zadedResonatorModel, 1);
    // The coarse value and the partial stereo amount below arrive unscaled: -7 stays -7 and 1
    // stays 1.
    EXPECT_FLOAT_EQ(s.zadedResonatorCoarse, -7.0f);
    EXPECT_FLOAT_EQ(s.partialStereo, 1.0f);
}

TEST_F(OscillatorSnapshot, WaveCircuitValuesAreReadOnlyWhenInUse)
{
    set("osc2WaveCircuitV19", 0.0f);
    set("osc2SynthesisCoreV54", 0.0f);
    set("osc2WaveCircuitP6V19", 220.0f);
    // The stored 220 is not read while both the switch and the core are 0.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].waveCircuit[5], 440.0f) << "default while off";
    set("osc2SynthesisCoreV54", 2.0f);
    // Core value 2 is enough to have the values read, even with the wave circuit's own switch at
    // 0.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].waveCircuit[5], 220.0f);
    set("osc2SynthesisCoreV54", 0.0f);
    set("osc2WaveCircuitV19", 1.0f);
    EXPECT_TRUE(p().oscillatorSources[1].waveCircuitEnabled);
    // The opposite case: the core is back at 0 and the switch alone brings the values in.
    EXPECT_FLOAT_EQ(p().oscillatorSources[1].waveCircuit[5], 220.0f);
}

TEST_F(OscillatorSnapshot, FmBanksConvertTheirUnits)
{
    set("fm4Algorithm", 3.0f);
    set("fm4Index", 60.0f);
    set("fm4Op2Attack", 20.0f);
    set("fm4Op2Ratio", 3.5f);
    set("osc3FmOwn", 1.0f);
    set("osc3Fm4Op4Sustain", 40.0f);
    set("osc3Fm4Op1Release", 1500.0f);
    const auto& s = p();
    EXPECT_EQ(s.fm4.algorithm, 3);
    // Percent becomes a fraction and milliseconds become seconds, so 60 gives 0.6 and an attack of
    // 20 gives 0.02. The ratio passes through unchanged.
    EXPECT_FLOAT_EQ(s.fm4.index, 0.6f);
    EXPECT_FLOAT_EQ(s.fm4.operators[1].attack, 0.02f);
    EXPECT_FLOAT_EQ(s.fm4.operators[1].ratio, 3.5f);
    // Each oscillator has its own flag and bank, indexed by its number minus one, apart from the
    // shared `fm4` bank. Setting OSC 3 must leave OSC 2's flag off.
    EXPECT_TRUE(s.fmOwnBank[2]);
    EXPECT_FALSE(s.fmOwnBank[1]);
    EXPECT_FLOAT_EQ(s.oscillatorFm4[2].operators[3].sustain, 0.4f);
    EXPECT_FLOAT_EQ(s.oscillatorFm4[2].operators[0].release, 1.5f);
}

TEST_F(OscillatorSnapshot, BasicControlsConvertAndClamp)
{
    set("osc3PhaseDegrees", 90.0f);
    set("osc3Pan", -50.0f);
    set("osc3CoarseSemitones", -7.0f);
    set("osc3FineCents", 12.5f);
    set("osc3Gain", -20.0f);
    set("osc3InstrumentStart", 30.0f);
    set("osc1InstrumentStart", 60.0f);
    set("unisonVoices", 5.0f);
    const auto& s = p();
    // Index 1 is OSC 3, as this array begins at OSC 2.
    const auto& b = s.oscillatorBasics[1];
    // Degrees become a fraction of a turn: 90 / 360 is 0.25.
    EXPECT_FLOAT_EQ(b.phase, 0.25f);
    EXPECT_FLOAT_EQ(b.pan, -0.5f);
    EXPECT_EQ(b.coarseSemitones, -7);
    EXPECT_FLOAT_EQ(b.fineCents, 12.5f);
    // -20 dB is 10^(-20/20), or 0.1.
    EXPECT_NEAR(b.gain, 0.1f, 1.0e-6f);
    EXPECT_FLOAT_EQ(b.instrumentStart, 0.3f);
    // OSC 1's start is a field of the record itself, so both places have to be filled.
    EXPECT_FLOAT_EQ(s.instrumentStart, 0.6f);
    EXPECT_EQ(s.unisonVoices, 5);

    set("oscillatorGain", -100.0f);
    // Compared exactly, because a plain conversion would give 0.00001. One decibel higher, the
    // normal formula applies again and gives about 0.0000112.
    EXPECT_EQ(p().oscillatorGain, 0.0f) << "-100 dB is silent";
    set("oscillatorGain", -99.0f);
    EXPECT_NEAR(p().oscillatorGain, 1.122e-5f, 1.0e-8f);
    raw("pan", 250.0f);
    // 250 percent would be 2.5, which is clamped to full right.
    EXPECT_FLOAT_EQ(p().pan, 1.0f);
}

TEST_F(OscillatorSnapshot, SubOctaveAndNoiseTypeLayers)
{
    set("subOctave", 0.0f);
    set("subOctaveV2", 0.0f);
    // The older control counts downwards from -1: 0 gives -1 and 1 gives -2.
    EXPECT_EQ(p().subOctave, -1);
    EXPECT_FALSE(p().subOctaveExtended);
    set("subOctave", 1.0f);
    EXPECT_EQ(p().subOctave, -2);
    set("subOctaveV2", 3.0f);
    set("subOctave", 0.0f);
    // A non-zero V2 value takes over and counts from 0: 3 gives -2 and 1 gives 0. The older
    // control is at 0 here and would give -1.
    EXPECT_EQ(p().subOctave, -2) << "the extended octave wins";
    EXPECT_TRUE(p().subOctaveExtended);
    set("subOctaveV2", 1.0f);
    EXPECT_EQ(p().subOctave, 0);

    set("noiseType", 2.0f);
    set("noiseExtension", 0.0f);
    EXPECT_EQ(p().noiseType, 2);
    set("noiseExtension", 12.0f);
    // Extension 0 leaves the base type of 2 in force. With the same base, extension 12 is expected
    // as type 14.
    EXPECT_EQ(p().noiseType, 14);
}

TEST_F(OscillatorSnapshot, LevelsAndTrimsHaveTheirFloors)
{
    set("subGain", -100.0f);
    set("noiseGain", -6.0f);
    raw("noiseOutputGainV3", -100.0f);
    set("subOutputGainV3", 6.0f);
    const auto& s = p();
    // The level uses the silent floor, so -100 dB is exactly 0. The trim further down is also
    // given -100 dB but follows the plain formula to 0.00001.
    EXPECT_EQ(s.subGain, 0.0f);
    // -6 dB is 10^-0.3, about 0.501, and the +6 dB trim below is its inverse, about 1.995.
    EXPECT_NEAR(s.noiseGain, 0.5011872f, 1.0e-6f);
    EXPECT_NEAR(s.noiseOutputGain, 1.0e-5f, 1.0e-10f) << "the trim has no silence floor";
    EXPECT_NEAR(s.subOutputGain, 1.9952623f, 1.0e-5f);
}

TEST_F(OscillatorSnapshot, NoiseFieldsClampToTheirRanges)
{
    set("noiseVectorColourEnabledV148", 1.0f);
    raw("noiseToneFrequencyV3", 50000.0f);
    raw("noiseToneQV3", 0.0f);
    raw("noiseSampleStartV154", -1.0f);
    raw("noiseStereoWidthV182", 300.0f);
    set("noiseToneModeV3", 2.0f);
    const auto& s = p();
    EXPECT_TRUE(s.noiseVectorColourEnabled);
    // Each raw value lies outside its range and lands on the nearer limit. The width is also
    // scaled from percent, so 300 would be 3 and ends at 1.
    EXPECT_FLOAT_EQ(s.noiseToneFrequency, 22000.0f);
    EXPECT_FLOAT_EQ(s.noiseToneQ, 0.1f);
    EXPECT_FLOAT_EQ(s.noiseSampleStart, 0.0f);
    EXPECT_FLOAT_EQ(s.noiseStereoWidth, 1.0f);
    EXPECT_EQ(s.noiseToneMode, 2);
}

TEST_F(OscillatorSnapshot, OwnUnisonMaskAndLegacySwitch)
{
    set("oscillatorOwnUnisonMaskV16", -1.0f);
    set("independentUnison", 1.0f);
    // A mask of -1 hands the decision to the older switch, and the record then holds 0 for the
    // mask rather than -1.
    EXPECT_TRUE(p().independentUnison);
    EXPECT_EQ(p().ownUnisonMask, 0);
    set("oscillatorOwnUnisonMaskV16", 5.0f);
    // The older switch is still 1 but is ignored once the mask holds a real value such as 5.
    EXPECT_FALSE(p().independentUnison);
    EXPECT_EQ(p().ownUnisonMask, 5);
}

TEST_F(OscillatorSnapshot, ReferenceUnisonOverridesTheOscillatorCount)
{
    set("osc2UnisonV2", 6.0f);
    set("osc2ReferenceUnisonV6", 0.0f);
    // A reference count of 0 means not in use, so the oscillator's own count of 6 applies until 12
    // replaces it.
    EXPECT_EQ(p().oscillatorUnisonVoices[1], 6);
    set("osc2ReferenceUnisonV6", 12.0f);
    EXPECT_EQ(p().oscillatorUnisonVoices[1], 12);
    raw("osc2UnisonV2", 30.0f);
    set("osc2ReferenceUnisonV6", 0.0f);
    // The oscillator's own count is limited to 8, so 30 becomes 8. The reference count is not held
    // to that limit, as the 12 above shows.
    EXPECT_EQ(p().oscillatorUnisonVoices[1], 8);
}

TEST_F(OscillatorSnapshot, ExcitersCopyControlsOnlyWhileOn)
{
    set("excitation2EnabledV23", 0.0f);
    set("excitation2P7V23", 900.0f);
    EXPECT_FALSE(p().excitations[1].enabled);
    // P7 is index 6. The stored 900 is not copied while the exciter is off, so the field keeps its
    // default of 400.
    EXPECT_FLOAT_EQ(p().excitations[1].controls[6], 400.0f) << "default while off";
    set("excitation2EnabledV23", 1.0f);
    EXPECT_TRUE(p().excitations[1].enabled);
    EXPECT_FLOAT_EQ(p().excitations[1].controls[6], 900.0f);
}

TEST_F(OscillatorSnapshot, WarpsStacksAndPhaseStreams)
{
    set("osc2WarpMode", 4.0f);
    set("osc2WarpAmount", 30.0f);
    set("osc2CrossWarp2Source", 3.0f);
    set("osc2Warp2Amount", 80.0f);
    set("osc2Warp1TypeV6", 22.0f);
    set("osc2Warp2TapV6", 8.0f);
    set("osc4DiscreteOctaveBaseV146", -3.0f);
    set("osc4ReferenceTransposeV6", 24.0f);
    set("osc4FixedPitchNoteV11", 60.0f);
    set("osc3SpreadV2", -40.0f);
    set("osc3DetuneV2", 150.0f);
    set("osc3VectorStackV88", 1.0f);
    set("osc1PostUnisonPanV177", 1.0f);
    set("osc3PhaseStreamV175", 1.0f);
    set("osc4PhaseExtraOffsetV175", 1000.0f);
    set("osc1PhaseStrideV173", 9.0f);
    set("osc2PitchQuantizeV220", 1.0f);
    set("osc2PitchScaleV220", 2741.0f);
    set("sourceLevelLaw", 1.0f);
    const auto& s = p();
    EXPECT_EQ(s.oscillatorBasics[0].warpMode, tembra::OscWarpMode::pwm);
    EXPECT_FLOAT_EQ(s.oscillatorBasics[0].warpAmount, 0.3f);
    // The outer index is the oscillator and the inner one the warp slot, both counted from zero:
    // OSC 2's second warp is [1] and [1], and its first warp's type is slot 0.
    EXPECT_EQ(s.phaseWarps[1].source[1], 3);
    EXPECT_FLOAT_EQ(s.phaseWarps[1].amount[1], 0.8f);
    EXPECT_EQ(s.phaseWarps[1].type[0], 22);
    EXPECT_EQ(s.phaseWarps[1].tap[1], 8);
    EXPECT_EQ(s.discreteOctaveBase[3], -3);
    EXPECT_EQ(s.referenceTranspose[3], 24);
    EXPECT_EQ(s.fixedPitchNote[3], 60);
    // The spread becomes a fraction, -40 to -0.4, while the detune on the next line stays in
    // cents.
    EXPECT_FLOAT_EQ(s.stackSpread[2], -0.4f);
    EXPECT_FLOAT_EQ(s.oscillatorDetuneCents[2], 150.0f);
    EXPECT_TRUE(s.vectorStack[2]);
    EXPECT_TRUE(s.oscillatorPostUnisonPan[0]);
    // OSC 1's switch is expected to show both in its own entry and in this single flag.
    EXPECT_TRUE(s.postUnisonPan);
    EXPECT_TRUE(s.phaseStream[2]);
    EXPECT_EQ(s.phaseExtraOffset[2], 1000);
    EXPECT_EQ(s.osc1PhaseStride, 9);
    EXPECT_TRUE(s.pitchQuantize[1]);
    // The quantise switch and its scale are held twice, in the arrays of the record and in the
    // oscillator's source, and both copies have to agree.
    EXPECT_TRUE(s.oscillatorSources[1].pitchQuantize);
    EXPECT_EQ(s.pitchQuantizeScale[1], 2741);
    EXPECT_EQ(s.oscillatorSources[1].pitchScale, 2741);
    EXPECT_EQ(s.sourceLevelLaw, 1);
}

TEST_F(OscillatorSnapshot, UnchangedParametersGiveEqualRecordsAndNoAllocation)
{
    set("osc1ArchitectureV4", 2.0f);
    set("osc2WaveCircuitV19", 1.0f);
    set("excitation1EnabledV23", 1.0f);
    // Taken as copies, not references, so that the block below cannot change what the new record
    // is compared with. The three switches above make sure the optional groups are in use.
    const auto sources = p().oscillatorSources;
    const auto exciters = p().excitations[0].controls;
    const auto fm = p().oscillatorFm4;

    processor.setParameterActualValueOnMessageThread("macro8", 0.75f); // refill, nothing of ours changed
    {
        // The guard covers the block alone. Setting the parameter happens before it, so any
        // allocation there is not counted.
        tembra::test::AllocationGuard guard;
        block();
        EXPECT_EQ(guard.allocations(), 0u);
    }
    // Whole records are compared, so a field that is left unset or differs from one refill to the
    // next fails here even if no other test reads it.
    EXPECT_TRUE(p().oscillatorSources == sources);
    EXPECT_TRUE(p().excitations[0].controls == exciters);
    EXPECT_TRUE(p().oscillatorFm4 == fm);
}
