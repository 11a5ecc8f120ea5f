// Stereo plate reverb: the figure-eight tank with input diffusion, two
// modulated all-passes, damped cross-fed delays and seven output taps per side.
//
// Defined at a reference rate of 29761 Hz and scaled to the running rate (and
// by `size`); every line is sized in prepare() for the largest size and the
// deepest modulation, so set() may change anything without allocating. The
// space reverb runs it as its "Diffusion tank" circuit. 100 % wet.
#pragma once

#include "engine/effects/FxDelayLine.h"

#include <array>

namespace tembra
{
class DiffusionTank
{
public:
    struct Parameters
    {
        float predelay = 20.0f;       // ms, 0..200
        float decay = 0.46f;          // cross-feed factor, 0..0.925
        float damping = 0.6f;         // one-pole coefficient, 0..0.9995
        float highCut = 15000.0f;     // Hz, input bandwidth, 100..20000
        float lowCut = 200.0f;        // Hz, input low cut, 0 = off, 0..10000
        float size = 1.0f;            // length factor, 0.1..1.9
        float width = 1.0f;           // 0..1
        float motionDepth = 0.00027f; // s, 0..0.002
        float motionRate = 1.0f;      // Hz, 0..5
        float motionOffset = 0.0f;    // reference samples, -32..32
        float motionPhase = 0.0f;     // rad, 0..2 pi
        float stereoPhase = 1.5707964f; // rad, 0..2 pi
        float rightRate = 1.0f;       // x motionRate, 0.5..2
        bool widthLaw = false;        // mid rises as the width narrows
    };

    // [message] Clamps the rate to 8000..384000 Hz and sizes every line.
    void prepare(double sampleRate);
    // [audio] Non-finite fields take their fallback, then clamp; recomputes scale and coefficients.
    void set(const Parameters& p) noexcept;
    // [any] The record from the 13 tank controls in display units (predelay
    // ms, decay %, damping %, high cut Hz, low cut Hz, size, width %, motion
    // depth ms, motion rate Hz, motion phase deg, stereo phase deg, motion
    // offset ms, right rate), as the tank circuits of the space reverb and
    // the Spectrum set map them.
    static Parameters fromControls(const float* values, bool widthLaw) noexcept;
    // [audio] Clears lines, filter states and phases.
    void clear() noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    const Parameters& parameters() const noexcept { return params; }
    std::size_t memoryBytes() const noexcept;

private:
    enum Line
    {
        input1, input2, input3, input4,
        leftModulated, rightModulated,
        leftDelay1, rightDelay1, leftAllpass2, rightAllpass2, leftDelay2, rightDelay2,
        predelayLine,
        lineCount
    };

    // `Full`: every line is full (no read or write checks its range or count).
    template <bool Full>
    void processSample(float& left, float& right) noexcept;
    template <bool Full>
    static float allpass(FxDelayLine& line, float x, double delay, float g) noexcept;
    template <bool Full>
    static float allpassAt(FxDelayLine& line, float x, std::int32_t delay, float g) noexcept;
    // One half of the figure eight: modulated all-pass, delay, damping, all-pass, delay.
    template <bool Full>
    void runHalf(Line modulated, Line delay1, Line allpass2, Line delay2, float input, double modulatedDelay,
                 std::int32_t delay1Length, std::int32_t allpass2Length, float& damping) noexcept;
    // The fixed length of `referenceSamples` at the current scale, worked out in set().
    template <int referenceSamples>
    std::int32_t fixed() const noexcept;
    template <int referenceSamples, bool Full>
    float tapAt(Line line) const noexcept;

    // Settings
    Parameters params;
    double sampleRate = 48000.0;
    double scale = 48000.0 / 29761.0;
    // Coefficients
    float lowCutCoefficient = 0.0f, bandwidthCoefficient = 0.0f;
    // Lengths at the current scale: the fixed taps and the modulated lines' centres.
    std::array<std::int32_t, 24> fixedLengths {};
    double leftModulatedCentre = 0.0, rightModulatedCentre = 0.0;
    // The pre-delay in samples and the motion phases' steps a sample.
    double predelaySamples = 0.0, leftPhaseStep = 0.0, rightPhaseStep = 0.0;
    // Audio state
    std::array<FxDelayLine, lineCount> lines;
    float bandwidthState = 0.0f, lowCutState = 0.0f, leftDamping = 0.0f, rightDamping = 0.0f;
    double phaseLeft = 0.0, phaseRight = 0.0;
    // Samples until every line is full since the clear (-1 before prepare()).
    std::int32_t unfilled = -1;
};
} // namespace tembra
