// Engine 13 ("Overtone"): the overtone bank.
#include "engine/oscillators/OscillatorSteps.h"

namespace tembra
{
float Oscillator::processOvertone(double, double, float) noexcept
{
    return 0.0f;
}
} // namespace tembra
