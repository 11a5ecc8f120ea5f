// Route encoding through the processor's real parameter tree: where each
// code is stored, how stored values read back (the engine reads the same
// parameters and must agree), the gestures and undo step of one edit, and
// values that are not finite.
#include "ui/modulation/ModulationRouteEncoding.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/snapshot/ModulatorSnapshot.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace ui = tembra::ui;
namespace engine = tembra::snapshot::modulation;

namespace
{
// GoogleTest builds a new fixture for each test, so each one starts with its own processor and no
// routes left over from another test.
class RouteEncoding : public ::testing::Test
{
protected:
    juce::AudioProcessorValueTreeState& state() { return processor.getParameterState(); }

    // Reads the plain value, not the 0 to 1 form. An unknown id yields a null pointer here, so
    // misspelt ids crash instead of failing neatly.
    float raw(const juce::String& id) { return state().getRawParameterValue(id)->load(); }
    // The path a host would use: the value is snapped to the legal range, listeners are told and
    // the raw value follows.
    void store(const juce::String& id, float value)
    {
        auto* parameter = state().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    // Writes the atomic behind the parameter directly, without range snapping or listeners. That
    // is the way to get a NaN or an infinity into a field, because store() would convert it first.
    void storeRaw(const juce::String& id, float value) { state().getRawParameterValue(id)->store(value); }

    // Routes count from 0 here, so write(2, ...) edits "mod3". The assertion covers the edit being
    // accepted, not whether it changed anything.
    void write(int route, const std::function<void(ui::ModulationRouteEdit&, const juce::String&)>& body)
    {
        ASSERT_TRUE(ui::editModulationRoute(state(), route, "Change modulation destination", body));
    }

    void storeAll(const juce::String& prefix, std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [field, value] : values)
            store(prefix + field, value);
    }
    // Every field of a group holds something before a write, so clearing shows.
    void fillDestinationGroups(const juce::String& p)
    {
        // All values are non-zero, so a field that the write forgets to clear stands out against
        // the expected 0.
        storeAll(p, { { "Destination", 10 }, { "SynthTargetCode", 2 }, { "SynthTargetWide", 60 }, { "SynthTargetV2", 900 },
                      { "FxTarget", 7 }, { "FxTargetCode", 30 }, { "FxTargetWide", 300 } });
    }
    void fillSourceGroup(const juce::String& p)
    {
        storeAll(p, { { "Source", 20 }, { "SourceV6", 3 }, { "SourceV47", 5 }, { "SourceNoteEventV151", 2 },
                      { "SourceLorenzZV167", 1 } });
    }

    // Passes the same stored fields to the engine's own decoder, widest field first. UI and engine
    // decode separately, so a change to one alone shows up as a mismatch here.
    int engineSynthTarget(const juce::String& p)
    {
        return engine::synthDestination(raw(p + "SynthTargetV2"), raw(p + "SynthTargetWide"),
                                         raw(p + "SynthTargetCode"), raw(p + "Destination"));
    }
    // The engine's counterpart of ui::readRouteSource for the main source, fed with all five
    // fields of the group.
    int engineSource(const juce::String& p)
    {
        return engine::sourceCode(raw(p + "Source"), raw(p + "SourceV6"), raw(p + "SourceV47"),
                                  raw(p + "SourceNoteEventV151"), raw(p + "SourceLorenzZV167"));
    }

    Tembra3AudioProcessor processor;
};

TEST_F(RouteEncoding, RoutePrefixesCoverExactlyTheSixtyFourRoutes)
{
    EXPECT_EQ(ui::modulationRoutePrefix(0), "mod1");
    EXPECT_EQ(ui::modulationRoutePrefix(63), "mod64");
    // An index outside 0 to 63 gives an empty prefix, not the name of a route that does not exist.
    EXPECT_TRUE(ui::modulationRoutePrefix(64).isEmpty());
    EXPECT_TRUE(ui::modulationRoutePrefix(-1).isEmpty());
    for (auto* field : ui::modulationRouteFields)
        EXPECT_NE(state().getParameter(juce::String("mod64") + field), nullptr) << field;
}

// Up to 44 a code is stored as it is in Destination, 45 to 47 go to SynthTargetCode less 44 (47
// becomes 3), 48 to 80 go unchanged to SynthTargetWide and larger ones to SynthTargetV2. The cases
// sit on both sides of each switch.
TEST_F(RouteEncoding, SynthDestinationsGoToOneFieldOfTheGroup)
{
    struct Case
    {
        int code;
        // Keyed by pointer, which is enough because the map is walked and not searched by name.
        std::map<const char*, float> stored; // every field of the group
    };
    const Case cases[] = {
        { 0, { { "Destination", 0 }, { "SynthTargetCode", 0 }, { "SynthTargetWide", 0 }, { "SynthTargetV2", 0 } } },
        { 44, { { "Destination", 44 }, { "SynthTargetCode", 0 }, { "SynthTargetWide", 0 }, { "SynthTargetV2", 0 } } },
        { 45, { { "Destination", 0 }, { "SynthTargetCode", 1 }, { "SynthTargetWide", 0 }, { "SynthTargetV2", 0 } } },
        { 47, { { "Destination", 0 }, { "SynthTargetCode", 3 }, { "SynthTargetWide", 0 }, { "SynthTargetV2", 0 } } },
        { 48, { { "Destination", 0 }, { "SynthTargetCode", 0 }, { "SynthTargetWide", 48 }, { "SynthTargetV2", 0 } } },
        { 80, { { "Destination", 0 }, { "SynthTargetCode", 0 }, { "SynthTargetWide", 80 }, { "SynthTargetV2", 0 } } },
        { 81, { { "Destination", 0 }, { "SynthTargetCode", 0 }, { "SynthTargetWide", 0 }, { "SynthTargetV2", 81 } } },
        { 2026, { { "Destination", 0 }, { "SynthTargetCode", 0 }, { "SynthTargetWide", 0 }, { "SynthTargetV2", 2026 } } },
    };
    const juce::String p = "mod3";
    for (const auto& c : cases)
    {
        fillDestinationGroups(p);
        write(2, [&](ui::ModulationRouteEdit& edit, const juce::String& prefix) {
            // The body names just "Destination". The edit object picks the field that carries the
            // code and clears the others.
            edit.set(prefix + "Destination", static_cast<float>(c.code));
        });
        for (const auto& [field, value] : c.stored)
            EXPECT_EQ(raw(p + field), value) << "destination " << c.code << " field " << field;
        EXPECT_EQ(ui::readSynthTarget(state(), p), c.code);
        EXPECT_EQ(engineSynthTarget(p), c.code) << "the engine reads another destination";
    }
}

// Codes up to 24 are stored as they are in FxTarget. Codes 25 to 240 go to FxTargetCode and 241 to
// 496 to FxTargetWide, both plus one: 25 becomes 26 and 496 becomes 497. Zero in those two fields
// means "not used here".
TEST_F(RouteEncoding, FxDestinationsGoToOneFieldOfTheGroup)
{
    struct Case
    {
        int code;
        float base, code1, wide;
    };
    const Case cases[] = { { 0, 0, 0, 0 }, { 24, 24, 0, 0 }, { 25, 0, 26, 0 }, { 240, 0, 241, 0 },
                           { 241, 0, 0, 242 }, { 496, 0, 0, 497 } };
    const juce::String p = "mod9";
    for (const auto& c : cases)
    {
        fillDestinationGroups(p);
        write(8, [&](ui::ModulationRouteEdit& edit, const juce::String& prefix) {
            edit.set(prefix + "FxTarget", static_cast<float>(c.code));
        });
        EXPECT_EQ(raw(p + "FxTarget"), c.base) << c.code;
        EXPECT_EQ(raw(p + "FxTargetCode"), c.code1) << c.code;
        EXPECT_EQ(raw(p + "FxTargetWide"), c.wide) << c.code;
        EXPECT_EQ(ui::readFxTarget(state(), p), c.code);
        // The engine must undo the same offset of one, or the route would move the neighbouring FX
        // control.
        EXPECT_EQ(engine::fxDestination(raw(p + "FxTargetWide"), raw(p + "FxTargetCode"), raw(p + "FxTarget")), c.code);
    }
}

TEST_F(RouteEncoding, EverySourceCodeRoundTripsAndLfoFiveToEightSwitchOn)
{
    const juce::String p = "mod12";
    for (int code = 0; code <= ui::highestRouteSource; ++code)
    {
        // Refilled on each round, so every code is written over a group in which all five fields
        // hold something.
        fillSourceGroup(p);
        write(11, [&](ui::ModulationRouteEdit& edit, const juce::String& prefix) {
            ui::writeRouteSource(edit, prefix, code, false);
        });
        EXPECT_EQ(ui::readRouteSource(state(), p, false), code);
        EXPECT_EQ(engineSource(p), code) << "the engine reads another source";
        // Counts the non-zero fields. A second carrier could hide the right one, since the readers
        // stop at the first field that holds a code; source 0 must leave none.
        int carriers = 0;
        for (auto* field : { "Source", "SourceV6", "SourceV47", "SourceNoteEventV151", "SourceLorenzZV167" })
            carriers += raw(p + field) != 0.0f ? 1 : 0;
        EXPECT_EQ(carriers, code == 0 ? 0 : 1) << "source " << code;
    }

    fillSourceGroup(p);
    // The loop above has already routed these LFOs and so switched them on. They go off again to
    // show which one the next write turns on.
    for (int lfo = 5; lfo <= 8; ++lfo)
        store("lfo" + juce::String(lfo) + "EnabledV6", 0);
    write(11, [&](ui::ModulationRouteEdit& edit, const juce::String& prefix) { ui::writeRouteSource(edit, prefix, 35, false); });
    // Code 35 is stored as 2 in SourceV6, whose values start at code 34.
    EXPECT_EQ(raw(p + "SourceV6"), 2.0f);
    EXPECT_EQ(raw("lfo6EnabledV6"), 1.0f) << "routing LFO 6 switches it on";
    // Routing one LFO must not wake its neighbours.
    EXPECT_EQ(raw("lfo5EnabledV6"), 0.0f);

    // The via group is its own.
    write(11, [&](ui::ModulationRouteEdit& edit, const juce::String& prefix) { ui::writeRouteSource(edit, prefix, 44, true); });
    // Code 44 is the first note event source, so it is stored as 1, in the field with the Via
    // name.
    EXPECT_EQ(raw(p + "ViaNoteEventV151"), 1.0f);
    EXPECT_EQ(ui::readRouteSource(state(), p, true), 44);
    // Writing the via source left the main source as it was.
    EXPECT_EQ(ui::readRouteSource(state(), p, false), 35);
}

TEST_F(RouteEncoding, ReadersConsultTheFieldsInTheirOrder)
{
    const juce::String p = "mod20";
    fillSourceGroup(p);
    // The value counts up from 46, so 2 gives 48, although the other four fields still hold codes
    // of their own.
    store(p + "SourceLorenzZV167", 2);
    EXPECT_EQ(ui::readRouteSource(state(), p, false), 48) << "LFO 2 Lorenz Z whatever the rest hold";
    store(p + "SourceLorenzZV167", 0);
    // With the Lorenz field at 0 the note event field is next, and 43 + 3 = 46 wins over the three
    // older fields.
    store(p + "SourceNoteEventV151", 3);
    EXPECT_EQ(ui::readRouteSource(state(), p, false), 46);

    store(p + "Destination", 12);
    // A writer would put code 5 in Destination, yet the reader accepts small codes in this field
    // too and lets them win over the 12.
    store(p + "SynthTargetV2", 5);
    EXPECT_EQ(ui::readSynthTarget(state(), p), 5) << "a whole code in the widest field";
    store(p + "SynthTargetV2", 3000);
    store(p + "SynthTargetWide", 60);
    EXPECT_EQ(ui::readSynthTarget(state(), p), 60) << "3000 is no destination: the next field decides";
    store(p + "SynthTargetWide", 0);
    EXPECT_EQ(ui::readSynthTarget(state(), p), 12);

    store(p + "FxTarget", 9);
    // The stored 26 means code 25, and it takes priority over the 9 in FxTarget.
    store(p + "FxTargetCode", 26);
    EXPECT_EQ(ui::readFxTarget(state(), p), 25);
    store(p + "FxTargetCode", 0);
    EXPECT_EQ(ui::readFxTarget(state(), p), 9);
}

TEST_F(RouteEncoding, ValuesThatAreNotFiniteReadZeroOrFallThrough)
{
    const juce::String p = "mod30";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : { nan, inf, -inf })
    {
        store(p + "SourceV47", 2);
        storeRaw(p + "SourceLorenzZV167", bad);
        // The bad value is passed over and the next filled field decides: 37 + 2 = 39.
        EXPECT_EQ(ui::readRouteSource(state(), p, false), 39) << bad;
        store(p + "SourceV47", 0);
        store(p + "SourceV6", 0);
        store(p + "SourceNoteEventV151", 0);
        // The other fields were zeroed just above, so there is nothing left to fall back on and
        // the result is "no source".
        storeRaw(p + "Source", bad);
        EXPECT_EQ(ui::readRouteSource(state(), p, false), 0) << bad;

        store(p + "SynthTargetWide", 70);
        storeRaw(p + "SynthTargetV2", bad);
        EXPECT_EQ(ui::readSynthTarget(state(), p), 70) << bad;
        store(p + "SynthTargetWide", 0);
        store(p + "SynthTargetCode", 0);
        storeRaw(p + "Destination", bad);
        EXPECT_EQ(ui::readSynthTarget(state(), p), 0) << bad;

        store(p + "FxTargetCode", 100);
        storeRaw(p + "FxTargetWide", bad);
        // The bad wide field is skipped and the stored 100 gives code 99 after the offset of one.
        EXPECT_EQ(ui::readFxTarget(state(), p), 99) << bad;
        store(p + "FxTargetCode", 0);
        storeRaw(p + "FxTarget", bad);
        EXPECT_EQ(ui::readFxTarget(state(), p), 0) << bad;
    }

    // A value that is not finite writes nothing, not a half group.
    store(p + "SynthTargetV2", 900);
    // A normal write of a destination clears SynthTargetV2 first or last; the 900 still being
    // there shows that the value was checked before any field was touched.
    write(29, [&](ui::ModulationRouteEdit& edit, const juce::String& prefix) { edit.set(prefix + "Destination", nan); });
    EXPECT_EQ(raw(p + "SynthTargetV2"), 900.0f);
}

// Gestures, notifications and the state tree as the host and undo see them.
class GestureLog : public juce::AudioProcessorParameter::Listener
{
public:
    // Listens to all parameters, not just the route's, so a stray write elsewhere shows up in the
    // maps. The state must outlive the log, which keeps a reference to it.
    GestureLog(juce::AudioProcessorValueTreeState& s) : state(s)
    {
        for (auto* parameter : s.processor.getParameters())
            parameter->addListener(this);
    }
    // Removes the listeners before the log dies. The tests put each log in its own block, so undo
    // and redo later on are not recorded.
    ~GestureLog() override
    {
        for (auto* parameter : state.processor.getParameters())
            parameter->removeListener(this);
    }

    void parameterValueChanged(int index, float) override { ++notifications[idOf(index)]; }
    void parameterGestureChanged(int index, bool starting) override
    {
        const auto id = idOf(index);
        if (starting)
        {
            ++begins[id];
            // Catches an edit that closes a parameter's gesture and opens it again for a second
            // write, which a host would see as two separate moves.
            EXPECT_EQ(ends[id], 0) << id << ": a gesture began after one ended";
            return;
        }
        ++ends[id];
        // The state tree already holds the new value when the gesture ends.
        auto* parameter = state.getParameter(id);
        // JUCE normally copies parameter values to the tree on a timer. Finding the new value here
        // means the edit did not wait for it.
        const auto stored = state.state.getChildWithProperty("id", id).getProperty("value");
        EXPECT_EQ(static_cast<float>(stored), parameter->convertFrom0to1(parameter->getValue())) << id;
    }

    std::map<juce::String, int> begins, ends, notifications;

private:
    juce::String idOf(int index)
    {
        // Parameters without an id are logged under their index, so they still show up as
        // unexpected entries.
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*>(state.processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID : juce::String(index);
    }
    juce::AudioProcessorValueTreeState& state;
};

TEST_F(RouteEncoding, OneEditIsOneGesturePerTouchedParameterAndOneUndoStep)
{
    auto& undo = processor.getUndoManager();
    const auto writeRoute = [&](int route, std::initializer_list<float> amounts) {
        return ui::editModulationRoute(state(), route, "Change modulation source",
                                       [amounts](ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                           ui::writeRouteSource(edit, prefix, 35, false);
                                           edit.set(prefix + "Destination", 47);
                                           for (const float amount : amounts)
                                               edit.set(prefix + "Amount", amount);
                                       });
    };
    {
        GestureLog log(state());
        ASSERT_TRUE(writeRoute(4, { 40.0f, 60.0f })); // two writes of one field, one gesture
        // Route index 4 is "mod5". Source 35 touches SourceV6 and the LFO 6 switch, destination 47
        // touches SynthTargetCode. The other group fields are already 0 and must not appear.
        const std::map<juce::String, int> expected { { "mod5SourceV6", 1 }, { "lfo6EnabledV6", 1 },
                                                     { "mod5SynthTargetCode", 1 }, { "mod5Amount", 1 } };
        EXPECT_EQ(log.begins, expected);
        EXPECT_EQ(log.ends, expected);
        // Both 40 and 60 reach the listeners, inside a single gesture.
        EXPECT_EQ(log.notifications.at("mod5Amount"), 2);
    }
    EXPECT_EQ(undo.getUndoDescription(), "Change modulation source");
    EXPECT_EQ(raw("mod5Amount"), 60.0f);
    undo.undo();
    // Source and amount were separate writes to separate parameters, yet one undo takes both back.
    EXPECT_EQ(raw("mod5SourceV6"), 0.0f) << "the edit is one undo step";
    EXPECT_EQ(raw("mod5Amount"), 0.0f);
    undo.redo();
    // The redo brings back destination 47, stored as 47 - 44 = 3, so the next edit finds its
    // values already in place.
    EXPECT_EQ(raw("mod5SynthTargetCode"), 3.0f);

    {
        GestureLog log(state());
        ASSERT_TRUE(writeRoute(4, { 60.0f }));
        EXPECT_TRUE(log.begins.empty()) << "unchanged values start no gesture";
        EXPECT_TRUE(log.notifications.empty()) << "unchanged values notify nothing";
    }

    // The first index past each end. The edit must refuse before it runs the body or opens an undo
    // transaction, so the name of the last real edit stays.
    for (const int route : { 64, -1 })
    {
        GestureLog log(state());
        const int transactions = undo.getNumActionsInCurrentTransaction();
        bool called = false;
        EXPECT_FALSE(ui::editModulationRoute(state(), route, "Remove modulation route",
                                             [&](ui::ModulationRouteEdit&, const juce::String&) { called = true; }));
        EXPECT_FALSE(called) << route;
        EXPECT_TRUE(log.notifications.empty()) << route;
        EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), transactions);
        EXPECT_EQ(undo.getUndoDescription(), "Change modulation source") << route;
    }
}
} // namespace
