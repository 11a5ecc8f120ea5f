// Tembra3SourcePreview: an oscillator reference wave computed off the message
// thread. Each place that shows such a wave owns one preview; all previews of
// the process share one low-priority pool thread (Workers), created with the
// first queued computation and stopped with the last preview that holds it.
//
// A preview has at most one computation in flight. poll returns the current
// wave at once and changes it only when a finished result is picked up; a
// request that changes while a computation runs is looked at again only by
// the first poll after that computation finished, so intermediate requests
// are never computed. Message thread only (the pool thread runs the job on
// its own copy of the inputs; the result crosses back through a future).
#pragma once

#include "engine/oscillators/Fm4Parameters.h"
#include "engine/oscillators/OscWarpMode.h"
#include "engine/oscillators/OscillatorSourceParameters.h"
#include "engine/oscillators/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

class Tembra3SourcePreview
{
public:
    static constexpr int waveLength = 256;
    static constexpr int keyFloats = 176;
    using Wave = std::array<float, waveLength>;

    // What a computation depends on, compared field by field: floats compare
    // as numbers (+0 equals -0, a NaN equals nothing), the bank by identity.
    struct Key
    {
        std::array<float, keyFloats> values {};
        bool partialSpectrum = false;
        std::shared_ptr<const tembra::WavetableBank> bank;

        bool operator==(const Key& other) const noexcept;
    };

    // The inputs of one computation, by value.
    struct Job
    {
        std::shared_ptr<const tembra::WavetableBank> bank; // null: the factory bank
        tembra::OscillatorSourceParameters source {};
        tembra::Fm4Parameters fm {};
        float position = 0.0f;
        tembra::OscWarpMode warpMode = tembra::OscWarpMode::off;
        float warpAmount = 0.0f;
    };

    // The process-wide pool: one thread, default stack, low priority.
    struct Workers
    {
        Workers();
        ~Workers();
        juce::ThreadPool pool { 1, 0, juce::Thread::Priority::low };
        // Workers objects alive in the process (0 or 1).
        static int liveCount() noexcept;
    };

    Tembra3SourcePreview() = default;
    ~Tembra3SourcePreview();

    // The current wave, valid until the next poll or destruction.
    const Wave& poll(const Key& key, const Job& job);

    // Diagnostics: computations this preview has queued, and whether one is in flight.
    int queuedCount() const noexcept { return queued; }
    bool isPending() const noexcept { return pending.valid(); }

private:
    std::optional<juce::SharedResourcePointer<Workers>> workers;
    Key storedKey;
    bool hasKey = false;
    std::future<Wave> pending;
    Wave current {};
    int queued = 0;

    JUCE_DECLARE_NON_COPYABLE(Tembra3SourcePreview)
};
