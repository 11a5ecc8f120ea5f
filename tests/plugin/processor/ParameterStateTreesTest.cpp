// The parameter tree state connects each parameter to its child tree and
// keeps both in step: after construction, after a parameter moves (flush),
// after the tree is written directly, after a flush without a copy, and when one state's flush makes a
// listener write another state's tree. The processor's parameters tell the
// state of their values through a hook instead of their listener lists, and
// the state takes their change gestures from the processor: the state still
// follows every value, the editor's gestures still become undo steps, and a
// state gone leaves no hook behind.
#include "LayoutOnlyHost.h"
#include "plugin/parameterstate/ParameterHandOver.h"
#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/parameterstate/ParameterTreeFit.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/parameterstate/ValueHookedParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <bit>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// `layout` with three parameters added.
juce::AudioProcessorValueTreeState::ParameterLayout withSmallParameters(juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "alphaGain", 1 }, "Alpha", -60.0f, 12.0f, -6.0f));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "alphaMode", 1 }, "Mode",
                                                            juce::StringArray { "One", "Two", "Three" }, 1));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "betaEnabled", 1 }, "Beta", true));
    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout smallLayout()
{
    return withSmallParameters({});
}

juce::ValueTree childFor(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return state.state.getChildWithProperty("id", id);
}

// Copies the value one state's tree receives into the other state's tree.
struct Mirror : juce::ValueTree::Listener
{
    Mirror(juce::AudioProcessorValueTreeState& fromState, juce::AudioProcessorValueTreeState& toState) : from(fromState), to(toState)
    {
        from.state.addListener(this);
    }
    ~Mirror() override { from.state.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (property.toString() == "value")
            childFor(to, tree["id"].toString()).setProperty("value", tree["value"], nullptr);
    }
    juce::AudioProcessorValueTreeState& from;
    juce::AudioProcessorValueTreeState& to;
};

// The names of a tree's properties, in order.
std::vector<juce::String> propertyNames(const juce::ValueTree& tree)
{
    std::vector<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back(tree.getPropertyName(i).toString());
    return names;
}

// Counts what one parameter's listener hears.
struct HeardChanges : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged(const juce::String& id, float value) override
    {
        ++count;
        lastId = id;
        lastValue = value;
    }
    std::atomic<int> count { 0 };
    juce::String lastId;
    float lastValue = 0.0f;
};
} // namespace

TEST(ParameterStateTrees, EveryParameterHasItsChildTreeWithItsValue)
{
    tembra::test::LayoutOnlyHost host(smallLayout());
    ASSERT_EQ(host.state.state.getNumChildren(), 3);
    for (const char* id : { "alphaGain", "alphaMode", "betaEnabled" })
    {
        const auto child = childFor(host.state, id);
        ASSERT_TRUE(child.isValid()) << id;
        EXPECT_EQ((float) child["value"], host.state.getRawParameterValue(id)->load()) << id;
    }
    EXPECT_FLOAT_EQ((float) childFor(host.state, "alphaGain")["value"], -6.0f);
    EXPECT_FLOAT_EQ((float) childFor(host.state, "alphaMode")["value"], 1.0f);
}

TEST(ParameterStateTrees, MovesReachTheTreeAndTreeWritesReachTheParameter)
{
    tembra::test::LayoutOnlyHost host(smallLayout());
    auto* gain = host.state.getParameter("alphaGain");
    gain->setValueNotifyingHost(gain->convertTo0to1(3.0f));
    const auto copy = host.state.copyState();
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "alphaGain")["value"], 3.0f);
    EXPECT_FLOAT_EQ((float) childFor(host.state, "alphaGain")["value"], 3.0f);
    EXPECT_FLOAT_EQ(gain->convertFrom0to1(gain->getValue()), 3.0f) << "the flush leaves the parameter as it was";

    childFor(host.state, "alphaMode").setProperty("value", 2.0f, nullptr);
    EXPECT_FLOAT_EQ(host.state.getRawParameterValue("alphaMode")->load(), 2.0f);
    EXPECT_EQ(host.state.getParameter("alphaGain"), gain);
}

TEST(ParameterStateTrees, AFlushThatMakesAListenerWriteAnotherStateReachesThatStatesParameter)
{
    tembra::test::LayoutOnlyHost first(smallLayout());
    tembra::test::LayoutOnlyHost second(smallLayout());
    Mirror mirror(first.state, second.state);
    auto* firstGain = first.state.getParameter("alphaGain");
    firstGain->setValueNotifyingHost(firstGain->convertTo0to1(-24.0f));
    first.state.copyState(); // the flush writes the first tree; the mirror writes the second
    EXPECT_FLOAT_EQ(second.state.getRawParameterValue("alphaGain")->load(), -24.0f);
    auto* secondGain = second.state.getParameter("alphaGain");
    EXPECT_FLOAT_EQ(secondGain->convertFrom0to1(secondGain->getValue()), -24.0f);
    EXPECT_FLOAT_EQ(first.state.getRawParameterValue("alphaGain")->load(), -24.0f);
}

TEST(ParameterStateTrees, AFlushWithoutACopyWritesPendingValuesAndLeavesCopyStateWhole)
{
    tembra::test::LayoutOnlyHost host(smallLayout());
    auto* gain = host.state.getParameter("alphaGain");
    auto* mode = host.state.getParameter("alphaMode");
    gain->setValueNotifyingHost(gain->convertTo0to1(-12.0f));
    mode->setValueNotifyingHost(mode->convertTo0to1(2.0f));
    tembra::flushParameterState(host.state);
    EXPECT_FLOAT_EQ((float) childFor(host.state, "alphaGain")["value"], -12.0f);
    EXPECT_FLOAT_EQ((float) childFor(host.state, "alphaMode")["value"], 2.0f);
    EXPECT_FLOAT_EQ(gain->convertFrom0to1(gain->getValue()), -12.0f);

    // copyState afterwards still returns the whole tree, and is a copy.
    gain->setValueNotifyingHost(gain->convertTo0to1(0.0f));
    auto copy = host.state.copyState();
    ASSERT_EQ(copy.getNumChildren(), 3);
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "alphaGain")["value"], 0.0f);
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "alphaMode")["value"], 2.0f);
    copy.getChildWithProperty("id", "alphaMode").setProperty("value", 0.0f, nullptr);
    EXPECT_FLOAT_EQ((float) childFor(host.state, "alphaMode")["value"], 2.0f);
}

// A flush visits only the parameters marked since the last one: moves made
// anywhere in the table (both ends, across the marks' 64-bit words, from
// another thread) all reach the tree, and a flush after no move changes nothing.
TEST(ParameterStateTrees, EveryMoveSinceTheLastFlushReachesTheTree)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    constexpr int count = 200;
    for (int i = 0; i < count; ++i)
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "p" + juce::String(i).paddedLeft('0', 3), 1 },
                                                               "P", 0.0f, 1.0f, 0.0f));
    tembra::test::LayoutOnlyHost host(std::move(layout));
    const auto id = [](int i) { return "p" + juce::String(i).paddedLeft('0', 3); };
    (void) host.state.copyState();

    const std::vector<int> moved { 0, 1, 63, 64, 65, 127, 128, 150, 199 };
    for (int i : moved)
        host.state.getParameter(id(i))->setValueNotifyingHost(0.25f);
    std::thread other([&] {
        for (int i = 2; i < count; i += 7)
            host.state.getParameter(id(i))->setValueNotifyingHost(0.75f);
    });
    other.join();

    auto expected = [&](int i) { // the other thread moved its parameters last
        if (i >= 2 && (i - 2) % 7 == 0)
            return 0.75f;
        return std::find(moved.begin(), moved.end(), i) != moved.end() ? 0.25f : 0.0f;
    };
    const auto copy = host.state.copyState();
    for (int i = 0; i < count; ++i)
        ASSERT_FLOAT_EQ((float) copy.getChildWithProperty("id", id(i))["value"], expected(i)) << id(i);

    // Nothing moved: the next copy is the same tree.
    EXPECT_TRUE(host.state.copyState().isEquivalentTo(copy));
    host.state.getParameter(id(199))->setValueNotifyingHost(1.0f);
    EXPECT_FLOAT_EQ((float) host.state.copyState().getChildWithProperty("id", id(199))["value"], 1.0f);
}

// States over the same layout share the order of their IDs (worked out once
// per process) and nothing else: each keeps its own values, and one outlives
// another.
TEST(ParameterStateTrees, StatesOverTheSameLayoutKeepTheirOwnValues)
{
    auto first = std::make_unique<tembra::test::LayoutOnlyHost>(smallLayout());
    tembra::test::LayoutOnlyHost second(smallLayout());
    auto* firstGain = first->state.getParameter("alphaGain");
    auto* secondGain = second.state.getParameter("alphaGain");
    ASSERT_NE(firstGain, secondGain);
    firstGain->setValueNotifyingHost(firstGain->convertTo0to1(-30.0f));
    secondGain->setValueNotifyingHost(secondGain->convertTo0to1(6.0f));
    EXPECT_FLOAT_EQ(first->state.getRawParameterValue("alphaGain")->load(), -30.0f);
    EXPECT_FLOAT_EQ(second.state.getRawParameterValue("alphaGain")->load(), 6.0f);

    first.reset();
    tembra::test::LayoutOnlyHost third(smallLayout());
    EXPECT_FLOAT_EQ(third.state.getRawParameterValue("alphaGain")->load(), -6.0f);
    const auto copy = second.state.copyState();
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "alphaGain")["value"], 6.0f);
    for (const char* id : { "alphaGain", "alphaMode", "betaEnabled" })
        EXPECT_NE(second.state.getParameter(id), third.state.getParameter(id)) << id;
}

// Parameters handed over to a state, as the processor hands its own, make the
// state a layout holding them makes: the same list, IDs, adapters and saved
// tree; a layout given beside them comes after them; and the next state takes
// only its own layout.
TEST(ParameterStateTrees, HandedOverParametersMakeTheStateTheirLayoutMakes)
{
    tembra::test::LayoutOnlyHost fromLayout;
    tembra::test::LayoutOnlyHost handedOver(tembra::withParametersHandedOver(Tembra3AudioProcessor::createLayoutParameters()));
    const auto& a = fromLayout.getParameters();
    const auto& b = handedOver.getParameters();
    ASSERT_GT(a.size(), 20000);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        const auto& id = static_cast<const juce::RangedAudioParameter*>(a[i])->paramID;
        ASSERT_EQ(id, static_cast<const juce::RangedAudioParameter*>(b[i])->paramID) << i;
        ASSERT_EQ(handedOver.state.getParameter(id), b[i]) << id;
        ASSERT_NE(handedOver.state.getRawParameterValue(id), nullptr) << id;
        ASSERT_EQ(b[i]->getParameterIndex(), i);
    }
    EXPECT_TRUE(fromLayout.state.copyState().isEquivalentTo(handedOver.state.copyState()));

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> given;
    given.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "given", 1 }, "Given", 0.0f, 1.0f, 0.25f));
    tembra::test::LayoutOnlyHost both(withSmallParameters(tembra::withParametersHandedOver(std::move(given))));
    ASSERT_EQ(both.getParameters().size(), 4);
    EXPECT_EQ(static_cast<const juce::RangedAudioParameter*>(both.getParameters()[0])->paramID, "given");
    EXPECT_EQ(static_cast<const juce::RangedAudioParameter*>(both.getParameters()[1])->paramID, "alphaGain");
    EXPECT_FLOAT_EQ((float) childFor(both.state, "given")["value"], 0.25f);

    tembra::test::LayoutOnlyHost next(smallLayout());
    EXPECT_EQ(next.getParameters().size(), 3);
    EXPECT_EQ(next.state.getParameter("given"), nullptr);
}

// A repeated ID belongs to its first parameter in layout order, also when the
// layout before it had as many parameters in another order (the order kept
// from that one must not be reused). Five parameters: no other layout here
// has as many.
TEST(ParameterStateTrees, ARepeatedIdKeepsItsFirstParameterWhateverLayoutCameBefore)
{
    const auto param = [](const char* id, const char* name) {
        return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 1 }, name, 0.0f, 1.0f, 0.5f);
    };
    juce::AudioProcessorValueTreeState::ParameterLayout before;
    before.add(param("x", "X"), param("y", "Y"), param("z", "Z"), param("d", "D first"), param("d", "D second"));
    tembra::test::LayoutOnlyHost earlier(std::move(before));
    EXPECT_EQ(earlier.state.getParameter("d")->getName(32), "D first");

    juce::AudioProcessorValueTreeState::ParameterLayout after;
    after.add(param("x", "X"), param("d", "D first"), param("y", "Y"), param("d", "D second"), param("z", "Z"));
    tembra::test::LayoutOnlyHost later(std::move(after));
    EXPECT_EQ(later.state.getParameter("d")->getName(32), "D first");
    for (const char* id : { "x", "y", "z" })
        EXPECT_EQ(later.state.getParameter(id)->getName(32), juce::String(id).toUpperCase());
    EXPECT_EQ(later.state.state.getNumChildren(), 4);
}

// IDs whose byte order is not the order of their code points (bytes that are
// not valid UTF-8, as a damaged or foreign layout may carry): each still finds
// its own parameter and value cell, a repeated one keeps its first parameter,
// every move reaches the tree, and the trees come in the code points' order,
// whether built at once or later.
TEST(ParameterStateTrees, IdsOutOfTheByteOrderFindTheirOwnParametersAndTreesInOrder)
{
    const auto idOf = [](const char* bytes) { return juce::String(juce::CharPointer_UTF8(bytes)); };
    // "a\xc1\x81" (an overlong "A") reads as "aA": before "aB", though its
    // bytes come after.
    const std::vector<juce::String> ids { idOf("b"), idOf("aB"), idOf("a\xc1\x81"), idOf("a"), idOf("a\xc1\x81z"), idOf("c") };
    const auto layoutOf = [&] {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (int i = 0; i < (int) ids.size(); ++i)
            layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { ids[(size_t) i], 1 }, "P" + juce::String(i),
                                                                   0.0f, 1.0f, 0.1f * (float) i));
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { ids[2], 1 }, "repeated", 0.0f, 1.0f, 0.9f));
        return layout;
    };
    auto treeOrder = ids;
    std::sort(treeOrder.begin(), treeOrder.end(), [](const juce::String& a, const juce::String& b) { return a.compare(b) < 0; });

    for (const bool deferred : { false, true })
    {
        SCOPED_TRACE(deferred ? "trees built later" : "trees built at once");
        tembra::test::LayoutOnlyHost host(deferred ? tembra::withParameterTreeDeferred(layoutOf()) : layoutOf());
        for (int i = 0; i < (int) ids.size(); ++i)
        {
            auto* parameter = host.state.getParameter(ids[(size_t) i]);
            ASSERT_NE(parameter, nullptr) << i;
            EXPECT_EQ(parameter->getName(32), "P" + juce::String(i));
            EXPECT_FLOAT_EQ(host.plain(ids[(size_t) i]), 0.1f * (float) i) << i;
            parameter->setValueNotifyingHost(0.05f * (float) i + 0.5f);
        }
        const auto copy = host.state.copyState();
        ASSERT_EQ(copy.getNumChildren(), (int) ids.size());
        for (int k = 0; k < copy.getNumChildren(); ++k)
        {
            const auto id = copy.getChild(k)["id"].toString();
            EXPECT_EQ(id, treeOrder[(size_t) k]) << k;
            const auto listed = (int) (std::find(ids.begin(), ids.end(), id) - ids.begin());
            EXPECT_FLOAT_EQ((float) copy.getChild(k)["value"], 0.05f * (float) listed + 0.5f) << k;
        }
    }
}

// Lookups by ID in a state of ASCII IDs, made once with its own texts and
// again from copies of them: every ID (and a copy of its text) finds its own
// parameter and value cell, a repeated one its first parameter; an ID the
// state lacks, ASCII or not, finds nothing.
TEST(ParameterStateTrees, LookupsFindEveryIdAndNothingElse)
{
    std::vector<juce::String> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back("section" + juce::String(i % 7) + "Field" + juce::String(i));
    const auto layoutOf = [](const std::vector<juce::String>& order) {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (int i = 0; i < (int) order.size(); ++i)
            layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { order[(size_t) i], 1 }, "P" + juce::String(i),
                                                                   0.0f, 1.0f, (float) (i % 10) * 0.1f));
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { order[5], 1 }, "repeated", 0.0f, 1.0f, 0.5f));
        return layout;
    };
    std::vector<juce::String> copies;
    for (const auto& id : ids)
        copies.push_back(juce::String(id.toRawUTF8()));

    for (const auto* order : { &ids, &ids, &copies })
    {
        tembra::test::LayoutOnlyHost host(layoutOf(*order));
        for (int i = 0; i < (int) ids.size(); ++i)
        {
            for (const auto& asked : { ids[(size_t) i], copies[(size_t) i] })
            {
                auto* parameter = host.state.getParameter(asked);
                ASSERT_NE(parameter, nullptr) << asked;
                EXPECT_EQ(parameter->getName(32), "P" + juce::String(i));
                EXPECT_FLOAT_EQ(host.plain(asked), (float) (i % 10) * 0.1f) << asked;
            }
        }
        for (const char* missing : { "section1Field", "section1Field3000", "", "Section1Field1" })
            EXPECT_EQ(host.state.getParameter(missing), nullptr) << missing;
        EXPECT_EQ(host.state.getParameter(juce::String(juce::CharPointer_UTF8("section1Field1\xc3\xa9"))), nullptr);
        EXPECT_EQ(host.state.getRawParameterValue("section1Field3000"), nullptr);
    }
}

// Layouts made from the same ID strings (as every instance of the processor
// shares its IDs' texts): the same IDs moved to other positions, or one ID
// a new string of the same text, still give each ID its own parameter. Seven
// parameters: no other layout here has as many.
TEST(ParameterStateTrees, SharedIdStringsInAnotherArrangementFindTheirOwnParameters)
{
    const std::vector<juce::String> ids { "p", "c", "x", "a", "m", "b", "q" };
    const auto layoutOf = [](const std::vector<juce::String>& order) {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto& id : order)
            layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 1 }, id.toUpperCase(), 0.0f, 1.0f, 0.5f));
        return layout;
    };
    const auto expectOwnParameters = [&](tembra::test::LayoutOnlyHost& host) {
        for (const auto& id : ids)
        {
            auto* parameter = host.state.getParameter(id);
            ASSERT_NE(parameter, nullptr) << id;
            EXPECT_EQ(parameter->getName(32), id.toUpperCase());
        }
    };

    tembra::test::LayoutOnlyHost first(layoutOf(ids));
    expectOwnParameters(first);

    auto moved = ids;
    std::swap(moved[0], moved[3]);
    std::swap(moved[2], moved[6]);
    tembra::test::LayoutOnlyHost rearranged(layoutOf(moved));
    expectOwnParameters(rearranged);

    auto copied = ids;
    copied[4] = juce::String(ids[4].toRawUTF8());
    tembra::test::LayoutOnlyHost retexted(layoutOf(copied));
    expectOwnParameters(retexted);
    tembra::test::LayoutOnlyHost again(layoutOf(ids));
    expectOwnParameters(again);
}

// A state that leaves its trees for later starts every parameter at the same
// value, to the bit, as one that connects its trees at once: defaults the
// range snaps, skewed and mapped ranges, the framework's other types and the
// state's own parameter class.
TEST(ParameterStateTrees, DeferredTreesStartAtTheSameValuesAsConnectedOnes)
{
    const auto layout = [] {
        juce::AudioProcessorValueTreeState::ParameterLayout made;
        made.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "snapped", 1 }, "Snapped",
                                                             juce::NormalisableRange<float> { 0.0f, 1.0f, 0.3f }, 0.5f));
        made.add(std::make_unique<tembra::ValueHookedFloatParameter>(juce::ParameterID { "skewed", 1 }, "Skewed",
                                                                     juce::NormalisableRange<float> { 20.0f, 20000.0f, 7.0f, 0.25f }, 1000.0f));
        made.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "symmetric", 1 }, "Symmetric",
                                                             juce::NormalisableRange<float> { -24.0f, 24.0f, 0.0f, 0.4f, true }, 3.3f));
        const auto mapped = [](float start, float end, float v) { return start + (end - start) * v * v; };
        const auto unmapped = [](float start, float end, float v) { return std::sqrt((v - start) / (end - start)); };
        made.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "mapped", 1 }, "Mapped",
                                                             juce::NormalisableRange<float> { 0.0f, 8.0f, mapped, unmapped }, 2.5f));
        made.add(std::make_unique<tembra::ValueHookedChoiceParameter>(juce::ParameterID { "choice", 1 }, "Choice",
                                                                      juce::StringArray { "A", "B", "C" }, 2));
        made.add(std::make_unique<tembra::ValueHookedIntParameter>(juce::ParameterID { "count", 1 }, "Count", -3, 9, 4));
        made.add(std::make_unique<tembra::ValueHookedBoolParameter>(juce::ParameterID { "on", 1 }, "On", true));
        made.add(std::make_unique<juce::AudioProcessorValueTreeState::Parameter>(
            juce::ParameterID { "own", 1 }, "Own", juce::NormalisableRange<float> { 0.0f, 10.0f, 4.0f }, 5.0f));
        return made;
    };
    tembra::test::LayoutOnlyHost connected(layout());
    tembra::test::LayoutOnlyHost deferred(tembra::withParameterTreeDeferred(layout()));
    for (const char* id : { "snapped", "skewed", "symmetric", "mapped", "choice", "count", "on", "own" })
    {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(deferred.plain(id)), std::bit_cast<std::uint32_t>(connected.plain(id))) << id;
        EXPECT_EQ(deferred.plain(id), deferred.defaultOf(id)) << id;
    }
}

// Each parameter's tree holds its ID, then its value, and nothing else:
// made by the state's constructor (the value written before the tree is
// appended), made for a parameter a replaced state lacks (the value written by
// the flush once the parameter moves), and read from a chunk and fitted.
TEST(ParameterStateTrees, ChildTreesHoldTheIdThenTheValueAndNothingElse)
{
    tembra::test::LayoutOnlyHost host(smallLayout());
    const std::vector<juce::String> idThenValue { "id", "value" };
    for (const char* id : { "alphaGain", "alphaMode", "betaEnabled" })
        EXPECT_EQ(propertyNames(childFor(host.state, id)), idThenValue) << id;

    host.set("alphaGain", -40.0f);
    auto lacking = host.state.copyState();
    lacking.removeChild(lacking.getChildWithProperty("id", "betaEnabled"), nullptr);
    host.state.replaceState(lacking);
    EXPECT_EQ(propertyNames(childFor(host.state, "betaEnabled")), std::vector<juce::String> { "id" })
        << "at its default, the value is not written (as before)";
    host.set("betaEnabled", 0.0f);
    tembra::flushParameterState(host.state);
    EXPECT_EQ(propertyNames(childFor(host.state, "betaEnabled")), idThenValue);
    EXPECT_EQ((bool) childFor(host.state, "betaEnabled")["value"], false);

    const auto saved = host.state.copyState();
    const auto xml = saved.createXml();
    ASSERT_NE(xml, nullptr);
    auto loaded = juce::ValueTree::fromXml(*xml);
    for (auto child : loaded)
        tembra::fitParameterTreeProperties(child);
    EXPECT_TRUE(loaded.isEquivalentTo(saved));
    for (const auto& child : loaded)
        EXPECT_EQ(propertyNames(child), idThenValue) << child["id"].toString();
    EXPECT_EQ(loaded.createXml()->toString(), xml->toString());

    host.state.replaceState(loaded);
    EXPECT_FLOAT_EQ(host.state.getRawParameterValue("alphaGain")->load(), -40.0f);
}

// A parameter's listeners are kept from the first one added: moves made
// before it are heard by nobody, each listener hears its own parameter's moves
// until it is removed, and listeners added at once from several threads all
// stay.
TEST(ParameterStateTrees, ParameterListenersHearTheirParameterFromTheFirstAddUntilRemoved)
{
    tembra::test::LayoutOnlyHost host(smallLayout());
    host.set("alphaGain", -20.0f);

    HeardChanges first, second;
    host.state.addParameterListener("alphaGain", &first);
    host.set("alphaGain", -10.0f);
    EXPECT_EQ(first.count.load(), 1);
    EXPECT_EQ(first.lastId, "alphaGain");
    EXPECT_FLOAT_EQ(first.lastValue, -10.0f);
    host.set("alphaMode", 2.0f);
    EXPECT_EQ(first.count.load(), 1) << "another parameter's move";

    host.state.addParameterListener("alphaGain", &second);
    host.set("alphaGain", 0.0f);
    EXPECT_EQ(first.count.load(), 2);
    EXPECT_EQ(second.count.load(), 1);
    host.state.removeParameterListener("alphaGain", &first);
    host.set("alphaGain", 6.0f);
    EXPECT_EQ(first.count.load(), 2);
    EXPECT_EQ(second.count.load(), 2);
    host.state.removeParameterListener("alphaGain", &second);

    constexpr int threads = 8;
    std::vector<HeardChanges> racing(threads);
    std::atomic<bool> go { false };
    std::vector<std::thread> adders;
    for (int t = 0; t < threads; ++t)
        adders.emplace_back([&, t] {
            while (! go.load())
                std::this_thread::yield();
            host.state.addParameterListener("betaEnabled", &racing[(size_t) t]);
        });
    go = true;
    for (auto& adder : adders)
        adder.join();
    host.set("betaEnabled", 0.0f);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(racing[(size_t) t].count.load(), 1) << t;
    for (auto& listener : racing)
        host.state.removeParameterListener("betaEnabled", &listener);
}

TEST(ParameterStateTrees, AReplacedStateSetsEachParameterToItsTreesValueOrItsDefault)
{
    tembra::test::LayoutOnlyHost host(smallLayout());
    host.set("alphaGain", 3.0f);
    host.set("alphaMode", 2.0f);
    host.set("betaEnabled", 0.0f);
    host.state.copyState();

    // A tree with a value, one with only its ID, and one parameter left out.
    juce::ValueTree replacement(host.state.state.getType());
    replacement.appendChild(juce::ValueTree("PARAM", { { "id", "alphaGain" }, { "value", -30.0f } }), nullptr);
    replacement.appendChild(juce::ValueTree("PARAM", { { "id", "alphaMode" } }), nullptr);
    host.state.replaceState(replacement);

    EXPECT_FLOAT_EQ(host.plain("alphaGain"), -30.0f);
    EXPECT_FLOAT_EQ(host.plain("alphaMode"), host.defaultOf("alphaMode"));
    EXPECT_FLOAT_EQ(host.plain("betaEnabled"), host.defaultOf("betaEnabled"));
    const auto copy = host.state.copyState();
    ASSERT_EQ(copy.getNumChildren(), 3);
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "alphaGain")["value"], -30.0f);
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "alphaMode")["value"], host.defaultOf("alphaMode"));
    EXPECT_FLOAT_EQ((float) copy.getChildWithProperty("id", "betaEnabled")["value"], host.defaultOf("betaEnabled"));
}

// The state's own parameter class: a host's value set without notifying
// (as a VST3 host writes) still reaches the raw value, the listeners and the tree.
TEST(ParameterStateTrees, TheStatesOwnParameterFollowsAValueSetWithoutNotifying)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioProcessorValueTreeState::Parameter>(
        juce::ParameterID { "gammaDepth", 1 }, "Gamma", juce::NormalisableRange<float>(0.0f, 10.0f), 2.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "deltaDepth", 1 }, "Delta", 0.0f, 10.0f, 2.0f));
    tembra::test::LayoutOnlyHost host(std::move(layout));
    HeardChanges heard;
    host.state.addParameterListener("gammaDepth", &heard);

    host.state.getParameter("gammaDepth")->setValue(0.75f);
    EXPECT_FLOAT_EQ(host.plain("gammaDepth"), 7.5f);
    EXPECT_EQ(heard.count.load(), 1);
    EXPECT_FLOAT_EQ(heard.lastValue, 7.5f);
    EXPECT_FLOAT_EQ((float) host.state.copyState().getChildWithProperty("id", "gammaDepth")["value"], 7.5f);

    host.state.getParameter("deltaDepth")->setValue(0.75f);
    EXPECT_FLOAT_EQ(host.plain("deltaDepth"), 2.0f) << "the framework's own floats are heard only when notified";
    host.state.removeParameterListener("gammaDepth", &heard);
}

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout valueHookedLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<tembra::ValueHookedFloatParameter>(juce::ParameterID { "gain", 1 }, "Gain", -60.0f, 12.0f, -6.0f));
    layout.add(std::make_unique<tembra::ValueHookedChoiceParameter>(juce::ParameterID { "mode", 1 }, "Mode",
                                                                     juce::StringArray { "One", "Two", "Three" }, 1));
    layout.add(std::make_unique<tembra::ValueHookedBoolParameter>(juce::ParameterID { "enabled", 1 }, "Enabled", true));
    layout.add(std::make_unique<tembra::ValueHookedIntParameter>(juce::ParameterID { "steps", 1 }, "Steps", 1, 16, 4));
    return layout;
}

// A processor holding its parameters, with a state made and dropped at will.
struct HookedParameterHolder : juce::AudioProcessor
{
    const juce::String getName() const override { return "HookedParameterHolder"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

struct HookedHeardValues : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged(const juce::String&, float newValue) override
    {
        ++count;
        last = newValue;
    }
    int count = 0;
    float last = 0.0f;
};

struct HookedState : ::testing::Test
{
    HookedParameterHolder holder;
    juce::UndoManager undo;
    std::unique_ptr<juce::AudioProcessorValueTreeState> state =
        std::make_unique<juce::AudioProcessorValueTreeState>(holder, &undo, juce::Identifier("Hooked"), valueHookedLayout());

    juce::RangedAudioParameter& parameter(const char* id) { return *state->getParameter(id); }
    float plain(const char* id) { return state->getRawParameterValue(id)->load(); }
};
} // namespace

TEST_F(HookedState, TheStateTakesEveryValueAsTheParameterTakesIt)
{
    struct Case
    {
        const char* id;
        float normalised;
    };
    const Case cases[] = { { "gain", 0.75f }, { "mode", 1.0f }, { "enabled", 0.0f }, { "steps", 1.0f } };
    for (const auto& c : cases)
    {
        HookedHeardValues heard;
        state->addParameterListener(c.id, &heard);
        auto& p = parameter(c.id);
        // A value set without telling the parameter's listeners (the hook
        // reports it; a listener list would not have).
        p.setValue(c.normalised);
        const float expected = p.convertFrom0to1(p.getValue());
        EXPECT_FLOAT_EQ(plain(c.id), expected) << c.id;
        EXPECT_EQ(heard.count, 1) << c.id;
        EXPECT_FLOAT_EQ(heard.last, expected) << c.id;
        // And as a host or the editor sets it: told once, not twice.
        p.setValueNotifyingHost(0.5f);
        EXPECT_FLOAT_EQ(plain(c.id), p.convertFrom0to1(p.getValue())) << c.id;
        EXPECT_EQ(heard.count, 2) << c.id;
        state->removeParameterListener(c.id, &heard);
    }
}

TEST_F(HookedState, AnEditorGestureStillBecomesAnUndoStepAndAHostValueDoesNot)
{
    auto& gain = parameter("gain");
    tembra::flushParameterState(*state);
    undo.clearUndoHistory();

    gain.setValueNotifyingHost(gain.convertTo0to1(3.0f)); // a host: no gesture
    tembra::flushParameterState(*state);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 0);

    undo.beginNewTransaction();
    gain.beginChangeGesture();
    gain.setValueNotifyingHost(gain.convertTo0to1(-12.0f));
    gain.endChangeGesture();
    tembra::flushParameterState(*state);
    ASSERT_TRUE(undo.canUndo()) << "the gesture reached the state";
    ASSERT_TRUE(undo.undo());
    tembra::flushParameterState(*state);
    EXPECT_FLOAT_EQ(plain("gain"), 3.0f);
}

TEST_F(HookedState, AStateGoneLeavesNoHookBehind)
{
    auto& gain = parameter("gain");
    auto* hook = tembra::valueHookOf(gain);
    ASSERT_NE(hook, nullptr);
    EXPECT_NE(hook->getValueListener(), nullptr);
    state.reset();
    EXPECT_EQ(hook->getValueListener(), nullptr);
    gain.setValueNotifyingHost(0.25f); // nothing left to tell
    gain.beginChangeGesture();
    gain.endChangeGesture();
}

TEST(ValueHookedParameters, EveryParameterOfTheProcessorsLayoutIsHookedToItsState)
{
    tembra::test::LayoutOnlyHost host;
    const auto& all = host.getParameters();
    ASSERT_GT(all.size(), 20000);
    int hooked = 0;
    for (auto* p : all)
        if (auto* hook = tembra::valueHookOf(*p); hook != nullptr && hook->getValueListener() != nullptr)
            ++hooked;
    EXPECT_EQ(hooked, all.size());
}
