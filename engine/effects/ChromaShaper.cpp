// Spectrum shaper: curves, compensated resonant filter, dark low-pass.
#include "engine/effects/ChromaShaper.h"

#include "engine/effects/CharacteristicDrive.h"
#include "engine/filters/BiquadKernel.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.141592653589793;

// Sets vanishing filter states to zero, so a fading tail does not linger in slow subnormal
// arithmetic.
inline double flushed(double v) noexcept
{
    return std::fabs(v) < 1.0e-30 ? 0.0 : v;
}
} // namespace

double spectrumShaperFilterGainAtQ(double q, int slope, bool bandPass) noexcept
{
    const double qq = std::isfinite(q) ? std::clamp(q, 0.5, 15.0) : 0.5;
    // Inverts an exponential control curve: Q 0.5 maps to 0, 15 to 1, and the midpoint 7.75 to
    // about 0.86.
    const double t = std::clamp(std::log1p((qq - 0.5) / 14.5 * std::expm1(5.0)) / 5.0, 0.0, 1.0);
    return spectrumShaperFilterGainDb(t, slope, bandPass ? 1 : 0);
}

// Precomputes the solved feedback loop for step(). The cutoff must stay below half the rate, where
// tan() diverges; callers cap it at 0.49. The integrator states are untouched, so retuning during
// playback is continuous.
void SpectrumShaper::Stage::tune(double rate, double cutoffHz, double damping) noexcept
{
    const double g = std::tan(pi * cutoffHz / rate);
    k = damping;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// Trapezoidal state-variable step: b is the band-pass and l the low-pass output, and the other
// responses are mixed from x, b and l. Both states advance the same way for every type, so
// switching type needs no reset.
double SpectrumShaper::Stage::step(double x, FilterType type) noexcept
{
    const double d = x - ic2;
    const double b = a1 * ic1 + a2 * d;
    const double l = ic2 + a2 * ic1 + a3 * d;
    ic1 = flushed(2.0 * b - ic1);
    ic2 = flushed(2.0 * l - ic2);
    switch (type)
    {
        case FilterType::lowPass: return l;
        case FilterType::bandPass: return b;
        case FilterType::highPass: return x - k * b - l;
        case FilterType::notch: return x - k * b;
        case FilterType::allPass: return x - 2.0 * k * b;
    }
    return l;
}

void SpectrumShaper::prepare(double newSampleRate) noexcept
{
    sampleRate = std::clamp(std::isfinite(newSampleRate) ? newSampleRate : 48000.0, 8000.0, 384000.0);
    for (auto& o : oversamplers)
        o.prepare(sampleRate, 4);
    // At low rates the cap replaces 6000 Hz: at 8000 Hz the cutoff becomes 3920 Hz.
    for (auto& d : darkLowpass)
        d.tune(sampleRate, std::min(0.49 * sampleRate, 6000.0), 1.0);
    reset();
}

void SpectrumShaper::reset() noexcept
{
    for (auto& channel : stages)
        for (auto& s : channel)
            s.clear();
    for (auto& d : darkLowpass)
        d.clear();
    for (auto& o : oversamplers)
        o.reset();
    previousInput = {};
}

void SpectrumShaper::set(int newMode, const std::array<float, 32>& v, bool newQuality) noexcept
{
    mode = std::clamp(newMode, 0, 7);
    driveDb = std::isfinite(v[0]) ? std::clamp(v[0], 0.0f, 48.0f) : 0.0f;
    driveInputGain = characteristicDriveInputGain(driveDb);
    triangle = v[1] >= 0.5f;
    const bool plainGain = mode == 2 || mode == 7;
    // Modes 2 and 7 take the level control alone; the others add 10.5 dB, a factor of about 3.35
    // at level 0.
    outputGain = std::pow(10.0f, ((plainGain ? 0.0f : 10.5f) + v[2]) / 20.0f);
    if (mode <= 6 && triangle) // control 2 is AUTO GAIN below the phase fold
        outputGain *= characteristicDriveCompensationGain(mode + 1, driveDb);
    if (!std::isfinite(outputGain))
        outputGain = 1.0f;
    filterEnable = v[3] >= 0.5f;
    // Rounds before clamping, so 2.6 selects type 3; a non-finite value falls back to low-pass.
    filterType = static_cast<FilterType>(std::clamp(static_cast<int>(std::round(std::isfinite(v[6]) ? v[6] : 0.0f)), 0, 4));
    slope = std::clamp(static_cast<int>(std::round(std::isfinite(v[7]) ? v[7] : 1.0f)), 1, 3);
    postFilter = v[8] >= 0.5f;
    dark = v[9] >= 0.5f;
    quality = newQuality;

    const double q = std::isfinite(v[5]) ? std::clamp(static_cast<double>(v[5]), 0.5, 15.0) : 0.5;
    // Neither response peaks above unity as Q rises, so there is no resonance to compensate.
    if (filterType == FilterType::allPass || filterType == FilterType::notch)
        filterGain = 1.0;
    else
        filterGain = std::pow(10.0, spectrumShaperFilterGainAtQ(q, slope, filterType == FilterType::bandPass) / 20.0);
    // Written as a negated comparison so that NaN also lands on 10 Hz.
    const double f = !(v[4] >= 10.0f) ? 10.0 : std::min(static_cast<double>(v[4]), 0.49 * sampleRate);
    // Tunes all three stages whatever the slope; damping is the reciprocal of Q.
    for (auto& channel : stages)
        for (auto& s : channel)
            s.tune(sampleRate, f, 1.0 / q);

    const double gain = std::pow(10.0, driveDb / 20.0);
    // At 20 dB the scale is 1.0, so an input of 1 just reaches the cubic's limit; at 0 dB that
    // takes an input of 10.
    cubicScale = static_cast<float>(0.1 * gain);
    fold.set(gain, 0.15707963267948966, triangle);
}

// Runs only the first slope stages; the remaining ones keep their old states. The gain was looked
// up for the whole chain, so it is applied once at the end.
void SpectrumShaper::processFilter(float& left, float& right) noexcept
{
    float* io[2] = {&left, &right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        double x = *io[c];
        for (int s = 0; s < slope; ++s)
            x = stages[c][static_cast<std::size_t>(s)].step(x, filterType);
        *io[c] = static_cast<float>(x * filterGain);
    }
}

float SpectrumShaper::shapeOne(int channel, float input) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    // Bounds the input before it reaches the curve, the oversampler and previousInput, so a
    // non-finite sample leaves no trace in later ones.
    const float x = std::isfinite(input) ? std::clamp(input, -32.0f, 32.0f) : 0.0f;
    float y = 0.0f;
    if (mode == 2)
    {
        const float scale = cubicScale;
        y = spectrumDrive::shape(
            [scale](float u) {
                const float a = std::clamp(scale * u, -1.0f, 1.0f);
                // The cubic's slope is zero at a = ±1, so it meets the clamp without a corner; the
                // peak is 15 * (1 - 1/3) = 10.
                return 15.0f * (a - a * a * a / 3.0f);
            },
            x, previousInput[c], quality, oversamplers[c]);
    }
    else if (mode == 7)
    {
        y = spectrumDrive::shape(fold, x, previousInput[c], quality, oversamplers[c]);
    }
    else
    {
        const float d = driveDb, g = driveInputGain;
        // Curves count from 1, so modes 0 and 6 use curves 1 and 7; set() uses the same offset for
        // its compensation gain.
        const int curve = mode + 1;
        y = spectrumDrive::shape([d, g, curve](float u) { return characteristicDriveTransferAt(u, d, g, curve); }, x,
                                 previousInput[c], quality, oversamplers[c]);
    }
    // Stored after shaping, as the call needs the preceding sample, and in every mode, so a mode
    // change continues from the real last input.
    previousInput[c] = x;
    return y * outputGain;
}

void SpectrumShaper::process(float& left, float& right) noexcept
{
    if (filterEnable && !postFilter)
        processFilter(left, right);
    left = shapeOne(0, left);
    right = shapeOne(1, right);
    if (filterEnable && postFilter)
        processFilter(left, right);
    // Comes last in either filter position, so it also darkens harmonics the shaper adds.
    if (dark)
    {
        left = static_cast<float>(darkLowpass[0].step(left, FilterType::lowPass));
        right = static_cast<float>(darkLowpass[1].step(right, FilterType::lowPass));
    }
}
} // namespace tembra
