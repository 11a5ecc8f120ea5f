// Coefficient side of the state-variable filter (see StateVariableFilter.h).
#include "engine/filters/StateVariableFilter.h"
#include "engine/core/SampleRateLimits.h"
#include "engine/filters/FilterFlush.h"
#include "engine/filters/StateVariableFilterRuns.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tembra
{
void StateVariableFilter::prepare(double newSampleRate) noexcept
{
    // NaN and anything below 1 Hz become 1 Hz; the engine never runs above 768 kHz.
    sampleRate = clampSampleRate(newSampleRate);
    coefficientsValid = false;
    reset();
}

void StateVariableFilter::updateCoefficients(float newCutoff, float newQ, const StateVariableFilter* twin) noexcept
{
    if (coefficientsValid && newCutoff == cutoffHz && newQ == q)
        return;
    // The same arguments give the same coefficients: no second tangent.
    if (twin != nullptr && twin->coefficientsValid && twin->sampleRate == sampleRate && twin->cutoffHz == newCutoff
        && twin->q == newQ)
    {
        takeCoefficientsOf(*twin);
        return;
    }
    cutoffHz = newCutoff;
    q = newQ;
    coefficientsValid = true;
    k = 1.0f / newQ;
    const float g = static_cast<float>(std::tan(std::numbers::pi * static_cast<double>(newCutoff) / sampleRate));
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

namespace
{
using svfRuns::allNormal;
using svfRuns::modeOutput;
using svfRuns::stretch;
} // namespace

// processSample's arithmetic for one response mode on flushed inputs.
//
// Stretch by stretch, optimistically: the recurrence runs without its flushes
// and keeps every value a flush would have seen; when all of them are normal
// numbers (no zero, sub-normal or overflow; practically always while sound
// runs) flush leaves each as it is and that run is exactly the flushing one.
// Otherwise the stretch runs again from its start with the flushes in place.
template <FilterMode Mode, bool Copy>
TEMBRA_SCALAR_RECURRENCE void StateVariableFilter::runOne(StateVariableFilter& filter, const float* input, float* output, float* copy,
                                 int n) noexcept
{
    const float a1 = filter.a1, a2 = filter.a2, a3 = filter.a3, k = filter.k;
    float ic1 = filter.ic1eq, ic2 = filter.ic2eq;
    float s1[stretch], s2[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        const float* x = input + start;
        float* y = output + start;
        float c1 = ic1, c2 = ic2;
#pragma GCC unroll 2
        for (int i = 0; i < m; ++i)
        {
            float band, low;
            svfKernel::step<svfKernel::RawStates>(a1, a2, a3, x[i], c1, c2, band, low);
            s1[i] = c1;
            s2[i] = c2;
            const float out = modeOutput<Mode>(x[i], band, low, k);
            y[i] = out;
            if constexpr (Copy)
                copy[start + i] = out;
        }
        if (allNormal<3>({ s1, s2, y }, m)) [[likely]]
        {
            ic1 = c1;
            ic2 = c2;
            continue;
        }
        svfRuns::flushedSteps<Mode, Copy>(a1, a2, a3, k, x, y, Copy ? copy + start : nullptr, m, ic1, ic2);
    }
    filter.ic1eq = ic1;
    filter.ic2eq = ic2;
}

// runOne for two independent channels, interleaved so that their recurrences
// overlap: runPairFed with inputs that are ready (a feed that makes nothing).
template <FilterMode Mode>
void StateVariableFilter::runPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                                  const float* inputRight, float* outLeft, float* outRight, int n) noexcept
{
    struct Ready
    {
        void operator()(float*, float*, int) const noexcept {}
        void tail(float*, float*, int, int) const noexcept {}
    } ready;
    // The feed writes nothing, so the inputs are only read.
    runPairFed<Mode>(left, right, ready, const_cast<float*>(inputLeft), const_cast<float*>(inputRight), outLeft,
                     outRight, n);
}

// processSample on each sample (it flushes its own input), for the modes
// without an unrolled run.
void StateVariableFilter::stepEach(StateVariableFilter& filter, const float* input, float* output, int n,
                                   float* copy) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        output[i] = filter.processSample(input[i]);
        if (copy != nullptr)
            copy[i] = output[i];
    }
}

void StateVariableFilter::processBlock(StateVariableFilter& filter, const float* input, float* output, int n,
                                       float* copy) noexcept
{
    if (!svfRuns::withUnrolledMode(filter.mode, [](auto) {}))
    {
        stepEach(filter, input, output, n, copy);
        return;
    }
    // The inputs flushed into a local stretch, then the flushed-input run.
    float x[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        for (int i = 0; i < m; ++i)
            x[i] = flushLanes(input[start + i]);
        processFlushedBlock(filter, x, output + start, m, copy != nullptr ? copy + start : nullptr);
    }
}

void StateVariableFilter::processFlushedBlock(StateVariableFilter& filter, const float* input, float* output, int n,
                                              float* copy) noexcept
{
    const bool unrolled = svfRuns::withUnrolledMode(filter.mode, [&](auto mode) {
        if (copy != nullptr)
            runOne<decltype(mode)::value, true>(filter, input, output, copy, n);
        else
            runOne<decltype(mode)::value, false>(filter, input, output, copy, n);
    });
    if (!unrolled)
        stepEach(filter, input, output, n, copy);
}

void StateVariableFilter::processFlushedPair(StateVariableFilter& left, StateVariableFilter& right,
                                             const float* inputLeft, const float* inputRight, float* outLeft,
                                             float* outRight, int n) noexcept
{
    if (left.mode == right.mode)
    {
        const bool unrolled = svfRuns::withUnrolledMode(left.mode, [&](auto mode) {
            runPair<decltype(mode)::value>(left, right, inputLeft, inputRight, outLeft, outRight, n);
        });
        if (unrolled)
            return;
    }
    processFlushedBlock(left, inputLeft, outLeft, n);
    processFlushedBlock(right, inputRight, outRight, n);
}

void StateVariableFilter::processPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                                      const float* inputRight, float* outLeft, float* outRight, int n) noexcept
{
    // The inputs flushed into local stretches, then the flushed-input run.
    float xL[stretch], xR[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        for (int i = 0; i < m; ++i)
            xL[i] = flushLanes(inputLeft[start + i]);
        for (int i = 0; i < m; ++i)
            xR[i] = flushLanes(inputRight[start + i]);
        processFlushedPair(left, right, xL, xR, outLeft + start, outRight + start, m);
    }
}
} // namespace tembra
