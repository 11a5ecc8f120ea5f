// Pure analog filter, the "Voltage LP" model: a four-stage transistor-ladder
// low-pass with a saturating input node, a calibrated resonance law that
// self-oscillates above a loop gain of 4, and a drive-dependent output stage
// whose gains interpolate measured calibration points.
//
// The ladder runs two half-steps per sample (at the midpoint of the previous and
// the current input, then at the current input), each solved by at most two
// Newton iterations on the unknowns (B, y1..y4) from an extrapolated guess.
// Transcendentals run only when the drive or the parameters change.
#pragma once

#include <array>
#include <cmath>

namespace tembra
{
class PureAnalogFilter
{
public:
    // [any] Clears every state and invalidates the caches.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;

    // Cutoff 10..0.4 fs (non-finite: 1000 Hz); resonance 0..1 (bad values: 0).
    void setParameters(float cutoffHz, float resonance) noexcept;

    // drive: linear gain, limited to 1..32.
    float process(float input, float drive) noexcept;

    // One ladder half-step at twice the sample rate.
    double step(double input) noexcept;

    // [audio] process() on two filters (a stereo pair) with one drive: the
    // same outputs and states as process() on each, the two ladders solved
    // in two lanes.
    static void processPair(PureAnalogFilter& left, PureAnalogFilter& right, float inputLeft, float inputRight,
                            float drive, float& outLeft, float& outRight) noexcept;

    // [audio] processPair over n samples: the same outputs and states, the
    // two ladders' states held in lanes over the run.
    static void processPairRun(PureAnalogFilter& left, PureAnalogFilter& right, const float* inputLeft,
                               const float* inputRight, float drive, float* outLeft, float* outRight,
                               int n) noexcept;

    // [any] Loop gain for a cutoff and resonance (5.05 at full resonance for low
    // cutoffs, 5.0 above 14 kHz; self-oscillation starts above 4).
    static double feedbackFor(float cutoffHz, float resonance) noexcept;

    double feedbackGain() const noexcept { return feedback; }
    float storedCutoff() const noexcept { return cachedCutoff; }
    float storedResonance() const noexcept { return cachedResonance; }
    double driveGainValue() const noexcept { return driveGain; }
    double driveOffsetValue() const noexcept { return driveOffset; }
    double outputGainValue() const noexcept { return outputGain; }

private:
    void calibrateDrive(float drive) noexcept;
    // process() up to the ladder: the clamped input, the drive's calibration, the ring start.
    double prepareInput(float input, float drive) noexcept;
    // prepareInput without the ring start.
    double clampInput(float input, float drive) noexcept;
    // The ladder states of two filters in lanes and back.
    struct LadderLanes;
    static LadderLanes takeLanes(const PureAnalogFilter& left, const PureAnalogFilter& right) noexcept;
    static void putLanes(const LadderLanes& lanes, PureAnalogFilter& left, PureAnalogFilter& right) noexcept;
    float finishOutput(double y) noexcept;
    // step() of the left filter's ladder and the right one's.
    static void stepPair(PureAnalogFilter& left, PureAnalogFilter& right, double inputLeft, double inputRight,
                         double& outLeft, double& outRight) noexcept;
    // The step's end: a diverged solve restarted, the states moved on.
    void commitStep(double B, double (&y)[4]) noexcept;

    // Settings and coefficients
    double sampleRate = 44100.0;
    double g = 0.0;
    double feedback = 0.0;
    double inputGain = 0.7;
    double outputGain = 1.0;
    double driveGain = 1.0;
    double feedbackExcess = 0.0;
    double cutoffDepth = 0.0;
    double feedbackDeficit = 1.0;
    bool driveDirty = true;
    double driveOffset = 0.0;
    double offsetSaturated = 0.0;
    // Audio state
    double dcState = 0.0;
    double dcCoefficient = 0.0;
    double cachedEffectiveCutoff = -1.0;
    double previousInput = 0.0;
    double inputNode = 0.0;
    double previousInputNode = 0.0;
    float cachedDrive = -1.0f;
    float cachedCutoff = -1.0f;
    float cachedResonance = -1.0f;
    std::array<double, 4> stageStates {};
    std::array<double, 4> previousSolution {};
    std::array<double, 4> solutionBeforeThat {};
};
} // namespace tembra
