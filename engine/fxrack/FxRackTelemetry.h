// Meter snapshot of the FX rack as the editor reads it: per slot the peak
// entering the effect and leaving the slot (dB, -72..24) and an activity
// value, then the peaks of lane A, lane B and the rack output.
// Light header: plain data only.
#pragma once

#include <array>

namespace tembra
{
struct FxSlotTelemetry
{
    float inputDb = -72.0f;
    float outputDb = -72.0f;
    float activity = 0.0f; // linear, 0 or more
};

struct FxRackTelemetry
{
    std::array<FxSlotTelemetry, 16> slots {};
    float laneADb = -72.0f;
    float laneBDb = -72.0f;
    float outputDb = -72.0f;
};
} // namespace tembra
