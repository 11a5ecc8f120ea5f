/*
 * Turns an effect type and mode into what the editor shows: the catalogue control behind each
 * dial, its caption, the family word and the accent role. The dial functions depend on each other,
 * because a main control that the MAIN view displaces can come back in the TONE view. The accent
 * role is found from the family word, so a change to a word can also change the frame's colour
 * role.
 */
#include "ui/pages/FxEditorViews.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "ui/fx/FxPageTables.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tembra
{
namespace
{
// Fills dials 0 to count - 1 with consecutive detail controls, so (16, 5) gives 16 to 20. Nothing
// is checked here; count must stay within the 16 entries of the view.
FxDetailView detailRange(int first, int count)
{
    FxDetailView view;
    for (int k = 0; k < count; ++k)
        view.index[static_cast<size_t>(k)] = first + k;
    view.count = count;
    return view;
}
} // namespace

FxDetailView fxDetailView(int type, int mode, bool toneView)
{
    constexpr int space = 14, pitch = 16;
    if (type == space)
    {
        if (mode == 6)
        {
            FxDetailView view;
            if (toneView)
            {
                // Main control 8 has no dial in this mode's MAIN view, where fxMainViewBinding
                // gives dial 8 to control 6.
                view.index[0] = 8;
                view.fromMain[0] = true;
                view.count = 1;
            }
            return view;
        }
        if (!toneView)
            return detailRange(0, 16);
        auto view = detailRange(16, 5);
        if (mode == 10)
        {
            view.index[5] = 8;
            view.fromMain[5] = true;
            view.count = 6;
        }
        return view;
    }
    if (type == pitch)
    {
        if (mode == 4 || mode == 5)
        {
            // Dials follow this list, not table order: dial 0 shows detail control 12 and dial 4
            // shows control 4.
            constexpr int order[] = { 12, 13, 17, 18, 4, 15, 16, 19, 14, 11 };
            FxDetailView view;
            for (int k = 0; k < 10; ++k)
                view.index[static_cast<size_t>(k)] = order[k];
            view.count = 10;
            return view;
        }
        return mode == 6 ? detailRange(0, 12) : FxDetailView {};
    }
    auto view = detailRange(0, std::min(16, expandedFxDetailSpec(type).controlCount));
    // Overwrites the leading dials without changing the count. Each list permutes the first dials,
    // so no control is lost or doubled when the view has at least that many.
    auto reorder = [&view](std::initializer_list<int> order) {
        int k = 0;
        for (int index : order)
            if (k < view.count)
                view.index[static_cast<size_t>(k++)] = index;
    };
    if (type == 15)
        reorder({ 0, 1, 3, 2 });
    else if (type == 23)
        reorder({ 1, 0 });
    else if (type == 24)
        reorder({ 0, 2, 1 });
    else if (type == 25)
        reorder({ 1, 0 });
    return view;
}

juce::String fxControlCaption(int type, FxControlBinding binding)
{
    const auto index = static_cast<size_t>(juce::jmax(0, binding.index));
    if (!binding.detail)
        return binding.index < expandedFxSpec(type).controlCount ? expandedFxSpec(type).controls[index].label : "";
    // Detail controls that cut the wet highs share one caption.
    const std::pair<int, int> highCuts[] = { { 15, 2 }, { 16, 14 }, { 23, 0 }, { 24, 1 }, { 25, 0 } };
    for (const auto& [t, c] : highCuts)
        if (type == t && binding.index == c)
            return "HIGH CUT";
    const auto& details = expandedFxDetailSpec(type);
    return binding.index < details.controlCount ? details.controls[index].label : "";
}

FxControlBinding fxMainViewBinding(int type, int mode, int dial)
{
    // Detail control 21 lies just past the 16 to 20 of Space's TONE view, so the two views do not
    // repeat it.
    constexpr int space = 14, shimmerMode = 6, wetLowPass = 21;
    if (type == space && mode == shimmerMode)
    {
        if (dial == 6)
            return { 7, false };
        if (dial == 7)
            return { wetLowPass, true };
        if (dial == 8)
            return { 6, false };
    }
    else if (type == space && dial == 8)
        return { wetLowPass, true };
    return { dial, false };
}
} // namespace tembra

namespace tembra::ui::style
{
const char* fxFamilyWord(int type, int mode)
{
    if (type == 23 && mode == 6)
        return "Pitch";
    // Must come before the 34 to 56 test, which covers these types too; after it only 34, 35 and
    // 56 are left there.
    if (type >= 36 && type <= 55)
        return fxtables::families36To55[static_cast<size_t>(type - 36)];
    if (type >= 34 && type <= 56 && mode >= 0)
    {
        if (type == 35)
            return fxtables::variantFamilies35[static_cast<size_t>(std::min(mode, 8))];
        if (type == 34)
            return fxtables::variantFamilies34[static_cast<size_t>(std::min(mode, 6))];
        return expandedFxSpec(type).category;
    }
    if (type < 14 || type > 56)
        return type >= 1 && type <= 13 ? fxtables::legacyFamilies[static_cast<size_t>(type - 1)] : "FX";
    if (type == 26)
        return "EQ";
    if (type >= 27 && type <= 29)
        return "Dynamics";
    return expandedFxSpec(type).category;
}

int fxAccentRole(int type, int mode)
{
    const char* word = fxFamilyWord(type, mode);
    // Words are compared by text and the first match wins; a word without an entry gets role 0.
    for (const auto& r : fxtables::familyRoles)
        if (word != nullptr && std::strcmp(word, r.family) == 0)
            return r.role;
    return 0;
}
} // namespace tembra::ui::style
