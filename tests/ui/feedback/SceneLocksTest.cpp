// Scene locks and the scene cutoff questions on a real processor's
// parameters: which controls a full-depth absolute scene owns, how factory
// maps and relative scenes release them, and the cutoffs of filters 3 and 4.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/feedback/SceneLocks.h"

#include <cmath>

using tembra::test::editor::EditorFixture;
using namespace tembra::ui;

// Each test writes plain parameter values into the fixture's processor, then asks the functions of
// SceneLocks.h what those values mean, so the answers come from the parameter state and not from a
// panel. SetUp() gives a neutral start, bank() chooses the bank and its depth, and locked() or
// tree() passes the state on. Writes add up within a test, so the order of the set() calls
// matters: a later expectation still sees every switch left on above it.
class SceneLocks : public EditorFixture
{
protected:
    // set() dereferences the processor at once, so it has to exist before this runs.
    void SetUp() override
    {
        // One bank on the pad's XY, nothing layered or relative.
        for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone", "sceneRelativeFx",
                                "sceneCustomRelativeControls" })
            set(id, 0.0f);
        set("sceneFactoryMap", 0.0f);
        set("vectorAmount", 0.0f);
        // Lanes are numbered from 1 to 8 and each has two targets. Clearing both means that a lock
        // or cutoff seen in a test comes from the lane which that test fills.
        for (int k = 1; k <= 8; ++k)
        {
            set("sceneCustom" + juce::String(k) + "Target", 0.0f);
            set("sceneCustom" + juce::String(k) + "ModTarget", 0.0f);
        }
    }
    void set(const juce::String& id, float value)
    {
        // ASSERT_NE leaves only this helper. A wrong id is reported by name and its write is
        // skipped, but the calling test runs on.
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    // Bank 3 is chosen by its own enable switch, the others by homeSceneBank. bank(3, depth)
    // therefore leaves homeSceneBank at its earlier value, and any other number turns the custom
    // switch off again.
    void bank(int b, float depth)
    {
        set("sceneCustomEnabled", b == 3 ? 1.0f : 0.0f);
        if (b != 3)
            set("homeSceneBank", static_cast<float>(b));
        set("vectorAmount", depth);
    }
    bool locked(const juce::String& id) { return sceneLocksParameter(processor->getParameterState(), id); }
    const juce::AudioProcessorValueTreeState& tree() { return processor->getParameterState(); }
};

TEST_F(SceneLocks, AToneBankLocksOnlyAtFullAbsoluteDepth)
{
    const char* toneOwned[] = { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition",
                                "osc4WavetablePosition", "filterDriveDb", "vectorSculptAmount", "filterCutoffHz" };
    set("filter1SceneCutoffEnabled", 1.0f);
    // 99 against 100 pins the threshold: one step below full depth must leave every control in the
    // list free.
    bank(1, 99.0f);
    for (const auto* id : toneOwned)
        EXPECT_FALSE(locked(id)) << id;
    bank(1, 100.0f);
    for (const auto* id : toneOwned)
        EXPECT_TRUE(locked(id)) << id;
    // These two are not in the owned list, which shows that a full TONE bank does not simply lock
    // everything on the filters.
    EXPECT_FALSE(locked("filterResonance"));
    EXPECT_FALSE(locked("filter2CutoffHz"));

    set("filter1SceneCutoffEnabled", 0.0f);
    // The cutoff needs filter 1's own switch as well as full depth. The drive has no such
    // condition and stays locked until the bank turns relative.
    EXPECT_FALSE(locked("filterCutoffHz"));
    EXPECT_TRUE(locked("filterDriveDb"));
    set("sceneRelativeTone", 1.0f);
    EXPECT_FALSE(locked("filterDriveDb"));
}

TEST_F(SceneLocks, CustomLanesLockTheirTargetsUnlessAFactoryMapPlays)
{
    bank(3, 100.0f);
    set("sceneCustom1Target", 6.0f);  // FM
    set("sceneCustom2Target", 4.0f);  // All OSC Pan
    set("sceneCustom3Target", 1.0f);  // All OSC Pitch: nothing
    set("sceneCustom4Target", 10.0f); // Filter 1 Cutoff
    set("filter1SceneCutoffEnabled", 1.0f);
    // One lane can lock several parameters: target 4 covers the pan of all four oscillators, and
    // the first one's id is plain "pan".
    for (const auto* id : { "fmAmount", "pan", "osc2Pan", "osc3Pan", "osc4Pan", "filterCutoffHz" })
        EXPECT_TRUE(locked(id)) << id;
    // Lane 3 does have a target, yet it locks no pitch control. No lane targets ringAmount, so it
    // checks that locks do not spread.
    EXPECT_FALSE(locked("coarseSemitones"));
    EXPECT_FALSE(locked("ringAmount"));
    set("filter1SceneCutoffEnabled", 0.0f);
    // Filter 1's switch gates a custom lane's cutoff target just as it gates the TONE bank's.
    EXPECT_FALSE(locked("filterCutoffHz"));

    set("sceneCustomRelativeControls", 1.0f);
    EXPECT_FALSE(locked("fmAmount"));
    set("sceneCustomRelativeControls", 0.0f);

    // A factory map replaces the lanes: they lock nothing, but a layered,
    // full-depth TONE bank still does.
    set("sceneFactoryMap", 1.0f);
    set("sceneFactory1Depth", 100.0f);
    // Lanes 1 and 2 still hold targets 6 and 4 here, so only the factory map can have released
    // these controls.
    EXPECT_FALSE(locked("fmAmount"));
    EXPECT_FALSE(locked("pan"));
    set("sceneLayered", 1.0f);
    set("sceneLayerDepth1", 100.0f);
    EXPECT_TRUE(locked("filterDriveDb"));
}

TEST_F(SceneLocks, AnFxBankLocksTheMixOfItsSlotTypes)
{
    bank(2, 100.0f);
    set("fxSlot3TypeCode", 6.0f); // Reverb
    // The type code picks which shared mix is locked along with the slot's own one. Slot 4 has
    // been given no type and stays free.
    EXPECT_TRUE(locked("fxSlot3Mix"));
    EXPECT_TRUE(locked("fxReverbMix"));
    EXPECT_FALSE(locked("fxSlot4Mix"));

    set("fxSlot3TypeCode", 0.0f); // the legacy type decides
    set("fxSlot3Type", 1.0f);     // Distortion
    // With code 0 the slot falls back to fxSlot3Type, and type 1 moves the lock from the mix to
    // the drive.
    EXPECT_FALSE(locked("fxSlot3Mix"));
    EXPECT_TRUE(locked("fxSlot3DistDriveDb"));

    set("sceneRelativeFx", 1.0f);
    EXPECT_FALSE(locked("fxSlot3DistDriveDb"));
    EXPECT_FALSE(locked("fxReverbMix"));
}

TEST_F(SceneLocks, AnArchitectureWaveLocksWithItsWavetablePosition)
{
    set("osc2ArchitectureV4", 3.0f);
    bank(1, 100.0f);
    // Architecture value 3 ties the lock to the Architecture9 wave alone; the neighbouring
    // Architecture10 wave must stay editable.
    EXPECT_TRUE(locked("osc2Architecture9Wave"));
    EXPECT_FALSE(locked("osc2Architecture10Wave"));
    bank(1, 50.0f);
    EXPECT_FALSE(locked("osc2Architecture9Wave"));
}

TEST_F(SceneLocks, BankDepthsFollowTheAudibleBankLayersAndFactoryMaps)
{
    bank(1, 70.0f);
    // The comparison is exact, so the depth has to come back from the tree unrounded.
    EXPECT_EQ(sceneBankDepth(tree(), 1), 70.0f);
    // Without layering, vectorAmount counts for the chosen bank only. Once layering is on, bank 2
    // reads its own layer depth, 40.
    EXPECT_EQ(sceneBankDepth(tree(), 2), 0.0f);
    set("sceneLayered", 1.0f);
    set("sceneLayerDepth2", 40.0f);
    EXPECT_EQ(sceneBankDepth(tree(), 2), 40.0f);
    set("sceneFactoryMap", 2.0f);
    set("sceneFactory2Depth", 55.0f);
    // Factory map 2 supplies the depth of bank 3 from sceneFactory2Depth, so 55 is returned even
    // though the custom bank was never enabled.
    EXPECT_EQ(sceneBankDepth(tree(), 3), 55.0f);
    set("sceneLayered", 0.0f);
    // vectorAmount is still 70, but a playing factory map without layers silences the TONE bank.
    EXPECT_EQ(sceneBankDepth(tree(), 1), 0.0f);
}

// The three questions get stricter: has a cutoff, owns it through the filter's switch, locks it at
// full absolute depth. Filters count from 0 here while ids count from 1, so index 1 means filter
// 2.
TEST_F(SceneLocks, CutoffOwnershipOfFiltersOneAndTwo)
{
    set("filter1SceneCutoffEnabled", 1.0f);
    set("filter2SceneCutoffEnabled", 1.0f);
    bank(1, 1.0f);
    EXPECT_TRUE(sceneHasCutoff(tree(), 0));   // any TONE depth
    EXPECT_TRUE(sceneOwnsCutoff(tree(), 0));
    EXPECT_FALSE(sceneLocksCutoff(tree(), 0)); // not at full depth
    // Filter 2's switch is on, but the TONE bank carries no cutoff for it, so the switch alone is
    // not enough.
    EXPECT_FALSE(sceneHasCutoff(tree(), 1));
    bank(1, 100.0f);
    EXPECT_TRUE(sceneLocksCutoff(tree(), 0));
    set("filter1SceneCutoffEnabled", 0.0f);
    EXPECT_FALSE(sceneOwnsCutoff(tree(), 0));
    EXPECT_FALSE(sceneLocksCutoff(tree(), 0));

    bank(3, 100.0f);
    set("sceneCustom5Target", 14.0f);
    EXPECT_TRUE(sceneHasCutoff(tree(), 1));
    EXPECT_TRUE(sceneLocksCutoff(tree(), 1));
    set("sceneCustomRelativeControls", 1.0f);
    // A relative lane still owns the cutoff; it only stops locking it, so the user can move the
    // control underneath.
    EXPECT_TRUE(sceneOwnsCutoff(tree(), 1));
    EXPECT_FALSE(sceneLocksCutoff(tree(), 1));
}

TEST_F(SceneLocks, FiltersThreeAndFourFollowTheirLanesTenOctavesEachWay)
{
    bank(3, 100.0f);
    set("sourceFilter3Cutoff", 1000.0f);
    set("sceneCustom1ModTarget", static_cast<float>(filter3CutoffDestination));
    // Equal corners make the lane value the same wherever the pad stands. 55 gives 0.1, which is
    // one octave out of the ten.
    for (const auto* corner : { "A", "B", "C", "D" })
        set(juce::String("sceneCustom1") + corner, 55.0f); // lane value 0.1 everywhere
    EXPECT_TRUE(sceneHasCutoff(tree(), 2));
    EXPECT_FALSE(sceneHasCutoff(tree(), 3));
    set("filter3SceneCutoffEnabled", 1.0f);
    EXPECT_TRUE(sceneOwnsCutoff(tree(), 2));
    EXPECT_FALSE(sceneLocksCutoff(tree(), 2)); // filters 3 and 4 are never locked
    set("filter3SceneCutoffEnabled", 0.0f);
    EXPECT_FALSE(sceneOwnsCutoff(tree(), 2));
    // The frequency is computed even though the switch above was just turned off, so a caller has
    // to ask sceneOwnsCutoff() separately.
    const float hz = sceneCutoffHz(tree(), 2, 0.0f, 0.0f);
    ASSERT_TRUE(std::isfinite(hz));
    EXPECT_GT(hz, 1000.0f);
    EXPECT_GE(hz, 20.0f);
    EXPECT_LE(hz, 20000.0f);

    for (const auto* corner : { "A", "B", "C", "D" })
        set(juce::String("sceneCustom1") + corner, 100.0f);
    // Ten octaves above 1000 Hz would be 1,024,000 Hz, so the exact 20000 is the upper limit at
    // work.
    EXPECT_EQ(sceneCutoffHz(tree(), 2, 0.0f, 0.0f), 20000.0f);
    set("sceneFactoryMap", 1.0f);
    EXPECT_FALSE(sceneHasCutoff(tree(), 2));
}
