/*
 * Supplies the fixed data a preset load consults and decides whether a stored note clip may be
 * loaded. The correction rows are handed out as a span to be walked in order, while the two level
 * lookups share one binary search over tables sorted by ID and fall back to a neutral result when
 * the ID is absent. The clip check first tests the clip as a whole, then each note against the
 * clip's length, and stops at the first failure with a message in the caller's string.
 */
#include "content/presets/PresetLoadRules.h"
#include "services/platform/XmlTreeAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra::preset
{
namespace
{
constexpr int noteClipReaderLevel = 38;
constexpr double shortestClipBeats = 0.015625;
constexpr double longestClipBeats = 1024.0;
constexpr int maxClipNotes = 256;

// These rows are scanned in full rather than searched, so they need no sorting and one preset may
// own several: the ID starting 45b441f9 has three, and all of them are applied.
constexpr PresetFixUp fixUps[] = {
    { "user:52fd3c87-b81c-5a78-8a02-5012b2042537", "fxSlot6Mix", 65.0f },
    { "user:682236e9-552c-59bd-88a5-72c03f061938", "fxSlot4Enabled", 0.0f },
    { "user:45b441f9-2650-569d-aae5-7786a92e6fad", "filter1ModelV5", 0.0f },
    { "user:45b441f9-2650-569d-aae5-7786a92e6fad", "filter1ModelV2", 1.0f },
    { "user:45b441f9-2650-569d-aae5-7786a92e6fad", "filter1ResponseV2", 1.0f },
    { "user:62d34d5d-fad2-57b9-88ad-b5768a197eb8", "filter1ModelV5", 0.0f },
    { "user:62d34d5d-fad2-57b9-88ad-b5768a197eb8", "filter1ModelV2", 1.0f },
    { "user:62d34d5d-fad2-57b9-88ad-b5768a197eb8", "filter1ResponseV2", 1.0f },
    { "user:86a86499-571e-5755-96a2-fc951547ca82", "filter2VectorOutputV88", 50.0f },
    { "user:7d4f47a4-63cb-5312-8c9a-0cf707bfd7cb", "osc2ReferenceUnisonV6", 1.0f },
    { "user:7d4f47a4-63cb-5312-8c9a-0cf707bfd7cb", "osc2UnisonV2", 1.0f },
    { "user:d14b5417-fe9e-5d1d-ae16-e94c13404328", "mod11Amount", -12.0f },
};

// Byte-wise lower bound, then an exact length and byte check.
template <typename Row>
const Row* findRow(juce::StringRef id, std::span<const Row> table)
{
    const char* key = id.text.getAddress();
    const auto keyLength = std::strlen(key);
    // The table must be sorted in strcmp order, or the search can step past a row that is there.
    // It lands on the first row not below the key, which for an absent ID is a neighbour, hence
    // the exact check after it. An empty table gives end and so null.
    const auto found = std::lower_bound(table.begin(), table.end(), key, [](const Row& row, const char* k) {
        return std::strcmp(row.presetId, k) < 0;
    });
    if (found == table.end() || std::strlen(found->presetId) != keyLength || std::memcmp(found->presetId, key, keyLength) != 0)
        return nullptr;
    return &*found;
}

bool finiteWithin(double v, double low, double high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

bool validNote(const juce::XmlElement& note, double clipLength)
{
    if (!tembra::platform::hasTag(note, "Note"))
        return false;
    // Each fallback of -1 lies outside its own range, so a note that lacks an attribute is refused
    // by the test below instead of passing with a made-up value.
    const double beat = note.getDoubleAttribute("beat", -1.0);
    const double length = note.getDoubleAttribute("length", -1.0);
    const double velocity = note.getDoubleAttribute("velocity", -1.0);
    const int pitch = note.getIntAttribute("pitch", -1);
    const int channel = note.getIntAttribute("channel", -1);
    return std::isfinite(beat) && beat >= 0.0 && beat < clipLength && std::isfinite(length) && length > 0.0
           && length <= clipLength && finiteWithin(velocity, 0.0, 1.0) && pitch >= 0 && pitch <= 127 && channel >= 1
           && channel <= 16;
}
} // namespace

const std::array<LegacyEnvelopeBase, 4> legacyEnvelopeBases { {
    { "ampEnvAmount", "velocityAmount" },
    { "env2Amount", "env2Velocity" },
    { "env3Amount", "env3Velocity" },
    { "env4Amount", "env4Velocity" },
} };

std::span<const PresetFixUp> presetFixUps()
{
    return fixUps;
}

std::span<const HeadroomRow> catalogHeadroomTable()
{
    return {};
}

// Compiled collection sounds whose C4-E4-G4 chord peaked above full scale
// (48 kHz): trimmed to -1.2 dBFS or below.
constexpr AuditionRow auditionRows[] = {
    { "factory:collection:v1:preset:454886bb-a71c-448d-a93a-d3086309ad40", { -2.0f, false, 0.0f } }, // Ghost Harbour Wash, +0.80 dBFS
    { "factory:collection:v1:preset:8f6183ad-031b-4417-b3ae-f30237e40857", { -1.4f, false, 0.0f } }, // Silver Orchard Soft Keys, +0.06 dBFS
    { "factory:collection:v1:preset:d41f8cc7-136c-4b77-9ae0-4a126a553e7a", { -2.0f, false, 0.0f } }, // Blackreed Veil, +0.81 dBFS
};

// New rows must keep the byte order. The IDs share one prefix, so the part after it decides: here
// 45, 8f, d4.
std::span<const AuditionRow> factoryAuditionTable()
{
    return auditionRows;
}

float catalogHeadroomDb(juce::StringRef id, std::span<const HeadroomRow> table)
{
    const auto* row = findRow(id, table);
    return row != nullptr ? row->headroomDb : 0.0f;
}

AuditionAdjustment factoryAuditionAdjustment(juce::StringRef id, std::span<const AuditionRow> table)
{
    const auto* row = findRow(id, table);
    return row != nullptr ? row->adjustment : AuditionAdjustment {};
}

bool validateNoteClipPreset(const juce::XmlElement& preset, juce::String& error)
{
    const auto* clip = tembra::platform::childElement(preset, "NoteClipV92");
    if (clip == nullptr)
        return true;
    // A missing length reads as NaN and fails the range check.
    const double clipLength = clip->getDoubleAttribute("length", std::nan(""));
    // A preset without minimumReaderVersion reads as 1 and fails once it holds a clip. The child
    // count covers elements of any tag, so 257 children are refused before the notes are looked
    // at.
    if (preset.getIntAttribute("minimumReaderVersion", 1) < noteClipReaderLevel
        || !finiteWithin(clipLength, shortestClipBeats, longestClipBeats) || clip->getNumChildElements() > maxClipNotes)
    {
        error = "Invalid recorded note clip or reader requirement.";
        return false;
    }
    for (auto* note : clip->getChildIterator())
        if (!validNote(*note, clipLength))
        {
            error = "Invalid recorded note in preset.";
            return false;
        }
    return true;
}
} // namespace tembra::preset
