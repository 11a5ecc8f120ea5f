// The oscillator lab's own drawings: the visual tick repaints only the
// source picture whose wave or drift changed, and the FM view's algorithm
// picture draws the links and outputs of the chosen algorithm.
#include "tests/ui/sources/OscillatorLabTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::sources::OscillatorLabFixture;
using tembra::test::sources::vintageChoice;

// Both helpers read the live panel: one fetches the colours it is drawn with, the other its
// repaint counts, so the tests compare against the panel's own state and not against copies.
class OscillatorLabDrawings : public OscillatorLabFixture
{
protected:
    // The cast is to a reference, so a panel with another look and feel throws std::bad_cast and
    // fails the test at once.
    const Tembra3Palette& palette(Tembra3OscillatorLabPanel& lab)
    {
        return dynamic_cast<Tembra3LookAndFeel&>(lab.getLookAndFeel()).getPalette();
    }

    // Taking all four counts together lets one comparison show both that the expected source was
    // repainted and that the other three were not.
    std::array<int, 4> repaints(Tembra3OscillatorLabPanel& lab)
    {
        return { lab.sourceRepaintCount(0), lab.sourceRepaintCount(1), lab.sourceRepaintCount(2), lab.sourceRepaintCount(3) };
    }
};

TEST_F(OscillatorLabDrawings, OnlyTheSourcePictureThatChangedIsRepainted)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 1), vintageChoice);
    settle(lab);
    // This tick takes up whatever the engine change left to redraw, before the baseline is read.
    lab.refreshVisuals();
    const auto settled = repaints(lab);
    for (int k = 0; k < 5; ++k)
        lab.refreshVisuals();
    EXPECT_EQ(repaints(lab), settled) << "a steady sound repaints nothing";

    const auto wave = processor->getOscillatorSourceParameterId(1, "Wave");
    // Jumping to the far side of 50 moves the wave by at least 40, whatever its starting value, so
    // the picture has to change.
    setPlain(wave, plain(wave) > 50.0f ? 10.0f : 90.0f);
    lab.refreshVisuals();
    // The expected counts carry on through the rest of the test; each step that should repaint
    // adds one to its own source.
    auto expected = settled;
    ++expected[1];
    EXPECT_EQ(repaints(lab), expected);

    // Drift is drawn up to 12 cents: a move beyond it changes nothing.
    const auto drift = processor->getOscillatorSourceParameterId(3, "Drift");
    setPlain(drift, 12.0f);
    lab.refreshVisuals();
    ++expected[3];
    EXPECT_EQ(repaints(lab), expected);
    auto* parameter = state().getParameter(drift);
    // The step past the limit makes sense only if the parameter's top value lies above 12.
    if (parameter->convertFrom0to1(1.0f) > 12.0f)
    {
        setPlain(drift, parameter->convertFrom0to1(1.0f));
        lab.refreshVisuals();
        EXPECT_EQ(repaints(lab), expected);
    }

    // The rectangle drawSource fills: (e, 174, c - 36, 165).
    const int c = (1560 - 36) / 4;
    // With c = 381 this is x 411, y 174, width 345 and height 165.
    EXPECT_EQ(lab.sourceArea(1), juce::Rectangle<int>(18 + c + 12, 174, c - 36, 165));

    // The FM view draws no source pictures and so refreshes none.
    lab.setMode(true);
    // The wave stood at 10 or 90, so 50 is a real change that would have repainted source 1 in the
    // other view.
    setPlain(wave, 50.0f);
    lab.refreshVisuals();
    EXPECT_EQ(repaints(lab), expected);
}

TEST_F(OscillatorLabDrawings, TheAlgorithmPictureDrawsItsLinksAndOutputs)
{
    auto& lab = makeLab();
    lab.setMode(true);
    settle(lab);
    // Taking the prefix from the panel makes the algorithm go to the bank that the panel is
    // showing.
    const auto prefix = lab.getBoundFmPrefix();
    const auto background = juce::Colours::black;

    const auto draw = [&](int algorithm) {
        setPlain(prefix + "Algorithm", static_cast<float>(algorithm));
        juce::Image image(juce::Image::ARGB, 800, 240, true);
        juce::Graphics g(image);
        g.fillAll(background);
        lab.drawAlgorithm(g, palette(lab), { 30, 112, 715, 48 });
        return image;
    };
    // One pixel above the brightness threshold is enough; the threshold keeps nearly black edge
    // pixels from counting as ink.
    const auto inked = [&](const juce::Image& image, juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.08f)
                    return true;
        return false;
    };
    // Arc tops sit at y 112 half way between two nodes (nodes at x 80, 255, 430, 605).
    const auto arcBetween = [](int a, int b) {
        // For operators 4 and 3 the nodes are at 605 and 430, so the middle is 517 and the 7-pixel
        // box starts at x 514.
        const int mid = (80 + 175 * (a - 1) + 80 + 175 * (b - 1)) / 2;
        return juce::Rectangle<int>(mid - 3, 109, 7, 7);
    };
    // For operator 3 this is the 34 by 16 box at x 413, y 172.
    const auto outUnder = [](int op) { return juce::Rectangle<int>(80 + 175 * (op - 1) - 17, 136 + 36, 34, 16); };

    // Two separate pairs: 4 feeds 3 and 2 feeds 1, so there is no arc between 3 and 2, and
    // operators 1 and 3 are the outputs.
    const auto split = draw(2); // "4 > 3 / 2 > 1"
    EXPECT_TRUE(inked(split, arcBetween(4, 3)));
    EXPECT_TRUE(inked(split, arcBetween(2, 1)));
    EXPECT_FALSE(inked(split, arcBetween(3, 2)));
    for (int op = 1; op <= 4; ++op)
        EXPECT_EQ(inked(split, outUnder(op)), op == 1 || op == 3) << op;

    // The band covers y 95 to 116 over the whole width, so an arc between any pair would show up,
    // not just one between neighbours.
    const auto parallel = draw(5); // "1 + 2 + 3 + 4"
    EXPECT_FALSE(inked(parallel, { 30, 95, 715, 22 })) << "no arcs";
    for (int op = 1; op <= 4; ++op)
        EXPECT_TRUE(inked(parallel, outUnder(op))) << op;

    // Every neighbouring pair is linked, which leaves operator 1 as the single output.
    const auto chain = draw(0); // "4 > 3 > 2 > 1"
    for (int op = 4; op > 1; --op)
        EXPECT_TRUE(inked(chain, arcBetween(op, op - 1))) << op;
    for (int op = 1; op <= 4; ++op)
        EXPECT_EQ(inked(chain, outUnder(op)), op == 1) << op;
}
