// The load road: a browser entry becomes the current sound. A user file is
// checked by every gate before anything changes, then written inside one
// named undo transaction; the work every load shares (corrections, level
// calibration, identity, status, recents) follows outside it.
#include "content/presets/PresetIdentityHelpers.h"
#include "content/presets/PresetUserFile.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/LegacyEnvelopeValue.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

#include <cmath>

namespace
{
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
constexpr const char* patchTrim = "patchTrimDbV85";
constexpr int newestReaderLevel = 110;
constexpr int newestStateSchema = 2;
constexpr int newestDependencySchema = 3;
constexpr int minimumPathPoints = 2;
constexpr int limiterTypeCode = 30; // the limiter of the FX type catalogue
constexpr int lastSlot = 15;        // slot 16, counted from 0

// Removes every listed property through the undo manager.
void removeImpulseSelections(juce::ValueTree rack, juce::UndoManager& undo)
{
    for (int slot = 1; slot <= 16; ++slot)
        for (auto* name : { "impulseId", "impulseScale" })
        {
            const juce::Identifier key(name + juce::String(slot));
            if (rack.hasProperty(key))
                rack.removeProperty(key, &undo);
        }
}
} // namespace

bool Tembra3PresetManager::loadPreset(size_t index, bool recordRecent)
{
    if (index >= entries.size())
    {
        statusText = "Preset index is out of range.";
        return false;
    }
    return loadEntry(entries[index], recordRecent);
}

bool Tembra3PresetManager::loadPresetById(juce::StringRef id)
{
    // A user file also answers to "user:" plus its full path, so an ID kept in that form still
    // finds its entry. The first match in list order wins.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        if (entry.id == id || (entry.source == Source::User && "user:" + entry.file.getFullPathName() == id))
            return loadPreset(i, true);
    }
    statusText = "Preset not found.";
    return false;
}

// Runs one load from start to end: the entry's source picks the writer, the writer can call
// completeSound inside its undo step, and only a successful write goes on to change the identity,
// the compare slots and the recents. The entry is taken by value, so this copy stays valid if the
// entries list changes during the load.
bool Tembra3PresetManager::loadEntry(Entry entry, bool recordRecent)
{
    // Odd while the load runs, whichever way it ends.
    loadSequence.fetch_add(1, std::memory_order_acq_rel);
    // The destructor adds the second increment on each return path, including a refused file and
    // the Project case, so one load moves the counter by two, for example 4 to 5 to 6.
    struct EndOfLoad
    {
        std::atomic<int>& sequence;
        ~EndOfLoad() { sequence.fetch_add(1, std::memory_order_acq_rel); }
    } endOfLoad { loadSequence };

    bool hasPerformanceControls = false;
    // The writes every load shares run inside the load's own undo step, so
    // one UNDO takes the whole load back.
    bool completed = false;
    // The capture must be by reference: hasPerformanceControls is still false here and gets its
    // value from readPresetGates before the file writer calls this. The compiled path does not set
    // it, so compiled programs take the preparation branch.
    const auto completeSound = [this, &entry, &hasPerformanceControls, &completed] {
        // Set so that loadEntry does not run these writes again. The level steps add to the
        // current trim, so a second run would turn a change of -2 dB into -4 dB.
        completed = true;
        // Sounds stored before performance controls existed get them
        // prepared, with their corrections and headroom first.
        if (!hasPerformanceControls)
        {
            applyFixUps(entry);
            if (entry.compiledIndex >= 0 && entry.bank == "Zorovav Udevuda")
                voiceCircuitAlmanacPreset(entry);
            preparePerformanceControls(entry.category, entry.id);
            if (const float headroom = tembra::preset::catalogHeadroomDb(entry.id); headroom > 0.0f)
                setActualValue(patchTrim, actualValue(patchTrim) - headroom);
        }
        if (entry.source == Source::Factory)
            calibrateFactoryLevel(entry);
        completePerformanceMacros(entry.category, entry.id);
    };
    bool applied = false;
    switch (entry.source)
    {
        case Source::User: applied = applyUserPreset(entry.file, hasPerformanceControls, completeSound); break;
        case Source::Factory:
            applied = entry.compiledIndex >= 0 ? applyCompiledFactoryPreset(entry.compiledIndex, completeSound)
                                               : applyUserPreset(entry.file, hasPerformanceControls, completeSound);
            break;
        case Source::Project: return false;
    }
    // A refused load leaves here, so the name, ID and file still describe the previous sound and
    // statusText keeps whatever the writer put there.
    if (!applied)
        return false;
    if (!completed)
        completeSound(); // a writer that did not call back: after its step, as before

    compareA = {};
    compareB = {};

    currentName = entry.name;
    currentCategory = entry.category;
    currentPresetId = entry.id;
    currentSource = entry.source;
    currentFile = entry.source == Source::User ? entry.file : juce::File();
    persistCurrentPresetIdentity();
    statusText = sourceName(entry.source) + " / " + entry.category + " / " + entry.name;
    if (entry.legacy)
        statusText << "  [Legacy v1 - save to upgrade]";
    if (recordRecent)
        recordRecentPreset(entry.id);
    return true;
}

void Tembra3PresetManager::applyFixUps(const Entry& entry)
{
    for (const auto& fix : tembra::preset::presetFixUps())
        if (entry.id == fix.presetId)
            setActualValue(fix.parameterId, fix.value);
}

// Brings a factory sound to its audition level in one of three ways: a new limiter in the last
// slot, a push through a limiter the program already has there, or a plain trim. The rows in
// auditionRows are negative and ask for no limiter, so they take the plain trim.
void Tembra3PresetManager::calibrateFactoryLevel(const Entry& entry)
{
    const auto a = tembra::preset::factoryAuditionAdjustment(entry.id, auditionTable);

    // A limiter in the empty last slot takes what the trim alone cannot.
    if (a.insertLimiter && !isParameterLocked("fxSlot16Enabled") && processor.getFxSlotAtPosition(lastSlot) == lastSlot
        && processor.getFxSlotType(lastSlot) == 0)
    {
        // The total gain is split over stages of limited range. Trim 0 with adjustDb 40 gives
        // input 24, rest 16 and pull 16, so LimitV2P1 becomes -19.5 and nothing is left over. With
        // adjustDb 60, rest is 36, pull stops at 32.5, LimitV2P1 reaches -36 and the last 3.5 dB
        // go to the trim. A total of -30 gives input -24 and pull 0, so -6 dB go to the trim.
        const float total = actualValue(patchTrim) + a.adjustDb;
        const float input = juce::jlimit(-24.0f, 24.0f, total);
        const float rest = total - input;
        const float pull = juce::jlimit(0.0f, 32.5f, rest);
        setActualValue("fxSlot16TypeV2", 1.0f);
        setActualValue("fxSlot16TypeCode", (float) limiterTypeCode);
        setActualValue("fxSlot16Enabled", 1.0f);
        setActualValue("fxSlot16Mix", 100.0f);
        setActualValue("fxSlot16InputDb", input);
        setActualValue("fxSlot16OutputDb", 0.0f);
        setActualValue("fxSlot16LimitV2P1", -3.5f - pull);
        setActualValue("fxSlot16LimitV2P2", -3.5f);
        setActualValue("fxSlot16LimitV2P3", 80.0f);
        // The old trim is already part of total, so it is replaced here; adding to it would count
        // it twice.
        setActualValue(patchTrim, a.limiterTrimDb + (rest - pull));
        return;
    }

    // A compiled program that already ends in a full limiter is raised through it.
    if (a.adjustDb > 0.0f && entry.compiledIndex >= 0 && actualValue("fxSlot16TypeCode") == (float) limiterTypeCode
        && actualValue("fxSlot16Enabled") > 0.5f && actualValue("fxSlot16Mix") >= 99.99f)
    {
        // Three stages take the raise in turn. With input 20, adjustDb 10 and limit -3.5, raise is
        // 4 and left is 6; pull is the smaller of 32.5 and 6, so the limit becomes -9.5 and
        // nothing remains. ampOutputDb takes a remainder only once the limit has reached -36.
        const float inputDb = actualValue("fxSlot16InputDb");
        const float raise = std::min(24.0f - inputDb, a.adjustDb);
        setActualValue("fxSlot16InputDb", inputDb + raise);
        float left = a.adjustDb - raise;
        const float limit = actualValue("fxSlot16LimitV2P1");
        const float pull = std::min(limit + 36.0f, left);
        setActualValue("fxSlot16LimitV2P1", limit - pull);
        left -= pull;
        if (left > 0.005f)
            setActualValue("ampOutputDb", actualValue("ampOutputDb") + left);
        return;
    }

    // Amounts up to 0.005 dB are ignored, which covers IDs with no row, since those give 0.
    if (std::abs(a.adjustDb) > 0.005f)
        setActualValue(patchTrim, actualValue(patchTrim) + a.adjustDb);
}

// Reads and checks the file completely before writing, so a refusal at any gate leaves the sound
// as it was. Factory entries with no compiled program come through here too.
bool Tembra3PresetManager::applyUserPreset(const juce::File& file, bool& hasPerformanceControls,
                                           const std::function<void()>& completeSound)
{
    const auto root = tembra::platform::readXmlFile(file, tembra::preset::presetFileLimits());
    if (root == nullptr || !tembra::platform::hasTag(*root, "Tembra3Preset")
        || !tembra::platform::holdsOnlyElements(*root))
    {
        statusText = "Invalid preset file.";
        return false;
    }
    if (!readPresetGates(*root, hasPerformanceControls))
        return false;
    applyUserPresetDocument(*root, root->getStringAttribute("name", file.getFileNameWithoutExtension()), completeSound);
    return true;
}

bool Tembra3PresetManager::readPresetGates(const juce::XmlElement& root, bool& hasPerformanceControls)
{
    auto refuse = [this](const char* message) {
        statusText = message;
        return false;
    };
    hasPerformanceControls = root.getIntAttribute("performanceControlsVersion", 0) > 0;
    const int format = root.getIntAttribute("formatVersion", 1);
    if (!tembra::preset::isReadableFormatVersion(format))
        return refuse(format > 2 ? "Preset was created by a newer Tembra3 format." : "Preset format is too old or invalid.");
    if (root.getIntAttribute("minimumReaderVersion", 1) >= newestReaderLevel)
        return refuse("Preset requires a newer Tembra3 reader.");
    if (root.getIntAttribute("stateSchemaVersion", 1) >= newestStateSchema)
        return refuse("Preset state schema is newer than this Tembra3 build.");
    if (root.getIntAttribute("dependencySchemaVersion", 1) >= newestDependencySchema)
        return refuse("Preset dependency schema is newer than this Tembra3 build.");
    if (!tembra::factoryCollection::validateReferencedAssets(root, true, statusText))
        return false;
    // applyUserPresetDocument dereferences this child without a test of its own, so this gate must
    // stay ahead of it.
    if (tembra::platform::childElement(root, "Parameters") == nullptr)
        return refuse("Preset contains no parameter data.");
    if (auto* path = tembra::platform::childElement(root, "VectorMotionPath"))
    {
        const auto decoded = Tembra3VectorMotionPathState::decode(path->getStringAttribute("data"));
        if (decoded.count < minimumPathPoints || decoded.count > tembra::RecordedVectorPath::maximumPoints)
            return refuse("Invalid recorded Vector Motion path.");
    }
    return tembra::preset::validateNoteClipPreset(root, statusText);
}

// Swaps one named child of the state for the stored one, in undoable steps. The old child goes
// first so that two of the same name do not stand side by side. A file without the child changes
// nothing here; in a load, applyDefaults has already removed the previous sound's copy.
void Tembra3PresetManager::replaceStateChild(const juce::XmlElement& root, const char* childName)
{
    auto* stored = tembra::platform::childElement(root, childName);
    if (stored == nullptr)
        return;
    auto& state = parameters.state;
    if (auto old = state.getChildWithName(childName); old.isValid())
        state.removeChild(old, &undoManager);
    if (auto child = tembra::platform::valueTreeFromXml(*stored); child.isValid())
        state.appendChild(child, &undoManager);
}

// Rebuilds the sound from defaults inside one undo transaction that lasts until the function
// returns. It needs a document that passed readPresetGates. Defaults come first, so what the file
// omits falls back to them rather than to the previous sound, while locked parameters keep their
// values.
void Tembra3PresetManager::applyUserPresetDocument(const juce::XmlElement& root, const juce::String& name,
                                                   const std::function<void()>& completeSound)
{
    using tembra::preset::legacyEnvelopeBases;
    const ScopedSoundTransaction transaction(parameters, "Load user preset " + name);
    applyDefaults();

    // Files from before the envelope amounts store only the velocity.
    constexpr auto pairs = legacyEnvelopeBases.size();
    std::array<bool, pairs> hasAmount {}, hasVelocity {};
    std::array<juce::String, pairs> velocityText;
    const auto& values = *tembra::platform::childElement(root, "Parameters");
    // This pass is separate because an amount may stand after its velocity in the file, and the
    // writes below must already know whether it exists. With a repeated velocity ID the last text
    // is kept.
    for (auto* element : values.getChildWithTagNameIterator("Parameter"))
    {
        const auto id = element->getStringAttribute("id");
        for (size_t k = 0; k < pairs; ++k)
        {
            hasAmount[k] = hasAmount[k] || id == legacyEnvelopeBases[k].amountId;
            if (id == legacyEnvelopeBases[k].velocityId)
            {
                hasVelocity[k] = true;
                velocityText[k] = element->getStringAttribute("value");
            }
        }
    }
    auto legacyVelocity = [&](size_t k) {
        auto* velocity = parameters.getParameter(legacyEnvelopeBases[k].velocityId);
        const float fallback = velocity != nullptr ? velocity->getDefaultValue() : 0.0f;
        return hasVelocity[k] ? tembra::preset::legacyEnvelopeValue(velocityText[k], fallback, 1.0f) : fallback;
    };

    for (auto* element : values.getChildWithTagNameIterator("Parameter"))
    {
        const auto id = element->getStringAttribute("id");
        if (!isPresetScopedParameter(id))
            continue;
        auto v = (float) element->getDoubleAttribute("value", 0.0);
        // Without a stored amount, the velocity goes through the same conversion as the amount
        // derived below, so both rest on one number.
        for (size_t k = 0; k < pairs; ++k)
            if (!hasAmount[k] && id == legacyEnvelopeBases[k].velocityId)
                v = legacyVelocity(k);
        setNormalisedValue(id, v);
    }

    // The missing amount is what the velocity leaves of 100: an actual velocity of 30 gives 70,
    // and a negative one is cut to 100. A velocity absent from the file counts as the parameter's
    // default.
    for (size_t k = 0; k < pairs; ++k)
    {
        auto* velocity = parameters.getParameter(legacyEnvelopeBases[k].velocityId);
        if (hasAmount[k] || velocity == nullptr)
            continue;
        const float x = velocity->convertFrom0to1(legacyVelocity(k));
        setActualValue(legacyEnvelopeBases[k].amountId, juce::jlimit(0.0f, 100.0f, 100.0f - x));
    }

    const auto wavetables = tembra::preset::presetWavetableIds(root);
    auto& state = parameters.state;
    for (int k = 0; k < 4; ++k)
        state.setProperty(wavetableKeys[k], wavetables[(size_t) k], &undoManager);

    replaceStateChild(root, "PatternBanks");
    replaceStateChild(root, "Macro2State");
    // The same option makes applyDefaults keep the rack, so with the lock on neither step touches
    // it.
    if (!processor.getProjectOption("lockFx"))
    {
        if (tembra::platform::childElement(root, "FxRackState") != nullptr)
            replaceStateChild(root, "FxRackState");
        else if (auto rack = state.getChildWithName("FxRackState"); rack.isValid())
            removeImpulseSelections(rack, undoManager);
    }
    // Appending without a removal relies on applyDefaults having taken out these three children;
    // otherwise a second one of the same name would be added.
    for (auto* childName : { "SceneMetadata", "VectorMotionPath", "NoteClipV92" })
        if (auto* stored = tembra::platform::childElement(root, childName))
            if (auto child = tembra::platform::valueTreeFromXml(*stored); child.isValid())
                state.appendChild(child, &undoManager);

    // Runs while the transaction is still open, so these writes join the same undo step, and
    // before soundAppliedCallback, so its receiver meets the corrected and calibrated sound.
    if (completeSound)
        completeSound();
    if (soundAppliedCallback)
        soundAppliedCallback();
}

bool Tembra3PresetManager::applyCompiledFactoryPreset(int program, const std::function<void()>& completeSound)
{
    if (program < 0 || compiledBank == nullptr)
        return false;
    juce::String error;
    // "factory:core" passes without a lookup. Any other ID needs a store that can load it; load
    // receives the same error string that later feeds statusText.
    const auto isAvailable = [this, &error](juce::StringRef id) {
        if (id == juce::StringRef("factory:core"))
            return true;
        return assetStore != nullptr && assetStore->load(id, error) != nullptr;
    };
    const bool applied = compiledBank->apply(
        static_cast<std::uint64_t>(program), parameters, undoManager,
        [this](juce::StringRef id) { return isParameterLocked(id); }, isAvailable,
        [this, &completeSound] {
            if (completeSound)
                completeSound();
            if (soundAppliedCallback)
                soundAppliedCallback();
        },
        error);
    if (!applied)
        statusText = error.isNotEmpty() ? error : juce::String("Factory collection load failed.");
    return applied;
}
