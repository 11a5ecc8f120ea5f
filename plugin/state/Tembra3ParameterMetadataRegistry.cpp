#include "plugin/state/Tembra3ParameterMetadataRegistry.h"

#include <algorithm>
#include <initializer_list>

namespace
{
bool isOneOf(const juce::String& id, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return id == n; });
}

bool has(const juce::String& id, const char* part)
{
    return id.containsIgnoreCase(part);
}

// Numbered families whose group is a label plus the family number: the first
// prefix of `numbers` (e.g. "lfo" + 1..4) that the ID starts with.
juce::String numberedGroup(const juce::String& id, const char* prefix, const char* label, int first, int last)
{
    for (int n = first; n <= last; ++n)
        if (id.startsWith(prefix + juce::String(n)))
            return label + juce::String(n);
    return {};
}
} // namespace

juce::String Tembra3ParameterMetadataRegistry::groupForId(const juce::String& id)
{
    if (id.startsWith("dorazi"))
        return "Dezuv EDU / Dorazi";
    if (id.startsWith("mod"))
        return "Modulation Matrix";
    for (auto family : { numberedGroup(id, "lfo", "LFO ", 1, 4), numberedGroup(id, "env", "ENV ", 2, 4),
                         numberedGroup(id, "mseg", "MSEG ", 1, 2) })
        if (family.isNotEmpty())
            return family;
    if (id.startsWith("fm4"))
        return "Cross Mod";
    if (auto osc = numberedGroup(id, "osc", "OSC ", 1, 4); osc.isNotEmpty())
        return osc;
    if (isOneOf(id, { "filterRouting", "filterBalance", "filterSplitMode", "filterStrictSerial", "filterStereoSpread", "filter34Input" }))
        return "Filter Routing";
    if (id.startsWith("filter2"))
        return "Filter 2";
    if (id.startsWith("fxRack") || id.startsWith("fxSlot"))
        return "FX / Slot Rack";
    static const std::pair<const char*, const char*> legacyFx[] = { { "fxDist", "FX / Distortion" }, { "fxChorus", "FX / Chorus" },
                                                                     { "fxPhaser", "FX / Phaser" }, { "fxDelay", "FX / Delay" },
                                                                     { "fxReverb", "FX / Reverb" } };
    for (const auto& [prefix, group] : legacyFx)
        if (id.startsWith(prefix))
            return group;
    if (id.startsWith("vector"))
        return "Ruvoro Vovo";
    if (id.startsWith("macro"))
        return "Performance / Macros";
    if (id.startsWith("arp"))
        return "Performance / Arpeggiator";
    if (id.startsWith("chord"))
        return "Performance / Chord";
    if (id.startsWith("seq"))
        return "Performance / Sequencer";
    if (id == "performanceTempoBpm")
        return "Performance / Clock";
    if (id == "pitchBendRange")
        return "Performance";
    if (isOneOf(id, { "wavetablePosition", "phaseDegrees", "randomPhase", "pan", "coarseSemitones", "fineCents", "oscillatorGain",
                      "osc1FilterRoute", "osc1WarpMode", "osc1WarpAmount" }))
        return "OSC 1";
    if (has(id, "unison") || isOneOf(id, { "detuneCents", "stereoSpread" }))
        return "Unison";
    if (id.startsWith("sub") || id.startsWith("noise"))
        return "Sub / Noise";
    if (id.startsWith("filter"))
        return "Filter 1";
    if (isOneOf(id, { "syncMode", "fmAmount", "ringAmount" }))
        return "Cross Mod";
    if (isOneOf(id, { "attackMs", "decayMs", "sustainPercent", "releaseMs", "ampEnvAmount", "velocityAmount" }))
        return "Amp";
    if (isOneOf(id, { "voiceMode", "fixedVelocityEnabled", "fixedVelocityLevel", "glideMs", "retriggerMode" }))
        return "Voice";
    if (id == "qualityMode")
        return "Engine";
    if (id == "masterGain")
        return "Master";
    if (id.startsWith("finish"))
        return "Output / Finish";
    return "Other";
}

juce::String Tembra3ParameterMetadataRegistry::descriptionForId(const juce::String& id, const juce::String& name)
{
    if (id == "ampOutputDb")
        return "Amplifier output level before the effect rack. Independent of source mixer levels, filter overload, FINISH bypass and final Master.";
    if (id.startsWith("lfo") && id.endsWith("Amount"))
        return "Scales the complete modulation source. Each route keeps its own depth and direction. Zero mutes modulation while the generator clock continues; 100% preserves the original depth.";
    if (id.startsWith("lfo") && id.endsWith("OneShot"))
        return "Loop repeats continuously. One Shot runs one cycle from the current trigger phase, then holds its endpoint. The configured Note/Transport trigger restarts it.";
    if (id.startsWith("lfo") && id.endsWith("Skew"))
        return "Warps waveform symmetry without changing its cycle length. Zero keeps the original shape. Square becomes pulse width; Sample & Hold ignores skew.";
    if (id == "ampEnvAmount")
        return "Base amplitude depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. The total is limited to 100%.";
    if (id.startsWith("env") && id.endsWith("Amount"))
        return "Base envelope depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. The total is limited to 100%.";
    if (id.startsWith("finish"))
        return "Controls the optional post-FX, pre-Master Output Finish processor. Default-off preserves existing sounds.";
    if (id == "filterStereoSpread")
        return "Moves Filter 1 and Filter 2 toward opposite sides in Parallel or Split routing. Zero retains the original stereo image; serial routing ignores this control.";
    if (isOneOf(id, { "filter1CutoffSpread", "filter2CutoffSpread" }))
        return "Separates left/right cutoff frequencies by this total interval in semitones, around the current Cutoff. Positive values put the higher cutoff on the right. Zero preserves the original sound.";
    if (isOneOf(id, { "filter1StereoEnabled", "filter2StereoEnabled" }))
        return "Enables stereo cutoff separation. OFF matches left/right cutoffs while retaining L/R Spread and its modulation assignments.";
    if (isOneOf(id, { "filter1SceneCutoffEnabled", "filter2SceneCutoffEnabled" }))
        return "Allows scenes to control cutoff.";
    if (id == "sceneCustomRelativeControls")
        return "Base controls offset CUSTOM scenes relative to corner A.";
    const bool route = id.startsWith("mod");
    if (route && id.endsWith("SynthTargetCode"))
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
    for (const auto& [part, text] : plainRules)
        if (has(id, part))
            return text;
    if (has(id, "level") || has(id, "gain"))
        return "Controls signal level.";
    static const std::pair<const char*, const char*> timeRules[] = {
        { "attack", "Controls envelope attack time." },   { "decay", "Controls envelope decay time." },
        { "sustain", "Controls envelope sustain level." }, { "release", "Controls envelope release time." },
        { "rate", "Controls modulation rate." },           { "phase", "Controls oscillator or modulation phase." },
    };
    for (const auto& [part, text] : timeRules)
        if (has(id, part))
            return text;
    if (route && has(id, "enabled"))
        return "Enables or bypasses this modulation route without deleting its settings.";
    if (has(id, "source"))
        return "Selects the primary modulation source.";
    if (route && has(id, "fxtarget"))
        return "Selects an append-only Global FX rack target without changing the frozen Phase 4 destination list.";
    if (has(id, "destination"))
        return "Selects the modulation destination.";
    if (has(id, "via"))
        return "Selects a secondary source that scales the routing depth.";
    if (has(id, "polarity"))
        return "Chooses native, bipolar, unipolar or inverted source interpretation.";
    if (route && has(id, "curvemode"))
        return "Selects the route curve family: legacy-compatible Power or symmetric S-Curve.";
    if (route && has(id, "curve"))
        return "Shapes the selected modulation curve; zero is linear.";
    if (has(id, "smoothing") || has(id, "lag"))
        return "Applies per-routing lag/smoothing to modulation changes.";
    if (has(id, "amount"))
        return "Controls bipolar modulation depth.";
    if (id == "qualityMode")
        return "Selects internal DSP quality and oversampling factor.";
    return "Tembra3 parameter: " + name;
}

void Tembra3ParameterMetadataRegistry::rebuild(const juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    entries.clear();
    entries.reserve((std::size_t) parameters.size());
    for (auto* parameter : parameters)
    {
        auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameter);
        if (withId == nullptr || withId->getParameterID().isEmpty())
            continue;
        Tembra3ParameterMetadata record;
        record.id = withId->getParameterID();
        record.name = parameter->getName(128);
        record.group = groupForId(record.id);
        record.label = parameter->getLabel();
        record.description = descriptionForId(record.id, record.name);
        record.defaultValue = parameter->getDefaultValue();
        record.steps = parameter->getNumSteps();
        record.discrete = parameter->isDiscrete();
        entries.push_back(std::move(record));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Tembra3ParameterMetadata& a, const Tembra3ParameterMetadata& b) {
        if (const int byGroup = a.group.compareNatural(b.group, false); byGroup != 0)
            return byGroup < 0;
        return a.name.compareNatural(b.name, false) < 0;
    });
}

const Tembra3ParameterMetadata* Tembra3ParameterMetadataRegistry::find(const juce::String& id) const noexcept
{
    for (const auto& record : entries)
        if (record.id == id)
            return &record;
    return nullptr;
}
