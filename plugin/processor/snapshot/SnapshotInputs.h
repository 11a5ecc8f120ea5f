// What every family of the parameter snapshot fill reads besides the cached
// parameter values: the block's tempo and transport facts, the FX rack
// model's routing and the pending FX holds, and the processor's own state
// (engine overrides, the vector pad's hand-overs and recorded path, the macro
// route ranges, the pending MIDI XY values). [audio]
#pragma once

#include "plugin/midi/Tembra3MidiXYValueSlots.h"
#include "plugin/processor/RawParameterCache.h"
#include "plugin/processor/snapshot/FxRackInputs.h"
#include "plugin/state/MacroRouteRange.h"

#include "engine/modulation/RecordedVectorPath.h"
#include "engine/records/SynthParameters.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tembra::snapshot
{
// Processor state read once per block. Two equal values give the same record,
// so the processor rebuilds the record only when this changed.
struct ProcessorStateInputs
{
    // Engine overrides: -1 none; quality 0..2, polyphony 4..64.
    int engineQualityOverride = -1;
    int renderQualityOverride = -1;
    int polyphonyOverride = -1;
    bool offline = false; // the host renders offline
    // The vector pad's live preview and its restart and seek requests.
    bool previewActive = false;
    float previewX = 0.0f, previewY = 0.0f;
    std::uint64_t restartRequests = 0, seekRequests = 0;
    float seekPhase = 0.0f;
    // Revision of the recorded path the block copied.
    std::uint64_t pathRevision = 0;

    bool operator==(const ProcessorStateInputs&) const = default;
};

using MacroRouteRanges = std::array<MacroRouteRange, 64>;

// The last consistent copies of the two shares of the record that
// message-thread operations rewrite as a whole inside the parameter edit
// batch: the oscillators' own FM banks with their switches, and the home
// scene share. A fill that saw batch activity plays these instead and sets
// usedCopy, so the processor rebuilds the record on the next block. [audio]
struct GuardedShares
{
    bool fmValid = false;
    std::array<bool, SynthVoiceParameters::oscillatorCount> fmOwnBank {};
    std::array<Fm4Parameters, SynthVoiceParameters::oscillatorCount> ownFm {};

    bool homeValid = false;
    HomePerformanceParameters home {};
    float vectorX = 0.5f, vectorY = 0.5f, vectorAmount = 0.0f;
    std::array<bool, 2> filter12SceneCutoff {};

    bool usedCopy = false;
};

// The parameter edit batch as the fill sees it: the sequence read just before
// the fill and the live word to read it again. Null: no batch, always quiet.
struct EditBatchView
{
    std::uint64_t sequenceAtStart = 0;
    const std::atomic<std::uint64_t>* sequence = nullptr;
    GuardedShares* shares = nullptr;

    // True when no batch was open at the start and none opened or closed since.
    bool quiet() const noexcept
    {
        return sequence == nullptr
               || ((sequenceAtStart & 1u) == 0 && sequence->load(std::memory_order_acquire) == sequenceAtStart);
    }
};

struct SnapshotInputs
{
    const RawParameterCache& cache;
    double tempoBpm = 120.0; // the block tempo, unclamped (the engine clamps it)
    bool hostPlaying = false;
    FxRackInputs fxRack {};
    ProcessorStateInputs state {};
    const RecordedVectorPath* vectorPath = nullptr; // null: no recorded path
    const MacroRouteRanges* macroRanges = nullptr;  // null: every range off
    EditBatchView editBatch {};
    const Tembra3MidiXYValueSlots* midiXY = nullptr; // null: no MIDI XY value is pending
};
} // namespace tembra::snapshot
