// What the performance engine's source files share: value clamps, the event
// builder and the room a reset waits for.
#pragma once

#include "engine/core/MidiEvent.h"

#include <cmath>
#include <cstdint>

namespace tembra::performance_detail
{
constexpr int resetHeadroom = 110;   // a reset writes 18 events; it waits for this much room

template <typename T>
T clampValue(T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float clampFinite(float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(v) ? clampValue(v, lo, hi) : fallback;
}

inline float clampUnit(float v) noexcept { return clampFinite(v, 0.0f, 1.0f, 0.0f); }

inline MidiEvent makeEvent(std::int32_t type, int note, int channel, float velocity, float value) noexcept
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = channel;
    e.velocity = velocity;
    e.value = value;
    e.sampleOffset = 0;
    e.controller = 0;
    return e;
}
} // namespace tembra::performance_detail
