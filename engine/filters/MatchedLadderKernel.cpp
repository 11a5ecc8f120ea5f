/*
 * Runs a four-stage saturating ladder low-pass with resonance feedback, stepping one to four times
 * per sample. Each input is spread over the internal steps, solved by the selected method,
 * optionally passed through two band-limiting biquads, and the last step's value becomes the
 * output. Channels share all coefficients but keep their own states. The tuning depends on sample
 * rate, oversampling and profile, while prepare and a profile change renew just the biquads, so
 * set or setMatched has to follow either one.
 */
#include "engine/filters/MatchedLadderKernel.h"

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double tiny = 1.0e-30;

// Infinity and NaN both give the low end, so an infinite cutoff becomes 10 Hz, not the maximum.
// std::clamp alone would let NaN through.
double clampOrLow(double v, double lo, double hi) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// Cutoff pre-correction for the band-limiting biquads, at 48 kHz: the cutoff asked
// for (knots) and the cutoff to tune to (one row per profile group).
constexpr double correctionKnots[6] = { 300.0, 1000.0, 3642.0, 8000.0, 14000.0, 20000.0 };
// Row for profile 2. The raise grows with frequency: 1000 Hz is tuned to about 1001.4, 20000 Hz to
// about 25182.
constexpr double correctionHeld[6] = { 300.137911422541,  1001.3990663512085, 3678.114898175225,
                                       8291.87759385618,  15510.954910129454, 25181.864053781104 };
constexpr double correctionInterpolated[6] = { 300.1660985608837, 1001.8087356455319, 3684.715279264264,
                                               8326.633547148982, 15632.002704287994, 25502.374651408627 };

constexpr double driveKnots[5] = { 0.0, 0.126, 0.252, 0.5, 1.0 };
constexpr double driveValues[5] = { 0.275306276845107, 0.5414071835178881, 0.9395185481289074, 2.011994556815276,
                                    6.039988168027448 };

// Takes the finished tanh value, not its argument, since the derivative is 1 - t²: t = 0.5 gives
// 0.75.
inline double tanhSlope(double t) noexcept
{
    return std::max(1.0 - t * t, 0.0);
}
} // namespace

// Cubic Hermite curve through the knots, with slopes chosen so it does not overshoot between them.
// xs must rise strictly, as the spacings are divisors. clampEnds selects how the two end slopes
// are formed.
template <std::size_t N>
double SpectrumLadderFilter::interpolate(const double (&xs)[N], const double (&ys)[N], double x, bool clampEnds) noexcept
{
    static_assert(N >= 3);
    constexpr int n = static_cast<int>(N);
    double hs[N - 1], delta[N - 1], m[N];
    for (int i = 0; i < n - 1; ++i)
    {
        hs[i] = xs[i + 1] - xs[i];
        delta[i] = (ys[i + 1] - ys[i]) / hs[i];
    }
    for (int i = 1; i < n - 1; ++i)
    {
        // This branch also keeps a zero secant out of the divisions below.
        if (delta[i - 1] * delta[i] <= 0.0)
        {
            m[i] = 0.0; // a turning point stays flat (keeps the curve monotone)
            continue;
        }
        // Weighted harmonic mean of the neighbouring secants, which leans to the flatter side:
        // with equal spacing, secants 1 and 3 give 1.5.
        const double w1 = 2.0 * hs[i] + hs[i - 1];
        const double w2 = hs[i] + 2.0 * hs[i - 1];
        m[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
    }
    // Holds an end slope between zero and three times its secant. The min and max keep the bounds
    // in order for falling curves too: a secant of -2 allows -6 to 0.
    auto limit = [](double slope, double secant) {
        const double lo = std::min(0.0, 3.0 * secant), hi = std::max(0.0, 3.0 * secant);
        return std::clamp(slope, lo, hi);
    };
    if (clampEnds)
    {
        m[0] = limit(((2.0 * hs[0] + hs[1]) * delta[0] - hs[0] * delta[1]) / (hs[0] + hs[1]), delta[0]);
        const int a = n - 2, b = n - 3;
        m[n - 1] = limit(((2.0 * hs[a] + hs[b]) * delta[a] - hs[a] * delta[b]) / (hs[a] + hs[b]), delta[a]);
    }
    else
    {
        // End slopes equal to the outer secants, so a cutoff beyond the last knot continues the
        // last segment's line.
        m[0] = delta[0];
        m[n - 1] = delta[n - 2];
    }
    if (x <= xs[0])
        return ys[0] + m[0] * (x - xs[0]);
    if (x >= xs[n - 1])
        return ys[n - 1] + m[n - 1] * (x - xs[n - 1]);
    // x lies strictly inside the knots here. Stopping at n - 2 keeps i + 1 a valid index.
    int i = 0;
    while (i < n - 2 && x >= xs[i + 1])
        ++i;
    const double t = (x - xs[i]) / hs[i];
    const double t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * ys[i] + (t3 - 2.0 * t2 + t) * hs[i] * m[i] + (-2.0 * t3 + 3.0 * t2) * ys[i + 1]
           + (t3 - t2) * hs[i] * m[i + 1];
}

// The template body lives in this source file, so a table of another size needs its own
// instantiation here.
template double SpectrumLadderFilter::interpolate<5>(const double (&)[5], const double (&)[5], double, bool) noexcept;
template double SpectrumLadderFilter::interpolate<6>(const double (&)[6], const double (&)[6], double, bool) noexcept;

SpectrumLadderFilter::SpectrumLadderFilter() noexcept
{
    computeBandLimits();
    set(1000.0, 0.0, 1.0, 1.0);
}

void SpectrumLadderFilter::prepare(double newSampleRate, int newOversampling) noexcept
{
    // An infinite or NaN rate falls back to 48000, while a finite one goes to the nearest limit.
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 8000.0, 384000.0) : 48000.0;
    oversampling = std::clamp(newOversampling, 1, 4);
    computeBandLimits();
    reset();
}

void SpectrumLadderFilter::reset() noexcept
{
    // The biquad states are cleared one by one because their coefficients sit in the same struct
    // and must survive.
    for (auto& c : channels)
    {
        for (auto& b : c.bands)
        {
            b.s1 = 0.0;
            b.s2 = 0.0;
        }
        c.s = {};
        c.previousInput = 0.0;
        c.warmStart = 0.0;
        c.delayedOutput = 0.0;
    }
}

void SpectrumLadderFilter::setSolver(int newSolver) noexcept
{
    solver = static_cast<Solver>(std::clamp(newSolver, 0, 4));
}

void SpectrumLadderFilter::setSaturationLaw(int newLaw) noexcept
{
    law = std::clamp(newLaw, 0, lawCount - 1);
}

// A non-finite shape leaves the old one in place. Negative values become 0, which keeps the
// divisor 1 + shape * au in transfer at 1 or more.
void SpectrumLadderFilter::setLawShape(double newShape) noexcept
{
    if (std::isfinite(newShape))
        shape = std::max(newShape, 0.0);
}

void SpectrumLadderFilter::setBandLimitedProfile(int newProfile) noexcept
{
    const int p = std::clamp(newProfile, 0, 2);
    if (p == profile)
        return;
    profile = p;
    bandLimited = newProfile > 0;
    computeBandLimits();
}

// Designs the two low-pass biquads by the bilinear transform and writes them to both channels.
// Corners are fractions of the base rate, so oversampling does not move them: at 48 kHz the first
// one of profile 1 is about 10693 Hz.
void SpectrumLadderFilter::computeBandLimits() noexcept
{
    const double r = sampleRate * oversampling;
    const bool held = profile == 2;
    const double fc[2] = { std::min(0.49 * r, sampleRate * (held ? 0.22156894080442305 : 0.22278101743096265)),
                           std::min(0.49 * r, sampleRate * (held ? 0.42840231254692784 : 0.4294546245641743)) };
    const double q[2] = { held ? 0.8816130307196177 : 0.8821914293527136, held ? 4.361115154189835 : 4.402712505952797 };
    // Cosine of the angle of the zeros: -1 puts both at the internal Nyquist frequency, about
    // -0.696 puts a pair on the unit circle below it.
    const double o[2] = { held ? -0.6955517300683682 : -1.0, held ? -0.6955545924814789 : -1.0 };
    for (int i = 0; i < 2; ++i)
    {
        const double w = std::tan(pi * fc[i] / r);
        const double l = w / q[i];
        const double m = 1.0 / (w * w + l + 1.0);
        // Scales for unity gain at DC: the numerator sums to gain * (2 - 2 o), the denominator to
        // 4 w² m.
        const double gain = 4.0 * w * w * m / (2.0 - 2.0 * o[i]);
        for (auto& c : channels)
        {
            Biquad& b = c.bands[static_cast<std::size_t>(i)];
            b.b0 = gain;
            b.b1 = -2.0 * o[i] * gain;
            b.b2 = gain;
            b.a1 = 2.0 * (w * w - 1.0) * m;
            b.a2 = (w * w + 1.0 - l) * m;
        }
    }
}

void SpectrumLadderFilter::set(double cutoffHz, double resonance, double newDrive, double newOutputGain) noexcept
{
    double fc = clampOrLow(cutoffHz, 10.0, 0.49 * sampleRate);
    if (bandLimited)
    {
        // The table holds for 48 kHz, so the cutoff is scaled there and back: at 96 kHz in profile
        // 2, 2000 Hz is looked up as 1000 and becomes about 2002.8. Below the first knot the raise
        // is proportional, joining the curve at 300.
        const auto& row = profile == 2 ? correctionHeld : correctionInterpolated;
        const double l = fc * 48000.0 / sampleRate;
        const double corrected = l <= 300.0 ? l * row[0] / 300.0 : interpolate<6>(correctionKnots, row, l, false);
        fc = corrected * sampleRate / 48000.0;
    }
    const double step = fc / (sampleRate * oversampling);
    // The tangent stays below its pole even when the correction lifts a 1x cutoff past Nyquist.
    g = std::tan(pi * std::min(step, 0.49));
    // The solvers use different forms of the step: processInternal g, midpoint and Runge-Kutta h,
    // the sequential and exponential ones stepGain. stepGain is 1 - exp(-h), below 1 however large
    // h gets; expm1 keeps its precision at low cutoffs.
    h = 2.0 * pi * step;
    stepGain = -std::expm1(-h);
    // Resonance 0.75 gives a feedback of 4, the classic self-oscillation point of a linear
    // four-pole ladder; 1 gives 5.33.
    k = 5.333333333333333 * clampOrLow(resonance, 0.0, 1.0);
    // The lower limit matters because transfer divides by the drive.
    drive = clampOrLow(newDrive, 0.001, 200.0);
    outputGain = clampOrLow(newOutputGain, 0.0, 10.0);
}

// Maps a 0..1 amount to the drive factor: 0.5 gives about 2.01, and a non-finite amount counts as
// 0, giving about 0.275.
double SpectrumLadderFilter::matchedDrive(double driveAmount) noexcept
{
    const double amount = std::isfinite(driveAmount) ? std::clamp(driveAmount, 0.0, 1.0) : 0.0;
    return interpolate<5>(driveKnots, driveValues, amount, true);
}

void SpectrumLadderFilter::setMatched(double cutoffHz, double resonance, double driveAmount) noexcept
{
    set(cutoffHz, resonance, matchedDrive(driveAmount), matchedOutputGain);
}

// Returns a stage's saturated value and its slope with respect to v, which the Newton solver needs
// to match exactly. Dividing by the drive keeps the slope at zero equal to 1, so drive changes
// where saturation starts, not the small-signal gain. Law 0 with drive 2 and v = 0.5: tanh(1) / 2
// is about 0.381, slope about 0.42.
SpectrumLadderFilter::Transfer SpectrumLadderFilter::transfer(double v, int stage) const noexcept
{
    const double b = drive;
    const double u = b * v;
    const double au = std::fabs(u);
    auto soft = [&] {
        const double d = 1.0 + au;
        return Transfer { v / d, 1.0 / (d * d) };
    };
    auto hard = [&] {
        const double t = std::tanh(2.5 * u);
        return Transfer { t / (2.5 * b), tanhSlope(t) };
    };
    switch (law)
    {
        case 0:
        {
            const double t = std::tanh(u);
            return { t / b, tanhSlope(t) };
        }
        case 1: return soft();
        case 2: return { std::asinh(u) / b, 1.0 / std::sqrt(1.0 + u * u) };
        case 3: return { std::atan(u) / b, 1.0 / (1.0 + u * u) };
        case 4:
        {
            const double r = std::sqrt(1.0 + u * u);
            return { v / r, 1.0 / (r * r * r) };
        }
        // Laws 5 to 8 give one stage the harder curve, whose ceiling is 0.4 / b against 1 / b for
        // the others. The stage does not follow the law's order.
        case 5: return stage == 0 ? hard() : soft();
        case 6: return stage == 3 ? hard() : soft();
        case 7: return stage == 1 ? hard() : soft();
        case 8: return stage == 2 ? hard() : soft();
        case 9:
        {
            // The tanh argument levels off at 1 / shape; shape 0 equals law 0.
            const double q = 1.0 + shape * au;
            const double t = std::tanh(u / q);
            return { t / b, tanhSlope(t) / (q * q) };
        }
        default:
        {
            // Blend of the two curves: shape 0 is the soft one, 1 or more plain tanh.
            const double f = std::min(shape, 1.0);
            const double t = std::tanh(u);
            const double d = 1.0 + au;
            return { (f * t + (1.0 - f) * u / d) / b, f * tanhSlope(t) + (1.0 - f) / (d * d) };
        }
    }
}

// Rate of change of the four states, in units where the cutoff is 1; processOde supplies the step
// size. A state is shaped twice because the stage it leaves and the stage it enters may have
// different curves.
SpectrumLadderFilter::States SpectrumLadderFilter::derivative(const States& s, double input) const noexcept
{
    return { transfer(input - k * s[3], 0).value - transfer(s[0], 0).value,
             transfer(s[0], 1).value - transfer(s[1], 1).value,
             transfer(s[1], 2).value - transfer(s[2], 2).value,
             transfer(s[2], 3).value - transfer(s[3], 3).value };
}

double SpectrumLadderFilter::processSequential(double input, Channel& c) noexcept
{
    // Feedback uses the last stage from the step before, so no equation has to be solved. Each
    // later stage reads the state just updated, so the order matters.
    double u = input - k * c.s[3];
    for (int i = 0; i < 4; ++i)
    {
        double& s = c.s[static_cast<std::size_t>(i)];
        s = flushBelow(s + stepGain * (transfer(u, i).value - transfer(s, i).value), tiny);
        u = s;
    }
    return c.s[3];
}

double SpectrumLadderFilter::processOde(double startInput, double endInput, Channel& c) noexcept
{
    States& s = c.s;
    auto offset = [&](const States& d, double scale) {
        return States { s[0] + scale * d[0], s[1] + scale * d[1], s[2] + scale * d[2], s[3] + scale * d[3] };
    };
    // New states are built apart, since the derivatives must all read the old ones.
    States next;
    const double mid = 0.5 * (startInput + endInput);
    switch (solver)
    {
        case Solver::exponentialEuler: next = offset(derivative(s, endInput), stepGain); break;
        case Solver::midpoint:
        {
            const States k1 = derivative(s, startInput);
            next = offset(derivative(offset(k1, 0.5 * h), mid), h);
            break;
        }
        // Classic fourth-order Runge-Kutta. The newton and sequential solvers do not reach this
        // switch, as processChannel sends them elsewhere.
        default:
        {
            const States k1 = derivative(s, startInput);
            const States k2 = derivative(offset(k1, 0.5 * h), mid);
            const States k3 = derivative(offset(k2, 0.5 * h), mid);
            const States k4 = derivative(offset(k3, h), endInput);
            for (std::size_t i = 0; i < 4; ++i)
                next[i] = s[i] + (h / 6.0) * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
            break;
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        s[i] = flushBelow(next[i], tiny);
    return s[3];
}

// Solves the trapezoidal ladder without a delay in the feedback. The outer Newton loop looks for
// the first stage's input u where u + k * y[3] equals the input, starting from the last solution;
// the inner one solves each stage. Without feedback u is the input and one pass is enough.
double SpectrumLadderFilter::processInternal(double input, Channel& c) noexcept
{
    const bool looped = k != 0.0;
    double u = looped ? c.warmStart : input;
    States y {};
    for (int iteration = 0; iteration < (looped ? 5 : 1); ++iteration)
    {
        double v = u;
        double chain = 1.0;
        for (int j = 0; j < 4; ++j)
        {
            const double sj = c.s[static_cast<std::size_t>(j)];
            const Transfer tv = transfer(v, j);
            const double target = sj + g * tv.value;
            double yj = std::clamp(sj, -32.0, 32.0);
            for (int step = 0; step < 8; ++step)
            {
                const Transfer ty = transfer(yj, j);
                // Root of yj + g * T(yj) = target. Slopes are never negative, so the divisor is at
                // least 1; the limit of 2 per step tames a poor starting guess.
                const double d = std::clamp((yj + g * ty.value - target) / (1.0 + g * ty.slope), -2.0, 2.0);
                yj -= d;
                if (std::fabs(d) < 1.0e-11)
                    break;
            }
            // Builds up the derivative of the last stage's output with respect to u, stage by
            // stage, for the outer step.
            chain *= g * tv.slope / (1.0 + g * transfer(yj, j).slope);
            y[static_cast<std::size_t>(j)] = yj;
            v = yj;
        }
        if (!looped)
            break;
        const double step = std::clamp((k * y[3] + u - input) / (k * chain + 1.0), -2.0, 2.0);
        u -= step;
        if (std::fabs(step) < 1.0e-10)
            break;
    }
    c.warmStart = std::isfinite(u) ? u : 0.0;
    // The trapezoidal state moves twice as far as the output did: state 0.2 and output 0.5 leave
    // 0.8.
    for (int j = 0; j < 4; ++j)
        c.s[static_cast<std::size_t>(j)] = flushBelow(2.0 * y[static_cast<std::size_t>(j)] - c.s[static_cast<std::size_t>(j)], tiny);
    return std::isfinite(y[3]) ? y[3] : 0.0;
}

// Channel 1 uses the second set of states, any other number the first.
float SpectrumLadderFilter::processChannel(float input, int channel) noexcept
{
    Channel& c = channels[channel == 1 ? 1 : 0];
    const double x = std::isfinite(input) ? std::clamp(static_cast<double>(input), -32.0, 32.0) : 0.0;
    const double p = c.previousInput;
    const double n = oversampling;
    double value = 0.0;
    for (int i = 1; i <= oversampling; ++i)
    {
        // Straight line from the previous input to the new one: from 0 to 1 at four steps gives
        // 0.25, 0.5, 0.75 and 1.
        const double end = p + (i / n) * (x - p);
        double y;
        switch (solver)
        {
            // Profile 2 holds the previous input until the last step, so four steps see p, p, p,
            // x.
            case Solver::newton: y = processInternal(profile == 2 ? (i < oversampling ? p : x) : end, c); break;
            case Solver::sequential: y = processSequential(profile == 2 ? (i < oversampling ? p : x) : end, c); break;
            default: y = processOde(p + ((i - 1) / n) * (x - p), end, c); break;
        }
        if (bandLimited)
        {
            // The biquads have to run on every internal step, before all but the last value are
            // dropped, to limit what folds back into the audio band.
            for (auto& b : c.bands)
            {
                const double out = b.b0 * y + b.s1;
                b.s1 = flushBelow(b.s2 + b.b1 * y - b.a1 * out, tiny);
                b.s2 = flushBelow(b.b2 * y - b.a2 * out, tiny);
                y = out;
            }
        }
        value = y;
    }
    c.previousInput = x;
    // Returns the previous result and stores this one: a delay of one sample.
    if (profile == 2)
        std::swap(value, c.delayedOutput);
    return static_cast<float>(value * outputGain);
}

// Small-signal response, with the saturation taken as a gain of 1. It follows processSequential's
// recurrence, one-step feedback delay included, and does not look at the selected solver.
std::complex<double> SpectrumLadderFilter::linearResponse(double frequencyHz) const noexcept
{
    using cd = std::complex<double>;
    const double w = 2.0 * pi * std::min(std::max(frequencyHz, 0.0), 0.499 * sampleRate) / sampleRate;
    const double c = std::exp(-h);
    const int n = oversampling;
    cd sum = 0.0;
    // Keeping one step in n folds n internal frequencies onto w, so their contributions are added.
    for (int image = 0; image < n; ++image)
    {
        const cd zi = std::polar(1.0, -(w + 2.0 * pi * image) / n); // z'^-1 at the oversampled rate
        const cd pole = (1.0 - c) / (1.0 - c * zi);
        const cd s = pole * pole * pole * pole;
        const cd ladder = s / (1.0 + k * zi * s);
        cd hold = 0.0, delay = 1.0;
        for (int i = 0; i < n; ++i, delay *= zi)
            hold += delay;
        // Squaring the hold gives the triangle of linear interpolation; the power of zi centres it
        // on the current sample.
        if (profile != 2)
            hold = hold * hold * std::pow(zi, -(n - 1)) / static_cast<double>(n);
        cd term = hold / static_cast<double>(n) * ladder;
        if (bandLimited)
        {
            for (const auto& b : channels[0].bands)
                term *= (b.b0 + b.b1 * zi + b.b2 * zi * zi) / (1.0 + b.a1 * zi + b.a2 * zi * zi);
        }
        sum += term;
    }
    const cd delay = profile == 2 ? std::polar(1.0, -w) : cd(1.0);
    return outputGain * delay * sum;
}
} // namespace tembra
