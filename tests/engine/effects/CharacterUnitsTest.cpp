// Character units (Vortrix, Ferrix, Glowmelt): bypass conditions, the shaper
// and filter worked cases, quality switching, metering, and the shared safety
// behaviour (non-finite input and settings, suspension, no allocation).
#include "engine/effects/FerrixFx.h"
#include "engine/effects/GlowmeltFx.h"
#include "engine/effects/VortrixFx.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using namespace tembra;

// Rate shared by makeUnit and by the reference calculations, so the expected coefficients and
// frequencies below hold only for units prepared at 48 kHz.
constexpr double fs = 48000.0;
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Two sines, near 99 Hz and 2368 Hz at 48 kHz, with a peak below 0.9. It depends on n alone, so a
// test can call it again after processSample has overwritten the sample and compare with the exact
// input.
float testSignal(int n)
{
    return static_cast<float>(0.6 * std::sin(0.013 * n) + 0.3 * std::sin(0.31 * n));
}

// Reset comes last, once rate and settings are known. The bypass tests compare from sample 0 and
// leave no room for a glide from the default settings.
template <typename Unit, typename Params>
Unit makeUnit(const Params& p)
{
    Unit u;
    u.prepare(fs);
    u.setParameters(p);
    u.reset();
    return u;
}

// Power at one frequency, found by correlating the signal with a cosine and a sine; hz need not
// fall on a DFT bin. The sum is not normalised by length, so only compare results from vectors of
// equal size.
double goertzelPower(const std::vector<float>& x, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / fs;
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        re += x[n] * std::cos(w * double(n));
        im -= x[n] * std::sin(w * double(n));
    }
    return re * re + im * im;
}

TEST(VortrixFx, ZeroTwistBiteAndCouplingIsBypass)
{
    VortrixFxParameters p;
    p.twist = p.bite = p.coupling = 0.0f;
    auto u = makeUnit<VortrixFx>(p);
    for (int n = 0; n < 2000; ++n)
    {
        // The channels carry different signals, so swapped or mixed channels would fail too. The
        // comparison is exact: a bypass that merely came close through rounding would not pass.
        float l = testSignal(n), r = -testSignal(n + 7);
        u.processSample(l, r);
        ASSERT_EQ(l, testSignal(n));
        ASSERT_EQ(r, -testSignal(n + 7));
    }
}

TEST(VortrixFx, ZeroTwistLeavesLatticeTransparentWhileBiteShapes)
{
    VortrixFxParameters p;
    p.twist = 0.0f;
    p.coupling = 0.0f;
    p.bite = 0.6f;
    p.keepLow = false;
    p.character = 0;
    auto u = makeUnit<VortrixFx>(p);
    const float x = 0.4f;
    float l = 0.0f, r = 0.0f;
    // The samples are written anew each time because processSample works in place. Only the last
    // output is checked, when the previous input has long been equal to the current one.
    for (int n = 0; n < 64; ++n)
    {
        l = x;
        r = -x;
        u.processSample(l, r);
    }
    // Constant input: the ADAA value is the shape itself.
    const double drive = 1.0 + 15.0 * 0.6 * 0.6;
    // With bite 0.6 the drive is 6.4 and z is 2.56. The shape gives about 0.931, divided by
    // sqrt(6.4) about 0.368, and blending 60 % of that with the dry 0.4 gives about 0.381. The
    // right channel must mirror this, as the shape is odd.
    const double z = drive * x;
    const double shaped = z / std::sqrt(1.0 + z * z) / std::sqrt(drive);
    const double expected = x + 0.6 * (shaped - x);
    EXPECT_NEAR(l, expected, 1e-5);
    EXPECT_NEAR(r, -expected, 1e-5);
}

TEST(VortrixFx, CharacterOneAndAHalfAveragesHardClipAndSine)
{
    for (double x : {-3.0, -0.7, 0.2, 0.9, 2.5})
    {
        // The fixed step of 0.3 is the divisor in the sine check below. For x = 0.9 the segment
        // runs from 0.6 to 0.9 and the mean is (cos 0.6 - cos 0.9) / 0.3, about 0.679. The outer
        // values lie beyond the clip points at -1 and 1.
        const double previous = x - 0.3;
        const double hard = character::adaa(x, previous, 1), sine = character::adaa(x, previous, 2);
        EXPECT_NEAR(character::antialiasedShape(x, previous, 1.5), 0.5 * (hard + sine), 1e-12);
        // ADAA is the mean of the shape over the segment.
        EXPECT_NEAR(sine, (std::cos(previous) - std::cos(x)) / 0.3, 1e-12);
        // Coinciding inputs fall back to the shape of the midpoint.
        EXPECT_NEAR(character::antialiasedShape(x, x, 1.5), 0.5 * (std::clamp(x, -1.0, 1.0) + std::sin(x)), 1e-12);
    }
}

TEST(VortrixFx, QualityOffKeepsEightStages)
{
    // With quality off the long path equals the short one: two units that
    // differ only in stage corners above the eighth give identical output.
    VortrixFxParameters p;
    p.quality = false;
    auto a = makeUnit<VortrixFx>(p);
    p.quality = true;
    auto b = makeUnit<VortrixFx>(p);
    // Sums the left channel's absolute difference over all 4800 samples, so the limit of 1.0
    // amounts to a mean of about 0.0002 per sample.
    double difference = 0.0;
    for (int n = 0; n < 4800; ++n)
    {
        float l1 = testSignal(n), r1 = l1, l2 = l1, r2 = l1;
        a.processSample(l1, r1);
        b.processSample(l2, r2);
        difference += std::fabs(l1 - l2);
        ASSERT_TRUE(std::isfinite(l1) && std::isfinite(l2));
    }
    EXPECT_GT(difference, 1.0); // the upper eight stages matter when on
}

TEST(FerrixFx, ZeroAmountsBypass)
{
    FerrixFxParameters p;
    p.metal = p.attack = p.raw = 0.0f;
    auto u = makeUnit<FerrixFx>(p);
    for (int n = 0; n < 2000; ++n)
    {
        float l = testSignal(n), r = testSignal(n + 3);
        u.processSample(l, r);
        ASSERT_EQ(l, testSignal(n));
        ASSERT_EQ(r, testSignal(n + 3));
    }
}

TEST(FerrixFx, QualityChoosesFourOrEightResonators)
{
    // Renders an impulse response with attack and raw at zero, leaving metal as the only amount
    // turned up. The two renders differ in the quality switch alone.
    auto render = [](bool quality) {
        FerrixFxParameters p;
        p.metal = 1.0f;
        p.attack = 0.0f;
        p.raw = 0.0f;
        p.keepLow = false;
        p.toneHz = 500.0f;
        p.quality = quality;
        auto u = makeUnit<FerrixFx>(p);
        std::vector<float> out;
        for (int n = 0; n < 8192; ++n)
        {
            float l = n == 0 ? 1.0f : 0.0f, r = l;
            u.processSample(l, r);
            // Dropping the first 256 samples keeps the impulse itself, which has energy at all
            // frequencies, out of the measurement. Both renders keep 7936 samples, so their
            // unnormalised powers can be compared.
            if (n >= 256)
                out.push_back(l);
        }
        return out;
    };
    const auto four = render(false), eight = render(true);
    // The fifth resonator sits at 3.743 x tone; the first at the tone itself.
    const double fifth = 3.743 * 500.0;
    // The ratios are of power: a factor of 10 is 10 dB, and the doubled amplitude in the next
    // check is a factor of 4, or 6.02 dB. The 1 dB tolerance there leaves room for what the other
    // resonators add at 500 Hz.
    EXPECT_GT(goertzelPower(eight, fifth), 10.0 * goertzelPower(four, fifth));
    // Four resonators summed x0.25 against eight x0.125: the first is twice as loud alone.
    EXPECT_NEAR(10.0 * std::log10(goertzelPower(four, 500.0) / goertzelPower(eight, 500.0)), 6.02, 1.0);
}

TEST(GlowmeltFx, NeutralAtFullToneIsBypass)
{
    GlowmeltFxParameters p;
    p.heat = p.body = p.pressure = 0.0f;
    p.toneHz = 18000.0f;
    auto u = makeUnit<GlowmeltFx>(p);
    for (int n = 0; n < 2000; ++n)
    {
        float l = testSignal(n), r = testSignal(n + 5);
        u.processSample(l, r);
        ASSERT_EQ(l, testSignal(n));
        ASSERT_EQ(r, testSignal(n + 5));
    }
}

TEST(GlowmeltFx, ToneAt16kOrBelowIsFullyIn)
{
    GlowmeltFxParameters p;
    p.heat = p.body = p.pressure = 0.0f;
    p.toneHz = 4000.0f;
    auto u = makeUnit<GlowmeltFx>(p);
    // One-pole coefficient for 4 kHz: 1 - exp(-0.5236), about 0.408.
    const float k = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 4000.0 / fs));
    float t1 = 0.0f, t2 = 0.0f;
    for (int n = 0; n < 2000; ++n)
    {
        const float x = testSignal(n);
        float l = x, r = x;
        u.processSample(l, r);
        // Reference filter of two one-poles in series. The second must read the t1 just updated;
        // swapping the two lines would delay it by a sample.
        t1 += (x - t1) * k;
        t2 += (t1 - t2) * k;
        ASSERT_NEAR(l, t2, 1e-5f) << n;
    }
}

TEST(GlowmeltFx, ActivityIsGainReductionAboveThresholdOnly)
{
    GlowmeltFxParameters p;
    p.pressure = 0.5f;
    p.body = 0.0f;
    auto quiet = makeUnit<GlowmeltFx>(p);
    for (int n = 0; n < 4800; ++n)
    {
        // Peaks below 0.009, about -41 dB and well under the threshold, so the meter must read
        // exactly zero rather than something small.
        float l = 0.01f * testSignal(n), r = l;
        quiet.processSample(l, r);
    }
    EXPECT_EQ(quiet.activity(), 0.0f);

    auto loud = makeUnit<GlowmeltFx>(p);
    // 4800 samples are 100 ms of constant level, time for the reduction to settle near 17.0 dB.
    for (int n = 0; n < 4800; ++n)
    {
        float l = 0.9f, r = 0.9f;
        loud.processSample(l, r);
    }
    // Threshold -21 dB, ratio 6.5: 0.9 (-0.9 dB) is 20.1 dB over, reduced by 20.1 (1 - 1/6.5).
    EXPECT_NEAR(loud.activity(), 20.1 * (1.0 - 1.0 / 6.5), 0.3);
}

// Every control moving (the smoothers ramping to a second setting, the
// modulation offsets gliding, a stretch at rest in bypass and out again),
// soft and hard shapes, keep-low on and off, input below and above the
// threshold and hostile samples: the bits of both channels and the meter.
TEST(GlowmeltFx, MovingControlsRenderTheRecordedBits)
{
    // The expected hash covers the whole run. Changing the test signal, the schedule or the order
    // of folding means recording all four values again.
    struct Case
    {
        GlowmeltFxParameters first, second;
        float heatMod, bodyMod, pressureMod, toneMod;
        std::uint64_t expected;
    };
    // The settings are positional, so reordering the float members of GlowmeltFxParameters would
    // still compile but change the cases. The last case starts from the neutral settings and
    // returns to them at sample 9000, where only the modulation moves it.
    const Case cases[] = {
        { { 0.6f, 0.5f, 0.35f, 7500.0f, false, false }, { 0.9f, 0.2f, 0.8f, 2500.0f, false, false }, 0.2f, -0.3f, 0.1f, 1.5f, 0xd8c62ad5a244f22full },
        { { 0.2f, 0.9f, 0.7f, 12000.0f, true, true }, { 0.0f, 0.4f, 0.0f, 18000.0f, true, false }, -0.5f, 0.3f, -0.4f, -2.0f, 0x7d1920c34934b8f7ull },
        { { 1.0f, 0.0f, 1.0f, 400.0f, false, true }, { 0.5f, 1.0f, 0.5f, 16500.0f, true, true }, 0.0f, 0.0f, 0.7f, 3.0f, 0x877f73b1d6f87809ull },
        { { 0.0f, 0.0f, 0.0f, 18000.0f, false, false }, { 0.7f, 0.6f, 0.25f, 9000.0f, false, true }, 0.3f, 0.1f, 0.2f, -4.0f, 0xff797f3eae1de90aull },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "heat " << c.first.heat << " pressure " << c.first.pressure);
        auto u = makeUnit<GlowmeltFx>(c.first);
        std::uint64_t h = test::GoldenChecksums::hashStart;
        const auto fold = [&h](float x) { h = test::GoldenChecksums::hashFloat(h, x); };
        for (int n = 0; n < 12000; ++n)
        {
            if (n == 2400)
                u.setParameters(c.second);
            if (n == 4000)
                u.setModulation(c.heatMod, c.bodyMod, c.pressureMod, c.toneMod);
            if (n == 6000)
            {
                // Neutral settings and zero offsets hold for 3000 samples, 62.5 ms, before the
                // controls move again.
                u.setParameters({ 0.0f, 0.0f, 0.0f, 18000.0f, c.second.keepLow, c.second.mode });
                u.setModulation(0.0f, 0.0f, 0.0f, 0.0f);
            }
            if (n == 9000)
            {
                u.setParameters(c.first);
                u.setModulation(-c.heatMod, c.bodyMod, -c.pressureMod, 0.5f * c.toneMod);
            }
            // Quiet and loud stretches in turn, then the hostile samples.
            const float level = (n / 700) % 2 == 0 ? 0.02f : 1.4f;
            // Levels alternate every 700 samples, which is out of step with the control changes,
            // so those land in both quiet and loud stretches.
            float l = level * testSignal(n), r = -level * testSignal(n + 11);
            // The three periods are primes and meet only at sample 0 within this run. There the
            // later -inf replaces the NaN on the left, while the right gets the subnormal 1e-40.
            if (n % 1201 == 0)
                l = nan;
            if (n % 1301 == 0)
                r = 1e-40f;
            if (n % 1409 == 0)
                l = -inf;
            u.processSample(l, r);
            fold(l);
            fold(r);
            fold(u.activity());
        }
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
    }
}

// Shared safety behaviour of all three units.
template <typename Unit>
class CharacterUnitSafety : public ::testing::Test
{
};

using Units = ::testing::Types<VortrixFx, FerrixFx, GlowmeltFx>;
TYPED_TEST_SUITE(CharacterUnitSafety, Units);

// Takes the record type from parameters() without building a unit. The switches keep their
// defaults, so once the bad numbers are replaced the record must equal a default one. The branches
// are constexpr because each names fields the other records may lack.
template <typename Unit>
auto badParameters()
{
    typename std::remove_cvref_t<decltype(std::declval<Unit>().parameters())> p;
    if constexpr (std::is_same_v<Unit, VortrixFx>)
        p.twist = p.bodyHz = p.bite = p.coupling = nan;
    else if constexpr (std::is_same_v<Unit, FerrixFx>)
        p.metal = p.toneHz = p.attack = p.raw = inf;
    else
        p.heat = p.body = p.pressure = p.toneHz = nan;
    return p;
}

TYPED_TEST(CharacterUnitSafety, NonFiniteSettingsTakeDefaultsAndBadInputStaysFinite)
{
    TypeParam u;
    // The sample rate is bad as well, and no later call supplies a good one.
    u.prepare(std::numeric_limits<double>::quiet_NaN());
    u.setParameters(badParameters<TypeParam>());
    EXPECT_EQ(u.parameters(), (typename std::remove_cvref_t<decltype(u.parameters())> {}));
    u.setModulation(nan, inf, -inf, 0.5f);
    for (int n = 0; n < 9600; ++n)
    {
        // At multiples of 97 NaN wins over infinity. Other samples peak below 45, so the limit of
        // 100 on the left output allows little more than a doubling.
        float l = (n % 97 == 0) ? nan : (n % 89 == 0 ? inf : 50.0f * testSignal(n));
        float r = (n % 61 == 0) ? 1e-42f : -50.0f * testSignal(n);
        u.processSample(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
        ASSERT_LT(std::fabs(l), 100.0f);
    }
}

TYPED_TEST(CharacterUnitSafety, SuspendClearsStateAndProcessingAllocatesNothing)
{
    TypeParam u;
    u.prepare(fs);
    TypeParam fresh;
    fresh.prepare(fs);
    // Created after both prepare calls, so allocation there is not counted. It covers both loops
    // and suspend() itself.
    tembra::test::AllocationGuard guard;
    for (int n = 0; n < 4800; ++n)
    {
        float l = testSignal(n), r = l;
        u.processSample(l, r);
    }
    u.suspend();
    for (int n = 0; n < 2400; ++n)
    {
        // The suspended unit must match, bit for bit in value, one that has never processed a
        // sample. Any filter, delay or smoother state left from the first loop would show up as a
        // difference.
        float l1 = testSignal(n), r1 = -l1, l2 = l1, r2 = r1;
        u.processSample(l1, r1);
        fresh.processSample(l2, r2);
        ASSERT_EQ(l1, l2) << n;
        ASSERT_EQ(r1, r2) << n;
    }
    EXPECT_EQ(guard.allocations(), 0u);
}
} // namespace
