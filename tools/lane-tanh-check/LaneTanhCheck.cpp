// Compares laneTanh (or its eight-lane laneTanh8) with the C library's tanhf
// over every float (all 2^32 bit patterns), optionally with flush-to-zero and
// denormals-are-zero set.
// Usage: tembra_lane_tanh_check [--eight] [--flush] [--threads N] [--break]
// (--break flips the last bit of one lane's result: the check must fail).
#include "engine/core/LaneTanh.h"
#include "engine/core/LaneTanh8.h"

#include <xmmintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Splits all the 32-bit patterns among worker threads, and each worker runs its part eight inputs
// at a time through the chosen lane function and compares the bits with tanhf. Workers share no
// counters: each fills its own Range, and main adds them up after joining. The exit code is 0 when
// nothing differs, 1 on a mismatch and 2 for bad usage or missing AVX2. The reference is called
// through a volatile pointer, so the compiler cannot replace the library call with a version of
// its own.
float (*volatile libraryTanh)(float) = ::tanhf;

struct Range
{
    std::uint64_t mismatches = 0;
    std::uint32_t first = 0;
};

// The lanes' results for in[0..7]: two four-lane calls, or one eight-lane call.
void fourLanes(const float* in, float* out) noexcept
{
    _mm_store_ps(out, tembra::laneTanh(_mm_load_ps(in)));
    _mm_store_ps(out + 4, tembra::laneTanh(_mm_load_ps(in + 4)));
}

// Only this function is compiled for AVX2, so it may run only after main has checked the
// processor.
[[gnu::target("avx2")]] void eightLanes(const float* in, float* out) noexcept
{
    _mm256_store_ps(out, tembra::laneTanh8(_mm256_load_ps(in)));
}

Range check(std::uint64_t from, std::uint64_t to, bool flushModes, bool broken, bool eight)
{
    // The control register belongs to the thread, so each worker sets the bits itself. They also
    // apply to the tanhf calls made here.
    if (flushModes)
        _mm_setcsr(_mm_getcsr() | 0x8040u);
    Range r;
    alignas(32) float in[8], out[8];
    // The counter has 64 bits because the last end is 2^32, which a 32-bit counter would never
    // reach.
    for (std::uint64_t b = from; b < to; b += 8)
    {
        for (int j = 0; j < 8; ++j)
            in[j] = std::bit_cast<float>(static_cast<std::uint32_t>(b + static_cast<std::uint64_t>(j)));
        (eight ? eightLanes : fourLanes)(in, out);
        // 0x3f000000 is 0.5, the start of one block, so only the result for input 0x3f000005 is
        // changed.
        if (broken && b == 0x3f000000u)
            out[5] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(out[5]) ^ 1u);
        for (int j = 0; j < 8; ++j)
        {
            const float want = libraryTanh(in[j]);
            // Comparing bits tells -0 from +0 and lets equal NaNs match, which a float comparison
            // would not.
            if (std::bit_cast<std::uint32_t>(want) != std::bit_cast<std::uint32_t>(out[j]))
            {
                if (r.mismatches++ == 0)
                    r.first = std::bit_cast<std::uint32_t>(in[j]);
            }
        }
    }
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    bool flushModes = false, broken = false, eight = false;
    unsigned threads = 2;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--eight")
            eight = true;
        else if (a == "--flush")
            flushModes = true;
        else if (a == "--break")
            broken = true;
        else if (a == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else
        {
            // A trailing --threads with no number ends up here too.
            std::fprintf(stderr, "usage: %s [--eight] [--flush] [--threads N] [--break]\n", argv[0]);
            return 2;
        }
    }
    if (eight && (__builtin_cpu_init(), __builtin_cpu_supports("avx2") == 0))
    {
        std::fprintf(stderr, "no AVX2 on this machine\n");
        return 2;
    }
    // Shares are cut to whole blocks of eight. With 3 threads a share is 1431655760, and the last
    // thread also takes the 16 inputs left over.
    const std::uint64_t total = std::uint64_t { 1 } << 32, share = total / threads / 8 * 8;
    // Sized before any thread starts, so the slots do not move while workers write to them.
    std::vector<Range> results(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const std::uint64_t from = share * t, to = t + 1 == threads ? total : from + share;
            results[t] = check(from, to, flushModes, broken, eight);
        });
    for (auto& w : workers)
        w.join();
    std::uint64_t mismatches = 0;
    for (const Range& r : results)
    {
        // Ranges ascend with the thread index, so the first one with a mismatch holds the lowest
        // differing input.
        if (r.mismatches > 0 && mismatches == 0)
            std::printf("first mismatch at input 0x%08x\n", static_cast<unsigned>(r.first));
        mismatches += r.mismatches;
    }
    std::printf("%s, %s: %llu of 4294967296 inputs differ from tanhf\n", eight ? "eight lanes" : "four lanes",
                flushModes ? "FTZ+DAZ" : "default",
                static_cast<unsigned long long>(mismatches));
    return mismatches == 0 ? 0 : 1;
}
