// Every mode and circuit of the fuzz, lo-fi, parametric EQ, dynamics,
// compressor, limiter and core filter types at the extremes of their
// controls: 10 s of loud noise (with the odd non-finite sample) at 44.1, 48
// and 96 kHz stays finite, and nothing allocates after prepare, type and
// circuit changes included. (The circuit variants are not clamped by the
// slot: the up/down bands may lift by 60 dB plus 24 dB of output gain.)
#include "engine/effects/ExpandedFx.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

// One configuration to stress: a type plus a function that turns on a mode or circuit in that
// type's default parameters. The fields set by circuit are ones extremes() leaves alone, so the
// choice survives when the ranges are written afterwards.
struct Variant
{
    FxType type;
    std::string name;
    std::function<void(ExpandedFxParameters&)> circuit;
};

std::vector<Variant> variants()
{
    std::vector<Variant> v;
    const auto modes = [&](FxType type) {
        const int count = expandedFxSpec(type).modeCount;
        // m is captured by value because the stored function runs long after this loop has ended.
        for (int m = 0; m < count; ++m)
            v.push_back({type, "mode " + std::to_string(m), [m](ExpandedFxParameters& p) { p.mode = m; }});
    };
    for (const FxType t : {19, 20, 26, 27, 28, 29})
        modes(t);
    for (int curve = 1; curve <= 7; ++curve)
        v.push_back({19, "curve " + std::to_string(curve), [curve](ExpandedFxParameters& p) {
                         p.driveCircuit = curve;
                         // Even curves run with compensation and odd ones without, so 2, 4 and 6
                         // have it and 1, 3, 5 and 7 do not.
                         p.driveCompensate = curve % 2 == 0;
                     }});
    for (int fold = 1; fold <= 2; ++fold)
        v.push_back({19, "fold " + std::to_string(fold), [fold](ExpandedFxParameters& p) { p.mathFold = fold; }});
    v.push_back({19, "fuzz quality", [](ExpandedFxParameters& p) { p.quality = true; }});
    v.push_back({26, "contour", [](ExpandedFxParameters& p) { p.contourEq = true; }});
    v.push_back({27, "bands", [](ExpandedFxParameters& p) { p.bandsCircuit = true; }});
    v.push_back({27, "bands topology", [](ExpandedFxParameters& p) {
                     p.bandsCircuit = true;
                     p.bandsTopology = true;
                 }});
    v.push_back({27, "transfer", [](ExpandedFxParameters& p) {
                     p.referenceMultiband = true;
                     p.multibandSilentStart = true;
                     // Neighbouring points jump by 108 dB, between 48 and -60, so a small change
                     // of level can swing the gain across the whole range.
                     for (auto& curve : p.multibandCurves)
                         curve = {48, -60, 48, -60, 48, -60, 48, 48};
                 }});
    v.push_back({28, "peak", [](ExpandedFxParameters& p) { p.peakCircuit = true; }});
    // Type 41 gets modes 0 and 1, type 55 gets modes 0 to 5 and the others get mode 0 alone.
    for (const FxType t : {41, 42, 49, 50, 51, 52, 55})
        for (int m = 0; m < (t == 41 ? 2 : (t == 55 ? 6 : 1)); ++m)
            v.push_back({t, "mode " + std::to_string(m), [m](ExpandedFxParameters& p) { p.mode = m; }});
    return v;
}

// The controls (and circuit values) at one end of their ranges.
void extremes(FxType type, bool high, ExpandedFxParameters& p)
{
    // From this type on the whole control array is set to 0 or 1 without consulting the spec, and
    // the circuit values below keep their defaults.
    if (type >= FxKind::vectorSet)
    {
        p.controls.fill(high ? 1.0f : 0.0f);
        return;
    }
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    for (int i = 0; i < spec.controlCount; ++i)
    {
        const FxControlSpec& c = spec.controls[static_cast<std::size_t>(i)];
        p.controls[static_cast<std::size_t>(i)] = high ? c.maximum : c.minimum;
    }
    p.driveAmount = high ? 48.0f : 0.0f;
    p.contourEqGain = high ? 18.0f : -18.0f;
    p.contourEqQ = high ? 15.0f : 0.1f;
    p.contourEqFrequency = high ? 20000.0f : 20.0f;
    // High is not the larger number throughout: entries 18, 19 and 24 drop to 0.02, 1 and 0 where
    // the low set has 200, 5000 and 40. The peak set below does the same with entries 2 and 3.
    p.bands = high ? std::array<float, 25> {0, 0, 101, 101, 24, 0, 0, 101, 101, 24, 0, 0, 101, 101, 24, 100,
                                            3000, 15000, 0.02f, 1, 24, 24, 1, 1, 0}
                   : std::array<float, 25> {-80, -80, 0.25f, 0.75f, -24, -80, -80, 0.25f, 0.75f, -24, -80, -80, 0.25f,
                                            0.75f, -24, 0, 30, 300, 200, 5000, -24, -24, 0, 0, 40};
    p.peak = high ? std::array<float, 7> {20, 100, 0.01f, 1, 24, 24, 1} : std::array<float, 7> {-60, 1, 1000, 2000, 0, -24, 0};
}

TEST(DriveDynamicsExtremes, TenSecondsOfNoiseStayFiniteWithoutAllocating)
{
    // Built before any guard exists, because the names and stored functions may allocate.
    const auto all = variants();
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        // One instance runs every variant at this rate, so each switch of type or circuit happens
        // on a unit already in use.
        auto fx = std::make_unique<ExpandedFx>();
        fx->prepare(rate);
        const int samples = static_cast<int>(10.0 * rate);
        std::uint32_t seed = 12345u;
        // Counts from here to the end of the rate, parameter setup included. A failed expectation
        // builds its message inside this span and can raise the count too.
        test::AllocationGuard guard;
        for (const Variant& v : all)
            for (const bool high : {false, true})
            {
                ExpandedFxParameters p = expandedFxDefaults(v.type);
                v.circuit(p);
                extremes(v.type, high, p);
                fx->setParameters(v.type, p);
                fx->reset();
                fx->slotMix = 1.0f;
                fx->controlModulation.fill(high ? 1.0f : -1.0f);
                float worst = 0.0f;
                for (int i = 0; i < samples; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    // The top 24 bits fit a float exactly and map to -4 up to just under 4:
                    // 12582912 / 8388608 - 1 is 0.5, giving 2.
                    float l = 4.0f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                    // Every seventh sample is in opposite phase, the rest are in phase at half
                    // level.
                    float r = i % 7 == 0 ? -l : 0.5f * l;
                    // r was derived from l beforehand, so only the left side is bad here; the
                    // infinity hits the right side 34 samples later.
                    if (i % 100000 == 17)
                        l = std::numeric_limits<float>::quiet_NaN();
                    if (i % 100000 == 51)
                        r = std::numeric_limits<float>::infinity();
                    fx->processSample(l, r);
                    if (!std::isfinite(l) || !std::isfinite(r))
                    {
                        // Set explicitly because std::max could pass over a NaN, its comparisons
                        // being false, and leave worst looking finite.
                        worst = std::numeric_limits<float>::infinity();
                        break;
                    }
                    worst = std::max({worst, std::fabs(l), std::fabs(r)});
                }
                EXPECT_TRUE(std::isfinite(worst)) << v.type << " " << v.name << (high ? " high" : " low") << " @ " << rate;
                // Leaves room for the largest intended lift: 84 dB on a peak of 4 is about 63400.
                EXPECT_LE(worst, 1.0e6f) << v.type << " " << v.name << (high ? " high" : " low") << " @ " << rate;
                EXPECT_TRUE(std::isfinite(fx->reductionMeter)) << v.type << " " << v.name;
            }
        EXPECT_EQ(guard.allocations(), 0u) << rate;
    }
}
} // namespace
