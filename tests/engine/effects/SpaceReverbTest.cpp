// The space reverb (FX type 14) through the slot effect: decay time, FREEZE,
// the early/late blend at its ends, the final high cut, the moving all-pass
// and tank circuits, and no allocation after prepare.
#include "engine/core/TableBuilds.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/SpaceReverb.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

constexpr double rate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

// Each call gives a slot of its own, so runs that are compared sample by sample share no reverb
// state.
std::unique_ptr<ExpandedFx> makeSpace(const ExpandedFxParameters& r, double sampleRate = rate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(sampleRate);
    fx->setParameters(14, r);
    fx->reset();
    return fx;
}

// Renders `samples` samples; input(i) gives the stereo input of sample i.
Stereo render(ExpandedFx& fx, int samples, const std::function<std::pair<float, float>(int)>& input)
{
    Stereo out;
    out.left.reserve(static_cast<std::size_t>(samples));
    out.right.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
    {
        // The pair is a copy that processSample overwrites in place. input is called once per
        // sample in rising order, which noiseBurst needs because its generator advances with each
        // call.
        auto [l, r] = input(i);
        fx.processSample(l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// The generator sits behind a shared_ptr so that the non-mutable lambda can advance it; copies of
// the returned function therefore share one sequence. A second noiseBurst with the same seed
// starts over and gives the same input, which the tests comparing two runs rely on.
std::function<std::pair<float, float>(int)> noiseBurst(int length, unsigned seed = 1)
{
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, length](int i) {
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        if (i >= length)
            return std::pair<float, float> {0.0f, 0.0f};
        const float a = noise(*rng), b = noise(*rng);
        return std::pair<float, float> {a, b};
    };
}

// A record whose three decay bands match, with no modulation and the late
// network alone.
ExpandedFxParameters evenHall(float decaySeconds)
{
    ExpandedFxParameters r = expandedFxDefaults(14);
    r.mode = 1;
    r.controls[0] = decaySeconds;
    r.controls[2] = 18000.0f; // damping factor 1
    r.controls[7] = 20.0f;
    r.details[0] = 1.0f;      // LOW DECAY
    r.details[1] = 1.0f;      // HIGH DECAY
    r.details[4] = 0.0f;      // EARLY / LATE: late only
    r.details[5] = 0.0f;      // MOD DEPTH
    return r;
}

// Measures the decay from the energy still to come at each sample, a curve that falls smoothly
// even though the noise tail itself fluctuates.
TEST(SpaceReverb, HallTailFallsSixtyDecibelsInTheDecayTime)
{
    struct Case
    {
        float decay;
        double sampleRate;
    };
    for (const Case c : {Case {1.0f, rate}, Case {2.5f, rate}, Case {2.5f, 44100.0}, Case {1.0f, 96000.0}})
    {
        const float decay = c.decay;
        auto fx = makeSpace(evenHall(decay), c.sampleRate);
        const int burst = static_cast<int>(c.sampleRate * 0.1);
        // Renders well past the -35 dB point so that cutting off the tail hardly bends the curve
        // there: for a 2.5 s decay, 3.95 s after the burst is a fall of about 95 dB.
        const int samples = burst + static_cast<int>(c.sampleRate * (decay * 1.5 + 0.2));
        const Stereo out = render(*fx, samples, noiseBurst(burst));
        // Schroeder backward integration from the end of the burst.
        std::vector<double> edc(out.left.size() + 1, 0.0);
        // Counts down with an unsigned index, testing before the decrement so that it stops after
        // 0. The extra last entry of edc stays 0 and starts the sum.
        for (std::size_t i = out.left.size(); i-- > 0;)
            edc[i] = edc[i + 1] + static_cast<double>(out.left[i]) * out.left[i] + static_cast<double>(out.right[i]) * out.right[i];
        const double total = edc[static_cast<std::size_t>(burst)];
        ASSERT_GT(total, 0.0);
        // First sample at or below `db` relative to the end of the burst. The tiny addend keeps
        // the logarithm finite: the closing zero entry reads -3000 dB, so the search ends there at
        // the latest.
        auto crossing = [&](double db) {
            for (std::size_t i = static_cast<std::size_t>(burst); i < edc.size(); ++i)
                if (10.0 * std::log10(edc[i] / total + 1.0e-300) <= db)
                    return static_cast<double>(i);
            return static_cast<double>(edc.size());
        };
        // Times the 30 dB between -5 and -35 dB and doubles it to get 60 dB, leaving out the
        // uneven start of the tail. A 2.5 s decay at 48 kHz should take 60000 samples for the 30
        // dB, and 2 * 60000 / 48000 = 2.5.
        const double rt60 = 2.0 * (crossing(-35.0) - crossing(-5.0)) / c.sampleRate;
        EXPECT_NEAR(rt60, decay, 0.1 * decay) << "decay " << decay << " at " << c.sampleRate << " Hz";
    }
}

TEST(SpaceReverb, FreezeHoldsTheTailLevelAndIgnoresInput)
{
    // Hall with and without the quality switch, then every other mode whose
    // late network freezes (Shimmer treats the control as its HOLD).
    struct Case
    {
        int mode;
        bool quality;
    };
    std::vector<Case> cases {{1, false}, {1, true}};
    for (const int mode : {0, 2, 3, 4, 5, 7, 8, 9, 10, 11})
        cases.push_back({mode, false});
    for (const Case c : cases)
    {
        const bool quality = c.quality;
        ExpandedFxParameters r = expandedFxDefaults(14);
        r.mode = c.mode;
        r.quality = quality;
        auto fx = makeSpace(r);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        // Noise goes in during every phase, also while frozen, so input leaking into the held
        // network would show up as a changing level. A null `energy` runs the slot without
        // measuring.
        auto feed = [&](int n, double* energy) {
            for (int i = 0; i < n; ++i)
            {
                float a = noise(rng), b = noise(rng);
                fx->processSample(a, b);
                if (energy)
                    *energy += static_cast<double>(a) * a + static_cast<double>(b) * b;
            }
        };
        feed(static_cast<int>(rate), nullptr);
        r.controls[6] = 1.0f;
        fx->setParameters(14, r);
        feed(static_cast<int>(rate / 2), nullptr); // the freeze settles
        std::vector<double> db;
        for (int w = 0; w < 4; ++w)
        {
            double e = 0.0;
            feed(static_cast<int>(rate), &e);
            // Mean power of a one second window, both channels added together.
            db.push_back(10.0 * std::log10(e / rate));
        }
        // The level must also be well above silence, or a network that had nearly died away could
        // pass as steady.
        EXPECT_GT(db[0], -40.0) << "mode " << c.mode;
        // Each window is compared with the one before, so the limit is a drift of 0.5 dB per
        // second, not 0.5 dB over the whole hold.
        for (std::size_t w = 1; w < db.size(); ++w)
            EXPECT_NEAR(db[w], db[w - 1], 0.5) << "mode " << c.mode << " window " << w << (quality ? " quality" : "");
    }
}

// Feeds one impulse to three fresh slots that differ only in the balance, then checks the two ends
// separately and the middle as their weighted sum.
TEST(SpaceReverb, EarlyLateBalanceAtItsEnds)
{
    auto impulse = [](int i) { return std::pair<float, float> {i == 0 ? 1.0f : 0.0f, i == 0 ? 0.5f : 0.0f}; };
    auto run = [&](float earlyLate) {
        ExpandedFxParameters r = expandedFxDefaults(14);
        r.mode = 1;
        r.controls[5] = 0.0f; // PREDELAY 0
        r.details[4] = earlyLate;
        auto fx = makeSpace(r);
        return render(*fx, static_cast<int>(rate * 0.6), impulse);
    };
    const Stereo late = run(0.0f), early = run(100.0f), both = run(50.0f);
    const int firstLate = 700; // the first late tap lies beyond this
    // Works out to sample 9141, about 190 ms at 48 kHz. The render lasts 28800 samples, which
    // leaves a long stretch for judging the late network alone.
    const int lastEarly = static_cast<int>(rate * 0.001 * 151.3 * (0.35 + 0.013 * 60.0) * 1.113) + 8;

    double earlyEnergy = 0.0, earlyAfter = 0.0, lateEnergy = 0.0;
    for (int i = 0; i < static_cast<int>(late.left.size()); ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        if (i < firstLate)
        {
            ASSERT_EQ(late.left[k], 0.0f) << i; // 0 %: no early reflections at all
            earlyEnergy += static_cast<double>(early.left[k]) * early.left[k];
        }
        // Between firstLate and lastEarly both networks may sound, so that stretch is covered by
        // the sum check alone.
        if (i > lastEarly)
        {
            earlyAfter = std::max(earlyAfter, static_cast<double>(std::fabs(early.left[k])));
            lateEnergy += static_cast<double>(late.left[k]) * late.left[k];
        }
        // 50 %: both at cos 45 degrees.
        ASSERT_NEAR(both.left[k], 0.70710677f * (late.left[k] + early.left[k]), 1.0e-5f) << i;
        ASSERT_NEAR(both.right[k], 0.70710677f * (late.right[k] + early.right[k]), 1.0e-5f) << i;
    }
    EXPECT_GT(earlyEnergy, 1.0e-3); // 100 %: the reflections ...
    EXPECT_GT(lateEnergy, 1.0e-3);
    EXPECT_LT(earlyAfter, 1.0e-5);  // ... and (almost) nothing of the late network
}

TEST(SpaceReverb, DualWithBalanceZeroIsHallAndDuckedFullyDucksToOneSeventeenth)
{
    // A square wave of amplitude 1 drives the slow follower to 1.
    auto square = [](int i) {
        // The sign flips every 60 samples, a 400 Hz square whose magnitude stays at 1 throughout.
        const float x = (i / 60) % 2 == 0 ? 1.0f : -1.0f;
        return std::pair<float, float> {x, x};
    };
    auto run = [&](int mode, float dualBalance, float duck) {
        ExpandedFxParameters r = expandedFxDefaults(14);
        r.mode = mode;
        r.details[14] = dualBalance;
        r.controls[8] = duck;
        auto fx = makeSpace(r);
        return render(*fx, 24000, square);
    };
    const Stereo hall = run(1, 50.0f, 50.0f);
    // Compares the vectors for exact equality: at balance 0 the second network must not add even a
    // rounding difference.
    EXPECT_EQ(run(9, 0.0f, 50.0f).left, hall.left);
    const Stereo ducked = run(10, 50.0f, 100.0f);
    // The first 12000 samples, 0.25 s, are left out while the follower rises. The fixed part of
    // the tolerance covers samples near zero; a hall sample of 0.85 should give 0.05 within
    // 0.00095.
    for (std::size_t i = 12000; i < hall.left.size(); ++i)
        ASSERT_NEAR(ducked.left[i], hall.left[i] / 17.0f, 1.0e-4f + 1.0e-3f * std::fabs(hall.left[i])) << i;
}

TEST(SpaceReverb, GateClosesAfterTheHoldWhileHallRingsOn)
{
    auto run = [&](int mode) {
        ExpandedFxParameters r = expandedFxDefaults(14);
        r.mode = mode;
        r.details[10] = 100.0f; // GATE HOLD ms
        r.details[11] = 20.0f;  // GATE FADE ms
        auto fx = makeSpace(r);
        return render(*fx, static_cast<int>(rate * 1.6), noiseBurst(9600));
    };
    const Stereo gated = run(8), hall = run(1);
    // The follower falls below 0.002 within some 0.7 s of the burst's end
    // (120 ms time constant from about 0.5); 100 ms hold and ten fade
    // constants later the gated tail is gone.
    double gatedEnergy = 0.0, hallEnergy = 0.0;
    // The burst ends at 0.2 s. Falling from 0.5 to 0.002 takes 0.12 * ln(250), about 0.66 s, and
    // hold and fade add 0.3 s, so the gate should have closed by about 1.16 s, ahead of this
    // window.
    for (std::size_t i = static_cast<std::size_t>(rate * 1.3); i < gated.left.size(); ++i)
    {
        gatedEnergy += static_cast<double>(gated.left[i]) * gated.left[i];
        hallEnergy += static_cast<double>(hall.left[i]) * hall.left[i];
    }
    EXPECT_GT(hallEnergy, 1.0e-2);
    // The factor 1e-6 in energy puts the gated tail at least 60 dB below the hall's, which was
    // driven by the same noise.
    EXPECT_LT(gatedEnergy, hallEnergy * 1.0e-6);
}

// Calls the filter directly, without a slot around it, so nothing else can colour the result.
TEST(SpaceReverb, HighCutIsExactlyBypassedAtItsTopAndFiltersBelow)
{
    SpaceReverb space;
    space.prepare(rate);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 4800; ++i)
    {
        const float a = noise(rng), b = noise(rng);
        float l = a, r = b;
        space.highCut(l, r, 20000.0f);
        ASSERT_EQ(l, a);
        ASSERT_EQ(r, b);
    }
    // At 2 kHz the filter is fully in: 500 Hz passes, 8 kHz falls by 24 dB.
    auto gainAt = [&](double hz) {
        // A new reverb for each frequency keeps filter state from one measurement out of the next.
        SpaceReverb s;
        s.prepare(rate);
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const auto x = static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * i / rate));
            float l = x, r = x;
            s.highCut(l, r, 2000.0f);
            // Skips the first 0.1 s so that the filter's settling does not count. Input and output
            // are summed over the same samples, so their ratio is the gain.
            if (i >= 4800)
            {
                in += static_cast<double>(x) * x;
                out += static_cast<double>(l) * l;
            }
        }
        return 10.0 * std::log10(out / in);
    };
    EXPECT_NEAR(gainAt(500.0), 0.0, 0.3);
    EXPECT_LT(gainAt(8000.0), -20.0);
}

TEST(SpaceReverb, MovingAllpassSoundsAlikeInEveryModeButShimmer)
{
    Stereo first;
    // The first mode becomes the reference and the others must match its left channel exactly.
    // Each pass builds a new burst with the same seed, so the input is the same too.
    for (const int mode : {0, 3, 8, 10})
    {
        ExpandedFxParameters r = expandedFxDefaults(14);
        r.movingSpace = true;
        r.mode = mode;
        auto fx = makeSpace(r);
        const Stereo out = render(*fx, 24000, noiseBurst(2400));
        if (first.left.empty())
        {
            first = out;
            double energy = 0.0;
            for (std::size_t i = 0; i < out.left.size(); ++i)
            {
                // The two input channels are independent noise, so equal outputs show that this
                // circuit is mono.
                ASSERT_EQ(out.left[i], out.right[i]);
                energy += static_cast<double>(out.left[i]) * out.left[i];
            }
            // Rules out silence, which would satisfy all the equality checks.
            EXPECT_GT(energy, 1.0e-3);
        }
        else
        {
            EXPECT_EQ(out.left, first.left) << "mode " << mode;
        }
    }
}

TEST(SpaceReverb, TankCircuitRunsThePlateAndIgnoresTheMode)
{
    ExpandedFxParameters r = expandedFxDefaults(14);
    r.tankCircuit = true;
    auto fx = makeSpace(r);
    const Stereo a = render(*fx, 24000, noiseBurst(2400));
    r.mode = 5; // no reset while the tank is on
    fx->setParameters(14, r);
    EXPECT_EQ(fx->processedSamples(), 0u); // the tank path does not count samples
    double energy = 0.0;
    for (const float x : a.left)
        energy += static_cast<double>(x) * x;
    EXPECT_GT(energy, 1.0e-3);

    // The tank's width at 0 gives a mono output.
    r.tank[6] = 0.0f;
    auto mono = makeSpace(r);
    const Stereo m = render(*mono, 12000, noiseBurst(2400));
    // The burst differs between left and right, so this equality comes from the circuit and not
    // from the input.
    EXPECT_EQ(m.left, m.right);
}

TEST(SpaceReverb, NoAllocationAndNoTableBuildAfterPrepare)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Read after prepare, so tables built there do not count. The guard below is likewise created
    // only once the slot is ready.
    const std::uint64_t tablesBuilt = tableBuildCount();
    test::AllocationGuard guard;
    // Variants 0 to 11 step through the modes, 12 turns on the tank, 13 the moving all-pass and 14
    // the shimmer with its extra switches. One slot runs them all without a reset, so the changes
    // from one to the next are checked as well.
    for (int variant = 0; variant < 15; ++variant)
    {
        ExpandedFxParameters r = expandedFxDefaults(14);
        r.mode = variant % 12;
        r.tankCircuit = variant == 12;
        r.movingSpace = variant == 13;
        r.quality = variant % 2 == 1;
        r.shimmerCascade = variant == 14 || variant == 6;
        r.shimmerGate = variant == 14;
        r.shimmerWidthLaw = variant == 14;
        // Variant 14 would land on mode 2 through the remainder above; its shimmer switches call
        // for mode 6.
        r.mode = variant == 14 ? 6 : r.mode;
        r.controls[6] = variant == 9 ? 1.0f : 0.0f;
        fx->setParameters(14, r);
        fx->setShimmerSlotDisabled(variant % 3 == 0);
        for (int i = 0; i < 3000; ++i)
        {
            float a = noise(rng), b = noise(rng);
            fx->processSample(a, b);
        }
    }
    // Changing to another effect type and back, and the reset, must also do without allocations
    // and new tables.
    fx->setParameters(15, expandedFxDefaults(15));
    fx->setParameters(14, expandedFxDefaults(14));
    fx->reset();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(tableBuildCount(), tablesBuilt);
}
} // namespace
