// Settings of one pair of voice filters (filters 1 + 2, or 3 + 4).
//
// "Filter A" is the first filter of the pair, "filter B" the second. Fields
// held for both filters are two-element arrays [A, B]; single-filter fields
// without a suffix belong to filter A and those ending in "B" to filter B
// (so vowelAB is filter B's first vowel). Host percentages are stored divided
// by 100 and decibel gains as linear factors.
//
// The constructor clears the whole record before writing the defaults, so two
// records with equal fields are equal byte for byte (the engine detects
// parameter changes by comparing whole records).
#pragma once

#include "engine/filters/FilterCircuitParameters.h"
#include "engine/filters/FilterMode.h"
#include "engine/filters/FilterModel.h"
#include "engine/filters/GraphicFilterParameters.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tembra
{
struct FilterPairParameters
{
    template <typename T>
    using Pair = std::array<T, 2>;

    Pair<GraphicFilterParameters> graphicFilter;
    Pair<float> vectorOutputLevel;     // -1 = not used
    Pair<float> lowHighBalance;
    Pair<float> outputGain;            // linear
    Pair<std::int32_t> allpassStages;
    Pair<float> loopToneHz;
    Pair<float> loopDrive;
    Pair<bool> combFeedforward;
    Pair<float> phaseFeedback;
    Pair<float> inputGain;             // linear

    FilterMode mode;
    FilterModel model;
    FilterCircuitParameters circuit;
    DriveStyle driveStyle;
    Pair<float> manualReferenceHz;     // below 20 = off
    float cutoffHz;
    Pair<float> contour;
    Pair<bool> vectorFrequencyEnabled;
    Pair<float> vectorFrequencyPosition;
    Pair<bool> vectorDistComb;
    Pair<bool> vectorCombPad;
    Pair<float> vectorCombPosition;
    Pair<float> vectorCombDrive;
    Pair<float> levelContour;
    Pair<bool> phaseNetwork;
    Pair<bool> loopCoupled;
    Pair<bool> resonanceCurve;
    Pair<std::int32_t> vectorKernel;   // 0..14
    Pair<float> vectorVowelPosition;
    Pair<float> vectorVowelStructure;
    Pair<float> vectorKeyCenter;       // MIDI note
    float resonance;                   // 0..1
    float drive;                       // linear
    float keyTracking;
    float mix;                         // 0..1
    bool slope24;
    bool slopeGiven;
    std::int32_t vowelA;
    std::int32_t vowelB;
    float vowelMorph;
    float formantShift;                // semitones
    Pair<std::array<float, 5>> spectrumVowel;
    Pair<std::array<float, 6>> spectrumComb;
    Pair<std::array<float, 3>> zadedReverb;
    Pair<std::array<float, 2>> spectrumBiquad;
    Pair<bool> zadedCircuit;
    Pair<bool> ladderCircuit;
    Pair<bool> cascadeCircuit;
    Pair<bool> steepSplit;
    Pair<bool> phaseBlend;
    Pair<float> steepSpread;

    FilterMode modeB;
    FilterModel modelB;
    FilterCircuitParameters circuitB;
    DriveStyle driveStyleB;
    float cutoffHzB;
    float resonanceB;
    float driveB;
    float keyTrackingB;
    float mixB;
    bool slope24B;
    bool slopeGivenB;
    std::int32_t vowelAB;
    std::int32_t vowelBB;
    float vowelMorphB;
    float formantShiftB;

    std::int32_t routing;              // 0..3
    float stereoSpread;                // -1..1
    Pair<float> cutoffSpread;          // semitones
    Pair<bool> stereoEnabled;
    Pair<bool> sceneCutoffEnabled;
    float balance;                     // 0..1
    bool strictSerial;

    FilterPairParameters() noexcept
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        graphicFilter = { GraphicFilterParameters {}, GraphicFilterParameters {} };
        vectorOutputLevel = { -1.0f, -1.0f };
        lowHighBalance = { 0.5f, 0.5f };
        outputGain = { 1.0f, 1.0f };
        allpassStages = { 32, 32 };
        inputGain = { 1.0f, 1.0f };

        circuit.dcoHpf = 1;
        driveStyle = DriveStyle::tanh;
        cutoffHz = 18000.0f;
        vectorFrequencyPosition = { 0.5f, 0.5f };
        vectorCombPad = { true, true };
        vectorCombPosition = { 0.5f, 0.5f };
        vectorVowelPosition = { 0.5f, 0.5f };
        vectorVowelStructure = { 0.5f, 0.5f };
        vectorKeyCenter = { 60.0f, 60.0f };
        drive = 1.0f;
        mix = 1.0f;
        vowelB = 3;
        for (int i = 0; i < 2; ++i)
        {
            spectrumVowel[static_cast<std::size_t>(i)] = { 0.0f, 0.0f, 1.0f, 1.0f, -120.0f };
            spectrumComb[static_cast<std::size_t>(i)] = { 0.0f, 0.0f, 129.0f, 0.0f, 8000.0f, 0.0f };
            spectrumBiquad[static_cast<std::size_t>(i)] = { 0.0f, 2.0f };
        }
        steepSpread = { 0.5f, 0.5f };

        circuitB.dcoHpf = 1;
        driveStyleB = DriveStyle::tanh;
        cutoffHzB = 18000.0f;
        driveB = 1.0f;
        mixB = 1.0f;
        vowelBB = 3;

        stereoEnabled = { true, true };
        sceneCutoffEnabled = { true, true };
        balance = 0.5f;
    }
};

} // namespace tembra
