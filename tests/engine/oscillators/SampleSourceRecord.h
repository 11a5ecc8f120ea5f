// The oscillator record the sample player tests and the sample player bench
// start from: every Zaded control at "the sample's own" (-1), the resonator at
// its default resonance, all intervals allowed, the frequency-domain defaults.
#pragma once

#include "engine/oscillators/OscillatorSourceParameters.h"
#include "engine/oscillators/samples/VectorBinPlayback.h"

namespace tembra::test
{
inline OscillatorSourceParameters sampleSourceRecord() noexcept
{
    OscillatorSourceParameters s {};
    s.pitchScale = 4095;
    s.zadedResonatorResonance = 30.0f;
    s.tempoBpm = 120.0f;
    s.zadedGrainDensity = s.zadedSampleLevel = s.zadedEngineLevel = -1.0f;
    s.zadedGrainRatio = s.zadedGrainEnvelope = s.zadedGrainPitchRandom = s.zadedGrainStartWidth = -1.0f;
    s.zadedGrainModLevel = s.zadedGrainJitter = -1.0f;
    s.vectorSample = defaultSpectralParameters();
    return s;
}
} // namespace tembra::test
