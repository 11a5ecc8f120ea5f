// Defaults of the whole synth parameter snapshot.
#include "engine/records/SynthParameters.h"

namespace tembra
{
// The voice-level part is built first (the base), then the FX part with the
// rack's defaults: slot order 0..15, every slot's record and banks at their
// initial values and every impulse-response pointer empty.
SynthParameters::SynthParameters() : SynthVoiceParameters(), fx() {}

} // namespace tembra
