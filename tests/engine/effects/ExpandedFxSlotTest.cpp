// The FX slot frame: pass-through before prepare, input sanitising, control
// validation, glide and modulation, tempo sync, reset decisions, latency, the
// core mapping, history reads, real-time safety and re-preparation.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tembra
{
namespace
{

// Quiet NaN compares unequal to everything, itself included, so checks on a value that may be NaN
// use std::isnan or std::isfinite instead of EXPECT_EQ.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// With feedback and spread at zero, an impulse comes back as one echo whose index is the delay in
// samples: timeMs * rate / 1000. Tests that compare an echo exactly choose times that give whole
// samples, such as 10 ms at 48 kHz, which is 480.
ExpandedFxParameters cleanEcho(float timeMs)
{
    ExpandedFxParameters r = expandedFxDefaults(15);
    r.mode = 8;          // Clean Echo
    r.controls[0] = timeMs;
    r.controls[1] = 0.0f; // no feedback
    r.controls[2] = 20000.0f;
    r.controls[4] = 0.0f; // no spread
    return r;
}

// Prepares first and stores the record second. The first record applies without a glide: a clean
// echo of 100 ms reads 100 after one sample, although the default TIME is 375. The caller owns the
// slot.
std::unique_ptr<ExpandedFx> preparedSlot(FxType type, const ExpandedFxParameters& record, double rate = 48000.0)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, record);
    return fx;
}

// Runs n samples with `first` as the first input and silence after it; returns the left output.
std::vector<float> render(ExpandedFx& fx, int n, float first)
{
    // Rendering continues from the slot's present state and does not reset it, so anything still
    // in the history can be heard in the result.
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        float l = i == 0 ? first : 0.0f;
        float r = l;
        fx.processSample(l, r);
        out[static_cast<std::size_t>(i)] = l;
    }
    return out;
}

// A record may be stored before prepare. The input 100 lies beyond the limit of 32 that a prepared
// slot applies, so getting it back unchanged shows that the sanitising is bypassed too.
TEST(ExpandedFxSlot, UnpreparedSlotPassesAudioUntouched)
{
    ExpandedFx fx;
    fx.setParameters(15, cleanEcho(10.0f));
    EXPECT_FALSE(fx.isPrepared());
    const float inputs[] = {0.25f, -0.75f, 100.0f, nan};
    for (float in : inputs)
    {
        float l = in, r = -in;
        fx.processSample(l, r);
        if (std::isnan(in))
        {
            EXPECT_TRUE(std::isnan(l));
        }
        else
        {
            EXPECT_EQ(l, in);
            EXPECT_EQ(r, -in);
        }
    }
    EXPECT_EQ(fx.latencySamples(), 0);
}

// Finite input is clamped to -32..32, while NaN and both infinities become 0 instead of the
// nearest bound. An ordinary value such as 0.5 must come through exactly.
TEST(ExpandedFxSlot, InputReachesTheAlgorithmSanitised)
{
    // The echo replays what the frame wrote into the history.
    struct Case
    {
        float input;
        float heard;
    };
    const Case cases[] = {{100.0f, 32.0f}, {-1.0e9f, -32.0f}, {nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        // A fresh slot for each case keeps one input's echo out of the next. At 48 kHz, 1 ms puts
        // the echo at index 48, well inside the 64 rendered samples.
        auto fx = preparedSlot(15, cleanEcho(1.0f)); // 48 samples
        const auto out = render(*fx, 64, c.input);
        EXPECT_EQ(out[48], c.heard) << c.input;
        for (float v : out)
            EXPECT_TRUE(std::isfinite(v));
    }
}

// Two kinds of correction are told apart here. Finite values outside their range go to the nearest
// bound, as with FEEDBACK 500 to 94 or division -3 to 0. Non-finite ones take a fixed fallback: a
// NaN tempo becomes 120 and an infinite contourEqQ becomes 0.70710677.
TEST(ExpandedFxSlot, RecordIsValidatedWhenStored)
{
    ExpandedFx fx;
    fx.prepare(48000.0);

    ExpandedFxParameters r = expandedFxDefaults(15);
    r.tempoBpm = std::numeric_limits<double>::quiet_NaN();
    r.division = -3;
    r.tank[5] = 5.0f;
    r.mixerLevel = nan;
    r.controls[0] = nan;      // TIME -> default
    r.controls[1] = 500.0f;   // FEEDBACK -> 94
    r.controls[12] = inf;     // beyond the control count: never kept non-finite
    r.details[2] = -1.0f;     // REPEAT TONE -> 500
    r.details[20] = nan;
    r.contourEqQ = inf;
    r.mathFold = 9;
    r.driveCircuit = -2;
    fx.setParameters(15, r);
    const ExpandedFxParameters& s = fx.storedParameters();
    EXPECT_EQ(s.tempoBpm, 120.0);
    EXPECT_EQ(s.division, 0);
    EXPECT_EQ(s.tank[5], 1.9f);
    EXPECT_EQ(s.mixerLevel, 0.66995054f);
    EXPECT_EQ(s.controls[0], 375.0f);
    EXPECT_EQ(s.controls[1], 94.0f);
    EXPECT_EQ(s.controls[12], 0.0f);
    EXPECT_EQ(s.details[2], 500.0f);
    EXPECT_EQ(s.details[20], 0.0f);
    EXPECT_EQ(s.contourEqQ, 0.70710677f);
    EXPECT_EQ(s.mathFold, 2);
    EXPECT_EQ(s.driveCircuit, 0);

    // The tempo again, this time finite but too high: it stops at the upper bound of 400 instead
    // of falling back to 120.
    r = expandedFxDefaults(15);
    r.tempoBpm = 1000.0;
    fx.setParameters(15, r);
    EXPECT_EQ(fx.storedParameters().tempoBpm, 400.0);
}

// Type numbers below 14 run type 14, while 32, 33 and 57 run type 31. Modes are clamped to the
// range of the type that runs, so 99 becomes 11 for type 14 and 7 becomes 2 for type 56. A
// non-zero echoVariant replaces the echo mode: 1 stores mode 8 and 2 stores mode 9.
TEST(ExpandedFxSlot, TypeAndModeSelection)
{
    struct Case
    {
        FxType type;
        int mode;
        int echoVariant;
        FxType runs;
        int storedMode;
    };
    const Case cases[] = {
        {15, 0, 2, 15, 9},  // Diffuse Taps variant wins over the mode
        {15, 3, 1, 15, 8},  // Clean Echo variant
        {15, 12, 0, 15, 9}, // clamped to the ten echo modes
        {15, -4, 0, 15, 0},
        {33, 1, 0, 31, 1},  // the tone filter number runs the tap field
        {32, 0, 0, 31, 0},
        {-5, 3, 0, 14, 3},
        {13, 99, 0, 14, 11},
        {34, 6, 0, 34, 6},
        {56, 7, 0, 56, 2},
        {57, 0, 0, 31, 0},
    };
    for (const Case& c : cases)
    {
        ExpandedFx fx;
        fx.prepare(48000.0);
        // The defaults are taken for the type that will run, not the requested number, so that the
        // record's values fit the algorithm even when c.type is -5 or 57.
        ExpandedFxParameters r = expandedFxDefaults(c.runs);
        r.mode = c.mode;
        r.echoVariant = c.echoVariant;
        fx.setParameters(c.type, r);
        EXPECT_EQ(fx.type(), c.runs) << c.type;
        EXPECT_EQ(fx.storedParameters().mode, c.storedMode) << c.type;
    }
}

TEST(ExpandedFxSlot, ControlsGlideAndFollowModulation)
{
    auto fx = preparedSlot(15, cleanEcho(100.0f));
    float l = 0.0f, r = 0.0f;
    fx->processSample(l, r);
    EXPECT_EQ(fx->control(0), 100.0f);

    // A new target glides over 30 ms (1440 samples at 48 kHz).
    ExpandedFxParameters rec = cleanEcho(1540.0f);
    // The distance of 1440 ms over 1440 samples makes a step of 1 ms per sample. The first sample
    // therefore reads 101, the 1439th is still short of the target, and the 1440th must land on
    // 1540 exactly.
    fx->setParameters(15, rec);
    fx->processSample(l, r);
    EXPECT_NEAR(fx->control(0), 101.0f, 1e-3f);
    for (int i = 0; i < 1438; ++i)
        fx->processSample(l, r);
    EXPECT_LT(fx->control(0), 1540.0f);
    fx->processSample(l, r);
    EXPECT_EQ(fx->control(0), 1540.0f);

    // " Hz" controls move four octaves per unit; other units by the range.
    rec.controls[2] = 1000.0f;
    fx->setParameters(15, rec);
    // The reset ends the glides at once, so the cases below start from settled values: TIME at
    // 1540 and control 2 at 1000 Hz.
    fx->reset();
    struct Case
    {
        float offset;
        int control;
        float expected;
    };
    // Worked from those bases: offset 1 on 1000 Hz is four octaves, 1000 * 16 = 16000, and -0.25
    // is one octave down, 500. Offset 0.5 on control 3 adds half its range to 50. Results past a
    // bound are clamped, and NaN or infinity counts as no modulation. An offset of 3.0e38 is
    // finite, but multiplied by a range of 94 it exceeds the largest float, and the result must
    // still land on the bound.
    const Case cases[] = {
        {1.0f, 2, 16000.0f}, {-0.25f, 2, 500.0f}, {2.0f, 2, 20000.0f}, {nan, 2, 1000.0f},
        {1.0f, 1, 94.0f},    {-1.0f, 0, 1.0f},   {0.5f, 3, 100.0f},   {inf, 3, 50.0f},
        {1.0e30f, 2, 20000.0f}, {-1.0e30f, 2, 250.0f}, {3.0e38f, 1, 94.0f}, {-3.0e38f, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Clearing all offsets first means one control is modulated at a time. Modulation does not
        // glide: one sample is enough for the full effect.
        fx->controlModulation = {};
        fx->controlModulation[static_cast<std::size_t>(c.control)] = c.offset;
        fx->processSample(l, r);
        EXPECT_FLOAT_EQ(fx->control(c.control), c.expected) << c.control << " offset " << c.offset;
    }
}

// The record is stored again at samples 0, 64, 128 and so on, several times while the echo is on
// its way to sample 480. A reset at any of them would clear the history and restart the sample
// count, which the two checks after the loop would show.
TEST(ExpandedFxSlot, IdenticalRecordsNeverReset)
{
    auto fx = preparedSlot(15, cleanEcho(10.0f)); // 480 samples
    std::vector<float> out;
    for (int i = 0; i < 600; ++i)
    {
        if (i % 64 == 0)
            fx->setParameters(15, cleanEcho(10.0f)); // once per "block"
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        fx->processSample(l, r);
        out.push_back(l);
    }
    EXPECT_EQ(out[480], 1.0f) << "the echo in flight survived";
    EXPECT_EQ(fx->processedSamples(), 600u);

    // A glide in progress is left alone by a repeated record.
    fx->setParameters(15, cleanEcho(1000.0f));
    // The glide covers 990 ms in 1440 samples, about 0.69 ms per sample. After the repeated record
    // the value must have moved on, so the glide did not stop, yet be far below 1000, so it did
    // not snap to the target.
    float l = 0.0f, r = 0.0f;
    fx->processSample(l, r);
    const float gliding = fx->control(0);
    fx->setParameters(15, cleanEcho(1000.0f));
    fx->processSample(l, r);
    EXPECT_GT(fx->control(0), gliding);
    EXPECT_LT(fx->control(0), 1000.0f);
}

TEST(ExpandedFxSlot, StructuralChangesReset)
{
    // A reset snaps the controls to their targets at once; without one they
    // keep their current value until samples glide them.
    struct Case
    {
        const char* what;
        FxType type;
        // Plain function pointers suffice because the lambdas capture nothing. Both edits act on
        // the same record in turn, so what before sets is still there when after runs.
        void (*before)(ExpandedFxParameters&);
        void (*after)(ExpandedFxParameters&);
        bool resets;
    };
    // Whether a field is structural depends on the rest of the record: the space mode matters
    // while the tank is off, and the spectrum's topology matters in mode 3. The comparison uses
    // validated values, so mathFold 2 and 7 are equal, both being stored as 2.
    const Case cases[] = {
        {"space mode, tank off", 14, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.mode = 2; }, true},
        {"space mode, tank on", 14, [](ExpandedFxParameters& r) { r.tankCircuit = true; },
         [](ExpandedFxParameters& r) { r.tankCircuit = true; r.mode = 2; }, false},
        {"tank switched on", 14, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.tankCircuit = true; }, true},
        {"echo mode", 15, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.mode = 4; }, true},
        {"echo variant", 15, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.echoVariant = 1; }, true},
        {"quality alone", 15, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.quality = true; }, false},
        {"sync alone", 15, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.sync = true; }, false},
        {"fuzz fold", 19, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.mathFold = 1; }, true},
        {"fuzz fold clamped equal", 19, [](ExpandedFxParameters& r) { r.mathFold = 2; },
         [](ExpandedFxParameters& r) { r.mathFold = 7; }, false},
        {"contour eq", 26, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.contourEq = true; }, true},
        {"stack unison", 23, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.stackUnison = true; }, true},
        {"bands topology, circuit on", 27, [](ExpandedFxParameters& r) { r.bandsCircuit = true; },
         [](ExpandedFxParameters& r) { r.bandsCircuit = true; r.bandsTopology = true; }, true},
        {"core variant", 34, [](ExpandedFxParameters&) {}, [](ExpandedFxParameters& r) { r.mode = 3; }, true},
        {"spectrum bands topology", 35, [](ExpandedFxParameters& r) { r.mode = 3; },
         [](ExpandedFxParameters& r) { r.mode = 3; r.bandsTopology = true; }, true},
        {"spectrum topology elsewhere", 35, [](ExpandedFxParameters&) {},
         [](ExpandedFxParameters& r) { r.bandsTopology = true; }, false},
    };
    for (const Case& c : cases)
    {
        ExpandedFxParameters r = expandedFxDefaults(c.type);
        c.before(r);
        auto fx = preparedSlot(c.type, r);
        const float before = fx->control(0);
        c.after(r);
        // Control 0 needs a target that differs from its starting value, or a reset would leave no
        // trace. Types from 34 up hold normalised controls, hence 0.9; the others take the top of
        // their range.
        r.controls[0] = c.type >= 34 ? 0.9f : expandedFxSpec(c.type).controls[0].maximum;
        fx->setParameters(c.type, r);
        // No sample has run since the record was stored, so no glide can have moved control 0. A
        // changed value means a reset.
        EXPECT_EQ(fx->control(0) != before, c.resets) << c.what;
    }

    // A type change resets even with an identical record.
    auto fx = preparedSlot(15, cleanEcho(10.0f));
    render(*fx, 100, 1.0f);
    // Going to type 16 and back leaves type 15 with the record it had before. The count of 100
    // rendered samples dropping to 0 is the evidence of the reset.
    fx->setParameters(16, cleanEcho(10.0f));
    fx->setParameters(15, cleanEcho(10.0f));
    EXPECT_EQ(fx->processedSamples(), 0u);
}

TEST(ExpandedFxSlot, TempoSyncReplacesControlOne)
{
    struct Case
    {
        FxType type;
        int division;
        double bpm;
        float expected;
    };
    // At 120 BPM a beat lasts 500 ms. Division 6 is a quarter of it, 125 ms; 7 is the dotted form,
    // 125 * 1.5 = 187.5; 8 is the triplet, 125 * 2 / 3 = 83.33. Types 18 and 24 take a rate
    // instead of a time, so division 6 gives type 18 1000 / 125 = 8.
    const Case cases[] = {
        {15, 6, 120.0, 125.0f},   {18, 6, 120.0, 8.0f},   {15, 12, 20.0, 3000.0f},
        {31, 12, 20.0, 3000.0f},  {21, 9, 120.0, 250.0f}, {15, 7, 120.0, 187.5f},
        {15, 8, 120.0, 83.333336f}, {24, 0, 120.0, 32.0f}, {30, 13, 60.0, 1000.0f},
    };
    for (const Case& c : cases)
    {
        ExpandedFxParameters r = expandedFxDefaults(c.type);
        r.sync = true;
        r.division = c.division;
        r.tempoBpm = c.bpm;
        auto fx = preparedSlot(c.type, r);
        float l = 0.0f, rr = 0.0f;
        fx->processSample(l, rr);
        EXPECT_FLOAT_EQ(fx->control(0), c.expected) << c.type << " div " << c.division;
    }

    // Not syncable: control 1 stays.
    ExpandedFxParameters r = expandedFxDefaults(16);
    r.sync = true;
    auto fx = preparedSlot(16, r);
    float l = 0.0f, rr = 0.0f;
    fx->processSample(l, rr);
    EXPECT_EQ(fx->control(0), 7.0f);
}

TEST(ExpandedFxSlot, LatencyPerType)
{
    struct Case
    {
        FxType type;
        double rate;
        int latency;
    };
    // Type 22 has a fixed latency of 1024 samples at either rate. Type 29 has 5 ms, which follows
    // the rate: 240 at 48 kHz, and 220.5 rounded up to 221 at 44.1 kHz.
    const Case cases[] = {{22, 44100.0, 1024}, {22, 192000.0, 1024}, {29, 44100.0, 221}, {29, 48000.0, 240},
                          {29, 96000.0, 480},  {15, 48000.0, 0},     {14, 48000.0, 0},    {45, 48000.0, 0}};
    for (const Case& c : cases)
    {
        auto fx = preparedSlot(c.type, expandedFxDefaults(c.type), c.rate);
        EXPECT_EQ(fx->latencySamples(), c.latency) << c.type << " @ " << c.rate;
        if (c.latency > 0)
        {
            // What the slot reports is what it delays by (the limiter brings
            // the impulse down to its ceiling, -0.3 dB by default). The
            // spectral frame rebuilds an impulse fully once four overlapping
            // frames have seen it, so its impulse comes after one frame.
            const int start = c.type == 22 ? 2048 : 0;
            // Eight samples past the expected impulse are rendered as well, so that a late or
            // smeared impulse fails the check. For type 22 the impulse goes in at 2048 and is due
            // at 3072.
            std::vector<float> out(static_cast<std::size_t>(start + c.latency + 8));
            for (int i = 0; i < static_cast<int>(out.size()); ++i)
            {
                float l = i == start ? 1.0f : 0.0f, r = l;
                fx->processSample(l, r);
                out[static_cast<std::size_t>(i)] = l;
            }
            const float level = c.type == 29 ? std::pow(10.0f, -0.3f / 20.0f) : 1.0f;
            const float tolerance = c.type == 22 ? 1e-5f : 1e-6f; // through two 1024-point transforms
            for (int i = start; i < start + c.latency + 8; ++i)
                EXPECT_NEAR(out[static_cast<std::size_t>(i)], i == start + c.latency ? level : 0.0f, tolerance) << i;
        }
    }
}

// The mapping runs on the first sample and then on every sixteenth after it. The new offset
// therefore stays unseen for 15 samples, and the next one maps 0.3 + 0.5 = 0.8 to 80 %.
TEST(ExpandedFxSlot, CoreTypesMapTheirControlsEverySixteenSamples)
{
    ExpandedFxParameters r = expandedFxDefaults(34); // Saturation: control 1 DRIVE 0..100 %, default 0.3
    auto fx = preparedSlot(34, r);
    float l = 0.25f, rr = -0.25f;
    fx->processSample(l, rr);
    EXPECT_FLOAT_EQ(fx->coreValue(0), 30.0f);
    EXPECT_STREQ(fx->currentCoreSpec().name, "Saturation");

    // Modulation acts on the normalised value; the mapping waits for the next
    // control-rate tick.
    fx->controlModulation[0] = 0.5f;
    for (int i = 0; i < 15; ++i)
    {
        fx->processSample(l, rr);
        EXPECT_FLOAT_EQ(fx->coreValue(0), 30.0f) << i;
    }
    fx->processSample(l, rr);
    EXPECT_FLOAT_EQ(fx->coreValue(0), 80.0f);

    // Variant 1: log-mapped delay times.
    r.mode = 1;
    r.controls[0] = 0.5f;
    // The mode change resets the slot, which snaps control 0 to 0.5 and restarts the control-rate
    // count, so the very next sample maps it. The modulation of 0.5 survives the reset.
    fx->setParameters(34, r);
    fx->processSample(l, rr);
    EXPECT_STREQ(fx->currentCoreSpec().name, "Stereo Delay");
    EXPECT_NEAR(fx->coreValue(0), 1.0f * std::pow(3000.0f, 1.0f), 1.0f); // offset 0.5 + 0.5 -> 1
    fx->controlModulation[0] = 0.0f;
    // Without this reset the cleared modulation would wait for the next tick. With it, the
    // following sample maps 0.5 to 3000 to the power 0.5, about 54.8.
    fx->reset();
    fx->processSample(l, rr);
    EXPECT_NEAR(fx->coreValue(0), std::sqrt(3000.0f), 1e-3f);
    EXPECT_EQ(fx->coreValue(6), 0.0f);
}

TEST(ExpandedFxSlot, HistoryReads)
{
    // Stereo tools have no algorithm in the object yet: the frame still keeps
    // the history. Between samples the write position already points at the
    // next slot, so the newest sample sits at delay 1.
    ExpandedFxParameters r = expandedFxDefaults(17);
    auto fx = preparedSlot(17, r);
    EXPECT_EQ(fx->readInteger(0, 0), 0.0f);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
    {
        float l = v, rr = -v;
        // The right channel gets the negated value, so a read from the wrong channel shows up as a
        // wrong sign.
        fx->processSample(l, rr);
    }
    EXPECT_EQ(fx->readInteger(0, 1), 5.0f);
    EXPECT_EQ(fx->readInteger(1, 2), -4.0f);
    EXPECT_EQ(fx->readInteger(0, 6), 0.0f); // beyond what was written
    EXPECT_EQ(fx->readInteger(0, -1), 0.0f);
    // Halfway between delay 2, which holds 4, and delay 3, which holds 3.
    EXPECT_FLOAT_EQ(fx->read(0, 2.5), 3.5f);
    EXPECT_EQ(fx->read(0, std::numeric_limits<double>::quiet_NaN()), 0.0f);
    EXPECT_EQ(fx->read(0, 1.0e12), 0.0f);

    r.quality = true;
    // A change of quality alone does not reset the slot, so the five samples are still there for
    // the four-point read.
    fx->setParameters(17, r);
    // Catmull-Rom through 5, 4, 3, 2 at t = 0.5 on a straight line stays on it.
    EXPECT_FLOAT_EQ(fx->read(0, 2.5), 3.5f);

    fx->reset();
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(fx->readInteger(0, d), 0.0f);
}

TEST(ExpandedFxSlot, SharedOperations)
{
    ExpandedFx fx;
    fx.prepare(48000.0);
    // The first argument is a phase in cycles and the second the shape. Whole cycles are dropped,
    // so 1.25 reads like 0.25. Shape 3 rises in a straight line: 2 * 0.75 - 1 = 0.5.
    EXPECT_FLOAT_EQ(fx.lfo(0.0, 1), -1.0f);
    EXPECT_FLOAT_EQ(fx.lfo(0.5, 1), 1.0f);
    EXPECT_FLOAT_EQ(fx.lfo(1.25, 2), 1.0f);
    EXPECT_FLOAT_EQ(fx.lfo(0.75, 2), -1.0f);
    EXPECT_FLOAT_EQ(fx.lfo(0.75, 3), 0.5f);
    EXPECT_NEAR(fx.lfo(0.25, 0), 1.0f, 1e-6f);

    float state = 0.0f;
    // The filter's state is passed by reference and belongs to the caller. It must stay within the
    // limit of 32 for huge input, and NaN must leave it at 0 instead of sticking in the feedback.
    fx.lowpass(1.0e6f, 1000.0f, state);
    EXPECT_LE(state, 32.0f);
    float s2 = 0.0f;
    fx.lowpass(nan, 1000.0f, s2);
    EXPECT_EQ(s2, 0.0f);

    std::vector<float> first;
    // The reset also restarts the random sequence, so both passes must give the same thousand
    // values bit for bit. The range is half open: -1 may occur, 1 may not.
    fx.reset();
    for (int i = 0; i < 1000; ++i)
        first.push_back(fx.randomBipolar());
    fx.reset();
    for (int i = 0; i < 1000; ++i)
    {
        const float v = fx.randomBipolar();
        EXPECT_EQ(v, first[static_cast<std::size_t>(i)]);
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(ExpandedFxSlot, NoAllocationAfterPrepare)
{
    ExpandedFx fx;
    fx.prepare(48000.0);
    std::vector<ExpandedFxParameters> records;
    for (int type = 14; type <= 56; ++type)
        records.push_back(expandedFxDefaults(type));

    // Counting starts here, after prepare and after the records vector has been filled, because
    // growing that vector allocates. From here on, type and mode changes, processing and resets
    // must all manage without the heap.
    test::AllocationGuard guard;
    float phase = 0.0f;
    for (int type = 14; type <= 56; ++type)
    {
        for (int mode = 0; mode < expandedFxSpec(type).modeCount; ++mode)
        {
            ExpandedFxParameters r = records[static_cast<std::size_t>(type - 14)];
            r.mode = mode;
            // Odd modes run with the quality switch on and even modes with it off, so both ways of
            // reading the history are exercised under the guard.
            r.quality = (mode & 1) != 0;
            fx.setParameters(type, r);
            for (int i = 0; i < 256; ++i)
            {
                float l = std::sin(phase), rr = std::cos(phase);
                phase += 0.05f;
                fx.processSample(l, rr);
            }
        }
        fx.reset();
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(ExpandedFxSlot, RepreparingAtAnotherRateIsSafe)
{
    auto fx = preparedSlot(15, cleanEcho(250.0f), 44100.0);
    render(*fx, 20000, 0.5f);
    const int shortLength = fx->historyLength();

    // No record is stored after this call, so the echo at sample 48000 also proves that prepare
    // keeps the settings and converts the 250 ms to the new rate. An exact 1 there means nothing
    // of the earlier 0.5 input is left in the history.
    fx->prepare(192000.0);
    EXPECT_EQ(fx->historyLength(), static_cast<int>(std::floor(6.9 * 192000.0)) + 8);
    EXPECT_GT(fx->historyLength(), shortLength);
    const auto out = render(*fx, 48010, 1.0f); // 250 ms at 192 kHz
    EXPECT_EQ(out[48000], 1.0f);
    EXPECT_EQ(fx->storedParameters().controls[0], 250.0f);

    // Going down to a much lower rate must work as well: 250 ms at 8 kHz is 2000 samples.
    fx->prepare(8000.0);
    const auto slow = render(*fx, 2010, 1.0f);
    EXPECT_EQ(slow[2000], 1.0f);

    // Rates outside the supported range are clamped; non-finite ones mean 48 kHz.
    fx->prepare(std::numeric_limits<double>::infinity());
    EXPECT_EQ(fx->preparedSampleRate(), 48000.0);
    fx->prepare(1.0e7);
    EXPECT_EQ(fx->preparedSampleRate(), 384000.0);
    fx->prepare(10.0);
    EXPECT_EQ(fx->preparedSampleRate(), 8000.0);
}

} // namespace
} // namespace tembra
