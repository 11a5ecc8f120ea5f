// The oscillators' slow pitch drift, on its own for the pictures that draw it.
#pragma once

namespace tembra
{
// Slow pitch drift wave (-1..1) from the fixed phase pair A, B and, above
// 3 cents, the identity-derived pair C, D faded in up to 85 %.
float oscillatorDriftWave(double a, double b, double c, double d, float driftCents) noexcept;
} // namespace tembra
