/*
 * Sums the stereo input to mono and runs it through a recirculating delay loop, then writes one
 * result to both channels. Each sample reads the tap ring, passes the value through two allpasses
 * with slowly modulated delays, and feeds a weighted, low-passed mix back into the tap ring
 * together with the input. The second allpass also feeds the output tone filter and output delay.
 * prepare() allocates the rings, set() derives lengths and coefficients from the record, and
 * clear() restores the starting state. A silence gate stops the processing once input and tail
 * have faded.
 */
#include "engine/effects/VectorSpace186.h"

#include "engine/core/DspFlush.h"
#include "engine/core/TableBuilds.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double referenceRate = 44100.0;
constexpr float allpassGain = 0.625f;

VectorSpace186::Kernel buildKernel() noexcept
{
    VectorSpace186::Kernel table {};
    for (int r = 0; r < 128; ++r)
    {
        const double phi = r / 128.0;
        auto& row = table[static_cast<std::size_t>(r)];
        for (int j = 0; j < 32; ++j)
        {
            // Distance in samples from tap j to the read point: tap 15 is the sample at or just
            // before it in delay, and phi is the fractional part.
            const double x = (j - 15) - phi;
            const double a = 0.9 * x;
            // Windowed sinc with its cutoff at 0.9 of Nyquist. The branch supplies the limit at a
            // = 0, where the quotient would be 0 / 0.
            const double h = std::fabs(a) < 1.0e-12 ? 0.9 : 0.9 * std::sin(pi * a) / (pi * a);
            // The Blackman window reaches only 8 samples each way, so at most 16 of the 32 taps in
            // a row are non-zero.
            const double window = std::fabs(x) < 8.0 ? 0.42 + 0.5 * std::cos(pi * x / 8.0) + 0.08 * std::cos(twoPi * x / 8.0) : 0.0;
            row[static_cast<std::size_t>(j)] = static_cast<float>(h) * static_cast<float>(window);
        }
        // Scaling each row to a sum of 1 gives every fractional position the same gain for a
        // constant signal, so a moving delay does not modulate the level.
        double sum = 0.0;
        for (const float c : row)
            sum += c;
        for (float& c : row)
            c = static_cast<float>(c / sum);
    }
    return table;
}

// Limits a delay to 1/32 sample of movement per call, so a jump of 100 samples is spread over 3200
// calls rather than heard as a break.
double stepToward(double value, double target) noexcept
{
    constexpr double maxStep = 0.03125;
    return value + std::clamp(target - value, -maxStep, maxStep);
}
} // namespace

const VectorSpace186::Kernel& VectorSpace186::kernel() noexcept
{
    // Built once, on the first call. prepare() makes that call so the work doesn't fall into
    // process().
    static const Kernel table = [] {
        countTableBuild();
        return buildKernel();
    }();
    return table;
}

// ---- ring

float VectorSpace186::Ring::tap(std::int64_t k) const noexcept
{
    // Index 1 is the newest sample. Zero and negative indices, which interpolation can ask for
    // near the start, wrap to the far end of the loop: with length 100, -1 becomes 99.
    if (k <= 0)
        k += static_cast<std::int64_t>(std::round(length));
    // Positions not yet written since the ring was last cleared read as silence.
    if (k <= 0 || k > filled)
        return 0.0f;
    // The modulus is the allocated size, not the loop length, which may be shorter and may change
    // without moving any samples.
    const auto n = static_cast<std::int64_t>(buffer.size());
    std::int64_t i = (writeIndex - k) % n;
    if (i < 0)
        i += n;
    return buffer[static_cast<std::size_t>(i)];
}

float VectorSpace186::Ring::read(double delay, std::int32_t interpolation, double windowStart) const noexcept
{
    if (buffer.empty() || !(length > 0.0) || !std::isfinite(delay))
        return 0.0f;
    // Folds the delay into the range above windowStart up to and including windowStart + length.
    // With start 0 and length 100, 250 reads at 50, -3 at 97 and 0 at 100.
    const double m = std::fmod(delay - windowStart, length);
    const double position = windowStart + (m > 0.0 ? m : m + length);
    const double floored = std::floor(position);
    const auto e = static_cast<std::int64_t>(floored);
    const auto f = static_cast<float>(position - floored);
    switch (interpolation)
    {
        case linear:
        {
            const float y0 = tap(e);
            return y0 + f * (tap(e + 1) - y0);
        }
        case catmullRom:
        {
            // The cubic passes through its inner points: f = 0 returns y0 and f = 1 would return
            // y1, so adjoining segments meet.
            const float ym1 = tap(e - 1), y0 = tap(e), y1 = tap(e + 1), y2 = tap(e + 2);
            return y0 + (f / 2.0f) * ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + f * (3.0f * (y0 - y1) + y2 - ym1)));
        }
        case lagrange4:
        {
            const double x = f;
            // Weights for the points at -1, 0, 1 and 2. At x = 0.5 they are -0.0625, 0.5625,
            // 0.5625 and -0.0625, which sum to 1.
            const double w[4] = {-x * (x - 1.0) * (x - 2.0) / 6.0, (x + 1.0) * (x - 1.0) * (x - 2.0) / 2.0,
                                 -(x + 1.0) * x * (x - 2.0) / 2.0, (x + 1.0) * x * (x - 1.0) / 6.0};
            double y = 0.0;
            for (int j = 0; j < 4; ++j)
                y += w[j] * tap(e - 1 + j);
            return static_cast<float>(y);
        }
        case lagrange6:
        {
            const double x = f;
            double y = 0.0;
            for (int k = -2; k <= 3; ++k)
            {
                // Lagrange weight of point k: the product is 1 when x lies on k and 0 when x lies
                // on another of the six points.
                double w = 1.0;
                for (int m2 = -2; m2 <= 3; ++m2)
                    if (m2 != k)
                        w *= (x - m2) / static_cast<double>(k - m2);
                y += w * tap(e + k);
            }
            return static_cast<float>(y);
        }
        default:
        {
            // Takes the row at or below f without blending: 0.3 gives 38. The clamp matters
            // because rounding the fraction to float can yield 1.0, which would index row 128.
            const int row = std::clamp(static_cast<int>(f * 128.0f), 0, 127);
            const auto& coefficients = kernel()[static_cast<std::size_t>(row)];
            float y = 0.0f;
            for (int j = 0; j < 32; ++j)
            {
                const float c = coefficients[static_cast<std::size_t>(j)];
                if (c != 0.0f)
                    y += tap(e + j - 15) * c;
            }
            return y;
        }
    }
}

void VectorSpace186::Ring::write(float x) noexcept
{
    const auto n = static_cast<std::int32_t>(buffer.size());
    if (n == 0)
        return;
    // Stores first and then advances, so the value just written is tap(1) for the next read.
    buffer[static_cast<std::size_t>(writeIndex)] = sanitiseFxSample(x);
    writeIndex = writeIndex + 1 == n ? 0 : writeIndex + 1;
    filled = std::min(n - 1, filled + 1);
}

float VectorSpace186::allpass(Ring& ring, float input, double delay, std::int32_t interpolation, double windowStart) noexcept
{
    float d = 0.0f, w = 0.0f;
    if (delay >= 0.0 && delay < 1.0 && interpolation == linear && windowStart == 0.0)
    {
        // Shorter than one sample: the delay-free loop solved for linear interpolation.
        const float p = ring.filled < 1 ? 0.0f : ring.tap(1);
        const auto a = static_cast<float>(delay);
        // With a delay of 0.5, an input of 1 and p = 0, w is 1 / 1.3125 = 0.762, d is 0.381 and
        // the output 0.857.
        w = (input - allpassGain * a * p) / (1.0f + allpassGain * (1.0f - a));
        d = (1.0f - a) * w + a * p;
    }
    else
    {
        // The read comes before the write, so the newest sample it can see is the previous call's
        // w.
        d = ring.read(delay, interpolation, windowStart);
        w = input - allpassGain * d;
    }
    ring.write(w);
    return d + allpassGain * w;
}

// ---- lifecycle

void VectorSpace186::prepare(double rate)
{
    (void) kernel();
    sampleRate = std::clamp(std::isfinite(rate) ? rate : 48000.0, 8000.0, 384000.0);
    const double r = sampleRate;
    // Sized for the longest loop set() allows, plus eight spare slots, so changing a length later
    // never reallocates.
    const auto allpassSize = static_cast<std::size_t>(std::ceil(r * 16384.0 / referenceRate)) + 8u;
    for (Ring* ring : {&allpassRingA, &allpassRingB, &feedbackAllpassRings[0], &feedbackAllpassRings[1]})
    {
        ring->buffer.assign(allpassSize, 0.0f);
        ring->length = r * 16384.0 / referenceRate;
    }
    tapRing.buffer.assign(static_cast<std::size_t>(std::ceil(r * 8320.0 / referenceRate)) + 8u, 0.0f);
    tapRing.length = r * 8320.0 / referenceRate;
    outputDelayRing.buffer.assign(static_cast<std::size_t>(std::ceil(0.3 * r)) + 8u, 0.0f);
    outputDelayRing.length = 0.3 * r;
    feedbackDelayRing.buffer.assign(static_cast<std::size_t>(std::ceil(0.05 * r)) + 8u, 0.0f);
    feedbackDelayRing.length = 0.05 * r;
    // The record may be unchanged while the rate is not; without this, set() would return early
    // and keep lengths and coefficients of the old rate.
    derivedValid = false;
    set(parameters);
    clear();
}

void VectorSpace186::set(const Parameters& record) noexcept
{
    // The whole record is copied every time because process() reads most of it directly. Only the
    // six inputs compared below require derived values to be recalculated.
    parameters = record;
    const std::array<double, 6> inputs {record.tapRingLength, record.allpassRingLengthA, record.allpassRingLengthB,
                                        record.toneHz, record.silenceReleaseMs, record.feedbackLowpassHz};
    if (derivedValid && inputs == derivedFrom)
        return;
    derivedFrom = inputs;
    derivedValid = true;

    const double r = sampleRate;
    tapRing.length = r * std::clamp(record.tapRingLength, 8190.0, 8194.0) / referenceRate;
    const double lengthA = r * std::clamp(record.allpassRingLengthA, 128.0, 16384.0) / referenceRate;
    const double lengthB = r * std::clamp(record.allpassRingLengthB, 128.0, 16384.0) / referenceRate;
    // Each feedback allpass shares its length with the main one whose modulated delay it also
    // uses.
    allpassRingA.length = feedbackAllpassRings[0].length = lengthA;
    allpassRingB.length = feedbackAllpassRings[1].length = lengthB;
    // A coefficient of 0 lets the signal through unfiltered. At 48000 Hz a 1000 Hz tone setting
    // gives exp(-0.131) = 0.877.
    outputToneCoefficient = record.toneHz >= 0.49 * r ? 0.0 : std::exp(-twoPi * std::max(record.toneHz, 200.0) / r);
    // The envelope falls to about 37 % in the release time; the 0.01 ms floor prevents a division
    // by zero.
    silenceReleaseCoefficient = std::exp(-1.0 / (r * std::max(record.silenceReleaseMs, 0.01) * 0.001));
    feedbackLowpassCoefficient = record.feedbackLowpassHz <= 0.0
                                     ? 0.0
                                     : std::exp(-twoPi * std::clamp(record.feedbackLowpassHz, 20.0, 0.49 * r) / r);
}

void VectorSpace186::clear() noexcept
{
    for (Ring* ring : {&allpassRingA, &allpassRingB, &tapRing, &feedbackAllpassRings[0], &feedbackAllpassRings[1],
                       &outputDelayRing, &feedbackDelayRing})
        ring->clear();
    silenceEnvelope = 0.0;
    sampleCount = 0;
    outputToneState = feedbackLowpassState = 0.0f;
    active = false;
    // The starting delays are given in samples at 48000 Hz, so they double at 96000. process()
    // then moves them gradually to their targets.
    allpassDelay = {parameters.initialAllpassDelayA * sampleRate / 48000.0, parameters.initialAllpassDelayB * sampleRate / 48000.0};
    tapDelay = parameters.initialTapDelay * sampleRate / 48000.0;
}

std::size_t VectorSpace186::memoryBytes() const noexcept
{
    std::size_t floats = 0;
    for (const Ring* ring : {&allpassRingA, &allpassRingB, &tapRing, &feedbackAllpassRings[0], &feedbackAllpassRings[1],
                             &outputDelayRing, &feedbackDelayRing})
        floats += ring->buffer.capacity();
    return floats * sizeof(float);
}

// ---- per sample

void VectorSpace186::process(float& left, float& right) noexcept
{
    const Parameters& p = parameters;
    const double r = sampleRate;
    // Converts a length in samples at 44100 Hz to the current rate: 8192 becomes about 8916 at
    // 48000 Hz.
    const auto s = [r](double x) noexcept { return x * r / referenceRate; };
    const float a = (left + right) * 0.5f;

    // While idle, rings, filters and modulation time stand still. The tiny floor keeps exact
    // silence idle even when the threshold is 0.
    if (!active && std::max(p.silenceThreshold, 1.0e-20) > std::fabs(a))
    {
        left = right = 0.0f;
        return;
    }
    active = true;

    const double t = static_cast<double>(sampleCount) / referenceRate;
    ++sampleCount;
    const double z = std::clamp(p.sizeFraction, 0.0, 1.0);
    const double depth = r * p.modDepthMs * 0.001;

    const double phases[2] = {p.allpassPhaseA, p.allpassPhaseB};
    const double bases[2] = {2352.0, 3792.0};
    for (int i = 0; i < 2; ++i)
    {
        double phi = phases[i] + p.modRateHz * t;
        phi -= std::floor(phi);
        // A triangle that runs from +1 at phase 0 to -1 at 0.5 and back. The allpass delays use
        // tri + 1, so modulation only lengthens them, whereas the tap delay swings both ways.
        const double tri = 4.0 * std::fabs(phi - 0.5) - 1.0;
        allpassDelay[static_cast<std::size_t>(i)] =
            stepToward(allpassDelay[static_cast<std::size_t>(i)], s(bases[i] * z) + (tri + 1.0) * depth * p.allpassModScale);
    }
    {
        double phi = p.tapPhase + p.modRateHz * t;
        phi -= std::floor(phi);
        const double tri = 4.0 * std::fabs(phi - 0.5) - 1.0;
        tapDelay = stepToward(tapDelay, s(8192.0 * z) + depth * tri);
    }

    const double tapWindow = s(p.tapWindowStart);
    const float v = tapRing.read(tapDelay, p.tapInterpolation, tapWindow);
    const double allpassWindow = s(p.allpassWindowStart);
    const float b1 = allpass(allpassRingB, v, std::max(p.allpassDelayFloor, allpassDelay[1]), p.allpassInterpolation, allpassWindow);
    const float b2 = allpass(allpassRingA, b1, std::max(p.allpassDelayFloor, allpassDelay[0]), p.allpassInterpolation, allpassWindow);

    const double weightSum = std::fabs(p.feedbackSelectedGain) + std::fabs(p.feedbackTapGain) + std::fabs(p.feedbackFirstAllpassGain)
                             + std::fabs(p.feedbackSecondAllpassGain);
    // Caps the summed absolute weights at 0.95: weights adding up to 1.5 are scaled by 0.633.
    const double norm = weightSum > 0.95 ? 0.95 / weightSum : 1.0;

    float b3 = b2;
    if (p.secondTapOffset > 0.0)
    {
        float u = tapRing.read(tapDelay - s(p.secondTapOffset), p.tapInterpolation, tapWindow);
        // With the order flag off, ring 1 runs before ring 0, matching the B-then-A order of the
        // main path; the flag swaps them.
        const int o = p.feedbackAllpassOrder ? 1 : 0;
        u = allpass(feedbackAllpassRings[static_cast<std::size_t>(1 - o)], u, allpassDelay[static_cast<std::size_t>(1 - o)], p.allpassInterpolation, 0.0);
        b3 = allpass(feedbackAllpassRings[static_cast<std::size_t>(o)], u, allpassDelay[static_cast<std::size_t>(o)], p.allpassInterpolation, 0.0);
    }

    const auto mix = static_cast<float>(p.feedbackSelectedGain * (p.feedbackFromTap ? v : b3) + p.feedbackTapGain * v
                                        + p.feedbackFirstAllpassGain * b1 + p.feedbackSecondAllpassGain * b2);
    // The limit of 2300 samples at 48000 Hz is 47.9 ms, which fits the 50 ms ring.
    const double feedbackDelay = std::clamp(p.feedbackDelaySamples, 0.0, 2300.0) * r / 48000.0;
    // The ring is read before mix is written, so its shortest delay is one sample; a delay of
    // practically zero bypasses it and uses mix directly.
    const float n = feedbackDelay < 1.0e-6 ? mix : feedbackDelayRing.read(std::max(feedbackDelay, 1.0), linear, 0.0);
    feedbackDelayRing.write(mix);

    const auto cf = static_cast<float>(feedbackLowpassCoefficient);
    feedbackLowpassState = flush(cf * feedbackLowpassState + (1.0f - cf) * n);
    // Written after both tap reads of this sample, so the loop always contains at least one sample
    // of delay.
    tapRing.write(a + static_cast<float>(norm) * feedbackLowpassState);

    const auto ct = static_cast<float>(outputToneCoefficient);
    outputToneState = flush(ct * outputToneState + (1.0f - ct) * b2);
    const float x = outputDelayRing.read(std::max(p.outputDelayMs * 0.001 * r, 1.0), p.outputInterpolation, 0.0);
    outputDelayRing.write(outputToneState);

    left = right = static_cast<float>(p.outputGain * x);
    // The peak of output and input holds the envelope up, then it decays, so the gate stays open
    // through gaps and the tail.
    silenceEnvelope = std::max({static_cast<double>(std::fabs(x)), static_cast<double>(std::fabs(a)), silenceEnvelope * silenceReleaseCoefficient});
    // With a threshold of 0 the effect never returns to idle by itself; clear() still resets it.
    if (p.silenceThreshold > 0.0 && silenceEnvelope < p.silenceThreshold)
    {
        active = false;
        left = right = 0.0f;
    }
}
} // namespace tembra
