/*
 * Connects the FX page's shared dials and choice boxes to the parameters of whichever slot is
 * selected. A pass starts in bindFxSlotTypeEditor: it reads the slot's type, mode and circuit
 * switches into a Facts value, corrects the page's view flags, and rebuilds the attachments only
 * if slot, type, layout or view differ from the last pass. Visibility and enablement are worked
 * out again on each pass. The same controls serve every slot, so old attachments must go before a
 * control is refilled, and the fxBound fields record what the controls currently stand for.
 */
#include "ui/fx/FxSlotTypeEditor.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "ui/foundation/StoredParameterValue.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxTankParameterIds.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/fx/FxControlAvailability.h"
#include "ui/fx/FxMenus.h"
#include "ui/fx/FxPageShell.h"
#include "ui/fx/FxTypeEditorTables.h"
#include "ui/fx/FxValueConverters.h"
#include "ui/pages/FxEditorViews.h"

namespace tembra::ui::fx
{
namespace
{
namespace tables = fxeditor;

// The page has this many dial cells. Core types with more controls continue in the detail view,
// which is why an offset of 16 recurs in the code below.
constexpr int dialCountMax = 16;
// Caption opacity for a disabled control; an enabled one uses 1.0.
constexpr float dimmed = 0.45f;

constexpr int shimmerMode = 6;

// Relies on the core types being numbered without a gap from vectorSet to vocoder.
bool isCore(int type)
{
    return type >= FxKind::vectorSet && type <= FxKind::vocoder;
}

template <size_t N>
juce::StringArray itemsOf(const std::array<const char*, N>& texts)
{
    juce::StringArray items;
    for (const char* text : texts)
        items.add(text);
    return items;
}

// The choice texts of a choice parameter: the items its combo offers.
juce::StringArray parameterItems(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // Falls back to an Off / On pair when the parameter supplies no choice texts, so a plain
    // switch can be shown in a choice box too.
    if (const auto* choices = tembra::choiceTextsOf(state.getParameter(id)))
        return *choices;
    return { "Off", "On" };
}

juce::String modeItemName(const ExpandedFxSpec& spec, int m)
{
    // A mode without a name gives an empty text, so the item count still matches the mode numbers.
    const char* name = spec.modeNames[static_cast<size_t>(m)];
    return name != nullptr ? name : "";
}

// Looks a binding up in the detail or the main table of the type. The index is clamped to the
// table, so an out-of-range binding yields the nearest entry instead of reading past the end.
const FxControlSpec& controlSpec(int type, FxControlBinding b)
{
    return b.detail ? expandedFxDetailSpec(type).controls[static_cast<size_t>(juce::jlimit(0, maxFxDetails - 1, b.index))]
                    : expandedFxSpec(type).controls[static_cast<size_t>(juce::jlimit(0, maxFxMainControls - 1, b.index))];
}
} // namespace

FxSlotTypeEditor::FxSlotTypeEditor(Tembra3AudioProcessorEditor& e, Tembra3AudioProcessor& p, pages::FxPage& fxPage)
    : editor(e), processor(p), page(fxPage)
{
    // The flags set here are only a request: correctView may clear them again when the selected
    // type has no such view. The rack refresh runs before the layout so that resized() works with
    // the updated page.
    auto view = [this](bool detail, bool tone) {
        page.showDetail = detail;
        page.showTone = tone;
        if (auto* shell = editor.getFxPageShell())
        {
            shell->updateFxRackUi();
            editor.resized();
        }
    };
    page.mainView.onClick = [view] { view(false, false); };
    page.detailView.onClick = [view] { view(true, false); };
    page.toneView.onClick = [view] { view(true, true); };
    // The buttons must not flip themselves on a click. Their lit state is set in
    // bindFxSlotTypeEditor from the corrected view flags.
    for (auto* button : { &page.mainView, &page.detailView, &page.toneView })
        button->setClickingTogglesState(false);
    // A CLOCK, ENGINE or circuit pick applies at once and again once the
    // parameter has settled, without waiting for a rebind.
    // The first OPTION of a type 19 or 26 slot reshapes the page once applied.
    for (int k = 1; k <= 3; ++k)
        page.combos[static_cast<size_t>(k)].combo.onChange = [this, k] {
            updateFxSyncControls();
            juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
            // The deferred call may run after the editor is gone, so it holds a safe pointer and
            // does not capture this. The processor reference is used only once the shell has been
            // found, and the type is read at that time because the selected slot may have changed
            // since the pick.
            juce::MessageManager::callAsync([safe, k, &rack = processor] {
                auto* shell = safe != nullptr ? safe->getFxPageShell() : nullptr;
                if (shell == nullptr)
                    return;
                const int type = rack.getFxSlotType(shell->selectedSlot());
                if (k == 1 && (type == 26 || type == 19))
                {
                    shell->updateFxRackUi();
                    safe->resized();
                }
                shell->getTypeEditor().updateFxSyncControls();
            });
        };
}

FxSlotTypeEditor::~FxSlotTypeEditor()
{
    release();
}

// The overlays are kept as plain pointers and are not deleted here. Setting the layout key to -1
// makes the next bind see a difference and run rebind, which retargets them.
void FxSlotTypeEditor::adoptDialOverlays(std::vector<Tembra3ModulationTargetOverlay*> dialOverlays)
{
    overlayList = std::move(dialOverlays);
    fxBoundLayoutKey = -1; // the next pass retargets them
}

// Reads a stored parameter as a switch: 0.5 and above is on, and an id without a stored value
// counts as off.
bool FxSlotTypeEditor::rawOn(const juce::String& id) const
{
    return tembra::ui::storedValueOr(processor.getParameterState(), id, 0.0f) >= 0.5f;
}

// Takes one snapshot that the other methods share, so a pass works from one consistent set of
// values. The slot is clamped to the page's range, which also keeps it from ever equalling the -1
// used for "nothing bound".
FxSlotTypeEditor::Facts FxSlotTypeEditor::readFacts() const
{
    Facts f;
    f.slot = juce::jlimit(0, pages::FxPage::slotCount - 1, page.selectedSlot);
    f.prefix = "fxSlot" + juce::String(f.slot + 1);
    f.type = processor.getFxSlotType(f.slot);
    f.mode = selectedFxMode(processor.getParameterState(), f.slot, f.type);
    if (f.type >= FxKind::space && f.type <= FxKind::vocoder)
        f.id = expandedFxSpec(f.type).id;
    // A circuit switch counts only while the slot holds the type it belongs to. A switch left on
    // from an earlier type is therefore ignored, and at most one of these flags is set.
    auto on = [&](FxKind type, const char* suffix) { return f.type == type && rawOn(f.prefix + suffix); };
    f.tank = on(FxKind::space, "TankCircuitV42");
    f.level = on(FxKind::stereo, "MixerCircuitV45");
    f.bands = on(FxKind::dynamics, "BandsCircuitV43");
    f.peak = on(FxKind::compressorV2, "PeakCircuitV44");
    f.stack = on(FxKind::ensemble, "StackUnisonV218");
    f.drive = on(FxKind::fuzz, "DriveCircuitV38");
    f.fiveBand = on(FxKind::parametricEq, "ContourEQV39");
    // The tank circuit replaces the shimmer layout, so this needs f.tank to be known already.
    f.shimmer = f.type == FxKind::space && f.mode == shimmerMode && !f.tank;
    // Packs mode and circuit into one number for the rebind test. The weights double from 100
    // upwards, so combinations stay distinct while modes are below 100: mode 6 with the tank on
    // gives 406, mode 6 alone gives 6. A new circuit that changes the layout needs its own weight
    // here, or switching it would not rebind the controls.
    f.layoutKey = f.mode + 100 * f.fiveBand + 200 * f.drive + 400 * f.tank + 800 * f.bands + 1600 * f.peak
                  + 3200 * f.level + 6400 * f.stack;
    return f;
}

// Number of dials in the current view, counted from the first cell. The tests run from special to
// general, so an active circuit wins over the type's ordinary count. It uses page.showDetail and
// page.showTone, so correctView has to run first.
int FxSlotTypeEditor::dialCount(const Facts& f) const
{
    const bool detail = page.showDetail;
    if (f.type <= 0 || f.type == FxKind::impulse)
        return 0;
    if (f.type < FxKind::space)
        return 4;
    // A core type with 20 controls shows 16 in the main view, after clamping, and 20 - 16 = 4 in
    // the detail view.
    if (isCore(f.type))
        return juce::jlimit(0, dialCountMax, coreFxSpec(f.type, f.mode).controlCount - (detail ? 16 : 0));
    if (f.level)
        return 1;
    if (f.bands)
        return detail ? 9 : 16;
    if (f.tank)
        return detail ? 6 : 7;
    if (detail)
        return fxDetailView(f.type, f.mode, page.showTone).count;
    if (f.type == FxKind::space)
        return f.shimmer ? 16 : 9;
    // The peak and stack circuits end up here as well, so their own control tables are indexed up
    // to the type's ordinary control count.
    return expandedFxSpec(f.type).controlCount;
}

// Reports which views the slot offers and clears page flags that ask for one it lacks. This
// matters when the selection moves from a slot showing DETAIL or TONE to one without that view.
void FxSlotTypeEditor::correctView(const Facts& f, bool& hasDetail, bool& hasTone)
{
    hasDetail = false;
    hasTone = false;
    if (isCore(f.type))
        hasDetail = coreFxSpec(f.type, f.mode).controlCount > 16;
    else if (f.tank || f.bands)
        hasDetail = true;
    else if (f.level || f.peak || f.stack)
        hasDetail = false;
    else if (f.type == FxKind::space)
    {
        // The tone view exists for the space type in each mode unless the tank circuit took the
        // earlier branch; the detail view depends on the mode having detail controls.
        hasTone = true;
        hasDetail = fxDetailView(fxType(FxKind::space), f.mode, false).count > 0;
    }
    else if (f.type >= FxKind::space)
        hasDetail = fxDetailView(f.type, f.mode, false).count > 0;

    if (!hasTone)
        page.showTone = false;
    const bool shimmerTone = f.type == FxKind::space && f.mode == shimmerMode && page.showTone;
    if (!hasDetail && !shimmerTone)
        page.showDetail = false;
    // Tone is a variant of the detail view, so showTone implies showDetail. Only three states
    // remain: neither flag, detail alone, or both. The button states and the showDetail tests in
    // the binding code depend on this.
    if (page.showTone)
        page.showDetail = true;
}

// Brings the page in line with the selected slot and may be called repeatedly: an unchanged slot
// keeps its attachments and only has visibility and enablement refreshed.
void FxSlotTypeEditor::bindFxSlotTypeEditor()
{
    // The facts come first and the view correction second, since everything after them reads the
    // corrected page flags.
    const auto f = readFacts();
    bool hasDetail = false, hasTone = false;
    correctView(f, hasDetail, hasTone);

    const int role = style::fxAccentRole(f.type, f.mode);
    page.mainView.setVisible(true);
    page.mainView.setToggleState(!page.showDetail && !page.showTone, juce::dontSendNotification);
    page.detailView.setVisible(hasDetail);
    page.detailView.setToggleState(page.showDetail && !page.showTone, juce::dontSendNotification);
    page.toneView.setVisible(hasTone);
    page.toneView.setToggleState(page.showTone, juce::dontSendNotification);
    for (auto* button : { &page.mainView, &page.detailView, &page.toneView })
    {
        button->getProperties().set("selectedFxSlot", f.slot);
        button->getProperties().set("accentRole", role);
    }

    // The view flags take part in the test because the same dial cell stands for different
    // parameters in the main, detail and tone views.
    const bool rebound = f.slot != fxBoundSlot || f.type != fxBoundType || f.layoutKey != fxBoundLayoutKey
                         || page.showDetail != fxBoundShowDetail || page.showTone != fxBoundShowTone;
    if (rebound)
        rebind(f);
    updateVisibility(f);
    updateFxSyncControls();
    if (rebound)
    {
        // Runs after rebind has given the overlays their new targets and updateVisibility has
        // settled which dials show, and is skipped when neither binding nor view changed.
        editor.refreshModulationTargetRanges();
        editor.updateModulationTargetVisibility();
    }
}

// Detaches the controls from the parameters. The keys are set to -1 at the end so that a later
// bind rebuilds everything, even for the same slot.
void FxSlotTypeEditor::release()
{
    modeAttachment.reset();
    coreModeAttachment.reset();
    mixLawAttachment.reset();
    for (auto& attachment : optionAttachments)
        attachment.reset();
    for (auto& attachment : dialAttachments)
    {
        // The display binding is looked up by the attachment's pointer, so it has to be removed
        // while that attachment still exists.
        removeParameterDisplayBinding(attachment.get());
        attachment.reset();
    }
    fxBoundSlot = fxBoundType = fxBoundLayoutKey = -1;
}

// Works in a fixed order: drop the old attachments, bind the type's controls, retarget the
// overlays, then record what is bound. Recording last means the keys describe finished work.
void FxSlotTypeEditor::rebind(const Facts& f)
{
    ++rebinds;
    // These properties belong to the dial's previous parameter. The knob component is reused, so
    // they would otherwise carry over to the next one.
    for (auto& cell : page.knobs)
        for (const char* key : { "tembraModRangeMin", "tembraModRangeMax", "tembraModRouteCount", "tembraModLivePosition" })
            cell.knob.getProperties().remove(key);

    modeAttachment.reset();
    coreModeAttachment.reset();
    mixLawAttachment.reset();
    // The list is filled once and then kept while only the attachment changes, which relies on
    // each slot's mix law offering the same choices in the same order.
    if (page.mixLaw.getNumItems() == 0)
        page.mixLaw.addItemList(parameterItems(processor.getParameterState(), f.prefix + "MixLawV46"), 1);
    mixLawAttachment = std::make_unique<ParameterComboAttachment>(processor.getParameterState(), f.prefix + "MixLawV46",
                                                                  page.mixLaw);
    for (auto& attachment : optionAttachments)
        attachment.reset();
    for (auto& attachment : dialAttachments)
    {
        removeParameterDisplayBinding(attachment.get());
        attachment.reset();
    }

    // Vortrix to glowmelt have hand-written tables; the later types are bound from the catalogue.
    // An empty slot and the impulse type get neither, so only their mix law is attached.
    if (f.type >= FxKind::vortrix && f.type <= FxKind::glowmelt)
        bindCharacterUnit(f);
    else if (f.type >= FxKind::space && f.type != FxKind::impulse)
        bindExpandedType(f);

    retargetOverlays(f);
    fxBoundSlot = f.slot;
    fxBoundType = f.type;
    fxBoundLayoutKey = f.layoutKey;
    fxBoundShowDetail = page.showDetail;
    fxBoundShowTone = page.showTone;
}

// Refills a choice box without notifying, so clearing it does not run onChange or count as a pick.
// Items are numbered from 1. Call this before bindChoice, so that the attachment finds the new
// items.
void FxSlotTypeEditor::setUpChoice(int k, const juce::String& caption, const juce::StringArray& items,
                                   const juce::String& tooltip)
{
    auto& cell = page.combos[static_cast<size_t>(k)];
    cell.combo.clear(juce::dontSendNotification);
    cell.combo.addItemList(items, 1);
    cell.caption.setText(caption, juce::dontSendNotification);
    cell.combo.setTitle(caption);
    cell.combo.setTooltip(tooltip);
}

void FxSlotTypeEditor::bindChoice(int k, const juce::String& parameterId)
{
    auto attachment = std::make_unique<ParameterComboAttachment>(processor.getParameterState(), parameterId,
                                                                 page.combos[static_cast<size_t>(k)].combo);
    // Box 0 is the mode and has its own attachment; boxes 1 to 3 use option entries 0 to 2.
    if (k == 0)
        modeAttachment = std::move(attachment);
    else
        optionAttachments[static_cast<size_t>(k - 1)] = std::move(attachment);
}

// Binds dial k, counted from 1, to a parameter. Caption, tooltip and text conversion are all reset
// here, so a caller that wants special ones must set them after this call.
void FxSlotTypeEditor::bindDial(int k, const juce::String& caption, const juce::String& unit, const juce::String& parameterId)
{
    auto& cell = page.knobs[static_cast<size_t>(k - 1)];
    cell.caption.setText(caption, juce::dontSendNotification);
    cell.knob.setTitle(caption);
    cell.knob.setTooltip(caption + " - independent control stored in this FX slot.");
    // Without this, converters installed for the cell's previous parameter would go on formatting
    // the new one.
    cell.knob.textFromValueFunction = nullptr;
    cell.knob.valueFromTextFunction = nullptr;
    cell.knob.setTextValueSuffix(unit);
    auto& slot = dialAttachments[static_cast<size_t>(k - 1)];
    removeParameterDisplayBinding(slot.get());
    slot = std::make_unique<ParameterSliderAttachment>(processor.getParameterState(), parameterId, cell.knob, unit);
}

void FxSlotTypeEditor::bindCharacterUnit(const Facts& f)
{
    struct Unit
    {
        const tables::ChoiceText* choices[3];
        const std::array<tables::DialText, 4>* dials;
        const std::array<const char*, 4>* tooltips;
    };
    // Indexed by type minus vortrix, so the rows must keep the order of the type numbers. A null
    // choice leaves that box unbound; updateVisibility hides it by allowing ferrix and glowmelt
    // one option and vortrix two.
    const Unit units[] = {
        { { &tables::vortrixMode, &tables::vortrixKeepLow, &tables::vortrixQuality }, &tables::vortrixDials, nullptr },
        { { &tables::ferrixMode, &tables::ferrixKeepLow, nullptr }, &tables::ferrixDials, &tables::ferrixDialTooltips },
        { { &tables::glowmeltMode, &tables::glowmeltKeepLow, nullptr }, &tables::glowmeltDials, &tables::glowmeltDialTooltips },
    };
    const auto& unit = units[f.type - fxType(FxKind::vortrix)];
    auto& state = processor.getParameterState();
    for (int k = 0; k < 3; ++k)
        if (const auto* choice = unit.choices[k])
        {
            const auto id = f.prefix + choice->suffix;
            setUpChoice(k, choice->caption, parameterItems(state, id), choice->tooltip);
            bindChoice(k, id);
        }
    for (int k = 1; k <= 4; ++k)
    {
        const auto& dial = (*unit.dials)[static_cast<size_t>(k - 1)];
        bindDial(k, dial.caption, dial.unit, f.prefix + dial.suffix);
        // Replaces the general tooltip that bindDial has just written.
        if (unit.tooltips != nullptr)
            page.knobs[static_cast<size_t>(k - 1)].knob.setTooltip((*unit.tooltips)[static_cast<size_t>(k - 1)]);
    }
}

// Binds the mode box, the option boxes and the dials of a catalogue type. The bank prefix joins
// slot and type id, so each type in a slot has its own set of parameters; circuit parameters hang
// on the slot prefix alone.
void FxSlotTypeEditor::bindExpandedType(const Facts& f)
{
    auto& state = processor.getParameterState();
    const auto& spec = expandedFxSpec(f.type);
    const auto bank = f.prefix + f.id;

    // MODE: the type's modes (Echo's first eight: its other two are engines).
    juce::StringArray modes;
    const int modeItems = f.type == FxKind::echo ? juce::jmin(8, spec.modeCount) : spec.modeCount;
    for (int m = 0; m < modeItems; ++m)
        modes.add(modeItemName(spec, m));
    if (isCore(f.type))
    {
        setUpChoice(0, "MODE", modes, tables::coreModeTooltip[0]);
        // Core modes are matched by a stable number, not by their position in the list, so they
        // use a separate attachment from the one bindChoice makes.
        coreModeAttachment = std::make_unique<IdMappedComboAttachment>(state, bank + "Mode", page.combos[0].combo);
        juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
        auto* owner = &processor;
        const int slot = f.slot, type = f.type;
        // A pick goes through the processor instead of straight to the parameter. Slot and type
        // are captured by value, and the pick is dropped when the editor is gone or another slot
        // has been selected meanwhile.
        coreModeAttachment->selectionWriter = [safe, owner, slot, type](float stableNumber) {
            auto* shell = safe != nullptr ? safe->getFxPageShell() : nullptr;
            if (shell == nullptr || shell->selectedSlot() != slot)
                return;
            owner->selectIndependentFxMode(slot, type, juce::roundToInt(stableNumber));
        };
    }
    else
    {
        setUpChoice(0, "MODE", modes, spec.description);
        bindChoice(0, bank + "Mode");
    }

    auto option = [&](int k, const tables::ChoiceText& text, const juce::StringArray& items, const juce::String& id) {
        setUpChoice(k, text.caption, items, text.tooltip);
        bindChoice(k, id);
    };
    if (f.type == FxKind::fuzz)
    {
        for (int k = 1; k <= 3; ++k)
        {
            const auto& text = k == 1 ? tables::fuzzCircuit : (k == 2 ? tables::fuzzFold : tables::fuzzCompensate);
            option(k, text, parameterItems(state, f.prefix + text.suffix), f.prefix + text.suffix);
        }
    }
    if (f.type == FxKind::parametricEq)
        option(1, tables::eqCircuit, parameterItems(state, f.prefix + tables::eqCircuit.suffix),
               f.prefix + tables::eqCircuit.suffix);

    // Must precede the shimmer block, which overwrites captions, titles and tooltips that bindDial
    // sets.
    bindDials(f);

    if (f.shimmer && (!page.showDetail || page.showTone))
    {
        if (!page.showDetail)
        {
            page.knobs[8].caption.setText("HOLD 150 ms", juce::dontSendNotification);
            page.knobs[8].knob.setTitle("HOLD 150 ms");
        }
        bindShimmerTooltips(f);
        option(1, tables::shimmerGate, parameterItems(state, f.prefix + tables::shimmerGate.suffix),
               f.prefix + tables::shimmerGate.suffix);
        option(2, tables::shimmerTails, parameterItems(state, f.prefix + tables::shimmerTails.suffix),
               f.prefix + tables::shimmerTails.suffix);
        option(3, tables::shimmerPitchPath, itemsOf(tables::pitchPathItems), f.prefix + tables::shimmerPitchPath.suffix);
    }
    // Shimmer uses these boxes for its own options, and the stack circuit shows no option boxes,
    // so neither gets the clock and division.
    if (spec.syncable && !f.shimmer && !f.stack)
    {
        option(1, tables::clock, parameterItems(state, bank + tables::clock.suffix), bank + tables::clock.suffix);
        option(2, tables::division, parameterItems(state, bank + tables::division.suffix), bank + tables::division.suffix);
    }
    if (f.type == FxKind::echo)
        option(3, tables::echoEngine, parameterItems(state, f.prefix + tables::echoEngine.suffix),
               f.prefix + tables::echoEngine.suffix);
}

// Binds the visible dials one by one; the first matching circuit decides and the rest fall through
// to the catalogue. k counts from 1 as the parameter ids do, while i is the matching index into
// cells and tables.
void FxSlotTypeEditor::bindDials(const Facts& f)
{
    const bool detail = page.showDetail;
    const int n = dialCount(f);
    const auto bank = f.prefix + f.id;
    const auto& spec = expandedFxSpec(f.type);
    const auto view = fxDetailView(f.type, f.mode, page.showTone);
    for (int k = 1; k <= n; ++k)
    {
        const int i = k - 1;
        auto& dial = page.knobs[static_cast<size_t>(i)].knob;
        if (isCore(f.type))
        {
            const auto core = coreFxSpec(f.type, f.mode);
            const auto& control = core.controls[static_cast<size_t>(i + (detail ? 16 : 0))];
            // The control table runs on across both views but the ids restart with a new letter:
            // dial 3 reads control 2 and id P3 in the main view, control 18 and id D3 in the
            // detail view.
            bindDial(k, control.label, {}, bank + (detail ? "D" : "P") + juce::String(k));
            fxvalues::install(
                dial, [control](double p) { return fxvalues::coreText(control, p); },
                [control](const juce::String& t) { return fxvalues::corePosition(control, t); });
            // Core dials work on a normalised position, so the default has to be converted before
            // it can serve as the double-click value.
            dial.setDoubleClickReturnValue(true, coreFxNormalizeValue(control, control.defaultValue));
            if (f.type == FxKind::vocoder && !detail)
            {
                if (k == 7)
                    dial.textFromValueFunction = [control](double p) { return fxvalues::vocoderBandsText(control, p); };
                else if (k == 10)
                    fxvalues::install(dial, fxvalues::offOnText, fxvalues::offOnPosition);
                else if (k == 11)
                    fxvalues::install(dial, fxvalues::vocoderSourceText, fxvalues::vocoderSourcePosition);
                // The text functions were replaced after the dial got its value, so the shown text
                // has to be rebuilt.
                dial.updateText();
            }
            continue;
        }
        if (f.stack)
        {
            const auto& control = fxStackUnisonControlSpecs()[static_cast<size_t>(i)];
            bindDial(k, control.label, control.unit, f.prefix + "StackUnisonP" + juce::String(k) + "V218");
            if (k == 3)
                fxvalues::install(dial, fxvalues::stackRateText, fxvalues::stackRatePosition);
            continue;
        }
        if (f.level)
        {
            const auto& text = tables::levelDial[0];
            bindDial(k, text.caption, text.unit, f.prefix + text.suffix);
            fxvalues::install(dial, fxvalues::levelText, fxvalues::levelValue);
            continue;
        }
        if (f.peak)
        {
            const auto& control = fxPeakControlSpecs()[static_cast<size_t>(i)];
            bindDial(k, control.label, control.unit, f.prefix + "PeakP" + juce::String(k) + "V44");
            continue;
        }
        if (f.bands)
        {
            // Unlike the core types, the numbering carries on across the views: detail dial 1 is
            // control 16 with id BandsP17V43, and the nine detail dials end at BandsP25V43.
            const int e = i + (detail ? 16 : 0);
            const auto& control = fxBandsControlSpecs()[static_cast<size_t>(e)];
            bindDial(k, e == 15 ? juce::String("DEPTH") : juce::String(control.label), control.unit,
                     f.prefix + "BandsP" + juce::String(e + 1) + "V43");
            continue;
        }
        if (f.tank)
        {
            // The main view holds tank controls 0 to 6 and the detail view 7 to 12, so detail dial
            // 1 is control 7.
            const int e = i + (detail ? 7 : 0);
            const auto& control = fxTankControlSpecs()[static_cast<size_t>(e)];
            bindDial(k, control.label, control.unit, f.prefix + tankParameterIds[static_cast<size_t>(e)]);
            continue;
        }
        // The drive circuit replaces only the first dial. The others keep their catalogue binding,
        // and updateFxSyncControls leaves just the first two enabled.
        if (f.drive && k == 1)
        {
            const auto& text = tables::fuzzDriveDial[0];
            bindDial(k, text.caption, text.unit, f.prefix + text.suffix);
            continue;
        }
        // The five-band layout takes dials from 13 upwards out of its own table, so dial 13 reads
        // entry 0; lower dials keep their ordinary parameters.
        if (f.fiveBand && k >= 13)
        {
            const auto& text = tables::fiveBandHighDials[static_cast<size_t>(k - 13)];
            bindDial(k, text.caption, text.unit, f.prefix + text.suffix);
            continue;
        }

        // A detail view may borrow main controls, so fromMain decides the table and the id letter.
        // An entry with index 3 becomes P4 when borrowed and D4 when it is a true detail control.
        const FxControlBinding b = detail ? FxControlBinding { view.index[static_cast<size_t>(i)], !view.fromMain[static_cast<size_t>(i)] }
                                          : fxMainViewBinding(f.type, f.mode, i);
        const auto& control = controlSpec(f.type, b);
        bindDial(k, fxControlCaption(f.type, b), control.unit, bank + (b.detail ? "D" : "P") + juce::String(b.index + 1));
        juce::String tooltip = detail ? juce::String(control.label) + " - additional control for this engine."
                                      : juce::String(spec.description);
        if (f.type == FxKind::toneFilter && !b.detail && b.index == 3)
            tooltip = tables::toneFilterKeyTooltip[0];
        else if (f.type == FxKind::echo && b.detail && (b.index == 8 || b.index == 9))
            tooltip = tables::bloomTooltips[static_cast<size_t>(b.index - 8)];
        dial.setTooltip(tooltip);
        // Only the visible caption changes; the title keeps the catalogue name that bindDial gave
        // it.
        if (f.fiveBand && k <= 3)
            page.knobs[static_cast<size_t>(i)].caption.setText(tables::fiveBandLowCaptions[static_cast<size_t>(i)],
                                                              juce::dontSendNotification);
    }
}

// Used for the main and tone views of shimmer, after bindDials. The tooltip table is in parameter
// order while the main view is not: dial 7 takes entry 7, dial 9 takes entry 6, and dial 8 has a
// text of its own. In the tone view the entry follows the borrowed control's index.
void FxSlotTypeEditor::bindShimmerTooltips(const Facts& f)
{
    const int n = dialCount(f);
    const auto view = fxDetailView(f.type, f.mode, true);
    for (int k = 1; k <= n; ++k)
    {
        auto& dial = page.knobs[static_cast<size_t>(k - 1)].knob;
        juce::String tooltip;
        if (!page.showDetail)
            tooltip = k == 7 ? tables::shimmerTooltips[7]
                             : (k == 8 ? tables::wetLowPassTooltip[0]
                                       : (k == 9 ? tables::shimmerTooltips[6] : tables::shimmerTooltips[static_cast<size_t>(k - 1)]));
        else if (view.fromMain[static_cast<size_t>(k - 1)])
            tooltip = tables::shimmerTooltips[static_cast<size_t>(juce::jlimit(0, 15, view.index[static_cast<size_t>(k - 1)]))];
        else
            tooltip = tables::wetLowPassTooltip[0];
        dial.setTooltip(tooltip);
    }
}

// Points each modulation overlay at the target number of the parameter its dial now holds. The
// numbers are computed from fixed blocks, so the formulas must stay in step with the target list.
// 0 is set where the dial has no target.
void FxSlotTypeEditor::retargetOverlays(const Facts& f)
{
    const bool detail = page.showDetail;
    const auto view = fxDetailView(f.type, f.mode, page.showTone);
    for (auto* overlay : overlayList)
    {
        const int i = overlay->getProperties()["bankControl"];
        const auto b = detail ? FxControlBinding { view.index[static_cast<size_t>(i)], !view.fromMain[static_cast<size_t>(i)] }
                              : fxMainViewBinding(f.type, f.mode, i);
        // Stack controls use direct targets, seven to a slot: slot index 2, control 3 gives 1875 +
        // 14 + 3 = 1892. The FX target is cleared first so that the overlay does not keep both.
        if (f.stack && i <= 6)
        {
            overlay->setFxTarget(0);
            overlay->setTarget(1875 + 7 * f.slot + i,
                               juce::String("Stack Unison ") + fxStackUnisonControlSpecs()[static_cast<size_t>(i)].label);
            continue;
        }
        // Clears a direct target left over from a stack slot before the FX target is set.
        overlay->setTarget(0, {});
        int target = 0;
        // Each slot owns sixteen numbers here: slot index 0 has 241 to 256, slot index 2 has 273
        // to 288.
        const int generic = 241 + 16 * f.slot;
        if (f.bands)
            target = detail ? 0 : generic + i;
        else if (f.tank)
        {
            // Overlays beyond the tank's own dials can run past the slot's block: in the detail
            // view i = 9 gives 16, which would be the next slot's first number, hence the 0.
            const int j = i + (detail ? 7 : 0);
            target = j > 15 ? 0 : generic + j;
        }
        else if (b.detail)
            target = 0;
        else if (f.type < FxKind::space)
        {
            // Four numbers per slot, in one block for the first eight slots and another for later
            // ones. For vortrix, slot index 0 starts at 32 - 7 = 25, slot index 7 at 53, and slot
            // index 8 at 32 + 81 + 32 = 145. Ferrix and glowmelt follow 32 and 64 higher.
            const int base = f.type == FxKind::ferrix ? 64 : (f.type == FxKind::glowmelt ? 96 : 32);
            target = b.index >= 4 ? 0 : base + (f.slot < 8 ? -7 : 81) + 4 * f.slot + b.index;
        }
        else
            target = b.index >= 16 ? 0 : generic + b.index;
        overlay->setFxTarget(target);
    }
}

// Shows the cells the layout uses and hides the rest. It runs on each bind, even without a rebind.
void FxSlotTypeEditor::updateVisibility(const Facts& f)
{
    const int n = dialCount(f);
    // Main-view dials 5 and 6 of the pitch type are bound like the others but kept hidden.
    for (int k = 1; k <= dialCountMax; ++k)
        pages::show(page.knobs[static_cast<size_t>(k - 1)],
                    k <= n && !(f.type == FxKind::pitch && !page.showDetail && (k == 5 || k == 6)));

    // These circuits have no use for the mode box. The drive and five-band circuits keep it
    // visible, and updateFxSyncControls greys it out instead.
    pages::show(page.combos[0], f.type >= FxKind::vortrix && f.type != FxKind::impulse && !f.tank && !f.bands && !f.peak && !f.level
                                    && !f.stack);
    page.mixLaw.setVisible(f.type >= 1 && f.type <= 33 && !f.bands);
    page.mixLaw.getProperties().set("accentRole", style::fxAccentRole(f.type, f.mode));

    // The slot's third knob is shared by all types, so both wordings are written each time;
    // otherwise AMOUNT would stay after a change of type.
    auto& mix = page.slotKnobs[static_cast<size_t>(f.slot)][2];
    const bool amount = f.bands || (f.type == FxKind::spectrumSet && f.mode == 3);
    mix.caption.setText(amount ? "AMOUNT" : "MIX", juce::dontSendNotification);
    mix.knob.setTitle(amount ? "AMOUNT" : "MIX");
    mix.knob.setTooltip(tables::mixTooltips[f.bands ? 1 : 0]);

    // Counts the option boxes shown, filled from box 1 upwards. Circuits without options are
    // tested before the types, since they share a type with layouts that do have some.
    int options = 0;
    if (f.tank || f.stack || f.bands)
        options = 0;
    else if (f.shimmer || f.type == FxKind::echo || f.type == FxKind::fuzz)
        options = 3;
    else if (f.type == FxKind::parametricEq || f.type == FxKind::ferrix || f.type == FxKind::glowmelt)
        options = 1;
    else if (f.type == FxKind::vortrix)
        options = 2;
    else if (f.type >= FxKind::space)
        options = expandedFxSpec(f.type).syncable ? 2 : 0;
    for (int k = 1; k <= 3; ++k)
        pages::show(page.combos[static_cast<size_t>(k)], k <= options);

    // A first setting from the stored mode. When called from bindFxSlotTypeEditor,
    // updateFxSyncControls follows and decides from the engine box.
    if (f.type == FxKind::echo)
        page.combos[0].combo.setEnabled(f.mode < 8);
}

// Enables or dims controls without changing any binding. It reads fresh facts, so it can run from
// a box's onChange as well as at the end of a bind, and running it twice does no harm.
void FxSlotTypeEditor::updateFxSyncControls()
{
    const auto f = readFacts();
    auto& modeCell = page.combos[0];
    auto setCaption = [](juce::Label& caption, bool enabled) { caption.setAlpha(enabled ? 1.0f : dimmed); };

    // Item ids start at 1, so this leaves the mode box enabled for the first engine or no
    // selection, and locks it for the later engines.
    if (f.type == FxKind::echo)
        modeCell.combo.setEnabled(page.combos[3].combo.getSelectedId() < 2);

    const bool shimmer = f.type == FxKind::space && !f.tank && f.mode == shimmerMode;
    const bool fold = f.type == FxKind::fuzz && rawOn(f.prefix + "MathFoldV25");
    const int mode = f.type >= FxKind::space ? f.mode : 0;

    if (f.type == FxKind::parametricEq)
        modeCell.combo.setEnabled(!f.fiveBand);
    else if (f.type == FxKind::fuzz)
        modeCell.combo.setEnabled(!fold && !f.drive);
    else if (f.type != FxKind::echo)
        modeCell.combo.setEnabled(!f.tank && !f.bands && !f.peak && !f.level);
    setCaption(modeCell.caption, !(f.fiveBand || f.tank || f.bands || f.drive || fold || f.level || f.peak));

    const bool inCatalogue = f.type >= FxKind::space && f.type <= FxKind::vocoder;
    const auto& spec = expandedFxSpec(f.type);
    const bool synced = inCatalogue && spec.syncable;
    // fixedClock stands for layouts without a clock switch. It keeps their second and third
    // options from being disabled merely because syncOn is false.
    bool syncOn = false, fixedClock = true;
    if (synced && !shimmer && !f.stack)
    {
        syncOn = rawOn(f.prefix + f.id + "Sync");
        fixedClock = false;
    }

    const bool detail = page.showDetail;
    const auto view = fxDetailView(f.type, mode, page.showTone);
    for (int k = 1; k <= dialCountMax; ++k)
    {
        const int i = k - 1;
        bool available = true;
        // With the clock on, the first main-view dial is disabled; the detail view is not
        // affected, as its first dial is a different control.
        if (syncOn && !detail && i == 0)
            available = false;
        else if (f.type < FxKind::space)
            available = true;
        else if (detail)
            available = i < view.count
                        && (view.fromMain[static_cast<size_t>(i)]
                                ? fxMainControlAvailable(f.type, mode, view.index[static_cast<size_t>(i)])
                                : fxDetailControlAvailable(f.type, mode, view.index[static_cast<size_t>(i)]));
        else
        {
            const auto b = fxMainViewBinding(f.type, mode, i);
            available = b.detail ? fxDetailControlAvailable(f.type, mode, b.index)
                                 : fxMainControlAvailable(f.type, mode, b.index);
        }
        // The drive circuit allows only its first two dials, whatever the mode says. The other
        // circuits enable everything, because the availability tables describe the ordinary modes
        // they replace.
        const bool enabled = (f.drive ? i < 2 : available) || f.peak || f.fiveBand || f.tank || f.bands || f.stack
                             || f.level;
        auto& cell = page.knobs[static_cast<size_t>(i)];
        cell.knob.setEnabled(enabled);
        setCaption(cell.caption, enabled);
    }

    // Tells whether the clock choice applies in the current mode. Types with clocked and unclocked
    // modes list theirs below: pitch, for example, accepts modes 0 to 2 and 6.
    bool inScope = true;
    if (synced)
    {
        inScope = mode >= 0 && mode < spec.modeCount && spec.controlCount >= 1;
        if (f.type == FxKind::pitch)
            inScope = inScope && (mode <= 2 || mode == 6);
        else if (f.type == FxKind::motion)
            inScope = inScope && mode < 5;
        else if (f.type == FxKind::loFi || f.type == FxKind::spectral)
            inScope = inScope && mode == 0;
        else if (f.type == FxKind::parametricEq)
            inScope = inScope && mode != 1;
        else if (f.type == FxKind::dynamics)
            inScope = inScope && mode != 4;
    }
    const bool outOfScope = synced && !inScope;
    const bool option1 = f.type < FxKind::space || !synced || inScope;
    // For a syncable type in scope, Sync off leaves only option 1 enabled, so the clock can be
    // switched on; Sync on enables option 2 as well. Echo's option 3 is its engine and does not
    // wait for Sync. For fuzz the drive circuit swaps the two: option 2 works without it, option 3
    // only with it.
    const bool option2 = f.type == FxKind::fuzz ? !f.drive : (!outOfScope && (syncOn || fixedClock));
    const bool option3 = f.type == FxKind::fuzz ? f.drive : (!outOfScope && (f.type == FxKind::echo || syncOn || fixedClock));
    const bool enabled[] = { option1, option2, option3 };
    for (int k = 1; k <= 3; ++k)
    {
        auto& cell = page.combos[static_cast<size_t>(k)];
        cell.combo.setEnabled(enabled[k - 1]);
        setCaption(cell.caption, enabled[k - 1]);
    }
}
} // namespace tembra::ui::fx
