// Circuit models of the character filter (see FilterCircuitKernels.h).
#include "engine/filters/FilterCircuitKernels.h"

#include "engine/core/FiniteValue.h"
#include "engine/core/SampleRateLimits.h"
#include "engine/filters/CircuitLanes.h"
#include "engine/filters/CircuitQuadLanes.h"
#include "engine/filters/CircuitShaper.h"
#include "engine/filters/DiodeLadderSolve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace tembra
{
namespace
{
using circuit::shape;
using circuit::shapeSlope;
using namespace circuitLanes;

// Runs audio samples through nonlinear filter circuits picked by model, solving each circuit's
// implicit equations with a few clamped Newton steps. process bounds the input, doubles the rate
// through half-band chains when oversampling is 2, calls step per internal sample, then decimates,
// removes DC and clamps. A solver starts from a guess extrapolated from its last two solutions and
// stores the new solution and integrator states for the next sample, so calls must follow sample
// order. The pair functions repeat this arithmetic with two kernels in two lanes, sharing the same
// members. prepare sets the rates, and updateCoefficients must follow a change of settings.
constexpr double halfBandA[3] = {0.04536216434896102, 0.33714968797907396, 0.7080641363635387};
constexpr double halfBandB[3] = {0.1680874812345023, 0.5223778543083539, 0.8974455911727723};

// Factors on the integrator gain of the four OTA stages, in stage order. With a gain of 0.1, model
// 10 integrates its first stage with 0.131 and its second with 0.081, so the stages do not share
// one cutoff.
constexpr double mismatchCompass[4] = {1.31, 0.81, 1.17, 0.81};
constexpr double mismatchOther[4] = {1.045, 0.96, 1.025, 0.975};
// Ones let model 7 run through the same stage loop as the mismatched cascades, with no branch per
// stage.
constexpr double noMismatch[4] = {1.0, 1.0, 1.0, 1.0};

// Limits a Newton step to the range from -limit to limit. A NaN fails both comparisons and passes
// through unchanged, so this does not replace the finite checks made later.
double clampStep(double v, double limit) noexcept
{
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// T(c u) / c and its slope.
double scaledShape(double u, double c) noexcept
{
    // The slope in u is shapeSlope(c * u) with no factor left over, because the c of the chain
    // rule cancels the division. The Jacobians below rely on that. c must not be zero.
    return shape(c * u) / c;
}

// Newton's starting guess: the last solution extrapolated linearly.
void extrapolateSolution(double (&y)[4], const std::array<double, 4>& last,
                         const std::array<double, 4>& beforeThat) noexcept
{
    // With a last solution of 0.5 and 0.4 before it, the guess is 0.6. After reset both histories
    // are zero, so the first guess is zero too.
    for (int i = 0; i < 4; ++i)
        y[i] = 2.0 * last[static_cast<size_t>(i)] - beforeThat[static_cast<size_t>(i)];
}

// What one stage reports to solveFeedbackLadder at the current iterate. Mind the signs: inputSlope
// has the minus of the derivative taken out, while selfSlope is the plain derivative and is
// divided by, so it must not be zero.
struct LadderStageTerms
{
    double residual;   // F_i
    double inputSlope; // c_i = -dF_i/du_i
    double selfSlope;  // j_i = dF_i/dy_i
};

// Newton iterations (clamped steps) on a four-stage ladder with feedback:
// u_0 = x - k y_3, u_i = y_(i-1); stageTerms(i, u_i, y_i) gives the stage's
// residual and slopes. The Jacobian is lower bidiagonal but for the feedback
// term, so each step is affine in the step of y_3: one forward sweep solves it.
template <typename StageTerms>
void solveFeedbackLadder(double (&y)[4], double x, double k, StageTerms stageTerms) noexcept
{
    // Three iterations bound the cost per sample. The last iterate is used whether or not the
    // tolerance was met.
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        double a[4], bcoef[4];
        for (int i = 0; i < 4; ++i)
        {
            // y changes only after the whole sweep, so all four stages are linearised at the same
            // iterate.
            const double u = i == 0 ? x - k * y[3] : y[i - 1];
            const LadderStageTerms t = stageTerms(i, u, y[i]);
            if (i == 0)
            {
                // The step of stage i is kept as a[i] + bcoef[i] * d3, with d3 the still unknown
                // step of y[3]. For the first stage the input changes by -k * d3, which gives
                // bcoef[0] its factor -k.
                a[0] = -t.residual / t.selfSlope;
                bcoef[0] = -k * t.inputSlope / t.selfSlope;
            }
            else
            {
                a[i] = (-t.residual + t.inputSlope * a[i - 1]) / t.selfSlope;
                bcoef[i] = t.inputSlope * bcoef[i - 1] / t.selfSlope;
            }
        }
        // Stage 3 reads d3 = a[3] + bcoef[3] * d3, solved here for d3: a[3] = 0.3 and bcoef[3] =
        // -0.5 give 0.2. With k and the slopes not negative, bcoef[3] is at most zero and the
        // divisor is at least 1.
        const double d3 = a[3] / (1.0 - bcoef[3]);
        double largest = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            // The other stages are back-substituted with the unclamped d3, and each step is then
            // limited on its own. Using the clamped value here would change the Newton direction,
            // and the lane version would no longer match.
            const double d = clampStep(i == 3 ? d3 : a[i] + bcoef[i] * d3, 4.0);
            y[i] += d;
            largest = std::max(largest, std::fabs(d));
        }
        // The test comes after the steps are added, so the last small step still counts in the
        // solution.
        if (largest < 0.001)
            break;
    }
}
} // namespace

// Steps one of the two allpass chains by one sample. Both chains run once per base-rate sample,
// though together they serve two internal samples: upsampling feeds both the same input, and
// downsampling feeds each one of the two.
double FilterCircuitKernels::HalfBand::processA(double x) noexcept
{
    return allpassChain(chainA, halfBandA, x);
}

double FilterCircuitKernels::HalfBand::processB(double x) noexcept
{
    return allpassChain(chainB, halfBandB, x);
}

// Returns one of three static tables of four factors, so the pointer stays valid and nothing has
// to be freed. A model other than 7 and 10 gets mismatchOther.
const double* FilterCircuitKernels::otaStageMismatch(int model) noexcept
{
    // The stages' mismatch of each OTA cascade: all but "Palisade".
    return model == 7 ? noMismatch : (model == 10 ? mismatchCompass : mismatchOther);
}

// Sets the rates, voids whatever was derived from the old ones, clears the signal state and
// computes the coefficients anew. The rates must be set first, since updateCoefficients divides by
// them.
void FilterCircuitKernels::prepare(double rate) noexcept
{
    sampleRate = clampSampleRate(rate, 8000.0);
    // A rate of 48000 is doubled to an internal 96000, while 88200 and above run as they are. The
    // internal rate therefore depends on both values, and the circuit gains must use internalRate.
    oversampling = sampleRate >= 88200.0 ? 1 : 2;
    internalRate = sampleRate * oversampling;
    // A negative value equals no positive cutoff or coupling frequency, which forces both tangents
    // to be computed again at the new rate.
    cachedCutoff = -1.0f;
    cachedCouplingHz = -1.0;
    // Without this, unchanged settings would make updateCoefficients return early and keep gains
    // that belong to the old rate.
    coefficientsCurrent = false;
    rateConstantsCurrent = false;
    reset();
    updateCoefficients();
}

// Clears the signal memory and leaves the settings and coefficients alone. Filter states and
// solution histories go together: a history left over from old audio would start the next Newton
// solve far from the cleared states.
void FilterCircuitKernels::reset() noexcept
{
    envelope = 0.0;
    bodyState = 0.0;
    couplingState = 0.0;
    dcState = 0.0;
    stageStates = {};
    previousSolution = {};
    solutionBeforeThat = {};
    svfStages = {};
    preClipMemory = 0.0;
    // An unprimed shaper takes its first sample as its own predecessor, so the zero in the memory
    // is not mistaken for a real sample.
    preClipPrimed = false;
    postDriveMemory = 0.0;
    postDrivePrimed = false;
    upsampler = {};
    downsampler = {};
    downsamplerDelay = 0.0;
}

// Recomputes only what the changed settings affect, so it is cheap to call when nothing changed.
// twin is optional and only read; it saves a tangent when a second kernel runs with the same
// cutoff and rate.
void FilterCircuitKernels::updateCoefficients(const FilterCircuitKernels* twin) noexcept
{
    // The floats are compared by their bits, so an unchanged NaN counts as unchanged, while +0.0
    // and -0.0 count as different and merely cost a recomputation.
    const CoefficientInputs inputs {std::bit_cast<std::uint32_t>(cutoffHz), std::bit_cast<std::uint32_t>(resonance),
                                    std::bit_cast<std::uint32_t>(circuitP1), std::bit_cast<std::uint32_t>(circuitP2),
                                    model, dcoHpf};
    if (coefficientsCurrent && inputs == coefficientInputs)
        return;
    coefficientInputs = inputs;
    coefficientsCurrent = true;

    const double pi = std::numbers::pi;
    if (cutoffHz != cachedCutoff)
    {
        cachedCutoff = cutoffHz;
        // A twin at the same rate that holds this cutoff already has its tangent.
        if (twin != nullptr && twin->cachedCutoff == cutoffHz && twin->internalRate == internalRate)
            g = twin->g;
        else
            g = std::tan(pi * static_cast<double>(cutoffHz) / internalRate);
        // The diode ladder integrates with its own scaled gain. A cutoff of 1000 Hz at an internal
        // rate of 96000 gives g = tan(0.03272) = 0.03274 and gDiode = 0.0835. It depends on g
        // alone, so it is renewed only with g.
        gDiode = 2.55 * g;
    }
    // The solvers read this copy and not resonance itself, so a new resonance takes effect with
    // this call and not in the middle of a run.
    resonanceCopy = resonance;
    // These constants depend on the rates alone. prepare clears the flag, and nothing else here
    // makes them stale.
    if (!rateConstantsCurrent)
    {
        rateConstantsCurrent = true;
        gBody = std::tan(115.0 * pi / internalRate);
        // This one uses sampleRate, because finishOutput runs after the decimation. At 48000 Hz it
        // is about 0.00026, a corner of 2 Hz; with internalRate the corner would move with the
        // oversampling.
        dcCoefficient = 1.0 - std::exp(-4.0 * pi / sampleRate);
        // Time constants of 6 ms for the attack and 90 ms for the release, counted in internal
        // samples because the envelope steps once per internal sample. At 96000 Hz they give about
        // 0.0017 and 0.00012.
        envelopeAttack = 1.0 - std::exp(-1.0 / (0.006 * internalRate));
        envelopeRelease = 1.0 - std::exp(-1.0 / (0.09 * internalRate));
    }

    // Model 10 sweeps the coupling corner with circuitP1 from 10 Hz at 0 to 1280 Hz at 1, and
    // model 9 with circuitP2 from 8 Hz to 512 Hz. The other models pick a fixed corner by dcoHpf,
    // 115 Hz unless it is 2 or 3.
    double couplingHz;
    if (model == 10)
        couplingHz = 10.0 * std::exp2(7.0 * static_cast<double>(circuitP1));
    else if (model == 9)
        couplingHz = 8.0 * std::exp2(6.0 * static_cast<double>(circuitP2));
    else
        couplingHz = dcoHpf == 2 ? 150.0 : (dcoHpf == 3 ? 420.0 : 115.0);
    if (couplingHz != cachedCouplingHz)
    {
        cachedCouplingHz = couplingHz;
        gCoupling = std::tan(pi * couplingHz / internalRate);
    }
}

// Trapezoidal one-pole low-pass solved in closed form; callers subtract the result from x when
// they need the high-pass. With a gain of 1, a zero state and x = 1, it returns 0.5 and leaves the
// state at 1, so a second 1 returns 1. It advances the state, so call it once per sample.
double FilterCircuitKernels::onePole(double x, double gain, double& state) const noexcept
{
    const double G = gain / (1.0 + gain);
    const double v = G * (x - state);
    const double low = state + v;
    state = low + v;
    return low;
}

// Stores the solution, the older solution and the new integrator state of the first count stages.
// Callers take their output from previousSolution afterwards, so they see the committed value and
// not the raw iterate.
[[gnu::always_inline]] inline void FilterCircuitKernels::commitSolution(const double* y, int count,
                                                                        double limit) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    // The lane path takes two stages at a time and so needs an even count: four stages make two
    // passes, two stages make one. Other counts use the loop below.
    if (count == 2 || count == 4)
    {
        for (size_t n = 0; n < static_cast<size_t>(count); n += 2)
            commitStages(y + n, limit, stageStates.data() + n, solutionBeforeThat.data() + n,
                         previousSolution.data() + n);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
    {
        const auto n = static_cast<size_t>(i);
        commitStage(y[i], limit, stageStates[n], solutionBeforeThat[n], previousSolution[n]);
    }
}

// Solves p = s1 + g (x - k bp(p) - lp(q)) and q = s2 + g bp(p) for the two integrator outputs p
// and q, then derives the requested response from them. stageIndex picks which stage's memory is
// advanced, so a cascade must use a different index for each stage.
double FilterCircuitKernels::svf(double x, int stageIndex, double b, double c, bool second) noexcept
{
    SvfStage& st = svfStages[static_cast<size_t>(stageIndex)];
    const double r = resonanceCopy;
    // k is the damping: it falls from 2 at zero resonance to 0.045 at full resonance. The second
    // stage stops at 0.24, which it reaches at a resonance of about 0.95, so two cascaded stages
    // are not both at the lowest damping.
    const double k = std::max(second ? 0.24 : 0.045, 2.0 - 1.955 * r * r);
    const double E = 0.8 * c;
    const double s1 = st.states[0], s2 = st.states[1];
    // b blends the straight signal with the shaped one: at 0.62, a share of 0.38 stays linear. The
    // slopes bpd and lpd below are the derivatives of exactly these blends and must change with
    // them.
    auto bp = [&](double p) { return (1.0 - b) * p + b * scaledShape(p, c); };
    auto lp = [&](double q) { return (1.0 - b) * q + b * scaledShape(q, E); };

    double p = 2.0 * st.previousSolution[0] - st.solutionBeforeThat[0];
    double q = 2.0 * st.previousSolution[1] - st.solutionBeforeThat[1];
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        const double bpv = bp(p), lpv = lp(q);
        const double f1 = p - s1 - g * (x - k * bpv - lpv);
        const double f2 = q - s2 - g * bpv;
        const double bpd = (1.0 - b) + b * shapeSlope(c * p);
        const double lpd = (1.0 - b) + b * shapeSlope(E * q);
        // The lower right entry of the Jacobian is 1, because q appears in f2 only as itself. That
        // is why the determinant is j11 - j12 * j21 and why f1 stands without a factor in dp.
        const double j11 = 1.0 + g * k * bpd, j12 = g * lpd, j21 = -g * bpd;
        const double det = j11 - j12 * j21;
        const double dp = (-f1 + j12 * f2) / det;
        const double dq = (-j11 * f2 + j21 * f1) / det;
        p += clampStep(dp, 8.0);
        q += clampStep(dq, 8.0);
        // The tolerance is tested on the unclamped steps, so a step that was cut to 8 cannot pass
        // as converged. A determinant of zero also ends the loop, after its clamped steps were
        // taken.
        if (std::max(std::fabs(dp), std::fabs(dq)) < 0.001 || !(det != 0.0))
            break;
    }
    // States, history and output all use these bounded values from here on, so they stay
    // consistent with each other.
    p = clampSolution(p, 32.0);
    q = clampSolution(q, 32.0);
    st.states[0] = integratorState(p, s1);
    st.states[1] = integratorState(q, s2);
    // The older slot must be filled before previousSolution is overwritten, or the next
    // extrapolation would see the same solution twice.
    st.solutionBeforeThat = st.previousSolution;
    st.previousSolution = {p, q};

    // Evaluated again because the values inside the loop belong to the iterate before the last
    // step.
    const double bpv = bp(p), lpv = lp(q);
    const double hp = x - k * bpv - lpv;
    double y;
    // The notch is the sum of the low-pass and high-pass outputs. A mode without a case of its own
    // is treated as low-pass.
    switch (mode)
    {
        case FilterMode::notch: y = lpv + hp; break;
        case FilterMode::bandPass: y = bpv; break;
        case FilterMode::highPass: y = hp; break;
        default: y = lpv; break;
    }
    // The output is shaped at a quarter of its size and scaled back by 4: y = 2 enters the curve
    // at 0.5.
    return 4.0 * shape(0.25 * y);
}

// Four OTA stages in a row with feedback k from the last one. The gain is a parameter and not g,
// because otaArguments changes it per model and, for model 8, per sample.
double FilterCircuitKernels::otaCascade(double x, int stages, double k, double drive, double bias,
                                        double gain) noexcept
{
    (void)stages; // always four stages in these circuits
    // The value of the shape at rest. Subtracting it makes the drive of a stage vanish when its
    // input equals its output, so a bias bends the curve without charging the integrators by
    // itself.
    const double H = bias != 0.0 ? shape(bias) : 0.0;
    const double* m = otaStageMismatch(model);
    // A reference suffices, since the states are not written until commitSolution; all iterations
    // see the states of the previous sample.
    const auto& s = stageStates;
    double y[4];
    extrapolateSolution(y, previousSolution, solutionBeforeThat);
    // F_i = y_i - s_i - g m_i (T(drive (u_i - y_i) + bias) - H) / drive.
    solveFeedbackLadder(y, x, k, [&](int i, double u, double yi) noexcept {
        const double arg = drive * (u - yi) + bias;
        const double f = yi - s[static_cast<size_t>(i)] - gain * m[i] * (shape(arg) - H) / drive;
        // The drive inside the shape cancels the division by drive. Input and output enter the
        // argument with opposite signs, so the same c serves both slopes and the self slope is 1 +
        // c.
        const double c = gain * m[i] * shapeSlope(arg);
        return LadderStageTerms {f, c, 1.0 + c};
    });
    commitSolution(y, 4, 16.0);
    // Makes up for the level that feedback takes away: k = 4 gives a factor of 1.44. diodeLadder
    // compensates at its input instead.
    return (1.0 + 0.11 * k) * previousSolution[3];
}

// Unlike the OTA cascade, a stage shapes its input and its output separately and integrates the
// difference. The two slopes therefore differ, and each needs its own evaluation.
double FilterCircuitKernels::transistorCascade(double x) noexcept
{
    // Sets how far the signal drives into the curve: 0.9 at a circuitP2 of 0 and 3.7 at 1. It also
    // divides the shaped difference, so it must stay away from zero.
    const double o = 0.9 + 2.8 * static_cast<double>(circuitP2);
    const double k = 4.05 * static_cast<double>(resonanceCopy);
    const auto& s = stageStates;
    double y[4];
    extrapolateSolution(y, previousSolution, solutionBeforeThat);
    solveFeedbackLadder(y, x, k, [&](int i, double u, double yi) noexcept {
        const double f = yi - s[static_cast<size_t>(i)] - g * (shape(o * u) - shape(o * yi)) / o;
        return LadderStageTerms {f, g * shapeSlope(o * u), 1.0 + g * shapeSlope(o * yi)};
    });
    commitSolution(y, 4, 16.0);
    return (1.0 + 0.14 * k) * previousSolution[3];
}

// Neighbouring stages load each other in both directions, so the Jacobian is not the bidiagonal
// one of the other ladders. A sweep like solveFeedbackLadder does not fit, and each iteration
// solves a 4x4 system.
double FilterCircuitKernels::diodeLadder(double x) noexcept
{
    const double c = 0.65 + 3.2 * static_cast<double>(circuitP1);
    const double a = gDiode;
    const double r = resonanceCopy;
    const double k = 13.5 * r * r;
    // The input is raised to make up for the loss through feedback: a resonance of 0.5 gives k =
    // 3.375 and a factor of about 2.11. The output then needs no correction.
    const double xd = x * (1.0 + 0.33 * k);
    const auto& s = stageStates;
    double y[4];
    extrapolateSolution(y, previousSolution, solutionBeforeThat);

    for (int iteration = 0; iteration < 4; ++iteration)
    {
        // The feedback enters through this node, which is why the first matrix row has an entry a
        // * k * d0 in the column of y[3].
        const double u0 = xd - k * y[3];
        // The weights on the shaped values of each row sum to zero, for example 0.5 - 0.75 + 0.25,
        // so equal node values drive no current. The same weights appear as slopes in the matrix;
        // change both together.
        const double t0 = scaledShape(u0, c), t1 = scaledShape(y[0], c), t2 = scaledShape(y[1], c),
                     t3 = scaledShape(y[2], c), t4 = scaledShape(y[3], c);
        const double d0 = shapeSlope(c * u0), d1 = shapeSlope(c * y[0]), d2 = shapeSlope(c * y[1]),
                     d3 = shapeSlope(c * y[2]), d4 = shapeSlope(c * y[3]);
        // Augmented 4x5 system J dy = -F, solved by Gaussian elimination with pivoting.
        double m[4][5] = {
            {1.0 + 1.35 * a * d1, -0.35 * a * d2, 0.0, a * k * d0,
             -(y[0] - s[0] - a * (t0 - 1.35 * t1 + 0.35 * t2))},
            {-0.5 * a * d1, 1.0 + 0.75 * a * d2, -0.25 * a * d3, 0.0,
             -(y[1] - s[1] - a * (0.5 * t1 - 0.75 * t2 + 0.25 * t3))},
            {0.0, -0.5 * a * d2, 1.0 + 0.75 * a * d3, -0.25 * a * d4,
             -(y[2] - s[2] - a * (0.5 * t2 - 0.75 * t3 + 0.25 * t4))},
            {0.0, 0.0, -0.5 * a * d3, 1.0 + 0.5 * a * d4, -(y[3] - s[3] - a * (0.5 * t3 - 0.5 * t4))},
        };
        double d[4];
        // m may be overwritten by the elimination, so it serves for one solve and is rebuilt at
        // each iteration.
        diodeLadderSolve::solveDiodeLadder(m, d);
        double largest = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            const double step = clampStep(d[i], 4.0);
            y[i] += step;
            largest = std::max(largest, std::fabs(step));
        }
        // Four iterations are the limit here, against three in the other solvers, with the same
        // tolerance of 0.001 on the largest clamped step.
        if (largest < 0.001)
            break;
    }
    commitSolution(y, 4, 16.0);
    return previousSolution[3];
}

#if TEMBRA_CIRCUIT_LANES
namespace
{
// A pair's four unknowns split into the left and right kernels' values.
[[gnu::always_inline]] inline void splitLanes(const Pair (&y)[4], double (&left)[4], double (&right)[4]) noexcept
{
    for (size_t i = 0; i < 4; ++i)
    {
        left[i] = y[i][0];
        right[i] = y[i][1];
    }
}

// One Newton step on each lane still iterating (each step clamped to 4); a
// lane whose largest step is under 0.001 stops. False once both have.
[[gnu::always_inline]] inline bool takeLaneSteps(Pair (&y)[4], const Pair (&steps)[4], PairMask& active) noexcept
{
    // The steps are computed for both lanes, and the mask decides which are taken. A stopped lane
    // must keep its solution bit for bit, or it would differ from the scalar solver, which has
    // left its loop.
    Pair largest = {0.0, 0.0};
    for (size_t i = 0; i < 4; ++i)
    {
        const Pair step = clampStepLanes(steps[i], 4.0);
        y[i] = select(active, y[i] + step, y[i]);
        const Pair size = magnitude(step);
        // On a failed comparison the old value stays, as with std::max in the scalar loops, so a
        // NaN step leaves largest as it was in both versions.
        largest = select(largest < size, size, largest);
    }
    // The mask is only ever narrowed, so a lane that has stopped cannot start again, whatever its
    // later steps look like.
    active &= ~(largest < Pair {0.001, 0.001});
    return (active[0] | active[1]) != 0;
}

// The terms of one ladder stage in two lanes (LadderStageTerms).
struct LadderStageLanes
{
    Pair residual, inputSlope, selfSlope;
};

// solveFeedbackLadder in two lanes; each lane's iterations stop where that
// lane's would.
template <typename StageTerms>
[[gnu::always_inline]] inline void solveFeedbackLadderLanes(Pair (&y)[4], Pair x, Pair k,
                                                         StageTerms stageTerms) noexcept
{
    // All bits set means the lane still iterates; the masks work on bits, so 1 would not do.
    PairMask active = {-1, -1};
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        Pair a[4], b[4];
        for (size_t i = 0; i < 4; ++i)
        {
            const Pair u = i == 0 ? x - k * y[3] : y[i - 1];
            const LadderStageLanes t = stageTerms(i, u, y[i]);
            if (i == 0)
            {
                a[0] = -t.residual / t.selfSlope;
                b[0] = -k * t.inputSlope / t.selfSlope;
            }
            else
            {
                a[i] = (-t.residual + t.inputSlope * a[i - 1]) / t.selfSlope;
                b[i] = t.inputSlope * b[i - 1] / t.selfSlope;
            }
        }
        const Pair d3 = a[3] / (1.0 - b[3]);
        // Each step is formed from the unclamped d3, and takeLaneSteps clamps all four afterwards,
        // which gives the same values as the scalar loop.
        const Pair steps[4] = {a[0] + b[0] * d3, a[1] + b[1] * d3, a[2] + b[2] * d3, d3};
        if (!takeLaneSteps(y, steps, active))
            break;
    }
}

[[gnu::always_inline]] inline bool anyLane(PairMask m) noexcept
{
    return (m[0] | m[1]) != 0;
}

// std::sqrt in each lane (both correctly rounded).
[[gnu::always_inline]] inline Pair squareRoot(Pair v) noexcept
{
#if defined(__SSE2__)
    return __builtin_ia32_sqrtpd(v);
#else
    return Pair {std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// The larger magnitude of two, as std::max(std::fabs(a), std::fabs(b)) picks it.
[[gnu::always_inline]] inline Pair largerMagnitude(Pair a, Pair b) noexcept
{
    const Pair sizeA = magnitude(a), sizeB = magnitude(b);
    // Equal or unordered sizes select the first one, which is what std::max returns for them.
    // Swapping the operands would change the result for NaN.
    return select(sizeA < sizeB, sizeB, sizeA);
}
} // namespace

// diodeLadder on two kernels, the left one in lane 0 and the right one in
// lane 1: each lane's Newton iterations, with each lane's own settings, stop
// where that lane's would (a lane that has stopped keeps its solution while
// the other goes on).
void FilterCircuitKernels::diodeLadderPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                                           double inputRight, double& outLeft, double& outRight) noexcept
{
    const Pair x = {inputLeft, inputRight};
    // The settings are held per lane, so the two kernels may differ in drive, cutoff and
    // resonance. Only the circuit and the number of internal samples must agree.
    const Pair c = {0.65 + 3.2 * static_cast<double>(left.circuitP1),
                    0.65 + 3.2 * static_cast<double>(right.circuitP1)};
    const Pair a = {left.gDiode, right.gDiode};
    const Pair r = {static_cast<double>(left.resonanceCopy), static_cast<double>(right.resonanceCopy)};
    const Pair k = 13.5 * r * r;
    const Pair xd = x * (1.0 + 0.33 * k);
    Pair s[4], y[4];
    for (size_t i = 0; i < 4; ++i)
    {
        s[i] = Pair {left.stageStates[i], right.stageStates[i]};
        y[i] = 2.0 * Pair {left.previousSolution[i], right.previousSolution[i]}
               - Pair {left.solutionBeforeThat[i], right.solutionBeforeThat[i]};
    }
    PairMask active = {-1, -1};
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        const Pair u0 = xd - k * y[3];
        const Pair t0 = scaledShapeLanes(u0, c), t1 = scaledShapeLanes(y[0], c), t2 = scaledShapeLanes(y[1], c),
                   t3 = scaledShapeLanes(y[2], c), t4 = scaledShapeLanes(y[3], c);
        const Pair d0 = shapeSlopeLanes(c * u0), d1 = shapeSlopeLanes(c * y[0]), d2 = shapeSlopeLanes(c * y[1]),
                   d3 = shapeSlopeLanes(c * y[2]), d4 = shapeSlopeLanes(c * y[3]);
        // The lane solve does not read these entries, but the fallback copies them into matrices
        // for solveDiodeLadder, which requires +0.0 there.
        const Pair zero = {0.0, 0.0};
        const Pair m[4][5] = {
            {1.0 + 1.35 * a * d1, -0.35 * a * d2, zero, a * k * d0, -(y[0] - s[0] - a * (t0 - 1.35 * t1 + 0.35 * t2))},
            {-0.5 * a * d1, 1.0 + 0.75 * a * d2, -0.25 * a * d3, zero,
             -(y[1] - s[1] - a * (0.5 * t1 - 0.75 * t2 + 0.25 * t3))},
            {zero, -0.5 * a * d2, 1.0 + 0.75 * a * d3, -0.25 * a * d4,
             -(y[2] - s[2] - a * (0.5 * t2 - 0.75 * t3 + 0.25 * t4))},
            {zero, zero, -0.5 * a * d3, 1.0 + 0.5 * a * d4, -(y[3] - s[3] - a * (0.5 * t3 - 0.5 * t4))},
        };
        Pair d[4];
        // Passing active keeps a stopped lane from forcing the fallback. Its part of d may then
        // hold anything, which is harmless because takeLaneSteps ignores it.
        if (!diodeLadderSolve::solveDiodeLadderLanes(m, active, d))
        {
            // A lane needs the pivoting solve: each lane's matrix on its own.
            for (size_t lane = 0; lane < 2; ++lane)
            {
                // The scalar solver may write into its matrix, so each lane gets a copy. Both
                // lanes are solved here, and the one that needed no swap gets the same bits as
                // from the lane solve.
                double one[4][5], solution[4];
                for (size_t row = 0; row < 4; ++row)
                    for (size_t col = 0; col < 5; ++col)
                        one[row][col] = m[row][col][lane];
                diodeLadderSolve::solveDiodeLadder(one, solution);
                for (size_t i = 0; i < 4; ++i)
                    d[i][lane] = solution[i];
            }
        }
        if (!takeLaneSteps(y, d, active))
            break;
    }
    double yL[4], yR[4];
    splitLanes(y, yL, yR);
    left.commitSolution(yL, 4, 16.0);
    right.commitSolution(yR, 4, 16.0);
    outLeft = left.previousSolution[3];
    outRight = right.previousSolution[3];
}

// otaCascade on two kernels, the left one in lane 0 and the right one in lane
// 1, each with its own arguments; each lane's iterations stop where that
// lane's would.
void FilterCircuitKernels::otaStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                                       double inputRight, double& outLeft, double& outRight) noexcept
{
    // otaArguments advances the input stages and the envelope, so it must run exactly once per
    // kernel and internal sample.
    const OtaArguments l = left.otaArguments(inputLeft), r = right.otaArguments(inputRight);
    // The tables are looked up per side because two OTA cascades of different models can be
    // paired, for instance models 7 and 8.
    const double* mL = otaStageMismatch(left.model);
    const double* mR = otaStageMismatch(right.model);
    const Pair x = {l.input, r.input}, k = {l.k, r.k}, drive = {l.drive, r.drive}, bias = {l.bias, r.bias};
    const Pair gain = {l.gain, r.gain};
    const Pair H = {l.bias != 0.0 ? shape(l.bias) : 0.0, r.bias != 0.0 ? shape(r.bias) : 0.0};
    Pair s[4], y[4], gm[4];
    for (size_t i = 0; i < 4; ++i)
    {
        s[i] = Pair {left.stageStates[i], right.stageStates[i]};
        y[i] = 2.0 * Pair {left.previousSolution[i], right.previousSolution[i]}
               - Pair {left.solutionBeforeThat[i], right.solutionBeforeThat[i]};
        // The gain times the mismatch is formed first, as in the scalar expression, which
        // multiplies from left to right. Another grouping could round differently and make paired
        // and single runs drift apart.
        gm[i] = gain * Pair {mL[i], mR[i]};
    }
    solveFeedbackLadderLanes(y, x, k, [&](size_t i, Pair u, Pair yi) noexcept {
        const Pair arg = drive * (u - yi) + bias;
        const Pair f = yi - s[i] - gm[i] * (shapeLanes(arg) - H) / drive;
        const Pair c = gm[i] * shapeSlopeLanes(arg);
        return LadderStageLanes {f, c, 1.0 + c};
    });
    double yL[4], yR[4];
    splitLanes(y, yL, yR);
    left.commitSolution(yL, 4, 16.0);
    right.commitSolution(yR, 4, 16.0);
    outLeft = (1.0 + 0.11 * l.k) * left.previousSolution[3];
    outRight = (1.0 + 0.11 * r.k) * right.previousSolution[3];
}

// step() of model 9 on two kernels.
void FilterCircuitKernels::cinderStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                                          double inputRight, double& outLeft, double& outRight) noexcept
{
    // The coupling stages need no iteration and run one kernel after the other. What enters the
    // ladder is the input minus its low-pass part, as in step.
    const double lowL = left.onePole(inputLeft, left.gCoupling, left.couplingState);
    const double lowR = right.onePole(inputRight, right.gCoupling, right.couplingState);
    diodeLadderPair(left, right, inputLeft - lowL, inputRight - lowR, outLeft, outRight);
}

// step() of model 10 (revisions 0 and 1, the same on both sides) on two
// kernels: sallenKey or transistorCascade in two lanes.
void FilterCircuitKernels::compassStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right,
                                           double inputLeft, double inputRight, double& outLeft,
                                           double& outRight) noexcept
{
    const double lowL = left.onePole(inputLeft, left.gCoupling, left.couplingState);
    const double lowR = right.onePole(inputRight, right.gCoupling, right.couplingState);
    const Pair x = {inputLeft - lowL, inputRight - lowR};
    const Pair g = {left.g, right.g};
    const Pair p2 = {static_cast<double>(left.circuitP2), static_cast<double>(right.circuitP2)};
    const Pair r = {static_cast<double>(left.resonanceCopy), static_cast<double>(right.resonanceCopy)};
    // Four stages are loaded for both circuits, but the two-stage one below uses just the first
    // two of them and commits no more than those.
    Pair s[4], y[4];
    for (size_t i = 0; i < 4; ++i)
    {
        s[i] = Pair {left.stageStates[i], right.stageStates[i]};
        y[i] = 2.0 * Pair {left.previousSolution[i], right.previousSolution[i]}
               - Pair {left.solutionBeforeThat[i], right.solutionBeforeThat[i]};
    }
    // The left kernel decides for both sides. That holds because pairedCircuit accepts this
    // pairing only when the revisions are equal and below 2.
    if (left.duoRevision == 1)
    {
        // transistorCascade
        const Pair o = 0.9 + 2.8 * p2;
        const Pair k = 4.05 * r;
        solveFeedbackLadderLanes(y, x, k, [&](size_t i, Pair u, Pair yi) noexcept {
            const Pair f = yi - s[i] - g * (shapeLanes(o * u) - shapeLanes(o * yi)) / o;
            return LadderStageLanes {f, g * shapeSlopeLanes(o * u), 1.0 + g * shapeSlopeLanes(o * yi)};
        });
        double yL[4], yR[4];
        splitLanes(y, yL, yR);
        left.commitSolution(yL, 4, 16.0);
        right.commitSolution(yR, 4, 16.0);
        outLeft = (1.0 + 0.14 * k[0]) * left.previousSolution[3];
        outRight = (1.0 + 0.14 * k[1]) * right.previousSolution[3];
        return;
    }
    // sallenKey
    const Pair b = 0.75 + 3.0 * p2;
    const Pair k = r * (2.86 + 0.16 * p2);
    Pair y1 = y[0], y2 = y[1];
    PairMask active = {-1, -1};
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        const Pair f1 = y1 - s[0] - g * (x - 2.0 * y1 + y2 + k * (scaledShapeLanes(y1, b) - scaledShapeLanes(y2, b)));
        const Pair f2 = y2 - s[1] - g * (y1 - y2);
        const Pair j11 = 1.0 + 2.0 * g - g * k * shapeSlopeLanes(b * y1);
        const Pair j12 = -g * (1.0 - k * shapeSlopeLanes(b * y2));
        const Pair j21 = -g, j22 = 1.0 + g;
        const Pair det = j11 * j22 - j12 * j21;
        // A lane with a vanishing determinant is dropped before its step is taken, like the break
        // in sallenKey. The division below still runs in that lane, but select throws the result
        // away.
        active &= ~(magnitude(det) < Pair {1.0e-12, 1.0e-12});
        if (!anyLane(active))
            break;
        const Pair d1 = clampStepLanes((-f1 * j22 + j12 * f2) / det, 4.0);
        const Pair d2 = clampStepLanes((-j11 * f2 + j21 * f1) / det, 4.0);
        y1 = select(active, y1 + d1, y1);
        y2 = select(active, y2 + d2, y2);
        active &= ~(largerMagnitude(d1, d2) < Pair {0.001, 0.001});
        if (!anyLane(active))
            break;
    }
    // From here the arrays are ordered by stage for one kernel, while y1 and y2 were ordered by
    // kernel for one stage.
    const double yL[2] = {y1[0], y2[0]}, yR[2] = {y1[1], y2[1]};
    left.commitSolution(yL, 2, 16.0);
    right.commitSolution(yR, 2, 16.0);
    outLeft = left.previousSolution[1];
    outRight = right.previousSolution[1];
}

// svf() on one stage of two kernels, the left one in lane 0 and the right one
// in lane 1; each lane's iterations stop where that lane's would.
void FilterCircuitKernels::svfStagePair(FilterCircuitKernels& left, FilterCircuitKernels& right, double (&input)[2],
                                        int stageIndex, double b, const double (&drive)[2], bool second) noexcept
{
    // The references are taken per side with the same stageIndex, so both kernels advance the same
    // position of their cascades.
    SvfStage& stL = left.svfStages[static_cast<size_t>(stageIndex)];
    SvfStage& stR = right.svfStages[static_cast<size_t>(stageIndex)];
    const Pair x = {input[0], input[1]};
    const Pair c = {drive[0], drive[1]};
    const Pair g = {left.g, right.g};
    const Pair r = {static_cast<double>(left.resonanceCopy), static_cast<double>(right.resonanceCopy)};
    const Pair lowest = second ? Pair {0.24, 0.24} : Pair {0.045, 0.045};
    const Pair kRaw = 2.0 - 1.955 * r * r;
    // Mirrors std::max with the floor as its first argument: the floor wins unless it is smaller,
    // also when kRaw is a NaN.
    const Pair k = select(lowest < kRaw, kRaw, lowest);
    const Pair E = 0.8 * c;
    const Pair s1 = {stL.states[0], stR.states[0]}, s2 = {stL.states[1], stR.states[1]};
    const double straight = 1.0 - b;
    auto bp = [&](Pair p) { return straight * p + b * scaledShapeLanes(p, c); };
    auto lp = [&](Pair q) { return straight * q + b * scaledShapeLanes(q, E); };

    Pair p = 2.0 * Pair {stL.previousSolution[0], stR.previousSolution[0]}
             - Pair {stL.solutionBeforeThat[0], stR.solutionBeforeThat[0]};
    Pair q = 2.0 * Pair {stL.previousSolution[1], stR.previousSolution[1]}
             - Pair {stL.solutionBeforeThat[1], stR.solutionBeforeThat[1]};
    PairMask active = {-1, -1};
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        const Pair bpv = bp(p), lpv = lp(q);
        const Pair f1 = p - s1 - g * (x - k * bpv - lpv);
        const Pair f2 = q - s2 - g * bpv;
        const Pair bpd = straight + b * shapeSlopeLanes(c * p);
        const Pair lpd = straight + b * shapeSlopeLanes(E * q);
        const Pair j11 = 1.0 + g * k * bpd, j12 = g * lpd, j21 = -g * bpd;
        const Pair det = j11 - j12 * j21;
        const Pair dp = (-f1 + j12 * f2) / det;
        const Pair dq = (-j11 * f2 + j21 * f1) / det;
        p = select(active, p + clampStepLanes(dp, 8.0), p);
        q = select(active, q + clampStepLanes(dq, 8.0), q);
        // Both ends of the scalar loop in one mask: small unclamped steps, or a determinant of
        // zero. As in svf, this comes after the step was taken.
        active &= ~((largerMagnitude(dp, dq) < Pair {0.001, 0.001}) | (det == Pair {0.0, 0.0}));
        if (!anyLane(active))
            break;
    }
    const Pair solutionP = {clampSolution(p[0], 32.0), clampSolution(p[1], 32.0)};
    const Pair solutionQ = {clampSolution(q[0], 32.0), clampSolution(q[1], 32.0)};
    SvfStage* stages[2] = {&stL, &stR};
    for (size_t lane = 0; lane < 2; ++lane)
    {
        SvfStage& st = *stages[lane];
        st.states[0] = integratorState(solutionP[lane], s1[lane]);
        st.states[1] = integratorState(solutionQ[lane], s2[lane]);
        // s1 and s2 were loaded on entry, so the writes to states above do not disturb the other
        // values still needed. The history is shifted before it is overwritten, as in svf.
        st.solutionBeforeThat = st.previousSolution;
        st.previousSolution = {solutionP[lane], solutionQ[lane]};
    }

    const Pair bpv = bp(solutionP), lpv = lp(solutionQ);
    const Pair hp = x - k * bpv - lpv;
    // The response is chosen per lane, because pairedCircuit does not compare the modes: one side
    // may run as a low-pass and the other as a notch.
    const FilterMode modes[2] = {left.mode, right.mode};
    Pair y;
    for (size_t lane = 0; lane < 2; ++lane)
    {
        switch (modes[lane])
        {
            case FilterMode::notch: y[lane] = lpv[lane] + hp[lane]; break;
            case FilterMode::bandPass: y[lane] = bpv[lane]; break;
            case FilterMode::highPass: y[lane] = hp[lane]; break;
            default: y[lane] = lpv[lane]; break;
        }
    }
    const Pair out = 4.0 * shapeLanes(0.25 * y);
    // The result replaces the input, so that a second stage or the shaper after it can take the
    // same array.
    input[0] = out[0];
    input[1] = out[1];
}

// The shaper before (pre) or after the circuit of model 11 on both sides (each
// lane as antialiasedShaper, the roots correctly rounded either way), or on
// each alone.
void FilterCircuitKernels::svfShaperPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double (&y)[2],
                                         bool post) noexcept
{
    // Member pointers pick the memory of the shaper before or after the filter. The two must not
    // be mixed, since each holds the previous sample of its own signal.
    double FilterCircuitKernels::*memory = post ? &FilterCircuitKernels::postDriveMemory
                                                : &FilterCircuitKernels::preClipMemory;
    bool FilterCircuitKernels::*primed = post ? &FilterCircuitKernels::postDrivePrimed
                                              : &FilterCircuitKernels::preClipPrimed;
    const Pair amount = post ? Pair {static_cast<double>(left.circuitP2), static_cast<double>(right.circuitP2)}
                             : Pair {static_cast<double>(left.circuitP1), static_cast<double>(right.circuitP1)};
    // The lanes are used only when both sides are shaped. Otherwise each side is handled alone
    // below, where an amount of zero leaves its sample untouched.
    if (amount[0] > 0.0 && amount[1] > 0.0)
    {
        const Pair m = 1.0 + 8.0 * amount;
        const Pair u = m * Pair {y[0], y[1]};
        // A side that is not primed uses its current sample as the previous one, which reduces the
        // formula to u / sqrt(u * u + 1).
        const Pair last = {left.*primed ? left.*memory : u[0], right.*primed ? right.*memory : u[1]};
        left.*primed = right.*primed = true;
        left.*memory = u[0];
        right.*memory = u[1];
        // The signal went in multiplied by m and comes out divided by its root, so small signals
        // gain sqrt(m): an amount of 0.375 gives m = 4 and a gain of 2.
        const Pair out = (u + last) / (squareRoot(u * u + 1.0) + squareRoot(last * last + 1.0)) / squareRoot(m);
        y[0] = out[0];
        y[1] = out[1];
        return;
    }
    FilterCircuitKernels* kernels[2] = {&left, &right};
    for (size_t lane = 0; lane < 2; ++lane)
    {
        FilterCircuitKernels& kernel = *kernels[lane];
        if (amount[lane] > 0.0)
        {
            const double m = 1.0 + 8.0 * amount[lane];
            y[lane] = kernel.antialiasedShaper(m * y[lane], kernel.*memory, kernel.*primed) / std::sqrt(m);
        }
        else
        {
            // Forgets the old sample while the shaper is off. When it is turned on again, it
            // starts from the current sample and not from one of long ago.
            kernel.*primed = false;
        }
    }
}

// Shapes a run of rows in place, each row holding the left and the right sample, as svfShaperPair
// would one after another. The amounts are read once, so they must not change within the run.
template <typename Row>
void FilterCircuitKernels::svfShaperRunPair(FilterCircuitKernels& left, FilterCircuitKernels& right, Row* rows,
                                            int steps, bool post) noexcept
{
    const Pair amount = post ? Pair {static_cast<double>(left.circuitP2), static_cast<double>(right.circuitP2)}
                             : Pair {static_cast<double>(left.circuitP1), static_cast<double>(right.circuitP1)};
    // The code below reads rows[0], so an empty run must leave here; the loop then does nothing. A
    // side without shaping goes through svfShaperPair, which also clears its primed flag.
    if (steps < 1 || !(amount[0] > 0.0 && amount[1] > 0.0))
    {
        for (int h = 0; h < steps; ++h)
            svfShaperPair(left, right, rows[h], post);
        return;
    }
    // Both sides shaped: each sample's root of u * u + 1 serves as the next
    // one's root of last * last + 1, and the root of m holds over the rows.
    double& memoryL = post ? left.postDriveMemory : left.preClipMemory;
    double& memoryR = post ? right.postDriveMemory : right.preClipMemory;
    bool& primedL = post ? left.postDrivePrimed : left.preClipPrimed;
    bool& primedR = post ? right.postDrivePrimed : right.preClipPrimed;
    const Pair m = 1.0 + 8.0 * amount;
    const Pair rootM = squareRoot(m);
    const Pair first = m * Pair {rows[0][0], rows[0][1]};
    Pair last = {primedL ? memoryL : first[0], primedR ? memoryR : first[1]};
    // Needed once, for the sample before the run. After that each row computes one pair of roots
    // instead of two, so 128 rows take 129 pairs and the root of m.
    Pair lastRoot = squareRoot(last * last + 1.0);
    for (int h = 0; h < steps; ++h)
    {
        const Pair u = m * Pair {rows[h][0], rows[h][1]};
        const Pair root = squareRoot(u * u + 1.0);
        const Pair out = (u + last) / (root + lastRoot) / rootM;
        rows[h][0] = out[0];
        rows[h][1] = out[1];
        last = u;
        lastRoot = root;
    }
    // The kernels' memories are written once at the end; after the loop, last holds the final
    // row's driven sample.
    primedL = primedR = true;
    memoryL = last[0];
    memoryR = last[1];
}

// step() of model 4 or 11 (the same model and slope on both sides) on two kernels.
void FilterCircuitKernels::svfStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                                       double inputRight, double& outLeft, double& outRight) noexcept
{
    // y carries both channels through the whole chain, each function replacing its contents. The
    // slope is read from the left kernel alone, since pairedCircuit has checked that both agree.
    double y[2] = {inputLeft, inputRight};
    if (left.model == 4)
    {
        const double drive[2] = {1.65, 1.65};
        svfStagePair(left, right, y, 0, 0.62, drive, false);
        if (left.slope24)
            svfStagePair(left, right, y, 1, 0.62, drive, true);
        outLeft = y[0];
        outRight = y[1];
        return;
    }
    // The order is shaper, one or two filter stages, shaper, as in step. circuitP1 sets both the
    // first shaper and the drive of the stages; circuitP2 sets the last shaper.
    svfShaperPair(left, right, y, false);
    const double drive[2] = {0.9 + 2.4 * static_cast<double>(left.circuitP1),
                             0.9 + 2.4 * static_cast<double>(right.circuitP1)};
    svfStagePair(left, right, y, 0, 0.72, drive, false);
    if (left.slope24)
        svfStagePair(left, right, y, 1, 0.72, drive, true);
    svfShaperPair(left, right, y, true);
    outLeft = y[0];
    outRight = y[1];
}

#endif

// Solves two coupled stages where the feedback takes the difference of the two shaped outputs.
// Only the first two entries of the stage arrays are in use, and commitSolution is told so by its
// count.
double FilterCircuitKernels::sallenKey(double x) noexcept
{
    const double p2 = circuitP2;
    const double b = 0.75 + 3.0 * p2;
    const double k = static_cast<double>(resonanceCopy) * (2.86 + 0.16 * p2);
    const double s1 = stageStates[0], s2 = stageStates[1];
    double y1 = 2.0 * previousSolution[0] - solutionBeforeThat[0];
    double y2 = 2.0 * previousSolution[1] - solutionBeforeThat[1];
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        const double f1 = y1 - s1 - g * (x - 2.0 * y1 + y2 + k * (scaledShape(y1, b) - scaledShape(y2, b)));
        const double f2 = y2 - s2 - g * (y1 - y2);
        // The feedback is positive and lowers this entry, so the determinant can come near zero at
        // high k, unlike in the ladders. That is what the check before the division is for.
        const double j11 = 1.0 + 2.0 * g - g * k * shapeSlope(b * y1);
        const double j12 = -g * (1.0 - k * shapeSlope(b * y2));
        const double j21 = -g, j22 = 1.0 + g;
        const double det = j11 * j22 - j12 * j21;
        // Leaves with the iterate reached so far. Dividing by so small a determinant would throw
        // both values to the clamp.
        if (std::fabs(det) < 1.0e-12)
            break;
        const double d1 = clampStep((-f1 * j22 + j12 * f2) / det, 4.0);
        const double d2 = clampStep((-j11 * f2 + j21 * f1) / det, 4.0);
        y1 += d1;
        y2 += d2;
        if (std::max(std::fabs(d1), std::fabs(d2)) < 0.001)
            break;
    }
    const double y[2] = {y1, y2};
    commitSolution(y, 2, 16.0);
    return previousSolution[1];
}

// The mean of u / sqrt(1 + u^2) between the previous and the current sample, which softens
// aliasing. The difference quotient of sqrt(1 + u^2) is rearranged so that u - p cancels: nothing
// is divided by a small difference, and the divisor is at least 2. From p = 0 to u = 1 it gives 1
// / (1.414 + 1) = 0.414.
double FilterCircuitKernels::antialiasedShaper(double u, double& memory, bool& primed) const noexcept
{
    // First-order antiderivative form of u / sqrt(1 + u^2).
    const double p = primed ? memory : u;
    // The memory may be overwritten now because p has already been taken from it.
    primed = true;
    memory = u;
    return (u + p) / (std::sqrt(u * u + 1.0) + std::sqrt(p * p + 1.0));
}

// Turns one internal sample into the arguments of otaCascade and runs the stages that lie before
// it. It advances bodyState, couplingState or envelope, depending on the model, so a second call
// for the same sample would step them twice.
FilterCircuitKernels::OtaArguments FilterCircuitKernels::otaArguments(double x) noexcept
{
    const double p1 = circuitP1, p2 = circuitP2;
    const double r = resonanceCopy;
    if (model == 7)
    {
        const double low1 = onePole(x, gBody, bodyState);
        const double l = x + 0.9 * p1 * low1;
        // Runs for every dcoHpf, also for 1 where the result is not used, so that couplingState
        // keeps following the signal. Setting 0 adds 0.75 of the low part, and 2 and up remove it.
        const double low2 = onePole(l, gCoupling, couplingState);
        const double in = dcoHpf == 0 ? l + 0.75 * low2 : (dcoHpf == 1 ? l : l - low2);
        return {in, 4.06 * r, 0.55 + 12.0 * p2, 0.0, g};
    }
    if (model == 8)
    {
        const double level = std::fabs(x);
        // The envelope rises with the fast coefficient and falls with the slow one, closing a
        // fixed share of the gap per sample.
        envelope += (level > envelope ? envelopeAttack : envelopeRelease) * (level - envelope);
        // A loud signal lowers the gain and with it the cutoff: at a circuitP2 of 1 and an
        // envelope of 2 or more, g is divided by 7. The bias is zero at a circuitP1 of 0.5 and
        // reaches 0.4 either way for values from 0 to 1.
        return {x, 4.12 * r, 1.45, 0.8 * (p1 - 0.5), g / (1.0 + 3.0 * p2 * std::min(envelope, 2.0))};
    }
    const double low = onePole(x, gCoupling, couplingState);
    return {x - low, 4.35 * r, 1.3 + 2.0 * p2, 0.09, 0.87 * g};
}

// Advances the selected circuit by one sample at the internal rate. The pair functions repeat
// these branches in lanes, so a change here must be made there as well. An unknown model returns
// the input and touches no state.
double FilterCircuitKernels::step(double x) noexcept
{
    const double p1 = circuitP1, p2 = circuitP2;
    switch (model)
    {
        case 4:
        {
            double y = svf(x, 0, 0.62, 1.65, false);
            // The second pass uses stage 1 with its own states and the higher damping floor, and
            // takes the already shaped output of the first.
            if (slope24)
                y = svf(y, 1, 0.62, 1.65, true);
            return y;
        }
        case 7:
        case 8:
        {
            const OtaArguments a = otaArguments(x);
            return otaCascade(a.input, 4, a.k, a.drive, a.bias, a.gain);
        }
        case 9:
        {
            const double low = onePole(x, gCoupling, couplingState);
            return diodeLadder(x - low);
        }
        case 10:
        {
            // Revision 2 must branch off before onePole, because otaArguments runs the coupling
            // stage itself. Filtering first would step couplingState twice for one sample.
            if (duoRevision == 2)
            {
                const OtaArguments a = otaArguments(x);
                return otaCascade(a.input, 4, a.k, a.drive, a.bias, a.gain);
            }
            const double low = onePole(x, gCoupling, couplingState);
            const double h = x - low;
            if (duoRevision == 1)
                return transistorCascade(h);
            return sallenKey(h);
        }
        case 11:
        {
            if (p1 > 0.0)
            {
                const double e = 1.0 + 8.0 * p1;
                x = antialiasedShaper(e * x, preClipMemory, preClipPrimed) / std::sqrt(e);
            }
            else
            {
                // The flag is cleared while the shaper is bypassed, so its next use starts without
                // a stale sample.
                preClipPrimed = false;
            }
            const double drive = 0.9 + 2.4 * p1;
            double y = svf(x, 0, 0.72, drive, false);
            if (slope24)
                y = svf(y, 1, 0.72, drive, true);
            if (p2 > 0.0)
            {
                const double m = 1.0 + 8.0 * p2;
                y = antialiasedShaper(m * y, postDriveMemory, postDrivePrimed) / std::sqrt(m);
            }
            else
            {
                postDrivePrimed = false;
            }
            return y;
        }
        default: return x;
    }
}

// Processes one sample at the base rate. An input that is not finite becomes zero before it can
// reach the states, and the rest is limited to 32 either way.
float FilterCircuitKernels::process(float input) noexcept
{
    const double v = isFiniteValue(input) ? std::clamp(static_cast<double>(input), -32.0, 32.0) : 0.0;
    double y;
    if (oversampling == 2)
    {
#if TEMBRA_CIRCUIT_LANES
        // Both chains get the same sample; the first one's output is the earlier internal sample
        // and the second one's the later.
        const Pair up = allpassChains(upsampler.chainA, upsampler.chainB, halfBandA, halfBandB, Pair {v, v});
        // These two calls must stay in this order, since step advances the circuit in time.
        const double ya = step(up[0]);
        const double yb = step(up[1]);
        const Pair down = allpassChains(downsampler.chainA, downsampler.chainB, halfBandA, halfBandB, Pair {ya, yb});
        // The second chain's output is used one base-rate sample late, so the old delay is read
        // here before it is replaced.
        y = 0.5 * (down[0] + downsamplerDelay);
        downsamplerDelay = down[1];
#else
        const double a = upsampler.processA(v);
        const double b = upsampler.processB(v);
        const double ya = step(a);
        const double yb = step(b);
        y = 0.5 * (downsampler.processA(ya) + downsamplerDelay);
        downsamplerDelay = downsampler.processB(yb);
#endif
    }
    else
    {
        y = step(v);
    }
    return finishOutput(y);
}

// The DC blocker at the base rate and the output's clamp.
float FilterCircuitKernels::finishOutput(double y) noexcept
{
    // dcState follows the slow mean of the output, which is then subtracted. An infinite y would
    // stay in it for good: the state is reset to zero, y remains infinite, and the function
    // returns 0, so the next sample starts clean.
    dcState += dcCoefficient * (y - dcState);
    if (!isFiniteValue(dcState))
        dcState = 0.0;
    y -= dcState;
    if (!isFiniteValue(y))
        return 0.0f;
    return static_cast<float>(std::clamp(y, -16.0, 16.0));
}

// Decides which lane version can serve two kernels, or none. The pair functions take some settings
// from the left kernel alone, so whatever they do not read per side has to be compared here.
FilterCircuitKernels::PairedCircuit FilterCircuitKernels::pairedCircuit(const FilterCircuitKernels& left,
                                                                       const FilterCircuitKernels& right) noexcept
{
    // One call steps both kernels the same number of times, so the oversampling must match for
    // every circuit.
    if (left.oversampling != right.oversampling)
        return PairedCircuit::none;
    if (left.model == 9 && right.model == 9)
        return PairedCircuit::diodeLadder;
    if (left.usesOtaCascade() && right.usesOtaCascade())
        return PairedCircuit::otaCascade;
    if (left.model == 10 && right.model == 10 && left.duoRevision == right.duoRevision && left.duoRevision < 2)
        return PairedCircuit::compass;
    // The slope must agree because the second stage runs for both lanes or for neither.
    if ((left.model == 4 || left.model == 11) && left.model == right.model && left.slope24 == right.slope24)
        return PairedCircuit::stateVariable;
    return PairedCircuit::none;
}

void FilterCircuitKernels::processPair(FilterCircuitKernels& left, FilterCircuitKernels& right, float inputLeft,
                                       float inputRight, float& outLeft, float& outRight) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    const PairedCircuit paired = pairedCircuit(left, right);
    if (paired != PairedCircuit::none)
    {
        // The default case stands for the state variable circuits, since none has been ruled out
        // before.
        auto stepPair = [paired](FilterCircuitKernels& l, FilterCircuitKernels& r, double xL, double xR, double& yL,
                                 double& yR) {
            switch (paired)
            {
                case PairedCircuit::diodeLadder: cinderStepPair(l, r, xL, xR, yL, yR); break;
                case PairedCircuit::otaCascade: otaStepPair(l, r, xL, xR, yL, yR); break;
                case PairedCircuit::compass: compassStepPair(l, r, xL, xR, yL, yR); break;
                default: svfStepPair(l, r, xL, xR, yL, yR); break;
            }
        };
        auto input = [](float x) { return isFiniteValue(x) ? std::clamp(static_cast<double>(x), -32.0, 32.0) : 0.0; };
        const double vL = input(inputLeft), vR = input(inputRight);
        double yL, yR;
        if (left.oversampling == 2)
        {
            const Pair upL = allpassChains(left.upsampler.chainA, left.upsampler.chainB, halfBandA, halfBandB,
                                           Pair {vL, vL});
            const Pair upR = allpassChains(right.upsampler.chainA, right.upsampler.chainB, halfBandA, halfBandB,
                                           Pair {vR, vR});
            double yaL, yaR, ybL, ybR;
            // Both kernels take their first internal sample, then both their second. Within each
            // kernel the order is the same as in process.
            stepPair(left, right, upL[0], upR[0], yaL, yaR);
            stepPair(left, right, upL[1], upR[1], ybL, ybR);
            const Pair downL = allpassChains(left.downsampler.chainA, left.downsampler.chainB, halfBandA, halfBandB,
                                             Pair {yaL, ybL});
            const Pair downR = allpassChains(right.downsampler.chainA, right.downsampler.chainB, halfBandA,
                                             halfBandB, Pair {yaR, ybR});
            yL = 0.5 * (downL[0] + left.downsamplerDelay);
            left.downsamplerDelay = downL[1];
            yR = 0.5 * (downR[0] + right.downsamplerDelay);
            right.downsamplerDelay = downR[1];
        }
        else
            stepPair(left, right, vL, vR, yL, yR);
        outLeft = left.finishOutput(yL);
        outRight = right.finishOutput(yR);
        return;
    }
#endif
    // Reached when the circuits do not fit together or there are no lanes. The kernels share no
    // state, so they can run one after the other.
    outLeft = left.process(inputLeft);
    outRight = right.process(inputRight);
}

bool FilterCircuitKernels::pipelinesPair(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    // Checking the left slope is enough, because pairedCircuit returns stateVariable only when
    // both slopes are equal.
    return circuitQuadLanes::available && pairedCircuit(left, right) == PairedCircuit::stateVariable && left.slope24;
#else
    (void)left;
    (void)right;
    return false;
#endif
}

bool FilterCircuitKernels::runsPairRun(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    return pipelinesPair(left, right) || pairedCircuit(left, right) == PairedCircuit::otaCascade
           || runsDiodePair(left, right);
#else
    (void)left;
    (void)right;
    return false;
#endif
}

#if TEMBRA_CIRCUIT_LANES
// Fills m * factor rows with the bounded input at the internal rate, left in column 0 and right in
// column 1. At a factor of 2, sample j goes to rows 2j and 2j + 1; otherwise it goes to row j. The
// filter states advance, so stretches must come in order.
template <typename Row>
void FilterCircuitKernels::upsampleStretch(FilterCircuitKernels& left, FilterCircuitKernels& right,
                                           const float* inputLeft, const float* inputRight, int start, int m,
                                           int factor, Row* rows) noexcept
{
    auto input = [](float x) { return isFiniteValue(x) ? std::clamp(static_cast<double>(x), -32.0, 32.0) : 0.0; };
    // The rows are passed on as a flat array of doubles, row h at positions 2h and 2h + 1, which
    // holds only if a row has no padding.
    static_assert(sizeof(Row) == 2 * sizeof(double));
    if (factor == 2 && circuitQuadLanes::available)
    {
        // Both kernels' chains in the four lanes over the stretch.
        double* const states[4] = {left.upsampler.chainA.data(), left.upsampler.chainB.data(),
                                   right.upsampler.chainA.data(), right.upsampler.chainB.data()};
        circuitQuadLanes::upsampleFour(states, halfBandA, halfBandB, inputLeft + start, inputRight + start,
                                       reinterpret_cast<double*>(rows), m);
        return;
    }
    for (int j = 0; j < m; ++j)
    {
        const double vL = input(inputLeft[start + j]), vR = input(inputRight[start + j]);
        if (factor == 2)
        {
            const Pair upL = allpassChains(left.upsampler.chainA, left.upsampler.chainB, halfBandA, halfBandB,
                                           Pair {vL, vL});
            const Pair upR = allpassChains(right.upsampler.chainA, right.upsampler.chainB, halfBandA, halfBandB,
                                           Pair {vR, vR});
            rows[2 * j][0] = upL[0];
            rows[2 * j][1] = upR[0];
            rows[2 * j + 1][0] = upL[1];
            rows[2 * j + 1][1] = upR[1];
        }
        else
        {
            rows[j][0] = vL;
            rows[j][1] = vR;
        }
    }
}

// The counterpart of upsampleStretch: it decimates the rows and writes m output samples from index
// start on, with the DC blocker and clamp of finishOutput. The rows are only read.
template <typename Row>
void FilterCircuitKernels::finishStretch(FilterCircuitKernels& left, FilterCircuitKernels& right, const Row* rows,
                                         int start, int m, int factor, float* outLeft, float* outRight) noexcept
{
    static_assert(sizeof(Row) == 2 * sizeof(double));
    if (factor == 2 && circuitQuadLanes::available)
    {
        // Both kernels' chains, delays and DC blockers in lanes over the stretch.
        double* const states[4] = {left.downsampler.chainA.data(), left.downsampler.chainB.data(),
                                   right.downsampler.chainA.data(), right.downsampler.chainB.data()};
        // Copies of the scalar states, to be handed over as arrays. They must be written back
        // after the call, or the next stretch would start from old values.
        double delay[2] = {left.downsamplerDelay, right.downsamplerDelay};
        double dc[2] = {left.dcState, right.dcState};
        const double coefficient[2] = {left.dcCoefficient, right.dcCoefficient};
        circuitQuadLanes::downsampleFinishFour(states, halfBandA, halfBandB, reinterpret_cast<const double*>(rows),
                                               delay, dc, coefficient, outLeft + start, outRight + start, m);
        left.downsamplerDelay = delay[0], right.downsamplerDelay = delay[1];
        left.dcState = dc[0], right.dcState = dc[1];
        return;
    }
    for (int j = 0; j < m; ++j)
    {
        double yL, yR;
        if (factor == 2)
        {
            const Pair downL = allpassChains(left.downsampler.chainA, left.downsampler.chainB, halfBandA, halfBandB,
                                             Pair {rows[2 * j][0], rows[2 * j + 1][0]});
            const Pair downR = allpassChains(right.downsampler.chainA, right.downsampler.chainB, halfBandA,
                                             halfBandB, Pair {rows[2 * j][1], rows[2 * j + 1][1]});
            yL = 0.5 * (downL[0] + left.downsamplerDelay);
            left.downsamplerDelay = downL[1];
            yR = 0.5 * (downR[0] + right.downsamplerDelay);
            right.downsamplerDelay = downR[1];
        }
        else
        {
            yL = rows[j][0];
            yR = rows[j][1];
        }
        outLeft[start + j] = left.finishOutput(yL);
        outRight[start + j] = right.finishOutput(yR);
    }
}

// processPair on two OTA cascades over n samples. Each stretch: the inputs at
// the internal rate and the input stages' arguments (which do not wait on the
// Newton solutions), then the Newton steps with both kernels' stage states in
// lanes, then the decimation and the DC blocker; each state steps as
// otaStepPair steps it.
void FilterCircuitKernels::otaPairRun(FilterCircuitKernels& left, FilterCircuitKernels& right,
                                      const float* inputLeft, const float* inputRight, float* outLeft,
                                      float* outRight, int n) noexcept
{
    // Bounds the arrays below, which hold up to 128 rows at a factor of 2 and live on the stack,
    // so a run of any length needs no allocation. 150 samples are split into 64, 64 and 22.
    constexpr int stretch = 64;
    const int factor = left.oversampling == 2 ? 2 : 1;
    // The ladder states stay in lanes over the whole run and return to the kernels at the end.
    // Until then the kernels' own copies are out of date and must not be used.
    Pair s[4], last[4], before[4];
    for (size_t i = 0; i < 4; ++i)
    {
        s[i] = Pair {left.stageStates[i], right.stageStates[i]};
        last[i] = Pair {left.previousSolution[i], right.previousSolution[i]};
        before[i] = Pair {left.solutionBeforeThat[i], right.solutionBeforeThat[i]};
    }
    Pair x[2 * stretch], gain[2 * stretch], y[2 * stretch];
    OtaArguments l {}, r {};
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        const int steps = m * factor;
        upsampleStretch(left, right, inputLeft, inputRight, start, m, factor, x);
        // The rows are replaced in place by the cascade's inputs. The gain is kept per row because
        // the envelope of model 8 moves it from sample to sample.
        for (int h = 0; h < steps; ++h)
        {
            l = left.otaArguments(x[h][0]);
            r = right.otaArguments(x[h][1]);
            x[h] = Pair {l.input, r.input};
            gain[h] = Pair {l.gain, r.gain};
        }
        // The settings other than the gain are the kernels' own over the run.
        const double* mL = otaStageMismatch(left.model);
        const double* mR = otaStageMismatch(right.model);
        const Pair k = {l.k, r.k}, drive = {l.drive, r.drive}, bias = {l.bias, r.bias};
        const Pair H = {l.bias != 0.0 ? shape(l.bias) : 0.0, r.bias != 0.0 ? shape(r.bias) : 0.0};
        const Pair mismatch[4] = {{mL[0], mR[0]}, {mL[1], mR[1]}, {mL[2], mR[2]}, {mL[3], mR[3]}};
        const Pair outGain = 1.0 + 0.11 * k;
        const Pair high = {16.0, 16.0}, low = {-16.0, -16.0}, zero = {0.0, 0.0};
        for (int h = 0; h < steps; ++h)
        {
            Pair v[4], gm[4];
            for (size_t i = 0; i < 4; ++i)
            {
                v[i] = 2.0 * last[i] - before[i];
                gm[i] = gain[h] * mismatch[i];
            }
            solveFeedbackLadderLanes(v, x[h], k, [&](size_t i, Pair u, Pair yi) noexcept {
                const Pair arg = drive * (u - yi) + bias;
                const Pair f = yi - s[i] - gm[i] * (shapeLanes(arg) - H) / drive;
                const Pair c = gm[i] * shapeSlopeLanes(arg);
                return LadderStageLanes {f, c, 1.0 + c};
            });
            // commitSolution in lanes.
            for (size_t i = 0; i < 4; ++i)
            {
                const Pair clamped = select(v[i] > high, high, select(v[i] < low, low, v[i]));
                // A NaN fails both comparisons and comes through the clamp, so it is caught here.
                // An infinite value is also taken as zero and not as 16.
                const Pair solution = select(finiteLanes(v[i]), clamped, zero);
                const Pair next = 2.0 * solution - s[i];
                // A state under 1e-25 is set to zero, so that a decaying tail does not run into
                // slow subnormal numbers. A state that is not finite is dropped as well.
                const PairMask keep = ~(magnitude(next) < Pair {1.0e-25, 1.0e-25}) & finiteLanes(next);
                s[i] = select(keep, next, zero);
                // The shift comes before the overwrite, so the next row extrapolates from two
                // different samples.
                before[i] = last[i];
                last[i] = solution;
            }
            y[h] = outGain * last[3];
        }
        finishStretch(left, right, y, start, m, factor, outLeft, outRight);
    }
    for (size_t i = 0; i < 4; ++i)
    {
        left.stageStates[i] = s[i][0];
        right.stageStates[i] = s[i][1];
        left.previousSolution[i] = last[i][0];
        right.previousSolution[i] = last[i][1];
        left.solutionBeforeThat[i] = before[i][0];
        right.solutionBeforeThat[i] = before[i][1];
    }
}
#endif

bool FilterCircuitKernels::runsDiodePair(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    return circuitQuadLanes::available && pairedCircuit(left, right) == PairedCircuit::diodeLadder;
#else
    (void)left;
    (void)right;
    return false;
#endif
}

#if TEMBRA_CIRCUIT_LANES
// Runs one or two pairs of diode ladders over n samples in four lanes. Pair p uses kernels 2p and
// 2p + 1 with the inputs and outputs of the same index; with one pair, the entries from 2 on are
// not used. The work of a stretch is split into passes: input, settings and coupling, ladders,
// output.
void FilterCircuitKernels::diodePairRuns(FilterCircuitKernels* const (&kernels)[4], const float* const (&inputs)[4],
                                         float* const (&outputs)[4], const RunRetunes* const (&retunes)[2],
                                         int pairs, int n) noexcept
{
    constexpr int stretch = laneStretch;
    // The factor of the first kernel holds for all lanes, so the kernels in one call must share
    // their oversampling.
    const int factor = kernels[0]->oversampling == 2 ? 2 : 1;
    const auto sets = static_cast<size_t>(pairs);
    const size_t lanesUsed = 2 * sets;
    // One pair runs in lanes 0 and 1, lanes 2 and 3 a copy of them.
    circuitQuadLanes::DiodeLadderFour ladders;
    // Read once before the loop, so circuitP1 has to stay the same over the run. Cutoff and
    // resonance may change and are stored per row below.
    for (size_t lane = 0; lane < 4; ++lane)
        ladders.c[lane] = 0.65 + 3.2 * static_cast<double>(kernels[lane % lanesUsed]->circuitP1);
    loadLaneStates(kernels, lanesUsed, ladders.s, ladders.last, ladders.beforeLast);
    LaneRetunes walk {retunes, sets};
    double rows[2][2 * stretch][2];
    double xd[2 * stretch][4], a[2 * stretch][4], k[2 * stretch][4], y[2 * stretch][4];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        const int steps = m * factor;
        for (size_t p = 0; p < sets; ++p)
            upsampleStretch(*kernels[2 * p], *kernels[2 * p + 1], inputs[2 * p], inputs[2 * p + 1], start, m, factor,
                            rows[p]);
        // The settings of each sample and the coupling stages' outputs, a run
        // at a time over which neither pair retunes: nothing here waits on
        // the ladders.
        for (int j = 0; j < m;)
        {
            // The samples from j to end share their settings, so they are read from the kernel
            // once after this call. end must lie beyond j, or the loop would not advance.
            const int end = walk.heldRun(start, j, m);
            for (size_t lane = 0; lane < lanesUsed; ++lane)
            {
                FilterCircuitKernels& kernel = *kernels[lane];
                const size_t p = lane / 2, side = lane % 2;
                const double resonance = static_cast<double>(kernel.resonanceCopy);
                const double kr = 13.5 * resonance * resonance;
                const double scale = 1.0 + 0.33 * kr;
                const double gain = kernel.gCoupling;
                const double G = gain / (1.0 + gain); // onePole's, held over the run
                const double gDiodeHeld = kernel.gDiode;
                double state = kernel.couplingState;
                // Runs are counted in base-rate samples and rows in internal ones: samples 3 and 4
                // at a factor of 2 cover rows 6 to 9.
                for (auto h = static_cast<size_t>(j * factor); h < static_cast<size_t>(end * factor); ++h)
                {
                    const double x = rows[p][h][side];
                    const double v = G * (x - state);
                    const double low = state + v;
                    state = low + v;
                    // The same value as xd in diodeLadder: the high-passed input times the
                    // feedback compensation.
                    xd[h][lane] = (x - low) * scale;
                    a[h][lane] = gDiodeHeld;
                    k[h][lane] = kr;
                }
                // Written back after each run, because the next run in this stretch loads the
                // state from the kernel again.
                kernel.couplingState = state;
            }
            j = end;
        }
        if (sets == 1)
            for (size_t h = 0; h < static_cast<size_t>(steps); ++h)
                for (size_t lane = 2; lane < 4; ++lane)
                {
                    // The spare lanes repeat lanes 0 and 1, so they do ordinary work and their
                    // results are dropped.
                    xd[h][lane] = xd[h][lane - 2];
                    a[h][lane] = a[h][lane - 2];
                    k[h][lane] = k[h][lane - 2];
                }
        circuitQuadLanes::runDiodeLadderFour(ladders, xd, a, k, y, steps);
        finishLaneStretch(kernels, y, rows, sets, start, m, factor, outputs);
    }
    // Segments that start at the run's end: their tunings for what follows.
    walk.finish();
    storeLaneStates(kernels, lanesUsed, ladders.s, ladders.last, ladders.beforeLast);
}

// Turns the kernels' states into arrays ordered by stage, then lane. With one pair, the remainder
// maps lanes 2 and 3 back to kernels 0 and 1, so no unused kernel is read.
void FilterCircuitKernels::loadLaneStates(FilterCircuitKernels* const (&kernels)[4], size_t lanesUsed,
                                          double (&s)[4][4], double (&last)[4][4],
                                          double (&beforeLast)[4][4]) noexcept
{
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const FilterCircuitKernels& kernel = *kernels[lane % lanesUsed];
        for (size_t i = 0; i < 4; ++i)
        {
            s[i][lane] = kernel.stageStates[i];
            last[i][lane] = kernel.previousSolution[i];
            beforeLast[i][lane] = kernel.solutionBeforeThat[i];
        }
    }
}

// Writes back the lanes that belong to kernels. The copies in lanes 2 and 3 must be left out,
// since lanesUsed is also the number of valid kernels.
void FilterCircuitKernels::storeLaneStates(FilterCircuitKernels* const (&kernels)[4], size_t lanesUsed,
                                           const double (&s)[4][4], const double (&last)[4][4],
                                           const double (&beforeLast)[4][4]) noexcept
{
    for (size_t lane = 0; lane < lanesUsed; ++lane)
    {
        FilterCircuitKernels& kernel = *kernels[lane];
        for (size_t i = 0; i < 4; ++i)
        {
            kernel.stageStates[i] = s[i][lane];
            kernel.previousSolution[i] = last[i][lane];
            kernel.solutionBeforeThat[i] = beforeLast[i][lane];
        }
    }
}

// Separates the four-lane results into two-column rows per pair, which is the shape finishStretch
// takes. rows is the buffer that held the input of the stretch; its contents are no longer needed
// by then.
void FilterCircuitKernels::finishLaneStretch(FilterCircuitKernels* const (&kernels)[4], const double (*y)[4],
                                             double (*rows)[2 * laneStretch][2], size_t sets, int start, int m,
                                             int factor, float* const (&outputs)[4]) noexcept
{
    const auto steps = static_cast<size_t>(m * factor);
    for (size_t p = 0; p < sets; ++p)
    {
        for (size_t h = 0; h < steps; ++h)
        {
            rows[p][h][0] = y[h][2 * p];
            rows[p][h][1] = y[h][2 * p + 1];
        }
        finishStretch(*kernels[2 * p], *kernels[2 * p + 1], rows[p], start, m, factor, outputs[2 * p],
                      outputs[2 * p + 1]);
    }
}
#endif

#if TEMBRA_CIRCUIT_LANES
// The rows the pipelined pairs and the OTA pair runs run on
// (FilterCircuitPipeline.cpp, FilterCircuitOtaRuns.cpp).
template void FilterCircuitKernels::upsampleStretch<double[2]>(FilterCircuitKernels&, FilterCircuitKernels&,
                                                               const float*, const float*, int, int, int,
                                                               double (*)[2]) noexcept;
// The template bodies are in this source file, so another source file can link only to the row
// types instantiated here. A new row type needs its own lines.
template void FilterCircuitKernels::finishStretch<double[2]>(FilterCircuitKernels&, FilterCircuitKernels&,
                                                             const double (*)[2], int, int, int, float*,
                                                             float*) noexcept;
template void FilterCircuitKernels::svfShaperRunPair<double[2]>(FilterCircuitKernels&, FilterCircuitKernels&,
                                                                double (*)[2], int, bool) noexcept;
#endif
} // namespace tembra
