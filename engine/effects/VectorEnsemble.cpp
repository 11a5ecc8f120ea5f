// Vector ensemble: voices, the equal-power blend and the dimension stage.
#include "engine/effects/VectorEnsemble.h"

#include "engine/core/DspFlush.h"
#include "engine/core/ExactLerp.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Thickens a stereo signal by mixing it with slowly moving taps from a high-passed copy held in
// two circular lines, then crossfades in the dimension stage. prepare() sizes the lines, set()
// derives voice count, sweep speed, depth and mixes, and process() writes one filtered sample per
// channel before reading the taps. Tap phases advance once a nonzero sample has arrived, and
// reset() returns them to the chosen starting values. Because set() reads the reference-dimension
// flag, a change of that flag takes full effect at the next set().
constexpr double pi = 3.141592653589793;

// Sine-squared law: 25 percent gives about 0.146, 50 gives 0.5 and 100 gives 1. The negated
// comparison sends NaN to 0 along with negative values.
float equalPower(float percent) noexcept
{
    if (!(percent >= 0.0f))
        return 0.0f;
    const double s = std::sin(std::min(static_cast<double>(percent), 100.0) * pi / 200.0);
    return static_cast<float>(s * s);
}
} // namespace

const std::array<double, VectorEnsemble::phaseCount> VectorEnsemble::initialPhases_ {
    0.5509638062033,  0.19708676787755, 0.61400645851305, 0.56344350317379, 0.8561158918845,
    0.03100715253582, 0.69858673693883, 0.79318766137301, 0.02777097989664, 0.73441510402388,
    0.08088024965546, 0.98990415190978, 0.81409405628808, 0.6883444460137,
};

// Per-tap speed factors, indexed like the phases. Their differing values make the taps drift apart
// instead of sweeping in step.
const std::array<double, VectorEnsemble::phaseCount> VectorEnsemble::clocks_ {
    0.98047633813782, 1.06216530692896, 0.88997673807671, 1.29683985019968, 0.70710678207728,
    1.54221142683967, 0.59460354016584, 1.01991239073748, 0.93711546224249, 1.10745232905972,
    1.41421259002237, 0.77378253192343, 1.6817923990502,  0.64841980260262,
};

void VectorEnsemble::prepare(double newSampleRate)
{
    sampleRate = std::clamp(isFiniteValue(newSampleRate) ? newSampleRate : 48000.0, 8000.0, 384000.0);
    // The deepest sweep reaches 0.0202 s plus one sample, about 971 samples at 48000 Hz, which
    // fits in the 1160 allocated there.
    const auto length = static_cast<std::size_t>(std::ceil(0.024 * sampleRate)) + 8u;
    for (auto& line : lines)
        line.assign(length, 0.0f);

    const double f = std::min(0.45 * sampleRate, 242.595);
    const double w = 2.0 * pi * f / sampleRate;
    const double alpha = std::sin(w) / 1.461314082145691;
    const double a0 = 1.0 + alpha;
    // With b1 equal to -2 times b0 the coefficients sum to zero, so a constant input is removed.
    b0 = b2 = static_cast<float>((1.0 + std::cos(w)) / (2.0 * a0));
    b1 = static_cast<float>(-(1.0 + std::cos(w)) / a0);
    a1 = static_cast<float>(-2.0 * std::cos(w) / a0);
    a2 = static_cast<float>((1.0 - alpha) / a0);

    dimension.prepare(sampleRate);
    reset();
}

void VectorEnsemble::reset() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    z1 = {};
    z2 = {};
    dimension.reset();
    phases = initial;
    writePosition = 0;
    signalSeen = false;
}

void VectorEnsemble::setInitialPhaseState(bool stored, const std::array<float, 24>& d) noexcept
{
    initial = initialPhases_;
    if (!stored)
        return;
    for (std::size_t i = 0; i < phaseCount; ++i)
    {
        // Entry 0 is skipped. A stored 0 gives phase 0.5 and 0.75 gives 0.25; a non-finite entry
        // keeps the built-in phase.
        const float v = d[i + 1];
        if (isFiniteValue(v))
        {
            const double p = static_cast<double>(v) + 0.5;
            initial[i] = p - std::floor(p);
        }
    }
}

void VectorEnsemble::setReferenceDimension(bool on) noexcept
{
    referenceDimension = on;
    dimension.holdUntilSignal = on;
}

void VectorEnsemble::set(const std::array<float, 32>& c) noexcept
{
    const int v = isFiniteValue(c[0]) ? static_cast<int>(std::round(std::clamp(c[0], -100.0f, 100.0f))) : 4;
    // Allowed counts are 1, 2, 3, 4, 6 and 8, so 5 becomes 6 and 7 becomes 8. The limit of 8 means
    // seven taps per channel, the most the phase table can index.
    voiceCount = v <= 1 ? 1 : (v <= 4 ? v : (v <= 6 ? 6 : 8));

    const double r = std::clamp(isFiniteValue(c[1]) ? c[1] : 50.0f, 0.0f, 100.0f) * 0.01;
    // Squaring gives finer control at low settings: 50 percent is 0.25 cycles per second before
    // the tap's own factor, 100 percent is 1.
    increment = r * r / sampleRate;
    const float detune = isFiniteValue(c[2]) ? c[2] : 50.0f;
    // Sweep depth in seconds: 0 gives 0.0001, 50 gives 0.0051, 100 gives 0.0101.
    depth = detune < 0.0f ? 1.0e-4 : (1.0 + std::min(static_cast<double>(detune), 100.0)) * 1.0e-4;
    mix = equalPower(isFiniteValue(c[3]) ? c[3] : -1.0f);

    const double dimensionRate = dimension.rate();
    if (referenceDimension)
    {
        dimensionAmount = isFiniteValue(c[5]) ? std::clamp(c[5] * 0.01f, 0.0f, 1.0f) : 0.0f;
        dimension.setIncrement(2.846324009597019 / dimensionRate);
    }
    else
    {
        dimensionAmount = equalPower(isFiniteValue(c[5]) ? c[5] : -1.0f);
        dimension.setIncrement(2.858063868666415 / dimensionRate);
    }
    dimension.setBase(std::clamp(isFiniteValue(c[4]) ? c[4] : 50.0f, 0.0f, 100.0f) + 15.0);
    dimension.setAmount(0.5f);
    dimension.setStartPhase(0.0);
}

void VectorEnsemble::process(float& left, float& right) noexcept
{
    if (lines[0].empty())
        return;
    if (!isFiniteValue(left) || !isFiniteValue(right))
    {
        left = right = 0.0f;
        // One NaN or infinity would circulate in the filter states and lines, so everything is
        // cleared and the sample is silenced.
        reset();
        return;
    }
    signalSeen = signalSeen || left != 0.0f || right != 0.0f;

    const auto length = static_cast<std::uint64_t>(lines[0].size());
    const auto w = static_cast<std::size_t>(writePosition);
    float* channel[2] = {&left, &right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float x = *channel[c];
        const float y = b0 * x + z1[c];
        z1[c] = flush(b1 * x - a1 * y + z2[c]);
        z2[c] = flush(b2 * x - a2 * y);
        lines[c][w] = flush(y * 1.0010586f);
    }

    if (voiceCount >= 2)
    {
        const double maxDelay = static_cast<double>(length) - 2.0;
        for (std::size_t c = 0; c < 2; ++c)
        {
            const float input = *channel[c];
            const auto& line = lines[c];
            float sum = 0.44512677f * input;
            for (int k = 0; k < voiceCount - 1; ++k)
            {
                const std::size_t index = c * 7 + static_cast<std::size_t>(k);
                double& p = phases[index];
                // Triangle sweep: the bracket runs from 0 at phase 0 to 2 at phase 0.5. With depth
                // 0.0051 at 48000 Hz the delay moves between 1 and about 491 samples.
                const double delay = std::clamp(1.0 + depth * sampleRate * (2.0 - 4.0 * std::fabs(p - 0.5)), 1.0, maxDelay);
                double position = static_cast<double>(writePosition) - delay;
                if (position < 0.0)
                    position += static_cast<double>(length);
                auto i = static_cast<std::uint64_t>(position);
                // Guards against a tiny negative position that rounds up to length when wrapped.
                if (i >= length)
                    i = length - 1;
                const std::uint64_t j = i + 1 == length ? 0 : i + 1;
                sum += exactLerp(line[static_cast<std::size_t>(i)], line[static_cast<std::size_t>(j)],
                                 static_cast<float>(position - static_cast<double>(i)));
                // Until sound arrives the taps are still read but stay at their starting phases,
                // so the motion begins with the signal.
                if (signalSeen)
                {
                    p = wrapFxPhase(p + increment * clocks_[index]);
                }
            }
            *channel[c] = input + mix * (sum - input);
        }
    }
    writePosition = writePosition + 1 == length ? 0 : writePosition + 1;

    const float a = left, b = right;
    float da = a, db = b;
    // Works on copies so the dry pair remains for the crossfade, and runs even at zero amount so
    // that the stage keeps receiving the signal.
    dimension.process(da, db);
    left = a + dimensionAmount * (da - a);
    right = b + dimensionAmount * (db - b);
}
} // namespace tembra
