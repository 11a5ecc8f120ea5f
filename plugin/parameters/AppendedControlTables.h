// The control tables behind two families of later-added parameters: the
// seven controls of an FX slot's stack unison ("fxSlot" n "StackUnisonP" k
// "V218") and the six of an envelope's audio follower ("env" n "AudioFollow"
// suffix "V219"). The layout declares the parameters from these rows and the
// collection binder checks them against the same rows.
#pragma once

#include <array>

namespace tembra
{
struct StackUnisonControlSpec
{
    const char* label;
    const char* unit;
    float start;
    float end;
    float defaultValue;
    float interval;
};

inline constexpr std::array<StackUnisonControlSpec, 7> stackUnisonControls { {
    { "VOICES", "", 1.0f, 8.0f, 5.0f, 1.0f },
    { "DETUNE", "%", 0.0f, 100.0f, 30.0f, 0.001f },
    { "RATE", "", 0.0f, 1.0f, 0.5f, 0.000001f },
    { "WIDTH", "%", 0.0f, 100.0f, 100.0f, 0.001f },
    { "HIGH PASS", "Hz", 10.0f, 20000.0f, 20.0f, 0.01f },
    { "LOW PASS", "Hz", 20.0f, 22000.0f, 20000.0f, 0.01f },
    { "RETRIGGER", "", 0.0f, 1.0f, 1.0f, 1.0f },
} };

struct AudioFollowerControlSpec
{
    const char* idSuffix;
    const char* label;
    float start;
    float end;
    float defaultValue;
    float interval;
};

inline constexpr std::array<AudioFollowerControlSpec, 6> audioFollowerControls { {
    { "Mode", "Audio Follow", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Input", "Audio Input", 0.0f, 8.0f, 0.0f, 1.0f },
    { "Gain", "Input Gain", 0.0f, 24.0f, 0.0f, 0.001f },
    { "Attack", "Attack", 0.0f, 1000.0f, 5.0f, 0.001f },
    { "Release", "Release", 5.0f, 10000.0f, 300.0f, 0.001f },
    { "Threshold", "Threshold", -50.0f, 0.0f, -50.0f, 0.001f },
} };
} // namespace tembra
