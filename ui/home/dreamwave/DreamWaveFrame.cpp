// The dashboard's Vuzov Ozoz frame: the four oscillators' cycles as the
// surface view last captured them, reduced to their harmonic summaries, or
// the terrain band levels, handed to the ridge renderer. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "ui/home/dreamwave/DreamWaveRenderer.h"

#include <algorithm>

namespace
{
// Band-limited table read by the analysis: the one of at most 64 partials.
constexpr int analysisTable = 6;
} // namespace

float Tembra3Dashboard::dreamFlow() const
{
    return tembra::ui::DreamWaveGeometry::flow(lastQuality, animation.outputEnergy, animation.visualClock);
}

tembra::ui::DreamWaveGeometry::Source Tembra3Dashboard::dreamSource(int oscillator) const
{
    using Geometry = tembra::ui::DreamWaveGeometry;
    const auto slot = static_cast<size_t>(std::clamp(oscillator, 0, 3));
    const auto& held = surfaceCache.surfaceBanks[slot];
    const auto& bank = held != nullptr ? *held : tembra::WavetableBank::factory();
    const float position = std::clamp(surfaceCache.surfacePositions[slot], 0.0f, 1.0f);
    std::array<float, Geometry::cycleLength> cycle {};
    for (int l = 0; l < Geometry::cycleLength; ++l)
    {
        const double phase = static_cast<double>(l) / Geometry::cycleLength;
        cycle[static_cast<size_t>(l)] = sculptSample(sourcePreviewSample(oscillator, bank, analysisTable, phase, position), oscillator);
    }
    return Geometry::analyse(cycle);
}

void Tembra3Dashboard::rebuildDreamWave(juce::Graphics& lines, juce::Graphics& glow, int width, int height, bool terrainDriven)
{
    tembra::ui::dreamwave::DreamWaveInputs in;
    in.visualQuality = lastQuality;
    in.terrainDriven = terrainDriven;
    in.glow = surfaceCache.mistGlow && !terrainDriven;
    in.defaultSkin = static_cast<int>(skinId) == 0;
    in.vectorColour = [this](float x) { return vectorColour(x); };
    if (terrainDriven)
        in.bands = terrainBands.levels();
    else
    {
        in.flow = dreamFlow();
        surfaceCache.lastDreamFlow = in.flow;
        for (int i = 0; i < 4; ++i)
            in.sources[static_cast<size_t>(i)] = dreamSource(i);
    }
    tembra::ui::dreamwave::renderDreamWave(lines, glow, width, height, in, dreamGeometry);
}
