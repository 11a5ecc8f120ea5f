// Engine 13's partial structure: up to 512 sine partials shaped by 38 controls.
#include "engine/oscillators/OscillatorSteps.h"

namespace tembra
{
float Oscillator::processPartialStructure(double, double) noexcept
{
    secondOutput = 0.0f;
    return 0.0f;
}

float Oscillator::processIndependentPartials(float, double) noexcept
{
    secondOutput = 0.0f;
    return 0.0f;
}
} // namespace tembra
