// Engine details, circuit models and source architectures: the two detail
// controls of the oscillator engines, the circuit engine layer, the tone scene
// pitch offsets, the space high cut of every FX slot, the filter circuit model
// layer with its circuit controls, the source architecture layer with the
// fields of six architectures, the feedback bloom of every FX slot and the
// cross warps. Labels, ranges and defaults come from the oscillator engine,
// source architecture and filter circuit tables of the engine.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "engine/filters/FilterCircuitTraits.h"
#include "engine/oscillators/OscillatorTables.h"
#include "plugin/parameters/EngineChoiceLists.h"

#include <vector>

namespace tembra::parameters
{
namespace
{
// Declares the engine detail, filter circuit, source architecture and cross warp parameters for
// four oscillators and two filters. Each function builds its ranges and choice lists first, then
// loops over the oscillators or filters and adds fields whose labels and many of whose defaults
// come from the engine's trait tables. IDs carry engine or model numbers while the tables are
// indexed from zero, so the offset constants must stay in step with the tables. The functions
// share no changing state apart from the builder they are given.
constexpr int fmOperatorsEngine = 4; // has no detail controls of its own
constexpr int firstArchitectureEngine = 7;
constexpr int layoutArchitectureCount = 6; // "Reed" to "Zaded"; "Overtone" has its own layer

// Wave and character defaults of the architecture layer, as the host
// parameters declare them (percent), architectures "Reed" to "Zaded".
struct ArchitectureDefaults
{
    // Already in percent and passed on unscaled, unlike the detail defaults of the engine and
    // circuit tables, which are multiplied by 100.
    float wave;
    float character;
};
// Rows are matched to sourceArchitectureTraits by position: row 2 (25 and 50) belongs to record 2,
// which has engine number 9. Reordering either table alone would give architectures each other's
// defaults, and a missing row would compile and read as zeros.
constexpr ArchitectureDefaults architectureDefaults[layoutArchitectureCount] = {
    { 25.0f, 30.0f }, { 20.0f, 40.0f }, { 25.0f, 50.0f }, { 20.0f, 30.0f }, { 35.0f, 35.0f }, { 25.0f, 35.0f },
};

// Copies just the first choiceCount entries of the record, keeping their order, so the record's
// default index still points at the same text.
ChoiceTexts choiceTextsOf(const ArchitectureParameterSpec& spec)
{
    std::vector<std::string> items;
    for (int i = 0; i < spec.choiceCount; ++i)
        items.emplace_back(spec.choices[static_cast<std::size_t>(i)]);
    return makeChoiceTexts(std::move(items));
}
} // namespace

void declareEngineDetailsAndCircuitEngine(ParameterLayoutBuilder& b)
{
    const ParameterRange percent = floatRange(0.0f, 100.0f, 0.01f);
    for (int n = 1; n <= 4; ++n)
        for (int e = 0; e < static_cast<int>(oscillatorEngineTraits.size()); ++e)
        {
            // Skipping leaves a gap in the numbering rather than closing it: the IDs go from
            // EngineDetail3 to EngineDetail5, so each number remains the engine's table index.
            if (e == fmOperatorsEngine)
                continue;
            const OscillatorEngineTraits& traits = oscillatorEngineTraits[static_cast<std::size_t>(e)];
            const std::string namePrefix = cat("OSC ", n, " ", oscillatorEngineNames[static_cast<std::size_t>(e)], " ");
            // The table holds defaults as fractions and the range is in percent, so a stored 0.25
            // becomes 25.
            b.addFloatParameter(cat("osc", n, "EngineDetail", e, "P1"), namePrefix + traits.detail1Label, percent, traits.detail1Default * 100.0f);
            b.addFloatParameter(cat("osc", n, "EngineDetail", e, "P2"), namePrefix + traits.detail2Label, percent, traits.detail2Default * 100.0f);
        }

    const ChoiceTexts circuitEngine = texts({ "Saved engine", "Poly Circuit" });
    for (int n = 1; n <= 4; ++n)
        b.addChoiceParameter(cat("osc", n, "EngineV3"), cat("OSC ", n, " Circuit Engine"), circuitEngine, 0);

    for (char x = 'A'; x <= 'D'; ++x)
        b.addFloatParameter(cat("sceneTonePitch", x), cat("Tone Scene ", x, " Pitch Offset"), { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f);
}

void declareFilterCircuitModels(ParameterLayoutBuilder& b)
{
    // Entry 0 keeps the saved model, the table's circuits follow from entry 1, and "OTA Classic"
    // comes last. Adding a circuit to the table therefore shifts the index of "OTA Classic" by
    // one.
    std::vector<std::string> models { "Saved model" };
    for (const FilterCircuitTraits& circuit : filterCircuitTraits)
        models.emplace_back(circuit.name);
    models.emplace_back("OTA Classic");
    const ChoiceTexts modelList = makeChoiceTexts(std::move(models));
    const ChoiceTexts inputFilters = texts({ "Bass Lift", "Flat", "Low Cut I", "Low Cut II" });
    const ChoiceTexts revisions = texts({ "Bright 12", "Round 24", "Focused 24" });
    const ParameterRange percent = floatRange(0.0f, 100.0f, 0.01f);

    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("filter", n, "ModelV4"), cat("Filter ", n, " Circuit Model"), modelList, 0);
        // The default is index 1, "Flat", not the first entry as in the two neighbouring choices.
        b.addChoiceParameter(cat("filter", n, "DcoHpf"), cat("Filter ", n, " Palisade Input HPF"), inputFilters, 1);
        b.addChoiceParameter(cat("filter", n, "DuoRevision"), cat("Filter ", n, " Compass Circuit"), revisions, 0);
        // Every circuit record gets its two controls on both filters, whichever model is selected.
        // "OTA Classic" is added to the list by hand and has no record in this loop, so it gets no
        // P1 or P2 here.
        for (int record = 0; record < filterCircuitCount; ++record)
        {
            const FilterCircuitTraits& circuit = filterCircuitTraits[static_cast<std::size_t>(record)];
            // The ID number is the record index plus the first circuit model number. It is
            // separate from the position in the model list, which is the record index plus one.
            const int c = record + firstFilterCircuitModel;
            const std::string namePrefix = cat("Filter ", n, " ", circuit.name, " ");
            b.addFloatParameter(cat("filter", n, "Circuit", c, "P1"), namePrefix + circuit.detail1Label, percent, circuit.detail1Default * 100.0f);
            b.addFloatParameter(cat("filter", n, "Circuit", c, "P2"), namePrefix + circuit.detail2Label, percent, circuit.detail2Default * 100.0f);
        }
    }
}

void declareSourceArchitectures(ParameterLayoutBuilder& b)
{
    // Entry 0 keeps the saved engine, so record r is choice r + 1, while its IDs use engine number
    // r + 7. Record 2, for example, is choice 3 and engine 9.
    std::vector<std::string> architectures { "Saved engine" };
    for (int record = 0; record < layoutArchitectureCount; ++record)
        architectures.emplace_back(sourceArchitectureTraits[static_cast<std::size_t>(record)].name);
    const ChoiceTexts architectureList = makeChoiceTexts(std::move(architectures));
    const ParameterRange percent = floatRange(0.0f, 100.0f, 0.01f);
    const ParameterRange drift = floatRange(0.0f, 12.0f, 0.01f);

    for (int n = 1; n <= 4; ++n)
    {
        b.addChoiceParameter(cat("osc", n, "ArchitectureV4"), cat("OSC ", n, " Source Architecture"), architectureList, 0);
        // The fields of all six architectures are declared for each oscillator, not just those of
        // the selected one, so the parameter set does not depend on the choice above.
        for (int record = 0; record < layoutArchitectureCount; ++record)
        {
            const SourceArchitectureTraits& traits = sourceArchitectureTraits[static_cast<std::size_t>(record)];
            const ArchitectureDefaults& defaults = architectureDefaults[record];
            const std::string idPrefix = cat("osc", n, "Architecture", record + firstArchitectureEngine);
            const std::string namePrefix = cat("OSC ", n, " ", traits.name, " ");
            b.addChoiceParameter(idPrefix + "Shape", namePrefix + "Base Wave", sourceShapeList(), 0);
            b.addFloatParameter(idPrefix + "Wave", namePrefix + "Wave", percent, defaults.wave);
            b.addFloatParameter(idPrefix + "Character", namePrefix + traits.characterLabel, percent, defaults.character);
            b.addFloatParameter(idPrefix + "Drift", namePrefix + "Drift", drift, traits.defaultDrift);
            for (int k = 1; k <= 3; ++k)
            {
                // IDs count the controls from 1 and the record's array from 0, so P1 reads
                // parameters[0].
                const ArchitectureParameterSpec& control = traits.parameters[static_cast<std::size_t>(k - 1)];
                // The record decides the kind of field. A choice stores its default index as a
                // float, hence the cast; the other kind takes range, step and default from the
                // record without scaling.
                if (control.isChoice)
                    b.addChoiceParameter(cat(idPrefix, "P", k), namePrefix + control.label, choiceTextsOf(control),
                                         static_cast<int>(control.defaultValue));
                else
                    b.addFloatParameter(cat(idPrefix, "P", k), namePrefix + control.label,
                                        floatRange(control.minimum, control.maximum, control.step), control.defaultValue);
            }
        }
    }
}

void declareCrossWarps(ParameterLayoutBuilder& b)
{
    // The two lists agree on indices 0 to 4; "Cycle Sync" is index 5 and exists only for the first
    // warp. Appending it at the end keeps the shared indices equal.
    const ChoiceTexts firstWarps = texts({ "Off", "PD from A", "PD from B", "PD from C", "PD from D", "Cycle Sync" });
    const ChoiceTexts secondWarps = texts({ "Off", "PD from A", "PD from B", "PD from C", "PD from D" });
    for (int n = 1; n <= 4; ++n)
    {
        b.addChoiceParameter(cat("osc", n, "CrossWarp1Source"), cat("OSC ", n, " First Cross Warp"), firstWarps, 0);
        b.addChoiceParameter(cat("osc", n, "CrossWarp2Source"), cat("OSC ", n, " Second Cross Warp"), secondWarps, 0);
        b.addFloatParameter(cat("osc", n, "Warp2Amount"), cat("OSC ", n, " Second Warp Amount"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    }
}

// The overtone architecture (engine 13): its own engine switch and the seven
// architecture fields under the generic field words.
void declareOvertoneArchitecture(ParameterLayoutBuilder& b)
{
    // Engine 13 less the first architecture number 7 gives record 6, the one right after the six
    // that declareSourceArchitectures covers. The table must therefore hold at least seven
    // records.
    const SourceArchitectureTraits& overtone = sourceArchitectureTraits[13 - firstArchitectureEngine];
    const ChoiceTexts engineSwitch = texts({ "Saved engine", "Overtone" });
    const ChoiceTexts partialMasks = texts({ "All", "Odd", "Window", "Cluster" });
    for (int n = 1; n <= 4; ++n)
    {
        const std::string idPrefix = cat("osc", n, "Architecture13");
        const std::string namePrefix = cat("OSC ", n, " Overtone ");
        b.addChoiceParameter(cat("osc", n, "OvertoneV17"), namePrefix + "Engine", engineSwitch, 0);
        b.addChoiceParameter(idPrefix + "Shape", namePrefix + "Partial Mask", partialMasks, 0);
        // Names and defaults of these fields are fixed here, whereas the other architectures take
        // their character label and drift default from the record.
        b.addFloatParameter(idPrefix + "Wave", namePrefix + "Comb", { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(idPrefix + "Character", namePrefix + "Tilt", { 0.0f, 100.0f, 0.01f, 1.0f }, 35.0f);
        b.addFloatParameter(idPrefix + "Drift", namePrefix + "Drift", { 0.0f, 12.0f, 0.01f, 1.0f }, 0.0f);
        for (int k = 1; k <= 3; ++k)
        {
            // Only the three P controls read the overtone record, which supplies label, range,
            // step and default.
            const ArchitectureParameterSpec& control = overtone.parameters[static_cast<std::size_t>(k - 1)];
            b.addFloatParameter(cat(idPrefix, "P", k), namePrefix + control.label, floatRange(control.minimum, control.maximum, control.step),
                                control.defaultValue);
        }
    }
}

} // namespace tembra::parameters
