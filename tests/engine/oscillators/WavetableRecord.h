// The source record the wavetable block and run tests start from: the
// default engine at character 0.35, the full pitch scale and every wave
// circuit control at its default.
#pragma once

#include "engine/oscillators/OscillatorSourceParameters.h"
#include "engine/oscillators/OscillatorTables.h"

#include <cstddef>

namespace tembra::test
{
inline OscillatorSourceParameters wavetableRecord() noexcept
{
    OscillatorSourceParameters p {};
    p.character = 0.35f;
    p.pitchScale = 4095;
    for (int k = 0; k < OscillatorSourceParameters::waveCircuitCount; ++k)
        p.waveCircuit[static_cast<std::size_t>(k)] = waveCircuitControls[static_cast<std::size_t>(k)].defaultValue;
    return p;
}
} // namespace tembra::test
