// The MODULATION page shell: its heading, the LFO / ENV / MOD MATRIX view
// switch, the two-page navigation inside the LFO and ENV views (remembered in
// the state tree as "uiLfoPage" and "uiEnvPage", no undo step) and the MSEG
// button. The controls and rectangles are the page layout's
// (ui/pages/ModulationPageLayout.cpp); view contents join as they are built,
// the matrix's when the page or the view is first shown.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/modulation/EnvelopeView.h"
#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/LfoView.h"
#include "ui/modulation/MatrixViewFilters.h"

namespace
{
const juce::Identifier uiLfoPageId { "uiLfoPage" };
const juce::Identifier uiEnvPageId { "uiEnvPage" };

constexpr int lfoTileSlots[2] = { 10, 20 }; // module tiles of LFO 1 to 4 and LFO 5 to 8

// A stored page above 0 opens the second page.
int storedPage(const juce::ValueTree& state, const juce::Identifier& id)
{
    const auto value = state.getProperty(id, 0);
    const double number = value.isString() ? value.toString().getDoubleValue() : static_cast<double>(value);
    return number >= 1.0 ? 1 : 0;
}
} // namespace

void Tembra3AudioProcessorEditor::setupModPage()
{
    auto& background = pageBackgrounds[static_cast<size_t>(Tab::modulation) - 2];
    background.title = "MODULATION";
    background.subtitle = "Choose a modulation editor. Draw custom shapes in MSEG.";
    setupModulationViews();
    // The LFO cards' bindings and handlers; their first sync runs here.
    lfoCards = std::make_unique<tembra::ui::LfoView>(processor, tabPageControls.modulation);
    envelopeCards = std::make_unique<tembra::ui::EnvelopeView>(processor, tabPageControls.modulation, tabPageControls.synth);
}

void Tembra3AudioProcessorEditor::syncLfo20Ui()
{
    if (lfoCards != nullptr)
        lfoCards->sync();
}

void Tembra3AudioProcessorEditor::setupModulationViews()
{
    auto& mod = tabPageControls.modulation;
    const auto state = uiState();

    mod.lfoBank = storedPage(state, uiLfoPageId);
    mod.lfoPrevious.setTooltip("Previous LFO page");
    mod.lfoNext.setTooltip("Next LFO page");
    mod.lfoPageLabel.setJustificationType(juce::Justification::centred);
    mod.envelopePageLabel.setJustificationType(juce::Justification::centred);
    // Two pages: previous and next are one toggle.
    for (auto* button : { &mod.lfoPrevious, &mod.lfoNext })
        button->onClick = [this] { toggleModulationPage(false); };
    mod.envPage = storedPage(state, uiEnvPageId);
    for (auto* button : { &mod.envelopePrevious, &mod.envelopeNext })
        button->onClick = [this] { toggleModulationPage(true); };

    // ENV page 2: the extra envelopes ENV 5 to 8.
    if (mod.extraEnvelopePanel == nullptr)
    {
        mod.extraEnvelopePanel = std::make_unique<ExtraEnvelopePanel>(processor);
        mod.envelopeView.addChildComponent(*mod.extraEnvelopePanel);
    }

    for (size_t i = 0; i < mod.viewButtons.size(); ++i)
        mod.viewButtons[i].onClick = [this, i] { selectModulationView(static_cast<int>(i)); };
    mod.openMseg.setTooltip("Draw looping or one-shot modulation shapes with up to 32 points and segment curves in MSEG.");
    mod.openMseg.onClick = [this] { showEditorPage(static_cast<int>(Tab::mseg)); };

    // Every opening starts on the LFO view; the matrix rows are built when first shown.
    tembra::ui::fillMatrixViewFilters(mod);
    selectModulationView(0);
}

void Tembra3AudioProcessorEditor::toggleModulationPage(bool envelopes)
{
    auto& mod = tabPageControls.modulation;
    auto state = uiState();
    if (envelopes)
    {
        mod.envPage = 1 - mod.envPage;
        state.setProperty(uiEnvPageId, mod.envPage, nullptr);
        selectModulationView(1);
    }
    else
    {
        mod.lfoBank = 1 - mod.lfoBank;
        state.setProperty(uiLfoPageId, mod.lfoBank, nullptr);
        selectModulationView(0);
    }
}

void Tembra3AudioProcessorEditor::selectModulationView(int view)
{
    auto& mod = tabPageControls.modulation;
    mod.view = juce::jlimit(0, 2, view);
    if (mod.view == static_cast<int>(tembra::ui::pages::ModulationPage::View::matrix))
        setupModulationMatrix();

    auto& background = pageBackgrounds[static_cast<size_t>(Tab::modulation) - 2];
    background.title = "MODULATION";
    if (mod.view == 0)
        background.subtitle = "Shape LFOs. Draw custom shapes in MSEG.";
    else if (mod.view == 1)
        background.subtitle = mod.envPage == 0 ? "ENV 1 / AMP | ENV 2 | ENV 3 | ENV 4" : "ENV 5 | ENV 6 | ENV 7 | ENV 8";
    else
        background.subtitle = "Assign modulation sources to sound parameters. 64 routes available.";
    background.repaint();

    // Views, the current LFO page's controls, and the view buttons.
    mod.showCurrentView();
    for (size_t i = 0; i < mod.viewButtons.size(); ++i)
        mod.viewButtons[i].setToggleState(static_cast<int>(i) == mod.view, juce::dontSendNotification);
    for (int page = 0; page < 2; ++page)
        for (int k = 0; k < 4; ++k)
            if (auto* tile = tabPageControls.moduleTiles[static_cast<size_t>(lfoTileSlots[page] + k)])
                tile->setVisible(page == mod.lfoBank);

    const bool lfoView = mod.view == 0;
    for (juce::Component* c : { static_cast<juce::Component*>(&mod.lfoPrevious), static_cast<juce::Component*>(&mod.lfoPageLabel),
                                static_cast<juce::Component*>(&mod.lfoNext) })
        c->setVisible(lfoView);
    mod.lfoPageLabel.setText(mod.lfoBank == 0 ? "1 / 2  |  LFO 1 - 4" : "2 / 2  |  LFO 5 - 8", juce::dontSendNotification);

    // The layout pass; before the editor has a size its first one comes with it.
    if (!getLocalBounds().isEmpty())
        resized();

    // ENV page 2 shows only the extra-envelope panel; overlays (modulation
    // targets, MIDI learn) carry "tembraOverlay" and keep their own visibility.
    for (auto* child : mod.envelopeView.getChildren())
        if (!child->getProperties().getWithDefault("tembraOverlay", false))
            child->setVisible((child == mod.extraEnvelopePanel.get()) == (mod.envPage == 1));

    const bool envView = mod.view == 1;
    for (juce::Component* c : { static_cast<juce::Component*>(&mod.envelopePrevious),
                                static_cast<juce::Component*>(&mod.envelopePageLabel),
                                static_cast<juce::Component*>(&mod.envelopeNext) })
        c->setVisible(envView);
    mod.envelopePageLabel.setText(mod.envPage == 0 ? "1 / 2  |  ENV 1 - 4" : "2 / 2  |  ENV 5 - 8",
                                  juce::dontSendNotification);
}
