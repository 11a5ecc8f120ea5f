// Tembra3FilterCircuitSelection: a filter's circuit as one of twelve models
// although four layered model fields ("Model", "ModelV2", "ModelV3",
// "ModelV4", newest set one deciding) and ten later variant fields can decide
// it. The selection is one undo step "Select filter circuit" that clears every
// variant and writes the model fields so old and new readers agree. [message]
#pragma once

#include <array>

class Tembra3ParameterWrites;

class Tembra3FilterCircuitSelection
{
public:
    static constexpr int modelCount = 12;
    // The variant fields every selection clears, in the order it clears them.
    static constexpr std::array<const char*, 10> variantSuffixes {
        "ReverbP1V226",    "KernelV6",        "VectorKernelV88",   "VectorRingV94",     "VectorFormantsV95",
        "VectorContourV100", "VectorShelfV104", "DiscreteStateV132", "VectorOnePoleV141", "ZadedCircuitV211",
    };

    explicit Tembra3FilterCircuitSelection(const Tembra3ParameterWrites& writes) : parameters(writes) {}

    int getFilterCharacterModel(int filter) const;
    void setFilterCharacterModel(int filter, int model) const;

    // Model from the integer parts of "Model", "ModelV2", "ModelV3", "ModelV4". [any]
    static int decodeModel(int model, int modelV2, int modelV3, int modelV4) noexcept;

private:
    bool anyVariantOn(int filter) const;

    const Tembra3ParameterWrites& parameters;
};
