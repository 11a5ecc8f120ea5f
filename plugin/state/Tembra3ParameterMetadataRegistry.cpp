/*
 * Gives the listed parameters that have an ID a group and a help text, and keeps them sorted by
 * group and name. rebuild compares the list with a process-wide cache under a mutex, then either
 * takes over the cached result or runs both rule chains, sorts and replaces the cache. The result
 * is a shared constant vector, so a registry keeps its own list alive after another one has
 * replaced the cache. In both chains the first matching rule wins, which makes the order of the
 * tests part of the result.
 */
#include "plugin/state/Tembra3ParameterMetadataRegistry.h"

#include "plugin/state/NaturalTextOrder.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
// The ID as plain bytes, with a lower-case copy for the rules that ignore
// letter case: both chains run over every parameter at start-up.
struct IdText
{
    explicit IdText(const juce::String& id) : exact(id.toStdString()), lower(exact)
    {
        // The cast to unsigned char keeps bytes above 127 inside the range tolower accepts.
        for (auto& c : lower)
            c = (char) std::tolower((unsigned char) c);
    }
    bool is(std::string_view text) const noexcept { return exact == text; }
    // Needs no length check: compare takes what is there, so the ID fx simply differs from the
    // prefix fxRack.
    bool starts(std::string_view prefix) const noexcept { return exact.compare(0, prefix.size(), prefix) == 0; }
    bool ends(std::string_view suffix) const noexcept
    {
        // The length test must come first. With a longer suffix the subtraction would wrap round
        // and compare would throw inside a noexcept function.
        return exact.size() >= suffix.size() && exact.compare(exact.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    // `part` is given in lower case.
    bool has(std::string_view part) const noexcept { return lower.find(part) != std::string::npos; }
    bool isOneOf(std::initializer_list<std::string_view> names) const noexcept
    {
        return std::find(names.begin(), names.end(), std::string_view(exact)) != names.end();
    }

    // Keep this order: members are initialised as declared, and lower starts as a copy of exact.
    std::string exact, lower;
};

// "lfo" + 1..4 and the like: the label plus the number of the first prefix the ID starts with.
const char* numberedGroup(const IdText& id, std::string_view prefix, std::initializer_list<const char*> labels)
{
    // Null means that the rule does not apply, and groupText goes on to its next test. The size
    // check makes sure that a character follows the prefix.
    if (!id.starts(prefix) || id.exact.size() <= prefix.size())
        return nullptr;
    // Reads the one character after the prefix. For osc2 it is '2' - '1' = 1, the second label; a
    // letter gives a number beyond the labels and so null.
    const int n = id.exact[prefix.size()] - '1';
    return n >= 0 && n < (int) labels.size() ? labels.begin()[n] : nullptr;
}

// Equal texts; a later instance's parameters share the first one's strings.
bool sameText(const juce::String& a, const juce::String& b) noexcept
{
    // JUCE strings share their storage when copied, so equal addresses prove equal text and save
    // the character comparison.
    return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
}

bool sameParameter(const Tembra3ParameterMetadata& a, const Tembra3ParameterMetadata& b) noexcept
{
    // Group and description are left out because they follow from the ID and name compared here. A
    // new field that feeds the records must be added, or a stale list would be reused.
    return sameText(a.id, b.id) && sameText(a.name, b.name) && sameText(a.label, b.label)
           && a.defaultValue == b.defaultValue && a.steps == b.steps && a.discrete == b.discrete;
}

// The last parameter list the registry was built from and its sorted records:
// every instance of a process has the same parameters, so the rule chains and
// the sort run once per process and the instances share the one sorted list.
struct BuiltRecords
{
    // Guards both fields below; rebuild holds it from the comparison until the new list is stored.
    std::mutex lock;
    std::vector<Tembra3ParameterMetadata> parameters; // in processor order, without group and text
    // Replaced as a whole and not edited after it is stored, so registries can read their list
    // without the lock.
    std::shared_ptr<const std::vector<Tembra3ParameterMetadata>> sorted;
};

// The record of one listed parameter, without group and text; false for a
// parameter without an ID (the registry has no record of it).
bool readRecord(juce::AudioProcessorParameter* parameter, Tembra3ParameterMetadata& record)
{
    // The ID belongs to the hosted parameter class, so a parameter of another class gives null
    // here and is skipped.
    auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameter);
    if (withId == nullptr || withId->getParameterID().isEmpty())
        return false;
    record.id = withId->getParameterID();
    record.name = parameter->getName(128);
    record.label = parameter->getLabel();
    record.defaultValue = parameter->getDefaultValue();
    record.steps = parameter->getNumSteps();
    record.discrete = parameter->isDiscrete();
    return true;
}

// True when the list gives, field for field, the records the registry was
// last built from: checked in place, without copying a record.
bool listsBuiltParameters(const juce::Array<juce::AudioProcessorParameter*>& parameters,
                          const std::vector<Tembra3ParameterMetadata>& built)
{
    std::size_t k = 0;
    // One record serves the whole loop. readRecord overwrites all the fields that sameParameter
    // looks at, so nothing carries over from the parameter before.
    Tembra3ParameterMetadata record;
    for (auto* parameter : parameters)
    {
        if (!readRecord(parameter, record))
            continue;
        // The size test guards the index and also catches a list that has grown. Parameters
        // without an ID do not advance k, just as they got no record when the list was built.
        if (k == built.size() || !sameParameter(record, built[k]))
            return false;
        ++k;
    }
    // Catches a list that has shrunk: with three built records and two listed ones, k ends at 2
    // and the result is false.
    return k == built.size();
}

BuiltRecords& lastBuilt()
{
    // Created on the first call, which the language makes thread-safe. Access to the contents
    // still needs the lock inside.
    static BuiltRecords built;
    return built;
}

// The group of an ID: always one of the fixed texts.
const char* groupText(const IdText& id)
{
    if (id.starts("dorazi"))
        return "Dezuv EDU / Dorazi";
    if (id.starts("mod"))
        return "Modulation Matrix";
    if (auto lfo = numberedGroup(id, "lfo", { "LFO 1", "LFO 2", "LFO 3", "LFO 4" }))
        return lfo;
    // The null label lets an env1 ID fall through to the later rules.
    if (auto env = numberedGroup(id, "env", { nullptr, "ENV 2", "ENV 3", "ENV 4" }))
        return env;
    if (auto mseg = numberedGroup(id, "mseg", { "MSEG 1", "MSEG 2" }))
        return mseg;
    if (id.starts("fm4"))
        return "Cross Mod";
    // oscillatorGain also starts with osc, but its next character is no digit from 1 to 4, so it
    // passes on to the exact names further down.
    if (auto osc = numberedGroup(id, "osc", { "OSC 1", "OSC 2", "OSC 3", "OSC 4" }))
        return osc;
    // Has to stand before the filter prefix rules: filterRouting would otherwise end up in Filter
    // 1.
    if (id.isOneOf({ "filterRouting", "filterBalance", "filterSplitMode", "filterStrictSerial", "filterStereoSpread", "filter34Input" }))
        return "Filter Routing";
    // Must precede the plain filter rule, which would also take these IDs.
    if (id.starts("filter2"))
        return "Filter 2";
    if (id.starts("fxRack") || id.starts("fxSlot"))
        return "FX / Slot Rack";
    static const std::pair<const char*, const char*> legacyFx[] = { { "fxDist", "FX / Distortion" }, { "fxChorus", "FX / Chorus" },
                                                                     { "fxPhaser", "FX / Phaser" }, { "fxDelay", "FX / Delay" },
                                                                     { "fxReverb", "FX / Reverb" } };
    for (const auto& [prefix, group] : legacyFx)
        if (id.starts(prefix))
            return group;
    if (id.starts("vector"))
        return "Ruvoro Vovo";
    if (id.starts("macro"))
        return "Performance / Macros";
    if (id.starts("arp"))
        return "Performance / Arpeggiator";
    if (id.starts("chord"))
        return "Performance / Chord";
    if (id.starts("seq"))
        return "Performance / Sequencer";
    if (id.is("performanceTempoBpm"))
        return "Performance / Clock";
    if (id.is("pitchBendRange"))
        return "Performance";
    if (id.isOneOf({ "wavetablePosition", "phaseDegrees", "randomPhase", "pan", "coarseSemitones", "fineCents", "oscillatorGain",
                      "osc1FilterRoute", "osc1WarpMode", "osc1WarpAmount" }))
        return "OSC 1";
    // The word may stand anywhere in the ID and in any letter case. Because the numbered groups
    // are tested earlier, an ID such as osc2Unison stays in OSC 2.
    if (id.has("unison") || id.isOneOf({ "detuneCents", "stereoSpread" }))
        return "Unison";
    if (id.starts("sub") || id.starts("noise"))
        return "Sub / Noise";
    // Takes whatever starts with filter and was not claimed by the routing names or the filter2
    // rule.
    if (id.starts("filter"))
        return "Filter 1";
    if (id.isOneOf({ "syncMode", "fmAmount", "ringAmount" }))
        return "Cross Mod";
    if (id.isOneOf({ "attackMs", "decayMs", "sustainPercent", "releaseMs", "ampEnvAmount", "velocityAmount" }))
        return "Amp";
    if (id.isOneOf({ "voiceMode", "fixedVelocityEnabled", "fixedVelocityLevel", "glideMs", "retriggerMode" }))
        return "Voice";
    if (id.is("qualityMode"))
        return "Engine";
    if (id.is("masterGain"))
        return "Master";
    if (id.starts("finish"))
        return "Output / Finish";
    // The last resort, so the result is not null and can be turned into a string without a check.
    return "Other";
}

// The help text of an ID when it is one of the fixed texts; nullptr for the
// last rule, which names the parameter.
const char* fixedDescription(const IdText& id)
{

    if (id.is("ampOutputDb"))
        return "Amplifier output level before the effect rack. Independent of source mixer levels, filter overload, FINISH bypass and final Master.";
    // The lfo and env rules for Amount must stay above the general amount rule near the end, which
    // would give these IDs its shorter text.
    if (id.starts("lfo") && id.ends("Amount"))
        return "Scales the complete modulation source. Each route keeps its own depth and direction. Zero mutes modulation while the generator clock continues; 100% preserves the original depth.";
    if (id.starts("lfo") && id.ends("OneShot"))
        return "Loop repeats continuously. One Shot runs one cycle from the current trigger phase, then holds its endpoint. The configured Note/Transport trigger restarts it.";
    if (id.starts("lfo") && id.ends("Skew"))
        return "Warps waveform symmetry without changing its cycle length. Zero keeps the original shape. Square becomes pulse width; Sample & Hold ignores skew.";
    if (id.is("ampEnvAmount"))
        return "Base amplitude depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. The total is limited to 100%.";
    if (id.starts("env") && id.ends("Amount"))
        return "Base envelope depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. The total is limited to 100%.";
    if (id.starts("finish"))
        return "Controls the optional post-FX, pre-Master Output Finish processor. Default-off preserves existing sounds.";
    if (id.is("filterStereoSpread"))
        return "Moves Filter 1 and Filter 2 toward opposite sides in Parallel or Split routing. Zero retains the original stereo image; serial routing ignores this control.";
    // These exact names, like the scene cutoff names below, contain the word cutoff. Placed after
    // plainRules they would get the general cutoff text.
    if (id.isOneOf({ "filter1CutoffSpread", "filter2CutoffSpread" }))
        return "Separates left/right cutoff frequencies by this total interval in semitones, around the current Cutoff. Positive values put the higher cutoff on the right. Zero preserves the original sound.";
    if (id.isOneOf({ "filter1StereoEnabled", "filter2StereoEnabled" }))
        return "Enables stereo cutoff separation. OFF matches left/right cutoffs while retaining L/R Spread and its modulation assignments.";
    if (id.isOneOf({ "filter1SceneCutoffEnabled", "filter2SceneCutoffEnabled" }))
        return "Allows scenes to control cutoff.";
    if (id.is("sceneCustomRelativeControls"))
        return "Base controls offset CUSTOM scenes relative to corner A.";
    // Kept for the later rules whose words, such as enabled or curve, have this meaning for
    // modulation routes alone.
    const bool route = id.starts("mod");
    if (route && id.ends("SynthTargetCode"))
        return "Stores an extended synth destination while preserving the original host automation range of the legacy destination selector.";

    // From here on "contains" ignores letter case.
    static const std::pair<const char*, const char*> plainRules[] = {
        { "wavetable", "Controls position inside the active wavetable." },
        { "cutoff", "Controls filter cutoff frequency." },
        { "resonance", "Controls filter resonance or feedback." },
        { "drive", "Controls nonlinear gain and saturation before or inside the filter model." },
        { "warp", "Controls oscillator phase-domain waveform warping." },
        { "unison", "Controls multi-oscillator unison behaviour." },
        { "pan", "Controls stereo panorama position." },
    };
    // Table order is priority, and the whole table goes before the rules below: osc1WarpAmount
    // stops at warp and does not reach amount. Short entries match inside longer words too, as pan
    // does in expand, so check a new ID against them.
    for (const auto& [part, text] : plainRules)
        if (id.has(part))
            return text;
    if (id.has("level") || id.has("gain"))
        return "Controls signal level.";
    static const std::pair<const char*, const char*> timeRules[] = {
        { "attack", "Controls envelope attack time." },   { "decay", "Controls envelope decay time." },
        { "sustain", "Controls envelope sustain level." }, { "release", "Controls envelope release time." },
        { "rate", "Controls modulation rate." },           { "phase", "Controls oscillator or modulation phase." },
    };
    // Tried after the level and gain test, so an ID with both attack and level in it is described
    // as a signal level.
    for (const auto& [part, text] : timeRules)
        if (id.has(part))
            return text;
    if (route && id.has("enabled"))
        return "Enables or bypasses this modulation route without deleting its settings.";
    if (id.has("source"))
        return "Selects the primary modulation source.";
    if (route && id.has("fxtarget"))
        return "Selects an append-only Global FX rack target without changing the frozen Phase 4 destination list.";
    if (id.has("destination"))
        return "Selects the modulation destination.";
    if (id.has("via"))
        return "Selects a secondary source that scales the routing depth.";
    if (id.has("polarity"))
        return "Chooses native, bipolar, unipolar or inverted source interpretation.";
    // Must precede the curve rule, since curvemode contains curve.
    if (route && id.has("curvemode"))
        return "Selects the route curve family: legacy-compatible Power or symmetric S-Curve.";
    if (route && id.has("curve"))
        return "Shapes the selected modulation curve; zero is linear.";
    if (id.has("smoothing") || id.has("lag"))
        return "Applies per-routing lag/smoothing to modulation changes.";
    if (id.has("amount"))
        return "Controls bipolar modulation depth.";
    if (id.is("qualityMode"))
        return "Selects internal DSP quality and oversampling factor.";
    // fixedVelocityEnabled ends up here: the enabled rule asks for a route, and no other word
    // matches. The caller then builds a text from the display name.
    return nullptr;
}

// One JUCE string per fixed text: the records share them instead of each
// holding a copy of its group and help text.
class FixedTexts
{
public:
    const juce::String& operator[](const char* text)
    {
        // One lookup both finds and inserts. References into an unordered_map survive later
        // insertions, so the returned string stays good while this object lives.
        auto [it, inserted] = strings.try_emplace(text);
        if (inserted)
            it->second = juce::String(text);
        return it->second;
    }

private:
    // Keyed by address, not by content, so keys must be literals or other text that outlives the
    // map. Equal literals at two addresses may give two strings, which rebuild allows for.
    std::unordered_map<const char*, juce::String> strings;
};
} // namespace

juce::String Tembra3ParameterMetadataRegistry::groupForId(const juce::String& id)
{
    return groupText(IdText(id));
}

juce::String Tembra3ParameterMetadataRegistry::descriptionForId(const juce::String& idText, const juce::String& name)
{
    // The pointer refers to a fixed literal, not into the temporary IdText, so it can be used
    // after that object is gone.
    if (const auto* text = fixedDescription(IdText(idText)))
        return text;
    return "Tembra3 parameter: " + name;
}

void Tembra3ParameterMetadataRegistry::rebuild(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    auto& built = lastBuilt();
    // Held for the whole rebuild: when two instances start together, the second waits and then
    // finds the first one's list ready to share.
    const std::lock_guard<std::mutex> held(built.lock);
    if (built.sorted != nullptr && listsBuiltParameters(parameters, built.parameters))
    {
        shared = built.sorted;
        return;
    }
    std::vector<Tembra3ParameterMetadata> entries;
    entries.reserve((std::size_t) parameters.size());
    for (auto* parameter : parameters)
        if (Tembra3ParameterMetadata record; readRecord(parameter, record))
            entries.push_back(std::move(record));
    // Copied before groups and texts are filled in and before the records are moved out below; the
    // next call compares against this plain, processor-ordered list.
    built.parameters = entries;
    FixedTexts fixed;
    for (auto& record : entries)
    {
        const IdText id(record.id);
        // The assignment shares the string's storage instead of copying its characters. The rank
        // lookup by address below depends on that.
        record.group = fixed[groupText(id)];
        const auto* text = fixedDescription(id);
        // The fallback text holds the parameter's own name, so it is made for the record and not
        // taken from the shared strings.
        record.description = text != nullptr ? fixed[text] : "Tembra3 parameter: " + record.name;
    }
    // Groups are few: rank them once in natural order, then sort by rank and
    // name. The records share one string per group text: find a record's rank
    // by that string's storage.
    std::unordered_map<const void*, int> rankOf;
    // One entry per storage address, so a text can occur twice: Cross Mod is written in two places
    // in groupText, and those literals need not share an address.
    std::vector<juce::String> distinct;
    for (const auto& record : entries)
        if (rankOf.try_emplace(record.group.getCharPointer().getAddress(), 0).second)
            distinct.push_back(record.group);
    // Keyed by text, which merges such doubles into one group.
    std::map<juce::String, int> rank;
    for (const auto& group : distinct)
        rank.emplace(group, 0);
    std::vector<juce::String> groups;
    for (const auto& [group, unused] : rank)
        groups.push_back(group);
    // The map hands the groups over in plain text order. As the sort is stable, groups that tie in
    // natural order keep that order, whatever the processor's parameter order is.
    std::stable_sort(groups.begin(), groups.end(), [](const juce::String& a, const juce::String& b) {
        return compare(tembra::text::NaturalKey(a), tembra::text::NaturalKey(b)) < 0;
    });
    for (std::size_t r = 0; r < groups.size(); ++r)
        rank[groups[r]] = (int) r;
    // Brings the rank back to the addresses, so two strings with the same group text get the same
    // number. The records still hold these strings, which keeps the addresses valid as keys.
    for (const auto& group : distinct)
        rankOf[group.getCharPointer().getAddress()] = rank[group];
    std::vector<std::pair<int, std::size_t>> order; // group rank, processor position
    // Sort keys, built once per record rather than in each comparison. Position i belongs to
    // entries[i], so neither vector may be reordered on its own.
    std::vector<tembra::text::NaturalKey> names;
    order.reserve(entries.size());
    names.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        order.emplace_back(rankOf[entries[i].group.getCharPointer().getAddress()], i);
        names.emplace_back(entries[i].name);
    }
    // Sorts small pairs instead of whole records. From (2,0), (0,1), (2,2) record 1 comes first,
    // then 0 and 2 by name; equal names keep their processor order.
    std::stable_sort(order.begin(), order.end(), [&names](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return compare(names[a.second], names[b.second]) < 0;
    });
    auto sorted = std::make_shared<std::vector<Tembra3ParameterMetadata>>();
    sorted->reserve(entries.size());
    // Each index occurs once in order, so no record is moved from twice. The entries are used up
    // after this loop.
    for (const auto& [groupRank, index] : order)
        sorted->push_back(std::move(entries[index]));
    // The cache takes its copy of the pointer first; after the move below, sorted is null.
    built.sorted = sorted;
    shared = std::move(sorted);
}

const Tembra3ParameterMetadata* Tembra3ParameterMetadataRegistry::find(const juce::String& id) const noexcept
{
    // The returned pointer leads into the shared list. Don't keep it across a rebuild of this
    // registry, which may release the last hold on that list.
    for (const auto& record : records())
        if (record.id == id)
            return &record;
    return nullptr;
}
