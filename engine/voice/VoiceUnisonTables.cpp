// Seven-voice and vector-stack gain curves.
#include "engine/voice/VoiceUnisonTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tembra
{
namespace
{
constexpr std::array<float, 9> sevenCentre { 0.79057f, 0.62631f, 0.524086f, 0.451347f, 0.395287f,
                                             0.349674f, 0.311047f, 0.277272f, 0.246934f };
constexpr std::array<float, 9> sevenSide { 0.079057f, 0.145094f, 0.190915f, 0.224804f, 0.250346f,
                                           0.269407f, 0.283051f, 0.291903f, 0.296318f };
constexpr float sevenCentreEndSlope = -0.03033799f;
constexpr float sevenSideEndSlope = 0.0044150054f;

// Per count 1..16: centre and side gain at the blends 0, 0.5, 0.75 and 1.
constexpr std::array<std::array<float, 8>, 16> vectorStackRows { {
      { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
      { 0.320119f, 0.320119f, 0.320119f, 0.320119f, 0.320119f, 0.320119f, 0.320119f, 0.320119f },
      { 0.438406f, 0.019495f, 0.377593f, 0.140282f, 0.301577f, 0.234299f, 0.195155f, 0.259582f },
      { 0.425967f, 0.018942f, 0.36688f, 0.136302f, 0.293021f, 0.227651f, 0.189618f, 0.252217f },
      { 0.413882f, 0.018404f, 0.356471f, 0.132435f, 0.284707f, 0.221192f, 0.184238f, 0.245061f },
      { 0.402139f, 0.017882f, 0.346357f, 0.128677f, 0.276629f, 0.214916f, 0.179011f, 0.238108f },
      { 0.390729f, 0.017375f, 0.33653f, 0.125027f, 0.268781f, 0.208819f, 0.173932f, 0.231353f },
      { 0.379644f, 0.016882f, 0.326982f, 0.121479f, 0.261155f, 0.202894f, 0.168997f, 0.224789f },
      { 0.368872f, 0.016403f, 0.317705f, 0.118033f, 0.253745f, 0.197138f, 0.164202f, 0.218411f },
      { 0.358407f, 0.015937f, 0.308691f, 0.114684f, 0.246546f, 0.191544f, 0.159544f, 0.212214f },
      { 0.348238f, 0.015485f, 0.299933f, 0.11143f, 0.239551f, 0.18611f, 0.155017f, 0.206193f },
      { 0.338358f, 0.015046f, 0.291423f, 0.108269f, 0.232755f, 0.18083f, 0.150619f, 0.200343f },
      { 0.328758f, 0.014619f, 0.283155f, 0.105197f, 0.226151f, 0.175699f, 0.146346f, 0.194659f },
      { 0.31943f, 0.014204f, 0.275121f, 0.102212f, 0.219735f, 0.170714f, 0.142193f, 0.189136f },
      { 0.310367f, 0.013801f, 0.267315f, 0.099312f, 0.2135f, 0.165871f, 0.138159f, 0.18377f },
      { 0.301562f, 0.01341f, 0.259731f, 0.096494f, 0.207443f, 0.161165f, 0.134239f, 0.178556f },
} };

double hermite(double p0, double p1, double m0, double m1, double t, double width) noexcept
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * p0 + (t3 - 2.0 * t2 + t) * width * m0 + (-2.0 * t3 + 3.0 * t2) * p1
           + (t3 - t2) * width * m1;
}
} // namespace

float sevenVoiceGain(bool centre, float mix) noexcept
{
    const auto& table = centre ? sevenCentre : sevenSide;
    const float endSlope = centre ? sevenCentreEndSlope : sevenSideEndSlope;
    const double s = std::clamp(std::isfinite(mix) ? static_cast<double>(mix) : 0.0, 0.0, 1.0) * 8.0;
    const int step = std::min(static_cast<int>(std::floor(s)), 7);
    auto tangent = [&](int i) -> double {
        if (i <= 0)
            return table[1] - table[0];
        if (i >= 8)
            return endSlope;
        const double d0 = table[static_cast<std::size_t>(i)] - table[static_cast<std::size_t>(i - 1)];
        const double d1 = table[static_cast<std::size_t>(i + 1)] - table[static_cast<std::size_t>(i)];
        if (d0 * d1 <= 0.0)
            return 0.0;
        return 2.0 * d0 * d1 / (d0 + d1);
    };
    return static_cast<float>(hermite(table[static_cast<std::size_t>(step)], table[static_cast<std::size_t>(step + 1)],
                                      tangent(step), tangent(step + 1), s - step, 1.0));
}

float vectorStackVoiceGain(int count, bool centre, float blend) noexcept
{
    const auto& row = vectorStackRows[static_cast<std::size_t>(std::clamp(count, 1, 16) - 1)];
    const std::size_t first = centre ? 0 : 1;
    const std::array<double, 4> v { row[first], row[first + 2], row[first + 4], row[first + 6] };
    const std::array<double, 4> x { 0.0, 0.5, 0.75, 1.0 };
    const double b = std::clamp(std::isfinite(blend) ? static_cast<double>(blend) : 0.0, 0.0, 1.0);
    const double d0 = (v[1] - v[0]) / 0.5;
    const double d1 = (v[2] - v[1]) / 0.25;
    const double d2 = (v[3] - v[2]) / 0.25;
    auto inner = [](double a, double c, double wa, double wc) -> double {
        if (a * c <= 0.0)
            return 0.0;
        return (wa + wc) / (wa / a + wc / c);
    };
    const std::array<double, 4> m { d0, inner(d0, d1, 1.0, 1.25), inner(d1, d2, 0.75, 0.75), d2 };
    const std::size_t seg = b < 0.5 ? 0 : (b < 0.75 ? 1 : 2);
    const double width = x[seg + 1] - x[seg];
    const double t = (b - x[seg]) / width;
    return static_cast<float>(std::max(hermite(v[seg], v[seg + 1], m[seg], m[seg + 1], t, width), 0.0));
}
} // namespace tembra
