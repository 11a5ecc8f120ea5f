// FX rack: transparency, order repair, mix laws, routing and latency
// alignment, slot behaviour, level matching, meters, and real-time safety
// (no allocation, replaced impulse responses released off the audio thread).
#include "engine/fxrack/FxRack.h"
#include "engine/fxrack/ImportedImpulse.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace
{
using namespace tembra;

// Sample rate for the racks and impulse responses in this file. Several loops write 48000
// directly, in sineGainDb and in the one-second runs, so a change here has to be made there too.
constexpr double fs = 48000.0;

// Returns a prepared rack that already holds p. The reset comes after setParameters because many
// tests compare the very first output sample with the settled mix weights, so no ramp from the
// default settings may be left running.
std::unique_ptr<FxRack> makeRack(const FxParameters& p, int lane = 0)
{
    auto rack = std::make_unique<FxRack>(lane);
    rack->prepare(fs);
    rack->setParameters(p);
    rack->reset();
    return rack;
}

// Builds a mono response that is zero except for its last sample, at index tap. Source and target
// rate are both fs, so tap counts samples at the rack's own rate: tap 300 gives a buffer of 301
// samples and an echo 300 samples late.
std::shared_ptr<ImpulseReverb> unitImpulse(int tap = 0, float gain = 1.0f)
{
    ImpulseBuffer b(1, tap + 1);
    b.channels[0][static_cast<std::size_t>(tap)] = gain;
    return Tembra3ImportedImpulse::fromBuffer(b, fs, fs, false, true);
}

// Left-channel impulse response of the rack over n samples.
std::vector<float> impulseResponse(FxRack& rack, int n)
{
    // The rack is not reset here, so the result is a true impulse response only when the caller
    // passes a rack that has processed nothing yet. n must also cover the rack's latency, or the
    // peak falls outside the returned samples.
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        rack.processSample(l, r);
        out[static_cast<std::size_t>(i)] = l;
    }
    return out;
}

// Left-channel gain in dB of a 0.3 sine at hz fed for n samples, measured
// over the second half.
double sineGainDb(FxRack& rack, float hz, int n)
{
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = 0.3f * std::sin(2.0f * 3.14159265f * hz * i / 48000.0f);
        float l = x, r = x;
        rack.processSample(l, r);
        // The first half of the run is left out so that filters and ramps can settle. With n =
        // 9600 the sums start at sample 4801.
        if (i > n / 2)
        {
            in += double(x) * x;
            out += double(l) * l;
        }
    }
    // The sums are energies, hence 10 rather than 20 times the logarithm. An energy ratio ignores
    // delay and phase shift, so latency inside the rack does not disturb the reading. An output of
    // pure zeros gives minus infinity, which still passes a "less than" check.
    return 10.0 * std::log10(out / in);
}

// Finds the largest absolute value. The strict comparison keeps the earliest of equal peaks, and
// an empty vector gives 0.
int peakIndex(const std::vector<float>& x)
{
    int best = 0;
    for (int i = 1; i < static_cast<int>(x.size()); ++i)
        if (std::fabs(x[static_cast<std::size_t>(i)]) > std::fabs(x[static_cast<std::size_t>(best)]))
            best = i;
    return best;
}

TEST(FxRack, LinearWithEmptySlotsIsBitTransparent)
{
    FxParameters p;
    auto rack = makeRack(p);
    std::mt19937 rng(1);
    // The range goes to twice full scale, so a clipper left in the empty path would show up as
    // well as a stray gain. The fixed seed makes a failure repeatable.
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float a = dist(rng), b = dist(rng);
        float l = a, r = b;
        rack->processSample(l, r);
        // Compared without a tolerance: an empty slot must be skipped, because even a multiply and
        // add that rounds differently in the last bit would fail here.
        ASSERT_EQ(l, a);
        ASSERT_EQ(r, b);
    }
    EXPECT_EQ(rack->latencySamples(), 0);
}

TEST(FxRack, LegacyAndUnknownTypesActAsEmpty)
{
    FxParameters p;
    p.slots[3].type = 5;
    p.slots[4].type = 99;
    p.slots[5].type = -7;
    auto rack = makeRack(p);
    // setParameters replaces types it does not run with 0 in the stored record, so later code can
    // index by type without meeting 99 or -7. The rack then counts as inactive and the sample
    // passes unchanged.
    EXPECT_EQ(rack->currentParameters().slots[3].type, 0);
    EXPECT_EQ(rack->currentParameters().slots[4].type, 0);
    EXPECT_EQ(rack->currentParameters().slots[5].type, 0);
    EXPECT_FALSE(rack->isAnyActive());
    float l = 0.3f, r = -0.2f;
    rack->processSample(l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.2f);
}

// One order as it might be loaded and the order setParameters must store for it.
struct OrderCase
{
    std::array<int, 16> saved;
    std::array<int, 16> repaired;
};

class OrderRepair : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(OrderRepair, GivesAPermutation)
{
    FxParameters p;
    p.order = GetParam().saved;
    // The repair is part of setParameters, so the rack needs neither prepare nor audio for this
    // test.
    FxRack rack(0);
    rack.setParameters(p);
    const auto& order = rack.currentParameters().order;
    EXPECT_EQ(order, GetParam().repaired);
    std::array<bool, 16> seen {};
    for (int e : order)
    {
        // These two stop the test before a bad entry could index the seen array out of bounds.
        ASSERT_GE(e, 0);
        ASSERT_LE(e, 15);
        EXPECT_FALSE(seen[static_cast<std::size_t>(e)]);
        seen[static_cast<std::size_t>(e)] = true;
    }
}

// The repair is one pass from left to right. In the third case 5 is kept, 16 becomes 0, the second
// 5 becomes 1 and 99 becomes 2. The 0 that follows is now taken, so it becomes 3: a valid entry
// can be displaced by an earlier repair. An order that is already a permutation, like the reversed
// one, comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    SavedOrders, OrderRepair,
    ::testing::Values(
        OrderCase {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        OrderCase {{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        // Values above 15 and duplicates take the lowest unused slot.
        OrderCase {{5, 16, 5, 99, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}, {5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // Negative entries never index a slot.
        OrderCase {{-1, -16, 3, -2147483647 - 1, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                   {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}));

// One row of the mix table: a law number, a mix position and the dry and wet weights expected
// there.
struct LawCase
{
    int law;
    float mix;
    double dry, wet;
};

class MixLaws : public ::testing::TestWithParam<LawCase>
{
};

TEST_P(MixLaws, GiveTheStatedWeights)
{
    const auto c = GetParam();
    const auto w = fxMixWeights(c.mix, c.law);
    EXPECT_NEAR(w.dry, c.dry, 1e-6) << "law " << c.law << " mix " << c.mix;
    EXPECT_NEAR(w.wet, c.wet, 1e-6) << "law " << c.law << " mix " << c.mix;
}

// Computes the expected weights in double precision from the closed form of each law, apart from
// the rack's own code. Five mix positions times eight laws, plus three rows written by hand, give
// 43 cases.
std::vector<LawCase> lawCases()
{
    const double pi = std::numbers::pi;
    std::vector<LawCase> cases;
    // These five values are exact in binary, so widening m to double adds no error to the expected
    // weights.
    for (float m : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        const double c = m;
        // Returns the formula's weights between the ends and exact 1 and 0 at them, so a rounding
        // remainder such as cos(pi / 2) does not enter the table.
        auto clampEnds = [&](double dry, double wet) -> std::pair<double, double> {
            if (c <= 0.0)
                return {1.0, 0.0};
            if (c >= 1.0)
                return {0.0, 1.0};
            return {dry, wet};
        };
        auto add = [&](int law, std::pair<double, double> dw) { cases.push_back({law, m, dw.first, dw.second}); };
        add(0, clampEnds(1.0 - c, c));
        add(1, clampEnds(std::cos(c * pi / 2), std::sin(c * pi / 2)));
        // Law 2 is an equal-power pan whose angle moves slowly near both ends. At c = 0.25 the
        // angle is 45 degrees x expm1(1.5) / expm1(3), about 8.2 degrees, so dry is 0.990 and wet
        // 0.143. Both branches meet at 45 degrees for c = 0.5, where each weight is 0.707.
        const double theta = c <= 0.5 ? pi / 4 * std::expm1(6 * c) / std::expm1(3.0)
                                      : pi / 2 - pi / 4 * std::expm1(6 * (1 - c)) / std::expm1(3.0);
        add(2, clampEnds(std::cos(theta), std::sin(theta)));
        // Law 3 holds one side at full level while the other moves. At c = 0.25 dry is 1 and wet
        // is expm1(1) / expm1(2), about 0.269; at c = 0.5 both are 1.
        add(3, clampEnds(c <= 0.5 ? 1.0 : std::expm1(4 * (1 - c)) / std::expm1(2.0),
                         c <= 0.5 ? std::expm1(4 * c) / std::expm1(2.0) : 1.0));
        // With s = sin^2(c x pi / 2), wet is s and dry is 1 - s^2. At c = 0.5 that is 0.5 wet and
        // 0.75 dry, so the weights do not sum to 1.
        add(4, clampEnds(1 - std::pow(std::sin(c * pi / 2), 4), std::pow(std::sin(c * pi / 2), 2)));
        add(5, {1 - std::pow(std::sin(c * pi / 4), 4), std::pow(std::sin(c * pi / 4), 2)}); // no clamping at the ends
        // Law 6 is linear with both sides capped at 1: c = 0.25 gives dry 1 and wet 0.5, c = 0.5
        // gives 1 and 1.
        add(6, clampEnds(std::min(2 * (1 - c), 1.0), std::min(2 * c, 1.0)));
        add(9, clampEnds(1.0 - c, c)); // unknown laws are linear
    }
    // Plain numbers for law 5 at full mix, independent of the formula above: sin^2(pi / 4) is 0.5,
    // so wet is 0.5 and dry is 1 - 0.25 = 0.75.
    cases.push_back({5, 1.0f, 0.75, 0.5});
    // A mix that is not a number must fall back to fully dry, and one above 1 must act as 1.
    cases.push_back({1, std::numeric_limits<float>::quiet_NaN(), 1.0, 0.0});
    cases.push_back({0, 3.0f, 0.0, 1.0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, MixLaws, ::testing::ValuesIn(lawCases()));

// A width insert with +6 dB gain gives a wet signal of exactly 2x the input
// (mono input, width 1), which makes the dry and wet weights visible.
FxParameters widthSlot(float mix, int law)
{
    FxParameters p;
    auto& s = p.slots[0];
    s.insertMode = 5;
    // Written as a logarithm because the gain must be exactly 2. A plain 6 dB would be 1.9953, and
    // 0.25 would become 0.4988, outside the 1e-6 tolerance of the tests that use this slot.
    s.widthGainDb = 20.0f * std::log10(2.0f);
    s.mix = mix;
    s.mixLawOverride = law;
    return p;
}

TEST(FxRack, SlotMixLawsShapeTheOutput)
{
    {
        auto rack = makeRack(widthSlot(1.0f, 0));
        float l = 0.25f, r = 0.25f;
        rack->processSample(l, r);
        EXPECT_NEAR(l, 0.5f, 1e-6f); // wet only
    }
    {
        auto rack = makeRack(widthSlot(1.0f, 5));
        float l = 0.25f, r = 0.25f;
        rack->processSample(l, r);
        // Law 5 keeps some dry signal even at full mix: 0.5 x 0.5 wet plus 0.75 x 0.25 dry is
        // 0.4375.
        EXPECT_NEAR(l, 0.5f * 0.5f + 0.75f * 0.25f, 1e-6f);
    }
    {
        FxParameters p = widthSlot(0.5f, -1);
        p.slots[0].mixLawOverride = -1;
        // An override of -1 leaves the choice to this flag. At mix 0.5 the weight is sin^2(pi / 4)
        // = 0.5, so the output is again 0.25 + 0.1875 = 0.4375.
        p.slots[0].sineSquaredLaw = true; // law -1: w = sin^2, dry = 1 - w^2
        auto rack = makeRack(p);
        float l = 0.25f, r = 0.25f;
        rack->processSample(l, r);
        const float w = 0.5f;
        EXPECT_NEAR(l, w * 0.5f + (1.0f - w * w) * 0.25f, 1e-6f);
    }
}

TEST(FxRack, ConvolutionSlotLatencyIsReportedAndMeasured)
{
    struct Case
    {
        int routing;
        int branch;
        int tap;
    };
    // The same slot is tried in series, with a late tap, in a parallel lane, as a return and
    // behind the rack. Its cost must be 128 samples in each place.
    for (const Case c : {Case {0, 0, 0}, Case {0, 0, 300}, Case {1, 1, 0}, Case {2, 1, 0}, Case {0, 2, 0}})
    {
        FxParameters p;
        p.routingMode = c.routing;
        p.parallelMix = 0.5f;
        p.returnDb = 0.0f;
        p.slots[2].type = 32;
        p.slots[2].impulse = unitImpulse(c.tap);
        p.branch[2] = c.branch;
        auto rack = makeRack(p);
        // The tap is part of the response and not of the latency, so tap 300 must still report
        // 128.
        EXPECT_EQ(rack->latencySamples(), 128) << c.routing << "/" << c.branch;
        const auto ir = impulseResponse(*rack, 1024);
        if (c.tap == 0)
            EXPECT_EQ(peakIndex(ir), rack->latencySamples()) << c.routing << "/" << c.branch;
        else
        {
            // The dry path is aligned with the wet one: dry at 128, wet at 128 + tap.
            EXPECT_NEAR(ir[128], 0.0f, 1e-6f); // mix 1: wet only
            // The literal repeats the only non-zero tap in the case list, so the two must change
            // together. 128 + 300 = sample 428.
            EXPECT_NEAR(ir[128 + 300], 1.0f, 1e-5f);
        }
        // Parallel and send/return: both lanes arrive together, nothing before.
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(ir[static_cast<std::size_t>(i)], 0.0f) << i;
    }
}

// Lane A is empty and has no latency of its own, so the rack must delay it by lane B's 1,024
// samples. The post-rack slot then runs on the sum and adds its 128, which gives 1,152 in total. A
// lane that was not delayed would split the peak into two halves.
TEST(FxRack, ParallelLanesAlignByLatencyAndPostRackAdds)
{
    FxParameters p;
    p.routingMode = 1;
    p.parallelMix = 0.5f;
    p.slots[1].type = 22; // reports 1,024 samples of latency
    p.branch[1] = 1;
    p.slots[1].mix = 0.0f; // its dry path, aligned inside the slot
    p.slots[7].type = 32;
    p.slots[7].impulse = unitImpulse();
    p.branch[7] = 2;
    auto rack = makeRack(p);
    EXPECT_EQ(rack->latencySamples(), 1024 + 128);
    const auto ir = impulseResponse(*rack, 2048);
    EXPECT_EQ(peakIndex(ir), 1024 + 128);
    EXPECT_NEAR(ir[1024 + 128], 1.0f, 1e-4f); // lane A (delayed to match) + lane B, half each
}

TEST(FxRack, ParallelMixSelectsLanes)
{
    for (float mix : {0.0f, 1.0f})
    {
        FxParameters p;
        p.routingMode = 1;
        p.parallelMix = mix;
        p.slots[0].insertMode = 5; // lane A: x2
        p.slots[0].widthGainDb = 20.0f * std::log10(2.0f);
        p.slots[1].insertMode = 5; // lane B: x0.5
        p.slots[1].widthGainDb = 20.0f * std::log10(0.5f);
        // Slot 0 keeps the default branch, which is lane A, and only slot 1 moves to lane B. With
        // an input of 0.2, mix 0 must give 0.4 and mix 1 must give 0.1, each with nothing from the
        // other lane.
        p.branch[1] = 1;
        auto rack = makeRack(p);
        float l = 0.2f, r = 0.2f;
        rack->processSample(l, r);
        EXPECT_NEAR(l, mix == 0.0f ? 0.4f : 0.1f, 1e-6f);
    }
}

TEST(FxRack, SendReturnWithoutReturnSlotsIsDryOnly)
{
    FxParameters p;
    p.routingMode = 2;
    p.dryDb = -6.0f;
    p.sendDb = -80.0f;
    auto rack = makeRack(p);
    // The stored send stays at the value given, unlike the slot gains and mix, which
    // currentParameters returns already limited.
    EXPECT_EQ(rack->currentParameters().sendDb, -80.0f);
    float l = 0.5f, r = -0.5f;
    rack->processSample(l, r);
    // With no slot on the return the send adds nothing, so only the dry gain acts: 0.5 x 0.501 is
    // about 0.251.
    EXPECT_NEAR(l, 0.5f * std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    EXPECT_NEAR(r, -0.5f * std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
}

TEST(FxRack, SendIsClampedToMinus60Db)
{
    FxParameters p;
    p.routingMode = 2;
    p.sendDb = -80.0f;
    p.returnDb = 0.0f;
    p.dryDb = -60.0f;
    p.slots[0].insertMode = 5; // a return slot passing the send through unchanged
    p.slots[0].type = 0;
    p.branch[0] = 1;
    p.slots[1].type = 33;     // makes the return active (type != 0)
    p.branch[1] = 1;
    p.slots[1].bank(33).controls[0] = 22000.0f;
    p.slots[1].mix = 0.0f;    // mix is forced to 1 on return slots
    auto rack = makeRack(p);
    EXPECT_EQ(rack->currentParameters().slots[0].outputDb, 0.0f);
    float l = 1.0f, r = 1.0f;
    rack->processSample(l, r);
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_LT(std::fabs(l), 0.01f); // send 0.001 plus dry 0.001, through a low-pass
}

// The limits are applied on intake and can be read back without running audio. One end of each
// range is tried: output at most 12 dB, input at least -24 dB, mix at most 1.
TEST(FxRack, OutputGainIsClamped)
{
    FxParameters p;
    p.slots[0].outputDb = 20.0f;
    p.slots[0].inputDb = -30.0f;
    p.slots[0].mix = 2.0f;
    FxRack rack(0);
    rack.setParameters(p);
    EXPECT_EQ(rack.currentParameters().slots[0].outputDb, 12.0f);
    EXPECT_EQ(rack.currentParameters().slots[0].inputDb, -24.0f);
    EXPECT_EQ(rack.currentParameters().slots[0].mix, 1.0f);
}

TEST(FxRack, DisablingASlotFadesToDryIn12Ms)
{
    FxParameters p = widthSlot(1.0f, 0);
    auto rack = makeRack(p);
    p.slots[0].enabled = false;
    rack->setParameters(p);
    // 0.012 x 48000 is 576 samples. The loop runs five samples longer so that the last one read
    // lies past the end of the fade.
    const int fade = static_cast<int>(0.012 * fs);
    float last = 0.0f;
    for (int i = 0; i < fade + 5; ++i)
    {
        float l = 0.25f, r = 0.25f;
        rack->processSample(l, r);
        if (i < fade - 1)
        {
            EXPECT_LT(l, 0.25f + 1e-7f); // wet input is silenced, the dry share grows
        }
        last = l;
    }
    // Exact equality: once the fade has ended the slot must be out of the path, not merely mixed
    // in at a very small weight.
    EXPECT_EQ(last, 0.25f);
}

TEST(FxRack, ConvolutionSlotWithoutImpulsePassesDelayedDry)
{
    FxParameters p;
    p.slots[0].type = 32;
    auto rack = makeRack(p);
    // The latency is the same 128 as with a response loaded. If it depended on the impulse,
    // loading one during playback would shift the output in time.
    EXPECT_EQ(rack->latencySamples(), 128);
    const auto ir = impulseResponse(*rack, 400);
    EXPECT_EQ(peakIndex(ir), 128);
    EXPECT_EQ(ir[128], 1.0f);
}

TEST(FxRack, LevelMatchingHoldsItsGainOnSilence)
{
    FxParameters p = widthSlot(1.0f, 0); // the rack doubles the level
    p.levelMatch = true;
    auto rack = makeRack(p);
    // Five seconds give the slow level comparison time to settle. The rack doubles the sine, so
    // the matching gain must approach 0.5.
    for (int i = 0; i < 5 * 48000; ++i)
    {
        float l = 0.25f * std::sin(0.05f * i), r = l;
        rack->processSample(l, r);
    }
    const float gain = rack->levelMatchGain();
    EXPECT_NEAR(gain, 0.5f, 0.02f);
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        rack->processSample(l, r);
    }
    // The gain must not move at all during a second of silence. Input and output levels carry no
    // information then, and a gain that drifted would make the next note start at the wrong level.
    EXPECT_EQ(rack->levelMatchGain(), gain);
}

TEST(FxRack, MetersFollowTheStatedBallistics)
{
    // A gain of 20 is about 26 dB, so it meets the upper limit of 24. Zero and not-a-number both
    // give the floor of -72 instead of minus infinity or a value that spreads through the meters.
    EXPECT_EQ(FxRack::gainToDecibels(20.0f), 24.0f);
    EXPECT_EQ(FxRack::gainToDecibels(0.0f), -72.0f);
    EXPECT_EQ(FxRack::gainToDecibels(std::numeric_limits<float>::quiet_NaN()), -72.0f);
    EXPECT_EQ(FxRack::decibelsToGain(0.0f), 1.0f);

    FxParameters p = widthSlot(1.0f, 0);
    auto rack = makeRack(p);
    rack->beginTelemetryBlock();
    for (int i = 0; i < 64; ++i)
    {
        float l = 0.5f, r = 0.5f;
        rack->processSample(l, r);
    }
    rack->endTelemetryBlock(64);
    auto t = rack->getTelemetrySnapshot();
    // The input meter reads before the slot's gain and the output meter after it: 0.5 is -6.02 dB
    // and the doubled 1.0 is 0 dB.
    EXPECT_NEAR(t.slots[0].inputDb, 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_NEAR(t.slots[0].outputDb, 0.0f, 1e-4f);
    EXPECT_EQ(t.slots[1].outputDb, -72.0f); // a silent slot
    EXPECT_NEAR(t.outputDb, 0.0f, 1e-4f);

    // An empty block decays like a one-sample block.
    rack->beginTelemetryBlock();
    rack->endTelemetryBlock(0);
    t = rack->getTelemetrySnapshot();
    // The decay constant is 0.35 x 48000 = 16800 samples, so one sample lowers the meter by about
    // 0.0005 dB. The tolerance is smaller than that, so a meter that did not decay at all would
    // fail.
    EXPECT_NEAR(t.outputDb, 20.0f * std::log10(std::exp(-1.0 / (0.35 * fs))), 1e-4f);

    std::atomic<float> meter {0.5f};
    // A peak that is not a number counts as silence, so the meter only decays: 0.5 x 0.5 = 0.25.
    // Storing it would leave the meter stuck, because later results would not be numbers either.
    FxRack::publishBallistic(meter, std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_EQ(meter.load(), 0.25f);
}

// Builds a realistic mixed rack of landed types.
FxParameters mixedRack()
{
    FxParameters p;
    // Slots 7 and 15 have type 0 and get an insert mode below instead, so both kinds of slot run
    // in the same rack.
    const int types[16] = {11, 12, 13, 15, 33, 32, 14, 0, 11, 12, 13, 15, 33, 19, 26, 0};
    for (int k = 0; k < 16; ++k)
    {
        p.slots[static_cast<std::size_t>(k)].type = types[k];
        p.slots[static_cast<std::size_t>(k)].mix = 0.5f;
    }
    p.slots[7].insertMode = 3;  // tanh drive
    p.slots[7].amount = 0.6f;
    p.slots[15].insertMode = 8; // reference delay
    // The response is 2,001 samples long. That is more than the 1,024 that fit without tail
    // partitions, so the partitioned part of the convolution runs too.
    p.slots[5].impulse = unitImpulse(2000, 0.5f);
    // Slots 0 and 3 change places, so processing does not follow the slot numbers.
    p.order = {3, 1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return p;
}

TEST(FxRack, FullRackProcessesWithoutAllocationAndStaysFinite)
{
    FxParameters p = mixedRack();
    auto rack = makeRack(p);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Created only after the rack is built, because prepare may allocate. From here on both the
    // parameter intake and the audio loop are counted.
    tembra::test::AllocationGuard guard;
    for (int block = 0; block < 100; ++block)
    {
        // Per-block intake with changing settings and a type change.
        p.slots[0].mix = 0.3f + 0.004f * block;
        p.slots[8].type = block < 50 ? 11 : 33;
        // Blocks 0 to 33 run in mode 0, 34 to 67 in mode 1 and 68 to 99 in mode 2. The type change
        // at block 50 therefore happens while the rack is in parallel mode.
        p.routingMode = block / 34;
        rack->setParameters(p);
        rack->beginTelemetryBlock();
        for (int i = 0; i < 128; ++i)
        {
            float l = dist(rng), r = dist(rng);
            rack->processSample(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            ASSERT_LT(std::fabs(l), 64.0f);
        }
        rack->endTelemetryBlock(128);
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.deallocations(), 0u);
}

// A response that records the thread it dies on.
struct TracedImpulse final : ImpulseReverb
{
    // Only a reference to the counter is kept, so the counter must outlive every response built on
    // it.
    explicit TracedImpulse(std::atomic<int>& audioDeaths, std::thread::id audio) : deaths(audioDeaths), audioThread(audio) {}
    ~TracedImpulse() override
    {
        // A shared_ptr destroys its object on whichever thread drops the last reference, so the
        // current thread here tells who did that.
        if (std::this_thread::get_id() == audioThread)
            deaths.fetch_add(1);
    }
    void reset(int) noexcept override {}
    void process(int, float& l, float& r) noexcept override { l *= 0.5f; r *= 0.5f; }
    std::atomic<int>& deaths;
    std::thread::id audioThread;
};

TEST(FxRack, ReplacedImpulsesAreReleasedOnTheMessageThread)
{
    FxParameters p;
    p.slots[0].type = 32;
    p.slots[4].type = 32;
    auto rack = makeRack(p);

    std::mutex handoff;
    std::shared_ptr<ImpulseReverb> published; // what the FX rack model publishes
    std::atomic<bool> running {true};
    std::atomic<int> audioDeaths {0};
    std::atomic<std::size_t> audioAllocations {0}, audioDeallocations {0};
    // A default id stands for no thread. The main thread waits until the audio thread has stored
    // its own, since each traced response needs that id when it is built.
    std::atomic<std::thread::id> audioId {};

    std::thread audio([&] {
        audioId.store(std::this_thread::get_id());
        FxParameters snapshot = p; // the engine's per-block snapshot
        std::size_t allocations = 0, deallocations = 0;
        while (running.load())
        {
            {
                std::lock_guard<std::mutex> lock(handoff); // stands in for the processor's atomic copy
                snapshot.slots[0].impulse = published;
                snapshot.slots[4].impulse = published;
            }
            // Starts after the copy under the lock, so the counts cover only the rack's intake and
            // processing. The main thread allocates at the same time, so the zero expected at the
            // end needs a guard that counts its own thread.
            tembra::test::AllocationGuard guard;
            rack->setParameters(snapshot);
            for (int i = 0; i < 128; ++i)
            {
                float l = 0.1f, r = 0.1f;
                rack->processSample(l, r);
            }
            allocations += guard.allocations();
            deallocations += guard.deallocations();
        }
        // The snapshot's own references are the processor's business; drop them off-thread.
        snapshot.slots[0].impulse.reset();
        snapshot.slots[4].impulse.reset();
        audioAllocations.store(allocations);
        audioDeallocations.store(deallocations);
    });
    while (audioId.load() == std::thread::id {})
        std::this_thread::yield();

    // Weak references watch the responses without keeping them alive, so the last loop of the test
    // can show that each one was really destroyed.
    std::vector<std::weak_ptr<ImpulseReverb>> made;
    for (int round = 0; round < 300; ++round)
    {
        std::shared_ptr<ImpulseReverb> next;
        if (round % 3 == 0)
            next = unitImpulse(round % 700); // a real convolution object
        else
            next = std::make_shared<TracedImpulse>(audioDeaths, audioId.load());
        made.push_back(next);
        {
            std::lock_guard<std::mutex> lock(handoff);
            published = std::move(next); // the model's old reference goes here, on this thread
        }
        // Gives the audio thread time to run some blocks. A response may still be replaced before
        // that thread has seen it, and it then dies here on the main thread.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Releasing only every tenth round lets several retired responses wait in the queue at
        // once.
        if (round % 10 == 0)
            rack->releaseRetiredImpulses();
    }
    {
        std::lock_guard<std::mutex> lock(handoff);
        published.reset();
    }
    running.store(false);
    // After the join no other thread uses the rack, so the main thread may call setParameters
    // itself below.
    audio.join();

    EXPECT_EQ(audioDeaths.load(), 0);
    EXPECT_EQ(audioAllocations.load(), 0u);
    EXPECT_EQ(audioDeallocations.load(), 0u);
    rack->setParameters(FxParameters {}); // slots empty: the last responses retire too
    rack->releaseRetiredImpulses();
    EXPECT_EQ(rack->retiredImpulsesPending(), 0u);
    for (const auto& w : made)
        EXPECT_TRUE(w.expired());
}

TEST(FxRack, FullRetireQueueKeepsTheOldImpulse)
{
    FxParameters p;
    p.slots[0].type = 32;
    auto rack = makeRack(p);
    std::atomic<int> deaths {0};
    std::vector<std::weak_ptr<ImpulseReverb>> accepted;
    int rejected = 0;
    for (std::size_t i = 0; i < ImpulseRetireQueue::capacity + 5; ++i)
    {
        // The default thread id matches no running thread, so the death counter plays no part
        // here; the weak references do the checking.
        auto next = std::make_shared<TracedImpulse>(deaths, std::thread::id {});
        p.slots[0].impulse = next;
        rack->setParameters(p);
        if (rack->slot(0).impulse == next.get())
            accepted.push_back(next);
        else
            ++rejected; // the rack kept its current response; the new one stays with its publisher
        // Both outside references are dropped, so an accepted response lives only through the
        // rack, and a rejected one dies at once.
        p.slots[0].impulse.reset();
        next.reset();
    }
    // The first response enters an empty slot and retires nothing. Each of the next "capacity"
    // responses pushes one old response into the queue. Of the capacity + 5 attempts that leaves
    // 4, which find the queue full and must be refused, because replacing the running response
    // would mean destroying it during intake.
    EXPECT_EQ(rejected, 4);
    EXPECT_EQ(accepted.size(), ImpulseRetireQueue::capacity + 1);
    for (const auto& w : accepted)
        EXPECT_FALSE(w.expired()); // nothing the rack took was destroyed by its intake
    EXPECT_EQ(rack->retiredImpulsesPending(), ImpulseRetireQueue::capacity);
    float l = 1.0f, r = 1.0f;
    rack->processSample(l, r);
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_EQ(rack->releaseRetiredImpulses(), ImpulseRetireQueue::capacity);
    // Skips the last accepted response, which is the one still in use by the slot.
    for (std::size_t i = 0; i + 1 < accepted.size(); ++i)
        EXPECT_TRUE(accepted[i].expired());
    EXPECT_FALSE(accepted.back().expired()); // still running in the slot
}

TEST(FxRack, ToneFilterLowPassAttenuatesHighs)
{
    FxParameters p;
    p.slots[0].type = 33;
    auto& bank = p.slots[0].bank(33);
    bank.mode = 1; // LP 24
    bank.controls[0] = 500.0f;
    bank.controls[1] = 10.0f;
    auto rack = makeRack(p);
    // 8 kHz lies four octaves above the cutoff, where a 24 dB per octave slope is near -96 dB, so
    // -40 leaves a wide margin.
    EXPECT_LT(sineGainDb(*rack, 8000.0f, 9600), -40.0);
    const auto& stored = rack->currentParameters().slots[0];
    // Intake translates the tone filter's bank into the slot's ordinary filter fields: mode 1
    // becomes insert mode 1 with the steep slope, and control 0 becomes the cutoff.
    EXPECT_EQ(stored.insertMode, 1);
    EXPECT_EQ(stored.filterSlope24, true);
    EXPECT_EQ(stored.cutoffHz, 500.0f);
}

TEST(FxRack, OversampledShaperIsTransparentAtLowDriveShapeIdentity)
{
    // Shape above 16 is the identity curve: what remains is the oversampling
    // filters' pass band (all-pass up to the half-band edge).
    FxParameters p;
    p.slots[0].insertMode = 2;
    p.slots[0].shape = 17;
    auto rack = makeRack(p);
    EXPECT_NEAR(sineGainDb(*rack, 1000.0f, 9600), 0.0, 0.05);
}
} // namespace

namespace
{
using namespace tembra;

TEST(FxRackGraph, IdleRackShortCircuitsToTheDirectPath)
{
    FxParameters p;
    p.graphMode = true;
    p.graphDirectGain = 0.5f;
    auto rack = makeRack(p);
    float l = 0.1f, r = 0.2f;
    // The four bus inputs are set to 9 so that any leak would be obvious. With no active slot only
    // main and direct count: 0.1 + 0.5 x 0.4 = 0.3 on the left and 0.2 - 0.2 = 0 on the right.
    rack->processGraphSample(l, r, 9.0f, 9.0f, 9.0f, 9.0f, 0.4f, -0.4f);
    EXPECT_FLOAT_EQ(l, 0.1f + 0.2f);
    EXPECT_FLOAT_EQ(r, 0.2f - 0.2f);
    // processSample in graph mode runs the graph path with silent buses.
    l = 0.3f;
    r = 0.3f;
    rack->processSample(l, r);
    EXPECT_FLOAT_EQ(l, 0.3f);
}

TEST(FxRackGraph, BusesReturnThroughTheirSlots)
{
    FxParameters p;
    p.graphMode = true;
    p.graphBusAGain = 0.5f;
    p.graphBusBGain = 0.25f;
    p.slots[2].insertMode = 5; // bus A slot doubling its input
    p.slots[2].widthGainDb = 20.0f * std::log10(2.0f);
    p.graphBus[2] = 1;
    auto rack = makeRack(p);
    float l = 0.0f, r = 0.0f;
    rack->processGraphSample(l, r, 0.1f, 0.1f, 0.8f, 0.8f, 0.0f, 0.0f);
    // Bus A returns 0.5 x (2 x 0.1); bus B has no active slot and no always-return bit.
    EXPECT_FLOAT_EQ(l, 0.1f);

    // The value is a bit mask, and 2 is the bit for bus B. The bus now returns without an active
    // slot and adds 0.25 x 0.8 = 0.2 to bus A's 0.1.
    p.graphBusAlwaysReturn = 2;
    rack->setParameters(p);
    l = r = 0.0f;
    rack->processGraphSample(l, r, 0.1f, 0.1f, 0.8f, 0.8f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(l, 0.1f + 0.25f * 0.8f);
}

TEST(FxRackGraph, CascadeFeedsTheMainOutputIntoBusB)
{
    FxParameters p;
    p.graphMode = true;
    p.graphCascade = true;
    p.graphBusBGain = 0.5f;
    p.slots[0].insertMode = 5; // main bus: x2
    p.slots[0].widthGainDb = 20.0f * std::log10(2.0f);
    auto rack = makeRack(p);
    float l = 0.1f, r = 0.1f;
    rack->processGraphSample(l, r, 0.0f, 0.0f, 0.3f, 0.3f, 0.0f, 0.0f);
    // The main output, 2 x 0.1 = 0.2, joins bus B's own 0.3, and the sum returns at 0.5 as 0.25.
    // The main signal is not added a second time beside the bus; that would give 0.45.
    EXPECT_FLOAT_EQ(l, 0.5f * (0.3f + 0.2f));
}

TEST(FxRackGraph, BandSplitSumsBackToTheInputAtLowFrequency)
{
    FxParameters p;
    p.graphMode = true;
    p.graphBandSplit = true;
    p.graphCrossoverHz = 1000.0f;
    p.slots[0].insertMode = 5; // low band slot, unity
    p.graphBand[0] = 1;
    auto rack = makeRack(p);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // Each call overwrites l and r with its output, so the constant input has to be set again
        // for every sample. One second lets the crossover filters settle.
        l = r = 0.5f;
        rack->processGraphSample(l, r, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    EXPECT_NEAR(l, 0.5f, 1e-3f); // DC passes the low band, the high band is 0 there
}

TEST(FxRack, TypeChangesResetOnlyWhatWasUsed)
{
    FxParameters p;
    p.slots[0].type = 14;
    p.slots[0].mix = 0.5f;
    auto rack = makeRack(p);
    for (int i = 0; i < 256; ++i)
    {
        float l = 0.5f, r = 0.5f;
        rack->processSample(l, r);
    }
    // The mark is set by processing and not by choosing a type, as the 0 for type 33 after a bare
    // setParameters shows. It tells a later intake which processors hold old state and need a
    // reset.
    EXPECT_EQ(rack->slot(0).touched[14], 1);
    p.slots[0].type = 33;
    rack->setParameters(p);
    EXPECT_EQ(rack->slot(0).touched[33], 0); // the tone filter starts cleared
    EXPECT_EQ(rack->slot(0).touched[14], 1); // the space reverb's state stays until it is chosen again
    p.slots[0].type = 14;
    rack->setParameters(p);
    EXPECT_EQ(rack->slot(0).touched[14], 0); // chosen again after use: reset
    EXPECT_EQ(rack->slot(0).activeType, 14);
}

TEST(FxRack, TellsTheShimmerWhetherItsSlotIsDisabled)
{
    FxParameters p;
    p.slots[0].type = 14;
    p.slots[0].bank(14).mode = 6; // Shimmer
    p.slots[0].enabled = false;
    auto rack = makeRack(p);
    float l = 0.5f, r = 0.5f;
    rack->processSample(l, r);
    // The shimmer must exist although its slot is disabled. The assert also stops the test before
    // the next line could follow a null pointer.
    ASSERT_NE(rack->slot(0).expanded->shimmerReverb(), nullptr);
    EXPECT_TRUE(rack->slot(0).expanded->shimmerReverb()->isSlotDisabled());
    p.slots[0].enabled = true;
    rack->setParameters(p);
    rack->processSample(l, r);
    EXPECT_FALSE(rack->slot(0).expanded->shimmerReverb()->isSlotDisabled());
}

TEST(FxRack, KeyTrackedToneFilterFollowsTheNote)
{
    auto gainAt = [](float keyOffset) {
        FxParameters p;
        p.slots[0].type = 33;
        auto& bank = p.slots[0].bank(33);
        bank.mode = 6; // LP Key
        bank.controls[0] = 1000.0f;
        bank.controls[1] = 0.0f;
        // At 100 the cutoff follows the note in full: an offset of 24 semitones multiplies it by
        // 2^(24 / 12) = 4.
        bank.controls[3] = 100.0f;
        auto rack = makeRack(p);
        rack->setKeyOffset(keyOffset);
        return sineGainDb(*rack, 3000.0f, 24000);
    };
    // Two octaves up moves the cutoff from 1 kHz to 4 kHz: 3 kHz passes far better.
    EXPECT_GT(gainAt(24.0f), gainAt(0.0f) + 12.0);
}

TEST(FxRack, LevelLawAndZeroLevelOffset)
{
    FxParameters p = widthSlot(1.0f, 0);
    p.slots[0].widthGainDb = 0.0f;
    p.slots[0].levelLaw = true;
    p.slots[0].level = 0.25f; // 4 x 0.25^2 = 0.25
    auto rack = makeRack(p);
    float l = 0.4f, r = 0.4f;
    rack->processSample(l, r);
    EXPECT_NEAR(l, 0.1f, 1e-6f);

    // Level 0 without the law and a level offset: the wet part is silent, the dry part stays.
    FxParameters q = widthSlot(0.5f, 0);
    q.slots[0].widthGainDb = 0.0f;
    q.slots[0].level = 0.0f;
    auto second = makeRack(q);
    ModulationFrame frame {};
    // The offset must not lift a level that is set to zero. The output stays at the dry half, 0.5
    // x 0.4 = 0.2, and any wet signal let through would raise it.
    frame.fxOutputSquared[0] = 0.3f;
    second->setGlobalModulation(frame);
    l = r = 0.4f;
    second->processSample(l, r);
    EXPECT_NEAR(l, 0.2f, 1e-6f);
}

TEST(FxRack, OutputDcBlockOnCompressorSlotRemovesDc)
{
    FxParameters p;
    p.slots[0].type = 28;
    p.slots[0].outputDcBlock = true;
    p.slots[0].mix = 0.0f; // the dry path alone shows the block
    auto rack = makeRack(p);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        l = r = 0.5f;
        rack->processSample(l, r);
    }
    // After a second of constant 0.5 less than 2 percent may remain. With the mix at 0 this also
    // shows that the block acts after dry and wet are summed.
    EXPECT_LT(std::fabs(l), 0.01f);
}
} // namespace

namespace
{
using namespace tembra;

TEST(FxRack, DriveInsertShapesThroughTheCurveTable)
{
    struct Case
    {
        int mode, shape;
        float amount, ceiling;
    };
    // Shape 2 limits at 0.9; mode 4's built-in curve at 0.8333; mode 3's tanh at 0.97.
    for (const Case c : {Case {2, 2, 1.0f, 0.9f}, Case {4, 0, 1.0f, 0.8333333f}, Case {3, 0, 0.5f, 0.97f}})
    {
        FxParameters p;
        p.slots[0].insertMode = c.mode;
        p.slots[0].shape = c.shape;
        p.slots[0].amount = c.amount;
        auto rack = makeRack(p);
        float peak = 0.0f;
        for (int i = 0; i < 9600; ++i)
        {
            // The amplitude of 2.5 is far above every ceiling in the table, so the flat part of
            // each curve decides the peak.
            float l = 2.5f * std::sin(2.0f * 3.14159265f * 200.0f * i / 48000.0f), r = l;
            rack->processSample(l, r);
            if (i > 2000)
                peak = std::max(peak, std::fabs(l));
        }
        // The peak must lie between 85 and 108 percent of the ceiling; for 0.9 that is 0.765 to
        // 0.972. The lower bound catches a curve that was not applied at the right level, the
        // upper one a missing limit.
        EXPECT_LT(peak, c.ceiling * 1.08f) << c.mode << "/" << c.shape;
        EXPECT_GT(peak, c.ceiling * 0.85f) << c.mode << "/" << c.shape;
    }
}
} // namespace

namespace
{
using namespace tembra;

TEST(FxRack, SceneMixRetargetsSlotMixAndSnapJumps)
{
    FxParameters p = widthSlot(1.0f, 0);
    p.slots[0].widthGainDb = 0.0f;
    p.slots[0].insertMode = 5;
    p.slots[0].width = -1.0f; // wet swaps the channels: L - R shows the wet share
    auto rack = makeRack(p);
    FxParameters scene = p;
    scene.slots[0].mix = 0.25f;
    scene.slots[3].mix = 7.0f;
    rack->setSceneMix(scene);
    EXPECT_EQ(rack->currentParameters().slots[0].mix, 0.25f);
    EXPECT_EQ(rack->currentParameters().slots[3].mix, 1.0f);
    // Makes the mix jump to its new target. Without this the first sample could still lie on the
    // ramp from 1 to 0.25.
    rack->snapControlsToParameters();
    float l = 1.0f, r = 0.0f;
    rack->processSample(l, r);
    // Linear law at 0.25: 0.75 dry (1, 0) + 0.25 wet (0, 1).
    EXPECT_NEAR(l, 0.75f, 1e-6f);
    EXPECT_NEAR(r, 0.25f, 1e-6f);
}

TEST(ImpulseReverbSplit, TailPartitionsFollowTheLength)
{
    // The first 1,024 samples need no tail partition, and each further block of 1,024, even a
    // started one, adds one: 8,192 gives 7 and 8,193 gives 8. Only the first sample is non-zero,
    // so the count follows the length and not the content.
    for (const auto& [length, partitions] : {std::pair {1024, 0}, std::pair {1025, 1}, std::pair {8192, 7}, std::pair {8193, 8}})
    {
        ImpulseBuffer b(2, length);
        b.channels[0][0] = 1.0f;
        auto reverb = Tembra3ImportedImpulse::fromBuffer(b, fs, fs, false, true);
        ASSERT_TRUE(reverb);
        EXPECT_EQ(reverb->tailPartitions(), partitions) << length;
    }
}
} // namespace
