// The engine's side of the per-voice performance inputs and queries.
//
// The engine hands every voice its channel's performance values, pressure,
// the global generator outputs and the vector motion offsets, and asks it for
// its amplitude envelope level when it chooses a voice to steal. A voice
// offers named setters and accessors for these; a voice that keeps the
// performance values as plain members without setters gets them stored
// directly, and inputs a voice has no place for yet are skipped. Keeping the
// calls here lets the note handling run against any voice type.
#pragma once

#include <cmath>

namespace tembra::voice_inputs
{
// [audio] Amplitude envelope level (0 when the voice offers neither form).
template <class V>
float envelopeLevel(const V& v) noexcept
{
    if constexpr (requires { v.getEnvelopeLevel(); })
        return v.getEnvelopeLevel();
    else if constexpr (requires { v.envelopes[0].getCurrentLevel(); })
        return v.envelopes[0].getCurrentLevel();
    else
        return 0.0f;
}

template <class V>
void setPolyAftertouch(V& v, float value) noexcept
{
    if constexpr (requires { v.setPolyAftertouch(value); })
        v.setPolyAftertouch(value);
    else if constexpr (requires { v.polyAftertouch = value; })
        v.polyAftertouch = value;
}

template <class V>
void setMpePressure(V& v, float value) noexcept
{
    if constexpr (requires { v.setMpePressure(value); })
        v.setMpePressure(value);
    else if constexpr (requires { v.mpePressure = value; })
        v.mpePressure = value;
}

// Mod wheel, channel pressure, timbre, the selected controller and eight macros.
template <class V>
void setChannelPerformanceModulators(V& v, float wheel, float pressure, float timbre, float cc, const float* macros) noexcept
{
    if constexpr (requires { v.setChannelPerformanceModulators(wheel, pressure, timbre, cc, macros); })
        v.setChannelPerformanceModulators(wheel, pressure, timbre, cc, macros);
    else if constexpr (requires {
                           v.modWheel = wheel;
                           v.channelPressure = pressure;
                           v.mpeTimbre = timbre;
                           v.midiCcValue = cc;
                           v.macros[0] = macros[0];
                       })
    {
        v.modWheel = wheel;
        v.channelPressure = pressure;
        v.mpeTimbre = timbre;
        v.midiCcValue = cc;
        for (int i = 0; i < 8; ++i)
            v.macros[static_cast<decltype(v.macros.size())>(i)] = macros[i];
    }
}

template <class V>
void setVectorMotionOffsets(V& v, float x, float y) noexcept
{
    if constexpr (requires { v.setVectorMotionOffsets(x, y); })
        v.setVectorMotionOffsets(x, y);
}

// This sample's global LFO 1..4 and MSEG 1..2 outputs.
template <class V>
void setGlobalModulationGenerators(V& v, float lfo1, float lfo2, float lfo3, float lfo4, float mseg1, float mseg2) noexcept
{
    if constexpr (requires { v.setGlobalModulationGenerators(lfo1, lfo2, lfo3, lfo4, mseg1, mseg2); })
        v.setGlobalModulationGenerators(lfo1, lfo2, lfo3, lfo4, mseg1, mseg2);
}

} // namespace tembra::voice_inputs
