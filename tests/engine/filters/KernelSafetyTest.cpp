// Filter kernels under hostile input and real-time rules: a NaN or an
// infinity in never leaves a non-finite state behind; nothing allocates
// after prepare; a character filter with all its kernels stays within its
// memory budget.
#include "engine/filters/CharacterFilter.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tembra;

namespace
{
// A kernel under test with its type erased, so that kernels with different set and process
// signatures run through the same loops.
struct Kernel
{
    std::string name;
    // Prepares a fresh kernel and returns its process with a parameter
    // change per call index (the set operations run on the audio thread too).
    std::function<std::function<float(float, int)>()> make;
};

// Builds an entry from a prepare step, run once per instance, and a run step, called per sample
// with the input and the call index.
template <typename K, typename Prepare, typename Run>
Kernel kernel(std::string name, Prepare prepare, Run run)
{
    // This outer function does all the setup work, including the heap allocations for the kernel
    // and the closure. The allocation test relies on that and calls it before its guard starts.
    return { std::move(name), [=] {
                auto k = std::make_shared<K>();
                prepare(*k);
                // The returned function owns the kernel through the shared pointer, so the
                // instance lives exactly as long as the caller keeps the function or a copy of it.
                return std::function<float(float, int)>([k, run](float x, int n) { return run(*k, x, n); });
            } };
}

// A ramp that repeats every 512 calls and takes its position from n alone. From 200 to 5000 it
// gives 200 at n = 0, 2600 at n = 256 and about 4991 at n = 511, then jumps back to 200. The end
// value itself is not reached, and the jump is a hard parameter step for the kernel.
float sweep(int n, float from, float to)
{
    return from + (to - from) * static_cast<float>(n % 512) / 512.0f;
}

// Both the non-finite test and the allocation test walk this list, so a kernel added here is
// covered by both. Settings are changed before every sample, which puts the set functions under
// the same rules as process.
std::vector<Kernel> kernels()
{
    std::vector<Kernel> c;
    c.push_back(kernel<VectorOnePole>("one-pole", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(FilterMode::highPass, sweep(n, 200.0f, 5000.0f));
        return k.process(x, 2.0f);
    }));
    c.push_back(kernel<VectorDiscreteFilter>("discrete", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(FilterMode::bandPass, true, sweep(n, 200.0f, 5000.0f), 0.9f);
        return k.process(x, 3.0f, 0.5f);
    }));
    c.push_back(kernel<VectorShelf>("shelf", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(sweep(n, 200.0f, 5000.0f), 0.9f);
        return k.process(x, 2.0f, 0.9f);
    }));
    c.push_back(kernel<VectorMorph24>("morph 24", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(sweep(n, 200.0f, 5000.0f), 0.9f);
        return k.process(x, 2.0f, 0.3f);
    }));
    c.push_back(kernel<VectorRing>("ring", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(sweep(n, 200.0f, 5000.0f));
        return k.process(x, 2.0f);
    }));
    c.push_back(kernel<VectorCircuitFilter>("circuit", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        // The variant changes with every sample, so each one has to carry on from state that
        // another variant left behind.
        k.set(n % 3, sweep(n, 200.0f, 5000.0f), 0.9f);
        return k.process(x, 2.0f);
    }));
    c.push_back(kernel<VectorLadderFilter>("ladder", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(4, sweep(n, 200.0f, 5000.0f), 1.0f);
        return k.process(x, 2.0f);
    }));
    c.push_back(kernel<VectorStateFilter>("state", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(FilterMode::lowPass, true, sweep(n, 200.0f, 5000.0f), 0.95f);
        return k.process(x, 2.0f);
    }));
    c.push_back(kernel<VectorFormants>("formants", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(sweep(n, 0.0f, 1.0f), 0.4f, 0.9f, 0.3f);
        return k.process(x);
    }));
    c.push_back(kernel<VectorDistCombFilter>("distortion comb", [](auto& k) { k.prepare(48000.0, 48000.0); },
                                             [](auto& k, float x, int n) {
                                                 // The integer division holds the value for 64
                                                 // samples at a time, so a full ramp takes 32768
                                                 // samples. The 20000 samples of the allocation test
                                                 // get from 0.3 to about 0.48.
                                                 k.set(3000.0f, 0.9f, sweep(n / 64, 0.3f, 0.6f), 0.6f, false);
                                                 return k.process(x);
                                             }));
    c.push_back(kernel<VectorGraphicFilter>("graphic", [](auto& k) { k.prepare(48000.0, 48000.0); },
                                            [](auto& k, float x, int n) {
                                                // The record is built anew for every sample, inside
                                                // the guarded loop, so the allocation test also
                                                // requires that the record itself takes no heap
                                                // memory.
                                                GraphicFilterParameters p;
                                                p.enabled = true;
                                                p.frames[0].nodes[0] = { true, 0.4f, 1.0f, 6 };
                                                p.frames[1].nodes[3] = { true, 0.7f, 0.8f, 1 };
                                                // The four frames lie a third of the morph range
                                                // apart. A sweep up to 0.4 therefore passes the
                                                // second frame at 1/3 and goes about a fifth of the
                                                // way to the third, so the node set only in the
                                                // second frame fades in and starts to fade out.
                                                p.morph = sweep(n, 0.0f, 0.4f);
                                                k.set(p, 0.5f, 1.0f, 0.0f);
                                                return k.process(x);
                                            }));
    c.push_back(kernel<ZadedReverbFilter>("reverb filter", [](auto& k) { k.prepare(48000.0); }, [](auto& k, float x, int n) {
        k.set(sweep(n, 100.0f, 8000.0f), 1.0, 0.0, 24.0);
        return k.process(x);
    }));
    c.push_back(kernel<ZadedResonantHighpass>("resonant high-pass", [](auto& k) { k.prepare(48000.0); },
                                              [](auto& k, float x, int n) {
                                                  k.setCutoffAndResonance(sweep(n, 200.0f, 5000.0f), 1.0);
                                                  return k.process(x);
                                              }));
    return c;
}

// Two sines with periods of about 126 and 20 samples, together never above 0.6 in size. The phase
// follows n, so a caller that keeps counting gets a tone without breaks.
float tone(int n)
{
    return 0.4f * std::sin(0.05f * static_cast<float>(n)) + 0.2f * std::sin(0.31f * static_cast<float>(n));
}
} // namespace

// Each kernel and bad value gets its own instance, which is warmed up, hit by two bad samples and
// then fed the plain tone again. It must become finite within 200 samples and must still be
// audible in the last 3000.
TEST(KernelSafety, NonFiniteInputLeavesNoNonFiniteStateBehind)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (const Kernel& k : kernels())
        for (float b : bad)
        {
            auto run = k.make();
            int n = 0;
            // The warm-up fills the kernel's memory with signal, so the bad value meets a running
            // filter and not an empty one.
            for (; n < 2000; ++n)
                run(tone(n), n);
            // Two bad samples in a row, so the second one arrives at a kernel that has just dealt
            // with the first.
            run(b, n++);
            run(b, n++);
            double late = 0.0;
            for (int i = 0; i < 6000; ++i, ++n)
            {
                const float y = run(tone(n), n);
                // The formant FIR holds the value for its few taps; every
                // other kernel is clean at once.
                if (i >= 200)
                {
                    // Asserts instead of expecting, because a lasting NaN would otherwise report a
                    // failure for each of the thousands of samples that follow.
                    ASSERT_TRUE(std::isfinite(y)) << k.name << " input " << b << ", sample " << i;
                }
                // Only the second half counts, which leaves 3000 samples for recovery. The peak
                // shows that a kernel did not stay finite merely by falling silent for good.
                if (i >= 3000)
                    late = std::max(late, std::fabs(static_cast<double>(y)));
            }
            EXPECT_GT(late, 1.0e-4) << k.name << " input " << b << ": plays on";
        }
}

TEST(KernelSafety, NothingAllocatesAfterPrepare)
{
    for (const Kernel& k : kernels())
    {
        // Has to come before the guard: making the kernel and its closure allocates.
        auto run = k.make();
        test::AllocationGuard guard;
        // 20000 samples run through the 512-step sweep 39 times, so the jump back to its start is
        // covered as well as the slow ramp.
        for (int n = 0; n < 20000; ++n)
            run(tone(n), n);
        EXPECT_EQ(guard.allocations(), 0u) << k.name;
    }
}

// Switches one filter through its comb, reverb, graphic and numbered kernels while the guard
// counts. Construction and prepare come before the guard, and every switch after it must manage
// with the memory already held.
TEST(KernelSafety, CharacterFilterRunsItsKernelsWithoutAllocating)
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(96000.0, 48000.0);
    test::AllocationGuard guard;
    // The two sets differ only in their first entry, so going from one to the other switches the
    // reverb without touching its other values.
    const float reverbOn[3] { 1.0f, 40.0f, 6.0f }, reverbOff[3] { 0.0f, 40.0f, 6.0f };
    GraphicFilterParameters graphic;
    graphic.enabled = true;
    graphic.frames[0].nodes[0] = { true, 0.5f, 0.9f, 6 };
    int n = 0;
    // The later rounds enter the comb again after all the other kernels have run, so leftovers
    // from those must not upset it.
    for (int round = 0; round < 3; ++round)
    {
        // Distortion comb, then the reverb filter in its memory, then the comb again.
        f->setModel(FilterModel::comb);
        f->setVectorDistComb(true, 0.5f, 0.3f, true);
        for (int i = 0; i < 4000; ++i, ++n)
        {
            f->setCutoffAndResonance(sweep(n, 300.0f, 6000.0f), 0.7f);
            // This runs inside the guard as well, so the zero count at the end also depends on a
            // passing assertion allocating nothing.
            ASSERT_TRUE(std::isfinite(f->processSample(tone(n), 2.0f, DriveStyle::tanh)));
        }
        f->setZadedReverb(reverbOn);
        for (int i = 0; i < 4000; ++i, ++n)
            ASSERT_TRUE(std::isfinite(f->processSample(tone(n), 2.0f, DriveStyle::tanh)));
        f->setZadedReverb(reverbOff);
        f->setGraphicEnabled(true);
        f->graphic().set(graphic, 0.5f, 0.8f, 0.0f);
        for (int i = 0; i < 4000; ++i, ++n)
            ASSERT_TRUE(std::isfinite(f->processSample(tone(n), 2.0f, DriveStyle::tanh)));
        // The graphic filter is switched off and the model changed before the numbered kernels are
        // selected, just as the reverb was switched off before the graphic filter came on.
        f->setGraphicEnabled(false);
        f->setModel(FilterModel::clean);
        for (int kernelIndex = 1; kernelIndex <= 14; ++kernelIndex)
        {
            f->setVectorKernel(kernelIndex);
            for (int i = 0; i < 500; ++i, ++n)
            {
                f->setCutoffAndResonance(sweep(n, 300.0f, 6000.0f), 0.7f);
                ASSERT_TRUE(std::isfinite(f->processSample(tone(n), 2.0f, DriveStyle::tanh))) << kernelIndex;
            }
        }
        // Takes back the last selection, kernel 14, before the next round returns to the comb.
        f->setVectorKernel(0);
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

// A voice holds eight character filters and the engine 64 voices: one filter,
// prepared at 2x for a 48 kHz host, stays within 256 KiB (512 filters within
// 128 MiB). Its kernels' memory is taken once: no prepare allocates (a
// quality change runs on the audio thread), and at 2x for 48 kHz the reverb
// filter still reaches down to 20 Hz.
TEST(KernelSafety, CharacterFilterStaysWithinItsMemoryBudget)
{
    constexpr std::size_t budget = 256 * 1024;
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(96000.0, 48000.0);
    // The object's own size and the heap memory it reports are added, so moving a buffer from one
    // to the other does not change the result.
    const std::size_t bytes = sizeof(CharacterFilter) + f->heapBytes();
    RecordProperty("bytes", static_cast<int>(bytes));
    EXPECT_LE(bytes, budget);

    // Starts only after the property has been recorded, so that the test's own bookkeeping is not
    // counted.
    test::AllocationGuard guard;
    for (double host : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double factor : { 1.0, 2.0, 4.0 })
        {
            // The first argument is the internal rate and the second the host rate. The twelve
            // pairs run from 44100 up to 768000 internally, and the reported heap size must stay
            // the same at each of them.
            f->prepare(host * factor, host);
            EXPECT_EQ(f->heapBytes(), bytes - sizeof(CharacterFilter));
        }
    EXPECT_EQ(guard.allocations(), 0u);
}

// Runs the reverb filter in borrowed memory of fixed size. It checks the lowest frequency that
// results, that the longest delay fits, and that the output equals that of a filter with its own
// memory.
TEST(KernelSafety, ReverbFilterInAFixedAreaRaisesItsLowestFrequencyOnlyWhereTwentyHertzDoesNotFit)
{
    const std::size_t areaBytes = CharacterFilter::kernelAreaBytes;
    // The area holds another kernel's leftovers (here: NaN everywhere); the
    // owner's reset before the first run clears what the reverb reads.
    std::vector<std::byte> area(areaBytes, std::byte { 0xff });
    for (double rate : { 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        ZadedReverbFilter k;
        // The filter only borrows the area, which is declared outside the loop and so outlives
        // each instance.
        k.prepare(rate, { area.data(), area.size() });
        k.reset();
        // Nothing owned means that the filter really works in the area and has not taken memory of
        // its own.
        EXPECT_EQ(k.ownedBytes(), 0u);
        // Delay memory grows as the lowest frequency falls, so the limit rises by the factor that
        // is missing: if 20 Hz needed twice the area, the lowest frequency would be 40 Hz. The 2
        // percent tolerance below allows 0.4 Hz at 20 Hz.
        const double expected = ZadedReverbFilter::storageBytes(rate) <= areaBytes
                                    ? 20.0
                                    : 20.0 * static_cast<double>(ZadedReverbFilter::storageBytes(rate)) / areaBytes;
        EXPECT_NEAR(k.lowestFrequencyValue(), expected, 0.02 * expected) << rate;
        EXPECT_LE(ZadedReverbFilter::storageBytes(k.currentSampleRate(), k.lowestFrequencyValue()), areaBytes);
        // The longest delay still fits its line.
        k.set(1.0, 0.5, 0.0, 0.0);
        // The cutoff of 1 Hz lies below any lowest frequency expected here, so it asks for the
        // longest delay the filter will give. The strict comparison keeps that delay more than one
        // sample short of the line's length.
        EXPECT_LT(k.line(7).delaySamples, k.line(7).length - 1.0) << rate;
        // Above the lowest frequency it plays as one with memory of its own.
        ZadedReverbFilter own;
        own.prepare(rate);
        // 200 Hz must lie above the raised limit at every rate, or the two filters would play
        // different cutoffs. The earlier setting at 1 Hz must leave no trace either, since the
        // other filter never had it.
        k.set(200.0, 0.8, 0.1, 6.0);
        own.set(200.0, 0.8, 0.1, 6.0);
        for (int n = 0; n < 20000; ++n)
        {
            // A burst of 100 samples followed by silence, so nearly all of the comparison falls on
            // what the delay lines give back.
            const float x = n < 100 ? 0.5f : 0.0f;
            // The comparison is exact, since the same arithmetic should run in both and only the
            // place of the memory differs.
            ASSERT_EQ(k.process(x), own.process(x)) << rate << ", sample " << n;
        }
        // Fills the area with NaN patterns again, so that the next rate also starts on leftovers
        // and not on this run's valid samples.
        std::fill(area.begin(), area.end(), std::byte { 0xff });
    }
}
