// The generator's part writers: each appends the (parameter ID, plain value)
// pairs that spell one choice (a source, a filter circuit, a modulation route,
// an effect slot) to a patch's value list. Only configureFx draws random
// numbers, from the detail generator it is given. [message]
#pragma once

#include "content/presets/generator/GeneratorPatch.h"
#include "content/presets/generator/GeneratorSettings.h"
#include "content/presets/generator/GeneratorTables.h"
#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSource.h"
#include "engine/oscillators/SourceShape.h"

namespace tembra::preset::generator
{
// Oscillator 0..3 with generator engine 0..19; gain in dB, pan in percent,
// octave in octaves.
void configureSource(Patch& patch, int oscillator, int engine, SourceShape shape, float wave, float character, float gain,
                     float pan, int octave);

// Filter 1..4 with circuit 0..32 (`filterNames`).
void configureFilter(Patch& patch, int circuit, float cutoffHz, float resonance, float driveDb, int filter);

// Matrix slot 1..64.
void route(Patch& patch, int slot, ModSource source, ModDestination destination, float amount);

// FX slot 0..15 with FX type 11..56, voiced for the settings' kind, colour
// and motion; `random` is the generator's detail generator.
void configureFx(Patch& patch, int slot, int type, const Settings& settings, juce::Random& random);

// Display name of an FX type 11..56 (the character units by their own names).
juce::String fxTypeName(int type);
} // namespace tembra::preset::generator
