// Power scenes and the factory scene maps.
#include "engine/modulation/PowerScene.h"

#include "engine/core/TableBuilds.h"

#include <algorithm>

namespace tembra
{
// Turns a scene number and a sound's present values into eight lanes of four corner values.
// makePowerScene picks the targets from sceneTargets, converts each base value to the target's
// unit, gets the corners from cornersFor and normalises them again. FactorySceneMaps runs this
// once for scenes 6..9, and applyFactorySceneMap copies the lanes of one result into a caller's
// record. Names, table rows and the scene tests in cornersFor share one numbering, so a scene
// can't be moved in one place alone.
const std::array<const char*, powerSceneCount> powerSceneNames {
    "DARK TO BRIGHT",      "ORBIT PITCH",           "CLEAN TO DESTROY",   "FILTER JOURNEY",     "DORAZI SPACE",
    "TIGHT TO SPACE",      "Pitch / Two Octaves",   "Filter / Resonant Sweep", "Metal / FM and Ring", "Space / Grain Cloud",
};

const std::array<const char*, 4> factorySceneNames {"Pitch / Two Octaves", "Filter / Resonant Sweep",
                                                    "Metal / FM and Ring", "Space / Grain Cloud"};

namespace
{
using LaneTargets = std::array<std::int32_t, 8>;

// Row is the scene, column the lane. Each number picks a case in cornersFor and also indexes
// `base` without a check, so it must stay below homeSceneTargetCount. Rows 3 and 7 are equal;
// cornersFor tells them apart at targets 10 and 14.
constexpr std::array<LaneTargets, powerSceneCount> sceneTargets {{
    {10, 2, 11, 12, 18, 6, 7, 20},
    {1, 2, 4, 19, 20, 22, 18, 6},
    {12, 16, 6, 7, 18, 1, 2, 4},
    {10, 14, 11, 15, 12, 16, 18, 2},
    {23, 24, 25, 26, 22, 20, 18, 1},
    {21, 22, 23, 24, 25, 26, 2, 18},
    {1, 10, 12, 2, 19, 20, 21, 22},
    {10, 14, 11, 15, 12, 16, 18, 2},
    {6, 7, 2, 1, 12, 10, 19, 18},
    {23, 24, 25, 26, 10, 22, 20, 2},
}};

// Corners B, C, D (and A where it differs from V) in the target's unit.
struct CornerValues
{
    float a, b, c, d;
};

CornerValues cornersFor(int scene, int target, float v) noexcept
{
    switch (target)
    {
    case 1:
        switch (scene)
        {
        case 1: return {0.0f, 7.0f, 12.0f, -12.0f};
        case 6: return {0.0f, -24.0f, 7.0f, 24.0f};
        case 8: return {0.0f, 7.0f, -5.0f, 12.0f};
        default: return {0.0f, -12.0f, 7.0f, 12.0f};
        }
    case 2: return {v, v + 0.45f, v - 0.35f, v + 0.7f};
    case 4: return {v, -0.8f, 0.8f, 0.0f};
    // The maxima keep a corner from falling below the present value: v = 0.6 gives 0.6, 0.6 and
    // 0.75.
    case 6: return {v, std::max(v, 0.25f), std::max(v, 0.5f), std::max(v, 0.75f)};
    case 7: return {v, std::max(v, 0.15f), std::max(v, 0.4f), std::max(v, 0.65f)};
    case 10: return scene == 7 ? CornerValues {v, 70.0f, 1100.0f, 19500.0f} : CornerValues {v, 2000.0f, 180.0f, 16000.0f};
    case 11:
    case 15: return {v, 0.38f, 0.55f, 0.12f};
    case 12:
    // The cap at 30 flattens the steps of 6 for a high base: v = 20 gives 26, 30 and 30.
    case 16: return {v, std::min(v + 6.0f, 30.0f), std::min(v + 12.0f, 30.0f), std::min(v + 18.0f, 30.0f)};
    case 13:
    case 17: return {v, 1.0f, 0.85f, 1.0f};
    case 14: return scene == 7 ? CornerValues {v, 130.0f, 4200.0f, 17000.0f} : CornerValues {v, 160.0f, 1600.0f, 8000.0f};
    case 18: return {v, std::max(v, 0.4f), std::max(v, 0.75f), 1.0f};
    case 19: return {v, 12.0f, 28.0f, 45.0f};
    case 20: return {v, 0.4f, 1.0f, 0.8f};
    case 21: return {v, 5.0f, 180.0f, 1200.0f};
    case 22: return {v, 500.0f, 2200.0f, 7000.0f};
    case 23: return {v, std::min(v + 0.35f, 1.0f), std::min(v + 0.65f, 1.0f), 1.0f};
    case 24: return {v, 60.0f, 120.0f, 220.0f};
    case 25: return {v, 0.4f, 0.75f, 1.0f};
    case 26: return {v, 0.2f, 0.6f, 0.9f};
    default: return {v, v, v, v};
    }
}
} // namespace

HomePerformanceParameters makePowerScene(int scene, const std::array<float, homeSceneTargetCount>& base) noexcept
{
    scene = std::clamp(scene, 0, powerSceneCount - 1);
    HomePerformanceParameters p {};
    p.bank = 3;
    p.amount = 1.0f;
    p.customRelativeControls = true;
    p.globalSculpt = true;

    for (std::size_t k = 0; k < p.customLanes.size(); ++k)
    {
        auto& lane = p.customLanes[k];
        const int target = sceneTargets[static_cast<std::size_t>(scene)][k];
        lane.target = target;
        lane.curve = 3;
        lane.modTarget = 0;
        const float v = std::clamp(base[static_cast<std::size_t>(target)], 0.0f, 1.0f);
        // The corner laws work in the target's unit, so v is converted here and the results are
        // normalised below. Field a counts for target 1 alone.
        const CornerValues c = cornersFor(scene, target, sceneTargetValue(target, v));
        // Corner A keeps the normalised base itself, except for pitch (always 0 st).
        lane.corners[0] = target == 1 ? normaliseSceneValue(target, c.a) : v;
        lane.corners[1] = normaliseSceneValue(target, c.b);
        lane.corners[2] = normaliseSceneValue(target, c.c);
        lane.corners[3] = normaliseSceneValue(target, c.d);
    }
    return p;
}

const FactorySceneMapArray& FactorySceneMaps::operator()() const noexcept
{
    static const FactorySceneMapArray maps = [] {
        countTableBuild();
        std::array<float, homeSceneTargetCount> base {};
        base[1] = 0.5f;        // pitch 0 st
        base[10] = 0.9260504f; // filter cutoffs 12000 Hz
        base[14] = 0.9260504f;
        base[22] = 0.5752575f; // release 200 ms
        // Entry i holds scene 6 + i, so the factory scenes must stay the last four. Past scene 9
        // the clamp in makePowerScene would quietly repeat the last one.
        FactorySceneMapArray built {};
        for (std::size_t i = 0; i < built.size(); ++i)
            built[i] = makePowerScene(6 + static_cast<int>(i), base);
        return built;
    }();
    return maps;
}

bool applyFactorySceneMap(HomePerformanceParameters& performance, int map, float x, float y, float depth) noexcept
{
    if (map < 1)
        return false;
    // Map 1 reads entry 0; 4 and above read entry 3.
    const auto index = static_cast<std::size_t>(std::min(map, 4) - 1);
    // NaN alone differs from itself, so it lands at the pad's centre; clamp would have let it
    // through.
    const auto padCoordinate = [](float v) { return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.5f; };
    // A NaN depth fails the comparison and becomes 0.
    const float amount = depth > 0.0f ? std::min(depth, 1.0f) : 0.0f;
    performance.customLanes = factorySceneMaps[index].customLanes;
    performance.bank = 3;
    performance.customRelativeControls = true;
    performance.globalSculpt = true;
    performance.manualCustomPitch = false;
    performance.activeAnchors = defaultSceneAnchors;
    // Index 3 here and below must match the bank set above.
    performance.layerAnchors[3] = defaultSceneAnchors;
    performance.layerPosition[3] = {padCoordinate(x), padCoordinate(y)};
    performance.amount = amount;
    performance.layerDepth[3] = amount;
    return true;
}
} // namespace tembra
