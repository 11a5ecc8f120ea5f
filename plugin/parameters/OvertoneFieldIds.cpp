// Overtone field IDs.
#include "plugin/parameters/OvertoneFieldIds.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"

#include <algorithm>

namespace tembra::parameters
{
std::string overtoneFieldId(int oscillatorIndex, int fieldIndex, bool copy)
{
    // The clamp comes first because the value later indexes an array; field -3 with copy set gives
    // "OvertoneCopy1V94".
    const int field = std::max(fieldIndex, 0);
    const std::string base = cat("osc", oscillatorIndex + 1);
    // Copies are numbered straight through, so field 7 is simply "OvertoneCopy8V94" here, without
    // the three groups used below.
    if (copy)
        return cat(base, "OvertoneCopy", field + 1, "V94");

    constexpr const char* architectureFields[] = { "Shape", "Wave", "Character", "Drift", "P1", "P2", "P3" };
    // Must match the array's length: it bounds the index below and is the offset of the band
    // numbers.
    constexpr int architectureFieldCount = 7;
    if (field < architectureFieldCount)
        return cat(base, "Architecture13", architectureFields[field]);
    if (field == architectureFieldCount)
        return cat(base, "PartialSpectrumV18");
    return cat(base, "Partial", field - architectureFieldCount, "LevelV18");
}

} // namespace tembra::parameters
