// The deterministic core of RANDOMIZE and MUTATE: from the offered controls
// (current value, range, lock section, control class) and a configuration
// (seed, amount, mode, six section locks) compute the new values.
//
// One seeded xorshift32 stream picks one of six tone palettes and then gives
// every offered control one draw, locked or not, so a lock never shifts the
// draws of the controls after it. RANDOMIZE moves by the full amount towards
// the palette; MUTATE by 0.32 of it. All arithmetic is single precision and
// only the named steps are fused (std::fma); this file is built without
// contraction, so a seed gives the same bits in every build.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tembra::preset
{
// Which lock governs a control, as the editor labels them.
enum class MutationSection : std::uint64_t
{
    oscillator = 0,  // "LOCK OSC"
    filter = 1,      // "LOCK FILTER"
    modulation = 2,  // "LOCK MOD"
    effects = 3,     // "LOCK FX"
    performance = 4, // "LOCK PERF"
    voice = 5,       // "LOCK VOICE"
};

inline constexpr std::size_t mutationSectionCount = 6;

// Which rule computes a control's target; other values keep the value (but clamp it).
enum class MutationControl : std::int32_t
{
    wave = 0,
    warpAmount = 1,
    stereoSpread = 2,
    grain = 3,
    motionAmount = 4,
    cutoff = 5,
    resonance = 6,
    drive = 7,
    lfoRate = 8,
    fxMix = 9,
    decay = 10,
    release = 11,
};

struct MutationParameter
{
    std::uint64_t key = 0; // the caller's index, copied into the change
    MutationSection section = MutationSection::oscillator;
    MutationControl control = MutationControl::wave;
    float value = 0.0f; // in the parameter's own unit
    float minimum = 0.0f;
    float maximum = 1.0f;
};

struct MutationConfig
{
    std::uint32_t seed = 0;
    float amount = 0.0f; // AMOUNT percentage / 100, clamped 0..1 by the caller
    bool randomise = false; // true RANDOMIZE, false MUTATE
    std::array<bool, mutationSectionCount> locks {};
};

struct MutationChange
{
    std::uint64_t key = 0;
    float value = 0.0f;
};

// The seeded stream behind the palette choice and the draws: the seed is
// offset by 0x9E3779B9 and mixed by MurmurHash3's 32-bit finaliser, then
// advanced by xorshift32. The palette row is the state after the first step,
// modulo 6; each control then takes one step and draws from the new state.
class MutationRandom
{
public:
    explicit MutationRandom(std::uint32_t seed) noexcept;

    std::uint32_t state() const noexcept { return s; }
    void step() noexcept;
    // (state >> 8) · 2^-23 − 1: a value in [−1, 1) with 24-bit resolution.
    float draw() const noexcept;

private:
    std::uint32_t s;
};

// The changes in control order, at most one per control, only those moving by
// more than 1e-6. An amount that is not a positive finite number gives none.
// A section outside 0..5 has no lock.
std::vector<MutationChange> buildControlledMutation(const std::vector<MutationParameter>& controls,
                                                    const MutationConfig& config);
} // namespace tembra::preset
