#include "engine/filters/VectorCircuitFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
const std::array<double, VectorCircuitFilter::numKnots> VectorCircuitFilter::resonanceKnots_ {
    { 0.0, 0.03, 0.1, 0.3, 0.6, 0.85, 0.95 }
};

// Fitted coefficients c0..c5 per variant and resonance knot.
const std::array<std::array<std::array<double, 6>, VectorCircuitFilter::numKnots>, VectorCircuitFilter::numVariants>
    VectorCircuitFilter::coefficients_ {{
    {{ // variant 0
        {{ 4.60164289638, 7.7746743059788, 4.3023152287632, 0.38085239488849, -0.0317160957912, -0.36103879580737 }},
        {{ 5.3483184209622, 9.5227505637302, 5.3751102854646, 0.72152429249618, -0.026448596137867, -0.68273611438122 }},
        {{ 6.3804447197628, 11.536842799032, 6.6243038396944, 1.5912524160984, -0.014068907604726, -1.5072956207649 }},
        {{ 5.3368264810075, 9.330529562739, 5.3212647496574, 2.8484366038858, -0.11818393623877, -2.6980879808404 }},
        {{ 5.4526516694322, 9.6580789217463, 5.5221376153233, 5.4366558084071, -0.1790281301678, -5.1486703241406 }},
        {{ 5.6091237872725, 10.00413497368, 5.7091000360393, 7.7962738888993, -0.20970459864745, -7.3837876495734 }},
        {{ 5.5917374288344, 9.9617834278867, 5.6922842275032, 8.6116537517195, -0.24200883934735, -8.1563403443725 }},
    }},
    {{ // variant 1
        {{ 6.5692512343746, 12.535079218351, 6.6780459392577, 0.31650214413599, 0.0098942608139421, 0.35500388852832 }},
        {{ 6.6208673307537, 12.657011996275, 6.7486370303394, 0.66367166033017, 0.019526538030028, 0.74439540493228 }},
        {{ 6.633274817822, 12.682924489386, 6.7633545503838, 1.4674571334899, 0.042606698502982, 1.6459143299424 }},
        {{ 6.6367460163707, 12.683109215928, 6.7644154261201, 3.7544154224975, 0.10891666105468, 4.2109848682868 }},
        {{ 6.6336812699995, 12.662237125131, 6.7566531363852, 7.1675636595167, 0.21089561483345, 8.0393955083025 }},
        {{ 6.5997892539621, 12.572502859627, 6.7187433858698, 9.9396270275857, 0.30659708954932, 11.148532860909 }},
        {{ 6.4999606190635, 12.342072007815, 6.6158429073045, 10.849400773001, 0.37063638530242, 12.168167989744 }},
    }},
    {{ // variant 2
        {{ 4.0471254369514, 6.132142316467, 4.1272066619795, 1.0411293456528, 0.022294408232393, 0.83262295127527 }},
        {{ 4.0484631270023, 6.1326249623074, 4.1270630666617, 1.1650305229902, 0.024953251574214, 0.93170991172536 }},
        {{ 4.0495636273692, 6.1330475032123, 4.1271808744976, 1.4542570854895, 0.031166576641348, 1.1630137682213 }},
        {{ 4.0513711564926, 6.1335127914925, 4.1278283948496, 2.2808620717348, 0.048962598836289, 1.8240906206584 }},
        {{ 4.0534632656756, 6.1335692706284, 4.1287052204638, 3.5210578839216, 0.075777363011546, 2.8159471733233 }},
        {{ 4.0537807872476, 6.1314636350518, 4.1281782445894, 4.5530328450664, 0.098492708136418, 3.6412364499527 }},
        {{ 4.047694442318, 6.1220571513485, 4.1216929802579, 4.9573647449796, 0.10845812244558, 3.9645118292898 }},
    }},
}};

void VectorCircuitFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    reset();
}

void VectorCircuitFilter::reset() noexcept
{
    for (double& v : s)
        v = 0.0;
}

void VectorCircuitFilter::set(int newVariant, float cutoffHz, float resonance) noexcept
{
    const int v = std::clamp(newVariant, 0, numVariants - 1);
    const float cut = vector::clampCutoff(cutoffHz, sampleRate);
    const float r = vector::clampResonance(resonance, 1.0f);
    if (v == variant && cut == lastCutoff && r == lastResonance)
        return;
    variant = v;
    lastCutoff = cut;
    lastResonance = r;

    const auto& K = resonanceKnots_;
    const int i = r <= 0.03f ? 0 : r <= 0.1f ? 1 : r <= 0.3f ? 2 : r <= 0.6f ? 3 : r <= 0.85f ? 4 : 5;
    const double t = std::clamp((r - K[static_cast<std::size_t>(i)]) / (K[static_cast<std::size_t>(i + 1)] - K[static_cast<std::size_t>(i)]), 0.0, 1.0);
    const auto& rows = coefficients_[static_cast<std::size_t>(v)];
    for (std::size_t j = 0; j < 6; ++j)
        c[j] = std::lerp(rows[static_cast<std::size_t>(i)][j], rows[static_cast<std::size_t>(i + 1)][j], t);

    // Keep the loop stable: c3 under the limit, c5 / c3 unchanged.
    const double limit = 0.999 * (c[0] * c[1] * c[2] - c[2] * c[2]) / (c[0] * c[0]);
    if (c[3] > limit)
    {
        const double scale = limit / c[3];
        c[3] = limit;
        c[4] *= scale;
        c[5] *= scale;
    }

    g = std::tan(vector::pi * cut / sampleRate);
    loopGain = 1.0 / (1.0 + g * (c[0] + g * (c[1] + g * (c[2] + g * c[3]))));
    p1 = g * (c[1] + g * (c[2] + g * c[3]));
    p2 = g * (c[2] + g * c[3]);
    p3 = g * c[3];
}

float VectorCircuitFilter::process(float input, float driveValue) noexcept
{
    const double x = drive.apply(input, driveValue);
    const double y1 = (g * x + s[0] - p1 * s[1] - p2 * s[2] - p3 * s[3]) * loopGain;
    const double y2 = g * y1 + s[1];
    const double y3 = g * y2 + s[2];
    const double y4 = g * y3 + s[3];
    s[0] = vector::keepState(2.0 * y1 - s[0]);
    s[1] = vector::keepState(2.0 * y2 - s[1]);
    s[2] = vector::keepState(2.0 * y3 - s[2]);
    s[3] = vector::keepState(2.0 * y4 - s[3]);
    const double out = c[4] * y3 + c[5] * y4;
    return isFiniteValue(out) ? static_cast<float>(out) : 0.0f;
}

double VectorCircuitFilter::magnitude(double frequencyHz) const noexcept
{
    if (!(g > 0.0))
        return 1.0;
    const double f = std::clamp(frequencyHz, 0.0, 0.499 * sampleRate);
    const std::complex<double> sv(0.0, std::tan(vector::pi * f / sampleRate) / g);
    const std::complex<double> den = sv * sv * sv * sv + c[0] * sv * sv * sv + c[1] * sv * sv + c[2] * sv + c[3];
    return std::abs((c[4] * sv + c[5]) / den);
}
} // namespace tembra
