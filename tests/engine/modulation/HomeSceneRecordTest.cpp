// The home scenes on the engine's parameter record: capture sees every scene
// field and nothing else, the record instances of the derivation, custom lanes,
// display reader and telemetry agree with the snapshot instances.
#include "engine/modulation/HomeSceneSynthParameters.h"
#include "engine/records/SynthParameters.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace tembra
{
namespace
{
using Change = std::function<void(SynthParameters&)>;

std::unique_ptr<SynthParameters> makeSound()
{
    auto p = std::make_unique<SynthParameters>();
    p->wavetablePosition = 0.3f;
    p->oscillatorBasics[0].wavetablePosition = 0.2f;
    p->oscillatorBasics[1].wavetablePosition = 0.6f;
    p->oscillatorBasics[2].wavetablePosition = 0.9f;
    p->coarseSemitones = 3;
    p->oscillatorBasics[1].coarseSemitones = -5;
    p->fineCents = 12.0f;
    p->oscillatorGain = 0.8f;
    p->oscillatorBasics[0].gain = 0.5f;
    p->oscillatorBasics[2].gain = 0.25f;
    p->fmAmount = 0.2f;
    p->ringAmount = 0.1f;
    p->subGain = 0.5f;
    p->noiseGain = 0.1f;
    p->filterPair12.cutoffHz = 1500.0f;
    p->filterPair12.cutoffHzB = 700.0f;
    p->filterPair12.drive = 2.0f;
    // Both switches have to start as true, because the scene cutoff cases in the capture test set
    // them to false and expect the comparison to notice. In the same way the sculpt mode must
    // start at something other than the 4 that its case assigns.
    p->filterPair12.sceneCutoffEnabled = {true, true};
    p->vectorSculptAmount = 0.3f;
    p->vectorSculptMode = 1;
    p->detuneCents = 10.0f;
    p->stereoSpread = 0.5f;
    p->ampEnvelope.attackSeconds = 0.01f;
    p->ampEnvelope.releaseSeconds = 0.3f;
    p->vectorX = 0.3f;
    p->vectorY = 0.8f;
    p->vectorAmount = 0.6f;
    p->fx.distortion.driveDb = 3.0f;
    p->fx.delay.mix = 0.2f;
    p->fx.reverb.mix = 0.3f;
    p->fx.chorus.mix = 0.4f;
    // The decltype cast keeps this line valid whether the slot type is an enum or an integer. The
    // snapshot side is compared with plain numbers such as 5.
    p->fx.slots[0].type = static_cast<decltype(p->fx.slots[0].type)>(1);
    p->fx.slots[0].distortion.driveDb = 6.0f;
    p->fx.slots[1].type = static_cast<decltype(p->fx.slots[1].type)>(5);
    p->fx.slots[1].mix = 0.5f;
    p->fx.slots[2].type = static_cast<decltype(p->fx.slots[2].type)>(23);
    p->fx.slots[2].mix = 0.7f;
    return p;
}

// Works in both directions from one base snapshot. A change to a captured field must make
// sameHomeSceneInput return false, and a change to a field outside the scenes must leave it true.
// A new scene field needs an entry in the first list, or nothing here notices when capture leaves
// it out.
TEST(HomeSceneRecord, CaptureSeesEverySceneFieldAndNothingElse)
{
    const auto base = makeSound();
    const HomeSceneAudioState snapshot = captureHomeSceneAudioState(*base);
    EXPECT_EQ(snapshot.osc3Position, 0.6f);
    // Snapshot arrays are indexed by oscillator number minus one, so oscillatorBasics[1] on the
    // record, which is oscillator 3, lands at index 2. The gain check below follows the same shift
    // from oscillatorBasics[2] to index 3.
    EXPECT_EQ(snapshot.coarseSemitones[2], -5);
    EXPECT_EQ(snapshot.gain[3], 0.25f);
    EXPECT_EQ(snapshot.filter2CutoffHz, 700.0f);
    EXPECT_EQ(snapshot.fxSlots[1].type, 5);
    EXPECT_EQ(snapshot.fxSlots[0].distDriveDb, 6.0f);
    // The explicit instance is the same function.
    EXPECT_TRUE(sameHomeSceneInput(captureHomeSceneAudioState<SynthParameters>(*base), snapshot));

    // Each entry alters a single field, so a failure names the one that capture or comparison
    // dropped. Entries that assign instead of adding must pick a value different from the one in
    // makeSound or the record's default, otherwise the changed record would equal the base and the
    // check would fail for the wrong reason.
    const std::pair<const char*, Change> sceneFields[] = {
        {"osc 1 position", [](auto& p) { p.wavetablePosition += 0.01f; }},
        {"osc 1 phase", [](auto& p) { p.phase = 0.25f; }},
        {"osc 2 position", [](auto& p) { p.oscillatorBasics[0].wavetablePosition += 0.01f; }},
        {"osc 4 position", [](auto& p) { p.oscillatorBasics[2].wavetablePosition -= 0.01f; }},
        {"osc 1 fine", [](auto& p) { p.fineCents += 1.0f; }},
        {"osc 3 fine", [](auto& p) { p.oscillatorBasics[1].fineCents += 1.0f; }},
        {"osc 1 coarse", [](auto& p) { p.coarseSemitones += 1; }},
        {"osc 4 coarse", [](auto& p) { p.oscillatorBasics[2].coarseSemitones += 1; }},
        {"osc 1 warp", [](auto& p) { p.warpAmount += 0.1f; }},
        {"osc 2 warp", [](auto& p) { p.oscillatorBasics[0].warpAmount += 0.1f; }},
        {"osc 1 pan", [](auto& p) { p.pan += 0.1f; }},
        {"osc 4 pan", [](auto& p) { p.oscillatorBasics[2].pan += 0.1f; }},
        {"osc 1 level", [](auto& p) { p.oscillatorGain += 0.1f; }},
        {"osc 3 level", [](auto& p) { p.oscillatorBasics[1].gain += 0.1f; }},
        {"fm", [](auto& p) { p.fmAmount += 0.1f; }},
        {"ring", [](auto& p) { p.ringAmount += 0.1f; }},
        {"sub", [](auto& p) { p.subGain += 0.1f; }},
        {"noise", [](auto& p) { p.noiseGain += 0.1f; }},
        {"filter 1 cutoff", [](auto& p) { p.filterPair12.cutoffHz += 1.0f; }},
        {"filter 1 resonance", [](auto& p) { p.filterPair12.resonance += 0.1f; }},
        {"filter 1 drive", [](auto& p) { p.filterPair12.drive += 0.1f; }},
        {"filter 1 mix", [](auto& p) { p.filterPair12.mix -= 0.1f; }},
        {"filter 2 cutoff", [](auto& p) { p.filterPair12.cutoffHzB += 1.0f; }},
        {"filter 2 resonance", [](auto& p) { p.filterPair12.resonanceB += 0.1f; }},
        {"filter 2 drive", [](auto& p) { p.filterPair12.driveB += 0.1f; }},
        {"filter 2 mix", [](auto& p) { p.filterPair12.mixB -= 0.1f; }},
        {"filter 1 scene cutoff", [](auto& p) { p.filterPair12.sceneCutoffEnabled[0] = false; }},
        {"filter 2 scene cutoff", [](auto& p) { p.filterPair12.sceneCutoffEnabled[1] = false; }},
        {"sculpt amount", [](auto& p) { p.vectorSculptAmount += 0.1f; }},
        {"sculpt mode", [](auto& p) { p.vectorSculptMode = 4; }},
        {"scene sculpt", [](auto& p) { p.sceneSculptValue = 0.1f; }},
        {"sculpt offset", [](auto& p) { p.sceneSculptOffset = 0.1f; }},
        {"pitch offset", [](auto& p) { p.scenePitchOffset = 1.0f; }},
        {"detune", [](auto& p) { p.detuneCents += 1.0f; }},
        {"spread", [](auto& p) { p.stereoSpread += 0.1f; }},
        {"attack", [](auto& p) { p.ampEnvelope.attackSeconds += 0.01f; }},
        {"release", [](auto& p) { p.ampEnvelope.releaseSeconds += 0.01f; }},
        {"vector x", [](auto& p) { p.vectorX += 0.1f; }},
        {"vector y", [](auto& p) { p.vectorY -= 0.1f; }},
        {"vector amount", [](auto& p) { p.vectorAmount += 0.1f; }},
        {"dorazi amount", [](auto& p) { p.doraziAmount += 0.1f; }},
        {"dorazi size", [](auto& p) { p.doraziSize += 1.0f; }},
        {"dorazi spread", [](auto& p) { p.doraziSpread += 0.1f; }},
        {"dorazi travel", [](auto& p) { p.doraziTravel += 0.1f; }},
        {"performance", [](auto& p) { p.homePerformance.customLanes[5].curve = 2; }},
        {"motion on", [](auto& p) { p.vectorMotion.enabled = !p.vectorMotion.enabled; }},
        {"boundary", [](auto& p) { p.vectorMotion.boundaryMode = 1 - p.vectorMotion.boundaryMode; }},
        {"fx drive", [](auto& p) { p.fx.distortion.driveDb += 1.0f; }},
        {"fx delay", [](auto& p) { p.fx.delay.mix += 0.1f; }},
        {"fx reverb", [](auto& p) { p.fx.reverb.mix += 0.1f; }},
        {"fx chorus", [](auto& p) { p.fx.chorus.mix += 0.1f; }},
        {"slot type", [](auto& p) { p.fx.slots[9].type = static_cast<decltype(p.fx.slots[9].type)>(14); }},
        {"slot mix", [](auto& p) { p.fx.slots[15].mix += 0.1f; }},
        {"slot drive", [](auto& p) { p.fx.slots[7].distortion.driveDb += 1.0f; }},
    };
    for (const auto& [what, change] : sceneFields)
    {
        // A fresh copy per entry keeps the changes from piling up. With a shared copy, the first
        // detected change would make each later comparison differ as well and hide a dropped
        // field.
        auto changed = std::make_unique<SynthParameters>(*base);
        change(*changed);
        EXPECT_FALSE(sameHomeSceneInput(snapshot, captureHomeSceneAudioState(*changed))) << what;
    }

    // These fields sit close to captured ones, which makes them easy to pick up by mistake: decay
    // lies beside attack and release, and a slot's distortion mix lies beside the distortion drive
    // that is captured.
    const std::pair<const char*, Change> otherFields[] = {
        {"master gain", [](auto& p) { p.masterGain -= 3.0f; }},
        {"decay", [](auto& p) { p.ampEnvelope.decaySeconds += 0.1f; }},
        {"unison voices", [](auto& p) { p.unisonVoices += 1; }},
        {"filter balance", [](auto& p) { p.filterPair12.balance += 0.1f; }},
        {"source character", [](auto& p) { p.oscillatorSources[1].character += 0.1f; }},
        {"slot gain", [](auto& p) { p.fx.slots[3].distortion.mix += 0.1f; }},
    };
    for (const auto& [what, change] : otherFields)
    {
        auto changed = std::make_unique<SynthParameters>(*base);
        change(*changed);
        EXPECT_TRUE(sameHomeSceneInput(snapshot, captureHomeSceneAudioState(*changed))) << what;
    }
}

// Fills in performance settings shared by the scenarios, then picks the bank and its flags by
// number. Fields it does not assign, such as activeAnchors, keep what the record already had, so
// it is meant to run on a fresh makeSound record.
void configureScenario(SynthParameters& p, int scenario)
{
    auto& perf = p.homePerformance;
    perf.soundDnaMass = 0.4f;
    perf.soundDnaGrain = 0.3f;
    perf.tonePitch = {2.0f, -3.0f, 7.0f, 12.0f};
    // The lanes point at targets of different kinds: 1 is the pitch of all oscillators, 18 sculpt
    // amount, 5 the level of all oscillators, 44 the mix of FX slot 2, 22 amp release and 14 the
    // cutoff of filter 2. The numbers after the corner values run through 0 to 4, the range of
    // curves that laneCornerWeights tells apart.
    perf.customLanes[0] = {1, {0.5f, 0.8f, 0.2f, 0.6f}, 3, 0};
    perf.customLanes[1] = {18, {0.2f, 0.9f, 0.4f, 0.6f}, 1, 0};
    perf.customLanes[2] = {5, {0.9f, 0.3f, 0.4f, 0.6f}, 0, 0};
    perf.customLanes[3] = {44, {0.1f, 0.3f, 0.4f, 0.6f}, 4, 0};
    perf.customLanes[4] = {22, {0.1f, 0.7f, 0.4f, 0.6f}, 2, 0};
    perf.customLanes[5] = {14, {0.1f, 0.7f, 0.4f, 0.6f}, 0, 0};
    perf.globalSculpt = true;
    perf.layerDepth = {0.4f, 0.7f, 0.5f, 0.9f};
    perf.layerPosition = {ScenePoint {0.1f, 0.2f}, ScenePoint {0.7f, 0.3f}, ScenePoint {0.4f, 0.9f},
                          ScenePoint {0.6f, 0.5f}};
    // A skewed quadrilateral instead of the unit square, so the weights for this entry cannot come
    // from the plain bilinear products of x and y.
    perf.layerAnchors[3] = {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}};
    p.vectorMotion.enabled = true;
    p.vectorMotion.boundaryMode = 1;
    perf.amount = 0.8f;
    // Cases 1, 3 and 5 repeat the bank of the case before them with relative or manual flags
    // added, and case 6 turns on layering. Scenario 7 reaches the default branch and runs with
    // bank 0.
    switch (scenario)
    {
    case 0: perf.bank = 1; break;
    case 1: perf.bank = 1; perf.relativeTone = true; break;
    case 2: perf.bank = 2; break;
    case 3: perf.bank = 2; perf.relativeFx = true; break;
    case 4: perf.bank = 3; break;
    case 5: perf.bank = 3; perf.customRelativeControls = true; perf.manualCustomPitch = true; break;
    case 6: perf.bank = 1; perf.layered = true; break;
    default: perf.bank = 0; break;
    }
}

// Derives the same scenario four ways: snapshot to snapshot, record to record, snapshot to record,
// and a record onto itself. The snapshot result is the reference, and record results are captured
// first so that one comparison serves them all.
TEST(HomeSceneRecord, RecordInstancesMatchTheSnapshotInstance)
{
    for (int scenario = 0; scenario <= 7; ++scenario)
    {
        auto p = makeSound();
        configureScenario(*p, scenario);
        const HomeSceneAudioState in = captureHomeSceneAudioState(*p);
        // The output starts as a copy of the input because the derivation leaves some fields
        // untouched. Starting from a default state would make those fields differ from the record
        // versions.
        HomeSceneAudioState expected = in;
        deriveHomePerformance(expected, in, 0.2f, -0.1f);
        // Guards against an empty test: if the derivation changed nothing, the comparisons below
        // would pass even for an instance that does no work. This must hold for bank 0 too. A NaN
        // in the result would get past this line but then fail the comparisons below, since NaN
        // never compares equal.
        ASSERT_FALSE(sameHomeSceneInput(expected, in)) << scenario << ": the scenario derives something";

        auto fromRecord = std::make_unique<SynthParameters>(*p);
        deriveHomePerformance<SynthParameters, SynthParameters>(*fromRecord, *p, 0.2f, -0.1f);
        EXPECT_TRUE(sameHomeSceneInput(captureHomeSceneAudioState(*fromRecord), expected)) << scenario;

        auto fromSnapshot = std::make_unique<SynthParameters>(*p);
        deriveHomePerformance(*fromSnapshot, in, 0.2f, -0.1f);
        EXPECT_TRUE(sameHomeSceneInput(captureHomeSceneAudioState(*fromSnapshot), expected)) << scenario;

        auto inPlace = std::make_unique<SynthParameters>(*p);
        // Input and output are the same object here, so the derivation must not read a field after
        // it has overwritten it with a derived value. Reordering reads and writes inside it can
        // break this case while the separate-object cases still pass.
        deriveHomePerformance(*inPlace, *inPlace, 0.2f, -0.1f);
        EXPECT_TRUE(sameHomeSceneInput(captureHomeSceneAudioState(*inPlace), expected)) << scenario << " in place";

        // Everything outside the scene fields is left alone.
        EXPECT_FLOAT_EQ(fromRecord->masterGain, p->masterGain);
        // The slot type is part of the captured state, yet the derivation treats it as input: a
        // slot's mix may move, its type may not.
        EXPECT_EQ(fromRecord->fx.slots[0].type, p->fx.slots[0].type);
        EXPECT_EQ(std::memcmp(&fromRecord->oscillatorSources, &p->oscillatorSources, sizeof(p->oscillatorSources)),
                  0);
    }
}

// Applies the custom lanes directly, without going through deriveHomePerformance, once to a
// snapshot and once to the record it was captured from.
TEST(HomeSceneRecord, CustomLanesOnTheRecord)
{
    auto p = makeSound();
    configureScenario(*p, 4);
    const auto& perf = p->homePerformance;
    HomeSceneAudioState expected = captureHomeSceneAudioState(*p);
    // On the unit square the point (0.9, 0.1) weighs the corners A to D as 0.01, 0.09, 0.09 and
    // 0.81, so these manual weights lean heavily towards D.
    const SceneWeights manual = homeSceneWeights(0.9f, 0.1f, perf.activeAnchors);
    applyCustomScene(expected, perf, 0.4f, 0.6f, 0.7f, &manual);
    // The record is changed last because expected was captured from it. Here perf refers into the
    // very record being written, so the function must leave homePerformance as it is while it
    // works through the lanes.
    applyCustomScene(*p, perf, 0.4f, 0.6f, 0.7f, &manual);
    EXPECT_TRUE(sameHomeSceneInput(captureHomeSceneAudioState(*p), expected));
}

TEST(HomeSceneRecord, DisplayValuesFromTheRecord)
{
    auto p = makeSound();
    p->oscillatorGain = 1.0f;
    p->oscillatorBasics[2].gain = 0.0f;
    p->ampEnvelope.attackSeconds = 0.01f;
    p->fx.slots[4].mix = 0.35f;
    // Display values use the units of the target table. A gain of 1 reads as 0 dB, a gain of 0
    // reads as the floor of -100 dB instead of minus infinity, 0.01 seconds of attack reads as 10
    // ms, and target 47 is FX slot 5, stored at index 4.
    EXPECT_FLOAT_EQ(readSceneDisplayValue(*p, 5), 0.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(*p, 42), -100.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(*p, 21), 10.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(*p, 47), 0.35f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(*p, 14), 700.0f);

    const HomeSceneAudioState snapshot = captureHomeSceneAudioState(*p);
    SceneDisplayValues fromRecord {};
    SceneDisplayValues fromSnapshot {};
    readSceneDisplayValues(*p, fromRecord);
    readSceneDisplayValues(snapshot, fromSnapshot);
    // Compares the single reader with the bulk reader on both state types. Equality is exact, so
    // the two paths have to do the same arithmetic and not merely come close.
    for (int target = 0; target < homeSceneTargetCount; ++target)
    {
        const auto t = static_cast<std::size_t>(target);
        EXPECT_EQ(readSceneDisplayValue(*p, target), readSceneDisplayValue(snapshot, target)) << target;
        EXPECT_EQ(fromRecord[t], readSceneDisplayValue(snapshot, target)) << target;
        EXPECT_EQ(fromSnapshot[t], fromRecord[t]) << target;
    }
    // The table ends at 58, so -1 and 59 are the nearest indices outside it. They read as 0 and
    // must not touch memory beyond the table.
    EXPECT_EQ(readSceneDisplayValue(*p, -1), 0.0f);
    EXPECT_EQ(readSceneDisplayValue(*p, 59), 0.0f);
}

// A record shaped like the scene part of the visual telemetry.
struct TelemetryLike
{
    // A point type of its own, unrelated to ScenePoint, shows that the telemetry writer needs
    // nothing more than members called x and y.
    struct Point
    {
        float x, y;
    };
    // The values 7 and 9 on either side of the scene members reveal a write that strays outside
    // them. The sceneAmount of -1 is not a result the test expects, so it shows whether the writer
    // ran.
    int before = 7;
    float sceneAmount = -1.0f;
    float sceneBankAmounts[4] {};
    Point sceneBankPositions[4] {};
    int after = 9;
};

// Bank 3 is active with amount 0.45 and a stored depth of 0.4, so the two sources can be told
// apart. Without layering, the active bank shows the live amount and the vector position, while
// the others show their stored depth and position.
TEST(HomeSceneRecord, TelemetryFromTheRecord)
{
    auto p = makeSound();
    auto& perf = p->homePerformance;
    perf.bank = 3;
    perf.amount = 0.45f;
    perf.layerDepth = {0.1f, 0.2f, 0.3f, 0.4f};
    perf.layerPosition = {ScenePoint {0.1f, 0.2f}, ScenePoint {0.3f, 0.4f}, ScenePoint {0.5f, 0.6f},
                          ScenePoint {0.7f, 0.8f}};
    p->vectorMotion.boundaryMode = 0;

    TelemetryLike t;
    writeHomeSceneTelemetry(t, *p, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(t.sceneAmount, 0.45f) << "the active CUSTOM bank shows its amount";
    EXPECT_FLOAT_EQ(t.sceneBankAmounts[3], 0.45f);
    EXPECT_FLOAT_EQ(t.sceneBankAmounts[1], 0.2f);
    EXPECT_FLOAT_EQ(t.sceneBankPositions[3].x, 0.4f) << "vector X 0.3 moved by 0.1";
    EXPECT_FLOAT_EQ(t.sceneBankPositions[3].y, 0.8f);
    // An inactive bank is moved by the offset too: its stored x of 0.1 plus 0.1 gives 0.2.
    EXPECT_FLOAT_EQ(t.sceneBankPositions[0].x, 0.2f);
    EXPECT_EQ(t.before, 7);
    EXPECT_EQ(t.after, 9);

    // Layered: every bank shows its stored depth and position.
    perf.layered = true;
    writeHomeSceneTelemetry(t, *p, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(t.sceneAmount, 0.4f);
    EXPECT_FLOAT_EQ(t.sceneBankPositions[3].x, 0.7f);

    // Mirror-fold keeps a moved position on the pad.
    p->vectorMotion.boundaryMode = 1;
    writeHomeSceneTelemetry(t, *p, 0.5f, -0.5f);
    // The stored position of bank 3 is (0.7, 0.8). Adding 0.5 to x gives 1.2, which folds back to
    // 0.8, while 0.8 minus 0.5 is 0.3 and needs no fold. Clamping would have given 1 for x.
    EXPECT_FLOAT_EQ(t.sceneBankPositions[3].x, 0.8f);
    EXPECT_FLOAT_EQ(t.sceneBankPositions[3].y, 0.3f);

    HomeSceneTelemetry own;
    writeHomeSceneTelemetry(own, captureHomeSceneAudioState(*p), 0.5f, -0.5f);
    EXPECT_FLOAT_EQ(own.sceneBankPositions[3].x, 0.8f);
}

// Runs the derivation, the display reader and the telemetry writer for each bank with layering
// left on, and requires that none of them touches the heap.
TEST(HomeSceneRecord, DerivingTheRecordAllocatesNothing)
{
    auto p = makeSound();
    configureScenario(*p, 6);
    auto out = std::make_unique<SynthParameters>(*p);
    SceneDisplayValues values {};
    TelemetryLike t;
    // Created after the records, because building those with make_unique allocates and would
    // otherwise be counted. Anything added below this line must avoid the heap as well.
    tembra::test::AllocationGuard allocations;
    for (int bank = 0; bank <= 3; ++bank)
    {
        p->homePerformance.bank = bank;
        deriveHomePerformance(*out, *p, 0.1f, 0.2f);
        readSceneDisplayValues(*out, values);
        writeHomeSceneTelemetry(t, *out, 0.1f, 0.2f);
    }
    EXPECT_EQ(allocations.allocations(), 0u);
}
} // namespace
} // namespace tembra
