// Performance controls through the real processor: the same preset always
// gets the same controls; filters open, Mod Wheel routes land where a player
// expects them, and the custom scene lanes follow the sound's kind.
#include "tests/content/presets/DerivedSoundTestSupport.h"

#include <cmath>
#include <set>

namespace
{
using tembra::test::DerivedSoundFixture;
// Derives performance controls inside a real processor and reads the resulting parameter values
// back. A test resets the sound, sets the parameters that matter, calls prepare with a category
// and a key, then looks up Mod Wheel routes by destination code and scene lanes by number. The
// category decides which routes and tables apply, while the key seeds the choices within them. The
// processor is shared within a test, so resetSound has to come before each new derivation or the
// previous result would feed into the next.
constexpr int modWheel = 6;

struct PerformanceControls : DerivedSoundFixture
{
    void prepare(const juce::String& category, const juce::String& key)
    {
        manager().preparePerformanceControls(category, key);
    }
    // The semitone offsets lane 3 ("All OSC Pitch") proposes.
    std::set<int> laneThreeSemitones()
    {
        std::set<int> found;
        // Corner A is left out; the offsets are read from the other three corners.
        for (auto* corner : { "B", "C", "D" })
        {
            const float v = actual(lane(3, corner));
            // The value 50 means no shift and 25 units are 12 semitones, so 75 gives 12 and 64.58
            // gives 14.58 * 12 / 25, rounded to 7. The absolute value folds downward shifts onto
            // the same number.
            found.insert((int) std::lround(std::abs(v - 50.0f) * 12.0f / 25.0f));
        }
        return found;
    }
};

TEST_F(PerformanceControls, TheSamePresetGetsTheSameControlsAndTwoFreshProcessorsAgree)
{
    // Two fresh processors start with the same sound, macros included.
    tembra::test::PresetFolderFixture other;
    auto& otherState = other.processor->getParameterState();
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            EXPECT_EQ(ranged->getValue(), otherState.getParameter(ranged->getParameterID())->getValue())
                << ranged->getParameterID();
        }
    // The macro state is a child of the state tree and not a parameter, so the loop above would
    // miss a difference in it.
    EXPECT_EQ(state().state.getChildWithName("Macro2State").toXmlString(),
              otherState.state.getChildWithName("Macro2State").toXmlString());

    // Controls come first and macros second, both on a fresh sound, so the returned values depend
    // on nothing but category and key.
    auto derive = [&](const juce::String& category, const juce::String& key) {
        resetSound();
        prepare(category, key);
        manager().completePerformanceMacros(category, key);
        return values();
    };
    const auto first = derive("Pad", "user:7d1c0000-aaaa-5bbb-8ccc-000000000001");
    EXPECT_EQ(derive("Pad", "user:7d1c0000-aaaa-5bbb-8ccc-000000000001"), first);
    // The two keys differ in their last digit alone, which is enough to change the result.
    EXPECT_NE(derive("Pad", "user:7d1c0000-aaaa-5bbb-8ccc-000000000002"), first) << "the key seeds the lanes";
    // An empty key seeds the lanes from the category.
    auto lanes = [&](const juce::String& key) {
        resetSound();
        prepare("Init", key);
        return values();
    };
    // The category is "Init" in both calls, so equal values show that an empty key acts like a key
    // spelling the category.
    EXPECT_EQ(lanes(""), lanes("Init"));
}

TEST_F(PerformanceControls, BassRoutesTheWheelToRingAndUsesTheBassSemitones)
{
    std::set<int> bassSteps, otherSteps;
    // One key yields at most three offsets, one per corner read, so the offsets of twelve keys are
    // pooled before the tables are compared.
    for (int k = 0; k < 12; ++k)
    {
        const juce::String key = "user:bass-key-" + juce::String(k);
        resetSound();
        prepare("Bass", key);
        const int ring = findRoute(modWheel, 14);
        // findRoute gives 0 when no route matches. The ASSERT stops the test before 0 is used as a
        // route number.
        ASSERT_GT(ring, 0) << key;
        EXPECT_EQ(actual(route(ring, "Amount")), 76.0f);
        EXPECT_EQ(actual(lane(3, "Target")), 1.0f);
        for (int s : laneThreeSemitones())
            bassSteps.insert(s);

        resetSound();
        prepare("Lead", key);
        EXPECT_EQ(findRoute(modWheel, 14), 0) << "no ring route for a lead";
        EXPECT_GT(findRoute(modWheel, 38), 0);
        for (int s : laneThreeSemitones())
            otherSteps.insert(s);
    }
    // The tables share 3, 5, 7 and 12. Only 2 and 10 are particular to bass and 4 and 9 to the
    // others, hence the two checks after the loops, which would catch one table serving both.
    const std::set<int> bassTable { 2, 3, 5, 7, 10, 12 }, otherTable { 3, 4, 5, 7, 9, 12 };
    for (int s : bassSteps)
        EXPECT_TRUE(bassTable.count(s)) << s;
    for (int s : otherSteps)
        EXPECT_TRUE(otherTable.count(s)) << s;
    EXPECT_TRUE(bassSteps.count(2) || bassSteps.count(10));
    EXPECT_TRUE(otherSteps.count(4) || otherSteps.count(9));
}

TEST_F(PerformanceControls, PadLikeCategoriesSweepTheWaveAndShapeTheEnvelopeLane)
{
    // The match is on part of the name and ignores case: "Keypad" holds a lower-case "pad", and
    // "Ambient Keys" counts although plain "Keys" below does not. The fixed key leaves the
    // category as the one thing that varies.
    for (const char* category : { "Keypad", "Ambient Keys", "Textures", "Atmosphere", "Pad" })
    {
        resetSound();
        prepare(category, "user:same");
        const int wave = findRoute(modWheel, 30);
        ASSERT_GT(wave, 0) << category;
        EXPECT_EQ(actual(route(wave, "Amount")), 88.0f) << category;
        const float target = actual(lane(7, "Target"));
        EXPECT_TRUE(target == 21.0f || target == 22.0f) << category << " lane 7 shapes the amp envelope";
        EXPECT_EQ(actual(lane(7, "A")), 46.0f) << category;
    }
    resetSound();
    prepare("Keys", "user:same");
    EXPECT_EQ(findRoute(modWheel, 30), 0);
    const float target = actual(lane(7, "Target"));
    EXPECT_TRUE(target == 12.0f || target == 16.0f) << "lane 7 drives a filter otherwise";
}

TEST_F(PerformanceControls, FiltersOpenAndTheCutoffStaysInTheWheelsReach)
{
    // The first three numbers are set before the derivation; the want fields are what must be read
    // back after it.
    struct Case
    {
        const char* what;
        float mix, mode, cutoff;
        float wantMode, wantMix, wantReference, wantCutoff, wantWheel;
    };
    // Mix 0.5 counts as closed: mode 1 becomes 0 and the reference 18000. Mix 1 is already in use,
    // so mode and reference 5000 stay, and the mix still rises to 80. The cutoff is the reference
    // held within 400 to 12000, so 20 gives 400 and 15000 gives 12000. The wheel opens a dark
    // filter with 84 and closes a bright one with -94; the switch lies above 1790.
    const Case cases[] = {
        { "mix 0.5 opens", 0.5f, 1, 5000, 0, 80, 18000, 12000, -94 },
        { "mix 1 keeps the mode", 1.0f, 1, 5000, 1, 80, 5000, 5000, -94 },
        { "a low cutoff", 100.0f, 0, 20, 0, 100, 20, 400, 84 },
        { "15 kHz", 100.0f, 0, 15000, 0, 100, 15000, 12000, -94 },
        { "just below the bright reference", 100.0f, 0, 1790, 0, 100, 1790, 1790, 84 },
    };
    for (const auto& c : cases)
    {
        resetSound();
        set("filter1Mix", c.mix);
        set("filterMode", c.mode);
        set("filterCutoffHz", c.cutoff);
        prepare("Lead", "user:filters");
        EXPECT_EQ(actual("filterMode"), c.wantMode) << c.what;
        EXPECT_EQ(actual("filter1Mix"), c.wantMix) << c.what;
        // Frequencies are compared within 0.1 percent, 18 Hz at 18000, because they do not come
        // back exactly from the parameter's normalised range.
        EXPECT_NEAR(actual("filter1ManualReferenceHz"), c.wantReference, c.wantReference * 1e-3f) << c.what;
        EXPECT_NEAR(actual("filterCutoffHz"), c.wantCutoff, c.wantCutoff * 1e-3f) << c.what;
        EXPECT_EQ(actual("filter1SceneCutoffEnabled"), 1.0f) << c.what;
        const int wheel = findRoute(modWheel, 36);
        ASSERT_GT(wheel, 0) << c.what;
        EXPECT_EQ(actual(route(wheel, "Amount")), c.wantWheel) << c.what;
    }

    // A bypassed filter 2 opens to an 18 kHz low-pass; a clean peak gets enough resonance.
    resetSound();
    set("filter2ModelV2", 2.0f);
    set("filter2ResponseV2", 9.0f);
    set("filter1ModelV2", 1.0f);
    set("filter1ResponseV2", 5.0f);
    set("filterResonance", 20.0f);
    // Filter 2 goes from response 9 to 1, while filter 1 keeps response 5 and has its resonance
    // raised from 20 to 45.
    prepare("Lead", "user:filters");
    EXPECT_EQ(actual("filter2ResponseV2"), 1.0f);
    EXPECT_NEAR(actual("filter2ManualReferenceHz"), 18000.0f, 18.0f);
    EXPECT_EQ(actual("filter1ResponseV2"), 5.0f);
    EXPECT_EQ(actual("filterResonance"), 45.0f);

    // A listed gesture turns the wheel into a filter closer.
    resetSound();
    // This key has an amount of its own, -100, in place of the -94 or 84 that the cutoff would
    // give.
    prepare("Lead", "user:281bd805-b30b-5d82-a8e5-5c8f0495310a");
    EXPECT_EQ(actual(route(findRoute(modWheel, 36), "Amount")), -100.0f);
}

TEST_F(PerformanceControls, WithEveryRouteTakenTheSmallestAmountsGiveWay)
{
    resetSound();
    // All 64 routes are taken. Amounts are ranked by size without sign, so 5 on route 10 and -5 on
    // route 20 tie as the weakest, and the rest are equal at 50.
    for (int n = 1; n <= 64; ++n)
    {
        set(route(n, "Source"), 1.0f);
        set(route(n, "Destination"), 9.0f);
        set(route(n, "Amount"), n == 10 ? 5.0f : (n == 20 ? -5.0f : 50.0f));
        set(route(n, "Enabled"), 1.0f);
    }
    set("subEnabled", 0.0f);
    // With the sub off no wheel route for it is needed, so three routes are replaced: 10, 20 and
    // 1. Route 2 is the next in line and must stay.
    prepare("Lead", "user:full");
    // Route 10 and 20 tie; the lower number takes the first route, the other the second.
    EXPECT_EQ(findRoute(modWheel, 36), 10);
    EXPECT_EQ(findRoute(modWheel, 38), 20);
    EXPECT_EQ(findRoute(modWheel, 33), 1) << "then the lowest of the equal rest";
    // The setup never sets the smoothing, so 12 comes from the rewritten route.
    EXPECT_EQ(actual(route(10, "SmoothingMs")), 12.0f);
    EXPECT_EQ(actual(route(2, "Source")), 1.0f) << "untouched";
}

TEST_F(PerformanceControls, AnExistingWheelRouteKeepsItsNumberAndFreeRoutesFillFromTheTop)
{
    resetSound();
    set(route(5, "Source"), (float) modWheel);
    set(route(5, "Destination"), 36.0f);
    set(route(5, "Amount"), 30.0f);
    set(route(5, "Via"), 3.0f);
    set(route(5, "Enabled"), 1.0f);
    set("subEnabled", 1.0f);
    set("subGain", -6.0f);
    // The wheel already drives destination 36 from route 5, so that route is rewritten in place
    // and no second one is added.
    prepare("Lead", "user:keep");
    EXPECT_EQ(findRoute(modWheel, 36), 5);
    EXPECT_NE(actual(route(5, "Amount")), 30.0f);
    EXPECT_EQ(actual(route(5, "Via")), 0.0f) << "the route's other fields are cleared";
    // Free routes are handed out upwards from 1, here 1, 2 and 3. The macros take theirs from 64
    // downwards, so the two meet only in a crowded sound.
    EXPECT_EQ(findRoute(modWheel, 38), 1);
    EXPECT_EQ(findRoute(modWheel, 33), 2);
    EXPECT_EQ(findRoute(modWheel, 34), 3) << "a loud sub gets its own route";
    EXPECT_EQ(actual(route(3, "Amount")), -72.0f);
    EXPECT_EQ(actual(lane(6, "Target")), 8.0f) << "and lane 6 then rides the sub";
}

TEST_F(PerformanceControls, LaneEightRidesASpaceOrEchoSlotMixedInButNotFull)
{
    struct Case
    {
        const char* what;
        float typeCode, enabled, mix, wantTarget;
    };
    // The upper limit is inclusive: 75 qualifies and 75.5 does not. Types 15 and 16 qualify when
    // enabled; type 17 does not.
    const Case cases[] = {
        { "space at 75", 15, 1, 75.0f, 45 },  { "space at 8", 15, 1, 8.0f, 45 },   { "echo at 40", 16, 1, 40.0f, 45 },
        { "space at 75.5", 15, 1, 75.5f, 20 }, { "disabled", 15, 0, 40.0f, 20 },   { "pitch at 40", 17, 1, 40.0f, 20 },
    };
    for (const auto& c : cases)
    {
        resetSound();
        set("fxSlot3TypeCode", c.typeCode);
        set("fxSlot3Enabled", c.enabled);
        set("fxSlot3Mix", c.mix);
        prepare("Lead", "user:lane8");
        EXPECT_EQ(actual(lane(8, "Target")), c.wantTarget) << c.what;
        // Corner A starts from the slot's present mix, so that corner leaves the effect as it was.
        // Without a suitable slot it is 40, which the 75.5 row tells apart from a copied mix.
        if (c.wantTarget == 45)
            EXPECT_NEAR(actual(lane(8, "A")), c.mix, 1e-3f) << c.what;
        else
            EXPECT_EQ(actual(lane(8, "A")), 40.0f) << c.what;
    }
}

TEST_F(PerformanceControls, TheSceneBankInUseKeepsTheOldMorphDepth)
{
    resetSound();
    set("homeSceneBank", 1.0f);
    set("sceneCustomEnabled", 0.0f);
    set("sceneLayered", 0.0f);
    set("sceneOwnXY", 0.0f);
    set("sceneLayerDepth0", 70.0f);
    set("sceneLayerDepth2", 60.0f);
    set("vectorAmount", 40.0f);
    set("vectorX", 30.0f);
    set("vectorY", 65.0f);
    prepare("Lead", "user:scene");
    // The old vectorAmount of 40 becomes the depth of bank 1, the one homeSceneBank selects. The
    // depths 70 and 60 of the other two go to 0, and vectorAmount itself rises to 100.
    EXPECT_EQ(actual("sceneLayerDepth1"), 40.0f);
    EXPECT_EQ(actual("sceneLayerDepth0"), 0.0f);
    EXPECT_EQ(actual("sceneLayerDepth2"), 0.0f);
    // The old vector position 30, 65 is copied to the unused banks too, sampled here as X on bank
    // 2 and Y on bank 0.
    EXPECT_EQ(actual("scenePosition2X"), 30.0f);
    EXPECT_EQ(actual("scenePosition0Y"), 65.0f);
    EXPECT_EQ(actual("vectorAmount"), 100.0f);
    EXPECT_EQ(actual("sceneCustomEnabled"), 1.0f);
    // Index 3, the custom scene, does not inherit the old depth or position; it starts at full
    // depth with Y at 100.
    EXPECT_EQ(actual("sceneLayerDepth3"), 100.0f);
    EXPECT_EQ(actual("scenePosition3Y"), 100.0f);
    EXPECT_EQ(actual("sceneAnchor31X"), 100.0f);
    EXPECT_EQ(actual("sceneAnchor32Y"), 0.0f);
}
} // namespace
