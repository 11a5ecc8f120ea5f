// Constant tables of the oscillator engines: engine names, the editor's
// detail-control descriptions, the source architectures (engines 7 to 13)
// with their P1 to P3 parameter specs, the wave circuit and partial structure
// control specs that setSourceParameters clamps with, and the shared
// single-cycle sine table of every source renderer.
//
// All tables are constant-initialised data: no start-up order, no locks,
// safe to read from any thread.
#pragma once

#include <array>
#include <cmath>

namespace tembra
{
// Two detail controls of engines 0 to 6 as the editor shows them.
struct OscillatorEngineTraits
{
    const char* title;
    const char* detail1Label;
    const char* detail1Help;
    const char* detail2Label;
    const char* detail2Help;
    float detail1Default; // 0..1
    float detail2Default; // 0..1
};

// One host parameter of a source architecture. The processor normalises its
// value as (value - minimum) / (maximum - minimum), clamped to 0..1.
struct ArchitectureParameterSpec
{
    const char* label;
    const char* help;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    const char* unit; // "" when the value has none
    bool isChoice;
    std::array<const char*, 3> choices; // null past choiceCount
    int choiceCount;
};

struct SourceArchitectureTraits
{
    const char* name;
    const char* characterLabel;
    const char* characterHelp;
    const char* waveHelp;
    std::array<ArchitectureParameterSpec, 3> parameters; // P1 to P3
    float defaultCharacter; // percent
    float defaultWave;      // percent
    float defaultDrift;     // cents
};

// One wave circuit or partial structure control.
struct SourceControlSpec
{
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    float step;

    // Clamped to minimum..maximum; a non-finite value becomes the default.
    float sanitise(float value) const noexcept
    {
        if (!std::isfinite(value))
            return defaultValue;
        return value < minimum ? minimum : (value > maximum ? maximum : value);
    }
};

inline constexpr int oscillatorEngineCount = 14;
inline constexpr int sourceSineLength = 2049;

// Names of engines 0 to 6; 7 to 13 are named by sourceArchitectureTraits.
extern const std::array<const char*, 7> oscillatorEngineNames;
extern const std::array<OscillatorEngineTraits, 7> oscillatorEngineTraits;       // engines 0..6
extern const std::array<SourceArchitectureTraits, 7> sourceArchitectureTraits;   // engine - 7
extern const std::array<SourceControlSpec, 40> waveCircuitControls;              // control k - 1
extern const std::array<SourceControlSpec, 38> partialStructureControls;         // control k - 1

// sin(2 pi k / 2048) for k = 0..2048, rounded to float; entry 2048 repeats entry 0.
extern const std::array<float, sourceSineLength> sourceSines;

// sourceSines as interpolation steps: step k holds entry k and entry k + 1
// minus entry k (the float difference the lookup takes), k = 0..2047; step
// 2048 holds entry 2048 and 0, so a read at 2048 p = 2048 needs no clamp.
struct SourceSineStep
{
    float value, slope;
};
extern const std::array<SourceSineStep, sourceSineLength> sourceSineSteps;

// Name of any engine 0..13; "" for other values.
const char* oscillatorEngineName(int engine) noexcept;

// [any] Interpolated sourceSines read at a phase in cycles: the phase is
// wrapped into [0, 1) when outside it, index trunc(2048 p) clamped to 2047,
// linear interpolation to the next entry. A non-finite phase reads phase 0.
inline float sourceSine(double phase) noexcept
{
    if (!(phase >= 0.0 && phase < 1.0))
    {
        if (!std::isfinite(phase))
            return 0.0f;
        phase -= std::floor(phase);
    }
    const double x = phase * 2048.0;
    int i = static_cast<int>(x);
    if (i > 2047)
        i = 2047;
    const float t = static_cast<float>(x - static_cast<double>(i));
    const float a = sourceSines[static_cast<std::size_t>(i)];
    return a + (sourceSines[static_cast<std::size_t>(i) + 1] - a) * t;
}

// sourceSine bit for bit, read from sourceSineSteps: no clamp (a wrapped
// phase of exactly 1 reads step 2048 at 0, which is entry 2047 interpolated
// to its end) and no difference to take.
inline float steppedSourceSine(double phase) noexcept
{
    if (!(phase >= 0.0 && phase < 1.0))
    {
        if (!std::isfinite(phase))
            return 0.0f;
        phase -= std::floor(phase);
    }
    const double x = phase * 2048.0;
    const int i = static_cast<int>(x);
    const float t = static_cast<float>(x - static_cast<double>(i));
    const SourceSineStep& step = sourceSineSteps[static_cast<std::size_t>(i)];
    return step.value + step.slope * t;
}
} // namespace tembra
