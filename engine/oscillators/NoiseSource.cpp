// Noise generators, textures and the noise-sample player.
#include "engine/oscillators/NoiseSource.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tembra
{
namespace
{
// Makes white, pink and brown noise, derives textures from a white input, and plays a recorded
// noise sample. NoiseState::next draws from a seed the caller owns and advances, whereas
// NoiseTextures::process is handed its white value and VectorNoiseSampleClock keeps its own
// generator for the random start. All three carry state from one sample to the next, so each
// stream needs its own object, and the textures need prepare before process.
constexpr double noiseTwoPi = 6.283185307179586;

float clampUnit(float v) noexcept
{
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

float NoiseState::next(int type, std::uint32_t& seed, float brownPole, float brownGain) noexcept
{
    const float white = nextWhiteNoise(seed);
    if (type == 1)
    {
        // Fills the rows on the first pink sample, so the sum starts at its usual spread instead
        // of building up. This uses extra draws from the seed once.
        if (!pinkReady)
        {
            float sum = 0.0f;
            for (auto& row : pinkRows)
            {
                row = nextWhiteNoise(seed);
                sum += row;
            }
            pinkSum += sum;
            pinkReady = true;
        }
        ++pinkCounter;
        // Trailing zeros pick the row: odd counts renew row 0, counts 2 and 6 row 1, count 4 row
        // 2, so each further row changes half as often. The set bit caps the row at 15.
        const int row = std::countr_zero(static_cast<std::uint32_t>(pinkCounter) | 0x8000u);
        // Swaps the old row value for the new one in the running sum, which must always match the
        // rows.
        pinkSum += white - pinkRows[static_cast<std::size_t>(row)];
        pinkRows[static_cast<std::size_t>(row)] = white;
        return clampUnit((white + pinkSum) * 0.23f);
    }
    if (type == 2)
    {
        brownState = brownPole * brownState + brownGain * white;
        // Without this reset, one bad value would stay in the recursion for good.
        if (!std::isfinite(brownState))
            brownState = 0.0f;
        return clampUnit(brownState);
    }
    return white;
}

void brownNoiseCoefficients(double rate, float& pole, float& gain) noexcept
{
    const double r = rate >= 1.0 ? rate : 1.0;
    const double c = std::exp(-noiseTwoPi * 20.0 / r);
    pole = static_cast<float>(c);
    // This gain gives the low-passed noise the same mean square as its white input. At 48 kHz the
    // pole is about 0.9974 and the gain about 0.0723.
    gain = static_cast<float>(std::sqrt(std::max(1.0 - c * c, 0.0)));
}

void NoiseTextures::prepare(double rate) noexcept
{
    sampleRate = std::isfinite(rate) ? std::max(rate, 8000.0) : 8000.0;
    darkPole = static_cast<float>(std::exp(-noiseTwoPi * 650.0 / sampleRate));
    airPole = static_cast<float>(std::exp(-noiseTwoPi * 3500.0 / sampleRate));
    swellPole = static_cast<float>(std::exp(-noiseTwoPi * 3.0 / sampleRate));
    clickDecay = static_cast<float>(std::exp(-1.0 / (sampleRate * 0.002)));
    // Truncated to whole samples: 20 at 48 kHz, 18 at 44.1 kHz.
    holdLength = std::max(1, static_cast<int>(sampleRate / 2400.0));
    clear();
}

void NoiseTextures::clear() noexcept
{
    oceanPhase = 0.0;
    darkState = airState = swellState = 0.0f;
    previous = previousDifference = 0.0f;
    clickState = 0.0f;
    holdCounter = 0;
    heldValue = 0.0f;
}

// Every state advances whatever the type, so a change of type carries on from running filters and
// counters.
float NoiseTextures::process(int type, float x) noexcept
{
    // Three one-pole low-passes.
    darkState = darkPole * darkState + (1.0f - darkPole) * x;
    airState = airPole * airState + (1.0f - airPole) * x;
    swellState = swellPole * swellState + (1.0f - swellPole) * x;

    // Ocean swell phase, 0.17 Hz.
    oceanPhase += 0.17 / sampleRate;
    if (oceanPhase >= 1.0)
        oceanPhase -= 1.0;

    // Differences.
    const float previousInput = previous;
    // Equals x - 2 x previous + the one before, so it must be taken before both memories are
    // overwritten. Inputs 0, 1, 0 give -2.
    const float d2 = x - previous - previousDifference;
    previousDifference = x - previous;
    previous = x;

    // Clicks: about K per second at any rate.
    const float k = type == 8 ? 12.0f : (type == 7 ? 80.0f : 420.0f);
    // For x spread evenly over -1..1, the chance of passing the threshold is k / sampleRate, hence
    // k hits per second. At k = 80 and 48 kHz the threshold is about 0.9983.
    if (std::fabs(x) > 1.0f - static_cast<float>(k / sampleRate))
        clickState = x;
    else
        clickState *= clickDecay;

    // Sample-and-hold on 15 levels.
    if (++holdCounter >= holdLength)
    {
        holdCounter = 0;
        // An x of 0.5 becomes 3.5, rounds to 4 and is held as 0.571.
        heldValue = std::round(x * 7.0f) / 7.0f;
    }

    // Texture.
    const float hp = x - airState;
    const float low = 3.0f * darkState;
    const float click = clickState;
    float y;
    switch (type)
    {
    case 3: y = (x - previousInput) * 0.5f; break;
    case 4: y = d2 * 0.25f; break;
    case 5: y = hp * 0.85f; break;
    case 6: y = low; break;
    case 7: y = hp * click * 2.0f; break;
    case 8: y = x * click * 1.4f; break;
    case 9: y = 0.8f * x * click + 0.12f * hp; break;
    case 10: y = low * (std::min(15.0f * std::fabs(swellState), 0.65f) + 0.35f); break;
    // The slow swell moves the gain between 0.35 and 1, so the sound never fades out fully.
    case 11:
        y = 2.5f * darkState * (0.4f * static_cast<float>(std::sin(noiseTwoPi * oceanPhase)) + 0.55f);
        break;
    case 12: y = heldValue * 0.65f; break;
    case 13: y = 2.0f * (airState - darkState) + 0.2f * x * click; break;
    case 14: y = hp * (std::min(12.0f * std::fabs(swellState), 0.5f) + 0.4f); break;
    default: y = x; break;
    }
    // Clamp (a non-finite value becomes silence).
    return std::isfinite(y) ? clampUnit(y) : 0.0f;
}

float VectorNoiseSampleClock::process(const SamplePlaybackData& sample, double rate, double sampleRate, float start,
                                      float startRandom, bool oneShot) noexcept
{
    const auto n = static_cast<std::int64_t>(sample.left.size());
    if (n < 2 || !(sampleRate > 0.0) || finished)
    {
        side = 0.0f;
        return 0.0f;
    }
    auto clamp01 = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    const double length = static_cast<double>(n);
    // A negative position means not started yet; the start point is drawn once, on the first call.
    if (position < 0.0)
    {
        std::uint32_t x = rngState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rngState = x;
        const double r = static_cast<double>(x >> 8) / 16777216.0;
        const double s = clamp01(start) + (fixedStart >= 0.0 ? fixedStart : r) * clamp01(startRandom);
        // Wraps past the end: start 0.9 plus 0.4 x 0.5 makes 1.1, which begins at 0.1 of the
        // length.
        position = (s - std::floor(s)) * length;
        if (!(position >= 0.0 && position < length))
            position = 0.0;
    }

    auto read = [this](const std::vector<float>& data) -> float {
        const auto size = static_cast<std::int64_t>(data.size());
        const auto i = static_cast<std::int64_t>(position);
        // The length comes from the left channel, so a shorter or empty right channel reads as
        // silence here.
        if (i >= size || size == 0)
            return 0.0f;
        // The last sample blends with itself, not with the start of the loop.
        const std::int64_t j = std::min(i + 1, size - 1);
        const float t = static_cast<float>(position - static_cast<double>(i));
        const float a = data[static_cast<std::size_t>(i)];
        return a + t * (data[static_cast<std::size_t>(j)] - a);
    };
    const float left = read(sample.left);
    const float right = read(sample.right);

    const double ratio = std::isfinite(rate) ? std::max(rate, 0.0) : 1.0;
    // Corrects for differing rates: a 44.1 kHz sample at 48 kHz and rate 1 advances 0.91875 per
    // call.
    position += ratio * sample.sampleRate / sampleRate;
    if (!std::isfinite(position))
        position = 0.0;
    if (position >= length)
    {
        if (oneShot)
            finished = true;
        else
            position = std::fmod(position, length);
    }
    // Left is the returned value plus side, and right is the returned value minus side.
    side = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}
} // namespace tembra
