// Grain cloud: grain starts, staggered initialisation and the wavetable reader.
#include "engine/oscillators/DoraziCloud.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tembra
{
void DoraziCloud::configure(double newSampleRate, int grainTotal) noexcept
{
    sampleRate = std::isfinite(newSampleRate) && newSampleRate >= 1.0 ? newSampleRate : 1.0;
    grainCount = std::clamp(grainTotal, 1, maxGrains);
    outputGain = 1.0f / std::sqrt(static_cast<float>(grainCount) * 0.40635f);
    lastFrequency = -1.0;
}

void DoraziCloud::setSettings(float newAmount, float newSizeMs, float newSpread, float newTravel) noexcept
{
    auto clampTo = [](float v, float lo, float hi, float fallback) {
        return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    amount = std::isfinite(newAmount) ? newAmount : 0.0f;
    sizeMs = clampTo(newSizeMs, 15.0f, 250.0f, 80.0f);
    spread = clampTo(newSpread, 0.0f, 1.0f, 0.65f);
    travel = clampTo(newTravel, 0.0f, 1.0f, 0.35f);
}

void DoraziCloud::clear(std::uint32_t newSeed) noexcept
{
    grains = {};
    lastFrequency = -1.0;
    seed = newSeed;
    cursor = -1;
    ready = false;
    instrumentReady = false;
}

void DoraziCloud::tuneGrain(Grain& g, double frequency) const noexcept
{
    const double f = frequency * g.pitchRatio;
    g.mipLevel = WavetableBank::chooseMipLevel(f, sampleRate);
    g.phaseStep = std::min(f / sampleRate, 0.45);
}

void DoraziCloud::startGrain(Grain& g, bool instrument, double frequency, double life) noexcept
{
    const float u1 = nextUniform(), u2 = nextUniform(), u3 = nextUniform();
    const float u4 = nextUniform(), u5 = nextUniform(), u6 = nextUniform();
    g.life = life;
    g.phase = (static_cast<double>(u1) + 1.0) * 0.5;
    g.lifeStep = 1000.0 / (sampleRate * static_cast<double>(sizeMs) * (1.0 + 0.18 * static_cast<double>(u2)));
    g.pitchRatio = std::exp2(static_cast<double>(spread) * u3 * 0.7 / 12.0);
    g.pan = spread * u4 * 0.85f;
    g.positionOffset = u5 * travel * 0.35f;
    g.positionDrift = u6 * travel * 0.65f;
    if (instrument)
    {
        g.readOffset = (g.positionOffset + 0.25 * g.positionDrift) / g.lifeStep;
        g.readDrift = (g.pitchRatio - 1.0) / g.lifeStep;
    }
    else
        tuneGrain(g, frequency);
}

void DoraziCloud::initialise(bool instrument, double frequency) noexcept
{
    for (int j = 0; j < grainCount; ++j)
        startGrain(grains[static_cast<std::size_t>(j)], instrument, frequency,
                   static_cast<double>(j) / static_cast<double>(grainCount));
    ready = true;
    instrumentReady = instrument;
    if (!instrument)
        lastFrequency = -1.0;
}

void DoraziCloud::process(const WavetableBank& bank, double frequency, float position, float pan, float& left,
                          float& right) noexcept
{
    const double top = std::max(0.45 * sampleRate, 1.0);
    const double f = std::isfinite(frequency) ? std::clamp(frequency, 1.0, top) : 1.0;
    if (!ready || instrumentReady)
        initialise(false, f);
    if (f != lastFrequency)
    {
        for (int j = 0; j < grainCount; ++j)
            tuneGrain(grains[static_cast<std::size_t>(j)], f);
        lastFrequency = f;
    }

    const int frames = bank.frameCount();
    const float base = std::isfinite(position) ? position : 0.0f;
    float l = 0.0f, r = 0.0f;
#if defined(__SSE2__)
    // Four grains a vector, each lane the scalar arithmetic below; the grains'
    // shares are then summed in grain order, so the bits stay the same.
    alignas(16) double lives[maxGrains], phases[maxGrains];
    alignas(16) float offsets[maxGrains], drifts[maxGrains], grainPans[maxGrains];
    const int lanes = (grainCount + 3) & ~3;
    for (int j = 0; j < lanes; ++j)
    {
        if (j >= grainCount)
        {
            lives[j] = 0.5;
            phases[j] = 0.0;
            offsets[j] = drifts[j] = grainPans[j] = 0.0f;
            continue;
        }
        Grain& g = grains[static_cast<std::size_t>(j)];
        if (g.life >= 1.0)
            startGrain(g, false, f, 0.0);
        lives[j] = g.life;
        phases[j] = g.phase;
        offsets[j] = g.positionOffset;
        drifts[j] = g.positionDrift;
        grainPans[j] = g.pan;
    }
    alignas(16) float shareL[maxGrains], shareR[maxGrains];
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
    const __m128 panBase = _mm_set1_ps(std::isfinite(pan) ? pan : 0.0f);
    for (int k = 0; k < lanes; k += 4)
    {
        const __m128d life0 = _mm_load_pd(lives + k), life1 = _mm_load_pd(lives + k + 2);
        __m128 sample = zero;
        if (frames > 0)
        {
            const __m128d half = _mm_set1_pd(0.5);
            const __m128 lifeF = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(life0, half)),
                                               _mm_cvtpd_ps(_mm_sub_pd(life1, half)));
            __m128 p = _mm_add_ps(_mm_add_ps(_mm_set1_ps(base), _mm_load_ps(offsets + k)),
                                  _mm_mul_ps(_mm_load_ps(drifts + k), lifeF));
            p = _mm_min_ps(one, _mm_max_ps(zero, p)); // std::clamp's result, NaN and -0 included
            const __m128 x = _mm_mul_ps(p, _mm_set1_ps(static_cast<float>(frames - 1)));
            const __m128i last = _mm_set1_epi32(frames - 1);
            __m128i a = _mm_cvttps_epi32(x);
            a = _mm_andnot_si128(_mm_cmplt_epi32(a, _mm_setzero_si128()), a);
            const __m128i aOver = _mm_cmpgt_epi32(a, last);
            a = _mm_or_si128(_mm_and_si128(aOver, last), _mm_andnot_si128(aOver, a));
            __m128i b = _mm_add_epi32(a, _mm_set1_epi32(1));
            const __m128i bOver = _mm_cmpgt_epi32(b, last);
            b = _mm_or_si128(_mm_and_si128(bOver, last), _mm_andnot_si128(bOver, b));
            const __m128 blend = _mm_sub_ps(x, _mm_cvtepi32_ps(a));

            // The phase's floor: its signed zero while in [0, 1), else std::floor.
            __m128d phase0 = _mm_load_pd(phases + k), phase1 = _mm_load_pd(phases + k + 2);
            const __m128d unit = _mm_set1_pd(1.0), zeroD = _mm_setzero_pd();
            const int inside = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(phase0, zeroD), _mm_cmplt_pd(phase0, unit)))
                               & _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(phase1, zeroD), _mm_cmplt_pd(phase1, unit)));
            __m128d floor0, floor1;
            if (inside == 3)
            {
                const __m128d sign = _mm_set1_pd(-0.0);
                floor0 = _mm_and_pd(phase0, sign);
                floor1 = _mm_and_pd(phase1, sign);
            }
            else
            {
                floor0 = _mm_set_pd(std::floor(phases[k + 1]), std::floor(phases[k]));
                floor1 = _mm_set_pd(std::floor(phases[k + 3]), std::floor(phases[k + 2]));
            }
            const __m128d size = _mm_set1_pd(static_cast<double>(WavetableBank::tableSize));
            const __m128d index0 = _mm_mul_pd(_mm_sub_pd(phase0, floor0), size);
            const __m128d index1 = _mm_mul_pd(_mm_sub_pd(phase1, floor1), size);
            __m128i i = _mm_unpacklo_epi64(_mm_cvttpd_epi32(index0), _mm_cvttpd_epi32(index1));
            const __m128i lastIndex = _mm_set1_epi32(WavetableBank::tableSize - 1);
            const __m128i iOver = _mm_cmpgt_epi32(i, lastIndex);
            i = _mm_or_si128(_mm_and_si128(iOver, lastIndex), _mm_andnot_si128(iOver, i));
            const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(index0, _mm_cvtepi32_pd(i))),
                                           _mm_cvtpd_ps(_mm_sub_pd(index1, _mm_cvtepi32_pd(_mm_unpackhi_epi64(i, i)))));

            alignas(16) std::int32_t as[4], bs[4], is[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(as), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(bs), b);
            _mm_store_si128(reinterpret_cast<__m128i*>(is), i);
            alignas(16) float a0[4], a1[4], b0[4], b1[4];
            for (int n = 0; n < 4; ++n)
            {
                const int j = std::min(k + n, grainCount - 1); // padding lanes read a real grain's table
                const int level = std::clamp(grains[static_cast<std::size_t>(j)].mipLevel, 0,
                                             WavetableBank::mipLevelCount - 1);
                const float* ta = bank.table(as[n], level) + is[n];
                const float* tb = bank.table(bs[n], level) + is[n];
                a0[n] = ta[0];
                a1[n] = ta[1];
                b0[n] = tb[0];
                b1[n] = tb[1];
            }
            const __m128 va0 = _mm_load_ps(a0), vb0 = _mm_load_ps(b0);
            const __m128 sa = _mm_add_ps(va0, _mm_mul_ps(t, _mm_sub_ps(_mm_load_ps(a1), va0)));
            const __m128 sb = _mm_add_ps(vb0, _mm_mul_ps(t, _mm_sub_ps(_mm_load_ps(b1), vb0)));
            sample = _mm_add_ps(sa, _mm_mul_ps(blend, _mm_sub_ps(sb, sa)));
        }
        const __m128d unit = _mm_set1_pd(1.0), sixteen = _mm_set1_pd(16.0);
        const __m128d x0 = _mm_mul_pd(life0, _mm_sub_pd(unit, life0));
        const __m128d x1 = _mm_mul_pd(life1, _mm_sub_pd(unit, life1));
        const __m128 w = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(sixteen, x0), x0)),
                                       _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(sixteen, x1), x1)));
        const __m128 fp = _mm_min_ps(one, _mm_max_ps(minusOne, _mm_add_ps(panBase, _mm_load_ps(grainPans + k))));
        const __m128 ws = _mm_mul_ps(w, sample);
        const __m128 law = _mm_set1_ps(panLaw);
        _mm_store_ps(shareL + k, _mm_mul_ps(_mm_mul_ps(ws, _mm_sub_ps(one, fp)), law));
        _mm_store_ps(shareR + k, _mm_mul_ps(_mm_mul_ps(ws, _mm_add_ps(one, fp)), law));
    }
    for (int j = 0; j < grainCount; ++j)
    {
        l += shareL[j];
        r += shareR[j];
        Grain& g = grains[static_cast<std::size_t>(j)];
        g.phase += g.phaseStep;
        if (g.phase >= 1.0)
            g.phase -= 1.0;
        g.life += g.lifeStep;
    }
#else
    for (int j = 0; j < grainCount; ++j)
    {
        Grain& g = grains[static_cast<std::size_t>(j)];
        if (g.life >= 1.0)
            startGrain(g, false, f, 0.0);

        float sample = 0.0f;
        if (frames > 0)
        {
            const float p = std::clamp(base + g.positionOffset + g.positionDrift * static_cast<float>(g.life - 0.5), 0.0f, 1.0f);
            const float x = p * static_cast<float>(frames - 1);
            const int a = std::clamp(static_cast<int>(x), 0, frames - 1);
            const int b = std::min(a + 1, frames - 1);
            const float blend = x - static_cast<float>(a);
            const int level = std::clamp(g.mipLevel, 0, WavetableBank::mipLevelCount - 1);
            double wrapped = g.phase - std::floor(g.phase);
            const double index = wrapped * WavetableBank::tableSize;
            int i = static_cast<int>(index);
            if (i > WavetableBank::tableSize - 1)
                i = WavetableBank::tableSize - 1;
            const float t = static_cast<float>(index - i);
            const float* ta = bank.table(a, level);
            const float sa = ta[i] + t * (ta[i + 1] - ta[i]);
            const float* tb = bank.table(b, level);
            const float sb = tb[i] + t * (tb[i + 1] - tb[i]);
            sample = sa + blend * (sb - sa);
        }
        const float w = window(g.life);
        const float fp = grainPan(pan, g.pan);
        l += w * sample * (1.0f - fp) * panLaw;
        r += w * sample * (1.0f + fp) * panLaw;

        g.phase += g.phaseStep;
        if (g.phase >= 1.0)
            g.phase -= 1.0;
        g.life += g.lifeStep;
    }
#endif
    left = l * outputGain;
    right = r * outputGain;
}
} // namespace tembra
