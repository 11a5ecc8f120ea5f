// Engine 13 ("Overtone"): the overtone bank and the struck body.
#include "engine/oscillators/sources/OvertoneBank.h"

#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/sources/UnitRemainder.h"

#include <mutex>

namespace tembra
{
// Sums up to 256 sine partials per sample in two ways: a bank with shaped levels, and a struck
// body whose modes ring down. Both work on the phases, amplitudes, elapsed time and countdown held
// in overtone_, and do their costly maths only when that countdown runs out. The bank recomputes
// its amplitudes, decay included, at each refresh; the body multiplies its own down every sample
// and rebuilds them only when a control changes. The tables built here spread 256 partials over 64
// level positions and make higher partials of the bank fade sooner.
OvertoneConstants::OvertoneConstants() noexcept
{
    for (int i = 0; i < 256; ++i)
    {
        // One position per partial up to index 31, then logarithmic: index 63 lands at 41.67 and
        // index 255 at 63, the last level.
        levelPosition[static_cast<std::size_t>(i)] = i <= 31 ? i : 31.0 + (32.0 / 3.0) * std::log2((i + 1) / 32.0);
        decayScale[static_cast<std::size_t>(i)] = std::pow(i + 1.0, 0.68);
    }
}

const OvertoneConstants& overtoneConstants() noexcept
{
    // Built on the first call, with thread-safe initialisation; later calls only return the
    // reference.
    static const OvertoneConstants constants;
    return constants;
}

namespace
{
int roundHalfAway(double x) noexcept
{
    return static_cast<int>(std::round(x));
}
} // namespace

float Oscillator::processOvertone(double readPhase, double increment, float position) noexcept
{
    if (overtone_ == nullptr)
        return 0.0f;
    if (stored_.partialStructureEnabled)
        return processPartialStructure(readPhase, increment);
    OvertoneState& o = *overtone_;
    o.structureRotating = false; // the bank moves the shared phases
    const OvertoneConstants& constants = overtoneConstants();
    const double c = characterNow_;
    const double s = 0.25 + 7.75 * static_cast<double>(detailNow_[0]);
    const double ringTime = 8.0 * static_cast<double>(detailNow_[2]);
    const int shape = stored_.sourceShape;
    const double p = position;

    int count = o.count;
    if (o.countdown-- <= 0)
    {
        // The test sees 31 down to 0, so a refresh comes every 32 samples.
        o.countdown = 31;
        count = std::clamp(roundHalfAway(255.0 * detailNow_[1]), 0, 255) + 1;
        o.count = count;
        const bool spectrum = stored_.partialSpectrumEnabled;
        const auto& levels = stored_.partialLevels;
        // A smaller count reuses the longer table. Comparing bits lets an unchanged NaN match
        // itself instead of forcing a rebuild at every refresh.
        if (count > o.lawCount || std::bit_cast<std::uint32_t>(characterNow_) != std::bit_cast<std::uint32_t>(o.lawCharacter)
            || spectrum != o.lawSpectrum || (spectrum && levels != o.lawLevels))
        {
            for (int k = 1; k <= count; ++k)
            {
                const auto i = static_cast<std::size_t>(k - 1);
                // Character 0 gives k^-0.35 and character 1 gives k^-3. plainLaw keeps this slope
                // even when drawn levels replace law, because the second peak of shape 3 reads it.
                o.plainLaw[i] = o.law[i] = std::pow(static_cast<double>(k), -2.65 * c - 0.35);
                if (spectrum)
                {
                    const double q = constants.levelPosition[i];
                    const int j = std::clamp(static_cast<int>(q), 0, 63);
                    // The upper neighbour stops at 63, so position 63 reads the last level twice
                    // rather than past the end. Position 41.67 blends levels 41 and 42 by one
                    // third and two thirds.
                    const int j2 = std::min(std::max(static_cast<int>(q), 0), 62) + 1;
                    const double lj = levels[static_cast<std::size_t>(j)];
                    const double level = std::clamp(lj + (q - j) * (levels[static_cast<std::size_t>(j2)] - lj), 0.0, 1.0);
                    o.law[i] = std::pow(static_cast<double>(k), -2.65 * c) * level;
                }
            }
            o.lawCount = count;
            o.lawCharacter = characterNow_;
            o.lawSpectrum = spectrum;
            o.lawLevels = levels;
        }
        if (count > o.logCount || s != o.logSpacing)
        {
            for (int i = 0; i < count; ++i)
                o.logRatios[static_cast<std::size_t>(i)] = std::log2(1.0 + i * s);
            o.logCount = count;
            o.logSpacing = s;
        }
        double sum = 0.0;
        const double centre = 63.0 * p + 1.0;
        // The floor keeps the peak from collapsing to nothing when only a few partials sound.
        const double width = std::max(0.07 * count, 0.65);
        for (int i = 0; i < count; ++i)
        {
            const auto k = static_cast<std::size_t>(i);
            const int n = i + 1;
            const double ratio = 1.0 + i * s;
            // Full level up to 0.425 cycles per sample, silent from 0.49; a partial at 0.4575 gets
            // half.
            const double fade = std::clamp((0.49 - increment * ratio) / 0.065, 0.0, 1.0);
            double X = o.law[k];
            if (shape == 1 && n % 2 == 0)
                X *= 0.06;
            if (shape >= 2)
            {
                const double z = (n - centre) / width;
                X *= std::exp(-z * z / 2.0);
                if (shape == 3)
                {
                    const double z2 = (n - 1.67 * centre) / width;
                    X += 0.55 * o.plainLaw[k] * std::exp(-z2 * z2 / 2.0);
                }
            }
            else
                X *= (1.0 - 0.85 * p)
                    + 0.85 * p * (0.5 + 0.5 * static_cast<double>(sourceSine(o.logRatios[k] * (7.0 * p + 1.25) + 1.6 * p + 0.25)));
            // A ring time of zero means no decay at all, not an instant one.
            if (ringTime > 0.0001)
                X *= std::exp(-o.time * constants.decayScale[k] / std::max(ringTime, 0.003));
            o.amplitudes[k] = static_cast<float>(fade * X);
            // Added after decay but before the fade, so partials dimmed near the limit still count
            // in the divisor. The divisor's floor of 1 stops a bank that has nearly died away from
            // being boosted again.
            sum += X;
        }
        o.normalisation = static_cast<float>(0.88 / std::max(sum, 1.0));
    }

    const double offset = unitRemainder(readPhase - phase_);
    float y = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const double step = increment * (1.0 + i * s);
        // Tested every sample because increment can move between refreshes while the stored fades
        // stand still. Phases advance even for skipped partials, so they return in step.
        if (step < 0.49)
            y += o.amplitudes[k] * sourceSine(o.phases[k] + offset * (1.0 + i * s));
        o.phases[k] = frac(o.phases[k] + step);
    }
    o.time += 1.0 / sampleRate_;
    return y * o.normalisation;
}

float Oscillator::processStruckBody(float position, double phaseModulation) noexcept
{
    if (overtone_ == nullptr)
        return silentOvertoneSample(clampTo(increment_, 0.0, 0.49));
    OvertoneState& o = *overtone_;
    o.structureRotating = false; // the body moves the shared phases
    driftNow_ += smooth15ms_ * (driftTarget_ - driftNow_);
    double inc = clampTo(increment_, 0.0, 0.49);
    if (driftNow_ > 0.0f)
    {
        advanceDriftPhases();
        inc = clampTo(inc * (1.0 + driftNow_ * driftCentScale * driftWave(driftA_, driftB_, driftC_, driftD_, driftNow_)),
                      0.0, 0.49);
    }
    else
        countDriftSamples(1);

    if (o.countdown-- <= 0)
    {
        o.countdown = 15;
        // A NaN position would never equal the cache and would spread into the mode ratios, so
        // non-finite values become 0.
        const std::array<float, 6> now {std::isfinite(position) ? position : 0.0f, characterTarget_, stored_.detail1,
                                         stored_.detail2, stored_.detail3, static_cast<float>(stored_.sourceShape)};
        if (now != o.struckCache)
        {
            o.struckCache = now;
            const int count = std::clamp(roundHalfAway(255.0 * stored_.detail2 + 1.0), 1, 256);
            o.count = count;
            const double s = 0.25 + 7.75 * static_cast<double>(stored_.detail1);
            // Position 0.5 gives q = 0 and leaves the ratios unbent; higher positions stretch the
            // modes apart, lower ones squeeze them.
            const double q = now[0] < 0.0f ? -1.0 : 2.0 * std::min(static_cast<double>(now[0]), 1.0) - 1.0;
            const double D = 2.06 * std::abs(q);
            // Decay rate per second of the first mode: detail3 at 0.5 gives 1.727, a thousandth of
            // the level after 4 seconds. Zero selects a fixed rate that gets there in 0.08
            // seconds.
            const double H = stored_.detail3 > 0.0f ? 6.90775527898 / std::max(8.0 * stored_.detail3, 0.002)
                                                    : 86.34694098725;
            const double tau = characterTarget_;
            // At character 1 both G and F vanish and the modes decay alike. At 0, mode index 5 is
            // damped 1 + 0.32 * 25 = 9 times as fast as the first.
            const double G = 0.32 * (1.0 - tau) * (1.0 - tau);
            const double F = -0.17 * (1.0 - tau);
            for (int m = 0; m < count; ++m)
            {
                const auto k = static_cast<std::size_t>(m);
                const double n = m + 1.0;
                double d = n;
                switch (stored_.sourceShape)
                {
                    case 0: d = n * n; break;
                    case 2: d = (2.0 * n - 1.0) * (2.0 * n - 1.0); break;
                    case 3: d = std::pow(n, 1.65); break;
                    default: break;
                }
                const double L = 1.0 + D * std::pow(static_cast<double>(m), 0.63);
                // The first mode stays at ratio 1 whatever the spacing, since d and L are both 1
                // there. The floor matters when squeezing: d = 2, L = 3.06 and s = 8 would give
                // about -1.8.
                o.modeRatios[k] = std::max(1.0 + s * ((q >= 0.0 ? d * L : d / L) - 1.0), 0.1);
                const double damping = (1.0 + G * m * m) * H;
                o.modeDecay[k] = std::exp(-damping / sampleRate_);
                // Includes the time already elapsed, so a control change resumes the ring-down
                // instead of striking again.
                o.amplitudes[k] = static_cast<float>(std::pow(n, -0.8) * std::exp(F * m * m) * std::exp(-damping * o.time));
                o.sideGains[k] = m == 0 ? 0.0f : (m % 2 == 1 ? 0.12f : -0.12f);
            }
        }
    }

    double sum = 0.0, side = 0.0;
    for (int m = 0; m < o.count; ++m)
    {
        const auto k = static_cast<std::size_t>(m);
        const double u = inc * o.modeRatios[k];
        if (u < 0.49)
        {
            const double y = o.amplitudes[k] * static_cast<double>(sourceSine(o.phases[k] + phaseModulation * o.modeRatios[k]))
                * std::min((0.49 - u) / 0.05, 1.0);
            sum += y;
            side += y * o.sideGains[k];
        }
        o.phases[k] = frac(o.phases[k] + u);
        float a = static_cast<float>(o.amplitudes[k] * o.modeDecay[k]);
        // Ends the tail at exact zero before repeated multiplication reaches slow denormal values.
        if (std::abs(a) < 1.0e-15f)
            a = 0.0f;
        o.amplitudes[k] = a;
    }
    o.time += 1.0 / sampleRate_;
    advancePhase(inc);
    const auto out = static_cast<float>(0.55 * sum);
    secondOutput = static_cast<float>(0.55 * side);
    lastOutput = coreOutput = out;
    return out;
}
} // namespace tembra
