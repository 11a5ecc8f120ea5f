// Chorus / ensemble (FX type 23). Controls: 0 RATE Hz, 1 DEPTH ms, 2 DELAY ms,
// 3 FEEDBACK %, 4 WIDTH %, 5 VOICES, 6 SHAPE; details: 0 TONE Hz, 1 LOW CUT
// Hz, 2 DRIFT %, 3 STEREO PHASE deg, 4 SECOND RATE Hz, 5 SECOND DEPTH ms,
// 6-8 DEPTH L / C / R %, 9 CROSS FEED %, 10 CENTER LEVEL dB, 11 DRIVE dB.
//
// Multi Voice spreads 2-6 modulated history taps from left to right, Tri
// Chorus weights a centre voice and two side voices, Dimension I-IV cross odd
// voices to the other channel with a quarter to all of DEPTH. Each voice adds
// a slow random drift and a second LFO; the sum passes an antialiased drive,
// a two-pole tone, a low cut, feeds back (with cross-feed) into the history
// and ends in mid/side width. With the stack-unison switch on the type is a
// unison stack instead: up to eight triangle-swept taps per channel at
// golden-ratio phase spacing, high- and low-passed.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ExpandedFxCircuits.h"
#include "engine/effects/FxLaneSines.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

enum EnsembleMode
{
    multiVoice = 0,
    triChorus = 1,
    dimension = 2 // modes 2-5, a quarter to all of DEPTH
};

// The most taps a sample reads: six voices on each channel.
constexpr int ensembleTapLanes = 12;

// view.read(line[k], tapMs[k] * fs / 1000) of every tap k < taps into out[k].
// The delays, and for the taps whose points all lie in the written part (the
// voices read at least half a millisecond back) the positions, wrapped once,
// and the interpolation run in lanes; any other tap takes the view's read.
// The lanes run in fours up to the last tap; lanes past it hold safe values
// and are never read back. out is 16-byte aligned.
inline void readVoiceTapsInLanes(const FxHistoryView& view, const int* line, const float* tapMs, double fs, int taps,
                                 float* out) noexcept
{
    alignas(16) double delay[ensembleTapLanes];
    alignas(16) float fraction[ensembleTapLanes];
    alignas(16) std::int32_t position[ensembleTapLanes];
    const __m128d one = _mm_set1_pd(1.0), highest = _mm_set1_pd(static_cast<double>(view.length - 3));
    const __m128d rate = _mm_set1_pd(fs), thousand = _mm_set1_pd(1000.0);
    const __m128i write = _mm_set1_epi32(view.write), length = _mm_set1_epi32(view.length);
    const __m128i filled = _mm_set1_epi32(view.fill - 2), zero = _mm_setzero_si128();
    const int lanes = (taps + 3) & ~3;
    int outside = 0; // a bit a tap
    for (int k = 0; k < lanes; k += 4)
    {
        const __m128 t = _mm_load_ps(tapMs + k);
        const __m128d dLow = _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(t), rate), thousand);
        const __m128d dHigh = _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(t, t)), rate), thousand);
        _mm_store_pd(delay + k, dLow);
        _mm_store_pd(delay + k + 2, dHigh);
        const __m128d fitsLow = _mm_and_pd(_mm_cmpge_pd(dLow, one), _mm_cmple_pd(dLow, highest));
        const __m128d fitsHigh = _mm_and_pd(_mm_cmpge_pd(dHigh, one), _mm_cmple_pd(dHigh, highest));
        const __m128d heldLow = _mm_or_pd(_mm_and_pd(fitsLow, dLow), _mm_andnot_pd(fitsLow, one));
        const __m128d heldHigh = _mm_or_pd(_mm_and_pd(fitsHigh, dHigh), _mm_andnot_pd(fitsHigh, one));
        const __m128i iLow = _mm_cvttpd_epi32(heldLow);
        const __m128i iHigh = _mm_cvttpd_epi32(heldHigh);
        const __m128i index = _mm_unpacklo_epi64(iLow, iHigh);
        const __m128 fLow = _mm_cvtpd_ps(_mm_sub_pd(heldLow, _mm_cvtepi32_pd(iLow)));
        const __m128 fHigh = _mm_cvtpd_ps(_mm_sub_pd(heldHigh, _mm_cvtepi32_pd(iHigh)));
        _mm_store_ps(fraction + k, _mm_movelh_ps(fLow, fHigh));
        __m128i p0 = _mm_sub_epi32(write, index);
        p0 = _mm_add_epi32(p0, _mm_and_si128(_mm_cmplt_epi32(p0, zero), length));
        _mm_store_si128(reinterpret_cast<__m128i*>(position + k), p0);
        const __m128 fits = _mm_shuffle_ps(_mm_castpd_ps(fitsLow), _mm_castpd_ps(fitsHigh), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 inside = _mm_and_ps(fits, _mm_castsi128_ps(_mm_cmplt_epi32(index, filled)));
        outside |= (~_mm_movemask_ps(inside) & 0xf) << k;
    }
    alignas(16) float x0[ensembleTapLanes], x1[ensembleTapLanes];
    float* const y = out;
    const int last = view.length - 1;
    if (!view.quality)
    {
        for (int k = 0; k < lanes; ++k)
        {
            const float* samples = line[k] == 0 ? view.left : view.right;
            const int p0 = position[k];
            x0[k] = samples[p0];
            x1[k] = samples[p0 == 0 ? last : p0 - 1];
        }
        for (int k = 0; k < lanes; k += 4)
        {
            const __m128 a = _mm_load_ps(x0 + k), b = _mm_load_ps(x1 + k), t = _mm_load_ps(fraction + k);
            _mm_store_ps(y + k, _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a))));
        }
    }
    else
    {
        alignas(16) float xm1[ensembleTapLanes], x2[ensembleTapLanes];
        for (int k = 0; k < lanes; ++k)
        {
            const float* samples = line[k] == 0 ? view.left : view.right;
            const int p0 = position[k];
            const int p1 = p0 == 0 ? last : p0 - 1;
            x0[k] = samples[p0];
            x1[k] = samples[p1];
            xm1[k] = samples[p0 == last ? 0 : p0 + 1];
            x2[k] = samples[p1 == 0 ? last : p1 - 1];
        }
        const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
        const __m128 four = _mm_set1_ps(4.0f), five = _mm_set1_ps(5.0f);
        for (int k = 0; k < lanes; k += 4)
        {
            const __m128 a = _mm_load_ps(x0 + k), b = _mm_load_ps(x1 + k), t = _mm_load_ps(fraction + k);
            const __m128 before = _mm_load_ps(xm1 + k), after = _mm_load_ps(x2 + k);
            // x0 + 0.5 t (x1 - xm1 + t (2 xm1 - 5 x0 + 4 x1 - x2 + t (3 (x0 - x1) + x2 - xm1)))
            const __m128 cubic = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(three, _mm_sub_ps(a, b)), after), before);
            const __m128 square = _mm_add_ps(
                _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(two, before), _mm_mul_ps(five, a)), _mm_mul_ps(four, b)), after),
                _mm_mul_ps(t, cubic));
            const __m128 linear = _mm_add_ps(_mm_sub_ps(b, before), _mm_mul_ps(t, square));
            _mm_store_ps(y + k, _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(half, t), linear)));
        }
    }
    if (outside != 0)
        for (int k = 0; k < taps; ++k)
            if ((outside >> k & 1) != 0)
                out[k] = view.read(line[k], delay[k]);
}

inline float triangle(double x) noexcept
{
    return static_cast<float>(1.0 - 4.0 * std::fabs(x - std::trunc(x) - 0.5));
}
} // namespace

void EnsembleState::prepare(double sampleRate) noexcept
{
    for (auto& f : stackHighPass)
    {
        f.prepare(sampleRate);
        f.setMode(FilterMode::highPass);
    }
    for (auto& f : stackLowPass)
    {
        f.prepare(sampleRate);
        f.setMode(FilterMode::lowPass);
    }
    driftCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.45 * sampleRate)));
    reset();
}

void EnsembleState::reset() noexcept
{
    chorusPhase = secondPhase = 0.0;
    voicePhases = {0.0, 0.173, 0.346, 0.519, 0.692, 0.865};
    driftCountdown = {};
    driftTarget = {};
    drift = {};
    drive = {};
    tone = {};
    stackPhase = 0.0;
    stepSampleRate = 0.0; // steps worked out again on the next sample
    offsetVoices = 0;
    for (auto& f : stackHighPass)
        f.reset();
    for (auto& f : stackLowPass)
        f.reset();
}

void ExpandedFx::ensemble(float& left, float& right) noexcept
{
    if (parameters.stackUnison)
    {
        stackUnison(left, right);
        return;
    }
    const bool sineShape = static_cast<int>(controls[6]) == 0;
    const int mode = parameters.mode;
    if (mode == multiVoice)
        sineShape ? ensembleVoices<multiVoice, true>(left, right) : ensembleVoices<multiVoice, false>(left, right);
    else if (mode == triChorus)
        sineShape ? ensembleVoices<triChorus, true>(left, right) : ensembleVoices<triChorus, false>(left, right);
    else
        sineShape ? ensembleVoices<dimension, true>(left, right) : ensembleVoices<dimension, false>(left, right);
}

template <int Family, bool SineShape>
void ExpandedFx::ensembleVoices(float& left, float& right) noexcept
{
    EnsembleState& s = ensembleState;
    const int mode = parameters.mode; // within the family: the dimension's depth
    constexpr bool tri = Family == triChorus;
    constexpr bool crosses = Family == dimension; // odd voices read the other channel
    const double fs = sampleRate;
    const auto& d = details;
    constexpr int fixedVoices = tri ? 3 : (crosses ? 4 : 0);
    const int V = fixedVoices != 0 ? fixedVoices : std::clamp(static_cast<int>(std::round(controls[5])), 2, 6);

    if (sampleCounter % 32 == 0)
    {
        // Each coefficient is a function of its setting's bits and the rate alone.
        const auto toneBits = std::bit_cast<std::uint32_t>(d[0]);
        const auto lowCutBits = std::bit_cast<std::uint32_t>(d[1]);
        const auto driveBits = std::bit_cast<std::uint32_t>(d[11]);
        if (!(fs == s.coefficientRate) || toneBits != s.toneBits || lowCutBits != s.lowCutBits || driveBits != s.driveBits)
        {
            s.coefficientRate = fs;
            s.toneBits = toneBits;
            s.lowCutBits = lowCutBits;
            s.driveBits = driveBits;
            s.toneCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, static_cast<double>(d[0])) / fs));
            s.lowCutCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * d[1] / fs));
            s.driveGain = static_cast<float>(std::pow(10.0, d[11] / 20.0));
        }
    }
    for (std::size_t k = 0; k < 6; ++k)
    {
        if (s.driftCountdown[k]-- <= 0)
        {
            s.driftTarget[k] = randomBipolar();
            s.driftCountdown[k] = static_cast<std::int32_t>(std::floor(fs * (0.23 + 0.071 * static_cast<double>(k))));
        }
        s.drift[k] += (s.driftTarget[k] - s.drift[k]) * s.driftCoefficient;
    }

    const float depth = !crosses ? controls[1] : static_cast<float>(mode - 1) * 0.25f * controls[1];
    const int shape = static_cast<int>(controls[6]);
    const float spreadDepth = std::min(controls[1], 4.0f) * 0.16f;
    // What each voice needs from the controls alone, worked out once for both channels.
    std::array<float, 6> voiceDepth {};
    for (int i = 0; i < V; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        voiceDepth[u] = tri ? depth * d[6 + u] / 100.0f : depth;
    }
    if (V != s.offsetVoices)
    {
        s.offsetVoices = V;
        for (int i = 0; i < V; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            s.voiceOffset[u] = static_cast<double>(i) / V;
            s.voiceSpread[u] = static_cast<float>(i) / static_cast<float>(V - 1);
        }
    }
    const auto& voiceOffset = s.voiceOffset;
    const auto& voiceSpread = s.voiceSpread;
    if (tri && !(d[10] == s.centreLevel))
    {
        s.centreLevel = d[10];
        s.centreGain = 1.6f * static_cast<float>(std::pow(10.0, d[10] / 20.0));
    }
    const float centreGain = s.centreGain;
    // Each voice's offset into the sweep on each channel; the tri chorus's
    // centre voice has none (its sweep is the same on both channels).
    const double stereoOffset[2] = {0 * d[3] / 360.0, 1 * d[3] / 360.0};
    const auto voiceStereoOffset = [&](int c, int i) noexcept {
        const double e = stereoOffset[c];
        if constexpr (tri)
            return i == 1 ? 0.0 : e * 0.15;
        else
            return e;
    };
    // The sines every voice needs this sample (its LFO and blend for the sine
    // shape, its second LFO), worked out together; each is static_cast<float>(std::sin).
    // Filled below before any read: no clearing each sample (a string store
    // the processor starts slowly).
    std::array<double, 36> sineArguments;
    std::array<float, 36> sines;
    int sineCount = 0;
    const double secondSweep = twoPi * s.secondPhase;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < V; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            const double e = voiceStereoOffset(c, i);
            if (SineShape && !(tri && i == 1 && c == 1))
            {
                sineArguments[static_cast<std::size_t>(sineCount++)] = fxLfoSineArgument(e + voiceOffset[u] + s.chorusPhase);
                sineArguments[static_cast<std::size_t>(sineCount++)] = twoPi * wrapFxPhase(s.voicePhases[u] + 0.27 * e);
            }
            sineArguments[static_cast<std::size_t>(sineCount++)] = 0.31 * c + secondSweep + 2.119 * i;
        }
    fxLaneSines(sineArguments.data(), sines.data(), sineCount);

    // Every tap of both channels first (the tri chorus's right centre voice
    // takes the left one's sweep), then the reads in lanes, then the sums.
    float centreSweep = 0.0f;
    const FxHistoryView view = historyView();
    float out[2];
    const float* voiceSines = sines.data();
    alignas(16) float tapMs[ensembleTapLanes];
    alignas(16) float tapGain[ensembleTapLanes];
    alignas(16) float tapValue[ensembleTapLanes];
    int tapLine[ensembleTapLanes];
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < V; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            const float l = voiceDepth[u];
            float m;
            if (tri && i == 1 && c == 1)
                m = centreSweep;
            else
            {
                if constexpr (SineShape)
                {
                    m = 0.88f * voiceSines[0] + 0.12f * voiceSines[1];
                    voiceSines += 2;
                }
                else
                    m = lfo(voiceStereoOffset(c, i) + voiceOffset[u] + s.chorusPhase, shape);
                if (tri && i == 1)
                    centreSweep = m;
            }
            const float W = *voiceSines++;
            const float K = voiceSpread[u];
            float o;
            if constexpr (tri)
                o = i == 1 ? centreGain : (i == 2 * c ? 1.0f : 0.15f);
            else
                o = 0.15f + 0.85f * (c == 1 ? K : 1.0f - K);
            const int k = c * V + i;
            tapLine[k] = crosses ? (c ^ (i & 1)) : c;
            tapGain[k] = o;
            const float t = std::max(s.drift[u] * l * d[2] * 0.002f + d[5] * W + l * m + (K - 0.5f) * spreadDepth + controls[2], 0.5f);
            tapMs[k] = t;
        }
    }
    const int taps = 2 * V;
    for (int k = taps; k < ((taps + 3) & ~3); ++k)
    {
        tapMs[k] = 0.5f;
        tapLine[k] = 0;
    }
    readVoiceTapsInLanes(view, tapLine, tapMs, fs, taps, tapValue);
    for (int c = 0; c < 2; ++c)
    {
        float sum = 0.0f, weight = 0.0f;
        for (int k = c * V; k < c * V + V; ++k)
        {
            sum += tapGain[k] * tapValue[k];
            weight += tapGain[k];
        }
        float y = sum / weight;
        if (s.driveGain > 1.00001f)
            y = s.drive[static_cast<std::size_t>(c)].process(y, s.driveGain);
        auto& st = s.tone[static_cast<std::size_t>(c)];
        st[0] += s.toneCoefficient * (y - st[0]);
        st[1] += s.toneCoefficient * (st[0] - st[1]);
        const float z = d[0] < 19999.0f ? st[1] : y;
        st[2] += s.lowCutCoefficient * (z - st[2]);
        for (float& v : st)
            v = sanitiseFxSample(v);
        out[c] = z - st[2];
    }

    const float feedback = controls[3] / 100.0f, X = d[9] / 100.0f;
    float& hl = historyLeft[static_cast<std::size_t>(historyWrite)];
    float& hr = historyRight[static_cast<std::size_t>(historyWrite)];
    hl = sanitiseFxSample(hl + feedback * (out[0] * (1.0f - X) + X * out[1]));
    hr = sanitiseFxSample(hr + feedback * (out[1] * (1.0f - X) + X * out[0]));

    const float mid = 0.5f * (out[0] + out[1]), side = controls[4] / 100.0f * 0.5f * (out[0] - out[1]);
    left = mid + side;
    right = mid - side;

    static constexpr double voiceRates[6] = {0.673, 0.76, 0.847, 0.934, 1.021, 1.108};
    // The phase steps' divisions run again only when RATE, SECOND RATE or the rate move.
    const auto rateBits = std::bit_cast<std::uint32_t>(controls[0]);
    const auto secondRateBits = std::bit_cast<std::uint32_t>(d[4]);
    if (!(fs == s.stepSampleRate) || rateBits != s.stepRateBits || secondRateBits != s.secondRateBits)
    {
        s.stepSampleRate = fs;
        s.stepRateBits = rateBits;
        s.secondRateBits = secondRateBits;
        s.chorusStep = controls[0] / fs;
        s.secondStep = d[4] / fs;
        for (std::size_t k = 0; k < 6; ++k)
            s.voiceSteps[k] = controls[0] * voiceRates[k] / fs;
    }
    s.chorusPhase = wrapFxPhase(s.chorusPhase + s.chorusStep);
    s.secondPhase = wrapFxPhase(s.secondPhase + s.secondStep);
    for (int k = 0; k < V; ++k)
        s.voicePhases[static_cast<std::size_t>(k)] = wrapFxPhase(s.voicePhases[static_cast<std::size_t>(k)] + s.voiceSteps[static_cast<std::size_t>(k)]);
}

void ExpandedFx::stackUnison(float& left, float& right) noexcept
{
    EnsembleState& s = ensembleState;
    const double fs = sampleRate;
    const int N = std::clamp(static_cast<int>(std::round(parameters.stackUnisonControls[0])), 1, 8);
    const float rate = stackRateSmoother.nextValue();
    const float detuneMs = stackDetuneSmoother.nextValue();
    const float width = stackWidthSmoother.nextValue();
    const double A = fs * 0.001 * detuneMs;
    const float scale = 1.0f / std::sqrt(static_cast<float>(N));
    const float in[2] = {left, right};
    const auto tap = [&](int channel, double delay) noexcept {
        if (!std::isfinite(delay))
            return 0.0f;
        return delay < 0.0001 ? in[channel] : read(channel, delay);
    };
    float sumL = 0.0f, sumR = 0.0f;
    for (int v = 0; v < N; ++v)
    {
        const double p = s.stackPhase + 0.122425 + v * 0.61803398875;
        const double dl = std::max(A * (triangle(p + 0.07266 * width) + 1.0), 0.0);
        const double dr = std::max(A * (triangle(p - 0.07266 * width) + 1.0), 0.0);
        sumL += tap(0, dl) * scale;
        sumR += tap(1, dr) * scale;
    }
    const auto& c = parameters.stackUnisonControls;
    if (sampleCounter % 32 == 0)
        for (int ch = 0; ch < 2; ++ch)
        {
            s.stackHighPass[static_cast<std::size_t>(ch)].setCutoffAndQ(c[4], 0.70710677f);
            s.stackLowPass[static_cast<std::size_t>(ch)].setCutoffAndQ(c[5], 0.70710677f);
        }
    float out[2] = {sumL, sumR};
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto u = static_cast<std::size_t>(ch);
        if (c[4] > 10.001f)
            out[ch] = s.stackHighPass[u].processSample(out[ch]);
        if (c[5] < 21999.0f)
            out[ch] = s.stackLowPass[u].processSample(out[ch]);
        out[ch] = sanitiseFxSample(out[ch]);
    }
    left = out[0];
    right = out[1];
    s.stackPhase = wrapFxPhase(s.stackPhase + rate / fs);
}
} // namespace tembra
