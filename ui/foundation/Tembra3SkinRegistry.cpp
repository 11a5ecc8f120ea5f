/*
 * Turns rows of the skin table into complete palettes of juce colours. A requested id first goes
 * through fromIndex(), so a bad one ends at the fallback skin; palette() then either copies the
 * row as it stands or, for indices 2 to 12, recomputes part of it from the row's base colours. One
 * skin has no such path: it is another skin's palette with a few fields replaced. Nothing is kept
 * between calls, so each caller owns the palette it gets.
 */
#include "ui/foundation/Tembra3SkinRegistry.h"

#include "ui/foundation/SkinTables.h"

namespace
{
using tembra::ui::skins::SkinRecord;

// Proportion 0 gives a and 1 gives b.
juce::Colour blend(juce::Colour a, juce::Colour b, float proportion)
{
    return a.interpolatedWith(b, proportion);
}

Tembra3Palette fromRecord(const SkinRecord& r)
{
    Tembra3Palette p;
    p.key = r.key;
    p.name = r.name;
    p.background = juce::Colour(r.background);
    p.panel = juce::Colour(r.panel);
    p.panelRaised = juce::Colour(r.panelRaised);
    p.surface = juce::Colour(r.surface);
    p.well = juce::Colour(r.well);
    p.outline = juce::Colour(r.outline);
    p.accentSoft = juce::Colour(r.accentSoft);
    p.text = juce::Colour(r.text);
    p.textSecondary = juce::Colour(r.textSecondary);
    p.textMuted = juce::Colour(r.textMuted);
    p.accent = juce::Colour(r.accent);
    p.roleAccent1 = juce::Colour(r.roleAccent1);
    p.roleAccent2 = juce::Colour(r.roleAccent2);
    p.roleAccent3 = juce::Colour(r.roleAccent3);
    p.roleAccent4 = juce::Colour(r.roleAccent4);
    p.roleAccent5 = juce::Colour(r.roleAccent5);
    p.roleAccent6 = juce::Colour(r.roleAccent6);
    p.roleAccent7 = juce::Colour(r.roleAccent7);
    p.track = juce::Colour(r.track);
    p.grid = juce::Colour(r.grid);
    p.shadow = juce::Colour(r.shadow);
    p.knobStyle = r.knobStyle;
    p.knobCapTop = juce::Colour(r.knobCapTop);
    p.knobCapBottom = juce::Colour(r.knobCapBottom);
    p.knobHighlight = juce::Colour(r.knobHighlight);
    p.glowStrength = r.glowStrength;
    p.panelShadowAlpha = r.panelShadowAlpha;
    p.segmentedMeters = r.segmentedMeters;
    p.meterLow = juce::Colour(r.meterLow);
    p.meterMid = juce::Colour(r.meterMid);
    p.meterHot = juce::Colour(r.meterHot);
    p.meterClip = juce::Colour(r.meterClip);
    return p;
}

// Skins 2..12 give their base colours; outline, soft accent, track, grid,
// shadow and clip colour follow from them (light skins blend from the
// secondary text, dark ones from the accent).
Tembra3Palette derivedSkin(int id)
{
    // The table is indexed without a check; palette() calls this only with 2 to 12.
    const auto& record = tembra::ui::skins::skinRecords[static_cast<std::size_t>(id)];
    auto p = fromRecord(record);
    // Must come before the blends below, which all mix towards panelRaised.
    p.panelRaised = p.panel;
    const bool light = id == static_cast<int>(Tembra3SkinId::classic) || id == static_cast<int>(Tembra3SkinId::pearl);
    // A larger proportion lies nearer the panel: 0.68 leaves 32 % of the accent in a dark skin's
    // outline.
    p.outline = light ? blend(p.textSecondary, p.panelRaised, 0.6f) : blend(p.accent, p.panelRaised, 0.68f);
    p.accentSoft = blend(p.accent, p.panelRaised, 0.2f);
    p.roleAccent3 = juce::Colour(light ? 0xffa33139 : 0xffff8793);
    // Dark skins copy the outline as it is at this point, so this has to stay after the blend and
    // before the override at the end.
    p.track = light ? juce::Colour(0xff9ba4a9) : p.outline;
    p.grid = p.outline;
    p.shadow = juce::Colours::black.withAlpha(light ? 0.16f : 0.65f);
    p.panelShadowAlpha = light ? 0.12f : 0.7f;
    p.meterClip = juce::Colour(light ? 0xffc32943 : 0xffff5268);
    // Runs last because it puts table values back over results computed above. The grid needs its
    // own assignment, since it was copied from the outline earlier and does not follow it.
    if (id == static_cast<int>(Tembra3SkinId::atelier))
    {
        p.outline = juce::Colour(record.outline); // the track keeps the blended outline
        p.accentSoft = juce::Colour(record.accentSoft);
        p.grid = juce::Colour(record.grid);
        p.panelShadowAlpha = record.panelShadowAlpha;
    }
    return p;
}
} // namespace

juce::Colour Tembra3Palette::roleColour(int role) const
{
    // Roles 8 and 9 are mixed from other colours on each call; a role outside 1 to 9, such as 0,
    // gives the plain accent.
    switch (role)
    {
    case 1: return roleAccent1;
    case 2: return roleAccent2;
    case 3: return roleAccent3;
    case 4: return roleAccent4;
    case 5: return roleAccent5;
    case 6: return roleAccent6;
    case 7: return roleAccent7;
    case 8: return roleAccent4.interpolatedWith(roleAccent5, 0.67f);
    case 9: return roleAccent7.interpolatedWith(text, 0.3f);
    default: return accent;
    }
}

Tembra3Palette Tembra3SkinRegistry::palette(Tembra3SkinId id)
{
    // Handled before the table is used. The call below recurses only once, because spectral does
    // not enter this branch; every field not replaced here stays as in spectral.
    if (id == Tembra3SkinId::protytype)
    {
        auto p = palette(Tembra3SkinId::spectral);
        p.key = "protytype";
        p.name = "Protytype";
        p.accentSoft = juce::Colour(0xff43d1ff);
        p.accent = juce::Colour(0xff19e8ff);
        p.roleAccent1 = juce::Colour(0xffce60ff);
        return p;
    }
    const int index = static_cast<int>(fromIndex(static_cast<int>(id)));
    // Rows outside this range are shown with their table colours as written.
    if (index >= 2 && index <= 12)
        return derivedSkin(index);
    return fromRecord(tembra::ui::skins::skinRecords[static_cast<std::size_t>(index)]);
}

Tembra3SkinId Tembra3SkinRegistry::fromIndex(int index) noexcept
{
    // With 15 skins, 14 is kept, while -1 and 15 both become spectral.
    return index >= 0 && index < skinCount ? static_cast<Tembra3SkinId>(index) : Tembra3SkinId::spectral;
}

juce::StringArray Tembra3SkinRegistry::names()
{
    juce::StringArray result;
    // Added in id order, so a position in the list is also the index that fromIndex() accepts.
    for (int id = 0; id < skinCount; ++id)
        result.add(palette(static_cast<Tembra3SkinId>(id)).name);
    return result;
}
