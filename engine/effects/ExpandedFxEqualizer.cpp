// Four-band parametric EQ (FX type 26). Controls: 0-11 frequency, gain and Q
// of bands 1 to 4, 12-15 the band switches; modes 0 "All Bands", 1-4 bypass
// one band. Bell mode runs one peaking section per band and channel; contour
// mode (the record's contour switch) runs the contour equalizer with a fifth
// band from the contour fields, where the switches' modulation offsets drive
// the fifth band and the depth instead. Coefficients follow every 32 samples.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ExpandedFxCircuits.h"

namespace tembra
{
void ExpandedFx::parametricEq(float& left, float& right) noexcept
{
    const bool update = (sampleCounter & 31u) == 0u;
    if (parameters.contourEq)
    {
        float contour[4];
        for (std::size_t i = 0; i < 4; ++i)
            contour[i] = contourSmoothers[i].nextValue();
        if (update)
        {
            const auto offset = [this](std::size_t i) noexcept {
                return isFiniteValue(controlModulation[i]) ? controlModulation[i] : 0.0f;
            };
            std::array<float, 15> values {};
            for (std::size_t i = 0; i < 12; ++i)
                values[i] = controls[i];
            for (std::size_t k = 0; k < 4; ++k)
                values[3 * k] = ContourEqualizer::modulatedFrequency(controlSmoothers[3 * k].current, offset(3 * k),
                                                                     static_cast<int>(k));
            values[12] = ContourEqualizer::modulatedFrequency(contour[0], offset(12), 4);
            values[13] = contour[1] + 36.0f * offset(13);
            values[14] = contour[2] + 14.9f * offset(14);
            contourEqualizer.set(sampleRate, values, contour[3] + offset(15));
        }
        contourEqualizer.process(left, right);
        return;
    }

    const auto rate = static_cast<float>(sampleRate);
    for (std::size_t k = 0; k < 4; ++k)
    {
        Biquad& l = cachedSections[2 * k];
        Biquad& r = cachedSections[2 * k + 1];
        if (update)
        {
            const bool bypassed = parameters.mode == static_cast<int>(k) + 1 || controls[12 + k] < 0.5f;
            const float gain = bypassed ? 0.0f : controls[3 * k + 1];
            l.bell(rate, controls[3 * k], gain, controls[3 * k + 2]);
            r.bell(rate, controls[3 * k], gain, controls[3 * k + 2]);
        }
        left = l.process(left);
        right = r.process(right);
    }
}
} // namespace tembra
