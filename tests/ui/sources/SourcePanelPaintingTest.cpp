// The source panel's layouts and pictures: the full panel's rows at and
// above the height that drops the preview, the engine menu beside LEVELS and
// DESIGN, the rack's focused cell, the reference preview's visual tick, and
// reviewed pictures of the rack and of the full panel on a table, an
// instrument and FM operators.
#include "tests/ui/sources/SourcePanelTestKit.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/sources/SourcePictures.h"

#include <cmath>
#include <limits>

namespace lf = tembra::test::lookandfeel;
namespace picture = tembra::ui::sourcepicture;
using tembra::test::sources::SourcePanelFixture;
using tembra::test::sources::wavetableChoice;
using tembra::test::sources::fmChoice;
using tembra::test::sources::overtoneChoice;

namespace
{

// A two-zone instrument with a loud attack, as a library instrument would load.
std::shared_ptr<const tembra::WavetableBank> instrumentBank()
{
    tembra::SamplePlaybackData d;
    d.sampleMode = 4;
    // Both zones share this one buffer and split it at frame 12000. The signal is computed without
    // random values, so the pictures made from it can be repeated.
    const int frames = 24000;
    d.left.resize((size_t) frames);
    // The envelope falls from 1 to about 0.08 at frame 12000 and below 0.01 at the end, so the low
    // zone looks much louder than the high one. The slow factor stays between 0.2 and 1, which
    // keeps samples within -1 to 1.
    for (int i = 0; i < frames; ++i)
        d.left[(size_t) i] = std::exp(-5.0f * static_cast<float>(i) / frames) * std::sin(0.05f * static_cast<float>(i))
                           * (0.6f + 0.4f * std::sin(0.0007f * static_cast<float>(i)));
    d.right = d.left;
    // The zones meet without overlap at keys 59 and 60 and together cover 0 to 127. Each root lies
    // inside its own key range.
    tembra::SampleRegion low, high;
    low.first = 0;
    low.end = 12000;
    low.lowKey = 0;
    low.highKey = 59;
    low.root = 48;
    high.first = 12000;
    high.end = 24000;
    high.lowKey = 60;
    high.highKey = 127;
    high.root = 72;
    // Loop points count frames from the start of the whole buffer, like first and end, and lie
    // within this zone's 12000 to 24000.
    high.loopStart = 15000;
    high.loopEnd = 18000;
    d.regions = { low, high };
    // Names are in the same order as the regions above.
    d.regionNames = { "low.wav", "high.wav" };
    return tembra::WavetableBank::fromSample(d, "Test.tembra3inst");
}
} // namespace

class SourcePanelPainting : public SourcePanelFixture
{
protected:
    // Paints the panel over the palette's own panel colour, so that see-through parts get a
    // defined background. The reference cast throws if the panel has a look and feel of another
    // type.
    juce::Image picture(Tembra3SourceArchitecturePanel& panel)
    {
        const auto& palette = dynamic_cast<Tembra3LookAndFeel&>(panel.getLookAndFeel()).getPalette();
        return lf::paintOver(panel, palette.panel);
    }

    // Selects the engine on the processor and bypasses the menu, so the panel needs the explicit
    // refresh before its layout or picture is read. It acts on the focused oscillator, so callers
    // set the focus first.
    void useEngine(Tembra3SourceArchitecturePanel& panel, int choice)
    {
        processor->selectOscillatorEngineChoice(panel.getFocusedOscillator(), choice);
        panel.refresh();
    }

    // The bounds are relative to the control's parent, not to the screen.
    static juce::Rectangle<int> boundsOf(juce::Component& panel, const juce::String& suffix)
    {
        return control<juce::Component>(panel, suffix).getBounds();
    }
};

TEST_F(SourcePanelPainting, APanelOf440OrLessDropsThePreviewAndRaisesTheWarpAndBasicRows)
{
    auto& panel = makePanel();
    // Without the preview, the warp row moves from 385 to 203 and the basic row from 427 to 245,
    // both by 182, the height of the preview.
    panel.setSize(1560, 440);
    EXPECT_TRUE(panel.previewBounds().isEmpty());
    EXPECT_EQ(boundsOf(panel, "warpMode").getY(), 203);
    EXPECT_EQ(boundsOf(panel, "coarse").getY(), 245);
    // Half the spare height, in whole pixels: (440 - 176 - 83) / 2 gives 90, so the level dial
    // sits at 335. The lower limit of 0 keeps it from rising above the basic row in a shorter
    // panel.
    EXPECT_EQ(boundsOf(panel, "level").getY(), 245 + juce::jmax((440 - 176 - 83) / 2, 0));

    panel.setSize(1560, 790);
    EXPECT_EQ(panel.previewBounds(), juce::Rectangle<int>(18, 176, 494, 182));
    EXPECT_EQ(boundsOf(panel, "warpMode").getY(), 385);
    EXPECT_EQ(boundsOf(panel, "coarse"), juce::Rectangle<int>(18, 427, 164, 104));
    EXPECT_EQ(boundsOf(panel, "wave"), juce::Rectangle<int>(628, 130, 170, 182));
}

TEST_F(SourcePanelPainting, LevelsAndDesignTakeTheirWidthFromTheEngineMenu)
{
    auto& panel = makePanel();
    // The width left for the engine menu when no button stands beside it, 1246 for a panel 1560
    // wide.
    const int full = 1560 - 314;

    useEngine(panel, overtoneChoice);
    ASSERT_TRUE(control<juce::Button>(panel, "partials").isVisible());
    ASSERT_TRUE(control<juce::Button>(panel, "design").isVisible());
    const auto menu = boundsOf(panel, "model");
    // With both buttons the menu gives up 158 and ends up 1088 wide. DESIGN starts 88 after it,
    // which leaves 70 for that button, the same as 76 less the gap of 6 when it stands alone.
    EXPECT_EQ(menu.getWidth(), full - 158);
    EXPECT_EQ(boundsOf(panel, "partials").getX(), menu.getRight() + 6);
    EXPECT_EQ(boundsOf(panel, "design").getX(), menu.getRight() + 88);

    // The same panel is reused, so the menu has to grow back once LEVELS is hidden.
    useEngine(panel, wavetableChoice);
    ASSERT_FALSE(control<juce::Button>(panel, "partials").isVisible());
    ASSERT_TRUE(control<juce::Button>(panel, "design").isVisible());
    EXPECT_EQ(boundsOf(panel, "model").getWidth(), full - 76);
    EXPECT_EQ(boundsOf(panel, "design").getX(), boundsOf(panel, "model").getRight() + 6);
}

TEST_F(SourcePanelPainting, TheRacksFocusedCellHasTheBrighterThickerOutline)
{
    lf::PinnedFontScope fonts;
    auto& rack = makePanel(true);
    auto& cell = *rack.rackCell(1);
    const auto accent = dynamic_cast<Tembra3LookAndFeel&>(rack.getLookAndFeel()).getPalette().roleColour(1);
    // Repaints the rack on each call and sums the three channel differences between a pixel on the
    // cell's left edge and the accent colour. A smaller result means an outline closer to the
    // accent.
    const auto edgeDistance = [&] {
        const auto image = picture(rack);
        const auto c = image.getPixelAt(cell.getX(), cell.getHeight() / 2);
        return std::abs(c.getRed() - accent.getRed()) + std::abs(c.getGreen() - accent.getGreen())
             + std::abs(c.getBlue() - accent.getBlue());
    };
    // Focusing source 0 leaves cell 1 unfocused, which gives the value to compare against.
    rack.selectRackSource(0, false);
    const int unfocused = edgeDistance();
    rack.selectRackSource(1, false);
    const int focused = edgeDistance();
    // The margin keeps a barely visible difference from passing: 100 against 131 is enough, 100
    // against 130 is not.
    EXPECT_LT(focused + 30, unfocused);
}

TEST_F(SourcePanelPainting, DriftAndReferencePicturesClampWhatTheyDraw)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(picture::drawnCents(0.0), 0.0f);
    EXPECT_EQ(picture::drawnCents(-3.0), 0.0f);
    // NaN needs its own case, because comparisons with it are false and a plain clamp can let it
    // through.
    EXPECT_EQ(picture::drawnCents(nan), 0.0f);
    EXPECT_EQ(picture::drawnCents(7.5), 7.5f);
    EXPECT_EQ(picture::drawnCents(40.0), 12.0f);

    // No drift: the whole trace lies on its baseline; 12 cents move it.
    for (const float cents : picture::traceCents(0.0f))
        EXPECT_EQ(cents, 0.0f);
    float largest = 0.0f;
    for (const float cents : picture::traceCents(12.0f))
        largest = std::max(largest, std::abs(cents));
    // The lower bound proves that the trace really moves, and the upper one allows half a cent
    // beyond the 12 requested.
    EXPECT_GT(largest, 1.0f);
    EXPECT_LE(largest, 12.5f);
    EXPECT_EQ(picture::traceCents(picture::drawnCents(40.0)), picture::traceCents(12.0f));

    // Reference samples: clipped to +-1.2, a broken one on the centre line.
    const std::pair<float, float> samples[] = { { 0.5f, 0.5f }, { 3.0f, 1.2f }, { -3.0f, -1.2f },
                                                { nan, 0.0f }, { inf, 0.0f }, { -inf, 0.0f } };
    for (const auto& [in, out] : samples)
        EXPECT_EQ(picture::plottedSample(in), out) << in;
}

TEST_F(SourcePanelPainting, TheVisualTickRepaintsThePreviewOnlyWhenWhatItShowsChanged)
{
    auto& panel = makePanel();
    // The first tick absorbs whatever is still pending after construction, and counting starts
    // after it.
    panel.refreshVisuals(nullptr);
    const int settled = panel.previewRepaintCount();
    for (int k = 0; k < 5; ++k)
        panel.refreshVisuals(nullptr);
    EXPECT_EQ(panel.previewRepaintCount(), settled) << "a steady sound repaints nothing";

    // 9 cents is below the drawing limit of 12, so the trace really changes. Exactly one repaint
    // may follow, and the next tick with the same value adds none.
    setEffective(processor->getOscillatorSourceParameterId(0, "Drift"), 9.0);
    panel.refreshVisuals(nullptr);
    EXPECT_EQ(panel.previewRepaintCount(), settled + 1);
    panel.refreshVisuals(nullptr);
    EXPECT_EQ(panel.previewRepaintCount(), settled + 1);

    // An instrument: a new playback position repaints, the same one does not.
    processor->publishOscillatorWavetableBank(0, instrumentBank());
    // The positions below are meant for an instrument, so the test stops if the published bank
    // didn't make oscillator 0 one.
    ASSERT_TRUE(processor->oscillatorUsesInstrument(0));
    std::array<tembra::InstrumentPlaybackPosition, 4> positions {};
    // These ticks take in the new bank and the empty positions, so that the count below reflects
    // playback changes alone.
    panel.refreshVisuals(&positions);
    panel.refreshVisuals(&positions);
    const int idle = panel.previewRepaintCount();
    positions[0] = { 1, 0.25f };
    panel.refreshVisuals(&positions);
    EXPECT_EQ(panel.previewRepaintCount(), idle + 1);
    panel.refreshVisuals(&positions);
    EXPECT_EQ(panel.previewRepaintCount(), idle + 1);
    positions[1] = { 0, 0.5f }; // another oscillator's note
    panel.refreshVisuals(&positions);
    EXPECT_EQ(panel.previewRepaintCount(), idle + 1);
}

TEST_F(SourcePanelPainting, RackAndFullPanelsMatchTheirReviewedPictures)
{
    // Fonts are pinned before any panel is made and must have loaded, since other glyphs would
    // change every picture.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto& rack = makePanel(true);
    rack.selectRackSource(2, false);
    settle(rack);
    lf::expectMatchesGolden(picture(rack), "source_panel_rack", 60);
    rack.setVisible(false);

    auto& panel = makePanel();
    // Settings carry over from picture to picture: the drift of 6 set here is still in force for
    // the instrument picture. Reordering the steps would change what the later references show.
    setPlain(processor->getOscillatorSourceParameterId(0, "Drift"), 6.0f);
    settle(panel);
    panel.refresh();
    lf::expectMatchesGolden(picture(panel), "source_panel_table", 60);

    processor->publishOscillatorWavetableBank(0, instrumentBank());
    setPlain(processor->getOscillatorSourceParameterId(0, "Wave"), 40.0f);
    settle(panel);
    panel.refresh();
    lf::expectMatchesGolden(picture(panel), "source_panel_instrument", 60);

    // The oscillator is chosen first because useEngine acts on the focused one. The FM picture
    // therefore shows the second oscillator, not the one that holds the instrument.
    choose(control<juce::ComboBox>(panel, "oscillator"), 2);
    useEngine(panel, fmChoice);
    lf::expectMatchesGolden(picture(panel), "source_panel_fm", 60);
}
