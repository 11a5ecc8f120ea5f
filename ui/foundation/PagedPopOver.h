// The row of page buttons across the top of an inspector whose controls do
// not fit on one screen. The strip owns one quiet toggle button per page,
// remembers the selected page and tells its owner after every page click;
// the owner shows the controls of that page. It paints nothing itself.
// Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tembra::ui::inspector
{
class Pages : public juce::Component
{
public:
    Pages() = default;
    ~Pages() override;

    // Replaces every button: one per title, component ID prefix + page number
    // (from 1), "accentRole" = accentRole. Selects the first page without
    // calling onChange; with no titles only the old buttons go.
    void configure(const juce::StringArray& titles, const juce::String& idPrefix, int accentRole);

    void resized() override;

    // Called with the selected index after every click on a page button,
    // also when the page was already selected.
    std::function<void(int)> onChange;
    int selected = 0;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;

private:
    void select(int index);
    void showSelection();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Pages)
};
} // namespace tembra::ui::inspector
