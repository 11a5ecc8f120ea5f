// What the editor's timer passes last worked from, so that a pass whose
// inputs have not changed since its last run does nothing. At rest a tick
// then costs a few comparisons instead of rebuilding maps and frames and
// looking parameters and state nodes up by name.
//
// StateChangeCounter counts every change of the sound's state: each
// parameter change on any thread (host automation, the audio thread's MIDI
// learn, the editor's own edits) through the processor's listener, and each
// change of the state tree (a preset load replaces it; macro names, the
// recorded vector path and other nodes live in it). A pass keeps the count it
// last ran at; the inputs the state does not hold (the engine's telemetry,
// processor atomics, the page showing) go into the pass's own key.
#pragma once

#include "engine/records/VisualTelemetry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class Tembra3AudioProcessor;

namespace juce
{
// Counts every change that can move what a component tree shows: a component
// shown or hidden, moved or resized, a child added, removed or reordered (the
// framework's component file, built patched). [message]
uint64 tembraComponentTreeChanges() noexcept;
} // namespace juce

namespace tembra::ui
{
class StateChangeCounter : private juce::AudioProcessorListener, private juce::ValueTree::Listener
{
public:
    // `state` must be the tree object the parameter state keeps (its
    // replacement is seen as a redirect of that object).
    StateChangeCounter(juce::AudioProcessor& processor, juce::ValueTree& state);
    ~StateChangeCounter() override;
    StateChangeCounter(const StateChangeCounter&) = delete;
    StateChangeCounter& operator=(const StateChangeCounter&) = delete;

    std::uint64_t count() const noexcept { return changes.load(std::memory_order_acquire); } // [any]

private:
    void bump() noexcept { changes.fetch_add(1, std::memory_order_acq_rel); } // [any]
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { bump(); } // [any]
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { bump(); }
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { bump(); }
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { bump(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override { bump(); }
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override { bump(); }
    void valueTreeRedirected(juce::ValueTree&) override { bump(); }

    juce::AudioProcessor& processor;
    juce::ValueTree& state;
    std::atomic<std::uint64_t> changes { 1 };
};

// The inputs of the effective-parameter model besides the parameter state
// (what the state alone decides, such as the oscillator engines, comes with
// its change count).
struct FeedbackPassInputs
{
    std::uint64_t stateChanges = 0;
    bool live = false;
    VisualTelemetry telemetry {}; // the live frame's fields the model reads; empty when not live
    int engineQuality = 0;
    std::array<int, 16> fxSlotTypes {};
    std::array<float, 64 * 3> macroRanges {};
    bool cursorValid = false;
    float cursorX = 0.0f, cursorY = 0.0f;

    static FeedbackPassInputs read(Tembra3AudioProcessor& processor, std::uint64_t stateChanges,
                                   const VisualTelemetry& frame, bool live);
    bool operator==(const FeedbackPassInputs& other) const noexcept;
};

// The last key a pass ran with.
template <typename Key>
struct PassKey
{
    // True when `now` differs from the key of the last run (always the first time).
    bool note(const Key& now)
    {
        if (known && last == now)
            return false;
        last = now;
        known = true;
        return true;
    }
    Key last {};
    bool known = false;
};

// A digest of what is on screen: every visible component under `root` with
// its bounds. A page, drawer or control coming into view or moving changes
// it; a tick computes it once instead of asking each control whether it shows.
std::uint64_t visibleTreeSignature(const juce::Component& root);

// Kept on the editor component itself (like the feedback frames it
// publishes), made by the first pass that asks for it.
class EditorPassMemo
{
public:
    EditorPassMemo(juce::AudioProcessor& processor, juce::ValueTree& state) : counter(processor, state) {}

    static EditorPassMemo& of(juce::Component& editor, Tembra3AudioProcessor& processor);
    // Nothing before the editor's first pass.
    static const EditorPassMemo* find(const juce::Component& editor);

    std::uint64_t stateChanges() const noexcept { return counter.count(); }

    // Passes that did their work (the others found their inputs unchanged).
    struct Counts
    {
        int feedbackPasses = 0;
        int matrixPasses = 0;
        int vectorPasses = 0;
        int keyboardPasses = 0;
        int performancePasses = 0;
        int controlWalks = 0; // bound controls brought up to date without a model rebuild
        int pagePasses = 0;   // the slow pass's page refreshes (LFO cards, modulation ranges, filter summary)
        int characterPasses = 0; // the source panel's and oscillator lab's visuals
    };
    Counts counts;

    // Set while the timer runs a tick: calls from elsewhere always do the whole pass.
    bool inTimerTick = false;

    // This tick's visibleTreeSignature of the editor.
    std::uint64_t view = 0;

    // visibleTreeSignature(root), built again only after a change of the
    // component tree since the last build.
    std::uint64_t visibleTree(const juce::Component& root);
    int viewBuilds = 0;

    PassKey<FeedbackPassInputs> feedback;
    PassKey<std::array<std::uint64_t, 2>> controls;
    PassKey<std::vector<std::int64_t>> pages;
    PassKey<std::vector<std::int64_t>> matrix, performance;
    PassKey<std::array<std::int64_t, 15>> character;
    PassKey<std::array<std::int64_t, 6>> vector, keyboard;
    PassKey<std::array<std::int64_t, 2>> patternBank; // the state count and the chosen bank

private:
    StateChangeCounter counter;
    std::uint64_t viewTreeChanges = 0; // the tree's change count at the last build
    const juce::Component* viewRoot = nullptr;
};
} // namespace tembra::ui
