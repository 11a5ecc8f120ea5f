// The per-block snapshot of every synth parameter: the voice-level part
// (every sound setting except the effects) as its base, followed by the FX
// rack's part. Readers use the voice-level members directly (p.voiceLimit)
// and the FX part through fx.
//
// The processor owns one, fills it from the host parameters at the start of
// every block and hands it to the engine, which copies the voice-level part
// into its voices with one block copy and the FX part member by member (the
// FX part holds shared impulse-response pointers). Editor previews and
// auditions build their own copies. A plain value type: no virtual functions,
// no owned memory except the impulse-response pointers.
#pragma once

#include "engine/fxrack/FxParameters.h"
#include "engine/records/SynthVoiceParameters.h"

namespace tembra
{
struct SynthParameters : SynthVoiceParameters   // first, and constructed first
{
    FxParameters fx;

    SynthParameters();

    SynthVoiceParameters& voicePart() noexcept { return *this; }
    const SynthVoiceParameters& voicePart() const noexcept { return *this; }
};

} // namespace tembra
