// Tembra3VectorMotionPathState: the sound's recorded vector motion.
//
// The path lives as text in the "VectorMotionPath" child of the parameter
// state ("data": the framework's base-64 text of a little-endian path stream
// that starts with "VMP1", "VMP2" or "VMP3"), so it travels with the host
// state, presets and undo. This object writes and reads that node, republishes
// the decoded path whenever the node changes, and hands it to the audio thread
// without a lock:
//
//   writer (message thread, under the publish lock): sequence -> odd, every
//   published word stored (release), sequence -> even (release);
//   reader (audio thread, once per block): sequence (acquire), every word
//   (acquire), sequence again; the copy counts only when both reads gave the
//   same even value. Two attempts per block; a block that loses both keeps
//   its path.
//
// Every published word is an atomic: the reader may overlap a write, and only
// the sequence check decides whether the copy counts, so no plain memory is
// ever read while it is written. Release stores and acquire loads (no
// stand-alone fences) keep the hand-over visible to race checkers too.
//
// It also carries three small hand-overs from the vector pad: a live preview
// position, a restart request and a seek request.
#pragma once

#include "engine/modulation/RecordedVectorPath.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

class Tembra3VectorMotionPathState : private juce::ValueTree::Listener
{
public:
    static constexpr const char* nodeType = "VectorMotionPath";
    static constexpr const char* dataProperty = "data";
    // Longest text the reader looks at; a full 256-point stream needs under 4,500.
    static constexpr int maximumTextLength = 8192;
    // Largest stream: 12 header bytes and 256 records of 13 bytes.
    static constexpr int maximumStreamBytes = 12 + 256 * 13;

    explicit Tembra3VectorMotionPathState(juce::ValueTree& stateTree); // [message]
    ~Tembra3VectorMotionPathState() override;                        // [message]

    // The path stream as framework base-64 text. Values are not checked. [any]
    static juce::String encode(const tembra::RecordedVectorPath& path);
    // The path stored in the text, or the empty path when anything is off. [any]
    static tembra::RecordedVectorPath decode(const juce::String& text);
    // The raw path stream of a path (the bytes `encode` turns into text). [any]
    static juce::MemoryBlock encodeStream(const tembra::RecordedVectorPath& path);
    // The path in a raw stream, or the empty path. [any]
    static tembra::RecordedVectorPath decodeStream(const void* data, size_t size);
    // The empty path: no points, cycle length 1 s, revision 0. [any]
    static tembra::RecordedVectorPath emptyPath() noexcept { return {}; }

    // [message] The stored path (empty without a node).
    tembra::RecordedVectorPath get() const;
    // [message] Stores the path (2..256 points) or removes it (any other
    // count) through the undo manager; the caller names the transaction.
    void set(const tembra::RecordedVectorPath& path, juce::UndoManager* undoManager);
    // [message] Makes the stored path the published one.
    void publish();

    // [audio] The newest completely published path; the reference stays valid
    // until the next call. Allocates nothing, takes no lock.
    const tembra::RecordedVectorPath& audioSnapshot() noexcept;

    // Live preview written by the vector pad. [message] write, [audio] read.
    void setPreview(float x, float y) noexcept;
    void clearPreview() noexcept;
    struct Preview
    {
        bool active = false;
        float x = 0.0f, y = 0.0f;
    };
    Preview readPreview() const noexcept;

    // Restart and seek requests: counters that only grow. [message] raise, [audio] read.
    void requestRestart() noexcept { restartRequests.fetch_add(1, std::memory_order_release); }
    void requestSeek(float phase) noexcept;
    struct Requests
    {
        std::uint64_t restart = 0, seek = 0;
        float seekPhase = 0.0f;
    };
    Requests readRequests() const noexcept;

    // [any] The sequence value of the newest completed publication.
    std::uint64_t publishedSequence() const noexcept { return sequence.load(std::memory_order_acquire) & ~std::uint64_t { 1 }; }

private:
    juce::ValueTree findNode() const;
    bool tryCopy(std::uint64_t seen, tembra::RecordedVectorPath& out) const noexcept;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree& child, int) override;
    void valueTreeRedirected(juce::ValueTree&) override;

    juce::ValueTree& state;
    juce::CriticalSection publishLock;

    // Published path (sequence-counted).
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<std::int32_t> publishedCount { 0 };
    std::atomic<float> publishedCycle { 1.0f };
    std::array<std::atomic<float>, tembra::RecordedVectorPath::maximumPoints> publishedX {}, publishedY {}, publishedTimes {};
    std::atomic<std::uint8_t> publishedTimed { 0 }, publishedHasFlags { 0 };
    std::array<std::atomic<std::uint8_t>, tembra::RecordedVectorPath::maximumPoints> publishedFlags {};

    // Pad hand-overs.
    std::atomic<float> previewX { 0.0f }, previewY { 0.0f };
    std::atomic<std::uint8_t> previewActive { 0 };
    std::atomic<std::uint64_t> restartRequests { 0 }, seekRequests { 0 };
    std::atomic<float> seekPhase { 0.0f };

    // Audio thread only.
    tembra::RecordedVectorPath audioCopy {};
    std::uint64_t lastCopiedSequence = 0;

    JUCE_DECLARE_NON_COPYABLE(Tembra3VectorMotionPathState)
};
