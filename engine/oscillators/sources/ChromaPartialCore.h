// SpectrumPartialCore: the partial designer of the Spectrum core, up to 512
// sine partials whose frequencies, levels and stereo positions follow the
// 38 partial-structure controls, with its own pitch tracking and modulator
// and the options clean modulator edges, cluster tail, amplitude smoothing,
// linear split panning, centred motion and additive window gain. Amplitudes
// and pans are refreshed every 32 samples; the per-sample loop is one ratio,
// one table sine and two multiply-adds per partial.
//
// The oscillator's own partial structure (Oscillator::processPartialStructure)
// runs the same laws through the functions below on the oscillator's state.
#pragma once

#include "engine/oscillators/sources/PartialLaw.h"

#include <array>
#include <cstdint>

namespace tembra
{
namespace partialLaw
{
// The arrays one renderer keeps per partial.
struct PartialArrays
{
    double* phases;
    float* amplitudes;
    float* midGains;
    float* sideGains;
};

// What one sample's partial ratios depend on.
struct RatioFrame
{
    const float* controls;
    double modulator; // B
    double spread;    // v = 4000 / carrier Hz
    bool clusterTail;
};
double partialRatio(const RatioFrame& frame, int i) noexcept;

// The parts of every partial's ratio that depend on the controls alone
// (1 + spacing index x RATIO, and the window value), kept until a control
// changes. ratio(j) equals partialRatio(frame, j) bit for bit.
class RatioTable
{
public:
    // Rebuilds when controls or the cluster tail option changed.
    void update(const float* controls, bool clusterTail) noexcept;
    // Sets the per-sample terms of `frame`.
    void begin(const RatioFrame& frame) noexcept
    {
        modulatorTerm_ = frame.modulator * frame.spread * frame.controls[ratioFm];
        windowed_ = frame.controls[windowFm] != 0.0f;
        windowTerm_ = 2.0 * frame.spread * frame.controls[windowFm] * frame.modulator;
    }
    double ratio(int j) const noexcept
    {
        const auto i = static_cast<std::size_t>(j);
        double r = base_[i] + modulatorTerm_;
        if (windowed_)
            r += windowTerm_ * window_[i];
        return r;
    }
    // The terms of ratio(j), for the partial loop.
    const double* bases() const noexcept { return base_.data(); }
    const double* windows() const noexcept { return window_.data(); }
    double modulatorTerm() const noexcept { return modulatorTerm_; }
    double windowTerm() const noexcept { return windowTerm_; }
    bool windowed() const noexcept { return windowed_; }
    // Counts the rebuilds (the bases changed when it changed).
    std::uint32_t generation() const noexcept { return generation_; }

private:
    std::array<float, 38> controls_ {};
    bool clusterTail_ = false;
    bool valid_ = false;
    std::uint32_t generation_ = 0;
    double modulatorTerm_ = 0.0;
    double windowTerm_ = 0.0;
    bool windowed_ = false;
    std::array<double, maxPartials> base_ {};
    std::array<double, maxPartials> window_ {};
};

// The level law of partials 0..count-1 (partialLevel, before the Nyquist
// and count fades), kept until a control, the count or an option changes:
// level(i) equals partialLevel(controls, i, ...) bit for bit.
class LevelTable
{
public:
    // Rebuilds when controls, count or options changed.
    void update(const float* controls, int count, AmplitudeOptions options) noexcept;
    const double* levels() const noexcept { return levels_.data(); }

private:
    std::array<float, 38> controls_ {};
    int count_ = -1;
    AmplitudeOptions options_ {};
    std::array<double, maxPartials> levels_ {};
};

// Imaging inputs of a refresh.
struct Imaging
{
    double seconds = 0.0;
    bool centredMotion = false;
    bool linearSplit = false;
    std::uint32_t seed = 0;
    std::uint32_t walkStep = 0;
    double walkFraction = 0.0;
    double periodicPhase = 0.0;
};

// Refreshes amplitudes and gains of partials 0..count-1 from the frame's
// ratios (`ratios` after update and begin with `frame`) and levels (`levels`
// after update with the frame's controls, count and options).
void refreshPartials(const RatioFrame& frame, const RatioTable& ratios, const LevelTable& levels, double increment,
                     int count, const Imaging& imaging, PartialArrays arrays) noexcept;

// One sample of partials 0..count-1 after ratios.begin: partial j, while
// its step b ratio(j) stays below 0.49 in size, adds amplitude x the table
// sine at its phase + delta ratio(j) to mid and side with its gains; every
// phase advances by its step (frac). The sums run in four lanes (partial j
// in lane j mod 4), added pairwise at the end, so that the loop vectorises.
struct PartialSum
{
    float mid = 0.0f;
    float side = 0.0f;
};
// Two kernels of this loop give the same bits: the portable one (four
// partials a step) and, on processors with AVX2, a 256-bit one (eight a
// step), chosen once at start-up.
enum class PartialKernel
{
    portable,
    wide,
};
PartialKernel fastestPartialKernel() noexcept;
PartialSum sumPartials(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                       const float* midGains, const float* sideGains, double* phases, int count,
                       PartialKernel kernel = fastestPartialKernel()) noexcept;

// Level gain of SOURCE LEVEL and MIXER LEVEL (0 unless both are above 1e-6).
float structureGain(const float* controls) noexcept;
// Modulator value at phase w with edge correction u (0: none).
double modulatorWave(int wave, double w, double u) noexcept;
} // namespace partialLaw

class SpectrumPartialCore
{
public:
    using Controls = std::array<float, 38>;
    struct Options
    {
        bool clusterTail = false;
        bool smoothPartials = false;
        bool linearSplit = false;
        bool cleanEdges = false;
        bool centredMotion = false;
        bool additiveWindowGain = false;
        bool windowAfterProfile = false;
    };

    SpectrumPartialCore() noexcept;
    void prepare(double sampleRate) noexcept;
    void restart(double phase, std::uint32_t identity) noexcept;
    void set(const Controls& controls, int note, double phase, const Options& options) noexcept;
    // The phase reference alone, as set takes it (a run that keeps the rest).
    void setPhase(double phase) noexcept { phaseReference_ = phase; }
    float process(double readPhase, double increment) noexcept;
    // n samples of process, sample k reading deltas[k] ahead of the phase
    // handed to set or setPhase before it (unitRemainder of the difference):
    // mid into mid, side into side, the same bits and state. Without ratio
    // or window modulation and smoothing, on processors with AVX2, each
    // stretch between refreshes runs the partials over all its samples at
    // once (PartialSumWide.h).
    void processRun(const double* deltas, double increment, float* mid, float* side, int n) noexcept;
    // n samples of process(readPhase, increment) whose read phase stays
    // `delta` ahead of the phase handed to set, by rotation (PartialRotation.h)
    // while the ratios hold (no ratio or window modulation) and amplitudes are
    // not smoothed; within the table's error of process. Returns false, having
    // rendered nothing, where that does not apply.
    bool renderRun(double delta, double increment, float* out, int n) noexcept;

    float sideOutput() const noexcept { return sideOutput_; }
    float amplitude(int i) const noexcept { return amplitudes_[static_cast<std::size_t>(i & 511)]; }
    float midGain(int i) const noexcept { return midGains_[static_cast<std::size_t>(i & 511)]; }
    float sideGain(int i) const noexcept { return sideGains_[static_cast<std::size_t>(i & 511)]; }
    double partialPhase(int i) const noexcept { return phases_[static_cast<std::size_t>(i & 511)]; }
    int activeCount() const noexcept { return activeCount_; }

private:
    // What a sample's pitch and the controls fix: step, modulator Hz, edge
    // correction, ratio spread and partial count.
    struct PitchFrame
    {
        double b;
        double modulatorHz;
        double edges;
        double spread;
        int count;
    };
    PitchFrame pitchFrame(double increment) const noexcept;
    float processAt(double delta, double increment) noexcept;
    // Whether every partial's read and next phase stay far inside the
    // lanes' range over a run with steps b and these read offsets.
    bool runInRange(double b, const double* deltas, int count, int n) const noexcept;
    // The ratio table and the pitch frame for the controls set last; both are
    // found again only when the controls, the options, the note, the
    // increment or the rate changed.
    const PitchFrame& heldPitchFrame(double increment) noexcept;
    void settleControls() noexcept;
    void refresh(const partialLaw::RatioFrame& frame, double b, int count) noexcept;
    bool updateRotations(double b, int count) noexcept;

    Controls controls_ {};
    float outputGain_ = 1.0f;
    double sampleRate_ = 48000.0;
    double phaseReference_ = 0.0;
    double modPhase_ = 0.0;
    double elapsedSeconds_ = 0.0;
    double walkFraction_ = 0.0;
    double periodicPhase_ = 0.0;
    std::uint32_t seed_ = 0;
    std::uint32_t walkStep_ = 0;
    int noteNumber_ = -1;
    int refreshCountdown_ = 0;
    int activeCount_ = 0;
    float normalisation_ = 1.0f;
    float sideOutput_ = 0.0f;
    Options options_ {};
    // Set when set took other controls (bits) or options: the ratio table and
    // the pitch frame follow at the next sample.
    bool controlsMoved_ = true;
    bool pitchHeld_ = false;
    int pitchNote_ = -1;
    double pitchIncrement_ = 0.0;
    PitchFrame pitch_ {};
    bool smoothingPrimed_ = false;
    float amplitudeSmoothing_ = 0.0f;
    std::array<double, partialLaw::maxPartials> phases_ {};
    std::array<float, partialLaw::maxPartials> amplitudes_ {};
    std::array<float, partialLaw::maxPartials> midGains_ {};
    std::array<float, partialLaw::maxPartials> sideGains_ {};
    std::array<float, partialLaw::maxPartials> smoothedAmplitudes_ {};
    partialLaw::RatioTable ratios_ {};
    partialLaw::LevelTable levels_ {};
    // Rotations of the partials' steps for renderRun, for step b and the
    // ratio table's generation; finite or not.
    std::array<double, partialLaw::maxPartials> rotationCosines_ {};
    std::array<double, partialLaw::maxPartials> rotationSines_ {};
    double rotationStep_ = 0.0;
    std::uint32_t rotationGeneration_ = 0;
    int rotationCount_ = 0;
    bool rotationsFinite_ = false;
    // The partials' sines and cosines the runs turn, while rotating_ (the
    // sample loop and restarts end it) for rotatingCount_ partials read
    // rotatingDelta_ ahead.
    std::array<double, partialLaw::maxPartials> waveSines_ {};
    std::array<double, partialLaw::maxPartials> waveCosines_ {};
    double rotatingDelta_ = 0.0;
    int rotatingCount_ = 0;
    int rotatingSamples_ = 0;
    bool rotating_ = false;
};
} // namespace tembra
