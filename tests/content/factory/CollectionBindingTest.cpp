// Binding the compiled collection: the real processor binds it whole, and
// each kind of drift between the layout and the tables, or a fault in the
// tables, stops the binding with its own message.
#include "content/factory/CollectionBindingMemo.h"
#include "content/factory/FactoryCollection.h"
#include "plugin/parameters/ParameterLayout.h"
#include "tests/content/presets/PresetFileFixture.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using namespace tembra::factoryCollection;
using tembra::parameters::ParameterDeclaration;

namespace
{
using Declarations = std::vector<ParameterDeclaration>;

// An unknown ID records a failure and returns 0, which keeps the callers' indexing valid while the
// test still fails. A fatal ASSERT can't be used here, because it needs a function that returns
// void.
size_t positionOf(const Declarations& layout, const std::string& id)
{
    for (size_t i = 0; i < layout.size(); ++i)
        if (layout[i].id == id)
            return i;
    ADD_FAILURE() << id;
    return 0;
}

// Holds plain copies of what a binding gave. The parameters belong to the host inside bindOver and
// are gone when it returns, so no pointer to one may be kept here.
struct BindResult
{
    bool bound = false;
    juce::String error;
    size_t boundCount = 0, uncoveredCount = 0;
    juce::String lastUncovered;
};

// Binds a throwaway host built from the given layout. The remembered binding isn't cleared, so
// after rememberFullBinding this also shows that drift is noticed when there is something to
// reuse.
BindResult bindOver(const Declarations& layout, const Bank& bank = *selectedBank())
{
    tembra::test::LayoutOnlyHost host(layout);
    ResolvedBank resolved(bank);
    BindResult r;
    r.bound = resolved.bindTaskReplacement(host.state, r.error);
    EXPECT_EQ(r.bound, resolved.bound);
    r.boundCount = resolved.boundParameters.size();
    r.uncoveredCount = resolved.uncoveredParameters.size();
    // Calling back() on an empty list is undefined, and a binding that was refused may have filled
    // nothing.
    if (!resolved.uncoveredParameters.empty())
        r.lastUncovered = resolved.uncoveredParameters.back()->paramID;
    return r;
}

// Binds the untouched layout once, so a later bind in the test meets the
// remembered binding and must still see any drift.
void rememberFullBinding(tembra::test::LayoutOnlyHost& host)
{
    // Forgetting first makes this binding a fully checked one, whatever an earlier test in the
    // same process left behind.
    BindingMemo::forget();
    ResolvedBank resolved;
    juce::String error;
    // A fatal failure here leaves only this helper. The calling test carries on, but it is still
    // reported as failed.
    ASSERT_TRUE(resolved.bindTaskReplacement(host.state, error)) << error;
}

// Works on its own copy of the declarations, so a change made for one case can't reach the next
// case or another test.
Declarations layoutWith(const std::function<void(Declarations&)>& change)
{
    auto layout = tembra::parameters::parameterDeclarations();
    change(layout);
    return layout;
}

// A copy of the built-in bank whose programs (and overrides) can be altered.
struct BankCopy
{
    // The rows are copied but the strings they point to are not. A test replaces a string by
    // pointing the row at another one and never writes through the old pointer.
    std::vector<Program> programs { generated::programs, generated::programs + generated::programCount };
    std::vector<Override> overrides { generated::overrides, generated::overrides + generated::overrideCount };
    std::vector<ParameterDescriptor> descriptors { generated::parameters, generated::parameters + generated::parameterCount };
    // The returned Bank points into these vectors and keeps the counts of the built-in bank. The
    // BankCopy must outlive it and its vectors must not be resized. Rows edited in place after
    // this call are still seen through the Bank.
    Bank bank() const
    {
        Bank b = generated::bank;
        b.programs = programs.data();
        b.overrides = overrides.data();
        b.parameters = descriptors.data();
        return b;
    }
};
} // namespace

TEST(CollectionBinding, TheRealProcessorBindsEveryDescribedAndAppendedParameter)
{
    tembra::test::PresetFolderFixture fixture;
    EXPECT_TRUE(fixture.manager().factoryBankErrors().isEmpty()) << fixture.manager().factoryBankErrors().joinIntoString("\n");

    auto& tree = fixture.processor->getParameterState();
    ResolvedBank bank;
    juce::String error;
    ASSERT_TRUE(bank.bindTaskReplacement(tree, error)) << error;
    // The first 8,270 layout positions hold these 8,262 described parameters and the eight macro
    // CC assignments, which appear in neither list. With the 15,391 uncovered ones that gives
    // 8,262 + 8 + 15,391 = 23,661.
    ASSERT_EQ(bank.boundParameters.size(), 8262u);
    ASSERT_EQ(bank.uncoveredParameters.size(), 15391u);
    EXPECT_EQ(bank.uncoveredParameters.back()->paramID, "filter34Input");
    // The appended controls are exactly positions 8,270 to 23,660, in order.
    const auto& list = fixture.processor->getParameters();
    ASSERT_EQ(list.size(), 23661);
    // (The LFO laws of positions 23,039 to 23,054 are checked interleaved.)
    std::set<juce::AudioProcessorParameter*> appended(list.begin() + 8270, list.end());
    // The set comparison proves that every appended control is present and that nothing else is,
    // whatever the order. The loop below then checks the order, except for the positions it skips.
    EXPECT_EQ(std::set<juce::AudioProcessorParameter*>(bank.uncoveredParameters.begin(), bank.uncoveredParameters.end()),
              appended);
    // The skipped positions 23,039 to 23,054 are i = 14,769 to 14,784. Those sixteen controls are
    // covered by the set comparison alone.
    for (int i = 0; i < 15391; ++i)
    {
        if (i + 8270 < 23039 || i + 8270 > 23054)
        {
            ASSERT_EQ(bank.uncoveredParameters[static_cast<size_t>(i)], list[8270 + i]) << i;
        }
    }
    // Entry d of boundParameters has to belong to descriptor row d, because overrides name their
    // parameter by that row index.
    for (size_t d = 0; d < bank.boundParameters.size(); ++d)
        ASSERT_EQ(bank.boundParameters[d]->paramID, juce::String(generated::parameters[d].id));

    // The browser lists the programs first, under their collection IDs.
    const auto& entries = fixture.manager().entries;
    // The list may hold more than the 440 programs, so only a lower bound is asked for. It is
    // fatal because entries[439] is read below.
    ASSERT_GE(entries.size(), 440u);
    EXPECT_EQ(entries[0].name, "Orbitfang Rasp");
    // substring(5) drops the leading "user:" of the table's preset ID, so the browser ID is the
    // collection prefix followed by the bare UUID.
    EXPECT_EQ(entries[0].id, "factory:collection:v1:preset:" + juce::String(generated::programs[0].presetId).substring(5));
    EXPECT_EQ(entries[0].bank, "Zorovav Udevuda");
    EXPECT_EQ(entries[439].compiledIndex, 439);
    EXPECT_EQ(entries[439].name, "Luminous Current Fundamental Chime");
}

TEST(CollectionBinding, LayoutDriftFailsWithItsOwnMessage)
{
    const auto& full = tembra::parameters::parameterDeclarations();
    const auto extensionFirst = 8302;
    tembra::test::LayoutOnlyHost untouched;
    // The remembered binding comes from the correct layout. Each case below then shows that drift
    // is caught even when a good binding could have been reused.
    rememberFullBinding(untouched);

    // An empty message means that the error text isn't compared, as in the one case that binds.
    struct Case
    {
        const char* what;
        std::function<void(Declarations&)> change;
        bool binds;
        juce::String message;
    };
    // The inner lambda takes id and plain by value because it is stored in the case table and runs
    // long after this call has returned.
    const auto nudgeDefault = [](const std::string& id, float plain) {
        return [id, plain](Declarations& layout) { layout[positionOf(layout, id)].defaultValue = plain; };
    };
    // A described parameter whose normalised default moves by one unit in the
    // last place when its plain default does.
    std::string ulpId;
    float ulpDefault = 0.0f;
    for (size_t d = 0; d < generated::parameterCount && ulpId.empty(); ++d)
    {
        // A copy, since full refers to the shared declarations and the default is changed just
        // below.
        auto p = full[positionOf(full, generated::parameters[d].id)];
        const float before = p.normalisedDefault();
        p.defaultValue = std::nextafter(p.defaultValue, std::numeric_limits<float>::infinity());
        // A tiny step in the plain default can vanish when it is normalised, so the search goes on
        // until the step survives. Aiming at 2 rather than 1 matters when the normalised default
        // is already 1: aiming at 1 would give 1 back and accept a parameter that hadn't moved.
        if (p.normalisedDefault() == std::nextafter(before, 2.0f))
        {
            ulpId = p.id;
            ulpDefault = p.defaultValue;
        }
    }
    // Both searches end quietly when nothing fits. Without these checks the cases would be built
    // on an empty ID.
    ASSERT_FALSE(ulpId.empty());
    // A described choice parameter whose names change when upper-cased.
    std::string choiceId;
    // Rows without a digest are passed over because p.choices is dereferenced below.
    for (size_t d = 0; d < generated::parameterCount && choiceId.empty(); ++d)
        if (*generated::parameters[d].choicesSha256 != 0)
        {
            const auto& p = full[positionOf(full, generated::parameters[d].id)];
            // If the first name were already upper-case, or had no letters, the case that changes
            // its case would change nothing and the layout would still bind.
            if (juce::String((*p.choices)[0]).toUpperCase() != juce::String((*p.choices)[0]))
                choiceId = p.id;
        }
    ASSERT_FALSE(choiceId.empty());

    // The lambdas that capture by reference read choiceId and extensionFirst when they run, so the
    // table must not outlive this test's locals.
    const std::vector<Case> cases {
        { "the layout one step short (23,660)", [](Declarations& l) { l.pop_back(); }, true, {} },
        { "one parameter too many (23,662)",
          [](Declarations& l) {
              auto extra = l.back();
              // The copy of the last entry needs an ID of its own, so that only the count is wrong
              // and no ID occurs twice.
              extra.id = "extraParameterV999";
              l.push_back(extra);
          },
          false, "Compiled bank host/schema count mismatch" },
        { "a described default one ULP off", nudgeDefault(ulpId, ulpDefault), false,
          "Compiled bank default/ID mismatch: " + juce::String(ulpId) },
        { "choice names in other case",
          [&](Declarations& l) {
              auto& p = l[positionOf(l, choiceId)];
              // The names are copied, changed and set as a new list. The names belonging to the
              // shared declarations stay as they were.
              auto names = *p.choices;
              names[0] = juce::String(names[0]).toUpperCase().toStdString();
              p.choices = tembra::parameters::makeChoiceTexts(names);
          },
          false, "Compiled bank range/choice mismatch: " + juce::String(choiceId) },
        { "a choice parameter declared as a float over the same range",
          [&](Declarations& l) {
              auto& p = l[positionOf(l, choiceId)];
              // The numeric range is left alone, so the refusal shows that equal limits aren't
              // enough and that the choice texts count as well.
              p.kind = tembra::parameters::ParameterKind::floating;
              p.choices = {};
          },
          false, "Compiled bank range/choice mismatch: " + juce::String(choiceId) },
        { "no macro8CC",
          [](Declarations& l) {
              // Kept the count (a known size) by renaming the assignment.
              l[positionOf(l, "macro8CC")].id = "macro8Controller";
          },
          false, "Compiled bank hardware-mapping schema mismatch" },
        { "two extension parameters swapped",
          [&](Declarations& l) {
              // Swaps positions 8,312 and 8,313. The count, IDs and defaults of the layout are all
              // still right, so only a check of the order can refuse it.
              std::swap(l[static_cast<size_t>(extensionFirst + 10)], l[static_cast<size_t>(extensionFirst + 11)]);
          },
          false, "Compiled bank extension order mismatch" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = bindOver(layoutWith(c.change));
        EXPECT_EQ(r.bound, c.binds) << r.error;
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ(r.error, c.message);
        }
        // A layout one shorter still binds. It has 23,660 - 8,270 = 15,390 uncovered controls, and
        // the last one is now the control before the removed one.
        if (juce::String(c.what).startsWith("the layout one step short"))
        {
            EXPECT_EQ(r.uncoveredCount, 15390u);
            EXPECT_EQ(r.lastUncovered, "osc4ZadedNormaliseSampleV233");
        }
    }
}

TEST(CollectionBinding, FaultyTablesAreRefused)
{
    tembra::test::LayoutOnlyHost host;
    // One host with the correct layout serves every case, so a refusal can only come from the
    // altered tables.
    rememberFullBinding(host);
    struct Case
    {
        const char* what;
        // Row changes go through the BankCopy, while counts and the digest are changed in the Bank
        // itself.
        std::function<void(BankCopy&, Bank&)> change;
        juce::String message;
    };
    // Some entries lie right at an edge. 1.0000001f becomes the next float above 1. The last
    // program's span is given the whole table's override count, so starting after the earlier
    // programs it must run past the end.
    const std::vector<Case> cases {
        { "439 programs", [](BankCopy&, Bank& b) { b.programCount = 439; },
          "Compiled task Factory selection count or digest mismatch" },
        { "a digest one character off",
          [](BankCopy&, Bank& b) {
              // Static because the Bank keeps only a pointer and reads it after this lambda has
              // returned. A plain local string would be gone by then. The other cases that build a
              // string do the same.
              static std::string digest;
              digest = b.digest;
              // Choosing between two letters guarantees a different character whatever stood
              // there, while the length stays the same.
              digest[10] = digest[10] == 'a' ? 'b' : 'a';
              b.digest = digest.c_str();
          },
          "Compiled task Factory selection count or digest mismatch" },
        { "an upper-case UUID",
          [](BankCopy& copy, Bank&) {
              static std::string id;
              // The prefix is put back in lower case so that the UUID's letters are the only
              // fault.
              id = juce::String(copy.programs[7].presetId).toUpperCase().replace("USER:", "user:").toStdString();
              copy.programs[7].presetId = id.c_str();
          },
          "Invalid compiled program UUID/metadata" },
        { "a UUID without dashes",
          [](BankCopy& copy, Bank&) {
              static std::string id;
              id = juce::String(copy.programs[7].presetId).removeCharacters("-").toStdString();
              copy.programs[7].presetId = id.c_str();
          },
          "Invalid compiled program UUID/metadata" },
        { "a repeated program ID", [](BankCopy& copy, Bank&) { copy.programs[9].presetId = copy.programs[8].presetId; },
          "Invalid compiled program identity/span" },
        { "a name of 129 characters",
          [](BankCopy& copy, Bank&) {
              static const std::string name(129, 'n');
              copy.programs[3].name = name.c_str();
          },
          "Invalid compiled program UUID/metadata" },
        { "an override above 1", [](BankCopy& copy, Bank&) { copy.overrides[5].value = 1.0000001f; },
          "Invalid compiled normalized override" },
        { "a NaN override", [](BankCopy& copy, Bank&) { copy.overrides[5].value = std::numeric_limits<float>::quiet_NaN(); },
          "Invalid compiled normalized override" },
        { "a repeated override index",
          [](BankCopy& copy, Bank&) { copy.overrides[1].parameterIndex = copy.overrides[0].parameterIndex; },
          "Duplicate compiled program override" },
        { "a macro assignment among the descriptors",
          [](BankCopy& copy, Bank&) { copy.descriptors[2].id = "macro3CC"; }, "Compiled bank default/ID mismatch: macro3CC" },
        { "a span past the table",
          [](BankCopy& copy, Bank& b) { copy.programs[439].overrideCount = static_cast<std::uint32_t>(b.overrideCount); },
          "Invalid compiled program identity/span" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for every case keeps one fault from hiding or causing the next.
        BankCopy copy;
        Bank b = copy.bank();
        // The change has to come before ResolvedBank is built from b, or an altered count or
        // digest would not be in what it is given.
        c.change(copy, b);
        ResolvedBank resolved(b);
        juce::String error;
        EXPECT_FALSE(resolved.bindTaskReplacement(host.state, error));
        EXPECT_FALSE(resolved.bound);
        EXPECT_EQ(error, c.message);
    }

    // Overrides at exactly 0 and 1 are fine.
    BankCopy edges;
    // The allowed range includes both ends, which goes with the refusal of the next float above 1
    // in the table of cases.
    edges.overrides[5].value = 1.0f;
    edges.overrides[6].value = 0.0f;
    ResolvedBank resolved(edges.bank());
    juce::String error;
    EXPECT_TRUE(resolved.bindTaskReplacement(host.state, error)) << error;
}

TEST(CollectionBinding, TableIdsAreTheExactForm)
{
    // Sixteen digits repeated four times give the 64 that the form asks for. The refusals below
    // change one thing at a time: letter case, one digit fewer, one digit more, the case of the
    // prefix, and no digits.
    const juce::String hex64 = juce::String::repeatedString("0123456789abcdef", 4);
    EXPECT_TRUE(validTableId("factory:collection:v1:" + hex64));
    EXPECT_FALSE(validTableId("factory:collection:v1:" + hex64.toUpperCase()));
    EXPECT_FALSE(validTableId("factory:collection:v1:" + hex64.dropLastCharacters(1)));
    EXPECT_FALSE(validTableId("factory:collection:v1:" + hex64 + "0"));
    EXPECT_FALSE(validTableId("Factory:Collection:v1:" + hex64));
    EXPECT_FALSE(validTableId("factory:collection:v1:"));
    EXPECT_FALSE(validTableId(""));
    EXPECT_FALSE(validTableId("factory:core"));
    // "factory:core" is not a valid table ID, as shown just above, yet programs may name it. It is
    // therefore accepted here by a comparison of its own.
    for (std::uint64_t i = 0; i < generated::programCount; ++i)
        for (const char* id : generated::programs[i].wavetableIds)
            EXPECT_TRUE(juce::StringRef(id) == juce::StringRef("factory:core") || validTableId(id)) << id;
}

// A further instance binds by list position from the remembered binding:
// its own parameters, in the order a full check gives them.
TEST(CollectionBinding, AFurtherTreeBindsAsTheFirstDid)
{
    // With nothing remembered, the first bind has to make the full check. The second then has a
    // binding to reuse.
    BindingMemo::forget();
    tembra::test::LayoutOnlyHost first, second;
    ResolvedBank checked, reused;
    juce::String error;
    ASSERT_TRUE(checked.bindTaskReplacement(first.state, error)) << error;
    ASSERT_TRUE(reused.bindTaskReplacement(second.state, error)) << error;
    EXPECT_TRUE(reused.bound);
    ASSERT_EQ(reused.boundParameters.size(), checked.boundParameters.size());
    ASSERT_EQ(reused.uncoveredParameters.size(), checked.uncoveredParameters.size());
    // The last condition proves ownership: the parameter found at that index in the second host
    // must be this very object. Matching IDs alone would not show that a pointer into the first
    // host had slipped through.
    const auto sameParameter = [&](juce::RangedAudioParameter* mine, juce::RangedAudioParameter* theirs) {
        return mine != theirs && mine->paramID == theirs->paramID
               && second.getParameters()[mine->getParameterIndex()] == mine;
    };
    for (size_t d = 0; d < checked.boundParameters.size(); ++d)
        ASSERT_TRUE(sameParameter(reused.boundParameters[d], checked.boundParameters[d])) << d;
    for (size_t u = 0; u < checked.uncoveredParameters.size(); ++u)
        ASSERT_TRUE(sameParameter(reused.uncoveredParameters[u], checked.uncoveredParameters[u])) << u;

    // Without the remembered binding the full check gives the same lists.
    BindingMemo::forget();
    // Both results are now for the same tree, so the lists can be compared pointer by pointer and
    // not only by ID.
    ResolvedBank again;
    ASSERT_TRUE(again.bindTaskReplacement(second.state, error)) << error;
    EXPECT_EQ(again.boundParameters, reused.boundParameters);
    EXPECT_EQ(again.uncoveredParameters, reused.uncoveredParameters);

    // The identity gate still stands in front of the remembered binding.
    ResolvedBank ungated;
    // A remembered binding exists at this point, left by the bind just above, and the call must
    // still be refused.
    EXPECT_FALSE(ungated.bindImpl(second.state, error, false, false));
    EXPECT_EQ(error, "Compiled bank host/schema count mismatch");
}

// The processor starts the process's first binding on a thread of its own;
// what it remembers is what the preset manager's binding then reuses, and a
// tree that fails the checks leaves nothing behind to reuse.
TEST(CollectionBinding, TheFirstBindingOnItsOwnThreadIsReusedByTheNext)
{
    BindingMemo::forget();
    {
        tembra::test::LayoutOnlyHost drifted(layoutWith([](Declarations& layout) {
            // Moves the default of the first described parameter, so the binding fails on a row
            // whose ID is known and the message can be foretold.
            layout[positionOf(layout, generated::parameters[0].id)].defaultValue += 0.25f;
        }));
        auto failing = beginFirstBinding(drifted.state);
        // A valid future only says that a binding was started. Whether it succeeded shows in what
        // is remembered afterwards.
        ASSERT_TRUE(failing.valid());
        // The thread works on drifted.state, so it has to finish before the memo is read and
        // before the host goes away at the end of this block.
        failing.wait();
        EXPECT_FALSE(BindingMemo::holdsBinding());
        // The failed start left nothing to reuse, so this bind makes its own check and reports the
        // actual mismatch.
        ResolvedBank own;
        juce::String error;
        EXPECT_FALSE(own.bindTaskReplacement(drifted.state, error));
        EXPECT_EQ(error, "Compiled bank default/ID mismatch: " + juce::String(generated::parameters[0].id));
    }

    tembra::test::LayoutOnlyHost first, second;
    // Starts from the first tree on purpose. The binding below uses the second, so what is reused
    // has to carry over to another instance's parameters.
    auto started = beginFirstBinding(first.state);
    ASSERT_TRUE(started.valid());
    started.wait();
    EXPECT_TRUE(BindingMemo::holdsBinding());
    EXPECT_FALSE(beginFirstBinding(second.state).valid()); // nothing left to start

    ResolvedBank reused;
    juce::String error;
    ASSERT_TRUE(reused.bindTaskReplacement(second.state, error)) << error;
    // Forgetting forces a full check of the same second tree. Equal pointer lists then show that
    // the reused binding gave what a check would have given.
    BindingMemo::forget();
    ResolvedBank checked;
    ASSERT_TRUE(checked.bindTaskReplacement(second.state, error)) << error;
    EXPECT_EQ(reused.boundParameters, checked.boundParameters);
    EXPECT_EQ(reused.uncoveredParameters, checked.uncoveredParameters);
}

// An echo time control whose range does not snap its default: the plain
// default may lie 0.001 off 1500, no more.
TEST(CollectionBinding, AppendedDefaultsKeepTheirTolerance)
{
    struct Case
    {
        float plainDefault;
        bool binds;
    };
    tembra::test::LayoutOnlyHost untouched;
    rememberFullBinding(untouched);
    // 1500.0005 lies about 0.0005 from 1500 and is inside the tolerance, while 1500.01 lies about
    // 0.01 away and is outside it.
    for (const auto& c : { Case { 1500.0005f, true }, Case { 1500.01f, false } })
    {
        SCOPED_TRACE(c.plainDefault);
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
        for (const auto& d : tembra::parameters::parameterDeclarations())
        {
            // Every other parameter is made in the ordinary way, so this single control decides
            // whether the layout binds.
            if (d.id != "fxSlot3EchoD10")
            {
                parameters.push_back(tembra::makeHostParameter(d));
                continue;
            }
            const auto from0to1 = [](float start, float end, float v) { return start + v * (end - start); };
            const auto to0to1 = [](float start, float end, float v) { return (v - start) / (end - start); };
            // A snap function that returns its input. With an ordinary stepped range the default
            // could be rounded to a legal step, and the small offset under test would be lost.
            const auto keep = [](float, float, float v) { return v; };
            juce::NormalisableRange<float> unsnapped { d.range.start, d.range.end, from0to1, to0to1, keep };
            // This form of NormalisableRange takes no interval, so it is set afterwards. It keeps
            // the declared step, which leaves the default as the intended difference.
            unsnapped.interval = d.range.interval;
            parameters.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { d.id, 1 }, d.name, unsnapped,
                                                                             c.plainDefault));
        }
        // The layout moves the parameters out of the vector and the host owns them from then on.
        // The pointers left in the vector are empty.
        tembra::test::LayoutOnlyHost host(juce::AudioProcessorValueTreeState::ParameterLayout { parameters.begin(), parameters.end() });
        ResolvedBank bank;
        juce::String error;
        EXPECT_EQ(bank.bindTaskReplacement(host.state, error), c.binds) << error;
        if (!c.binds)
        {
            EXPECT_EQ(error, "Compiled bank appended control default/range mismatch");
        }
    }
}
