// Coefficient side of the state-variable filter (see StateVariableFilter.h).
#include "engine/filters/StateVariableFilter.h"
#include "engine/core/SampleRateLimits.h"
#include "engine/filters/FilterFlush.h"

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

void StateVariableFilter::updateCoefficients(float newCutoff, float newQ) noexcept
{
    if (coefficientsValid && newCutoff == cutoffHz && newQ == q)
        return;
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
// processSample's output for one response mode.
template <FilterMode Mode>
[[gnu::always_inline]] inline float modeOutput(float x, float band, float low, float k) noexcept
{
    if constexpr (Mode == FilterMode::lowPass)
        return low;
    else if constexpr (Mode == FilterMode::highPass)
        return x - k * band - low;
    else if constexpr (Mode == FilterMode::bandPass)
        return band;
    else if constexpr (Mode == FilterMode::notch)
        return x - k * band;
    else
        return x + (1.0f - 0.5f * k) * band;
}

// Stretch by stretch: inputs flushed into locals, then the kernel (which
// flushes its outputs as it writes them; a separate pass would read them back
// right after their scalar stores, which stalls).
template <typename Kernel>
[[gnu::always_inline]] inline void inStretches(const float* inputLeft, const float* inputRight, float* outLeft,
                                               float* outRight, int n, Kernel kernel) noexcept
{
    constexpr int stretch = 64;
    float xL[stretch], xR[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        for (int i = 0; i < m; ++i)
            xL[i] = flushLanes(inputLeft[start + i]);
        if (inputRight != nullptr)
            for (int i = 0; i < m; ++i)
                xR[i] = flushLanes(inputRight[start + i]);
        kernel(xL, xR, outLeft + start, outRight != nullptr ? outRight + start : nullptr, m);
    }
}
} // namespace

// processSample's arithmetic for one response mode on flushed inputs.
template <FilterMode Mode>
void StateVariableFilter::runOne(StateVariableFilter& filter, const float* input, float* output, float* copy,
                                 int n) noexcept
{
    const float a1 = filter.a1, a2 = filter.a2, a3 = filter.a3, k = filter.k;
    float ic1 = filter.ic1eq, ic2 = filter.ic2eq;
    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        const float e = x - ic2;
        const float band = a1 * ic1 + a2 * e;
        const float low = ic2 + a2 * ic1 + a3 * e;
        ic1 = flushState(2.0f * band - ic1);
        ic2 = flushState(2.0f * low - ic2);
        const float y = flushState(modeOutput<Mode>(x, band, low, k));
        output[i] = y;
        if (copy != nullptr)
            copy[i] = y;
    }
    filter.ic1eq = ic1;
    filter.ic2eq = ic2;
}

// processSample's arithmetic for one response mode on flushed inputs, two
// independent channels interleaved so that their recurrences overlap.
template <FilterMode Mode>
void StateVariableFilter::runPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                                  const float* inputRight, float* outLeft, float* outRight, int n) noexcept
{
    const float a1L = left.a1, a2L = left.a2, a3L = left.a3, kL = left.k;
    const float a1R = right.a1, a2R = right.a2, a3R = right.a3, kR = right.k;
    float ic1L = left.ic1eq, ic2L = left.ic2eq, ic1R = right.ic1eq, ic2R = right.ic2eq;
    for (int i = 0; i < n; ++i)
    {
        const float xL = inputLeft[i];
        const float xR = inputRight[i];
        const float eL = xL - ic2L;
        const float eR = xR - ic2R;
        const float bandL = a1L * ic1L + a2L * eL;
        const float bandR = a1R * ic1R + a2R * eR;
        const float lowL = ic2L + a2L * ic1L + a3L * eL;
        const float lowR = ic2R + a2R * ic1R + a3R * eR;
        ic1L = flushState(2.0f * bandL - ic1L);
        ic2L = flushState(2.0f * lowL - ic2L);
        ic1R = flushState(2.0f * bandR - ic1R);
        ic2R = flushState(2.0f * lowR - ic2R);
        outLeft[i] = flushState(modeOutput<Mode>(xL, bandL, lowL, kL));
        outRight[i] = flushState(modeOutput<Mode>(xR, bandR, lowR, kR));
    }
    left.ic1eq = ic1L;
    left.ic2eq = ic2L;
    right.ic1eq = ic1R;
    right.ic2eq = ic2R;
}

void StateVariableFilter::processBlock(StateVariableFilter& filter, const float* input, float* output, int n,
                                       float* copy) noexcept
{
    using Run = void (*)(StateVariableFilter&, const float*, float*, float*, int);
    Run run = nullptr;
    switch (filter.mode)
    {
        case FilterMode::lowPass: run = &runOne<FilterMode::lowPass>; break;
        case FilterMode::highPass: run = &runOne<FilterMode::highPass>; break;
        case FilterMode::bandPass: run = &runOne<FilterMode::bandPass>; break;
        case FilterMode::notch: run = &runOne<FilterMode::notch>; break;
        case FilterMode::peak: run = &runOne<FilterMode::peak>; break;
        default:
            for (int i = 0; i < n; ++i)
            {
                output[i] = filter.processSample(input[i]);
                if (copy != nullptr)
                    copy[i] = output[i];
            }
            return;
    }
    inStretches(input, nullptr, output, nullptr, n, [&](const float* x, const float*, float* y, float*, int m) {
        run(filter, x, y, copy != nullptr ? copy + (y - output) : nullptr, m);
    });
}

void StateVariableFilter::processPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                                      const float* inputRight, float* outLeft, float* outRight, int n) noexcept
{
    using Run = void (*)(StateVariableFilter&, StateVariableFilter&, const float*, const float*, float*, float*, int);
    Run run = nullptr;
    if (left.mode == right.mode)
    {
        switch (left.mode)
        {
            case FilterMode::lowPass: run = &runPair<FilterMode::lowPass>; break;
            case FilterMode::highPass: run = &runPair<FilterMode::highPass>; break;
            case FilterMode::bandPass: run = &runPair<FilterMode::bandPass>; break;
            case FilterMode::notch: run = &runPair<FilterMode::notch>; break;
            case FilterMode::peak: run = &runPair<FilterMode::peak>; break;
            default: break;
        }
    }
    if (run == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            outLeft[i] = left.processSample(inputLeft[i]);
            outRight[i] = right.processSample(inputRight[i]);
        }
        return;
    }
    inStretches(inputLeft, inputRight, outLeft, outRight, n,
                [&](const float* xL, const float* xR, float* yL, float* yR, int m) { run(left, right, xL, xR, yL, yR, m); });
}
} // namespace tembra
