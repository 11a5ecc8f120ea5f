// Exciter set-up: rate-dependent coefficients, settings and note seeds. The
// strike and bow generators join process().
#include "engine/voice/ExcitationSource.h"

#include <cmath>

namespace tembra
{
void ExcitationSource::prepare(double newSampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    // A NaN rate fails the comparison and also becomes 8000, which keeps the divisions below
    // finite.
    sampleRate = newSampleRate >= 8000.0 ? newSampleRate : 8000.0;
    const double c = std::exp(-twoPi * 20.0 / sampleRate);
    brownPole = static_cast<float>(c);
    // White noise through a one-pole with pole c keeps its variance at this gain; at 48 kHz c is
    // about 0.9974 and the gain about 0.0723.
    brownGain = static_cast<float>(std::sqrt(std::fmax(1.0 - c * c, 0.0)));
    pole650 = static_cast<float>(std::exp(-twoPi * 650.0 / sampleRate));
    pole3500 = static_cast<float>(std::exp(-twoPi * 3500.0 / sampleRate));
    pole3 = static_cast<float>(std::exp(-twoPi * 3.0 / sampleRate));
    // Falls to 1/e in 2 ms, which is 96 samples at 48 kHz.
    clickDecay = static_cast<float>(std::exp(-1.0 / (sampleRate * 0.002)));
    clear();
    cachedSettingIndex = -1;
    // The argument is the member itself, so setParameters() must tolerate self-assignment.
    setParameters(parameters);
}

void ExcitationSource::setParameters(const ExcitationParameters& p) noexcept
{
    parameters = p;
}

void ExcitationSource::clear() noexcept
{
}

void ExcitationSource::process(double, float& left, float& right) noexcept
{
    left = 0.0f;
    right = 0.0f;
}
} // namespace tembra
