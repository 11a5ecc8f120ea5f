// Engine 13 ("Overtone") state shared by its renderers: the overtone bank
// (up to 256 sine partials with spacing, tilt, user levels, comb or formant
// window and ring time), the struck body (up to 256 decaying modes of a
// plate, string, hollow bar or bell) and the partial structure, which share
// the partial phases, amplitudes and gains.
#pragma once

#include "engine/oscillators/sources/ChromaPartialCore.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tembra
{
// Process-wide constants of the overtone bank, built once (overtoneConstants()).
struct OvertoneConstants
{
    OvertoneConstants() noexcept;
    // Partial i's position on the 64 user levels: one to one up to 32, then logarithmic.
    std::array<double, 256> levelPosition {};
    // (i + 1)^0.68: how much faster partial i decays than the fundamental.
    std::array<double, 256> decayScale {};
};

// [any] The shared constants (thread-safe one-time build; the oscillator's prepare forces it).
const OvertoneConstants& overtoneConstants() noexcept;

struct OvertoneState
{
    static constexpr int maxPartials = 512;
    static constexpr int maxOvertones = 256;

    std::array<double, maxPartials> phases {};
    std::array<float, maxPartials> amplitudes {};
    std::array<float, maxPartials> midGains {};
    std::array<float, maxPartials> sideGains {};
    double structureModPhase = 0.0; // partial structure modulator
    double time = 0.0;              // seconds since the overtone start
    int countdown = 0;              // samples to the next refresh
    int count = 0;                  // partials of the last refresh
    float normalisation = 0.0f;
    partialLaw::RatioTable ratios {};        // partial ratios' control parts
    partialLaw::LevelTable levels {};        // partial levels' control parts
    std::array<float, 2> gainLevels {-1.0f, -1.0f}; // SOURCE and MIXER LEVEL of structureGain
    float structureGain = 0.0f;
    // The partial structure's rotating runs: their steps' rotations and the
    // partials' sines and cosines, laid out by the sources' own files
    // (StructureRotation.h). A restart or a sample-by-sample step ends a
    // rotation; the next run starts it again from the table.
    static constexpr std::size_t structureRotationBytes = 4 * maxPartials * sizeof(double) + 64;
    alignas(32) std::array<std::byte, structureRotationBytes> structureRotation {};
    bool structureRotating = false;

    // Overtone bank law tables and their caches.
    std::array<double, maxOvertones> law {};
    std::array<double, maxOvertones> plainLaw {};
    std::array<double, maxOvertones> logRatios {};
    std::array<float, 64> lawLevels {};
    float lawCharacter = -1.0f;
    bool lawSpectrum = false;
    int lawCount = 0;
    double logSpacing = -1.0;
    int logCount = 0;

    // Struck body modes and the inputs they were built for (position,
    // character, details 1 to 3, shape); position -2 forces a rebuild.
    std::array<double, maxOvertones> modeRatios {};
    std::array<double, maxOvertones> modeDecay {};
    std::array<float, 6> struckCache {-2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

    // A new start: every partial at `phase`, time and refresh from zero, the
    // struck body rebuilt on its first check.
    void restart(double phase) noexcept
    {
        phases.fill(phase);
        time = 0.0;
        countdown = 0;
        structureRotating = false;
        struckCache[0] = -2.0f;
    }
};
} // namespace tembra
