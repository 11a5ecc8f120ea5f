// Grain cloud: grain starts, staggered initialisation and the wavetable reader.
#include "engine/oscillators/DoraziCloud.h"

#include "engine/oscillators/sources/WideLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Where this is not defined, the preprocessor reads it as 0 and processRun uses the one-sample
// loop alone.
#define TEMBRA_CLOUD_LANES 1
#include <immintrin.h>
#endif

namespace tembra
{
void DoraziCloud::configure(double newSampleRate, int grainTotal) noexcept
{
    sampleRate = std::isfinite(newSampleRate) && newSampleRate >= 1.0 ? newSampleRate : 1.0;
    grainCount = std::clamp(grainTotal, 1, maxGrains);
    // The gain falls with the square root of the grain count, about 0.78 for 4 grains and 0.55 for
    // 8, so denser clouds do not grow in level in proportion to their grains.
    outputGain = 1.0f / std::sqrt(static_cast<float>(grainCount) * 0.40635f);
    // Frequencies are clamped to at least 1, so -1 matches none of them and the next readyAt
    // retunes every grain for the new sample rate.
    lastFrequency = -1.0;
}

// Size, spread and travel are read in startGrain, so a running grain keeps its old values until it
// restarts and a change spreads through the cloud gradually.
void DoraziCloud::setSettings(float newAmount, float newSizeMs, float newSpread, float newTravel) noexcept
{
    auto clampTo = [](float v, float lo, float hi, float fallback) {
        return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    // Only non-finite amounts are replaced here; the range is not limited.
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
    // The next readyAt sees this and starts the whole cloud afresh.
    ready = false;
    instrumentReady = false;
}

// Each grain picks its mip level from its own detuned frequency, not the note's. The level is
// clamped here because the readers use it unchecked.
void DoraziCloud::tuneGrain(Grain& g, double frequency) const noexcept
{
    const double f = frequency * g.pitchRatio;
    g.mipLevel = std::clamp(WavetableBank::chooseMipLevel(f, sampleRate), 0, WavetableBank::mipLevelCount - 1);
    // The note itself is limited to 0.45 of the sample rate, but a ratio above 1 can push a grain
    // past that. The cap also lets the readers wrap the phase with a single subtraction.
    g.phaseStep = std::min(f / sampleRate, 0.45);
}

void DoraziCloud::startGrain(Grain& g, bool instrument, double frequency, double life) noexcept
{
    // Separate declarations fix the order of the six draws, which function arguments would not.
    // Both kinds of grain use all six, so the random sequence advances equally for either.
    const float u1 = nextUniform(), u2 = nextUniform(), u3 = nextUniform();
    const float u4 = nextUniform(), u5 = nextUniform(), u6 = nextUniform();
    g.life = life;
    g.phase = (static_cast<double>(u1) + 1.0) * 0.5;
    // This is the share of a life that passes per sample. At 48 kHz, 80 ms and u2 = 0 it is
    // 1/3840; u2 varies the length by up to 18 percent for draws within -1..1.
    g.lifeStep = 1000.0 / (sampleRate * static_cast<double>(sizeMs) * (1.0 + 0.18 * static_cast<double>(u2)));
    // At spread 1 and a draw of 1 the detune is 0.7 semitone, a ratio of about 1.041; spread 0
    // gives exactly 1.
    g.pitchRatio = std::exp2(static_cast<double>(spread) * u3 * 0.7 / 12.0);
    g.pan = spread * u4 * 0.85f;
    g.positionOffset = u5 * travel * 0.35f;
    g.positionDrift = u6 * travel * 0.65f;
    if (instrument)
    {
        // Dividing by lifeStep multiplies by the grain's length in samples: a ratio of 1.01 and a
        // length of 3840 give a readDrift of 38.4. Mip level and phase step are not set on this
        // branch, which is why readyAt starts the cloud again after instrument use.
        g.readOffset = (g.positionOffset + 0.25 * g.positionDrift) / g.lifeStep;
        g.readDrift = (g.pitchRatio - 1.0) / g.lifeStep;
    }
    else
        tuneGrain(g, frequency);
}

void DoraziCloud::initialise(bool instrument, double frequency) noexcept
{
    // Lives are staggered evenly, 0, 0.25, 0.5 and 0.75 for four grains, so that the grains do not
    // all fade and restart together.
    for (int j = 0; j < grainCount; ++j)
        startGrain(grains[static_cast<std::size_t>(j)], instrument, frequency,
                   static_cast<double>(j) / static_cast<double>(grainCount));
    ready = true;
    instrumentReady = instrument;
    if (!instrument)
        lastFrequency = -1.0;
}

double DoraziCloud::clampedFrequency(double frequency) const noexcept
{
    // The lower bound of 1 keeps the clamp's limits in order at very low sample rates.
    const double top = std::max(0.45 * sampleRate, 1.0);
    return std::isfinite(frequency) ? std::clamp(frequency, 1.0, top) : 1.0;
}

// Shared set-up of both readers: initialises the cloud if needed, retunes on a change of frequency
// and returns the clamped frequency to use for restarts.
double DoraziCloud::readyAt(double frequency) noexcept
{
    const double f = clampedFrequency(frequency);
    if (!ready || instrumentReady)
        initialise(false, f);
    if (f != lastFrequency)
    {
        // Only mip level and phase step change; phase and life run on, so running grains follow a
        // pitch change without restarting.
        for (int j = 0; j < grainCount; ++j)
            tuneGrain(grains[static_cast<std::size_t>(j)], f);
        lastFrequency = f;
    }
    return f;
}

void DoraziCloud::process(const WavetableBank& bank, double frequency, float position, float pan, float& left,
                          float& right) noexcept
{
    const double f = readyAt(frequency);

    const int frames = bank.frameCount();
    const float base = std::isfinite(position) ? position : 0.0f;
    const int last = frames - 1;
    const float span = static_cast<float>(last);
    float l = 0.0f, r = 0.0f;
    for (int j = 0; j < grainCount; ++j)
    {
        Grain& g = grains[static_cast<std::size_t>(j)];
        // Restarts happen before the grain is read and in grain order, since all grains draw from
        // one random sequence.
        if (g.life >= 1.0)
            startGrain(g, false, f, 0.0);

        // With no frames the output is silent, but phases and lives still advance below.
        float sample = 0.0f;
        if (frames > 0)
        {
            // The drift is centred on mid-life. Base 0.5, offset 0.1, drift 0.2 and life 0.75 give
            // 0.65; with 5 frames x is 2.6, so frames 2 and 3 are blended at 0.6.
            const float p = std::clamp(base + g.positionOffset + g.positionDrift * static_cast<float>(g.life - 0.5), 0.0f, 1.0f);
            const float x = p * span;
            const int a = std::clamp(static_cast<int>(x), 0, last);
            const int b = std::min(a + 1, last);
            const float blend = x - static_cast<float>(a);
            const int level = g.mipLevel; // kept in range where the grain is tuned
            // The phase starts in 0..1 and wraps by its step (at most 0.45), so
            // it stays there; anything else is folded back.
            double wrapped = g.phase;
            if (!(wrapped >= 0.0 && wrapped < 1.0)) [[unlikely]]
                wrapped = std::isfinite(wrapped) ? wrapped - std::floor(wrapped) : 0.0;
            const double index = wrapped * WavetableBank::tableSize;
            // A tiny negative phase such as -1e-20 folds to exactly 1.0 by rounding; the cap then
            // reads the last interval with t = 1.
            int i = static_cast<int>(index);
            if (i > WavetableBank::tableSize - 1)
                i = WavetableBank::tableSize - 1;
            const float t = static_cast<float>(index - i);
            const float* ta = bank.table(a, level);
            // At the last index this reads entry tableSize, so every table needs one entry beyond
            // its nominal size.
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
    left = l * outputGain;
    right = r * outputGain;
}

// A null positions array means the single position holds for the whole run.
void DoraziCloud::processRun(const WavetableBank& bank, double frequency, const float* positions, float position,
                             float pan, float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;
#if TEMBRA_CLOUD_LANES
    // An empty bank must take the plain loop, because the lanes address everything from the table
    // of frame 0.
    if (bank.frameCount() > 0 && laneWidth() != LaneWidth::one)
    {
        // The first sample's set-up; later samples at this frequency find it done.
        const double f = readyAt(frequency);
        runLanes(bank, f, positions, position, pan, left, right, n);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        process(bank, frequency, positions != nullptr ? positions[i] : position, pan, left[i], right[i]);
}

#if TEMBRA_CLOUD_LANES
// The lanes' code, compiled for AVX2 (taken only where it is present).
#pragma GCC push_options
#pragma GCC target("avx2")
namespace
{
using CloudD = double __attribute__((vector_size(32)));
using CloudF = float __attribute__((vector_size(16)));
using CloudN = std::int32_t __attribute__((vector_size(16)));
using CloudM = std::int64_t __attribute__((vector_size(32)));

// Each lane's table sample and the next (from[where], from[where + 1]) as
// one 8-byte read.
[[gnu::target("avx2"), gnu::always_inline]] inline void cloudPairGather(const float* from, CloudN where, CloudF& at,
                                                                        CloudF& next) noexcept
{
    // (Plain loads: a gather of four is slower on the processors measured.)
    double pair[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&pair[k], from + where[k], sizeof pair[k]);
    const __m256 pairs = _mm256_castpd_ps(_mm256_loadu_pd(pair));
    // The pairs arrive interleaved as value, next, value, next; the permutation gathers the four
    // values in the lower half and their successors in the upper.
    const __m256 split = _mm256_permutevar8x32_ps(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    at = reinterpret_cast<CloudF>(_mm256_castps256_ps128(split));
    next = reinterpret_cast<CloudF>(_mm256_extractf128_ps(split, 1));
}
} // namespace

// Each grain a lane, four to a group, each lane the steps of process() in
// its order; the sums over the grains stay in grain order. Grains restart
// (in grain order, as process() visits them) at the start of the sample
// where one expires.
template <int Groups>
[[gnu::target("avx2")]] void DoraziCloud::runLanesOf(const WavetableBank& bank, double f, const float* positions,
                                                     float position, float pan, float* left, float* right,
                                                     int n) noexcept
{
    const int frames = bank.frameCount();
    const int last = frames - 1;
    const float heldBase = std::isfinite(position) ? position : 0.0f;
    const float* const origin = bank.table(0, 0);
    // Tables are reached as offsets from the first one, so the bank must hold them in one block
    // with equal spacing between frames and the same mip layout in each. A single frame needs no
    // stride, as both blended frames are then frame 0.
    const auto frameStride = static_cast<std::int32_t>(frames > 1 ? bank.table(1, 0) - origin : 0);

    constexpr auto slots = static_cast<std::size_t>(Groups);
    CloudD phase[slots], life[slots], phaseStep[slots], lifeStep[slots];
    CloudF offset[slots], drift[slots], toLeft[slots], toRight[slots];
    CloudN row[slots];
    const auto load = [&]() noexcept {
        for (int j = 0; j < 4 * Groups; ++j)
        {
            const int q = j / 4, k = j % 4;
            const bool live = j < grainCount;
            const Grain& g = grains[static_cast<std::size_t>(j)];
            // Lanes beyond the grain count never restart and are left out of the sums.
            phase[q][k] = live ? g.phase : 0.0;
            life[q][k] = live ? g.life : 0.0;
            phaseStep[q][k] = live ? g.phaseStep : 0.0;
            lifeStep[q][k] = live ? g.lifeStep : 0.0;
            offset[q][k] = live ? g.positionOffset : 0.0f;
            drift[q][k] = live ? g.positionDrift : 0.0f;
            // Pan is constant over a run, so the side gains are worked out only on loading and not
            // per sample.
            const float fp = live ? grainPan(pan, g.pan) : 0.0f;
            toLeft[q][k] = 1.0f - fp;
            toRight[q][k] = 1.0f + fp;
            row[q][k] = live ? static_cast<std::int32_t>(bank.table(0, g.mipLevel) - origin) : 0;
        }
    };
    // Only phase and life change in the sample loop, so nothing else needs writing back.
    const auto store = [&]() noexcept {
        for (int j = 0; j < grainCount; ++j)
        {
            grains[static_cast<std::size_t>(j)].phase = phase[j / 4][j % 4];
            grains[static_cast<std::size_t>(j)].life = life[j / 4][j % 4];
        }
    };
    const auto expiredLanes = [&]() noexcept {
        int mask = 0;
        for (int q = 0; q < Groups; ++q)
            mask |= _mm256_movemask_pd(reinterpret_cast<__m256d>(life[q] >= 1.0));
        return mask != 0;
    };
    load();
    // A grain may have expired on the last sample of the previous run, so the first sample needs
    // this check as well.
    bool expired = expiredLanes();

    const CloudF zero = {}, one = zero + 1.0f;
    const CloudF span = zero + static_cast<float>(last);
    const CloudN lastN = CloudN {} + last;
    const CloudN topIndex = CloudN {} + (WavetableBank::tableSize - 1);
    const CloudN stride = CloudN {} + frameStride;
    for (int s = 0; s < n; ++s)
    {
        if (expired) [[unlikely]]
        {
            // The grains must receive the current phases and lives before any restart; otherwise
            // the reload would set the surviving lanes back to older values.
            store();
            for (int j = 0; j < grainCount; ++j)
                if (grains[static_cast<std::size_t>(j)].life >= 1.0)
                    startGrain(grains[static_cast<std::size_t>(j)], false, f, 0.0);
            load();
        }
        const float base = positions == nullptr ? heldBase : (std::isfinite(positions[s]) ? positions[s] : 0.0f);
        alignas(16) float outL[4 * slots], outR[4 * slots];
        for (int q = 0; q < Groups; ++q)
        {
            const CloudD ph = phase[q], lf = life[q];
            const CloudF half = __builtin_convertvector(lf - 0.5, CloudF);
            CloudF p = (zero + base) + offset[q] + drift[q] * half;
            const CloudF low = p < zero ? zero : p;
            p = one < p ? one : low;
            const CloudF x = p * span;
            CloudN a = __builtin_convertvector(x, CloudN);
            a = a < 0 ? CloudN {} : a;
            a = a > lastN ? lastN : a;
            const CloudN next = a + 1;
            const CloudN b = next < lastN ? next : lastN;
            const CloudF blend = x - __builtin_convertvector(a, CloudF);

            CloudD wrapped = ph;
            const CloudM inside = (ph >= 0.0) & (ph < 1.0);
            // The mask has one bit per lane, so 15 means all four phases are in range. NaN fails
            // both comparisons and is repaired in the loop.
            if (_mm256_movemask_pd(reinterpret_cast<__m256d>(inside)) != 15) [[unlikely]]
                for (int k = 0; k < 4; ++k)
                    if (!(ph[k] >= 0.0 && ph[k] < 1.0))
                        wrapped[k] = std::isfinite(ph[k]) ? ph[k] - std::floor(ph[k]) : 0.0;
            const CloudD index = wrapped * static_cast<double>(WavetableBank::tableSize);
            CloudN i = __builtin_convertvector(index, CloudN);
            i = i > topIndex ? topIndex : i;
            const CloudF t = __builtin_convertvector(index - __builtin_convertvector(i, CloudD), CloudF);

            // Frame, mip row and sample index add up to one offset: with a stride of 1000, row 200
            // and index 5, frame 2 reads entry 2205.
            const CloudN atA = a * stride + row[q] + i;
            const CloudN atB = b * stride + row[q] + i;
            CloudF a0, a1, b0, b1;
            cloudPairGather(origin, atA, a0, a1);
            cloudPairGather(origin, atB, b0, b1);
            const CloudF sa = a0 + t * (a1 - a0);
            const CloudF sb = b0 + t * (b1 - b0);
            const CloudF sample = sa + blend * (sb - sa);

            const CloudD xx = lf * (1.0 - lf);
            // The window 16 x^2 (1 - x)^2 is 0 at both ends of a life and 1 in the middle; at life
            // 0.25 it is 0.5625. The zero ends let grains start and stop without a step.
            const CloudF w = __builtin_convertvector(16.0 * xx * xx, CloudF);
            const CloudF ws = w * sample;
            const CloudF cl = ws * toLeft[q] * panLaw;
            const CloudF cr = ws * toRight[q] * panLaw;
            std::memcpy(outL + 4 * q, &cl, sizeof cl);
            std::memcpy(outR + 4 * q, &cr, sizeof cr);

            const CloudD stepped = ph + phaseStep[q];
            phase[q] = stepped >= 1.0 ? stepped - 1.0 : stepped;
            life[q] = lf + lifeStep[q];
        }
        // Lives are tested after stepping, so an expired grain restarts before the next sample is
        // computed, or at the start of the next run.
        expired = expiredLanes();
        float l = 0.0f, r = 0.0f;
        // Float sums depend on their order, so the lanes are added one by one as in process()
        // instead of pairwise. Stopping at grainCount leaves out the idle lanes.
        for (int j = 0; j < grainCount; ++j)
        {
            l += outL[j];
            r += outR[j];
        }
        left[s] = l * outputGain;
        right[s] = r * outputGain;
    }
    store();
}

void DoraziCloud::runLanes(const WavetableBank& bank, double f, const float* positions, float position, float pan,
                           float* left, float* right, int n) noexcept
{
    // Five grains already take two groups, with three lanes idle. Two groups hold eight grains at
    // most, so a higher grain limit would need another case here.
    if (grainCount <= 4)
        runLanesOf<1>(bank, f, positions, position, pan, left, right, n);
    else
        runLanesOf<2>(bank, f, positions, position, pan, left, right, n);
}
#pragma GCC pop_options
#endif
} // namespace tembra
