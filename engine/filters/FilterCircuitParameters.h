// The four user controls of the character filter's circuit models (Palisade,
// Contour, Cinder, Compass, Prism). Plain record; the filter clamps on use.
#pragma once

#include <cstdint>

namespace tembra
{
struct FilterCircuitParameters
{
    // Palisade "LOW BODY", Contour "BIAS", Cinder "BITE", Compass "LOW CUT", Prism "PRE CLIP" (0..1)
    float circuitP1 = 0.0f;
    // Palisade "STAGE COLOR", Contour "SAG", Cinder "AC COUPLING", Compass "FEEDBACK COLOR",
    // Prism "POST DRIVE" (0..1)
    float circuitP2 = 0.0f;
    // Compass circuit: 0 "Bright 12" (Sallen-Key), 1 "Round 24" (transistor cascade),
    // 2 "Focused 24" (OTA cascade)
    std::int32_t duoRevision = 0;
    // Palisade input stage: 0 "Bass Lift", 1 "Flat", 2 "Low Cut I", 3 "Low Cut II"
    std::int32_t dcoHpf = 1;

    bool operator==(const FilterCircuitParameters&) const = default;
};
} // namespace tembra
