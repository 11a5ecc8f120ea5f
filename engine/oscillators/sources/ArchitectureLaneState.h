// Internal to the source architectures' lane kernels: the values a group
// of copies hands its lanes (room for the widest group, eight; a group of
// four fills the first four), made per copy before a block.
#pragma once

#include "engine/oscillators/sources/ArchitectureKernels.h"

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define TEMBRA_ARCHITECTURE_LANES 1
#endif

namespace tembra::architectureLanes
{
constexpr int maxLanes = 8; // Oscillator::widestLaneGroup
constexpr int chunk = 64;   // Oscillator::architectureLaneBlock

// All bits set (a select mask) or none.
inline double laneMask(bool on) noexcept
{
    return std::bit_cast<double>(on ? ~std::uint64_t {0} : std::uint64_t {0});
}

// The main phase and the DC block of W copies, one lane each: what every
// kernel reads before its samples and hands back after (the phase, the
// wrap flag, the DC state). Each engine's lanes record starts with it.
struct MainLanes
{
    alignas(64) double phase[maxLanes];
    alignas(64) double increment[maxLanes]; // the phase's advance
    alignas(64) double input[maxLanes];     // the phase modulation, 0 where not finite
    alignas(32) float dc[maxLanes];
    alignas(32) float coefficient[maxLanes]; // the DC block's
    bool wrapped[maxLanes];

    void set(int l, double phaseNow, double incrementNow, double inputNow, float dcNow, float coefficientNow) noexcept
    {
        phase[l] = phaseNow;
        increment[l] = incrementNow;
        input[l] = std::isfinite(inputNow) ? inputNow : 0.0;
        dc[l] = dcNow;
        coefficient[l] = coefficientNow;
    }
};

// A basic wave's terms (architectureWaveInline's) at a held step and amount,
// one lane per copy.
struct WaveLanes
{
    alignas(64) double step[maxLanes];       // the clamped increment d
    alignas(64) double stepTop[maxLanes];    // 1 - d
    alignas(64) double width[maxLanes];      // the pulse's width
    alignas(64) double harmonic[maxLanes];   // the harmonic's weight (amount and fade in)
    alignas(64) double harmonicOn[maxLanes]; // all bits set where the harmonic sounds
    alignas(64) double divisor[maxLanes];

    void set(int l, double d, double a, SourceShape shape) noexcept
    {
        const float fade = clampTo(static_cast<float>((0.45 - 7.0 * d) / 0.3), 0.0f, 1.0f);
        const bool sineShape = shape == SourceShape::sine;
        step[l] = d;
        stepTop[l] = 1.0 - d;
        width[l] = 0.5 - 0.42 * a;
        harmonic[l] = (sineShape ? 0.55 : 0.5) * a * fade;
        harmonicOn[l] = laneMask((sineShape ? 3.0 : 2.0) * d < 0.45);
        divisor[l] = 1.0 + (sineShape ? 0.1 : 0.16) * a;
    }
};

// The triangle's terms (architectureWaveInline's table read and harmonic)
// at a held step and amount, one lane per copy: the factory triangle's row
// at the step's mip level, in bytes from the rows' base (level 0).
struct TriangleWaveLanes
{
    alignas(64) std::int64_t row[maxLanes];
    alignas(64) double harmonic[maxLanes];
    alignas(64) double harmonicOn[maxLanes];
    alignas(64) double divisor[maxLanes];
    const float* base = nullptr;

    void set(int l, double d, double a) noexcept
    {
        const float fade = clampTo(static_cast<float>((0.45 - 7.0 * d) / 0.3), 0.0f, 1.0f);
        const WavetableBank& factory = WavetableBank::factory();
        base = factory.table(1, 0);
        const float* r = factory.table(1, WavetableBank::chooseMipLevel(d, 1.0));
        row[l] = reinterpret_cast<std::intptr_t>(r) - reinterpret_cast<std::intptr_t>(base);
        harmonic[l] = 0.36 * a * fade;
        harmonicOn[l] = laneMask(2.0 * d < 0.45);
        divisor[l] = 1.0 + 0.08 * a;
    }
};

// The drive's settings and history (driveRun's terms), one lane per copy.
struct DriveLanes
{
    alignas(64) double gain[maxLanes];
    alignas(64) double bias[maxLanes];
    alignas(64) double amount[maxLanes];
    alignas(64) double scale[maxLanes];
    alignas(64) double biasTerm[maxLanes];
    alignas(64) double previousU[maxLanes];
    alignas(64) double previousRoot[maxLanes];
    alignas(64) double historyValid[maxLanes]; // all bits set where the drive has a history
};

// One Ember copy's samples side by side (four lanes, AVX2): what each sample
// hands the source (its read phase, clamped increment, accent P2 x level and
// table position), made sample by sample in order; the lanes make the
// source up to the drive (architectureSource's Ember steps), the drive and
// the rest follow sample by sample. Sized for a chunk and a group's tail.
struct EmberSampleRun
{
    alignas(64) double read[chunk + 4];
    alignas(64) double step[chunk + 4];
    alignas(64) double accent[chunk + 4];
    alignas(64) double amount[chunk + 4];
    double bendBase;  // 0.025 + 0.055 C
    double levelBase; // 0.025 + 0.12 C
};

// The sources (as the drive takes them) and the gains after the drive of
// samples 0..m of s (m <= chunk; the entries up to the next multiple of 4
// set) for the saw, pulse and sine shapes. False where the processor has no
// AVX2 lanes: nothing is written.
bool emberSampleLanes(const EmberSampleRun& s, SourceShape shape, float* sources, double* gains, int m) noexcept;

// One Reed copy's samples side by side, as EmberSampleRun: each sample's
// read phase, clamped increment, table position and sub phases (before
// their advance), and what the settled controls make.
struct ReedSampleRun
{
    alignas(64) double read[chunk + 4];
    alignas(64) double step[chunk + 4];
    alignas(64) double amount[chunk + 4];
    alignas(64) double subPhase[chunk + 4];
    alignas(64) double thirdPhase[chunk + 4];
    double bend;       // 0.035 C (the fade follows)
    double growth;     // 0.22 C (the fade follows)
    double layerWidth; // 0.5 - 0.42 (0.18 + 0.42 C)
    double range;      // 2 P2
    double mainGain, layerGain, subGain;
};

// ReedSampleRun's sources up to the drive, as emberSampleLanes.
bool reedSampleLanes(const ReedSampleRun& s, SourceShape shape, float* sources, int m) noexcept;

// One Zaded copy's samples side by side, as EmberSampleRun: each sample's
// read phase, clamped increment, table position, drift phase A (after the
// motion's steps) and sub phase (before its advance), and its smoothed
// controls (the controls may glide).
struct ZadedSampleRun
{
    alignas(64) double read[chunk + 4];
    alignas(64) double step[chunk + 4];
    alignas(64) double amount[chunk + 4];
    alignas(64) double driftA[chunk + 4];
    alignas(64) double subPhase[chunk + 4];
    alignas(64) double character[chunk + 4];
    alignas(64) double detail1[chunk + 4];
    alignas(64) double detail2[chunk + 4];
    alignas(64) double detail3[chunk + 4];
    alignas(64) std::int64_t row[chunk + 4]; // the triangle: its row's byte offset from triangleBase
    const float* triangleBase = nullptr;
};

// ZadedSampleRun's sources up to the drive, as emberSampleLanes (the
// triangle too).
bool zadedSampleLanes(const ZadedSampleRun& s, SourceShape shape, float* sources, int m) noexcept;

// One Crosswind copy's basic waves side by side: each sample's read phase,
// partner and synced phases (before their steps), clamped increment and the
// partner's, and table position; for the triangle the rows' byte offsets
// from triangleBase at the two increments' mip levels.
struct CrosswindSampleRun
{
    alignas(64) double read[chunk + 4];
    alignas(64) double partnerPhase[chunk + 4];
    alignas(64) double syncedPhase[chunk + 4];
    alignas(64) double step[chunk + 4];
    alignas(64) double partnerStep[chunk + 4];
    alignas(64) double amount[chunk + 4];
    alignas(64) std::int64_t row[chunk + 4];
    alignas(64) std::int64_t partnerRow[chunk + 4];
    const float* triangleBase = nullptr;
};

// architectureWaveInline's main, partner and synced waves of samples 0..m
// of s (the entries up to the next multiple of 4 set), four samples at a
// time: the samples done (a multiple of 4; a group with a phase outside
// [0, 1] and all after it left to the caller; 0 where the processor has no
// AVX2 lanes).
int crosswindSampleLanes(const CrosswindSampleRun& s, SourceShape shape, double* main, double* partner,
                         double* synced, int m) noexcept;
} // namespace tembra::architectureLanes
