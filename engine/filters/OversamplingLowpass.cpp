// Coefficient side of the oversampling low-pass (see OversamplingLowpass.h).
#include "engine/filters/OversamplingLowpass.h"
#include "engine/core/SampleRateLimits.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace tembra
{
namespace
{
void setSection(OversamplingLowpass::Biquad& s, double omega, double alpha) noexcept
{
    const double cosw = std::cos(omega);
    const double a0 = 1.0 + alpha;
    s.b0 = static_cast<float>((1.0 - cosw) / 2.0 / a0);
    s.b1 = static_cast<float>((1.0 - cosw) / a0);
    s.b2 = s.b0;
    s.a1 = static_cast<float>(-2.0 * cosw / a0);
    s.a2 = static_cast<float>((1.0 - alpha) / a0);
}
} // namespace

void OversamplingLowpass::Biquad::setLowPass(double sampleRate, double cutoffHz, double q) noexcept
{
    const double rate = clampSampleRate(sampleRate);
    double f = std::fmin(0.45 * rate, cutoffHz); // a NaN cutoff gives the limit
    if (cutoffHz < 10.0)
        f = 10.0;
    const double omega = 2.0 * std::numbers::pi * f / rate;
    const double qq = q >= 0.05 ? q : 0.05;
    setSection(*this, omega, std::sin(omega) / (2.0 * qq));
}

void OversamplingLowpass::prepare(double baseRate, int newFactor) noexcept
{
    factor = newFactor <= 1 ? 1 : (newFactor < 4 ? 2 : 4);
    if (factor != 1)
    {
        const double base = clampSampleRate(baseRate);
        const double oversampledRate = base * factor;
        const double cutoff = base * 0.45 > 10.0 ? base * 0.45 : 10.0;
        const double limit = 0.45 * oversampledRate;
        const double omega = 2.0 * std::numbers::pi * (limit < cutoff ? limit : cutoff) / oversampledRate;
        const double s = std::sin(omega);
        setSection(section1, omega, s / 1.082392200292394);
        setSection(section2, omega, s / 2.613125929752754);
    }
    auto within = [](float c) noexcept { return c >= smallestUnflushedCoefficient && c <= 3.40282347e38f; };
    bool exact = true;
    for (const Biquad* b : { &section1, &section2 })
        exact = exact && within(b->b0) && within(b->b1) && within(b->b2) && within(std::fabs(b->a1)) &&
                within(std::fabs(b->a2));
    unflushedRunExact = exact ? 1 : 0;
    reset();
}
} // namespace tembra
