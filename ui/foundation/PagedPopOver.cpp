/*
 * Runs a row of page buttons of which one is toggled on. configure builds them and selects the
 * first without calling onChange; a click goes through select, which does call it.
 */
#include "ui/foundation/PagedPopOver.h"

#include "ui/foundation/Typography.h"

namespace tembra::ui::inspector
{
namespace
{
// Popping fixes the order of destruction, which clearing the vector would leave open.
void deleteLastFirst(std::vector<std::unique_ptr<juce::TextButton>>& buttons)
{
    while (!buttons.empty())
        buttons.pop_back();
}
} // namespace

Pages::~Pages()
{
    deleteLastFirst(buttons);
    onChange = nullptr;
}

void Pages::configure(const juce::StringArray& titles, const juce::String& idPrefix, int accentRole)
{
    deleteLastFirst(buttons);
    for (int i = 0; i < titles.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton>(titles[i]);
        button->setComponentID(idPrefix + juce::String(i + 1));
        button->setTitle(titles[i]);
        button->getProperties().set("accentRole", accentRole);
        style::setButtonRole(*button, style::ButtonRole::quiet);
        button->onClick = [this, i] { select(i); };
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
    if (buttons.empty())
        return;
    // With no titles this is not reached, and selected keeps its old value.
    selected = 0;
    showSelection();
    resized();
}

void Pages::select(int index)
{
    if (buttons.empty())
        return;
    // Out-of-range indices are clamped: 7 of three pages selects 2. onChange follows even when the
    // page stays the same.
    selected = juce::jlimit(0, static_cast<int>(buttons.size()) - 1, index);
    showSelection();
    if (onChange)
        onChange(selected);
}

void Pages::showSelection()
{
    // Sends no notification, so updating the toggles cannot lead back into select.
    for (size_t j = 0; j < buttons.size(); ++j)
        buttons[j]->setToggleState(static_cast<int>(j) == selected, juce::dontSendNotification);
}

void Pages::resized()
{
    const int n = static_cast<int>(buttons.size());
    if (n == 0)
        return;
    const int w = getWidth();
    for (int j = 0; j < n; ++j)
    {
        // Edges are computed from the full width, so rounding leaves no remainder: 100 px for
        // three gives edges 0, 33, 66, 100 and widths 25, 25, 34.
        const int x = w * j / n;
        const int right = w * (j + 1) / n;
        const int gap = j + 1 < n ? 8 : 0;
        buttons[static_cast<size_t>(j)]->setBounds(x, 0, juce::jmax(0, right - x - gap), getHeight());
    }
}
} // namespace tembra::ui::inspector
