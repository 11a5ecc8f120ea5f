// Tembra3NoteClipState: the sound's polyphonic note clip. The clip lives in
// the "NoteClipV92" child of the parameter state (it travels with presets,
// the host state and undo); this object turns that node into the immutable
// record the audio thread plays and publishes it through one atomic pointer.
//
// Records are kept until the processor is destroyed, so a pointer the audio
// thread loaded stays valid even after a newer clip is published; a restore
// adds one only when the clip differs from the published one. A node from a preset or a host state is read as
// outside data: every field is validated or clamped, bad notes are dropped,
// and at most 256 notes are taken however many children the node has.
#pragma once

#include "plugin/state/NoteClipData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class Tembra3AudioProcessor;

class Tembra3NoteClipState
{
public:
    static constexpr const char* nodeType = "NoteClipV92";

    explicit Tembra3NoteClipState(Tembra3AudioProcessor& processor);

    // [any] The clip record a node describes.
    static std::unique_ptr<tembra::NoteClipData> buildClip(const juce::ValueTree& node);

    // [message] Publishes the clip of the state's node (null without one).
    void restoreNoteClipV92();
    // [message] Replaces the sound's clip by `clip` (type "NoteClipV92", 1..256
    // children) in the undo transaction "Load MIDI melody", switching the step
    // sequencer off and the clip on. Anything else is refused silently.
    void loadMelodyClip(const juce::ValueTree& clip);

    // [audio] The published clip, or null. Acquire load.
    const tembra::NoteClipData* current() const noexcept { return published.load(std::memory_order_acquire); }
    // [message] Number of records built so far (tests).
    size_t builtCount() const;

    // Set by panic (message), cleared by the clip playback (audio).
    std::atomic<std::uint8_t>& panicMute() noexcept { return panicMuteFlag; }

private:
    Tembra3AudioProcessor& processor;
    std::atomic<const tembra::NoteClipData*> published { nullptr };
    mutable std::mutex recordsMutex;
    std::vector<std::unique_ptr<tembra::NoteClipData>> records;
    std::atomic<std::uint8_t> panicMuteFlag { 0 };

    JUCE_DECLARE_NON_COPYABLE(Tembra3NoteClipState)
};
