// The filter circuit descriptions.
#include "engine/filters/FilterCircuitTraits.h"

namespace tembra
{
const std::array<FilterCircuitTraits, filterCircuitCount> filterCircuitTraits = { {
    { "Palisade", "LOW BODY", "STAGE COLOR", 0.30f, 0.25f },
    { "Contour", "BIAS", "SAG", 0.20f, 0.15f },
    { "Cinder", "BITE", "AC COUPLING", 0.35f, 0.25f },
    { "Compass", "LOW CUT", "FEEDBACK COLOR", 0.05f, 0.35f },
    { "Prism", "PRE CLIP", "POST DRIVE", 0.25f, 0.20f },
} };
} // namespace tembra
