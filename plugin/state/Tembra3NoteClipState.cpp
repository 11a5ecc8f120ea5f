/*
 * Builds a checked note record from the clip node of the parameter state and publishes it for
 * playback. loadMelodyClip swaps the node and then calls restoreNoteClipV92, which runs buildClip,
 * compares the result with the published record and stores a new one if they differ. The record
 * list owns the memory and the atomic pointer merely refers to it, so a record must enter the list
 * before its pointer is published.
 */
#include "plugin/state/Tembra3NoteClipState.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include <cmath>

namespace
{
constexpr double minimumLength = 1.0 / 64.0;
constexpr double maximumLength = 1024.0;

// The fallback stands in for a missing property alone; an over-long text comes back as NaN, so
// callers must test the result with isfinite.
double readDouble(const juce::ValueTree& tree, const char* key, double fallback)
{
    const auto* v = tree.getPropertyPointer(key);
    if (v == nullptr)
        return fallback;
    if (v->isString() && v->toString().length() > 32)
        return std::nan(""); // no number is that long: read as malformed
    return (double) *v;
}
bool sameClip(const tembra::NoteClipData& a, const tembra::NoteClipData& b) noexcept
{
    if (a.count != b.count || a.length != b.length || a.loop != b.loop)
        return false;
    for (int i = 0; i < a.count; ++i)
    {
        const auto& x = a.notes[(size_t) i];
        const auto& y = b.notes[(size_t) i];
        if (x.beat != y.beat || x.length != y.length || x.pitch != y.pitch || x.channel != y.channel || x.velocity != y.velocity)
            return false;
    }
    return true;
}
} // namespace

Tembra3NoteClipState::Tembra3NoteClipState(Tembra3AudioProcessor& p) : processor(p) {}

std::unique_ptr<tembra::NoteClipData> Tembra3NoteClipState::buildClip(const juce::ValueTree& node)
{
    auto clip = std::make_unique<tembra::NoteClipData>();
    const double rawLength = readDouble(node, "length", 4.0);
    // The finite test comes first because jlimit would let NaN through. A length of 5000 becomes
    // 1024 and 0 becomes 1/64.
    clip->length = std::isfinite(rawLength) ? juce::jlimit(minimumLength, maximumLength, rawLength) : 4.0;
    clip->loop = (bool) node.getProperty("loop", true);

    for (const auto& child : node)
    {
        // Counts accepted notes, not children, so dropped children use up no capacity.
        if (clip->count >= tembra::NoteClipData::capacity)
            break;
        if (!child.hasType("Note"))
            continue;
        const double beat = readDouble(child, "beat", 0.0);
        const double length = readDouble(child, "length", 0.25);
        // In a clip of 4 beats a note at 3.99 stays and one at 4.0 is dropped.
        if (!std::isfinite(beat) || beat < 0.0 || beat >= clip->length || !std::isfinite(length) || length <= 0.0)
            continue;
        auto& note = clip->notes[(size_t) clip->count++];
        note.beat = beat;
        note.length = std::min(length, clip->length);
        const double pitch = readDouble(child, "pitch", 60.0);
        const double channel = readDouble(child, "channel", 1.0);
        // Clamped as a double before the cast, so a huge value cannot overflow the int; the cast
        // then cuts 60.9 to 60.
        note.pitch = std::isfinite(pitch) ? (int) juce::jlimit(0.0, 127.0, pitch) : 60;
        note.channel = std::isfinite(channel) ? (int) juce::jlimit(1.0, 16.0, channel) : 1;
        const double velocity = readDouble(child, "velocity", 1.0);
        note.velocity = std::isfinite(velocity) ? (float) juce::jlimit(0.0, 1.0, velocity) : 1.0f;
    }
    return clip;
}

void Tembra3NoteClipState::restoreNoteClipV92()
{
    const auto node = processor.getParameterState().state.getChildWithName(nodeType);
    if (!node.isValid())
    {
        published.store(nullptr, std::memory_order_release);
        return;
    }
    auto clip = buildClip(node);
    // The same clip restored again (a sound re-applied, a state saved and
    // loaded) keeps its record, so repeated restores do not pile up records.
    if (const auto* current = published.load(std::memory_order_acquire); current != nullptr && sameClip(*current, *clip))
        return;
    // Taken before the move below, which leaves clip null.
    const auto* record = clip.get();
    {
        const std::lock_guard<std::mutex> guard(recordsMutex);
        // Growing the vector moves the owning pointers but not the records, so addresses published
        // earlier stay good.
        records.push_back(std::move(clip));
    }
    // The release store pairs with the acquire load in current(): a reader that sees this pointer
    // also sees the finished notes.
    published.store(record, std::memory_order_release);
}

size_t Tembra3NoteClipState::builtCount() const
{
    const std::lock_guard<std::mutex> guard(recordsMutex);
    return records.size();
}

void Tembra3NoteClipState::loadMelodyClip(const juce::ValueTree& clip)
{
    if (!clip.hasType(nodeType) || clip.getNumChildren() < 1 || clip.getNumChildren() > tembra::NoteClipData::capacity)
        return;
    auto& undo = processor.getUndoManager();
    // A ValueTree is a handle, so edits through root change the processor's state itself.
    auto root = processor.getParameterState().state;
    const ScopedSoundTransaction transaction(processor.getParameterState(), "Load MIDI melody");
    const auto existing = root.getChildWithName(nodeType);
    // getChildWithName returns the first match, so an old node left in place would hide the one
    // appended below.
    if (existing.isValid())
        root.removeChild(existing, &undo);
    // A copy, because a node can have just one parent and the caller's tree must stay independent
    // of the state.
    root.appendChild(clip.createCopy(), &undo);
    restoreNoteClipV92();
    processor.setParameterActualValueOnMessageThread("seqEnabled", 0.0f);
    processor.setParameterActualValueOnMessageThread("noteClipEnabledV92", 1.0f);
}
