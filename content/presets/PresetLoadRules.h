// The fixed rules of a preset load: the envelope amount/velocity pairs older
// files lack, the per-preset corrections, the level calibration tables and
// the gate of a recorded note clip. Plain data and pure functions. [any]
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <span>

namespace tembra::preset
{
// {amount ID, velocity ID}: files that predate the amount store only the velocity.
struct LegacyEnvelopeBase
{
    const char* amountId;
    const char* velocityId;
};
extern const std::array<LegacyEnvelopeBase, 4> legacyEnvelopeBases;

// One correction of a stored sound, in the parameter's own units.
struct PresetFixUp
{
    const char* presetId;
    const char* parameterId;
    float value;
};
// In the order they are applied.
std::span<const PresetFixUp> presetFixUps();

// Level calibration. Both tables are sorted by ID in byte order.
struct HeadroomRow
{
    const char* presetId;
    float headroomDb;
};
struct AuditionAdjustment
{
    float adjustDb = 0.0f;
    bool insertLimiter = false;
    float limiterTrimDb = 0.0f;
};
struct AuditionRow
{
    const char* presetId;
    AuditionAdjustment adjustment;
};
// The tables this build ships: no headroom rows, a few collection trims.
std::span<const HeadroomRow> catalogHeadroomTable();
std::span<const AuditionRow> factoryAuditionTable();

// Exact-ID lookups (binary search); a missing ID gives 0 / {0, false, 0}.
float catalogHeadroomDb(juce::StringRef id, std::span<const HeadroomRow> table = catalogHeadroomTable());
AuditionAdjustment factoryAuditionAdjustment(juce::StringRef id, std::span<const AuditionRow> table = factoryAuditionTable());

// The gate of a preset's "NoteClipV92" child: true without a clip; else false
// with "Invalid recorded note clip or reader requirement." for the clip and the
// reader level, or "Invalid recorded note in preset." for the first bad note.
bool validateNoteClipPreset(const juce::XmlElement& preset, juce::String& error);
} // namespace tembra::preset
