// Compare A/B: two in-memory copies of the whole sound that the creative
// drawer captures, restores and swaps. Nothing here is saved; every load,
// the Init sound and a host restore empty both slots.
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"

namespace
{
// Marks the trees made by captureSoundSnapshot; restoreSoundSnapshot turns down any other type.
constexpr const char* snapshotType = "Tembra3CompareSnapshot";
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
constexpr const char* coreWavetable = "factory:core";
// Capture and restore share this list. A state child missing from it would keep its present
// content when the slots are switched.
constexpr const char* soundChildren[] = { "PatternBanks", "Macro2State", "FxRackState", "SceneMetadata", "VectorMotionPath", "NoteClipV92" };

// Parameters added after snapshots could exist: when a snapshot lacks them
// they go to the start of their range rather than keep the other sound's value.
bool resetsToRangeStartWhenAbsent(const juce::String& id)
{
    return id.endsWith("SynthTargetV2") || id.endsWith("FirstNoteV205") || id.endsWith("ZadedModalV206");
}
} // namespace

// Reads the live sound into a detached tree. No undo manager is passed, so capturing leaves no
// undo step.
juce::ValueTree Tembra3PresetManager::captureSoundSnapshot() const
{
    juce::ValueTree snapshot(snapshotType);
    juce::ValueTree values("Parameters");
    for (const auto& record : getMetadataRegistry())
    {
        // Restore applies the same test, so a parameter outside the preset keeps its live value in
        // both directions.
        if (!isPresetScopedParameter(record.id))
            continue;
        if (auto* parameter = parameters.getParameter(record.id))
            values.setProperty(record.id, (double) parameter->getValue(), nullptr);
    }
    snapshot.appendChild(values, nullptr);

    const auto& state = parameters.state;
    for (auto* key : wavetableKeys)
        snapshot.setProperty(key, state.getProperty(key, coreWavetable), nullptr);
    // The copies are needed: a tree handle shares its data and a child has one parent, so
    // appending the live child itself would pull it out of the state.
    for (auto* name : soundChildren)
        if (const auto child = state.getChildWithName(name); child.isValid())
            snapshot.appendChild(child.createCopy(), nullptr);
    return snapshot;
}

// Both checks come before the first change, so on false the sound is as it was and statusText
// tells why.
bool Tembra3PresetManager::restoreSoundSnapshot(const juce::ValueTree& snapshot, juce::StringRef transactionName)
{
    if (!snapshot.isValid() || !snapshot.hasType(snapshotType))
    {
        statusText = "Compare snapshot is empty.";
        return false;
    }
    const auto values = snapshot.getChildWithName("Parameters");
    if (!values.isValid())
    {
        statusText = "Compare snapshot contains no parameter data.";
        return false;
    }

    const ScopedOutsideLoad bracket(*this);
    // Called for its side effect, the returned copy is dropped: pending parameter values are
    // flushed into the tree before the new transaction opens, so earlier edits do not become part
    // of this undo step.
    parameters.copyState();
    undoManager.beginNewTransaction(juce::String(transactionName));

    for (const auto& record : getMetadataRegistry())
    {
        if (!isPresetScopedParameter(record.id))
            continue;
        // A stored value wins. Without one, the late parameters go to 0.0, patchTrimDbV85 goes to
        // its default, and other parameters keep their live value.
        if (const auto* value = values.getPropertyPointer(record.id))
            setNormalisedValue(record.id, (float) static_cast<double>(*value));
        else if (resetsToRangeStartWhenAbsent(record.id))
            setNormalisedValue(record.id, 0.0f);
        else if (record.id == "patchTrimDbV85")
            if (auto* parameter = parameters.getParameter(record.id))
                setNormalisedValue(record.id, parameter->getDefaultValue());
    }

    auto& state = parameters.state;
    for (auto* key : wavetableKeys)
        state.setProperty(key, snapshot.getProperty(key, coreWavetable), &undoManager);

    // With the option on, the live FxRackState child is neither removed nor replaced in this loop.
    const bool keepRack = processor.getProjectOption("lockFx");
    for (auto* name : soundChildren)
    {
        if (keepRack && juce::StringRef(name) == juce::StringRef("FxRackState"))
            continue;
        // The live child is removed even when the snapshot has none, so a child that was absent at
        // capture is absent again.
        if (auto current = state.getChildWithName(name); current.isValid())
            state.removeChild(current, &undoManager);
        // Appending a copy leaves the snapshot intact for the next restore.
        if (const auto stored = snapshot.getChildWithName(name); stored.isValid())
            state.appendChild(stored.createCopy(), &undoManager);
    }

    // Flushes the restored values while the transaction is still open, and before the callback
    // looks at the sound.
    parameters.copyState();
    if (soundAppliedCallback)
        soundAppliedCallback();
    // Closes the step, so the user's next edit is undone separately.
    undoManager.beginNewTransaction();
    return true;
}

// Replaces whatever the slot held. With announce false, statusText keeps its earlier message.
bool Tembra3PresetManager::captureCompareSnapshot(CompareSlot slot, bool announce)
{
    auto& target = slot == CompareSlot::A ? compareA : compareB;
    target = captureSoundSnapshot();
    if (announce)
        statusText = slot == CompareSlot::A ? "Captured Compare A." : "Captured Compare B.";
    return target.isValid();
}

bool Tembra3PresetManager::restoreCompareSnapshot(CompareSlot slot)
{
    const bool a = slot == CompareSlot::A;
    // A copy: the callback may reach code that empties the slots.
    const auto snapshot = a ? compareA : compareB;
    // On failure the message set by restoreSoundSnapshot stays in place.
    if (!restoreSoundSnapshot(snapshot, a ? "Restore Compare A" : "Restore Compare B"))
        return false;
    statusText = a ? "Restored Compare A." : "Restored Compare B.";
    return true;
}

bool Tembra3PresetManager::swapCompareSnapshots()
{
    // One filled slot is enough: the swap then moves it to the other side and leaves its old place
    // empty. The live sound is not touched.
    if (!compareA.isValid() && !compareB.isValid())
    {
        statusText = "Compare A and B are both empty.";
        return false;
    }
    std::swap(compareA, compareB);
    statusText = "Swapped Compare A / B snapshots.";
    return true;
}

bool Tembra3PresetManager::hasCompareSnapshot(CompareSlot slot) const
{
    return (slot == CompareSlot::A ? compareA : compareB).isValid();
}
