// The Ruvoro Vovo's Terrain view as the dashboard feeds it (the four
// oscillators' sculpted cycles, their "Wave" controls, the cursor, the
// animation values and the shared mist buffer), and the 24 output bands of
// the Live Wave Terrain, stepped by the page's frame clock. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePaintKit.h"
#include "ui/home/terrain/TerrainView.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

constexpr int terrainTable = 8; // band-limited table level the terrain reads
constexpr float maximumTerrainStep = 0.25f;
constexpr float slowestTerrainRate = 0.5f, fastestTerrainRate = 8.0f;

bool finiteScope(const std::array<float, tembra::VisualTelemetry::scopeSize>& scope)
{
    return std::all_of(scope.begin(), scope.end(), [](float s) { return std::isfinite(s); });
}
} // namespace

void Tembra3Dashboard::drawTerrain(juce::Graphics& g, juce::Rectangle<int> area)
{
    namespace terrain = tembra::ui::terrain;
    terrain::TerrainInputs in;
    in.visualQuality = lastQuality;
    in.energy = animation.visualDrive;
    in.clock = animation.drivePhase;
    in.atmosphereBits = vectorAtmosphere;
    in.bands = animation.organLevels;
    in.cursor = vectorCursorPosition();
    for (int k = 0; k < 4; ++k)
    {
        const auto slot = static_cast<size_t>(k);
        const auto held = processor.getOscillatorWavetableBank(k);
        const auto& bank = held != nullptr ? *held : tembra::WavetableBank::factory();
        const float warp = displayValue(processor.getOscillatorSourceParameterId(k, "Wave"), 0.0f) / 100.0f;
        in.warps[slot] = std::isfinite(warp) ? std::clamp(warp, 0.0f, 1.0f) : 0.0f;
        const float position = oscillatorPosition(k);
        auto& wave = in.waves[slot];
        for (int i = 0; i < terrain::wavePoints; ++i)
            wave[static_cast<size_t>(i)] = sculptSample(
                sourcePreviewSample(k, bank, terrainTable, static_cast<double>(i) / terrain::wavePoints, position), k);
    }
    in.background = palette.well;
    in.accent1 = categoryAccent(palette, 1);
    in.source1 = sourceColour(palette, 1);
    in.accent2 = categoryAccent(palette, 2);
    in.accent3 = categoryAccent(palette, 3);
    terrain::renderTerrain(g, area, in, mistBuffer);
}

void Tembra3Dashboard::updateTerrainOutput(float dt)
{
    // A frame with a non-finite sample counts as silence, so one bad block
    // cannot leave the bands undefined for good.
    const bool live = lastQuality > 0 && telemetryLive && telemetry.outputPeak > 1.0e-5f && finiteScope(telemetry.scope);
    const float step = std::isfinite(dt) ? std::clamp(dt, 0.0f, maximumTerrainStep) : 0.0f;
    const auto rate = static_cast<float>(std::clamp(terrainRateSlider.getValue(), static_cast<double>(slowestTerrainRate),
                                                    static_cast<double>(fastestTerrainRate)));
    if (terrainBands.update(live ? &telemetry.scope : nullptr, step, rate))
        terrainDirty = true;
}
