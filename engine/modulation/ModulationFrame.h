// Inputs and outputs of one matrix evaluation.
//
// ModulationSources holds the present value of every source; the voice and
// the engine fill it before each evaluation. The frames hold per-target sums
// of route value x a fixed per-destination scale, clamped per field:
// VoiceModulationFrame the 100 voice targets, ModulationFrame the same 100
// followed by the FX part that only the global evaluation fills.
#pragma once

#include "engine/modulation/ModulationSlot.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct ModulationSources
{
    std::array<float, 8> customLanes {}; // codes 49..56
    float lfo1 = 0.0f, lfo2 = 0.0f;
    float env2 = 0.0f, env3 = 0.0f;
    float velocity = 0.0f, modWheel = 0.0f, aftertouch = 0.0f;
    std::array<float, 8> macros {}; // codes 8..15
    float mseg1 = 0.0f, mseg2 = 0.0f;
    float env1 = 0.0f;
    float keyTrack = 0.0f;
    float noteRandom = 0.0f;
    float noteRandom2 = 0.0f, noteAlternate1 = 0.0f, noteAlternate2 = 0.0f;
    float gate = 0.0f, pitchBend = 0.0f, channelPressure = 0.0f, polyPressure = 0.0f;
    float vectorMotionX = 0.0f, vectorMotionY = 0.0f;
    float mpeTimbre = 0.0f;
    float lfo3 = 0.0f, lfo4 = 0.0f;
    float env4 = 0.0f;
    float releaseVelocity = 0.0f, midiCc = 0.0f, mpePressure = 0.0f;
    float lfo5 = 0.0f, lfo6 = 0.0f, lfo7 = 0.0f, lfo8 = 0.0f;
    float env5 = 0.0f, env6 = 0.0f, env7 = 0.0f, env8 = 0.0f;
    float mseg3 = 0.0f, mseg4 = 0.0f;
    // Bit s set: source s arrives with its sign turned (an envelope whose amount is negative).
    std::uint64_t negatedSources = 0;
    // The note's position 0..1 on the keyboard: the curve input of Key Track.
    float keyPosition = 0.0f;
    float lfo1LorenzZ = 0.0f, lfo2LorenzZ = 0.0f;
};

// Destination scale x route value is added to the field; comments give the
// destination codes and the limits applied after summing.
struct VoiceModulationFrame
{
    std::array<float, 4> oscWave {};        // 1, 2, 17, 18          x1   +-1
    float filter1Cutoff = 0.0f;             // 3                     x60  +-96
    float filter1Resonance = 0.0f;          // 4                     x1   +-1
    std::array<float, 4> oscPitch {};       // 5, 6, 19, 20          x24  +-48
    std::array<float, 4> oscPan {};         // 7, 8, 21, 22          x1   +-1
    std::array<float, 4> oscLevel {};       // 9, 10, 23, 24         x1   +-1
    float filter2Cutoff = 0.0f;             // 11                    x60  +-96
    float filter2Resonance = 0.0f;          // 12                    x1   +-1
    float fmAmount = 0.0f, ringAmount = 0.0f; // 13, 14              x1   +-1
    std::array<float, 4> oscWarp {};        // 15, 16, 25, 26        x1   +-1
    float vectorX = 0.0f, vectorY = 0.0f, vectorMorph = 0.0f; // 27..29 x1 +-1
    float allOscWave = 0.0f;                // 30                    x1   +-1
    float allOscPitch = 0.0f;               // 31                    x24  +-48
    float allOscWarp = 0.0f;                // 32                    x1   +-1
    float ampLevel = 0.0f, subLevel = 0.0f, noiseLevel = 0.0f; // 33..35 x1 +-1
    float bothFilterCutoff = 0.0f;          // 36                    x60  +-96
    float bothFilterResonance = 0.0f;       // 37                    x1   +-1
    float filter1Drive = 0.0f;              // 38                    x24  +-24
    float filter1Mix = 0.0f;                // 39                    x1   +-1
    float filter1KeyTrack = 0.0f;           // 40                    x2   +-2
    float filter2Drive = 0.0f;              // 41                    x24  +-24
    float filter2Mix = 0.0f;                // 42                    x1   +-1
    float filter2KeyTrack = 0.0f;           // 43                    x2   +-2
    float filterBalance = 0.0f, filterStereoSpread = 0.0f; // 44, 45 x1   +-1
    float filter1CutoffSpread = 0.0f, filter2CutoffSpread = 0.0f; // 46, 47 x24 +-24
    float unisonDetune = 0.0f;              // 48                    x50  +-50
    float unisonStereoSpread = 0.0f, unisonCurve = 0.0f; // 49, 50   x1   +-1
    float unisonRandomDetune = 0.0f;        // 51                    x50  +-50
    float unisonRandomPan = 0.0f;           // 52                    x1   +-1
    std::array<float, 4> oscCharacter {};   // 53..56                x1   +-1
    std::array<float, 4> oscDrift {};       // 57..60                x12  +-12
    std::array<float, 4> lfoRate {};        // 61..64                x4   +-4
    std::array<float, 4> lfoPhase {};       // 81..84                x1   +-1, non-finite -> 0
    std::array<float, 4> lfoAmount {};      // 85..88                x1   +-1, non-finite -> 0
    std::array<float, modulationLfoRateTargetCount> lfoRateTarget {}; // routes with lfoRateTarget 1..8, unlimited
    std::array<float, 4> envAmount {};      // 89..92                x1   +-1, non-finite -> 0
    std::array<std::array<float, 3>, 4> envTime {}; // 65..76 attack, decay, release of ENV 1..4, x4 +-4
    float filter1VowelMorph = 0.0f, filter1FormantShift = 0.0f; // 77, 78 x1, x24  +-1, +-24
    float filter2VowelMorph = 0.0f, filter2FormantShift = 0.0f; // 79, 80 x1, x24  +-1, +-24
};

inline constexpr int fxModulationSlotCount = 16;

// The FX part of the global frame; one entry per FX slot 1..16.
struct FxModulationFrame
{
    using PerSlot = std::array<float, fxModulationSlotCount>;

    PerSlot fxInput {};         // x24 +-24
    PerSlot fxOutput {};        // x12 +-12, routes without squaredFxOutput
    PerSlot fxOutputSquared {}; // x1, unlimited, routes with squaredFxOutput
    PerSlot fxMix {};           // x1 +-1
    PerSlot vortrixTwist {}, vortrixBody {}, vortrixBite {}, vortrixCoupling {};   // x1 x4 x1 x1
    PerSlot ferrixMetal {}, ferrixTone {}, ferrixAttack {}, ferrixRaw {};          // x1 x4 x1 x1
    PerSlot glowmeltHeat {}, glowmeltBody {}, glowmeltPressure {}, glowmeltTone {}; // x1 x1 x1 x4
    std::array<PerSlot, fxModulationSlotCount> fxParameter {}; // [slot][parameter], x1, unlimited
};

// The global frame: the voice targets followed by the FX part.
struct ModulationFrame : VoiceModulationFrame, FxModulationFrame
{
};

static_assert(sizeof(VoiceModulationFrame) == 100 * sizeof(float));
static_assert(sizeof(ModulationFrame) == (100 + 16 * 16 + 256) * sizeof(float));
} // namespace tembra
