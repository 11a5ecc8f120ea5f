// The FILTERS workspace's filter circuit pages: the page of filters 1 + 2 and
// the page of filters 3 + 4, one shown at a time, chosen by the two pair
// buttons above them.
#include "ui/PluginEditor.h"

#include "ui/filters/Tembra3FilterCircuitPanel.h"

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
        filterCircuitPanels[pair] = std::make_unique<Tembra3FilterCircuitPanel>(processor, static_cast<int>(pair) * 2);
        page.addChildComponent(*filterCircuitPanels[pair]);
        auto& button = filterPairButtons[pair];
        button.setComponentID(pairIds[pair]);
        button.setButtonText(pairTexts[pair]);
        button.setClickingTogglesState(false);
        button.onClick = [this, pair] { showFilterPair(pair == 1); };
        page.addAndMakeVisible(button);
    }
    filterCircuitPanels[0]->onCircuitChanged = [this] {
        refreshSynthFilterSummary();
        updateVisualFeedback();
    };
    filterCircuitPanels[1]->onCircuitChanged = [this] { updateVisualFeedback(); };
    showFilterPair(filterPairThreeFour);
}

Tembra3FilterCircuitPanel* Tembra3AudioProcessorEditor::getFilterCircuitPanel(int pair) const
{
    return filterCircuitPanels[pair > 0 ? 1u : 0u].get();
}

void Tembra3AudioProcessorEditor::showFilterPair(bool threeFour)
{
    filterPairThreeFour = threeFour;
    layoutFilterCircuitPanels();
    layoutDirectWorkspaces();
}

void Tembra3AudioProcessorEditor::layoutFilterCircuitPanels()
{
    for (std::size_t pair = 0; pair < filterCircuitPanels.size(); ++pair)
    {
        const bool shown = (pair == 1) == filterPairThreeFour;
        filterPairButtons[pair].setBounds(pair == 0 ? 20 : 240, 66, 210, 29);
        filterPairButtons[pair].setToggleState(shown, juce::dontSendNotification);
        if (auto* panel = filterCircuitPanels[pair].get())
        {
            panel->setBounds(panelBounds);
            panel->setVisible(shown);
        }
    }
}
