#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "content/factory/CollectionAssetStore.h"
#include "content/factory/FactoryContentSources.h"
#include "content/wavetables/InstrumentFiles.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/RegularFileInput.h"

#include <algorithm>
#include <span>

namespace
{
using Entry = Tembra3WavetableLibrary::Entry;

constexpr std::int64_t maxManifestBytes = 16384;
constexpr int instrumentMode = 4;

struct Label
{
    const char* id;
    const char* label;
};

// Labels of shipped content whose file names are not the names users see.
constexpr Label labels[] = {
    { "factory:starter:v1:TB WT 01 - Velvet Prism.wav", "Velvet Prism" },
    { "factory:starter:v1:TB WT 02 - Copper Reed.wav", "Copper Reed" },
    { "factory:starter:v1:TB WT 03 - Glass Harmonics.wav", "Glass Harmonics" },
    { "factory:starter:v1:TB WT 04 - Pulse Garden.wav", "Pulse Garden" },
    { "factory:starter:v1:TB WT 05 - Hollow Bell.wav", "Hollow Bell" },
    { "factory:starter:v1:TB WT 06 - Saw Horizon.wav", "Saw Horizon" },
    { "factory:starter:v1:TB WT 07 - Folded Ember.wav", "Folded Ember" },
    { "factory:starter:v1:TB WT 08 - Vowel Lattice.wav", "Vowel Lattice" },
};

std::span<const tembra::factoryCollection::Asset> collectionAssets()
{
    const auto pack = tembra::factoryCollection::embeddedAssetPack();
    return { pack.assets, static_cast<std::size_t>(pack.assetCount) };
}

juce::String groupOrUngrouped(const juce::String& group)
{
    const auto canonical = tembra::instruments::instrumentGroupName(group);
    return canonical.isNotEmpty() ? canonical : juce::String(tembra::instruments::ungroupedName);
}

juce::Array<juce::File> sortedFiles(const juce::File& folder, const juce::String& pattern)
{
    if (!folder.isDirectory())
        return {};
    auto files = folder.findChildFiles(juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::yes);
    files.removeIf([](const juce::File& file) { return !tembra::platform::isRegularFile(file); });
    files.sort();
    return files;
}

Entry wavEntry(const juce::String& prefix, const juce::File& wav, Tembra3WavetableLibrary::Kind kind)
{
    Entry e;
    e.id = prefix + wav.getFileName();
    e.name = wav.getFileNameWithoutExtension();
    e.kind = kind;
    e.file = wav;
    if (kind == Tembra3WavetableLibrary::User)
    {
        e.analysed = false;
        e.confidence = 0.0f;
    }
    Tembra3WavetableLibrary::readMetadata(wav, e);
    return e;
}

Entry instrumentEntry(const juce::String& id, const juce::String& name, const juce::File& file, const juce::File& sfz,
                      const juce::String& group, Tembra3WavetableLibrary::Kind kind)
{
    Entry e;
    e.id = id;
    e.name = name;
    e.kind = kind;
    e.file = file;
    e.instrumentSource = sfz;
    e.group = group;
    e.sampleMode = instrumentMode;
    return e;
}
} // namespace

namespace tembra::content
{
juce::String wavetableDisplayName(const juce::String& id, const juce::String& fallback)
{
    for (const auto& row : labels)
        if (id == juce::String(row.id))
            return row.label;
    return fallback;
}

juce::String legacyCollectionFileName(const char* displayName)
{
    return juce::String(displayName).replaceCharacter(' ', '-') + ".wav";
}

std::vector<Entry> factoryInstrumentEntries(const juce::File& folder)
{
    std::vector<Entry> result;
    const auto manifestFile = folder.getChildFile("manifest.json");
    if (!manifestFile.existsAsFile() || manifestFile.getSize() > maxManifestBytes)
        return result;
    tembra::platform::JsonReadLimits limits;
    limits.maxBytes = static_cast<std::size_t>(maxManifestBytes);
    const auto manifest = tembra::platform::readJsonFile(manifestFile, limits);
    const auto* items = manifest.getArray();
    if (items == nullptr)
        return result;
    juce::StringArray taken;
    for (const auto& item : *items)
    {
        const juce::String name = item.isString() ? item.toString() : item.getProperty("name", {}).toString();
        if (name.isEmpty() || name == "." || name == ".." || juce::File::createLegalFileName(name) != name
            || taken.contains(name, true))
            continue;
        const auto sfz = folder.getChildFile(name).getChildFile(name + ".sfz");
        if (!sfz.existsAsFile())
            continue;
        const juce::String group = item.isObject() ? item.getProperty("group", {}).toString() : juce::String();
        result.push_back(instrumentEntry("factory:instrument:v1:" + name + instruments::referenceExtension, name, sfz,
                                         sfz, groupOrUngrouped(group), Tembra3WavetableLibrary::Factory));
        taken.add(name);
    }
    return result;
}
} // namespace tembra::content

Tembra3WavetableLibrary::Tembra3WavetableLibrary()
{
    refresh();
}

void Tembra3WavetableLibrary::refresh()
{
    namespace fc = tembra::content;
    entries.clear();
    const auto userFolder = userDirectory();
    const auto applicationFolder = userFolder.getParentDirectory();
    const auto instrumentFolder = fc::factoryInstrumentFolder();

    if (instrumentFolder.isDirectory())
        fc::seedBundledSoundbanks(instrumentFolder.getSiblingFile("Soundbanks"), applicationFolder);

    Entry core;
    core.id = factoryCoreId;
    core.name = "Factory Core";
    core.frames = 4;
    core.sourceFrames = 4;
    entries.push_back(core);

    juce::String storeError;
    assetStore = tembra::factoryCollection::sharedAssetStore(storeError);
    if (assetStore != nullptr)
        for (const auto& asset : collectionAssets())
        {
            Entry e;
            e.id = asset.id;
            e.name = asset.name;
            e.frameSize = asset.frameSize;
            e.frames = asset.frames;
            e.sourceFrames = asset.frames;
            e.sampleRate = asset.sampleRate;
            e.confidence = asset.confidence;
            e.sampledAudio = asset.sampledAudio;
            entries.push_back(e);
        }

    if (const auto starter = fc::ensureStarterLibrary(applicationFolder); starter.isDirectory())
        for (const auto& wav : fc::listedFactoryFiles(starter, "Wavetables", "*.wav", false))
            entries.push_back(wavEntry("factory:starter:v1:", wav, Factory));

    if (const auto banks = fc::installedFactoryBanks(instrumentFolder); banks.isDirectory())
    {
        for (const auto& wav : fc::listedFactoryFiles(banks, "Wavetables", "*.wav", false))
            entries.push_back(wavEntry("factory:banks:v1:", wav, Factory));
        for (const auto& sfz : fc::listedFactoryFiles(banks, "Instruments", "*.sfz", false))
            entries.push_back(instrumentEntry("factory:banks:v1:" + sfz.getFileNameWithoutExtension()
                                                  + tembra::instruments::referenceExtension,
                                              sfz.getFileNameWithoutExtension(), sfz, sfz, "Factory Banks", Factory));
    }

    if (instrumentFolder.isDirectory())
        for (auto& e : tembra::content::factoryInstrumentEntries(instrumentFolder))
            entries.push_back(std::move(e));

    if (!userFolder.isDirectory())
        userFolder.createDirectory();

    if (assetStore != nullptr)
        fc::archiveLegacyCollectionTables(userFolder, tembra::factoryCollection::embeddedAssetPack());

    for (const auto& wav : sortedFiles(userFolder, "*.wav"))
        entries.push_back(wavEntry("user:", wav, User));

    for (const auto& file : sortedFiles(tembra::instruments::instrumentsFolder(userFolder),
                                        juce::String("*") + tembra::instruments::referenceExtension))
    {
        const auto reference = tembra::instruments::readInstrumentReference(file);
        if (reference == nullptr)
            continue;
        entries.push_back(instrumentEntry("user:" + file.getFileName(), file.getFileNameWithoutExtension(), file,
                                          juce::File(reference->getStringAttribute("source")),
                                          groupOrUngrouped(reference->getStringAttribute("group")), User));
    }

    for (const auto& a : added)
        entries.push_back(a.entry);

    const fc::PresetPackIndex packs(applicationFolder);
    for (auto& e : entries)
    {
        e.name = tembra::content::wavetableDisplayName(e.id, e.name);
        if (e.kind == User && e.file != juce::File())
            e.bank = packs.bankFor(e.file);
    }

    std::stable_sort(entries.begin() + 1, entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name.compareNatural(b.name, false) < 0; });
    ++refreshCount;
}

const Tembra3WavetableLibrary::Entry* Tembra3WavetableLibrary::findEntry(juce::StringRef id) const
{
    for (const auto& e : entries)
        if (e.id == id)
            return &e;
    if (assetStore != nullptr && juce::String(id).startsWith("user:"))
        for (const auto& asset : collectionAssets())
            if ("user:" + tembra::content::legacyCollectionFileName(asset.name) == juce::String(id))
            {
                for (const auto& e : entries)
                    if (e.id == asset.id)
                        return &e;
                return nullptr;
            }
    return nullptr;
}

bool Tembra3WavetableLibrary::addBank(const Entry& entry, std::shared_ptr<const tembra::WavetableBank> bank)
{
    if (entry.id.isEmpty() || entry.id == factoryCoreId || bank == nullptr)
        return false;
    removeBank(entry.id);
    added.push_back({ entry, bank });
    entries.push_back(entry);
    cacheBank(entry.id, bank);
    return true;
}

void Tembra3WavetableLibrary::removeBank(juce::StringRef id)
{
    const juce::String key(id);
    added.erase(std::remove_if(added.begin(), added.end(), [&](const AddedBank& a) { return a.entry.id == key; }),
                added.end());
    entries.erase(std::remove_if(entries.begin() + 1, entries.end(), [&](const Entry& e) { return e.id == key; }),
                  entries.end());
    forgetCachedBank(key);
}
