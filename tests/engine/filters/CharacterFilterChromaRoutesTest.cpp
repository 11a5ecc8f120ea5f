// The character filter's Spectrum and variant routes run their kernels: the
// measured gain through CharacterFilter::processSample equals the response of
// a kernel set up as the filter sets its own (at the filter's rate, clean drive
// at 1, small signal); with moving controls they allocate nothing and play on
// after a non-finite sample.
#include "engine/filters/CharacterFilter.h"
#include "tests/engine/filters/ToneProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace tembra;
using namespace tembra::test;

namespace
{
// Compares the character filter's routes with bare kernels set up beside it. routes() pairs a
// function that switches the filter to a route with one that returns the kernel's complex response
// at a frequency. The first test plays small tones through the filter and compares the gain in dB;
// the second moves the cutoff, raises the drive and sends one bad sample. Both build their filter
// with makeFilter, which applies the constants below.
constexpr double rate = 96000.0;
constexpr float cutoff = 1500.0f;
constexpr float resonance = 0.45f;

// The two functions have to be edited together: they give the same settings to the filter and to
// the kernel, and a value changed in one alone makes the gain test fail.
struct Route
{
    std::string name;
    std::function<void(CharacterFilter&)> configure;
    // Takes a frequency in Hz and builds its kernel anew on each call, so no state passes between
    // frequencies.
    std::function<std::complex<double>(double)> expected;
};

std::unique_ptr<CharacterFilter> makeFilter(const Route& r)
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(rate, rate / 2.0);
    r.configure(*f);
    f->setCutoffAndResonance(cutoff, resonance);
    return f;
}

std::vector<Route> routes()
{
    std::vector<Route> list;
    list.push_back({ "ladder circuit",
                     [](CharacterFilter& f) {
                         f.setModel(FilterModel::ladder);
                         f.setMode(FilterMode::lowPass);
                         f.setLadderCircuit(true);
                     },
                     [](double hz) {
                         SpectrumLadderFilter k;
                         k.setBandLimitedProfile(2);
                         k.prepare(rate, 2);
                         k.setMatched(cutoff, resonance, 0.0); // drive 1 is amount 0
                         return k.linearResponse(hz);
                     } });
    // Three entries, told apart by the mode's number in the name. Both lambdas copy mode, since
    // they run long after the loop variable is gone.
    for (FilterMode mode : { FilterMode::lowPass, FilterMode::bandPass, FilterMode::notch })
        list.push_back({ "steep split " + std::to_string(static_cast<int>(mode)),
                         [mode](CharacterFilter& f) {
                             f.setModel(FilterModel::clean);
                             f.setMode(mode);
                             f.setSteepSplit(true, 0.3f);
                         },
                         [mode](double hz) {
                             SteepSplitFilter k;
                             k.prepare(rate);
                             // This kernel takes the 0.3 given to setSteepSplit in place of the
                             // shared resonance.
                             k.set(mode, cutoff, 0.3f);
                             return k.response(hz);
                         } });
    list.push_back({ "phase blend",
                     [](CharacterFilter& f) {
                         f.setModel(FilterModel::clean);
                         f.setMode(FilterMode::lowPass);
                         f.setLowHighBalance(0.25f);
                         f.setPhaseBlend(true);
                     },
                     [](double hz) {
                         PhaseBlendFilter k;
                         k.prepare(rate);
                         k.set(cutoff, resonance, 0.25f);
                         return k.response(hz);
                     } });
    list.push_back({ "tapped cascade",
                     [](CharacterFilter& f) {
                         f.setModel(FilterModel::clean);
                         f.setMode(FilterMode::highPass);
                         f.setSlope24(true);
                         f.setTappedCascade(true);
                     },
                     [](double hz) {
                         TappedCascadeFilter k;
                         k.prepare(rate);
                         k.set(FilterMode::highPass, true, cutoff, resonance);
                         return k.response(hz);
                     } });
    list.push_back({ "biquad",
                     [](CharacterFilter& f) {
                         f.setModel(FilterModel::clean);
                         f.setMode(FilterMode::bandPass);
                         f.setSpectrumBiquad(true, 2.0f);
                     },
                     [](double hz) {
                         SpectrumBiquad k;
                         k.prepare(rate);
                         k.set(SpectrumBiquad::modeForResponse(FilterMode::bandPass, 2), cutoff, resonance);
                         return k.response(hz);
                     } });
    list.push_back({ "comb",
                     [](CharacterFilter& f) {
                         f.setModel(FilterModel::comb);
                         f.setMode(FilterMode::combPositive);
                         const float controls[6] = { 1.0f, 2.0f, 300.0f, 40.0f, 4000.0f, 30.0f };
                         f.setSpectrumComb(controls);
                     },
                     [](double hz) {
                         SpectrumComb k;
                         k.prepare(rate);
                         // The 2, the 4000 and the 30, now as the fraction 0.3, come back from the
                         // six controls. The 300 and the 40 do not appear; the shared cutoff and
                         // resonance are used.
                         k.set(2, cutoff, resonance, 4000.0, 0.3);
                         return k.response(hz);
                     } });
    list.push_back({ "vowel",
                     [](CharacterFilter& f) {
                         f.setModel(FilterModel::formant);
                         f.setMode(FilterMode::vowelMorph);
                         f.setSpectrumVowelEnabled(true);
                         f.setSpectrumVowel(0.6f, 1.2f, 1.5f, -18.0f);
                     },
                     [](double hz) {
                         SpectrumVowel k;
                         k.prepare(rate);
                         // These four settings alone shape the kernel; the cutoff and resonance
                         // set by makeFilter have no part in the expected response.
                         k.set(0.6f, 1.2f, 1.5f, -18.0f);
                         return k.response(hz);
                     } });
    return list;
}
} // namespace

TEST(CharacterFilterSpectrumRoutes, MeasuredGainIsTheKernelResponse)
{
    for (const Route& r : routes())
        for (double hz : { 100.0, 1000.0, 5000.0 })
        {
            // A new filter for each tone, so a measurement does not start with the tail of the
            // last one.
            auto f = makeFilter(r);
            const double measured = measureGainDb([&](float x) { return f->processSample(x, 1.0f, DriveStyle::clean); },
                                                  hz, rate, 0.01, 48000);
            const double expected = 20.0 * std::log10(std::abs(r.expected(hz)));
            // Deep in a notch the gain is not compared closely: when less than -90 dB is expected,
            // staying under -70 dB is enough. An expected response of exactly 0 gives minus
            // infinity and also takes this branch.
            if (expected < -90.0)
                EXPECT_LT(measured, -70.0) << r.name << " at " << hz << " Hz";
            else
                EXPECT_NEAR(measured, expected, 0.5) << r.name << " at " << hz << " Hz";
        }
}

TEST(CharacterFilterSpectrumRoutes, MovingControlsAllocateNothingAndANonFiniteSampleDoesNotSilence)
{
    for (const Route& r : routes())
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            auto f = makeFilter(r);
            // Built after the filter, so the filter's own allocations are not counted.
            test::AllocationGuard guard;
            double late = 0.0;
            for (int n = 0; n < 12000; ++n)
            {
                // The cutoff climbs in steps of 12.8 Hz from 800 to 1606.4 Hz and drops back every
                // 4096 samples, so the bad sample at 3000 lands in the middle of a sweep.
                if (n % 64 == 0)
                    f->setCutoffAndResonance(800.0f + 0.2f * static_cast<float>(n % 4096), 0.6f);
                const float x = n == 3000 ? bad : 0.3f * std::sin(0.037f * static_cast<float>(n));
                const float y = f->processSample(x, 2.0f, DriveStyle::tanh);
                // The output for the bad sample itself is not checked; from the next sample on it
                // must be finite.
                if (n > 3000)
                {
                    ASSERT_TRUE(std::isfinite(y)) << r.name << " sample " << n;
                }
                // Starts 5000 samples after the bad one. A filter stuck at zero would pass the
                // finite check and fail on this peak.
                if (n > 8000)
                    late = std::max(late, std::fabs(static_cast<double>(y)));
            }
            EXPECT_EQ(guard.allocations(), 0u) << r.name;
            EXPECT_GT(late, 1.0e-3) << r.name << ": plays on after " << bad;
        }
}
