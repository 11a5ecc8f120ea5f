// State-variable filter steps side by side: how the time of one step grows
// with the filters stepped in one SSE vector.
//
// Prints nanoseconds per step (the fastest of many runs of 256 steps, on
// one core) of one filter in scalar arithmetic (the optimistic block run's
// step), and of two and four filters in the lanes of one vector (the paired
// run's step), each with the states kept for the normal-number check, and
// the same per filter. The step waits on its own latency, so filters added
// in free lanes cost little until the lanes are full. Then four filters fed
// by the tanh drive: two pair runs against one four-lane run.
#include "engine/filters/StateVariableFilter.h"
#include "engine/filters/StateVariableFilterLanes.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "engine/filters/character/DriveLanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(TEMBRA_SVF_LANES)
namespace
{
using namespace tembra;

constexpr int steps = 256;
alignas(16) float input[4][steps];
alignas(16) float states1[4 * steps], states2[4 * steps], output[4 * steps];
volatile float sink = 0.0f;

[[gnu::noinline]] void runScalar(float a1, float a2, float a3, float& ic1, float& ic2) noexcept
{
    for (int i = 0; i < steps; ++i)
    {
        float band, low;
        svfKernel::step<svfKernel::RawStates>(a1, a2, a3, input[0][i], ic1, ic2, band, low);
        states1[i] = ic1;
        states2[i] = ic2;
        output[i] = svfKernel::modeOutput<FilterMode::lowPass>(input[0][i], band, low, 0.0f);
    }
}

template <int Filters>
[[gnu::noinline]] void runLanes(const svfLanes::Coefficients& c, __m128& ic1, __m128& ic2) noexcept
{
    for (int i = 0; i < steps; ++i)
    {
        const __m128 x = Filters == 2 ? _mm_setr_ps(input[0][i], input[1][i], 0.0f, 0.0f)
                                      : _mm_setr_ps(input[0][i], input[1][i], input[2][i], input[3][i]);
        const __m128 y = svfLanes::step<FilterMode::lowPass>(c, x, ic1, ic2);
        _mm_store_ps(states1 + 4 * i, ic1);
        _mm_store_ps(states2 + 4 * i, ic2);
        _mm_store_ps(output + 4 * i, y);
    }
}

// Two voices' serial filters fed by the tanh drive, as chord8 runs them in
// lockstep: two pair runs (each a voice's filter 1 beside its filter 2)
// against one four-lane run of all four (two voices paired).
using Feed = characterDrive::TanhFeed<false>;
using Pair = characterDrive::TwoFeeds<Feed, Feed>;
alignas(16) float fedDrive[4][steps], fedOut[4][steps], quadOut[4][steps];
StateVariableFilter fedFilters[4], quadFilters[4];

[[gnu::noinline]] void runFedPairs() noexcept
{
    StateVariableFilter::processFedPair(fedFilters[0], fedFilters[1],
                                        Pair { Feed { input[0], 1.0f, 1.0f }, Feed { input[1], 1.0f, 1.0f } },
                                        fedDrive[0], fedDrive[1], fedOut[0], fedOut[1], steps);
    StateVariableFilter::processFedPair(fedFilters[2], fedFilters[3],
                                        Pair { Feed { input[2], 1.0f, 1.0f }, Feed { input[3], 1.0f, 1.0f } },
                                        fedDrive[2], fedDrive[3], fedOut[2], fedOut[3], steps);
}

[[gnu::noinline]] void runFedQuad() noexcept
{
    StateVariableFilter* const filters[4] = { &quadFilters[0], &quadFilters[1], &quadFilters[2], &quadFilters[3] };
    float* const drives[4] = { fedDrive[0], fedDrive[1], fedDrive[2], fedDrive[3] };
    float* const outs[4] = { quadOut[0], quadOut[1], quadOut[2], quadOut[3] };
    (void)StateVariableFilter::processFedQuad(
        filters,
        characterDrive::FeedPairs<Pair, Pair> { Pair { Feed { input[0], 1.0f, 1.0f }, Feed { input[1], 1.0f, 1.0f } },
                                                Pair { Feed { input[2], 1.0f, 1.0f }, Feed { input[3], 1.0f, 1.0f } } },
        drives, outs, steps);
}

template <typename Run>
double bestNanosecondsPerStep(Run&& run)
{
    double best = 1.0e30;
    for (int round = 0; round < 4000; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds * 1.0e9 / steps);
    }
    return best;
}
} // namespace

int main()
{
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < steps; ++i)
            input[f][i] = 0.3f * std::sin(0.013f * static_cast<float>(i * (f + 1)));
    // A low-pass at 2 kHz and Q 0.7 at 96 kHz.
    const float g = static_cast<float>(std::tan(3.141592653589793 * 2000.0 / 96000.0)), k = 1.0f / 0.7f;
    const float a1 = 1.0f / (1.0f + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const svfLanes::Coefficients c { _mm_set1_ps(a1), _mm_set1_ps(a2), _mm_set1_ps(a3), _mm_set1_ps(k) };
    float ic1 = 0.0f, ic2 = 0.0f;
    __m128 lanes1 = _mm_setzero_ps(), lanes2 = _mm_setzero_ps();
    const double one = bestNanosecondsPerStep([&] { runScalar(a1, a2, a3, ic1, ic2); });
    const double two = bestNanosecondsPerStep([&] { runLanes<2>(c, lanes1, lanes2); });
    const double four = bestNanosecondsPerStep([&] { runLanes<4>(c, lanes1, lanes2); });
    for (auto* set : { fedFilters, quadFilters })
        for (int f = 0; f < 4; ++f)
        {
            set[f].prepare(96000.0);
            set[f].setMode(FilterMode::lowPass);
            set[f].setCutoffAndResonance(1000.0f * static_cast<float>(f + 1), 0.3f);
        }
    // One run of each from rest gives the same outputs bit for bit.
    runFedPairs();
    runFedQuad();
    const bool same = std::memcmp(fedOut, quadOut, sizeof fedOut) == 0;
    const double pairs = bestNanosecondsPerStep(runFedPairs);
    const double quad = bestNanosecondsPerStep(runFedQuad);
    sink = ic1 + _mm_cvtss_f32(lanes1) + fedOut[3][steps - 1] + quadOut[3][steps - 1];
    std::printf("state-variable step, ns per step (fastest of 4000 runs of %d steps):\n", steps);
    std::printf("  one filter, scalar   %.3f  (%.3f per filter)\n", one, one);
    std::printf("  two filters, lanes   %.3f  (%.3f per filter)\n", two, two / 2.0);
    std::printf("  four filters, lanes  %.3f  (%.3f per filter)\n", four, four / 4.0);
    std::printf("four filters fed by the tanh drive, ns per step of all four:\n");
    std::printf("  two pair runs        %.3f\n", pairs);
    std::printf("  one four-lane run    %.3f  (outputs bit for bit: %s)\n", quad, same ? "yes" : "NO");
    return 0;
}
#else
int main()
{
    std::printf("state-variable lanes: not built for this processor (no SSE2)\n");
    return 0;
}
#endif
