// Spectrum biquad, comb and vowel kernels, the spectrum ladder and the variant
// networks (steep split, phase blend, tapped cascade): measured gain against
// each kernel's own response function, recovery from a non-finite sample and
// allocation-free processing, all from one table of kernel set-ups.
#include "engine/filters/BiquadKernel.h"
#include "engine/filters/MatchedLadderKernel.h"
#include "engine/filters/PhaseBlendFilter.h"
#include "engine/filters/SteepSplitFilter.h"
#include "engine/filters/TappedCascadeFilter.h"
#include "engine/filters/TunedCombKernel.h"
#include "engine/filters/VowelBankKernel.h"
#include "tests/engine/filters/ToneProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tembra;
using namespace tembra::test;

namespace
{
constexpr double rate = 96000.0; // a 48 kHz host at 2x

// One kernel set up and driven through its public operations.
struct Probe
{
    // Calls on the one kernel a Probe stands for: each sample passed in moves that kernel's state
    // on, so the order of calls matters.
    std::function<float(float)> process;
    std::function<std::complex<double>(double)> response;
    std::function<void()> set; // the set call again (for the allocation check)
};

struct KernelCase
{
    std::string name;
    // Builds a new kernel at each call, so a test can start from rest as often as it needs, and
    // two calls give two separate kernels with the same settings.
    std::function<Probe()> make;
    // Peak of the sine the gain and recovery tests feed in. The allocation test uses a fixed 0.5
    // instead.
    double amplitude = 0.25;
};

// Applies the setter once, then returns three lambdas that each hold the shared pointer, so the
// kernel lives as long as any of them. The third also keeps a copy of the setter and repeats the
// same set call with the same values.
template <typename Kernel, typename Setter>
Probe probeOf(std::shared_ptr<Kernel> k, Setter setter)
{
    setter(*k);
    return { [k](float x) { return k->process(x); }, [k](double f) { return k->response(f); },
             [k, setter] { setter(*k); } };
}

KernelCase biquad(int type, double cutoff, double resonance)
{
    // The capture is by value because the maker runs long after this function's arguments are
    // gone. The other set-up functions below depend on the same thing.
    return { "biquad type " + std::to_string(type) + " res " + std::to_string(resonance), [=] {
                auto k = std::make_shared<SpectrumBiquad>();
                k->prepare(rate);
                return probeOf(k, [=](SpectrumBiquad& b) { b.set(type, cutoff, resonance); });
            } };
}

KernelCase comb(int mode, double frequency, double feedback, double tone, double dispersion)
{
    return { "comb mode " + std::to_string(mode) + " dispersion " + std::to_string(dispersion), [=] {
                auto k = std::make_shared<SpectrumComb>();
                k->prepare(rate);
                return probeOf(k, [=](SpectrumComb& c) { c.set(mode, frequency, feedback, tone, dispersion); });
            } };
}

KernelCase vowel(float position, float shift, float sharpness, float level)
{
    return { "vowel " + std::to_string(position) + " sharpness " + std::to_string(sharpness), [=] {
                auto k = std::make_shared<SpectrumVowel>();
                k->prepare(rate);
                return probeOf(k, [=](SpectrumVowel& v) { v.set(position, shift, sharpness, level); });
            } };
}

KernelCase ladder(double cutoff, double resonance)
{
    // Drive 1 and a small signal: the saturation is linear there.
    KernelCase c { "ladder cutoff " + std::to_string(cutoff) + " res " + std::to_string(resonance), [=] {
                      // probeOf does not fit this class, which processes by channel and names its
                      // response linearResponse, so the Probe is put together by hand. Channel 0
                      // is the one driven and measured.
                      auto k = std::make_shared<SpectrumLadderFilter>();
                      k->setBandLimitedProfile(2);
                      k->prepare(rate, 2);
                      auto setter = [=](SpectrumLadderFilter& l) {
                          l.set(cutoff, resonance, 1.0, SpectrumLadderFilter::matchedOutputGain);
                      };
                      setter(*k);
                      return Probe { [k](float x) { return k->processChannel(x, 0); },
                                     [k](double f) { return k->linearResponse(f); }, [k, setter] { setter(*k); } };
                  } };
    // 25 times below the default 0.25, because linearResponse has no signal level in it and can be
    // compared only where the level does not change the gain.
    c.amplitude = 0.01;
    return c;
}

KernelCase steep(FilterMode mode, double cutoff, double spread)
{
    return { "steep split mode " + std::to_string(static_cast<int>(mode)) + " cutoff " + std::to_string(cutoff), [=] {
                auto k = std::make_shared<SteepSplitFilter>();
                k->prepare(rate);
                return probeOf(k, [=](SteepSplitFilter& s) { s.set(mode, cutoff, spread); });
            } };
}

KernelCase blend(double cutoff, double resonance, double amount)
{
    return { "phase blend " + std::to_string(amount) + " res " + std::to_string(resonance), [=] {
                auto k = std::make_shared<PhaseBlendFilter>();
                k->prepare(rate);
                return probeOf(k, [=](PhaseBlendFilter& p) { p.set(cutoff, resonance, amount); });
            } };
}

KernelCase cascade(FilterMode mode, bool slope24, double cutoff, double resonance)
{
    return { "tapped cascade mode " + std::to_string(static_cast<int>(mode)) + (slope24 ? " 24" : " 12"), [=] {
                auto k = std::make_shared<TappedCascadeFilter>();
                k->prepare(rate);
                return probeOf(k, [=](TappedCascadeFilter& t) { t.set(mode, slope24, cutoff, resonance); });
            } };
}

KernelCase cascadeOnePole(bool highPass, double cutoff, double amount)
{
    return { std::string("tapped cascade one-pole ") + (highPass ? "high" : "low"), [=] {
                auto k = std::make_shared<TappedCascadeFilter>();
                k->prepare(rate);
                return probeOf(k, [=](TappedCascadeFilter& t) { t.setOnePole(highPass, cutoff, amount); });
            } };
}

std::vector<KernelCase> kernelCases()
{
    std::vector<KernelCase> cases;
    // Running to typeCount means a newly added type is tested without a change here. The later
    // entries add 36 cases to these, with settings at the ends of their ranges among them.
    for (int type = 0; type < SpectrumBiquad::typeCount; ++type)
        cases.push_back(biquad(type, 1200.0, 0.55));
    cases.push_back(biquad(2, 900.0, 1.0));
    cases.push_back(biquad(9, 3000.0, 0.0));
    for (int mode = 0; mode <= 4; ++mode)
        cases.push_back(comb(mode, 210.0, 0.6, 3000.0, 0.0));
    // Dispersion is tried on modes 2 to 4, while the loop above covers modes 0 to 4 with it at
    // zero.
    for (int mode = 2; mode <= 4; ++mode)
        cases.push_back(comb(mode, 333.0, 0.5, 6000.0, 0.6));
    cases.push_back(vowel(0.0f, 1.0f, 1.0f, -12.0f));
    cases.push_back(vowel(0.3f, 1.5f, 2.0f, -120.0f));
    cases.push_back(vowel(0.85f, 0.7f, 0.4f, -3.0f));
    cases.push_back(ladder(1000.0, 0.0));
    cases.push_back(ladder(600.0, 0.7));
    cases.push_back(ladder(15000.0, 0.4));
    cases.push_back(steep(FilterMode::lowPass, 4000.0, 0.5));
    cases.push_back(steep(FilterMode::highPass, 700.0, 0.5));
    cases.push_back(steep(FilterMode::bandPass, 1000.0, 0.3));
    cases.push_back(steep(FilterMode::notch, 1000.0, 0.2));
    for (double amount : { 0.0, 0.4, 1.0 })
        cases.push_back(blend(1000.0, 0.5, amount));
    cases.push_back(blend(120.0, 0.9, 0.7));
    // Five modes at two slopes give ten cases, so each mode is met at both 12 and 24 dB.
    for (FilterMode mode : { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass, FilterMode::notch,
                             FilterMode::peak })
        for (bool slope24 : { false, true })
            cases.push_back(cascade(mode, slope24, 1000.0, 0.6));
    cases.push_back(cascadeOnePole(false, 1000.0, 0.5));
    cases.push_back(cascadeOnePole(true, 2000.0, 1.0));
    return cases;
}

const float quietNan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Below this the response is under the float measurement's floor.
constexpr double floorDb = -90.0;
} // namespace

TEST(SpectrumKernels, MeasuredGainFollowsTheResponseFunction)
{
    for (const auto& kc : kernelCases())
    {
        for (double f : { 100.0, 1000.0, 5000.0 })
        {
            // A new kernel for each frequency keeps the ringing of the last tone out of the next
            // measurement.
            Probe p = kc.make();
            // Magnitude to decibels: a response of 0.5 gives about -6.02 dB. A response of exactly
            // zero gives minus infinity, which the floor test below sends to the first branch.
            const double expected = 20.0 * std::log10(std::abs(p.response(f)));
            const double measured = measureGainDb(p.process, f, rate, kc.amplitude, 48000);
            // A deep null cannot be matched to half a decibel, so below -90 dB the measurement has
            // only to stay under -70 dB. Expectations, not assertions, let the remaining cases
            // still report.
            if (expected < floorDb)
                EXPECT_LT(measured, floorDb + 20.0) << kc.name << " at " << f << " Hz";
            else
                EXPECT_NEAR(measured, expected, 0.5) << kc.name << " at " << f << " Hz";
        }
    }
}

TEST(SpectrumKernels, OneNonFiniteSampleDoesNotSilenceAKernel)
{
    // Mid-signal, then from rest: after the bad sample every output is finite and the
    // kernel runs on (from rest it matches a kernel that was fed 0 instead).
    for (const auto& kc : kernelCases())
    {
        for (float bad : { quietNan, inf, -inf })
        {
            Probe hit = kc.make();
            double energy = 0.0;
            bool finite = true;
            for (int n = 0; n < 4000; ++n)
            {
                // 0.0654 radians a sample is close to 1 kHz at the 96 kHz rate. The bad value
                // replaces one sample of the tone, and the tone then carries on in phase.
                const float x = n == 1500 ? bad : static_cast<float>(kc.amplitude * std::sin(0.0654 * n));
                const float y = hit.process(x);
                if (n > 1500)
                {
                    // Both sums start after the bad sample, so the output at sample 1500 itself is
                    // free to be anything. The finite flag is needed beside the energy, since an
                    // infinite output would still pass the energy check.
                    finite = finite && std::isfinite(y);
                    energy += static_cast<double>(y) * y;
                }
            }
            EXPECT_TRUE(finite) << kc.name;
            EXPECT_GT(energy, 0.0) << kc.name << ": silent after a non-finite sample";

            // Two kernels from the same maker differ in their first input alone, so any later
            // difference in output comes from what the bad sample left in the state.
            Probe fromBad = kc.make();
            Probe fromZero = kc.make();
            fromBad.process(bad);
            fromZero.process(0.0f);
            for (int n = 0; n < 600; ++n)
            {
                const float x = static_cast<float>(kc.amplitude * std::sin(0.031 * n));
                // An exact comparison with no tolerance. It also fails if both outputs are NaN, as
                // NaN is not equal to itself.
                ASSERT_EQ(fromBad.process(x), fromZero.process(x)) << kc.name << " sample " << n;
            }
        }
    }
}

TEST(SpectrumKernels, ProcessingAndSettingAllocateNothing)
{
    for (const auto& kc : kernelCases())
    {
        Probe p = kc.make();
        // Created after the kernel and its lambdas, so the allocations of the set-up are not
        // counted.
        AllocationGuard guard;
        for (int n = 0; n < 256; ++n)
        {
            // Repeats the set call at samples 0, 64, 128 and 192, mixing retuning with processing
            // as a running voice would.
            if (n % 64 == 0)
                p.set();
            p.process(static_cast<float>(0.5 * std::sin(0.1 * n)));
        }
        EXPECT_EQ(guard.allocations(), 0u) << kc.name;
    }
}
