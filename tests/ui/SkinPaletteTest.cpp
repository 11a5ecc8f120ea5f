// The 15 skins against their tables (tools/skin-tables/skin-tables.md, the
// committed transcription): given cells exactly, derived cells by their
// rule; the shared colour functions; a swatch picture of every skin.
#include "engine/effects/FxCatalogue.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using Field = std::function<juce::String(const Tembra3Palette&)>;

// Writes a colour as eight lowercase hex digits, alpha first, so it can be compared as text with a
// table cell.
juce::String hex(juce::Colour c)
{
    // Leading zeros drop out of the conversion: 0x00ffffff would come out as "ffffff", and the
    // padding restores "00ffffff".
    return juce::String::toHexString(static_cast<juce::int64>(c.getARGB())).paddedLeft('0', 8);
}

// Maps each field name to a function that reads that field from a palette as text. The names must
// match the column headers of the tables, because the field-by-field test looks readers up by
// header with at(), which throws on an unknown name.
const std::map<juce::String, Field>& fields()
{
    static const std::map<juce::String, Field> table = [] {
        std::map<juce::String, Field> f;
        // Key and name get quotes added because the cells are compared with the quotes they carry.
        f["key"] = [](const Tembra3Palette& p) { return "\"" + p.key + "\""; };
        f["name"] = [](const Tembra3Palette& p) { return "\"" + p.name + "\""; };
// Stringising the member name makes the map key and the member read one identifier, so the two
// cannot drift apart.
#define TEMBRA_COLOUR_FIELD(n) f[#n] = [](const Tembra3Palette& p) { return hex(p.n); };
        TEMBRA_COLOUR_FIELD(background) TEMBRA_COLOUR_FIELD(panel) TEMBRA_COLOUR_FIELD(panelRaised)
        TEMBRA_COLOUR_FIELD(surface) TEMBRA_COLOUR_FIELD(well) TEMBRA_COLOUR_FIELD(outline)
        TEMBRA_COLOUR_FIELD(accentSoft) TEMBRA_COLOUR_FIELD(text) TEMBRA_COLOUR_FIELD(textSecondary)
        TEMBRA_COLOUR_FIELD(textMuted) TEMBRA_COLOUR_FIELD(accent) TEMBRA_COLOUR_FIELD(roleAccent1)
        TEMBRA_COLOUR_FIELD(roleAccent2) TEMBRA_COLOUR_FIELD(roleAccent3) TEMBRA_COLOUR_FIELD(roleAccent4)
        TEMBRA_COLOUR_FIELD(roleAccent5) TEMBRA_COLOUR_FIELD(roleAccent6) TEMBRA_COLOUR_FIELD(roleAccent7)
        TEMBRA_COLOUR_FIELD(track) TEMBRA_COLOUR_FIELD(grid) TEMBRA_COLOUR_FIELD(shadow)
        TEMBRA_COLOUR_FIELD(knobCapTop) TEMBRA_COLOUR_FIELD(knobCapBottom) TEMBRA_COLOUR_FIELD(knobHighlight)
        TEMBRA_COLOUR_FIELD(meterLow) TEMBRA_COLOUR_FIELD(meterMid) TEMBRA_COLOUR_FIELD(meterHot)
        TEMBRA_COLOUR_FIELD(meterClip)
#undef TEMBRA_COLOUR_FIELD
        f["knobStyle"] = [](const Tembra3Palette& p) { return juce::String(p.knobStyle); };
        // The two float fields also come out as text; the table test turns them back into numbers
        // before comparing, so "0.80" and "0.8" agree.
        f["glowStrength"] = [](const Tembra3Palette& p) { return juce::String(p.glowStrength); };
        f["panelShadowAlpha"] = [](const Tembra3Palette& p) { return juce::String(p.panelShadowAlpha); };
        f["segmentedMeters"] = [](const Tembra3Palette& p) { return juce::String(p.segmentedMeters ? "yes" : "no"); };
        return f;
    }();
    return table;
}

// skin id -> field -> cell text, from the five Markdown tables.
std::map<int, std::map<juce::String, juce::String>> tableCells()
{
    // Cells are merged by skin id, so the columns of separate tables end up in one row per skin.
    std::map<int, std::map<juce::String, juce::String>> cells;
    juce::StringArray lines;
    // A file that cannot be read gives an empty string and so no cells, which the count of 15 in
    // the table test catches.
    lines.addLines(juce::File(TEMBRA_SOURCE_DIR).getChildFile("tools/skin-tables/skin-tables.md").loadFileAsString());
    // Lives outside the loop because the rows below a header need it until the next table brings
    // its own.
    juce::StringArray header;
    for (const auto& line : lines)
    {
        if (!line.startsWith("|"))
            continue;
        juce::StringArray row;
        // Both outer pipes go first, or the split would add an empty cell at each end: "| 3 | a |"
        // becomes "3" and "a" after trimming. With no quote characters given, quotes are ordinary
        // text and stay in the cell.
        row.addTokens(line.trim().substring(1).dropLastCharacters(1), "|", "");
        row.trim();
        // A first cell of "id" starts a new table, one of dashes is the rule under the header, and
        // any other row is data. Column 0 is the skin id itself, so cells are stored from column
        // 1.
        if (row[0] == "id")
            header = row;
        else if (!row[0].startsWith("---"))
            for (int i = 1; i < row.size(); ++i)
                cells[row[0].getIntValue()][header[i]] = row[i];
    }
    return cells;
}

float number(const juce::String& text)
{
    return text.getFloatValue();
}

// Expects a literal ARGB cell. A "= field" reference or the word "derived" is not resolved here,
// so callers may only pass columns that hold plain colours.
juce::Colour colourOf(const juce::String& cell)
{
    return juce::Colour(static_cast<juce::uint32>(cell.getHexValue64()));
}
} // namespace

// Each cell is resolved in two steps, first a reference to another column, then the word
// "derived", and the result is compared with the text read from the registry's palette.
TEST(SkinPalette, EveryPaletteMatchesItsTableFieldByField)
{
    const auto cells = tableCells();
    // Without this, an empty or shortened table would let the loop pass with little or nothing
    // checked.
    ASSERT_EQ(cells.size(), 15u);
    for (const auto& [id, row] : cells)
    {
        const auto palette = Tembra3SkinRegistry::palette(static_cast<Tembra3SkinId>(id));
        // Equal counts, together with at() throwing on an unknown name, mean the columns and the
        // fields are the same set: neither side can gain a field alone.
        ASSERT_EQ(row.size(), fields().size()) << "skin " << id;
        // Ids 3 and 5, Classic and Pearl, follow the light rules: the blend starts from
        // textSecondary instead of accent, and the shadow is fainter.
        const bool light = id == 3 || id == 5;
        auto cell = [&](const char* name) { return colourOf(row.at(name)); };
        for (const auto& [name, value] : row)
        {
            juce::String expected = value;
            // "= panel" is replaced by the panel cell's text. This comes before the check for
            // "derived" so that a reference may lead to a derived cell, whose rule is then chosen
            // by the name of the referring field. Only one step is followed.
            if (expected.startsWith("= "))
                expected = row.at(expected.substring(2));
            if (expected == "derived")
            {
                // Derived from the row's own base colours (panelRaised = panel for these skins).
                const auto raised = cell("panelRaised");
                // The proportion is the share of panelRaised: dark skins keep 32% of the accent,
                // light ones 40% of textSecondary.
                const auto blended = light ? cell("textSecondary").interpolatedWith(raised, 0.6f)
                                           : cell("accent").interpolatedWith(raised, 0.68f);
                // Outline, grid and track share the one blend, while accentSoft keeps 80% of the
                // accent. The shadow is black with alpha 0x29 (about 16%) on light skins and 0xa6
                // (about 65%) on dark ones.
                if (name == "outline" || name == "grid" || name == "track")
                    expected = hex(blended);
                else if (name == "accentSoft")
                    expected = hex(cell("accent").interpolatedWith(raised, 0.2f));
                else if (name == "shadow")
                    expected = light ? "29000000" : "a6000000";
                else
                    FAIL() << "no rule for derived " << name;
            }
            const auto actual = fields().at(name)(palette);
            if (name == "glowStrength" || name == "panelShadowAlpha")
                EXPECT_FLOAT_EQ(number(actual), number(expected)) << "skin " << id << " " << name;
            else
                EXPECT_EQ(actual, expected) << "skin " << id << " " << name;
        }
    }
}

TEST(SkinPalette, ProtytypeDiffersFromSpectralInFiveFieldsOnly)
{
    const auto spectral = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const auto protytype = Tembra3SkinRegistry::palette(Tembra3SkinId::protytype);
    juce::StringArray differing;
    for (const auto& [name, field] : fields())
        if (field(spectral) != field(protytype))
            differing.add(name);
    // A case-sensitive sort fixes the order of the joined names, so the comparison fails on an
    // extra difference as well as on a missing one.
    differing.sort(false);
    EXPECT_EQ(differing.joinIntoString(","), "accent,accentSoft,key,name,roleAccent1");
}

// Outline, grid and track can be set apart from their shared blend one by one: Atelier has its own
// outline and a blended track, Classic its own track and a blended grid.
TEST(SkinPalette, AtelierKeepsTheBlendedOutlineAsItsTrack)
{
    const auto atelier = Tembra3SkinRegistry::palette(Tembra3SkinId::atelier);
    EXPECT_EQ(atelier.outline, juce::Colour(0xff46474d));
    EXPECT_EQ(atelier.track, atelier.accent.interpolatedWith(atelier.panelRaised, 0.68f));
    EXPECT_NE(atelier.outline, atelier.track);
    const auto classic = Tembra3SkinRegistry::palette(Tembra3SkinId::classic);
    EXPECT_EQ(classic.track, juce::Colour(0xff9ba4a9));
    EXPECT_EQ(classic.grid, classic.textSecondary.interpolatedWith(classic.panelRaised, 0.6f));
}

TEST(SkinPalette, OutOfRangeSkinsFallBackToSpectral)
{
    // Valid indices run from 0 to 14, so 15 is the first one past the end.
    EXPECT_EQ(Tembra3SkinRegistry::fromIndex(15), Tembra3SkinId::spectral);
    EXPECT_EQ(Tembra3SkinRegistry::fromIndex(-1), Tembra3SkinId::spectral);
    EXPECT_EQ(Tembra3SkinRegistry::fromIndex(13), Tembra3SkinId::nightline);
    // The cast skips fromIndex, so palette() has to do its own fallback.
    EXPECT_EQ(Tembra3SkinRegistry::palette(static_cast<Tembra3SkinId>(99)).name, "Spectral");
    EXPECT_EQ(Tembra3SkinRegistry::names().joinIntoString(","),
              "Spectral,Graphite,Neon Violet,Classic,Gold,Pearl,Ultimate,Red,Green,Yellow,Orange,Pink,Atelier,"
              "Nightline,Protytype");
}

// Role 0 is the accent, 8 and 9 are blends, and numbers outside 0 to 9 give the accent again.
TEST(SkinPalette, AccentRolesPickRoleColoursAndTwoBlends)
{
    const auto p = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    EXPECT_EQ(p.roleColour(0), p.accent);
    EXPECT_EQ(p.roleColour(3), p.roleAccent3);
    EXPECT_EQ(p.roleColour(7), p.roleAccent7);
    EXPECT_EQ(p.roleColour(8), p.roleAccent4.interpolatedWith(p.roleAccent5, 0.67f));
    EXPECT_EQ(p.roleColour(9), p.roleAccent7.interpolatedWith(p.text, 0.3f));
    EXPECT_EQ(p.roleColour(10), p.accent);
    EXPECT_EQ(p.roleColour(-1), p.accent);
}

TEST(SkinPalette, SharedColourScalesHitTheirStops)
{
    using tembra::ui::logoAccent;
    using tembra::ui::vectorCoreColour;
    EXPECT_EQ(vectorCoreColour(0.24f), juce::Colour(0xff27dceb));
    // Positions outside 0 to 1 take the nearest end colour, and NaN takes the upper one.
    EXPECT_EQ(vectorCoreColour(-3.0f), juce::Colour(0xff25d2c6));
    EXPECT_EQ(vectorCoreColour(2.0f), juce::Colour(0xffffbc76));
    EXPECT_EQ(vectorCoreColour(std::numeric_limits<float>::quiet_NaN()), juce::Colour(0xffffbc76));
    // An even blend at 0.335, which is 0.095 past the stop at 0.24, puts the next stop at 0.43.
    EXPECT_EQ(vectorCoreColour(0.335f), juce::Colour(0xff27dceb).interpolatedWith(juce::Colour(0xff34d7f7), 0.5f));
    EXPECT_EQ(logoAccent(0.0), juce::Colour(0xff56d9ff));
    EXPECT_EQ(logoAccent(42.0), juce::Colour(0xff56d9ff));
    // 5.25 is an eighth of the 42 after which the colour repeats; -5.25 wraps to 36.75 and so has
    // a different colour, not the mirrored one.
    EXPECT_EQ(logoAccent(5.25), juce::Colour(0xff3c9df7));
    EXPECT_EQ(logoAccent(-5.25), juce::Colour(0xff27dceb)) << "the cycle runs backwards before 0";

    const auto calm = tembra::ui::accentGradient({ 0, 0, 1, 1 }, 0.0, false, false, 1.0f);
    EXPECT_EQ(calm.getNumColours(), 9);
    EXPECT_EQ(calm.getColour(0), juce::Colour(0xff4b86d1).interpolatedWith(juce::Colour(0xffa177cf), 0.04f));
    EXPECT_EQ(calm.point1, juce::Point<float>(0.0f, 0.5f));
    EXPECT_EQ(calm.point2, juce::Point<float>(1.0f, 0.5f));
    // With both flags set the line runs from bottom centre to top centre, (5, 20) to (5, 0) in a
    // 10 by 20 box, and the last argument becomes the alpha of the colours.
    const auto vivid = tembra::ui::accentGradient({ 0, 0, 10, 20 }, 0.0, true, true, 0.5f);
    EXPECT_EQ(vivid.getNumColours(), 25);
    EXPECT_EQ(vivid.point1, juce::Point<float>(5.0f, 20.0f));
    EXPECT_EQ(vivid.point2, juce::Point<float>(5.0f, 0.0f));
    EXPECT_EQ(vivid.getColour(0), vectorCoreColour(0.0f).withAlpha(0.5f));
    EXPECT_EQ(vivid.getColour(24), vectorCoreColour(1.0f).withAlpha(0.5f));
    EXPECT_FALSE(vivid.isRadial);
}

TEST(SkinPalette, ModulationParametersMapToAccentRoles)
{
    using tembra::ui::style::modulationAccentRole;
    struct Case
    {
        const char* id;
        int role;
    };
    // 0 is a real role and -1 means none. roleColour() gives the accent for both, so only the
    // number tells them apart. Env5Attack shows that a familiar prefix is not enough.
    const Case cases[] = { { "lfo5RateHz", 1 },    { "lfo1Shape", 1 },    { "lfo6Depth", 3 },  { "lfo3Rate", 7 },
                           { "lfo8Phase", 9 },     { "env2Attack", 4 },   { "env3Decay", 5 },  { "env4Sustain", 8 },
                           { "mseg1Rate", 6 },     { "mseg2Rate", 2 },    { "ampEnvCurve", 0 }, { "attackMs", 0 },
                           { "velocityAmount", 0 }, { "filterCutoffHz", -1 }, { "env5Attack", -1 }, { "", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(modulationAccentRole(c.id), c.role) << c.id;
}

TEST(SkinPalette, FxSlotModeReadsTheSlotsCircuitParameters)
{
    using tembra::ui::style::fxSlotMode;
    tembra::test::LayoutOnlyHost host;
    // Slots count from 1 in parameter ids but from 0 in fxSlotMode, so slot 3 is index 2 below.
    host.set("fxSlot1StackUnisonV218", 0.0f);
    host.set("fxSlot3StackUnisonV218", 1.0f);
    EXPECT_EQ(fxSlotMode(host.state, 0, 23), -1) << "switch below 0.5";
    EXPECT_EQ(fxSlotMode(host.state, 2, 23), 6);
    EXPECT_EQ(fxSlotMode(host.state, 16, 23), -1) << "no such slot";

    int checked = 0;
    for (int type = 34; type <= 56; ++type)
    {
        const auto& fx = tembra::expandedFxSpec(type);
        const auto id = "fxSlot2" + juce::String(fx.id) + "Mode";
        ASSERT_NE(host.state.getParameter(id), nullptr) << id;
        // The highest mode is used, so a mode list cut short would show.
        const int mode = fx.modeCount - 1;
        host.set(id, static_cast<float>(mode));
        EXPECT_EQ(fxSlotMode(host.state, 1, type), mode) << id;
        // For these types a slot without parameters reads as mode 0, unlike type 23 above, which
        // gives -1.
        EXPECT_EQ(fxSlotMode(host.state, 16, type), 0) << "missing mode parameter";
        ++checked;
    }
    // 34 to 56 inclusive is 23 types; the two checks below take types outside that range.
    EXPECT_EQ(checked, 23);
    EXPECT_EQ(fxSlotMode(host.state, 1, 12), -1);
    EXPECT_EQ(fxSlotMode(host.state, 1, 57), -1);
}
