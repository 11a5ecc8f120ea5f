// Engine names by number and the sine table's interpolation steps. The
// constant tables themselves are generated (OscillatorTableData.cpp).
#include "engine/oscillators/OscillatorTables.h"

namespace tembra
{
// Filled at start-up from sourceSines, which is constant data (so it is
// complete before any dynamic initialisation).
const std::array<SourceSineStep, sourceSineLength> sourceSineSteps = [] {
    std::array<SourceSineStep, sourceSineLength> steps {};
    for (std::size_t k = 0; k + 1 < sourceSineLength; ++k)
        steps[k] = {sourceSines[k], sourceSines[k + 1] - sourceSines[k]};
    steps[sourceSineLength - 1] = {sourceSines[sourceSineLength - 1], 0.0f};
    return steps;
}();

const char* oscillatorEngineName(int engine) noexcept
{
    if (engine >= 0 && engine < 7)
        return oscillatorEngineNames[static_cast<std::size_t>(engine)];
    if (engine >= 7 && engine < oscillatorEngineCount)
        return sourceArchitectureTraits[static_cast<std::size_t>(engine - 7)].name;
    return "";
}
} // namespace tembra
