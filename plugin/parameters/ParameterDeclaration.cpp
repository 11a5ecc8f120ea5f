// Range maths of the parameter kinds, written to match JUCE 7.0.5 operation by
// operation (single precision, the same clamping order, the same rounding).
#include "plugin/parameters/ParameterDeclaration.h"

#include <cmath>
#include <cstring>

namespace tembra::parameters
{
namespace
{
// The order of the comparisons matters for odd input: a NaN fails both and comes back unchanged,
// and with crossed limits a value under lower still gives lower.
float limit(float lower, float upper, float value) noexcept
{
    return value < lower ? lower : (upper < value ? upper : value);
}

// juce::roundToInt: the magic-number trick, i.e. round half to even.
int roundToInt(float value) noexcept
{
    // The constant is 1.5 * 2^52, where neighbouring doubles lie 1 apart. The addition therefore
    // rounds the fraction away, ties to even, and leaves the integer in the low 32 bits in two's
    // complement: 2.5 gives 2 and 3.5 gives 4.
    const double shifted = static_cast<double>(value) + 6755399441055744.0;
    std::int64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof(bits));
    return static_cast<int>(static_cast<std::int32_t>(bits & 0xffffffff));
}
} // namespace

const char* parameterKindName(ParameterKind kind) noexcept
{
    switch (kind)
    {
        case ParameterKind::floating: return "float";
        case ParameterKind::choice: return "choice";
        case ParameterKind::integer: return "int";
        case ParameterKind::boolean: return "bool";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

ChoiceTexts makeChoiceTexts(std::vector<std::string> texts)
{
    return std::make_shared<const std::vector<std::string>>(std::move(texts));
}

// The centre must lie strictly between start and end. For 0 to 100 with centre 25 the result is
// log(0.5) / log(0.25) = 0.5, and 0.25 to the power 0.5 is 0.5, the middle of the travel.
float skewForCentre(float start, float end, float centre) noexcept
{
    return std::log(0.5f) / std::log((centre - start) / (end - start));
}

float rangeConvertTo0to1(const ParameterRange& range, float value) noexcept
{
    if (range.zeroMapping)
        return 0.0f;

    const float proportion = limit(0.0f, 1.0f, (value - range.start) / (range.end - range.start));

    // The exact comparison keeps linear ranges out of pow, so their proportion gets no extra
    // rounding.
    if (range.skew == 1.0f)
        return proportion;

    return std::pow(proportion, range.skew);
}

float rangeConvertFrom0to1(const ParameterRange& range, float proportion) noexcept
{
    if (range.zeroMapping)
        return 0.0f;

    proportion = limit(0.0f, 1.0f, proportion);

    // Undoes the pow of the other direction: 0.5 with skew 0.5 gives 0.25. Zero is left out
    // because its logarithm is minus infinity.
    if (range.skew != 1.0f && proportion > 0.0f)
        proportion = std::exp(std::log(proportion) / range.skew);

    return range.start + (range.end - range.start) * proportion;
}

float rangeSnapToLegalValue(const ParameterRange& range, float value) noexcept
{
    if (range.zeroMapping)
        return 0.0f;

    // The grid counts from start, not from 0, and halves go up: start 1, interval 2 and value 4
    // give 1 + 2 * floor(1.5 + 0.5) = 5.
    if (range.interval > 0.0f)
        value = range.start + range.interval * std::floor((value - range.start) / range.interval + 0.5f);

    // Clamping must follow the snap, which can step past the end: 10 in a range of 0 to 10 with
    // interval 4 snaps to 12 and returns as 10. An empty or reversed range always gives start.
    return (value <= range.start || range.end <= range.start) ? range.start
                                                              : (value >= range.end ? range.end : value);
}

float ParameterDeclaration::snapToLegalValue(float value) const noexcept
{
    switch (kind)
    {
        case ParameterKind::choice:
        case ParameterKind::integer:
            // Unlike the interval grid, halves go to the even number here, so 2.5 becomes 2.
            return static_cast<float>(roundToInt(limit(range.start, range.end, value)));
        case ParameterKind::floating:
        case ParameterKind::boolean:
            break;
    }
    return rangeSnapToLegalValue(range, value);
}

float ParameterDeclaration::convertTo0to1(float value) const noexcept
{
    // Snapping first gives an off-grid value the position of its legal neighbour.
    const float snapped = snapToLegalValue(value);
    switch (kind)
    {
        case ParameterKind::choice:
            // A one-text choice has no travel (JUCE asserts on it); report 0.
            if (range.end <= range.start)
                return 0.0f;
            // Choices start at 0, so end alone is the divisor: index 1 of four texts gives 1/3.
            return limit(0.0f, 1.0f, limit(0.0f, 1.0f, snapped / range.end));
        case ParameterKind::integer:
            return limit(0.0f, 1.0f, limit(0.0f, 1.0f, (snapped - range.start) / (range.end - range.start)));
        case ParameterKind::floating:
        case ParameterKind::boolean:
            break;
    }
    return rangeConvertTo0to1(range, snapped);
}

float ParameterDeclaration::convertFrom0to1(float normalised) const noexcept
{
    const float proportion = limit(0.0f, 1.0f, normalised);
    switch (kind)
    {
        case ParameterKind::choice:
            // With four texts, 0.5 gives 0.5 * 3 = 1.5 and so index 2; with six texts it gives
            // 2.5, which also rounds to index 2.
            return snapToLegalValue(limit(0.0f, range.end, proportion * range.end));
        case ParameterKind::integer:
            return snapToLegalValue(limit(range.start, range.end, proportion * (range.end - range.start) + range.start));
        case ParameterKind::floating:
        case ParameterKind::boolean:
            break;
    }
    // The skew is undone before the snap, so the result lands on the interval grid in real units.
    return snapToLegalValue(rangeConvertFrom0to1(range, proportion));
}

float ParameterDeclaration::normalisedDefault() const noexcept
{
    // A switch reports its stored default directly; the other kinds normalise it.
    if (kind == ParameterKind::boolean)
        return defaultValue >= 0.5f ? 1.0f : 0.0f;
    // The conversion snaps, so a float default off its grid is reported at the nearest step.
    return convertTo0to1(defaultValue);
}

} // namespace tembra::parameters
