// VIZER, the Ruvoro Vovo display's music visualiser: seven modes that follow
// only the measured output (energy, three bands, onsets, the waveform).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace tembra::ui::vizer
{
// The VIZER combo's ids.
enum class VizerMode : int
{
    colourOrgan = 1,
    waveform = 2,
    energyRings = 3,
    energyBars = 4,
    spectralMist = 5,
    prismRain = 6,
    liveWaveTerrain = 7
};

// A combo id clamped to the seven modes.
VizerMode modeFromId(int comboId);

using Scope = std::array<float, 128>;

struct ColourOrganInputs
{
    int modeId = 1;
    juce::String modeText; // the combo's current item text
    int visualQuality = 2;
    float energy = 0.0f;
    double clock = 0.0;
    double prismClock = 0.0;
    int atmosphereBits = 0;
    std::array<float, 3> bands {};
    std::array<float, 3> peaks {};
    float onsetImpulse = 0.0f, texture = 0.0f, brightness = 0.0f;
    bool telemetryLive = false;
    Scope scope {};
    float outputPeak = 0.0f;
    std::array<Scope, 6> scopeHistory {};
    std::array<float, 6> scopePeaks {};
    int scopeHistoryNext = 0;
    juce::Colour background, textSecondary;
    std::array<juce::String, 3> bandNames { "LOW", "MID", "HIGH" };
};

// The dashboard's images and the Live Wave Terrain's redraw state.
struct ColourOrganCaches
{
    juce::Image& mist;
    juce::Image& prismAtlas;
    juce::Image& liveTerrain;
    double& lastLiveTerrainBuild; // ms
    bool& terrainDirty;
};

// How the Live Wave Terrain picture is redrawn: the clock, the visual refresh
// rate, and the ridge renderer in terrain mode (one target, width, height).
struct LiveTerrainRedraw
{
    double nowMs = 0.0;
    int refreshHz = 60;
    std::function<void(juce::Graphics&, int, int)> draw;
};

// Flags of a paint: quality 0 turns everything off.
struct VizerFlags
{
    bool halos = false;
    bool trail = false;
    int historyDepth = 0;
};
VizerFlags flagsFor(int visualQuality, int atmosphereBits);

// Ring radius factor of band i in "Energy rings" (0.12 low ... 0.27 high) before the level lift.
float ringFactor(int band);

// The number of waveform traces drawn.
int waveformTraces(const ColourOrganInputs& inputs);

// Paints the selected mode into the area (clipped, on background layer 5).
void renderColourOrgan(juce::Graphics& g, juce::Rectangle<int> area, const ColourOrganInputs& inputs, ColourOrganCaches caches,
                       const LiveTerrainRedraw& terrain);
} // namespace tembra::ui::vizer
