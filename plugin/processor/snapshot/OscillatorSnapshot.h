// OscillatorSnapshot: fills the sound sources of the engine's parameter record
// from the cached host parameter values, once per block: the four oscillators'
// engine codes (layered over five schema generations), source shapes, vector
// sample, grain and spectral-mask groups, source-architecture controls,
// partial spectrum and structure, synthesis core, spectrum, Zaded and wave
// circuit fields; the shared and per-oscillator FM banks; the oscillators'
// basic controls, unison, warps and stacks; sub, noise and the two exciters.
//
// bind() resolves every ID once into index arrays; fill() walks them with loop
// counters and never builds a string. Bulky groups (partials, wave circuit,
// partial structure, exciter controls) are read only when their switches are on.
//
// The own FM banks with their switches are the one guarded share: when the
// parameter edit batch was open or moved during the fill, the last
// consistent copy is played instead (a bank copy is never heard half done).
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/records/SynthParameters.h"

#include <array>

namespace tembra::snapshot
{
class OscillatorSnapshot
{
public:
    static constexpr int oscillators = SynthVoiceParameters::oscillatorCount;
    static constexpr int architectures = 7;        // engine codes 7..13
    static constexpr int architectureControls = 7; // shape, wave, character, drift, P1..P3
    static constexpr int overtoneCopyFields = 72;
    static constexpr int spectrumFlagCount = 17;
    static constexpr int spectrumCopyCount = 16;

    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;
    // [audio] Writes the four oscillator levels alone, as fill() does.
    void fillLevels(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept;
    // The cache index of oscillator k's level (k 0..3).
    int levelIndex(int k) const noexcept { return osc[static_cast<std::size_t>(k)].gain; }

private:
    // Looks up every ID (the process's first binding).
    void bindEach(RawParameterCache& cache);
    struct FmIds
    {
        int algorithm = 0, index = 0, feedback = 0, modSource = 0, modDepth = 0;
        std::array<std::array<int, 6>, 4> operators {}; // ratio, level, attack, decay, sustain, release
    };

    struct OscillatorIds
    {
        // Engine code layers
        int engine = 0, engineV2 = 0, engineV3 = 0, overtone = 0, architecture = 0;
        int sourceShape = 0, character = 0, drift = 0;

        // Vector sample, grain, spectral mask and pitch group
        int sample = 0, sampleAttack = 0, sampleDecay = 0, sampleSustain = 0, sampleRelease = 0;
        int playback = 0, loopMode = 0, loopStart = 0, loopEnd = 0, loopFade = 0, randomStart = 0;
        int keyLow = 0, keyHigh = 0, scanRate = 0, freeze = 0;
        int spectralLow = 0, spectralHigh = 0, spectralMix = 0;
        int grain = 0, grainDensityMode = 0, grainKeyTrack = 0, grainLength = 0, grainDensity = 0;
        int grainPitchRandom = 0, grainWindow = 0, grainSkew = 0, grainPrime = 0, grainGain = 0;
        int mask = 0, maskShift = 0, maskMix = 0;
        std::array<int, 16> maskLevels {};
        int pitch = 0, pitchSource = 0, pitchRatio = 0, pitchHz = 0;
        int grainPhaseLock = 0;

        std::array<std::array<int, 2>, 7> engineDetail {}; // by engine code; code 4 has none (-1)
        int enabled = 0, wave = 0;

        // Architectures and overtone copy
        std::array<std::array<int, architectureControls>, architectures> architectureFields {};
        int synthesisCore = 0, partialStructure = 0, overtoneDesignBank = 0;
        std::array<int, overtoneCopyFields> overtoneCopy {};
        int partialSpectrum = 0;
        std::array<int, OscillatorSourceParameters::partialCount> partialLevels {};

        std::array<int, spectrumFlagCount> spectrumFlags {};
        std::array<int, spectrumCopyCount> spectrumCopies {};
        int resonatorModel = 0;
        std::array<int, OscillatorSourceParameters::waveCircuitCount> waveCircuit {};
        std::array<int, OscillatorSourceParameters::partialStructureCount> partialStructureValues {};

        // FM
        int fmOwn = 0;
        FmIds fm;

        // Basic controls
        int wavetablePosition = 0, phase = 0, pan = 0, coarse = 0, fine = 0, gain = 0, instrumentStart = 0;

        // Later additions
        int discreteOctaveBase = 0, octaveContour = 0;
        int warpMode = 0, warpAmount = 0, crossWarp1 = 0, crossWarp2 = 0, warp2Amount = 0;
        int warp1Type = 0, warp2Type = 0, warp1Tap = 0, warp2Tap = 0;
        int pitchQuantize = 0, pitchScale = 0, referenceTranspose = 0, fixedPitchNote = 0;
        int frameSelection = 0, postUnisonPan = 0, stackSpatial = 0, contiguousPhase = 0;
        int phaseStream = -1, phaseExtraOffset = -1; // OSC 2..4 only
        int unisonV2 = 0, referenceUnison = 0, detuneV2 = 0, spreadV2 = 0, randomPhaseV2 = 0;
        int vectorStack = 0, vectorStackLevel = 0, vectorBlend = 0, vectorDetune = 0;
    };

    struct ExciterIds
    {
        int enabled = 0;
        std::array<int, ExcitationParameters::controlCount> controls {};
    };

    void fillSources(const RawParameterCache& c, float tempoBpm, SynthParameters& p,
                     std::array<bool, oscillators>& architecture) const noexcept;
    void fillFm(const RawParameterCache& c, SynthParameters& p) const noexcept;
    static void guardOwnFmBanks(const EditBatchView& batch, SynthParameters& p) noexcept;
    void fillBasics(const RawParameterCache& c, SynthParameters& p,
                    const std::array<bool, oscillators>& architecture) const noexcept;
    void fillSubNoiseAndExciters(const RawParameterCache& c, SynthParameters& p) const noexcept;
    void fillLaterAdditions(const RawParameterCache& c, SynthParameters& p) const noexcept;

    std::array<OscillatorIds, oscillators> osc {};
    FmIds sharedFm;
    std::array<ExciterIds, 2> exciters {};

    // Unprefixed first-oscillator and shared controls
    int randomPhase = 0, unisonPhaseSpread = 0, unisonVoices = 0, detuneCents = 0, stereoSpread = 0;
    int subEnabled = 0, noiseEnabled = 0;
    int subWaveform = 0, subOctave = 0, subSource = 0, subOctaveV2 = 0, subGain = 0, noiseGain = 0;
    int noiseType = 0, noiseExtension = 0;
    int syncMode = 0, fmAmount = 0, ringAmount = 0;
    int noiseColourEnabled = 0, noiseColour = 0, noiseRateDensity = 0, noiseModulation = 0, noiseWhiteTap = 0;
    int noiseDirectClock = 0, noiseOneShot = 0, noiseKeyTrack = 0;
    int noisePitchPosition = 0, noiseSampleStart = 0, noiseRandomStart = 0;
    int sourceLevelLaw = 0, unisonCurve = 0, unisonRandomDetune = 0, unisonRandomPan = 0;
    int ownUnisonMask = 0, independentUnison = 0;
    int osc1PhaseStream = 0, osc1PhaseFirst = 0, osc1PhaseExtra = 0, osc1PhaseStride = 0;
    int noisePhaseStream = 0, noisePhaseOffset = 0, noiseStereoWidth = 0;
    int noiseToneMode = 0, noiseSamplePlayback = 0, noiseToneFrequency = 0, noiseToneQ = 0;
    int noiseOutputGain = 0, subOutputGain = 0, subPolarity = 0;
    int referencePdUnipolar = 0, octaveStackMask = 0, sampleTransportMask = 0;
};
} // namespace tembra::snapshot
