/*
 * Sums a stereo sample to mono, delays and band-limits it, smears it through four all-passes and
 * feeds a loop of two cross-coupled halves, whose lines are tapped for both outputs. prepare()
 * allocates the lines, and set() turns settings into coefficients and read distances without
 * resizing anything, so settings may change between samples. After clear(), process() takes a
 * range-checked path until the lines are full, then an unchecked one built from the same template.
 * Any resizing must therefore be followed by clear(), as prepare() does.
 */
#include "engine/effects/DiffusionTank.h"

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double referenceRate = 29761.0;
constexpr double twoPi = 6.283185307179586;

// Nominal lengths (reference samples) and the extra seconds each line holds.
constexpr float nominal[12] = {142, 407, 379, 277, 672, 908, 4453, 4217, 1800, 2656, 3720, 3163};

// Every fixed length the network reads or taps (reference samples).
constexpr int fixedReferences[24] = {142,  407,  379,  277,  3720, 3163, 4453, 1800, 4217, 2656, 266,  2974,
                                     1913, 1996, 1990, 187,  1066, 353,  3627, 1228, 2673, 2111, 335,  121};

// Evaluated at compile time by fixed(). A length missing from the table would index past its end,
// which a constant expression rejects, so the mistake stops the build.
constexpr std::size_t fixedIndex(int referenceSamples)
{
    std::size_t k = 0;
    while (fixedReferences[k] != referenceSamples)
        ++k;
    return k;
}

float repair(float v, float fallback, float lo, float hi) noexcept
{
    // Without the finite test a NaN would come out as the lower bound and an infinity as one of
    // the bounds, not as the fallback.
    const float x = isFiniteValue(v) ? v : fallback;
    return std::max(lo, std::min(x, hi)); // the lower bound wins if they cross
}
} // namespace

void DiffusionTank::prepare(double rate)
{
    sampleRate = std::clamp(std::isfinite(rate) ? rate : 48000.0, 8000.0, 384000.0);
    for (int i = 0; i < 12; ++i)
    {
        // At size 1.9 the largest offset, 32 reference samples, adds about 2.04 ms and the deepest
        // motion another 2 ms, so the modulated lines get 5 ms to spare. The nominal lengths
        // follow the order of the Line enum.
        const double extra = (i == leftModulated || i == rightModulated) ? 0.005 : 0.002;
        const double t = 1.9 * nominal[i] / referenceRate + extra;
        lines[static_cast<std::size_t>(i)].prepare(static_cast<std::size_t>(sampleRate * t) + 32u);
    }
    lines[predelayLine].prepare(static_cast<std::size_t>(sampleRate * 0.205) + 32u);
    set(params);
    // Must follow the sizing above, because it derives the fill count from the new line lengths.
    clear();
}

DiffusionTank::Parameters DiffusionTank::fromControls(const float* v, bool widthLaw) noexcept
{
    constexpr float degrees = 3.14159265f / 180.0f;
    Parameters p;
    p.predelay = v[0];
    p.decay = v[1] / 100.0f;
    p.damping = v[2] / 100.0f;
    p.highCut = v[3];
    p.lowCut = v[4];
    p.size = v[5];
    p.width = v[6] / 100.0f;
    p.motionDepth = v[7] / 1000.0f;
    p.motionRate = v[8];
    // Milliseconds become reference samples (1 ms is 29.761 of them), so the offset later scales
    // with size and rate like the line lengths.
    p.motionOffset = v[11] * 29.761f;
    p.motionPhase = v[9] * degrees;
    p.stereoPhase = v[10] * degrees;
    p.rightRate = v[12];
    p.widthLaw = widthLaw;
    return p;
}

void DiffusionTank::set(const Parameters& p) noexcept
{
    constexpr float twoPiF = 6.2831855f;
    params.predelay = repair(p.predelay, 20.0f, 0.0f, 200.0f);
    params.decay = repair(p.decay, 0.46f, 0.0f, 0.925f);
    params.damping = repair(p.damping, 0.6f, 0.0f, 0.9995f);
    params.highCut = repair(p.highCut, 15000.0f, 100.0f, 20000.0f);
    params.lowCut = repair(p.lowCut, 200.0f, 0.0f, 10000.0f);
    params.size = repair(p.size, 1.0f, 0.1f, 1.9f);
    params.width = repair(p.width, 1.0f, 0.0f, 1.0f);
    params.motionDepth = repair(p.motionDepth, 0.00027f, 0.0f, 0.002f);
    params.motionRate = repair(p.motionRate, 1.0f, 0.0f, 5.0f);
    params.motionOffset = repair(p.motionOffset, 0.0f, -32.0f, 32.0f);
    params.motionPhase = repair(p.motionPhase, 0.0f, 0.0f, twoPiF);
    params.stereoPhase = repair(p.stereoPhase, 1.5707964f, 0.0f, twoPiF);
    params.rightRate = repair(p.rightRate, 1.0f, 0.5f, 2.0f);
    params.widthLaw = p.widthLaw;

    // Converts reference samples to running samples: at 48 kHz and size 1 it is about 1.6128, so
    // the 142-sample all-pass becomes 229 samples after flooring.
    scale = sampleRate / referenceRate * params.size;
    lowCutCoefficient = static_cast<float>(std::exp(-twoPi * params.lowCut / sampleRate));
    // The cap keeps the corner below Nyquist at low rates: at 8 kHz a 20000 Hz setting acts as
    // 3600 Hz.
    bandwidthCoefficient = static_cast<float>(std::exp(-twoPi * std::min(static_cast<double>(params.highCut), 0.45 * sampleRate) / sampleRate));
    for (std::size_t k = 0; k < fixedLengths.size(); ++k)
        fixedLengths[k] = static_cast<std::int32_t>(std::floor(scale * static_cast<float>(fixedReferences[k])));
    // Even the worst case stays readable: at 8 kHz, size 0.1 and offset -32 the centre is 17
    // samples, and the full 2 ms depth takes off 16, leaving about 1.
    leftModulatedCentre = std::floor(scale * (672.0f + params.motionOffset));
    rightModulatedCentre = std::floor(scale * (908.0f + params.motionOffset));
    predelaySamples = sampleRate * params.predelay * 0.001;
    leftPhaseStep = twoPi * params.motionRate / sampleRate;
    rightPhaseStep = twoPi * params.motionRate * params.rightRate / sampleRate;
}

void DiffusionTank::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    bandwidthState = lowCutState = leftDamping = rightDamping = 0.0f;
    phaseLeft = phaseRight = 0.0;
    // The longest line decides when the unchecked path may start. Changing settings later moves
    // only the read distances, so the count stays valid.
    std::int32_t longest = 0;
    for (const auto& line : lines)
        longest = std::max(longest, line.length());
    unfilled = longest > 0 ? longest : -1; // -1: not prepared, never full
}

std::size_t DiffusionTank::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& line : lines)
        bytes += line.buffer.capacity() * sizeof(float);
    return bytes;
}

namespace
{
// A line's write while it is full (its count stays at its length).
[[gnu::always_inline]] inline void writeFull(FxDelayLine& line, float x) noexcept
{
    line.buffer[static_cast<std::size_t>(line.writeIndex)] = sanitiseFxSample(x);
    line.writeIndex = line.writeIndex + 1 == line.length() ? 0 : line.writeIndex + 1;
}

// readLinear at a whole delay within 1..length - 3 (every fixed length
// stays below its line's length less 32), the same arithmetic.
template <bool Full>
[[gnu::always_inline]] inline float readWhole(const FxDelayLine& line, std::int32_t delay) noexcept
{
    if constexpr (!Full)
        return line.readLinear(static_cast<double>(delay));
    // Also touches the sample one further back, which is why the delay must stay clear of the
    // line's end.
    const float a = line.tapWritten(delay);
    return a + 0.0f * (line.tapWritten(delay + 1) - a);
}

template <bool Full>
[[gnu::always_inline]] inline void writeLine(FxDelayLine& line, float x) noexcept
{
    if constexpr (Full)
        writeFull(line, x);
    else
        line.write(x);
}
} // namespace

template <bool Full>
[[gnu::always_inline]] inline float DiffusionTank::allpass(FxDelayLine& line, float x, double delay, float g) noexcept
{
    // The old sample is read before the new one is stored. With g = 0.75 and an empty line, an
    // input of 1 gives 0.75 at once, then 0.4375 when the stored 1 returns: the echoes spread out
    // but the total energy is kept.
    const float d = line.readLinear<Full>(delay);
    const float v = x - g * d;
    writeLine<Full>(line, v);
    return d + g * v;
}

template <bool Full>
[[gnu::always_inline]] inline float DiffusionTank::allpassAt(FxDelayLine& line, float x, std::int32_t delay, float g) noexcept
{
    const float d = readWhole<Full>(line, delay);
    const float v = x - g * d;
    writeLine<Full>(line, v);
    return d + g * v;
}

template <int referenceSamples>
std::int32_t DiffusionTank::fixed() const noexcept
{
    constexpr std::size_t k = fixedIndex(referenceSamples);
    return fixedLengths[k];
}

template <int referenceSamples, bool Full>
float DiffusionTank::tapAt(Line line) const noexcept
{
    if constexpr (Full)
        return lines[line].tapWritten(fixed<referenceSamples>());
    return lines[line].tap(fixed<referenceSamples>());
}

template <bool Full>
void DiffusionTank::runHalf(Line modulated, Line delay1, Line allpass2, Line delay2, float input, double modulatedDelay,
                            std::int32_t delay1Length, std::int32_t allpass2Length, float& damping) noexcept
{
    // The negative coefficient flips the signs used by the other all-passes: the line stores input
    // + 0.7 * delayed.
    const float a = allpass<Full>(lines[modulated], input, modulatedDelay, -0.7f);
    const float t = readWhole<Full>(lines[delay1], delay1Length);
    writeLine<Full>(lines[delay1], a);
    // One-pole low-pass inside the loop, so highs fade faster on every pass. At damping 0.6 the
    // new sample weighs 0.4. The state belongs to the caller, one per half.
    damping = flush(params.damping * damping + (1.0f - params.damping) * t);
    writeLine<Full>(lines[delay2], allpassAt<Full>(lines[allpass2], damping, allpass2Length, 0.5f));
}

// Every line is written once a sample, so all are full once the longest
// has taken its length in writes since the clear; from then on no read or
// write needs its range or count checked.
void DiffusionTank::process(float& left, float& right) noexcept
{
    if (unfilled != 0) [[unlikely]]
    {
        // A count of 10 sends exactly ten samples down the checked path, and the eleventh goes
        // unchecked. The unprepared value -1 is left alone, so it never reaches 0.
        if (unfilled > 0)
            --unfilled;
        processSample<false>(left, right);
        return;
    }
    processSample<true>(left, right);
}

template <bool Full>
void DiffusionTank::processSample(float& left, float& right) noexcept
{
    const float x = (left + right) * 0.5f;

    // Pre-delay (always written, so a later pre-delay reads valid history).
    float p = params.predelay > 0.0f ? lines[predelayLine].readLinear<Full>(predelaySamples) : x;
    writeLine<Full>(lines[predelayLine], x);

    // Subtracting the low-passed signal leaves a high-pass. At 0 Hz the coefficient would be 1,
    // the state would freeze, and any leftover value would be subtracted as a constant offset, so
    // the step is skipped.
    if (params.lowCut > 0.0f)
    {
        lowCutState = flush(lowCutCoefficient * lowCutState + (1.0f - lowCutCoefficient) * p);
        p -= lowCutState;
    }
    bandwidthState = flush(bandwidthCoefficient * bandwidthState + (1.0f - bandwidthCoefficient) * p);

    // Input diffusion.
    float u = bandwidthState;
    u = allpassAt<Full>(lines[input1], u, fixed<142>(), 0.75f);
    u = allpassAt<Full>(lines[input2], u, fixed<407>(), 0.75f);
    u = allpassAt<Full>(lines[input3], u, fixed<379>(), 0.625f);
    u = allpassAt<Full>(lines[input4], u, fixed<277>(), 0.625f);

    // Tank ends, read before anything is written.
    const float eL = tapAt<3720, Full>(leftDelay2);
    const float eR = tapAt<3163, Full>(rightDelay2);

    // The two halves of the figure eight, each fed by the other's end.
    // Without motion depth * sin is a zero and each delay its centre (a
    // whole number above 0), so the sines are not taken.
    const double depth = sampleRate * params.motionDepth;
    const bool moving = depth != 0.0;
    // This call overwrites leftDelay2, so the right half must use the eL saved above for both
    // halves to see ends of the same age. With decay at most 0.925, a trip round both halves is
    // scaled by no more than about 0.856.
    runHalf<Full>(leftModulated, leftDelay1, leftAllpass2, leftDelay2, u + params.decay * eR,
                  moving ? depth * std::sin(phaseLeft + params.motionPhase) + leftModulatedCentre
                         : leftModulatedCentre,
                  fixed<4453>(), fixed<1800>(), leftDamping);
    // The stereo phase offsets this sine from the left one, a quarter cycle by default. A right
    // rate other than 1 makes the two drift apart.
    runHalf<Full>(rightModulated, rightDelay1, rightAllpass2, rightDelay2, u + params.decay * eL,
                  moving ? depth * std::sin(phaseRight + params.motionPhase + params.stereoPhase) + rightModulatedCentre
                         : rightModulatedCentre,
                  fixed<4217>(), fixed<2656>(), rightDamping);

    // Output taps, after this sample's writes.
    float yL = tapAt<266, Full>(rightDelay1) + tapAt<2974, Full>(rightDelay1) - tapAt<1913, Full>(rightAllpass2) + tapAt<1996, Full>(rightDelay2)
               - tapAt<1990, Full>(leftDelay1) - tapAt<187, Full>(leftAllpass2) - tapAt<1066, Full>(leftDelay2);
    // Mirrors the left output with the halves swapped: each side takes four taps from the opposite
    // half and three from its own, which decorrelates the channels.
    float yR = tapAt<353, Full>(leftDelay1) + tapAt<3627, Full>(leftDelay1) - tapAt<1228, Full>(leftAllpass2) + tapAt<2673, Full>(leftDelay2)
               - tapAt<2111, Full>(rightDelay1) - tapAt<335, Full>(rightAllpass2) - tapAt<121, Full>(rightDelay2);
    yL *= 0.27f;
    yR *= 0.27f;

    // At width 1 both laws leave the taps unchanged. At width 0.5 the side is halved, while the
    // mid stays at 1 or, with the width law, rises to 1.5.
    const float mid = (yL + yR) * 0.5f * (params.widthLaw ? 2.0f - params.width : 1.0f);
    const float side = (yL - yR) * 0.5f * params.width;
    left = mid + side;
    right = mid - side;

    // One subtraction is enough to wrap: the largest step, 10 Hz at an 8 kHz rate, is under 0.008
    // rad.
    phaseLeft += leftPhaseStep;
    phaseRight += rightPhaseStep;
    if (phaseLeft >= twoPi)
        phaseLeft -= twoPi;
    if (phaseRight >= twoPi)
        phaseRight -= twoPi;
}
} // namespace tembra
