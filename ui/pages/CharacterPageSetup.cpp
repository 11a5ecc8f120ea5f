// The CHARACTER page as the SOURCES workspace: one view area showing the
// oscillator lab (engine or FM operator view) or the source rack. The page
// has no controls of its own; the view is chosen by the sources bar, the
// SYNTH page's ENGINES / FM button and the editor's page switching.
#include "ui/PluginEditor.h"

#include "engine/records/VisualTelemetry.h"
#include "ui/sources/Tembra3OscillatorLabPanel.h"
#include "ui/sources/Tembra3SourceArchitecturePanel.h"
#include "ui/tiles/Tembra3ModuleVisual.h"
#include "ui/foundation/ShowingCheck.h"
#include "ui/shell/EditorPassMemo.h"
#include "ui/shell/LatePageContent.h"

#include <array>
#include <bit>
#include <cstdint>

namespace
{
constexpr size_t characterPageIndex = static_cast<size_t>(Tembra3AudioProcessorEditor::Tab::character) - 3;
constexpr size_t labSlot = 0, sourceSlot = 1;

enum class CharacterView
{
    none = 0,
    engines,
    fm,
    sourceDetails,
};

const char* viewDescription(int view)
{
    switch (static_cast<CharacterView>(view))
    {
        case CharacterView::engines:
            return "Choose independent source engines for A-D; blend their characters through Ruvoro Vovo.";
        case CharacterView::fm: return "Shape four operators with ratios, envelopes, feedback and index modulation.";
        case CharacterView::sourceDetails:
        case CharacterView::none: break;
    }
    return "Edit an independent source architecture and its saved sound controls.";
}

template <typename Panel, typename Controls>
Panel* builtPanel(const Controls& controls, size_t slot)
{
    return static_cast<Panel*>(controls.subPanels[slot].get());
}

// Hidden until the view shows it, where the view area is.
void adoptPanel(juce::Component& page, juce::Component& panel, juce::Colour primaryText, bool valuePopups)
{
    panel.setBounds(20, 110, 1560, 790);
    page.addChildComponent(panel);
    tembra::ui::adoptLatePageContent(panel, primaryText, valuePopups);
    panel.sendLookAndFeelChange(); // after the recolour, as a page that is shown gets it
}
} // namespace

// The lab and the rack are built when first asked for (the page shows one
// of them, or a caller wants one): most sessions never open them, and they
// are a large part of the editor's controls. Built, they read the state as
// it is then and get what the constructor gives the other pages.
Tembra3OscillatorLabPanel* Tembra3AudioProcessorEditor::getOscillatorLab() const
{
    auto& editor = const_cast<Tembra3AudioProcessorEditor&>(*this);
    auto& slot = editor.tabPageControls.character.subPanels[labSlot];
    if (slot == nullptr)
    {
        auto lab = std::make_unique<Tembra3OscillatorLabPanel>(editor.processor);
        lab->onFocusedOscillatorChanged = [&editor](int oscillator) { editor.selectWorkspaceSource(oscillator); };
        adoptPanel(editor.tabPages[characterPageIndex], *lab, editor.lookAndFeel.getPalette().text, editor.tooltipsApplied);
        slot = std::move(lab);
    }
    return static_cast<Tembra3OscillatorLabPanel*>(slot.get());
}

Tembra3SourceArchitecturePanel* Tembra3AudioProcessorEditor::getSourcePanel() const
{
    auto& editor = const_cast<Tembra3AudioProcessorEditor&>(*this);
    auto& slot = editor.tabPageControls.character.subPanels[sourceSlot];
    if (slot == nullptr)
    {
        auto sources = Tembra3SourceArchitecturePanel::createRack(editor.processor);
        sources->onOscillatorFocused = [&editor](int oscillator) { editor.selectWorkspaceSource(oscillator); };
        sources->onOpenDorazi = [&editor] {
            editor.showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::layers), false);
        };
        sources->onBrowseSource = [&editor](int oscillator, bool instruments) {
            editor.selectWorkspaceSource(oscillator);
            editor.showSourceWorkspace(
                static_cast<int>(instruments ? tembra::ui::SourceView::instruments : tembra::ui::SourceView::table), instruments);
        };
        adoptPanel(editor.tabPages[characterPageIndex], *sources, editor.lookAndFeel.getPalette().text,
                   editor.tooltipsApplied);
        if (editor.workspaceSource != 0)
            sources->focusOscillator(editor.workspaceSource);
        slot = std::move(sources);
    }
    return static_cast<Tembra3SourceArchitecturePanel*>(slot.get());
}

void Tembra3AudioProcessorEditor::setupCharacterPage()
{
    onWorkspaceSourceFocus = [this](int oscillator) {
        if (auto* panel = builtPanel<Tembra3SourceArchitecturePanel>(tabPageControls.character, sourceSlot))
            panel->focusOscillator(oscillator);
    };

    // SYNTH's ENGINES / FM opens the lab's engine view.
    sourceEnginesButton.onClick = [this] {
        characterView = static_cast<int>(CharacterView::engines);
        if (auto* panel = builtPanel<Tembra3OscillatorLabPanel>(tabPageControls.character, labSlot);
            panel != nullptr && panel->isFmMode())
            panel->setMode(false);
        resized();
        refreshCharacterView();
        showEditorPage(static_cast<int>(Tab::character));
    };
}

void Tembra3AudioProcessorEditor::refreshCharacterView()
{
    auto& page = tabPages[characterPageIndex];
    auto& background = pageBackgrounds[characterPageIndex];
    auto& character = tabPageControls.character;
    const int view = characterView;

    background.title = "TONE / CHARACTER";
    background.subtitle = viewDescription(view);
    background.sections.clear();
    background.repaint();

    // The page shows only the view area: the filter, warp and unison cells
    // and the row of view buttons the page layout places stay hidden.
    for (auto& cell : character.combos)
        for (auto* part : std::initializer_list<juce::Component*> { &cell.combo, &cell.caption })
            part->setVisible(false);
    for (auto& cell : character.knobs)
        for (auto* part : std::initializer_list<juce::Component*> { &cell.knob, &cell.caption })
            part->setVisible(false);
    character.unisonHint.setVisible(false);
    for (auto* button : character.viewButtons)
        if (button != nullptr)
            button->setVisible(false);
    for (auto& tile : moduleVisuals)
        if (tile != nullptr && tile->getParentComponent() == &page)
            tile->setVisible(false);

    const bool labShown = view == static_cast<int>(CharacterView::engines) || view == static_cast<int>(CharacterView::fm);
    const bool sourcesShown = view == static_cast<int>(CharacterView::sourceDetails);
    // Built once the page is the current one (the view is chosen long before).
    const bool current = pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::character);
    if (auto* lab = labShown && current ? getOscillatorLab() : builtPanel<Tembra3OscillatorLabPanel>(character, labSlot))
    {
        if (labShown && lab->isFmMode() != (view == static_cast<int>(CharacterView::fm)))
            lab->setMode(view == static_cast<int>(CharacterView::fm));
        lab->setBounds(20, 110, 1560, 790);
        lab->setVisible(labShown);
    }
    if (auto* sources = sourcesShown && current ? getSourcePanel() : builtPanel<Tembra3SourceArchitecturePanel>(character, sourceSlot))
    {
        sources->setBounds(20, 110, 1560, 790);
        sources->setVisible(sourcesShown);
        if (sourcesShown && tembra::ui::showing(page))
            sources->refresh();
    }
}

void Tembra3AudioProcessorEditor::layoutSourcesWorkspaceHeader()
{
    auto& background = pageBackgrounds[characterPageIndex];
    background.title = "SOURCES";
    background.subtitle = characterView == static_cast<int>(CharacterView::fm)
                              ? "Four FM operators, independent SHARED / OWN bank and selected source."
                              : "Independent source A-D, complete engine details, tuning and waveform shaping.";
    background.repaint();
}

void Tembra3AudioProcessorEditor::refreshCharacterVisuals(const tembra::VisualTelemetry& telemetry)
{
    std::array<tembra::InstrumentPlaybackPosition, 4> positions;
    for (size_t k = 0; k < positions.size(); ++k)
        positions[k] = { telemetry.samplePlayback[k].region, telemetry.samplePlayback[k].position };

    // The panels draw the state, the effective values, the oscillators'
    // banks and the playback positions: a tick where none of them and
    // nothing on screen moved has nothing to bring up to date.
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    if (passes.inTimerTick)
    {
        std::array<std::int64_t, 15> key { static_cast<std::int64_t>(passes.stateChanges()),
                                           static_cast<std::int64_t>(passes.view), passes.counts.feedbackPasses };
        for (size_t k = 0; k < positions.size(); ++k)
        {
            key[3 + 3 * k] = positions[k].region;
            key[4 + 3 * k] = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(positions[k].position));
            key[5 + 3 * k] = static_cast<std::int64_t>(
                reinterpret_cast<std::uintptr_t>(processor.getOscillatorWavetableBank(static_cast<int>(k)).get()));
        }
        if (!passes.character.note(key))
            return;
    }
    ++passes.counts.characterPasses;
    if (auto* sources = builtPanel<Tembra3SourceArchitecturePanel>(tabPageControls.character, sourceSlot))
        sources->refreshVisuals(&positions);
    if (auto* lab = builtPanel<Tembra3OscillatorLabPanel>(tabPageControls.character, labSlot))
        lab->refreshVisuals();
}
