// Module tile drawings at fixed effective values: the LFO curve and its mini
// trace (cycles, footer, one-shot playhead, Lorenz), the step sequence, the
// macro cards and levels, and a golden picture per tile kind and LFO waveform.
#include "tests/ui/editor/ModuleVisualBoard.h"

namespace
{
// Sign changes from positive to negative.
int downwardCrossings(const std::vector<float>& samples)
{
    // A crossing needs a value strictly above zero followed by one at or below it, so a curve that
    // lands exactly on zero counts once. Starting at index 1 makes an empty or one-sample vector
    // give 0.
    int count = 0;
    for (size_t k = 1; k < samples.size(); ++k)
        count += samples[k - 1] > 0.0f && samples[k] <= 0.0f ? 1 : 0;
    return count;
}
} // namespace

TEST_F(ModuleVisualPicture, AnLfoTileDrawsTheMiniTraceBelow61HighAndTheFullLayoutFrom61)
{
    sineLfo(0.5);
    auto& mini = make(Kind::lfo, 0, 310, 60);
    // On a fully transparent ground, alpha 0 means that nothing at all was drawn at that pixel.
    const auto small = lf::paintOver(mini, juce::Colours::transparentBlack);
    EXPECT_EQ(small.getPixelAt(4, 5).getAlpha(), 0) << "no well, frame or text";
    EXPECT_EQ(small.getPixelAt(300, 5).getAlpha(), 0);

    // The same tile grows by one pixel, so height alone decides between the two layouts. The pixel
    // at (4, 5) now lies in the well.
    mini.setSize(310, 61);
    const auto full = lf::paintOver(mini, juce::Colours::transparentBlack);
    lf::expectNear(full.getPixelAt(4, 5), lookAndFeel.getPalette().well, 6);
}

TEST_F(ModuleVisualPicture, TheCurveCoversTwoSecondsAndTheFooterNamesTheRate)
{
    auto& lfo = make(Kind::lfo, 0, 310, 182);
    sineLfo(0.5);
    // Two seconds at 0.5 Hz hold one cycle. A sine that starts at phase 0 rises first and passes
    // down through zero once, halfway along; 4 Hz gives 8 such crossings.
    EXPECT_EQ(downwardCrossings(lfo.previewSamples(1024, false)), 1);
    EXPECT_EQ(lfo.lfoFooterRight(), "2 s / 0.500 Hz");
    EXPECT_EQ(lfo.lfoFooterLeft(), "PHASE  0" + juce::String::charToString(0x00b0));
    // A negative fraction means that there is no playhead.
    EXPECT_LT(lfo.lfoPlayheadFraction(), 0.0f);
    sineLfo(4.0);
    EXPECT_EQ(downwardCrossings(lfo.previewSamples(1024, false)), 8);
    // 128 samples over 8 cycles leave 16 for each, enough to keep every crossing.
    EXPECT_EQ(downwardCrossings(lfo.previewSamples(128, true)), 8);
    EXPECT_EQ(lfo.lfoFooterRight(), "2 s / 4.000 Hz");
    value("lfo1PhaseDegrees", 90.0);
    EXPECT_EQ(lfo.lfoFooterLeft(), "PHASE  90" + juce::String::charToString(0x00b0));
    EXPECT_NEAR(lfo.previewSamples(1024, false).front(), 1.0f, 0.02f) << "a quarter cycle in starts at the top";

    value("lfo1LorenzV73", 1.0);
    EXPECT_EQ(lfo.lfoFooterLeft(), "LORENZ");
    // The attractor has no simple expected shape, so the test asks only that all samples are
    // finite and that they span more than 0.05.
    const auto attractor = lfo.previewSamples(1024, false);
    for (float s : attractor)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(
        *std::max_element(attractor.begin(), attractor.end()) - *std::min_element(attractor.begin(), attractor.end()),
        0.05f);
}

TEST_F(ModuleVisualPicture, ARunningOneShotShowsAStaticCurveAndAMovingPlayhead)
{
    auto& lfo = make(Kind::lfo, 0, 310, 182);
    sineLfo(0.5);
    value("lfo1OneShot", 1.0);
    EXPECT_EQ(lfo.lfoFooterRight(), "2 s / ONE SHOT");
    EXPECT_LT(lfo.lfoPlayheadFraction(), 0.0f) << "a static one-shot draws no playhead";

    // One active voice in a live frame is what makes the tile animate; rate and phase are then
    // taken from index 0, LFO 1.
    tembra::VisualTelemetry t;
    t.activeVoiceCount = 1;
    t.lfoRateHz[0] = 0.5f;
    t.lfoPhase[0] = 0.25f;
    lfo.refresh(t, true);
    ASSERT_TRUE(lfo.isAnimated());
    // Curve and picture are kept from phase 0.25. At 0.5 the samples must be identical while the
    // picture differs, so the difference comes from the playhead.
    const auto curve = lfo.previewSamples(1024, false);
    EXPECT_FLOAT_EQ(lfo.lfoPlayheadFraction(), 0.25f);
    const auto before = picture(lfo);

    t.lfoPhase[0] = 0.5f;
    lfo.refresh(t, true);
    EXPECT_FLOAT_EQ(lfo.lfoPlayheadFraction(), 0.5f);
    EXPECT_EQ(lfo.previewSamples(1024, false), curve) << "the curve starts at the parameter phase";
    EXPECT_FALSE(lf::sameImage(before, picture(lfo)));
}

TEST_F(ModuleVisualPicture, StepsPastTheLengthAreGreyedAndBarsKeepTheirFloors)
{
    // 640 wide over 32 steps gives 20 per step. The rect is also the inside of the 668 x 88 tile
    // made below: 668 - 2 x 14 = 640 and 88 - 2 x 4 = 80.
    const juce::Rectangle<float> rect { 14.0f, 4.0f, 640.0f, 80.0f };
    // The last two arguments are velocity and gate. Gate 0 still leaves a bar 1 wide, at 14 + 3 x
    // 20 + 3 = 77.
    const auto gateZero = Tembra3ModuleVisual::sequenceBar(rect, 3, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ(gateZero.getWidth(), 1.0f);
    EXPECT_FLOAT_EQ(gateZero.getX(), 14.0f + 3.0f * 20.0f + 3.0f);
    // Velocity 0 leaves a bar 2 high that stands on the bottom edge, and a full gate fills 16 of
    // the step's 20.
    const auto silent = Tembra3ModuleVisual::sequenceBar(rect, 0, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(silent.getHeight(), 2.0f);
    EXPECT_FLOAT_EQ(silent.getBottom(), rect.getBottom());
    EXPECT_FLOAT_EQ(silent.getWidth(), 16.0f);

    auto& sequence = make(Kind::sequence, 0, 668, 88);
    for (int step = 1; step <= 32; ++step)
    {
        value("seq" + juce::String(step) + "Velocity", 100.0);
        value("seq" + juce::String(step) + "Gate", 100.0);
        value("seq" + juce::String(step) + "Pitch", 0.0);
    }
    value("seqLength", 32.0);
    const auto all = picture(sequence);
    value("seqLength", 16.0);
    const auto half = picture(sequence);
    // Steps count from 0 here and the pixel is mid-step: step 4 is at x 104, step 20 at x 424.
    // With length 16 the first is inside the sequence and the second past it.
    const auto barPixel = [&](int step) { return juce::Point<int>(14 + step * 20 + 10, 70); };
    const auto early = barPixel(4), late = barPixel(20);
    EXPECT_EQ(all.getPixelAt(early.x, early.y), half.getPixelAt(early.x, early.y));
    EXPECT_GT(lf::colourDistance(all.getPixelAt(late.x, late.y), half.getPixelAt(late.x, late.y)), 6);
    EXPECT_GT(half.getPixelAt(late.x, late.y).getAlpha(), 0) << "greyed steps are still drawn";
}

TEST_F(ModuleVisualPicture, MacroColourSevenDrawsInThePrimaryTextColour)
{
    // Tall enough for bars: rows above 16 high.
    auto& macros = make(Kind::macros, 0, 506, 300);
    for (int m = 1; m <= 8; ++m)
        value("macro" + juce::String(m), 50.0);
    processor->getMacroState().setMacroColourIndex(0, 7);
    const auto image = picture(macros);
    // Row 1 (inner rect 14, 12, 478, 276): bar from x 14 + 118 + 5, y from 12 + 25 + 8, about 15 high.
    const int barX = 14 + 118 + 5, barY = 12 + 25 + 8 + 2;
    // At 50 the bar is half filled. The inner rect ends at 492, so the bar is at most 355 wide and
    // its fill ends by about 177: offset 60 is filled, offset 300 is bare track.
    const auto filled = image.getPixelAt(barX + 60, barY);
    const auto track = image.getPixelAt(barX + 300, barY);
    // The fill is blended at 0.75 over the track, so the expected colour is worked out from the
    // track pixel of the same picture.
    const auto expected = track.interpolatedWith(lookAndFeel.getPalette().text, 0.75f);
    lf::expectNear(filled, expected, 4);
}

TEST_F(ModuleVisualPicture, EveryTileKindAndLfoWaveformMatchesItsGolden)
{
    // The scope has to outlive every picture below, because the goldens contain text drawn in the
    // pinned fonts.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    for (int m = 1; m <= 8; ++m)
        value("macro" + juce::String(m), 12.5 * m);
    processor->getMacroState().setMacroColourIndex(7, 7);
    processor->setMacroName(0, "Cutoff Sweep");
    auto& cards = make(Kind::macroCards, 0, 1000, 525);
    lf::expectMatchesGolden(picture(cards), "module_tile_macro_cards");
    auto& levels = make(Kind::macros, 0, 506, 300);
    lf::expectMatchesGolden(picture(levels), "module_tile_macro_levels");

    value("seqLength", 16.0);
    for (int step = 1; step <= 32; ++step)
    {
        // The modulo formulas give varied but repeatable bars. Step 1 gets velocity 20 + 37 = 57,
        // gate 25 + 53 = 78 and pitch 7 - 12 = -5; each fifth step has gate 0.
        value("seq" + juce::String(step) + "Velocity", 20.0 + (step * 37) % 80);
        value("seq" + juce::String(step) + "Gate", step % 5 == 0 ? 0.0 : 25.0 + (step * 53) % 75);
        value("seq" + juce::String(step) + "Pitch", ((step * 7) % 25) - 12.0);
    }
    auto& sequence = make(Kind::sequence, 0, 1400, 60);
    lf::expectMatchesGolden(picture(sequence), "module_tile_sequence");

    sineLfo(1.0);
    value("lfo1PhaseDegrees", 45.0);
    auto& mini = make(Kind::lfo, 0, 310, 60);
    lf::expectMatchesGolden(picture(mini), "module_tile_lfo_mini");

    // LFO 2 (its own role colour) in each waveform; unipolar for the random one.
    value("lfo2RateBaseV6", -1.0);
    value("lfo2RateHz", 1.5);
    value("lfo2Amount", 80.0);
    value("lfo2LevelV47", 80.0);
    value("lfo2Skew", 0.0);
    auto& lfo = make(Kind::lfo, 1, 310, 182);
    for (int waveform = 0; waveform < 6; ++waveform)
    {
        // Waveforms 0 to 3 are set by the wave parameter, 4 and 5 by the extension: 5 becomes wave
        // 0 with extension 2.
        value("lfo2Wave", waveform < 4 ? waveform : 0);
        value("lfo2WaveExtension", waveform < 4 ? 0 : waveform - 3);
        value("lfo2Polarity", waveform == 5 ? 1.0 : 0.0);
        // Confirms the mapping first, so that a picture is not compared with the golden of another
        // waveform.
        ASSERT_EQ(lfo.lfoWaveform(), waveform);
        lf::expectMatchesGolden(picture(lfo), "module_tile_lfo_wave" + juce::String(waveform));
    }
}
