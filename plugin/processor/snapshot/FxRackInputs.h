// What the FX family of the parameter snapshot reads besides parameters: the
// FX rack model's routing mode and slot branches, and the FX hold words the
// MIDI input leaves for the block (FX type << 1 | hold, 0 = nothing pending).
// Null arrays read as branch 0 and no pending hold. [audio]
#pragma once

#include <array>
#include <atomic>

namespace tembra::snapshot
{
struct FxRackInputs
{
    int routingMode = 0; // 0 serial, 1 parallel A/B, 2 send/return
    const std::array<std::atomic<int>, 16>* branches = nullptr;
    const std::array<std::atomic<int>, 16>* holdWords = nullptr;
};
} // namespace tembra::snapshot
