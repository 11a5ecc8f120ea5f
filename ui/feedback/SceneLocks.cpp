/*
 * Answers, from the stored parameters alone, which controls the active scene replaces and where it
 * puts a filter's cutoff. sceneBankDepth reduces the factory map, layering and bank switches to
 * one percentage for the bank asked about, and the lock and cutoff queries build on it.
 * SceneLockSet gathers its facts in the constructor, after which locks() compares ids without
 * touching the tree. The cutoff queries narrow step by step: the scene reaches a cutoff, owns it
 * through the switch, then locks it at full absolute depth. sceneCutoffHz rebuilds the scene state
 * and runs the engine's derivation on it.
 */
#include "ui/feedback/SceneLocks.h"

#include "engine/modulation/CustomScene.h"
#include "engine/modulation/HomeSceneDerivation.h"
#include "engine/modulation/PowerScene.h"
#include "ui/feedback/SceneFeedbackState.h"

#include <cmath>
#include <optional>

namespace tembra::ui
{
namespace
{
// Raw value of a parameter of the tree, nothing when the layout lacks it.
struct TreeReader
{
    const juce::AudioProcessorValueTreeState& tree;
    std::optional<float> operator()(const juce::String& id) const
    {
        // Each load is atomic by itself but relaxed, so several reads in a row are not one
        // consistent snapshot if values change meanwhile.
        if (const auto* cell = tree.getRawParameterValue(id))
            return cell->load(std::memory_order_relaxed);
        return std::nullopt;
    }
};

float value(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return scenefeedback::value(TreeReader { tree }, id);
}

bool on(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return scenefeedback::on(TreeReader { tree }, id);
}

int whole(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return scenefeedback::whole(TreeReader { tree }, id);
}

constexpr int fullDepth = 100;
constexpr int filter1CutoffTarget = 10;
constexpr int filter2CutoffTarget = 14;
constexpr int lastSceneTarget = 58;
constexpr float minimumCutoffHz = 20.0f, maximumCutoffHz = 20000.0f;

int factoryMap(const juce::AudioProcessorValueTreeState& tree)
{
    return whole(tree, "sceneFactoryMap");
}

// Lanes count from 1 in the ids but from 0 in arrays, so callers with an array index pass k + 1.
// Lane 3 with "Target" gives "sceneCustom3Target".
juce::String laneId(int lane, const char* field)
{
    return "sceneCustom" + juce::String(lane) + field;
}

bool anyLaneTarget(const juce::AudioProcessorValueTreeState& tree, const char* field, int target)
{
    for (int k = 1; k <= 8; ++k)
        if (whole(tree, laneId(k, field)) == target)
            return true;
    return false;
}

juce::String wavetablePositionId(int oscillator)
{
    return scenefeedback::oscillatorId(oscillator - 1, "wavetablePosition", "WavetablePosition");
}

bool isOneOf(const juce::String& id, std::initializer_list<const char*> ids)
{
    for (const auto* candidate : ids)
        if (id == candidate)
            return true;
    return false;
}

bool isWavetablePosition(const juce::String& id)
{
    return isOneOf(id, { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition", "osc4WavetablePosition" });
}

// FX types whose slot mix an FX scene replaces: Chorus, Delay, Reverb, Space, Echo, Ensemble.
bool fxSceneOwnsMix(int type)
{
    return type == 2 || type == 4 || type == 5 || type == 14 || type == 15 || type == 23;
}
constexpr int distortionType = 1;
} // namespace

// Out-of-range indexes settle on the nearest filter: below 0 gives filter 1, above 3 gives filter
// 4. For f = 2 the number is 2 + 1, so "sourceFilter3Cutoff".
juce::String sceneCutoffParameterId(int f)
{
    if (f <= 0)
        return "filterCutoffHz";
    if (f == 1)
        return "filter2CutoffHz";
    return "sourceFilter" + juce::String(std::min(f, 3) + 1) + "Cutoff";
}

juce::String sceneCutoffSwitchId(int f)
{
    return "filter" + juce::String(std::clamp(f, 0, 3) + 1) + "SceneCutoffEnabled";
}

// The order of the tests decides the answer. An active factory map gives the CUSTOM bank its own
// depth and, without layering, silences the other banks. Otherwise the audible bank, CUSTOM
// whenever its switch is on, reads vectorAmount, and the rest read their layer depth or 0. With
// map 0, CUSTOM enabled and layering off, bank 3 gets vectorAmount and bank 1 gets 0.
float sceneBankDepth(const juce::AudioProcessorValueTreeState& tree, int bank)
{
    const int map = factoryMap(tree);
    if (bank == static_cast<int>(SceneBank::custom) && map != 0)
        return value(tree, "sceneFactory" + juce::String(map) + "Depth");
    const bool layered = on(tree, "sceneLayered");
    if (map != 0 && !layered)
        return 0.0f;
    const int audible = on(tree, "sceneCustomEnabled") ? static_cast<int>(SceneBank::custom) : whole(tree, "homeSceneBank");
    if (bank == audible)
        return value(tree, "vectorAmount");
    return layered ? value(tree, "sceneLayerDepth" + juce::String(bank)) : 0.0f;
}

SceneLockSet::SceneLockSet(const juce::AudioProcessorValueTreeState& tree)
{
    // The map must be 0 because sceneBankDepth reports the factory map's depth for CUSTOM; a map
    // at 100 would otherwise lock the targets of the stored lanes.
    customLocks = factoryMap(tree) == 0 && sceneBankDepth(tree, static_cast<int>(SceneBank::custom)) >= fullDepth
                  && !on(tree, "sceneCustomRelativeControls");
    toneLocks = sceneBankDepth(tree, static_cast<int>(SceneBank::tone)) >= fullDepth && !on(tree, "sceneRelativeTone");
    fxLocks = sceneBankDepth(tree, static_cast<int>(SceneBank::fx)) >= fullDepth && !on(tree, "sceneRelativeFx");
    filter1Switch = on(tree, "filter1SceneCutoffEnabled");
    filter2Switch = on(tree, "filter2SceneCutoffEnabled");
    if (customLocks)
        for (int k = 0; k < 8; ++k)
            customTargets[static_cast<std::size_t>(k)] = whole(tree, laneId(k + 1, "Target"));
    for (int i = 0; i < 4; ++i)
        architecture[static_cast<std::size_t>(i)] = whole(tree, "osc" + juce::String(i + 1) + "ArchitectureV4");
    if (fxLocks)
        for (int j = 0; j < 16; ++j)
        {
            const juce::String slot = "fxSlot" + juce::String(j + 1);
            // A type code of 1 or more wins and is one above the type: code 6 gives type 5. Code 0
            // falls back to the slot's Type parameter.
            const int code = whole(tree, slot + "TypeCode");
            fxSlotTypes[static_cast<std::size_t>(j)] = code >= 1 ? code - 1 : whole(tree, slot + "Type");
        }
}

// The Wave control of an oscillator's current architecture is answered as that oscillator's
// wavetable position. The number in the id is the architecture, capped at 6, plus 6: architecture
// 1 on oscillator 2 matches "osc2Architecture7Wave". Wave ids of architectures not selected are
// compared as they stand.
bool SceneLockSet::locks(const juce::String& id) const
{
    for (int i = 1; i <= 4; ++i)
    {
        const int a = architecture[static_cast<std::size_t>(i - 1)];
        if (a >= 1 && id == "osc" + juce::String(i) + "Architecture" + juce::String(std::min(a, 6) + 6) + "Wave")
            return locksDirect(wavetablePositionId(i));
    }
    return locksDirect(id);
}

bool SceneLockSet::locksDirect(const juce::String& id) const
{
    if (customLocks)
        for (const int t : customTargets)
        {
            // Targets 0 and 1 lock nothing, which also covers targets the constructor did not
            // read. The upper limit bounds the table index in the default case.
            if (t <= 1 || t > lastSceneTarget)
                continue;
            bool hit = false;
            switch (t)
            {
                case 2: hit = isWavetablePosition(id); break;
                case 3: hit = isOneOf(id, { "osc1WarpAmount", "osc2WarpAmount", "osc3WarpAmount", "osc4WarpAmount" }); break;
                case 4: hit = isOneOf(id, { "pan", "osc2Pan", "osc3Pan", "osc4Pan" }); break;
                case 5: hit = isOneOf(id, { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" }); break;
                // Locks only while the filter's scene switch is on, in line with sceneOwnsCutoff.
                case filter1CutoffTarget: hit = filter1Switch && id == "filterCutoffHz"; break;
                case filter2CutoffTarget: hit = filter2Switch && id == "filter2CutoffHz"; break;
                default: hit = id == homeSceneTargets[static_cast<std::size_t>(t)].parameterId; break;
            }
            if (hit)
                return true;
        }
    if (toneLocks
        && (isWavetablePosition(id) || (filter1Switch && id == "filterCutoffHz") || id == "filterDriveDb"
            || id == "vectorSculptAmount"))
        return true;
    if (fxLocks)
    {
        if (isOneOf(id, { "fxDistDriveDb", "fxDelayMix", "fxReverbMix", "fxChorusMix" }))
            return true;
        // The prefix test spares other ids the building of slot names. With type 5 in slot 3,
        // "fxSlot3Mix" locks; with type 1 there, "fxSlot3DistDriveDb" locks instead.
        if (id.startsWith("fxSlot"))
            for (int j = 1; j <= 16; ++j)
            {
                const int type = fxSlotTypes[static_cast<std::size_t>(j - 1)];
                const juce::String slot = "fxSlot" + juce::String(j);
                if ((type == distortionType && id == slot + "DistDriveDb") || (fxSceneOwnsMix(type) && id == slot + "Mix"))
                    return true;
            }
    }
    return false;
}

bool sceneLocksParameter(const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    return SceneLockSet(tree).locks(parameterId);
}

// Any depth above 0 counts here, unlike the full depth that locking needs. TONE reaches filter 1
// alone; the other filters depend on CUSTOM lanes.
bool sceneHasCutoff(const juce::AudioProcessorValueTreeState& tree, int f)
{
    if (f < 0 || f > 3)
        return false;
    if (f == 0 && sceneBankDepth(tree, static_cast<int>(SceneBank::tone)) > 0.0f)
        return true;
    if (sceneBankDepth(tree, static_cast<int>(SceneBank::custom)) <= 0.0f)
        return false;
    const int map = factoryMap(tree);
    // Filters 3 and 4 are found only through a lane's ModTarget, and only while no factory map is
    // active.
    if (f >= 2)
        return map == 0 && anyLaneTarget(tree, "ModTarget", f == 2 ? filter3CutoffDestination : filter4CutoffDestination);
    const int target = f == 0 ? filter1CutoffTarget : filter2CutoffTarget;
    if (map >= 1 && map <= 4)
    {
        for (const auto& lane : factorySceneMaps[static_cast<std::size_t>(map - 1)].customLanes)
            if (lane.target == target)
                return true;
        return false;
    }
    return anyLaneTarget(tree, "Target", target);
}

bool sceneOwnsCutoff(const juce::AudioProcessorValueTreeState& tree, int f)
{
    return sceneHasCutoff(tree, f) && on(tree, sceneCutoffSwitchId(f));
}

// Filter 1 can lock through TONE or CUSTOM, filter 2 through CUSTOM only, filters 3 and 4 not at
// all; a negative index already fails in sceneHasCutoff. A bank at depth 99, or with its relative
// switch on, can still own the cutoff but does not lock it.
bool sceneLocksCutoff(const juce::AudioProcessorValueTreeState& tree, int f)
{
    if (f > 1 || !sceneOwnsCutoff(tree, f))
        return false;
    if (f == 0 && sceneBankDepth(tree, static_cast<int>(SceneBank::tone)) >= fullDepth && !on(tree, "sceneRelativeTone"))
        return true;
    if (factoryMap(tree) != 0 || sceneBankDepth(tree, static_cast<int>(SceneBank::custom)) < fullDepth
        || on(tree, "sceneCustomRelativeControls"))
        return false;
    return anyLaneTarget(tree, "Target", f == 0 ? filter1CutoffTarget : filter2CutoffTarget);
}

float sceneCutoffHz(const juce::AudioProcessorValueTreeState& tree, int f, float x, float y)
{
    const TreeReader reader { tree };
    HomeSceneAudioState state {};
    loadSceneLayers(state, reader);
    auto& perf = state.performance;

    state.filter1CutoffHz = value(tree, "filterCutoffHz");
    state.filter2CutoffHz = value(tree, "filter2CutoffHz");
    state.filter1SceneCutoff = on(tree, "filter1SceneCutoffEnabled");
    state.filter2SceneCutoff = on(tree, "filter2SceneCutoffEnabled");
    // Set before the position and anchors are read, since both are looked up by this bank: bank 1,
    // corner 0 reads "sceneAnchor10".
    perf.bank = scenefeedback::activeBank(reader);
    state.vectorAmount = value(tree, "vectorAmount") / 100.0f;
    perf.amount = state.vectorAmount;
    perf.customRelativeControls = on(tree, "sceneCustomRelativeControls");
    const ScenePoint xy = scenefeedback::bankPosition(reader, perf.bank);
    state.vectorX = xy.x;
    state.vectorY = xy.y;
    state.motionEnabled = on(tree, "vectorMotionEnabled");
    for (int i = 0; i < 4; ++i)
    {
        auto& anchor = perf.activeAnchors[static_cast<std::size_t>(i)];
        anchor = scenefeedback::anchorPoint(reader, "sceneAnchor" + juce::String(perf.bank) + juce::String(i), anchor);
        const auto corner = juce::String::charToString(static_cast<juce::juce_wchar>('A' + i));
        perf.toneCorners[static_cast<std::size_t>(i)][1] = value(tree, "sceneTone" + corner + "2");
    }
    for (int k = 0; k < HomePerformanceParameters::customLaneCount; ++k)
    {
        auto& lane = perf.customLanes[static_cast<std::size_t>(k)];
        lane.target = whole(tree, laneId(k + 1, "Target"));
        lane.modTarget = whole(tree, laneId(k + 1, "ModTarget"));
        lane.curve = whole(tree, laneId(k + 1, "Curve"));
        for (int c = 0; c < 4; ++c)
            lane.corners[static_cast<std::size_t>(c)] =
                value(tree, laneId(k + 1, "") + juce::String::charToString(static_cast<juce::juce_wchar>('A' + c))) / 100.0f;
    }

    // Applied after the stored lanes are in place, because it works on the same performance block.
    // On success the position and amount found there are copied to the outer state, which would
    // otherwise keep the stored vector values.
    if (const int map = factoryMap(tree); map != 0)
    {
        const juce::String id = "sceneFactory" + juce::String(map);
        const float mapX = value(tree, id + "X") * 0.01f, mapY = value(tree, id + "Y") * 0.01f;
        const float depth = value(tree, id + "Depth") * 0.01f;
        if (map >= 1 && map <= 4 && applyFactorySceneMap(perf, map, mapX, mapY, depth))
        {
            state.vectorX = perf.layerPosition[3].x;
            state.vectorY = perf.layerPosition[3].y;
            state.vectorAmount = perf.amount;
        }
    }

    if (f <= 1)
    {
        // The derivation writes into a copy, so state stays available as its unchanged input.
        HomeSceneAudioState derived = state;
        deriveHomePerformance(derived, state, x, y);
        return f <= 0 ? derived.filter1CutoffHz : derived.filter2CutoffHz;
    }
    std::array<float, 8> lanes {};
    evaluateCustomModulationLanes(state, x, y, lanes);
    const int destination = f == 2 ? filter3CutoffDestination : filter4CutoffDestination;
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k)
        if (perf.customLanes[static_cast<std::size_t>(k)].modTarget == destination)
            sum += lanes[static_cast<std::size_t>(k)];
    // The lane sum is limited to -1..1, which spans 10 octaves each way, and a non-finite sum
    // counts as 0. A sum of 0.1 is one octave, so 440 Hz becomes 880 Hz before the final limit to
    // 20..20000 Hz.
    const float octaves = 10.0f * (std::isfinite(sum) ? std::clamp(sum, -1.0f, 1.0f) : 0.0f);
    const float hz = value(tree, sceneCutoffParameterId(f)) * std::exp2(octaves);
    return std::isfinite(hz) ? std::clamp(hz, minimumCutoffHz, maximumCutoffHz) : minimumCutoffHz;
}
} // namespace tembra::ui
