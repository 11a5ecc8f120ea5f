/*
 * A stereo late reverb built as a feedback delay network of 8 lines, or 16 in quality mode; each
 * process call takes one sample pair and replaces it with wet output. The input is diffused by
 * all-passes, while the lines are read at gliding delays, damped in three bands, passed through
 * two more all-passes, mixed by an energy-preserving matrix and written back with the new input.
 * Every 32nd sample recompute turns the controls into coefficients and delay targets.
 * runLinesInLanes does this four lines at a time and hands awkward read positions to runLines;
 * both work on the same state, so their arithmetic has to stay in step. prepare sizes the buffers
 * and has to run before process.
 */
#include "engine/effects/SpatialReverb.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <emmintrin.h>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Line delays in seconds before size and mode scaling. The 8-line network uses the first row
// alone, 29.71 to 71.93 ms; the second row falls between and just beyond those values, so 16 lines
// are denser rather than much longer.
constexpr double baseDelay[16] = {0.02971, 0.03713, 0.04111, 0.04373, 0.05333, 0.05989, 0.06769, 0.07193,
                                  0.03133, 0.03923, 0.04651, 0.05053, 0.05683, 0.06263, 0.06913, 0.07463};
// The signs of each row sum to zero, and the left and right rows are orthogonal, over the first 8
// entries as well as over all 16. Both line counts therefore give decorrelated channels; changing
// one sign breaks this.
constexpr float leftSign[16] = {1, 1, 1, -1, 1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1, -1};
constexpr float rightSign[16] = {1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, 1, 1, -1, -1};
// Has to hold each of 0 to 7 once: a repeated index would double one line and drop another, and
// the matrix would no longer preserve energy.
constexpr int platePermutation[8] = {3, 6, 0, 7, 1, 4, 2, 5};
constexpr double diffuserSeconds[6] = {0.00179, 0.00317, 0.00473, 0.00719, 0.01087, 0.01613};
constexpr float outputScale = 0.35355338f;
// Aligned copies for the lane code, because _mm_load_ps requires 16-byte alignment.
alignas(16) constexpr std::array<float, 16> leftLanes = std::to_array(leftSign);
alignas(16) constexpr std::array<float, 16> rightLanes = std::to_array(rightSign);

// The two extra output taps' fractions of each line's delay.
constexpr auto tapFactors = [] {
    std::array<std::array<double, 16>, 2> f {};
    for (int i = 0; i < 16; ++i)
    {
        f[0][static_cast<std::size_t>(i)] = 0.37 + 0.013 * ((3 * i) % 7);
        f[1][static_cast<std::size_t>(i)] = 0.71 + 0.009 * ((5 * i) % 7);
    }
    return f;
}();

float onePoleCoefficient(double hz, double rate) noexcept
{
    // Step size for state += c * (x - state). 8 Hz at 48000 Hz gives about 0.00105, and the result
    // stays below 1 for any positive frequency.
    return static_cast<float>(1.0 - std::exp(-twoPi * hz / rate));
}

// flush() in four lanes: 0 where the exponent is all zeros or all ones.
inline __m128 flushLanes(__m128 x) noexcept
{
    // The exponent bits alone decide: all zeros means zero or a denormal, all ones means infinity
    // or NaN. Clearing both kinds keeps a filter state from running slowly on denormals or staying
    // stuck on NaN.
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7f800000));
    const __m128i zero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
    const __m128i top = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7f800000));
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_or_si128(zero, top)), x);
}

// sanitiseFxSample() in four lanes: 0 where not finite, else clamped to the limit.
inline __m128 sanitiseLanes(__m128 x) noexcept
{
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7f800000));
    // The mask is taken from x before clamping, because the max and min below turn a NaN or
    // infinity into an ordinary limit value that could no longer be recognised.
    const __m128 finite = _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7f800000)), _mm_set1_epi32(-1)));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-fxSampleLimit)), _mm_set1_ps(fxSampleLimit));
    return _mm_and_ps(finite, clamped);
}
// The feedback matrix: Householder reflection and permutation, or the normalised Hadamard butterflies.
template <int n>
void mixLines(std::array<float, 16>& y, bool householder) noexcept
{
    if (householder)
    {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += y[static_cast<std::size_t>(i)];
        const float k = (2.0f / static_cast<float>(n)) * sum;
        std::array<float, 16> h {};
        for (int i = 0; i < n; ++i)
            h[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] - k;
        // Reads come from the copy h, since permuting y in place would overwrite entries still to
        // be read. For 16 lines the step of 3 shares no factor with 16, so (3 + 3j) % 16 visits
        // every index once.
        for (int j = 0; j < n; ++j)
            y[static_cast<std::size_t>(j)] = h[static_cast<std::size_t>(n == 16 ? (3 + 3 * j) % 16 : platePermutation[j])];
    }
    else
    {
#pragma GCC unroll 4
        for (int span = 1; span < n; span <<= 1)
#pragma GCC unroll 8
            for (int i = 0; i < n; i += span << 1)
#pragma GCC unroll 8
                for (int j = i; j < i + span; ++j)
                {
                    // Both values are fetched before either is stored, as each result needs the
                    // old pair.
                    const float a = y[static_cast<std::size_t>(j)], b = y[static_cast<std::size_t>(j + span)];
                    y[static_cast<std::size_t>(j)] = a + b;
                    y[static_cast<std::size_t>(j + span)] = a - b;
                }
        // The butterflies scale energy by n, so 1/sqrt(n) restores it: 0.25 for 16 lines and
        // 0.35355338 for 8. A larger factor would make the loop gain exceed the decay gains.
        const float norm = n == 16 ? 0.25f : outputScale;
        for (int i = 0; i < n; ++i)
            y[static_cast<std::size_t>(i)] *= norm;
    }

}
} // namespace

// The integer is the number of input diffuser stages, 4 for room and 6 elsewhere; the closing flag
// picks the Householder matrix, which plate alone uses. Mode numbers without a case of their own
// share the hall constants.
const SpatialReverb::ModeConstants& SpatialReverb::modeConstants(int mode) noexcept
{
    static constexpr ModeConstants room {0.55f, 0.75f, 4, 1.0f, 1.0f, 1.0f, 1.0f, false};
    static constexpr ModeConstants plate {0.85f, 0.93f, 6, 0.73f, 1.0f, 1.0f, 1.0f, true};
    static constexpr ModeConstants cave {2.5f, 0.9f, 6, 1.0f, 1.0f, 1.0f, 1.0f, false};
    static constexpr ModeConstants cosmic {3.3f, 0.9f, 6, 1.0f, 1.6f, 1.8f, 1.0f, false};
    static constexpr ModeConstants distorted {1.4f, 0.9f, 6, 1.0f, 1.0f, 1.0f, 2.0f, false};
    static constexpr ModeConstants hall {1.4f, 0.9f, 6, 1.0f, 1.0f, 1.0f, 1.0f, false};
    switch (mode)
    {
        case 0: return room;
        case 2: return plate;
        case 4: return cave;
        case 5: return cosmic;
        case 11: return distorted;
        default: return hall;
    }
}

void SpatialReverb::prepare(double rate)
{
    sampleRate = rate;
    const auto mainLength = static_cast<std::size_t>(0.46 * rate) + 8u;
    for (auto& line : mainLines)
        line.prepare(mainLength);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 6; ++j)
        {
            // The right channel's diffusers are 9.1 percent longer, so equal inputs leave the two
            // sides different. Stage 0 at 48000 Hz is 87 samples on the left and 95 on the right.
            const double spread = c == 0 ? 1.0 : 1.091;
            const auto nominal = static_cast<std::int32_t>(rate * diffuserSeconds[j] * spread) + 2;
            diffuserLengths[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)] = static_cast<float>(nominal);
            // With buildup at 100 the stretch in diffuse is 1.65 times the mode's factor, which
            // for a factor of 1 fits into 1.7 times the nominal length.
            diffuserLines[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)].prepare(static_cast<std::size_t>(1.7 * nominal) + 8u);
        }
    for (int i = 0; i < maxLines; ++i)
    {
        const double seconds[2] = {0.00037 + 0.000073 * i, 0.00113 + 0.000109 * i};
        for (int k = 0; k < 2; ++k)
        {
            std::int32_t length = static_cast<std::int32_t>(std::round(seconds[k] * rate)) | 1;
            length = std::max(length, 3);
            allpassLengths[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = length;
            allpassPairs[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)].prepare(static_cast<std::size_t>(length) + 4u);
        }
    }
    dcCoefficient = onePoleCoefficient(8.0, rate);
    reset();
}

void SpatialReverb::reset() noexcept
{
    for (auto& line : mainLines)
        line.clear();
    for (auto& side : diffuserLines)
        for (auto& line : side)
            line.clear();
    for (auto& pair : allpassPairs)
        for (auto& line : pair)
            line.clear();
    for (std::size_t i = 0; i < maxLines; ++i)
    {
        // gainLow and gainHigh need no reset, because the zeroed countdown below makes the next
        // process call recompute them before use.
        lines.lowBand[i] = lines.highSplit[i] = 0.0f;
        lines.delay[i] = lines.delayStep[i] = 0.0f;
        lines.gainMid[i] = 0.0f;
        lines.driveMemory[i] = {};
        // Drops values still waiting for settleDriveMemories, which would otherwise leak the old
        // signal into the cleared memories.
        lines.undrivenLines = 0;
        lines.lfoPhase[i] = 0.113 * static_cast<double>(i);
    }
    dcState = {};
    lowCutState = {};
    diffuserPlanned = {};
    written = false;
    recomputeCountdown = 0;
    activeLines = 0;
    firstRun = true;
}

std::size_t SpatialReverb::memoryBytes() const noexcept
{
    // Counts buffer capacity in floats, that is reserved memory rather than the used size, and
    // converts to bytes at the end.
    std::size_t bytes = 0;
    for (const auto& line : mainLines)
        bytes += line.buffer.capacity();
    for (const auto& side : diffuserLines)
        for (const auto& line : side)
            bytes += line.buffer.capacity();
    for (const auto& pair : allpassPairs)
        for (const auto& line : pair)
            bytes += line.buffer.capacity();
    return bytes * sizeof(float);
}

void SpatialReverb::settleDriveMemories() noexcept
{
    // The undriven path of runLinesInLanes parks its latest reads instead of updating the memories
    // each sample. They are stored as n line reads, then n first taps, then n second taps, hence
    // the index r * n + i with the line count of that time. A second call finds undrivenLines at 0
    // and does nothing.
    const int n = lines.undrivenLines;
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < 3; ++r)
            lines.driveMemory[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)].follow(
                lines.undriven[static_cast<std::size_t>(r * n + i)]);
    lines.undrivenLines = 0;
}

void SpatialReverb::clearUpperLines() noexcept
{
    // Has to come before the clearing: values parked by a 16-line run would otherwise be applied
    // later to memories that were just reset.
    settleDriveMemories();
    for (int i = 8; i < maxLines; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        mainLines[k].clear();
        allpassPairs[k][0].clear();
        allpassPairs[k][1].clear();
        lines.lowBand[k] = lines.highSplit[k] = 0.0f;
        lines.driveMemory[k] = {};
    }
    // The upper lines are empty again, so the fill test has to pass afresh before process may pick
    // the variants that skip it.
    written = false;
}

// Runs once per 32 samples. As used here p[0] is the decay time in seconds, p[2] and p[7] are
// frequencies and p[3] a percentage; d[0] and d[1] scale the low and high decay times, d[2] and
// d[3] are the crossovers in Hz, d[5] is the modulation depth in ms and d[20] the drive in dB.
void SpatialReverb::recompute(const std::array<float, 16>& p, const std::array<float, 24>& d, const ModeConstants& mc,
                              int n, bool quality, bool frozen) noexcept
{
    const double rate = sampleRate;
    lowCutCoefficient = onePoleCoefficient(p[7], rate);
    lowCrossover = onePoleCoefficient(d[2], rate);
    highCrossover = onePoleCoefficient(d[3], rate);

    const float diff = p[3] * 0.01f;
    g1 = mc.g1Factor * diff;
    g2 = 0.55f * diff;
    g3 = (quality ? 0.24f : 0.14f) * diff;
    // Each c completes its g to c² + g² = 1, which makes the all-passes lossless. c3 allows for
    // two taps of weight g3: at 100 percent in quality mode g3 is 0.24 and c3 about 0.941.
    c1 = std::sqrt(1.0f - g1 * g1);
    c2 = std::sqrt(1.0f - g2 * g2);
    c3 = std::sqrt(1.0f - 2.0f * g3 * g3);
    drive = static_cast<float>(std::pow(10.0, d[20] / 20.0)) * mc.driveFactor;

    // Maps p[2] logarithmically from 200 Hz to 0 and from 18000 Hz to 1, since 4.4998097 is
    // ln(90). Lower and higher values are held at the ends. About 1897 Hz gives 0.5 and a damping
    // factor of 0.08 + 0.92 * 0.25 = 0.31.
    const double shape = std::min(1.0, std::log(std::max(static_cast<double>(p[2]), 200.0) / 200.0) / 4.4998097);
    const double dampingFactor = 0.08 + 0.92 * shape * shape;
    // p[1] = 50 leaves the base delays unscaled; 0 gives 0.35 and 100 gives 1.65.
    const double sizeScale = 0.35 + 0.013 * static_cast<double>(p[1]);
    const bool modulated = d[5] > 0.0f && !frozen;

    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const double m = modulated ? mc.modulationFactor * rate * 0.001 * d[5] * std::sin(twoPi * lines.lfoPhase[k]) : 0.0;
        const double hi = static_cast<double>(mainLines[k].length() - 3);
        double t = rate * baseDelay[i] * sizeScale * mc.lengthFactor + m;
        // The limits keep the interpolated read and its neighbours inside the buffer, whatever
        // size, mode and modulation add up to.
        t = std::max(2.0, std::min(t, hi));
        // A whole-sample delay needs no interpolation once the glide has arrived, so a resting
        // line loses no treble on each pass round the loop.
        if (!modulated)
            t = std::round(t);
        // After a reset or a change of line count there is no old delay worth gliding from, so the
        // target is taken at once.
        if (firstRun)
        {
            lines.delay[k] = static_cast<float>(t);
            lines.delayStep[k] = 0.0f;
        }
        else
        {
            // The step is added once per sample and the next recompute comes 32 samples later, so
            // the glide ends at t just as a new target is set.
            lines.delayStep[k] = static_cast<float>((t - lines.delay[k]) / 32.0);
        }

        if (frozen)
        {
            lines.gainMid[k] = lines.gainLow[k] = lines.gainHigh[k] = 1.0f;
        }
        else
        {
            // One trip round the loop includes both all-passes, so their lengths count towards the
            // decay as well.
            const double loop = t + allpassLengths[k][0] + allpassLengths[k][1];
            // The constant is ln(1000), so the mid band falls by 60 dB in p[0] times the mode's
            // decay factor. A loop of 1500 samples at 48000 Hz with 2 s and factor 1 gives
            // exp(-0.108), about 0.898 per trip.
            const double gm = std::exp(-6.907755278982137 * loop / (mc.decayFactor * rate * p[0]));
            lines.gainMid[k] = static_cast<float>(gm);
            // Raising to 1/ratio stretches the band's decay time by that ratio: 0.898 with d[0] =
            // 2 becomes about 0.947. The floors of 0.25 here and 0.01 for the high band keep the
            // exponents at 4 and 100 at most.
            lines.gainLow[k] = static_cast<float>(std::pow(gm, 1.0 / std::max(static_cast<double>(d[0]), 0.25)));
            lines.gainHigh[k] = static_cast<float>(std::pow(gm, 1.0 / std::max(dampingFactor * d[1], 0.01)));
        }
    }
    firstRun = false;
}

float SpatialReverb::diffuse(int channel, float x, const ModeConstants& mc, float buildup) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    // Two one-pole high-passes in series, each subtracting its own low-pass: first the fixed 8 Hz
    // DC blocker, then the low cut set by p[7].
    dcState[c] = flush(dcState[c] + dcCoefficient * (x - dcState[c]));
    x -= dcState[c];
    lowCutState[c] = flush(lowCutState[c] + lowCutCoefficient * (x - lowCutState[c]));
    x -= lowCutState[c];
    const float stretch = mc.diffuserDelayFactor * (0.35f + 0.013f * buildup);
    // The bit comparison plans again after any change of stretch. All six stages are planned even
    // if the mode runs four, so a mode change that adds stages without altering the stretch still
    // finds valid positions.
    if (!diffuserPlanned[c] || diffuserStretch[c] != std::bit_cast<std::uint32_t>(stretch))
    {
        // FxDelayLine::readLinear's clamp and split, once while the stretch rests.
        diffuserPlanned[c] = std::isfinite(stretch);
        diffuserStretch[c] = std::bit_cast<std::uint32_t>(stretch);
        for (std::size_t j = 0; j < 6; ++j)
        {
            const double delay = stretch * diffuserLengths[c][j];
            const double hi = static_cast<double>(diffuserLines[c][j].length() - 3);
            const double a = delay < 1.0 ? 1.0 : (delay > hi ? hi : delay);
            diffuserIndex[c][j] = static_cast<std::int32_t>(a);
            diffuserFraction[c][j] = static_cast<float>(a - diffuserIndex[c][j]);
        }
    }
    if (!diffuserPlanned[c])
    {
        // A stretch that is not finite has no usable plan, so each stage leaves the position to
        // readLinear.
        for (int j = 0; j < mc.inputStages; ++j)
        {
            FxDelayLine& line = diffuserLines[c][static_cast<std::size_t>(j)];
            const float d = line.readLinear(stretch * diffuserLengths[c][static_cast<std::size_t>(j)]);
            line.write(c1 * x + g1 * d);
            x = c1 * d - g1 * x;
        }
        return x;
    }
    for (int j = 0; j < mc.inputStages; ++j)
    {
        const auto k = static_cast<std::size_t>(j);
        FxDelayLine& line = diffuserLines[c][k];
        const std::int32_t i = diffuserIndex[c][k];
        const float a = line.tap(i);
        const float d = a + diffuserFraction[c][k] * (line.tap(i + 1) - a);
        // A normalised lattice all-pass; d has to be read before this write. With g1 = 0.6 and c1
        // = 0.8 an impulse of 1 leaves at once as -0.6 and stores 0.8, which later comes out as
        // 0.64 while 0.48 is stored again. The squares of all outputs add up to 1.
        line.write(c1 * x + g1 * d);
        x = c1 * d - g1 * x;
    }
    return x;
}

void SpatialReverb::process(float& left, float& right, const std::array<float, 16>& p, int mode, bool quality,
                            const std::array<float, 24>& d) noexcept
{
    const int n = quality ? 16 : 8;
    const bool frozen = p[6] >= 0.5f;
    const ModeConstants& mc = modeConstants(mode);

    if (n != activeLines)
    {
        clearUpperLines();
        activeLines = n;
        recomputeCountdown = 0;
        firstRun = true;
    }

    // The countdown goes from 31 down to 0, so this is true on every 32nd call. The flag is passed
    // on because the LFO phases advance at the same pace.
    const bool recomputed = recomputeCountdown-- < 1;
    if (recomputed)
    {
        recompute(p, d, mc, n, quality, frozen);
        recomputeCountdown = 31;
    }

    // Once set, the flag stays until reset or a change of line count, which saves the scan for the
    // rest of the run.
    written = written || linesWritten(n);
    if (quality)
        written ? runLinesInLanes<16, true, true>(left, right, mc, frozen, recomputed, d)
                : runLinesInLanes<16, true, false>(left, right, mc, frozen, recomputed, d);
    else
        written ? runLinesInLanes<8, false, true>(left, right, mc, frozen, recomputed, d)
                : runLinesInLanes<8, false, false>(left, right, mc, frozen, recomputed, d);
}

bool SpatialReverb::linesWritten(int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        // A main line can be read anywhere, so it has to be filled completely; an all-pass has one
        // fixed tap, so as many samples as its length are enough.
        if (!mainLines[k].full() || allpassPairs[k][0].filled < allpassLengths[k][0]
            || allpassPairs[k][1].filled < allpassLengths[k][1])
            return false;
    }
    return true;
}

template <int Lines, bool Quality, bool Full>
void SpatialReverb::runLines(float& left, float& right, const ModeConstants& mc, bool frozen, bool recomputed,
                             const std::array<float, 24>& d) noexcept
{
    constexpr int n = Lines;
    constexpr bool quality = Quality;
    // The loop below works on the drive memories directly, so values parked by the lane version
    // have to be applied first.
    settleDriveMemories();
    // Input conditioning and diffusion (held while frozen).
    float inL = 0.0f, inR = 0.0f;
    if (!frozen)
    {
        inL = diffuse(0, left, mc, d[7]);
        inR = diffuse(1, right, mc, d[7]);
    }

    // At 0 dB and a mode factor of 1 the drive is 1 and the saturator is skipped; the small margin
    // absorbs rounding.
    const bool driven = !frozen && drive > 1.00001f;
    std::array<float, maxLines> y {};
    std::array<float, maxLines> diffused {};
    for (int i = 0; i < n; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        lines.delay[u] += lines.delayStep[u];
        const double delay = lines.delay[u];
        float x = readLine<Full>(i, delay, quality);
        float t1 = readLine<Full>(i, tapFactors[0][static_cast<std::size_t>(i)] * delay, quality);
        float t2 = readLine<Full>(i, tapFactors[1][static_cast<std::size_t>(i)] * delay, quality);
        auto& memory = lines.driveMemory[u];
        if (driven)
        {
            x = memory[0].process(x, drive);
            t1 = memory[1].process(t1, drive);
            t2 = memory[2].process(t2, drive);
        }
        else
        {
            // The memories follow the undriven values in every case.
            memory[0].follow(x);
            memory[1].follow(t1);
            memory[2].follow(t2);
        }
        float& lowBand = lines.lowBand[u];
        float& highSplit = lines.highSplit[u];
        // Both low-passes follow x. The bands x - highSplit, highSplit - lowBand and lowBand add
        // up to x again, so equal gains act as one plain gain.
        lowBand = flush(lowBand + lowCrossover * (x - lowBand));
        highSplit = flush(highSplit + highCrossover * (x - highSplit));
        diffused[u] = c3 * x + g3 * (t1 + t2);

        if (recomputed)
        {
            const double e = 7.0 * i / (n - 1);
            // Advances by 32 samples in one go, as this runs once per recompute. With d[6] = 1 the
            // rates go from 0.43 Hz on the first line to about 1.25 Hz on the last of 8, or 2.17
            // Hz on the last of 16.
            lines.lfoPhase[u] += (0.43 + 0.117 * e + (quality ? 0.0188 * e * e : 0.0)) * d[6] * 32.0 / sampleRate;
            lines.lfoPhase[u] -= std::floor(lines.lfoPhase[u]);
        }

        // Feedback path: three-band decay, then the two lattice all-passes.
        float f = frozen ? x
                         : lines.gainHigh[u] * (x - highSplit) + lines.gainLow[u] * lowBand
                               + lines.gainMid[u] * (highSplit - lowBand);
        for (int k = 0; k < 2; ++k)
        {
            FxDelayLine& ap = allpassPairs[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            const std::int32_t length = allpassLengths[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            const float v = Full ? ap.tapWritten(length) : ap.tap(length);
            ap.write(c2 * f + g2 * v);
            f = c2 * v - g2 * f;
        }
        y[static_cast<std::size_t>(i)] = f;
    }

    // Mixing waits until every line has been read, since each matrix output depends on all of
    // them; the writes follow in a separate loop.
    mixLines<n>(y, mc.householder);

    // Injection, write-back and output.
    const float k = quality ? 0.17677669f : 0.25f;
    float outL = 0.0f, outR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        const float sign = i < n / 2 ? 1.0f : -1.0f;
        mainLines[u].write(y[u] + sign * k * ((i & 1) == 0 ? inL : inR));
        outL += diffused[u] * leftSign[i] * outputScale;
        outR += diffused[u] * rightSign[i] * outputScale;
    }
    left = outL;
    right = outR;
}

template <int Lines, bool Quality, bool Full>
void SpatialReverb::runLinesInLanes(float& left, float& right, const ModeConstants& mc, bool frozen, bool recomputed,
                                    const std::array<float, 24>& d) noexcept
{
    constexpr int n = Lines;
    constexpr int reads = 3 * n; // the line read, then tap 1, then tap 2 of every line
    constexpr bool quality = Quality;
    const std::int32_t length = mainLines[0].length(); // every main line has the same length

    // The reads' positions, clamped and split as FxDelayLine's reads do; a
    // non-finite position or a cubic read near the line's start takes the
    // line-by-line loop, which has the rules for both.
    alignas(16) std::array<float, maxLines> delays;
    alignas(16) std::array<std::int32_t, 3 * maxLines> whole;
    alignas(16) std::array<float, 3 * maxLines> fraction;
    bool plain = true;
    {
        // The cubic read also needs the sample at whole + 2, one further than the linear read, so
        // its upper limit is one sample lower.
        const __m128d one = _mm_set1_pd(1.0), top = _mm_set1_pd(static_cast<double>(length - (quality ? 4 : 3)));
        // Two positions: finite, clamped, then split into whole and fraction.
        const auto split = [&plain, one, top](__m128d position, __m128i& wholes, __m128& fractions) noexcept {
            // Subtracting a value from itself gives 0 for finite numbers and NaN for infinity or
            // NaN, so the mask is 3 exactly when both positions are finite.
            plain = plain && _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(position, position), _mm_setzero_pd())) == 3;
            const __m128d a = _mm_min_pd(_mm_max_pd(position, one), top);
            // Truncation equals floor here because the clamp has already raised the position to at
            // least 1.
            wholes = _mm_cvttpd_epi32(a);
            fractions = _mm_cvtpd_ps(_mm_sub_pd(a, _mm_cvtepi32_pd(wholes)));
        };
        for (std::size_t u = 0; u < static_cast<std::size_t>(n); u += 4)
        {
            // The advanced delays stay in a local array for now. If the sample goes to runLines,
            // that function adds the step itself, and storing here would advance the glide twice.
            const __m128 delay = _mm_add_ps(_mm_load_ps(lines.delay.data() + u), _mm_load_ps(lines.delayStep.data() + u));
            _mm_store_ps(delays.data() + u, delay);
            const __m128d low = _mm_cvtps_pd(delay), high = _mm_cvtps_pd(_mm_movehl_ps(delay, delay));
            for (std::size_t r = 0; r < 3; ++r)
            {
                __m128d a = low, b = high;
                if (r > 0)
                {
                    a = _mm_mul_pd(_mm_loadu_pd(tapFactors[r - 1].data() + u), low);
                    b = _mm_mul_pd(_mm_loadu_pd(tapFactors[r - 1].data() + u + 2), high);
                }
                __m128i wa, wb;
                __m128 fa, fb;
                split(a, wa, fa);
                split(b, wb, fb);
                const std::size_t j = r * static_cast<std::size_t>(n) + u;
                const __m128i w = _mm_unpacklo_epi64(wa, wb);
                _mm_store_si128(reinterpret_cast<__m128i*>(whole.data() + j), w);
                _mm_store_ps(fraction.data() + j, _mm_movelh_ps(fa, fb));
                // The cubic read touches whole - 1, so a whole part of 1 or less is left to
                // runLines.
                if (quality)
                    plain = plain && _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(w, _mm_set1_epi32(1)))) == 15;
            }
        }
    }
    // This exit has to stay ahead of every change to shared state. Were diffuse called first, for
    // example, runLines would push the same input through the diffusers a second time.
    if (!plain)
    {
        runLines<Lines, Quality, Full>(left, right, mc, frozen, recomputed, d);
        return;
    }
    // While the lines fill, a tap not yet written reads silence, as in runLines.
    const auto tapOf = [](const FxDelayLine& line, std::int32_t at) noexcept {
        return Full ? line.tapWritten(at) : line.tap(at);
    };
    // From here on the lane version handles the sample, so the advanced delays become the stored
    // ones.
    std::copy(delays.begin(), delays.begin() + n, lines.delay.begin());

    float inL = 0.0f, inR = 0.0f;
    if (!frozen)
    {
        inL = diffuse(0, left, mc, d[7]);
        inR = diffuse(1, right, mc, d[7]);
    }

    // Gathers: the samples around each read, then the interpolation in lanes.
    alignas(16) std::array<float, 3 * maxLines> value;
    if constexpr (quality)
    {
        const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
        const __m128 four = _mm_set1_ps(4.0f), five = _mm_set1_ps(5.0f);
        for (int j = 0; j < reads; j += 4)
        {
            const auto u = static_cast<std::size_t>(j);
            const FxDelayLine& l0 = mainLines[static_cast<std::size_t>(j % n)];
            const FxDelayLine& l1 = mainLines[static_cast<std::size_t>((j + 1) % n)];
            const FxDelayLine& l2 = mainLines[static_cast<std::size_t>((j + 2) % n)];
            const FxDelayLine& l3 = mainLines[static_cast<std::size_t>((j + 3) % n)];
            const auto taps = [&](std::int32_t offset) noexcept {
                return _mm_setr_ps(tapOf(l0, whole[u] + offset), tapOf(l1, whole[u + 1] + offset),
                                   tapOf(l2, whole[u + 2] + offset), tapOf(l3, whole[u + 3] + offset));
            };
            const __m128 ym1 = taps(-1), y0 = taps(0), y1 = taps(1), y2 = taps(2);
            const __m128 f = _mm_load_ps(fraction.data() + u);
            // Catmull-Rom cubic in nested form: f = 0 returns y0 and f = 1 would return y1. For
            // samples 0, 1, 1, 0 and f = 0.5, inner is -1, outer 0 and p 0.5, which gives 1 + 0.25
            // * 0.5 = 1.125.
            const __m128 inner = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(two, ym1), _mm_mul_ps(five, y0)), _mm_mul_ps(four, y1)), y2);
            const __m128 outer = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(three, _mm_sub_ps(y0, y1)), y2), ym1);
            const __m128 p = _mm_add_ps(_mm_sub_ps(y1, ym1), _mm_mul_ps(f, _mm_add_ps(inner, _mm_mul_ps(f, outer))));
            _mm_store_ps(value.data() + u, _mm_add_ps(y0, _mm_mul_ps(_mm_mul_ps(half, f), p)));
        }
    }
    else
    {
        for (int j = 0; j < reads; j += 4)
        {
            const auto u = static_cast<std::size_t>(j);
            const FxDelayLine& l0 = mainLines[static_cast<std::size_t>(j % n)];
            const FxDelayLine& l1 = mainLines[static_cast<std::size_t>((j + 1) % n)];
            const FxDelayLine& l2 = mainLines[static_cast<std::size_t>((j + 2) % n)];
            const FxDelayLine& l3 = mainLines[static_cast<std::size_t>((j + 3) % n)];
            const __m128 a = _mm_setr_ps(tapOf(l0, whole[u]), tapOf(l1, whole[u + 1]), tapOf(l2, whole[u + 2]),
                                         tapOf(l3, whole[u + 3]));
            const __m128 b = _mm_setr_ps(tapOf(l0, whole[u] + 1), tapOf(l1, whole[u + 1] + 1),
                                         tapOf(l2, whole[u + 2] + 1), tapOf(l3, whole[u + 3] + 1));
            _mm_store_ps(value.data() + u, _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(fraction.data() + u), _mm_sub_ps(b, a))));
        }
    }
    float* x = value.data();
    float* t1 = value.data() + n;
    float* t2 = value.data() + 2 * n;

    if (!frozen && drive > 1.00001f)
    {
        // The previous samples may have been undriven, so their parked values have to reach the
        // memories before process continues from them.
        settleDriveMemories();
        for (int i = 0; i < n; ++i)
        {
            auto& memory = lines.driveMemory[static_cast<std::size_t>(i)];
            x[i] = memory[0].process(x[i], drive);
            t1[i] = memory[1].process(t1[i], drive);
            t2[i] = memory[2].process(t2[i], drive);
        }
    }
    else
    {
        // The memories follow the undriven values, once they are needed.
        for (std::size_t u = 0; u < static_cast<std::size_t>(reads); u += 4)
            _mm_store_ps(lines.undriven.data() + u, _mm_load_ps(value.data() + u));
        // Records the layout of the parked block for settleDriveMemories. Each undriven sample
        // overwrites the last, so the memories later see just the newest values.
        lines.undrivenLines = n;
    }

    // Damping one-poles, output diffusion and the three-band decay.
    alignas(16) std::array<float, maxLines> diffused;
    alignas(16) std::array<float, maxLines> f;
    {
        const __m128 lowC = _mm_set1_ps(lowCrossover), highC = _mm_set1_ps(highCrossover);
        const __m128 c3v = _mm_set1_ps(c3), g3v = _mm_set1_ps(g3);
        for (std::size_t u = 0; u < static_cast<std::size_t>(n); u += 4)
        {
            const __m128 xu = _mm_load_ps(x + u);
            __m128 lowBand = _mm_load_ps(lines.lowBand.data() + u);
            __m128 highSplit = _mm_load_ps(lines.highSplit.data() + u);
            lowBand = flushLanes(_mm_add_ps(lowBand, _mm_mul_ps(lowC, _mm_sub_ps(xu, lowBand))));
            highSplit = flushLanes(_mm_add_ps(highSplit, _mm_mul_ps(highC, _mm_sub_ps(xu, highSplit))));
            _mm_store_ps(lines.lowBand.data() + u, lowBand);
            _mm_store_ps(lines.highSplit.data() + u, highSplit);
            _mm_store_ps(diffused.data() + u, _mm_add_ps(_mm_mul_ps(c3v, xu), _mm_mul_ps(g3v, _mm_add_ps(_mm_load_ps(t1 + u), _mm_load_ps(t2 + u)))));
            // Summed in the same order as in runLines, high plus low and then mid, so both
            // versions round alike.
            const __m128 decayed = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(lines.gainHigh.data() + u), _mm_sub_ps(xu, highSplit)),
                                                         _mm_mul_ps(_mm_load_ps(lines.gainLow.data() + u), lowBand)),
                                              _mm_mul_ps(_mm_load_ps(lines.gainMid.data() + u), _mm_sub_ps(highSplit, lowBand)));
            _mm_store_ps(f.data() + u, frozen ? xu : decayed);
        }
    }

    if (recomputed)
        for (int i = 0; i < n; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            const double e = 7.0 * i / (n - 1);
            lines.lfoPhase[u] += (0.43 + 0.117 * e + (quality ? 0.0188 * e * e : 0.0)) * d[6] * 32.0 / sampleRate;
            lines.lfoPhase[u] -= std::floor(lines.lfoPhase[u]);
        }

    // The two lattice all-passes of every feedback path.
    alignas(16) std::array<float, maxLines> w0, w1;
    alignas(16) std::array<float, 16> y;
    {
        const __m128 c2v = _mm_set1_ps(c2), g2v = _mm_set1_ps(g2);
        const auto tapAt = [this, tapOf](std::size_t u, std::size_t k) noexcept { return tapOf(allpassPairs[u][k], allpassLengths[u][k]); };
        for (std::size_t u = 0; u < static_cast<std::size_t>(n); u += 4)
        {
            // All taps are read before any of the writes below. The second stage takes its input
            // f1 from the first within the same sample, so no extra delay arises between them.
            const __m128 v0 = _mm_setr_ps(tapAt(u, 0), tapAt(u + 1, 0), tapAt(u + 2, 0), tapAt(u + 3, 0));
            const __m128 v1 = _mm_setr_ps(tapAt(u, 1), tapAt(u + 1, 1), tapAt(u + 2, 1), tapAt(u + 3, 1));
            const __m128 f0 = _mm_load_ps(f.data() + u);
            // Sanitised here because these values go to writeSanitised, so one bad sample cannot
            // keep circulating in the all-passes.
            _mm_store_ps(w0.data() + u, sanitiseLanes(_mm_add_ps(_mm_mul_ps(c2v, f0), _mm_mul_ps(g2v, v0))));
            const __m128 f1 = _mm_sub_ps(_mm_mul_ps(c2v, v0), _mm_mul_ps(g2v, f0));
            _mm_store_ps(w1.data() + u, sanitiseLanes(_mm_add_ps(_mm_mul_ps(c2v, f1), _mm_mul_ps(g2v, v1))));
            _mm_store_ps(y.data() + u, _mm_sub_ps(_mm_mul_ps(c2v, v1), _mm_mul_ps(g2v, f1)));
        }
    }
    for (std::size_t u = 0; u < static_cast<std::size_t>(n); ++u)
    {
        allpassPairs[u][0].writeSanitised(w0[u]);
        allpassPairs[u][1].writeSanitised(w1[u]);
    }

    constexpr std::size_t groups = n / 4;
    __m128 mixed[groups];
    if (mc.householder)
    {
        // The permutation moves values across vector borders, so this case runs on the plain array
        // and is loaded again afterwards.
        mixLines<n>(y, true);
        for (std::size_t g = 0; g < groups; ++g)
            mixed[g] = _mm_load_ps(y.data() + 4 * g);
    }
    else
    {
        // The butterflies of mixLines, four lines a vector: spans 1 and 2 inside a vector, 4 and 8 across.
        for (std::size_t g = 0; g < groups; ++g)
        {
            __m128 v = _mm_load_ps(y.data() + 4 * g);
            // Even and odd elements are separated, added and subtracted, then interleaved: (1, 2,
            // 3, 4) becomes (3, -1, 7, -1). The movelh and movehl pair does the same at span 2 and
            // gives (10, -2, -4, 0).
            __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0)), b = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));
            v = _mm_unpacklo_ps(_mm_add_ps(a, b), _mm_sub_ps(a, b));
            a = _mm_movelh_ps(v, v);
            b = _mm_movehl_ps(v, v);
            mixed[g] = _mm_movelh_ps(_mm_add_ps(a, b), _mm_sub_ps(a, b));
        }
        // Spans count vectors here: with 8 lines one pass pairs the two vectors, with 16 lines two
        // passes cover distances of 4 and 8 lines.
        for (std::size_t span = 1; span < groups; span <<= 1)
            for (std::size_t g = 0; g < groups; g += span << 1)
                for (std::size_t h = g; h < g + span; ++h)
                {
                    const __m128 a = mixed[h], b = mixed[h + span];
                    mixed[h] = _mm_add_ps(a, b);
                    mixed[h + span] = _mm_sub_ps(a, b);
                }
        const __m128 norm = _mm_set1_ps(n == 16 ? 0.25f : outputScale);
        for (std::size_t g = 0; g < groups; ++g)
            mixed[g] = _mm_mul_ps(mixed[g], norm);
    }

    // Injection, write-back and output.
    const float k = quality ? 0.17677669f : 0.25f;
    alignas(16) std::array<float, maxLines> back, toLeft, toRight;
    {
        // Each vector starts at a line number divisible by 4, so this pattern puts the left input
        // on even lines and the right on odd ones.
        const __m128 input = _mm_setr_ps(inL, inR, inL, inR);
        const __m128 scale = _mm_set1_ps(outputScale);
        for (std::size_t g = 0; g < groups; ++g)
        {
            const std::size_t u = 4 * g;
            const __m128 signK = _mm_set1_ps((u < static_cast<std::size_t>(n / 2) ? 1.0f : -1.0f) * k);
            _mm_store_ps(back.data() + u, sanitiseLanes(_mm_add_ps(mixed[g], _mm_mul_ps(signK, input))));
            const __m128 spread = _mm_load_ps(diffused.data() + u);
            _mm_store_ps(toLeft.data() + u, _mm_mul_ps(_mm_mul_ps(spread, _mm_load_ps(leftLanes.data() + u)), scale));
            _mm_store_ps(toRight.data() + u, _mm_mul_ps(_mm_mul_ps(spread, _mm_load_ps(rightLanes.data() + u)), scale));
        }
    }
    float outL = 0.0f, outR = 0.0f;
    for (std::size_t u = 0; u < static_cast<std::size_t>(n); ++u)
    {
        // The outputs come from reads made before this write, so the new input is not heard
        // directly and the result is purely wet.
        mainLines[u].writeSanitised(back[u]);
        outL += toLeft[u];
        outR += toRight[u];
    }
    left = outL;
    right = outR;
}
} // namespace tembra
