// Vector stereo spread: taps, rotation and the side injection.
#include "engine/effects/VectorStereoSpread.h"

#include "engine/core/ExactLerp.h"
#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Writes the mono sum into a ring, reads it back at four fractional delays and mixes two tap
// differences, weighted by the sine and cosine of a slowly advancing angle. The result goes to the
// channels with opposite signs, so their sum is unchanged. prepare() must come before set(),
// because delays and rotation speed are derived from the sample rate.
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
} // namespace

void VectorStereoSpread::prepare(double newSampleRate)
{
    sampleRate = std::max(isFiniteValue(newSampleRate) ? newSampleRate : 48000.0, 1000.0);
    history.assign(static_cast<std::size_t>(std::ceil(0.21 * sampleRate)) + 8u, 0.0f);
    setBase(15.0);
    amount = 0.5f;
    increment = 2.858063868666415 / sampleRate;
    startPhase = 0.0;
    reset();
}

void VectorStereoSpread::reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    writePosition = 0;
    rotation = 0.0;
    signalSeen = false;
}

void VectorStereoSpread::setBase(double baseMs) noexcept
{
    double factor = 1.0;
    for (auto& tap : taps)
    {
        // The extra sample keeps both interpolation points at or behind the newest write. From
        // set(), the longest tap is 115 ms x 1.18^3, about 189 ms, within the 210 ms ring.
        tap = 1.0 + 0.001 * sampleRate * baseMs * factor;
        factor *= 1.18;
    }
}

void VectorStereoSpread::set(float size, float amountPercent, float motion, float start) noexcept
{
    setBase(size < 0.0f || !(size == size) ? 15.0 : std::min(static_cast<double>(size), 100.0) + 15.0);
    amount = (amountPercent == amountPercent ? std::clamp(amountPercent, 0.0f, 100.0f) : 0.0f) * 0.005f;
    const double m = motion < 0.01f || !(motion == motion) ? 0.01 : std::min(static_cast<double>(motion), 4.0);
    increment = twoPi * m / sampleRate;
    startPhase = (start == start ? std::clamp(static_cast<double>(start), 0.0, 360.0) : 0.0) * pi / 180.0;
}

void VectorStereoSpread::process(float& left, float& right) noexcept
{
    if (history.empty())
        return;
    signalSeen = signalSeen || left != 0.0f || right != 0.0f;
    const auto length = static_cast<std::uint64_t>(history.size());
    history[static_cast<std::size_t>(writePosition)] = 0.5f * (left + right);
    float t[4];
    for (std::size_t k = 0; k < 4; ++k)
    {
        double p = static_cast<double>(writePosition) - taps[k];
        if (p < 0.0)
            p += static_cast<double>(length);
        auto i = static_cast<std::uint64_t>(p);
        // A tiny negative p can round up to exactly length; the fraction then becomes 1 and the
        // lerp yields history[0].
        if (i >= length)
            i = length - 1;
        const std::uint64_t j = i + 1 == length ? 0 : i + 1;
        t[k] = exactLerp(history[static_cast<std::size_t>(i)], history[static_cast<std::size_t>(j)], static_cast<float>(p - static_cast<double>(i)));
    }
    const double angle = rotation + startPhase;
    // Equal taps cancel, so a constant input adds no side signal.
    const float s = amount * static_cast<float>((t[0] - t[2]) * std::sin(angle) - (t[1] - t[3]) * std::cos(angle));
    left += s;
    right -= s;
    writePosition = writePosition + 1 == length ? 0 : writePosition + 1;
    // Only the angle waits for signal; the taps run regardless.
    if (!holdUntilSignal || signalSeen)
    {
        rotation += increment;
        if (rotation >= twoPi)
            rotation -= twoPi;
    }
}
} // namespace tembra
