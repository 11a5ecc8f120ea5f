// The "Voltage" engine's source: single cycles of two analogue oscillator
// variants, read by wave position, recording pitch and band limit.
//
// The cycle table (pureAnalogTables) has 8,256 rows of 513 signed 16-bit
// samples at 2^-15: row ((v * 4 + b) * 129 + s) * 8 + L holds variant v
// (0, 1), recording band b (65.4, 130.8, 261.6, 523.3 Hz), wave step s
// (0..32 triangle, 40..80 saw, 88..128 pulse) and band limit L (harmonics 1
// to 2^L); sample 512 repeats sample 0 and every row is DC-free.
//
// The cycles are generated from one rule (PureAnalogCycleRule.cpp): each
// step's ideal waveform by its Fourier series, through the variant's output
// stage (a one-pole roll-off at the recording pitch), with no DC term. The
// build runs the rule and links the table into the image read-only;
// preparePureAnalogTables (called by the oscillator's constructor and
// prepare) computes the fundamentals of the triangle rows once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tembra
{
enum class SourceShape : std::int32_t;

namespace pureAnalog
{
inline constexpr int variants = 2;
inline constexpr int bands = 4;
inline constexpr int steps = 129;
inline constexpr int levels = 8;
inline constexpr int columns = 512;
inline constexpr int rowLength = columns + 1;
inline constexpr int rows = variants * bands * steps * levels; // 8,256
inline constexpr double bandPitches[bands] = {65.40639133, 130.81278265, 261.6255653, 523.2511306};

constexpr int rowIndex(int variant, int band, int step, int level) noexcept
{
    return ((variant * bands + band) * steps + step) * levels + level;
}

struct Fundamental
{
    float cosine; // a
    float sine;   // q
};
} // namespace pureAnalog

// [any] Computes the fundamentals once (thread-safe); later calls return at once.
void preparePureAnalogTables() noexcept;
// [any] A row of the table.
std::span<const std::int16_t> pureAnalogRow(int row) noexcept;
// [any] Cosine and sine coefficients of the fundamental of row (v, b, step 0, level 0).
pureAnalog::Fundamental pureAnalogFundamental(int variant, int band) noexcept;

// [audio] What a Voltage sample reads at an increment, wave position,
// colour and band-limit scale: the rows, their blends and the gain. A run
// whose increment and controls hold reads every sample through one plan.
struct PureAnalogPlan
{
    SourceShape shape;
    float e, k;                            // wave position, colour
    double increment, pf, lf, sf, gain;    // pitch, level and step blends, output gain
    bool singleLevel;                      // one band-limit level read
    const std::int16_t* rows[2][2];        // [variant][band, band + 1] at step 0, level 0
    std::size_t stepOffsets[2], levelOffsets[2]; // [step, next], [high, low]
    double cosine[2], sine[2], thirdLevel; // the sine shape's fundamentals and third harmonic
};
PureAnalogPlan pureAnalogPlan(double increment, double sampleRate, SourceShape shape, float position, float colour,
                              float levelScale) noexcept;
// [audio] One sample of a plan at a phase (cycles).
float pureAnalogRead(const PureAnalogPlan& plan, double phase) noexcept;
// [audio] n samples of pureAnalogRead of one plan at phases[k] into out (the same bits).
void pureAnalogReadRun(const PureAnalogPlan& plan, const double* phases, float* out, int n) noexcept;

// [audio] n samples of pureAnalogRead, sample k of plans[k], into out (the same bits): four at a
// time in lanes where four plans differ only in the pitch, level and step blends' amounts and the gain
// (the sine shape: in its fundamentals, third harmonic and gain).
void pureAnalogReadPlans(const PureAnalogPlan* plans, const double* phases, float* out, int n) noexcept;
// [audio] n samples of the contour's bend: phases[k] + amounts[k] * (0.72 sine(phases[k]) + 0.28
// (sine(phases[k] + 0.25) - 1)) into out (may be phases), sine the shared table's sourceSine; the same bits
// as the sample by sample steps.
void voltageContourRun(const double* phases, const double* amounts, double* out, int n) noexcept;

// [audio] One sample of the Voltage engine: pureAnalogRead of its plan.
float pureAnalogOscillatorSample(double phase, double increment, double sampleRate, SourceShape shape, float position,
                                 float colour, float levelScale) noexcept;
} // namespace tembra
