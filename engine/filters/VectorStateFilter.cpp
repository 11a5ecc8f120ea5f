#include "engine/filters/VectorStateFilter.h"

#include "engine/filters/VectorDrive.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
const std::array<std::array<std::array<float, 2>, 4>, 6> VectorStateFilter::curves_ {{
    {{ // group 0
        {{ 0.5016287f, -0.122581415f }},
        {{ 1.949249f, -6.9931736f }},
        {{ 4.2375045f, -10.780445f }},
        {{ 19.355038f, -13.409603f }},
    }},
    {{ // group 1
        {{ 0.50073177f, -0.19599262f }},
        {{ 1.310118f, -7.051153f }},
        {{ 1.8152753f, -10.904695f }},
        {{ 2.6589215f, -13.70767f }},
    }},
    {{ // group 2
        {{ 0.52105975f, -0.17409441f }},
        {{ 2.0379171f, -7.157098f }},
        {{ 4.430769f, -10.962921f }},
        {{ 20.24036f, -13.604598f }},
    }},
    {{ // group 3
        {{ 0.5261239f, -0.4069231f }},
        {{ 1.3874277f, -7.435254f }},
        {{ 1.9202243f, -11.300604f }},
        {{ 2.7968564f, -14.053258f }},
    }},
    {{ // group 4
        {{ 0.5133164f, -0.13187581f }},
        {{ 1.9964116f, -7.075653f }},
        {{ 4.3409543f, -10.876396f }},
        {{ 19.831522f, -13.514592f }},
    }},
    {{ // group 5
        {{ 0.5127229f, -0.21232118f }},
        {{ 1.3535022f, -7.2536926f }},
        {{ 1.8743302f, -11.12067f }},
        {{ 2.7241306f, -13.863439f }},
    }},
}};

void VectorStateFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    first.prepare(sampleRate);
    second.prepare(sampleRate);
    reset();
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    lastDrive = -1.0f;
}

void VectorStateFilter::reset() noexcept
{
    first.reset();
    second.reset();
}

void VectorStateFilter::set(FilterMode newMode, bool newSlope24, float cutoffHz, float resonance) noexcept
{
    const float cut = vector::clampCutoff(cutoffHz, sampleRate);
    const float r = vector::clampResonance(resonance, 1.0f);
    const auto m = static_cast<std::int32_t>(newMode);
    if (m == mode && newSlope24 == slope24 && cut == lastCutoff && r == lastResonance)
        return;
    mode = m;
    slope24 = newSlope24;
    lastCutoff = cut;
    lastResonance = r;

    const int group = (slope24 ? 1 : 0) + (m == 1 ? 2 : 0) + (m == 2 ? 4 : 0);
    const int x = std::min(static_cast<int>(r * 100.0f / 30.0f), 2);
    const float t = std::clamp((r * 100.0f - 30.0f * static_cast<float>(x)) / 30.0f, 0.0f, 1.0f);
    const float r0 = 0.3f * static_cast<float>(x), r1 = r0 + 0.3f;
    const float d = slope24 ? 2.0f : 1.0f;
    auto base = [d](float v) { return 0.5f / (1.0f - std::pow(std::min(v, 0.995f) / d, 0.25f)); };
    const auto& a = curves_[static_cast<std::size_t>(group)][static_cast<std::size_t>(x)];
    const auto& b = curves_[static_cast<std::size_t>(group)][static_cast<std::size_t>(x + 1)];
    const float lambda = std::lerp(std::log(a[0] / base(r0)), std::log(b[0] / base(r1)), t);
    q = std::min(base(r) * std::exp(lambda), 50.0f);
    auto rise = [](float v) { return 20.0f * std::log10(1.0f + 4.0f * v); };
    const float gainDb = std::lerp(a[1] + rise(r0), b[1] + rise(r1), t) - rise(r);
    outputGain = std::pow(10.0f, gainDb / 20.0f);
    first.setMode(newMode);
    second.setMode(newMode);
    first.setCutoffAndQ(cut, q);
    second.setCutoffAndQ(cut, q);
}

float VectorStateFilter::process(float input, float drive) noexcept
{
    if (drive != lastDrive)
    {
        lastDrive = drive;
        driveGain = static_cast<float>(VectorDrive::gainFor(drive));
    }
    float x = input;
    if (driveGain > 1.0000009536743164f)
        x = 3.0f * std::tanh(driveGain * x / 3.0f);
    float y = first.processSample(x);
    if (slope24)
        y = second.processSample(y);
    return y * outputGain;
}

double VectorStateFilter::magnitude(double frequencyHz) const noexcept
{
    if (lastCutoff <= 0.0f)
        return 1.0;
    const std::complex<double> s(0.0, std::tan(vector::pi * frequencyHz / sampleRate)
                                          / std::tan(vector::pi * lastCutoff / sampleRate));
    const std::complex<double> num = mode == 1 ? s * s : mode == 2 ? s : std::complex<double>(1.0, 0.0);
    std::complex<double> h = num / (s * s + s / static_cast<double>(q) + 1.0);
    if (slope24)
        h *= h;
    return std::abs(h) * outputGain;
}
} // namespace tembra
