// Parameter record of one effect type in one FX slot. Every slot keeps one per
// type 14-31 and 33-56; the processor fills the current type's record from the
// host parameters and the FX rack hands it to ExpandedFx::setParameters once
// per block, which validates a copy (non-finite -> default, then clamp).
//
// Main controls are in catalogue units (core types: normalised 0..1); circuit
// fields belong to one type each and are ignored by the others.
// Light header: no DSP code.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{

struct ExpandedFxParameters
{
    bool stackUnison = false;                     // ensemble (23): stack-unison personality
    std::array<float, 7> stackUnisonControls {5.0f, 30.0f, 0.5f, 100.0f, 20.0f, 20000.0f, 1.0f};
    bool movingSpace = false;                     // space (14): moving all-pass late network
    std::int32_t overdriveStages = 1;             // Vector set (34): overdrive chain, 1..8
    std::int32_t belowExpansion = 0;              // Vector dynamics (40): low three bits
    float utilityWidthScale = 1.0f;               // Vector output stage (36), 0..4
    std::int32_t mode = 0;                        // stored clamped to the type's modes
    std::array<float, 16> controls {};            // P1..P16
    bool sync = false;                            // tempo sync of control 1
    std::int32_t division = 6;                    // 0..12: 1/64 .. 1/4, straight / dotted / triplet
    double tempoBpm = 120.0;                      // 20..400
    bool quality = false;                         // cubic history reads, oversampled paths
    bool shimmerGate = false;                     // space (14) shimmer switches
    bool shimmerTails = true;
    bool shimmerCascade = false;
    bool shimmerWidthLaw = false;
    std::int32_t echoVariant = 0;                 // echo (15): >= 1 selects mode 7 + min(variant, 2)
    std::int32_t mathFold = 0;                    // fuzz (19): 0..2
    std::int32_t driveCircuit = 0;                // fuzz (19): 0..7
    bool driveCompensate = false;
    float driveAmount = 0.0f;                     // 0..48, smoothed
    bool contourEq = false;                       // parametric EQ (26) contour band
    float contourEqFrequency = 8000.0f;           // 20..20000 Hz
    float contourEqGain = 0.0f;                   // -18..18 dB
    float contourEqQ = 0.70710677f;               // 0.1..15, 1 / sqrt 2
    float contourEqScale = 1.0f;                  // 0..1
    bool tankCircuit = false;                     // space (14): diffusion tank circuit
    bool tankWidthLaw = false;
    std::int32_t zadedFlanger = 0;                // flanger (25) circuit choice
    std::array<float, 13> tank {20.0f, 46.0f, 60.0f, 15000.0f, 200.0f, 1.0f, 100.0f, 0.27f, 1.0f, 0.0f, 90.0f, 0.0f, 1.0f};
    bool bandsCircuit = false;                    // dynamics tools (27): up/down bands circuit
    bool bandsTopology = false;
    std::array<float, 25> bands {-36.0f, -6.0f, 1.0f, 1.5f, 0.0f, -36.0f, -6.0f, 1.0f, 1.5f, 0.0f,
                                 -36.0f, -6.0f, 1.0f, 1.5f, 0.0f, 100.0f, 150.0f, 2500.0f, 2.0f, 45.0f,
                                 0.0f, 0.0f, 1.0f, 1.0f, 20.0f};
    bool peakCircuit = false;                     // compressor (28): peak dynamics circuit
    std::array<float, 7> peak {-18.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, 0.0f};
    bool mixerCircuit = false;                    // stereo tools (17): level utility
    float mixerLevel = 0.66995054f;               // 0..1 (the float 0x3F2B81E1)
    std::array<float, 24> details {};             // D1..D24
    std::array<float, 3> bandWeights {1.0f, 1.0f, 1.0f}; // dynamics (27) multiband weights
    bool referenceMultiband = false;              // dynamics (27): transfer multiband
    bool multibandSilentStart = false;
    bool continuousShift = false;                 // motion (18) frequency shifter law
    std::array<std::array<float, 8>, 3> multibandCurves {};

    bool operator==(const ExpandedFxParameters&) const = default;
};

// Default record of a type: the common values above plus the catalogue's
// control defaults and the detail spec's defaults. [any]
ExpandedFxParameters expandedFxDefaults(int type) noexcept;

// Length in ms of the record's sync division at its tempo: {1/64, 1/32,
// 1/16, 1/8, 1/4}[division / 3] of a whole note, dotted (x 1.5) or triplet
// (x 2/3) for division mod 3 = 1 or 2; division clamped 0..12, tempo 20..400
// BPM (non-finite 120). [any]
double expandedFxSyncLengthMs(const ExpandedFxParameters& record) noexcept;

} // namespace tembra
