// OscillatorSourceParameters: everything one oscillator needs to know about
// its source, filled by the processor every block and handed to every unison
// copy through Oscillator::setSourceParameters, which clamps field by field.
//
// The record has no defaults of its own: members start at zero and the synth
// parameter constructors write the real defaults (among them pitchScale 4095,
// zadedResonatorResonance 30 and tempoBpm 120). Engines: 0 "Wavetable",
// 1 "Vintage", 2 "Hard Digital", 3 "Electric", 4 "FM Operators", 5 "Voltage",
// 6 "Poly Circuit", 7 "Reed", 8 "Ember", 9 "Crosswind", 10 "Foundry",
// 11 "Prism", 12 "Zaded", 13 "Overtone".
#pragma once

#include "engine/oscillators/VectorGrainParameters.h"
#include "engine/oscillators/VectorSampleParameters.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct OscillatorSourceParameters
{
    static constexpr int partialCount = 64;
    static constexpr int waveCircuitCount = 40;
    static constexpr int partialStructureCount = 38;

    // A flag that may be absent (then the sample's own setting applies).
    struct OptionalFlag
    {
        bool value = false;
        bool present = false;
        bool operator==(const OptionalFlag&) const = default;
    };

    struct SampleEnvelope
    {
        bool enabled = false;
        float attack = 0.0f;  // seconds
        float decay = 0.0f;   // seconds
        float sustain = 0.0f; // 0..1
        float release = 0.0f; // seconds
        bool operator==(const SampleEnvelope&) const = default;
    };

    std::int32_t engine = 0;        // SourceEngine, 0..13
    std::int32_t sourceShape = 0;   // SourceShape 0..3
    float character = 0.0f;         // 0..1
    float drift = 0.0f;             // cents 0..12
    float detail1 = 0.0f;           // 0..1
    float detail2 = 0.0f;           // 0..1
    float detail3 = 0.0f;           // 0..1
    bool partialSpectrumEnabled = false;
    std::array<float, partialCount> partialLevels {};
    std::int32_t synthesisCore = 0; // 0 none, 1 vector table core, 2 spectral table core
    bool zadedModal = false;
    bool zadedSample = false;
    bool pitchQuantize = false;
    std::int32_t pitchScale = 0;    // 12-bit set of pitch classes
    bool spectrumSync = false;
    bool spectrumAc = false;
    bool spectrumClusterTail = false;
    bool spectrumSmoothPartials = false;
    bool vectorLivePhaseTap = false;
    bool outputTap = false;
    bool frameSelection = false;
    bool spectrumChordStack = false; // read by the voice only
    float zadedChordVoicing = 0.0f;  // read by the voice only
    float zadedGrainDensity = 0.0f;  // negative: the sample's own setting
    float zadedSampleLevel = 0.0f;
    float zadedEngineLevel = 0.0f;
    float zadedGrainRatio = 0.0f;    // percent
    float zadedGrainEnvelope = 0.0f; // percent
    float zadedGrainPitchRandom = 0.0f;
    float zadedGrainStartWidth = 0.0f;
    float zadedGrainModLevel = 0.0f;
    float zadedGrainJitter = 0.0f;
    float zadedResonatorMix = 0.0f;           // percent
    float zadedResonatorCoarse = 0.0f;        // semitones
    float zadedResonatorResonance = 0.0f;     // percent
    float zadedResonatorInharmonicity = 0.0f; // percent
    std::uint8_t zadedResonatorModel = 0;
    bool zadedSourceLevels = false;
    bool zadedNormaliseSample = false;
    bool zadedSmoothLevels = false;
    float tempoBpm = 0.0f;
    bool spectrumLinearSplit = false;
    bool zadedWindowGain = false;
    bool zadedWindowOrder = false;
    bool spectrumAsymmetricFold = false;
    float partialEdges = 0.0f;  // switch at 0.5
    float partialStereo = 0.0f; // switch at 0.5
    bool waveCircuitEnabled = false;
    bool partialStructureEnabled = false;
    std::array<float, waveCircuitCount> waveCircuit {};
    std::array<float, partialStructureCount> partialStructure {};
    OptionalFlag grainPhaseLock {};
    SampleEnvelope vectorSampleEnvelope {};
    VectorSampleParameters vectorSample {};
    VectorGrainParameters vectorGrain {};
    float vectorPitchRatio = 1.0f; // ratio position, "VectorPitchRatioV91" (-1..64)
    float vectorPitchHz = 0.0f;    // frequency offset in Hz, "VectorPitchHzV91"
    bool vectorPitch = false;      // ratio tuning on, "VectorPitchV91"
    std::int32_t vectorPitchSource = 0; // ratio reference: 0..3 OSC A..D, 4 the note

    // Field-wise equality (a NaN field never compares equal, so a record
    // holding one is simply applied again).
    bool operator==(const OscillatorSourceParameters&) const = default;
};
} // namespace tembra
