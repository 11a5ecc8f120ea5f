/*
 * Maps parameter IDs, sources and effect dials to destination numbers, and keeps the overlays that
 * sit over modulatable sliders. A slider's ID goes through parameterModulationTarget, where 0
 * means no destination. The scope functions then combine that number with raw parameter values, so
 * the same destination can accept a per-voice route in one sound and refuse it in another.
 * Registration hands the callbacks to each overlay as it is made, so they must be set first. The
 * registry owns the overlays, and removeDeadTargets has to run before their sliders can be taken
 * as alive.
 */
#include "ui/modulation/ModulationTargetRegistry.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/ModDestination.h"
#include "plugin/parameters/OvertoneFieldIds.h"
#include "ui/foundation/I18n.h"

#include <algorithm>
#include <array>
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui
{
namespace
{
using Scope = ModulationScope;

// Indexed by oscillator, 0 to 3. The numbers for the third and fourth oscillators do not continue
// those of the first two, so each control needs a table instead of a base plus an offset.
constexpr std::array<int, 4> waveTargets { 1, 2, 17, 18 };
constexpr std::array<int, 4> pitchTargets { 5, 6, 19, 20 };
constexpr std::array<int, 4> panTargets { 7, 8, 21, 22 };
constexpr std::array<int, 4> levelTargets { 9, 10, 23, 24 };
constexpr std::array<int, 4> warpTargets { 15, 16, 25, 26 };

struct ExactTarget
{
    const char* id;
    int destination;
};
// Compared by whole string, so an ID with a different suffix does not match. Several of these
// numbers are repeated as literals in the editor's set-up tables, and both places must agree.
constexpr ExactTarget exactTargets[] = {
    { "filterCutoffHz", 3 },       { "filter2CutoffHz", 11 },      { "filterResonance", 4 },
    { "filter2Resonance", 12 },    { "filterDriveDb", 38 },        { "filter2DriveDb", 41 },
    { "filterKeyTracking", 40 },   { "filter2KeyTracking", 43 },   { "filter1Mix", 39 },
    { "filter2Mix", 42 },          { "filter1CutoffSpread", 46 },  { "filter2CutoffSpread", 47 },
    { "filterBalance", 44 },       { "filterStereoSpread", 45 },   { "filter1VowelMorph", 77 },
    { "filter2VowelMorph", 79 },   { "filter1FormantShift", 78 },  { "filter2FormantShift", 80 },
    { "fmAmount", 13 },            { "ringAmount", 14 },           { "detuneCents", 48 },
    { "stereoSpread", 49 },        { "unisonCurve", 50 },          { "unisonRandomDetune", 51 },
    { "unisonRandomPan", 52 },     { "subGain", 34 },              { "noiseGain", 35 },
    { "ampGain", 33 },
};

// The number that follows `prefix` at the start of `id` (digits only), else -1.
int numberAfter(const juce::String& id, const juce::String& prefix)
{
    if (!id.startsWith(prefix))
        return -1;
    const auto rest = id.substring(prefix.length());
    // Text after the digits is ignored: with prefix "osc1OvertoneCopy", the ID
    // "osc1OvertoneCopy12V94" gives 12. Runs of more than three digits are refused, which keeps
    // the integer conversion in range.
    const auto digits = rest.initialSectionContainingOnly("0123456789");
    if (digits.isEmpty() || digits.length() > 3)
        return -1;
    return digits.getIntValue();
}

// Tries each rule for oscillators 1 to 4 in turn. The first oscillator also answers to IDs without
// a prefix, such as "pan" and "coarseSemitones", while the others need "osc2" to "osc4". Returns 0
// when nothing matches, so the caller goes on to its next rule.
int oscillatorTarget(const juce::String& id)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        const juce::String p = "osc" + juce::String(i + 1);
        if (id.startsWith(p + "OvertoneCopy") && id.endsWith("V94"))
        {
            const int number = numberAfter(id, p + "OvertoneCopy");
            // Copy numbers run from 1 but fields are indexed from 0, hence the subtraction. The
            // field's own ID goes back through parameterModulationTarget, so a copy and its field
            // share one destination.
            if (number >= 1 && number <= 72)
                return parameterModulationTarget(juce::String(parameters::overtoneFieldId(i, number - 1, false)));
        }
        const bool architecture = id.startsWith(p + "Architecture");
        if ((i == 0 ? id == "wavetablePosition" : id == p + "WavetablePosition") || id == p + "Wave"
            || (architecture && id.endsWith("Wave")))
            return waveTargets[index];
        // Character and drift are contiguous across the oscillators, 53 to 56 and 57 to 60, so the
        // index is simply added: "osc3Drift" gives 57 + 2 = 59.
        if (id == p + "Character" || (architecture && id.endsWith("Character")))
            return 53 + i;
        if (id == p + "Drift" || (architecture && id.endsWith("Drift")))
            return 57 + i;
        if ((i == 0 && id == "coarseSemitones") || id == p + "CoarseSemitones")
            return pitchTargets[index];
        if ((i == 0 && id == "pan") || id == p + "Pan")
            return panTargets[index];
        if ((i == 0 && id == "oscillatorGain") || id == p + "Gain")
            return levelTargets[index];
        if (id == p + "WarpAmount")
            return warpTargets[index];
    }
    return 0;
}

// Reads the current raw value. `missing` decides what an absent parameter means, and callers
// choose it deliberately: 0 makes a source count as global, while 1 keeps a target from being
// refused.
float raw(const juce::AudioProcessorValueTreeState& state, const juce::String& id, float missing)
{
    if (const auto* value = state.getRawParameterValue(id))
        return value->load();
    return missing;
}

// The LFO (1..8) whose rate, phase or amount a destination is; 0 for any other.
int sharedLfo(int d)
{
    // The one range that reaches LFO 5 to 8, for example 1807 - 1802 = 5. The three ranges below
    // cover LFO 1 to 4, for example 83 - 80 = 3.
    if (d >= 1803 && d <= 1810)
        return d - 1802;
    if (d >= 61 && d <= 64)
        return d - 60;
    if (d >= 81 && d <= 84)
        return d - 80;
    if (d >= 85 && d <= 88)
        return d - 84;
    return 0;
}

juce::String lfoScopeId(int n)
{
    return "lfo" + juce::String(n) + (n <= 4 ? "Scope" : "ScopeV7");
}

bool customSceneMode(const juce::AudioProcessorValueTreeState& state)
{
    return raw(state, "sceneCustomEnabled", 0.0f) >= 0.5f || static_cast<int>(raw(state, "homeSceneBank", 0.0f)) == 3;
}
} // namespace

// For "env3Amount" the fourth character is '3', which gives index 2. "env1Amount" yields -1,
// because the first envelope is known by its "ampEnv" IDs.
int envelopeAmountParameterIndex(const juce::String& id)
{
    if (id == "ampEnvAmount" || id == "ampEnvLevelV47")
        return 0;
    if (id.startsWith("env") && (id.endsWith("Amount") || id.endsWith("LevelV47")) && id.length() > 3)
    {
        const auto digit = id[3];
        if (digit >= '2' && digit <= '4')
            return static_cast<int>(digit - '0') - 1;
    }
    return -1;
}

// Rules run in a fixed order and the first hit returns, so a new rule's place decides which one
// wins when two could match. The numbers built here are the same ones the editor registers by
// hand.
int parameterModulationTarget(const juce::String& id)
{
    if (const int k = envelopeAmountParameterIndex(id); k >= 0)
        return 89 + k;
    if (id.endsWith("LevelV47"))
    {
        // Drops the eight characters of "LevelV47" and resolves the matching amount instead:
        // "lfo6LevelV47" becomes "lfo6AmountV6" and "lfo2LevelV47" becomes "lfo2Amount". The
        // rewritten ID no longer has that ending, so the recursion cannot come back here.
        const auto base = id.dropLastCharacters(8);
        const int n = numberAfter(base, "lfo");
        return parameterModulationTarget(base + (n > 4 ? "AmountV6" : "Amount"));
    }
    if (const int osc = oscillatorTarget(id); osc != 0)
        return osc;
    for (const auto& exact : exactTargets)
        if (id == exact.id)
            return exact.destination;
    // Additional destinations are numbered straight after the fixed ones.
    // modulationTargetAcceptsScope subtracts the same count to get back to the descriptor.
    if (const int index = additionalModParameterIndex(id.toStdString()); index >= 0)
        return modFixedDestinationCount + index;

    constexpr const char* stages[] = { "AttackMs", "DecayMs", "ReleaseMs" };
    for (int st = 0; st < 3; ++st)
    {
        const juce::String stage = stages[st];
        // The first envelope's IDs have no prefix and start in lower case, such as "attackMs". The
        // others take three numbers per envelope: "env3DecayMs" gives 65 + 3 * 2 + 1 = 72.
        if (id == stage.substring(0, 1).toLowerCase() + stage.substring(1))
            return 65 + st;
        for (int e = 2; e <= 4; ++e)
            if (id == "env" + juce::String(e) + stage)
                return 65 + 3 * (e - 1) + st;
    }
    for (int n = 1; n <= 4; ++n)
    {
        const juce::String p = "lfo" + juce::String(n);
        if (id == p + "RateHz" || id == p + "RateHz2")
            return 60 + n;
        if (id == p + "PhaseDegrees")
            return 80 + n;
        if (id == p + "Amount")
            return 84 + n;
    }
    return 0;
}

juce::String modulationSliderParameterId(const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    // A property that is absent reads as an empty string, so missing and empty both fall through
    // to the next choice.
    if (const auto id = properties["tembraModulationParameterId"].toString(); id.isNotEmpty())
        return id;
    if (const auto id = properties["tembraParameterId"].toString(); id.isNotEmpty())
        return id;
    return slider.getName();
}

bool modulationControlIsAvailable(const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    return slider.isEnabled() || static_cast<bool>(properties.getWithDefault("allowReadOnlyModTarget", false))
           || static_cast<bool>(properties.getWithDefault("allowInactiveModTarget", false));
}

bool controlShownUnder(const juce::Component& control, const juce::Component& root)
{
    // With a window, the showing check decides and `root` only supplies the peer. Without one, the
    // walk ends at `root` before testing the root's own visible flag, and a control outside its
    // tree gives false.
    if (root.getPeer() != nullptr)
        return tembra::ui::showing(control);
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
    {
        if (c == &root)
            return true;
        if (!c->isVisible())
            return false;
    }
    return false;
}

bool controlVisibleUnder(const juce::Component& control, const juce::Component& root)
{
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
    {
        if (c == &root)
            return true;
        if (!c->isVisible())
            return false;
    }
    // Reached only when the walk ran past the top without meeting `root` or a hidden component.
    return root.getPeer() != nullptr && tembra::ui::showing(control);
}

bool isLfoSharedDestination(int destination)
{
    return sharedLfo(destination) != 0;
}

// Meant for destinations that isLfoSharedDestination accepts; for others the number printed would
// be 0.
juce::String lfoPolyScopeHint(int destination)
{
    return "LFO " + juce::String(sharedLfo(destination)) + " / " + i18n::tr("SCOPE") + ": " + i18n::tr("Poly")
           + " (HOME / MOD)";
}

int bankDialFxDestination(int slot, int type, int dial)
{
    // Types 12 and 13 have their own blocks, 14 and above share the sixteen-dial block, and
    // everything else uses the first block.
    const int kind = type == 12 ? 2 : (type == 13 ? 3 : (type >= 14 ? 4 : 1));
    const int dials = kind == 4 ? 16 : 4;
    if (slot < 0 || slot > 15 || dial < 0 || dial >= dials)
        return 0;
    if (kind == 4)
        return 241 + 16 * slot + dial;
    // Each four-dial kind takes 32 codes per group of eight slots. Slots 0 to 7 cover 25 (slot 0,
    // kind 1, dial 0) to 120 (slot 7, kind 3, dial 3), and slots 8 to 15 cover 145 to 240.
    // Sixteen-dial codes follow from 241 to 496. The gaps, 1 to 24 and 121 to 144, hold the slot
    // rows' input, output and mix.
    return (slot < 8 ? -7 : 81) + 4 * slot + 32 * kind + dial;
}

ModulationScope currentModSourceScope(const juce::AudioProcessorValueTreeState& state, int source)
{
    // Scope 0 or 1 in the descriptor is final. Other values mean the scope depends on a parameter,
    // found by source number below; a source without a case counts as global.
    const int scope = modSourceDescriptor(static_cast<ModSource>(source)).scope;
    if (scope == 0 || scope == 1)
        return static_cast<Scope>(scope);
    const char* id = nullptr;
    switch (source)
    {
        case 1: case 47: id = "lfo1Scope"; break;
        case 2: case 48: id = "lfo2Scope"; break;
        case 28: id = "lfo3Scope"; break;
        case 29: id = "lfo4Scope"; break;
        case 34: id = "lfo5ScopeV7"; break;
        case 35: id = "lfo6ScopeV7"; break;
        case 36: id = "lfo7ScopeV7"; break;
        case 37: id = "lfo8ScopeV7"; break;
        case 16: id = "mseg1Scope"; break;
        case 17: id = "mseg2Scope"; break;
        case 42: id = "mseg3Scope"; break;
        case 43: id = "mseg4Scope"; break;
        default: return Scope::global;
    }
    return raw(state, id, 0.0f) >= 0.5f ? Scope::perVoice : Scope::global;
}

bool modulationTargetAcceptsScope(const juce::AudioProcessorValueTreeState& state, int d, ModulationScope scope)
{
    // Only a per-voice request depends on the current sound. The branches here can only refuse;
    // whatever they let through still has to pass the destination's fixed rule at the end.
    if (scope == Scope::perVoice)
    {
        if (d >= 27 && d <= 29)
        {
            const bool custom = customSceneMode(state);
            if (!custom && static_cast<int>(raw(state, "homeSceneBank", 0.0f)) == 2)
                return false;
            if (custom)
            {
                bool fxLane = false, synthLane = false;
                for (int k = 1; k <= 8; ++k)
                {
                    const int target = static_cast<int>(raw(state, "sceneCustom" + juce::String(k) + "Target", 0.0f));
                    fxLane = fxLane || (target >= 43 && target <= 58);
                    synthLane = synthLane || (target >= 1 && target <= 42);
                }
                // Custom lanes aimed solely at 43 to 58 refuse per-voice routes. Targets 45 and 12
                // together are accepted because 12 is a synth lane, and eight lanes at 0 are not
                // refused here either.
                if (fxLane && !synthLane)
                    return false;
            }
        }
        else if (const int n = sharedLfo(d); n != 0)
        {
            if (raw(state, lfoScopeId(n), 1.0f) < 0.5f)
                return false;
        }
        else if (d >= modFixedDestinationCount && d < modDestinationCount)
        {
            // The owner number selects the generator whose scope counts: owner 3 reads "lfo2Scope"
            // and owner 7 reads "mseg2Scope". Other owners leave the ID empty and add no
            // condition.
            const int owner = additionalModDescriptors[static_cast<std::size_t>(d - modFixedDestinationCount)].owner;
            juce::String id;
            if (owner >= 2 && owner <= 5)
                id = "lfo" + juce::String(owner - 1) + "Scope";
            else if (owner >= 6 && owner <= 9)
                id = "mseg" + juce::String(owner - 5) + "Scope";
            if (id.isNotEmpty() && raw(state, id, 1.0f) < 0.5f)
                return false;
        }
    }
    return modulationDestinationAcceptsScope(static_cast<ModDestination>(d), scope);
}

ModulationScope modulationRouteScope(const juce::AudioProcessorValueTreeState& state, int source, int via,
                                     int destination, int fxDestination)
{
    const auto s = static_cast<ModSource>(source), v = static_cast<ModSource>(via);
    // An FX destination, or a synth destination that refuses per-voice routes now, has both source
    // and via treated as global whatever their own scopes are.
    if (fxDestination != 0 || !modulationTargetAcceptsScope(state, destination, Scope::perVoice))
        return combinedModRouteScope(s, Scope::global, v, Scope::global);
    return combinedModRouteScope(s, currentModSourceScope(state, source), v, currentModSourceScope(state, via));
}

juce::String modulationTargetName(const juce::AudioProcessorValueTreeState& state, int d)
{
    if (d >= 27 && d <= 29)
    {
        constexpr const char* banks[] = { "OSC MIX", "TONE", "FX", "CUSTOM" };
        const int bank = raw(state, "sceneCustomEnabled", 0.0f) >= 0.5f
                             ? 3
                             : juce::jlimit(0, 2, static_cast<int>(raw(state, "homeSceneBank", 0.0f)));
        // The third vector destination is named by bank: 29 reads "OSC MIX MORPH" in bank 0 and
        // "TONE DEPTH" in bank 1.
        const char* suffix = d == 27 ? " X" : (d == 28 ? " Y" : (bank == 0 ? " MORPH" : " DEPTH"));
        return juce::String(banks[bank]) + suffix;
    }
    return modDestinationDescriptor(static_cast<ModDestination>(d)).name;
}

Tembra3ModulationTargetOverlay* ModulationTargetRegistry::registerTarget(juce::Slider& control, int destination,
                                                                         const juce::String& caption, int fxDestination)
{
    auto* parent = control.getParentComponent();
    if (parent == nullptr)
        return nullptr;
    Tembra3ModulationTargetOverlay::TargetAction action;
    // The callback is copied into the action, so replacing it later does not reach overlays
    // already made. The safe pointer turns null if the slider is deleted first.
    if (callbacks.targetAction != nullptr)
        action = [act = callbacks.targetAction, target = juce::Component::SafePointer<juce::Slider>(&control)](
                     int source, int d, int f, bool toggle) { act(target.getComponent(), source, d, f, toggle); };
    auto overlay = std::make_unique<Tembra3ModulationTargetOverlay>(control, destination, caption, std::move(action),
                                                                    callbacks.sourceGetter, callbacks.completion,
                                                                    fxDestination);
    overlay->setComponentID("mod.target." + juce::String(destination) + "." + juce::String(static_cast<int>(overlays.size())));
    parent->addChildComponent(*overlay);
    // The overlay is a sibling of the control, so the control's bounds are already in the right
    // coordinates.
    overlay->setBounds(control.getBounds());
    overlays.push_back(std::move(overlay));
    // The pointer survives growth of the list, since the list holds unique pointers, but it
    // dangles once removeDeadTargets erases this overlay.
    return overlays.back().get();
}

void ModulationTargetRegistry::removeDeadTargets()
{
    // Erasing destroys overlays and shifts the list, so this must not run while a caller is
    // iterating over targets().
    overlays.erase(std::remove_if(overlays.begin(), overlays.end(),
                                  [](const auto& overlay) { return overlay->getTargetControl() == nullptr; }),
                   overlays.end());
}

bool ModulationTargetRegistry::covers(const juce::Slider& control) const
{
    // Compares the slider itself, not its destination, because several sliders may share one
    // destination.
    return std::any_of(overlays.begin(), overlays.end(),
                       [&control](const auto& overlay) { return overlay->getTargetControl() == &control; });
}
} // namespace tembra::ui
