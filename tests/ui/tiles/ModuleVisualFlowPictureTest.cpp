// The vector and scene, signal-flow, FX-flow, warp and unison tiles at fixed
// effective values with oscillator and rack state set through the real
// processor: motion shapes and trajectories, anchors and cursor, unison dots,
// FX lanes and chip texts, the flow picture sizes and source routing, and a
// golden picture of each drawing in its variants.
#include "tests/ui/editor/ModuleVisualBoard.h"

#include "engine/effects/FxCatalogue.h"

#include <set>

namespace
{
const juce::String recordedId = "vectorMotionRecorded";
} // namespace

// Two kinds of state feed these tiles. The inherited value() sets the fixed effective values,
// while store() writes the real parameter on the processor. The helpers below set up one group of
// inputs each, and a test then queries a tile or compares its picture.
class FlowPicture : public ModuleVisualPicture
{
protected:
    void store(const juce::String& id, float v)
    {
        // A fatal assertion inside a helper ends the helper and not the test, so the streamed id
        // is what tells which parameter was unknown.
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, v);
    }
    // A centred pad position with a motion depth of 40 % on both axes.
    void centredMotion()
    {
        value("sceneFactoryMap", 0.0);
        value("sceneOwnXY", 0.0);
        value("vectorX", 50.0);
        value("vectorY", 50.0);
        // A depth is the full width of the motion. Around a centre of 50 % a depth of 40 % reaches
        // 20 % to either side, which gives the 0.3 to 0.7 rectangle expected below.
        value("vectorMotionDepthX", 40.0);
        value("vectorMotionDepthY", 40.0);
        value("vectorMotionEnabled", 1.0);
    }
    // Sets the four anchors of one bank in percent of the plot. Values below 0 or above 100 are
    // passed on as they are, because a test needs anchors outside the plot.
    void anchors(int bank, std::array<juce::Point<float>, 4> xy)
    {
        value("homeSceneBank", bank);
        value("sceneCustomEnabled", 0.0);
        for (int k = 0; k < 4; ++k)
        {
            // The id is the bank digit followed by the anchor digit: bank 1 and k = 2 give
            // sceneAnchor12X and sceneAnchor12Y.
            const juce::String id = "sceneAnchor" + juce::String(bank) + juce::String(k);
            value(id + "X", xy[static_cast<size_t>(k)].x);
            value(id + "Y", xy[static_cast<size_t>(k)].y);
        }
    }
    void unisonValues(double voices, double detune, double spread)
    {
        value("unisonVoices", voices);
        value("detuneCents", detune);
        value("stereoSpread", spread);
        value("unisonCurve", 0.0);
        // Both random amounts stay above zero while the dot test expects exact positions for the
        // centred and outermost dots, so those positions must hold with randomness turned up.
        value("unisonRandomDetune", 10.0);
        value("unisonRandomPan", 20.0);
    }
    // Replaces the whole rack with the given effect types in chain order. An empty list leaves a
    // dry chain.
    void rack(std::initializer_list<int> types)
    {
        processor->clearFxSlotRack();
        for (int type : types)
            processor->addFxEffect(type, 0);
        // Enabling all sixteen slots avoids any assumption about which slots the new effects
        // landed in, and it undoes a bypass left by an earlier step of the same test. The
        // parameter ids count slots from 1.
        for (int slot = 1; slot <= 16; ++slot)
            value("fxSlot" + juce::String(slot) + "Enabled", 1.0);
    }
};

TEST_F(FlowPicture, RecordedMotionAndRandomShapeShowTheReachableRectangle)
{
    centredMotion();
    // The tile is made once and queried after each store, so shape, title and trajectory must
    // follow the current parameters and not those at construction.
    auto& scene = make(Kind::scene, 0, 400, 300);
    store("vectorMotionShape", 1.0f);
    EXPECT_EQ(scene.vectorMotionShape(), 1);
    EXPECT_EQ(scene.vectorTitle(), "MOTION TRAJECTORY");
    EXPECT_EQ(scene.motionTrajectory().size(), 129u);

    store("vectorMotionShapeV86", 1.0f);
    // The second shape control takes over although the first is still 1, and the finer path has
    // 512 segments where the first had 128.
    EXPECT_EQ(scene.vectorMotionShape(), 13);
    EXPECT_EQ(scene.motionTrajectory().size(), 513u);
    store(recordedId, 1.0f);
    EXPECT_EQ(scene.vectorMotionShape(), 4) << "recorded wins over every other shape control";
    EXPECT_EQ(scene.vectorTitle(), "MOTION TRAJECTORY");
    // The corners of 0.5 plus or minus 0.2 on both axes. The fifth point repeats the first, so the
    // outline is closed.
    const std::vector<juce::Point<float>> rectangle { { 0.3f, 0.7f }, { 0.7f, 0.7f }, { 0.7f, 0.3f }, { 0.3f, 0.3f },
        { 0.3f, 0.7f } };
    const auto recorded = scene.motionTrajectory();
    ASSERT_EQ(recorded.size(), rectangle.size());
    for (size_t i = 0; i < rectangle.size(); ++i)
    {
        // The corners are worked out from percentages in float, so they are compared with a
        // tolerance here. The random shape below is compared exactly, against this same computed
        // result.
        EXPECT_NEAR(recorded[i].x, rectangle[i].x, 1e-5f);
        EXPECT_NEAR(recorded[i].y, rectangle[i].y, 1e-5f);
    }
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    lf::expectMatchesGolden(picture(scene), "module_tile_scene_recorded");

    // Both controls that outrank the basic shape go back to zero first, otherwise the random shape
    // 3 would stay hidden behind them.
    store(recordedId, 0.0f);
    store("vectorMotionShapeV86", 0.0f);
    store("vectorMotionShape", 3.0f);
    EXPECT_EQ(scene.vectorTitle(), "RANDOM / REACHABLE DEPTH");
    EXPECT_EQ(scene.motionTrajectory(), recorded);
    lf::expectMatchesGolden(picture(scene), "module_tile_scene_random");
    // The random shape is still set here, so the fixed title belongs to the vector kind of tile
    // and does not depend on the motion.
    EXPECT_EQ(make(Kind::vector, 0, 400, 300).vectorTitle(), "VECTOR POSITION");
}

TEST_F(FlowPicture, SteppedMotionCollapsesOntoItsStepCount)
{
    centredMotion();
    auto& scene = make(Kind::scene, 0, 400, 300);
    store("vectorMotionShape", 0.0f);
    store("vectorMotionInterpolationV84", 1.0f);
    // The steps parameter is a choice index and not a count: index 0 gives 4 positions and index 5
    // gives 32.
    store("vectorMotionStepsV84", 0.0f);
    const auto points = scene.motionTrajectory();
    // Stepping leaves the number of samples at 129. Many of them simply share a position.
    ASSERT_EQ(points.size(), 129u);
    // The set compares floats exactly, so samples held on one step must be bit for bit equal. A
    // tiny drift within a step would raise the count.
    std::set<std::pair<float, float>> distinct;
    for (const auto& p : points)
        distinct.insert({ p.x, p.y });
    EXPECT_EQ(distinct.size(), 4u);
    store("vectorMotionStepsV84", 5.0f);
    distinct.clear();
    for (const auto& p : scene.motionTrajectory())
        distinct.insert({ p.x, p.y });
    EXPECT_EQ(distinct.size(), 32u);
}

TEST_F(FlowPicture, AnchorsMayLeaveThePlotButTheCursorAndTrajectoryNever)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    centredMotion();
    // With full depth the motion spans 0.5 to either side, so x would run from 0.45 to 1.45 and
    // has to be limited at the right edge. On y it just touches 0 and 1.
    value("vectorX", 95.0);
    value("vectorMotionDepthX", 100.0);
    value("vectorMotionDepthY", 100.0);
    store("vectorMotionShape", 0.0f);
    auto& scene = make(Kind::scene, 0, 400, 300);
    for (const auto& p : scene.motionTrajectory())
    {
        ASSERT_GE(p.x, 0.0f);
        ASSERT_LE(p.x, 1.0f);
        ASSERT_GE(p.y, 0.0f);
        ASSERT_LE(p.y, 1.0f);
    }

    // Anchor A at x = -5 %: left of the plot (which starts at 36), its dot at x 19.6.
    anchors(1, { { { -5.0f, 50.0f }, { 120.0f, 110.0f }, { 30.0f, 70.0f }, { 70.0f, -4.0f } } });
    tembra::VisualTelemetry telemetry;
    telemetry.activeVoiceCount = 1;
    telemetry.vectorPosition = { 1.0f, 0.0f };
    scene.refresh(telemetry, true);
    const auto atCorner = picture(scene);
    // The plot is 328 wide, so an anchor at -5 % sits at 36 - 16.4 = 19.6. The pixel tested is the
    // one beside that centre, halfway up the plot, where the accent colour of the dot must show.
    lf::expectNear(atCorner.getPixelAt(20, 159), lookAndFeel.getPalette().accent, 40);
    // Outside the unit square on both axes. Limited to 0..1 it becomes the corner (1, 0) again, so
    // the two pictures must be identical.
    telemetry.vectorPosition = { 1.7f, -0.4f };
    scene.refresh(telemetry, true);
    EXPECT_TRUE(lf::sameImage(picture(scene), atCorner)) << "the cursor stays on the plot's corner";
    lf::expectMatchesGolden(atCorner, "module_tile_scene_anchors");

    auto& vector = make(Kind::vector, 0, 400, 300);
    lf::expectMatchesGolden(picture(vector), "module_tile_vector");
}

TEST_F(FlowPicture, UnisonDrawsOneCentredDotUpToEightSpreadByDetuneAndWidth)
{
    // The body has its centre at (210, 67.5), which the positions expected below are measured
    // from.
    const juce::Rectangle<float> body { 14.0f, 32.0f, 392.0f, 71.0f };
    auto& tile = make(Kind::unison, 0, 420, 115);
    // No voice and one voice look the same: a single dot in the exact centre, even with detune and
    // full width set.
    for (double voices : { 0.0, 1.0 })
    {
        unisonValues(voices, 30.0, 100.0);
        const auto dots = tile.unisonDots(body);
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].centre, body.getCentre());
    }
    // Twelve voices are drawn as eight dots, but the outer two still mark the full extent. The
    // first lies at y = 67.5 + 25.56 = 93.06, the last at y = 41.94 and x = 210 + 164.64 = 374.64.
    unisonValues(12.0, 60.0, 100.0);
    const auto twelve = tile.unisonDots(body);
    ASSERT_EQ(twelve.size(), 8u);
    EXPECT_FLOAT_EQ(twelve.front().centre.y, body.getCentreY() + 0.36f * body.getHeight());
    EXPECT_FLOAT_EQ(twelve.back().centre.y, body.getCentreY() - 0.36f * body.getHeight());
    EXPECT_FLOAT_EQ(twelve.back().centre.x, body.getCentreX() + 0.42f * body.getWidth());
    EXPECT_FLOAT_EQ(twelve.back().mix, 1.0f);
    unisonValues(5.0, 0.0, 50.0);
    for (const auto& dot : tile.unisonDots(body))
        EXPECT_FLOAT_EQ(dot.centre.y, body.getCentreY()) << "no detune keeps every voice on the midline";

    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    unisonValues(7.0, 25.0, 80.0);
    lf::expectMatchesGolden(picture(tile), "module_tile_unison");
}

TEST_F(FlowPicture, FxLanesNumberTheChainDimBypassedEffectsAndTitleTheRouting)
{
    // The first argument is the chain position from 0, printed from 1 with two digits. With 8 as
    // the last argument the name is still shown; from 9 on the chip has room for the number alone,
    // as in the nine-effect picture at the end.
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(0, 36, 8), "01 / Stereo Spread");
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(11, 12, 3), "12 / Ferrix");
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(2, 13, 3), "03 / Glowmelt");
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(3, 11, 3), "04 / Vortrix");
    // The expected name comes from the catalogue, so renaming that effect does not break this
    // line.
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(4, 30, 3),
        "05 / " + juce::String(tembra::expandedFxSpec(30).displayName));
    // A type that has no effect behind it gets the text Empty and still keeps its number.
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(15, 99, 3), "16 / Empty");
    EXPECT_EQ(Tembra3ModuleVisual::fxChipText(15, 36, 9), "16");

    auto& fx = make(Kind::fxFlow, 0, 930, 270);
    rack({});
    EXPECT_TRUE(fx.fxLanes()[0].empty());
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    lf::expectMatchesGolden(picture(fx), "module_tile_fx_flow_dry");

    rack({ 11, 12, 36, 14 });
    // Branches are set by slot and not by chain position, so the slots of the fourth and second
    // effect are looked up first.
    const int lastSlot = processor->getActiveFxSlotAtIndex(3);
    const int secondSlot = processor->getActiveFxSlotAtIndex(1);
    processor->setFxSlotBranch(lastSlot, 2);
    processor->setFxSlotBranch(secondSlot, 1);
    // Bypasses the third effect. The lookup returns a slot counted from 0 while the parameter id
    // counts from 1, hence the added one.
    value("fxSlot" + juce::String(processor->getActiveFxSlotAtIndex(2) + 1) + "Enabled", 0.0);
    // Modes 0 and 2 must give the same lanes: chain positions 0, 1 and 2 in the first lane and
    // position 3 in the third. The bypassed effect still counts as a member of its lane.
    for (int mode : { 0, 2 })
    {
        processor->setFxRackRoutingMode(mode);
        EXPECT_EQ(fx.fxFlowTitle(), "SIGNAL FLOW / LINEAR");
        const auto lanes = fx.fxLanes();
        EXPECT_EQ(lanes[0].size(), 3u) << "branch B joins lane A";
        EXPECT_TRUE(lanes[1].empty());
        ASSERT_EQ(lanes[2].size(), 1u);
        EXPECT_EQ(lanes[2][0].position, 3);
    }
    lf::expectMatchesGolden(picture(fx), "module_tile_fx_flow_linear");
    processor->setFxRackRoutingMode(1);
    EXPECT_EQ(fx.fxFlowTitle(), "SIGNAL FLOW / PARALLEL A + B");
    const auto lanes = fx.fxLanes();
    // In parallel the second effect moves to its own lane, leaving positions 0 and 2 in lane A.
    EXPECT_EQ(lanes[0].size(), 2u);
    ASSERT_EQ(lanes[1].size(), 1u);
    EXPECT_EQ(lanes[1][0].position, 1) << "a bypassed or moved effect keeps its number";
    lf::expectMatchesGolden(picture(fx), "module_tile_fx_flow_parallel");

    // Parallel mode was the last one set, so linear is chosen again before nine effects are put
    // into a single lane, one more than the chips can name.
    processor->setFxRackRoutingMode(0);
    rack({ 14, 15, 16, 17, 18, 19, 20, 21, 22 });
    EXPECT_EQ(fx.fxLanes()[0].size(), 9u);
    lf::expectMatchesGolden(picture(fx), "module_tile_fx_flow_numbers_only");
}

TEST_F(FlowPicture, FlowPictureSizesAndSourceRoutes)
{
    using P = Tembra3ModuleVisual::FlowPicture;
    // The argument is the tile height. Below 140 the small picture is used, from 140 to 350 the
    // compact one, and above 350 the tall one.
    EXPECT_EQ(Tembra3ModuleVisual::flowPicture(350.0f), P::compact);
    EXPECT_EQ(Tembra3ModuleVisual::flowPicture(351.0f), P::tall);
    EXPECT_EQ(Tembra3ModuleVisual::flowPicture(140.0f), P::compact);
    EXPECT_EQ(Tembra3ModuleVisual::flowPicture(139.0f), P::small);

    auto& flow = make(Kind::flow, 0, 1050, 120);
    using T = Tembra3ModuleVisual::FlowTarget;
    // Both filter pairs start unsplit with routing 0, and the steps below change one setting at a
    // time. Values carry over from step to step, so their order matters.
    value("filterSplitMode", 0.0);
    value("filterRouting", 0.0);
    value("filter34SplitMode", 0.0);
    value("filter34Routing", 0.0);
    for (int route = 0; route <= 3; ++route)
    {
        value("osc1FilterRoute", route);
        value("osc1SourceFilter", 1.0);
        for (bool compact : { false, true })
            EXPECT_EQ(flow.flowTargets(0, compact), T::toFilter3) << "a 3/4 route never feeds filters 1 or 2";
    }
    value("osc1SourceFilter", 0.0);
    // The route parameter is still 3 from the loop, which on its own would mean the amplifier.
    // Feeding both filters 3 and 4 therefore takes precedence over it.
    value("osc1BothFilters34", 1.0);
    EXPECT_EQ(flow.flowTargets(0, false), T::toFilter3 | T::toFilter4);
    value("filter34SplitMode", 1.0);
    EXPECT_EQ(flow.flowTargets(0, false), T::toFilter3);
    // With both 3/4 settings off, the plain route counts again, and 2 stands for filters 1 and 2
    // together.
    value("osc1BothFilters34", 0.0);
    value("osc1FilterRoute", 2.0);
    EXPECT_EQ(flow.flowTargets(0, false), T::toFilter1 | T::toFilter2);
    value("filterSplitMode", 1.0);
    EXPECT_EQ(flow.flowTargets(0, false), T::toFilter1) << "both filters under split count as filter 1";
    value("filterSplitMode", 0.0);
    value("filterRouting", 2.0);
    value("filterStrictSerial", 1.0);
    EXPECT_EQ(flow.flowTargets(0, false), T::toFilter2) << "a strict 2 > 1 chain starts at filter 2";
    value("osc1FilterRoute", 3.0);
    EXPECT_EQ(flow.flowTargets(0, false), T::toAmplifier);
    // Route 7 lies outside 0..3. The full picture draws no connection for it, while the compact
    // one limits it to 3, the amplifier.
    value("osc1FilterRoute", 7.0);
    value("filterStrictSerial", 0.0);
    EXPECT_EQ(flow.flowTargets(0, false), 0);
    EXPECT_EQ(flow.flowTargets(0, true), T::toAmplifier) << "compact routes are limited to 0..3";
    // Strict serial was switched off above. While it was on, a route to both filters came down to
    // filter 2 alone.
    EXPECT_EQ(flow.flowTargets(6, false), T::toFilter1 | T::toFilter2) << "the ring routes as both";
}

TEST_F(FlowPicture, SignalFlowPicturesMatchTheirGoldens)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    processor->clearFxSlotRack();
    processor->addFxEffect(36, 0);
    processor->addFxEffect(14, 0);
    value("fxSlot1Enabled", 1.0);
    value("fxSlot2Enabled", 0.0);
    value("filterRouting", 1.0);
    value("filter34Routing", 2.0);
    value("osc2FilterRoute", 1.0);
    value("osc3FilterRoute", 3.0);
    value("osc4SourceFilter", 2.0);
    value("subFilterRoute", 2.0);
    value("noiseBothFilters34", 1.0);
    value("finishEnabled", 1.0);
    auto& small = make(Kind::flow, 0, 1050, 120);
    // The tiles share the same state and read it when painted, so each picture is taken before the
    // values for the next one change.
    lf::expectMatchesGolden(picture(small), "module_tile_flow_small");
    auto& compact = make(Kind::flow, 0, 1050, 300);
    value("finishEnabled", 0.0);
    value("filterSplitMode", 1.0);
    lf::expectMatchesGolden(picture(compact), "module_tile_flow_compact");
    // The tall tile is drawn with the compact tile's settings: finish off and filters 1 and 2
    // split.
    auto& tall = make(Kind::flow, 0, 1400, 800);
    lf::expectMatchesGolden(picture(tall), "module_tile_flow_tall");
}

TEST_F(FlowPicture, WarpTilesDrawTheCleanAndWarpedReferenceWaves)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    store("osc2Engine", 0.0f);
    store("osc2WavetablePosition", 40.0f);
    store("osc2WarpMode", 1.0f);
    store("osc2WarpAmount", 75.0f);
    // Oscillators are numbered from 0 here and from 1 in the parameter ids, so index 1 is osc2.
    auto& warp = make(Kind::warp, 1, 190, 145);
    lf::expectMatchesGolden(picture(warp), "module_tile_warp_bend");

    // The warp mode and amount from the bend picture stay set, so the comparison below sets an
    // active warp against none.
    store("osc2Engine", 4.0f);
    const auto fm = picture(warp);
    lf::expectMatchesGolden(fm, "module_tile_warp_fm_operators");
    store("osc2WarpMode", 0.0f);
    EXPECT_TRUE(lf::sameImage(picture(warp), fm)) << "the FM engine ignores the warp";
}
