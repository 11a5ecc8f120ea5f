// What the synth engine's source files share: the engine-level groups of the
// additional-modulation rows (built once, in the engine's constructor), the
// value clamps and the MSEG scope.
#pragma once

#include "engine/core/TableBuilds.h"
#include "engine/fxrack/FxRack.h"
#include "engine/fxrack/OutputFinish.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/records/SynthVoiceParameters.h"
#include "engine/synth/OutputDeclick.h"
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tembra::synth_engine_detail
{
constexpr int rowCount = additionalModRowCount;

// Engine-level groups of every additional-modulation row, and the rows the
// engine reads by name; built once from the descriptor table.
struct AdditionalRowTable
{
    std::array<std::uint16_t, rowCount> groups {};
    std::array<std::int32_t, 8> macroRows {};
    std::int32_t masterGainRow = -1;
    std::int32_t postSendRow = -1;
    std::int32_t vectorSmoothRow = -1;
    std::int32_t vectorRotateRow = -1;

    AdditionalRowTable() noexcept;
};

inline const AdditionalRowTable& rowTable() noexcept
{
    static const AdditionalRowTable table = [] {
        countTableBuild();
        return AdditionalRowTable {};
    }();
    return table;
}

template <class T>
T clampTo(T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float clampFiniteTo(float v, float lo, float hi) noexcept
{
    if (!std::isfinite(v))
        return lo;
    return clampTo(v, lo, hi);
}

// An MSEG's scope field: 0 global, else per voice.
inline std::int32_t msegScopeField(const SynthVoiceParameters& p, int k) noexcept
{
    return p.msegs[static_cast<std::size_t>(k)].scope;
}
} // namespace tembra::synth_engine_detail
