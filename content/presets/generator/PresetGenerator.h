// Seeded preset generator: three reproducible variations of a sound from a
// handful of musical choices and a 32-bit seed. The same settings, seed,
// variation and library contents always give the same patch. [message]
#pragma once

#include "content/presets/generator/GeneratorPatch.h"
#include "content/presets/generator/GeneratorSettings.h"

class Tembra3WavetableLibrary;

namespace tembra::preset::generator
{
// Variation 0, 1 or 2 of the sound. Reads the library's entry list only.
// A sampled-instrument request without a factory instrument gives a patch
// with an empty name and no values.
Patch makePatch(Settings settings, int variation, const Tembra3WavetableLibrary& library);

// Name of a generator engine 0..19 (as the summary and the page show it).
juce::String engineName(int engine);
} // namespace tembra::preset::generator
