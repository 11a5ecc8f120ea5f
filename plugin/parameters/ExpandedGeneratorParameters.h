// The expanded modulation generators' host parameters: envelopes 5 to 8,
// MSEG 3 and 4, each route's expanded source and via fields, and the signed
// levels of ENV 1 to 4 and LFO 1 to 8. The envelope control table is shared
// with the processor's parameter cache, which walks the same rows.
#pragma once

#include <array>

namespace tembra
{
enum class ExtraEnvelopeControlKind : unsigned char
{
    floating,
    choice, // a two-way switch (0 to 1, step 1, default 0) declared as a choice
};

struct ExtraEnvelopeControl
{
    const char* idSuffix;   // "env" + N + idSuffix
    const char* nameSuffix; // "ENV " + N + " " + nameSuffix
    ExtraEnvelopeControlKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
};

inline constexpr int extraEnvelopeControlCount = 16;
inline constexpr int firstExtraEnvelope = 5;
inline constexpr int lastExtraEnvelope = 8;

extern const std::array<ExtraEnvelopeControl, extraEnvelopeControlCount> extraEnvelopeControls;
} // namespace tembra
