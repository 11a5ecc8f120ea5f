// Performance macros: every macro of a loaded sound does something. Macros
// the sound already routes keep their routes (and get a readable name while
// they carry the default one); every other macro takes the highest free route
// with one of eight proposals picked for the sound. A generator seeded by the
// preset's identity picks and jitters, so a preset always gets the same macros.
#include "content/presets/PresetDerivationTables.h"
#include "content/presets/PresetRouteFields.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/modulation/ModDestination.h"
#include "plugin/processor/PluginProcessor.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
using juce::String;

// Also the number of proposals, so the modulo in the last loop gives each macro a different one.
constexpr int macroCount = 8;
constexpr int firstMacroSource = 8; // "Macro 1" .. "Macro 8" are sources 8..15
constexpr int routeCount = 64;
constexpr int widestDestinationCode = 44; // higher codes go into "SynthTargetV2"

// Destination codes of oscillators 1..4.
constexpr std::array<int, 4> pitchCodes { 5, 6, 19, 20 }, waveCodes { 1, 2, 17, 18 }, panCodes { 7, 8, 21, 22 },
    levelCodes { 9, 10, 23, 24 }, characterCodes { 53, 54, 55, 56 };

// A possible macro route: the name the macro shows, a destination code and a signed amount in
// percent.
struct Proposal
{
    String name;
    int destination = 0;
    float amount = 0.0f;
};

String id(const char* a, int n, const char* b = "")
{
    return a + String(n) + b;
}
} // namespace

void Tembra3PresetManager::completePerformanceMacros(const juce::String& category, const juce::String& key)
{
    using Condition = tembra::preset::MacroProposalRow::Condition;
    auto raw = [this](juce::StringRef parameterId) { return actualValue(parameterId); };
    auto set = [this](juce::StringRef parameterId, float value) { setActualValue(parameterId, value); };

    // 1. The sound, its loudest oscillator and the proposals' start values.
    const bool bass = category.containsIgnoreCase("bass") || category.contains("808");
    // Narrower than padLike in the performance controls: "ambient" or "atmos" alone does not count
    // here.
    const bool padLike = category.containsIgnoreCase("pad") || category.containsIgnoreCase("texture");
    int loudest = 0;
    // Oscillator 1 has its own gain parameter. A disabled one starts at -1000, so an enabled
    // oscillator with a gain above that replaces it. If none qualifies, index 0 stays with -1000,
    // which also rules out "Layer Fade" below.
    float loudestDb = raw("oscillatorGain") > -1000.0f && raw("osc1Enabled") >= 0.5f ? raw("oscillatorGain") : -1000.0f;
    for (int n = 2; n <= 4; ++n)
        if (raw(id("osc", n, "Enabled")) >= 0.5f && raw(id("osc", n, "Gain")) > loudestDb)
        {
            loudest = n - 1;
            loudestDb = raw(id("osc", n, "Gain"));
        }
    const auto i = (size_t) loudest;

    auto holds = [&](Condition condition) {
        switch (condition)
        {
            case Condition::never: return false;
            case Condition::bass: return bass;
            case Condition::padLike: return padLike;
            case Condition::brightCutoff: return raw("filterCutoffHz") > 2200.0f;
        }
        return false;
    };
    std::array<Proposal, macroCount> proposals;
    for (size_t k = 0; k < proposals.size(); ++k)
    {
        // Name and amount have separate conditions, so a row can switch one without the other.
        const auto& row = tembra::preset::macroProposalTable[k];
        proposals[k].name = holds(row.nameWhen) ? row.otherName : row.name;
        // A row can ask for the pan of the loudest oscillator instead of a fixed code; with
        // oscillator 3 loudest this becomes 21.
        proposals[k].destination = row.destination == row.panOfLoudest ? panCodes[i] : row.destination;
        proposals[k].amount = holds(row.amountWhen) ? row.otherAmount : row.amount;
    }

    // 2.-3. Proposals the sound suggests instead.
    juce::Random random(key.hashCode64());
    // The assignments from here on run from weak to strong, since a later one overwrites the same
    // slot. Audible noise, for example, replaces "Sub Weight" in slot 7.
    if (raw("subEnabled") > 0.5f && raw("subGain") > -35.0f)
        proposals[7] = { "Sub Weight", 34, -72.0f };
    if (raw("osc2Enabled") > 0.5f && raw("osc2Gain") > -24.0f && !padLike)
        proposals[2] = { "Ring Colour", 14, 58.0f };
    if (!processor.oscillatorUsesInstrument(loudest))
    {
        const int engine = processor.getOscillatorEngine(loudest);
        if (engine == 0)
        {
            // Draws happen only on some paths, but the conditions come from the sound itself, so
            // the same sound repeats the same sequence. Moving a nextBool() ahead of its condition
            // would change the picks.
            if (random.nextBool())
            {
                const String position = loudest == 0 ? String("wavetablePosition") : id("osc", loudest + 1, "WavetablePosition");
                // Travels towards the far side of the table: a position of 70 gets -80, one of 20
                // gets 80.
                proposals[2] = { "Wave Travel", waveCodes[i], raw(position) > 50.0f ? -80.0f : 80.0f };
            }
        }
        else if (engine > 0 && !bass && random.nextBool())
            proposals[2] = { "Oscillator Colour", characterCodes[i], 68.0f };
    }
    if (!padLike && random.nextBool())
        proposals[3] = { "Pluck Decay", 66, 73.0f };
    if (raw("noiseEnabled") > 0.5f && raw("noiseGain") > -32.0f)
        proposals[7] = { "Noise Fade", 35, -85.0f };
    else if (loudestDb > -30.0f && random.nextBool())
        proposals[7] = { "Layer Fade", levelCodes[i], -87.0f };
    if (raw(id("osc", loudest + 1, "SourceFilter")) > 0.5f)
    {
        proposals[0] = { "Layer Pitch", pitchCodes[i], 65.0f };
        proposals[1] = { "Layer Balance", levelCodes[i], -72.0f };
    }

    // 4.-5. Routes: free ones are collected; counting ones mark their macros,
    // and the first of them names a macro that still has its default name.
    std::array<bool, macroCount> used {};
    std::vector<int> freeRoutes;
    // Ignores codes outside 8..15 and macros already marked, so the first counting route decides
    // the name. A Mod Wheel code of 6, for example, gives m = -2 and returns.
    auto mark = [&](int code, int route, bool asVia) {
        const int m = code - firstMacroSource;
        if (m < 0 || m >= macroCount || used[(size_t) m])
            return;
        // Only the default name is replaced, in any letter case; a name the sound brought along
        // stays.
        if (processor.getMacroName(m).equalsIgnoreCase("Macro " + String(m + 1)))
        {
            // An effect target takes precedence over a synth target. Callers pass only routes with
            // a destination, so the last case implies a rate target above 0.
            const int fx = tembra::preset::routeFxTarget(parameters, route);
            const int synth = tembra::preset::routeSynthTarget(parameters, route);
            String label;
            if (fx >= 1)
                label = tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(fx));
            else if (synth >= 1)
                label = tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(synth)).name;
            else
                label = "LFO " + String((int) std::trunc(raw(tembra::preset::routeField(route, "RateTargetV6")))) + " Rate";
            processor.setMacroName(m, asVia ? label + " Depth" : label);
        }
        used[(size_t) m] = true;
    };
    for (int r = 0; r < routeCount; ++r)
    {
        auto field = [r](const char* name) { return tembra::preset::routeField(r, name); };
        const int source = (int) std::trunc(raw(field("Source")));
        const bool extended = tembra::preset::routeHasExtendedSource(parameters, r);
        const int synth = tembra::preset::routeSynthTarget(parameters, r);
        const int fx = tembra::preset::routeFxTarget(parameters, r);
        const int rate = (int) std::trunc(raw(field("RateTargetV6")));
        const bool hasDestination = synth > 0 || fx > 0 || rate > 0;
        // Free means no source and no destination. A route with a destination but no source is
        // neither reused nor counted, so half-configured routes stay as they are.
        if (source == 0 && !extended)
        {
            if (!hasDestination)
                freeRoutes.push_back(r);
            continue;
        }
        // A macro found only on disabled or near-zero routes does not count as used and receives a
        // new route below.
        if (raw(field("Enabled")) <= 0.5f || !hasDestination || std::abs(raw(field("Amount"))) <= 0.01f)
            continue;
        if (!extended)
            mark(source, r, false);
        // One of the wider via fields takes the place of "Via", so "Via" names a macro only when
        // all four are zero.
        bool plainVia = true;
        for (auto* name : { "ViaV6", "ViaV47", "ViaNoteEventV151", "ViaLorenzZV167" })
            plainVia = plainVia && raw(field(name)) == 0.0f;
        if (plainVia)
            mark((int) std::trunc(raw(field("Via"))), r, true);
    }

    // 6.-7. Macros without a route take the highest free routes, first macro first.
    const int offset = random.nextInt(macroCount);
    // Ends early when the free routes run out; the remaining macros then keep their value and
    // name.
    for (int m = 0; m < macroCount && !freeRoutes.empty(); ++m)
    {
        if (used[(size_t) m])
            continue;
        set(id("macro", m + 1), 0.0f);
        // The list was filled in ascending order, so its back is the highest free route.
        const int r = freeRoutes.back();
        freeRoutes.pop_back();
        // With offset 6, macro index 3 takes proposal (6 + 3) % 8 = 1.
        const auto& proposal = proposals[(size_t) ((offset + m) % macroCount)];
        // The jitter scales by 0.86 to 1, so an amount keeps its sign and never exceeds the
        // proposal: 73 ends between about 62.8 and 73.
        const float amount = proposal.amount * (0.86f + 0.14f * random.nextFloat());
        // Exactly one of the two target fields gets the code and the other is zeroed. Code 34 goes
        // into "Destination", code 66 into "SynthTargetV2".
        const int t = proposal.destination;
        set(tembra::preset::routeField(r, "Destination"), t <= widestDestinationCode ? (float) t : 0.0f);
        set(tembra::preset::routeField(r, "SynthTargetV2"), t <= widestDestinationCode ? 0.0f : (float) t);
        set(tembra::preset::routeField(r, "Source"), (float) (firstMacroSource + m));
        set(tembra::preset::routeField(r, "Amount"), amount);
        set(tembra::preset::routeField(r, "SmoothingMs"), 12.0f);
        set(tembra::preset::routeField(r, "Enabled"), 1.0f);
        // The range takes fractions rather than percent, so an amount of -72 becomes an end point
        // of -0.72.
        processor.setMacroRouteRange(r, 0.0f, amount / 100.0f, true);
        processor.setMacroName(m, proposal.name);
    }
}
