// Filter circuit selection through the real processor: each of the twelve
// models selects and decodes back in one undo step that clears every variant
// field, and the model the engine runs (the resolved preview state) matches.
#include "tests/plugin/processor/SelectionFixture.h"
#include "engine/records/SynthParameters.h"

#include "plugin/processor/FilterPreviewState.h"

namespace
{
using Circuits = Tembra3FilterCircuitSelection;

struct FilterCircuitSelection : selection::SharedProcessor
{
    juce::String id(int filter, const char* suffix) { return "filter" + juce::String(filter + 1) + suffix; }
    int whole(int filter, const char* suffix) { return (int) plain(id(filter, suffix)); }

    void turnVariantsOn(int filter)
    {
        set(id(filter, "KernelV6"), 2.0f);
        set(id(filter, "VectorKernelV88"), 3.0f);
        set(id(filter, "VectorRingV94"), 1.0f);
        set(id(filter, "DiscreteStateV132"), 1.0f);
        set(id(filter, "ZadedCircuitV211"), 1.0f);
    }

    tembra::ui::FilterPreviewState resolve(int filter)
    {
        return tembra::ui::resolveFilterPreviewState(whole(filter, "Model"), 0, whole(filter, "ModelV2"),
                                                     whole(filter, "ResponseV2"), plain(id(filter, "SlopeV2")) >= 0.5f,
                                                     plain(id(filter, "ModelV3")) >= 0.5f, whole(filter, "ModelV4"),
                                                     whole(filter, "DuoRevision"), whole(filter, "DcoHpf"), { 0.0f, 0.0f });
    }

    int engineModel(int filter)
    {
        const auto& s = processor().getSnapshot();
        const auto& pair = filter < 2 ? s.filterPair12 : s.filterPair34;
        return static_cast<int>(filter % 2 == 0 ? pair.model : pair.modelB);
    }
};
} // namespace

TEST_F(FilterCircuitSelection, EachModelSelectsDecodesClearsVariantsAndReachesTheEngine)
{
    set("filter34Input", 1.0f); // filters 3 and 4 run, so their bindings are read
    for (int filter = 0; filter < 4; ++filter)
        for (int model = 0; model < Circuits::modelCount; ++model)
        {
            SCOPED_TRACE("filter " + std::to_string(filter + 1) + " model " + std::to_string(model));
            turnVariantsOn(filter);
            step("variants", [] {});
            const int previous = processor().getFilterCharacterModel(filter);

            processor().setFilterCharacterModel(filter, model);
            EXPECT_EQ(undo().getUndoDescription(), "Select filter circuit");
            EXPECT_EQ(processor().getFilterCharacterModel(filter), model);
            for (const auto* suffix : Circuits::variantSuffixes)
                EXPECT_EQ(plain(id(filter, suffix)), 0.0f) << suffix;

            const auto preview = resolve(filter);
            EXPECT_EQ(preview.model, model) << "the twelve models are the engine's model numbers 0..11";
            EXPECT_TRUE(preview.supports(preview.mode));
            blocks();
            EXPECT_EQ(engineModel(filter), model);

            // One step: undo brings back the variants and the previous model together.
            ASSERT_TRUE(undo().undo());
            EXPECT_EQ(whole(filter, "KernelV6"), 2);
            EXPECT_EQ(whole(filter, "ZadedCircuitV211"), 1);
            EXPECT_EQ(processor().getFilterCharacterModel(filter), previous);
            ASSERT_TRUE(undo().redo());
            EXPECT_EQ(processor().getFilterCharacterModel(filter), model);
        }
}

TEST_F(FilterCircuitSelection, LayeredFieldsAreWrittenSoOldAndNewReadersAgree)
{
    const int f = 1;
    processor().setFilterCharacterModel(f, 2); // "OTA 12"
    EXPECT_EQ(whole(f, "ModelV4"), 6);
    EXPECT_EQ(whole(f, "ModelV3"), 0);
    EXPECT_EQ(whole(f, "ModelV2"), 0);
    EXPECT_EQ(whole(f, "Model"), 2);
    EXPECT_EQ(processor().getFilterCharacterModel(f), 2);

    processor().setFilterCharacterModel(f, 6); // "Voltage LP"
    processor().setFilterCharacterModel(f, 11); // "Prism" keeps "Voltage LP" underneath
    EXPECT_EQ(whole(f, "ModelV4"), 5);
    EXPECT_EQ(whole(f, "ModelV3"), 1);
    EXPECT_EQ(processor().getFilterCharacterModel(f), 11);

    // The same model again: skipped while nothing replaces the circuit ...
    const int actions = undo().getNumActionsInCurrentTransaction();
    const auto description = undo().getUndoDescription();
    processor().setFilterCharacterModel(f, 11);
    EXPECT_EQ(undo().getUndoDescription(), description);
    EXPECT_EQ(undo().getNumActionsInCurrentTransaction(), actions);
    // ... but carried out when a variant is on, clearing it.
    set(id(f, "KernelV6"), 2.0f);
    step("kernel", [] {});
    processor().setFilterCharacterModel(f, 11);
    EXPECT_EQ(undo().getUndoDescription(), "Select filter circuit");
    EXPECT_EQ(whole(f, "KernelV6"), 0);

    // A model from the oldest field alone is rewritten into the newer ones.
    for (const auto* suffix : { "ModelV4", "ModelV3", "ModelV2" })
        set(id(f, suffix), 0.0f);
    set(id(f, "Model"), 1.0f);
    EXPECT_EQ(processor().getFilterCharacterModel(f), 1);
    processor().setFilterCharacterModel(f, 1);
    EXPECT_EQ(whole(f, "ModelV2"), 2);

    // Out-of-range models clamp.
    processor().setFilterCharacterModel(f, 40);
    EXPECT_EQ(processor().getFilterCharacterModel(f), 11);
    processor().setFilterCharacterModel(f, -3);
    EXPECT_EQ(processor().getFilterCharacterModel(f), 0);
}

TEST(FilterCircuitDecode, NewestSetFieldDecides)
{
    EXPECT_EQ(Circuits::decodeModel(3, 0, 0, 0), 3);
    EXPECT_EQ(Circuits::decodeModel(3, 4, 0, 0), 5);
    EXPECT_EQ(Circuits::decodeModel(3, 4, 1, 0), 6);
    EXPECT_EQ(Circuits::decodeModel(3, 4, 1, 6), 2);
    EXPECT_EQ(Circuits::decodeModel(0, 0, 0, 9), 11) << "circuits above Prism read as Prism";
}
