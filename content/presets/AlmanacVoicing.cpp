// The voiced layer of a "Zorovav Udevuda" program: one more oscillator set to
// a synthesis core and two or three core effects in FX slots 7 to 9, chosen
// by the program's category and the hash of its preset ID. Runs inside the
// load, after the program is applied; opens no transaction of its own.
#include "content/presets/PresetDerivationTables.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"

namespace
{
using juce::String;

// Builds a parameter ID: 2 and "Gain" give "osc2Gain".
String osc(int n, const char* field)
{
    return "osc" + String(n) + field;
}
} // namespace

void Tembra3PresetManager::voiceCircuitAlmanacPreset(const Entry& entry)
{
    namespace almanac = tembra::preset::almanac;
    // Category and ID hash are the only inputs, so a given preset gets the same voicing on each
    // load. An invalid voicing leaves the program untouched.
    const auto v = almanac::voicing(entry.category.toStdString(), (unsigned int) entry.id.hashCode());
    if (!v.valid)
        return;
    auto raw = [this](const String& parameterId) { return actualValue(parameterId); };
    auto set = [this](const String& parameterId, float value) { setActualValue(parameterId, value); };

    // The layer oscillator: the first of 2..4 that plays, else 2. A silent one
    // comes in below oscillator 1, in tune.
    int n = 2;
    for (int k = 2; k <= 4; ++k)
        if (raw(osc(k, "Enabled")) >= 0.5f)
        {
            n = k;
            break;
        }
    // Has to be tested before Enabled is set below, or a silent oscillator would look like a
    // playing one. The new gain sits 8 under oscillator 1 within -28..-15: -10 gives -18, while -4
    // gives -12 and is held at -15. An oscillator that already plays at -42 or more keeps its gain
    // and tuning.
    if (raw(osc(n, "Enabled")) < 0.5f || raw(osc(n, "Gain")) < -42.0f)
    {
        set(osc(n, "Gain"), juce::jlimit(-28.0f, -15.0f, raw("oscillatorGain") - 8.0f));
        set(osc(n, "CoarseSemitones"), 0.0f);
        set(osc(n, "FineCents"), 0.0f);
    }

    const int core = v.core;
    // Cores 2 to 4 use the partial structure and the others the wave circuit. Core 5 is the mixed
    // case: it selects synthesis core 2 like the partial cores but keeps the wave circuit.
    const bool partials = core >= 2 && core <= 4;
    set(osc(n, "Enabled"), 1.0f);
    set(osc(n, "Engine"), 0.0f);
    set(osc(n, "EngineV2"), 0.0f);
    set(osc(n, "EngineV3"), 0.0f);
    set(osc(n, "ArchitectureV4"), 0.0f);
    set(osc(n, "OvertoneV17"), partials ? 1.0f : 0.0f);
    set(osc(n, "SynthesisCoreV54"), core >= 2 ? 2.0f : 1.0f);
    set(osc(n, "WaveCircuitV19"), partials ? 0.0f : 1.0f);
    set(osc(n, "PartialStructureV19"), partials ? 1.0f : 0.0f);
    set(osc(n, "UnisonV2"), 1.0f);
    set(osc(n, "ReferenceUnisonV6"), 1.0f);

    // Scales the wave circuit values and the effect recipes; the partial branch depends on core
    // and variant instead. With core 1 and an amount of 0.5, P1 is 0.36 + 0.07 = 0.43 and P2 is
    // 0.8 + 0.16 = 0.96.
    const float a = v.amount;
    if (partials)
    {
        // P1 and P2 get the same number, offset by the variant: core 3 with variant 2 gives 16 for
        // both.
        const float base = core == 3 ? 14.0f : (core == 4 ? 9.0f : 6.0f);
        set(osc(n, "PartialStructureP1V19"), base + (float) v.variant);
        set(osc(n, "PartialStructureP2V19"), base + (float) v.variant);
        set(osc(n, "PartialStructureP5V19"), core == 3 ? -0.12f : (core == 4 ? -0.35f : -0.48f));
        set(osc(n, "PartialStructureP6V19"), core == 2 ? -0.78f : (core == 4 ? 0.55f : 0.24f));
    }
    else
    {
        set(osc(n, "WaveCircuitP1V19"), (core == 0 ? 0.12f : 0.36f) + 0.14f * a);
        set(osc(n, "WaveCircuitP2V19"), (core == 1 ? 0.8f : 0.24f) + 0.32f * a);
        set(osc(n, "WaveCircuitP3V19"), core == 5 ? 0.18f : 0.06f);
        set(osc(n, "WaveCircuitP5V19"), core == 1 ? 3.0f : 2.0f);
    }

    // The octave layer goes to oscillator 4 only while that is off, so a part already playing
    // there, including one chosen as the layer above, is not overwritten.
    const auto third = almanac::thirdEffectFor(entry.id.toStdString());
    if (third.octaveLayer && raw("osc4Enabled") < 0.5f)
    {
        set("osc4Enabled", 1.0f);
        set("osc4OvertoneV17", 1.0f);
        set("osc4SynthesisCoreV54", 2.0f);
        set("osc4PartialStructureV19", 1.0f);
        set("osc4PartialStructureP1V19", 6.0f);
        set("osc4PartialStructureP2V19", 6.0f);
        set("osc4CoarseSemitones", 12.0f);
        set("osc4Gain", -30.0f);
    }

    // The inserts; a slot 9 the program already uses stays as it is.
    auto writeEffect = [&](int slot, int code) {
        // The code is used as an index without a check, so a negative "no effect" value must be
        // filtered out by the caller, as is done for slot 9.
        const auto& recipe = almanac::effectRecipes[(size_t) code];
        const String prefix = "fxSlot" + String(slot);
        // Mode and control parameters are named by slot and effect type together, while type,
        // enable and mix belong to the slot alone.
        const String token = prefix + tembra::expandedFxSpec(recipe.type).id;
        const auto controls = tembra::coreFxSpec(recipe.type, recipe.variant);
        set(prefix + "TypeV2", 1.0f);
        set(prefix + "TypeCode", (float) (recipe.type + 1));
        set(prefix + "Enabled", 1.0f);
        set(prefix + "Mix", slot == 9 ? 0.6f * recipe.mix : recipe.mix);
        set(token + "Mode", (float) recipe.variant);
        for (int c = 0; c < controls.controlCount; ++c)
        {
            const auto& control = controls.controls[(size_t) c];
            // A recipe sets at most the first four controls, each evaluated at the amount; later
            // ones, and all of them when allDefaults is set, take the control's default.
            const float value = !recipe.allDefaults && c < 4 ? recipe.controls[(size_t) c].at(a) : control.defaultValue;
            // The numbering changes prefix after 16: index 0 is P1, index 15 is P16 and index 16
            // is D1.
            const String parameterId = c < 16 ? token + "P" + String(c + 1) : token + "D" + String(c - 15);
            set(parameterId, tembra::coreFxNormalizeValue(control, value));
        }
    };
    // Slots 7 and 8 are written whatever the program had there; only slot 9 gives way to an effect
    // in use. When slot 9 is written, its mix is cut to 0.6 of the recipe's, so 0.5 becomes 0.3.
    writeEffect(7, v.firstEffect);
    writeEffect(8, v.secondEffect);
    if (third.effect >= 0 && !(raw("fxSlot9Enabled") > 0.5f))
        writeEffect(9, third.effect);
}

void Tembra3PresetManager::describeAlmanacEntry(Entry& entry)
{
    // Uses the same category and ID hash as the voicing, so both must change together. An empty
    // text keeps the description the entry already has.
    const auto text = tembra::preset::almanac::description(entry.category.toStdString(), (unsigned int) entry.id.hashCode());
    if (!text.empty())
        entry.description = juce::String::fromUTF8(text.c_str());
}
