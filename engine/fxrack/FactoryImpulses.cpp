// Factory impulse responses: the description table and the synthesis.
#include "engine/fxrack/FactoryImpulses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra::factoryIr
{
// Builds each listed response from a handful of numbers in its row. makeImpulse lays out a silent
// pre-delay, fills the body with enveloped and filtered noise, adds single-sample reflections
// where reflectionPositions puts them, and finally scales both channels by one factor. The noise
// generators are local and seeded from the row, so calls share no state. Editing a row, a constant
// or the order of the draws changes what an existing ID sounds like.
const std::array<Response, 10> responses = {{
    {"factory:ir:v1:close-booth", "Close Booth", 0.29f, 2.0f, 0.22f, 0.29f, 0x8813u, 0},
    {"factory:ir:v1:small-studio", "Small Studio", 0.56f, 5.0f, 0.46f, 0.45f, 0xC739u, 0},
    {"factory:ir:v1:live-room", "Live Room", 0.89f, 9.0f, 0.73f, 0.69f, 0xA593u, 0},
    {"factory:ir:v1:stone-chamber", "Stone Chamber", 1.43f, 12.0f, 0.45f, 0.78f, 0xF3D1u, 0},
    {"factory:ir:v1:scoring-stage", "Scoring Stage", 1.93f, 18.0f, 0.66f, 0.82f, 0x307Du, 0},
    {"factory:ir:v1:bright-plate", "Bright Plate", 1.62f, 3.0f, 0.84f, 0.70f, 0xD279u, 1},
    {"factory:ir:v1:dark-plate", "Dark Plate", 2.43f, 4.0f, 0.31f, 0.83f, 0xF635u, 1},
    {"factory:ir:v1:spring-tank", "Spring Tank", 1.27f, 14.0f, 0.41f, 0.56f, 0xD73Fu, 2},
    {"factory:ir:v1:concert-hall", "Concert Hall", 3.21f, 27.0f, 0.51f, 0.90f, 0xC07Du, 0},
    {"factory:ir:v1:reverse-bloom", "Reverse Bloom", 1.21f, 2.0f, 0.60f, 0.87f, 0x11695u, 3},
}};

namespace
{
constexpr double tapDelaysMs[6] = {2.3, 4.9, 8.6, 14.4, 23.8, 33.1};

// 32-bit linear congruential generator; a draw lies in [-1, 1).
struct Lcg
{
    std::uint32_t x;
    float draw() noexcept
    {
        // The multiplication is meant to wrap modulo 2^32, which unsigned arithmetic guarantees; a
        // signed state would overflow.
        x = x * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly: 0 gives -1 and 16777215 gives just
        // under 1.
        return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

int preDelaySamples(const Response& r) noexcept
{
    return static_cast<int>(std::lround(static_cast<double>(r.preDelayMs) * 48.0));
}

int bodySamples(const Response& r) noexcept
{
    return static_cast<int>(std::lround(static_cast<double>(r.lengthSeconds) * sampleRate));
}
} // namespace

const Response* find(std::string_view id) noexcept
{
    for (const auto& r : responses)
        if (id == r.id)
            return &r;
    return nullptr;
}

std::vector<int> reflectionPositions(const Response& response, int channel)
{
    std::vector<int> positions;
    if (response.kind == 3)
        return positions;
    // A longer pre-delay also stretches the reflection pattern. For Close Booth (2 ms, width 0.29)
    // s is 0.766, so the first left tap lies 85 samples after the 96 of pre-delay, at 181; the
    // right spread of 1.0551 moves its partner to 185.
    const double s = 0.7 + 0.033 * static_cast<double>(response.preDelayMs);
    const double spread = channel == 0 ? 1.0 : 1.0 + 0.19 * static_cast<double>(response.width);
    const int d = preDelaySamples(response);
    for (double delay : tapDelaysMs)
        positions.push_back(d + static_cast<int>(std::lround(delay * s * spread * 48.0)));
    return positions;
}

ImpulseBuffer makeImpulse(const Response& response)
{
    const int d = preDelaySamples(response);
    const int n = bodySamples(response);
    ImpulseBuffer out(2, d + n);
    float* left = out.channel(0);
    float* right = out.channel(1);

    Lcg common {response.seed}, leftNoise {response.seed ^ 0x937AC97Bu}, rightNoise {response.seed ^ 0x715CC237u};
    const int kind = response.kind;
    const double attack = kind == 0 ? 0.05 : 0.012;
    const double fadeSlope = kind == 3 ? 80.0 : 20.0;
    const double twoPi = 2.0 * std::numbers::pi;
    double oL = 0.0, wL = 0.0, oR = 0.0, wR = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        const double u = static_cast<double>(i) / sampleRate;
        // The reverse kind swells with v squared; the others fall by about 60 dB over the body,
        // after a linear attack that starts from zero.
        const double e = kind == 3 ? v * v : std::exp(-6.9 * v) * std::min(u / attack, 1.0);
        const double chirp = std::sin(twoPi * (1340.0 * u - 410.0 * std::sqrt(u)));
        const double tonal = std::exp(-4.0 * v);

        const float c = common.draw();
        // Width 0 leaves the shared draw in both channels, width 1 leaves only the channel's own
        // noise.
        double nL = std::lerp(c, leftNoise.draw(), response.width);
        if (kind == 2)
            nL = 0.45 * nL + tonal * (0.55 * chirp + std::sin(twoPi * (820.0 * u + 310.0 * std::sqrt(u)))) * 0.55;
        // Forces the body to zero at its last sample: the fade covers the final 5 %, or 1.25 % for
        // the reverse kind, whose level peaks there.
        const double f = std::min(fadeSlope * (1.0 - v), 1.0) * e;
        const double g = static_cast<double>(response.tone) * (1.0 - 0.63 * v);
        oL += g * (nL - oL);
        // A slow follower, near 115 Hz at 48 kHz, that is subtracted from the output to remove DC
        // and rumble.
        wL += 0.015 * (oL - wL);
        left[d + i] = static_cast<float>(f * (oL - wL));

        double nR = std::lerp(c, rightNoise.draw(), response.width);
        if (kind == 2)
            nR = 0.45 * nR + tonal * (0.55 * chirp + std::sin(twoPi * (864.0 * u + 310.0 * std::sqrt(u)))) * 0.55;
        oR += g * (nR - oR);
        wR += 0.015 * (oR - wR);
        right[d + i] = static_cast<float>(f * (oR - wR));
    }

    auto energy = [&](const float* x) {
        double sum = 0.0;
        for (int i = 0; i < d + n; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        return sum;
    };
    const double tapGain = kind == 0 ? 1.8 : 0.65;
    auto addTaps = [&](float* x, int channel) {
        const auto positions = reflectionPositions(response, channel);
        double gain = tapGain;
        for (int pos : positions)
        {
            if (pos >= 0 && pos < d + n)
                x[pos] = static_cast<float>(x[pos] + gain);
            // Signs alternate and levels shrink: 1.8, -1.278, 0.907 and so on for a room. The step
            // is taken even for a position outside the buffer, so later taps keep their level.
            gain *= -0.71;
        }
    };
    addTaps(left, 0);
    const double energyLeft = energy(left);
    addTaps(right, 1);
    const double energyRight = energy(right);

    // Measured after the taps are in, so they count. One factor for both channels preserves their
    // balance, and a silent result skips the division.
    const double peakEnergy = std::max(energyLeft, energyRight);
    if (peakEnergy > 0.0)
    {
        const double norm = 0.72 / std::sqrt(peakEnergy);
        for (auto& channel : out.channels)
            for (float& x : channel)
                x = static_cast<float>(x * norm);
    }
    return out;
}
} // namespace tembra::factoryIr
