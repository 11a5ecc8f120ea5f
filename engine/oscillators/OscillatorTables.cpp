// Engine names by number. The constant tables themselves are generated
// (OscillatorTableData.cpp).
#include "engine/oscillators/OscillatorTables.h"

namespace tembra
{
const char* oscillatorEngineName(int engine) noexcept
{
    if (engine >= 0 && engine < 7)
        return oscillatorEngineNames[static_cast<std::size_t>(engine)];
    if (engine >= 7 && engine < oscillatorEngineCount)
        return sourceArchitectureTraits[static_cast<std::size_t>(engine - 7)].name;
    return "";
}
} // namespace tembra
