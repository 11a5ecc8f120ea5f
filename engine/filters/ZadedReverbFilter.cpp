/*
 * Turns a sample into a pitched, decaying resonance by recirculating it through delay lines tied
 * to the cutoff. prepare sizes the lines and divides one memory block among them, set derives
 * delays and gains, and process reads all loop lines, mixes them and writes them back. response
 * solves the same network as a linear system, so the sign patterns, the interpolator and the
 * matrix must agree between the two. set must follow prepare, because the delays depend on the
 * rate and on the lowest frequency chosen there.
 */
#include "engine/filters/ZadedReverbFilter.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double invSqrt8 = 0.3535533905932738;

// Output sign of loop line i: -1 for lines 2, 3, 6, 7.
constexpr double outputSign(int i) noexcept
{
    return (i & 2) != 0 ? -1.0 : 1.0;
}

// Odd lines receive the input inverted. process and response share this pattern and outputSign, so
// a change here reaches both.
constexpr double inputSign(int i) noexcept
{
    return (i & 1) != 0 ? -1.0 : 1.0;
}

// Entry of the unnormalised 8 x 8 matrix: the sign is negative when i and j share an odd number of
// set bits, so (3, 1) gives -1 and (3, 3) gives 1. This order matches the fast transform in
// process.
double hadamard(int i, int j) noexcept
{
    return (std::popcount(static_cast<unsigned>(i & j)) & 1) != 0 ? -1.0 : 1.0;
}

// The all-pass interpolator's split of a delay: whole samples n and the
// coefficient of the fractional rest (0.5 <= rest < 1.5).
struct Split
{
    std::uint32_t whole;
    double eta;
};

Split split(double delay) noexcept
{
    // Subtracting 0.5 first keeps the rest near 1 and the coefficient small, between -0.2 and 1/3.
    // A delay of 2.4 gives n = 1, rest 1.4 and eta = -1/6; a delay of 1.5 gives n = 1, rest 0.5
    // and eta = 1/3.
    const double n = std::floor(delay - 0.5);
    const double frac = delay - n;
    return { static_cast<std::uint32_t>(std::max(n, 0.0)), (1.0 - frac) / (1.0 + frac) };
}

double readLine(ZadedReverbFilter::Line& line) noexcept
{
    const Split s = split(line.delaySamples);
    // Reading comes before writing in each sample, so one whole sample back is the newest value
    // stored. Adding length first keeps the unsigned difference from wrapping. The call advances
    // the interpolator's memory and must run once per sample.
    const std::uint32_t index = (line.writeIndex + line.length - s.whole) % line.length;
    const double v = line.buffer[index];
    const double y = s.eta * v + line.previousRead - s.eta * line.previousOutput;
    line.previousRead = v;
    line.previousOutput = y;
    return y;
}

void writeLine(ZadedReverbFilter::Line& line, double value) noexcept
{
    // Whatever enters a line comes round again through the feedback, so non-finite values become 0
    // and large ones are limited here.
    const double v = isFiniteValue(value) ? std::clamp(value, -32.0, 32.0) : 0.0;
    line.buffer[line.writeIndex] = static_cast<float>(v);
    if (++line.writeIndex >= line.length)
        line.writeIndex = 0;
}

std::complex<double> lineResponse(double delay, std::complex<double> zi) noexcept
{
    const Split s = split(delay);
    // The transfer function of readLine: whole samples of delay times the first-order all-pass for
    // the rest.
    return std::pow(zi, static_cast<int>(s.whole)) * (s.eta + zi) / (1.0 + s.eta * zi);
}
} // namespace

std::uint32_t ZadedReverbFilter::lineLength(double rate, double low, int i) noexcept
{
    // The longest delay of line i (at the lowest frequency) and the interpolator's margin.
    return static_cast<std::uint32_t>(std::ceil(rate * lineRatios[static_cast<std::size_t>(i)] / low)) + 8u;
}

std::uint32_t ZadedReverbFilter::diffuserLength(double rate, double low, int k) noexcept
{
    return static_cast<std::uint32_t>(std::ceil(rate * diffuserTimes[static_cast<std::size_t>(k)] / low)) + 8u;
}

std::size_t ZadedReverbFilter::storageBytes(double rate, double low) noexcept
{
    const double r = std::clamp(isFiniteValue(rate) ? rate : 48000.0, 8000.0, 768000.0);
    std::size_t total = 0;
    // Each line is rounded up on its own, exactly as prepare advances through the block; the two
    // must change together.
    for (int i = 0; i < numLines; ++i)
        total += KernelStorage::aligned(lineLength(r, low, i) * sizeof(float));
    for (int k = 0; k < numDiffusers; ++k)
        total += KernelStorage::aligned(diffuserLength(r, low, k) * sizeof(float));
    return total;
}

void ZadedReverbFilter::prepare(double rate, KernelWorkArea lent)
{
    sampleRate = std::clamp(isFiniteValue(rate) ? rate : 48000.0, 8000.0, 768000.0);
    lowest = lowestFrequency;
    std::byte* area = nullptr;
    if (lent.data != nullptr)
    {
        // The lowest frequency whose delays fit the area (memory scales with 1 / frequency).
        const std::size_t need = storageBytes(sampleRate, lowest);
        if (need > lent.bytes)
        {
            // If 20 Hz needs twice the lent bytes, the first guess is 40 Hz. The margin of 8
            // samples and the rounding do not shrink with frequency, so the loop then climbs in
            // steps of 0.1 percent until the lines fit.
            lowest = lowestFrequency * static_cast<double>(need) / static_cast<double>(std::max<std::size_t>(lent.bytes, 1));
            while (lowest < 20000.0 && storageBytes(sampleRate, lowest) > lent.bytes)
                lowest *= 1.001;
        }
        // When not even 20000 Hz fits, area stays null, the lines get no buffer and process passes
        // its input through.
        if (lowest < 20000.0)
            area = storage.claim(0, lent);
    }
    else
    {
        area = storage.claim(storageBytes(sampleRate, lowest), {});
    }
    // Hands out consecutive pieces of the block; area is captured by reference, so each call
    // starts where the last one ended.
    auto carve = [&area](Line& line, std::uint32_t length) {
        line.buffer = area != nullptr ? reinterpret_cast<float*>(area) : nullptr;
        line.length = area != nullptr ? length : 0u;
        if (area != nullptr)
            area += KernelStorage::aligned(length * sizeof(float));
    };
    for (int i = 0; i < numLines; ++i)
        carve(lines[static_cast<std::size_t>(i)], lineLength(sampleRate, lowest, i));
    for (int k = 0; k < numDiffusers; ++k)
        carve(diffusers[static_cast<std::size_t>(k)], diffuserLength(sampleRate, lowest, k));
    // Cached settings may match the next call while the rate or lowest has changed, so the delays
    // must be computed again.
    settingsValid = false;
    // Clearing a lent area here would cost its owner every prepare (a
    // quality change on the audio thread included); it clears on switch-on.
    clearState(lent.data == nullptr);
}

void ZadedReverbFilter::reset() noexcept
{
    clearState(true);
}

void ZadedReverbFilter::clearState(bool clearLines) noexcept
{
    auto clear = [clearLines](Line& line) {
        if (clearLines && line.buffer != nullptr)
            std::memset(line.buffer, 0, line.length * sizeof(float));
        // Indices and interpolator memories restart even when the sample memory is left alone.
        line.writeIndex = 0;
        line.previousRead = 0.0;
        line.previousOutput = 0.0;
    };
    for (Line& line : lines)
        clear(line);
    for (Line& line : diffusers)
        clear(line);
    dampingStates = {};
}

void ZadedReverbFilter::set(double frequencyHz, double resonance, double damping, double driveDb) noexcept
{
    // The lower bound comes from prepare: a lower frequency would need delays longer than the
    // buffers.
    const double f = std::min(std::max(isFiniteValue(frequencyHz) ? frequencyHz : 160.0, lowest), 20000.0);
    const double r = std::clamp(isFiniteValue(resonance) ? resonance : 0.0, 0.0, 1.0);
    const double d = std::clamp(isFiniteValue(damping) ? damping : 0.0, 0.0, 1.0);
    const double db = std::clamp(isFiniteValue(driveDb) ? driveDb : 0.0, 0.0, 48.0);
    if (settingsValid && f == cachedFrequency && r == cachedResonance && d == cachedDamping && db == cachedLevel)
        return;
    settingsValid = true;
    cachedFrequency = f;
    cachedResonance = r;
    cachedDamping = d;
    cachedLevel = db;

    // Resonance 0 gives a loop value of 0.29, 0.5 gives about 0.395 and 1 gives about 0.996. The
    // floor of 0.003 in the exponent keeps it below 1, so the loop decays even at full resonance.
    const double loop = std::pow(0.29, std::max(1.0 - r * r, 0.003));
    lineGain = std::sqrt(loop);
    outputGain = (0.93 + 0.37 * r * r) / std::sqrt(loop + 1.0);
    inputLevel = std::pow(10.0, db / 20.0);
    // The damping corner falls from 20000 Hz at 0 through about 2828 Hz at 0.5 to 400 Hz at 1, and
    // is held below half the sample rate.
    dampingCoefficient = std::exp(-2.0 * pi * std::min(20000.0 * std::pow(0.02, d), 0.45 * sampleRate) / sampleRate);
    for (int i = 0; i < numLines; ++i)
    {
        const double delay = sampleRate * lineRatios[static_cast<std::size_t>(i)] / f;
        lines[static_cast<std::size_t>(i)].delaySamples = delay < 2.0 ? 2.0 : std::min(delay, 0.082 * sampleRate);
    }
    for (int k = 0; k < numDiffusers; ++k)
        diffusers[static_cast<std::size_t>(k)].delaySamples
            = std::max(sampleRate * diffuserTimes[static_cast<std::size_t>(k)] / f, minimumDiffuserDelay);
}

float ZadedReverbFilter::process(float x) noexcept
{
    if (lines[0].buffer == nullptr)
        return x;
    double u = isFiniteValue(x) ? static_cast<double>(x) : 0.0;
    // Small signals gain inputLevel to the power 0.7, the factor that response applies. At 20 dB
    // the level is 10, the small-signal gain about 5 and the peak about 0.5.
    if (inputLevel > 1.0)
        u = std::tanh(u * inputLevel) / std::pow(inputLevel, 0.3);

    for (Line& diffuser : diffusers)
    {
        const double d = readLine(diffuser);
        // Each diffuser is an all-pass with coefficient 0.6: it smears the input in time but
        // leaves its magnitude spectrum alone.
        const double w = u + 0.6 * d;
        writeLine(diffuser, w);
        u = d - 0.6 * w;
    }

    std::array<double, numLines> v {};
    double y = 0.0;
    const double c = dampingCoefficient;
    for (int i = 0; i < numLines; ++i)
    {
        const auto n = static_cast<std::size_t>(i);
        const double w = readLine(lines[n]);
        dampingStates[n] = (1.0 - c) * w + c * dampingStates[n];
        // The output takes the line before damping, while the feedback takes the damped value, so
        // damping acts from the second pass on.
        y += outputSign(i) * w * invSqrt8;
        v[n] = dampingStates[n];
    }
    // The Hadamard product as a fast Walsh-Hadamard transform.
    for (std::size_t h = 1; h < numLines; h <<= 1)
        for (std::size_t i = 0; i < numLines; i += h << 1)
            for (std::size_t j = i; j < i + h; ++j)
            {
                const double a = v[j], b = v[j + h];
                v[j] = a + b;
                v[j + h] = a - b;
            }
    // The transform multiplies the signal's norm by the square root of 8; invSqrt8 undoes this, so
    // lineGain alone sets the loss of the matrix step.
    const double g = lineGain * invSqrt8;
    // Writing starts only after all lines are read and mixed, so each line's feedback comes from
    // the same sample.
    for (int i = 0; i < numLines; ++i)
        writeLine(lines[static_cast<std::size_t>(i)], inputSign(i) * u * invSqrt8 + g * v[static_cast<std::size_t>(i)]);

    if (!isFiniteValue(y))
        return 0.0f;
    return static_cast<float>(std::clamp(y * outputGain, -32.0, 32.0));
}

std::complex<double> ZadedReverbFilter::response(double frequencyHz) const noexcept
{
    using C = std::complex<double>;
    const C zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    C t = 1.0;
    for (const Line& d : diffusers)
    {
        const C l = lineResponse(d.delaySamples, zi);
        // The closed form of the diffuser loop in process, with l as the delay.
        t *= (l - 0.6) / (1.0 - 0.6 * l);
    }
    const C hd = (1.0 - dampingCoefficient) / (1.0 - dampingCoefficient * zi);
    std::array<C, numLines> L {};
    for (int j = 0; j < numLines; ++j)
        L[static_cast<std::size_t>(j)] = lineResponse(lines[static_cast<std::size_t>(j)].delaySamples, zi);

    // (I - g/sqrt8 H Hd L) v = (-1)^i T / sqrt8, by Gaussian elimination
    // with partial pivoting on the magnitude.
    C m[numLines][numLines + 1];
    const double g = lineGain * invSqrt8;
    for (int i = 0; i < numLines; ++i)
    {
        // Column j carries the delay and damping of line j, because the signal passes both before
        // the matrix spreads it over the rows.
        for (int j = 0; j < numLines; ++j)
            m[i][j] = (i == j ? 1.0 : 0.0) - g * hadamard(i, j) * hd * L[static_cast<std::size_t>(j)];
        m[i][numLines] = inputSign(i) * t * invSqrt8;
    }
    for (int col = 0; col < numLines; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < numLines; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot is caught too; a system that cannot
        // be solved answers 0.
        if (!(std::abs(m[pivot][col]) >= 1.0e-12))
            return 0.0;
        if (pivot != col)
            for (int j = col; j <= numLines; ++j)
                std::swap(m[col][j], m[pivot][j]);
        for (int r = col + 1; r < numLines; ++r)
        {
            const C factor = m[r][col] / m[col][col];
            for (int j = col; j <= numLines; ++j)
                m[r][j] -= factor * m[col][j];
        }
    }
    std::array<C, numLines> v {};
    // Back substitution from the last row up: every v[j] with j above i is already known when row
    // i needs it.
    for (int i = numLines - 1; i >= 0; --i)
    {
        C sum = m[i][numLines];
        for (int j = i + 1; j < numLines; ++j)
            sum -= m[i][j] * v[static_cast<std::size_t>(j)];
        v[static_cast<std::size_t>(i)] = sum / m[i][i];
    }
    C y = 0.0;
    // v holds what enters the lines, so it is multiplied by L once more to get the undamped line
    // outputs that process sums.
    for (int i = 0; i < numLines; ++i)
        y += outputSign(i) * L[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(i)] * invSqrt8;
    return y * outputGain * std::pow(inputLevel, 0.7);
}
} // namespace tembra
