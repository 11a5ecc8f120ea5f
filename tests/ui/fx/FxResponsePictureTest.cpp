// The response pictures: areas too small to draw, modes and variants, the
// Tap Field's synced length, the Tone Filter's limits and magnitudes, the
// Character Delay's repeats, the compressor's peak-circuit reading, the
// engine's drive circuits in the transfer view, non-finite reads, and the
// graphics state.
#include "tests/ui/fx/FxPictureTestKit.h"
#include "ui/fx/pictures/FxResponseCurves.h"

#include "engine/effects/CharacteristicDrive.h"

#include <cmath>
#include <limits>

namespace lf = tembra::test::lookandfeel;
using namespace tembra::test::fxpictures;
using tembra::FxKind;
using tembra::fxType;
using tembra::ui::FxResponseState;
using tembra::ui::FxResponseTexts;
namespace fp = tembra::ui::fxpicture;

namespace
{
// Runs the same read the painter uses, with the slot itself as the reader that answers parameter
// names. Tests that check numbers rather than pixels take this state straight to the curve
// functions, so both kinds of test start from one snapshot of the values.
FxResponseState stateOf(const SlotValues& slot, double tempo = 120.0, tembra::ui::FxResponseLight light = litLight(2))
{
    return tembra::ui::readFxResponseState(slot.type, slot, light, tempo);
}

// Values are keyed by the type's own parameter names, such as EchoP1, without the slot prefix that
// the processor's ids carry.
SlotValues slotOf(FxKind kind, std::map<juce::String, float> values = {})
{
    return { fxType(kind), std::move(values) };
}

// Paints one slot over the whole image and hands back the texts the painter chose. The image is
// not cleared first, so a test that looks at pixels needs a blank image for each call; tests that
// only look at texts may reuse one.
FxResponseTexts draw(const SlotValues& slot, juce::Image& image, double tempo = 120.0)
{
    lf::PinnedFontScope fonts;
    juce::Graphics g(image);
    return tembra::ui::paintFxResponseState(g, image.getBounds().toFloat(), skin(), stateOf(slot, tempo));
}
} // namespace

TEST(FxResponsePicture, AnAreaTooSmallForThePlotDrawsNothingNotEvenTexts)
{
    const auto slot = slotOf(FxKind::echo);
    // The first pair fails by width alone, the second by height alone, the third by both. Together
    // with the 33 x 63 image below they pin the limits exactly: 32 wide or 62 high draws nothing,
    // one pixel more in each direction draws.
    for (auto [w, h] : { std::pair { 32, 120 }, std::pair { 200, 62 }, std::pair { 10, 10 } })
    {
        auto image = blank(w, h);
        const auto texts = draw(slot, image);
        EXPECT_TRUE(untouched(image)) << w << " x " << h;
        EXPECT_TRUE(texts.title.isEmpty());
    }
    // The smallest area that draws must give both a title and pixels, which shows that the empty
    // results above come from the size and not from the slot.
    auto image = blank(33, 63);
    EXPECT_EQ(draw(slot, image).title, "ECHOES / FEEDBACK");
    EXPECT_FALSE(untouched(image));
}

TEST(FxResponsePicture, ModesAreClampedAndTheEchoVariantPicksItsMode)
{
    const int echo = fxType(FxKind::echo);
    const int modes = tembra::expandedFxSpec(echo).modeCount;
    // The stored mode is a float: it is cut down to a whole number, not rounded (2.9 gives 2), and
    // held between 0 and modeCount - 1. The result is used to index modeNames, so a value outside
    // that range must not get through.
    EXPECT_EQ(tembra::ui::fxResponseMode(echo, 99.0f, 0.0f), modes - 1);
    EXPECT_EQ(tembra::ui::fxResponseMode(echo, -3.0f, 0.0f), 0);
    EXPECT_EQ(tembra::ui::fxResponseMode(echo, 2.9f, 0.0f), 2);
    // A variant of 1 or more overrides the mode: 1 gives entry 8 and 2 gives entry 9, whatever
    // EchoMode holds. The variant is cut down as well, so 1.9 is still 8.
    EXPECT_EQ(tembra::ui::fxResponseMode(echo, 2.0f, 1.0f), 8);
    EXPECT_EQ(tembra::ui::fxResponseMode(echo, 2.0f, 1.9f), 8);
    EXPECT_EQ(tembra::ui::fxResponseMode(echo, 2.0f, 2.0f), 9);
    EXPECT_EQ(tembra::ui::fxResponseMode(fxType(FxKind::vortrix), 5.0f, 0.0f), 0) << "character units have one mode";

    auto image = blank(320, 180);
    const auto clean = draw(slotOf(FxKind::echo, { { "EchoVariant", 1.0f } }), image);
    EXPECT_EQ(clean.modeName, juce::String(tembra::expandedFxSpec(echo).modeNames[8]));
    // EchoMode is set to 1 here on purpose: title, footer and mode name must all follow the
    // variant and ignore it.
    const auto cloud = draw(slotOf(FxKind::echo, { { "EchoVariant", 2.0f }, { "EchoMode", 1.0f } }), image);
    EXPECT_EQ(cloud.title, "TAP CLOUD / REGENERATION");
    EXPECT_EQ(cloud.footer, "TIME  /  TAPS  /  CHARACTER  /  STEREO SPREAD");
    EXPECT_EQ(cloud.modeName, juce::String(tembra::expandedFxSpec(echo).modeNames[9]));
}

TEST(FxResponsePicture, TapFieldSyncedLengthFollowsTheTempoWithinItsLimits)
{
    struct Case
    {
        float sync, division;
        double tempo;
        float length, expected;
    };
    // At 120 BPM a beat lasts 60000 / 120 = 500 ms, which is division 12. Division 0 is a
    // sixteenth of that, 31.25 ms, and division 4 is three sixteenths, 93.75 ms. The stored length
    // of 250 differs from each synced result, so a row that wrongly fell back to it would fail.
    const Case cases[] = {
        { 1.0f, 12.0f, 120.0, 250.0f, 500.0f },  { 1.0f, 0.0f, 120.0, 250.0f, 31.25f },
        { 1.0f, 4.0f, 120.0, 250.0f, 93.75f },   { 1.0f, 2.0f, 120.0, 250.0f, 1000.0f / 48.0f }, // triplet sixty-fourth
        { 1.0f, 30.0f, 120.0, 250.0f, 500.0f },  // division limited to 12
        { 1.0f, 12.0f, 10.0, 250.0f, 4000.0f },  // 6000 ms drawn as 4000
        { 0.0f, 12.0f, 120.0, 250.0f, 250.0f },  // sync off: LENGTH unchanged
        { 0.0f, 12.0f, 120.0, 0.2f, 1.0f },      // at least 1 ms
        { 1.0f, 12.0f, 0.0, 333.0f, 333.0f },    // no tempo: LENGTH
    };
    for (const auto& c : cases)
    {
        const auto slot = slotOf(FxKind::tapField, { { "TapFieldSync", c.sync }, { "TapFieldDivision", c.division }, { "TapFieldP1", c.length } });
        EXPECT_NEAR(fp::tapFieldLengthMs(stateOf(slot, c.tempo)), c.expected, 1.0e-3f)
            << c.sync << " " << c.division << " " << c.tempo;
    }
    auto image = blank(320, 180);
    // No TapFieldP1 is given, so the 500 ms in the footer can only come from division 12 at 120
    // BPM. The tap count comes from P7.
    const auto texts = draw(slotOf(FxKind::tapField, { { "TapFieldSync", 1.0f }, { "TapFieldDivision", 12.0f }, { "TapFieldP7", 64.0f } }),
                            image, 120.0);
    EXPECT_EQ(texts.footer, "64 TAPS  /  500 ms  /  SPACING  /  TAPER  /  SWELL");
}

TEST(FxResponsePicture, ToneFilterLimitsItsCutoffAndItsDrawnMagnitudes)
{
    // The cutoff is held to 20 to 22000 Hz, and NaN goes to the lower end. A plain min and max
    // pair can let NaN through, depending on the order of its arguments, so that case needs its
    // own check.
    EXPECT_EQ(fp::toneFilterCutoff(5.0f), 20.0f);
    EXPECT_EQ(fp::toneFilterCutoff(30000.0f), 22000.0f);
    EXPECT_EQ(fp::toneFilterCutoff(std::numeric_limits<float>::quiet_NaN()), 20.0f);
    auto image = blank(320, 180);
    EXPECT_TRUE(draw(slotOf(FxKind::toneFilter, { { "ToneFilterP1", 5.0f }, { "ToneFilterP2", 40.0f } }), image)
                    .footer.startsWith("20 Hz   /   RES 40 %"));
    // Only the first word of the footer is compared, so this checks the limited number and leaves
    // the rest of the text free to differ by mode.
    EXPECT_EQ(draw(slotOf(FxKind::toneFilter, { { "ToneFilterP1", 30000.0f }, { "ToneFilterMode", 6.0f } }), image).footer
                  .upToFirstOccurrenceOf(" ", false, false),
              "22000");
    EXPECT_TRUE(draw(slotOf(FxKind::toneFilter, { { "ToneFilterMode", 6.0f } }), image).footer.endsWith("   /   C4 REFERENCE"));

    // Magnitudes a user reads off the picture, resonance 0 (Q 0.707).
    const double fc = 1000.0;
    // At the cutoff a second-order low-pass has a magnitude equal to its Q: 20 * log10(0.7071) =
    // -3.01 dB. A decade above it falls to about 1 / 100, or -40 dB, which is what 12 dB per
    // octave comes to over a decade; the steeper mode doubles that to -80 dB.
    EXPECT_NEAR(20.0 * std::log10(fp::toneFilterMagnitude(0, fc, fc, 0.0)), -3.01, 0.02) << "LP 12 at the cutoff";
    EXPECT_NEAR(20.0 * std::log10(fp::toneFilterMagnitude(0, 10.0 * fc, fc, 0.0)), -40.0, 0.1) << "12 dB per octave";
    EXPECT_NEAR(20.0 * std::log10(fp::toneFilterMagnitude(1, 10.0 * fc, fc, 0.0)), -80.0, 0.2) << "24 dB per octave";
    EXPECT_NEAR(20.0 * std::log10(fp::toneFilterMagnitude(2, 0.1 * fc, fc, 0.0)), -40.0, 0.1) << "HP below the cutoff";
    EXPECT_NEAR(fp::toneFilterMagnitude(3, fc, fc, 0.0), 1.0, 1.0e-9) << "BP peaks at unity";
    EXPECT_GT(fp::toneFilterMagnitude(0, fc, fc, 1.0), 3.0) << "resonance lifts the peak";
    // A notch dip counts as -80 dB, drawn beyond the bottom (the curve limits it to the edge).
    EXPECT_NEAR(fp::toneFilterHeight(fp::toneFilterMagnitude(4, fc, fc, 0.0)), 0.22 + 80.0 / 55.0, 1.0e-5);
    // Heights grow downwards as 0.22 - dB / 55. Unity gain is 0 dB and sits at 0.22; the -80 dB
    // floor gives 0.22 + 1.4545 = 1.6745, below the plot's bottom edge at 1. A NaN magnitude must
    // land on that same floor, so that no NaN coordinate gets into the path.
    EXPECT_NEAR(fp::toneFilterHeight(1.0), 0.22, 1.0e-6);
    EXPECT_NEAR(fp::toneFilterHeight(std::numeric_limits<double>::quiet_NaN()), 0.22 + 80.0 / 55.0, 1.0e-5);
}

TEST(FxResponsePicture, CharacterDelayConsidersSixteenRepeatsWithoutRegeneration)
{
    struct Case
    {
        float time, regen, rise;
        int repeats;
        float span;
    };
    // With regeneration the count is the span divided by the time: 6000 / 500 = 12 and 10000 /
    // 2000 = 5, while 6000 / 0.5 = 12000 is cut to 160. With none it stays at 16 even where the
    // division gives less, as in the first row: 2000 / 500 is only 4.
    const Case cases[] = {
        { 500.0f, 0.0f, 0.0f, 16, 2000.0f },  { 100.0f, 0.0f, 0.0f, 16, 1000.0f },
        { 500.0f, 50.0f, 300.0f, 12, 6000.0f }, // floor(6000 / 500)
        { 0.5f, 50.0f, 0.0f, 160, 6000.0f },    // limited to 160
        { 2000.0f, 50.0f, 1000.0f, 5, 10000.0f },
    };
    for (const auto& c : cases)
    {
        const auto slot = slotOf(FxKind::echo, { { "EchoP1", c.time }, { "EchoP5", 0.0f }, { "EchoD9", c.regen }, { "EchoD10", c.rise } });
        const auto layout = fp::echoLayout(stateOf(slot));
        EXPECT_EQ(layout.repeats, c.repeats) << c.time << " " << c.regen;
        EXPECT_FLOAT_EQ(layout.span, c.span) << c.time << " " << c.regen;
    }
    auto image = blank(320, 180);
    // Regeneration alone changes the title; the same type with no values set is titled ECHOES /
    // FEEDBACK in the size test above.
    EXPECT_EQ(draw(slotOf(FxKind::echo, { { "EchoD9", 40.0f } }), image).title, "FEEDBACK BLOOM");
}

TEST(FxResponsePicture, CompressorExtendedShowsItsPeakCircuit)
{
    // Two sources of values: the stored ones decide whether the peak circuit is on, the shown ones
    // supply the numbers to draw. The compressor's own values differ from the peak values, so a
    // reading from the wrong set shows up at once.
    std::map<juce::String, float> stored { { "PeakCircuitV44", 1.0f } };
    std::map<juce::String, float> shown { { "CompV2Mode", 2.0f },  { "CompV2P1", -10.0f }, { "CompV2P2", 3.0f },
                                          { "CompV2P6", 1.0f },    { "CompV2P7", 900.0f }, { "PeakP1V44", -24.0f },
                                          { "PeakP2V44", 4.0f },   { "PeakP6V44", 3.0f },  { "PeakP7V44", 1.0f } };
    const int type = fxType(FxKind::compressorV2);
    // Both maps are captured by reference, so the edits further down take effect at the next read
    // without building a new reader. The count check keeps a lookup of an absent name from adding
    // an entry.
    auto reader = [&](const juce::String& name) {
        return tembra::ui::fxResponseRead(
            type, name, [&](const juce::String& n) { return stored.count(n) != 0 ? stored[n] : 0.0f; },
            [&](const juce::String& n) { return shown.count(n) != 0 ? shown[n] : 0.0f; });
    };
    // While the circuit is on, P7 reads as a fixed 20 and the mode as 0 although 900 and 2 are
    // shown. Threshold and ratio come from PeakP1V44 and PeakP2V44 instead.
    EXPECT_EQ(reader("CompV2P7"), 20.0f);
    EXPECT_EQ(reader("CompV2Mode"), 0.0f);
    EXPECT_EQ(reader("CompV2P1"), -24.0f);
    EXPECT_EQ(reader("CompV2P2"), 4.0f);
    // Threshold -24 and ratio 4 give 24 * (1 - 1 / 4) = 18 dB of reduction at full level. About
    // 0.707 of that, 12.73 dB, is added to the manual 3 dB, which makes 15.73 dB.
    EXPECT_FLOAT_EQ(reader("CompV2P6"), 3.0f + 0.70710677f * 24.0f * (1.0f - 1.0f / 4.0f)) << "automatic make-up";
    EXPECT_EQ(reader("PeakP2V44"), 4.0f) << "other names read as shown";
    // With the automatic switch off, only the manual 3 dB is left. The switch goes back on
    // afterwards because the state read below expects the automatic make-up.
    shown["PeakP7V44"] = 0.0f;
    EXPECT_EQ(reader("CompV2P6"), 3.0f);
    shown["PeakP7V44"] = 1.0f;

    // The same substitution must reach the curve through the full read. An input of 0 dB is 24 dB
    // over the threshold and leaves as -24 + 24 / 4 = -18 dB, plus 15.73 dB of make-up: about
    // -2.27 dB.
    const auto state = tembra::ui::readFxResponseState(type, reader, litLight(2), 120.0);
    EXPECT_EQ(state.mode, 0);
    const auto curve = fp::dynamicsCurve(state);
    EXPECT_FLOAT_EQ(curve.threshold, -24.0f);
    EXPECT_FLOAT_EQ(curve.makeup, 3.0f + 0.70710677f * 18.0f);
    EXPECT_FLOAT_EQ(fp::dynamicsOutputDb(state, curve, 0.0f), -24.0f + 24.0f / 4.0f + curve.makeup);
    lf::PinnedFontScope fonts;
    auto image = blank(320, 180);
    juce::Graphics g(image);
    const auto texts = tembra::ui::paintFxResponseState(g, image.getBounds().toFloat(), skin(), state);
    EXPECT_EQ(texts.modeName, juce::String(tembra::expandedFxSpec(type).modeNames[0]));

    // Without the peak circuit the compressor's own values show.
    stored["PeakCircuitV44"] = 0.4f;
    // A stored 0.4 counts as off, so the switch is a threshold and not a test for anything but
    // zero.
    EXPECT_EQ(reader("CompV2P7"), 900.0f);
    EXPECT_EQ(reader("CompV2Mode"), 2.0f);
    // Here the stored source answers 1 to every name, the circuit switch included, and the shown
    // value must still win because the type is a different one.
    EXPECT_EQ(tembra::ui::fxResponseRead(fxType(FxKind::dynamics), "CompV2P7", [](const juce::String&) { return 1.0f; },
                                         [](const juce::String&) { return 5.0f; }),
              5.0f)
        << "only Compressor Extended substitutes";
}

TEST(FxResponsePicture, DynamicsTransferCurves)
{
    // The input lies on one side of the threshold in each row, so the row exercises a single
    // branch of the curve. Levels are in dB.
    struct Case
    {
        FxKind kind;
        float mode, input, expected;
    };
    // Dynamics Tools: threshold -30, ratio 4, make-up P7 = 2; limiter: threshold -30, ceiling -6.
    const Case cases[] = {
        { FxKind::dynamics, 0.0f, -40.0f, -58.0f }, // gate: -60 below the threshold, plus make-up
        { FxKind::dynamics, 1.0f, -40.0f, -68.0f }, // expander: -30 + (-10) * 4 + 2
        { FxKind::dynamics, 2.0f, -10.0f, -23.0f }, // -30 + 20 / 4 + 2
        { FxKind::limiterV2, 0.0f, -10.0f, -29.0f }, // ratio 20
        { FxKind::limiterV2, 0.0f, -40.0f, -40.0f },
    };
    for (const auto& c : cases)
    {
        // P2 means the ceiling for the limiter and the ratio for the others. P7 is set to 2 for
        // the limiter too, but -40 in gives -40 out, so the limiter must not add it as make-up.
        const juce::String id = tembra::expandedFxSpec(fxType(c.kind)).id;
        auto slot = slotOf(c.kind, { { id + "Mode", c.mode }, { id + "P1", -30.0f }, { id + "P2", c.kind == FxKind::limiterV2 ? -6.0f : 4.0f },
                                     { id + "P7", 2.0f } });
        const auto state = stateOf(slot);
        EXPECT_FLOAT_EQ(fp::dynamicsOutputDb(state, fp::dynamicsCurve(state), c.input), c.expected) << id << " " << c.mode;
    }
    // With the ceiling under the threshold, the ratio alone would give -5 + 5 / 20 = -4.75 dB. The
    // ceiling is applied after it and brings the result to -12 dB.
    auto limiter = slotOf(FxKind::limiterV2, { { "LimitV2P1", -5.0f }, { "LimitV2P2", -12.0f } });
    const auto state = stateOf(limiter);
    EXPECT_FLOAT_EQ(fp::dynamicsOutputDb(state, fp::dynamicsCurve(state), 0.0f), -12.0f) << "the ceiling holds";
}

TEST(FxResponsePicture, FuzzDriveCircuitsDrawTheEnginesTransfer)
{
    // The picture is compared with the engine's own transfer function, so a change in the engine
    // that the drawing doesn't follow fails here for the circuit concerned.
    for (int circuit = 1; circuit <= 7; ++circuit)
        for (float compensate : { 0.0f, 1.0f })
        {
            const float drive = 18.0f;
            const auto state = stateOf(slotOf(FxKind::fuzz, { { "DriveCircuitV38", static_cast<float>(circuit) },
                                                               { "DriveAmountV41", drive },
                                                               { "DriveCompensateV38", compensate } }));
            // Circuits count from 1 and the table's rows from 0, hence the minus one. The entries
            // are decibels, turned into a factor by 10^(dB / 20); column 3 is the one that belongs
            // to the drive of 18 used here.
            const double gain = compensate >= 0.5f
                                    ? std::pow(10.0, (tembra::characteristicDriveCompensation[static_cast<std::size_t>(circuit - 1)][3]) / 20.0)
                                    : 1.0;
            for (double x : { -1.0, -0.3, 0.0, 0.45, 1.0 })
                EXPECT_NEAR(fp::transferOutput(state, x),
                            0.25 * gain * tembra::characteristicDriveTransfer(static_cast<float>(x), drive, circuit), 1.0e-6)
                    << circuit << " " << x;
        }
    // Plain fuzz modes from the drive and bias.
    auto clip = stateOf(slotOf(FxKind::fuzz, { { "FuzzMode", 1.0f }, { "FuzzP1", 20.0f }, { "FuzzP3", 0.0f } }));
    // A drive of 20 dB is a gain of 10: 0.5 becomes 5 and is clipped to exactly 1, while 0.05
    // becomes 0.5 and passes almost unchanged.
    EXPECT_DOUBLE_EQ(fp::transferOutput(clip, 0.5), 1.0);
    EXPECT_NEAR(fp::transferOutput(clip, 0.05), 0.5, 1.0e-3);
    // A drive of 0 dB leaves the input as it is, so -1 reaches the rectifier with a size of 1.
    auto rectifier = stateOf(slotOf(FxKind::fuzz, { { "FuzzMode", 2.0f }, { "FuzzP1", 0.0f }, { "FuzzP3", 0.0f } }));
    EXPECT_NEAR(fp::transferOutput(rectifier, -1.0), 0.0, 1.0e-9) << "2|s| / (|s| + 1) - 1 at |s| = 1";
    // A fold is odd-symmetric about zero without bias, and bounded.
    auto fold = stateOf(slotOf(FxKind::fuzz, { { "MathFoldV25", 1.0f }, { "FuzzP1", 30.0f }, { "FuzzP3", 0.0f } }));
    // Bias is zero here because an offset before the fold would move its centre and break the
    // symmetry.
    EXPECT_NEAR(fp::transferOutput(fold, 0.4), -fp::transferOutput(fold, -0.4), 1.0e-9);
    for (double x = -1.0; x <= 1.0; x += 0.05)
        EXPECT_LE(std::abs(fp::transferOutput(fold, x)), 4.0) << x;
}

TEST(FxResponsePicture, NonFiniteReadsCountAsZeroAndEveryTypeStillDraws)
{
    // The list runs from 11 to 33 without 26. Each type is read once with the non-finite value for
    // every name and once with plain zeros, and the two must agree in controls, mode and pixels.
    const int types[] = { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33 };
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
        for (int type : types)
        {
            const auto reader = [bad](const juce::String&) { return bad; };
            const auto state = tembra::ui::readFxResponseState(type, reader, litLight(2), 120.0);
            for (float v : state.controls)
                EXPECT_EQ(v, 0.0f) << type;
            const auto zero = tembra::ui::readFxResponseState(type, [](const juce::String&) { return 0.0f; }, litLight(2), 120.0);
            EXPECT_EQ(state.mode, zero.mode) << type;

            // One picture goes through the call that reads and paints, the other through a state
            // already read from zeros. Pinned fonts keep text from causing a difference, and each
            // graphics context ends in its own block so that its drawing is done before the images
            // are compared.
            lf::PinnedFontScope fonts;
            auto a = blank(260, 150), b = blank(260, 150);
            {
                juce::Graphics g(a);
                tembra::ui::paintFxResponse(g, a.getBounds().toFloat(), skin(), type, reader, litLight(2), 120.0);
            }
            {
                juce::Graphics g(b);
                tembra::ui::paintFxResponseState(g, b.getBounds().toFloat(), skin(), zero);
            }
            EXPECT_TRUE(lf::sameImage(a, b)) << "type " << type << " reads " << bad << " as 0";
        }
}

TEST(FxResponsePicture, EachReadHappensOncePerPaint)
{
    // The reader counts calls by name. Asking twice for one name within a paint could give two
    // different values while a parameter moves, and the picture would then mix them.
    for (int type : { 14, 15, 19, 28, 31 })
    {
        std::map<juce::String, int> reads;
        auto image = blank(300, 170);
        juce::Graphics g(image);
        tembra::ui::paintFxResponse(
            g, image.getBounds().toFloat(), skin(), type,
            [&](const juce::String& name) {
                ++reads[name];
                // Answering 1 to every name also turns switches on, so the reads behind them are
                // counted too.
                return 1.0f;
            },
            litLight(2), 120.0);
        // Without this check a painter that read nothing would pass, since the loop below would
        // have nothing to test.
        EXPECT_FALSE(reads.empty());
        for (const auto& [name, count] : reads)
            EXPECT_EQ(count, 1) << name;
    }
}

TEST(FxResponsePicture, LeavesTheGraphicsStateAsItFoundIt)
{
    lf::PinnedFontScope fonts;
    // The area is well above the smallest size that draws, so the painter gets past its early exit
    // and really changes clip, colour or font before it has to put them back.
    for (int type : { 14, 15, 17, 20, 31, 33 })
        expectStateKept([&](juce::Graphics& g) {
            tembra::ui::paintFxResponse(g, { 0.0f, 0.0f, 230.0f, 170.0f }, skin(), type, SlotValues { type, {} }, litLight(2), 120.0);
        });
}
