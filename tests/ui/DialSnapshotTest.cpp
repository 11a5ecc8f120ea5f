// Headless pictures of dials in the default skin, drawn with pinned fonts:
// the reviewed golden of the three arrangements plus an inactive dial, and
// colours read at known pixels of the readout boxes.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/Tembra3Dial.h"

namespace lf = tembra::test::lookandfeel;

namespace
{
class DialSnapshot : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        lookAndFeel.setSkin(Tembra3SkinId::spectral);
        board.setLookAndFeel(&lookAndFeel);
        board.setBounds(0, 0, 420, 140);
        for (auto* dial : { &compact, &standard, &side, &inactive })
            board.addAndMakeVisible(*dial);

        setPlain("filterCutoffHz", 1500.0f);
        setPlain("attackMs", 120.0f);
        setPlain("filterResonance", 35.0f);
        compact.badgeNumber = 3;
        compact.compactReadout = true;
        compact.bind(state(), "filterCutoffHz", "Cutoff", "Hz", 2);
        compact.setBounds(6, 4, 74, 130);
        standard.bind(state(), "attackMs", "Attack", "ms", 0);
        standard.setBounds(90, 20, 70, 92);
        side.sideLayout = true;
        side.maximumKnobSize = 48;
        side.bind(state(), "filterResonance", "Resonance", "%", 3);
        side.setBounds(170, 30, 160, 70);
        inactive.compactReadout = true;
        inactive.bind(state(), "noSuchParameter", "Inactive", "", 0);
        inactive.setBounds(340, 4, 74, 110);
    }

    void TearDown() override { board.setLookAndFeel(nullptr); }

    juce::Image picture() { return lf::paintOver(board, lookAndFeel.getPalette().panel); }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
    juce::Component board;
    Tembra3Dial compact, standard, side, inactive;
};
} // namespace

TEST_F(DialSnapshot, MatchesTheReviewedPicture)
{
    ASSERT_TRUE(fonts.loaded()) << "fonts-noto-core (scripts/common.sh) provides the pinned fonts";
    lf::expectMatchesGolden(picture(), "dials", 40);
}

TEST_F(DialSnapshot, ReadoutBoxesUseTheWellAndOutlineColours)
{
    const auto image = picture();
    const auto& palette = lookAndFeel.getPalette();

    // Compact box: ((74 - 74) / 2, knob bottom + 2, 74, 20) inside the dial at (6, 4).
    const auto box = compact.getBoundsInParent().getPosition()
                     + juce::Point<int>(0, compact.knob.getBottom() + 2);
    lf::expectNear(image.getPixelAt(box.x, box.y + 10), palette.outline);
    lf::expectNear(image.getPixelAt(box.x + 3, box.y + 10), palette.well);

    // Side box: rounded, its 1-pixel outline inset by half a pixel at 0.65.
    const auto sideBox = side.readout.getBounds() + side.getPosition();
    lf::expectNear(image.getPixelAt(sideBox.getX() + 2, sideBox.getCentreY()), palette.well);
    const auto outline = image.getPixelAt(sideBox.getX(), sideBox.getCentreY());
    EXPECT_GT(lf::colourDistance(outline, palette.well), 4) << "an outline, not the fill";
}
