// RANDOMIZE and MUTATE of the creative drawer: offers the sound controls that
// may move (present, unlocked, in use), lets the seeded rule pick their new
// values, optionally re-picks wavetables, lifts a quiet sound to a usable
// level and writes it all as one undo step. Same inputs, same result.
#include "content/presets/ControlledMutation.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using tembra::preset::MutationControl;
using tembra::preset::MutationParameter;
using tembra::preset::MutationSection;

// Serves both as the level at which an oscillator counts as silent and as the floor from which the
// search for the loudest level starts.
constexpr float silentDb = -100.0f;
constexpr float liftTargetDb = -15.0f;
constexpr float repickMinimumAmount = 0.5f;
constexpr int wavetableEngine = 0;
// The FX types whose mix a variation may move.
constexpr int mixableFxTypes[] = { 14, 15, 23, 24, 25, 31, 32 };

juce::String osc(int n, const char* field) { return "osc" + juce::String(n) + field; }
juce::String fxSlot(int s, const char* field) { return "fxSlot" + juce::String(s) + field; }

// The controls on offer, their IDs and what the lift needs.
struct Offer
{
    // Runs parallel to ids: a control's key is its index there, so both lists must grow together.
    std::vector<MutationParameter> controls;
    juce::StringArray ids;
    juce::StringArray levels; // level IDs of the active oscillators
    bool waveOffered = false;
};
} // namespace

int Tembra3PresetManager::applyControlledMutation(unsigned int seed, float amount, bool randomise,
                                                  const std::array<bool, 6>& sectionLocks)
{
    // Non-finite input reads as 0; otherwise 150 gives 1.0 and 50 gives 0.5. At 0 the mutation
    // rule returns no changes and both the re-pick and the lift stay off.
    const float a = std::isfinite(amount) ? std::clamp(amount, 0.0f, 100.0f) / 100.0f : 0.0f;
    const bool oscillatorsLocked = sectionLocks[(size_t) MutationSection::oscillator];

    auto present = [this](const juce::String& id) { return parameters.getParameter(id) != nullptr; };
    auto rawValue = [this](const juce::String& id) { return actualValue(id); };

    Offer offer;
    // The order of these calls is part of the result: each offered control takes the next draw of
    // the seeded stream, so inserting or moving a call changes what a seed produces. A locked
    // parameter is left out here and therefore shifts the later draws, unlike a section lock,
    // which the rule applies after drawing.
    auto add = [&](const juce::String& id, MutationSection section, MutationControl control) {
        auto* parameter = parameters.getParameter(id);
        if (parameter == nullptr || isParameterLocked(id))
            return false;
        const auto& range = parameter->getNormalisableRange();
        offer.controls.push_back({ (std::uint64_t) offer.ids.size(), section, control, rawValue(id), range.start, range.end });
        offer.ids.add(id);
        return true;
    };

    for (int n = 1; n <= 4; ++n)
    {
        // Oscillator 1 keeps its level under an ID of its own. An oscillator is active when
        // enabled and, if it has a level, when that lies above -100 dB; exactly -100 is out.
        const auto level = n == 1 ? juce::String("oscillatorGain") : osc(n, "Gain");
        const bool active = present(osc(n, "Enabled")) && rawValue(osc(n, "Enabled")) >= 0.5f
                            && (!present(level) || rawValue(level) > silentDb);
        if (!active)
            continue;
        // Recorded before the sample check below, so an oscillator playing an imported sample
        // still takes part in the lift.
        offer.levels.add(level);
        if (processor.getOscillatorEngine(n - 1) == wavetableEngine)
            if (const auto bank = processor.getOscillatorWavetableBank(n - 1); bank != nullptr && bank->sample() != nullptr)
                continue; // an imported sample keeps its playback position
        if (add(processor.getOscillatorSourceParameterId(n - 1, "Wave"), MutationSection::oscillator, MutationControl::wave))
            offer.waveOffered = true;
        if (present(osc(n, "WarpMode")) && rawValue(osc(n, "WarpMode")) >= 1.0f)
            add(osc(n, "WarpAmount"), MutationSection::oscillator, MutationControl::warpAmount);
    }
    // These controls are shared by the oscillators, so they are offered once, and only if at least
    // one wave control was accepted.
    if (offer.waveOffered)
    {
        add("soundDnaGrain", MutationSection::oscillator, MutationControl::grain);
        add("soundDnaMotion", MutationSection::oscillator, MutationControl::motionAmount);
        add("stereoSpread", MutationSection::oscillator, MutationControl::stereoSpread);
    }
    // A filter whose mix is 0 is not offered at all and so takes no draws from the stream.
    for (const auto& [mix, prefix] : { std::pair<const char*, const char*> { "filter1Mix", "filter" }, { "filter2Mix", "filter2" } })
        if (present(mix) && rawValue(mix) > 0.0f)
        {
            const juce::String p(prefix);
            add(p + "CutoffHz", MutationSection::filter, MutationControl::cutoff);
            add(p + "Resonance", MutationSection::filter, MutationControl::resonance);
            add(p + "DriveDb", MutationSection::filter, MutationControl::drive);
        }
    for (int n = 1; n <= 4; ++n)
        add("lfo" + juce::String(n) + "RateHz", MutationSection::modulation, MutationControl::lfoRate);
    for (int s = 1; s <= 16; ++s)
    {
        // A missing flag reads as off: a slot without "Enabled" is skipped, while one lacking the
        // other two flags stays eligible.
        const auto on = [&](const char* field) { return present(fxSlot(s, field)) && rawValue(fxSlot(s, field)) >= 0.5f; };
        const int type = processor.getFxSlotType(s - 1);
        if (on("Enabled") && !on("AbsoluteOutputV4") && !on("ProcessorV2")
            && std::find(std::begin(mixableFxTypes), std::end(mixableFxTypes), type) != std::end(mixableFxTypes))
            add(fxSlot(s, "Mix"), MutationSection::effects, MutationControl::fxMix);
    }
    add("decayMs", MutationSection::voice, MutationControl::decay);
    add("releaseMs", MutationSection::voice, MutationControl::release);

    tembra::preset::MutationConfig config;
    config.seed = seed;
    config.amount = a;
    config.randomise = randomise;
    std::copy(sectionLocks.begin(), sectionLocks.end(), config.locks.begin());
    const auto changes = tembra::preset::buildControlledMutation(offer.controls, config);

    // The threshold is inclusive, so an amount of 50 is enough. The callback must also be set,
    // since it is called without a further check.
    const bool repick = randomise && a >= repickMinimumAmount && offer.waveOffered && !oscillatorsLocked && wavetableRepick;
    float loudest = silentDb;
    // A level without a parameter counts as 0 dB, which rules out a lift; a lift above 0 therefore
    // means that every listed level exists.
    for (const auto& level : offer.levels)
        loudest = std::max(loudest, present(level) ? rawValue(level) : 0.0f);
    // One shared offset brings the loudest oscillator to -15 dB and keeps the balance: levels of
    // -30 and -24 give a lift of 9 and end at -21 and -15.
    const float lift = a > 0.0f && !offer.levels.isEmpty() && !oscillatorsLocked ? std::max(liftTargetDb - loudest, 0.0f) : 0.0f;

    // Leaves before any undo transaction is opened, so a run without effect adds no empty undo
    // step.
    if (changes.empty() && !repick && lift <= 0.0f)
    {
        statusText = "Controlled mutation made no changes.";
        return 0;
    }

    const ScopedOutsideLoad bracket(*this);
    // Called for its side effect, the returned copy being dropped: it flushes pending parameter
    // values into the state tree, so earlier edits are not recorded under the step opened next.
    parameters.copyState();
    undoManager.beginNewTransaction(randomise ? "Controlled Random" : "Controlled Mutate");
    const int wavetablesChanged = repick ? wavetableRepick(seed, a, randomise) : 0;
    int count = 0;
    for (const auto& change : changes)
    {
        const auto& id = offer.ids[(int) change.key];
        // Counts a control only if its value reads back different, since a tiny change can vanish
        // once the parameter has stored it.
        const float before = rawValue(id);
        setActualValue(id, change.value);
        if (rawValue(id) != before)
            ++count;
    }
    if (lift > 0.0f)
    {
        count += offer.levels.size();
        for (const auto& level : offer.levels)
            setActualValue(level, rawValue(level) + lift);
    }
    // Flushes the new values while the named transaction is still open, so they belong to this
    // undo step.
    parameters.copyState();
    if (soundAppliedCallback)
        soundAppliedCallback();
    // Closes the step, so that whatever the user edits next is undone separately.
    undoManager.beginNewTransaction();

    statusText = (randomise ? "Randomized " : "Mutated ") + juce::String(count) + " sound controls and "
                 + juce::String(wavetablesChanged) + " wavetable selections (seed " + juce::String((juce::uint64) seed) + ").";
    return count + wavetablesChanged;
}
