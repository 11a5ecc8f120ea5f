// Shaping steps shared by the Spectrum set's drive modes and the Spectrum
// shaper: the sine / triangle fold and the 4x oversampled run of a memoryless
// curve (the four points interpolated from the previous input).
#pragma once

#include "engine/filters/OversamplingLowpass.h"

#include <cmath>
#include <initializer_list>

namespace tembra::spectrumDrive
{
// Pre-computed gains of a fold: input scale k x G^1.25, output scale 10 x G^-0.25.
struct Fold
{
    double inputScale = 0.1;
    double outputScale = 10.0;
    bool triangle = false;

    void set(double gain, double k, bool triangleFold) noexcept
    {
        inputScale = k * std::pow(gain, 1.25);
        outputScale = 10.0 * std::pow(gain, -0.25);
        triangle = triangleFold;
    }
    float operator()(float u) const noexcept
    {
        const double p = std::sin(inputScale * static_cast<double>(u));
        return static_cast<float>(outputScale * (triangle ? std::asin(p) : p));
    }
};

// The curve s at x, or with oversampling at the four points between the
// previous input and x, through the channel's low-pass (the fourth output).
template <typename Shape>
inline float shape(Shape&& s, float x, float previousInput, bool oversample, OversamplingLowpass& lowpass) noexcept
{
    if (!oversample)
        return s(x);
    float y = 0.0f;
    for (const float t : {0.25f, 0.5f, 0.75f, 1.0f})
        y = lowpass.process(s((1.0f - t) * previousInput + t * x));
    return y;
}
} // namespace tembra::spectrumDrive
