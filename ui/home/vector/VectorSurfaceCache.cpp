/*
 * Compares the inputs of the last surface build with the current ones and stores a new snapshot
 * when a build happens. decideSurfaceRebuild tests the exact inputs first, then motion, then the
 * throttle, and changes nothing itself. recordSurfaceInputs must run with each rebuild, or the
 * next decision compares against old values.
 */
#include "ui/home/vector/VectorSurfaceCache.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::home
{
namespace
{
constexpr float motionTolerance = 0.002f;
constexpr std::array<double, 5> throttleMs { 200.0, 67.0, 33.0, 16.0, 8.0 };
constexpr float idleSculpt = 0.001f;

bool beyond(float a, float b) noexcept
{
    return std::abs(a - b) > motionTolerance;
}
} // namespace

double surfaceThrottleMs(int quality) noexcept
{
    // Qualities outside the table use its ends: -1 gives 200 ms and 7 gives 8 ms.
    return quality < 0 ? throttleMs[0] : throttleMs[static_cast<std::size_t>(std::min(quality, 4))];
}

SurfaceRebuild decideSurfaceRebuild(const SurfaceCache& built, const SurfaceInputs& now, double nowMs) noexcept
{
    const auto& image = built.surfaceImage;
    bool forced = now.sourcesChanged || !image.isValid() || image.getWidth() != now.imageSize.x
                  || image.getHeight() != now.imageSize.y || built.mistGlow != now.mist
                  || built.surfaceStyleBuilt != now.dreamStyle || built.surfaceSculptMode != now.sculptMode
                  || built.surfaceSculptAmount != now.sculptAmount;
    // Banks are compared by address. The cache shares ownership of the old bank, so a new one
    // cannot turn up at the same address.
    for (std::size_t i = 0; i < 4 && !forced; ++i)
        forced = built.surfaceStoredPositions[i] != now.storedPositions[i]
                 || built.surfaceWavetableIds[i] != now.wavetableIds[i] || built.surfaceBanks[i].get() != now.banks[i];
    if (forced)
        return SurfaceRebuild::forced;

    bool moved = now.dreamStyle && std::abs(built.lastDreamFlow - now.flow) > motionTolerance;
    // While all four weights are at or below 0.001, a change of vector position alone does not
    // count as motion.
    const bool sculptIdle = std::all_of(now.sculptWeights.begin(), now.sculptWeights.end(),
                                        [](float w) { return w <= idleSculpt; });
    if (!sculptIdle)
        moved = moved || now.position.getDistanceFrom(built.surfaceVectorPosition) > motionTolerance;
    for (std::size_t i = 0; i < 4; ++i)
        moved = moved || beyond(now.sculptWeights[i], built.surfaceSculptWeights[i])
                || beyond(built.surfacePositions[i], now.positions[i]);
    if (!moved)
        return SurfaceRebuild::keep;
    // Quality 0 skips the throttle. At quality 2 a motion seen 20 ms after a build is kept back,
    // but the snapshot stays as it was, so a later call past 33 ms still finds it.
    return now.quality == 0 || nowMs - built.lastSurfaceBuild >= surfaceThrottleMs(now.quality) ? SurfaceRebuild::moved
                                                                                                : SurfaceRebuild::keep;
}

void recordSurfaceInputs(SurfaceCache& cache, const SurfaceInputs& inputs,
                         const std::array<std::shared_ptr<const WavetableBank>, 4>& banks, double nowMs)
{
    cache.mistGlow = inputs.mist;
    cache.surfaceStyleBuilt = inputs.dreamStyle;
    cache.surfaceSculptMode = inputs.sculptMode;
    cache.surfaceSculptAmount = inputs.sculptAmount;
    cache.surfaceSculptWeights = inputs.sculptWeights;
    cache.surfaceVectorPosition = inputs.position;
    cache.surfacePositions = inputs.positions;
    cache.surfaceStoredPositions = inputs.storedPositions;
    cache.surfaceWavetableIds = inputs.wavetableIds;
    cache.surfaceBanks = banks;
    cache.lastSurfaceBuild = nowMs;
}
} // namespace tembra::ui::home
