// A wavetable library that lists the built-in bank alone, so generator tests
// see only the entries they add and not the shipped content of the day.
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"

namespace tembra::test
{
struct CoreOnlyLibrary : Tembra3WavetableLibrary
{
    CoreOnlyLibrary() { entries.resize(1); }
};
} // namespace tembra::test
