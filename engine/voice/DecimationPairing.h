// Two voices' stretches run side by side: their filters and their output
// decimations.
//
// The low-pass decimation that ends a voice's stretch is a recursion that
// waits on its own latency, and each voice runs its own. A voice rendered
// with a pairing leaves the usual decimation of a stretch waiting here; the
// next voice whose stretch ends the same way (of the same length) runs both
// at once, each recursion beside the other's, and the waiting stretch's host
// samples are added first. Anything else a voice adds to the caller's span
// lets the waiting stretch finish alone before it, so every span sample takes
// the voices' contributions in the order they come without a pairing.
//
// The serial filters' pipeline is such a recursion too, and so are 24 dB
// state-variable circuits first in series. A voice's last stretch of the call
// whose filters 1/2 run so leaves its router inputs and amplitude stage
// waiting here; the next voice's stretch of the same length with such filters
// runs both voices' filters in one run, then the waiting voice's amplitude
// stage and decimation, then its own. Up to three stretches wait so: the
// fourth voice's runs all four voices' filters at once (plain ladders or OTA
// pairs in eight lanes), then each voice's amplitude stage in voice order. Anything else the next voice's filters
// or outputs do lets the waiting stretch finish alone first. Voices rendered
// in rounds (SynthEngine::renderVoiceRounds) end a call's part after each
// stretch, so every stretch may wait; a voice's own waiting stretch finishes
// before its next part. A stretch that keeps its filter runs behind its
// control blocks waits with them (each run's end, router settings and the
// retunes before it), and pairs with any stretch of the same length, the two
// voices' runs split at either's ends.
// Engine-owned for one pass over the voices; settle() before the span is read.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
class Voice;
struct WaitingFilterStretch;
struct FilterGroupScratch;

class DecimationPairing
{
public:
    // Which waits are taken: decimations, and filters when given a place for
    // the waiting stretch (the engine's).
    // The engine's place holds filterGroup - 1 waiting stretches, and the
    // scratch a full group runs in (both given, or neither).
    static constexpr int filterGroup = 4; // voices whose filters run in one group, at most
    explicit DecimationPairing(bool decimations = true, WaitingFilterStretch* filterStore = nullptr,
                               FilterGroupScratch* groupScratch = nullptr) noexcept
        : store(filterStore), scratch(groupScratch), pairDecimations(decimations)
    {
    }

    // [audio] The waiting stretches finish alone: the filters' first (whose
    // decimation may wait in turn), then the decimation's.
    void settle() noexcept;

    // Stretches decimated beside another voice's (diagnostics).
    std::uint64_t pairedStretches() const noexcept { return paired; }
    // Stretches whose filters ran beside another voice's (diagnostics).
    std::uint64_t pairedFilterStretches() const noexcept { return pairedFilters; }

private:
    friend class Voice;
    void settleFilters() noexcept;
    Voice* waiting = nullptr;
    bool filterWaits(const Voice* v) const noexcept
    {
        for (int i = 0; i < filterWaitingCount; ++i)
            if (filterWaiting[static_cast<std::size_t>(i)] == v)
                return true;
        return false;
    }
    std::array<Voice*, filterGroup - 1> filterWaiting {}; // in the order they came
    int filterWaitingCount = 0;
    WaitingFilterStretch* store = nullptr; // filterGroup - 1 of them
    FilterGroupScratch* scratch = nullptr;
    std::uint64_t paired = 0, pairedFilters = 0;
    bool pairDecimations = true;
};
} // namespace tembra
