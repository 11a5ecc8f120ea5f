// Four-operator FM parameter records: one shared record per patch and one
// own record per oscillator; the voice hands the one in force to each
// oscillator every block. Defaults come from the synth parameter
// constructors; the processor fills the records from the host parameters.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct FmOperatorParameters
{
    float ratio = 0.0f;   // frequency ratio, as the host holds it
    float level = 0.0f;   // 0..1
    float attack = 0.0f;  // seconds
    float decay = 0.0f;   // seconds
    float sustain = 0.0f; // 0..1
    float release = 0.0f; // seconds

    bool operator==(const FmOperatorParameters&) const = default;
};

struct Fm4Parameters
{
    std::int32_t algorithm = 0; // routing 0..5
    float index = 0.0f;         // 0..1
    float feedback = 0.0f;      // operator 4 feedback 0..0.9
    std::int32_t modSource = 0; // not read by the operator bank
    float modDepth = 0.0f;      // not read by the operator bank
    std::array<FmOperatorParameters, 4> operators {};

    bool operator==(const Fm4Parameters&) const = default;
};
} // namespace tembra
