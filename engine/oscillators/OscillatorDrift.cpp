// Oscillator drift: the slow pitch wander's phases, their hash-seeded rates,
// the fast-forward of a lagging phase, and the drifted increments of a block.
#include "engine/oscillators/OscillatorLanes.h"

namespace tembra
{
double oscillatorDriftHash(std::uint32_t v) noexcept
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return static_cast<double>((v >> 8) ^ (v >> 24)) / 16777216.0;
}

double advanceDriftPhase(double x, double increment, std::int64_t steps) noexcept
{
    const auto step = [increment](double v) {
        v += increment;
        if (v >= 1.0)
            v -= 1.0;
        return v;
    };
    std::int64_t n = steps;
    if (n <= 4 || !(increment >= 0.0 && increment < 1.0))
    {
        for (; n > 0; --n)
            x = step(x);
        return x;
    }
    // Inside one binade [2^e, 2^(e+1)) every sum x + increment rounds to the
    // same multiple of the binade's ulp u (ties to even keep an even mantissa
    // even), so a run of steps that stays below the binade's top is a single
    // integer product. Steps that leave the binade or wrap go one at a time.
    constexpr std::uint64_t mantissaMask = (std::uint64_t {1} << 52) - 1u;
    constexpr std::int64_t mantissaTop = std::int64_t {1} << 53;
    while (n > 0)
    {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const auto biased = static_cast<std::int64_t>(bits >> 52); // sign bit clear below
        const double u = std::bit_cast<double>(static_cast<std::uint64_t>(biased - 52) << 52);
        const double top = std::bit_cast<double>(static_cast<std::uint64_t>(biased + 1) << 52);
        if (!(x > 0.0 && x < 1.0) || biased <= 60 || !(increment < top))
        {
            x = step(x);
            --n;
            continue;
        }
        const std::int64_t mantissa = static_cast<std::int64_t>((bits & mantissaMask) | (mantissaMask + 1u));
        const double q = increment / u; // exact: a power-of-two scaling below 2^53
        const auto whole = static_cast<std::int64_t>(q);
        const double rest = q - static_cast<double>(whole);
        std::int64_t units = rest < 0.5 ? whole : whole + 1;
        if (rest == 0.5)
        {
            if ((mantissa & 1) != 0)
            {
                x = step(x);
                --n;
                continue;
            }
            units = whole + (whole & 1);
        }
        if (units == 0)
            return x; // every further step rounds back to x
        const std::int64_t run = std::min(n, (mantissaTop - 1 - mantissa) / units);
        x = static_cast<double>(mantissa + run * units) * u;
        n -= run;
        if (n > 0)
        {
            x = step(x);
            --n;
        }
    }
    return x;
}

float oscillatorDriftWave(double a, double b, double c, double d, float driftCents) noexcept
{
    return driftWave(a, b, c, d, driftCents);
}

void Oscillator::settleDrift() noexcept
{
    if (driftLag_ == 0)
        return;
    driftA_ = advanceDriftPhase(driftA_, driftIncA_, driftLag_);
    driftB_ = advanceDriftPhase(driftB_, driftIncB_, driftLag_);
    driftC_ = advanceDriftPhase(driftC_, driftIncC_, driftLag_);
    driftD_ = advanceDriftPhase(driftD_, driftIncD_, driftLag_);
    driftLag_ = 0;
}

std::array<double, 4> Oscillator::driftPhases() const noexcept
{
    return {advanceDriftPhase(driftA_, driftIncA_, driftLag_), advanceDriftPhase(driftB_, driftIncB_, driftLag_),
            advanceDriftPhase(driftC_, driftIncC_, driftLag_), advanceDriftPhase(driftD_, driftIncD_, driftLag_)};
}

// n steps of stepDriftPhases and driftedIncrement(increment_) with settled
// controls, the increments into out. While drifting, the drift depth and the
// fade-in of the identity pair hold, and the phases stay in registers.
void Oscillator::settledIncrements(double* out, int n) noexcept
{
    if (!(driftNow_ > 0.0f))
    {
        for (int k = 0; k < n; ++k)
        {
            countDriftSamples(1);
            out[k] = increment_;
        }
        return;
    }
    if (driftLag_ != 0)
        settleDrift();
    const float cents = driftNow_;
    const bool identityPair = cents > 3.0f;
    const float fade = driftPairFade(cents);
    const double depth = cents * driftCentScale;
    const double base = increment_;
    double a = driftA_, b = driftB_, c = driftC_, d = driftD_;
    int k = 0;
    const auto unit = [](double x) { return x >= 0.0 && x <= 1.0; };
    const auto step = [](double x) { return x >= 0.0 && x < 1.0; };
    if (unit(a) && unit(b) && unit(c) && unit(d) && step(driftIncA_) && step(driftIncB_) && step(driftIncC_)
        && step(driftIncD_))
    {
        // The four phases stay in [0, 1): two lanes each step the same way,
        // and their sines are one four-lane read of the sine table.
        PhaseLanes ab = {a, b};
        PhaseLanes cd = {c, d};
        const PhaseLanes incAB = {driftIncA_, driftIncB_};
        const PhaseLanes incCD = {driftIncC_, driftIncD_};
        const SampleLanes weights = {0.65f, 0.35f, 0.65f, 0.35f};
        constexpr double size = sourceSineLength - 1;
        for (; k < n; ++k)
        {
            ab += incAB;
            ab -= wrapStep(ab);
            cd += incCD;
            cd -= wrapStep(cd);
            const SampleLanes sines = readFour<false, false>(sourceSines.data(), nullptr, 0.0f, ab * size, cd * size);
            const SampleLanes weighted = sines * weights;
            const float w1 = weighted[0] + weighted[1];
            const float w = identityPair ? driftPairMix(w1, weighted[2] + weighted[3], fade) : w1;
            out[k] = driftedIncrementBy(base, depth, w);
        }
        a = ab[0];
        b = ab[1];
        c = cd[0];
        d = cd[1];
    }
    for (; k < n; ++k)
    {
        stepDriftPhase(a, driftIncA_);
        stepDriftPhase(b, driftIncB_);
        stepDriftPhase(c, driftIncC_);
        stepDriftPhase(d, driftIncD_);
        out[k] = driftedIncrementBy(base, depth, driftWave(a, b, c, d, cents));
    }
    driftA_ = a;
    driftB_ = b;
    driftC_ = c;
    driftD_ = d;
}

} // namespace tembra
