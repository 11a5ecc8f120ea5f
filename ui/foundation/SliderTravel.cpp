/*
 * Rewrites how far a slider must turn for a given value while keeping its ends and interval. Each
 * configure function picks its sliders by parameter ID, reads the current range from the slider,
 * checks that the new curve is defined on it, and then installs a new NormalisableRange. A slider
 * that fails a check keeps the range it had. The helpers above them choose the curve:
 * precisionPivot for the sinh travel, classify for the skewed generator travel.
 */
#include "ui/foundation/SliderTravel.h"

#include "ui/foundation/AccentStyles.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tembra::ui
{
namespace
{
using Range = juce::NormalisableRange<double>;

struct Pivot
{
    double r = 0.0; // value where travel is most linear
    double t = 1.0; // width of the linear zone
};

bool endsWithAny(const juce::String& text, std::initializer_list<const char*> endings)
{
    return std::any_of(endings.begin(), endings.end(), [&](const char* e) { return text.endsWith(e); });
}

bool startsWithAny(const juce::String& text, std::initializer_list<const char*> starts)
{
    return std::any_of(starts.begin(), starts.end(), [&](const char* s) { return text.startsWith(s); });
}

// The ID without its version suffix ("V" and digits, or just digits).
juce::String withoutVersion(const juce::String& parameterId)
{
    // "CutoffHzV91" loses its digits, then the "V", and is matched as "CutoffHz"; "RateHz2"
    // becomes "RateHz".
    auto base = parameterId.trimCharactersAtEnd("0123456789");
    return base.endsWithChar('V') ? base.dropLastCharacters(1) : base;
}

std::optional<Pivot> precisionPivot(const juce::String& parameterId, const juce::String& unit, const Range& range)
{
    // These three are matched on the full ID and before the range test, so their ranges need not
    // reach 500.
    if (parameterId.endsWith("VectorPitchRatioV91"))
        return Pivot { 1.0, 0.0125 };
    if (parameterId.endsWith("VectorPitchHzV91"))
        return Pivot { 0.0, 5.0 };
    if (parameterId.endsWith("VectorGrainDensityV92"))
        return Pivot { 0.0, 1.0 };

    if (!(range.end >= 500.0 && range.start >= -1.0))
        return std::nullopt;
    const auto base = withoutVersion(parameterId);
    const auto trimmedUnit = unit.trim();
    double t = 0.0;
    if (trimmedUnit == "Hz" || base.endsWith("Hz"))
        t = 20.0;
    else if (trimmedUnit == "ms" || endsWithAny(base, { "Ms", "ZadedSmooth" }))
        t = 10.0;
    else
        return std::nullopt;
    // The range must span at least 16 times its start or the linear zone, whichever is larger. A
    // range from 100 Hz must reach 1600 Hz, while one from 20 Hz passes as soon as it reaches 500.
    // The negated comparison also turns NaN away.
    if (!(range.end >= 16.0 * std::max(range.start, t)))
        return std::nullopt;
    return Pivot { 0.0, t };
}

// JUCE 7's slider does not hand out its range: this rebuilds it from the
// ends, interval and skew. Host parameter ranges carry no custom functions, so
// the snapping matches; the mapping is read from the slider itself.
Range currentRange(const juce::Slider& slider)
{
    Range range;
    range.start = slider.getMinimum();
    range.end = slider.getMaximum();
    range.interval = slider.getInterval();
    range.skew = slider.getSkewFactor();
    range.symmetricSkew = slider.isSymmetricSkew();
    return range;
}

// The slider's own mapping (custom functions included) is linear.
bool isLinear(juce::Slider& slider, const Range& range)
{
    const double width = range.end - range.start;
    // Three inner points are enough to reveal a skewed or custom curve; the tolerance is a
    // millionth of the width, so rounding does not count as a bend.
    for (const double p : { 0.25, 0.5, 0.75 })
        if (!(std::abs(slider.proportionOfLengthToValue(p) - (range.start + width * p)) <= width * 1.0e-6))
            return false;
    return true;
}

// A range with new mappings that keeps the old one's ends, interval and snapping.
Range withMappings(const Range& old, Range::ValueRemapFunction from0To1, Range::ValueRemapFunction to0To1)
{
    Range range(old.start, old.end, std::move(from0To1), std::move(to0To1),
                [old](double, double, double value) { return old.snapToLegalValue(value); });
    // The constructor that takes functions has no interval argument; without this line the slider
    // would report an interval of 0.
    range.interval = old.interval;
    return range;
}

enum class GeneratorKind
{
    none,
    envelopeTime,
    lfoDelay,
    lfoSlew,
    lfoRate
};

GeneratorKind classify(const juce::String& id)
{
    if (id == "attackMs" || id == "decayMs" || id == "releaseMs" || id == "ampEnvHoldMs" || id == "ampEnvDelayMs"
        || (startsWithAny(id, { "env2", "env3", "env4" })
            && endsWithAny(id, { "AttackMs", "HoldMs", "DecayMs", "ReleaseMs", "DelayMs" })))
        return GeneratorKind::envelopeTime;
    if (!id.startsWith("lfo"))
        return GeneratorKind::none;
    if (endsWithAny(id, { "DelayMs", "FadeInMs", "DelayMsV7", "FadeInMsV7" }))
        return GeneratorKind::lfoDelay;
    if (endsWithAny(id, { "SlewMs", "SlewMsV7" }))
        return GeneratorKind::lfoSlew;
    if (endsWithAny(id, { "RateHz", "RateHz2", "RateV6" }))
        return GeneratorKind::lfoRate;
    return GeneratorKind::none;
}
} // namespace

void configurePrecisionTravel(juce::Slider& slider, const juce::String& parameterId, const juce::String& unit)
{
    slider.getProperties().remove("tembraPrecisionTravel");
    if (!slider.isRotary())
        return;
    const auto old = currentRange(slider);
    const auto pivot = precisionPivot(parameterId, unit, old);
    if (!pivot || !(old.end > old.start) || !isLinear(slider, old))
        return;

    const double r = pivot->r;
    const double t = pivot->t;
    // The ends are mapped into asinh space, and travel is linear there. For 20 to 20000 Hz with r
    // = 0 and t = 20, a is about 0.881 and span about 6.720, so half travel gives 20 *
    // sinh(4.241), about 695 Hz, where the linear range gave 10010.
    const double a = std::asinh((old.start - r) / t);
    const double span = std::asinh((old.end - r) / t) - a;
    if (!(span > 0.0) || !std::isfinite(span))
        return;

    slider.setNormalisableRange(withMappings(
        old,
        [r, t, a, span](double start, double end, double p) {
            // The ends are returned as they are, since sinh of asinh may miss them by a rounding
            // error; the clamp below does the same for values close to them.
            if (p <= 0.0)
                return start;
            if (p >= 1.0)
                return end;
            return std::clamp(r + t * std::sinh(a + p * span), start, end);
        },
        [r, t, a, span](double start, double end, double v) {
            if (v <= start)
                return 0.0;
            if (v >= end)
                return 1.0;
            return std::clamp((std::asinh((v - r) / t) - a) / span, 0.0, 1.0);
        }));
    slider.getProperties().set("tembraPrecisionTravel", true);
}

void configureGeneratorInteraction(juce::Slider& slider, juce::StringRef parameterId)
{
    const juce::String id(parameterId);
    // The accent role is set before the early returns, so a slider gets it even when its travel
    // stays unchanged.
    if (const int role = style::modulationAccentRole(id); role >= 0)
        slider.getProperties().set("accentRole", role);

    const auto kind = classify(id);
    if (kind == GeneratorKind::none)
        return;
    const double centre = kind == GeneratorKind::lfoRate ? 1.0 : kind == GeneratorKind::lfoSlew ? 10.0 : 250.0;
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    // With the centre strictly inside the range, the ratio below lies between 0 and 1 and its
    // logarithm is finite and not zero.
    if (!(minimum < centre && centre < maximum))
        return;

    // Solves ratio ^ skew = 0.5 for the skew. With 0 to 5000 ms and a centre of 250, the ratio is
    // 0.05 and the skew about 0.231, so 250 ms sits at half travel.
    const double skew = std::log(0.5) / std::log((centre - minimum) / (maximum - minimum));
    slider.setNormalisableRange(Range(minimum, maximum, slider.getInterval(), skew, false));
    // The skew has replaced any sinh travel, so the mark that configurePrecisionTravel leaves must
    // go too.
    slider.getProperties().remove("tembraPrecisionTravel");
    if (id == "releaseMs" || id.endsWith("ReleaseMs"))
        slider.setTooltip("Release runs from the current envelope level to zero after Note Off. A zero level has no "
                          "tail. ENV 2-4 act while the AMP envelope keeps the voice alive.");
}

void configureLevelInteraction(juce::Slider& slider, juce::StringRef parameterId)
{
    const juce::String id(parameterId);
    static const juce::StringArray levelIds { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain", "subGain", "noiseGain" };
    if (!levelIds.contains(id))
        return;
    const double start = slider.getMinimum();
    const double end = slider.getMaximum();
    if (!(end > start))
        return;
    // c is the low end on a scale where the high end is 1. For -60 to 0 dB it is about 0.032; half
    // travel gives 40 * log10(0.516), about -11.5 dB. The end must exceed the start, or 1 - c
    // would be 0 and the inverse would divide by it.
    const double c = std::pow(10.0, (start - end) / 40.0);
    Range range(
        start, end,
        [c](double low, double high, double p) {
            if (p <= 0.0)
                return low;
            if (p >= 1.0)
                return high;
            return high + 40.0 * std::log10(c + p * (1.0 - c));
        },
        [c](double, double high, double v) {
            return std::clamp((std::pow(10.0, (v - high) / 40.0) - c) / (1.0 - c), 0.0, 1.0);
        });
    // No snapping function is passed, so the range snaps by this interval, which has to be set
    // before the slider takes its copy.
    range.interval = slider.getInterval();
    slider.setNormalisableRange(range);
}
} // namespace tembra::ui
