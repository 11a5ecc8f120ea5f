/*
 * Runs a signal through a chain of state-variable sections whose coefficients blend two
 * neighbouring frames by the morph. prepare fixes the internal rate and conversion mode, set turns
 * the parameters into coefficients at that rate, and process converts host samples to and from the
 * rate at which step runs the sections. prepare must come before set, because the coefficients
 * depend on the internal rate. reset clears section and converter states together, and step calls
 * it when a value runs away.
 */
#include "engine/filters/VectorGraphicFilter.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;
double finiteOr(double v, double fallback) noexcept
{
    return isFiniteValue(v) ? v : fallback;
}

// Compares the bytes, so a NaN that stays the same counts as unchanged and does not force a
// redesign on every set.
bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameRecord(const GraphicFilterParameters& a, const GraphicFilterParameters& b) noexcept
{
    if (a.enabled != b.enabled || !sameBits(a.morph, b.morph))
        return false;
    for (std::size_t f = 0; f < a.frames.size(); ++f)
    {
        const auto& fa = a.frames[f];
        const auto& fb = b.frames[f];
        if (!sameBits(fa.gain, fb.gain))
            return false;
        for (std::size_t n = 0; n < fa.nodes.size(); ++n)
        {
            const auto& na = fa.nodes[n];
            const auto& nb = fb.nodes[n];
            if (na.enabled != nb.enabled || !sameBits(na.position, nb.position) || !sameBits(na.strength, nb.strength)
                || na.kind != nb.kind)
                return false;
        }
    }
    return true;
}

struct Mix
{
    double input, band, low;
};

// The output mix of a node kind for damping k and peak gain.
Mix mixOf(std::int32_t kind, double k, double peakGain) noexcept
{
    // At the centre frequency the band output is x / k, so there the notch gives 0, the all-pass
    // -1, the normalized peak 1 and the resonant peak peakGain / k. A kind outside 0..6 is clamped
    // to the nearest.
    switch (static_cast<GraphicNodeKind>(std::clamp(kind, 0, 6)))
    {
        case GraphicNodeKind::highPass: return { 1.0, -k, -1.0 };
        case GraphicNodeKind::lowPass: return { 0.0, 0.0, 1.0 };
        case GraphicNodeKind::bypass: return { 1.0, 0.0, 0.0 };
        case GraphicNodeKind::allPass: return { 1.0, -2.0 * k, 0.0 };
        case GraphicNodeKind::normalizedPeak: return { k / 2.0, k * (1.0 - k / 2.0), 0.0 };
        case GraphicNodeKind::notch: return { 1.0, -k, 0.0 };
        case GraphicNodeKind::resonantPeak:
        default: return { 1.0, peakGain - k, 0.0 };
    }
}
} // namespace

void VectorGraphicFilter::prepare(double sampleRate, double referenceRate) noexcept
{
    const double base = referenceRate > 0.0 ? referenceRate : sampleRate / 2.0;
    internalRate = 2.0 * std::max(base, 8000.0);
    // With a reference of 48000 the internal rate is 96000: a 48000 host lies below 72000 and is
    // upsampled, 96000 runs directly, 192000 lies above 144000 and is decimated.
    resampleMode = sampleRate < 0.75 * internalRate ? -1 : (sampleRate > 1.5 * internalRate ? 1 : 0);
    cachedPosition = -999.0f;
    cachedIntensity = -999.0f;
    cachedOffset = -999.0f;
    reset();
}

void VectorGraphicFilter::reset() noexcept
{
    for (auto& s : sections)
    {
        s.ic1eq = 0.0;
        s.ic2eq = 0.0;
    }
    upsampler = {};
    decimator = {};
    interpolator = {};
    downsampler = {};
    decimatorDelay = 0.0;
    downsamplerDelay = 0.0;
    heldInput = 0.0;
    heldOutput = 0.0;
    decimationPhase = 0;
}

void VectorGraphicFilter::set(const GraphicFilterParameters& parameters, float position, float intensity,
                              float offsetSemitones) noexcept
{
    const float pos = isFiniteValue(position) ? std::clamp(position, 0.0f, 1.0f) : 0.5f;
    const float inten = isFiniteValue(intensity) ? std::clamp(intensity, 0.0f, 1.0f) : 0.5f;
    const float offset = isFiniteValue(offsetSemitones) ? std::clamp(offsetSemitones, -144.0f, 144.0f) : 0.0f;
    if (pos == cachedPosition && inten == cachedIntensity && offset == cachedOffset
        && sameRecord(parameters, cachedParameters))
        return;
    cachedParameters = parameters;
    cachedPosition = pos;
    cachedIntensity = inten;
    cachedOffset = offset;

    // Three spans join four frames: morph 0.5 gives m 1.5, so frame 1 and v 0.5. At morph 1 the
    // min holds i at 2 with v 1, which reaches frame 3 without indexing past it.
    const double m = std::clamp(finiteOr(parameters.morph, 0.0), 0.0, 1.0) * 3.0;
    const int i = std::min(static_cast<int>(std::floor(m)), 2);
    const double v = m - i;
    const auto& frameA = parameters.frames[static_cast<std::size_t>(i)];
    const auto& frameB = parameters.frames[static_cast<std::size_t>(i + 1)];

    const double gain = std::clamp(std::lerp(finiteOr(frameA.gain, 0.5), finiteOr(frameB.gain, 0.5), v), 0.0, 1.0);
    outputGain = 4.0 * gain * gain * 0.999649;

    for (std::size_t j = 0; j < sections.size(); ++j)
    {
        const auto& a = frameA.nodes[j];
        const auto& b = frameB.nodes[j];
        GraphicFilterSection& s = sections[j];
        const double ea = a.enabled ? 1.0 : 0.0, eb = b.enabled ? 1.0 : 0.0;
        s.presence = (a.enabled && b.enabled) ? 1.0 : (1.0 - v) * ea + v * eb;
        const double p = std::lerp(finiteOr(a.position, 0.5), finiteOr(b.position, 0.5), v);
        const double st = std::lerp(finiteOr(a.strength, 0.5), finiteOr(b.strength, 0.5), v);
        // Node position and control add up in the exponent: a sum of 1 without offset gives 514.46
        // Hz, and 0.1 more multiplies that by 2500^0.1, about 2.19.
        const double f = 514.4608572090848
                         * std::pow(2500.0, static_cast<double>(offset) / 136.8 + std::clamp(p, 0.0, 1.0) + pos - 1.0);
        const double z = std::clamp(2.0 * inten * std::clamp(st, 0.0, 1.0), 0.0, 1.0);
        const double z4 = z * z * z * z;
        // For a resonant peak, z 0 gives k 2 and peakGain 0, a null at the centre; z 1 gives k
        // near 0.0187 and a centre gain of about 88.6.
        s.k = 1.0 / (0.5 + 52.94575174471323 * z4);
        s.peakGain = 1.6580792685042935 * z4;
        if (a.kind == 6 && b.kind == 6)
        {
            s.peakMode = true;
        }
        else
        {
            s.peakMode = false;
            // A disabled node counts as a straight wire, so the lerp alone fades the section and
            // step need not scale it by presence.
            const Mix ma = a.enabled ? mixOf(a.kind, s.k, s.peakGain) : Mix { 1.0, 0.0, 0.0 };
            const Mix mb = b.enabled ? mixOf(b.kind, s.k, s.peakGain) : Mix { 1.0, 0.0, 0.0 };
            s.inputMix = std::lerp(ma.input, mb.input, v);
            s.bandMix = std::lerp(ma.band, mb.band, v);
            s.lowMix = std::lerp(ma.low, mb.low, v);
        }
        // The cap keeps the tan argument below pi / 2, past which g would turn negative.
        const double fe = f < 1.0 ? 1.0 : std::min(f, 0.44 * internalRate);
        s.g = std::tan(pi * fe / internalRate);
        s.a1 = 1.0 / (1.0 + s.g * (s.g + s.k));
    }
}

float VectorGraphicFilter::step(double x) noexcept
{
    if (!isFiniteValue(x))
        x = 0.0;
    for (auto& s : sections)
    {
        if (!(s.presence > 0.0))
            continue;
        const double bp = s.a1 * (s.ic1eq + s.g * (x - s.ic2eq));
        const double lp = s.ic2eq + s.g * bp;
        s.ic1eq = 2.0 * bp - s.ic1eq;
        s.ic2eq = 2.0 * lp - s.ic2eq;
        x = s.peakMode ? x + s.presence * (s.peakGain - s.k) * bp : s.inputMix * x + s.bandMix * bp + s.lowMix * lp;
        // The negated comparisons also catch a NaN state, which would otherwise stay in the
        // section.
        if (!isFiniteValue(x) || !(std::fabs(s.ic1eq) <= 1.0e12) || !(std::fabs(s.ic2eq) <= 1.0e12))
        {
            reset();
            return 0.0f;
        }
    }
    return static_cast<float>(std::clamp(x * outputGain, -1.0e8, 1.0e8));
}

float VectorGraphicFilter::process(float input) noexcept
{
    // A non-finite input would stay in the converters' states for good.
    const double x = isFiniteValue(input) ? static_cast<double>(input) : 0.0;
    if (resampleMode == 0)
        return step(x);
    if (resampleMode < 0)
    {
        const double a = upsampler.runA(x);
        const double b = upsampler.runB(x);
        const double ya = step(a);
        const double yb = step(b);
        const double outA = downsampler.runA(ya);
        // The B result waits one host sample, so the old value must be used here before the next
        // line replaces it.
        const double out = (outA + downsamplerDelay) / 2.0;
        downsamplerDelay = downsampler.runB(yb);
        return static_cast<float>(out);
    }
    // Samples go in pairs: the first call stores its input and returns the second output of the
    // previous pair (0 after reset), the second call runs one core step for both.
    if (decimationPhase == 0)
    {
        heldInput = x;
        decimationPhase = 1;
        return static_cast<float>(heldOutput);
    }
    decimationPhase = 0;
    const double outA = decimator.runA(heldInput);
    const double u = (outA + decimatorDelay) / 2.0;
    decimatorDelay = decimator.runB(x);
    const double y = step(u);
    const double now = interpolator.runA(y);
    heldOutput = interpolator.runB(y);
    return static_cast<float>(now);
}
} // namespace tembra
