/*
 * Computes the numbers behind the response pictures: filter magnitude, echo timing, dynamics
 * curves and waveshaper transfer. Most functions read an FxResponseState, whose numbered controls
 * mean different things for different effect types, so the type has to be settled before a control
 * is interpreted. dynamicsCurve does that once and dynamicsOutputDb takes its result, which must
 * come from the same state. Nothing is stored here, and the limits on inputs mainly guard
 * divisions, logarithms and array indices.
 */
#include "ui/fx/pictures/FxResponseCurves.h"

#include "engine/effects/CharacteristicDrive.h"

#include <cmath>
#include <numbers>

namespace tembra::ui::fxpicture
{
namespace
{
// Controls are numbered from 1, so k = 1 reads element 0; k = 0 would wrap to a huge index.
float control(const FxResponseState& state, int k) noexcept
{
    return state.controls[static_cast<std::size_t>(k - 1)];
}

// The order is fixed, because toneFilterMagnitude casts a plain mode number to these values.
enum class ToneFilterMode
{
    lowPass12 = 0,
    lowPass24,
    highPass12,
    bandPass12,
    notch,
    comb,
    lowPassKey
};

enum class FuzzMode
{
    fuzz = 0,
    hardClip,
    rectifier,
    multiband
};
} // namespace

float toneFilterCutoff(float cutoffHz) noexcept
{
    // A non-finite cutoff becomes 20 Hz, and the result is never 0, so it can serve as a divisor.
    return juce::jlimit(20.0f, 22000.0f, finiteOr0(cutoffHz));
}

double toneFilterMagnitude(int mode, double frequency, double cutoff, double resonance) noexcept
{
    const double c = frequency / cutoff;
    // At the cutoff c is 1 and m equals 3.1 * resonance + 0.707: 0.707 (-3 dB) without resonance
    // and 3.807 at full resonance.
    const double d = c / (3.1 * resonance + 0.707);
    const double m = 1.0 / std::hypot(1.0 - c * c, d);
    switch (static_cast<ToneFilterMode>(mode))
    {
    case ToneFilterMode::lowPass24: return m * m;
    case ToneFilterMode::highPass12: return c * c * m;
    case ToneFilterMode::bandPass12: return m * d;
    case ToneFilterMode::notch: return m * std::abs(1.0 - c * c);
    case ToneFilterMode::comb:
    {
        // Keeping r at 0.94 for full resonance holds the denominator at 0.06 or more, so the peaks
        // at whole multiples of the cutoff stay finite.
        const double r = 0.94 * resonance;
        const double w = 2.0 * std::numbers::pi * c;
        return std::abs(std::cos(std::numbers::pi * c)) / std::hypot(1.0 - r * std::cos(w), r * std::sin(w));
    }
    case ToneFilterMode::lowPass12:
    case ToneFilterMode::lowPassKey:
    default: return m;
    }
}

float toneFilterHeight(double magnitude) noexcept
{
    const double safe = std::isfinite(magnitude) ? magnitude : 0.0001;
    // The result falls as the magnitude rises: 1.0 (0 dB) gives 0.22 and 0.1 (-20 dB) about 0.58.
    // The 0.0001 floor keeps the logarithm finite.
    return static_cast<float>(0.22 - 20.0 * std::log10(std::max(safe, 0.0001)) / 55.0);
}

float tapFieldLengthMs(const FxResponseState& state) noexcept
{
    if (state.tempo > 0.0 && state.named.tapSync >= 0.5f)
    {
        static constexpr std::array<double, 5> base { 0.0625, 0.125, 0.25, 0.5, 1.0 };
        static constexpr std::array<double, 3> kind { 1.0, 1.5, 2.0 / 3.0 };
        // The quotient picks the base length and the remainder its variant. Division 7 at tempo
        // 120 gives 0.25 * 1.5 * 500 = 187.5 ms.
        const int d = juce::jlimit(0, 12, static_cast<int>(state.named.tapDivision));
        const double ms = base[static_cast<std::size_t>(d / 3)] * kind[static_cast<std::size_t>(d % 3)] * 60000.0 / state.tempo;
        return static_cast<float>(juce::jlimit(1.0, 4000.0, ms));
    }
    return std::max(control(state, 1), 1.0f);
}

EchoLayout echoLayout(const FxResponseState& state) noexcept
{
    EchoLayout e;
    const float time = control(state, 1), spread = control(state, 5);
    // Spread moves the sides apart symmetrically: time 400 with spread 20 gives 360 and 440.
    e.left = time * (1.0f - 0.005f * spread);
    e.right = time * (1.0f + 0.005f * spread);
    e.feedback = juce::jlimit(0.0f, 0.98f, control(state, 2) / 100.0f);
    e.regen = juce::jlimit(0.0f, 1.0f, state.named.echoRegen / 100.0f);
    e.rise = std::max(state.named.echoRise, 100.0f);
    const float longest = std::max(e.left, e.right);
    e.span = e.regen > 0.0f ? std::max(4.0f * longest + 2.0f * e.rise, 6000.0f) : std::max(4.0f * longest, 1000.0f);
    e.repeats = 16;
    if (e.regen > 0.0f)
    {
        // Counts how many of the shorter delay fit the span: 200 on both sides with rise 100 gives
        // a span of 6000 and 30 repeats. The count is capped at 160.
        const float count = std::floor(e.span / std::max(std::min(e.left, e.right), 1.0f));
        e.repeats = count < 1.0f ? 0 : static_cast<int>(std::min(count, 160.0f));
    }
    return e;
}

DynamicsCurve dynamicsCurve(const FxResponseState& state) noexcept
{
    DynamicsCurve d;
    d.threshold = control(state, 1);
    const auto type = static_cast<FxKind>(state.type);
    // Control 2 is the ceiling for limiterV2, which gets a fixed ratio of 20; otherwise it is the
    // ratio, held at 1 or more because dynamicsOutputDb divides by it.
    d.ratio = type == FxKind::limiterV2 ? 20.0f : std::max(control(state, 2), 1.0f);
    d.makeup = type == FxKind::dynamics ? control(state, 7) : type == FxKind::compressorV2 ? control(state, 6) : 0.0f;
    d.ceiling = type == FxKind::limiterV2 ? control(state, 2) : 0.0f;
    return d;
}

float dynamicsOutputDb(const FxResponseState& state, const DynamicsCurve& d, float x) noexcept
{
    // With threshold -20 and ratio 4, an input of -8 gives -20 + 12 / 4 = -17.
    float o = x > d.threshold ? d.threshold + (x - d.threshold) / d.ratio : x;
    const auto type = static_cast<FxKind>(state.type);
    if (type == FxKind::limiterV2)
        o = std::min(o, d.ceiling);
    if (type == FxKind::dynamics && x <= d.threshold)
    {
        if (state.mode == 0) // gate
            o = -60.0f;
        else if (state.mode == 1) // expander
            o = d.threshold + (x - d.threshold) * d.ratio;
    }
    return o + d.makeup;
}

double transferOutput(const FxResponseState& state, double x) noexcept
{
    const auto type = static_cast<FxKind>(state.type);
    const auto& n = state.named;
    double drive = 0.0, bias = 0.0;
    if (type == FxKind::glowmelt)
    {
        drive = 0.36 * n.glowmeltHeat;
        bias = 0.12;
    }
    else if (type == FxKind::ferrix)
    {
        drive = 0.24 * n.ferrixMetal;
    }
    else
    {
        drive = control(state, 1);
        bias = 0.003 * control(state, 3);
    }
    // The drive is in dB: a heat of 50 gives 18 dB, a gain of about 7.94.
    const double gain = std::pow(10.0, drive / 20.0);
    const double s = x * gain + bias;
    double y = std::tanh(s);
    if (type == FxKind::ferrix)
        y = std::tanh(std::abs(s)) * std::sin(s * (1.0 + 0.025 * n.ferrixRaw));
    if (type != FxKind::fuzz)
        return y;

    const auto mode = static_cast<FuzzMode>(state.mode);
    if (mode == FuzzMode::hardClip)
        y = std::clamp(s, -1.0, 1.0);
    else if (mode == FuzzMode::rectifier)
        y = 2.0 * std::abs(s) / (std::abs(s) + 1.0) - 1.0;
    const int fold = static_cast<int>(n.mathFold);
    const int circuit = static_cast<int>(n.driveCircuit);
    const double foldDrive = circuit != 0 ? static_cast<double>(n.driveAmount) : drive;
    // A fold replaces the mode's shape. Subtracting the value at x = 0 cancels the bias offset, so
    // zero input gives zero. The arcsine of a sine is a triangle wave peaking at pi / 2, and
    // 15.707964 is 10 times that, which matches its swing to the sine fold.
    if (fold == 1 || fold == 2)
    {
        const double b = foldDrive < 0.0 ? 1.0 : std::pow(10.0, 0.05 * std::min(foldDrive, 36.0));
        const double o = 0.1 * std::pow(b, 1.25);
        const double k = std::pow(b, -0.25);
        const double g = std::pow(10.0, -0.25 * foldDrive / 20.0);
        if (fold == 1)
            y = 10.0 * k * (std::sin(o * (x + bias)) - std::sin(o * bias)) / (10.0 * g);
        else
            y = 10.0 * k * (std::asin(std::sin(o * (x + bias))) - std::asin(std::sin(o * bias))) / (15.707964 * g);
    }
    if (circuit != 0)
    {
        const double c = n.driveCompensate >= 0.5f
                             ? static_cast<double>(characteristicDriveCompensationGain(std::clamp(circuit, 1, 7), n.driveAmount))
                             : 1.0;
        // The circuit's curve takes x directly with its own amount, so the gain and bias above do
        // not enter.
        y = 0.25 * c * static_cast<double>(characteristicDriveTransfer(static_cast<float>(x), n.driveAmount, circuit));
    }
    return std::isfinite(y) ? y : 0.0;
}
} // namespace tembra::ui::fxpicture
