// The FILTERS workspace's filter circuit pages: the page of filters 1 + 2 and
// the page of filters 3 + 4, one shown at a time, chosen by the two pair
// buttons above them.
#include "ui/PluginEditor.h"

#include "ui/filters/Tembra3FilterCircuitPanel.h"
#include "ui/shell/LatePageContent.h"

namespace
{
constexpr int filtersWorkspace = 0; // index into the direct workspaces
const juce::Rectangle<int> panelBounds { 20, 108, 1120, 782 };
} // namespace

void Tembra3AudioProcessorEditor::setupFilterCircuitPanels()
{
    auto& page = workspacePages[filtersWorkspace];
    static constexpr const char* pairIds[] = { "filters.main", "filters.oscillators" };
    static constexpr const char* pairTexts[] = { "FILTERS 1 + 2", "FILTERS 3 + 4" };
    for (std::size_t pair = 0; pair < filterCircuitPanels.size(); ++pair)
    {
        auto& button = filterPairButtons[pair];
        button.setComponentID(pairIds[pair]);
        button.setButtonText(pairTexts[pair]);
        button.setClickingTogglesState(false);
        button.onClick = [this, pair] { showFilterPair(pair == 1); };
        page.addAndMakeVisible(button);
    }
    showFilterPair(filterPairThreeFour);
}

// A circuit page is built when the workspace first shows it (or a caller asks
// for it): most sessions never open the FILTERS workspace. Built, it reads the
// state as it is then and gets what the constructor gives the other pages.
Tembra3FilterCircuitPanel* Tembra3AudioProcessorEditor::getFilterCircuitPanel(int pair) const
{
    auto& editor = const_cast<Tembra3AudioProcessorEditor&>(*this);
    const std::size_t index = pair > 0 ? 1u : 0u;
    auto& slot = editor.filterCircuitPanels[index];
    if (slot == nullptr)
    {
        auto panel = std::make_unique<Tembra3FilterCircuitPanel>(editor.processor, static_cast<int>(index) * 2);
        if (index == 0)
            panel->onCircuitChanged = [&editor] {
                editor.refreshSynthFilterSummary();
                editor.updateVisualFeedback();
            };
        else
            panel->onCircuitChanged = [&editor] { editor.updateVisualFeedback(); };
        panel->setBounds(panelBounds);
        panel->setVisible((index == 1) == editor.filterPairThreeFour);
        editor.workspacePages[filtersWorkspace].addChildComponent(*panel);
        tembra::ui::adoptLatePageContent(*panel, editor.lookAndFeel.getPalette().text, editor.tooltipsApplied);
        panel->sendLookAndFeelChange(); // after the recolour, as a page that is shown gets it
        slot = std::move(panel);
    }
    return slot.get();
}

void Tembra3AudioProcessorEditor::showFilterPair(bool threeFour)
{
    filterPairThreeFour = threeFour;
    layoutFilterCircuitPanels();
    layoutDirectWorkspaces();
}

void Tembra3AudioProcessorEditor::layoutFilterCircuitPanels()
{
    const bool current = pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::filters);
    for (std::size_t pair = 0; pair < filterCircuitPanels.size(); ++pair)
    {
        const bool shown = (pair == 1) == filterPairThreeFour;
        filterPairButtons[pair].setBounds(pair == 0 ? 20 : 240, 66, 210, 29);
        filterPairButtons[pair].setToggleState(shown, juce::dontSendNotification);
        if (auto* panel = shown && current ? getFilterCircuitPanel(static_cast<int>(pair)) : filterCircuitPanels[pair].get())
        {
            panel->setBounds(panelBounds);
            panel->setVisible(shown);
        }
    }
}
