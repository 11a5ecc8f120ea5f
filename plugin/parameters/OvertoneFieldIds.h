// IDs of an oscillator's overtone design fields: the partial design itself
// (architecture controls, spectrum switch, band levels) or its stored copy.
#pragma once

#include <string>

namespace tembra::parameters
{
// oscillatorIndex counts from 0 (the ID says index + 1). With `copy`:
// "osc<N>OvertoneCopy<field + 1>V94". Otherwise fields 0 to 6 give
// "osc<N>Architecture13" + Shape, Wave, Character, Drift, P1, P2, P3, field 7
// "osc<N>PartialSpectrumV18" and field 8 onwards "osc<N>Partial<field - 7>LevelV18".
// A negative field counts as 0. [any]
std::string overtoneFieldId(int oscillatorIndex, int fieldIndex, bool copy);

} // namespace tembra::parameters
