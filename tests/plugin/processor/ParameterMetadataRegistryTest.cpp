// Groups, help texts and the record order of the parameter metadata registry.
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/state/Tembra3ParameterMetadataRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

using Registry = Tembra3ParameterMetadataRegistry;

namespace
{
// A few named parameters, in a given order.
struct NamedParameters
{
    // Keeps the order of the braces, which the sorting tests rely on for their ties. Every
    // parameter runs from 0 to 1 with a default of 0.25, so plain and normalised defaults are the
    // same number.
    explicit NamedParameters(std::initializer_list<std::pair<const char*, const char*>> idsAndNames)
    {
        for (const auto& [id, name] : idsAndNames)
            list.add(owned.add(new juce::AudioParameterFloat(juce::ParameterID { id, 1 }, name, 0.0f, 1.0f, 0.25f)));
    }
    // Owns the parameters; the pointers in the list below refer to these objects and are good only
    // as long as this struct lives.
    juce::OwnedArray<juce::AudioProcessorParameter> owned;
    juce::Array<juce::AudioProcessorParameter*> list;
};
} // namespace

TEST(ParameterMetadataRegistry, GroupsFollowTheFirstMatchingRule)
{
    // Many of these IDs could fit more than one rule or sit just outside one. "osc2UnisonV2" goes
    // to its oscillator and not to "Unison", "lfo3Rate" has a numbered group while "lfo5Rate"
    // falls to "Other", and "Filter2Cutoff" falls to "Other" because its capital F does not match:
    // group rules heed case.
    const std::pair<const char*, const char*> cases[] = {
        { "filter3DriveDb", "Filter 1" },        { "filter2CutoffHz", "Filter 2" },     { "filterRouting", "Filter Routing" },
        { "osc2UnisonV2", "OSC 2" },             { "unisonVoices", "Unison" },           { "masterGain", "Master" },
        { "doraziAmount", "Dezuv EDU / Dorazi" }, { "mod12Amount", "Modulation Matrix" }, { "lfo3Rate", "LFO 3" },
        { "lfo5Rate", "Other" },                 { "env2AttackMs", "ENV 2" },           { "env5AttackMs", "Other" },
        { "mseg2Rate", "MSEG 2" },               { "fm4Algorithm", "Cross Mod" },       { "fxSlot16Mix", "FX / Slot Rack" },
        { "fxDelayTime", "FX / Delay" },         { "vectorX", "Ruvoro Vovo" },           { "macro3CC", "Performance / Macros" },
        { "arpRate", "Performance / Arpeggiator" }, { "performanceTempoBpm", "Performance / Clock" },
        { "wavetablePosition", "OSC 1" },        { "detuneCents", "Unison" },           { "subLevel", "Sub / Noise" },
        { "ringAmount", "Cross Mod" },           { "attackMs", "Amp" },                 { "glideMs", "Voice" },
        { "qualityMode", "Engine" },             { "finishEnabled", "Output / Finish" }, { "sceneOwnXY", "Other" },
        { "Filter2Cutoff", "Other" },
    };
    for (const auto& [id, group] : cases)
        EXPECT_EQ(Registry::groupForId(id), group) << id;
}

TEST(ParameterMetadataRegistry, HelpTextsFollowTheFirstMatchingRule)
{
    // The near pairs guard the order of the rules: "mod1CurveMode" must not receive the text of
    // "mod1Curve", nor "ampOutputDb" the general text about signal level. "filter1CUTOFFHz" still
    // gets the cutoff text, so case does not matter here, unlike in the groups.
    const std::pair<const char*, const char*> cases[] = {
        { "masterGain", "Controls signal level." },
        { "lfo1Amount", "Scales the complete modulation source. Each route keeps its own depth and direction. Zero mutes modulation while the generator clock continues; 100% preserves the original depth." },
        { "env3Amount", "Base envelope depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. The total is limited to 100%." },
        { "ampEnvAmount", "Base amplitude depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. The total is limited to 100%." },
        { "mod1Enabled", "Enables or bypasses this modulation route without deleting its settings." },
        { "mod1Source", "Selects the primary modulation source." },
        { "mod1FxTarget", "Selects an append-only Global FX rack target without changing the frozen Phase 4 destination list." },
        { "mod1CurveMode", "Selects the route curve family: legacy-compatible Power or symmetric S-Curve." },
        { "mod1Curve", "Shapes the selected modulation curve; zero is linear." },
        { "mod1SynthTargetCode", "Stores an extended synth destination while preserving the original host automation range of the legacy destination selector." },
        { "filter1CUTOFFHz", "Controls filter cutoff frequency." },
        { "osc1WarpPan", "Controls oscillator phase-domain waveform warping." },
        { "ampOutputDb", "Amplifier output level before the effect rack. Independent of source mixer levels, filter overload, FINISH bypass and final Master." },
        { "qualityMode", "Selects internal DSP quality and oversampling factor." },
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(Registry::descriptionForId(id, "Name"), text) << id;
    // No rule covers this ID, so the text is built from the display name. This is the one check
    // where the second argument shows in the result.
    EXPECT_EQ(Registry::descriptionForId("voiceMode", "Voice Mode"), "Tembra3 parameter: Voice Mode");
}

TEST(ParameterMetadataRegistry, SortsByGroupThenNaturalNameAndKeepsTiesInOrder)
{
    // The four IDs starting with "lfo1" share a group, so their names alone decide: "LFO 2 Rate"
    // comes before "LFO 10 Rate" because digits compare as numbers. "Same NAME" and "same name"
    // count as equal and stay as listed, which puts lfo1Upper before lfo1Lower although the IDs
    // would sort the other way.
    NamedParameters parameters({ { "lfo1Rate10", "LFO 10 Rate" }, { "lfo1Rate2", "LFO 2 Rate" }, { "masterGain", "Master Gain" },
                                { "lfo1Upper", "Same NAME" }, { "lfo1Lower", "same name" }, { "arpOn", "Arp" } });
    Registry registry;
    registry.rebuild(parameters.list);
    juce::StringArray ids;
    for (const auto& record : registry)
        ids.add(record.id);
    EXPECT_EQ(ids, juce::StringArray({ "lfo1Rate2", "lfo1Rate10", "lfo1Upper", "lfo1Lower", "masterGain", "arpOn" }));

    const auto* master = registry.find("masterGain");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->group, "Master");
    EXPECT_EQ(master->description, "Controls signal level.");
    EXPECT_FLOAT_EQ(master->defaultValue, 0.25f);
    EXPECT_EQ(registry.find("absent"), nullptr);

    // Six parameters must give six records again; a rebuild that appended would give twelve.
    registry.rebuild(parameters.list);
    EXPECT_EQ(registry.size(), 6u) << "a rebuild replaces the records";
}

TEST(ParameterMetadataRegistry, TheProcessorsRegistryCoversEveryParameterInSortedOrder)
{
    Tembra3AudioProcessor processor;
    const auto& registry = processor.getPresetManager().getMetadataRegistry();
    ASSERT_EQ(registry.size(), (size_t) processor.getParameters().size());
    // Comparing each record with the one before it is enough to prove the whole order. Equal names
    // within a group are allowed, hence <= for the names.
    for (size_t i = 1; i < registry.size(); ++i)
    {
        const auto& a = registry.records()[i - 1];
        const auto& b = registry.records()[i];
        const int byGroup = a.group.compareNatural(b.group);
        ASSERT_TRUE(byGroup < 0 || (byGroup == 0 && a.name.compareNatural(b.name) <= 0)) << a.id << " / " << b.id;
    }
    auto* cutoff = processor.getParameterState().getParameter("filterCutoffHz");
    const auto* record = registry.find("filterCutoffHz");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, cutoff->getName(128));
    EXPECT_EQ(record->steps, cutoff->getNumSteps());
    // The record holds the normalised default, as getDefaultValue() returns it, and not the value
    // in hertz.
    EXPECT_FLOAT_EQ(record->defaultValue, cutoff->getDefaultValue());
}

TEST(ParameterMetadataRegistry, ARegistryOfTheSameParametersTakesTheRecordsBuiltBeforeAndAChangeBuildsAfresh)
{
    NamedParameters first({ { "lfo1Rate10", "LFO 10 Rate" }, { "masterGain", "Master Gain" }, { "lfo1Rate2", "LFO 2 Rate" } });
    Registry built;
    built.rebuild(first.list);
    Registry again;
    again.rebuild(first.list);
    // The loop reads both registries with one index, so unequal sizes must end the test first.
    ASSERT_EQ(again.size(), built.size());
    for (size_t i = 0; i < built.size(); ++i)
    {
        const auto& a = built.records()[i];
        const auto& b = again.records()[i];
        // Contents are compared and not addresses, so the check holds whether the records are
        // shared or made again.
        EXPECT_TRUE(a.id == b.id && a.name == b.name && a.group == b.group && a.description == b.description) << a.id;
    }

    // The same IDs with other names (and so another order) are not the same parameters.
    NamedParameters renamed({ { "lfo1Rate10", "LFO 1 Rate" }, { "masterGain", "Master Gain" }, { "lfo1Rate2", "LFO 9 Rate" } });
    Registry other;
    other.rebuild(renamed.list);
    juce::StringArray ids;
    for (const auto& record : other)
        ids.add(record.id + "=" + record.name);
    // With the earlier names lfo1Rate2 came before lfo1Rate10 ("LFO 2" before "LFO 10"); now "LFO
    // 1" comes before "LFO 9" and the two change places. Records reused on the strength of the IDs
    // alone would show the old names and the old order.
    EXPECT_EQ(ids, juce::StringArray({ "lfo1Rate10=LFO 1 Rate", "lfo1Rate2=LFO 9 Rate", "masterGain=Master Gain" }));
    EXPECT_EQ(other.find("masterGain")->description, "Controls signal level.");
}

TEST(ParameterMetadataRegistry, TheProcessorsOrderIsAStableSortByNaturalGroupThenNaturalName)
{
    Tembra3AudioProcessor processor;
    const auto& registry = processor.getPresetManager().getMetadataRegistry();
    std::vector<const Tembra3ParameterMetadata*> expected;
    for (const auto& record : registry)
        expected.push_back(&record);
    std::map<juce::String, int> position;
    // Numbers the IDs in the processor's order: the size before each insertion is the next number,
    // so the first gets 0 and the second 1. A repeated ID keeps its first number and adds no
    // entry, which the size check below would reveal.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            position.emplace(withId->paramID, (int) position.size());
    ASSERT_EQ(position.size(), expected.size());
    // Puts the records back into the processor's order before the stable sort. Starting from the
    // registry's own order instead, the stable sort would keep any wrongly ordered ties and the
    // test would pass regardless.
    std::sort(expected.begin(), expected.end(), [&position](const auto* a, const auto* b) {
        return position.at(a->id) < position.at(b->id);
    });
    // Both comparisons ignore case (the false argument), so names that differ only in case are
    // ties and stay in the processor's order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto* a, const auto* b) {
        if (const int byGroup = a->group.compareNatural(b->group, false); byGroup != 0)
            return byGroup < 0;
        return a->name.compareNatural(b->name, false) < 0;
    });
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(registry.records()[i].id, expected[i]->id) << "record " << i;
}

TEST(ParameterMetadataRegistry, NamesTheNaturalOrderHoldsEqualKeepTheirListOrderAcrossOtherNames)
{
    // Names that may count as equal are kept apart in the list, with others between them, so a
    // sort that is not stable has a chance to mix them up.
    NamedParameters parameters({ { "lfo1B", "same name" }, { "lfo1Z", "LFO 3 Rate" }, { "lfo1A", "SAME NAME" },
                                { "lfo1Y", "LFO 03 Rate" }, { "lfo1C", "Same  Name" }, { "lfo1X", "LFO 3 rate" } });
    Registry registry;
    registry.rebuild(parameters.list);
    juce::StringArray ids;
    for (const auto& record : registry)
        ids.add(record.id);
    // Starts in list order, because the stable sort leaves ties as it finds them. The expected
    // order comes from compareNatural itself, so the test need not settle how a double space or
    // "03" compares with "3".
    juce::StringArray expected { "lfo1B", "lfo1Z", "lfo1A", "lfo1Y", "lfo1C", "lfo1X" };
    std::stable_sort(expected.begin(), expected.end(), [&parameters](const juce::String& a, const juce::String& b) {
        // The cast needs no check because NamedParameters adds nothing but AudioParameterFloat.
        const auto nameOf = [&parameters](const juce::String& id) {
            for (auto* p : parameters.list)
                if (static_cast<juce::AudioParameterFloat*>(p)->paramID == id)
                    return p->getName(128);
            return juce::String();
        };
        return nameOf(a).compareNatural(nameOf(b), false) < 0;
    });
    EXPECT_EQ(ids, expected);
}

// The registry is built on its first use, which may come from a host thread and
// the message thread at once: both see the one complete list.
TEST(ParameterMetadataRegistry, FirstUseFromTwoThreadsGivesBothTheCompleteList)
{
    Tembra3AudioProcessor processor;
    const auto& manager = processor.getPresetManager();
    // Each thread writes only its own slot, and the slots are compared after the join, so the test
    // itself needs no lock.
    const Registry* seen[2] = {};
    std::size_t sizes[2] = {};
    std::thread other([&] {
        seen[1] = &manager.getMetadataRegistry();
        // The size is taken at once, inside the thread, so a list handed out half filled would
        // show as a smaller count.
        sizes[1] = seen[1]->size();
    });
    seen[0] = &manager.getMetadataRegistry();
    sizes[0] = seen[0]->size();
    other.join();
    // Equal addresses mean that both threads were given one registry, not one each.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(sizes[0], (size_t) processor.getParameters().size());
    EXPECT_EQ(sizes[1], sizes[0]);
}
