// RANDOMIZE and MUTATE: the seeded stream, the worked values bit for bit,
// every control class against a double-precision reading of its rule, locks,
// unusable amounts, clamping and the random cutoff's range. Pinned bit
// patterns make any build that contracts or reorders the arithmetic fail.
#include "content/presets/ControlledMutation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using namespace tembra::preset;

// The braces fill the fields by position, so section goes second although it is the last argument
// here. Tests that set no locks can leave it out.
MutationParameter control(std::uint64_t key, MutationControl kind, float value, float minimum, float maximum,
                          MutationSection section = MutationSection::oscillator)
{
    return { key, section, kind, value, minimum, maximum };
}

// Leaves the locks at their defaults; tests that need them set them on the returned copy.
MutationConfig config(std::uint32_t seed, float amount, bool randomise)
{
    MutationConfig c;
    c.seed = seed;
    c.amount = amount;
    c.randomise = randomise;
    return c;
}

// Comparing bits is stricter than comparing floats: it tells 0.0 from -0.0 and shows a difference
// in the last binary digit.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(ControlledMutation, SeededStream)
{
    MutationRandom one(1);
    EXPECT_EQ(one.state(), 0x96A0F96Bu);
    one.step();
    // The first step after seeding chooses one of six palette rows by remainder, row 1 for seed 1.
    // Each control's draw then follows a further step, so an extra step anywhere shifts all later
    // results.
    EXPECT_EQ(one.state() % 6, 1u);
    for (const float expected : { 0.65459f, -0.75289f, -0.35571f })
    {
        one.step();
        // The expected draws are rounded to five decimals, which alone can be off by 5e-6.
        EXPECT_NEAR(one.draw(), expected, 5e-6f);
    }

    MutationRandom other(12345);
    other.step();
    EXPECT_EQ(other.state() % 6, 3u);
    other.step();
    EXPECT_NEAR(other.draw(), 0.99892f, 5e-6f);

    // The seed whose mixed state is 0 falls back to the offset itself (no stuck xorshift).
    MutationRandom zero(0x61C88647u);
    // The seed and the offset add up to 2^32, which wraps to 0 in 32 bits. Xorshift maps 0 to 0,
    // so without the fallback each draw from this seed would be the same.
    EXPECT_EQ(zero.state(), 0x9E3779B9u);
}

// At amount 1 RANDOMIZE goes all the way to the target, whatever the start value, while MUTATE
// covers 0.32 of the distance.
TEST(ControlledMutation, WorkedWaveValuesBitForBit)
{
    const std::vector<MutationParameter> wave { control(7, MutationControl::wave, 50.0f, 0.0f, 100.0f) };

    const auto randomised = buildControlledMutation(wave, config(1, 1.0f, true));
    ASSERT_EQ(randomised.size(), 1u);
    EXPECT_EQ(randomised[0].key, 7u);
    EXPECT_EQ(bitsOf(randomised[0].value), bitsOf(90.164268f)); // 81 + 14 × 0.6545906
    // The hex form pins the result itself; the decimal above is the same float in readable form.
    EXPECT_EQ(bitsOf(randomised[0].value), 0x42B4541Bu);

    const auto mutated = buildControlledMutation(wave, config(1, 1.0f, false));
    ASSERT_EQ(mutated.size(), 1u);
    // 50 + 0.32 × (90.164268 − 50) = 62.852566.
    EXPECT_EQ(bitsOf(mutated[0].value), bitsOf(62.852566f));
    EXPECT_EQ(bitsOf(mutated[0].value), 0x427B6907u);
}

// Shows that one call picks a single palette row and then takes one new draw per control, in list
// order.
TEST(ControlledMutation, DrawsReachTheControlsInOrder)
{
    // Grain controls at 0 land on col 3 + 2 h: row 1 of seed 1 has col 3 = 9.
    std::vector<MutationParameter> grains;
    for (std::uint64_t k = 0; k < 3; ++k)
        grains.push_back(control(k, MutationControl::grain, 0.0f, -100.0f, 100.0f));
    const auto changes = buildControlledMutation(grains, config(1, 1.0f, true));
    ASSERT_EQ(changes.size(), 3u);
    // These are the three draws that the seeded stream test reads directly from the generator.
    const float draws[] = { 0.65459f, -0.75289f, -0.35571f };
    // The first control gives 9 + 2 × 0.65459 = 10.30918. The factor 2 also doubles the rounding
    // error of the listed draws to 1e-5, so the tolerance is wider than in the stream test.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(changes[i].value, 9.0f + 2.0f * draws[i], 2e-5f) << i;

    // Seed 12345 picks row 3 (col 3 = 7).
    const auto row3 = buildControlledMutation({ grains[0] }, config(12345, 1.0f, true));
    ASSERT_EQ(row3.size(), 1u);
    EXPECT_NEAR(row3[0].value, 7.0f + 2.0f * 0.99892f, 2e-5f);
}

// Each class's rule read in double precision from the palette row and draw.
TEST(ControlledMutation, EveryClassFollowsItsRule)
{
    // Columns 0 to 4 are targets to move towards, 6, 7 and 9 are amounts to add, and 5, 8 and 10
    // are shifts in octaves. Decay and release share column 10.
    const double row1[11] = { 81, 18, 64, 9, 20, 0.5, 13, 0.8, -0.1, 8, 0.25 };
    MutationRandom random(1);
    // The first step picks the row, which is written out above, and the second leads to the first
    // control's draw.
    random.step();
    random.step();
    const double h = random.draw(); // every control below is the first of its call

    struct Case
    {
        MutationControl kind;
        float value, minimum, maximum;
    };
    // The expected values below are not clamped, so each start must stay inside its range after
    // the move. Drive, for example, reaches 1 + 0.8 × (0.8 + 0.4 × 0.65459) = 1.849, well under
    // 10.
    const std::vector<Case> cases {
        { MutationControl::wave, 50, 0, 100 },          { MutationControl::warpAmount, 10, 0, 100 },
        { MutationControl::stereoSpread, 30, 0, 100 },  { MutationControl::grain, 5, 0, 100 },
        { MutationControl::motionAmount, 25, 0, 100 },  { MutationControl::cutoff, 1200, 20, 20000 },
        { MutationControl::resonance, 20, 0, 100 },     { MutationControl::drive, 1, 0, 10 },
        { MutationControl::lfoRate, 2.5f, 0.01f, 50 },  { MutationControl::fxMix, 40, 0, 100 },
        { MutationControl::decay, 300, 1, 10000 },      { MutationControl::release, 450, 1, 10000 },
    };
    for (const bool randomise : { true, false })
    {
        // The strength is 0.8 for RANDOMIZE and 0.8 × 0.32 = 0.256 for MUTATE.
        const double l = 0.8 * (randomise ? 1.0 : 0.32);
        for (const auto& c : cases)
        {
            const double v = c.value;
            double expected = v;
            switch (c.kind)
            {
                case MutationControl::wave: expected = v + l * (row1[0] + 14 * h - v); break;
                case MutationControl::warpAmount: expected = v + l * (row1[1] + 5 * h - v); break;
                case MutationControl::stereoSpread: expected = v + l * (row1[2] + 7 * h - v); break;
                case MutationControl::grain: expected = v + l * (row1[3] + 2 * h - v); break;
                case MutationControl::motionAmount: expected = v + l * (row1[4] + 4 * h - v); break;
                case MutationControl::cutoff:
                    // RANDOMIZE interpolates in octaves towards a point between 650 and 18000 Hz,
                    // so a draw of 0 aims at their geometric mean, about 3421 Hz, and not at the
                    // arithmetic middle. MUTATE, on the next line, ignores that band and shifts
                    // the present value by the row's octaves.
                    expected = randomise ? std::exp2(std::log2(v) + l * (std::log2(650.0) + (0.5 * h + 0.5) * (std::log2(18000.0) - std::log2(650.0)) - std::log2(v)))
                                         : v * std::exp2(l * (row1[5] + 0.15 * h));
                    break;
                case MutationControl::resonance: expected = v + l * (row1[6] + 3 * h); break;
                case MutationControl::drive: expected = v + l * (row1[7] + 0.4 * h); break;
                case MutationControl::lfoRate: expected = v * std::exp2(l * (row1[8] + 0.12 * h)); break;
                case MutationControl::fxMix: expected = v + l * (row1[9] + 2 * h); break;
                // Decay takes only 0.55 of the octave shift that release takes in full. With
                // RANDOMIZE, 0.8 × (0.55 × 0.25 + 0.1 × 0.65459) = 0.1624 octaves, so 300 becomes
                // about 335.7.
                case MutationControl::decay: expected = v * std::exp2(l * (0.55 * row1[10] + 0.1 * h)); break;
                case MutationControl::release: expected = v * std::exp2(l * (row1[10] + 0.12 * h)); break;
            }
            const auto changes = buildControlledMutation({ control(0, c.kind, c.value, c.minimum, c.maximum) },
                                                         config(1, 0.8f, randomise));
            ASSERT_EQ(changes.size(), 1u) << static_cast<int>(c.kind);
            // The tolerance is relative, about seventeen float epsilons, so it suits a drive near
            // 1 as well as a cutoff in the thousands. The exact bits are pinned by the next test.
            EXPECT_NEAR(changes[0].value, expected, std::abs(expected) * 2e-6)
                << "class " << static_cast<int>(c.kind) << (randomise ? " RANDOMIZE" : " MUTATE");
        }
    }
}

// One control per class at amount 0.8: the exact bits of every result.
TEST(ControlledMutation, ResultsArePinnedBitForBit)
{
    // Position decides which draw a control gets. Inserting or moving a line changes the results
    // of the controls after it, so append new ones at the end and extend the bit lists to match.
    std::vector<MutationParameter> controls {
        control(0, MutationControl::wave, 50, 0, 100),        control(1, MutationControl::warpAmount, 10, 0, 100),
        control(2, MutationControl::stereoSpread, 30, 0, 100), control(3, MutationControl::grain, 5, 0, 100),
        control(4, MutationControl::motionAmount, 25, 0, 100), control(5, MutationControl::cutoff, 1200, 20, 20000),
        control(6, MutationControl::resonance, 20, 0, 100),    control(7, MutationControl::drive, 1, 0, 10),
        control(8, MutationControl::lfoRate, 2.5f, 0.01f, 50), control(9, MutationControl::fxMix, 40, 0, 100),
        control(10, MutationControl::decay, 300, 1, 10000),    control(11, MutationControl::release, 450, 1, 10000),
    };
    struct Golden
    {
        std::uint32_t seed;
        bool randomise;
        std::uint32_t bits[12];
    };
    // Each list follows the order of the controls above. The first entry, 0x42A44349, is the wave
    // control at 50 + 0.8 × (90.164268 − 50), about 82.1314.
    const Golden goldens[] {
        { 1, true, { 0x42A44349u, 0x41563719u, 0x425CD501u, 0x40D65CA3u, 0x419F7A25u, 0x44C91934u, 0x41FFD1C8u,
                     0x3FE13C40u, 0x4021210Bu, 0x42357787u, 0x439FEFE0u, 0x43FA1BC5u } },
        { 1, false, { 0x427120D3u, 0x41315950u, 0x42184429u, 0x40B16553u, 0x41BB085Eu, 0x44A22319u, 0x41BEA988u,
                      0x3F9F1D85u, 0x40205C46u, 0x4226DE92u, 0x43991C5Cu, 0x43E8BF62u } },
        { 12345, true, { 0x4264C06Bu, 0x411B3DA8u, 0x422B3ADAu, 0x40D26637u, 0x41CD0C37u, 0x45B907B5u, 0x41D464F4u,
                         0x3FDC5F34u, 0x40415BF4u, 0x42100D60u, 0x43810A99u, 0x43AA6332u } },
        { 12345, false, { 0x42513356u, 0x411E7A21u, 0x420864C1u, 0x40B020B6u, 0x41C99D82u, 0x448B5DB3u, 0x41B0C425u,
                          0x3F9D8F1Bu, 0x4029FEF1u, 0x421AE58Fu, 0x438EF275u, 0x43CDD8CAu } },
        { 14, true, { 0x41F22B92u, 0x413955F2u, 0x428F0BA4u, 0x408BB79Eu, 0x421C62A4u, 0x45E231BEu, 0x41BBB02Bu,
                      0x3F759C72u, 0x3FE16591u, 0x42559E64u, 0x43B8B351u, 0x4419778Eu } },
        { 67, true, { 0x426503F2u, 0x40AAB4E3u, 0x42882E91u, 0x4037CBDBu, 0x418B6C61u, 0x45798DC8u, 0x416DA774u,
                      0x3F054E8Du, 0x4001EEB8u, 0x42494205u, 0x43B2971Cu, 0x440C5C4Fu } },
        { 0xDEADBEEFu, true, { 0x4292DA39u, 0x41A2B94Eu, 0x4239DFB1u, 0x4122FD92u, 0x41871D44u, 0x44A1BFB1u,
                               0x41D9F244u, 0x402755BBu, 0x402D2292u, 0x4233AE24u, 0x439175E4u, 0x43C13943u } },
        { 0xDEADBEEFu, false, { 0x4265FC4Du, 0x4154F17Au, 0x420D1462u, 0x40D51D2Au, 0x41B33C91u, 0x44A74361u,
                                0x41B28AF7u, 0x3FC22264u, 0x4024174Cu, 0x42264C35u, 0x4394883Cu, 0x43D64CF5u } },
    };
    for (const auto& g : goldens)
    {
        const auto changes = buildControlledMutation(controls, config(g.seed, 0.8f, g.randomise));
        // Stops before the loop, since a missing change would pair the later results with the
        // wrong bits.
        ASSERT_EQ(changes.size(), controls.size());
        for (std::size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ(changes[i].key, i);
            EXPECT_EQ(bitsOf(changes[i].value), g.bits[i])
                << "seed " << g.seed << (g.randomise ? " RANDOMIZE" : " MUTATE") << " control " << i << " gave "
                << changes[i].value;
        }
    }
}

// Values below zero with targets above it take the interpolation's other
// branch (l · target + (1 − l) · v, fused); seed 5 pins it at two amounts.
TEST(ControlledMutation, OppositeSignInterpolationIsPinned)
{
    std::vector<MutationParameter> controls;
    // The class is cast from the loop index and covers the values 0 to 4. Starts run from -13.7
    // down to -17.7, and the range from -100 to 100 keeps them from being clamped to zero first.
    for (int kind = 0; kind < 5; ++kind)
        controls.push_back(control(static_cast<std::uint64_t>(kind), static_cast<MutationControl>(kind),
                                   -13.7f - static_cast<float>(kind), -100, 100));
    struct Golden
    {
        float amount;
        bool randomise;
        std::uint32_t bits[5];
    };
    // Bits that begin with B or C are negative results. At 0.8 RANDOMIZE all five controls have
    // crossed zero, and at 0.37 MUTATE none has, so both outcomes of the branch are pinned.
    const Golden goldens[] {
        { 0.8f, true, { 0x4245BC6Bu, 0x4180CE84u, 0x4235160Au, 0x4093581Fu, 0x412AA9E1u } },
        { 0.8f, false, { 0x40D0179Au, 0xC09AFFD8u, 0x4073E596u, 0xC11E1EF5u, 0xC109F6B1u } },
        { 0.37f, true, { 0x4177FDDAu, 0xBEE8C2F5u, 0x4147FD40u, 0xC0DB17E4u, 0xC0929380u } },
        { 0.37f, false, { 0xC08B65BBu, 0xC122437Du, 0xC0D5A38Du, 0xC158C03Eu, 0xC1580739u } },
    };
    for (const auto& g : goldens)
    {
        const auto changes = buildControlledMutation(controls, config(5, g.amount, g.randomise));
        ASSERT_EQ(changes.size(), controls.size());
        for (std::size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ(bitsOf(changes[i].value), g.bits[i])
                << "amount " << g.amount << (g.randomise ? " RANDOMIZE" : " MUTATE") << " control " << i;
    }
}

TEST(ControlledMutation, LockSkipsTheControlButKeepsLaterDraws)
{
    // Each control has a section of its own, so one lock removes exactly one of them.
    const std::vector<MutationParameter> controls {
        control(10, MutationControl::wave, 50, 0, 100, MutationSection::oscillator),
        control(11, MutationControl::resonance, 20, 0, 100, MutationSection::filter),
        control(12, MutationControl::fxMix, 40, 0, 100, MutationSection::effects),
    };
    // The run without locks is the reference: whatever is locked, the remaining controls must give
    // these same bits.
    const auto open = buildControlledMutation(controls, config(99, 0.6f, false));
    ASSERT_EQ(open.size(), 3u);

    for (std::size_t locked = 0; locked < 3; ++locked)
    {
        auto c = config(99, 0.6f, false);
        c.locks[static_cast<std::size_t>(controls[locked].section)] = true;
        const auto changes = buildControlledMutation(controls, c);
        ASSERT_EQ(changes.size(), 2u);
        // Counts through the shorter result while i goes through the offered controls. With the
        // first control locked, changes[0] is compared with open[1].
        std::size_t at = 0;
        for (std::size_t i = 0; i < 3; ++i)
        {
            if (i == locked)
                continue;
            EXPECT_EQ(changes[at].key, open[i].key);
            // Equal bits prove that the locked control still used up its draw. If it were skipped
            // before the draw, each later control would take the draw of the one before it.
            EXPECT_EQ(bitsOf(changes[at].value), bitsOf(open[i].value));
            ++at;
        }
    }

    // Locks of sections with no offered control change nothing.
    auto c = config(99, 0.6f, false);
    // Setting a lock must affect neither the row nor the draws, so all three results stay the
    // same.
    c.locks[static_cast<std::size_t>(MutationSection::performance)] = true;
    c.locks[static_cast<std::size_t>(MutationSection::voice)] = true;
    const auto same = buildControlledMutation(controls, c);
    ASSERT_EQ(same.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bitsOf(same[i].value), bitsOf(open[i].value));
}

TEST(ControlledMutation, UnusableAmountsChangeNothing)
{
    // The second control starts above its top of 100. An empty result therefore also shows that an
    // unusable amount does not even clamp a value into its range.
    const std::vector<MutationParameter> controls { control(0, MutationControl::wave, 50, 0, 100),
                                                    control(1, MutationControl::resonance, 200, 0, 100) };
    // Infinity is refused like NaN and is not cut down to 1, unlike finite amounts above 1.
    for (const float amount : { 0.0f, -0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        for (const bool randomise : { true, false })
            EXPECT_TRUE(buildControlledMutation(controls, config(1, amount, randomise)).empty()) << amount;

    // Amounts above 1 act as 1.
    const auto full = buildControlledMutation(controls, config(1, 1.0f, true));
    const auto over = buildControlledMutation(controls, config(1, 7.5f, true));
    ASSERT_EQ(full.size(), over.size());
    for (std::size_t i = 0; i < full.size(); ++i)
        EXPECT_EQ(bitsOf(full[i].value), bitsOf(over[i].value));
}

TEST(ControlledMutation, ClampsSkipsNonFiniteAndDropsTinyMoves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An unknown class has no rule, so its value is only clamped: 150 becomes 100, -3 becomes 0,
    // and 42 gives no change. Control 5 adds about 13 to 99 and stops at 100. Control 6 can only
    // stay at 0, so it is dropped.
    const std::vector<MutationParameter> controls {
        control(0, static_cast<MutationControl>(12), 150, 0, 100), // unknown class outside its range
        control(1, static_cast<MutationControl>(-1), -3, 0, 100),
        control(2, static_cast<MutationControl>(40), 42, 0, 100), // inside: no change
        control(3, MutationControl::wave, nan, 0, 100),
        control(4, MutationControl::resonance, std::numeric_limits<float>::infinity(), 0, 100),
        control(5, MutationControl::resonance, 99, 0, 100), // pushed above the top
        control(6, MutationControl::fxMix, 0.0f, 0.0f, 0.0f), // no room to move
        control(7, MutationControl::wave, 50, 0, 100, static_cast<MutationSection>(9)), // no such lock
    };
    auto c = config(1, 1.0f, true);
    // Leaves all sections open, so a control missing from the result was dropped for its value and
    // not by a lock.
    c.locks.fill(false);
    const auto changes = buildControlledMutation(controls, c);
    // Keys 0, 1, 5 and 7 remain, in the order offered. Key 7 shows that a section value without a
    // lock counts as unlocked.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].key, 0u);
    EXPECT_EQ(changes[0].value, 100.0f);
    EXPECT_EQ(changes[1].key, 1u);
    EXPECT_EQ(changes[1].value, 0.0f);
    EXPECT_EQ(changes[2].key, 5u);
    EXPECT_EQ(changes[2].value, 100.0f);
    EXPECT_EQ(changes[3].key, 7u);
    for (const auto& change : changes)
        EXPECT_TRUE(std::isfinite(change.value));
}

// Runs 300 seeds because the band has to hold for each row and draw, not just for the worked ones.
TEST(ControlledMutation, RandomCutoffStaysInItsBand)
{
    for (std::uint32_t seed = 0; seed < 300; ++seed)
    {
        const std::vector<MutationParameter> controls {
            control(0, MutationControl::cutoff, 20, 20, 20000, MutationSection::filter),
            control(1, MutationControl::cutoff, 20000, 20, 20000, MutationSection::filter),
            control(2, MutationControl::cutoff, 3000, 1000, 5000, MutationSection::filter),
            control(3, MutationControl::cutoff, 0, 0, 400, MutationSection::filter), // range below 650 Hz
        };
        const auto changes = buildControlledMutation(controls, config(seed, 1.0f, true));
        // Goes by key and not by index, because a move too small to matter is left out and the
        // later entries then shift up.
        for (const auto& change : changes)
        {
            switch (change.key)
            {
                case 0:
                case 1:
                    // Both starts lie outside the band, yet at amount 1 the result depends only on
                    // the target. The small margin allows for rounding in the step through
                    // logarithms, 0.00065 Hz at the lower end.
                    EXPECT_GE(change.value, 650.0f * (1.0f - 1e-6f)) << seed;
                    EXPECT_LE(change.value, 18000.0f * (1.0f + 1e-6f)) << seed;
                    break;
                case 2:
                    // Here the control's own range is narrower than the band, so it is the range
                    // that must hold.
                    EXPECT_GE(change.value, 1000.0f) << seed;
                    EXPECT_LE(change.value, 5000.0f) << seed;
                    break;
                default:
                    // The start value 0 has no finite logarithm. These comparisons also fail on
                    // NaN, so they would catch one that got through the interpolation.
                    EXPECT_GE(change.value, 0.0f) << seed;
                    EXPECT_LE(change.value, 400.0f) << seed;
                    break;
            }
        }

        // MUTATE moves a cutoff by at most 2^(0.32 × 1.15) either way.
        const auto mutated = buildControlledMutation({ controls[2] }, config(seed, 1.0f, false));
        for (const auto& change : mutated)
        {
            // 2^0.368 is about 1.2906, so 3000 stays between about 2325 and 3872. That lies well
            // inside the control's range of 1000 to 5000, so clamping cannot hide a move that is
            // too large.
            EXPECT_GE(change.value, 3000.0f / std::exp2(0.32f * 1.15f) * 0.9999f) << seed;
            EXPECT_LE(change.value, 3000.0f * std::exp2(0.32f * 1.15f) * 1.0001f) << seed;
        }
    }
}
} // namespace
