/*
 * Computes accent colours purely from a time or position, and maps parameter names and FX types to
 * style numbers. The animated functions keep no state, so calls with the same time agree with each
 * other, whatever their order. The vivid gradient takes its stops from vectorCoreColour, while the
 * plain one blends the same two colours as breathingAccent. The style functions at the end only
 * read their arguments and parameter values.
 */
#include "ui/foundation/AccentStyles.h"

#include "engine/effects/FxCatalogue.h"

#include <array>
#include <cmath>

namespace tembra::ui
{
namespace
{
struct Stop
{
    float position;
    juce::uint32 colour;
};

// Positions must rise from 0 to 1 without repeats: the lookup takes the first stop at or above the
// position and divides by the distance to the one before.
constexpr std::array<Stop, 8> vectorCoreStops { { { 0.0f, 0xff25d2c6 },
                                                  { 0.24f, 0xff27dceb },
                                                  { 0.43f, 0xff34d7f7 },
                                                  { 0.59f, 0xff3c9df7 },
                                                  { 0.7f, 0xffbd7df0 },
                                                  { 0.8f, 0xfff092c9 },
                                                  { 0.9f, 0xffffb18a },
                                                  { 1.0f, 0xffffbc76 } } };

constexpr std::array<juce::uint32, 8> logoCycle { 0xff56d9ff, 0xff3c9df7, 0xffbd7df0, 0xfff092c9,
                                                  0xffffb18a, 0xffffbc76, 0xff25d2c6, 0xff27dceb };
} // namespace

juce::Colour vectorCoreColour(float position)
{
    for (std::size_t i = 0; i < vectorCoreStops.size(); ++i)
    {
        // Written as a negated >= so that NaN skips every stop and ends at the last colour. For
        // 0.5 the first match is the stop at 0.59, giving (0.5 - 0.43) / (0.59 - 0.43), about 0.44
        // of the way up from the stop at 0.43.
        if (!(vectorCoreStops[i].position >= position))
            continue;
        if (i == 0)
            return juce::Colour(vectorCoreStops[0].colour);
        const auto& lower = vectorCoreStops[i - 1];
        const auto& upper = vectorCoreStops[i];
        const float proportion = juce::jlimit(0.0f, 1.0f, (position - lower.position) / (upper.position - lower.position));
        return juce::Colour(lower.colour).interpolatedWith(juce::Colour(upper.colour), proportion);
    }
    return juce::Colour(vectorCoreStops.back().colour);
}

juce::Colour logoAccent(double timeSeconds)
{
    const double cycle = timeSeconds / 42.0;
    // Subtracting the floor keeps the phase in range for negative times too. Each colour lasts 42
    // / 8 = 5.25 seconds: at 7.875 seconds u is 1.5, halfway from the second colour to the third.
    const double u = (cycle - std::floor(cycle)) * 8.0;
    // The limit matters when rounding brings u to exactly 8: i stays 7, f becomes 1 and the result
    // is the first colour, as at the start of the next cycle.
    const int i = juce::jlimit(0, 7, static_cast<int>(std::floor(u)));
    const double f = u - i;
    // The slope of this curve is 0 at both ends, so the colour changes without a kink as one step
    // passes into the next.
    const double s = f * f * (3.0 - 2.0 * f);
    return juce::Colour(logoCycle[static_cast<std::size_t>(i)])
        .interpolatedWith(juce::Colour(logoCycle[static_cast<std::size_t>((i + 1) % 8)]), static_cast<float>(s));
}

juce::Colour breathingAccent(double timeSeconds)
{
    // The blend stays within 0.482 to 0.518; it peaks 12 seconds into each cycle.
    const double breath = 0.018 * std::sin(juce::MathConstants<double>::twoPi * timeSeconds / 48.0);
    return juce::Colour(0xff4b86d1).interpolatedWith(juce::Colour(0xffa177cf),
                                                      static_cast<float>(juce::jlimit(0.0, 1.0, 0.5 + breath)));
}

juce::ColourGradient accentGradient(juce::Rectangle<float> area, double timeSeconds, bool vertical, bool vivid, float alpha)
{
    juce::ColourGradient gradient;
    gradient.isRadial = false;
    if (vertical)
    {
        // Proportion 0 lies at the bottom, so the colours rise up the area.
        gradient.point1 = { area.getCentreX(), area.getBottom() };
        gradient.point2 = { area.getCentreX(), area.getY() };
    }
    else
    {
        gradient.point1 = { area.getX(), area.getCentreY() };
        gradient.point2 = { area.getRight(), area.getCentreY() };
    }

    if (!vivid)
    {
        // Same period and depth as breathingAccent, so the middle stop (0.04 + 0.46 + breathing)
        // has that function's colour. Change both together.
        const double breathing = std::sin(juce::MathConstants<double>::twoPi * timeSeconds / 48.0) * 0.018;
        for (int k = 0; k <= 8; ++k)
        {
            const double p = k / 8.0;
            const auto proportion = static_cast<float>(juce::jlimit(0.0, 1.0, 0.04 + 0.92 * p + breathing));
            gradient.addColour(p, juce::Colour(0xff4b86d1).interpolatedWith(juce::Colour(0xffa177cf), proportion).withAlpha(alpha));
        }
        return gradient;
    }

    // The cosine runs the scale forwards and backwards, so the colours travel without a jump from
    // last to first. At 0 seconds they run from first to last across the line, at 21 seconds the
    // reverse, and at 42 the pattern repeats.
    const double travel = 2.0 * timeSeconds / 42.0;
    // Stop count and positions don't depend on time, only the colours do; Move::between in
    // AccentUse.h compares stops by index and treats a changed count as a move of the whole line.
    for (int k = 0; k <= 24; ++k)
    {
        const double p = k / 24.0;
        const auto position = static_cast<float>((1.0 - std::cos((p - travel) * juce::MathConstants<double>::pi)) / 2.0);
        gradient.addColour(p, vectorCoreColour(position).withAlpha(alpha));
    }
    return gradient;
}
} // namespace tembra::ui

namespace tembra::ui::style
{
int modulationAccentRole(const juce::String& parameterId)
{
    struct Rule
    {
        const char* prefix;
        int role;
    };
    if (parameterId.startsWith("ampEnv") || parameterId == "attackMs" || parameterId == "decayMs"
        || parameterId == "sustainPercent" || parameterId == "releaseMs" || parameterId == "velocityAmount")
        return 0;
    // No prefix here begins another, so the order of the rules doesn't affect the result. An ID
    // starting with "env3" gives 5, matching envelopeAccentRoles[2].
    static constexpr std::array<Rule, 12> rules { { { "lfo1", 1 },
                                                    { "lfo5", 1 },
                                                    { "lfo2", 3 },
                                                    { "lfo6", 3 },
                                                    { "lfo3", 7 },
                                                    { "lfo7", 7 },
                                                    { "lfo4", 9 },
                                                    { "lfo8", 9 },
                                                    { "env2", 4 },
                                                    { "env3", 5 },
                                                    { "env4", 8 },
                                                    { "mseg1", 6 } } };
    for (const auto& rule : rules)
        if (parameterId.startsWith(rule.prefix))
            return rule.role;
    return parameterId.startsWith("mseg2") ? 2 : -1;
}

int fxSlotMode(const juce::AudioProcessorValueTreeState& state, int slotIndex, int fxType)
{
    // Parameter names count slots from 1, so slotIndex 0 reads "fxSlot1...".
    const auto slot = "fxSlot" + juce::String(slotIndex + 1);
    if (fxType == 23)
    {
        const auto* on = state.getRawParameterValue(slot + "StackUnisonV218");
        return on != nullptr && on->load() >= 0.5f ? 6 : -1;
    }
    // The range check comes first, so expandedFxSpec is asked only about types 34 to 56.
    if (fxType >= 34 && fxType <= 56)
    {
        const auto* mode = state.getRawParameterValue(slot + tembra::expandedFxSpec(fxType).id + "Mode");
        return mode != nullptr ? static_cast<int>(mode->load()) : 0;
    }
    return -1;
}
} // namespace tembra::ui::style
