/*
 * Maps a filter's layered model fields to one model number and back. Reading and selecting both go
 * through decodeModel, which lets the newest set field decide. A selection first compares against
 * that decoded value, then clears the variants and writes, within one transaction, the fields
 * needed for decodeModel to return the chosen model.
 */
#include "plugin/processor/operations/Tembra3FilterCircuitSelection.h"

#include "plugin/processor/operations/Tembra3ParameterWrites.h"
#include "plugin/state/ScopedSoundTransaction.h"

#include <juce_core/juce_core.h>

namespace
{
juce::String prefix(int filter) { return "filter" + juce::String(juce::jlimit(0, 3, filter) + 1); }

// "ModelV2" (families 1..5) to model, and model 0..5 back to its family.
constexpr std::array<int, 6> familyModel { 0, 0, 1, 4, 5, 3 };
// Inverse of familyModel where a family exists: model 3 gives family 5, which gives model 3 again.
// Model 2 has none and gets 0.
constexpr std::array<int, 6> modelFamily { 1, 2, 0, 5, 3, 4 };
constexpr int otaModel = 2;
constexpr int otaCircuit = 6;
constexpr int voltageModel = 6;
constexpr int firstCircuitModel = 7;
} // namespace

int Tembra3FilterCircuitSelection::decodeModel(int model, int modelV2, int modelV3, int modelV4) noexcept
{
    // Values 1 to 5 give models 7 to 11, 6 gives model 2, and anything larger is held at 11.
    if (modelV4 >= 1)
        return modelV4 == otaCircuit ? otaModel : std::min(modelV4, 5) + 6;
    if (modelV3 != 0)
        return voltageModel;
    if (modelV2 >= 1)
        return familyModel[(size_t) std::min(modelV2, 5)];
    return model;
}

int Tembra3FilterCircuitSelection::getFilterCharacterModel(int filter) const
{
    const auto p = prefix(filter);
    auto whole = [&](const char* suffix) { return (int) parameters.value(p + suffix); };
    return decodeModel(whole("Model"), whole("ModelV2"), whole("ModelV3"), whole("ModelV4"));
}

bool Tembra3FilterCircuitSelection::anyVariantOn(int filter) const
{
    const auto p = prefix(filter);
    for (const auto* suffix : variantSuffixes)
        if ((int) parameters.value(p + suffix) != 0)
            return true;
    return false;
}

void Tembra3FilterCircuitSelection::setFilterCharacterModel(int filter, int model) const
{
    const int m = juce::jlimit(0, modelCount - 1, model);
    const auto p = prefix(filter);
    auto whole = [&](const char* suffix) { return (int) parameters.value(p + suffix); };

    // The same model again is skipped only when a newer model field carries
    // it and no variant replaces the circuit; a model from "Model" alone is
    // rewritten so the newer fields carry it too.
    const bool newerFieldSet = whole("ModelV4") != 0 || whole("ModelV3") != 0 || whole("ModelV2") != 0;
    if (m == getFilterCharacterModel(filter) && newerFieldSet && !anyVariantOn(filter))
        return;

    // Opened after the early return, so a skipped selection opens no transaction.
    ScopedSoundTransaction transaction(parameters.state(), "Select filter circuit");
    for (const auto* suffix : variantSuffixes)
        parameters.writeIfApart(p + suffix, 0.0f);
    // Model 9 is stored as 3 and decodes as 3 + 6. Models 0, 1 and 3 to 6 write 0, so that the
    // older fields decide.
    parameters.writeIfApart(p + "ModelV4", m == otaModel ? (float) otaCircuit : (m >= firstCircuitModel ? (float) (m - 6) : 0.0f));
    // Models from 7 up leave the older fields alone, since "ModelV4" is decoded before them.
    if (m <= voltageModel)
        parameters.writeIfApart(p + "ModelV3", m == voltageModel ? 1.0f : 0.0f);
    if (m <= 5)
        parameters.writeIfApart(p + "ModelV2", (float) modelFamily[(size_t) m]);
    if (m == otaModel)
        parameters.writeIfApart(p + "Model", (float) otaModel);
}
