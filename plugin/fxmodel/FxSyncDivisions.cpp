/*
 * Turns a stored division index into a length in quarter notes: the index divided by three picks a
 * base length, the remainder makes it straight, dotted or triplet.
 */
#include "plugin/fxmodel/FxSyncDivisions.h"

#include "plugin/processor/ParameterReading.h"

namespace tembra::fxmodel
{
namespace
{
float quarterNotesFor(int index, const float* bases, int baseCount) noexcept
{
    const int baseIndex = index / 3;
    // An index past the table uses the last base. Delay index 7 has base 0.25 and remainder 1, so
    // 0.375.
    const float base = bases[baseIndex < baseCount ? baseIndex : baseCount - 1];
    switch (index % 3)
    {
        case 1: return base * 1.5f;
        case 2: return base * 0.6666667f;
        default: return base;
    }
}
} // namespace

float delaySyncQuarterNotes(float division) noexcept
{
    static constexpr float bases[] = { 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f };
    return quarterNotesFor(snapshot::truncClamp(division, 0, 32), bases, 11);
}

float reverbPreDelayQuarterNotesForIndex(float division) noexcept
{
    static constexpr float bases[] = { 0.03125f, 0.0625f, 0.125f };
    const int i = snapshot::trunc(division);
    if (i > 8)
        return 0.25f;
    return quarterNotesFor(i < 0 ? 0 : i, bases, 3);
}
} // namespace tembra::fxmodel
