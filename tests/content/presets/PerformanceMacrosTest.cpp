// Performance macros through the real processor: macros without a route get
// the highest free routes with a proposal each; routed macros keep their
// routes and get a readable name while they still carry the default one.
#include "engine/modulation/ModDestination.h"
#include "tests/content/presets/DerivedSoundTestSupport.h"

#include <cmath>
#include <set>

namespace
{
using tembra::test::DerivedSoundFixture;
constexpr int firstMacro = 8; // source "Macro 1"

struct PerformanceMacros : DerivedSoundFixture
{
    void complete(const juce::String& category, const juce::String& key)
    {
        manager().completePerformanceMacros(category, key);
    }
    // The destination code a route holds, wherever it is stored.
    int destination(int n)
    {
        const int wide = (int) actual(route(n, "SynthTargetV2"));
        return wide > 0 ? wide : (int) actual(route(n, "Destination"));
    }
    juce::var macroProperty(const juce::String& name) { return state().state.getChildWithName("Macro2State").getProperty(name); }
};

TEST_F(PerformanceMacros, ASoundWithoutRoutesGivesEveryMacroOneOfTheProposals)
{
    for (const juce::String key : { "user:macro-a", "user:macro-b", "Init" })
    {
        resetSound();
        set("macro3", 40.0f);
        complete("Lead", key);

        // Proposal names with their amounts (before the jitter) for this sound.
        const float sweep = actual("filterCutoffHz") > 2200.0f ? -84.0f : 83.0f;
        const float travel = actual("wavetablePosition") > 50.0f ? -80.0f : 80.0f;
        const std::map<juce::String, float> proposals {
            { "Filter Sweep", sweep },      { "Resonant Edge", 54 }, { "Filter Heat", 58 },   { "Ring Colour", 58 },
            { "Wave Travel", travel },      { "Oscillator Colour", 68 }, { "Soft Attack", 60 }, { "Pluck Decay", 73 },
            { "Long Tail", 67 },            { "Pitch Lift", 52 },    { "Stereo Drift", 73 },  { "Level Fade", -67 },
            { "Sub Weight", -72 },          { "Noise Fade", -85 },   { "Layer Fade", -87 },
        };
        std::set<juce::String> names;
        for (int m = 0; m < 8; ++m)
        {
            const int n = 64 - m; // macro 1 takes route 64, macro 8 route 57
            EXPECT_EQ((int) actual(route(n, "Source")), firstMacro + m) << key << " macro " << m + 1;
            EXPECT_EQ(actual(route(n, "Enabled")), 1.0f);
            EXPECT_EQ(actual(route(n, "SmoothingMs")), 12.0f);
            EXPECT_EQ(actual("macro" + juce::String(m + 1)), 0.0f);

            const auto name = processor->getMacroName(m);
            names.insert(name);
            ASSERT_TRUE(proposals.count(name)) << key << ": " << name;
            const float proposed = proposals.at(name);
            const float amount = actual(route(n, "Amount"));
            EXPECT_GE(amount / proposed, 0.86f - 1e-4f) << key << " " << name;
            EXPECT_LE(amount / proposed, 1.0f + 1e-4f) << key << " " << name;

            // The macro's range on that route runs from 0 to the amount.
            EXPECT_TRUE((bool) macroProperty("route" + juce::String(n) + "Enabled"));
            EXPECT_EQ((double) macroProperty("route" + juce::String(n) + "Min"), 0.0);
            EXPECT_NEAR((double) macroProperty("route" + juce::String(n) + "Max"), amount / 100.0, 1e-4);

            // Envelope destinations (65 and up) are stored in the wide field only.
            const int code = destination(n);
            EXPECT_EQ(actual(route(n, "Destination")) == 0.0f, code >= 45) << name;
        }
        EXPECT_EQ(names.size(), 8u) << key << ": each proposal is used once";
        EXPECT_TRUE(names.count("Long Tail")) << "slot 4 is never replaced";
        for (int n = 1; n <= 56; ++n)
            ASSERT_EQ(actual(route(n, "Source")), 0.0f) << n;
    }
    // Long Tail is "ENV 1 Release" (67) in the wide field.
    for (int n = 57; n <= 64; ++n)
        if (processor->getMacroName(64 - n) == "Long Tail")
        {
            EXPECT_EQ(actual(route(n, "SynthTargetV2")), 67.0f);
            EXPECT_EQ(actual(route(n, "Destination")), 0.0f);
        }
}

TEST_F(PerformanceMacros, RoutedMacrosKeepTheirRoutesAndTakeANameWhileTheyHaveTheDefault)
{
    resetSound();
    auto makeRoute = [&](int n, float source, float destinationCode, float amount, float enabled = 1.0f) {
        set(route(n, "Source"), source);
        set(route(n, "Destination"), destinationCode);
        set(route(n, "Amount"), amount);
        set(route(n, "Enabled"), enabled);
    };
    makeRoute(1, firstMacro + 2, 36, 50); // Macro 3 -> Both Filter Cutoff
    processor->setMacroName(2, "macro 3"); // a default name in lower case
    makeRoute(2, 1, 33, 40);              // LFO 1 -> Amp Level, via Macro 5
    set(route(2, "Via"), firstMacro + 4);
    makeRoute(3, firstMacro + 1, 36, 30); // Macro 2 -> an FX destination first
    set(route(3, "FxTarget"), 5.0f);
    makeRoute(4, firstMacro + 3, 33, 60, 0.0f); // Macro 4, disabled: does not count
    makeRoute(5, firstMacro + 5, 33, 0.005f);   // Macro 6, too small to count
    makeRoute(6, firstMacro + 6, 37, 20);       // Macro 7, already named
    processor->setMacroName(6, "Grit");
    makeRoute(7, 0, 35, 20);                    // no source but a destination: neither free nor counted

    complete("Lead", "user:routed");
    EXPECT_EQ(processor->getMacroName(2), "Both Filter Cutoff");
    EXPECT_EQ(processor->getMacroName(4), "Amp Level Depth");
    EXPECT_EQ(processor->getMacroName(1), juce::String(tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(5))));
    EXPECT_EQ(processor->getMacroName(6), "Grit");

    // Macros 2, 3 and 7 keep their single routes and 5 its via; 1, 4, 6 and 8
    // take 64, 63, 62 and 61.
    auto sourceRoutes = [&](int m) {
        int count = 0;
        for (int n = 1; n <= 64; ++n)
            count += (int) actual(route(n, "Source")) == firstMacro + m ? 1 : 0;
        return count;
    };
    for (int m : { 1, 2, 6 })
        EXPECT_EQ(sourceRoutes(m), 1) << "macro " << m + 1;
    EXPECT_EQ(sourceRoutes(4), 0) << "macro 5 already works as a via";
    EXPECT_EQ((int) actual(route(64, "Source")), firstMacro);
    EXPECT_EQ((int) actual(route(63, "Source")), firstMacro + 3);
    EXPECT_EQ((int) actual(route(62, "Source")), firstMacro + 5);
    EXPECT_EQ((int) actual(route(61, "Source")), firstMacro + 7);
    EXPECT_EQ(actual(route(4, "Enabled")), 0.0f) << "the disabled route is not reused";
    EXPECT_EQ(actual(route(7, "Source")), 0.0f);
    EXPECT_EQ(actual(route(60, "Source")), 0.0f);

    // Running it again changes nothing.
    const auto before = values();
    const auto names = state().state.getChildWithName("Macro2State").toXmlString();
    complete("Lead", "user:routed");
    EXPECT_EQ(values(), before);
    EXPECT_EQ(state().state.getChildWithName("Macro2State").toXmlString(), names);
}

TEST_F(PerformanceMacros, WithoutFreeRoutesTheLaterMacrosStayAsTheyAre)
{
    resetSound();
    for (int n = 1; n <= 62; ++n)
    {
        set(route(n, "Source"), 1.0f);
        set(route(n, "Destination"), 9.0f);
        set(route(n, "Amount"), 10.0f);
        set(route(n, "Enabled"), 1.0f);
    }
    set("macro8", 70.0f);
    complete("Lead", "user:crowded");
    EXPECT_EQ((int) actual(route(64, "Source")), firstMacro);
    EXPECT_EQ((int) actual(route(63, "Source")), firstMacro + 1);
    EXPECT_EQ(processor->getMacroName(7), "Macro 8");
    EXPECT_EQ(actual("macro8"), 70.0f);
}
} // namespace
