// A plain enabled route for tests: source, destination and amount, everything
// else at its default.
#pragma once

#include "engine/modulation/ModulationMatrix.h"

namespace tembra::test
{
inline ModulationSlot route(ModSource source, ModDestination destination, float amount)
{
    ModulationSlot slot {};
    slot.enabled = true;
    slot.source = source;
    slot.destination = destination;
    slot.amount = amount;
    return slot;
}
} // namespace tembra::test
