// One oscillator as the engine plays it, for pictures drawn off the audio
// thread: the engine's own code behind a header that carries only the
// settings' types, so the editor does not compile the oscillator's headers.
#pragma once

#include "engine/oscillators/Fm4Parameters.h"
#include "engine/oscillators/OscWarpMode.h"
#include "engine/oscillators/OscillatorSourceParameters.h"

namespace tembra
{
class WavetableBank;

// A fresh oscillator on `bank` at `sampleRate`, set from `source` and `fm`,
// tuned to `frequencyHz` and started as a note: after `warmUpSamples` samples
// the next `count` go to `out`, with the table position and warp given and no
// phase modulation. Allocates the oscillator; not for the audio thread.
void renderOscillatorPreview(const OscillatorSourceParameters& source, const Fm4Parameters& fm,
                             const WavetableBank& bank, double sampleRate, double frequencyHz, float position,
                             OscWarpMode warpMode, float warpAmount, int warmUpSamples, float* out, int count);
} // namespace tembra
