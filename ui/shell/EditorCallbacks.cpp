// What the editor's buttons and HOME's requests do: the CHARACTER view
// buttons, ENGINES / FM, MIDI LEARN / CLEAR, LATCH, and the dashboard's
// navigation, FX slot, source, filter, ROUTING, MIDI XY and MSEG requests.
#include "ui/shell/EditorCallbacks.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/fx/FxPageShell.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/modulation/MsegEditor.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/shell/ComponentSearch.h"
#include "ui/tiles/SourceReferenceWave.h"
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui
{
int tableViewFor(const juce::String& wavetableId)
{
    return static_cast<int>(wavetableId.endsWithIgnoreCase(".tembra3inst") ? SourceView::instruments : SourceView::table);
}
} // namespace tembra::ui

namespace tembra::ui::previews
{
// Result is always 0 to 3: the column is clamped and any non-zero pair counts as the second one.
// Column 1 of pair 1 gives 3, and column 5 of pair 0 gives 1.
int oscillatorOf(int column, int pair) noexcept
{
    return juce::jlimit(0, 1, column) + 2 * (pair != 0 ? 1 : 0);
}

// One of the three tests is enough to get a name, so a wave design is labelled even when the
// engine number is 0.
juce::String engineLabel(Tembra3AudioProcessor& processor, int oscillator)
{
    if (processor.getOscillatorEngine(oscillator) > 0 || processor.getOscillatorEngineChoice(oscillator) > 1000
        || processor.oscillatorUsesWaveDesign(oscillator))
        return processor.getOscillatorEngineDisplayName(oscillator);
    return {};
}

// The pair is asked for on each call, not when binding, so the preview follows the page from A / B
// to C / D without being bound again. The processor is held by reference and must outlive the
// provider.
WavetableDisplay::BankProvider bankSource(Tembra3AudioProcessor& processor, int column, PairSource pair)
{
    return [&processor, column, pair = std::move(pair)] {
        return processor.getOscillatorWavetableBank(oscillatorOf(column, pair()));
    };
}

// Both callbacks need the pair source, so it is copied into each instead of moved. The second one
// also refers to the display that stores it, so the display must stay at the same address.
void bindLabelAndWave(WavetableDisplay& display, Tembra3AudioProcessor& processor, int column, PairSource pair)
{
    display.sourceLabel = [&processor, column, pair] { return engineLabel(processor, oscillatorOf(column, pair())); };
    display.referenceWave = [&processor, &display, column, pair] {
        return tembraSourceReferenceWave(processor, oscillatorOf(column, pair()), &display, true, nullptr);
    };
}
} // namespace tembra::ui::previews

namespace
{
// Page chooser IDs (tab + 1).
constexpr int homeChoice = 1, modulationChoice = 4, fxChoice = 8;
constexpr int modMatrixView = 2;
} // namespace

void Tembra3AudioProcessorEditor::setupEditorCallbacks()
{
    // The index is captured by value because the loop variable is gone by the time a button is
    // clicked.
    for (size_t i = 0; i < characterViewButtons.size(); ++i)
        characterViewButtons[i].onClick = [this, i] { characterViewClicked(static_cast<int>(i)); };
    sourceEnginesButton.onClick = [this] { sourceEnginesClicked(); };
    midiLearnButton.onClick = [this] { knobMidiLearnClicked(false); };
    midiClearButton.onClick = [this] { knobMidiLearnClicked(true); };
    latchButton.onClick = [this] { latchClicked(); };
    optionsButton.onClick = [this] { showToolsMenu(); };

    auto& home = getDashboard();
    home.onNavigate = [this](int code) { handleNavigationRequest(code); };
    home.onOpenFxSlot = [this](int slot) { handleFxSlotRequest(slot); };
    home.onOpenEngine = [this](int oscillator) {
        selectWorkspaceSource(oscillator);
        showSourceWorkspace(0, false);
    };
    home.onOpenFilter = [this](int filter) { showFilterWorkspace(filter); };
    // The page is shown before the search, because the control takes focus only if it is really on
    // screen; JUCE asserts when a hidden component grabs focus. If it is not found, the page
    // change is the only effect.
    home.onOpenVectorMotion = [this] {
        showEditorPage(static_cast<int>(Tab::routing));
        if (auto* motion = tembra::ui::findInPages(inspectorHost, pageTabs, "detail.vector.motion");
            motion != nullptr && tembra::ui::showing(*motion))
            motion->grabKeyboardFocus();
    };
    home.onOpenMidiXY = [this] { showMidiXYPanel(); };
    // The cast gives null for an editor that is absent or of another type; the page then opens
    // without a generator being selected.
    home.onOpenMseg = [this](int generator) {
        showEditorPage(static_cast<int>(Tab::mseg));
        if (auto* mseg = dynamic_cast<Tembra3MsegEditor*>(msegEditor.get()))
            mseg->selectGenerator(generator);
    };
}

// The button's toggle state decides and the latch follows it. The inner block ends the lock before
// the visual refresh, so no drawing work is done while the latch is held.
void Tembra3AudioProcessorEditor::latchClicked()
{
    const bool on = latchButton.getToggleState();
    {
        auto& latch = processor.getKeyboardLatch();
        const juce::ScopedLock held(latch.getLock());
        latch.setLatchOn(on); // switching off releases every latched note
    }
    updateVisualFeedback();
}

void Tembra3AudioProcessorEditor::characterViewClicked(int view)
{
    // FILTERS / WARP and FILTER DETAILS open the FILTERS workspace on filter 1.
    if (view == 0 || view == 4)
    {
        showFilterWorkspace(0);
        return;
    }
    selectCharacterView(view);
}

void Tembra3AudioProcessorEditor::sourceEnginesClicked()
{
    selectCharacterView(1);
    showEditorPage(static_cast<int>(Tab::character));
}

// Codes 10 to 13 stand for oscillators 0 to 3. A code without a case of its own, 4 for example,
// leads to HOME.
void Tembra3AudioProcessorEditor::handleNavigationRequest(int code)
{
    switch (code)
    {
        case 1: showSourceWorkspace(0, false); return;
        case 2:
            // The chooser reports its change asynchronously, so the matrix view is already
            // selected when its change callback runs.
            pageChooser.setSelectedId(modulationChoice, juce::sendNotificationAsync);
            selectModulationView(modMatrixView);
            return;
        case 3: tembra::ui::routing::showFilterRoutingDialog(*this); return;
        case 5: pageChooser.setSelectedId(fxChoice, juce::sendNotificationAsync); return;
        case 10:
        case 11:
        case 12:
        case 13:
        {
            const int oscillator = code - 10;
            selectWorkspaceSource(oscillator);
            // The oscillator's current table decides the view, so an ID ending in ".TEMBRA3INST"
            // opens the instruments view and other IDs open the table view.
            showSourceWorkspace(tembra::ui::tableViewFor(processor.getOscillatorWavetableId(oscillator)), false);
            return;
        }
        default: pageChooser.setSelectedId(homeChoice, juce::sendNotificationAsync); return;
    }
}

// Without an FX shell the slot request is dropped, but the FX page still opens.
void Tembra3AudioProcessorEditor::handleFxSlotRequest(int slot)
{
    // Selects and scrolls the rack to the row; the chooser opens FX afterwards.
    if (fxShell != nullptr)
        fxShell->selectFxSlot(slot);
    pageChooser.setSelectedId(fxChoice, juce::sendNotificationAsync);
}
