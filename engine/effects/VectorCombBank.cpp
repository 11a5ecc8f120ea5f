// Vector comb bank: line sizing, tuning and the loop.
#include "engine/effects/VectorCombBank.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Line length = floor(a x period + b) for each of the eight lines.
constexpr double lineFactors[VectorCombBank::lineCount][2] = {
    {0.8098712446351929, 1.383261802575151}, {0.8620129870129871, 1.3636363636363622},
    {0.9266342756183745, 1.4540636042402877}, {0.983974358974359, 1.4487179487179487},
    {1.031798245614035, 1.5614035087719664},  {1.082236842105263, 1.4473684210526863},
    {1.1298076923076925, 1.6153846153846037}, {1.173611111111111, 1.5555555555555562},
};

// A NaN fails the self-comparison and becomes 0, while infinities clamp to the nearest end.
float clampUnit(float x) noexcept
{
    return x == x ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}
} // namespace

void VectorCombBank::prepare(double sampleRate)
{
    rate = std::clamp(isFiniteValue(sampleRate) ? sampleRate : 48000.0, 8000.0, 384000.0);
    // The longest line needs about 1.174 periods plus 1.6 samples, so 1.18 periods plus 4 covers
    // it. At 48000 Hz that is 6932 samples, rounded up to 8192, while the longest line takes 6891.
    const auto needed = static_cast<std::int32_t>(std::ceil(rate / 8.1757989 * 1.18)) + 4;
    std::int32_t size = 1;
    while (size < needed)
        size *= 2;
    mask = size - 1;
    for (auto& line : lines)
    {
        line.memory.assign(static_cast<std::size_t>(size), 0.0f);
        line.length = 2;
        line.output = line.feedback = 0.0f;
    }
    // set() clamps its values to non-negative ones, so -1 cannot match and the next call has to
    // recompute lengths and gains for the new rate.
    cachedFrequency = cachedResonance = cachedColour = cachedDrive = -1.0f;
    reset();
}

void VectorCombBank::reset() noexcept
{
    writeIndex = 0;
    fill = 0;
    for (auto& line : lines)
        line.e1 = line.y1 = line.y2 = 0.0f;
}

std::size_t VectorCombBank::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& line : lines)
        bytes += line.memory.capacity() * sizeof(float);
    return bytes;
}

void VectorCombBank::set(float frequencyHz, float resonance, float colour, float drive) noexcept
{
    const float top = static_cast<float>(0.44 * rate);
    const float f = frequencyHz == frequencyHz ? std::clamp(frequencyHz, 8.175799f, top) : 440.0f;
    const float res = clampUnit(resonance), col = clampUnit(colour), drv = clampUnit(drive);
    if (f == cachedFrequency && res == cachedResonance && col == cachedColour && drv == cachedDrive)
        return;
    cachedFrequency = f;
    cachedResonance = res;
    cachedColour = col;
    cachedDrive = drv;

    const float d1 = 1.0f + drv;
    driveGain = d1 * d1 * d1 * d1;
    // The loop filter has a gain of 1 - colour at DC, for example 0.75 at colour 0.25. At colour 0
    // its pole and zero cancel, which is why process() can bypass it there.
    c0 = 1.0f - col;
    c1 = -0.99f * (1.0f - col);
    c2 = 0.99f * (1.0f + col);
    c3 = 0.99f * col;

    const double period = rate / static_cast<double>(f);
    for (std::size_t k = 0; k < lineCount; ++k)
    {
        Line& line = lines[k];
        // At 48000 Hz and 440 Hz the period is 109.09 samples, giving 89 for the first line and
        // 129 for the last. The length must not exceed mask, or the fill count would never reach
        // it.
        const double raw = std::floor(lineFactors[k][0] * period + lineFactors[k][1]);
        line.length = static_cast<std::int32_t>(std::clamp(raw, 2.0, static_cast<double>(std::max(mask, 2))));
        const double u = static_cast<double>(line.length) - 3.75446367;
        // The fit exceeds 1 for very short lines, so the cap at 0.999 holds the loop gain below
        // unity.
        line.feedback = static_cast<float>(std::clamp((0.71373104 / u + 0.98984802 + 5.9137737 / (u * u)) * res, 0.0, 0.999));
        const double v = static_cast<double>(line.length) - 0.90904645;
        // The fit turns negative for lines of five samples or fewer, which therefore contribute
        // nothing to the sum.
        line.output = static_cast<float>(std::clamp(0.2501007 - 0.34274035 / v - 2.78575756 / (v * v), 0.0, 0.25));
    }
}

float VectorCombBank::process(float x) noexcept
{
    if (mask == 0)
        return 0.0f;
    if (cachedDrive > 0.0f)
        x = 3.0f * std::tanh(x * driveGain / 3.0f);
    const bool coloured = cachedColour > 0.0f;
    float sum = 0.0f;
    for (auto& line : lines)
    {
        // reset() leaves the old samples in memory, so a line reads as silence until fill reaches
        // its length. The mask also wraps a negative index back into the ring.
        const float e = fill < line.length ? 0.0f : line.memory[static_cast<std::size_t>((writeIndex - line.length) & mask)];
        float f = e;
        if (coloured)
        {
            f = c0 * e + c1 * line.e1 + c2 * line.y1 - c3 * line.y2;
            if (std::fabs(f) < 1.0e-25f)
                f = 0.0f;
        }
        line.e1 = e;
        line.y2 = line.y1;
        line.y1 = f;
        const float w = x + line.feedback * f;
        // Bounding the stored value keeps a non-finite or runaway sample from circulating in the
        // line.
        line.memory[static_cast<std::size_t>(writeIndex)] = isFiniteValue(w) ? std::clamp(w, -64.0f, 64.0f) : 0.0f;
        // The sum takes the raw delayed sample, so colour and resonance are heard only after a
        // further pass through the line.
        sum += line.output * e;
    }
    writeIndex = (writeIndex + 1) & mask;
    fill = std::min(mask, fill + 1);
    return isFiniteValue(sum) ? sum : 0.0f;
}
} // namespace tembra
