// The pure rules over the derivation tables: the gesture look-up, the almanac
// voicing of a program and the browser's description of it.
#include "content/presets/PresetDerivationTables.h"

#include "engine/effects/FxCatalogue.h"

#include <algorithm>

namespace tembra::preset
{
namespace
{
constexpr std::size_t gestureKeyLength = 41; // "user:" + a UUID
}

Gesture catalogGesture(std::string_view presetId) noexcept
{
    // Table keys have 5 + 36 characters, so a 28-character "user:legacy:" ID or a "factory:" slug
    // of another length is turned away before the search.
    if (presetId.size() != gestureKeyLength)
        return {};
    // The binary search needs gestureTable in ascending byte order of presetId; a row out of order
    // may not be found. It yields the first row not less than the key, hence the equality test
    // after it.
    const auto row = std::lower_bound(gestureTable.begin(), gestureTable.end(), presetId,
                                      [](const GestureRow& r, std::string_view key) { return std::string_view(r.presetId) < key; });
    // The end test comes first because an ID greater than the whole table has no row to read.
    return row != gestureTable.end() && std::string_view(row->presetId) == presetId ? row->gesture : Gesture {};
}
} // namespace tembra::preset

namespace tembra::preset::almanac
{
Voicing voicing(std::string_view category, unsigned int seed) noexcept
{
    const auto family = std::find_if(families.begin(), families.end(),
                                     [category](const Family& f) { return std::string_view(f.category) == category; });
    if (family == families.end())
        return {};
    Voicing v;
    // Each choice reads its own seed bits. Seed 0x8035 gives core[1], firstEffect[0],
    // secondEffect[1], variant 3 and amount 128 / 255, about 0.5.
    v.core = family->core[seed & 1u];
    v.firstEffect = family->firstEffect[(seed >> 1) & 1u];
    v.secondEffect = family->secondEffect[(seed >> 2) & 1u];
    v.variant = (seed >> 4) & 3u;
    v.amount = static_cast<float>((seed >> 8) & 255u) / 255.0f;
    v.valid = true;
    return v;
}

ThirdEffect thirdEffectFor(std::string_view presetId) noexcept
{
    // Effect -1 stays when no ending matches.
    ThirdEffect chosen { "", -1, false };
    for (const auto& third : thirdEffects)
        if (presetId.ends_with(third.idEnding))
            chosen = third; // a later match replaces an earlier one
    return chosen;
}

std::string description(std::string_view category, unsigned int seed)
{
    const Voicing v = voicing(category, seed);
    if (!v.valid)
        return {};
    auto insertName = [](int kind) -> std::string {
        // A code outside 0..12 reads "Empty" instead of indexing beyond effectRecipes.
        if (kind < 0 || kind >= effectRecipeCount)
            return "Empty";
        return fxTypeDisplayName(effectRecipes[static_cast<std::size_t>(kind)].type);
    };
    const std::string layer = v.core >= 0 && v.core < coreCount ? layerTexts[static_cast<std::size_t>(v.core)] : "";
    return layer + " supports the main oscillator. The insert chain includes " + insertName(v.firstEffect) + " and "
           + insertName(v.secondEffect) + ".";
}
} // namespace tembra::preset::almanac
