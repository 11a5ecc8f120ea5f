// The oscillator record the sample player tests and the sample player bench
// start from: every Zaded control at "the sample's own" (-1), the resonator at
// its default resonance, all intervals allowed, the frequency-domain defaults;
// and a bank holding a stereo recording of uniform noise.
#pragma once

#include "engine/oscillators/OscillatorSourceParameters.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/samples/VectorBinPlayback.h"

#include <memory>
#include <random>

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

// `frames` frames at 44.1 kHz, left and right drawn in turn from -1..1 (seeded).
inline std::shared_ptr<const WavetableBank> noiseRecording(int mode, int frames, unsigned seed)
{
    SamplePlaybackData d;
    d.sampleMode = mode;
    d.sampleRate = 44100.0;
    std::mt19937 noise(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i)
    {
        d.left.push_back(u(noise));
        d.right.push_back(u(noise));
    }
    return WavetableBank::fromSample(std::move(d), "noise");
}
} // namespace tembra::test
