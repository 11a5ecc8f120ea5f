/*
 * Builds the effect and factory preset menus, turns chosen item ids back into type and variant,
 * and names what a slot holds. Menu builders and decoders share one numbering, 32 ids per type
 * from 1000 up, so a change on one side must be made on the other. Plain types use their own
 * number as id in the effect menu. The mode of a slot can live in one of several parameters, and
 * selectedFxMode reads them by the same split that modeParameter uses to name them.
 */
#include "ui/fx/FxMenus.h"

#include "engine/effects/FxCatalogue.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/fx/FxPageTables.h"
#include "ui/pages/FxEditorViews.h"

namespace tembra::ui
{
namespace
{
constexpr int echoType = 15, ensembleType = 23, eqType = 26, impulseType = 32;
// 1742 is itemId(23, 6), that is 1000 + 32 * 23 + 6, so these constants must change together.
constexpr int stackUnisonVariant = 6, stackUnisonItem = 1742;

juce::String slotPrefix(int slot)
{
    return "fxSlot" + juce::String(slot + 1);
}

const std::atomic<float>* raw(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return state.getRawParameterValue(id);
}

// Variants must stay below 32 or they run into the next type's ids. Type 34, variant 2 gives 2090.
int itemId(int type, int variant)
{
    return 1000 + 32 * type + variant;
}

bool isPlainItemType(int type)
{
    return (type >= 11 && type <= 13) || type == impulseType;
}

// Category of a plain menu item (types 11..13 and 32).
juce::String plainItemCategory(int type)
{
    if (type == 11)
        return "Modulation";
    if (type == 12 || type == 13)
        return "Distortion";
    return expandedFxSpec(type).category;
}

juce::String variantName(int type, int variant)
{
    const auto& spec = expandedFxSpec(type);
    // Too high a variant takes the last mode's name. A negative one, or a type without modes,
    // gives a negative index and so an empty name.
    const int index = std::min(variant, spec.modeCount - 1);
    return index >= 0 && spec.modeNames[static_cast<size_t>(index)] != nullptr ? spec.modeNames[static_cast<size_t>(index)] : "";
}

template <size_t n>
const char* clampedEntry(const std::array<const char*, n>& table, int index)
{
    return table[static_cast<size_t>(juce::jlimit(0, static_cast<int>(n) - 1, index))];
}

juce::String voicingName(int type, int variant)
{
    if (type == 34)
        return clampedEntry(fxtables::voicings34, variant);
    if (type == 35)
        return clampedEntry(fxtables::voicings35, variant);
    if (type == 36)
        return clampedEntry(fxtables::voicings36, variant);
    if (type == 56)
        return clampedEntry(fxtables::voicings56, variant);
    // Has to come before the general table, which has one entry per type and ignores the variant.
    if (type == 47 && variant == 13)
        return fxtables::voicing47Variant13[0];
    return fxtables::voicings37To55[static_cast<size_t>(juce::jlimit(37, 55, type) - 37)];
}

// Category of a type (or of a variant of types 34 and 35) in the preset menus.
juce::String presetCategory(int type, int variant)
{
    if (type == 34)
        return clampedEntry(fxtables::variantFamilies34, variant);
    if (type == 35)
        return clampedEntry(fxtables::variantFamilies35, variant);
    if (type == 11)
        return "Modulation";
    if (type == 12 || type == 13)
        return "Distortion";
    if (type == eqType)
        return "EQ";
    if (type >= 27 && type <= 29)
        return "Dynamics";
    if (type >= 36 && type <= 55)
        return fxtables::families36To55[static_cast<size_t>(type - 36)];
    return expandedFxSpec(type).category;
}
} // namespace

juce::String fxTypeDisplayName(int type)
{
    if (type >= 36 && type <= 55)
        return fxtables::names36To55[static_cast<size_t>(type - 36)];
    if (type == 12 || type == 13)
        return fxtables::characterNames12To13[static_cast<size_t>(type - 12)];
    if (type > 56 || type < 0)
        return "Empty";
    if (type <= 11)
        return fxtables::legacyNames[static_cast<size_t>(type)];
    return expandedFxSpec(type).displayName;
}

juce::String fxSlotName(const juce::AudioProcessorValueTreeState& state, int slot, int type)
{
    // The more specific names win: the contour switch for the EQ, then Stack Unison, then the
    // variant for types 34 and 35. A missing contour parameter counts as off.
    if (type == eqType)
        if (const auto* contour = raw(state, slotPrefix(slot) + "ContourEQV39"); contour != nullptr && contour->load() >= 0.5f)
            return "5-Band Contour EQ";
    const int mode = style::fxSlotMode(state, slot, type);
    if (type == ensembleType && mode == stackUnisonVariant)
        return "Stack Unison";
    if ((type == 34 || type == 35) && mode >= 0)
        return variantName(type, mode);
    return fxTypeDisplayName(type);
}

int selectedFxMode(const juce::AudioProcessorValueTreeState& state, int slot, int type)
{
    if (type < 14)
        return -1;
    const auto prefix = slotPrefix(slot);
    // Value 0 leaves the choice to the ordinary mode parameter; from 1 up this one overrides it,
    // with 1 giving variant 8 and 2 giving 9.
    if (type == echoType)
        if (const auto* variant = raw(state, prefix + "EchoVariant"); variant != nullptr && variant->load() >= 1.0f)
            return static_cast<int>(variant->load()) + 7;
    if (type == ensembleType)
        if (const auto* stack = raw(state, prefix + "StackUnisonV218"); stack != nullptr && stack->load() >= 0.5f)
            return stackUnisonVariant;
    const auto* mode = raw(state, prefix + expandedFxSpec(type).id + "Mode");
    return mode != nullptr ? static_cast<int>(mode->load()) : -1;
}

const juce::StringArray& fxMenuCategories()
{
    static const juce::StringArray categories = [] {
        juce::StringArray list;
        for (const auto* c : fxtables::menuCategories)
            list.add(c);
        return list;
    }();
    return categories;
}

juce::String FxMenuChoice::modeParameter(int slot) const
{
    const auto prefix = slotPrefix(slot);
    // The counterpart of selectedFxMode, which adds 7 when reading: echo variant 8 lives in
    // EchoVariant as value 1.
    if (type == echoType && variant > 7)
        return prefix + "EchoVariant";
    if (type == ensembleType && variant == stackUnisonVariant)
        return prefix + "StackUnisonV218";
    return prefix + expandedFxSpec(type).id + "Mode";
}

FxMenuChoice decodeFxMenuResult(int r)
{
    if ((r >= 1 && r <= 13) || r == impulseType)
        return { isPlainItemType(r) ? r : 0, -1 };
    if (r >= 1000)
    {
        const int t = (r - 1000) / 32, v = (r - 1000) % 32;
        // Accepted before the modeCount test, as this variant has a switch of its own and need not
        // be among the type's modes.
        if (t == ensembleType && v == stackUnisonVariant)
            return { t, v };
        // 1448 is type 14, variant 0, and 2823 is type 56, variant 31; testing the range first
        // keeps expandedFxSpec from being asked about other types. The 0 of a dismissed menu falls
        // through to the default choice.
        if (r >= 1448 && r <= 2823 && v < expandedFxSpec(t).modeCount)
            return { t, v };
    }
    return {};
}

juce::PopupMenu makeFxMenu(const juce::String& title, int currentType, int currentVariant)
{
    juce::PopupMenu root;
    root.addSectionHeader(title);
    for (const auto& category : fxMenuCategories())
    {
        juce::PopupMenu categoryMenu;
        if (category == "Pitch")
            categoryMenu.addItem(stackUnisonItem, "Stack Unison", true,
                                 currentType == ensembleType && currentVariant == stackUnisonVariant);
        for (int t = 11; t <= 56; ++t)
        {
            if (isPlainItemType(t))
            {
                if (plainItemCategory(t) == category)
                    categoryMenu.addItem(t, fxTypeDisplayName(t), true, t == currentType);
                continue;
            }
            const auto& spec = expandedFxSpec(t);
            juce::PopupMenu typeMenu;
            for (int v = 0; v < spec.modeCount; ++v)
            {
                // The family is asked per variant, so one type can show up in several categories,
                // each time with only the variants that belong there.
                if (category != style::fxFamilyWord(t, v))
                    continue;
                const bool ticked = t == currentType && v == currentVariant;
                if (t == 34 || t == 35)
                    categoryMenu.addItem(itemId(t, v), variantName(t, v), true, ticked);
                else if (spec.modeCount == 1)
                    categoryMenu.addItem(itemId(t, v), fxTypeDisplayName(t), true, ticked);
                else
                    typeMenu.addItem(itemId(t, v), variantName(t, v), true, ticked);
            }
            if (typeMenu.getNumItems() > 0)
                categoryMenu.addSubMenu(fxTypeDisplayName(t), typeMenu);
        }
        if (categoryMenu.getNumItems() > 0)
            root.addSubMenu(category, categoryMenu);
    }
    return root;
}

// A negative mode lists all variants, otherwise just that one; types 11 to 13 and 32 ignore it.
// Ids are 32 * type + 1000 + variant, with 10000 more for the voicing entry: type 34, variant 2
// gives 2090 and 12090.
juce::PopupMenu fxFactoryPresets(int type, int mode)
{
    juce::PopupMenu menu;
    const int base = 32 * type;
    if (type == impulseType)
    {
        for (int v = 0; v < static_cast<int>(fxtables::impulsePresets.size()); ++v)
            menu.addItem(base + 1000 + v, fxtables::impulsePresets[static_cast<size_t>(v)]);
        return menu;
    }
    if (type >= 11 && type <= 13)
    {
        const auto& names = type == 11 ? fxtables::vortrixPresets : (type == 12 ? fxtables::ferrixPresets : fxtables::glowmeltPresets);
        for (int v = 0; v < 3; ++v)
            menu.addItem(base + 1000 + v, names[static_cast<size_t>(v)]);
        return menu;
    }
    if (type < 14 || type > 56)
        return menu;
    const int n = expandedFxSpec(type).modeCount;
    for (int v = 0; v < n; ++v)
    {
        if (mode >= 0 && v != mode)
            continue;
        const auto name = variantName(type, v);
        menu.addItem(base + 1000 + v, name);
        if (type >= 34)
            menu.addItem(base + 11000 + v, name + " / " + voicingName(type, v));
    }
    return menu;
}

juce::PopupMenu fxGroupedFactoryPresets()
{
    juce::PopupMenu root;
    for (const auto& category : fxMenuCategories())
    {
        juce::PopupMenu categoryMenu;
        for (int t = 11; t <= 56; ++t)
        {
            // These two types have a category per variant, so each variant gets its own submenu;
            // the others go in whole, with -1 as the mode.
            if (t == 34 || t == 35)
            {
                const int n = expandedFxSpec(t).modeCount;
                for (int v = 0; v < n; ++v)
                    if (presetCategory(t, v) == category)
                        categoryMenu.addSubMenu(variantName(t, v), fxFactoryPresets(t, v));
            }
            else if (presetCategory(t, -1) == category)
                categoryMenu.addSubMenu(fxTypeDisplayName(t), fxFactoryPresets(t, -1));
        }
        if (categoryMenu.getNumItems() > 0)
            root.addSubMenu(category, categoryMenu);
    }
    return root;
}

// Undoes the numbering of fxFactoryPresets: 12090 % 10000 - 1000 is 1090, which is type 34,
// variant 2, and the extra 10000 marks the voicing entry. The arithmetic holds only for ids from
// those menus, not for the 0 of a dismissed one.
FxPresetChoice decodeFxPresetResult(int result)
{
    const int m = result % 10000 - 1000;
    return { m / 32, m % 32, result >= 10000 };
}
} // namespace tembra::ui

namespace tembra::ui::style
{
juce::String fxFamily(const juce::AudioProcessorValueTreeState& state, int slot, int type)
{
    // The mode is looked up first because the family can differ between variants of one type.
    return fxFamilyWord(type, fxSlotMode(state, slot, type));
}
} // namespace tembra::ui::style
