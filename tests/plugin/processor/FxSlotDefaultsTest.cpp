// Slot defaults: what a reset writes, which fields it leaves alone, that a
// slot at its defaults sends the host nothing, that the written values are
// the layout's own defaults, and that core effect banks start from their
// controls' own defaults (a dynamics gain at 0 dB, not the range's bottom).
#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"
#include "plugin/processor/PluginProcessor.h"

#include "engine/effects/CoreFxControls.h"

#include <gtest/gtest.h>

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

// "P" or "D" + number in the bank of a core effect type.
bool isCoreBankControl(const juce::String& suffix)
{
    for (int type = 34; type <= 56; ++type)
    {
        const juce::String key(tembra::expandedFxSpec(type).id);
        const auto rest = suffix.fromFirstOccurrenceOf(key, false, false);
        if (suffix.startsWith(key) && (rest.startsWith("P") || rest.startsWith("D"))
            && rest.substring(1).containsOnly("0123456789"))
            return true;
    }
    return false;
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

TEST(FxSlotDefaults, WrittenValuesAreTheLayoutDefaultsOutsideTheCoreBanks)
{
    Tembra3AudioProcessor p;
    int compared = 0;
    for (const auto& field : tembra::fxslot::slotDefaultFields())
    {
        const juce::String id = "fxSlot7" + field.suffix;
        auto* parameter = p.getParameterState().getParameter(id);
        if (parameter == nullptr)
            continue;
        if (isCoreBankControl(field.suffix))
            continue;
        EXPECT_NEAR(field.value, layoutDefault(p, id), 1.0e-3f * std::max(1.0f, std::abs(field.value))) << id;
        ++compared;
    }
    EXPECT_GT(compared, 400);
}

TEST(FxSlotDefaults, CoreBanksStartFromTheirControlsOwnDefaults)
{
    Tembra3AudioProcessor p;
    p.resetFxSlotBanksToDefaults(0);
    // Vector Dynamics: band gains, input and output at 0 dB, not -48 dB.
    for (int control : { 4, 9, 14 })
        EXPECT_NEAR(coreValue(p, 40, control, "fxSlot1VectorDynamicsP" + juce::String(control + 1)), 0.0f, 1.0e-3f);
    EXPECT_NEAR(coreValue(p, 40, 28, "fxSlot1VectorDynamicsD13"), 0.0f, 1.0e-3f);
    // Spectrum Gain Dynamics: the detector trim at 0 dB, not -24 dB.
    EXPECT_NEAR(coreValue(p, 43, 6, "fxSlot1SpectrumGainDynamicsP7"), 0.0f, 1.0e-3f);
    EXPECT_NEAR(coreValue(p, 43, 0, "fxSlot1SpectrumGainDynamicsP1"), -18.0f, 1.0e-2f);
    // Spectrum Set: the control defaults the catalogue already carried.
    EXPECT_NEAR(plain(p, "fxSlot1SpectrumSetP2"), 0.375f, 1.0e-5f);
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
