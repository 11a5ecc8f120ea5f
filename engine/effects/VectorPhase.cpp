// Vector phase: stage coefficients and the feedback loop.
#include "engine/effects/VectorPhase.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void VectorPhase::prepare(double rate) noexcept
{
    sampleRate = std::clamp(isFiniteValue(rate) ? rate : 48000.0, 8000.0, 384000.0);
    reset();
}

void VectorPhase::reset() noexcept
{
    for (auto& s : states)
        s.fill(0.0);
    previous = {};
}

double VectorPhase::centreHz(float frequencyHz) noexcept
{
    const double f = isFiniteValue(frequencyHz) ? static_cast<double>(frequencyHz) : 800.0;
    // This is the value of the law below at 20 Hz, so the curve has no jump where the floor
    // begins.
    if (f < 20.0)
        return 20.00232334090625;
    return std::min(1.053363169881247 * std::pow(std::min(f, 20000.0), 0.9826847330365117), 10001.146);
}

void VectorPhase::set(float frequencyHz, float spreadPercent, float feedbackPercent, bool invert) noexcept
{
    // The largest factor below is 4, so the 0.249 cap keeps the sine's argument under pi and u
    // from going negative.
    const double h = 3.141592653589793 * std::min(0.249 * sampleRate, centreHz(frequencyHz));
    const double s = isFiniteValue(spreadPercent) ? std::clamp(static_cast<double>(spreadPercent) * 0.01, 0.0, 1.0) : 0.0;
    // At full spread a 1000 Hz centre gives pairs at 250, 500, 2000 and 4000 Hz; at zero spread
    // the four coincide.
    const double factors[4] = {1.0 - 0.75 * s, 1.0 - 0.5 * s, 1.0 + s, 1.0 + 3.0 * s};
    for (std::size_t pair = 0; pair < 4; ++pair)
    {
        const double u = std::sin(h * factors[pair] / sampleRate);
        coefficients[2 * pair] = coefficients[2 * pair + 1] = (2.0 * u - 1.0) / (2.0 * u + 1.0);
    }
    // Allpass stages have unity gain, so the factor 0.99 keeps the loop gain below 1 even at 100 %
    // feedback.
    feedback = isFiniteValue(feedbackPercent) ? std::clamp(static_cast<double>(feedbackPercent) * 0.01, 0.0, 1.0) * 0.99 : 0.0;
    polarity = invert ? -1.0 : 1.0;
}

void VectorPhase::process(float& left, float& right) noexcept
{
    float* channel[2] = {&left, &right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        double x = (isFiniteValue(*channel[c]) ? static_cast<double>(*channel[c]) : 0.0) + feedback * previous[c];
        for (std::size_t k = 0; k < stageCount; ++k)
        {
            const double a = coefficients[k];
            const double y = a * x + states[c][k];
            const double s = x - a * y;
            states[c][k] = std::fabs(s) < 1.0e-30 ? 0.0 : s;
            x = y;
        }
        // Stored before the polarity is applied, so inverting the output leaves the feedback loop
        // unchanged. A non-finite result is replaced by 0 here, keeping it out of the next
        // sample's feedback.
        previous[c] = isFiniteValue(x) ? x : 0.0;
        *channel[c] = static_cast<float>(previous[c] * polarity);
    }
}
} // namespace tembra
