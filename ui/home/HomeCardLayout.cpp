// The HOME card rectangles in the page's fixed logical coordinates, the
// oscillator preview wells and the scene map, and the page actions whose
// state the painting reads (pausing a card, the lower cards' two faces).
// [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePaintKit.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <algorithm>

namespace
{
constexpr int margin = 12, gutter = 12, topBand = 60, lowerRowHeight = 258, lowerSideWidth = 350;
constexpr int workspaceX = 20, workspaceY = 110, workspaceGap = 34;
} // namespace

void Tembra3Dashboard::layoutCards()
{
    const int width = getWidth(), height = getHeight();
    const int side = juce::roundToInt(0.275 * (width - 2 * margin));
    const int top = topBand + margin;
    const int lowerY = height - margin - lowerRowHeight;
    const int columnHeight = std::max(lowerY - gutter - top, 0);

    const int oscillatorHeight = (columnHeight - 3 * gutter) / 4;
    for (int i = 0; i < 4; ++i)
    {
        const int y = top + i * (oscillatorHeight + gutter);
        const int h = i < 3 ? oscillatorHeight : top + columnHeight - y; // the last card takes the rest
        oscillatorBoxes[static_cast<size_t>(i)] = { margin, y, side, std::max(h, 0) };
    }
    const int filterHeight = (columnHeight - gutter) / 2;
    const int rightX = width - margin - side;
    filterBoxes[0] = { rightX, top, side, filterHeight };
    filterBoxes[1] = { rightX, top + filterHeight + gutter, side, std::max(columnHeight - filterHeight - gutter, 0) };
    vectorBox = { margin + side + gutter, top, std::max(width - 2 * (margin + side + gutter), 0), columnHeight };

    const int middleWidth = std::max(width - 2 * margin - 2 * lowerSideWidth - 2 * gutter, 0);
    dnaBox = { margin, lowerY, lowerSideWidth, lowerRowHeight };
    modulationBox = { margin + lowerSideWidth + gutter, lowerY, middleWidth, lowerRowHeight };
    performanceBox = { modulationBox.x + middleWidth + gutter, lowerY, lowerSideWidth, lowerRowHeight };

    if (isVectorWorkspace())
    {
        const int vectorWidth = std::max(600, static_cast<int>(0.6 * (width - 54)));
        const int vectorHeight = std::max(height, 635) - 135;
        vectorBox = { workspaceX, workspaceY, vectorWidth, vectorHeight };
        const int scenesX = vectorWidth + workspaceGap;
        modulationBox = { scenesX, workspaceY, std::max(width - scenesX - workspaceX, 0), vectorHeight };
    }
}

juce::Rectangle<int> Tembra3Dashboard::oscillatorWell(int i) const
{
    const auto& b = oscillatorBoxes[static_cast<size_t>(std::clamp(i, 0, 3))];
    return { b.x + 13, b.y + 59, std::max(static_cast<int>(0.44 * b.w) - 16, 0), std::max(b.h - 69, 0) };
}

juce::Rectangle<float> Tembra3Dashboard::sceneMapBounds() const
{
    const auto& b = modulationBox;
    if (isVectorWorkspace())
        return { static_cast<float>(b.x + 28), static_cast<float>(b.y + 78), 190.0f, 120.0f };
    // 24 px shorter while the shown bank is not the audible one.
    const int h = std::max(b.h - (sceneBankPreview() ? 240 : 216), 20);
    return { static_cast<float>(b.x + 25), static_cast<float>(b.y + 112), 130.0f, static_cast<float>(h) };
}

juce::Component* Tembra3Dashboard::childWithId(const juce::String& id) const
{
    for (auto* child : getChildren())
        if (child->getComponentID() == id)
            return child;
    return nullptr;
}

void Tembra3Dashboard::toggleOscillatorAnimation(int slot)
{
    if (slot < 0 || slot > 3 || processor.oscillatorUsesInstrument(slot))
        return;
    const auto s = static_cast<size_t>(slot);
    oscPaused[s] = !oscPaused[s];
    if (oscPaused[s])
    {
        const bool sounding = telemetryLive && telemetry.activeVoiceCount > 0;
        pausedPhases[s] = sounding ? telemetry.oscillatorPhase[s] : 0.0f;
        pausedPositionOffsets[s] = oscillatorPosition(slot) - oscillatorBasePosition(slot);
        pausedEnergies[s] = animation.outputEnergy;
        pausedContrasts[s] = oscillatorContrast(slot);
        const auto wave = tembraSourceReferenceWave(processor, slot, this, true, nullptr);
        std::copy(wave.begin(), wave.end(), pausedWaves[s].begin());
    }
    repaint(oscillatorWell(slot));
}

void Tembra3Dashboard::toggleFilterPause(int filter)
{
    if (filter < 0 || filter > 1)
        return;
    const auto f = static_cast<size_t>(filter);
    filterPaused[f] = !filterPaused[f];
    if (filterPaused[f])
    {
        const bool sounding = telemetryLive && telemetry.activeVoiceCount > 0;
        const juce::String n(filter + 1);
        pausedCutoffs[f] = sounding ? telemetry.filterDisplay[f]
                                    : displayValue(filter == 0 ? "filterCutoffHz" : "filter2CutoffHz", 18000.0f);
        pausedResonances[f] = sounding ? telemetry.filterDisplay[2 + f]
                                       : displayValue(filter == 0 ? "filterResonance" : "filter2Resonance") / 100.0f;
        pausedSpreads[f] = value("filter" + n + "StereoEnabled", 1.0f) >= 0.5f
                               ? displayValue("filter" + n + "CutoffSpread", 0.0f)
                               : 0.0f;
    }
    repaint(rect(filterBoxes[f]));
}

void Tembra3Dashboard::showSceneEditor(bool shown)
{
    if (isVectorWorkspace())
        return;
    sceneEditorShown = shown;
    refreshModulationControls();
    repaint(rect(modulationBox));
}

void Tembra3Dashboard::showPerformanceFx(bool shown)
{
    performanceFxShown = shown;
    refreshHomePerformance();
    repaint(rect(performanceBox));
}

void Tembra3Dashboard::setSelectedModSource(int index)
{
    selectedModSource = std::clamp(index, 0, 19);
    repaint(rect(modulationBox));
}

void Tembra3Dashboard::setTelemetryForPainting(const tembra::VisualTelemetry& copy, bool live)
{
    telemetry = copy;
    telemetryLive = live;
}
