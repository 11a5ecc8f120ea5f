// The modulation share of the parameter snapshot: LFOs, envelopes 2 to 8,
// MSEGs, macros, matrix routes and transfer curves, read from the host
// parameters into the engine's record.
#include "plugin/processor/snapshot/ModulatorSnapshot.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace sn = tembra::snapshot;
namespace rules = tembra::snapshot::modulation;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;
using Check = std::function<void(const tembra::SynthParameters&)>;

// One row of a table-driven test. The settings go in together, one block turns them into a
// snapshot, and the check reads the result, so a row can show which of several competing
// parameters wins.
struct Case
{
    const char* what;
    // Values are in the parameter's own unit, such as milliseconds, percent or a choice index, not
    // the host's 0 to 1 range. They are applied in the order listed.
    Settings settings;
    Check check;
};

// Feeds the rule tests at the end, which pin down what each rule returns when a parameter value is
// not a number.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so parameters changed in one test do not carry
// over into the next.
struct ModulatorSnapshotTest : PreparedProcessorFixture<64>
{
    // The layout defaults, without the routes the start-up sound derives.
    ModulatorSnapshotTest()
    {
        processor.getPresetManager().applyDefaults();
        // The snapshot only follows the parameters once a block has run. Without this one, a test
        // that reads it straight away, such as the defaults test, would still see the state before
        // applyDefaults.
        block();
    }

    void set(const char* id, float value) { processor.setParameterActualValueOnMessageThread(id, value); }

    // The default is held as a normalised 0 to 1 value, so it is converted back to the parameter's
    // own unit before it goes through set. A failed assertion leaves only this helper, and the
    // caller carries on.
    void restoreDefault(const char* id)
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        set(id, parameter->convertFrom0to1(parameter->getDefaultValue()));
    }

    // Each case starts from the defaults and puts its parameters back after.
    void run(const std::vector<Case>& cases)
    {
        for (const auto& c : cases)
        {
            // Adds the row's description to failures raised in this pass, since many rows check
            // the same fields of the same record.
            SCOPED_TRACE(c.what);
            for (const auto& [id, value] : c.settings)
            {
                // Looks the id up before setting it, so a misspelt id is reported by name. The
                // assertion leaves run at once: later rows are skipped and this row's earlier
                // settings stay in place, but only until the test's fixture is destroyed.
                ASSERT_NE(processor.getParameterState().getParameter(id), nullptr) << id;
                set(id, value);
            }
            // One block after the last setting, not one per setting, so the snapshot sees the
            // whole combination at once.
            block();
            c.check(processor.getSnapshot());
            // Must come after the check. No block follows here: the next row's block picks up
            // these restored values together with its own settings.
            for (const auto& setting : c.settings)
                restoreDefault(setting.first);
        }
        // Brings the snapshot back in line with the parameters that the last row restored.
        block();
    }
};

// Routes count from 1, as in the ids mod1 to mod64, so route 64 reads index 63. Route 0 would turn
// into a huge unsigned index, so callers must pass 1 or more.
const tembra::ModulationSlot& slot(const tembra::SynthParameters& p, int route)
{
    return p.modulationSlots[static_cast<size_t>(route - 1)];
}

// The expectations are written as plain numbers, so these overloads turn the engine's enumerations
// into ints, which also print readably when a comparison fails.
int code(tembra::ModDestination d) { return static_cast<int>(d); }
int code(tembra::FxModDestination d) { return static_cast<int>(d); }
int code(tembra::ModSource s) { return static_cast<int>(s); }
} // namespace

// Guards the agreement between two sets of defaults: those of the parameter layout, read through
// the snapshot, and those a newly constructed engine record carries. Changing one without the
// other makes the comparisons against engineDefaults fail.
TEST_F(ModulatorSnapshotTest, DefaultsGiveTheEngineDefaults)
{
    const auto& p = processor.getSnapshot();
    const tembra::SynthParameters engineDefaults;
    for (size_t n = 0; n < 8; ++n)
    {
        SCOPED_TRACE(n + 1);
        const auto& l = p.lfos[n];
        const auto& d = engineDefaults.lfos[n];
        EXPECT_EQ(l.waveform, d.waveform);
        EXPECT_FLOAT_EQ(l.rateHz, d.rateHz);
        EXPECT_FLOAT_EQ(l.phase, d.phase);
        EXPECT_EQ(l.retriggerMode, d.retriggerMode);
        EXPECT_EQ(l.retrigger, d.retrigger);
        EXPECT_EQ(l.scope, d.scope);
        EXPECT_FLOAT_EQ(l.syncQuarterNotes, d.syncQuarterNotes);
        EXPECT_FLOAT_EQ(l.amount, d.amount);
        EXPECT_FLOAT_EQ(l.zadedShape, d.zadedShape);
        EXPECT_FLOAT_EQ(l.zadedSmoothing, d.zadedSmoothing);
        EXPECT_FLOAT_EQ(l.shiftFlip, d.shiftFlip);
        EXPECT_EQ(l.shape.pointCount, 0);
        EXPECT_EQ(p.lfoRateBase[n], -1.0f);
        EXPECT_EQ(p.lfoLevels[n], 2.0f) << "a level of 101 means not set";
    }
    EXPECT_EQ(p.lfoFlags, engineDefaults.lfoFlags);
    EXPECT_EQ(p.lfoGains, engineDefaults.lfoGains);
    // The envelopes array starts at envelope 2, so index k belongs to envelope k + 2. The trace
    // uses the same offset.
    for (size_t k = 0; k < 7; ++k)
    {
        SCOPED_TRACE(k + 2);
        const auto& e = p.envelopes[k];
        const auto& d = engineDefaults.envelopes[k];
        EXPECT_FLOAT_EQ(e.adsr.attackSeconds, d.adsr.attackSeconds);
        EXPECT_FLOAT_EQ(e.adsr.decaySeconds, d.adsr.decaySeconds);
        EXPECT_FLOAT_EQ(e.adsr.sustainLevel, d.adsr.sustainLevel);
        EXPECT_FLOAT_EQ(e.adsr.releaseSeconds, d.adsr.releaseSeconds);
        EXPECT_EQ(e.mode, 1) << "\"From Zero\" restarts from zero";
        EXPECT_FLOAT_EQ(e.amount, 1.0f);
    }
    EXPECT_EQ(p.envelopeTimeScale[0], 0.0f);
    for (size_t n = 0; n < 4; ++n)
    {
        const auto& m = p.msegs[n];
        // With 8 points the loop covers the whole shape, from index 0 to the last index, 7.
        EXPECT_EQ(m.pointCount, 8);
        EXPECT_EQ(m.loopStart, 0);
        EXPECT_EQ(m.loopEnd, 7);
        EXPECT_EQ(m.sustainPoint, 4);
        EXPECT_EQ(m.syncDivision, 2);
        EXPECT_FLOAT_EQ(m.cycleSeconds, 2.0f);
        EXPECT_EQ(m.retriggerMode, 1);
        EXPECT_EQ(m.scope, 1);
        EXPECT_EQ(m.syncGrid, 1);
        EXPECT_EQ(m.rateContour, -1.0f);
    }
    // An untouched route is enabled but has code 0 as its source and as both destinations.
    for (const auto& s : p.modulationSlots)
    {
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(code(s.source), 0);
        EXPECT_EQ(code(s.destination), 0);
        EXPECT_EQ(code(s.fxDestination), 0);
        EXPECT_EQ(s.lfoRateTarget, 0);
    }
    for (const auto& curve : p.customCurves)
        EXPECT_EQ(curve.pointCount, 0);
    EXPECT_EQ(p.modMidiCcNumber, 2);
    for (float m : p.macros)
        EXPECT_EQ(m, 0.0f);
}

// LFOs 1 to 4 and 5 to 8 mostly use different parameter ids for the same field, so many rows test
// one LFO from each group. Rows that set an old and a new parameter together fix which one takes
// effect.
TEST_F(ModulatorSnapshotTest, Lfos)
{
    run({
        { "wave extension 1 gives saw down", { { "lfo1WaveExtension", 1 }, { "lfo1Wave", 2 } },
          [](const auto& p) { EXPECT_EQ(p.lfos[0].waveform, tembra::LfoWaveform::sawDown); } },
        { "wave extension 2 gives sample and hold", { { "lfo1WaveExtension", 2 } },
          [](const auto& p) { EXPECT_EQ(p.lfos[0].waveform, tembra::LfoWaveform::random); } },
        { "legacy wave", { { "lfo1Wave", 2 } },
          [](const auto& p) { EXPECT_EQ(p.lfos[0].waveform, tembra::LfoWaveform::sawUp); } },
        { "later wave", { { "lfo6WaveV6", 5 } },
          [](const auto& p) { EXPECT_EQ(p.lfos[5].waveform, tembra::LfoWaveform::random); } },
        { "1/4 dotted", { { "lfo2SyncDivision", 13 }, { "lfo2TempoSync", 1 } },
          [](const auto& p) {
              // Division 12 is a plain quarter note and 13 its dotted form, so the length is 1 x
              // 1.5 = 1.5 quarter notes.
              EXPECT_FLOAT_EQ(p.lfos[1].syncQuarterNotes, 1.5f);
              EXPECT_TRUE(p.lfos[1].tempoSync);
          } },
        { "1/4 triplet", { { "lfo2SyncDivision", 14 } },
          [](const auto& p) { EXPECT_FLOAT_EQ(p.lfos[1].syncQuarterNotes, 2.0f / 3.0f); } },
        { "16/1 on a later LFO", { { "lfo5SyncDivisionV7", 30 } },
          [](const auto& p) { EXPECT_FLOAT_EQ(p.lfos[4].syncQuarterNotes, 64.0f); } },
        { "extended rate switch", { { "lfo1UseRateHz2", 1 }, { "lfo1RateHz2", 35 }, { "lfo1RateHz", 3 } },
          [](const auto& p) { EXPECT_FLOAT_EQ(p.lfos[0].rateHz, 35.0f); } },
        { "legacy rate", { { "lfo1RateHz2", 35 }, { "lfo1RateHz", 3 } },
          [](const auto& p) { EXPECT_FLOAT_EQ(p.lfos[0].rateHz, 3.0f); } },
        { "later rate and phase", { { "lfo5RateV6", 100 }, { "lfo5PhaseV6", 90 } },
          [](const auto& p) {
              EXPECT_FLOAT_EQ(p.lfos[4].rateHz, 100.0f);
              // The parameter is in degrees and the record holds a fraction of a turn: 90 / 360 =
              // 0.25.
              EXPECT_FLOAT_EQ(p.lfos[4].phase, 0.25f);
          } },
        { "first note wins over transport", { { "lfo1FirstNoteV205", 1 }, { "lfo1TransportRetrigger", 1 } },
          [](const auto& p) {
              // Both switches are on, so this fixes their order. The separate retrigger flag must
              // read false in this mode.
              EXPECT_EQ(p.lfos[0].retriggerMode, tembra::LfoRetriggerMode::firstNote);
              EXPECT_FALSE(p.lfos[0].retrigger);
          } },
        { "transport", { { "lfo7TransportRetriggerV7", 1 } },
          [](const auto& p) { EXPECT_EQ(p.lfos[6].retriggerMode, tembra::LfoRetriggerMode::transport); } },
        { "free running", { { "lfo3Retrigger", 0 }, { "lfo8RetriggerV6", 0 } },
          [](const auto& p) {
              EXPECT_EQ(p.lfos[2].retriggerMode, tembra::LfoRetriggerMode::freeRunning);
              EXPECT_EQ(p.lfos[7].retriggerMode, tembra::LfoRetriggerMode::freeRunning);
              EXPECT_FALSE(p.lfos[7].retrigger);
          } },
        { "times, amount, skew per generation",
          { { "lfo1DelayMs", 250 }, { "lfo1FadeInMs", 1500 }, { "lfo1SlewMs", 20 }, { "lfo1Amount", 40 }, { "lfo1Skew", -30 },
            { "lfo5DelayMsV7", 250 }, { "lfo5AmountV6", 40 }, { "lfo5SkewV7", -30 } },
          [](const auto& p) {
              // These comparisons are exact, so the arithmetic is part of what is tested. LFO 1
              // divides by 1000 or 100, while LFO 5 below multiplies by 0.001 or 0.01. The two can
              // differ in the last bit of a float, so swapping one form for the other may fail the
              // test.
              EXPECT_EQ(p.lfos[0].delaySeconds, 250.0f / 1000.0f);
              EXPECT_EQ(p.lfos[0].fadeInSeconds, 1500.0f / 1000.0f);
              EXPECT_EQ(p.lfos[0].slewSeconds, 20.0f / 1000.0f);
              EXPECT_EQ(p.lfos[0].amount, 40.0f / 100.0f);
              EXPECT_EQ(p.lfos[0].skew, -30.0f / 100.0f);
              EXPECT_EQ(p.lfos[4].delaySeconds, 250.0f * 0.001f);
              EXPECT_EQ(p.lfos[4].amount, 40.0f * 0.01f);
              EXPECT_EQ(p.lfos[4].skew, -30.0f * 0.01f);
          } },
        { "switches", { { "lfo2Scope", 0 }, { "lfo2Polarity", 1 }, { "lfo2OneShot", 1 }, { "lfo6ScopeV7", 0 }, { "lfo6PolarityV7", 1 } },
          [](const auto& p) {
              EXPECT_EQ(p.lfos[1].scope, 0);
              EXPECT_EQ(p.lfos[1].polarity, tembra::LfoPolarity::unipolar);
              EXPECT_TRUE(p.lfos[1].oneShot);
              EXPECT_EQ(p.lfos[5].scope, 0);
              EXPECT_EQ(p.lfos[5].polarity, tembra::LfoPolarity::unipolar);
          } },
        { "Zaded and shift register",
          { { "lfo4ZadedShapeV221", 2.5f }, { "lfo4ZadedSmoothV221", 2000 }, { "lfo4ZadedSeedV221", 12345 },
            { "lfo4ShiftBitsV215", 7 }, { "lfo4ShiftFlipV215", 25 }, { "lfo4ShiftSeedV222", 16777215 } },
          [](const auto& p) {
              EXPECT_FLOAT_EQ(p.lfos[3].zadedShape, 2.5f);
              // The parameter value is divided by 1000, so 2000 becomes 2.0. The shape above it is
              // stored unscaled.
              EXPECT_FLOAT_EQ(p.lfos[3].zadedSmoothing, 2.0f);
              EXPECT_EQ(p.lfos[3].zadedSeed, 12345u);
              EXPECT_EQ(p.lfos[3].shiftBits, 7);
              EXPECT_FLOAT_EQ(p.lfos[3].shiftFlip, 0.25f);
              // 16777215 is 2^24 - 1. A float holds every whole number up to that size exactly, so
              // the seed passes through a float parameter without rounding.
              EXPECT_EQ(p.lfos[3].shiftSeed, 16777215u);
          } },
        { "circuits", { { "lfo5ShapeCircuitV55", 1 }, { "lfo5ShapeMorphV55", 0.75f }, { "lfo5LorenzV73", 1 },
                        { "lfo5VectorStateV168", 1 }, { "lfo5VectorSyncBeatsV88", 3 } },
          [](const auto& p) {
              const auto& l = p.lfos[4];
              EXPECT_TRUE(l.spectrumShape);
              EXPECT_FLOAT_EQ(l.spectrumAmount, 0.75f);
              EXPECT_TRUE(l.lorenz);
              // Set by lfo5VectorStateV168, whose name differs from that of the field.
              EXPECT_TRUE(l.lorenzAltStart);
              // Already in quarter notes, so 3 stays 3.0 and does not go through the division
              // table.
              EXPECT_FLOAT_EQ(l.vectorSyncQuarterNotes, 3.0f);
          } },
        { "custom points never run backwards",
          { { "lfo1CustomCountV2", 3 }, { "lfo1CustomX1V2", 50 }, { "lfo1CustomX2V2", 30 }, { "lfo1CustomX3V2", 80 },
            { "lfo1CustomY2V2", 25 }, { "lfo1CustomCurve3V2", -7 }, { "lfo1CustomX4V2", 90 } },
          [](const auto& p) {
              const auto& s = p.lfos[0].shape;
              EXPECT_EQ(s.pointCount, 3);
              EXPECT_FLOAT_EQ(s.pointX[0], 0.5f);
              // X2 is set to 30, which lies before X1 at 50, so it is raised to the previous
              // point's 0.5. X3 at 80 is already later and stays 0.8.
              EXPECT_FLOAT_EQ(s.pointX[1], 0.5f);
              EXPECT_FLOAT_EQ(s.pointX[2], 0.8f);
              EXPECT_FLOAT_EQ(s.pointY[1], 0.25f);
              // Point curves keep their own scale: -7 is stored as -7, whereas X and Y are divided
              // by 100.
              EXPECT_FLOAT_EQ(s.pointShape[2], -7.0f);
              EXPECT_EQ(s.pointX[3], 0.0f) << "points past the count keep their defaults";
          } },
        { "later custom points", { { "lfo8CountV6", 2 }, { "lfo8X1V6", 40 }, { "lfo8X2V6", 10 }, { "lfo8Y2V6", 60 } },
          [](const auto& p) {
              const auto& s = p.lfos[7].shape;
              EXPECT_EQ(s.pointCount, 2);
              // LFO 8 follows the same rule with its own ids: X2 at 10 is raised to X1's 40,
              // giving 0.4.
              EXPECT_FLOAT_EQ(s.pointX[1], 0.4f);
              EXPECT_FLOAT_EQ(s.pointY[1], 0.6f);
          } },
        { "signed levels", { { "lfo4LevelV47", 100 }, { "lfo5LevelV47", -100 }, { "lfo6LevelV47", 25 } },
          [](const auto& p) {
              // LFOs 4, 5 and 6 share one id pattern here, across both groups. Percent becomes a
              // factor from -1 to 1, and LFO 1, which the row leaves alone, keeps 2.0.
              EXPECT_EQ(p.lfoLevels[3], 1.0f);
              EXPECT_EQ(p.lfoLevels[4], -1.0f);
              EXPECT_FLOAT_EQ(p.lfoLevels[5], 0.25f);
              EXPECT_EQ(p.lfoLevels[0], 2.0f);
          } },
        { "rate position, law, grid and enable",
          { { "lfo3RateBaseV6", 0.25f }, { "lfo3RateLawV199", 1 }, { "lfo3SyncGridV200", 2 }, { "lfo7EnabledV6", 1 } },
          [](const auto& p) {
              EXPECT_FLOAT_EQ(p.lfoRateBase[2], 0.25f);
              EXPECT_EQ(p.lfoRateLaw[2], 1);
              EXPECT_EQ(p.lfoSyncGrid[2], 2);
              EXPECT_EQ(p.lfoFlags[2], 1);
              EXPECT_EQ(p.lfoFlags[0], 0);
          } },
    });
}

// The arrays do not share one starting point: some count from envelope 1, some from envelope 2 and
// the audio follower from envelope 5. Check the offset for each field before adding a row.
TEST_F(ModulatorSnapshotTest, Envelopes)
{
    run({
        { "time scale of envelope 3",
          { { "env3TimeScale", 3 }, { "env3AttackMs", 100 }, { "env3DecayMs", 200 }, { "env3ReleaseMs", 300 },
            { "env3HoldMs", 50 }, { "env3DelayMs", 10 } },
          [](const auto& p) {
              const auto& a = p.envelopes[1].adsr;
              // The time scale multiplies every stage, hold and delay included: 100 ms / 1000 x 3
              // = 0.3 s. The comparison is exact, so the division has to come before the scale.
              EXPECT_EQ(a.attackSeconds, 100.0f / 1000.0f * 3.0f);
              EXPECT_EQ(a.decaySeconds, 200.0f / 1000.0f * 3.0f);
              EXPECT_EQ(a.releaseSeconds, 300.0f / 1000.0f * 3.0f);
              EXPECT_EQ(a.holdSeconds, 50.0f / 1000.0f * 3.0f);
              EXPECT_EQ(a.delaySeconds, 10.0f / 1000.0f * 3.0f);
              // Only a value other than zero is required, so the flag's exact value is left open.
              EXPECT_NE(p.envelopeTimeScale[0], 0.0f) << "the shared time-scaled flag";
          } },
        { "time scale of a later envelope", { { "env6TimeScale", 2 }, { "env6AttackMs", 100 }, { "env6HoldMs", 40 } },
          [](const auto& p) {
              // Later envelopes combine the scale with 0.001 first and then multiply by the time:
              // (2 x 0.001) x 100 = 0.2 s. Rounding depends on this order, which differs from that
              // of envelope 3 above.
              EXPECT_EQ(p.envelopes[4].adsr.attackSeconds, (2.0f * 0.001f) * 100.0f);
              EXPECT_EQ(p.envelopes[4].adsr.holdSeconds, (2.0f * 0.001f) * 40.0f);
              EXPECT_EQ(p.envelopeTimeScale[0], 0.0f) << "only envelopes 1 to 4 raise the flag";
          } },
        { "levels and curves",
          { { "env2Sustain", 50 }, { "env2AttackCurve", -100 }, { "env2Velocity", 30 }, { "env2Amount", 60 },
            { "env2LoopSpeed", -20 }, { "env5Sustain", 50 }, { "env5Velocity", -30 }, { "env5Amount", -60 },
            { "env5ReleaseCurve", 70 } },
          [](const auto& p) {
              const auto& e2 = p.envelopes[0];
              // Envelope 2 divides by 100 and envelope 5 below multiplies by 0.01. As with the
              // LFOs, the exact comparisons keep the two forms apart.
              EXPECT_EQ(e2.adsr.sustainLevel, 50.0f / 100.0f);
              EXPECT_EQ(e2.adsr.attackCurve, -1.0f);
              EXPECT_EQ(e2.velocity, 30.0f / 100.0f);
              EXPECT_EQ(e2.amount, 60.0f / 100.0f);
              EXPECT_EQ(e2.adsr.loopSpeed, -20.0f / 100.0f);
              const auto& e5 = p.envelopes[3];
              EXPECT_EQ(e5.adsr.sustainLevel, 50.0f * 0.01f);
              EXPECT_EQ(e5.velocity, -30.0f * 0.01f);
              EXPECT_EQ(e5.amount, -60.0f * 0.01f);
              EXPECT_EQ(e5.adsr.releaseCurve, 70.0f * 0.01f);
          } },
        { "switches", { { "env2Retrigger", 1 }, { "env4Loop", 1 }, { "env7ADMode", 1 } },
          [](const auto& p) {
              // The stored mode runs opposite to the switch: with the parameter at 1 the mode is
              // 0, and with it left at its default the mode is 1.
              EXPECT_EQ(p.envelopes[0].mode, 0) << "\"From Current\"";
              EXPECT_TRUE(p.envelopes[2].adsr.loop);
              EXPECT_TRUE(p.envelopes[5].adsr.adMode);
          } },
        { "audio follower",
          { { "env6AudioFollowModeV219", 1 }, { "env6AudioFollowInputV219", 8 }, { "env6AudioFollowGainV219", 6 },
            { "env6AudioFollowAttackV219", 12 }, { "env6AudioFollowReleaseV219", 700 },
            { "env6AudioFollowThresholdV219", -20 } },
          [](const auto& p) {
              // This array begins at envelope 5, so envelope 6 is index 1 and the untouched
              // envelope 5 is index 0.
              const auto& f = p.audioFollow[1];
              EXPECT_EQ(f.enabled, 1);
              EXPECT_EQ(f.input, 8);
              EXPECT_FLOAT_EQ(f.gain, 6.0f);
              // Follower times stay in milliseconds, unlike the ADSR times, which are stored in
              // seconds.
              EXPECT_FLOAT_EQ(f.attackMs, 12.0f);
              EXPECT_FLOAT_EQ(f.releaseMs, 700.0f);
              EXPECT_FLOAT_EQ(f.thresholdDb, -20.0f);
              EXPECT_EQ(p.audioFollow[0].enabled, 0);
          } },
        { "contours of envelopes 1 to 4",
          { { "env1AttackContourV21", 0.3f }, { "env1VectorSyncV147", 1 }, { "env4SustainContourV145", -0.2f },
            { "env3ReleaseContourV21", -1 } },
          [](const auto& p) {
              // The contour arrays include envelope 1, so envelope n sits at index n - 1, one
              // place later than in the envelopes array.
              EXPECT_FLOAT_EQ(p.attackContour[0], 0.3f);
              EXPECT_TRUE(p.envelopeVectorSync[0]);
              EXPECT_FLOAT_EQ(p.sustainContour[3], -0.2f);
              EXPECT_EQ(p.releaseContour[2], -1.0f);
          } },
        { "envelope 2 to 4 extras",
          { { "env2LevelV47", -50 }, { "env4LevelV47", 100 }, { "env2VectorTimeV98", 1 }, { "env3TriggerSourceV24", 6 },
            { "env4GrainTriggerV227", 4 }, { "env2CycleGateV68", 40 } },
          [](const auto& p) {
              // Envelope levels land in lfoGains, indexed from envelope 1. They follow the signed
              // level rule: -50 gives -0.5, 100 gives 1.0, and envelope 3, not set here, reads
              // 2.0.
              EXPECT_FLOAT_EQ(p.lfoGains[1], -0.5f);
              EXPECT_EQ(p.lfoGains[2], 2.0f);
              EXPECT_EQ(p.lfoGains[3], 1.0f);
              EXPECT_EQ(p.envelopeVectorTime[1], 1.0f);
              // The index base changes between these lines. Vector time counts from envelope 1, so
              // envelope 2 is index 1, while trigger source, oscillator trigger and cycle gate
              // count from envelope 2, so envelope 3 is also index 1.
              EXPECT_EQ(p.envelopeTriggerSource[1], 6);
              EXPECT_EQ(p.envelopeOscillatorTrigger[2], 4);
              EXPECT_EQ(p.envelopeCycleGate[0], 40.0f * 0.01f);
          } },
        { "envelope-wide switches",
          { { "envelopeCurveLaw", 1 }, { "envelopeDurationPositionV150", 0.8f }, { "envelopeNoteStartModulationV156", 1 } },
          [](const auto& p) {
              EXPECT_EQ(p.envelopeCurveLaw, 1);
              EXPECT_FLOAT_EQ(p.envelopeDurationPosition, 0.8f);
              EXPECT_TRUE(p.envelopeNoteStartModulation);
          } },
    });
}

TEST_F(ModulatorSnapshotTest, Msegs)
{
    run({
        { "point count and loop", { { "mseg1PointCount", 6 }, { "mseg1LoopStart", 10 }, { "mseg1LoopEnd", 20 } },
          [](const auto& p) {
              // The parameter is a choice index that starts at two points, so 6 means 8 points.
              EXPECT_EQ(p.msegs[0].pointCount, 8);
              // The loop must keep at least one segment. With 8 points the start stops at 6, the
              // last point but one, and the end stops at 7, the last point.
              EXPECT_EQ(p.msegs[0].loopStart, 6);
              EXPECT_EQ(p.msegs[0].loopEnd, 7);
          } },
        { "loop end at the loop start", { { "mseg2LoopStart", 3 }, { "mseg2LoopEnd", 3 }, { "mseg2SustainPoint", 31 } },
          [](const auto& p) {
              // An end that does not lie after the start is moved to the point after it, here from
              // 3 to 4.
              EXPECT_EQ(p.msegs[1].loopEnd, 4);
              EXPECT_EQ(p.msegs[1].sustainPoint, 6);
          } },
        { "extended sync rate", { { "mseg1SyncExtension", 4 }, { "mseg1SyncRate", 5 } },
          [](const auto& p) { EXPECT_EQ(p.msegs[0].syncDivision, 12); } },
        { "legacy sync rate", { { "mseg1SyncRate", 5 }, { "mseg1RateMode", 1 } },
          [](const auto& p) {
              // With the extension at its default, the older rate parameter is used as it stands.
              EXPECT_EQ(p.msegs[0].syncDivision, 5);
              EXPECT_EQ(p.msegs[0].tempoSync, 1);
          } },
        { "envelope mode needs per-voice scope", { { "mseg3EnvelopeMode", 1 }, { "mseg3Scope", 0 } },
          [](const auto& p) {
              // Envelope mode is requested, but with scope 0 it is dropped and the mode stays 0.
              // The next row leaves the scope at its default of 1 and gets mode 2.
              EXPECT_EQ(p.msegs[2].mode, 0);
              EXPECT_EQ(p.msegs[2].scope, 0);
          } },
        { "envelope mode", { { "mseg3EnvelopeMode", 1 }, { "mseg4Mode", 1 } },
          [](const auto& p) {
              EXPECT_EQ(p.msegs[2].mode, 2);
              EXPECT_EQ(p.msegs[3].mode, 1);
          } },
        { "durations", { { "mseg1UseDurationMs2", 1 }, { "mseg1DurationMs2", 60000 }, { "mseg2DurationMs", 50 } },
          [](const auto& p) {
              // The switch selects the second duration parameter, and 60000 ms becomes 60 s. MSEG
              // 2 leaves its switch off and reads the older parameter.
              EXPECT_EQ(p.msegs[0].cycleSeconds, 60.0f);
              EXPECT_EQ(p.msegs[1].cycleSeconds, 50.0f / 1000.0f);
          } },
        { "retrigger", { { "mseg1TransportRetrigger", 1 }, { "mseg2Retrigger", 0 } },
          [](const auto& p) {
              // Transport retrigger gives mode 2 and turns note retrigger off, though the row
              // leaves the note switch at its default.
              EXPECT_EQ(p.msegs[0].retriggerMode, 2);
              EXPECT_FALSE(p.msegs[0].noteRetrigger);
              EXPECT_EQ(p.msegs[1].retriggerMode, 0);
          } },
        { "switches and function fields",
          { { "mseg4Polarity", 1 }, { "mseg4CurveLawV27", 1 }, { "mseg4InstantTimesV27", 1 }, { "mseg4UsePointTimes", 1 },
            { "mseg4FunctionRateV216", 0.4f }, { "mseg4FunctionSyncV225", 0.6f }, { "mseg4FunctionSyncGridV225", 3 } },
          [](const auto& p) {
              const auto& m = p.msegs[3];
              EXPECT_TRUE(m.unipolar);
              EXPECT_TRUE(m.exponentialCurves);
              EXPECT_TRUE(m.allowEqualTimes);
              EXPECT_TRUE(m.customTimes);
              EXPECT_FLOAT_EQ(m.rateContour, 0.4f);
              EXPECT_FLOAT_EQ(m.syncContour, 0.6f);
              EXPECT_EQ(m.syncGrid, 3);
          } },
        { "every point is written, whatever the count",
          { { "mseg2Point32", 50 }, { "mseg2Time1", 25 }, { "mseg2Curve31", -100 }, { "mseg2SegmentType31", 2 } },
          [](const auto& p) {
              const auto& m = p.msegs[1];
              // The count is still 8 here, yet point 32 is written. This differs from LFO shapes
              // and transfer curves, where points past the count are left at their defaults.
              EXPECT_EQ(m.levels[31], 50.0f / 100.0f);
              EXPECT_FLOAT_EQ(m.times[0], 0.25f);
              // The row does not set this time, so it shows the default position of the last
              // point: the end of the cycle.
              EXPECT_EQ(m.times[31], 1.0f);
              EXPECT_EQ(m.curves[30], -1.0f);
              EXPECT_EQ(m.segmentTypes[30], 2);
          } },
    });
}

// A route has several generations of target and source parameters, and the rows fix which one
// decides. An FX destination excludes a synth destination, so the two are never both set in these
// results.
TEST_F(ModulatorSnapshotTest, MatrixRoutes)
{
    run({
        { "widest synth destination wins", { { "mod3SynthTargetV2", 1500 }, { "mod3Destination", 10 } },
          [](const auto& p) { EXPECT_EQ(code(slot(p, 3).destination), 1500); } },
        { "an invalid wide code falls to the next layer", { { "mod3SynthTargetV2", 3000 }, { "mod3Destination", 10 } },
          [](const auto& p) { EXPECT_EQ(code(slot(p, 3).destination), 10); } },
        { "spread destinations", { { "mod4SynthTargetCode", 2 }, { "mod5SynthTargetWide", 80 } },
          [](const auto& p) {
              // The short code continues after the 44 base destinations: 44 + 2 = 46. The wide
              // parameter below holds the destination number itself, so 80 stays 80.
              EXPECT_EQ(code(slot(p, 4).destination), 46);
              EXPECT_EQ(code(slot(p, 5).destination), 80);
          } },
        { "an FX destination clears the synth one", { { "mod5FxTargetWide", 10 }, { "mod5Destination", 3 } },
          [](const auto& p) {
              // Wide FX values are stored one higher than the destination, which leaves 0 free to
              // mean not set: 10 gives 9.
              EXPECT_EQ(code(slot(p, 5).fxDestination), 9);
              EXPECT_EQ(code(slot(p, 5).destination), 0);
          } },
        { "FX code and base", { { "mod6FxTargetCode", 5 }, { "mod6FxTarget", 7 }, { "mod7FxTarget", 7 } },
          [](const auto& p) {
              // The FX code also carries the offset of one, so 5 gives 4 and beats the base value
              // 7. Route 7 has only the base parameter, which has no offset and stays 7.
              EXPECT_EQ(code(slot(p, 6).fxDestination), 4);
              EXPECT_EQ(code(slot(p, 7).fxDestination), 7);
          } },
        { "layered sources", { { "mod6Source", 5 }, { "mod6SourceV47", 2 }, { "mod7Source", 5 }, { "mod7SourceV47", 2 },
                               { "mod7SourceLorenzZV167", 1 }, { "mod8ViaV6", 4 }, { "mod8ViaNoteEventV151", 3 },
                               { "mod9Via", 33 } },
          [](const auto& p) {
              // Each later source parameter continues the numbering where the previous one ends.
              // The base reaches 33 and the V6 layer 37, so a V47 value of 2 gives 37 + 2 = 39.
              EXPECT_EQ(code(slot(p, 6).source), 39) << "ENV 6";
              EXPECT_EQ(code(slot(p, 7).source), 47) << "LFO 1 Lorenz Z";
              EXPECT_EQ(code(slot(p, 8).via), 46) << "Note Alternate 2";
              EXPECT_EQ(code(slot(p, 9).via), 33);
          } },
        { "rate position destination becomes an LFO-rate target", { { "mod10SynthTargetV2", 1805 } },
          [](const auto& p) {
              EXPECT_EQ(code(slot(p, 10).destination), 0);
              // Target 1805 is not kept as a destination. It is turned into rate target 3 and the
              // destination is cleared.
              EXPECT_EQ(slot(p, 10).lfoRateTarget, 3);
          } },
        { "rate position under an FX destination",
          { { "mod11SynthTargetV2", 1805 }, { "mod11FxTarget", 2 }, { "mod11RateTargetV6", 5 } },
          [](const auto& p) {
              EXPECT_EQ(code(slot(p, 11).destination), 0);
              EXPECT_EQ(code(slot(p, 11).fxDestination), 2);
              // The FX destination rules out the synth target first, so 1805 is not turned into 3
              // and the route's own rate target parameter, 5, stands.
              EXPECT_EQ(slot(p, 11).lfoRateTarget, 5);
          } },
        { "macro source without a stored range", { { "mod12Source", 9 } },
          [](const auto& p) {
              EXPECT_EQ(code(slot(p, 12).source), 9) << "Macro 2";
              EXPECT_FALSE(slot(p, 12).rangeEnabled);
              EXPECT_EQ(slot(p, 12).rangeMinimum, 0.0f);
              EXPECT_EQ(slot(p, 12).rangeMaximum, 0.0f);
          } },
        { "direct fields",
          { { "mod13Enabled", 0 }, { "mod13Amount", -50 }, { "mod13Polarity", 3 }, { "mod13Curve", 100 }, { "mod13CurveMode", 1 },
            { "mod13SmoothingMs", 200 }, { "mod13SourceCurveV2", -20 }, { "mod13ViaCurveV2", 4.5f },
            { "mod13SquaredFxOutputV2", 1 }, { "mod13SourceTransferV89", 16 }, { "mod13ViaTransferV89", 2 },
            { "mod13ViaInvertedV90", 1 } },
          [](const auto& p) {
              const auto& s = slot(p, 13);
              EXPECT_FALSE(s.enabled);
              EXPECT_EQ(s.amount, -50.0f / 100.0f);
              EXPECT_EQ(s.polarityMode, tembra::ModPolarityMode::inverted);
              EXPECT_EQ(s.curveAmount, 1.0f);
              EXPECT_EQ(s.curveMode, tembra::ModCurveMode::sCurve);
              EXPECT_FLOAT_EQ(s.smoothingSeconds, 0.2f);
              // The source and via shapes are stored unscaled, so -20 stays -20, while the amount
              // and curve amount above are divided by 100.
              EXPECT_EQ(s.sourceShape, -20.0f);
              EXPECT_FLOAT_EQ(s.viaShape, 4.5f);
              EXPECT_TRUE(s.squaredFxOutput);
              EXPECT_EQ(s.sourceCurve, 16);
              EXPECT_EQ(s.viaCurve, 2);
              EXPECT_TRUE(s.viaInverted);
          } },
        { "last route and macro values", { { "mod64Source", 32 }, { "macro3", 40 }, { "modMidiCcNumber", 74 } },
          [](const auto& p) {
              EXPECT_EQ(code(slot(p, 64).source), 32);
              EXPECT_EQ(p.macros[2], 40.0f / 100.0f);
              EXPECT_EQ(p.modMidiCcNumber, 74);
          } },
        { "transfer curve",
          { { "modTransfer2CountV89", 3 }, { "modTransfer2X1V89", 10 }, { "modTransfer2X2V89", 5 }, { "modTransfer2X3V89", 60 },
            { "modTransfer2Y3V89", 100 }, { "modTransfer2Curve1V89", -1000 }, { "modTransfer2X4V89", 70 },
            { "modTransfer3X1V89", 70 } },
          [](const auto& p) {
              const auto& c = p.customCurves[1];
              EXPECT_EQ(c.pointCount, 3);
              EXPECT_FLOAT_EQ(c.pointX[0], 0.1f);
              // X2 at 5 would lie before X1 at 10, so it is raised to 0.1, the same rule as for
              // LFO shapes.
              EXPECT_FLOAT_EQ(c.pointX[1], 0.1f);
              EXPECT_FLOAT_EQ(c.pointX[2], 0.6f);
              EXPECT_EQ(c.pointY[2], 1.0f);
              EXPECT_EQ(c.pointShape[0], -1000.0f);
              // X4 is set to 70, but the count is 3, so the point is not written.
              EXPECT_EQ(c.pointX[3], 0.0f);
              EXPECT_EQ(p.customCurves[2].pointCount, 0);
              EXPECT_EQ(p.customCurves[2].pointX[0], 0.0f) << "count 0 writes no points";
          } },
    });
}

TEST_F(ModulatorSnapshotTest, RouteTargetGettersAndIds)
{
    // A cache and snapshot of the test's own, reading the same parameter state. The getters can
    // then be called directly, without running a block after each set.
    RawParameterCache cache(processor.getParameterState());
    sn::ModulatorSnapshot modulators;
    modulators.bind(cache);
    EXPECT_TRUE(cache.missingIds().isEmpty()) << cache.missingIds().joinIntoString(", ");

    set("mod3SynthTargetV2", 1805);
    set("mod3FxTargetWide", 12);
    set("mod64FxTargetWide", 11);
    set("mod1SynthTargetCode", 3);
    // The getters count routes from 0, so index 2 is the route whose ids start with mod3. They
    // return the selected target before the route-level rules that fill applies.
    EXPECT_EQ(modulators.synthModTarget(cache, 2), 1805) << "no rate-position rewrite, no FX-over-synth rule";
    EXPECT_EQ(modulators.fxModTarget(cache, 2), 11);
    // Short code 3 on the first route: 44 + 3 = 47.
    EXPECT_EQ(modulators.synthModTarget(cache, 0), 47);
    // The two getters treat a bad index differently. The synth getter returns 0 outside 0 to 63,
    // while the FX getter limits a high index to the last route, where wide value 11 gives 10.
    EXPECT_EQ(modulators.synthModTarget(cache, 64), 0);
    EXPECT_EQ(modulators.synthModTarget(cache, -1), 0);
    EXPECT_EQ(modulators.fxModTarget(cache, 70), 10) << "reads route 64";
    EXPECT_EQ(modulators.fxModTarget(cache, -4), 0);

    // The same inputs give the same record, byte for byte.
    auto a = std::make_unique<tembra::SynthParameters>();
    auto b = std::make_unique<tembra::SynthParameters>();
    modulators.fill({ cache, 120.0, false }, *a);
    modulators.fill({ cache, 120.0, false }, *b);
    // A byte comparison also covers padding and tells 0.0 from -0.0, so it is stricter than
    // comparing fields. Only the voice part of the record is compared.
    EXPECT_EQ(std::memcmp(&a->voicePart(), &b->voicePart(), sizeof(tembra::SynthVoiceParameters)), 0);
}

TEST_F(ModulatorSnapshotTest, FillAllocatesNothing)
{
    set("mod2SynthTargetV2", 1500);
    set("lfo1CustomCountV2", 32);
    // Applies the settings above before counting starts, so work done only the first time is not
    // charged to the measured block.
    block();
    set("mod2SynthTargetV2", 1501); // the next block refills the record
    // Created after the parameter change, so allocations made by setting a parameter are not
    // counted, only those of the block below.
    tembra::test::AllocationGuard guard;
    block();
    EXPECT_EQ(guard.allocations(), 0u);
    // Shows that the measured block really refilled the record. Without this, a block that skipped
    // the work would also report zero allocations.
    EXPECT_EQ(code(slot(processor.getSnapshot(), 2).destination), 1501);
}

TEST(ModulatorSnapshotRules, SyncDivisions)
{
    // Divisions come in threes: plain, dotted (x 1.5) and triplet (x 2/3), with the plain length
    // doubling from one group to the next. Index 12 starts the fifth group, so 1/16 doubled four
    // times gives 1. Values past 32 use the last entry, while negative values and NaN use the
    // first.
    const std::pair<float, float> cases[] = { { 0, 1.0f / 16.0f }, { 1, 1.5f / 16.0f }, { 12, 1.0f },
                                              { 13, 1.5f }, { 14, 2.0f / 3.0f }, { 30, 64.0f },
                                              { 32, 64.0f * (2.0f / 3.0f) }, { 99, 64.0f * (2.0f / 3.0f) },
                                              { -4, 1.0f / 16.0f }, { notANumber, 1.0f / 16.0f } };
    for (const auto& [division, beats] : cases)
        EXPECT_FLOAT_EQ(rules::syncDivisionBeats(division), beats) << division;
}

TEST(ModulatorSnapshotRules, LevelsAndSeeds)
{
    EXPECT_EQ(rules::signedLevel(101.0f), 2.0f);
    EXPECT_EQ(rules::signedLevel(100.0f), 1.0f);
    EXPECT_EQ(rules::signedLevel(-100.0f), -1.0f);
    // Anything above 100 counts as not set, not just 101 itself, and so does NaN. The marker 2.0
    // cannot be mistaken for a real level, as those stay within -1 to 1.
    EXPECT_EQ(rules::signedLevel(100.5f), 2.0f);
    EXPECT_EQ(rules::signedLevel(notANumber), 2.0f);
    EXPECT_EQ(rules::seed(notANumber), 0u);
    EXPECT_EQ(rules::seed(-5.0f), 0u);
    // Large seeds are limited to 2^24 - 1, while NaN and negative values give 0.
    EXPECT_EQ(rules::seed(3.0e7f), 16777215u);
    EXPECT_EQ(rules::seed(4711.0f), 4711u);
}

TEST(ModulatorSnapshotRules, RouteCodes)
{
    struct Synth { float v2, wide, code, base; int expected; };
    // The first usable layer wins, in the order v2, code, wide, base: with wide 81 and code 2 the
    // result is 46. For v2, 2026.4 rounds to the highest valid code, but 2026.6 is out of range
    // and passes to wide. A code of 3.4 is refused, although 3 is accepted. The base is limited to
    // 0 to 44.
    const Synth synth[] = {
        { 1500, 0, 0, 10, 1500 }, { 3000, 0, 0, 10, 10 },   { 2026.4f, 0, 0, 0, 2026 }, { 2026.6f, 7, 0, 0, 7 },
        { 0.6f, 0, 0, 3, 3 },     { 0, 80.5f, 0, 0, 81 },   { 0, 81, 2, 0, 46 },         { 0, 0, 1, 0, 45 },
        { 0, 0, 3.4f, 5, 5 },     { 0, 0, 0, notANumber, 0 },      { 0, 0, 0, 99, 44 },         { notANumber, notANumber, notANumber, 5, 5 },
        { 0, 0, 0, -3, 0 },
    };
    for (const auto& c : synth)
        EXPECT_EQ(rules::synthDestination(c.v2, c.wide, c.code, c.base), c.expected) << c.v2 << " " << c.wide << " " << c.code;

    struct Fx { float wide, code, base; int expected; };
    // Unlike the synth rule, an out-of-range value does not pass to the next layer: wide 600 gives
    // 0 although the base is 7. The largest wide value, 497, gives 496. A value of 0.4 or NaN
    // counts as not set, so the base is used.
    const Fx fx[] = {
        { 10, 0, 0, 9 }, { 600, 0, 7, 0 }, { 0, 5, 7, 4 }, { 0, 498, 7, 0 }, { 0, 0, 7, 7 },
        { 0, 0, 497, 0 }, { 0, 0, -1, 0 }, { 497, 0, 0, 496 }, { notANumber, notANumber, 3, 3 }, { 0.4f, 0, 6, 6 },
    };
    for (const auto& c : fx)
        EXPECT_EQ(rules::fxDestination(c.wide, c.code, c.base), c.expected) << c.wide << " " << c.code << " " << c.base;

    struct Source { float base, v6, v47, note, lorenz; int expected; };
    // A layer's value is limited to its own range: base 40 gives 33, V6 9 gives 37 and Lorenz 7
    // gives 48. Fractions below 1 do not select a layer, so 0.9 leaves the base source 5 in place.
    const Source sources[] = {
        { 5, 0, 0, 0, 0, 5 },  { 40, 0, 0, 0, 0, 33 }, { -2, 0, 0, 0, 0, 0 }, { 5, 9, 0, 0, 0, 37 },
        { 5, 0, 2, 0, 0, 39 }, { 5, 0, 2, 0, 1, 47 },  { 5, 1, 0, 3, 0, 46 }, { 5, 0, 0, 0, 7, 48 },
        { 5, 4, 6, 0, 0, 43 }, { 5, 0.9f, 0, 0, 0, 5 },
    };
    for (const auto& c : sources)
        EXPECT_EQ(rules::sourceCode(c.base, c.v6, c.v47, c.note, c.lorenz), c.expected);
}

TEST(ModulatorSnapshotRules, MsegStructure)
{
    // The count is the choice index plus 2, held between 2 and 32: index -1 gives 2 and 45 gives
    // 32.
    EXPECT_EQ(rules::msegPointCount(6), 8);
    EXPECT_EQ(rules::msegPointCount(-1), 2);
    EXPECT_EQ(rules::msegPointCount(45), 32);
    EXPECT_EQ(rules::msegLoopStart(10, 8), 6);
    EXPECT_EQ(rules::msegLoopStart(-3, 8), 0);
    // The arguments are the requested end, the loop start and the point count. The end is held
    // between start + 1 and the last point, so 3 and 1 both become 4, and 12 becomes 7.
    EXPECT_EQ(rules::msegLoopEnd(3, 3, 8), 4);
    EXPECT_EQ(rules::msegLoopEnd(1, 3, 8), 4);
    EXPECT_EQ(rules::msegLoopEnd(12, 3, 8), 7);
    EXPECT_EQ(rules::msegSustainPoint(31, 8), 6);
    // An extension above 0 replaces the rate and continues after its highest value: 8 + 4 = 12,
    // and 9 is limited to 4. With extension 0 the rate itself counts, limited to 8.
    EXPECT_EQ(rules::msegSyncRate(5, 4), 12);
    EXPECT_EQ(rules::msegSyncRate(5, 1), 9);
    EXPECT_EQ(rules::msegSyncRate(5, 9), 12);
    EXPECT_EQ(rules::msegSyncRate(5, 0), 5);
    EXPECT_EQ(rules::msegSyncRate(20, 0), 8);
}
