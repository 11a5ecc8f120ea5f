// Slot defaults: what a reset writes, which fields it leaves alone, that a
// slot at its defaults sends the host nothing, that every written value is
// the one a new instance holds (whatever type the slot holds), and that a
// reset core effect starts from its mode's own control defaults (a dynamics
// gain at 0 dB, not the range's bottom) while its other banks are new.
#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"
#include "plugin/processor/PluginProcessor.h"

#include "engine/effects/CoreFxControls.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    int gestures = 0;
};

float plain(Tembra3AudioProcessor& p, const juce::String& id)
{
    return p.getParameterState().getRawParameterValue(id)->load();
}

float layoutDefault(Tembra3AudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.getParameterState().getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

float coreValue(Tembra3AudioProcessor& p, int type, int control, const juce::String& id)
{
    return tembra::coreFxMapNormalized(tembra::coreFxSpec(type, 0).controls[(size_t) control], plain(p, id));
}
} // namespace

TEST(FxSlotDefaults, ResetWritesTheSlotDefaultsAndKeepsTheOtherFields)
{
    Tembra3AudioProcessor p;
    for (const auto& [id, value] : { std::pair<const char*, float> { "fxSlot1DistMode", 0.0f },
                                     { "fxSlot1ShimmerTails", 0.0f },
                                     { "fxSlot1MixerLevelV45", 10.0f },
                                     { "fxSlot1OverdriveStagesV160", 3.0f },
                                     { "fxSlot1Mix", 30.0f },
                                     { "fxSlot1EchoP1", 900.0f },
                                     { "fxSlot1SpaceP2", 10.0f },
                                     { "fxSlot1HoldCc", 20.0f } })
        p.setParameterActualValueOnMessageThread(id, value);
    p.setParameterActualValueOnMessageThread("fxSlot1TypeCode", 16.0f); // an echo

    p.resetFxSlot(-1); // clamped to slot index 0
    EXPECT_EQ(plain(p, "fxSlot1DistMode"), 1.0f);
    EXPECT_EQ(plain(p, "fxSlot1ShimmerTails"), 1.0f);
    EXPECT_NEAR(plain(p, "fxSlot1MixerLevelV45"), 66.995056f, 1.0e-4f);
    EXPECT_EQ(plain(p, "fxSlot1OverdriveStagesV160"), 3.0f);
    EXPECT_EQ(plain(p, "fxSlot1HoldCc"), 20.0f);
    EXPECT_EQ(p.getFxSlotType(0), 15);
    // The echo's own bank and the mix take the echo's first voicing over the defaults.
    EXPECT_EQ(plain(p, "fxSlot1Mix"), 42.0f);
    EXPECT_FLOAT_EQ(plain(p, "fxSlot1EchoP1"), 380.0f);
    EXPECT_FLOAT_EQ(plain(p, "fxSlot1SpaceP2"), layoutDefault(p, "fxSlot1SpaceP2")); // every bank, not only the echo's

    p.setParameterActualValueOnMessageThread("fxSlot16DistMode", 0.0f);
    p.resetFxSlot(40);
    EXPECT_EQ(plain(p, "fxSlot16DistMode"), 1.0f);
}

TEST(FxSlotDefaults, ASecondResetSendsTheHostNothing)
{
    Tembra3AudioProcessor p;
    {
        // A new instance's slot already holds every default.
        GestureCounter counter;
        p.addListener(&counter);
        p.resetFxSlotBanksToDefaults(9);
        p.removeListener(&counter);
        EXPECT_EQ(counter.gestures, 0);
    }
    p.setParameterActualValueOnMessageThread("fxSlot3TypeCode", 41.0f); // a core effect
    p.setParameterActualValueOnMessageThread("fxSlot3VectorDynamicsP5", 0.9f);
    p.resetFxSlot(2);
    GestureCounter counter;
    p.addListener(&counter);
    p.resetFxSlot(2);
    p.removeListener(&counter);
    EXPECT_EQ(counter.gestures, 0);
    // The bank defaults alone (without the voicing a reset adds) likewise.
    p.resetFxSlotBanksToDefaults(2);
    p.addListener(&counter);
    p.resetFxSlotBanksToDefaults(2);
    p.removeListener(&counter);
    EXPECT_EQ(counter.gestures, 0);
}

TEST(FxSlotDefaults, TheToneFilterBankHasNoClock)
{
    bool toneMode = false;
    for (const auto& field : tembra::fxslot::slotDefaultFields())
    {
        EXPECT_NE(field.suffix, "ToneFilterSync");
        EXPECT_NE(field.suffix, "ToneFilterDivision");
        toneMode = toneMode || field.suffix == "ToneFilterMode";
        if (field.suffix.endsWith("Division") && field.suffix.length() > 8 && !field.suffix.startsWith("Delay")
            && !field.suffix.startsWith("Reverb"))
        {
            EXPECT_EQ(field.value, 6.0f) << field.suffix;
        }
    }
    EXPECT_TRUE(toneMode);
    for (const auto* suffix : { "Type", "TypeV2", "TypeCode", "Enabled", "InputDb", "OutputDb", "Mix", "OverdriveStagesV160",
                                "BelowExpansionV161", "MovingSpaceV186", "UtilityWidthScaleV162", "OutputPositionV2", "HoldCc" })
        for (const auto& field : tembra::fxslot::slotDefaultFields())
            EXPECT_NE(field.suffix, suffix);
}

TEST(FxSlotDefaults, WrittenValuesAreTheLayoutDefaults)
{
    Tembra3AudioProcessor p;
    int compared = 0;
    for (const auto& field : tembra::fxslot::slotDefaultFields())
    {
        const juce::String id = "fxSlot7" + field.suffix;
        if (p.getParameterState().getParameter(id) == nullptr)
            continue;
        EXPECT_NEAR(field.value, layoutDefault(p, id), 1.0e-3f * std::max(1.0f, std::abs(field.value))) << id;
        ++compared;
    }
    EXPECT_GT(compared, 800);
}

// For a slot of every type it can hold, after every field was moved at
// random, the reset gives each field the value a new instance holds: the
// banks of the core types 34..56 included.
TEST(FxSlotDefaults, ResetOfEveryTypeGivesEachFieldItsNewInstanceValue)
{
    Tembra3AudioProcessor fresh;
    Tembra3AudioProcessor p;
    juce::Random random(157);
    // Empty, then every type a slot can hold (the character units onwards).
    std::vector<int> types { 0 };
    for (int type = tembra::fxType(tembra::FxKind::vortrix); type <= tembra::lastExpandedFxType; ++type)
        types.push_back(type);
    for (const int type : types)
    {
        const int slot = type % 16;
        const juce::String prefix = "fxSlot" + juce::String(slot + 1);
        p.setFxSlotType(slot, type);
        ASSERT_EQ(p.getFxSlotType(slot), type);
        for (const auto& field : tembra::fxslot::slotDefaultFields())
            if (auto* parameter = p.getParameterState().getParameter(prefix + field.suffix))
                p.setParameterActualValueOnMessageThread(prefix + field.suffix,
                                                         parameter->convertFrom0to1(random.nextFloat()));
        p.resetFxSlotBanksToDefaults(slot);
        int compared = 0;
        for (const auto& field : tembra::fxslot::slotDefaultFields())
        {
            const juce::String id = prefix + field.suffix;
            if (p.getParameterState().getParameter(id) == nullptr)
                continue;
            const float expected = plain(fresh, id);
            EXPECT_NEAR(plain(p, id), expected, 1.0e-4f * std::max(1.0f, std::abs(expected))) << "type " << type << " " << id;
            ++compared;
        }
        EXPECT_GT(compared, 800) << type;
    }
}

// A reset Vector Dynamics slot: its own bank takes the first mode's start,
// every other bank (here the vector echo and the gain dynamics) a new
// instance's values.
TEST(FxSlotDefaults, AResetCoreSlotStartsItsModeAndRenewsTheOtherBanks)
{
    Tembra3AudioProcessor fresh;
    Tembra3AudioProcessor p;
    p.setParameterActualValueOnMessageThread("fxSlot1TypeCode", 41.0f);
    for (const char* id : { "fxSlot1VectorDynamicsP5", "fxSlot1VectorEchoP1", "fxSlot1SpectrumGainDynamicsP7",
                            "fxSlot1VectorSetD3" })
        p.setParameterActualValueOnMessageThread(id, 0.95f);
    p.resetFxSlot(0);
    for (int control : { 4, 9, 14 })
        EXPECT_NEAR(coreValue(p, 40, control, "fxSlot1VectorDynamicsP" + juce::String(control + 1)), 0.0f, 1.0e-3f);
    EXPECT_NEAR(coreValue(p, 40, 28, "fxSlot1VectorDynamicsD13"), 0.0f, 1.0e-3f);
    for (const char* id : { "fxSlot1VectorEchoP1", "fxSlot1SpectrumGainDynamicsP7", "fxSlot1SpectrumSetP2",
                            "fxSlot1VectorSetD3" })
        EXPECT_FLOAT_EQ(plain(p, id), plain(fresh, id)) << id;
    EXPECT_NEAR(plain(p, "fxSlot1VectorEchoP1"), 0.3f, 1.0e-5f);
}

TEST(FxSlotDefaults, AnAddedCoreEffectStartsFromItsModesDefaults)
{
    Tembra3AudioProcessor p;
    ASSERT_EQ(p.addFxEffect(40, 0), 0);
    for (int control : { 4, 9, 14 })
        EXPECT_NEAR(coreValue(p, 40, control, "fxSlot1VectorDynamicsP" + juce::String(control + 1)), 0.0f, 1.0e-3f);
    ASSERT_EQ(p.addFxEffect(47, 13), 1); // Vector Tone, "Vocal Bands"
    EXPECT_EQ(plain(p, "fxSlot2VectorToneMode"), 13.0f);
    const auto spec = tembra::coreFxSpec(47, 13);
    for (int k = 0; k < spec.controlCount; ++k)
    {
        const auto id = "fxSlot2VectorToneP" + juce::String(k + 1);
        if (p.getParameterState().getParameter(id) == nullptr)
            continue;
        const auto& control = spec.controls[(size_t) k];
        EXPECT_NEAR(tembra::coreFxMapNormalized(control, plain(p, id)), control.defaultValue,
                    1.0e-3f * std::max(1.0f, std::abs(control.defaultValue)))
            << id;
    }
    // A reset of a core slot comes back to the first mode's start, and a
    // second reset changes nothing.
    GestureCounter counter;
    p.resetFxSlot(0);
    p.addListener(&counter);
    p.resetFxSlot(0);
    p.removeListener(&counter);
    EXPECT_EQ(counter.gestures, 0);
}
