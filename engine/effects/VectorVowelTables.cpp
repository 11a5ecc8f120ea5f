// Grid tables of the Vector vowel filter, generated once from a short rule.
//
// Rule (all at 48 kHz):
// - Formant frequencies: nine vowel points, each five formants between about
//   260 Hz and 3.3 kHz (the list below; points 0, 4 and 8 are measured
//   voicings). The structure point s spreads the upper formants:
//   F x (1 + 0.03 s k / 4) for formant k.
// - Decays: measured at vowel points 0, 4 and 8, linear between them; the
//   resonance point r shortens the bandwidth geometrically: decay x
//   0.3528^(r / 3) (at the last point about a third of the first).
// - Numerator terms: g = 4.63e-5 x decay (so a formant's peak level stays
//   alike across resonance), h = 0.08 g sin(1.7 k + 0.9 v + 0.5 s).
// - Early taps: the measured 24-tap response of the first grid point, scaled
//   by (1 - 0.15 r / 3)(1 - 0.04 s)(1 + 0.03 cos(pi v / 8)) / 1.03, so the FIR
//   part recedes as the resonators take over.
// - The measured grid points (0,0,0), (0,0,3), (4,0,0) and (8,0,0) are stored
//   exactly as measured.
#include "engine/effects/VectorVowelFilter.h"

#include <cmath>

namespace tembra
{
namespace
{
using Formants = std::array<float, 5>;

constexpr std::array<Formants, 9> vowelFrequencies {{
    {597.4f, 1036.8f, 2241.5f, 2453.6f, 2751.6f},
    {520.0f, 1250.0f, 2330.0f, 2620.0f, 2950.0f},
    {440.0f, 1450.0f, 2420.0f, 2760.0f, 3100.0f},
    {340.0f, 1580.0f, 2500.0f, 2880.0f, 3200.0f},
    {264.3f, 1609.3f, 2572.0f, 2985.7f, 3279.7f},
    {300.0f, 1200.0f, 2480.0f, 2820.0f, 3150.0f},
    {400.0f, 900.0f, 2440.0f, 2740.0f, 3050.0f},
    {370.0f, 720.0f, 2410.0f, 2700.0f, 3000.0f},
    {348.3f, 596.1f, 2395.9f, 2672.1f, 2950.9f},
}};

constexpr std::array<Formants, 3> measuredDecays {{
    {364.8f, 426.2f, 660.6f, 696.9f, 786.9f},
    {353.4f, 538.9f, 602.0f, 709.2f, 715.0f},
    {243.2f, 492.4f, 601.0f, 698.1f, 716.0f},
}};

struct MeasuredRow
{
    int vowel, structure, resonance;
    float values[5][4];
};

constexpr MeasuredRow measuredRows[] = {
    {0, 0, 0, {{597.4f, 364.8f, 0.0169f, 0.001565f}, {1036.8f, 426.2f, 0.01967f, 0.001673f}, {2241.5f, 660.6f, 0.02845f, 0.004483f},
               {2453.6f, 696.9f, 0.02919f, -0.00204f}, {2751.6f, 786.9f, 0.03545f, -0.0009167f}}},
    {0, 0, 3, {{600.1f, 128.7f, 0.006095f, 0.0001111f}, {1039.3f, 150.1f, 0.007074f, 0.0002623f}, {2249.8f, 232.3f, 0.01081f, 0.000123f},
               {2450.2f, 253.8f, 0.01178f, -0.00002418f}, {2749.8f, 275.4f, 0.0128f, 0.0001913f}}},
    {4, 0, 0, {{264.3f, 353.4f, 0.01643f, 0.003608f}, {1609.3f, 538.9f, 0.02478f, 0.001692f}, {2572.0f, 602.0f, 0.02765f, 0.0003762f},
               {2985.7f, 709.2f, 0.03184f, 0.001101f}, {3279.7f, 715.0f, 0.03242f, 0.0000427f}}},
    {8, 0, 0, {{348.3f, 243.2f, 0.01134f, 0.001058f}, {596.1f, 492.4f, 0.02275f, 0.002461f}, {2395.9f, 601.0f, 0.0271f, 0.002102f},
               {2672.1f, 698.1f, 0.03037f, 0.001484f}, {2950.9f, 716.0f, 0.03213f, -0.0003161f}}},
};

constexpr std::array<float, 24> measuredEarly {
    -0.2593f,   -0.2443f,   -0.2106f,   -0.1619f,    -0.1037f,   -0.04202f,  0.01627f,   0.04914f,
    0.04743f,   0.04012f,   0.03141f,   0.02287f,    0.01532f,   0.009135f,  0.004439f,  0.001176f,
    -0.0008336f, -0.001833f, -0.002094f, -0.001874f, -0.001403f, -0.0008565f, -0.0003587f, 0.00002035f,
};

std::size_t gridIndex(int v, int s, int r)
{
    return static_cast<std::size_t>((v * VectorVowelFilter::structurePoints + s) * VectorVowelFilter::resonancePoints + r);
}

float decayAt(int v, int k)
{
    const auto kk = static_cast<std::size_t>(k);
    if (v <= 4)
        return measuredDecays[0][kk] + (measuredDecays[1][kk] - measuredDecays[0][kk]) * static_cast<float>(v) / 4.0f;
    return measuredDecays[1][kk] + (measuredDecays[2][kk] - measuredDecays[1][kk]) * static_cast<float>(v - 4) / 4.0f;
}
} // namespace

const VectorVowelFilter::PoleTable& VectorVowelFilter::poles() noexcept
{
    static const PoleTable table = [] {
        PoleTable t {};
        for (int v = 0; v < vowelPoints; ++v)
            for (int s = 0; s < structurePoints; ++s)
                for (int r = 0; r < resonancePoints; ++r)
                    for (int k = 0; k < resonators; ++k)
                    {
                        const std::size_t at = (gridIndex(v, s, r) * resonators + static_cast<std::size_t>(k)) * 4;
                        const double spread = 1.0 + 0.03 * s * k / 4.0;
                        const double decay = decayAt(v, k) * std::pow(0.3528, r / 3.0);
                        const double g = 4.63e-5 * decay;
                        t[at] = static_cast<float>(vowelFrequencies[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)] * spread);
                        t[at + 1] = static_cast<float>(decay);
                        t[at + 2] = static_cast<float>(g);
                        t[at + 3] = static_cast<float>(0.08 * g * std::sin(1.7 * k + 0.9 * v + 0.5 * s));
                    }
        for (const MeasuredRow& row : measuredRows)
            for (std::size_t k = 0; k < resonators; ++k)
                for (std::size_t q = 0; q < 4; ++q)
                    t[(gridIndex(row.vowel, row.structure, row.resonance) * resonators + k) * 4 + q] = row.values[k][q];
        return t;
    }();
    return table;
}

const VectorVowelFilter::EarlyTable& VectorVowelFilter::earlyZeros() noexcept
{
    static const EarlyTable table = [] {
        EarlyTable t {};
        for (int v = 0; v < vowelPoints; ++v)
            for (int s = 0; s < structurePoints; ++s)
                for (int r = 0; r < resonancePoints; ++r)
                {
                    const double scale = (1.0 - 0.15 * r / 3.0) * (1.0 - 0.04 * s) * (1.0 + 0.03 * std::cos(3.141592653589793 * v / 8.0)) / 1.03;
                    for (std::size_t i = 0; i < earlyTaps; ++i)
                        t[gridIndex(v, s, r) * earlyTaps + i] = static_cast<float>(measuredEarly[i] * scale);
                }
        for (std::size_t i = 0; i < earlyTaps; ++i)
            t[i] = measuredEarly[i];
        return t;
    }();
    return table;
}
} // namespace tembra
