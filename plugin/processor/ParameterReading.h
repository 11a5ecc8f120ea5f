// Reading rules of the parameter snapshot: how a cached plain parameter value
// becomes a field of the engine's record. Every family of the snapshot fill
// names its rule with these functions, so one rule reads the same everywhere.
// [audio] All are pure and allocation-free.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tembra::snapshot
{
// On at 0.5 or more; NaN reads as off.
inline bool flag(float v) noexcept { return v >= 0.5f; }

// Integer part, toward zero; NaN reads as 0 and huge values saturate.
inline int trunc(float v) noexcept
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483520.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Nearest integer, halves away from zero.
inline int nearest(float v) noexcept { return trunc(std::round(v)); }

inline int clampInt(int v, int lo, int hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

// trunc, then clamp.
inline int truncClamp(float v, int lo, int hi) noexcept { return clampInt(trunc(v), lo, hi); }
// nearest, then clamp.
inline int nearestClamp(float v, int lo, int hi) noexcept { return clampInt(nearest(v), lo, hi); }

// Bit k of an m-bit mask parameter.
inline bool maskBit(float v, int bits, int k) noexcept
{
    const int mask = nearestClamp(v, 0, (1 << bits) - 1);
    return ((mask >> k) & 1) != 0;
}

// Float clamp written as two comparisons (a NaN passes unchanged).
inline float clampFloat(float v, float lo, float hi) noexcept
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

inline float percentTimes(float v) noexcept { return v * 0.01f; }
inline float percentDivided(float v) noexcept { return v / 100.0f; }
inline float msToSecondsTimes(float v) noexcept { return v * 0.001f; }
inline float msToSecondsDivided(float v) noexcept { return v / 1000.0f; }

inline float dbToGain(float db) noexcept { return std::pow(10.0f, db * 0.05f); }

// dB clamped to -24..+24; below -24 exactly the -24 dB gain.
inline float dbToGainFloor24(float db) noexcept
{
    if (db < -24.0f)
        return 0.06309573f;
    return dbToGain(db > 24.0f ? 24.0f : db);
}

// Silent at or below the floor (the oscillator, sub and noise levels: -100 dB).
inline float dbToGainSilentAt(float db, float floorDb) noexcept { return db <= floorDb ? 0.0f : dbToGain(db); }

// A non-finite value is replaced by a fallback.
inline float finiteOr(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }
} // namespace tembra::snapshot
