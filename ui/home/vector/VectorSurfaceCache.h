// The Ruvoro Vovo's cached surface picture and the rule that decides when it
// is rebuilt: the snapshot of the inputs the picture was built from, and a
// pure comparison of that snapshot with the current inputs (exact for what
// must force a rebuild, 0.002 tolerances for small motions, and a throttle
// per visual quality for larger ones). [message]
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace tembra
{
class WavetableBank;
}

namespace tembra::ui::home
{
// The inputs a surface picture is built from, as the painting sees them now.
struct SurfaceInputs
{
    juce::Point<int> imageSize;     // graph size times the image scale
    bool mist = false;              // MIST bit on and visuals on
    bool dreamStyle = false;        // the Vuzov Ozoz style
    int sculptMode = 0;
    float sculptAmount = 0.0f;      // displayed, 0..100
    std::array<float, 4> sculptWeights {};
    juce::Point<float> position;    // the vector position the picture follows
    std::array<float, 4> positions {};       // playing wavetable positions
    std::array<float, 4> storedPositions {}; // stored wavetable positions
    std::array<juce::String, 4> wavetableIds;
    std::array<const WavetableBank*, 4> banks {};
    float flow = 0.0f;              // output energy x sin(3 flow clock), 0 at quality 0
    int quality = 2;
    bool sourcesChanged = false;
};

// What the last rebuild was built from, with the images and build statistics.
struct SurfaceCache
{
    juce::Image surfaceImage, softMistImage;
    bool mistGlow = false;
    bool surfaceStyleBuilt = false;
    int surfaceSculptMode = 0;
    float surfaceSculptAmount = 0.0f;
    std::array<float, 4> surfaceSculptWeights {};
    juce::Point<float> surfaceVectorPosition;
    std::array<float, 4> surfacePositions {};
    std::array<float, 4> surfaceStoredPositions {};
    std::array<juce::String, 4> surfaceWavetableIds;
    std::array<std::shared_ptr<const WavetableBank>, 4> surfaceBanks;
    float lastDreamFlow = 0.0f; // the flow the last Vuzov Ozoz frame was drawn at
    double lastSurfaceBuild = -1.0e9; // clock milliseconds
    std::uint64_t surfaceBuildCount = 0;
    double surfaceBuildMs = 0.0;
    // The graph's backdrop (well, grid, mist and surface at their opacities)
    // as the page's base picture drew it, at the base's device pixels, and
    // what it was drawn from.
    juce::Image backdropImage;
    std::array<std::int64_t, 16> backdropKey {};
    bool backdropValid = false;
    std::uint64_t backdropDraws = 0, backdropBlits = 0;
};

enum class SurfaceRebuild
{
    keep,
    forced, // an input changed that the picture cannot follow without a rebuild
    moved   // a motion past the tolerance, and the throttle allows it
};

// Milliseconds between rebuilds for a small motion at a visual quality.
double surfaceThrottleMs(int quality) noexcept;

// The caching rule at clock time nowMs.
SurfaceRebuild decideSurfaceRebuild(const SurfaceCache& built, const SurfaceInputs& now, double nowMs) noexcept;

// Records the inputs a rebuild used and its clock time.
void recordSurfaceInputs(SurfaceCache& cache, const SurfaceInputs& inputs,
                         const std::array<std::shared_ptr<const WavetableBank>, 4>& banks, double nowMs);
} // namespace tembra::ui::home
