// Filling all eight Custom lanes at once: the STARTING POINTS menu (INIT /
// EMPTY, COSMIC CHAOS, or a power scene) and the POWER XY menu, each one
// undo step inside the processor's edit batch, so MIDI XY input cannot land
// halfway through. [message]
#include "ui/home/HomePerformanceControls.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/home/Tembra3Dashboard.h"

#include "engine/modulation/PowerScene.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <iterator>

namespace
{
// Turns a menu choice into one batch of parameter writes covering the eight Custom lanes.
// loadSceneStarter looks its index up in starterPowerScenes: an entry of 0 or more goes to
// loadPowerScene, while INIT and COSMIC CHAOS are built here from target 0 or from the cosmic
// tables. Both methods open the edit batch scope, flush parameter state before starting the undo
// transaction, write, flush again inside the scope and refresh the screen after it closes.
constexpr int initEmpty = 0, cosmicChaos = 4, customBank = 3;
constexpr int pitchTarget = 1, fmTarget = 6, ringTarget = 7;
// Starting point index -> power scene (-1: built in place).
constexpr int starterPowerScenes[] = { -1, 1, 3, 4, -1, 0, 5, 2 };
// One target per lane, so the count must match the eight lanes; entries 0, 3 and 4 get special
// treatment in cosmicCorner.
constexpr int cosmicTargets[] = { 1, 2, 3, 6, 7, 18, 23, 26 };
constexpr float cosmicShape[] = { 0.0f, 0.65f, 0.3f, 1.0f };
constexpr float cosmicPitch[] = { -24.0f, 12.0f, -7.0f, 24.0f };
const std::array<juce::Point<float>, 4> defaultAnchors { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f } } };

// Lanes are numbered from 1 in the ids, so callers pass n + 1: lane 0 gives sceneCustom1Target.
juce::String laneId(int lane, const juce::String& suffix)
{
    return "sceneCustom" + juce::String(lane) + suffix;
}

juce::String letter(int corner)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + corner));
}

// Corner i of lane n (0-based) of COSMIC CHAOS, 0..1.
float cosmicCorner(int n, int i)
{
    const int target = cosmicTargets[n];
    if (target == pitchTarget)
        return std::clamp((cosmicPitch[i] + 24.0f) / 48.0f, 0.0f, 1.0f);
    // Each lane starts reading the shape one entry later than the lane before, which moves the
    // peak from corner to corner. Lane 1, corner 2 reads entry 3, so 0.12 + 0.7 * 1.0 = 0.82; on
    // an FM or ring lane such a peak drops to 0.451.
    float f = std::clamp(0.12f + 0.7f * cosmicShape[(n + i) % 4], 0.0f, 1.0f);
    if (target == fmTarget || target == ringTarget)
        f *= 0.55f;
    return f;
}
} // namespace

void Tembra3Dashboard::loadSceneStarter(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(starterPowerScenes)))
        return;
    // Starter 5 maps to power scene 0, so zero has to count as a match here.
    if (const int power = starterPowerScenes[index]; power >= 0)
    {
        loadPowerScene(power);
        return;
    }
    const bool chaos = index == cosmicChaos;
    {
        Tembra3ParameterEditBatch::Scope scope(processor.getParameterEditBatch());
        flushParameterState();
        processor.getUndoManager().beginNewTransaction("Custom scene starting point");
        const bool layersOff = value("sceneLayered") < 0.5f;
        // INIT with layering off, on a bank other than the audio bank, rewrites the lanes but
        // leaves the shared switches and amounts alone.
        const bool previewOnly = index == initEmpty && layersOff && activeSceneBank() != audioSceneBank();
        if (!previewOnly)
        {
            if (chaos && layersOff)
                captureActiveSceneDepth();
            if (chaos && value("sceneOwnXY") < 0.5f)
                setSceneOwnXY(true);
            const float amount = chaos ? 100.0f : 0.0f;
            writeParameter("sceneCustomEnabled", 1.0f);
            writeParameter("sceneCustomRelativeControls", 0.0f);
            writeParameter("sceneGlobalSculpt", 0.0f);
            writeParameter("vectorAmount", amount);
            writeParameter("sceneLayerDepth3", amount);
        }
        for (int n = 0; n < 8; ++n)
        {
            writeParameter(laneId(n + 1, "ModTarget"), 0.0f);
            writeParameter(laneId(n + 1, "Target"), chaos ? static_cast<float>(cosmicTargets[n]) : 0.0f);
            writeParameter(laneId(n + 1, "Curve"), 0.0f);
            // Corners are written in percent: 0.82 from cosmicCorner becomes 82.
            for (int i = 0; i < 4; ++i)
                writeParameter(laneId(n + 1, letter(i)), (chaos ? cosmicCorner(n, i) : captureCustomTarget(0)) * 100.0f);
        }
        flushParameterState();
    }
    refreshSceneControls();
    repaint();
}

void Tembra3Dashboard::loadPowerScene(int index)
{
    {
        Tembra3ParameterEditBatch::Scope scope(processor.getParameterEditBatch());
        endVectorDrag();
        closeLaneEditors();
        flushParameterState();
        auto& undo = processor.getUndoManager();
        undo.beginNewTransaction("Custom scene starting point");
        // This has to run before sceneLayered is written below, since afterwards the test could no
        // longer see that layering was off.
        if (value("sceneLayered") < 0.5f)
            captureActiveSceneDepth();
        selectSceneBank(customBank, false);
        writeParameter("sceneLayered", 1.0f);

        // Captured before the lanes are overwritten, because makePowerScene builds on these
        // values. Entry 0 stays zero, as the loop starts at target 1.
        std::array<float, tembra::homeSceneTargetCount> base {};
        for (int t = 1; t < tembra::homeSceneTargetCount; ++t)
            base[static_cast<size_t>(t)] = captureCustomTarget(t);
        const auto scene = tembra::makePowerScene(index, base);

        if (value("sceneOwnXY") < 0.5f)
            setSceneOwnXY(true);
        for (const char* id : { "sceneCustomEnabled", "sceneCustomRelativeControls", "sceneGlobalSculpt",
                                "filter1SceneCutoffEnabled", "filter2SceneCutoffEnabled" })
            writeParameter(id, 1.0f);
        writeParameter("vectorAmount", 100.0f);
        for (int n = 0; n < 8; ++n)
        {
            const auto& lane = scene.customLanes[static_cast<size_t>(n)];
            writeParameter(laneId(n + 1, "ModTarget"), 0.0f);
            writeParameter(laneId(n + 1, "Target"), static_cast<float>(lane.target));
            writeParameter(laneId(n + 1, "Curve"), static_cast<float>(lane.curve));
            for (int i = 0; i < 4; ++i)
                writeParameter(laneId(n + 1, letter(i)), lane.corners[static_cast<size_t>(i)] * 100.0f);
        }
        for (int i = 0; i < 4; ++i)
        {
            // Corners count from 0 here, unlike lanes: corner 2 gives sceneAnchor32X and
            // sceneAnchor32Y.
            const juce::String id = "sceneAnchor3" + juce::String(i);
            writeParameter(id + "X", defaultAnchors[static_cast<size_t>(i)].x * 100.0f);
            writeParameter(id + "Y", defaultAnchors[static_cast<size_t>(i)].y * 100.0f);
        }
        // The position starts on the anchor of corner 0, (0, 1) in percent, to agree with
        // selectedSceneCorner.
        writeParameter("scenePosition3X", 0.0f);
        writeParameter("scenePosition3Y", 100.0f);
        selectedSceneCorner = 0;

        auto state = stateTree();
        auto metadata = state.getChildWithName("SceneMetadata");
        if (!metadata.isValid())
        {
            // The node is added through the undo manager, so undoing the scene removes it again
            // or, if it already existed, restores the earlier powerScene value.
            metadata = juce::ValueTree("SceneMetadata");
            state.appendChild(metadata, &undo);
        }
        metadata.setProperty("powerScene", index, &undo);
        flushParameterState();
    }
    refreshHomePerformance();
    repaint();
}
