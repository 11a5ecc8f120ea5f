/*
 * Works out how far a modulation generator can swing from its current settings. The source code is
 * turned into an LFO, envelope or MSEG number by three lookups tried in turn, where 0 means "not
 * this kind". The first match picks the function that computes minimum and maximum, with
 * parameters read through one Reader. A source that matches none gets a default summary with
 * levelKnown false.
 */
#include "ui/modulation/GeneratorLevelSummary.h"

#include "ui/foundation/ParameterDisplayBindings.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// Reads parameters for the summaries. With a null component the stored value is used as it is.
struct Reader
{
    juce::AudioProcessorValueTreeState& state;
    const juce::Component* component;

    bool exists(const juce::String& id) const { return state.getRawParameterValue(id) != nullptr; }

    // Missing and non-finite values read 0.
    float operator()(const juce::String& id) const
    {
        const auto* raw = state.getRawParameterValue(id);
        double value = raw != nullptr ? static_cast<double>(raw->load()) : 0.0;
        if (component != nullptr && raw != nullptr)
            value = effectiveParameterValue(*component, id, value, false);
        return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    }
};

// Sources 34 to 37 map to LFO 5 to 8 (34 - 29 = 5); the first four have scattered codes.
int lfoNumber(int source)
{
    switch (source)
    {
        case 1: return 1;
        case 2: return 2;
        case 28: return 3;
        case 29: return 4;
        default: return source >= 34 && source <= 37 ? source - 29 : 0;
    }
}

// Sources 38 to 41 map to envelopes 5 to 8 (38 - 33 = 5). Envelope 1 is the amplitude envelope.
int envelopeNumber(int source)
{
    switch (source)
    {
        case 18: return 1;
        case 3: return 2;
        case 4: return 3;
        case 30: return 4;
        default: return source >= 38 && source <= 41 ? source - 33 : 0;
    }
}

int msegNumber(int source)
{
    switch (source)
    {
        case 16: return 1;
        case 17: return 2;
        case 42: return 3;
        case 43: return 4;
        default: return 0;
    }
}

GeneratorLevelSummary lfoSummary(const Reader& read, int n)
{
    const juce::String p = "lfo" + juce::String(n);
    const juce::String levelId = p + "LevelV47";
    // The newer level counts only if it exists and is at most 100; a higher value hands over to
    // the older amount parameter.
    const float level = read.exists(levelId) && read(levelId) <= 100.0f ? read(levelId)
                                                                         : read(p + (n <= 4 ? "Amount" : "AmountV6"));
    const float l = juce::jlimit(-1.0f, 1.0f, level * 0.01f);
    const bool unipolar = read(p + (n <= 4 ? "Polarity" : "PolarityV7")) >= 0.5f;
    // At a level of -40 % a unipolar LFO spans -0.4 to 0, while a bipolar one spans -0.4 to 0.4
    // whatever the sign.
    return { true, unipolar ? std::min(l, 0.0f) : -std::abs(l), unipolar ? std::max(l, 0.0f) : std::abs(l),
             "LFO Source Level scales every destination. Each route retains its own Depth and direction; zero Source "
             "Level mutes all of its routes." };
}

GeneratorLevelSummary envelopeSummary(const Reader& read, int n)
{
    const juce::String p = n == 1 ? juce::String("ampEnv") : "env" + juce::String(n);
    const juce::String levelId = p + "LevelV47";
    const bool useLevel = read.exists(levelId) && read(levelId) <= 100.0f;
    const float base = useLevel ? read(levelId) : read(p + "Amount");
    // Envelopes 1 to 4 on the older amount cannot go below zero; the others may be inverted down
    // to -1.
    const float floor = n >= 5 || useLevel ? -1.0f : 0.0f;
    const float b = base * 0.01f;
    const float v = read(n == 1 ? juce::String("velocityAmount") : p + "Velocity") * 0.01f;
    // The range covers velocities 0 to 1. A fixed velocity makes both ends equal, for example 64 /
    // 127, or about 0.5.
    float high = 1.0f, low = 0.0f;
    if (read("fixedVelocityEnabled") >= 0.5f)
        high = low = juce::jlimit(0.0f, 1.0f, read("fixedVelocityLevel") / 127.0f);
    // With base 0.5 and velocity amount 0.8 the peaks are 1.3, cut to 1, and 0.5. A negative
    // amount swaps their order, hence the min and max on return.
    const float peak1 = juce::jlimit(floor, 1.0f, b + v * high);
    const float peak0 = juce::jlimit(floor, 1.0f, b + v * low);
    return { true, std::min(peak0, peak1), std::max(peak0, peak1),
             "Envelope peak = Base Level + note velocity x Vel Amount. Negative Base Level inverts the contour. Each "
             "route has its own Depth." };
}

GeneratorLevelSummary msegSummary(const Reader& read, int m)
{
    const juce::String p = "mseg" + juce::String(m);
    const int choice = static_cast<int>(read(p + "PointCount"));
    // Choice 0 means 2 points and choice 30 means 32; values outside are held to those ends.
    const int points = choice < 0 ? 2 : std::min(choice, 30) + 2;
    const bool unipolar = read(p + "Polarity") >= 0.5f;
    GeneratorLevelSummary summary { true, 0.0f, 0.0f,
                                    "MSEG output level follows its edited points and polarity. The same shape can feed "
                                    "several destinations with independent route Depth." };
    for (int k = 1; k <= points; ++k)
    {
        float value = juce::jlimit(-1.0f, 1.0f, read(p + "Point" + juce::String(k)) * 0.01f);
        // Moves -1..1 onto 0..1, so a point at -0.5 becomes 0.25.
        if (unipolar)
            value = (value + 1.0f) * 0.5f;
        // The first point sets both ends; starting from 0 would wrongly include zero in a shape
        // that never reaches it.
        summary.minimum = k == 1 ? value : std::min(summary.minimum, value);
        summary.maximum = k == 1 ? value : std::max(summary.maximum, value);
    }
    return summary;
}
} // namespace

juce::String GeneratorLevelSummary::rangeText() const
{
    // Ends closer than 0.01 of a percentage point print as one value.
    if (std::abs(maximum - minimum) < 1.0e-4f)
        return juce::String(maximum * 100.0f) + "%";
    return juce::String(minimum * 100.0f) + ".." + juce::String(maximum * 100.0f) + "%";
}

GeneratorLevelSummary generatorLevelSummary(juce::AudioProcessorValueTreeState& state, ModSource source,
                                            const juce::Component* component)
{
    const Reader read { state, component };
    const int code = static_cast<int>(source);
    if (const int n = lfoNumber(code); n != 0)
        return lfoSummary(read, n);
    if (const int n = envelopeNumber(code); n != 0)
        return envelopeSummary(read, n);
    if (const int m = msegNumber(code); m != 0)
        return msegSummary(read, m);
    return {};
}
} // namespace tembra::ui
