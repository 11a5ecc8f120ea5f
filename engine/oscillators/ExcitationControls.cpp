// The exciter control table.
#include "engine/oscillators/ExcitationControls.h"

namespace tembra
{
// Keeps the limits, default and step of the exciter controls as constant rows. Position is the
// only link: control(k) is clamped with row k - 1, so swapping two rows silently gives each
// control the other's range. The 1 ms minimum on the decay and drop times also keeps the exciter's
// divisions by them away from zero.
const std::array<ExcitationControlSpec, excitationControlCount> excitationControls = { {
    { "MODE", 0.0f, 4.0f, 0.0f, 1.0f },
    { "LEVEL", 0.0f, 1.0f, 0.66995054f, 0.0001f },
    { "TRIM", -36.0f, 12.0f, -12.0f, 0.01f },
    { "COARSE", -72.0f, 72.0f, 0.0f, 0.01f },
    { "FINE", -100.0f, 100.0f, 0.0f, 0.01f },
    { "KEY FOLLOW", 0.0f, 100.0f, 100.0f, 0.01f },
    { "DECAY", 1.0f, 5000.0f, 400.0f, 0.01f },
    { "FM INDEX", 0.0f, 12.0f, 3.0f, 0.001f },
    { "MOD RATIO", 0.01f, 16.0f, 0.05f, 0.0001f },
    { "MOD DECAY", 1.0f, 5000.0f, 150.0f, 0.01f },
    { "PITCH DROP", -48.0f, 48.0f, 0.0f, 0.01f },
    { "DROP TIME", 1.0f, 1000.0f, 40.0f, 0.01f },
    { "NOISE COLOUR", 0.0f, 16.0f, 0.0f, 1.0f },
    { "TONE", 20.0f, 20000.0f, 20000.0f, 0.01f },
    { "TONE Q", 0.1f, 10.0f, 0.7071f, 0.0001f },
    { "TONE MODE", 0.0f, 3.0f, 0.0f, 1.0f },
    { "PAN", -100.0f, 100.0f, 0.0f, 0.01f },
    { "ROUTE", 0.0f, 3.0f, 0.0f, 1.0f },
    { "LEVEL RANGE", 0.0f, 24.0f, 12.0f, 0.01f },
} };
} // namespace tembra
