/*
 * Connects the FX page's controls to the processor's effect slots and redraws the page from what
 * the processor reports. The constructor wires the callbacks once; after that, handlers write to
 * the processor first, and those that change the chain then run updateFxRackUi(), which reads the
 * state back. A slot number is a fixed storage place, while the position in the chain is a
 * separate index that activeIndexOf() looks up. Menus answer asynchronously, so their results come
 * back through the editor and are checked again before use. The title label is shared between an
 * idle description and short messages that hold until a deadline on the injected clock.
 */
#include "ui/fx/FxPageShell.h"
#include "engine/core/EngineLimits.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Typography.h"
#include "ui/fx/FxMenus.h"
#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/FxSlotTypeEditor.h"
#include "ui/fx/Tembra3FxTelemetryPanel.h"
#include "ui/pages/FxEditorViews.h"
#include "ui/tiles/Tembra3ModuleVisual.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"

// The page's per-slot arrays are indexed with the processor's slot numbers, so the two counts have
// to agree. A mismatch stops the build instead of reading past an array.
static_assert(tembra::ui::pages::FxPage::slotCount == tembra::limits::fxSlotCount);

namespace tembra::ui::fx
{
namespace
{
constexpr int slotCount = pages::FxPage::slotCount;
// Added to clock() to get a message's deadline, so the clock has to count in milliseconds.
constexpr double statusMs = 3000.0;
const juce::String rackFull = "FX RACK FULL - REMOVE A PROCESSOR FIRST";

// Slots count from 0 in code and from 1 in parameter IDs: slot 0 with "Mix" gives "fxSlot1Mix".
juce::String slotId(int slot, const char* suffix)
{
    return "fxSlot" + juce::String(slot + 1) + suffix;
}

// Values other than 0 and 1 read as POST.
juce::String branchWord(int branch)
{
    return branch == 0 ? "A" : (branch == 1 ? "B" : "POST");
}

// The first six values double as indices into page.slotActions, so their order has to match the
// buttons there. clearRack is 6 and has a button of its own.
enum SlotCommand
{
    moveEarlier,
    moveLater,
    copySlot,
    pasteSlot,
    resetSlot,
    removeSlot,
    clearRack
};
} // namespace

// build() has to come first: updateFxRackUi() uses typeEditor without a null test, and build()
// creates it.
FxPageShell::FxPageShell(Tembra3AudioProcessorEditor& e, Tembra3AudioProcessor& p, pages::FxPage& fxPage, Clock c)
    : editor(e), processor(p), page(fxPage), clock(std::move(c))
{
    build();
    updateFxRackUi();
}

FxPageShell::~FxPageShell()
{
    typeEditor.reset();
    // The bindings are removed here, while the attachments still exist; the member vector is
    // destroyed after this body ends.
    for (auto& attachment : attachments)
        removeParameterDisplayBinding(attachment.get());
}

// Sets up texts, callbacks and parameter attachments. The combo boxes are cleared before they are
// filled, so a page that already holds items does not end up with duplicates.
void FxPageShell::build()
{
    page.routing.combo.clear(juce::dontSendNotification);
    // Item IDs start at 1 because JUCE uses 0 for no selection. A routing mode is therefore the ID
    // minus 1.
    page.routing.combo.addItemList({ "LINEAR", "PARALLEL A/B", "SEND / RETURN" }, 1);
    page.routing.combo.setTooltip("Linear preserves the classic single chain. Parallel splits the rack input into branches A "
                                  "and B; each stable slot keeps its own branch identity.");
    page.routing.combo.onChange = [this] { changeRouting(); };
    page.abMix.knob.setTooltip("Parallel output crossfade: 0% = branch A only, 50% = equal A/B blend, 100% = branch B only. "
                               "An empty branch is a dry path.");
    page.summary.setFont(style::font(13.0f));
    page.summary.setJustificationType(juce::Justification::centredLeft);
    page.summary.setTooltip("Numbers follow the rack positions. Each branch processes its rows from top to bottom. Empty "
                            "branches pass dry audio; bypassed effects keep their place. Dragging keeps each effect's A/B "
                            "assignment.");
    page.chainViewport.setScrollBarThickness(12);
    page.editorTitle.setJustificationType(juce::Justification::centredLeft);

    for (int s = 0; s < slotCount; ++s)
    {
        auto& row = page.rows[static_cast<size_t>(s)];
        row.row.onMove = [this](int from, int to, bool after) { moveRow(from, to, after); };
        row.row.onClick = [this, s] { selectFxSlot(s); };
        // The button does not flip itself; updateFxRackUi() sets its state from the slot's
        // parameter, so the two cannot drift apart on a click.
        row.power.setClickingTogglesState(false);
        row.power.onClick = [this, s] { togglePower(s); };
        row.replace.setTooltip("Choose another effect type. This slot keeps its parameter banks, position and branch.");
        row.replace.onClick = [this, s] { showFxReplaceMenu(s); };
        row.branch.clear(juce::dontSendNotification);
        // IDs 1, 2 and 3 stand for branches 0, 1 and 2, the same offset as in the routing box.
        row.branch.addItemList({ "A", "B", "POST" }, 1);
        row.branch.setTooltip("Parallel routing branch for this stable slot. Branch identity follows the slot when the chain "
                              "is reordered.");
        row.branch.onChange = [this, s] { changeBranch(s); };
    }
    page.addEffect.getProperties().set("accentRole", 0);
    page.addEffect.setTooltip("Add an effect to the end of the active FX chain.");
    page.addEffect.onClick = [this] { showFxAddEffectMenu(false); };
    page.addPreset.onClick = [this] { showFxAddEffectMenu(true); };
    page.clearRack.onClick = [this] { runSlotCommand(clearRack); };
    // k is passed on as a SlotCommand, so button 0 moves the effect earlier and button 5 removes
    // it.
    for (int k = 0; k < 6; ++k)
        page.slotActions[static_cast<size_t>(k)].onClick = [this, k] { runSlotCommand(k); };
    page.signalFlow.setClickingTogglesState(true);
    page.signalFlow.onClick = [this] { toggleSignalFlow(); };
    typeEditor = std::make_unique<FxSlotTypeEditor>(editor, processor, page);
    page.impulseChooser.onClick = [this] { showImpulseMenu(); };
    page.importIr.onClick = [this] { importImpulse(); };
    page.peakIrScaling.setClickingTogglesState(true);
    page.peakIrScaling.onClick = [this] { togglePeakScaling(); };
    page.designIr.onClick = [this] { openImpulseDesigner(); };
    if (page.performancePanel == nullptr)
    {
        auto panel = std::make_unique<FxPerformancePanel>(processor);
        panel->onCircuitChanged = [this] { circuitChanged(); };
        page.performancePanel = std::move(panel);
    }
    if (page.telemetryPanel == nullptr)
        page.telemetryPanel = std::make_unique<Tembra3FxTelemetryPanel>();
    if (auto* parent = page.editorTitle.getParentComponent(); parent != nullptr)
    {
        // Added hidden; updateFxRackUi() shows it when the chain has an active effect.
        parent->addChildComponent(*page.performancePanel);
        parent->addAndMakeVisible(*page.telemetryPanel);
    }
    // Runs after the tooltips above are set, because the A/B mix binding copies its knob's tooltip
    // to the caption.
    bindKnobs();
}

void FxPageShell::bindKnobs()
{
    auto& state = processor.getParameterState();
    // An empty tip leaves the cell's present tooltips alone. The attachment is kept in
    // attachments, which the destructor walks to remove the display bindings.
    auto bind = [&](pages::KnobCell& cell, const juce::String& id, const juce::String& suffix, const juce::String& tip) {
        cell.knob.setTextValueSuffix(suffix);
        if (tip.isNotEmpty())
        {
            cell.knob.setTooltip(tip);
            cell.caption.setTooltip(tip);
        }
        attachments.push_back(std::make_unique<ParameterSliderAttachment>(state, id, cell.knob, suffix));
    };
    bind(page.send, "fxSendDb", " dB", {});
    bind(page.returnLevel, "fxReturnDb", " dB", {});
    bind(page.dry, "fxDryDb", " dB", {});
    bind(page.abMix, "fxRackParallelMix", " % B", page.abMix.knob.getTooltip());
    // The slots have their own knobs, bound once to their own parameters. Changing the selection
    // merely switches which set is visible, so no attachment is rebuilt.
    for (int s = 0; s < slotCount; ++s)
    {
        auto& knobs = page.slotKnobs[static_cast<size_t>(s)];
        bind(knobs[0], slotId(s, "InputDb"), " dB",
             "Gain into the effect's wet path, before its processing. At MIX 100% the whole signal is processed; at lower "
             "MIX the original dry path keeps its level. Use this to drive saturation or compression, then balance WET OUT.");
        bind(knobs[1], slotId(s, "OutputDb"), " dB",
             "Gain after the effect, applied to its wet path before MIX. This is not the level of the complete rack. "
             "Compare the real IN / OUT meters and use MATCH for level comparisons.");
        bind(knobs[2], slotId(s, "Mix"), " %",
             "Blend the original dry input with the processed wet path. At 0% the wet input/output gains do not affect "
             "the audible dry signal. Send/Return branch B uses fully wet processing.");
    }
}

// Translates a slot number into its position in the chain, or -1 when the slot is not in it. If
// the chain is slots 4, 0, 2, slot 0 gives 1 and slot 3 gives -1.
int FxPageShell::activeIndexOf(int slot) const
{
    const int active = processor.getActiveFxSlotCount();
    for (int j = 0; j < active; ++j)
        if (processor.getActiveFxSlotAtIndex(j) == slot)
            return j;
    return -1;
}

juce::String FxPageShell::upperName(int slot) const
{
    return fxTypeDisplayName(processor.getFxSlotType(slot)).toUpperCase();
}

void FxPageShell::flushState()
{
    // The copy is thrown away; the call matters because copyState() first writes pending parameter
    // values into the state tree, which JUCE otherwise does on a timer. Before an edit this keeps
    // earlier changes out of the edit's undo step, and after it puts the new values into the step.
    [[maybe_unused]] const auto copy = processor.getParameterState().copyState();
}

// updateFxRackUi() lays the editor out just when its signature changes; this does it in either
// case, for edits that moved or replaced something.
void FxPageShell::refreshAndLayout()
{
    updateFxRackUi();
    editor.resized();
}

// Brings the whole page in line with the processor. Widget values are set without notification,
// since the combo callbacks would otherwise write back to the processor and come here again. The
// selection is settled first because the rest depends on it.
void FxPageShell::updateFxRackUi()
{
    auto& state = processor.getParameterState();
    const auto& palette = editor.getTembraLookAndFeel().getPalette();

    page.chainViewport.setVisible(true);
    page.chainViewport.setEnabled(true);
    for (auto* c : std::initializer_list<juce::Component*> { &page.routing.combo, &page.abMix.knob, &page.send.knob,
                                                               &page.returnLevel.knob, &page.dry.knob })
        c->setEnabled(true);

    const int mode = processor.getFxRackRoutingMode();
    const int active = processor.getActiveFxSlotCount();
    page.routing.combo.setSelectedId(mode + 1, juce::dontSendNotification);
    page.selectedSlot = juce::jlimit(0, slotCount - 1, page.selectedSlot);
    // If the selected slot is empty while others are in use, the first effect of the chain is
    // selected instead. With an empty rack the selection stays put and d below becomes -1.
    if (active > 0 && processor.getFxSlotType(page.selectedSlot) <= 0)
        page.selectedSlot = processor.getActiveFxSlotAtIndex(0);
    const int selected = page.selectedSlot;

    for (int s = 0; s < slotCount; ++s)
    {
        const bool occupied = processor.getFxSlotType(s) > 0;
        auto& row = page.rows[static_cast<size_t>(s)];
        row.branch.setVisible(occupied);
        row.row.setVisible(occupied);
        // An empty slot has no place in the chain; occupied rows get theirs in the loop below.
        if (!occupied)
            row.row.position = -1;
        for (auto& cell : page.slotKnobs[static_cast<size_t>(s)])
            pages::show(cell, occupied && s == selected);
    }

    // branchLists is indexed by branch: A, B, POST. mainList holds the effects outside POST, which
    // linear routing shows as one chain whatever their A/B assignment.
    juce::StringArray mainList, branchLists[3];
    for (int j = 0; j < active; ++j)
    {
        const int s = processor.getActiveFxSlotAtIndex(j);
        // The slot number indexes page.rows below, so one outside the range is skipped.
        if (s < 0 || s >= slotCount)
            continue;
        const int type = processor.getFxSlotType(s);
        const auto name = fxSlotName(state, s, type);
        const auto* enabled = state.getRawParameterValue(slotId(s, "Enabled"));
        // The raw value is in the parameter's own range, so 0.5 separates off from on. A missing
        // parameter counts as off.
        const bool powered = enabled != nullptr && enabled->load() >= 0.5f;
        const int role = style::fxAccentRole(type, style::fxSlotMode(state, s, type));
        const int branch = processor.getFxSlotBranch(s);
        auto& row = page.rows[static_cast<size_t>(s)];
        row.row.getProperties().set("accentRole", role);
        row.row.getProperties().set("fxFamily", style::fxFamily(state, s, type));
        for (juce::Component* c : { static_cast<juce::Component*>(&row.power), static_cast<juce::Component*>(&row.replace),
                                    static_cast<juce::Component*>(&row.branch) })
            c->getProperties().set("accentRole", role);
        // Rows show the position in the chain, not the slot number: j = 0 gives "01", whichever
        // slot sits there.
        const auto number = juce::String(j + 1).paddedLeft('0', 2);
        row.row.setButtonText(number + "  " + name);
        row.row.setToggleState(s == selected, juce::dontSendNotification);
        auto tip = name + " / position " + juce::String(j + 1)
                   + ". Click to edit; drag the row to insert before or after another effect.";
        if (mode != 0)
            tip += " Branch assignment stays with the effect.";
        row.row.setTooltip(tip);
        row.row.position = j;
        row.row.powered = powered;
        row.row.showsControls = true;
        row.row.repaint();
        row.row.setVisible(true);
        row.power.setToggleState(powered, juce::dontSendNotification);
        row.power.setButtonText(powered ? "ON" : "OFF");
        row.power.setTooltip(powered ? name + ": on. Click to bypass." : name + ": bypassed. Click to enable.");
        // The clamp keeps an odd branch value on an existing item, and the 1 turns branch 0 to 2
        // into item ID 1 to 3.
        row.branch.setSelectedId(juce::jlimit(0, 2, branch) + 1, juce::dontSendNotification);
        row.branch.setVisible(true);

        if (branch != 2)
            mainList.add(number);
        branchLists[juce::jlimit(0, 2, branch)].add(number);
    }

    const int selectedType = processor.getFxSlotType(selected);
    const int d = activeIndexOf(selected);
    if (selectedType > 0)
    {
        const int role = style::fxAccentRole(selectedType, style::fxSlotMode(state, selected, selectedType));
        for (auto& cell : page.knobs)
        {
            cell.knob.getProperties().set("accentRole", role);
            cell.knob.getProperties().set("fxEditorTint", true);
        }
        for (auto& cell : page.combos)
            cell.combo.getProperties().set("accentRole", role);
        for (auto& cell : page.slotKnobs[static_cast<size_t>(selected)])
        {
            cell.knob.getProperties().set("accentRole", role);
            cell.knob.getProperties().set("fxEditorTint", true);
        }
    }

    pages::show(page.routing, true);
    // The A/B crossfade is shown in mode 1 alone, the send, return and dry levels in mode 2 alone.
    pages::show(page.abMix, mode == 1);
    for (auto* cell : { &page.send, &page.returnLevel, &page.dry })
        pages::show(*cell, mode == 2);
    page.summary.setVisible(true);
    namespace i18n = tembra::ui::i18n;
    // A branch without effects reads DRY. That word is passed as translatable text, while the
    // position numbers go in as they are.
    auto joined = [](const juce::StringArray& list) {
        return list.isEmpty() ? i18n::Argument::translated("DRY") : i18n::Argument(list.joinIntoString(" > "));
    };
    // With 01 on A, 02 on B and 03 on POST, linear routing gives "IN > 01 > 02" and "POST: 03 >
    // OUT"; the other modes give "A: 01  B: 02" and "POST: 03".
    if (mode == 0)
        i18n::setFormattedParts(page.summary, "IN > %1\nPOST: %2 > OUT", { joined(mainList), joined(branchLists[2]) });
    else
        i18n::setFormattedParts(page.summary, "A: %1  B: %2\nPOST: %3",
                                { joined(branchLists[0]), joined(branchLists[1]), joined(branchLists[2]) });

    for (auto& button : page.slotActions)
        button.setVisible(true);
    page.addEffect.setVisible(true);
    page.addPreset.setVisible(true);
    page.clearRack.setVisible(true);
    page.editorTitle.setVisible(true);
    if (auto* panel = performancePanel())
        panel->select(selected);
    if (auto* telemetry = telemetryPanel())
        telemetry->refresh(processor, selected, fxTelemetrySource ? fxTelemetrySource() : FxRackTelemetry {});
    if (page.performancePanel != nullptr)
    {
        page.performancePanel->setVisible(active > 0);
        page.performancePanel->setEnabled(active > 0);
    }
    page.signalFlow.setVisible(active > 0);
    // The button follows whether the callout exists, so it also turns off when the callout has
    // closed by other means than this button.
    page.signalFlow.setToggleState(signalFlowCallout != nullptr, juce::dontSendNotification);
    if (auto* diagram = signalFlowVisual.getComponent())
        diagram->repaint();

    page.addEffect.setEnabled(active < slotCount);
    page.addPreset.setEnabled(active < slotCount);
    page.clearRack.setEnabled(active > 0);
    page.slotActions[moveEarlier].setEnabled(d > 0);
    // The test for d >= 0 is needed: with d = -1 and one active effect, 0 < 1 alone would enable
    // the button for an empty slot.
    page.slotActions[moveLater].setEnabled(d >= 0 && d + 1 < active);
    for (int k = copySlot; k <= removeSlot; ++k)
        page.slotActions[static_cast<size_t>(k)].setEnabled(d >= 0);

    juce::String idle;
    // The selected slot is not in the chain, so the effect's own controls are hidden and the title
    // tells how to add one.
    if (d < 0)
    {
        for (auto& cell : page.combos)
            pages::show(cell, false);
        for (auto& cell : page.knobs)
            pages::show(cell, false);
        idle = "EMPTY FX CHAIN - USE + ADD EFFECT";
    }
    else
    {
        const int branch = processor.getFxSlotBranch(selected);
        // Linear routing ignores A and B, so the branch is named there just for POST effects.
        const auto branchPart = mode != 0 || branch == 2 ? "  /  BRANCH " + branchWord(branch) : juce::String();
        idle = "POSITION " + juce::String(d + 1) + "  /  " + fxSlotName(state, selected, selectedType) + branchPart
               + "    |    Drag a row to reorder. REPLACE changes its effect.";
    }

    // A message still within its time wins over the idle text. The first refresh after the
    // deadline brings the idle text back and clears the error flag.
    const bool transient = clock() < fxStatusUntilMs;
    const auto statusText = transient ? fxStatusText : idle;
    page.editorTitle.setText(statusText, juce::dontSendNotification);
    page.editorTitle.setTooltip(statusText);
    page.editorTitle.setColour(juce::Label::textColourId,
                               transient ? (fxStatusIsError ? palette.roleAccent3 : palette.accent) : palette.textSecondary);
    if (!transient)
        fxStatusIsError = false;

    // The import, chooser, scaling and design controls belong to type 32, and their values are
    // read from the processor while they are shown.
    const bool impulse = d >= 0 && selectedType == 32;
    for (juce::Component* c : { static_cast<juce::Component*>(&page.importIr), static_cast<juce::Component*>(&page.impulseChooser),
                                static_cast<juce::Component*>(&page.peakIrScaling), static_cast<juce::Component*>(&page.designIr) })
        c->setVisible(impulse);
    if (impulse)
    {
        page.peakIrScaling.setToggleState(processor.getFxImpulsePeakScaling(selected), juce::dontSendNotification);
        page.impulseChooser.setButtonText(processor.getFxImpulseLabel(selected));
    }
    if (d < 0)
        for (juce::Component* c : { static_cast<juce::Component*>(&page.mixLaw), static_cast<juce::Component*>(&page.mainView),
                                    static_cast<juce::Component*>(&page.detailView), static_cast<juce::Component*>(&page.toneView) })
            c->setVisible(false);

    // Has to run before the signature is built, which includes the layout key of the controls
    // bound here.
    if (d >= 0 && selectedType > 0)
        typeEditor->bindFxSlotTypeEditor();
    else
        typeEditor->release();

    // Collects what the layout depends on: routing mode, selection, bound layout key, view
    // switches, and the chain as slot/type pairs. Slots 4 and 0 holding types 15 and 23 end it
    // with ":4/15:0/23", so swapping them changes the text although the same effects remain. A
    // refresh that leaves it unchanged costs no new layout.
    auto signature = "1:" + juce::String(mode) + ":" + juce::String(selected) + ":mode/"
                     + juce::String(typeEditor->boundLayoutKey()) + ":view/"
                     + juce::String(page.showDetail ? 1 : 0) + "/" + juce::String(page.showTone ? 1 : 0);
    for (int j = 0; j < active; ++j)
    {
        const int s = processor.getActiveFxSlotAtIndex(j);
        signature << ":" << s << "/" << processor.getFxSlotType(s);
    }
    if (signature != fxLayoutSignature)
    {
        // Stored before resized(), so that a refresh started from within the layout finds the
        // signature already up to date and does not lay out again.
        fxLayoutSignature = signature;
        if (editor.getWidth() > 0 && editor.getHeight() > 0)
            editor.resized();
    }

    for (auto& knobs : page.slotKnobs)
        for (auto& cell : knobs)
            cell.knob.setEnabled(true);
}

void FxPageShell::selectFxSlot(int slot)
{
    page.selectedSlot = juce::jlimit(0, slotCount - 1, slot);
    updateFxRackUi();
    editor.resized();
    auto& row = page.rows[static_cast<size_t>(page.selectedSlot)].row;
    if (!row.isVisible())
        return;
    auto& view = page.chainViewport;
    // Scrolls just far enough to show the row. With the view at 100 and 200 high, a row from 280
    // to 320 ends below 300, so the view moves to 320 - 200 = 120; a row that already fits leaves
    // it alone.
    const int top = view.getViewPositionY(), height = view.getViewHeight();
    if (row.getY() < top)
        view.setViewPosition(view.getViewPositionX(), row.getY());
    else if (row.getBottom() > top + height)
        view.setViewPosition(view.getViewPositionX(), row.getBottom() - height);
}

void FxPageShell::openSlot(int slot)
{
    selectFxSlot(slot);
    editor.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::fx));
}

// Shows the text at once and sets its deadline. Callers that also refresh do so afterwards: the
// refresh then finds the deadline ahead and keeps the message instead of the idle text.
void FxPageShell::showFxTransientStatus(const juce::String& text, bool isError)
{
    const auto& palette = editor.getTembraLookAndFeel().getPalette();
    fxStatusText = text;
    fxStatusUntilMs = clock() + statusMs;
    fxStatusIsError = isError;
    page.editorTitle.setText(text, juce::dontSendNotification);
    page.editorTitle.setTooltip(text);
    page.editorTitle.setColour(juce::Label::textColourId, isError ? palette.roleAccent3 : palette.accent);
}

void FxPageShell::moveRow(int fromSlot, int toSlot, bool after)
{
    if (processor.getActiveFxSlotCount() == 0)
        return;
    const int a = activeIndexOf(fromSlot), b = activeIndexOf(toSlot);
    if (a < 0 || b < 0)
        return;
    // target is an insertion point in the chain as it stands; taking the row out shifts later
    // points down by one. Dragging position 1 after position 3 gives 4, then 3. Dragging 3 before
    // 1 gives 1 and needs no correction.
    int target = b + (after ? 1 : 0);
    if (a < target)
        --target;
    moveFxSlotToActiveIndex(fromSlot, target);
}

// index is the position the effect ends up at. It is clamped to the chain, and a move to the
// present position returns early, leaving no status message and no processor call.
void FxPageShell::moveFxSlotToActiveIndex(int slot, int index)
{
    const int active = processor.getActiveFxSlotCount();
    if (slot < 0 || slot >= slotCount || active < 2 || processor.getFxSlotType(slot) <= 0)
        return;
    index = juce::jlimit(0, active - 1, index);
    if (activeIndexOf(slot) == index)
        return;
    // Pending parameter values go into the state before the order changes.
    flushState();
    processor.moveFxSlotToActiveIndex(slot, index);
    page.selectedSlot = slot;
    showFxTransientStatus("FX ORDER UPDATED", false);
    refreshAndLayout();
}

void FxPageShell::togglePower(int slot)
{
    auto* parameter = processor.getParameterState().getParameter(slotId(slot, "Enabled"));
    if (parameter == nullptr)
        return;
    // The flush comes before the new transaction so that earlier knob changes stay in the previous
    // undo step.
    flushState();
    processor.getUndoManager().beginNewTransaction("Toggle FX power");
    // The parameter decides the direction, not the button. getValue() is normalised, so it is
    // converted to the parameter's own range before the 0.5 test.
    const bool switchOn = parameter->convertFrom0to1(parameter->getValue()) < 0.5f;
    // The gesture tells the host that this is one user edit, which it needs for recording
    // automation.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(switchOn ? 1.0f : 0.0f));
    parameter->endChangeGesture();
    // Writes the new value into the tree while this transaction is still the current one.
    flushState();
    showFxTransientStatus(upperName(slot) + (switchOn ? " ON" : " BYPASSED"), false);
    updateFxRackUi();
}

void FxPageShell::changeBranch(int slot)
{
    const int item = page.rows[static_cast<size_t>(slot)].branch.getSelectedId();
    // An ID of 0 means nothing is selected in the box, and 0 - 1 would not be a valid branch.
    if (item < 1)
        return;
    flushState();
    processor.setFxSlotBranch(slot, item - 1);
    // The branch is read back, so the message names what the processor holds now.
    showFxTransientStatus(upperName(slot) + " / BRANCH " + branchWord(processor.getFxSlotBranch(slot)), false);
    updateFxRackUi();
}

void FxPageShell::changeRouting()
{
    const int item = page.routing.combo.getSelectedId();
    if (item < 1)
        return;
    flushState();
    processor.setFxRackRoutingMode(item - 1);
    const int mode = processor.getFxRackRoutingMode();
    showFxTransientStatus(mode == 1 ? "PARALLEL A/B ROUTING" : (mode == 0 ? "LINEAR ROUTING" : "SEND / RETURN ROUTING"), false);
    // The routing mode decides which level knobs are visible, so the page needs a new layout.
    refreshAndLayout();
}

// Cases that break go on to refreshAndLayout(). The moves return because moveFxSlotToActiveIndex()
// refreshes by itself, and a failed paste returns after its message.
void FxPageShell::runSlotCommand(int command)
{
    const int slot = page.selectedSlot;
    const int d = activeIndexOf(slot);
    const auto number = juce::String(slot + 1);
    switch (command)
    {
        // At the start of the chain d - 1 is -1, which the move clamps back to 0 and then drops as
        // no change. An empty slot is turned away there by its type.
        case moveEarlier: moveFxSlotToActiveIndex(slot, d - 1); return;
        case moveLater: moveFxSlotToActiveIndex(slot, d + 1); return;
        case copySlot:
            processor.copyFxSlot(slot);
            showFxTransientStatus("COPIED SLOT " + number, false);
            return;
        case pasteSlot:
            if (!processor.pasteFxSlot(slot))
            {
                showFxTransientStatus("FX CLIPBOARD EMPTY", true);
                return;
            }
            showFxTransientStatus("PASTED INTO SLOT " + number, false);
            break;
        case resetSlot:
            processor.resetFxSlot(slot);
            showFxTransientStatus("RESET SLOT PARAMETERS", false);
            return;
        case removeSlot:
            processor.removeFxSlot(slot);
            showFxTransientStatus("REMOVED SLOT PROCESSOR", false);
            break;
        case clearRack:
            processor.clearFxSlotRack();
            showFxTransientStatus("RACK CLEARED", false);
            break;
        default: return;
    }
    refreshAndLayout();
}

juce::PopupMenu FxPageShell::addMenu(bool presets) const
{
    return presets ? fxGroupedFactoryPresets() : makeFxMenu("ADD EFFECT", 0, -1);
}

juce::PopupMenu FxPageShell::replaceMenu(int slot) const
{
    const int type = processor.getFxSlotType(slot);
    return makeFxMenu("REPLACE " + fxTypeDisplayName(type), type,
                      selectedFxMode(processor.getParameterState(), slot, type));
}

void FxPageShell::showFxAddEffectMenu(bool presets)
{
    // Checked before the menu opens, so the user is not asked to choose an effect that cannot be
    // added.
    if (processor.getActiveFxSlotCount() >= slotCount)
    {
        showFxTransientStatus(rackFull, true);
        return;
    }
    auto& button = presets ? page.addPreset : page.addEffect;
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
    auto menu = addMenu(presets);
    menu.setLookAndFeel(&editor.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options()
                                       .withTargetComponent(&button)
                                       .withStandardItemHeight(28)
                                       .withParentComponent(nullptr),
                                   [safe, presets](int result) {
                                       // The shell is fetched again when the menu answers, because
                                       // the editor may have closed in the meantime.
                                       if (safe != nullptr && safe->getFxPageShell() != nullptr)
                                           safe->getFxPageShell()->applyAddResult(presets, result);
                                   });
}

void FxPageShell::applyAddResult(bool presets, int result)
{
    int type = 0, second = -1;
    // Preset items start at 1000. Lower results, including 0 for a dismissed menu, go through the
    // type decoder, which leaves type 0 for IDs outside its scheme, and the range test below then
    // stops.
    if (presets && result >= 1000)
    {
        const auto choice = decodeFxPresetResult(result);
        type = choice.type;
        second = choice.variant;
    }
    else
    {
        const auto choice = decodeFxMenuResult(result);
        type = choice.type;
        second = choice.variant;
    }
    if (type < 1 || type > 56)
        return;
    const int slot = processor.addFxEffect(type, second);
    // The rack can fill up while the menu is open, so the processor's answer is checked as well as
    // the earlier count.
    if (slot < 0)
    {
        showFxTransientStatus(rackFull, true);
        return;
    }
    // Loaded after the effect is added, since the preset needs its slot. Results above 9999 ask
    // for the voicing too: 11742 is 10000 + 1000 + 32 * 23 + 6, so type 23, variant 6, with its
    // voicing.
    if (presets)
        processor.loadFactoryFxPreset(slot, type, second, result > 9999, false);
    page.selectedSlot = slot;
    showFxTransientStatus("ADDED EFFECT TO SLOT " + juce::String(slot + 1), false);
    refreshAndLayout();
}

void FxPageShell::showFxReplaceMenu(int slot)
{
    // An empty slot has no effect to replace; the range test comes first because the slot indexes
    // the rows below.
    if (slot < 0 || slot >= slotCount || processor.getFxSlotType(slot) <= 0)
        return;
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
    auto menu = replaceMenu(slot);
    menu.setLookAndFeel(&editor.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options()
                                        .withTargetComponent(&page.rows[static_cast<size_t>(slot)].replace)
                                        .withStandardItemHeight(28),
                                    [safe, slot](int result) {
                                        if (safe != nullptr && safe->getFxPageShell() != nullptr)
                                            safe->getFxPageShell()->applyReplaceResult(slot, result);
                                    });
}

void FxPageShell::applyReplaceResult(int slot, int result)
{
    const auto choice = decodeFxMenuResult(result);
    const int t = choice.type, v = choice.variant;
    if (t < 1 || t > 56 || slot < 0 || slot >= slotCount)
        return;
    const int current = processor.getFxSlotType(slot);
    // The slot may have been emptied while the menu was open.
    if (current <= 0)
        return;
    auto& state = processor.getParameterState();
    // Choosing the current type, or the variant already selected, changes nothing and so adds no
    // undo step.
    if (t == current && (v == -1 || v == selectedFxMode(state, slot, current)))
        return;
    flushState();
    // With the type unchanged just a variant parameter is written, so the undo step is opened
    // here. Otherwise the type is set first and the variant is written to the slot after it.
    if (t == current)
        processor.getUndoManager().beginNewTransaction("Change FX variant");
    else
        processor.setFxSlotType(slot, t);
    if (v >= 0)
    {
        // Takes a value in the parameter's own range and normalises it for the host. A parameter
        // that does not exist is skipped.
        auto write = [&state](const juce::String& id, float value) {
            if (auto* parameter = state.getParameter(id))
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
                parameter->endChangeGesture();
            }
        };
        // The lower variants of types 15 and 23 also reset a second parameter, so that a value
        // from an earlier choice of a higher variant does not stay behind.
        if (t == 15 && v <= 7)
            write(slotId(slot, "EchoVariant"), 0.0f);
        if (t == 23 && v <= 5)
            write(slotId(slot, "StackUnisonV218"), 0.0f);
        // Higher variants are stored with a different count: for type 15, v = 9 is written as 9 -
        // 7 = 2, and for type 23, v = 6 is written as 1. Other variants are written as they are,
        // to the parameter that modeParameter() names.
        const float value = t == 15 && v > 7 ? static_cast<float>(v - 7) : (t == 23 && v == 6 ? 1.0f : static_cast<float>(v));
        write(choice.modeParameter(slot), value);
    }
    // Puts the variant values into the state tree now, so they join the current undo step instead
    // of a later one.
    flushState();
    page.selectedSlot = slot;
    showFxTransientStatus("REPLACED WITH " + fxTypeDisplayName(t), false);
    refreshAndLayout();
}
} // namespace tembra::ui::fx
