// The light fields of a voice record (filter 1/2 cutoffs and resonances,
// source levels): the fields the short intake path takes, compared and
// copied without the voice's header.
#pragma once

namespace tembra
{
struct SynthVoiceParameters;

// [any] Writes the light fields of `incoming` into `kept`; true when the two
// records then match, that is, they differed in the light fields at most.
bool adoptVoiceLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept;
// [any] Writes the light fields of `incoming` into `kept`, for a caller that
// knows the rest of the two records to be the same.
void copyVoiceLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept;
// [any] True when the two records hold the same light fields, bit for bit.
bool sameVoiceLightFields(const SynthVoiceParameters& a, const SynthVoiceParameters& b) noexcept;
} // namespace tembra
