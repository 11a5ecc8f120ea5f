// Coefficient side of the parametric section (see ParametricSection.h).
#include "engine/filters/ParametricSection.h"

#include <cmath>
#include <numbers>

namespace tembra
{
void ParametricSection::set(double sampleRate, int type, float frequencyHz, float gainDb, float q) noexcept
{
    // The negated comparison also catches a NaN rate. Returning before a member is written keeps
    // the last valid set whole.
    if (!(sampleRate > 0.0) || !isFiniteValue(sampleRate) || !isFiniteValue(frequencyHz) || !isFiniteValue(gainDb)
        || !isFiniteValue(q))
        return;

    // The cap comes first, and the floor tests the request itself: at 48 kHz a request of 30000 Hz
    // gives 21600 and one of 3 Hz gives 10.
    double f = std::fmin(0.45 * sampleRate, static_cast<double>(frequencyHz));
    if (frequencyHz < 10.0f)
        f = 10.0;
    // Beyond +-120 dB the shelf and peak formulas overflow; nobody asks for more.
    gainDb = gainDb < -120.0f ? -120.0f : (gainDb > 120.0f ? 120.0f : gainDb);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    const double cosw = std::cos(w);
    // A is the square root of the linear gain, because the formulas apply it twice: +6 dB gives
    // about 1.41, and a peak's centre gain A * A about 2.
    const double A = std::pow(10.0, static_cast<double>(gainDb) / 40.0);
    const double qq = q < 0.05f ? 0.05 : (q > 20.0f ? 20.0 : static_cast<double>(q));
    const double alpha = std::sin(w) / (2.0 * qq);
    const double sqA2alpha = 2.0 * std::sqrt(A) * alpha;

    double nb0, nb1, nb2, na0, na1, na2;
    switch (type)
    {
        // At 0 dB A is 1 and numerator and denominator match term by term, so the shelf passes its
        // input through. Otherwise the gain at 0 Hz is A * A.
        case lowShelf:
            nb0 = A * ((A + 1.0) - (A - 1.0) * cosw + sqA2alpha);
            nb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosw);
            nb2 = A * ((A + 1.0) - (A - 1.0) * cosw - sqA2alpha);
            na0 = (A + 1.0) + (A - 1.0) * cosw + sqA2alpha;
            na1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosw);
            na2 = (A + 1.0) + (A - 1.0) * cosw - sqA2alpha;
            break;
        case peak:
            nb0 = 1.0 + alpha * A;
            nb1 = -2.0 * cosw;
            nb2 = 1.0 - alpha * A;
            na0 = 1.0 + alpha / A;
            na1 = -2.0 * cosw;
            na2 = 1.0 - alpha / A;
            break;
        case highPass:
            nb0 = (1.0 + cosw) / 2.0;
            nb1 = -(1.0 + cosw);
            nb2 = (1.0 + cosw) / 2.0;
            na0 = 1.0 + alpha;
            na1 = -2.0 * cosw;
            na2 = 1.0 - alpha;
            break;
        case lowPass:
            nb0 = (1.0 - cosw) / 2.0;
            nb1 = 1.0 - cosw;
            nb2 = (1.0 - cosw) / 2.0;
            na0 = 1.0 + alpha;
            na1 = -2.0 * cosw;
            na2 = 1.0 - alpha;
            break;
        case bandPass:
            nb0 = alpha;
            nb1 = 0.0;
            nb2 = -alpha;
            na0 = 1.0 + alpha;
            na1 = -2.0 * cosw;
            na2 = 1.0 - alpha;
            break;
        // The low shelf with cosw negated and the b1 and a1 terms turned in sign, which moves the
        // gain from 0 Hz to half the sample rate.
        default: // high shelf
            nb0 = A * ((A + 1.0) + (A - 1.0) * cosw + sqA2alpha);
            nb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw);
            nb2 = A * ((A + 1.0) + (A - 1.0) * cosw - sqA2alpha);
            na0 = (A + 1.0) - (A - 1.0) * cosw + sqA2alpha;
            na1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosw);
            na2 = (A + 1.0) - (A - 1.0) * cosw - sqA2alpha;
            break;
    }
    // The division runs in double and is narrowed last, so rounding to float happens once for each
    // coefficient.
    b0 = static_cast<float>(nb0 / na0);
    b1 = static_cast<float>(nb1 / na0);
    b2 = static_cast<float>(nb2 / na0);
    a1 = static_cast<float>(na1 / na0);
    a2 = static_cast<float>(na2 / na0);
}
} // namespace tembra
