// The MIDI XY hardware controller on its own: what each kind of control
// produces, the 14-bit pairs, learn (excluded controllers, travel, the other
// axis, a restarted learn), calibration and the packed axis word.
#include "plugin/midi/MidiXYController.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using tembra::MidiXYController;
using Msg = MidiXYController::Message;

// Sets the three fields most tests vary and leaves range and inversion at their defaults. Channel
// 0 listens on any channel.
MidiXYController::Axis axis(int source, int controller, int channel = 0)
{
    MidiXYController::Axis a;
    a.source = source;
    a.controller = controller;
    a.channel = channel;
    return a;
}

// The default Y axis has source 0, meaning no control, so a test that passes X alone cannot get a
// Y result by accident.
void configure(MidiXYController& c, MidiXYController::Axis x, MidiXYController::Axis y = axis(0, 17), bool enabled = true)
{
    MidiXYController::Config config;
    config.enabled = enabled;
    config.x = x;
    config.y = y;
    c.configure(config);
}

MidiXYController::Result cc(MidiXYController& c, int channel, int number, int value)
{
    return c.process(Msg::controllerChange, channel, number, value);
}
} // namespace

TEST(MidiXYController, SevenBitControllerDrivesItsAxisOnAnyChannel)
{
    MidiXYController c;
    configure(c, axis(1, 1));
    const auto r = cc(c, 3, 1, 64);
    // Comparing the whole flags word also proves that the Y bit is not set.
    EXPECT_EQ(r.flags, MidiXYController::Result::hasX);
    EXPECT_FLOAT_EQ(r.x, 64.0f / 127.0f);
    EXPECT_FALSE(r.learned);

    // Another controller or a channel the axis does not listen on: nothing.
    EXPECT_EQ(cc(c, 3, 2, 64).flags, 0u);
    configure(c, axis(1, 1, 5));
    EXPECT_EQ(cc(c, 3, 1, 64).flags, 0u);
    EXPECT_EQ(cc(c, 5, 1, 127).flags, MidiXYController::Result::hasX);
}

TEST(MidiXYController, OutOfRangeChannelsAndNumbersReturnNothingAndChangeNoTable)
{
    MidiXYController c;
    // Source 2 is a 14-bit pair: the high half is the given controller and the low half lies 32
    // above it, so CC 1 goes with CC 33.
    configure(c, axis(2, 1));
    // Valid channels are 1 to 16 and controllers 0 to 127. Each pair breaks one limit, and most
    // use CC 33 so that a value stored by mistake would complete the pair later.
    for (const auto& [channel, number] : { std::pair { 1, 200 }, std::pair { 0, 33 }, std::pair { 17, 33 }, std::pair { 1, -1 } })
    {
        const auto r = cc(c, channel, number, 100);
        EXPECT_EQ(r.flags, 0u) << channel << " " << number;
        EXPECT_FALSE(r.learned);
    }
    // Had CC 33 been recorded on channel 1, the pair would answer now.
    EXPECT_EQ(cc(c, 1, 1, 64).flags, 0u);
    EXPECT_EQ(c.process(Msg::pitchWheel, 0, 0, 8192).flags, 0u);
    EXPECT_EQ(c.process(Msg::channelPressure, 17, 0, 64).flags, 0u);
}

TEST(MidiXYController, FourteenBitPairAnswersOnlyOnceItsLowHalfArrived)
{
    MidiXYController c;
    configure(c, axis(2, 1));
    EXPECT_EQ(cc(c, 2, 1, 64).flags, 0u) << "MSB alone moves nothing";

    auto r = cc(c, 2, 33, 10);
    ASSERT_EQ(r.flags, MidiXYController::Result::hasX);
    // 64 * 128 + 10 = 8202, about 0.5006 of the largest 14-bit value, 16383.
    EXPECT_FLOAT_EQ(r.x, (64.0f * 128.0f + 10.0f) / 16383.0f);

    // A new high half is joined with the stored low half at once: 20 * 128 + 10 = 2570, about
    // 0.157.
    r = cc(c, 2, 1, 20);
    ASSERT_EQ(r.flags, MidiXYController::Result::hasX);
    EXPECT_FLOAT_EQ(r.x, (20.0f * 128.0f + 10.0f) / 16383.0f);

    // The halves are kept per channel.
    EXPECT_EQ(cc(c, 3, 1, 20).flags, 0u);
}

TEST(MidiXYController, LearnNeverTakesBankSustainRpnOrChannelModeControllers)
{
    // Bank select is 0 and 32, sustain is 64, 98 to 101 select registered and non-registered
    // parameters, and 120 up are channel mode messages.
    for (int n : { 0, 32, 64, 98, 99, 100, 101, 120, 121, 122, 123, 124, 125, 126, 127 })
    {
        MidiXYController c;
        c.beginLearn(0);
        // Going from 0 to 127 is far more travel than a learn needs, so the refusal can only be
        // due to the number.
        cc(c, 1, n, 0);
        const auto r = cc(c, 1, n, 127);
        EXPECT_FALSE(r.learned) << n;
        EXPECT_EQ(c.learningAxis(), 0) << n;
        EXPECT_EQ(c.axis(0).source, 0) << n;
    }
}

TEST(MidiXYController, LearnSkipsTheOtherAxisControlAndAssignsTheNextOne)
{
    MidiXYController c;
    // Y listens to CC 17 on any channel, so CC 17 on channel 4 is already taken. The controller
    // starts disabled to show that a finished learn enables it.
    configure(c, axis(0, 16), axis(1, 17), false);
    c.beginLearn(0);
    cc(c, 4, 17, 0);
    EXPECT_FALSE(cc(c, 4, 17, 127).learned);
    EXPECT_EQ(c.learningAxis(), 0);

    cc(c, 4, 16, 0);
    const auto r = cc(c, 4, 16, 127);
    EXPECT_TRUE(r.learned);
    // The learned axis is tied to the channel the control was moved on and does not listen on all
    // of them.
    EXPECT_EQ(c.axis(0), axis(1, 16, 4));
    EXPECT_TRUE(c.isEnabled());
    EXPECT_EQ(c.learningAxis(), -1);
    EXPECT_EQ(r.flags, MidiXYController::Result::hasX) << "the learned axis answers the same message";
    EXPECT_FALSE(cc(c, 4, 16, 0).learned) << "learned once";
}

TEST(MidiXYController, LearnNeedsATravelOfFourHundredthsSinceItStarted)
{
    MidiXYController c;
    c.beginLearn(1);
    // The first value is the reference for the travel. The limit of 0.04 is about 5.1 steps of
    // 127, so moving from 10 to 14 fails and from 10 to 16 passes.
    cc(c, 1, 20, 10);
    EXPECT_FALSE(cc(c, 1, 20, 14).learned) << "4 / 127 is too short";
    EXPECT_TRUE(cc(c, 1, 20, 16).learned) << "6 / 127 is enough";
    EXPECT_EQ(c.axis(1), axis(1, 20, 1));

    // A new learn forgets the travel seen by the one before.
    MidiXYController d;
    d.beginLearn(0);
    cc(d, 1, 20, 10);
    // Had the 10 been kept, 16 would complete the learn. After the restart, 16 is itself the first
    // value seen.
    d.beginLearn(0);
    EXPECT_FALSE(cc(d, 1, 20, 16).learned);
    d.cancelLearn();
    EXPECT_FALSE(cc(d, 1, 20, 127).learned);
}

TEST(MidiXYController, InvertedPitchBendOverPartOfItsTravel)
{
    MidiXYController c;
    // Source 3 is pitch bend, which needs no controller number.
    auto a = axis(3, 0);
    a.minimum = 0.25f;
    a.maximum = 0.75f;
    a.inverted = true;
    configure(c, a);
    // The part from 0.25 to 0.75 is stretched over the whole axis and then inverted. The centre,
    // 8192 / 16383, lies slightly above one half, hence the tolerance; positions outside the part
    // stop at its ends.
    EXPECT_NEAR(c.process(Msg::pitchWheel, 9, 0, 8192).x, 0.5f, 1.0e-3f);
    EXPECT_FLOAT_EQ(c.process(Msg::pitchWheel, 9, 0, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(c.process(Msg::pitchWheel, 9, 0, 16383).x, 0.0f);
    EXPECT_FLOAT_EQ(c.process(Msg::pitchWheel, 9, 0, 99999).x, 0.0f) << "raw values are clamped";
}

TEST(MidiXYController, CalibrationMeasuresTheTravelAndRefusesTooLittle)
{
    MidiXYController c;
    // Source 4 is channel pressure. Both axes have a source, so both must move before the
    // calibration can be applied.
    configure(c, axis(1, 1), axis(4, 0));
    c.beginCalibration();
    ASSERT_TRUE(c.isCalibrating());
    EXPECT_FALSE(c.applyCalibration()) << "nothing moved";
    // A refused apply leaves the calibration running, so the user can go on moving the control.
    EXPECT_TRUE(c.isCalibrating());

    EXPECT_EQ(cc(c, 1, 1, 20).flags, 0u) << "no output while calibrating";
    cc(c, 1, 1, 100);
    EXPECT_FALSE(c.applyCalibration()) << "Y has not moved";
    c.process(Msg::channelPressure, 1, 0, 30);
    c.process(Msg::channelPressure, 1, 0, 90);
    ASSERT_TRUE(c.applyCalibration());
    EXPECT_FALSE(c.isCalibrating());
    EXPECT_NEAR(c.axis(0).minimum, 20.0f / 127.0f, 1.0e-4f);
    EXPECT_NEAR(c.axis(0).maximum, 100.0f / 127.0f, 1.0e-4f);
    EXPECT_NEAR(c.axis(1).minimum, 30.0f / 127.0f, 1.0e-4f);
    EXPECT_TRUE(c.isEnabled());
    // The measured range is in use at once: (60 - 20) / (100 - 20) = 0.5.
    EXPECT_NEAR(cc(c, 1, 1, 60).x, 0.5f, 1.0e-3f);

    MidiXYController none;
    none.beginCalibration();
    EXPECT_FALSE(none.isCalibrating()) << "no axis has a source";
}

TEST(MidiXYController, PackRepairsEveryAxis)
{
    struct Case
    {
        MidiXYController::Axis in;
        MidiXYController::Axis out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A pair's controller stops at 31, because its low half is 32 higher. An unknown source
    // becomes 0, and controller and channel are clamped. A range that is too narrow, reversed or
    // NaN becomes the full 0 to 1. The expected ranges are exact in 16 bits, so == holds after the
    // round trip.
    const Case cases[] = {
        { { 2, 40, 0, 0.0f, 1.0f, false }, { 2, 31, 0, 0.0f, 1.0f, false } },
        { { 7, 200, 30, 0.0f, 1.0f, true }, { 0, 127, 16, 0.0f, 1.0f, true } },
        { { 1, 5, 3, 0.5f, 0.5005f, false }, { 1, 5, 3, 0.0f, 1.0f, false } },
        { { 1, 5, 3, nan, 0.5f, false }, { 1, 5, 3, 0.0f, 1.0f, false } },
        { { 1, 5, 3, 0.8f, 0.2f, false }, { 1, 5, 3, 0.0f, 1.0f, false } },
        { { 1, 5, 3, -3.0f, 9.0f, false }, { 1, 5, 3, 0.0f, 1.0f, false } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiXYController::unpack(MidiXYController::pack(c.in)), c.out) << c.in.source << " " << c.in.minimum;

    // Bit layout: controller 0-6, channel 7-11, source 12-14, inverted 15, ranges 16-31 and 32-47.
    const auto w = MidiXYController::pack({ 1, 74, 9, 0.0f, 1.0f, true });
    // The maximum of 1 is stored as 65535 from bit 32, and the minimum of 0 adds nothing.
    EXPECT_EQ(w, 74u | (9u << 7) | (1u << 12) | (1u << 15) | (std::uint64_t { 65535 } << 32));
    // 0.5 * 65535 is 32767.5, which tells the two ways of rounding apart.
    EXPECT_EQ(MidiXYController::pack({ 1, 0, 0, 0.5f, 1.0f, false }) >> 16 & 0xffffu, 32768u) << "halves round away from zero";
}

TEST(MidiXYController, ProcessDoesNotAllocate)
{
    MidiXYController c;
    configure(c, axis(2, 1), axis(4, 0));
    // Starting a learn brings the travel tracking under the guard too, beside the pair and the
    // pitch bend and pressure paths.
    c.beginLearn(0);
    tembra::test::AllocationGuard guard;
    for (int v = 0; v < 128; v += 9)
    {
        cc(c, 1, 1, v);
        cc(c, 1, 33, v);
        cc(c, 2, 20, v);
        c.process(Msg::pitchWheel, 1, 0, v * 100);
        c.process(Msg::channelPressure, 1, 0, v);
    }
    c.beginCalibration();
    cc(c, 1, 1, 3);
    EXPECT_EQ(guard.allocations(), 0u);
}
