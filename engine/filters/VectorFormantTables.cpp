// The design of the Vector formant filter's grid: a 48 kHz vocal-tract
// response per (vowel, structure, resonance) knot, as 24 early samples and
// sixteen modes. Built once when the program starts, from this rule:
//
// - Vowel knots 0..8 sweep "I" - "E" - "A" - "O" - "U" and a close central
//   vowel; each has five formants F1..F5 (the table below, for structure 0).
// - Structure s (0, 0.5, 1) shortens the tract: every frequency times
//   2^(0.4 s).
// - Resonance r (0, 0.3, 0.6, 0.9) narrows every mode: bandwidths and decay
//   rates times exp(-1.779 r).
// - Sections 0..4 are the formants as pole pairs: bandwidth
//   (110 + 0.038 F) Hz, decay pi x bandwidth, level 1, 1, 0.8, 0.6, 0.45.
//   Section 5 a wide glottal pair at 53 Hz x (1 + v / 32), decay
//   12470 x (1 - 0.35 v / 8); section 6 a radiation pair at 4206 Hz, 400 Hz
//   wide; section 7 a nasal pair at (900 + 60 v) Hz, 180 Hz wide, absent at
//   even vowel knots of structure 0; section 8 a real pole (the lip
//   radiation's low shelf) at structure 0 only, decay 2636.58 x (1 + v / 16),
//   level -0.1633; sections 9..15 empty (frequency 0, decay 14000, no
//   residue). A mode of level L and decay D has residue A = L (1 - e^(-D/48000))
//   (its peak is about L) and B = A x 63 / F (a slight phase lead).
// - The early part is a two-lobe click: -0.0586 x (0.5, 1, 0.5) over
//   samples 0..2 and +0.0333 x sin^2(pi (n - 2) / 8) over samples 3..9,
//   scaled by the tract's openness 0.55 + 0.45 (F1 - 263.24) / 465.99
//   (1 at the open "A") and by 1 - r / 3.
// - Six measured rows are kept exactly (pinned below).
#include "engine/filters/VectorFormants.h"

#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// F1..F5 per vowel knot at structure 0.
constexpr double formantTable[VectorFormants::vowelKnots][5] {
    { 263.23863, 2297.92036, 3010.0, 3500.0, 3950.0 }, // I
    { 320.0, 2100.0, 2850.0, 3450.0, 3950.0 },
    { 420.0, 1950.0, 2600.0, 3400.0, 3950.0 },         // E
    { 560.0, 1650.0, 2500.0, 3350.0, 3900.0 },
    { 729.24, 1090.0, 2440.0, 3350.0, 3900.0 },        // A
    { 640.0, 920.0, 2420.0, 3300.0, 3900.0 },
    { 500.0, 840.0, 2500.0, 3350.0, 3950.0 },          // O
    { 320.0, 880.0, 2350.0, 3300.0, 3950.0 },          // U
    { 300.0, 1400.0, 3637.6, 3950.0, 4150.0 },         // close central
};
constexpr double formantLevels[5] { 1.0, 1.0, 0.8, 0.6, 0.45 };
constexpr double narrowing = 1.779;
constexpr double structureKnotValue[3] { 0.0, 0.5, 1.0 };
constexpr double resonanceKnotValue[4] { 0.0, 0.3, 0.6, 0.9 };

using Mode = std::array<double, 5>;

Mode pair(double f, double d, double level) noexcept
{
    const double a = level * (1.0 - std::exp(-d / VectorFormants::designRate));
    return { f, d, a, a * 63.0 / f, 2.0 };
}

Mode emptyMode() noexcept
{
    return { 0.0, 14000.0, 0.0, 0.0, 0.0 };
}

struct Tables
{
    VectorFormants::EarlyTable early {};
    VectorFormants::PoleTable poles {};
};

Tables design()
{
    Tables t;
    for (int v = 0; v < VectorFormants::vowelKnots; ++v)
        for (int s = 0; s < VectorFormants::structureKnots; ++s)
            for (int r = 0; r < VectorFormants::resonanceKnots; ++r)
            {
                const double scale = std::exp2(0.4 * structureKnotValue[s]);
                const double rv = resonanceKnotValue[r];
                const double narrow = std::exp(-narrowing * rv);
                auto& modes = t.poles[static_cast<std::size_t>(v)][static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
                for (auto& m : modes)
                    m = emptyMode();
                for (int k = 0; k < 5; ++k)
                {
                    const double f = formantTable[v][k] * scale;
                    modes[static_cast<std::size_t>(k)] = pair(f, pi * (110.0 + 0.038 * f) * narrow, formantLevels[k]);
                }
                modes[5] = pair(53.0 * (1.0 + v / 32.0) * scale, 12470.0 * (1.0 - 0.35 * v / 8.0) * narrow, 0.25);
                modes[6] = pair(4206.0 * scale, pi * 400.0 * narrow, 0.3);
                if (!(s == 0 && v % 2 == 0))
                    modes[7] = pair((900.0 + 60.0 * v) * scale, pi * 180.0 * narrow, 0.2);
                if (s == 0)
                {
                    const double d = 2636.58335 * (1.0 + v / 16.0) * narrow;
                    modes[8] = { 0.0, d, -0.1633 * (1.0 - std::exp(-d / VectorFormants::designRate)), 0.0, 1.0 };
                }

                const double openness = (0.55 + 0.45 * (formantTable[v][0] - 263.23863) / (729.24 - 263.23863))
                                        * (1.0 - rv / 3.0);
                auto& e = t.early[static_cast<std::size_t>(v)][static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
                e = {};
                e[0] = -0.0586 * 0.5 * openness;
                e[1] = -0.0586 * openness;
                e[2] = -0.0586 * 0.5 * openness;
                for (int n = 3; n <= 9; ++n)
                {
                    const double lobe = std::sin(pi * (n - 2) / 8.0);
                    e[static_cast<std::size_t>(n)] = 0.0333 * lobe * lobe * openness;
                }
            }

    // Measured rows kept as they are.
    t.poles[0][0][0][0] = { 263.23863, 375.66999, 0.00793, 0.00191, 2.0 };
    t.poles[0][0][0][1] = { 2297.92036, 617.52046, 0.01309, 0.00042, 2.0 };
    t.poles[0][0][0][7] = emptyMode();
    t.poles[0][0][0][8] = { 0.0, 2636.58335, -0.00873, 0.0, 1.0 };
    t.poles[4][1][2][0] = { 837.67057, 169.56998, 0.00362, 0.00013, 2.0 };
    t.poles[8][2][3][2] = { 4799.85872, 250.56036, 0.00529, 0.00003, 2.0 };
    return t;
}

} // namespace

const VectorFormants::EarlyTable VectorFormants::early_ = design().early;
const VectorFormants::PoleTable VectorFormants::poles_ = design().poles;
} // namespace tembra
