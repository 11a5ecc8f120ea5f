// Pure analog filter (see PureAnalogFilter.h).
#include "engine/filters/PureAnalogFilter.h"

#include "engine/core/FiniteValue.h"
#include "engine/core/SampleRateLimits.h"
#include "engine/filters/CircuitLanes.h"
#include "engine/filters/CircuitShaper.h"

#include <algorithm>
#include <numbers>

namespace tembra
{
namespace
{
using circuit::shape;
using circuit::shapeSlope;

// Resonance law: knots of s = 127 x resonance; A for low cutoffs, C for high
// cutoffs, E a small bass lift around s = 100.
constexpr float resonanceKnots[9] = {0.0f, 24.0f, 48.0f, 72.0f, 88.0f, 96.0f, 104.0f, 112.0f, 127.0f};
// The three curves share the knot index. A and C agree up to s = 72 and part above it: A crosses a
// feedback of 4 at s = 100, C between 112 and 127, so high cutoffs need more resonance to ring by
// themselves.
constexpr float curveA[9] = {0.0f, 0.95547f, 1.92437f, 2.91032f, 3.61421f, 3.88f, 4.12f, 4.5f, 5.05f};
constexpr float curveC[9] = {0.0f, 0.95547f, 1.92437f, 2.91032f, 3.3f, 3.5f, 3.7f, 3.93f, 5.0f};
constexpr float curveE[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.07f, 0.06f, 0.0f, 0.0f};

// Drive calibration: knots of e = 127 x d.
constexpr double driveKnots[5] = {0.0, 32.0, 64.0, 96.0, 127.0};
constexpr double driveGains[5] = {2.20105764, 11.27229209, 18.32464729, 24.1130747, 30.74241775};
constexpr double driveOffsets[5] = {0.0, 0.06903063, 0.27285795, 0.16754056, 0.11138958};
constexpr double outputGains[5] = {0.74463136, 0.45713796, 0.64707902, 0.79555058, 0.83659323};

double clamp01(double v) noexcept
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double decibelsToGain(double db) noexcept
{
    return std::exp2(db / 6.0205999133);
}
} // namespace

void PureAnalogFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = clampSampleRate(newSampleRate);
    dcCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 3.0 / sampleRate);
    // Values no clamped parameter can take, so the next setParameters() recomputes g for the new
    // rate; until that call g still belongs to the old one.
    cachedEffectiveCutoff = -1.0;
    cachedCutoff = -1.0f;
    cachedResonance = -1.0f;
    reset();
}

void PureAnalogFilter::reset() noexcept
{
    dcState = 0.0;
    previousInput = 0.0;
    inputNode = 0.0;
    previousInputNode = 0.0;
    stageStates = {};
    previousSolution = {};
    solutionBeforeThat = {};
}

double PureAnalogFilter::feedbackFor(float cutoffHz, float resonance) noexcept
{
    const float s = 127.0f * resonance;
    // Picks the last knot below s. Stopping at 7 keeps i + 1 inside the tables: s = 100 gives i =
    // 5 and t = 0.5, so a = 4.0, c = 3.6 and e = 0.065.
    int i = 0;
    for (int knot = 1; knot <= 7; ++knot)
        if (s > resonanceKnots[knot])
            i = knot;
    const float t = (s - resonanceKnots[i]) / (resonanceKnots[i + 1] - resonanceKnots[i]);
    const float a = curveA[i] + t * (curveA[i + 1] - curveA[i]);
    const float c = curveC[i] + t * (curveC[i + 1] - curveC[i]);
    const float e = curveE[i] + t * (curveE[i + 1] - curveE[i]);
    const double cutoff = cutoffHz;
    // The bass lift is full up to 400 Hz and gone 2.7 octaves higher, near 2600 Hz. From 1500 to
    // 14000 Hz the result moves over to C: s = 100 gives 4.065 at 400 Hz and 3.6 at 14000 Hz.
    const double w = 1.0 - clamp01(std::log2(std::max(cutoff, 400.0) / 400.0) / 2.7);
    const double low = static_cast<double>(a) + w * static_cast<double>(e);
    const double r = clamp01((cutoff - 1500.0) / 12500.0);
    return low + (static_cast<double>(c) - low) * r;
}

void PureAnalogFilter::setParameters(float cutoffHz, float resonance) noexcept
{
    float cutoff = 1000.0f;
    if (isFiniteValue(cutoffHz))
    {
        const float upper = static_cast<float>(0.4 * sampleRate);
        cutoff = cutoffHz < 10.0f ? 10.0f : (cutoffHz > upper ? upper : cutoffHz);
    }
    float r = resonance;
    if (!isFiniteValue(r) || r < 0.0f)
        r = 0.0f;
    else if (r > 1.0f)
        r = 1.0f;

    if (cutoff == cachedCutoff && r == cachedResonance)
        return;
    cachedCutoff = cutoff;
    cachedResonance = r;
    feedback = feedbackFor(cutoff, r);
    // The drive calibration reads feedback and the three shares below, but the drive itself
    // arrives with the audio, so the work waits for the next clampInput().
    driveDirty = true;
    // Shares from 0 to 1. The excess is full at 5.05, the top of curve A; the depth is 1 up to
    // 1200 Hz and 0 from 14000 Hz, its divisor being ln(14000 / 1200); the deficit is full at a
    // feedback of 2.6 or less.
    feedbackExcess = clamp01((feedback - 4.0) / 1.05);
    cutoffDepth = clamp01(std::log(14000.0 / std::max(static_cast<double>(cutoff), 1200.0)) / 2.4567357728);
    feedbackDeficit = clamp01((4.0 - feedback) / 1.4);

    const double excess = std::max(feedback - 4.0, 0.0);
    // Corrects the tuning at high resonance. At 1000 Hz and resonance 1, s is 31 above 96 and the
    // first factor is 0.9535; the excess of 1.05 makes the second about 1.0207, which leaves about
    // 973 Hz.
    const double effective = static_cast<double>(cutoff)
                             * (1.0 - 0.0015 * std::max(127.0 * static_cast<double>(r) - 96.0, 0.0))
                             * (1.0 + 0.03 * excess / (1.0 + 0.5 * excess));
    if (effective != cachedEffectiveCutoff)
    {
        cachedEffectiveCutoff = effective;
        // Each sample takes two ladder steps, so the tangent is warped for twice the sample rate.
        g = std::tan(std::numbers::pi * effective / (2.0 * sampleRate));
    }
}

void PureAnalogFilter::calibrateDrive(float drive) noexcept
{
    cachedDrive = drive;
    driveDirty = false;
    // d is 0 at a drive of 1 and 1 from about 15.85 (24 dB) upwards. A drive of 4 gives d = 0.502
    // and e = 63.7, hence i = 1 and t = 0.99.
    const double d = clamp01(std::log2(static_cast<double>(drive)) / 3.9863137139);
    const double e = 127.0 * d;
    const int i = e <= 32.0 ? 0 : (e <= 64.0 ? 1 : (e <= 96.0 ? 2 : 3));
    const double t = (e - driveKnots[i]) / (driveKnots[i + 1] - driveKnots[i]);
    auto lerp = [&](const double* table) { return table[i] + t * (table[i + 1] - table[i]); };

    // m scales the gain into the shaper and is divided out of outputGain again, so it changes the
    // amount of saturation and not the small-signal level. With d and the excess both 1 it is
    // about 0.587.
    const double m = 1.0 + (0.0069751 - 0.4200222 * d) * feedbackExcess;
    driveGain = lerp(driveGains) * m;
    driveOffset = lerp(driveOffsets) + 0.60881522 * d * feedbackExcess;
    // The shaper's output for a silent ladder; finishOutput() subtracts it so that the offset adds
    // no constant.
    offsetSaturated = shape(driveOffset);

    const double k = feedback;
    const double z = (k - 3.7) / 0.70676695;
    // A level boost around the onset of ringing: v opens it between a feedback of 3.88 and 4,
    // where d = 0 gives about 5.3 dB, and (1 - d) squared takes it away as the drive rises.
    const double bump = std::max(6.59184848 * std::exp(-z * z) - 0.2238, 0.0);
    const double v = clamp01((k - 3.88) / 0.12);
    const double db1 = (1.0 - d) * (1.0 - d) * bump * v * v * (3.0 - 2.0 * v);
    outputGain = lerp(outputGains) * 0.8821730914942011 * (1.0 + (0.57449202 - 0.9453953 * d) * feedbackExcess) / m
                 * decibelsToGain(db1)
                 * decibelsToGain((1.11752641 * cutoffDepth + 0.84637384 * d) * feedbackDeficit);
}

// Advances the ladder by one implicit step at twice the sample rate: the stage equations and the
// feedback are solved together by Newton's method, then commitStep() stores the result. This
// avoids a delay in the feedback loop, which would shift the tuning and the point where ringing
// starts.
double PureAnalogFilter::step(double x) noexcept
{
    const double G = g;
    const double k = feedback;
    auto& s = stageStates;
    // The first guess continues a straight line through the last two solutions: 0.2 followed by
    // 0.3 predicts 0.4. The closer it lies, the less the two iterations have to correct.
    double B = 2.0 * inputNode - previousInputNode;
    double y[4];
    for (int i = 0; i < 4; ++i)
        y[i] = 2.0 * previousSolution[static_cast<size_t>(i)] - solutionBeforeThat[static_cast<size_t>(i)];

    for (int iteration = 0; iteration < 2; ++iteration)
    {
        const double u0 = inputGain * x - k * y[3];
        const double tB = shape(B);
        const double t1 = shape(y[0]), t2 = shape(y[1]), t3 = shape(y[2]), t4 = shape(y[3]);
        // Residuals of B = T(0.7 x - k y4) and y_i = s_i + G (T(prev) - T(y_i)).
        const double f0 = B - shape(u0);
        const double f1 = y[0] - s[0] - G * (tB - t1);
        const double f2 = y[1] - s[1] - G * (t1 - t2);
        const double f3 = y[2] - s[2] - G * (t2 - t3);
        const double f4 = y[3] - s[3] - G * (t3 - t4);
        const double dB = shapeSlope(B), d1 = shapeSlope(y[0]), d2 = shapeSlope(y[1]), d3 = shapeSlope(y[2]),
                     d4 = shapeSlope(y[3]);
        // Every step is affine in the step of y4: dX = a + b * dy4.
        const double aB = -f0, bB = -k * shapeSlope(u0);
        // Each row depends on the row before it and on y4 through the feedback, so one forward
        // pass replaces a full five-by-five elimination. The a terms carry the known part, the b
        // terms the share of dy4.
        const double j1 = 1.0 + G * d1;
        const double a1 = (-f1 + G * dB * aB) / j1, b1 = G * dB * bB / j1;
        const double j2 = 1.0 + G * d2;
        const double a2 = (-f2 + G * d1 * a1) / j2, b2 = G * d1 * b1 / j2;
        const double j3 = 1.0 + G * d3;
        const double a3 = (-f3 + G * d2 * a2) / j3, b3 = G * d2 * b2 / j3;
        const double j4 = 1.0 + G * d4;
        const double a4 = (-f4 + G * d3 * a3) / j4, b4 = G * d3 * b3 / j4;
        const double dy4 = a4 / (1.0 - b4); // b4 <= 0, never singular
        const double steps[4] = {a1 + b1 * dy4, a2 + b2 * dy4, a3 + b3 * dy4, dy4};
        double newB = B + aB + bB * dy4;
        newB = newB > 1.0 ? 1.0 : (newB < -1.0 ? -1.0 : newB);
        double largest = std::fabs(newB - B);
        B = newB;
        for (int i = 0; i < 4; ++i)
        {
            y[i] += steps[i];
            largest = std::max(largest, std::fabs(steps[i]));
        }
        if (largest < 0.02)
            break;
    }

    commitStep(B, y);
    return y[3];
}

void PureAnalogFilter::commitStep(double B, double (&y)[4]) noexcept
{
    auto& s = stageStates;
    // A diverged solve restarts from silence instead of sticking.
    bool finite = isFiniteValue(B);
    for (double v : y)
        finite = finite && isFiniteValue(v);
    if (!finite)
    {
        B = 0.0;
        for (double& v : y)
            v = 0.0;
        // With s and y both zero, the new state computed below is zero too.
        s = {};
    }

    // Older values move back before they are overwritten, since the next step() extrapolates from
    // both.
    previousInputNode = inputNode;
    inputNode = B;
    solutionBeforeThat = previousSolution;
    for (size_t i = 0; i < 4; ++i)
    {
        previousSolution[i] = y[i];
        // Trapezoidal state update: y is the midpoint between the old and the new state, so s =
        // 0.2 and y = 0.5 give 0.8.
        const double next = 2.0 * y[i] - s[i];
        s[i] = std::fabs(next) < 1.0e-20 ? 0.0 : next;
    }
}

double PureAnalogFilter::clampInput(float input, float drive) noexcept
{
    // A sample that is not finite counts as silence. A drive below 1 or not finite becomes 1, so
    // infinity gives 1 and not 32.
    const double x = isFiniteValue(input) ? std::clamp(static_cast<double>(input), -16.0, 16.0) : 0.0;
    const float dr = (drive >= 1.0f && isFiniteValue(drive)) ? (drive > 32.0f ? 32.0f : drive) : 1.0f;
    // Has to run before finishOutput(), which uses the gains set here; the dirty flag covers new
    // parameters under an unchanged drive.
    if (dr != cachedDrive || driveDirty)
        calibrateDrive(dr);
    return x;
}

double PureAnalogFilter::prepareInput(float input, float drive) noexcept
{
    const double x = clampInput(input, drive);
    if (feedback > 4.0 && std::fabs(stageStates[0]) + std::fabs(stageStates[3]) < 1.0e-20)
        stageStates[0] = 0.001; // a silent, self-oscillating filter starts to ring
    return x;
}

float PureAnalogFilter::finishOutput(double y) noexcept
{
    const double u = shape(y * driveGain + driveOffset);
    const double l = (u - offsetSaturated) * outputGain;
    dcState += dcCoefficient * (l - dcState);
    if (std::fabs(dcState) < 1.0e-20)
        dcState = 0.0;
    return static_cast<float>(l - dcState);
}

float PureAnalogFilter::process(float input, float drive) noexcept
{
    const double x = prepareInput(input, drive);
    // The half-way step uses the mean of two inputs and its output is dropped: 0.2 followed by 0.6
    // steps with 0.4 and then 0.6, and the second result goes on to the shaper.
    step(0.5 * (x + previousInput));
    previousInput = x;
    return finishOutput(step(x));
}

#if TEMBRA_CIRCUIT_LANES
namespace
{
using circuitLanes::Pair;
using circuitLanes::PairMask;

// step() and commitStep() in two lanes, each lane's iterations stopping where
// its own would; the ladder's output in each lane.
template <typename Lanes>
[[gnu::always_inline]] inline Pair stepLanes(Lanes& st, Pair x, Pair G, Pair k, Pair inputGain) noexcept
{
    using namespace circuitLanes;
    // The arithmetic mirrors step() and commitStep() line by line, so a change to the solver
    // belongs in both places; otherwise a pair and two single filters drift apart.
    Pair y[4];
    for (size_t i = 0; i < 4; ++i)
        y[i] = 2.0 * st.last[i] - st.before[i];
    Pair B = 2.0 * st.node - st.previousNode;
    PairMask active = {-1, -1};
    for (int iteration = 0; iteration < 2; ++iteration)
    {
        const Pair u0 = inputGain * x - k * y[3];
        const Pair tB = shapeLanes(B);
        const Pair t1 = shapeLanes(y[0]), t2 = shapeLanes(y[1]), t3 = shapeLanes(y[2]), t4 = shapeLanes(y[3]);
        const Pair f0 = B - shapeLanes(u0);
        const Pair f1 = y[0] - st.s[0] - G * (tB - t1);
        const Pair f2 = y[1] - st.s[1] - G * (t1 - t2);
        const Pair f3 = y[2] - st.s[2] - G * (t2 - t3);
        const Pair f4 = y[3] - st.s[3] - G * (t3 - t4);
        const Pair dB = shapeSlopeLanes(B), d1 = shapeSlopeLanes(y[0]), d2 = shapeSlopeLanes(y[1]),
                   d3 = shapeSlopeLanes(y[2]), d4 = shapeSlopeLanes(y[3]);
        const Pair aB = -f0, bB = -k * shapeSlopeLanes(u0);
        const Pair j1 = 1.0 + G * d1;
        const Pair a1 = (-f1 + G * dB * aB) / j1, b1 = G * dB * bB / j1;
        const Pair j2 = 1.0 + G * d2;
        const Pair a2 = (-f2 + G * d1 * a1) / j2, b2 = G * d1 * b1 / j2;
        const Pair j3 = 1.0 + G * d3;
        const Pair a3 = (-f3 + G * d2 * a2) / j3, b3 = G * d2 * b2 / j3;
        const Pair j4 = 1.0 + G * d4;
        const Pair a4 = (-f4 + G * d3 * a3) / j4, b4 = G * d3 * b3 / j4;
        const Pair dy4 = a4 / (1.0 - b4);
        const Pair steps[4] = {a1 + b1 * dy4, a2 + b2 * dy4, a3 + b3 * dy4, dy4};
        Pair newB = B + aB + bB * dy4;
        const Pair one = {1.0, 1.0};
        newB = select(newB > one, one, select(newB < -one, -one, newB));
        Pair largest = magnitude(newB - B);
        // A lane that has converged keeps its values while the other one iterates again, as if it
        // had left the loop.
        B = select(active, newB, B);
        for (size_t i = 0; i < 4; ++i)
        {
            y[i] = select(active, y[i] + steps[i], y[i]);
            const Pair size = magnitude(steps[i]);
            largest = select(largest < size, size, largest);
        }
        // Lanes can be switched off here but not on again. A NaN in largest fails the comparison
        // and leaves the lane active, as in the scalar loop.
        active &= ~(largest < Pair {0.02, 0.02});
        if ((active[0] | active[1]) == 0)
            break;
    }
    // commitStep: a diverged lane restarts from silence.
    const Pair zero = {0.0, 0.0};
    PairMask finite = finiteLanes(B);
    for (size_t i = 0; i < 4; ++i)
        finite &= finiteLanes(y[i]);
    B = select(finite, B, zero);
    st.previousNode = st.node;
    st.node = B;
    for (size_t i = 0; i < 4; ++i)
    {
        y[i] = select(finite, y[i], zero);
        // Zeroing the old state as well as y makes next zero for a diverged lane, the same as
        // clearing s in commitStep().
        const Pair state = select(finite, st.s[i], zero);
        st.before[i] = st.last[i];
        st.last[i] = y[i];
        const Pair next = 2.0 * y[i] - state;
        st.s[i] = select(magnitude(next) < Pair {1.0e-20, 1.0e-20}, zero, next);
    }
    return y[3];
}
} // namespace

// Two ladders' states in lanes, the left one in lane 0.
struct PureAnalogFilter::LadderLanes
{
    Pair s[4], last[4], before[4];
    Pair node, previousNode;
};

PureAnalogFilter::LadderLanes PureAnalogFilter::takeLanes(const PureAnalogFilter& left, const PureAnalogFilter& right) noexcept
{
    // Copies the ladder history alone. Gains, previousInput and the DC state stay in the filters,
    // so callers pass or save these themselves.
    LadderLanes st;
    for (size_t i = 0; i < 4; ++i)
    {
        st.s[i] = Pair {left.stageStates[i], right.stageStates[i]};
        st.last[i] = Pair {left.previousSolution[i], right.previousSolution[i]};
        st.before[i] = Pair {left.solutionBeforeThat[i], right.solutionBeforeThat[i]};
    }
    st.node = Pair {left.inputNode, right.inputNode};
    st.previousNode = Pair {left.previousInputNode, right.previousInputNode};
    return st;
}

void PureAnalogFilter::putLanes(const LadderLanes& st, PureAnalogFilter& left, PureAnalogFilter& right) noexcept
{
    // Counterpart of takeLanes(): a field added to one has to be added to both, or a filter keeps
    // its old value.
    for (size_t i = 0; i < 4; ++i)
    {
        left.stageStates[i] = st.s[i][0];
        right.stageStates[i] = st.s[i][1];
        left.previousSolution[i] = st.last[i][0];
        right.previousSolution[i] = st.last[i][1];
        left.solutionBeforeThat[i] = st.before[i][0];
        right.solutionBeforeThat[i] = st.before[i][1];
    }
    left.inputNode = st.node[0];
    right.inputNode = st.node[1];
    left.previousInputNode = st.previousNode[0];
    right.previousInputNode = st.previousNode[1];
}
#endif

void PureAnalogFilter::stepPair(PureAnalogFilter& left, PureAnalogFilter& right, double inputLeft,
                                double inputRight, double& outLeft, double& outRight) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    LadderLanes st = takeLanes(left, right);
    const Pair y = stepLanes(st, Pair {inputLeft, inputRight}, Pair {left.g, right.g},
                             Pair {left.feedback, right.feedback}, Pair {left.inputGain, right.inputGain});
    putLanes(st, left, right);
    outLeft = y[0];
    outRight = y[1];
#else
    outLeft = left.step(inputLeft);
    outRight = right.step(inputRight);
#endif
}

void PureAnalogFilter::processPair(PureAnalogFilter& left, PureAnalogFilter& right, float inputLeft,
                                   float inputRight, float drive, float& outLeft, float& outRight) noexcept
{
    // Follows process() in order: both filters are prepared before the shared steps, and
    // previousInput is replaced after the half-way step has used it.
    const double xL = left.prepareInput(inputLeft, drive);
    const double xR = right.prepareInput(inputRight, drive);
    double yL, yR;
    stepPair(left, right, 0.5 * (xL + left.previousInput), 0.5 * (xR + right.previousInput), yL, yR);
    left.previousInput = xL;
    right.previousInput = xR;
    stepPair(left, right, xL, xR, yL, yR);
    outLeft = left.finishOutput(yL);
    outRight = right.finishOutput(yR);
}

void PureAnalogFilter::processPairRun(PureAnalogFilter& left, PureAnalogFilter& right, const float* inputLeft,
                                      const float* inputRight, float drive, float* outLeft, float* outRight,
                                      int n) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    // The clamped inputs and the drive's calibration first, then the ladder
    // steps with the states in lanes (the ring start checked before each
    // sample, as prepareInput checks it), then each output's shaper and DC
    // blocker.
    constexpr int stretch = 64;
    // Stretches of at most 64 samples keep these buffers at a fixed size on the stack; 150 samples
    // run as 64, 64 and 22.
    double x[2][stretch];
    double y[2][stretch];
    const Pair G = {left.g, right.g}, k = {left.feedback, right.feedback};
    const Pair inputGain = {left.inputGain, right.inputGain};
    const PairMask rings = k > Pair {4.0, 4.0};
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        // Clamping ahead matches working sample by sample because the drive is constant: each
        // filter calibrates at most once in the run, and the ladder does not read the result.
        for (int j = 0; j < m; ++j)
        {
            x[0][j] = left.clampInput(inputLeft[start + j], drive);
            x[1][j] = right.clampInput(inputRight[start + j], drive);
        }
        LadderLanes st = takeLanes(left, right);
        Pair previous = {left.previousInput, right.previousInput};
        for (int j = 0; j < m; ++j)
        {
            using circuitLanes::magnitude;
            using circuitLanes::select;
            const PairMask silent = magnitude(st.s[0]) + magnitude(st.s[3]) < Pair {1.0e-20, 1.0e-20};
            st.s[0] = select(rings & silent, Pair {0.001, 0.001}, st.s[0]);
            const Pair v = {x[0][j], x[1][j]};
            stepLanes(st, 0.5 * (v + previous), G, k, inputGain);
            previous = v;
            const Pair out = stepLanes(st, v, G, k, inputGain);
            y[0][j] = out[0];
            y[1][j] = out[1];
        }
        putLanes(st, left, right);
        left.previousInput = previous[0];
        right.previousInput = previous[1];
        // finishOutput() touches the DC state and not the ladder, so it can run after the whole
        // stretch.
        for (int j = 0; j < m; ++j)
        {
            outLeft[start + j] = left.finishOutput(y[0][j]);
            outRight[start + j] = right.finishOutput(y[1][j]);
        }
    }
#else
    for (int j = 0; j < n; ++j)
        processPair(left, right, inputLeft[j], inputRight[j], drive, outLeft[j], outRight[j]);
#endif
}
} // namespace tembra
