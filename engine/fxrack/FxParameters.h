// Settings of the 16-slot FX rack: the earlier fixed-chain records (carried,
// not processed), graph-mode settings, routing mode, parallel and
// send/return levels, level matching, per-slot branch, the processing order
// (entry i names the slot at position i) and the 16 slot records.
// Light header: part of the engine's parameter snapshot, no DSP code.
#pragma once

#include "engine/fxrack/FixedChainFxParameters.h"
#include "engine/fxrack/FxSlotParameters.h"

#include <array>
#include <cstdint>

namespace tembra
{
// Everything of the rack but its slots.
struct FxRackSettings
{
    // Earlier single-chain rack (copied, scene-morphed, not processed)
    DistortionFxParameters distortion;
    ChorusFxParameters chorus;
    PhaserFxParameters phaser;
    DelayFxParameters delay;
    ReverbFxParameters reverb;

    // Graph mode: the voices' audio routing graph feeds the rack
    bool graphMode = false;
    bool graphParallel = false;
    std::int32_t graphBusAfterMain = 0;    // bit 0 bus A, bit 1 bus B
    std::int32_t graphBusAlwaysReturn = 0; // bit 0 bus A, bit 1 bus B
    float graphSendToA = 0.0f;             // 0..1
    bool graphSendLinear = false;
    bool graphCascade = false;
    float graphDirectGain = 1.0f;
    float graphBusAGain = 1.0f;
    float graphBusBGain = 1.0f;
    std::array<std::int32_t, fxSlotCount> graphBus {};  // 0 main, 1 bus A, 2 bus B
    std::array<std::int32_t, fxSlotCount> graphBand {}; // 0 before split, 1 low, 2 high, 3 after
    bool graphBandSplit = false;
    float graphCrossoverHz = 1000.0f;

    std::int32_t routingMode = 0; // 0 linear, 1 parallel A/B, 2 send/return
    float parallelMix = 0.5f;     // lane B share
    float sendDb = 0.0f;
    float returnDb = -12.0f;
    float dryDb = 0.0f;
    bool levelMatch = false;
    std::array<std::int32_t, fxSlotCount> branch {}; // 0 main / lane A, 1 lane B / return, 2 after the rack
    std::array<std::int32_t, fxSlotCount> order {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

struct FxParameters : FxRackSettings
{
    std::array<FxSlotParameters, fxSlotCount> slots {};

    // [any] The rack settings and every slot's settings and banks in use (see
    // FxSlotParameters::copyInUse): what the FX rack runs, without the banks
    // no slot runs.
    void copyInUse(const FxParameters& from) noexcept
    {
        static_cast<FxRackSettings&>(*this) = from;
        for (std::size_t k = 0; k < slots.size(); ++k)
            slots[k].copyInUse(from.slots[k]);
    }
};
} // namespace tembra
