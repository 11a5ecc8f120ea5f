// The sound-source share of the parameter snapshot. Layered fields are written
// oldest first; a newer layer overwrites only when it is set, so the newest set
// layer wins and sounds saved before a layer existed keep their meaning.
#include "plugin/processor/snapshot/OscillatorSnapshot.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

#include "plugin/processor/ParameterReading.h"

#include "engine/oscillators/OscillatorTables.h"

namespace tembra::snapshot
{
namespace
{
using Source = OscillatorSourceParameters;

// Pairs an ID suffix with the bool of the source record it feeds, so bindEach() and the second
// pass of fillSources() can both walk one table. "SpectrumSyncV59" becomes "osc1SpectrumSyncV59"
// for OSC 1. Adding a switch means one table row and a matching count constant: a count larger
// than the list would leave rows with a null ID and a null member pointer.
struct FlagField
{
    const char* id;
    bool Source::*field;
};

// Same idea as FlagField for float members. The cached value is stored as read, without scaling,
// rounding or a clamp, so its range is whatever the host parameter delivers.
struct CopyField
{
    const char* id;
    float Source::*field;
};

// Source-record switches of the spectrum, Zaded and wave-circuit layers.
constexpr FlagField spectrumFlags[OscillatorSnapshot::spectrumFlagCount] = {
    { "SpectrumSyncV59", &Source::spectrumSync },
    { "SpectrumACV60", &Source::spectrumAc },
    { "SpectrumClusterTailV69", &Source::spectrumClusterTail },
    { "SpectrumSmoothPartialsV70", &Source::spectrumSmoothPartials },
    { "VectorLivePhaseTapV71", &Source::vectorLivePhaseTap },
    { "FeedbackSelfPDV165", &Source::outputTap },
    { "SpectrumChordStackV75", &Source::spectrumChordStack },
    { "ZadedSourceLevelsV230", &Source::zadedSourceLevels },
    { "ZadedSmoothLevelsV232", &Source::zadedSmoothLevels },
    { "ZadedNormaliseSampleV233", &Source::zadedNormaliseSample },
    { "SpectrumLinearSplitV76", &Source::spectrumLinearSplit },
    { "SpectrumAsymmetricFoldV77", &Source::spectrumAsymmetricFold },
    { "ZadedWindowGainV214", &Source::zadedWindowGain },
    { "ZadedWindowOrderV228", &Source::zadedWindowOrder },
    { "ZadedModalV206", &Source::zadedModal },
    { "ZadedSampleV208", &Source::zadedSample },
    { "WaveCircuitV19", &Source::waveCircuitEnabled },
};

// Raw values the engine interprets itself.
constexpr CopyField spectrumCopies[OscillatorSnapshot::spectrumCopyCount] = {
    { "ZadedChordVoicingV207", &Source::zadedChordVoicing },
    { "ZadedGrainDensityV209", &Source::zadedGrainDensity },
    { "ZadedSampleLevelV209", &Source::zadedSampleLevel },
    { "ZadedEngineLevelV209", &Source::zadedEngineLevel },
    { "ZadedGrainRatioV212", &Source::zadedGrainRatio },
    { "ZadedGrainEnvelopeV212", &Source::zadedGrainEnvelope },
    { "ZadedGrainPitchRandomV212", &Source::zadedGrainPitchRandom },
    { "ZadedGrainStartWidthV223", &Source::zadedGrainStartWidth },
    { "ZadedGrainModLevelV213", &Source::zadedGrainModLevel },
    { "ZadedGrainJitterV213", &Source::zadedGrainJitter },
    { "ZadedResonatorMixV217", &Source::zadedResonatorMix },
    { "ZadedResonatorCoarseV217", &Source::zadedResonatorCoarse },
    { "ZadedResonatorResonanceV217", &Source::zadedResonatorResonance },
    { "ZadedResonatorInharmonicityV217", &Source::zadedResonatorInharmonicity },
    { "PartialEdgesV201", &Source::partialEdges },
    { "PartialStereoV203", &Source::partialStereo },
};

// The order is a contract with fillSources(), which reads these by position: 0 shape, 1 wave, 2
// character, 3 drift, 4 to 6 the three details. The first seven overtone copy slots follow the
// same order, so moving a name here would mismatch both sets.
constexpr const char* architectureFieldNames[OscillatorSnapshot::architectureControls] = {
    "Shape", "Wave", "Character", "Drift", "P1", "P2", "P3",
};

// Positions match op[0] to op[5] in fillFm(). Swapping two names would load, for example, a decay
// time into the attack.
constexpr const char* operatorFieldNames[6] = { "Ratio", "Level", "Attack", "Decay", "Sustain", "Release" };

// Engine codes with their own detail controls ("EngineDetail" + code).
constexpr bool hasEngineDetail(int code) noexcept { return code >= 0 && code <= 6 && code != 4; }

// One above the highest value taken from the architecture choice, which is capped at 6. It gives
// engine code 13 and selects row 6 of architectureFields, whose IDs contain "Architecture13".
constexpr int overtoneArchitecture = 7;

// An architecture control normalised over its host range.
float normalised(float value, const ArchitectureParameterSpec& spec) noexcept
{
    // Maps the host range to 0..1: with a range of -24..24, a value of 12 gives 36 / 48 = 0.75.
    // The range is the divisor, so maximum must differ from minimum. Values outside the range end
    // at 0 or 1.
    return clampFloat((value - spec.minimum) / (spec.maximum - spec.minimum), 0.0f, 1.0f);
}

// Silent at or below -100 dB (oscillator, sub and noise levels).
float levelGain(float db) noexcept { return dbToGainSilentAt(db, -100.0f); }
} // namespace

// Has to run before fill(), which reaches each value only through the indices stored here.
void OscillatorSnapshot::bind(RawParameterCache& cache)
{
    // Every instance binds the same IDs: the first one of the process looks them up.
    SharedFamilyBinding<OscillatorSnapshot>::bind(*this, cache,
                                    [](OscillatorSnapshot& f, RawParameterCache& c) { f.bindEach(c); });
}

// Builds each ID string once and keeps the index that cache.add() returns. The strings must match
// the registered host parameters exactly, including the version suffix, because nothing later in
// this class looks an ID up again.
void OscillatorSnapshot::bindEach(RawParameterCache& cache)
{
    // Serves both the shared bank and the oscillators' own banks; only the prefix differs. "fm4"
    // gives "fm4Op1Ratio", while "osc2Fm4" gives "osc2Fm4Op1Ratio".
    auto bindFm = [&cache](FmIds& ids, const juce::String& prefix) {
        ids.algorithm = cache.add(prefix + "Algorithm");
        ids.index = cache.add(prefix + "Index");
        ids.feedback = cache.add(prefix + "Feedback");
        ids.modSource = cache.add(prefix + "ModSource");
        ids.modDepth = cache.add(prefix + "ModDepth");
        // Stores 4 operators times 6 fields, 24 indices per bank. Operator numbers in the IDs
        // start at 1, the array rows at 0.
        for (int k = 0; k < 4; ++k)
            for (int f = 0; f < 6; ++f)
                ids.operators[static_cast<size_t>(k)][static_cast<size_t>(f)] =
                    cache.add(prefix + "Op" + juce::String(k + 1) + operatorFieldNames[f]);
    };

    // IDs count oscillators from 1 and arrays from 0: i = 2 fills osc[2] with the "osc3..."
    // parameters.
    for (int i = 0; i < oscillators; ++i)
    {
        auto& o = osc[static_cast<size_t>(i)];
        const int n = i + 1;
        const juce::String pre = "osc" + juce::String(n);
        auto id = [&](const char* field) { return cache.add(pre + field); };

        o.engine = id("Engine");
        o.engineV2 = id("EngineV2");
        o.engineV3 = id("EngineV3");
        o.overtone = id("OvertoneV17");
        o.architecture = id("ArchitectureV4");
        o.sourceShape = id("SourceShape");
        o.character = id("Character");
        o.drift = id("Drift");

        o.sample = id("VectorSampleV88");
        o.sampleAttack = id("VectorSampleAttackV88");
        o.sampleDecay = id("VectorSampleDecayV88");
        o.sampleSustain = id("VectorSampleSustainV88");
        o.sampleRelease = id("VectorSampleReleaseV88");
        o.playback = id("VectorPlaybackV90");
        o.loopMode = id("VectorLoopModeV90");
        o.loopStart = id("VectorLoopStartV90");
        o.loopEnd = id("VectorLoopEndV90");
        o.loopFade = id("VectorLoopFadeV90");
        o.randomStart = id("VectorRandomStartV90");
        o.keyLow = id("VectorKeyLowV90");
        o.keyHigh = id("VectorKeyHighV90");
        o.scanRate = id("VectorScanRateV90");
        o.freeze = id("VectorFreezeV90");
        o.spectralLow = id("VectorSpectralLowV90");
        o.spectralHigh = id("VectorSpectralHighV90");
        o.spectralMix = id("VectorSpectralMixV90");
        o.grain = id("VectorGrainV92");
        o.grainDensityMode = id("VectorGrainDensityModeV92");
        o.grainKeyTrack = id("VectorGrainKeyTrackV96");
        o.grainLength = id("VectorGrainLengthV92");
        o.grainDensity = id("VectorGrainDensityV92");
        o.grainPitchRandom = id("VectorGrainPitchRandomV92");
        o.grainWindow = id("VectorGrainWindowV180");
        o.grainSkew = id("VectorGrainSkewV180");
        o.grainPrime = id("VectorGrainPrimeV181");
        o.grainGain = id("VectorGrainGainV181");
        o.mask = id("VectorSpectralMaskV93");
        o.maskShift = id("VectorSpectralMaskShiftV93");
        o.maskMix = id("VectorSpectralMaskMixV93");
        // The band number sits in the middle of the ID, as in "osc1VectorSpectralMaskLevel16V93",
        // so the plain suffix helper id() cannot build it.
        for (int b = 0; b < 16; ++b)
            o.maskLevels[static_cast<size_t>(b)] = cache.add(pre + "VectorSpectralMaskLevel" + juce::String(b + 1) + "V93");
        o.pitch = id("VectorPitchV91");
        o.pitchSource = id("VectorPitchSourceV91");
        o.pitchRatio = id("VectorPitchRatioV91");
        o.pitchHz = id("VectorPitchHzV91");
        o.grainPhaseLock = id("GrainPhaseLockV15");

        // The engine code is used directly as the row number, which is why code 4 keeps a row
        // although it has no detail controls. Its indices stay -1, and fillSources() tests the
        // same hasEngineDetail() before reading, so that -1 is not passed to the cache.
        for (int code = 0; code < 7; ++code)
            for (int k = 0; k < 2; ++k)
                o.engineDetail[static_cast<size_t>(code)][static_cast<size_t>(k)] =
                    hasEngineDetail(code) ? cache.add(pre + "EngineDetail" + juce::String(code) + "P" + juce::String(k + 1))
                                          : -1;
        o.enabled = id("Enabled");
        o.wave = id("Wave");

        // The number in the ID is the engine code, not the row: row 0 is "Architecture7" and row 6
        // is "Architecture13". This agrees with fillSources(), where engine = arch + 6 and the row
        // is arch - 1.
        for (int a = 0; a < architectures; ++a)
            for (int k = 0; k < architectureControls; ++k)
                o.architectureFields[static_cast<size_t>(a)][static_cast<size_t>(k)] =
                    cache.add(pre + "Architecture" + juce::String(a + 7) + architectureFieldNames[k]);
        o.synthesisCore = id("SynthesisCoreV54");
        o.partialStructure = id("PartialStructureV19");
        o.overtoneDesignBank = id("OvertoneDesignBankV94");
        // Slots 0 to 6 hold the seven architecture controls, slot 7 the partial spectrum switch,
        // and slots from 8 on the partial levels. The IDs count from 1, so slot 7 is
        // "OvertoneCopy8V94".
        for (int k = 0; k < overtoneCopyFields; ++k)
            o.overtoneCopy[static_cast<size_t>(k)] = cache.add(pre + "OvertoneCopy" + juce::String(k + 1) + "V94");
        o.partialSpectrum = id("PartialSpectrumV18");
        for (int k = 0; k < Source::partialCount; ++k)
            o.partialLevels[static_cast<size_t>(k)] = cache.add(pre + "Partial" + juce::String(k + 1) + "LevelV18");

        // Index k here must stay the index k of the spectrumFlags table, because the fill loop
        // joins the two by position to find the destination member.
        for (int k = 0; k < spectrumFlagCount; ++k)
            o.spectrumFlags[static_cast<size_t>(k)] = id(spectrumFlags[k].id);
        for (int k = 0; k < spectrumCopyCount; ++k)
            o.spectrumCopies[static_cast<size_t>(k)] = id(spectrumCopies[k].id);
        o.resonatorModel = id("ZadedResonatorModelV229");
        for (int k = 0; k < Source::waveCircuitCount; ++k)
            o.waveCircuit[static_cast<size_t>(k)] = cache.add(pre + "WaveCircuitP" + juce::String(k + 1) + "V19");
        for (int k = 0; k < Source::partialStructureCount; ++k)
            o.partialStructureValues[static_cast<size_t>(k)] =
                cache.add(pre + "PartialStructureP" + juce::String(k + 1) + "V19");

        o.fmOwn = id("FmOwn");
        // Each oscillator has a full bank of its own beside the shared one; fmOwn records which of
        // the two the oscillator is set to use.
        bindFm(o.fm, pre + "Fm4");

        // OSC 1 keeps the older unprefixed IDs of its basic controls.
        if (n == 1)
        {
            o.wavetablePosition = cache.add("wavetablePosition");
            o.phase = cache.add("phaseDegrees");
            o.pan = cache.add("pan");
            o.coarse = cache.add("coarseSemitones");
            o.fine = cache.add("fineCents");
            o.gain = cache.add("oscillatorGain");
        }
        else
        {
            o.wavetablePosition = id("WavetablePosition");
            o.phase = id("PhaseDegrees");
            o.pan = id("Pan");
            o.coarse = id("CoarseSemitones");
            o.fine = id("FineCents");
            o.gain = id("Gain");
            // Bound from OSC 2 upward only, and fillLaterAdditions() reads these two under the
            // same condition. OSC 1 has its own group of phase stream parameters, bound further
            // down without the loop.
            o.phaseStream = id("PhaseStreamV175");
            o.phaseExtraOffset = id("PhaseExtraOffsetV175");
        }
        o.instrumentStart = id("InstrumentStart");

        o.discreteOctaveBase = id("DiscreteOctaveBaseV146");
        o.octaveContour = id("OctaveContourV146");
        o.warpMode = id("WarpMode");
        o.warpAmount = id("WarpAmount");
        o.crossWarp1 = id("CrossWarp1Source");
        o.crossWarp2 = id("CrossWarp2Source");
        o.warp2Amount = id("Warp2Amount");
        o.warp1Type = id("Warp1TypeV6");
        o.warp2Type = id("Warp2TypeV6");
        o.warp1Tap = id("Warp1TapV6");
        o.warp2Tap = id("Warp2TapV6");
        o.pitchQuantize = id("PitchQuantizeV220");
        o.pitchScale = id("PitchScaleV220");
        o.referenceTranspose = id("ReferenceTransposeV6");
        o.fixedPitchNote = id("FixedPitchNoteV11");
        o.frameSelection = id("FrameSelectionV172");
        o.postUnisonPan = id("PostUnisonPanV177");
        o.stackSpatial = id("StackSpatialV178");
        o.contiguousPhase = id("ContiguousPhaseV185");
        o.unisonV2 = id("UnisonV2");
        o.referenceUnison = id("ReferenceUnisonV6");
        o.detuneV2 = id("DetuneV2");
        o.spreadV2 = id("SpreadV2");
        o.randomPhaseV2 = id("RandomPhaseV2");
        o.vectorStack = id("VectorStackV88");
        o.vectorStackLevel = id("VectorStackLevelV159");
        o.vectorBlend = id("VectorBlendV88");
        o.vectorDetune = id("VectorDetuneV88");
    }

    bindFm(sharedFm, "fm4");

    // The exciter number comes first and the control number after "P": "excitation1EnabledV23",
    // then "excitation1P1V23" and so on.
    for (int e = 0; e < 2; ++e)
    {
        const juce::String pre = "excitation" + juce::String(e + 1);
        auto& x = exciters[static_cast<size_t>(e)];
        x.enabled = cache.add(pre + "EnabledV23");
        for (int k = 0; k < ExcitationParameters::controlCount; ++k)
            x.controls[static_cast<size_t>(k)] = cache.add(pre + "P" + juce::String(k + 1) + "V23");
    }

    // From here on the values belong to the whole sound, not to a single oscillator, so the IDs
    // are written out in full.
    randomPhase = cache.add("randomPhase");
    unisonPhaseSpread = cache.add("unisonPhaseSpread");
    unisonVoices = cache.add("unisonVoices");
    detuneCents = cache.add("detuneCents");
    stereoSpread = cache.add("stereoSpread");
    subEnabled = cache.add("subEnabled");
    noiseEnabled = cache.add("noiseEnabled");
    subWaveform = cache.add("subWaveform");
    subOctave = cache.add("subOctave");
    subSource = cache.add("subSourceV2");
    subOctaveV2 = cache.add("subOctaveV2");
    subGain = cache.add("subGain");
    noiseGain = cache.add("noiseGain");
    noiseType = cache.add("noiseType");
    noiseExtension = cache.add("noiseExtension");
    syncMode = cache.add("syncMode");
    fmAmount = cache.add("fmAmount");
    ringAmount = cache.add("ringAmount");
    noiseColourEnabled = cache.add("noiseVectorColourEnabledV148");
    noiseColour = cache.add("noiseVectorColourV148");
    noiseRateDensity = cache.add("noiseRateDensityV152");
    noiseModulation = cache.add("noiseVectorModulationV155");
    noiseWhiteTap = cache.add("noiseVectorWhiteTapV157");
    noiseDirectClock = cache.add("noiseDirectSampleClockV154");
    noiseOneShot = cache.add("noiseSampleOneShotV154");
    noiseKeyTrack = cache.add("noiseSampleKeyTrackV154");
    noisePitchPosition = cache.add("noiseSamplePitchPositionV154");
    noiseSampleStart = cache.add("noiseSampleStartV154");
    noiseRandomStart = cache.add("noiseSampleRandomStartV154");
    sourceLevelLaw = cache.add("sourceLevelLaw");
    unisonCurve = cache.add("unisonCurve");
    unisonRandomDetune = cache.add("unisonRandomDetune");
    unisonRandomPan = cache.add("unisonRandomPan");
    ownUnisonMask = cache.add("oscillatorOwnUnisonMaskV16");
    independentUnison = cache.add("independentUnison");
    osc1PhaseStream = cache.add("osc1PhaseStreamV173");
    osc1PhaseFirst = cache.add("osc1PhaseFirstV173");
    osc1PhaseExtra = cache.add("osc1PhaseExtraV173");
    osc1PhaseStride = cache.add("osc1PhaseStrideV173");
    noisePhaseStream = cache.add("noisePhaseStreamV179");
    noisePhaseOffset = cache.add("noisePhaseOffsetV179");
    noiseStereoWidth = cache.add("noiseStereoWidthV182");
    noiseToneMode = cache.add("noiseToneModeV3");
    noiseSamplePlayback = cache.add("noiseSamplePlaybackV11");
    noiseToneFrequency = cache.add("noiseToneFrequencyV3");
    noiseToneQ = cache.add("noiseToneQV3");
    noiseOutputGain = cache.add("noiseOutputGainV3");
    subOutputGain = cache.add("subOutputGainV3");
    subPolarity = cache.add("subPolarityV3");
    referencePdUnipolar = cache.add("referencePdUnipolarV9");
    // Both masks pack one bit per oscillator into a single parameter. The octave stack mask goes
    // to the engine as one number, while fillSources() splits the transport mask into one switch
    // per oscillator.
    octaveStackMask = cache.add("oscillatorOctaveStackMaskV13");
    sampleTransportMask = cache.add("vectorSampleTransportMaskV198");
}

// The order of the steps matters. fillSources() must come before fillBasics(), which needs its
// architecture flags and the wave values it stored. fillFm() must come directly before
// guardOwnFmBanks(), which either saves or replaces the banks just read.
void OscillatorSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    const RawParameterCache& c = in.cache;
    // Filled by fillSources() and read by fillBasics(); true where an oscillator runs an
    // architecture engine.
    std::array<bool, oscillators> architecture {};
    fillSources(c, static_cast<float>(in.tempoBpm), p, architecture);
    fillFm(c, p);
    guardOwnFmBanks(in.editBatch, p);
    fillBasics(c, p, architecture);
    fillSubNoiseAndExciters(c, p);
    fillLaterAdditions(c, p);
}

// Works in two passes because the second needs to know which oscillators took their controls from
// the overtone copy. Fields behind a condition, such as detail1 to detail3, the partial levels and
// the grain phase lock, are not reset when the condition fails; they keep what the record already
// held.
void OscillatorSnapshot::fillSources(const RawParameterCache& c, float tempoBpm, SynthParameters& p,
                                     std::array<bool, oscillators>& architecture) const noexcept
{
    auto r = [&c](int index) { return c.read(index); };
    std::array<bool, oscillators> overtoneCopyInUse {};

    // First pass: engine, shape, sample group, detail and architecture controls.
    for (size_t i = 0; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        Source& s = p.oscillatorSources[i];

        // Three layers choose the classic engine, oldest first. The base choice covers codes 0 to
        // 4.
        int engine = truncClamp(r(o.engine), 0, 4);
        // Stored one higher than the engine code so that 0 can mean "not set": 1 selects engine 0,
        // 4 selects engine 3, and 6 or more selects engine 5.
        const int v2 = trunc(r(o.engineV2));
        if (v2 >= 1)
            engine = (v2 < 6 ? v2 : 6) - 1;
        // Code 6 has a switch of its own and overrides both earlier layers.
        if (flag(r(o.engineV3)))
            engine = 6;
        // The overtone switch is tested first, so it wins over an architecture choice that is also
        // set.
        int arch = 0; // 1..7 for an architecture oscillator
        if (flag(r(o.overtone)))
            arch = overtoneArchitecture;
        else if (const int a = trunc(r(o.architecture)); a >= 1)
            arch = a < 6 ? a : 6;
        // Architectures 1..7 become engine codes 7..13, clear of the classic codes 0..6. An
        // architecture therefore replaces whatever the three engine layers chose.
        if (arch != 0)
            engine = arch + 6;
        architecture[i] = arch != 0;
        s.engine = engine;

        // Shape, character and drift written here are final only for classic engines. An
        // architecture oscillator overwrites the three from its own controls further down in this
        // pass.
        s.sourceShape = truncClamp(r(o.sourceShape), 0, 3);
        s.character = percentTimes(r(o.character));
        s.drift = r(o.drift);

        // Vector-table sample, grain, spectral mask and pitch group.
        s.vectorSampleEnvelope.enabled = flag(r(o.sample));
        // Milliseconds to seconds: 250 becomes 0.25. Sustain is a percentage instead, so 80
        // becomes 0.8.
        s.vectorSampleEnvelope.attack = msToSecondsTimes(r(o.sampleAttack));
        s.vectorSampleEnvelope.decay = msToSecondsTimes(r(o.sampleDecay));
        s.vectorSampleEnvelope.sustain = percentTimes(r(o.sampleSustain));
        s.vectorSampleEnvelope.release = msToSecondsTimes(r(o.sampleRelease));
        auto& vs = s.vectorSample;
        // One choice value drives two switches. spectralMode needs at least 1.5, so a setting of 1
        // leaves it off and 2 turns it on, while playbackOn comes from the ordinary flag test of
        // the same value.
        const float playback = r(o.playback);
        vs.playbackOn = flag(playback);
        vs.spectralMode = playback >= 1.5f;
        vs.loopMode = truncClamp(r(o.loopMode), 0, 2);
        // The mask is one parameter for the four oscillators; bit i belongs to oscillator i, with
        // OSC 1 at bit 0.
        p.vectorSampleTransport[i] = maskBit(r(sampleTransportMask), 4, static_cast<int>(i));
        vs.loopStart = percentTimes(r(o.loopStart));
        vs.loopEnd = percentTimes(r(o.loopEnd));
        // Keeps the end from lying before the start. With start at 60 % and end at 40 %, both
        // become 0.6: an empty loop, not one of negative length.
        if (vs.loopEnd < vs.loopStart)
            vs.loopEnd = vs.loopStart;
        vs.loopFade = percentTimes(r(o.loopFade));
        vs.randomStart = percentTimes(r(o.randomStart));
        vs.keyLow = truncClamp(r(o.keyLow), 0, 127);
        int keyHigh = trunc(r(o.keyHigh));
        // Raised to keyLow first and capped at 127 afterwards. Since keyLow is already within
        // 0..127, the result is too, and the range holds at least one key: low 60 with high 40
        // gives 60..60.
        keyHigh = keyHigh < vs.keyLow ? vs.keyLow : keyHigh;
        vs.keyHigh = keyHigh > 127 ? 127 : keyHigh;
        vs.scanRate = percentTimes(r(o.scanRate));
        vs.freeze = flag(r(o.freeze));
        vs.spectralLowHz = r(o.spectralLow);
        vs.spectralHighHz = r(o.spectralHigh);
        // Same rule as for the loop points: a band whose edges cross collapses to zero width at
        // the lower edge.
        if (vs.spectralHighHz < vs.spectralLowHz)
            vs.spectralHighHz = vs.spectralLowHz;
        vs.spectralMix = percentTimes(r(o.spectralMix));
        auto& g = s.vectorGrain;
        g.enabled = flag(r(o.grain));
        g.grainsPerSecondMode = flag(r(o.grainDensityMode));
        g.keyTrackScan = flag(r(o.grainKeyTrack));
        g.lengthSeconds = msToSecondsTimes(r(o.grainLength));
        g.density = r(o.grainDensity);
        g.pitchRandom = r(o.grainPitchRandom);
        // Rounds, then folds any positive code to 1, so a value of 2 still selects window 1.
        g.window = nearest(r(o.grainWindow)) > 0 ? 1 : 0;
        // Stays in percent, -100..100, unlike the neighbouring values that are turned into
        // fractions. Whoever reads it has to expect that scale.
        g.skew = clampFloat(r(o.grainSkew), -100.0f, 100.0f);
        g.prime = flag(r(o.grainPrime));
        g.outputGain = dbToGainFloor24(r(o.grainGain));
        vs.maskOn = flag(r(o.mask));
        vs.maskShift = r(o.maskShift);
        vs.maskMix = percentTimes(r(o.maskMix));
        for (size_t b = 0; b < vs.maskLevels.size(); ++b)
            vs.maskLevels[b] = percentTimes(r(o.maskLevels[b]));
        s.vectorPitch = flag(r(o.pitch));
        s.vectorPitchSource = truncClamp(r(o.pitchSource), 0, 4);
        s.vectorPitchRatio = r(o.pitchRatio);
        s.vectorPitchHz = r(o.pitchHz);
        // 0 "Use Sample" leaves the sample's own setting in force.
        if (const int lock = trunc(r(o.grainPhaseLock)); lock != 0)
            s.grainPhaseLock = { lock == 2, true };

        // Engine detail controls of the classic engines.
        if (arch == 0 && hasEngineDetail(engine))
        {
            // The test above guards two things: code 4 has only -1 indices, and architecture codes
            // 7..13 would run past the seven rows.
            const auto& d = o.engineDetail[static_cast<size_t>(engine)];
            s.detail1 = percentTimes(r(d[0]));
            s.detail2 = percentTimes(r(d[1]));
        }

        p.oscillatorEnabled[i] = flag(r(o.enabled)) ? 1 : 0;
        // Stored for classic engines as well, but fillBasics() uses it as the table position only
        // for architecture oscillators, whose value is replaced below.
        p.oscillatorWave[i] = percentTimes(r(o.wave));

        // Classic engines are complete here. Their overtoneCopyInUse entry stays false, so the
        // second pass takes their partial structure switch as read.
        if (arch == 0)
            continue;

        // Architecture controls, from the overtone copy when it is in use.
        const bool copy = arch == overtoneArchitecture && flag(r(o.overtone)) && r(o.synthesisCore) < 1.5f
                          && flag(r(o.partialStructure)) && trunc(r(o.overtoneDesignBank)) == 1;
        // The copy counts only with the overtone switch on, the synthesis core below 1.5, the
        // partial structure on and design bank 1. The result is kept because the second pass must
        // then leave the partial structure off.
        overtoneCopyInUse[i] = copy;
        const auto& fields = o.architectureFields[static_cast<size_t>(arch - 1)];
        // Slot k means the same control in both sets, so the code below does not need to know
        // which one it reads.
        auto control = [&](size_t k) { return r(copy ? o.overtoneCopy[k] : fields[k]); };
        s.sourceShape = truncClamp(control(0), 0, 3);
        p.oscillatorWave[i] = percentTimes(control(1));
        s.character = percentTimes(control(2));
        s.drift = control(3);
        // The traits row supplies the host range of each of the three detail controls, which
        // differs between architectures. The engine receives them as 0..1 positions within that
        // range.
        const auto& traits = sourceArchitectureTraits[static_cast<size_t>(arch - 1)];
        s.detail1 = normalised(control(4), traits.parameters[0]);
        s.detail2 = normalised(control(5), traits.parameters[1]);
        s.detail3 = normalised(control(6), traits.parameters[2]);

        if (arch == overtoneArchitecture)
        {
            // Only the overtone architecture has partial levels. The switch and the levels come
            // from the same set, copy or own, so the two cannot be mixed. With the switch off the
            // levels are not read.
            s.partialSpectrumEnabled = flag(r(copy ? o.overtoneCopy[7] : o.partialSpectrum));
            if (s.partialSpectrumEnabled)
                for (size_t k = 0; k < s.partialLevels.size(); ++k)
                    s.partialLevels[k] = percentTimes(r(copy ? o.overtoneCopy[8 + k] : o.partialLevels[k]));
        }
    }

    p.subEnabled = flag(r(subEnabled)) ? 1 : 0;
    p.noiseEnabled = flag(r(noiseEnabled)) ? 1 : 0;

    // Second pass: core, spectrum and Zaded fields, wave circuit, partial structure.
    for (size_t i = 0; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        Source& s = p.oscillatorSources[i];
        // Core 2 uses the wave circuit and partial structure values whatever their switches say,
        // hence the extra test in the two conditions below.
        s.synthesisCore = truncClamp(r(o.synthesisCore), 0, 2);
        for (int k = 0; k < spectrumFlagCount; ++k)
            s.*(spectrumFlags[k].field) = flag(r(o.spectrumFlags[static_cast<size_t>(k)]));
        s.zadedResonatorModel = flag(r(o.resonatorModel)) ? 1 : 0;
        for (int k = 0; k < spectrumCopyCount; ++k)
            s.*(spectrumCopies[k].field) = r(o.spectrumCopies[static_cast<size_t>(k)]);
        s.tempoBpm = tempoBpm;
        // The copy requires the partial structure flag to be on, so without the second test each
        // oscillator using the copy would also start the partial structure.
        s.partialStructureEnabled = flag(r(o.partialStructure)) && !overtoneCopyInUse[i];
        // waveCircuitEnabled is the last row of the flag table, written by the loop above. This
        // test must stay after that loop, or it would look at the value left from before.
        if (s.waveCircuitEnabled || s.synthesisCore == 2)
            for (size_t k = 0; k < s.waveCircuit.size(); ++k)
                s.waveCircuit[k] = r(o.waveCircuit[k]);
        // The values are handed over raw. They are skipped when neither the structure nor core 2
        // needs them.
        if (s.partialStructureEnabled || s.synthesisCore == 2)
            for (size_t k = 0; k < s.partialStructure.size(); ++k)
                s.partialStructure[k] = r(o.partialStructureValues[k]);
    }
}

// One reader serves the shared bank and each oscillator's own. Algorithm and modulation source are
// cut to whole numbers but not clamped, so their limits come from the host parameters.
void OscillatorSnapshot::fillFm(const RawParameterCache& c, SynthParameters& p) const noexcept
{
    auto readBank = [&c](const FmIds& ids, Fm4Parameters& fm) {
        fm.algorithm = trunc(c.read(ids.algorithm));
        fm.index = percentTimes(c.read(ids.index));
        fm.feedback = percentTimes(c.read(ids.feedback));
        fm.modSource = trunc(c.read(ids.modSource));
        fm.modDepth = percentTimes(c.read(ids.modDepth));
        for (size_t k = 0; k < fm.operators.size(); ++k)
        {
            // The index order is that of operatorFieldNames. The ratio is stored as read, level
            // and sustain as fractions, and the three times in seconds.
            const auto& op = ids.operators[k];
            auto& out = fm.operators[k];
            out.ratio = c.read(op[0]);
            out.level = percentTimes(c.read(op[1]));
            out.attack = msToSecondsTimes(c.read(op[2]));
            out.decay = msToSecondsTimes(c.read(op[3]));
            out.sustain = percentTimes(c.read(op[4]));
            out.release = msToSecondsTimes(c.read(op[5]));
        }
    };
    readBank(sharedFm, p.fm4);
    for (size_t i = 0; i < oscillators; ++i)
    {
        // The own banks are read even when the switch is off, so the copy that guardOwnFmBanks()
        // saves is complete for each oscillator.
        p.fmOwnBank[i] = flag(c.read(osc[i].fmOwn));
        readBank(osc[i].fm, p.oscillatorFm4[i]);
    }
}

// Has three outcomes: without a store the live values stay, outside a batch they are saved, and
// during a batch the saved set replaces them. The shared bank fm4 is not covered and is always
// live.
void OscillatorSnapshot::guardOwnFmBanks(const EditBatchView& batch, SynthParameters& p) noexcept
{
    // A bank copy or switch rewrites many values: while one is under way the
    // last bank no batch was writing plays instead, never a half-copied one.
    GuardedShares* g = batch.shares;
    // A caller without a store gets the values just read, batch or not.
    if (g == nullptr)
        return;
    // Outside a batch the switches and banks are consistent, so they are saved together. Keeping
    // only the banks would let a later fill pair old operators with a switch from the middle of an
    // edit.
    if (batch.quiet())
    {
        g->fmOwnBank = p.fmOwnBank;
        g->ownFm = p.oscillatorFm4;
        g->fmValid = true;
        return;
    }
    // Set for each fill that falls inside a batch, also when the next test finds nothing saved and
    // the live values stay.
    g->usedCopy = true;
    // Happens when a batch is already running before the first quiet fill. There is no earlier
    // bank to fall back on, so the live one plays.
    if (!g->fmValid)
        return;
    p.fmOwnBank = g->fmOwnBank;
    p.oscillatorFm4 = g->ownFm;
}

// OSC 1 keeps its gain in the record itself, and OSC 2 onward in oscillatorBasics, shifted by one:
// OSC 2 is entry 0. The gain is linear and drops to silence at -100 dB.
void OscillatorSnapshot::fillLevels(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept
{
    p.oscillatorGain = levelGain(c.read(osc[0].gain));
    for (size_t i = 1; i < oscillators; ++i)
        p.oscillatorBasics[i - 1].gain = levelGain(c.read(osc[i].gain));
}

// Writes the basic controls for all oscillators alike, then replaces the table position of
// architecture oscillators. That loop must stay last, or the ordinary position parameter would win
// over the architecture's wave control.
void OscillatorSnapshot::fillBasics(const RawParameterCache& c, SynthParameters& p,
                                    const std::array<bool, oscillators>& architecture) const noexcept
{
    fillLevels(c, p);
    auto r = [&c](int index) { return c.read(index); };
    const auto& o1 = osc[0];
    // The older controls here divide by 100 while instrumentStart multiplies by 0.01. The two can
    // differ in the last bit, so changing one into the other can alter how a saved sound computes.
    p.wavetablePosition = clampFloat(percentDivided(r(o1.wavetablePosition)), 0.0f, 1.0f);
    // Degrees to turns: 90 becomes 0.25. There is no wrap, so 360 gives 1.0, not 0.
    p.phase = r(o1.phase) / 360.0f;
    p.randomPhase = clampFloat(percentDivided(r(randomPhase)), 0.0f, 1.0f);
    p.unisonPhaseSpread = clampFloat(percentDivided(r(unisonPhaseSpread)), 0.0f, 1.0f);
    p.unisonVoices = truncClamp(r(unisonVoices), 1, 16);
    p.detuneCents = r(detuneCents);
    p.stereoSpread = clampFloat(percentDivided(r(stereoSpread)), 0.0f, 1.0f);
    p.pan = clampFloat(percentDivided(r(o1.pan)), -1.0f, 1.0f);
    // Whole semitones only; the fraction is dropped, and finer tuning belongs in fineCents.
    p.coarseSemitones = trunc(r(o1.coarse));
    p.fineCents = r(o1.fine);
    p.instrumentStart = clampFloat(percentTimes(r(o1.instrumentStart)), 0.0f, 1.0f);
    for (size_t i = 1; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        auto& b = p.oscillatorBasics[i - 1];
        b.wavetablePosition = clampFloat(percentDivided(r(o.wavetablePosition)), 0.0f, 1.0f);
        b.phase = r(o.phase) / 360.0f;
        b.pan = clampFloat(percentDivided(r(o.pan)), -1.0f, 1.0f);
        b.coarseSemitones = trunc(r(o.coarse));
        b.fineCents = r(o.fine);
        b.instrumentStart = clampFloat(percentTimes(r(o.instrumentStart)), 0.0f, 1.0f);
    }

    // An architecture oscillator plays its architecture wave control as its position.
    for (size_t i = 0; i < oscillators; ++i)
        if (architecture[i])
            (i == 0 ? p.wavetablePosition : p.oscillatorBasics[i - 1].wavetablePosition) = p.oscillatorWave[i];
}

void OscillatorSnapshot::fillSubNoiseAndExciters(const RawParameterCache& c, SynthParameters& p) const noexcept
{
    auto r = [&c](int index) { return c.read(index); };
    p.subWaveform = trunc(r(subWaveform)) > 0 ? 1 : 0;
    // The older control offers two positions: 0 is one octave down, anything else two.
    p.subOctave = trunc(r(subOctave)) == 0 ? -1 : -2;
    p.subSource = flag(r(subSource)) ? 1 : 0;
    // The newer octave choice keeps 0 for "not set". From 1 on it gives 1 minus the value: 1 is no
    // shift, 2 is one octave down, and 5 or more is four down. subOctaveExtended tells the engine
    // which of the two controls decided.
    const int extended = trunc(r(subOctaveV2));
    p.subOctaveExtended = extended > 0;
    if (extended >= 1)
        p.subOctave = 1 - (extended < 5 ? extended : 5);
    p.subGain = levelGain(r(subGain));
    p.noiseGain = levelGain(r(noiseGain));
    // The base choice covers types 0..2. An extension value of 1 or more replaces it with codes
    // 3..14, so 1 becomes 3 and 12 becomes 14, with no overlap between the two ranges.
    p.noiseType = truncClamp(r(noiseType), 0, 2);
    if (const int texture = trunc(r(noiseExtension)); texture >= 1)
        p.noiseType = (texture < 12 ? texture : 12) + 2;

    p.syncMode = trunc(r(syncMode)) > 0 ? 1 : 0;
    p.fmAmount = clampFloat(percentDivided(r(fmAmount)), 0.0f, 1.0f);
    p.ringAmount = clampFloat(percentDivided(r(ringAmount)), 0.0f, 1.0f);

    for (size_t e = 0; e < exciters.size(); ++e)
    {
        auto& out = p.excitations[e];
        out.enabled = flag(r(exciters[e].enabled));
        // The controls of a disabled exciter are not read; the record keeps what it held, so the
        // controls mean something only together with the enabled flag.
        if (out.enabled)
            for (size_t k = 0; k < out.controls.size(); ++k)
                out.controls[k] = r(exciters[e].controls[k]);
    }
}

// Depends on no earlier step of fill(). Inside it, only postUnisonPan reads back a field, the OSC
// 1 entry written just above it; the other values come straight from the cache.
void OscillatorSnapshot::fillLaterAdditions(const RawParameterCache& c, SynthParameters& p) const noexcept
{
    auto r = [&c](int index) { return c.read(index); };
    for (size_t i = 0; i < oscillators; ++i)
    {
        // Rounds to the nearest whole number, where truncClamp() drops the fraction: 2.7 gives 3
        // here and would give 2 there.
        p.discreteOctaveBase[i] = nearestClamp(r(osc[i].discreteOctaveBase), -4, 4);
        p.octaveContour[i] = clampFloat(r(osc[i].octaveContour), -1.0f, 1.0f);
    }
    p.noiseVectorColourEnabled = flag(r(noiseColourEnabled));
    // This parameter already runs from 0 to 1, so there is no percent conversion. Adding one would
    // shrink the setting to a hundredth.
    p.noiseVectorColour = clampFloat(r(noiseColour), 0.0f, 1.0f);
    p.noiseRateDensity = flag(r(noiseRateDensity));
    p.noiseVectorModulation = flag(r(noiseModulation));
    p.noiseVectorWhiteTap = flag(r(noiseWhiteTap));
    p.noiseDirectSampleClock = flag(r(noiseDirectClock));
    p.noiseSampleOneShot = flag(r(noiseOneShot));
    p.noiseSampleKeyTrack = flag(r(noiseKeyTrack));
    p.noiseSamplePitchPosition = clampFloat(r(noisePitchPosition), 0.0f, 1.0f);
    p.noiseSampleStart = clampFloat(r(noiseSampleStart), 0.0f, 1.0f);
    p.noiseSampleRandomStart = clampFloat(r(noiseRandomStart), 0.0f, 1.0f);

    for (size_t i = 0; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        // Clamped before the cast, so the enum cannot receive a code outside 0..5.
        const auto mode = static_cast<OscWarpMode>(truncClamp(r(o.warpMode), 0, 5));
        const float amount = clampFloat(percentDivided(r(o.warpAmount)), 0.0f, 1.0f);
        if (i == 0)
        {
            p.warpMode = mode;
            p.warpAmount = amount;
        }
        else
        {
            p.oscillatorBasics[i - 1].warpMode = mode;
            p.oscillatorBasics[i - 1].warpAmount = amount;
        }
        // Entry 0 of each pair is the first warp, entry 1 the second. Only amount[1] is written
        // here, because the first warp's amount went to warpAmount above. The source limits differ
        // too: 0..5 for the first, 0..4 for the second.
        auto& w = p.phaseWarps[i];
        w.source[0] = truncClamp(r(o.crossWarp1), 0, 5);
        w.source[1] = truncClamp(r(o.crossWarp2), 0, 4);
        w.amount[1] = clampFloat(percentTimes(r(o.warp2Amount)), 0.0f, 1.0f);
        w.type[0] = truncClamp(r(o.warp1Type), 0, 22);
        w.type[1] = truncClamp(r(o.warp2Type), 0, 22);
        w.tap[0] = truncClamp(r(o.warp1Tap), 0, 8);
        w.tap[1] = truncClamp(r(o.warp2Tap), 0, 8);
    }

    p.sourceLevelLaw = flag(r(sourceLevelLaw)) ? 1 : 0;
    p.unisonCurve = clampFloat(percentDivided(r(unisonCurve)), 0.0f, 1.0f);
    // Not a percentage, unlike the curve and pan around it: the value is used in its own unit and
    // limited to 50.
    p.unisonRandomDetune = clampFloat(r(unisonRandomDetune), 0.0f, 50.0f);
    p.unisonRandomPan = clampFloat(percentDivided(r(unisonRandomPan)), 0.0f, 1.0f);

    for (size_t i = 0; i < oscillators; ++i)
    {
        // The same two locals go to the top-level arrays and to the source record, so the readers
        // of either place see equal settings. A change to one pair must be made to the other.
        const bool quantize = flag(r(osc[i].pitchQuantize));
        const int scale = truncClamp(r(osc[i].pitchScale), 0, 4095);
        p.pitchQuantize[i] = quantize;
        p.pitchQuantizeScale[i] = scale;
        p.oscillatorSources[i].pitchQuantize = quantize;
        p.oscillatorSources[i].pitchScale = scale;
    }

    // Own-unison mask; below 0 the older independent-unison switch decides.
    if (const int t = truncClamp(r(ownUnisonMask), -1, 15); t < 0)
    {
        // Only a mask of -1 leads here. The mask is then stored as 0, so the older switch alone
        // decides.
        p.independentUnison = flag(r(independentUnison));
        p.ownUnisonMask = 0;
    }
    else
    {
        // A mask of 0 also counts as set: it selects no oscillator and still forces the older
        // switch off. Both fields are written in either branch, so nothing stale remains from the
        // previous choice.
        p.independentUnison = false;
        p.ownUnisonMask = t;
    }

    for (size_t i = 0; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        p.referenceTranspose[i] = truncClamp(r(o.referenceTranspose), -96, 96);
        // The lower limit is -1, not 0, so a value below the note range 0..127 survives the clamp
        // and stays distinct from note 0.
        p.fixedPitchNote[i] = truncClamp(r(o.fixedPitchNote), -1, 127);
        p.oscillatorSources[i].frameSelection = flag(r(o.frameSelection));
    }

    p.osc1PhaseStream = flag(r(osc1PhaseStream));
    p.osc1PhaseFirst = nearestClamp(r(osc1PhaseFirst), 0, 4096);
    p.osc1PhaseExtra = nearestClamp(r(osc1PhaseExtra), 0, 4096);
    // The lower limit is 1, unlike the two offsets above, so the stride is never zero.
    p.osc1PhaseStride = nearestClamp(r(osc1PhaseStride), 1, 4096);

    for (size_t i = 0; i < oscillators; ++i)
    {
        p.oscillatorPostUnisonPan[i] = flag(r(osc[i].postUnisonPan));
        p.stackSpatial[i] = flag(r(osc[i].stackSpatial));
    }
    // The voice reads one pan-stage switch; it follows OSC 1's.
    p.postUnisonPan = p.oscillatorPostUnisonPan[0];

    p.noisePhaseStream = flag(r(noisePhaseStream));
    p.noisePhaseOffset = nearestClamp(r(noisePhaseOffset), 0, 4096);
    p.noiseStereoWidth = clampFloat(percentTimes(r(noiseStereoWidth)), 0.0f, 1.0f);

    for (size_t i = 0; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        p.contiguousPhase[i] = flag(r(o.contiguousPhase));
        if (i >= 1)
        {
            // The two arrays are indexed differently: phaseStream by oscillator, phaseExtraOffset
            // shifted by one, so OSC 2 uses phaseStream[1] and phaseExtraOffset[0]. phaseStream[0]
            // is not written here, since OSC 1 has osc1PhaseStream.
            p.phaseStream[i] = flag(r(o.phaseStream));
            p.phaseExtraOffset[i - 1] = nearestClamp(r(o.phaseExtraOffset), 0, 4096);
        }
    }

    p.noiseToneMode = truncClamp(r(noiseToneMode), 0, 2);
    p.noiseSamplePlayback = flag(r(noiseSamplePlayback));
    p.noiseToneFrequency = clampFloat(r(noiseToneFrequency), 10.0f, 22000.0f);
    // The lower limit keeps Q above zero whatever the parameter delivers.
    p.noiseToneQ = clampFloat(r(noiseToneQ), 0.1f, 10.0f);
    // Converted without the -100 dB silence threshold that levelGain() applies to the main noise
    // and sub levels; these two are separate gains on top of those.
    p.noiseOutputGain = dbToGain(r(noiseOutputGain));
    p.subOutputGain = dbToGain(r(subOutputGain));
    p.subPolarity = flag(r(subPolarity));
    p.referencePdUnipolar = flag(r(referencePdUnipolar));
    p.oscillatorOctaveStackMask = truncClamp(r(octaveStackMask), 0, 15);

    for (size_t i = 0; i < oscillators; ++i)
    {
        const auto& o = osc[i];
        // The older count allows 1..8 voices. Any reference count above zero replaces it and
        // allows up to 16: with 3 and 12 the result is 12. A fraction such as 0.5 also passes the
        // test and is then clamped to 1.
        int count = truncClamp(r(o.unisonV2), 1, 8);
        if (r(o.referenceUnison) > 0.0f)
            count = truncClamp(r(o.referenceUnison), 1, 16);
        p.oscillatorUnisonVoices[i] = count;
        p.oscillatorDetuneCents[i] = clampFloat(r(o.detuneV2), 0.0f, 200.0f);
        // Signed, so -50 gives -0.5, whereas the common stereoSpread is limited to 0..1.
        p.stackSpread[i] = clampFloat(percentTimes(r(o.spreadV2)), -1.0f, 1.0f);
        p.stackRandomPhase[i] = clampFloat(percentTimes(r(o.randomPhaseV2)), 0.0f, 1.0f);
        p.vectorStack[i] = flag(r(o.vectorStack));
        p.vectorStackLevel[i] = flag(r(o.vectorStackLevel));
        p.vectorBlend[i] = clampFloat(percentTimes(r(o.vectorBlend)), 0.0f, 1.0f);
        p.vectorDetune[i] = clampFloat(percentTimes(r(o.vectorDetune)), 0.0f, 1.0f);
    }
}
} // namespace tembra::snapshot
