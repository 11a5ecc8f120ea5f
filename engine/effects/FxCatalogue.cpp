// FX type catalogue: its one-time build from the generated type table
// (FxCatalogueTables.h) and the name lookups.
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxCatalogueTables.h"

#include "engine/core/TableBuilds.h"

namespace tembra
{
namespace
{

using fxCatalogueTables::CatalogueRow;
using fxCatalogueTables::catalogueRows;
// Turns the generated rows into the immutable records that the rest of the program looks up by
// type number. The first call to expandedFxSpec builds them all, and later calls only index the
// result. Row order is the numbering: row 0 is type 14, so inserting or moving a row would shift
// every type after it. The assertion ties the row count to the array size, which the build loop
// relies on.
static_assert(std::size(catalogueRows) == expandedFxSpecCount);

std::array<ExpandedFxSpec, expandedFxSpecCount> buildCatalogue() noexcept
{
    std::array<ExpandedFxSpec, expandedFxSpecCount> specs {};
    for (int i = 0; i < expandedFxSpecCount; ++i)
    {
        const CatalogueRow& row = catalogueRows[i];
        const int type = firstExpandedFxType + i;
        ExpandedFxSpec& spec = specs[static_cast<std::size_t>(i)];
        spec.id = row.id;
        spec.displayName = row.displayName;
        spec.category = row.category;
        spec.description = row.description;
        // Slots past modeCount keep the null pointers of the value-initialised record.
        for (int m = 0; m < row.modeCount; ++m)
            spec.modeNames[static_cast<std::size_t>(m)] = row.modes[m];
        spec.modeCount = row.modeCount;
        spec.controlCount = row.controlCount;
        spec.syncable = row.syncable;

        // From type 34 on, the row's own control descriptions are not read; generic ones replace
        // them, while controlCount still comes from the row.
        if (type >= FxKind::vectorSet)
        {
            // Only type 35 takes the spectrum defaults; the other core types, including those with
            // spectrum in their name, take the plain set.
            spec.controls = coreFxNormalizedControls(type == FxKind::spectrumSet);
            if (type == FxKind::vectorEnsemble)
            {
                spec.controls[0].defaultValue = 0.42857143f; // 3/7: four of eight voices
                for (int c = 1; c < 5; ++c)
                    spec.controls[static_cast<std::size_t>(c)].defaultValue = 0.5f;
            }
        }
        else
        {
            for (int c = 0; c < row.controlCount; ++c)
                spec.controls[static_cast<std::size_t>(c)] = row.controls[c];
        }
    }
    return specs;
}

} // namespace

const ExpandedFxSpec& expandedFxSpec(int type) noexcept
{
    // A function-local static is initialised once even when threads race to the first call, and
    // the build counter runs inside that same initialisation.
    static const std::array<ExpandedFxSpec, expandedFxSpecCount> specs = [] {
        countTableBuild();
        return buildCatalogue();
    }();
    return specs[static_cast<std::size_t>(expandedFxSpecIndex(type))];
}

const char* fxTypeDisplayName(int type) noexcept
{
    static constexpr const char* old[14] = {
        "Empty",   "Distortion", "Chorus",  "Phaser",     "Delay",   "Reverb", "Dimension",
        "Flanger", "3-Band EQ",  "Compressor", "Limiter", "Vortrix", "FERRIX", "GLOWMELT"};
    // This check has to come first, since expandedFxSpec clamps: type 99 would otherwise show the
    // name of type 56.
    if (type < 0 || type > lastExpandedFxType)
        return "Empty";
    if (type < firstExpandedFxType)
        return old[type];
    return expandedFxSpec(type).displayName;
}

std::array<FxControlSpec, maxFxMainControls> coreFxNormalizedControls(bool spectrum) noexcept
{
    static constexpr const char* labels[maxFxMainControls] = {
        "CONTROL 1",  "CONTROL 2",  "CONTROL 3",  "CONTROL 4",  "CONTROL 5",  "CONTROL 6",
        "CONTROL 7",  "CONTROL 8",  "CONTROL 9",  "CONTROL 10", "CONTROL 11", "CONTROL 12",
        "CONTROL 13", "CONTROL 14", "CONTROL 15", "CONTROL 16"};
    std::array<FxControlSpec, maxFxMainControls> controls {};
    // All controls start with default 0 and a range of 0 to 1; the branches below then raise the
    // few that differ.
    for (int i = 0; i < maxFxMainControls; ++i)
        controls[static_cast<std::size_t>(i)] = FxControlSpec {labels[i], "", 0.0f, 1.0f, 0.0f, 0.000001f};
    if (spectrum)
    {
        controls[0].defaultValue = 0.33333334f;
        controls[1].defaultValue = 0.375f;
        controls[2].defaultValue = 1.0f;
        controls[3].defaultValue = 0.5f;
    }
    else
    {
        controls[0].defaultValue = 0.3f;
    }
    return controls;
}

} // namespace tembra
