// Vector echo: line memory, settings and the three routings.
#include "engine/effects/VectorEcho.h"

#include "engine/core/DspFlush.h"
#include "engine/core/ExactLerp.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Produces a stereo echo from two circular lines that share one write position. prepare() must
// come first, because set() bounds the delays by the line length it fixes. For each sample,
// process() reads both lines at their fractional delays, band-passes what the routing needs, and
// stores input plus feedback before stepping the position. The fill count makes read() return
// silence for slots not yet written, so reset() can leave the sample memory as it is.
constexpr double pi = 3.141592653589793;

double finiteOr(double x, double fallback) noexcept
{
    return isFiniteValue(x) ? x : fallback;
}

// Rounding to the nearest integer, halves away from zero.
double nearest(double x) noexcept
{
    return std::round(x);
}
} // namespace

void VectorEcho::prepare(double newSampleRate, float* externalLeft, float* externalRight, int externalLength)
{
    const double rate = isFiniteValue(newSampleRate) ? newSampleRate : 48000.0;
    sampleRate = std::clamp(rate, 8000.0, 384000.0);
    // The longest free time, 4000 ms with an offset factor of 4, is 16 s; the extra 8 samples
    // leave room for interpolation. At 48000 Hz the line has 768008 samples.
    length = static_cast<std::int32_t>(std::ceil(16.0 * sampleRate)) + 8;
    const bool shared = externalLeft != nullptr && externalRight != nullptr && externalLength >= 0;
    externalCount = shared ? std::min(length, externalLength) : 0;
    external = shared ? std::array<float*, 2> {externalLeft, externalRight} : std::array<float*, 2> {nullptr, nullptr};
    const auto ownLength = static_cast<std::size_t>(length - externalCount);
    for (auto& line : own)
    {
        // Swapping in a new vector releases the old block, whereas assign() would keep the larger
        // capacity after a drop in length.
        std::vector<float> fresh(ownLength, 0.0f);
        line.swap(fresh);
    }
    reset();
}

void VectorEcho::reset() noexcept
{
    writePosition = 0;
    fill = 0;
    s1 = {};
    s2 = {};
}

// One index range, 0 to length - 1, spans two blocks: indices below externalCount are borrowed
// memory, the rest are shifted down into own. The caller wraps the index; nothing is checked here.
float& VectorEcho::sample(int channel, int index) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    if (index < externalCount)
        return external[c][index];
    return own[c][static_cast<std::size_t>(index - externalCount)];
}

float VectorEcho::sample(int channel, int index) const noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    if (index < externalCount)
        return external[c][index];
    return own[c][static_cast<std::size_t>(index - externalCount)];
}

void VectorEcho::set(const std::array<float, 32>& c, int requestedMode, double bpm) noexcept
{
    const int mode = std::clamp(requestedMode, 0, 5);
    route = static_cast<Routing>(mode / 2);
    const bool clock = (mode & 1) != 0;

    // Band-pass designed at the 44.1 kHz reference whatever the rate.
    const double f = std::clamp(finiteOr(c[3], 1000.0), 10.0, 22000.0);
    const double bandwidth = std::clamp(finiteOr(c[4], 6.75), 0.75, 6.75);
    const double w = f < 10.0 ? 0.0014247581961847285 : 2.0 * pi * std::min(f, 19845.0) / 44100.0;
    const double alpha = std::sinh(0.600727556485286 * bandwidth) * std::sin(w);
    b0 = alpha / (1.0 + alpha);
    a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);

    const double m = static_cast<double>(length - 3);
    const double offsetLeft = std::clamp(finiteOr(c[5], 1.0), 0.125, 4.0);
    const double offsetRight = std::clamp(finiteOr(c[6], 1.0), 0.125, 4.0);
    double left, right;
    if (clock)
    {
        const double tempo = finiteOr(bpm, 120.0);
        const double beat = tempo < 20.0 ? 3000.0 : 60000.0 / std::min(tempo, 400.0);
        const auto beats = [](float v) {
            // Rounding happens on the log2 scale: 3 beats (1.58) become 4, and 1.3 beats (0.38)
            // become 1.
            return std::exp2(nearest(std::log2(std::clamp(finiteOr(v, 1.0), 1.0 / 128.0, 8.0))));
        };
        left = beat * beats(c[0]) * sampleRate / 1000.0 * offsetLeft;
        right = beat * beats(c[1]) * sampleRate / 1000.0 * offsetRight;
    }
    else
    {
        left = sampleRate / 1000.0 * std::clamp(finiteOr(c[0], 250.0), 1.0, 4000.0) * offsetLeft;
        right = sampleRate / 1000.0 * std::clamp(finiteOr(c[1], 250.0), 1.0, 4000.0) * offsetRight;
    }
    // Clock times can exceed the line: 8 beats at 60 BPM with offset 4 ask for 32 s. The upper
    // bound stays below the largest fill, so a full line can serve the longest delay.
    delay[0] = std::clamp(left, 1.0, m);
    delay[1] = std::clamp(right, 1.0, m);

    feedback = isFiniteValue(c[2]) ? std::clamp(c[2] * 0.01f, 0.0f, 1.0f) : 0.0f;
}

float VectorEcho::read(int channel) const noexcept
{
    const double d = delay[static_cast<std::size_t>(channel & 1)];
    if (length <= 0 || d > static_cast<double>(fill))
        return 0.0f;
    double p = static_cast<double>(writePosition) - d;
    if (p < 0.0)
        p += length;
    // Adding length to a tiny negative p can round up to length itself, one past the last slot.
    const int i = std::min(static_cast<int>(p), length - 1);
    const float t = static_cast<float>(p - i);
    const float x0 = sample(channel & 1, i);
    // A whole-sample delay needs no neighbour. At a delay of 1 that neighbour would be the slot
    // about to be overwritten.
    if (t == 0.0f)
        return x0;
    const int j = i + 1 == length ? 0 : i + 1;
    return exactLerp(x0, sample(channel & 1, j), t);
}

float VectorEcho::bandpass(int channel, float input) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    const double x = input;
    const double y = b0 * x + s1[c];
    // Transposed second-order form with two states; the x coefficient is absent here because b1 is
    // zero, and b2 is -b0.
    const double n1 = s2[c] - a1 * y;
    const double n2 = -b0 * x - a2 * y;
    if (!isFiniteValue(n1) || !isFiniteValue(n2))
    {
        s1[c] = s2[c] = 0.0;
        return 0.0f;
    }
    s1[c] = std::fabs(n1) < 1.0e-25 ? 0.0 : n1;
    s2[c] = std::fabs(n2) < 1.0e-25 ? 0.0 : n2;
    return flush(static_cast<float>(y));
}

void VectorEcho::process(float& left, float& right) noexcept
{
    if (length <= 0)
        return;
    const float rawLeft = read(0);
    const float a = route == Routing::serial ? rawLeft : bandpass(0, rawLeft);
    const float h = bandpass(1, read(1));
    float& lineLeft = sample(0, writePosition);
    float& lineRight = sample(1, writePosition);
    switch (route)
    {
        case Routing::stereo:
            lineLeft = flush(left + feedback * a);
            lineRight = flush(right + feedback * h);
            left = a;
            right = h;
            break;
        // The mono input enters the left line, whose output feeds the right one, so repeats
        // alternate sides and a feedback round takes both delays.
        case Routing::bounce:
            lineLeft = flush(0.5f * (left + right) + feedback * h);
            lineRight = a;
            left = a;
            right = h;
            break;
        // The left line is a plain pre-delay; feedback circulates in the right line alone, and its
        // output goes to both sides.
        case Routing::serial:
            lineLeft = 0.5f * (left + right);
            lineRight = flush(a + feedback * h);
            left = h;
            right = h;
            break;
    }
    writePosition = writePosition + 1 == length ? 0 : writePosition + 1;
    fill = std::min(length - 1, fill + 1);
}
} // namespace tembra
