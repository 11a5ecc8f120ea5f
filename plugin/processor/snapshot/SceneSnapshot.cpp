// Scene family of the parameter snapshot: vector pad, home scenes, custom-lane
// modulation slots, dorazi, vector motion and the vector-core switches.
//
// Two percent readings occur and are kept apart on purpose: "/ 100"
// (percentDivided) and "x 0.01" (percentTimes) can differ in the last bit,
// and each field uses the one its sounds were made with.
#include "plugin/processor/snapshot/SceneSnapshot.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

#include "plugin/processor/ParameterReading.h"

#include "engine/modulation/PowerScene.h"
#include "engine/modulation/VectorMotion.h"

#include <cstring>

namespace tembra::snapshot
{
namespace
{
// Parameter ID letters for the four pad corners, in the index order 0..3 that the lane, tone and
// FX scene arrays share. The anchor IDs name a corner by its digit instead, so index 1 is "B" in
// sceneToneB1 but "1" in an anchor ID.
constexpr const char* cornerLetters[4] = { "A", "B", "C", "D" };

// Custom-lane modulation targets: synth destinations, FX destinations + 16384.
constexpr int lastSynthDestination = 2026;
// Subtracting this from a stored target gives the FX destination number: 16390 becomes FX
// destination 6.
constexpr int fxDestinationOffset = 16384;
// Inclusive upper end, FX destination 496 after the offset is taken off. A larger target leaves
// its lane slot unrouted.
constexpr int lastFxTarget = 16880;
// Filter 3 and 4 cutoffs count only while that filter's scene cutoff is on.
constexpr int filter3CutoffDestination = 1735;
constexpr int filter4CutoffDestination = 1737;
// "LFO 1 Rate Position" .. "LFO 8 Rate Position" act as LFO-rate targets.
constexpr int firstRatePositionDestination = 1803;
constexpr int lastRatePositionDestination = 1810;
// Lane index l uses source 49 + l, so the eight lanes take 49..56 in order.
constexpr int firstLaneSource = 49; // custom lane 1
} // namespace

// Resolves four stored fields by priority: the recorded flag, then shapeV86, then shapeV84, and
// the base shape only when the other three are off. A lower field is ignored while a higher one is
// set, so shapeV86 = 1 with shapeV84 = 3 gives atom. It uses no instance state.
int SceneSnapshot::motionShape(float recorded, float shape, float shapeV84, float shapeV86) noexcept
{
    if (flag(recorded))
        return static_cast<int>(VectorMotionShape::recorded);
    // Only whether the whole part is above zero matters here; 1 and 5 both give atom.
    if (trunc(shapeV86) > 0)
        return static_cast<int>(VectorMotionShape::atom);
    const int extended = trunc(shapeV84);
    // Values 1..8 become shapes 5..12, clear of the base shapes 0..3: 3 gives 7, and 20 is held at
    // 8 and gives 12. Zero and negative values fall through to the base shape.
    if (extended >= 1)
        return (extended > 8 ? 8 : extended) + 4;
    return truncClamp(shape, 0, 3);
}

// Must finish before the first fill, which reads the cache through the indices stored here. When
// the process already keeps a binding made at the same cache size and the cache accepts its
// replay, bindEach is skipped and the whole object is copied over. The class therefore has to stay
// trivially copyable, and nothing that belongs to one instance may be stored in it.
void SceneSnapshot::bind(RawParameterCache& cache)
{
    // Every instance binds the same IDs: the first one of the process looks them up.
    SharedFamilyBinding<SceneSnapshot>::bind(*this, cache, [](auto& f, RawParameterCache& c) { f.bindEach(c); });
}

// Runs only when no kept binding fits. The adds made here are recorded and replayed for later
// processors, so neither the IDs nor their order may depend on the instance.
void SceneSnapshot::bindEach(RawParameterCache& cache)
{
    auto add = [&cache](const juce::String& id) { return cache.add(id); };

    vectorX = add("vectorX");
    vectorY = add("vectorY");
    vectorAmount = add("vectorAmount");
    sculptMode = add("vectorSculptMode");
    sculptAmount = add("vectorSculptAmount");

    dnaMass = add("soundDnaMass");
    dnaGrain = add("soundDnaGrain");
    dnaMotion = add("soundDnaMotion");
    doraziAmount = add("doraziAmount");
    doraziSize = add("doraziSize");
    doraziSpread = add("doraziSpread");
    doraziTravel = add("doraziTravel");
    homeSceneBank = add("homeSceneBank");
    customEnabled = add("sceneCustomEnabled");
    manualCustomPitch = add("sceneManualCustomPitchV93");
    customRelative = add("sceneCustomRelativeControls");
    globalSculpt = add("sceneGlobalSculpt");
    layered = add("sceneLayered");
    relativeTone = add("sceneRelativeTone");
    relativeFx = add("sceneRelativeFx");
    ownXY = add("sceneOwnXY");

    for (int k = 0; k < bankCount; ++k)
    {
        // Banks count from 0 in their IDs, while lanes and factory maps count from 1: bank index 2
        // reads scenePosition2X, lane index 2 reads sceneCustom3Target.
        const juce::String n(k);
        bankPosition[static_cast<size_t>(k)] = { add("scenePosition" + n + "X"), add("scenePosition" + n + "Y") };
        layerDepth[static_cast<size_t>(k)] = add("sceneLayerDepth" + n);
        for (int corner = 0; corner < 4; ++corner)
        {
            // The bank digit comes first and the corner digit second: bank 3, corner 1 is
            // sceneAnchor31X. Swapping them would still form valid-looking IDs but mix up banks
            // and corners.
            const juce::String id = "sceneAnchor" + n + juce::String(corner);
            anchors[static_cast<size_t>(k)][static_cast<size_t>(corner)] = { add(id + "X"), add(id + "Y") };
        }
    }
    for (int l = 0; l < laneCount; ++l)
    {
        const juce::String id = "sceneCustom" + juce::String(l + 1);
        auto& lane = lanes[static_cast<size_t>(l)];
        lane.target = add(id + "Target");
        for (int corner = 0; corner < 4; ++corner)
            lane.corners[static_cast<size_t>(corner)] = add(id + cornerLetters[corner]);
        lane.curve = add(id + "Curve");
        lane.modTarget = add(id + "ModTarget");
    }
    for (int corner = 0; corner < 4; ++corner)
    {
        const juce::String letter(cornerLetters[corner]);
        const auto c = static_cast<size_t>(corner);
        tonePitch[c] = add("sceneTonePitch" + letter);
        for (int v = 0; v < 4; ++v)
        {
            // The last digit counts from 1 while the array counts from 0: corner B with v = 2
            // binds sceneToneB3 into tone[1][2]. In fill the position v decides whether the value
            // is read as a percentage or as stored.
            tone[c][static_cast<size_t>(v)] = add("sceneTone" + letter + juce::String(v + 1));
            fxScene[c][static_cast<size_t>(v)] = add("sceneFx" + letter + juce::String(v + 1));
        }
    }

    factoryMap = add("sceneFactoryMap");
    for (int m = 0; m < 4; ++m)
    {
        // Index 0 holds sceneFactory1, which fits the map choice 1..4 less one that fill uses.
        const juce::String id = "sceneFactory" + juce::String(m + 1);
        factoryPosition[static_cast<size_t>(m)] = { add(id + "X"), add(id + "Y") };
        factoryDepth[static_cast<size_t>(m)] = add(id + "Depth");
    }

    motionEnabled = add("vectorMotionEnabled");
    motionRecorded = add("vectorMotionRecorded");
    motionShape0 = add("vectorMotionShape");
    motionShapeV84 = add("vectorMotionShapeV84");
    motionShapeV86 = add("vectorMotionShapeV86");
    motionInterpolation = add("vectorMotionInterpolationV84");
    motionPauses = add("vectorMotionPausesV87");
    motionSteps = add("vectorMotionStepsV84");
    motionPathPlay = add("vectorMotionPathPlay");
    motionReturn = add("vectorMotionReturn");
    motionSmooth = add("vectorMotionSmooth");
    motionRotate = add("vectorMotionRotate");
    motionFlipX = add("vectorMotionFlipX");
    motionFlipY = add("vectorMotionFlipY");
    motionPlayback = add("vectorMotionPlayback");
    motionAmount = add("vectorMotionAmount");
    motionBoundary = add("vectorMotionBoundary");
    motionStart = add("vectorMotionStart");
    motionEnd = add("vectorMotionEnd");
    motionRateMode = add("vectorMotionRateMode");
    motionRateHz = add("vectorMotionRateHz");
    motionSyncRate = add("vectorMotionSyncRate");
    motionDepthX = add("vectorMotionDepthX");
    motionDepthY = add("vectorMotionDepthY");
    motionPhase = add("vectorMotionPhaseDegrees");
    motionRetrigger = add("vectorMotionRetrigger");
    motionDirection = add("vectorMotionDirection");

    outputLimit = add("vectorOutputLimitV88");
    noteRandom = add("vectorNoteRandomV171");
    pitchOffset = add("vectorPitchOffsetV88");
    wheelStart = add("vectorWheelStartV88");

    // Build the factory scene maps here so the audio thread never does.
    (void) factorySceneMaps();
}

// The order of the sections matters. Position and amount stay in the locals x, y and amount until
// the current bank and then the factory map have had their chance to replace them. Lane modulation
// is derived from the lanes that result, the guarded copy may then replace the whole home record,
// and the slots are built last from whatever it holds. The scene-cutoff switches of both filter
// pairs are read from p, so they must be settled earlier; ParameterSnapshot runs the filters
// before the scenes.
void SceneSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    const auto& c = in.cache;
    auto read = [&c](int index) noexcept { return c.read(index); };
    // Leaves the range open, so a stored -50 gives -0.5; unit below holds its result to 0..1.
    auto percent = [&c](int index) noexcept { return percentDivided(c.read(index)); };
    auto unit = [&c](int index) noexcept { return clampFloat(percentDivided(c.read(index)), 0.0f, 1.0f); };
    auto on = [&c](int index) noexcept { return flag(c.read(index)); };
    // The pending MIDI XY value of target g, component a (0 X, 1 Y, 2 depth), else v.
    const auto* xy = in.midiXY;
    // The target numbers used in this method are 0..3 for the scene banks, 4 for the vector pad
    // and 5..8 for the factory maps.
    auto held = [xy](int g, int a, float v) noexcept { return xy != nullptr ? xy->held(g, a, v) : v; };
    // A reference, so restoring the guarded copy in section H writes straight into the record.
    auto& hp = p.homePerformance;

    // Vector-core patch switches.
    p.vectorOutputLimit = on(outputLimit);
    p.noteRandom = on(noteRandom);
    p.vectorPitchOffset = read(pitchOffset);
    p.vectorWheelStart = percentTimes(read(wheelStart)); // negative: the wheel follows MIDI

    // A. Vector position and sculpt.
    float x = held(4, 0, unit(vectorX));
    float y = held(4, 1, unit(vectorY));
    float amount = unit(vectorAmount);
    // Follows the switch for now; a pad preview turns it on at the end of this method.
    p.vectorMotion.enabled = on(motionEnabled);
    p.vectorSculptMode = truncClamp(read(sculptMode), 0, 4);
    p.vectorSculptAmount = unit(sculptAmount);

    // B. DEZUV EDU, dorazi and scene switches.
    hp.soundDnaMass = unit(dnaMass);
    hp.soundDnaGrain = unit(dnaGrain);
    hp.soundDnaMotion = unit(dnaMotion);
    p.doraziAmount = unit(doraziAmount);
    // Kept in its own unit, not as a fraction: 100 stays 100, and 5 is raised to 15.
    p.doraziSize = clampFloat(read(doraziSize), 15.0f, 250.0f);
    p.doraziSpread = unit(doraziSpread);
    p.doraziTravel = unit(doraziTravel);
    // The custom switch wins over the bank choice and is the only way to bank 3 at this point:
    // choice 2 plays bank 3 with the switch on and bank 2 with it off, and a stored 5 is held at
    // 2.
    const int bank = on(customEnabled) ? 3 : truncClamp(read(homeSceneBank), 0, 2);
    hp.manualCustomPitch = on(manualCustomPitch);
    hp.customRelativeControls = on(customRelative);
    hp.globalSculpt = on(globalSculpt);
    hp.layered = on(layered);
    hp.relativeTone = on(relativeTone);
    hp.relativeFx = on(relativeFx);

    // C. Current bank.
    const bool ownPosition = on(ownXY);
    const auto b = static_cast<size_t>(bank);
    // The vector amount doubles as the current bank's depth, so a depth pending for that bank
    // replaces it.
    amount = held(bank, 2, amount);
    // With own positions on, the current bank's position takes the place of the pad's. With them
    // off, the pad position read above serves every bank.
    if (ownPosition)
    {
        x = held(bank, 0, percent(bankPosition[b].x));
        y = held(bank, 1, percent(bankPosition[b].y));
    }
    // The current bank's anchors are stored twice, here and in layerAnchors below. A change to one
    // has to reach the other, as the factory map section does for bank 3.
    for (size_t corner = 0; corner < 4; ++corner)
        hp.activeAnchors[corner] = { percent(anchors[b][corner].x), percent(anchors[b][corner].y) };
    for (size_t l = 0; l < lanes.size(); ++l)
    {
        auto& lane = hp.customLanes[l];
        // Target, curve and modulation target are taken as whole numbers without a range check.
        // The modulation target is checked when the slots are built.
        lane.target = trunc(read(lanes[l].target));
        for (size_t corner = 0; corner < 4; ++corner)
            lane.corners[corner] = percent(lanes[l].corners[corner]);
        lane.curve = trunc(read(lanes[l].curve));
        lane.modTarget = trunc(read(lanes[l].modTarget));
    }
    hp.bank = bank;
    hp.amount = amount;

    // D. Layers.
    for (size_t k = 0; k < static_cast<size_t>(bankCount); ++k)
    {
        const int g = static_cast<int>(k);
        // The current bank's layer takes the amount found above instead of its own depth
        // parameter. With bank 1 at amount 0.6, layerDepth[1] is 0.6 and the other layers read
        // theirs.
        hp.layerDepth[k] = k == b ? amount : held(g, 2, percent(layerDepth[k]));
        hp.layerPosition[k] = ownPosition ? ScenePoint { held(g, 0, percent(bankPosition[k].x)), held(g, 1, percent(bankPosition[k].y)) }
                                          : ScenePoint { x, y };
        for (size_t corner = 0; corner < 4; ++corner)
            hp.layerAnchors[k][corner] = { percent(anchors[k][corner].x), percent(anchors[k][corner].y) };
    }

    // E. Tone and FX scenes: WT position and sculpt, and the three mixes, are
    // percentages; cutoff, drive and pitch are stored as they are.
    for (size_t corner = 0; corner < 4; ++corner)
    {
        hp.tonePitch[corner] = read(tonePitch[corner]);
        hp.toneCorners[corner] = { percent(tone[corner][0]), read(tone[corner][1]), percent(tone[corner][2]),
                                   read(tone[corner][3]) };
        hp.fxCorners[corner] = { read(fxScene[corner][0]), percent(fxScene[corner][1]), percent(fxScene[corner][2]),
                                 percent(fxScene[corner][3]) };
    }

    // F. Factory scene map.
    const int map = trunc(read(factoryMap));
    // Zero or less means no map, and the bank, lanes and position found above stand.
    if (map >= 1)
    {
        // Choices 1..4 become index 0..3, and anything larger uses the last map: 9 gives index 3.
        const auto m = static_cast<size_t>((map > 4 ? 4 : map) - 1);
        // Map 2 has index 1 and so listens to MIDI XY target 6.
        const int g = static_cast<int>(m) + 5;
        const float fx = held(g, 0, percentTimes(read(factoryPosition[m].x)));
        const float fy = held(g, 1, percentTimes(read(factoryPosition[m].y)));
        const float depth = held(g, 2, percentTimes(read(factoryDepth[m])));
        // The lanes read from the parameters are dropped whole while a map plays, so the map's own
        // modulation targets are the ones that count in section G.
        hp.customLanes = factorySceneMaps[m].customLanes;
        // A map plays as the custom bank whatever bank was chosen. The local b still names the
        // earlier bank, which is why the layer writes below use index 3 outright.
        hp.bank = 3;
        hp.customRelativeControls = true;
        hp.globalSculpt = true;
        hp.manualCustomPitch = false;
        hp.layerAnchors[3] = defaultSceneAnchors;
        hp.activeAnchors = defaultSceneAnchors;
        // Position and depth go both to the locals, which become the vector values, and to layer
        // 3, so the two descriptions of the playing bank agree.
        x = fx;
        y = fy;
        hp.layerPosition[3] = { fx, fy };
        amount = depth;
        hp.amount = depth;
        hp.layerDepth[3] = depth;
    }
    p.vectorX = x;
    p.vectorY = y;
    p.vectorAmount = amount;

    // G. Custom lanes act through the matrix when the CUSTOM bank plays (or
    // layers are on) and at least one lane has a modulation target.
    bool anyTarget = false;
    // Looks at the lanes in the record rather than at the parameters, so a factory map's lanes are
    // counted too.
    for (const auto& lane : hp.customLanes)
        anyTarget = anyTarget || lane.modTarget != 0;
    // Bank 1 with layers off gives false even when a lane has a target.
    hp.laneModulation = (hp.layered || hp.bank == 3) && anyTarget;

    // H. Scene edits are written as groups inside the parameter edit batch:
    // a block that saw batch activity plays the last quiet block's share.
    if (GuardedShares* g = in.editBatch.shares)
    {
        auto& cut = p.filterPair12.sceneCutoffEnabled;
        // Checked after this method's scene values are read, so a batch that opens in the meantime
        // is noticed. A sequence of 6 at the start and 6 now is quiet; 7 at the start means a
        // batch was open, and 6 followed by 8 means one opened and closed in between.
        if (in.editBatch.quiet())
        {
            g->home = hp;
            g->vectorX = p.vectorX;
            g->vectorY = p.vectorY;
            g->vectorAmount = p.vectorAmount;
            g->filter12SceneCutoff = { cut[0], cut[1] };
            g->homeValid = true;
        }
        else
        {
            // Set even when there is no valid copy yet. In that case the values just read stay in
            // place, and the flag still asks for a rebuild on the next block.
            g->usedCopy = true;
            if (g->homeValid)
            {
                // Brings back the bank, lanes and laneModulation together, so the slots below
                // match the kept scene and not a half-written one.
                hp = g->home;
                p.vectorX = g->vectorX;
                p.vectorY = g->vectorY;
                p.vectorAmount = g->vectorAmount;
                cut[0] = g->filter12SceneCutoff[0];
                cut[1] = g->filter12SceneCutoff[1];
            }
        }
    }

    // I. Lane slots 65..72.
    for (size_t l = 0; l < lanes.size(); ++l)
    {
        // The base counts from 0: lane index 2 goes to array index 66, which is slot 67 and lane
        // 3.
        ModulationSlot& slot = p.modulationSlots[static_cast<size_t>(laneSlotBase) + l];
        // Clears whatever the slot held, so a lane skipped below leaves no old route or amount
        // behind.
        std::memset(static_cast<void*>(&slot), 0, sizeof(slot));
        // Stays on for an unused lane as well; the rest of such a slot is zero.
        slot.enabled = true;
        auto& lane = hp.customLanes[l];
        const int t = lane.modTarget;
        if (!hp.laneModulation || t == 0)
            continue;
        if ((t == filter3CutoffDestination && !p.filterPair34.sceneCutoffEnabled[0])
            || (t == filter4CutoffDestination && !p.filterPair34.sceneCutoffEnabled[1]))
            continue;
        // Exactly one of the two destinations is set. Negative targets, 2027..16384 and anything
        // past the last FX target match neither range and leave the slot without a route.
        if (t >= 1 && t <= lastSynthDestination)
            slot.destination = static_cast<ModDestination>(t);
        else if (t >= fxDestinationOffset + 1 && t <= lastFxTarget)
            slot.fxDestination = static_cast<FxModDestination>(t - fxDestinationOffset);
        else
            continue;
        slot.source = static_cast<ModSource>(firstLaneSource + static_cast<int>(l));
        slot.amount = 1.0f;
        // Only a lane that got a slot loses its direct target. The copy in section H was taken
        // before this, so it keeps the original number and can go through this loop again.
        lane.target = 0;
        // The matrix family's rate-position rewrite ran before these slots
        // existed, so it is applied to them here.
        const int d = static_cast<int>(slot.destination);
        // An FX target passes by here, since its synth destination is still zero from the clearing
        // above.
        if (d >= firstRatePositionDestination && d <= lastRatePositionDestination)
        {
            slot.destination = ModDestination::none;
            // The LFO number counts from 1: destination 1805 gives 1805 - 1802 = 3, so LFO 3.
            if (slot.fxDestination == FxModDestination::none)
                slot.lfoRateTarget = d - (firstRatePositionDestination - 1);
        }
    }

    // J. Vector motion, with the recorded path the block copied.
    auto& m = p.vectorMotion;
    // Without a recorded path, the path already in the record is left alone.
    if (in.vectorPath != nullptr)
        m.path = *in.vectorPath;
    m.shape = static_cast<VectorMotionShape>(
        motionShape(read(motionRecorded), read(motionShape0), read(motionShapeV84), read(motionShapeV86)));
    const bool stepped = on(motionInterpolation);
    m.quantizeSteps = stepped;
    m.removePauses = on(motionPauses);
    // The stored choice is an index into the table of step counts, not a number of steps, and is
    // held to 0..5 before the lookup.
    m.steps = vectorMotionStepCounts[truncClamp(read(motionSteps), 0, 5)];
    m.playing = on(motionPathPlay);
    m.returnFraction = percentTimes(read(motionReturn));
    // Stepped motion forces smoothing to zero, whatever the smoothing parameter holds.
    m.tools.smooth = stepped ? 0.0f : percentTimes(read(motionSmooth));
    m.tools.rotationDegrees = read(motionRotate);
    m.tools.flipX = on(motionFlipX);
    m.tools.flipY = on(motionFlipY);
    m.playbackMode = truncClamp(read(motionPlayback), 0, 2);
    // Requests travel as numbers, not as flags to be cleared. ProcessorStateInputs compares them,
    // so a changed number counts as a changed state.
    m.restartSerial = in.state.restartRequests;
    m.seekSerial = in.state.seekRequests;
    m.seekPosition = in.state.seekPhase;
    m.amount = percentTimes(read(motionAmount));
    m.boundaryMode = on(motionBoundary) ? 1 : 0;
    const float end = percentTimes(read(motionEnd));
    // The end is settled first because the start is limited against it. A non-finite end becomes
    // 1, and an end of 0 becomes 0.01, which leaves room for a start at 0.
    m.cropEnd = std::isfinite(end) ? clampFloat(end, 0.01f, 1.0f) : 1.0f;
    const float start = percentTimes(read(motionStart));
    // Keeps the start about 0.01 or more before the end: with the end at 0.5, a start of 0.8
    // becomes 0.49. A negative or non-finite start becomes 0.
    m.cropStart = (!std::isfinite(start) || start < 0.0f) ? 0.0f
                                                          : (start > m.cropEnd - 0.01f ? m.cropEnd - 0.01f : start);
    m.holdPosition = in.state.previewActive;
    m.holdX = in.state.previewX;
    m.holdY = in.state.previewY;
    m.tempoSync = trunc(read(motionRateMode)) > 0 ? 1 : 0;
    m.rateHz = read(motionRateHz);
    m.syncIndex = static_cast<std::uint32_t>(truncClamp(read(motionSyncRate), 0, 8));
    m.depthX = unit(motionDepthX);
    m.depthY = unit(motionDepthY);
    // Degrees become a fraction of a turn: 90 gives 0.25. Values outside 0..360 are held at the
    // ends and do not wrap, so 450 gives 1.
    m.phaseOffset = clampFloat(read(motionPhase) / 360.0f, 0.0f, 1.0f);
    m.retrigger = trunc(read(motionRetrigger)) > 0 ? 1 : 0;
    m.reverse = trunc(read(motionDirection)) > 0 ? 1 : 0;

    // While the pad previews a position, that position drives the motion.
    if (m.holdPosition)
    {
        // Has to come after the settings above, because it overrides them in the record only. The
        // parameters are untouched, and a fill without a preview uses them again.
        m.shape = VectorMotionShape::recorded;
        m.enabled = true;
        m.amount = 1.0f;
        m.depthX = 1.0f;
        m.depthY = 1.0f;
        m.playing = false;
    }
}
} // namespace tembra::snapshot
