/*
 * Implements a tuned comb: a fractional delay line whose output is scaled and added to the input,
 * with optional filtering and an all-pass in the loop. prepare obtains the line, set converts the
 * controls into a delay and coefficients, and process reads the line before writing the new
 * sample. Clearing the line is postponed through clearDue until process next runs, so a reset
 * stays cheap. response mirrors the process path for each mode.
 */
#include "engine/filters/TunedCombKernel.h"

#include "engine/core/DspFlush.h"
#include "engine/filters/ChromaFilterTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double tiny = 1.0e-28;
constexpr double runaway = 1.0e12;

double finiteOr(double v, double fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

// Trapezoidal one-pole low-pass with coefficient c: returns the low-pass output.
inline double onePole(double c, double in, double& s) noexcept
{
    // c is the tangent of the corner, not the normalised gain, hence the division by c + 1.
    const double v = c * (in - s) / (c + 1.0);
    const double out = s + v;
    s = flushBelow(s + 2.0 * v, tiny);
    return out;
}

struct LagrangeWeights
{
    double w[4]; // at delays n - 1, n, n + 1, n + 2
};

// a is the fraction past delay n. At a = 0 the weights are 0, 1, 0, 0; at 0.5 they are -0.0625,
// 0.5625, 0.5625, -0.0625.
inline LagrangeWeights lagrange(double a) noexcept
{
    return { { -a * (a - 1.0) * (a - 2.0) / 6.0, (a + 1.0) * (a - 1.0) * (a - 2.0) / 2.0,
               -a * (a + 1.0) * (a - 2.0) / 2.0, a * (a + 1.0) * (a - 1.0) / 6.0 } };
}

// Cubic Hermite spline through one dispersion curve, in the logarithm of its values.
double curveValue(const double* values, int i, double t) noexcept
{
    constexpr int last = spectrumTables::dispersionPointCount - 1;
    auto y = [&](int j) { return std::log(values[j]); };
    auto slope = [&](int j) {
        if (j == 0)
            return y(1) - y(0);
        if (j == last)
            return y(last) - y(last - 1);
        return (y(j + 1) - y(j - 1)) / 2.0;
    };
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h01 = -2.0 * t3 + 3.0 * t2;
    const double h11 = t3 - t2;
    return std::exp(h00 * y(i) + h10 * slope(i) + h01 * y(i + 1) + h11 * slope(i + 1));
}
} // namespace

std::size_t SpectrumComb::lineLengthFor(double rate) noexcept
{
    // 0.11 s covers the 0.1 s period of 10 Hz, the lowest frequency set accepts. The extra entries
    // leave room for interpolation: 48000 Hz gives 5288.
    return static_cast<std::size_t>(std::ceil(0.11 * rate)) + 8;
}

void SpectrumComb::prepare(double newSampleRate, KernelWorkArea lent)
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 1000.0) : 48000.0;
    std::size_t entries = lineLengthFor(sampleRate);
    if (lent.data != nullptr && lent.bytes >= 16 * sizeof(double))
    {
        // A small lent area shortens the line, and with it the longest delay that set allows.
        // Areas under 16 doubles are treated as absent.
        entries = std::min(entries, lent.bytes / sizeof(double));
        line = reinterpret_cast<double*>(storage.claim(0, lent));
    }
    else
    {
        line = reinterpret_cast<double*>(storage.claim(entries * sizeof(double), {}));
    }
    length = static_cast<std::int32_t>(entries);
    // The delay limit and the coefficients depend on length and rate, so the next set must
    // recompute.
    valid = false;
    // Whatever the memory held before is not this comb's.
    clearDue = true;
    lineWritten = false;
    clearStates();
}

void SpectrumComb::clearStates() noexcept
{
    writeIndex = 0;
    dcState = 0.0;
    toneState = 0.0;
    secondToneState = 0.0;
    allpassState = 0.0;
}

void SpectrumComb::reset() noexcept
{
    // Only a line that ran needs clearing (a voice resets its filters at note starts).
    clearDue = clearDue || lineWritten;
    lineWritten = false;
    clearStates();
}

void SpectrumComb::areaTouched() noexcept
{
    // Unconditional, unlike reset: the memory may have changed even if this comb never wrote to
    // it.
    clearDue = true;
    lineWritten = false;
    clearStates();
}

double SpectrumComb::dispersionFrequency(double frequencyHz, double dispersion) noexcept
{
    using namespace spectrumTables;
    const double x = 8.0 * std::clamp(finiteOr(dispersion, 0.0), 0.0, 1.0);
    // The cap keeps i + 1 inside the table. Dispersion 0.3 gives x = 2.4, so i = 2 and t = 0.4.
    const int i = std::min(static_cast<int>(x), dispersionPointCount - 2);
    const double t = x - i;
    const double* f = dispersionCombFrequency;
    double low, high, fraction;
    if (frequencyHz < f[1])
    {
        low = curveValue(dispersionCurve[0], i, t);
        high = curveValue(dispersionCurve[1], i, t);
        fraction = (frequencyHz - f[0]) / (f[1] - f[0]);
    }
    else
    {
        low = curveValue(dispersionCurve[1], i, t);
        high = curveValue(dispersionCurve[2], i, t);
        fraction = (frequencyHz - f[1]) / (f[2] - f[1]);
    }
    // fraction is not limited, so frequencies outside the table extend the straight line and could
    // go below zero. The floor keeps the tangent that set divides by positive.
    return std::max(low + fraction * (high - low), 0.01);
}

void SpectrumComb::set(int newMode, double frequencyHz, double feedback, double toneHz, double dispersion) noexcept
{
    const int m = std::clamp(newMode, 0, 4);
    frequencyHz = std::clamp(finiteOr(frequencyHz, 129.0), 10.0, std::min(0.4 * sampleRate, 20000.0));
    feedback = std::clamp(finiteOr(feedback, 0.0), 0.0, 1.0);
    toneHz = std::clamp(finiteOr(toneHz, 8000.0), 10.0, std::min(0.49 * sampleRate, 22000.0));
    dispersion = std::clamp(finiteOr(dispersion, 0.0), 0.0, 1.0);
    // The comparison uses the limited values, so out-of-range or non-finite arguments that settle
    // on the same settings cost nothing.
    if (valid && m == rememberedMode && frequencyHz == rememberedFrequency && feedback == rememberedFeedback
        && toneHz == rememberedTone && dispersion == rememberedDispersion)
        return;
    rememberedMode = m;
    rememberedFrequency = frequencyHz;
    rememberedFeedback = feedback;
    rememberedTone = toneHz;
    rememberedDispersion = dispersion;
    valid = true;
    mode = m;

    const double fb = feedback;
    // Kept below 1 even at full feedback, so that the echoes decay.
    loopGain = (mode <= 1 ? 0.99 : 0.9975) * fb;
    // Lowers the level as feedback raises the peaks: 1 at no feedback, about 0.219 at full. Mode 1
    // has no recirculation and needs none.
    compensation = mode == 1 ? 1.0 : std::clamp(1.0 + fb * (-0.53789287 + fb * (1.26895856 - 1.51236595 * fb)), 0.2, 1.0);
    dcCoefficient = std::tan(3.0 * pi / sampleRate);
    toneCoefficient = std::tan(pi * toneHz / sampleRate);
    double d = sampleRate / frequencyHz;
    dispersive = mode >= 2 && dispersion > 0.0;

    if (mode == 2)
    {
        const double w = 2.0 * pi * frequencyHz / sampleRate;
        const std::complex<double> zi = std::polar(1.0, -w);
        const double G = toneCoefficient;
        const double phase = std::arg(G * (1.0 + zi) / ((G + 1.0) + (G - 1.0) * zi));
        // phase is negative, so this shortens the line by the delay of the tone low-pass and keeps
        // the loop in tune. With the tone corner at the comb frequency, the phase is -pi/4 and an
        // eighth of the period comes off.
        d += sampleRate * phase / (2.0 * pi * frequencyHz);
    }
    if (dispersive)
    {
        const double fd = dispersionFrequency(frequencyHz, dispersion);
        const double q = std::tan(pi * std::min(fd, 0.45 * sampleRate) / sampleRate);
        allpassCoefficient = (1.0 - q) / (1.0 + q);
        // The all-pass turns the phase by -2 theta at the comb frequency. If that frequency equals
        // fd, theta is pi/4 and the line loses a quarter period, the sine terms being zero there.
        const double theta = std::atan(std::tan(pi * frequencyHz / sampleRate) / q);
        d -= sampleRate
             * (theta + 0.00105371 * std::sin(12.0 * theta) - 0.00782475 * std::sin(4.0 * theta)
                + 0.00129346 * std::sin(8.0 * theta))
             / (pi * frequencyHz);
    }
    const double longest = length == 0 ? std::ceil(0.11 * sampleRate) + 4.0 : static_cast<double>(length) - 4.0;
    // At least 2, so that the nearest point, n - 1, is already written; at most length - 4, so
    // that n + 2 stays inside the line.
    delay = std::clamp(d, 2.0, longest);
}

double SpectrumComb::read() const noexcept
{
    // While a clear is pending the contents are stale, so the line counts as silent.
    if (length == 0 || clearDue)
        return 0.0;
    const auto n = static_cast<std::int32_t>(delay);
    const LagrangeWeights l = lagrange(delay - n);
    // Delays n - 1 .. n + 2 behind the write index (which holds nothing new yet).
    std::int32_t index = writeIndex - (n - 1);
    if (index < 0)
        index += length;
    double sum = 0.0;
    for (int j = 0; j < 4; ++j)
    {
        sum += l.w[j] * line[static_cast<std::size_t>(index)];
        index = index == 0 ? length - 1 : index - 1;
    }
    return sum;
}

float SpectrumComb::process(float input) noexcept
{
    if (length == 0)
        return input;
    if (clearDue)
    {
        std::fill(line, line + length, 0.0);
        clearDue = false;
    }
    const double r = read();
    const double x = std::isfinite(input) ? static_cast<double>(input) : 0.0;
    double e = x + loopGain * r;
    lineWritten = true;
    auto advance = [&] { writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1; };

    if (mode == 1)
    {
        // Storing the plain input makes this mode feed-forward: one echo and no recirculation.
        line[static_cast<std::size_t>(writeIndex)] = x;
        advance();
        const float out = static_cast<float>(e * compensation);
        return std::isfinite(out) ? out : 0.0f;
    }
    if (mode >= 2)
    {
        // Removes the slow part below about 3 Hz, which would otherwise build up in the loop.
        const double h = e - onePole(dcCoefficient, e, dcState);
        const double l2 = onePole(toneCoefficient, h, toneState);
        if (mode == 2)
            e = l2;
        else if (mode == 4)
            e = h - l2;
        else
            e = 2.0 * (l2 - onePole(toneCoefficient, l2, secondToneState));
    }
    double written = e;
    if (dispersive)
    {
        // Only the stored signal passes the all-pass; the output below uses e, which response
        // matches by keeping A in the denominator alone.
        written = allpassState - allpassCoefficient * e;
        allpassState = flushBelow(e + allpassCoefficient * written, tiny);
    }
    if (!std::isfinite(written) || std::fabs(written) > runaway)
    {
        // The line has been marked as written, so this reset also schedules its clearing.
        reset();
        return 0.0f;
    }
    line[static_cast<std::size_t>(writeIndex)] = std::fabs(written) < tiny ? 0.0 : written;
    advance();
    const float out = static_cast<float>(mode <= 1 ? e * compensation : e * 1.15 * compensation);
    return std::isfinite(out) ? out : 0.0f;
}

std::complex<double> SpectrumComb::response(double frequencyHz) const noexcept
{
    using cd = std::complex<double>;
    const cd zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    const auto n = static_cast<int>(delay);
    const LagrangeWeights l = lagrange(delay - n);
    // The whole delay n times the four interpolation weights; the first point is one sample
    // earlier, hence the division by zi.
    const cd R = std::polar(1.0, -2.0 * pi * frequencyHz * n / sampleRate) * (l.w[0] / zi + l.w[1] + l.w[2] * zi + l.w[3] * zi * zi);
    if (mode == 1)
        return 1.0 + loopGain * R;
    cd T = 1.0;
    if (mode >= 2)
    {
        const double c = dcCoefficient;
        const double G = toneCoefficient;
        const cd hp3 = (1.0 - zi) / ((1.0 + c) + (c - 1.0) * zi);
        const cd den = (G + 1.0) + (G - 1.0) * zi;
        const cd low = G * (1.0 + zi) / den;
        const cd high = (1.0 - zi) / den;
        const cd X = mode == 2 ? low : (mode == 4 ? high : 2.0 * low * high);
        T = hp3 * X;
    }
    const cd A = dispersive ? (zi - allpassCoefficient) / (1.0 - allpassCoefficient * zi) : cd(1.0);
    const double s = mode <= 1 ? 1.0 : 1.15;
    // T shapes both the direct path and the loop, so it appears above and below the line.
    return compensation * s * T / (1.0 - loopGain * T * R * A);
}
} // namespace tembra
