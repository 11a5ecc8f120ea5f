// The hosted bundle's parameters as a VST3 host reads them from the edit
// controller: every parameter's info (IDs, names, steps, defaults, units,
// flags) as recorded, values set and read back with the processor's clamping,
// texts both ways, and no answer for what does not exist.
#include "tests/host/BundleController.h"
#include "tests/host/HostedBundle.h"
#include "tests/support/GoldenChecksums.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

using namespace Steinberg;
using tembra::test::BundleController;
using tembra::test::componentOf;
using tembra::test::queryInterfaceOf;

namespace
{
juce::String textOf(const Vst::TChar* text)
{
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

struct Fnv
{
    std::uint64_t value = tembra::test::GoldenChecksums::hashStart;
    void add(const void* data, std::size_t size) { value = tembra::test::GoldenChecksums::hashBytes(value, data, size); }
    template <typename T>
    void addValue(const T& v) { add(&v, sizeof v); }
    void addName(const Vst::String128 name)
    {
        std::size_t length = 0;
        while (length < 128 && name[length] != 0)
            ++length;
        add(name, length * sizeof(Vst::TChar));
        addValue(std::uint32_t { 0xffffffffu });
    }
};

// The first listed parameter whose info satisfies `accept`.
template <typename Accept>
Vst::ParameterInfo findInfo(Vst::IEditController& controller, Accept accept)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo(i, info) == kResultTrue && accept(info))
            return info;
    }
    return {};
}

// The IDs of every listed parameter in list order, but a program change's
// (setting it would load a sound over every value).
std::vector<Vst::ParamID> idsToSet(Vst::IEditController& controller)
{
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo(i, info) == kResultTrue && (info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
            ids.push_back(info.id);
    }
    return ids;
}

// A hosted instance and the bundle's own controller paired with its component.
class HostedParameterInfo : public ::testing::Test
{
protected:
    void SetUp() override { load(plugin, controller); }

    // A hosted instance and its controller; both empty where either failed.
    static void load(std::unique_ptr<juce::AudioPluginInstance>& instance, std::unique_ptr<BundleController>& paired)
    {
        instance = tembra::test::loadBundle();
        ASSERT_NE(instance, nullptr);
        auto* component = componentOf(*instance);
        ASSERT_NE(component, nullptr);
        paired = std::make_unique<BundleController>(*component);
        ASSERT_NE(paired->get(), nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<BundleController> controller;
};
} // namespace

// Every field of every parameter info, in list order, digested; the digest
// was recorded from the bundle before the controller kept its parameters as
// compact records, so hosts see exactly the same list.
TEST_F(HostedParameterInfo, EveryInfoIsTheRecordedOne)
{
    const int32 count = controller->get()->getParameterCount();
    Fnv digest;
    digest.addValue(count);
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ(controller->get()->getParameterInfo(i, info), kResultTrue) << i;
        digest.addValue(info.id);
        digest.addName(info.title);
        digest.addName(info.shortTitle);
        digest.addName(info.units);
        digest.addValue(info.stepCount);
        digest.addValue(info.defaultNormalizedValue);
        digest.addValue(info.unitId);
        digest.addValue(info.flags);
        // A value starts at its default.
        ASSERT_EQ(controller->get()->getParamNormalized(info.id), info.defaultNormalizedValue) << i;
    }
    std::printf("parameter infos: %d, digest %016llx\n", count, static_cast<unsigned long long>(digest.value));
    EXPECT_EQ(count, 25742);
    EXPECT_EQ(digest.value, 0x37b3f99d68caf41dull);

    // Indices outside the list are refused (both used to throw out of the
    // controller into the host).
    Vst::ParameterInfo outside {};
    EXPECT_EQ(controller->get()->getParameterInfo(-1, outside), kResultFalse);
    EXPECT_EQ(controller->get()->getParameterInfo(count, outside), kResultFalse);
}

// Every name a host is given ends in zeros up to its 128 units, whatever the
// host's buffer held: nothing of a name's text or beyond it is written past its
// end. The list's names run from none (the units) to 50 units.
TEST_F(HostedParameterInfo, EveryNameIsZeroPastItsEnd)
{
    const int32 count = controller->get()->getParameterCount();
    std::vector<int> lengthsSeen(129, 0);
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info;
        std::memset(&info, 0x5a, sizeof info);
        ASSERT_EQ(controller->get()->getParameterInfo(i, info), kResultTrue) << i;
        for (const auto* name : { info.title, info.shortTitle, info.units })
        {
            const auto length = static_cast<int>(std::find(name, name + 128, Vst::TChar { 0 }) - name);
            ASSERT_LT(length, 128) << i;
            ++lengthsSeen[static_cast<std::size_t>(length)];
            ASSERT_TRUE(std::all_of(name + length, name + 128, [](Vst::TChar unit) { return unit == 0; }))
                << i << " " << textOf(info.title) << " " << length;
        }
    }
    // The names cover none and every length from five to sixteen, and some past it.
    EXPECT_GT(lengthsSeen[0], 0);
    for (int length = 5; length <= 16; ++length)
        EXPECT_GT(lengthsSeen[static_cast<std::size_t>(length)], 0) << length;
    EXPECT_GT(std::accumulate(lengthsSeen.begin() + 17, lengthsSeen.end(), 0), 0);
}

// A further instance in the process takes its infos, IDs and their order from
// what the first one listed: every byte of every info (names past their ends
// too) is the first instance's, every ID finds its own parameter, and its
// values are its own.
TEST_F(HostedParameterInfo, AFurtherInstanceListsTheFirstOnesInfos)
{
    std::unique_ptr<juce::AudioPluginInstance> further;
    std::unique_ptr<BundleController> furtherController;
    load(further, furtherController);
    if (HasFatalFailure())
        return;

    auto* first = controller->get();
    auto* second = furtherController->get();
    const int32 count = first->getParameterCount();
    ASSERT_EQ(second->getParameterCount(), count);
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo a {}, b {};
        std::memset(&b, 0x5a, sizeof b); // a host need not clear what it hands over
        ASSERT_EQ(first->getParameterInfo(i, a), kResultTrue) << i;
        ASSERT_EQ(second->getParameterInfo(i, b), kResultTrue) << i;
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i << " " << textOf(a.title);
        if ((b.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
        {
            ASSERT_EQ(second->getParamNormalized(b.id), b.defaultNormalizedValue) << i;
        }
    }

    // A value set on the further instance stays its own.
    const auto stepped = findInfo(*first, [](const Vst::ParameterInfo& info) { return info.stepCount > 1; });
    ASSERT_NE(stepped.id, 0u);
    ASSERT_EQ(second->setParamNormalized(stepped.id, 1.0), kResultTrue);
    EXPECT_EQ(second->getParamNormalized(stepped.id), 1.0);
    EXPECT_EQ(first->getParamNormalized(stepped.id), stepped.defaultNormalizedValue);
}

// A further instance's values are its own and its infos are not: with every
// value moved away from its default (on the further instance and, to a
// different value, on the first), every byte of every info is still the first
// instance's as listed, and each value reads back where it was set.
TEST_F(HostedParameterInfo, MovedValuesLeaveEveryInfoAsListed)
{
    std::unique_ptr<juce::AudioPluginInstance> further;
    std::unique_ptr<BundleController> furtherController;
    load(further, furtherController);
    if (HasFatalFailure())
        return;

    auto* first = controller->get();
    auto* second = furtherController->get();
    const int32 count = first->getParameterCount();
    ASSERT_EQ(second->getParameterCount(), count);
    std::vector<Vst::ParameterInfo> listed(static_cast<std::size_t>(count));
    for (int32 i = 0; i < count; ++i)
        ASSERT_EQ(first->getParameterInfo(i, listed[static_cast<std::size_t>(i)]), kResultTrue) << i;

    const auto movedFrom = [](double value, double by) { return value < 0.5 ? 1.0 - by : by; };
    for (const auto& info : listed)
    {
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            continue;
        ASSERT_EQ(second->setParamNormalized(info.id, movedFrom(info.defaultNormalizedValue, 0.0)), kResultTrue) << info.id;
        ASSERT_EQ(first->setParamNormalized(info.id, movedFrom(info.defaultNormalizedValue, 0.25)), kResultTrue) << info.id;
    }

    for (int32 i = 0; i < count; ++i)
    {
        const auto& expected = listed[static_cast<std::size_t>(i)];
        Vst::ParameterInfo a {}, b {};
        std::memset(&b, 0x5a, sizeof b);
        ASSERT_EQ(first->getParameterInfo(i, a), kResultTrue) << i;
        ASSERT_EQ(second->getParameterInfo(i, b), kResultTrue) << i;
        ASSERT_EQ(std::memcmp(&a, &expected, sizeof a), 0) << i << " " << textOf(a.title);
        ASSERT_EQ(std::memcmp(&b, &expected, sizeof b), 0) << i << " " << textOf(b.title);
        if ((expected.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
        {
            ASSERT_EQ(second->getParamNormalized(expected.id), movedFrom(expected.defaultNormalizedValue, 0.0)) << i;
            ASSERT_EQ(first->getParamNormalized(expected.id), movedFrom(expected.defaultNormalizedValue, 0.25)) << i;
        }
    }
}

// Every listed parameter asked by its ID: its texts at three values and the
// values read back from them, digested (recorded from the bundle before the
// controller found a parameter by its ID through the processor's own lists),
// and a value set for every ID at once reads back from that ID alone.
TEST_F(HostedParameterInfo, EveryIdReachesItsOwnParameter)
{
    auto* edit = controller->get();
    const int32 count = edit->getParameterCount();
    std::vector<Vst::ParamID> ids;
    Fnv digest;
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ(edit->getParameterInfo(i, info), kResultTrue) << i;
        ids.push_back(info.id);
        for (const double value : { 0.0, 0.37, 1.0 })
        {
            Vst::String128 text {};
            ASSERT_EQ(edit->getParamStringByValue(info.id, value, text), kResultTrue) << i;
            digest.addName(text);
            double back = -1.0;
            digest.addValue(edit->getParamValueByString(info.id, text, back));
            digest.addValue(back);
        }
    }
    std::printf("parameter texts by ID: %d, digest %016llx\n", count, static_cast<unsigned long long>(digest.value));
    EXPECT_EQ(digest.value, 0xcb795f2267a9d3f4ull);

    const auto valueFor = [](std::size_t i) { return static_cast<double>(i % 997) / 996.0; };
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(edit->setParamNormalized(ids[i], valueFor(i)), kResultTrue) << i;
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(edit->getParamNormalized(ids[i]), valueFor(i)) << i;
}

// Values set and read by ID in orders a host may take: strided, backwards,
// each ID twice in a row, and in list order after a jump to the end. Each
// reads back from its own ID alone.
TEST_F(HostedParameterInfo, AnOrderOfAskingFindsTheSameParameters)
{
    auto* edit = controller->get();
    const auto ids = idsToSet(*edit);
    const std::size_t n = ids.size();
    ASSERT_GT(n, 23000u);
    ASSERT_NE(n % 7919, 0u);
    const auto valueFor = [](std::size_t i) { return static_cast<double>(i % 997) / 996.0; };
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t i = (k * 7919) % n; // every index once: 7919 is prime
        ASSERT_EQ(edit->setParamNormalized(ids[i], valueFor(i)), kResultTrue) << i;
    }
    for (std::size_t k = n; k-- > 0;)
    {
        ASSERT_EQ(edit->getParamNormalized(ids[k]), valueFor(k)) << k;
        ASSERT_EQ(edit->getParamNormalized(ids[k]), valueFor(k)) << k;
    }
    ASSERT_EQ(edit->getParamNormalized(ids[n - 1]), valueFor(n - 1));
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(edit->getParamNormalized(ids[i]), valueFor(i)) << i;
}

TEST_F(HostedParameterInfo, ValuesAndTextsGoBothWays)
{
    auto* edit = controller->get();

    // A continuous parameter: clamped to 0..1, its text and back.
    const auto continuous = findInfo(*edit, [](const Vst::ParameterInfo& info) {
        return info.stepCount == 0 && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
               && (info.flags & Vst::ParameterInfo::kIsBypass) == 0;
    });
    ASSERT_NE(continuous.id, 0u);
    EXPECT_EQ(edit->setParamNormalized(continuous.id, 0.25), kResultTrue);
    EXPECT_EQ(edit->getParamNormalized(continuous.id), 0.25);
    EXPECT_EQ(edit->setParamNormalized(continuous.id, 1.5), kResultTrue);
    EXPECT_EQ(edit->getParamNormalized(continuous.id), 1.0);
    EXPECT_EQ(edit->setParamNormalized(continuous.id, -2.0), kResultTrue);
    EXPECT_EQ(edit->getParamNormalized(continuous.id), 0.0);
    EXPECT_EQ(edit->normalizedParamToPlain(continuous.id, 0.375), 0.375);
    EXPECT_EQ(edit->plainParamToNormalized(continuous.id, 0.375), 0.375);

    // A stepped parameter: each step's text reads back as that step.
    const auto stepped = findInfo(*edit, [](const Vst::ParameterInfo& info) {
        return info.stepCount >= 2 && info.stepCount < 64 && (info.flags & Vst::ParameterInfo::kIsBypass) == 0;
    });
    ASSERT_NE(stepped.id, 0u);
    for (int step = 0; step <= stepped.stepCount; ++step)
    {
        const double value = step / static_cast<double>(stepped.stepCount);
        Vst::String128 text {};
        ASSERT_EQ(edit->getParamStringByValue(stepped.id, value, text), kResultTrue);
        EXPECT_FALSE(textOf(text).isEmpty()) << step;
        double back = -1.0;
        ASSERT_EQ(edit->getParamValueByString(stepped.id, text, back), kResultTrue) << textOf(text);
        EXPECT_NEAR(back, value, 1e-6) << textOf(text);
    }

    // The bypass switch is listed once, flagged as such.
    int bypasses = 0;
    for (int32 i = 0; i < edit->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (edit->getParameterInfo(i, info) == kResultTrue && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            ++bypasses;
            EXPECT_EQ(textOf(info.title), "Bypass");
        }
    }
    EXPECT_EQ(bypasses, 1);

    // A tag nobody lists.
    const Vst::ParamID unknown = 0x7ffffff1u;
    ASSERT_NE(findInfo(*edit, [unknown](const Vst::ParameterInfo& info) { return info.id == unknown; }).id, unknown);
    Vst::String128 text {};
    EXPECT_EQ(edit->getParamStringByValue(unknown, 0.5, text), kResultFalse);
    double value = 0.0;
    EXPECT_EQ(edit->getParamValueByString(unknown, text, value), kResultFalse);
    EXPECT_EQ(edit->setParamNormalized(unknown, 0.5), kResultFalse);
    EXPECT_EQ(edit->getParamNormalized(unknown), 0.0);
}

// The MIDI controller stand-ins answer as the framework's plain parameters
// did: values clamped to 0..1 and kept per controller, four decimals as text,
// a number read back from text, plain and normalised values alike.
TEST_F(HostedParameterInfo, MidiControllerStandInsKeepTheirValuesAndTexts)
{
    auto* edit = controller->get();
    auto* mapping = queryInterfaceOf<Vst::IMidiMapping>(edit);
    ASSERT_NE(mapping, nullptr);
    auto standIn = [mapping](int16 channel, Vst::CtrlNumber number) {
        Vst::ParamID id = Vst::kNoParamId;
        EXPECT_EQ(mapping->getMidiControllerAssignment(0, channel, number, id), kResultTrue);
        return id;
    };
    const auto first = standIn(0, 0), wheel = standIn(3, Vst::kPitchBend), last = standIn(15, Vst::kCountCtrlNumber - 1);
    const auto neverSet = standIn(7, 7);
    mapping->release();

    struct Case
    {
        Vst::ParamID id;
        double set, kept;
        const char* text;
    };
    const Case cases[] = {
        { first, 0.25, 0.25, "0.2500" },
        { wheel, 1.5, 1.0, "1.0000" },
        { last, -2.0, 0.0, "0.0000" },
        { last, 0.123456, 0.123456, "0.1235" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(edit->setParamNormalized(c.id, c.set), kResultTrue) << c.id;
        EXPECT_EQ(edit->getParamNormalized(c.id), c.kept) << c.id;
        Vst::String128 text {};
        ASSERT_EQ(edit->getParamStringByValue(c.id, c.kept, text), kResultTrue) << c.id;
        EXPECT_EQ(textOf(text), c.text) << c.id;
        EXPECT_EQ(edit->normalizedParamToPlain(c.id, 0.375), 0.375);
        EXPECT_EQ(edit->plainParamToNormalized(c.id, 0.375), 0.375);
    }
    // Each controller keeps its own value; one never set reads 0.
    EXPECT_EQ(edit->getParamNormalized(first), 0.25);
    EXPECT_EQ(edit->getParamNormalized(wheel), 1.0);
    EXPECT_EQ(edit->getParamNormalized(neverSet), 0.0);

    Vst::String128 typed {};
    const char16_t threeQuarters[] = u"0.75";
    std::copy(std::begin(threeQuarters), std::end(threeQuarters), typed);
    double value = -1.0;
    ASSERT_EQ(edit->getParamValueByString(wheel, typed, value), kResultTrue);
    EXPECT_EQ(value, 0.75);
}

// The component's state handed to the controller puts every parameter's value
// into that parameter's own record. Values are set through the controller in
// patterns of 0 and 1 (both legal for every kind), then the state is handed
// over and every record read back by ID. A few parameters follow others (the
// processor moves them), so a parameter counts as its own when two
// complementary patterns both read back as set; nearly all must, and a third
// pattern must read back exactly on those.
TEST_F(HostedParameterInfo, TheComponentStateReachesEveryParameterOwnRecord)
{
    auto* edit = controller->get();
    const auto ids = idsToSet(*edit);
    ASSERT_GT(ids.size(), 23000u);

    const auto stateWith = [&](const std::function<bool(std::size_t)>& high) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(edit->setParamNormalized(ids[i], high(i) ? 1.0 : 0.0), kResultTrue) << i;
        EXPECT_EQ(edit->setComponentState(nullptr), kNotImplemented);
        std::vector<double> read(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            read[i] = edit->getParamNormalized(ids[i]);
        return read;
    };
    const auto atZero = stateWith([](std::size_t) { return false; });
    const auto atOne = stateWith([](std::size_t) { return true; });
    const auto bit = [](std::size_t i, std::uint32_t salt) {
        return ((static_cast<std::uint32_t>(i) * 2654435761u ^ salt) >> 7 & 1u) != 0;
    };
    const auto first = stateWith([&](std::size_t i) { return bit(i, 0); });
    const auto complement = stateWith([&](std::size_t i) { return !bit(i, 0); });
    const auto expected = [&](std::size_t i, bool high) { return high ? atOne[i] : atZero[i]; };

    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (atZero[i] != atOne[i] && first[i] == expected(i, bit(i, 0)) && complement[i] == expected(i, !bit(i, 0)))
            own.push_back(i);
    EXPECT_GT(own.size(), ids.size() * 9 / 10);

    const auto third = stateWith([&](std::size_t i) { return bit(i, 0x5bd1e995u); });
    for (const auto i : own)
        ASSERT_EQ(third[i], expected(i, bit(i, 0x5bd1e995u))) << "parameter " << i << " ID " << ids[i];
}
