#include "engine/filters/VectorLadderFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
const std::array<std::array<std::array<double, 3>, 4>, 4> VectorLadderFilter::curves_ {{
    {{ // 1 pole
        {{ 0.931768048455, 0.027585205695, 0.237895462097 }},
        {{ 0.973752423846, 1.249799433, -0.110694092698 }},
        {{ 0.993166958046, 2.43258410983, -0.26631341959 }},
        {{ 1.00119961872, 3.60056682182, -0.32972758359 }},
    }},
    {{ // 2 poles
        {{ 0.969764534052, 0.0249597841005, 0.209274840844 }},
        {{ 0.979958170813, 1.2507241353, 0.0442360454764 }},
        {{ 0.990902190662, 2.44638783255, -0.130839467388 }},
        {{ 1.00016437683, 3.6077002302, -0.277369847178 }},
    }},
    {{ // 3 poles
        {{ 0.982560280345, 0.0221540580793, 0.181052190671 }},
        {{ 0.986290902221, 1.24408751475, 0.0912227750517 }},
        {{ 0.991812459382, 2.44668059421, -0.0405302331515 }},
        {{ 0.999582645897, 3.61191955399, -0.224931503626 }},
    }},
    {{ // 4 poles
        {{ 0.989374242381, 0.0186767050084, 0.146338444606 }},
        {{ 0.99070549985, 1.23697084559, 0.0983180755948 }},
        {{ 0.993659197531, 2.44106317131, 0.00606026694115 }},
        {{ 0.999402205016, 3.61343629251, -0.17605860684 }},
    }},
}};

void VectorLadderFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    reset();
}

void VectorLadderFilter::reset() noexcept
{
    for (double& v : s)
        v = 0.0;
}

void VectorLadderFilter::set(int newPoles, float cutoffHz, float resonance) noexcept
{
    const int p = std::clamp(newPoles, 1, 4);
    const float cut = vector::clampCutoff(cutoffHz, sampleRate);
    const float r = vector::clampResonance(resonance, 1.0f);
    if (p == poles && cut == lastCutoff && r == lastResonance)
        return;
    poles = p;
    lastCutoff = cut;
    lastResonance = r;

    const int x = std::min(static_cast<int>(r / 0.3f), 2);
    const float t = std::clamp((r - 0.3f * static_cast<float>(x)) / 0.3f, 0.0f, 1.0f);
    const auto& rows = curves_[static_cast<std::size_t>(p - 1)];
    const auto& a = rows[static_cast<std::size_t>(x)];
    const auto& b = rows[static_cast<std::size_t>(x + 1)];
    const double factor = std::lerp(a[0], b[0], static_cast<double>(t));
    k = std::lerp(a[1], b[1], static_cast<double>(t));
    const double gainDb = std::lerp(a[2], b[2], static_cast<double>(t));
    if (r > 0.9f)
    {
        const double u = (static_cast<double>(r) - 0.9) / 0.1;
        const double k3 = rows[3][1];
        k = u == 1.0 ? 3.995 : std::min(k3 + u * (3.995 - k3), 3.995);
    }
    outputGain = std::pow(10.0, gainDb / 20.0);
    const double g = std::tan(vector::pi * factor * cut / sampleRate);
    G = g / (1.0 + g);
    loopGain = 1.0 / (1.0 + k * G * G * G * G);
}

float VectorLadderFilter::process(float input, float driveValue) noexcept
{
    // A non-finite input would stay in the loop for good: it clears the
    // stages and gives silence for that sample.
    if (!isFiniteValue(input))
    {
        reset();
        return 0.0f;
    }
    const double x = drive.apply(input, driveValue);
    const double T = 1.0 - G;
    const double S = T * (G * G * G * s[0] + G * G * s[1] + G * s[2] + s[3]);
    const double u = loopGain * (x - k * S);
    double y[4];
    y[0] = G * u + T * s[0];
    y[1] = G * y[0] + T * s[1];
    y[2] = G * y[1] + T * s[2];
    y[3] = G * y[2] + T * s[3];
    for (int i = 0; i < 4; ++i)
        s[i] = 2.0 * y[i] - s[i];
    return static_cast<float>(y[poles - 1] * outputGain);
}

double VectorLadderFilter::magnitude(double frequencyHz) const noexcept
{
    if (!(G > 0.0))
        return 1.0;
    const double g = G / (1.0 - G);
    const std::complex<double> sv(0.0, std::tan(vector::pi * frequencyHz / sampleRate) / g);
    const std::complex<double> one = 1.0 + sv;
    const std::complex<double> four = one * one * one * one;
    return outputGain * std::abs(std::pow(one, 4 - poles) / (four + k));
}
} // namespace tembra
