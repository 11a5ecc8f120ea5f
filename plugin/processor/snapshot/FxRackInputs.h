// What the FX family of the parameter snapshot reads besides parameters: the
// FX rack model's routing mode, slot order and slot branches, and the FX hold
// words the MIDI input leaves for the block (FX type << 1 | hold, 0 = nothing
// pending). Null arrays read as branch 0, no pending hold and the identity
// order. [audio]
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
    const std::array<std::atomic<int>, 16>* order = nullptr; // slot at each rack position
};
} // namespace tembra::snapshot
