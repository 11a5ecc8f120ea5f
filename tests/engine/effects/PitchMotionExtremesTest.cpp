// The pitch, stereo, modulation and time types at the ends of their ranges:
// every mode and circuit stays finite and within the slot's limits on loud,
// broken input, nothing allocates on the audio path (also across type
// changes), and history reads far past the 6.9 s line stay inside it.
#include "tests/engine/effects/SlotTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tembra;
using namespace tembra::test;

// Drives ExpandedFx through the most extreme settings its own specs allow. variants() lists type,
// mode and circuit combinations, extremeRecord() turns each one into a parameter record, and the
// first test plays them all through a single effect instance, so state left by one type is there
// when the next is set. The other two tests go for the history line: one reads it directly at
// delays beyond its length, the other runs grain settings whose reach exceeds it.
struct Variant
{
    int type;
    int mode;
    int circuit; // per type: mixer / continuous / stack unison / flanger circuit
};

// Takes the mode counts from expandedFxSpec, so a mode added to a listed type is covered without
// touching this test. Circuit 0 is listed for every mode; the extra circuits multiply the entries,
// so one mode of type 16 gives one entry, of type 17 two and of type 25 three.
std::vector<Variant> variants()
{
    std::vector<Variant> v;
    for (const int type : {16, 17, 18, 21, 22, 23, 24, 25, 30, 31})
    {
        const int modes = expandedFxSpec(type).modeCount;
        for (int mode = 0; mode < modes; ++mode)
        {
            v.push_back({type, mode, 0});
            if (type == 17 || type == 18 || type == 23)
                v.push_back({type, mode, 1});
            if (type == 25)
            {
                v.push_back({type, mode, 1});
                v.push_back({type, mode, 2});
            }
        }
    }
    return v;
}

// Every control and detail at its minimum (end 0), maximum (end 1) or alternating (end 2).
ExpandedFxParameters extremeRecord(const Variant& v, int end, bool quality)
{
    // Starts from slotRecord, so controls and details beyond the spec's counts keep that record's
    // values.
    ExpandedFxParameters p = slotRecord(v.type, v.mode);
    const ExpandedFxSpec& spec = expandedFxSpec(v.type);
    for (int i = 0; i < spec.controlCount; ++i)
    {
        const auto& c = spec.controls[static_cast<std::size_t>(i)];
        const bool high = end == 1 || (end == 2 && i % 2 == 0);
        p.controls[static_cast<std::size_t>(i)] = high ? c.maximum : c.minimum;
    }
    const FxDetailSpec& details = expandedFxDetailSpec(v.type);
    for (int i = 0; i < details.controlCount; ++i)
    {
        const auto& c = details.controls[static_cast<std::size_t>(i)];
        // The parity is the reverse of the controls' above: with end 2, control 0 is at its
        // maximum while detail 0 is at its minimum, so the two groups are not high at the same
        // indices.
        const bool high = end == 1 || (end == 2 && i % 2 == 1);
        p.details[static_cast<std::size_t>(i)] = high ? c.maximum : c.minimum;
    }
    p.quality = quality;
    p.mixerCircuit = v.type == 17 && v.circuit == 1;
    p.mixerLevel = end == 0 ? 0.0f : 1.0f;
    p.continuousShift = v.type == 18 && v.circuit == 1;
    p.stackUnison = v.type == 23 && v.circuit == 1;
    // End 2 does not alternate here; it shares the second set with end 0. The fifth and sixth
    // values run against each other: 20000 with 20 in one set, 10 with 22000 in the other.
    p.stackUnisonControls = end == 1 ? std::array<float, 7> {8.0f, 100.0f, 1.0f, 100.0f, 20000.0f, 20.0f, 1.0f}
                                     : std::array<float, 7> {1.0f, 0.0f, 0.0f, 0.0f, 10.0f, 22000.0f, 0.0f};
    p.zadedFlanger = v.type == 25 ? v.circuit : 0;
    // Only end 1 is synced, although division and tempo are filled in for all three ends.
    p.sync = end == 1;
    p.division = 12;
    p.tempoBpm = 20.0;
    return p;
}

TEST(PitchMotionExtremes, EveryModeStaysFiniteAndBoundedWithoutAllocating)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    const auto x = noise(6000, 20, 40.0f); // beyond the slot's +-32
    int runs = 0;
    for (const auto& v : variants())
        for (int end = 0; end < 3; ++end)
            for (const bool quality : {false, true})
            {
                const ExpandedFxParameters p = extremeRecord(v, end, quality);
                // Counting starts after the record and the noise are built, so it covers
                // setParameters, reset and the sample loop, and the test's own vectors stay out of
                // it.
                AllocationGuard guard;
                fx->setParameters(v.type, p);
                fx->reset();
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    // Swings between the two extremes every 500 samples, which makes 12 stretches
                    // per run, so parameters also jump while the effect is sounding.
                    fx->controlModulation[0] = (i / 500) % 2 == 0 ? 1.0f : -1.0f;
                    float l = x[i], r = -x[i];
                    // 977 and 1511 coincide within the 6000 samples only at i = 0, where both
                    // channels are broken at once. Later hits strike one channel while the other
                    // carries ordinary loud noise.
                    if (i % 977 == 0)
                        l = std::numeric_limits<float>::quiet_NaN();
                    if (i % 1511 == 0)
                        r = std::numeric_limits<float>::infinity();
                    fx->processSample(l, r);
                    // The mixer circuit of type 17 is allowed a higher level than the rest: 32 x
                    // 3.99 = 127.68 instead of 32.
                    const float limit = (v.type == 17 && v.circuit == 1) ? 32.0f * 3.99f : 32.0f;
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << v.type << "/" << v.mode << "/" << v.circuit << " end " << end << " at " << i;
                    ASSERT_LE(std::fabs(l), limit) << v.type << "/" << v.mode << " end " << end;
                    ASSERT_LE(std::fabs(r), limit) << v.type << "/" << v.mode << " end " << end;
                }
                // The instance is shared, so the modulation is cleared before the next
                // setParameters and reset see it.
                fx->controlModulation = {};
                EXPECT_EQ(guard.allocations(), 0u) << v.type << "/" << v.mode << "/" << v.circuit << " end " << end;
                ++runs;
            }
    // Guards against an empty variant list, with which the loops above would pass without testing
    // anything.
    EXPECT_GT(runs, 0);
}

TEST(PitchMotionExtremes, ReadsPastTheHistoryAreClampedIntoIt)
{
    auto fx = makeSlot(17, slotRecord(17, 0)); // any cheap type fills the history
    const int length = fx->historyLength();
    // Runs past the length so that the whole line has been written and the write position has
    // wrapped. Neighbouring samples of the ramp differ, so a read landing one position off gives
    // another value.
    for (int i = 0; i < length + 100; ++i)
    {
        float l = static_cast<float>(i % 1000) * 0.001f, r = -l;
        fx->processSample(l, r);
    }
    // length - 3 is the furthest delay read() serves. At a whole number of samples it must equal
    // readInteger exactly, and every finite delay beyond it must return this same value; infinity
    // instead gives 0, and a negative delay gives the sample at delay 0.
    const float last = fx->read(0, static_cast<double>(length - 3));
    EXPECT_EQ(last, fx->readInteger(0, length - 3));
    for (const double beyond : {static_cast<double>(length), 7.5 * 48000.0, 1.0e12, std::numeric_limits<double>::max()})
        EXPECT_EQ(fx->read(0, beyond), last) << beyond;
    EXPECT_EQ(fx->read(0, std::numeric_limits<double>::infinity()), 0.0f);
    EXPECT_EQ(fx->read(0, -5.0), fx->readInteger(0, 0));
}

TEST(PitchMotionExtremes, LongestGrainAndTapTimesStayInsideTheHistory)
{
    // Synced 3 s grains with full spray reach 10.5 s back, past the 6.9 s line;
    // backwards time stretch walks the grains away from the write position.
    for (const int mode : {0, 4})
    {
        ExpandedFxParameters p = slotRecord(21, mode);
        p.sync = true;
        p.division = 12;
        p.tempoBpm = 20.0;
        p.controls[3] = 100.0f;
        p.controls[4] = -2.0f;
        p.controls[1] = 24.0f;
        auto fx = makeSlot(21, p);
        // At 48 kHz 400000 samples are about 8.3 s, longer than the 6.9 s line, so the grains also
        // read after the write position has wrapped.
        const auto x = noise(400000, 21);
        const auto out = runSlot(*fx, x, x);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::fabs(out.left[i]) <= 32.0f) << mode << " at " << i;
    }
}
} // namespace
