// Spectrum ladder filter: a four-stage nonlinear ladder low-pass, the ODE
//   ds0 = T(x - k s3) - T(s0),  ds_j = T(s_{j-1}) - T(s_j)  (j = 1..3, in units of h per step)
// solved per sample with one of five solvers and one of eleven stage
// saturation laws T, oversampled N = 1..4 times with optional band-limiting
// biquads. Two channels share every coefficient.
//
// Constructed in the character filter's configuration (sequential solver,
// law 10 with shape 0.9501890549772247, band-limit profile 2, two-fold
// oversampling at 48 kHz); the character filter re-tunes it every 16 samples
// through setMatched and draws it with linearResponse.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace tembra
{
class SpectrumLadderFilter
{
public:
    enum class Solver : std::int32_t
    {
        newton = 0,     // trapezoidal, Newton iterations on stages and feedback
        rungeKutta = 1, // classic fourth order
        midpoint = 2,
        exponentialEuler = 3,
        sequential = 4, // stage by stage, exponential step (the character filter's)
    };
    static constexpr int lawCount = 11;
    static constexpr double characterLawShape = 0.9501890549772247;
    static constexpr double matchedOutputGain = 1.2589254117941673; // +2 dB

    SpectrumLadderFilter() noexcept;

    // Rate clamped to 8000..384000, oversampling to 1..4; recomputes the band-limiting
    // biquads and clears both channels. The cutoff is not recomputed: set must follow.
    void prepare(double sampleRate, int oversampling) noexcept;
    // Clears both channels.
    void reset() noexcept;

    void setSolver(int solver) noexcept;
    void setSaturationLaw(int law) noexcept;
    void setLawShape(double shape) noexcept;
    // Profile 0..2; profile 2 holds the input across the sub-steps and delays the output a sample.
    void setBandLimitedProfile(int profile) noexcept;

    // [any] cutoff 10 .. 0.49 rate, resonance 0..1, drive 0.001..200, output gain 0..10
    // (a non-finite value takes the lower end).
    void set(double cutoffHz, double resonance, double drive, double outputGain) noexcept;
    // [any] set with the drive mapped from an amount 0..1 (non-finite: 0) and +2 dB output gain.
    void setMatched(double cutoffHz, double resonance, double driveAmount) noexcept;
    // [any] The drive setMatched uses for an amount.
    static double matchedDrive(double driveAmount) noexcept;

    float processChannel(float input, int channel) noexcept;

    // [any] Small-signal response of the held-input, band-limited, sequential configuration.
    std::complex<double> linearResponse(double frequencyHz) const noexcept;

    struct Transfer
    {
        double value;
        double slope;
    };
    // [any] T(v) of a stage and its derivative.
    Transfer transfer(double value, int stage) const noexcept;

    // [any] Monotone cubic interpolation over N knots; outside them linear with the end slope.
    template <std::size_t N>
    static double interpolate(const double (&xs)[N], const double (&ys)[N], double x, bool clampEnds) noexcept;

    double driveValue() const noexcept { return drive; }
    double feedbackValue() const noexcept { return k; }
    double outputGainValue() const noexcept { return outputGain; }
    double cutoffCoefficient() const noexcept { return g; }
    double stepValue() const noexcept { return h; }

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };
    struct Channel
    {
        std::array<Biquad, 2> bands {};
        std::array<double, 4> s {};
        double previousInput = 0.0;
        double warmStart = 0.0;
        double delayedOutput = 0.0;
    };
    using States = std::array<double, 4>;

    void computeBandLimits() noexcept;
    double processInternal(double input, Channel& c) noexcept;
    double processSequential(double input, Channel& c) noexcept;
    double processOde(double startInput, double endInput, Channel& c) noexcept;
    States derivative(const States& s, double input) const noexcept;

    double sampleRate = 48000.0;
    std::int32_t oversampling = 2;
    Solver solver = Solver::sequential;
    std::int32_t law = 10;
    std::int32_t profile = 2;
    bool bandLimited = true;
    double g = 0.0;
    double h = 0.0;
    double stepGain = 0.0; // 1 - exp(-h)
    double k = 0.0;
    double drive = 1.0;
    double outputGain = 1.0;
    double shape = characterLawShape;
    std::array<Channel, 2> channels {};
};
} // namespace tembra
