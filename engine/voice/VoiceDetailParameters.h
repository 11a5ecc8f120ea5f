// Voice settings held beside SynthVoiceParameters: per-oscillator unison
// detune and the own-unison mask, the vector-stack switches, the sub and
// noise levels and sub polarity, the envelope level and amount words, the
// velocity floor and curve and the ratio tuning. Plain record; the defaults
// leave every feature off and the levels at their neutral values. The voice
// clamps each field where it reads it.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct VoiceDetailParameters
{
    std::array<float, 4> oscillatorDetuneCents {};   // own detune 0..200 cents
    std::uint32_t ownUnisonMask = 0;                 // bit n-1: OSC n uses its own count
    std::array<bool, 4> vectorStack {};
    std::array<bool, 4> vectorStackLevel {};         // +5 dB stack level switch
    float subLevel = 0.0f;                           // 0..2
    float noiseLevel = 0.0f;                         // 0..2
    bool subPolarity = false;
    std::array<float, 4> envelopeLevel { 2.0f, 2.0f, 2.0f, 2.0f }; // ENV 1..4, above 1: use the amount
    float ampEnvelopeAmount = 1.0f;                  // ENV 1 amount 0..1
    float velocityFloor = 0.0f;                      // 0..1
    float velocityCurve = 0.0f;                      // -20..20
    // Ratio tuning per oscillator: follow a reference (0..3 an oscillator,
    // 4 the note) times the source's ratio position, plus its offset in Hz.
    std::array<bool, 4> ratioTuning {};
    std::array<std::int32_t, 4> ratioReference { 4, 4, 4, 4 };
};
} // namespace tembra
