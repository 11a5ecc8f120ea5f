// FX RACK page: controls added to the page, what the layout reads of the rack,
// and the rectangles of the chain column and the effect editor.
#include "ui/pages/FxPage.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/pages/FxEditorViews.h"
#include "ui/foundation/I18n.h"

namespace tembra::ui::pages
{
namespace
{
// Types from spaceType up use the grid editor, except impulseType, which layoutClassicEditor
// handles.
constexpr int spaceType = 14, echoType = 15, mixerType = 17, fuzzType = 19, eqType = 26, bandsType = 27,
              impulseType = 32, firstCoreType = 34, lastCoreType = 56;

// An unknown parameter id gives a null pointer and so the fallback. `exists` lets the caller tell
// a missing parameter from one whose value equals the fallback.
float rawValue(Tembra3AudioProcessor& processor, const juce::String& id, float fallback, bool* exists = nullptr)
{
    const auto* value = processor.getParameterState().getRawParameterValue(id);
    if (exists != nullptr)
        *exists = value != nullptr;
    return value != nullptr ? value->load() : fallback;
}
} // namespace

// Takes a snapshot of the rack so that the layout code works from plain values. The slot is
// clamped first, which lets layout index its arrays with selectedSlot directly.
FxLayoutFacts readFxLayoutFacts(Tembra3AudioProcessor& processor, int selectedSlot)
{
    FxLayoutFacts facts;
    facts.selectedSlot = juce::jlimit(0, FxPage::slotCount - 1, selectedSlot);
    facts.selectedType = processor.getFxSlotType(facts.selectedSlot);
    facts.routingMode = processor.getFxRackRoutingMode();
    const int active = processor.getActiveFxSlotCount();
    for (int i = 0; i < active; ++i)
        facts.activeSlots.push_back(processor.getActiveFxSlotAtIndex(i));
    // Parameter ids count slots from 1, so slot 0 reads "fxSlot1...".
    const auto prefix = "fxSlot" + juce::String(facts.selectedSlot + 1);
    // Types below 14 skip this block and keep mode 0, modeExists false and all three circuit
    // switches at 0.
    if (facts.selectedType >= spaceType)
    {
        facts.mode = static_cast<int>(rawValue(processor, prefix + expandedFxSpec(facts.selectedType).id + "Mode", 0.0f,
                                               &facts.modeExists));
        facts.tankCircuit = rawValue(processor, prefix + "TankCircuitV42", 0.0f);
        facts.bandsCircuit = rawValue(processor, prefix + "BandsCircuitV43", 0.0f);
        facts.mixerCircuit = rawValue(processor, prefix + "MixerCircuitV45", 0.0f);
    }
    // The accent's mode comes from fxSlotMode, not from facts.mode, which stays 0 for types below
    // 14.
    facts.accentRole = style::fxAccentRole(
        facts.selectedType, style::fxSlotMode(processor.getParameterState(), facts.selectedSlot, facts.selectedType));
    return facts;
}

// Picks the knob count from the first matching special case, then derives choices, columns and
// cell size from it. `general` stays true when no case supplied a count. TONE sets both flags, so
// `detail` is true there as well.
FxEditorGrid fxEditorGrid(const FxLayoutFacts& facts, bool detail, bool tone)
{
    const int type = facts.selectedType;
    const int m = facts.mode;
    const auto& spec = expandedFxSpec(type);
    const bool extraChoices = spec.syncable;
    FxEditorGrid grid;
    bool oneRow = false, bandsColumns = false, general = true;
    // The tank switch must be tested before plain Space, or its layout would never be reached.
    if (type == spaceType && facts.tankCircuit >= 0.5f)
    {
        grid.knobCount = detail ? 6 : 7;
        oneRow = true;
        general = false;
    }
    else if (type == spaceType)
    {
        grid.wide = facts.modeExists && m == 6;
        // Outside mode 6, Space shows 9 main knobs, 16 in DETAIL and 5 in TONE, or 6 in TONE for
        // mode 10.
        grid.knobCount = detail ? fxDetailView(spaceType, m, tone).count : (grid.wide ? 16 : 9);
        general = false;
    }
    else if (type == bandsType && facts.bandsCircuit >= 0.5f)
    {
        grid.knobCount = detail ? 9 : 16;
        bandsColumns = true;
        general = false;
    }
    else if (type == mixerType && facts.mixerCircuit >= 0.5f)
    {
        // The mixer circuit has one knob on every view, so `detail` is not looked at.
        grid.knobCount = 1;
        general = false;
    }
    else if (type >= firstCoreType && type <= lastCoreType)
    {
        // Controls beyond the first 16 move to the detail page: 20 controls give 16 knobs in MAIN
        // and 4 in DETAIL. A negative count leaves `general` set, so the catalogue's own counts
        // apply.
        const int c = coreFxSpec(type, m).controlCount;
        if (c >= 0)
        {
            grid.knobCount = std::min(std::max(c - 16 * (detail ? 1 : 0), 0), 16);
            general = false;
        }
    }
    if (general)
        grid.knobCount = detail ? fxDetailView(type, m, tone).count : spec.controlCount;

    const int n = grid.knobCount;
    // In effect four choices go to the wide Space grid, to type 19 whether syncable or not, and to
    // type 15 when syncable. Other syncable types and type 26 get three; the rest keep the default
    // of one.
    if (grid.wide || (extraChoices && (type == echoType || type == fuzzType)) || (!extraChoices && type == fuzzType))
        grid.choiceCount = 4;
    else if (extraChoices || type == eqType)
        grid.choiceCount = 3;

    // Columns follow the knob count: in a detail view 16 knobs take 8 columns, 10 take 6 and 5
    // take 5. An empty detail view still gets one column, because the width below is divided by
    // this number.
    if (oneRow)
        grid.columns = n;
    else if (bandsColumns)
        grid.columns = detail ? 5 : 8;
    else if (detail)
        grid.columns = n > 12 ? 8 : (n >= 9 ? 6 : std::min(std::max(n, 1), 5));
    else if (type == spaceType)
        grid.columns = grid.wide ? 8 : 5;
    else
        grid.columns = n > 12 ? 8 : (n >= 8 ? 6 : 4);
    grid.columns = std::max(grid.columns, 1);
    // Integer division drops the remainder: 8 columns are 131 wide and leave 7 pixels unused at
    // the right.
    grid.columnWidth = 1055 / grid.columns;
    // The pitch is a 16 pixel caption, the knob and an 8 pixel gap: 16 + 62 + 8 = 86 and 16 + 68 +
    // 8 = 92. Change pitch and knob height together.
    grid.rowPitch = type == spaceType ? 86 : 92;
    grid.knobHeight = type == spaceType ? 62 : 68;
    return grid;
}

// Gives the controls their component ids and parents, and hides those that depend on the selected
// effect. Bounds are left to layout.
void FxPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    pages::attach(editor, page, routing, "fx.routing", "ROUTING");
    pages::attach(editor, page, abMix, "fx.abMix", "A / B MIX");
    pages::attach(editor, page, send, "fx.send", "SEND");
    pages::attach(editor, page, returnLevel, "fx.return", "RETURN");
    pages::attach(editor, page, dry, "fx.dry", "DRY");
    pages::attach(page, summary, "fx.summary");
    pages::attach(page, chainViewport, "fx.chain.viewport");
    // False keeps ownership here: chainContent is a member, so the viewport must not delete it.
    chainViewport.setViewedComponent(&chainContent, false);
    chainViewport.setScrollBarsShown(true, false);
    for (int s = 0; s < slotCount; ++s)
    {
        auto& row = rows[static_cast<size_t>(s)];
        const auto n = juce::String(s + 1);
        row.row.setComponentID("fx.row." + n);
        // Added without being made visible, so rows of unused slots do not appear by themselves.
        chainContent.addChildComponent(row.row);
        // These controls are children of the row, so they scroll with it and their bounds are
        // relative to it.
        pages::attach(row.row, row.power, "fx.power." + n);
        pages::attach(row.row, row.branch, "fx.branch." + n);
        pages::attach(row.row, row.replace, "fx.replace." + n);
        constexpr const char* captions[] = { "WET IN", "WET OUT", "MIX" };
        constexpr const char* ids[] = { "wetIn", "wetOut", "mix" };
        for (size_t k = 0; k < 3; ++k)
        {
            auto& cell = slotKnobs[static_cast<size_t>(s)][k];
            // Unlike the row's buttons, these knobs belong to the page. Layout puts the selected
            // slot's three at one fixed place in the editor, so the sets of all slots share that
            // spot and start hidden.
            pages::attach(editor, page, cell, "fx.slot." + n + "." + ids[k], captions[k]);
            cell.knob.setVisible(false);
            cell.caption.setVisible(false);
        }
    }
    pages::attach(page, addEffect, "fx.addEffect");
    pages::attach(page, addPreset, "fx.addPreset");
    pages::attach(page, clearRack, "fx.clearRack");
    pages::attach(page, editorTitle, "fx.editor.title");
    pages::attach(page, mixLaw, "fx.mix.law", false);
    pages::attach(page, mainView, "fx.bank.main", false);
    pages::attach(page, detailView, "fx.bank.detail", false);
    pages::attach(page, toneView, "fx.bank.tone", false);
    for (size_t k = 0; k < combos.size(); ++k)
    {
        pages::attach(editor, page, combos[k], k == 0 ? juce::String("fx.bank.mode") : "fx.bank.aux." + juce::String(static_cast<int>(k)),
                      k == 0 ? juce::String("MODE") : tembra::ui::i18n::format("OPTION %1", { juce::String(static_cast<int>(k)) }));
        combos[k].combo.setVisible(false);
        combos[k].caption.setVisible(false);
    }
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        // The id and caption count from 1 while the array counts from 0: knobs[0] is
        // "fx.bank.value.1".
        pages::attach(editor, page, knobs[k], "fx.bank.value." + juce::String(static_cast<int>(k) + 1),
                      tembra::ui::i18n::format("PARAM %1", { juce::String(static_cast<int>(k) + 1) }));
        knobs[k].knob.setVisible(false);
        knobs[k].caption.setVisible(false);
    }
    pages::attach(page, importIr, "fx.ir.import", false);
    pages::attach(page, impulseChooser, "fx.ir.choose", false);
    pages::attach(page, peakIrScaling, "fx.ir.peakScaling", false);
    pages::attach(page, designIr, "fx.ir.design", false);
    pages::attach(page, signalFlow, "fx.signalFlow");
    // Texts and ids are paired by position with slotActions, so both lists must keep the same
    // order and length.
    constexpr const char* actionTexts[] = { "MOVE EARLIER", "MOVE LATER", "COPY", "PASTE", "RESET SLOT", "REMOVE" };
    constexpr const char* actionIds[] = { "moveEarlier", "moveLater", "copy", "paste", "reset", "remove" };
    for (size_t k = 0; k < slotActions.size(); ++k)
    {
        slotActions[k].setButtonText(actionTexts[k]);
        pages::attach(page, slotActions[k], juce::String("fx.slot.") + actionIds[k]);
    }
}

// Sets bounds but not visibility. It reads the visibility of the view buttons, knobs and choices,
// so that must be up to date before this runs.
void FxPage::layout(Tembra3PageBackground& background, const FxLayoutFacts& facts)
{
    setSections(background,
                { { { 20, 110, 455, 775 }, "FX CHAIN", "A / B / POST / DRAG TO REORDER", 2, true },
                  { { 485, 110, 1095, 775 }, "EFFECT EDITOR", "ONE SELECTED PROCESSOR / CLEAN PARAMETER FOCUS",
                    facts.accentRole, true } });
    layoutChain(facts);

    editorTitle.setBounds(509, 154, 1047, 30);
    signalFlow.setBounds(pageWidth - 192, 72, 172, 28);
    if (telemetryPanel != nullptr)
        telemetryPanel->setBounds(1296, 220, 260, 110);
    for (int k = 0; k < 6; ++k)
        slotActions[static_cast<size_t>(k)].setBounds(513 + 166 * k, 831, 158, 32);

    const int type = facts.selectedType;
    // With an empty rack or type 0 the editor's controls keep their earlier bounds.
    if (!facts.activeSlots.empty() && type >= 1)
    {
        auto& slot = slotKnobs[static_cast<size_t>(facts.selectedSlot)];
        for (int k = 0; k < 3; ++k)
            place(slot[static_cast<size_t>(k)], { 534 + 230 * k, 204, 182, 18 }, { 580 + 230 * k, 222, 90, 100 });
        mixLaw.setBounds(995, 332, 190, 26);

        juce::TextButton* viewButtons[] = { &mainView, &detailView, &toneView };
        int visibleCount = 0;
        for (auto* button : viewButtons)
            visibleCount += button->isVisible() ? 1 : 0;
        // At least 1, so that the division below is valid when no view button is visible.
        const int v = std::max(visibleCount, 1);
        // Visible buttons share 266 pixels, with 6 counted for each: one is 260 wide, two are 127
        // and three are 82. Hidden buttons take no space.
        const int buttonWidth = (((266 - 6 * v) / 2) * 2) / v;
        int x = 1296;
        for (auto* button : viewButtons)
            if (button->isVisible())
            {
                button->setBounds(x, 334, buttonWidth, 24);
                x += buttonWidth + 6;
            }

        if (type >= spaceType && type != impulseType)
            layoutExpandedEditor(facts);
        else
            layoutClassicEditor(type);
    }

    if (performancePanel != nullptr)
    {
        // The panel starts 14 pixels below the lowest visible knob or option choice, but not above
        // 550. This has to follow the editor layout, whose bounds it reads. A knob ending at 606
        // gives a top of 620 and a height of 813 - 620 = 193; the height stops at 0 when no room
        // is left.
        int top = 550;
        for (auto& cell : knobs)
            if (cell.knob.isVisible())
                top = std::max(top, cell.knob.getBottom() + 14);
        for (size_t k = 1; k < combos.size(); ++k)
            if (combos[k].combo.isVisible())
                top = std::max(top, combos[k].combo.getBottom() + 14);
        performancePanel->setBounds(509, top, 1047, std::max(0, 813 - top));
    }
}

void FxPage::layoutChain(const FxLayoutFacts& facts)
{
    place(routing, { 38, 152, 199, 18 }, { 38, 174, 199, 28 });
    // Placed in parallel routing only; in other modes it keeps its last bounds.
    if (facts.routingMode == 1)
        place(abMix, { 274, 146, 172, 16 }, { 315, 162, 90, 70 });
    KnobCell* levels[] = { &send, &returnLevel, &dry };
    for (int k = 0; k < 3; ++k)
        place(*levels[k], { 32 + 145 * k, 206, 127, 16 }, { 50 + 145 * k, 222, 90, 56 });
    summary.setBounds(36, 280, 423, 44);
    chainViewport.setBounds(32, 328, 431, 437);
    addEffect.setBounds(32, 777, 211, 36);
    addPreset.setBounds(addEffect.getRight() + 8, 777, 211, 36);
    clearRack.setBounds(32, 825, 431, 30);

    const int n = static_cast<int>(facts.activeSlots.size());
    // The 12 pixels leave room for the scroll bar. Rows are 56 apart, so 7 rows (392) fit the
    // viewport's 437 and 8 rows (448) begin to scroll.
    chainContent.setSize(std::max(0, chainViewport.getWidth() - 12), std::max(chainViewport.getHeight(), 56 * n));
    for (int i = 0; i < n; ++i)
    {
        // The position i decides the height on screen and the slot s decides which row goes there,
        // so a reorder moves rows without touching their contents.
        const int s = facts.activeSlots[static_cast<size_t>(i)];
        if (s < 0 || s >= slotCount)
            continue;
        auto& row = rows[static_cast<size_t>(s)];
        row.row.setBounds(0, 56 * i, chainContent.getWidth(), 50);
        row.power.setBounds(8, 8, 54, 34);
        row.branch.setBounds(208, 8, 78, 34);
        row.replace.setBounds(294, 8, 78, 34);
    }
}

// Places controls at fixed positions for types 1 to 13 and 32. A type without a case moves
// nothing.
void FxPage::layoutClassicEditor(int type)
{
    auto combo = [this](int k) -> ChoiceCell& { return combos[static_cast<size_t>(k)]; };
    // Captions and knobs have separate left edges, chosen to share a centre: for type 3 the
    // caption spans 584 to 826 and the knob 660 to 750, both centred on 705.
    auto knobRow = [this](int count, int captionX, int pitch, int y, int captionWidth, int knobX, int knobHeight) {
        for (int k = 0; k < count; ++k)
            place(knobs[static_cast<size_t>(k)], { captionX + pitch * k, y, captionWidth, 18 },
                  { knobX + pitch * k, y + 18, 90, knobHeight });
    };
    switch (type)
    {
        case 11:
        case 12:
        case 13:
            for (int k = 0; k < 3; ++k)
                place(combo(k), { 528 + 325 * k, 374, 264, 18 }, { 528 + 325 * k, 396, 264, 28 });
            knobRow(4, 524, 250, 464, 212, 585, 99);
            break;
        case impulseType:
            importIr.setBounds(509, 378, 132, 33);
            impulseChooser.setBounds(655, 378, 320, 33);
            peakIrScaling.setBounds(993, 378, 190, 33);
            designIr.setBounds(1203, 378, 132, 33);
            break;
        case 5:
            for (int k = 0; k < 3; ++k)
                place(combo(k), { 583 + 320 * k, 362, 244, 18 }, { 583 + 320 * k, 384, 244, 28 });
            knobRow(4, 524, 250, 444, 212, 585, 100);
            break;
        case 2:
        case 6:
        case 10:
            knobRow(4, 524, 250, 374, 212, 585, 99);
            break;
        case 1:
            place(combo(0), { 548, 382, 189, 18 }, { 548, 404, 189, 28 });
            knobRow(2, 804, 250, 374, 202, 860, 100);
            break;
        case 4:
        {
            // The widths differ, so the left edges are listed by hand to keep 34 pixels between
            // neighbours.
            const int xs[] = { 515, 763, 1011, 1279 }, widths[] = { 214, 214, 234, 234 };
            for (int k = 0; k < 4; ++k)
                place(combo(k), { xs[k], 374, widths[k], 18 }, { xs[k], 396, widths[k], 28 });
            knobRow(5, 507, 205, 492, 187, 555, 99);
            break;
        }
        case 3: knobRow(3, 584, 300, 374, 242, 660, 99); break;
        case 7: knobRow(5, 507, 205, 374, 187, 555, 99); break;
        case 8: knobRow(7, 504, 152, 374, 137, 527, 99); break;
        case 9: knobRow(6, 507, 171, 374, 155, 539, 99); break;
        default: break;
    }
}

void FxPage::layoutExpandedEditor(const FxLayoutFacts& facts)
{
    const auto grid = fxEditorGrid(facts, showDetail, showTone);
    // Suits one or three choices; the four choice case below replaces it with a narrower box.
    placeChoice(combos[0], { 509, 358, 320, 70 });
    if (grid.choiceCount == 4)
    {
        placeChoice(combos[0], { 509, 358, 260, 70 });
        placeChoice(combos[1], { 791, 358, 176, 70 });
        placeChoice(combos[2], { 989, 358, 176, 70 });
        placeChoice(combos[3], { 1187, 358, 260, 70 });
    }
    else if (grid.choiceCount == 3)
    {
        placeChoice(combos[1], { 853, 358, 250, 70 });
        placeChoice(combos[2], { 1131, 358, 260, 70 });
    }

    // Leaves 16 pixels between cells; the max keeps the width from going negative. With 8 columns
    // a cell is 131 - 16 = 115 wide and its 90 pixel knob sits 12 pixels in.
    const int e = std::max(grid.columnWidth, 16) - 16;
    const int k = std::min(e, 90);
    // The catalogue's control count is not capped in fxEditorGrid, so the limit here protects the
    // 16 entry knob array.
    for (int i = 0; i < std::min(grid.knobCount, 16); ++i)
    {
        // Fills row by row: with 8 columns and a pitch of 92, knob 9 lands in column 1, row 1, at
        // x 640 and y 522.
        const int c = i % grid.columns, r = i / grid.columns;
        place(knobs[static_cast<size_t>(i)], { 509 + c * grid.columnWidth, 430 + r * grid.rowPitch, e, 16 },
              { 509 + c * grid.columnWidth + (e - k) / 2, 446 + r * grid.rowPitch, k, grid.knobHeight });
    }
}
} // namespace tembra::ui::pages
