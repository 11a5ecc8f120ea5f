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
} // namespace

Tembra3OscillatorLabPanel* Tembra3AudioProcessorEditor::getOscillatorLab() const
{
    return static_cast<Tembra3OscillatorLabPanel*>(tabPageControls.character.subPanels[labSlot].get());
}

Tembra3SourceArchitecturePanel* Tembra3AudioProcessorEditor::getSourcePanel() const
{
    return static_cast<Tembra3SourceArchitecturePanel*>(tabPageControls.character.subPanels[sourceSlot].get());
}

void Tembra3AudioProcessorEditor::setupCharacterPage()
{
    auto& page = tabPages[characterPageIndex];
    auto& character = tabPageControls.character;

    auto lab = std::make_unique<Tembra3OscillatorLabPanel>(processor);
    lab->onFocusedOscillatorChanged = [this](int oscillator) { selectWorkspaceSource(oscillator); };
    page.addChildComponent(*lab);
    character.subPanels[labSlot] = std::move(lab);

    auto sources = Tembra3SourceArchitecturePanel::createRack(processor);
    sources->onOscillatorFocused = [this](int oscillator) { selectWorkspaceSource(oscillator); };
    sources->onOpenDorazi = [this] { showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::layers), false); };
    sources->onBrowseSource = [this](int oscillator, bool instruments) {
        selectWorkspaceSource(oscillator);
        showSourceWorkspace(static_cast<int>(instruments ? tembra::ui::SourceView::instruments : tembra::ui::SourceView::table),
                            instruments);
    };
    page.addChildComponent(*sources);
    character.subPanels[sourceSlot] = std::move(sources);

    onWorkspaceSourceFocus = [this](int oscillator) {
        if (auto* panel = getSourcePanel())
            panel->focusOscillator(oscillator);
    };

    // SYNTH's ENGINES / FM opens the lab's engine view.
    sourceEnginesButton.onClick = [this] {
        characterView = static_cast<int>(CharacterView::engines);
        if (auto* panel = getOscillatorLab(); panel != nullptr && panel->isFmMode())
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
    if (auto* lab = getOscillatorLab())
    {
        if (labShown && lab->isFmMode() != (view == static_cast<int>(CharacterView::fm)))
            lab->setMode(view == static_cast<int>(CharacterView::fm));
        lab->setBounds(20, 110, 1560, 790);
        lab->setVisible(labShown);
    }
    if (auto* sources = getSourcePanel())
    {
        const bool shown = view == static_cast<int>(CharacterView::sourceDetails);
        sources->setBounds(20, 110, 1560, 790);
        sources->setVisible(shown);
        if (shown && tembra::ui::showing(page))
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
    if (auto* sources = getSourcePanel())
        sources->refreshVisuals(&positions);
    if (auto* lab = getOscillatorLab())
        lab->refreshVisuals();
}
