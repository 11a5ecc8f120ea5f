// The almanac voicing written into a sound through the real processor: the
// layer oscillator and its core, the inserts in slots 7 to 9, and programs
// the voicing leaves alone.
#include "content/presets/PresetDerivationTables.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/content/presets/DerivedSoundTestSupport.h"

namespace
{
using tembra::test::DerivedSoundFixture;
namespace almanac = tembra::preset::almanac;
// These tests choose programs by the bits of their hash and check what the voicing writes for
// them. programId searches for an ID whose low hash bits pick the wanted core and effects, program
// wraps it in an entry of the almanac bank, and voiceCircuitAlmanacPreset then changes the current
// sound. The expected values come from the same hash: amountOf takes the amount from it, and
// expectInsert applies that amount to the recipe table. The tests that voice a sound reset it
// first, because the result depends on which oscillators and slots are already in use.
const juce::String programPrefix = "factory:collection:v1:preset:";

struct AlmanacVoicing : DerivedSoundFixture
{
    // A program ID whose hash has the `mask` bits as in `bits`, ending in `ending`.
    static juce::String programId(unsigned mask, unsigned bits, const juce::String& ending = {})
    {
        // The search has no upper limit, so `bits` must lie inside `mask`, or no hash can match.
        // With mask 0x7 about one ID in eight fits, so it ends after a few tries.
        for (int k = 0;; ++k)
        {
            const auto id = programPrefix + "t" + juce::String(k) + ending;
            if (((unsigned) id.hashCode() & mask) == bits)
                return id;
        }
    }
    static Tembra3PresetManager::Entry program(const juce::String& category, const juce::String& id)
    {
        Tembra3PresetManager::Entry entry;
        entry.category = category;
        entry.id = id;
        entry.bank = almanac::bankName;
        entry.compiledIndex = 0;
        return entry;
    }
    // Bits 8 to 15 of the hash as 0 to 1: a byte of 51 gives 0.2. The masks used here stay below
    // bit 8, so the amount is whatever the found ID happens to have and must be computed, not
    // written down.
    static float amountOf(const juce::String& id) { return (float) (((unsigned) id.hashCode() >> 8) & 255u) / 255.0f; }

    // The insert in slot N is the recipe's type, variant and mix with every control as the recipe says.
    void expectInsert(int slot, int code, float amount)
    {
        const auto& recipe = almanac::effectRecipes[(size_t) code];
        const juce::String prefix = "fxSlot" + juce::String(slot);
        // The mode and control parameters belong to a slot and an effect type together, so their
        // names carry both.
        const juce::String token = prefix + tembra::expandedFxSpec(recipe.type).id;
        // The type code is the type plus one, because 0 stands for an empty slot.
        EXPECT_EQ(actual(prefix + "TypeCode"), (float) recipe.type + 1) << slot;
        EXPECT_EQ(actual(prefix + "Enabled"), 1.0f) << slot;
        // Slot 9 gets 60 percent of the recipe's mix: a recipe mix of 15 arrives there as 9.
        EXPECT_NEAR(actual(prefix + "Mix"), slot == 9 ? 0.6f * recipe.mix : recipe.mix, 1e-3f) << slot;
        EXPECT_EQ(actual(token + "Mode"), (float) recipe.variant) << slot;
        const auto controls = tembra::coreFxSpec(recipe.type, recipe.variant);
        for (int c = 0; c < std::min(controls.controlCount, 16); ++c)
        {
            const auto& control = controls.controls[(size_t) c];
            // A recipe sets at most the first four controls. The rest, and all of them with
            // allDefaults, are expected at the control's own default.
            const float value = !recipe.allDefaults && c < 4 ? recipe.controls[(size_t) c].at(amount) : control.defaultValue;
            // The parameter holds the normalized position, so the expected value is converted from
            // the control's own unit first. Parameter names count from 1, the index from 0.
            EXPECT_NEAR(actual(token + "P" + juce::String(c + 1)), tembra::coreFxNormalizeValue(control, value), 2e-3f)
                << slot << " control " << c + 1;
        }
    }
};

TEST_F(AlmanacVoicing, ABassWithSeedBitZeroGetsTheFoldedCircuitLayer)
{
    resetSound();
    const auto id = programId(0x7u, 0x3u); // core 1, first effect 2, second effect 3
    const float a = amountOf(id);
    set("oscillatorGain", -4.0f);
    for (auto* n : { "osc2Enabled", "osc3Enabled", "osc4Enabled" })
        set(n, 0.0f);
    set("osc2CoarseSemitones", -12.0f);
    manager().voiceCircuitAlmanacPreset(program("Bass", id));

    // Oscillators 2 to 4 were off: oscillator 2 comes in 8 dB below
    // oscillator 1 (at most -15 dB), in tune.
    EXPECT_EQ(actual("osc2Enabled"), 1.0f);
    // Oscillator 1 is at -4 dB, so 8 dB below would be -12 dB. The upper limit of -15 dB is what
    // decides here.
    EXPECT_NEAR(actual("osc2Gain"), -15.0f, 1e-3f);
    EXPECT_EQ(actual("osc2CoarseSemitones"), 0.0f);
    EXPECT_EQ(actual("osc2SynthesisCoreV54"), 1.0f);
    EXPECT_EQ(actual("osc2WaveCircuitV19"), 1.0f);
    EXPECT_EQ(actual("osc2PartialStructureV19"), 0.0f);
    // The amount moves this control from 0.36 at 0 to 0.50 at 1, and the next one from 0.8 to
    // 1.12.
    EXPECT_NEAR(actual("osc2WaveCircuitP1V19"), 0.36f + 0.14f * a, 2e-3f);
    EXPECT_NEAR(actual("osc2WaveCircuitP2V19"), 0.8f + 0.32f * a, 2e-3f);
    EXPECT_NEAR(actual("osc2WaveCircuitP3V19"), 0.06f, 1e-3f);
    EXPECT_NEAR(actual("osc2WaveCircuitP5V19"), 3.0f, 1e-3f);
    expectInsert(7, 2, a);
    expectInsert(8, 3, a);
    EXPECT_EQ(actual("fxSlot9TypeCode"), 0.0f) << "no third effect for this program";
}

TEST_F(AlmanacVoicing, VariantBitsShapeThePartialsAndAPlayingOscillatorBecomesTheLayer)
{
    resetSound();
    set("osc2Enabled", 0.0f);
    set("osc3Enabled", 1.0f);
    set("osc3Gain", -20.0f);
    set("osc3CoarseSemitones", 7.0f);
    // Mask 0x37 fixes bits 0 to 2 and bits 4 and 5, and leaves bit 3 open. Bits 4 and 5 are both
    // set, which gives variant 3.
    const auto id = programId(0x37u, 0x35u); // "Pad": core 3, first effect 2, second effect 11, variant 3
    manager().voiceCircuitAlmanacPreset(program("Pad", id));
    // Oscillator 3 was already playing, so it takes the layer and oscillator 2 is not switched on
    // for it.
    EXPECT_EQ(actual("osc2Enabled"), 0.0f);
    EXPECT_NEAR(actual("osc3Gain"), -20.0f, 1e-3f) << "its level and tuning stay";
    EXPECT_EQ(actual("osc3CoarseSemitones"), 7.0f);
    EXPECT_EQ(actual("osc3OvertoneV17"), 1.0f);
    EXPECT_EQ(actual("osc3SynthesisCoreV54"), 2.0f);
    EXPECT_EQ(actual("osc3PartialStructureP1V19"), 17.0f) << "base 14 + variant 3";
    EXPECT_EQ(actual("osc3PartialStructureP2V19"), 17.0f);
    EXPECT_NEAR(actual("osc3PartialStructureP5V19"), -0.12f, 1e-3f);
    expectInsert(8, 11, amountOf(id)); // effect 11: every control at its default, mix 15
}

TEST_F(AlmanacVoicing, SlotNineTakesTheThirdEffectOnlyWhenItIsFree)
{
    const juce::String ending = "-2a447292-0397-5769-bedd-08fb1a6b9e07";
    // Mask 0 accepts any hash, so the search returns at k = 0 and the ID is always the prefix,
    // "t0" and this ending.
    const auto id = programId(0x0u, 0x0u, ending);
    resetSound();
    set("fxSlot9Enabled", 0.0f); // an empty slot that is switched off
    manager().voiceCircuitAlmanacPreset(program("Lead", id));
    // expectInsert also requires the slot to be enabled, so the voicing has to switch it on
    // itself.
    expectInsert(9, 11, amountOf(id)); // mix 9

    // The first half filled slot 9, so the sound is reset before the slot is given another effect.
    // The ID stays the same, which leaves the slot's state as the one difference.
    resetSound();
    set("fxSlot9TypeCode", 15.0f);
    set("fxSlot9Enabled", 1.0f);
    set("fxSlot9Mix", 50.0f);
    manager().voiceCircuitAlmanacPreset(program("Lead", id));
    EXPECT_EQ(actual("fxSlot9TypeCode"), 15.0f);
    EXPECT_EQ(actual("fxSlot9Mix"), 50.0f);
    EXPECT_EQ(actual("fxSlot7Enabled"), 1.0f) << "slots 7 and 8 are still voiced";
}

TEST_F(AlmanacVoicing, ACategoryWithoutAFamilyChangesNothingAndLockFxKeepsTheRack)
{
    resetSound();
    const auto before = values();
    // Category names match by case: "bass" has no family, while "Bass" below has one with the same
    // hash bits.
    manager().voiceCircuitAlmanacPreset(program("bass", programId(0x1u, 0x1u)));
    EXPECT_EQ(values(), before);

    processor->getProjectOptions().setProjectOption("lockFx", true);
    manager().voiceCircuitAlmanacPreset(program("Bass", programId(0x1u, 0x1u)));
    // The lock has to hold during the call alone; the checks below just read parameters.
    processor->getProjectOptions().setProjectOption("lockFx", false);
    EXPECT_EQ(actual("osc2SynthesisCoreV54"), 1.0f) << "the layer is still written";
    EXPECT_EQ(actual("fxSlot7TypeCode"), 0.0f);
    EXPECT_EQ(actual("fxSlot7Mix"), 100.0f);
}

TEST_F(AlmanacVoicing, TheBrowserDescriptionFollowsTheEntrysVoicing)
{
    const auto id = programId(0x7u, 0x0u);
    auto entry = program("Bass", id);
    entry.description = "Stored words";
    Tembra3PresetManager::describeAlmanacEntry(entry);
    EXPECT_EQ(entry.description.toStdString(), almanac::description("Bass", (unsigned) id.hashCode()));
    EXPECT_TRUE(entry.description.startsWith("A soft Vector Table layer supports the main oscillator."));

    // The same ID under a category without a voicing, so the category alone decides that the
    // stored words stay.
    auto other = program("Ambient", id);
    other.description = "Stored words";
    Tembra3PresetManager::describeAlmanacEntry(other);
    EXPECT_EQ(other.description, "Stored words");
}
} // namespace
