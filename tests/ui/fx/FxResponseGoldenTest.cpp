// Reviewed pictures of every response view: each type at full quality, the
// titled modes and circuits, and three types at qualities 0, 1 and 2, from
// fixed light records and slot values, drawn straight into images.
#include "tests/ui/fx/FxPictureTestKit.h"

namespace lf = tembra::test::lookandfeel;
using namespace tembra::test::fxpictures;
using tembra::FxKind;
using tembra::fxType;

namespace
{
// One picture on a sheet. The light is at full quality unless a test replaces it.
struct Cell
{
    SlotValues slot;
    tembra::ui::FxResponseLight light = litLight(2);
};

// Only the values that matter to the picture need naming; SlotValues answers for the others with
// the catalogue default, or 0 where there is none. The light is left out of the braces and so
// keeps its default.
Cell cell(FxKind kind, std::map<juce::String, float> values = {})
{
    return { { fxType(kind), std::move(values) } };
}

// Fills the sheet row by row in the order of the cells. Adding one in the middle moves all the
// later ones and changes the golden well beyond the new picture, while one at the end leaves the
// earlier cells in place. columns must be greater than 0.
juce::Image sheet(const std::vector<Cell>& cells, int columns)
{
    constexpr int w = 300, h = 170;
    // Rounds up so that a part-filled last row still gets its height: 22 cells in 4 columns give
    // (22 + 3) / 4 = 6 rows.
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    const auto palette = skin();
    auto image = blank(columns * w, rows * h);
    juce::Graphics g(image);
    // Fills the whole sheet first, so the gaps and any unused cells show the skin's background
    // instead of transparent pixels.
    g.fillAll(palette.background);
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        // Cell 5 of a four-column sheet lands in column 1, row 1, with its corner at (300, 170).
        const int c = static_cast<int>(i) % columns, r = static_cast<int>(i) / columns;
        const auto& cell = cells[i];
        // The inset of 2 units on each side leaves 296 x 166 for the picture and a gap of 4
        // between neighbours. The slot itself is passed as the reader that looks values up by
        // suffix.
        tembra::ui::paintFxResponse(g, juce::Rectangle<float>(static_cast<float>(c * w), static_cast<float>(r * h), w, h).reduced(2.0f),
                                    palette, cell.slot.type, cell.slot, cell.light, 120.0);
    }
    return image;
}

// The Space effect as the panel sends it: Shimmer mode.
std::map<juce::String, float> shimmer(std::map<juce::String, float> more = {})
{
    // Written last, so it replaces any SpaceMode the caller passed in. The map is taken by value,
    // which leaves the caller's own untouched.
    more["SpaceMode"] = 6.0f;
    return more;
}
} // namespace

TEST(FxResponseGolden, EveryTypeMatchesTheReviewedPicture)
{
    lf::PinnedFontScope fonts;
    const std::vector<Cell> cells {
        cell(FxKind::vortrix, { { "VortrixTwist", 40.0f }, { "VortrixCoupling", 60.0f } }),
        cell(FxKind::ferrix, { { "FerrixMetal", 60.0f }, { "FerrixRaw", 30.0f } }),
        cell(FxKind::glowmelt, { { "GlowmeltHeat", 50.0f }, { "GlowmeltPressure", 40.0f } }),
        cell(FxKind::space, shimmer()),
        cell(FxKind::echo, { { "EchoP1", 380.0f }, { "EchoP2", 55.0f }, { "EchoP5", 30.0f } }),
        cell(FxKind::pitch, { { "PitchP1", 7.0f }, { "PitchP2", 3.0f }, { "PitchP3", 30.0f } }),
        cell(FxKind::stereo, { { "StereoP1", 140.0f }, { "StereoP3", 20.0f } }),
        cell(FxKind::motion),
        cell(FxKind::fuzz),
        cell(FxKind::loFi, { { "LoFiP1", 4.0f }, { "LoFiP2", 4000.0f }, { "LoFiP4", 40.0f } }),
        cell(FxKind::buffer),
        cell(FxKind::spectral),
        cell(FxKind::ensemble),
        cell(FxKind::sweep, { { "SweepMode", 2.0f } }),
        cell(FxKind::comb),
        cell(FxKind::dynamics, { { "DynamicsMode", 2.0f }, { "DynamicsP1", -30.0f }, { "DynamicsP2", 4.0f } }),
        cell(FxKind::compressorV2),
        cell(FxKind::limiterV2),
        cell(FxKind::resonance),
        cell(FxKind::tapField, { { "TapFieldP7", 24.0f } }),
        cell(FxKind::impulse),
        cell(FxKind::toneFilter, { { "ToneFilterP1", 1200.0f }, { "ToneFilterP2", 60.0f } }),
    };
    // The 22 types take six rows of four, 1200 x 1020 pixels, with the last two cells empty.
    lf::expectMatchesGolden(sheet(cells, 4), "fx_response_types");
}

TEST(FxResponseGolden, TitledModesAndCircuitsMatchTheReviewedPicture)
{
    lf::PinnedFontScope fonts;
    // Not const, because the filter modes are appended below: 17 cells here and 7 there fill six
    // rows of four exactly.
    std::vector<Cell> cells {
        cell(FxKind::space, shimmer({ { "ShimmerCascade", 1.0f }, { "ShimmerGate", 1.0f }, { "SpaceP12", -60.0f } })),
        cell(FxKind::space, shimmer({ { "SpaceP7", 1.0f }, { "ShimmerTails", 1.0f }, { "SpaceP9", 70.0f } })),
        cell(FxKind::fuzz, { { "FuzzMode", 1.0f } }),
        cell(FxKind::fuzz, { { "FuzzMode", 2.0f } }),
        cell(FxKind::fuzz, { { "FuzzMode", 3.0f } }),
        cell(FxKind::fuzz, { { "MathFoldV25", 1.0f }, { "FuzzP1", 30.0f } }),
        cell(FxKind::fuzz, { { "MathFoldV25", 2.0f }, { "FuzzP1", 30.0f } }),
        cell(FxKind::fuzz, { { "DriveCircuitV38", 6.0f }, { "DriveAmountV41", 24.0f }, { "DriveCompensateV38", 1.0f } }),
        cell(FxKind::echo, { { "EchoMode", 3.0f }, { "EchoP7", 5.0f } }),
        cell(FxKind::echo, { { "EchoVariant", 2.0f }, { "EchoP7", 6.0f }, { "EchoP4", 60.0f } }),
        cell(FxKind::echo, { { "EchoVariant", 1.0f } }),
        cell(FxKind::echo, { { "EchoD9", 60.0f }, { "EchoD10", 800.0f }, { "EchoP1", 300.0f } }),
        cell(FxKind::pitch, { { "PitchMode", 6.0f }, { "PitchP1", -12.0f }, { "PitchD1", 7.0f } }),
        cell(FxKind::dynamics, { { "DynamicsMode", 0.0f }, { "DynamicsP1", -30.0f } }),
        cell(FxKind::dynamics, { { "DynamicsMode", 1.0f }, { "DynamicsP1", -30.0f }, { "DynamicsP2", 3.0f } }),
        cell(FxKind::sweep, { { "SweepMode", 4.0f } }),
        cell(FxKind::tapField, { { "TapFieldMode", 1.0f }, { "TapFieldP7", 12.0f } }),
    };
    // The two controls stay the same for all seven modes, so the pictures differ by the mode
    // alone.
    for (int mode = 0; mode < 7; ++mode)
        cells.push_back(cell(FxKind::toneFilter, { { "ToneFilterMode", static_cast<float>(mode) }, { "ToneFilterP1", 900.0f },
                                                   { "ToneFilterP2", 55.0f } }));
    lf::expectMatchesGolden(sheet(cells, 4), "fx_response_modes");
}

TEST(FxResponseGolden, QualitiesZeroOneAndTwoMatchTheReviewedPicture)
{
    lf::PinnedFontScope fonts;
    std::vector<Cell> cells;
    // Templates only: each is copied once per quality below, and the copy's light is replaced.
    const std::vector<Cell> kinds { cell(FxKind::tapField, { { "TapFieldP7", 64.0f } }), cell(FxKind::space, shimmer()),
                                    cell(FxKind::echo), cell(FxKind::impulse) };
    // The inner loop runs over the qualities, so with three columns each row is one type and each
    // column one quality. The column count passed to sheet() has to match the number of qualities
    // to keep it so.
    for (const auto& kind : kinds)
        for (int quality = 0; quality < 3; ++quality)
        {
            auto c = kind;
            // Quality 0 uses a default-constructed record, not litLight(0), so apart from the
            // flare age set next it shows the record's own defaults rather than the live signal of
            // the other two.
            c.light = quality == 0 ? tembra::ui::FxResponseLight {} : litLight(quality);
            // The transient sits on the Tap Field's middle taps.
            c.light.flareAge = 0.3f;
            cells.push_back(c);
        }
    lf::expectMatchesGolden(sheet(cells, 3), "fx_response_qualities");
}
