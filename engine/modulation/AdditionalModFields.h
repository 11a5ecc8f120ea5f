// Field bindings of the additional modulation destinations: the float or
// 32-bit integer field of the synth parameters that holds each catalogue
// row's value in engine units (host value x the row's scale), plus the two
// further things the scoped guard reads: the engine each oscillator runs and
// the MSEG records. Rows without a field of that kind, rows out of range and
// oscillator / MSEG numbers outside 1..4 give null (engine: -1).
//
// Engine-specific oscillator controls of several engines share one field:
// per oscillator, "Architecture13P1", "EngineDetail0P1" and "Architecture12P1"
// are its source record's detail1, the P2 rows detail2 and the P3 rows detail3.
#pragma once

#include "engine/modulation/MsegParameters.h"

#include <cstdint>

namespace tembra
{
struct SynthParameters;
struct SynthVoiceParameters;

// [any] The voice-level part: every row except the FX slots' stack-unison controls.
float* additionalModParameter(SynthVoiceParameters& parameters, std::int32_t row) noexcept;
std::int32_t* additionalModIntegerParameter(SynthVoiceParameters& parameters, std::int32_t row) noexcept;
std::int32_t additionalModOscillatorEngine(const SynthVoiceParameters& parameters, int oscillator) noexcept;
MsegParameters* additionalModMsegParameters(SynthVoiceParameters& parameters, int mseg) noexcept;

// [any] The whole record, FX slots included.
float* additionalModParameter(SynthParameters& parameters, std::int32_t row) noexcept;
std::int32_t* additionalModIntegerParameter(SynthParameters& parameters, std::int32_t row) noexcept;
std::int32_t additionalModOscillatorEngine(const SynthParameters& parameters, int oscillator) noexcept;
MsegParameters* additionalModMsegParameters(SynthParameters& parameters, int mseg) noexcept;
} // namespace tembra
