// Power scenes: ready-made CUSTOM scenes whose eight lanes place their corner
// values around the sound's present values (corner A keeps the sound, B, C
// and D take it in a designed direction). Scenes 0..5 are offered by the HOME
// page; 6..9 are the four factory scenes, built once with a fixed base into
// factorySceneMaps.
#pragma once

#include "engine/modulation/HomeScene.h"

#include <array>

namespace tembra
{
inline constexpr int powerSceneCount = 10;

// Names of scenes 0..9 (0..5 are the HOME page's menu texts).
extern const std::array<const char*, powerSceneCount> powerSceneNames;
// Names of the factory scenes 6..9, in that order.
extern const std::array<const char*, 4> factorySceneNames;

// [any] A complete CUSTOM scene record; `scene` is clamped to 0..9 and `base`
// holds each scene target's present value normalised over its range (entry 0 unused).
HomePerformanceParameters makePowerScene(int scene, const std::array<float, homeSceneTargetCount>& base) noexcept;

using FactorySceneMapArray = std::array<HomePerformanceParameters, 4>;

// The four factory scene maps (scenes 6..9 on the factory base: pitch 0 st,
// both filter cutoffs 12000 Hz, release 200 ms, every other target 0). The
// table is built once (the processor's scene snapshot builds it in its
// constructor, off the audio thread), under a thread-safe initialisation and
// only read afterwards; `factorySceneMaps[i]`, `factorySceneMaps()` and a
// range-for all reach the same records. [any]
struct FactorySceneMaps
{
    const FactorySceneMapArray& operator()() const noexcept;
    operator const FactorySceneMapArray&() const noexcept { return (*this)(); }
    const HomePerformanceParameters& operator[](std::size_t i) const noexcept { return (*this)()[i]; }
    static constexpr std::size_t size() noexcept { return 4; }
    FactorySceneMapArray::const_iterator begin() const noexcept { return (*this)().begin(); }
    FactorySceneMapArray::const_iterator end() const noexcept { return (*this)().end(); }
};

inline constexpr FactorySceneMaps factorySceneMaps {};

// [any] Plays factory scene map `map` (1..4; above 4 plays map 4) on a block's
// scene record: the map's eight lanes (TONE and FX corners and tone pitches
// stay), bank 3 with relative controls and global sculpt on and manual pitch
// off, the default anchors as the active and the CUSTOM bank's anchors, (x, y)
// as the CUSTOM bank's position and `depth` as the amount and the CUSTOM
// bank's depth (x, y, depth 0..1, clamped). The caller also uses (x, y) and
// `depth` as the vector X/Y and amount. Returns false, changing nothing, for
// a map below 1.
bool applyFactorySceneMap(HomePerformanceParameters& performance, int map, float x, float y, float depth) noexcept;
} // namespace tembra
