// The MOD MATRIX view's controls as the page set-up builds them: the top bar
// (validation status, view and source filters, DETAILS, the generic MIDI CC,
// route-bank navigation), headings, the fixed item lists of the eight rows,
// the handlers of filters, banks, DETAILS, row menus and row destinations.
#include "ui/PluginEditor.h"

#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSourceDisplayOrder.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Typography.h"
#include "ui/modulation/MatrixViewFilters.h"
#include "ui/modulation/ModulationMenus.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/foundation/I18n.h"
#include "ui/shell/LatePageContent.h"

#include <cmath>

namespace
{
// Synth destination d has item ID d + 1 and FX target f has ID f + 2027, so FX target 3 is 2030.
// matrixDestinationChanged tells the two kinds apart by this offset alone, so highestSynthTarget +
// 1 must not exceed 2027.
constexpr int fxItemOffset = 2027;
// Source codes, not item IDs: the same eight macros have IDs 9 to 16 in the source and Via lists.
constexpr int firstMacroSource = 8, lastMacroSource = 15;

// The destination list's own names of destinations 0..47.
constexpr const char* pageDestinationNames[] = {
    "None",           "OSC1 WT Pos",       "OSC2 WT Pos",          "Filter1 Cutoff",       "Filter1 Resonance",
    "OSC1 Pitch",     "OSC2 Pitch",        "OSC1 Pan",             "OSC2 Pan",             "OSC1 Level",
    "OSC2 Level",     "Filter2 Cutoff",    "Filter2 Resonance",    "FM Amount",            "Ring Amount",
    "OSC1 Warp",      "OSC2 Warp",         "OSC3 WT Pos",          "OSC4 WT Pos",          "OSC3 Pitch",
    "OSC4 Pitch",     "OSC3 Pan",          "OSC4 Pan",             "OSC3 Level",           "OSC4 Level",
    "OSC3 Warp",      "OSC4 Warp",         "Vector X",             "Vector Y",             "Vector Morph",
    "All OSC WT Pos", "All OSC Pitch",     "All OSC Warp",         "Amp Level",            "Sub Level",
    "Noise Level",    "Both Filter Cutoff", "Both Filter Resonance", "Filter1 Drive",      "Filter1 Mix",
    "Filter1 Key Track", "Filter2 Drive",  "Filter2 Mix",          "Filter2 Key Track",    "Filter Balance",
    "Filter Stereo Spread", "Filter1 Cutoff Spread", "Filter2 Cutoff Spread"
};

// Guards the count only. The order matters as much, because position d becomes item ID d + 1 and
// matrixDestinationChanged writes d as the route's destination.
static_assert(std::size(pageDestinationNames) == 48);

juce::String sourceName(tembra::ModSource source)
{
    return tembra::modSourceDescriptor(source).name;
}

// The grouped source and destination menus, built once per process: every
// route row of every editor gets a copy of the same two menus.
const juce::PopupMenu& groupedSourceMenu()
{
    // Initialised on the first call, through a temporary combo because groupModulationSources
    // works on a combo's own menu. The return copies that menu out before the combo is destroyed.
    static const juce::PopupMenu menu = [] {
        juce::ComboBox combo;
        for (const auto source : tembra::visibleModulationSourceDisplayOrder)
            combo.addItem(sourceName(source), static_cast<int>(source) + 1);
        tembra::ui::groupModulationSources(combo);
        return *combo.getRootMenu();
    }();
    return menu;
}

const juce::PopupMenu& groupedDestinationMenu()
{
    static const juce::PopupMenu menu = [] {
        juce::ComboBox combo;
        constexpr int pageNamed = static_cast<int>(std::size(pageDestinationNames));
        for (int d = 0; d < pageNamed; ++d)
            combo.addItem(pageDestinationNames[d], d + 1);
        for (int d = pageNamed; d <= tembra::ui::highestSynthTarget; ++d)
            combo.addItem(tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(d)).name, d + 1);
        // Starts at 1 because an FX target of 0 is what a route with a synth destination stores.
        for (int f = 1; f <= tembra::ui::highestFxTarget; ++f)
            combo.addItem(tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(f)), f + fxItemOffset);
        tembra::ui::groupModulationDestinations(combo);
        return *combo.getRootMenu();
    }();
    return menu;
}

// Replaces the whole menu but not the selection, so callers clear the combo first. Having its own
// copy lets a row rename its macro items without touching the shared menu.
void fillSourceList(juce::ComboBox& combo)
{
    *combo.getRootMenu() = groupedSourceMenu();
}

void fillDestinationList(juce::ComboBox& combo)
{
    *combo.getRootMenu() = groupedDestinationMenu();
}

void setUpSlider(tembra::ui::ParameterSlider& slider, juce::AudioProcessorValueTreeState& state, const juce::String& suffix)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 62, 24);
    slider.setScrollWheelEnabled(true);
    slider.setTextValueSuffix(suffix);
    slider.state = &state;
}
} // namespace

// Sets no handlers and selects without notification, so it can run before the matrix exists.
// setupModulationMatrix later adds the handlers but does not refill the lists, which keeps a
// choice made in between.
void tembra::ui::fillMatrixViewFilters(pages::ModulationPage& page)
{
    auto& view = page.matrixViewChoice;
    view.clear(juce::dontSendNotification);
    view.addItemList({ "ALL ROUTES", "ASSIGNED", "WARNINGS" }, 1);
    view.setSelectedId(1, juce::dontSendNotification);
    auto& filter = page.sourceFilter;
    filter.clear(juce::dontSendNotification);
    // Takes the ID that source none would have, which is why the loop skips none;
    // groupModulationSources leaves ID 1 at the top level.
    filter.addItem("ALL SOURCES", 1);
    for (const auto source : tembra::visibleModulationSourceDisplayOrder)
        if (source != tembra::ModSource::none)
            filter.addItem(sourceName(source), static_cast<int>(source) + 1);
    tembra::ui::groupModulationSources(filter);
    filter.setSelectedId(1, juce::dontSendNotification);
}

// Built when the page or the view is first shown, or when a caller needs the
// matrix's state (a transient status, the clipboard): most sessions never
// open it, and
// its route lists are a large part of the editor's construction. Built, the
// rows read the routes as they are then and get what the constructor gives
// the other pages.
void Tembra3AudioProcessorEditor::setupModulationMatrix()
{
    // The state object doubles as the built flag. It is created before the rest of the set-up, so
    // a call that comes back here meanwhile returns at once.
    if (matrixViewState != nullptr)
        return;
    matrixViewState = std::make_unique<tembra::ui::MatrixViewState>();
    auto& mod = tabPageControls.modulation;
    auto& state = processor.getParameterState();
    const auto& palette = lookAndFeel.getPalette();

    // Top bar.
    mod.matrixStatus.setText("MATRIX READY", juce::dontSendNotification);
    mod.matrixStatus.setJustificationType(juce::Justification::centredLeft);
    mod.matrixStatus.setTooltip("Live route validation: effective Global/Poly scope, incomplete routes, zero-depth routes "
                                "and expression conflicts.");
    auto& view = mod.matrixViewChoice;
    view.setTooltip("Show all 64 slots, configured routes (including bypassed/incomplete), or routes with warnings.");
    auto& filter = mod.sourceFilter;
    filter.setTooltip("Filter by the route's main Source. This does not change any routing or sound.");
    mod.details.setTooltip("Show polarity, Via, curve and smoothing for the visible routes. Hidden details remain active.");
    for (auto* caption : { &mod.midiCcCaption, &mod.routeBankCaption })
    {
        caption->setJustificationType(juce::Justification::centredRight);
        caption->setColour(juce::Label::textColourId, palette.textMuted);
    }
    mod.midiCc.clear(juce::dontSendNotification);
    for (int cc = 0; cc <= 127; ++cc)
        mod.midiCc.addItem(tembra::ui::i18n::format("CC %1", { juce::String(cc) }), cc + 1);
    mod.midiCc.setTooltip("Select which MIDI CC is exposed as the generic MIDI CC modulation source.");
    matrixViewState->midiCc = std::make_unique<tembra::ui::ParameterComboAttachment>(state, "modMidiCcNumber", mod.midiCc);
    mod.matrixPrevious.setTooltip("Previous bank of eight modulation routes.");
    mod.matrixNext.setTooltip("Next bank of eight modulation routes.");
    mod.matrixEmpty.setText("No matching routes. Choose ALL ROUTES / ALL SOURCES to edit an empty slot.",
                            juce::dontSendNotification);
    mod.matrixEmpty.setJustificationType(juce::Justification::centred);
    mod.matrixEmpty.setVisible(false);
    for (auto& heading : mod.headings)
    {
        heading.setJustificationType(juce::Justification::centred);
        heading.setColour(juce::Label::textColourId, palette.textMuted);
    }

    // Rows.
    for (size_t r = 0; r < mod.rows.size(); ++r)
    {
        auto& row = mod.rows[r];
        // The handlers capture the row, not a route: matrixDestinationChanged looks the route up
        // when it runs, so a bank change needs no new handlers.
        const int index = static_cast<int>(r);
        row.number.setJustificationType(juce::Justification::centred);
        row.status.setJustificationType(juce::Justification::centredLeft);
        row.status.setFont(tembra::ui::style::font(12.0f, false));
        row.enabled.setButtonText({});
        row.enabled.setTooltip("Enable / bypass this modulation route without deleting its settings.");
        for (auto* combo : { &row.source, &row.via })
        {
            combo->clear(juce::dontSendNotification);
            fillSourceList(*combo);
        }
        row.polarity.clear(juce::dontSendNotification);
        row.polarity.addItemList({ "Native", "Bipolar", "Unipolar", "Invert" }, 1);
        row.curveMode.clear(juce::dontSendNotification);
        row.curveMode.addItemList({ "Power", "S-Curve" }, 1);
        row.destination.clear(juce::dontSendNotification);
        fillDestinationList(row.destination);
        // This chooser has a handler where Source and Via have attachments, because one choice
        // here is stored in two parameters, Destination and FxTarget.
        row.destination.onChange = [this, index] { matrixDestinationChanged(index); };
        setUpSlider(row.depth, state, " %");
        setUpSlider(row.curveAmount, state, " %");
        setUpSlider(row.smoothing, state, " ms");
        row.menu.setTooltip("Route actions, Source/Via transfer shapes, Copy, Paste, Duplicate and Remove.");
        row.menu.onClick = [this, index] { showMatrixRouteMenu(index); };
        // Puts the processor's macro names into this row's menus. Macro 0 is source code 8 and so
        // item ID 9. The index test skips a macro that the display order leaves out.
        for (int macro = 0; macro < 8; ++macro)
            for (auto* combo : { &row.source, &row.via })
                if (combo->indexOfItemId(macro + 9) >= 0)
                    combo->changeItemText(macro + 9, processor.getMacroName(macro));
    }

    // Filters, banks and DETAILS.
    auto& page = mod;
    // Another filter shows another set of routes, so browsing starts again at the first bank. The
    // captured page refers to the editor's member, not to a local, and stays valid after this
    // function returns.
    const auto filterChanged = [this, &page] {
        page.matrixBank = 0;
        refreshModulationMatrixBank();
    };
    view.onChange = filterChanged;
    filter.onChange = filterChanged;
    mod.details.onClick = [this] { resized(); };
    mod.bankChoice.onChange = [this, &page] {
        const int id = page.bankChoice.getSelectedId();
        // Item IDs are the bank plus one: ID 3 is bank 2. No selection gives ID 0 and falls back
        // to bank 0.
        page.matrixBank = id < 2 ? 0 : id - 1;
        refreshModulationMatrixBank();
    };
    const auto step = [this, &page](int delta) {
        // At least 1, so an empty bank list does not cause a division by zero.
        const int n = std::max(1, page.bankChoice.getNumItems());
        // A negative remainder stays negative in C++, hence the added n: from bank 0 of 8, a step
        // back gives -1, plus 8 is 7, the last bank. From bank 7, a step forward gives 0.
        page.matrixBank = ((page.matrixBank + delta) % n + n) % n;
        // Without notification, as bankChoice.onChange would otherwise refresh the rows a second
        // time.
        page.bankChoice.setSelectedId(page.matrixBank + 1, juce::dontSendNotification);
        refreshModulationMatrixBank();
    };
    mod.matrixPrevious.onClick = [step] { step(-1); };
    mod.matrixNext.onClick = [step] { step(1); };

    tembra::ui::adoptLatePageContent(mod.matrixView, palette.text, tooltipsApplied);
    mod.matrixView.sendLookAndFeelChange(); // after the recolour, as a page that is shown gets it
    refreshModulationMatrixBank();
    refreshModulationRouteValidation();
    tembra::ui::i18n::refreshAccessibility(mod.matrixView);
}

// Turns the row into a route number, writes the choice through editModulationRoute under one edit
// name, then refreshes what depends on the route's target.
void Tembra3AudioProcessorEditor::matrixDestinationChanged(int row)
{
    const int route = matrixRouteIndexForRow(row);
    if (route < 0)
        return;
    const int id = tabPageControls.modulation.rows[static_cast<size_t>(row)].destination.getSelectedId();
    // ID 0 is a combo with nothing selected. None is ID 1 and goes on, to clear the route's
    // destination.
    if (id < 1)
        return;
    // Taken before the edit, because the test for a first destination needs the old values. The
    // lambda holds it by reference, so the edit has to run within this call.
    const auto before = captureMatrixRoute(route, false);
    tembra::ui::editModulationRoute(
        processor.getParameterState(), route, "Change modulation destination",
        [this, &before, id, route](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
            // ID 4 writes Destination 3, Filter1 Cutoff, and FxTarget 0; ID 2030 writes
            // Destination 0 and FxTarget 3. Both parameters are written so that an old target of
            // the other kind is cleared.
            const bool fx = id > fxItemOffset;
            edit.set(prefix + "Destination", fx ? 0.0f : static_cast<float>(id - 1));
            edit.set(prefix + "FxTarget", fx ? static_cast<float>(id - fxItemOffset) : 0.0f);
            // A first destination for a route that has only a source gets a depth to hear.
            if (id != 1 && before.source > 0.0f && before.synthTarget == 0.0f && before.fxTarget == 0.0f
                && std::abs(before.amount) < 0.001f)
            {
                edit.set(prefix + "Amount", 85.0f);
                const int source = static_cast<int>(before.source);
                // A macro route also gets a range, set here to 0 to 0.85 to go with the amount of
                // 85.
                if (source >= firstMacroSource && source <= lastMacroSource)
                    processor.setMacroRouteRange(route, 0.0f, 0.85f, true);
            }
        });
    refreshModulationRouteValidation();
    refreshModulationTargetRanges();
    refreshMacro20Ui(true);
}
