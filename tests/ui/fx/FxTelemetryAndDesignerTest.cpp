// The FX page's "SIGNAL / LEVEL" box (readouts, bar fills, GR or RACK row,
// pictures) and the impulse designer (dial limits, APPLY through the rack
// model, a slot that no longer holds the convolution reverb, its picture).
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/fx/FxPageShell.h"
#include "ui/fx/Tembra3FxTelemetryPanel.h"
#include "ui/fx/Tembra3ImpulseDesignPanel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using tembra::ui::fx::Tembra3FxTelemetryPanel;
using tembra::ui::fx::Tembra3ImpulseDesignPanel;

TEST(FxTelemetryPanel, ReadoutsAndBarFills)
{
    struct Case
    {
        float db;
        bool gr;
        const char* text;
        float fill;
    };
    // A level bar spans -72 to +6 dB, 78 dB in all, so -71.9 fills 0.1 / 78; a gain reduction bar
    // spans 0 to 24 dB, so 6 dB fills a quarter. The text has its own threshold: -71.95 still
    // reads -inf though its bar is no longer empty. Values past the end keep their number but stop
    // at a full bar, and NaN counts as silence.
    const Case cases[] = {
        { -72.0f, false, "-inf dB", 0.0f },
        { -71.95f, false, "-inf dB", 0.05f / 78.0f },
        { -71.9f, false, "-71.9 dB", 0.1f / 78.0f },
        { 6.0f, false, "6.0 dB", 1.0f },
        { 24.0f, true, "24.0 dB", 1.0f },
        { 30.0f, true, "30.0 dB", 1.0f },
        { 6.0f, true, "6.0 dB", 0.25f },
        { 0.0f, true, "0.0 dB", 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), false, "-inf dB", 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Tembra3FxTelemetryPanel::levelText(c.db, c.gr), c.text) << c.db;
        EXPECT_NEAR(Tembra3FxTelemetryPanel::barFill(c.db, c.gr), c.fill, 1.0e-6f) << c.db;
    }
    for (int type = 1; type <= 56; ++type)
        EXPECT_EQ(Tembra3FxTelemetryPanel::showsGainReduction(type), type == 13 || type == 27 || type == 28 || type == 29)
            << type;
}

namespace
{
class FxTelemetryAndDesigner : public EditorFixture
{
protected:
    FxTelemetryAndDesigner() { open(); }
    tembra::ui::fx::FxPageShell& shell() { return *editor->getFxPageShell(); }
};
} // namespace

TEST_F(FxTelemetryAndDesigner, ThePagesBoxFollowsTheSelectionAndPaints)
{
    auto* box = shell().telemetryPanel();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getComponentID(), "fx.telemetry");
    EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(1296, 220, 260, 110));
    const int slot = processor->addFxEffect(28, 0);
    shell().selectFxSlot(slot);
    EXPECT_EQ(box->slot, slot);
    EXPECT_EQ(box->type, 28);

    lf::PinnedFontScope fonts;
    const auto background = editor->getTembraLookAndFeel().getPalette().background;
    // -71.9 is the lowest level in the table above that shows a number, and 24 dB is where a gain
    // reduction bar is full.
    box->telemetry.slots[static_cast<size_t>(slot)] = { -71.9f, -12.0f, 24.0f };
    lf::expectMatchesGolden(lf::paintOver(*box, background), "fx_telemetry_gr");
    // The type changes on the box alone; the rack still holds type 28. Type 19 is not a gain
    // reduction type, so the same slot now gives the other picture.
    box->type = 19;
    box->telemetry.slots[static_cast<size_t>(slot)] = { -72.0f, -3.0f, 0.0f };
    box->telemetry.outputDb = -20.0f;
    lf::expectMatchesGolden(lf::paintOver(*box, background), "fx_telemetry_rack");
}

TEST_F(FxTelemetryAndDesigner, TheBoxReadsTheMetersOfTheRackThatPlays)
{
    const int slot = processor->addFxEffect(19, 0);
    shell().selectFxSlot(slot);
    auto* box = shell().telemetryPanel();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->telemetry.slots[static_cast<size_t>(slot)].inputDb, -72.0f);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    renderBlocks(8, midi);
    // The meters are compared after this update, not straight after rendering; both must have left
    // the -72 dB floor.
    shell().updateFxRackUi();
    EXPECT_GT(box->telemetry.slots[static_cast<size_t>(slot)].inputDb, -72.0f);
    EXPECT_GT(box->telemetry.outputDb, -72.0f);
}

TEST_F(FxTelemetryAndDesigner, StoredSizeBelowTheDialShowsTenPercentAndApplyStoresIt)
{
    const int slot = processor->addFxEffect(32, 0);
    // A ValueTree copy shares its data, so writing to node changes the rack's own state. Property
    // names count slots from 1. The write gets no undo manager, so the undo description checked at
    // the end comes from apply().
    auto node = processor->getOrCreateFxRackState();
    node.setProperty("impulseScale" + juce::String(slot + 1), 0.01, nullptr); // 5 % without extended design
    ASSERT_LT(processor->getFxImpulseDesign(slot).lengthPercent, 10.0);

    Tembra3ImpulseDesignPanel designer(*processor, slot);
    EXPECT_EQ(designer.getWidth(), 610);
    // The dial cannot go below 10, so it shows 10 while the slot still holds 5 %; apply() then
    // stores what the dial shows.
    EXPECT_EQ(designer.size.getValue(), 10.0);
    EXPECT_EQ(designer.decay.getMaximum(), 32.0);
    designer.apply();
    EXPECT_EQ(designer.applyButton.getButtonText(), "APPLIED");
    EXPECT_NEAR(processor->getFxImpulseDesign(slot).lengthPercent, 10.0, 1.0e-9);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit impulse design");
}

TEST_F(FxTelemetryAndDesigner, ApplyOnASlotThatLostTheReverbDoesNotClaimSuccess)
{
    const int slot = processor->addFxEffect(32, 0);
    Tembra3ImpulseDesignPanel designer(*processor, slot);
    // Ticked before the slot changes type, so a design written to the wrong effect would show up
    // as enabled below.
    designer.extended.setToggleState(true, juce::dontSendNotification);
    processor->setFxSlotType(slot, 19);
    designer.apply();
    EXPECT_EQ(designer.applyButton.getButtonText(), "NOT APPLIED");
    EXPECT_FALSE(processor->getFxImpulseDesign(slot).enabled);
}

TEST_F(FxTelemetryAndDesigner, DesignerPicture)
{
    lf::PinnedFontScope fonts;
    const int slot = processor->addFxEffect(32, 0);
    Tembra3ImpulseDesignPanel designer(*processor, slot);
    // The designer has no parent here to inherit a look and feel from. It is taken off again after
    // the picture because the object belongs to the editor.
    designer.setLookAndFeel(&editor->getTembraLookAndFeel());
    lf::expectMatchesGolden(designer.createComponentSnapshot(designer.getLocalBounds(), true, 1.0f), "fx_impulse_designer");
    designer.setLookAndFeel(nullptr);
}
