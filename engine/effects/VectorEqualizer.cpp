// Vector equalizer: band types and the resonance-to-Q laws.
#include "engine/effects/VectorEqualizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{
int nearest(float x) noexcept
{
    // Only NaN fails x == x, and it becomes choice 0. The clamp comes before the cast because
    // converting a float beyond the int range is undefined.
    return x == x ? static_cast<int>(std::round(std::clamp(x, -1.0e6f, 1.0e6f))) : 0;
}
} // namespace

void VectorEqualizer::prepare(double rate) noexcept
{
    sampleRate = rate;
    // Makes the next set() redesign even for unchanged controls, since the bands were designed for
    // the old rate.
    designed = false;
    reset();
}

void VectorEqualizer::reset() noexcept
{
    lowBand.z1 = lowBand.z2 = {};
    highBand.z1 = highBand.z2 = {};
}

float VectorEqualizer::qFor(float resonancePercent, bool shelf) noexcept
{
    const double r = resonancePercent == resonancePercent ? std::clamp(resonancePercent * 0.01, 0.0, 1.0) : 0.0;
    // At 50 % r is 0.5, which gives 0.4 + 1.7416 * 0.125 = 0.618 for a shelf and 0.1 + 18.9 *
    // 0.0625 = 1.28 otherwise.
    return static_cast<float>(shelf ? 0.4 + 1.741592653589793 * r * r * r : 0.1 + 18.9 * r * r * r * r);
}

void VectorEqualizer::set(const std::array<float, 32>& c) noexcept
{
    // Compares the bytes of the first eight controls, the ones read below, so a repeated NaN also
    // counts as unchanged.
    if (designed && std::memcmp(stored.data(), c.data(), sizeof(stored)) == 0)
        return;
    std::memcpy(stored.data(), c.data(), sizeof(stored));
    designed = true;

    const int lowChoice = nearest(c[6]);
    lowBand.set(sampleRate, std::clamp(lowChoice, 0, 2), c[0], c[1], qFor(c[2], lowChoice < 1));
    const int highChoice = nearest(c[7]);
    const int highType = highChoice < 1 ? ParametricSection::highShelf : (highChoice == 1 ? ParametricSection::peak : ParametricSection::lowPass);
    highBand.set(sampleRate, highType, c[3], c[4], qFor(c[5], highChoice < 1));
}

void VectorEqualizer::process(float& left, float& right) noexcept
{
    left = highBand.process(lowBand.process(left, 0), 0);
    right = highBand.process(lowBand.process(right, 1), 1);
}
} // namespace tembra
