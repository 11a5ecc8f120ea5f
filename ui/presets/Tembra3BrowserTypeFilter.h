// Tembra3BrowserTypeFilter: the preset browser's TYPE chooser. A combo box
// whose menu is replaced by a pop-over panel of toggles, so several preset
// categories can be chosen at once; the caption summarises the choice
// ("All Types", the one type, or the count + " Types"). Changes in the panel
// take effect at once and call the combo's onChange; DONE only closes.
// [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3BrowserTypeFilter : public juce::ComboBox, private juce::ComponentListener
{
public:
    class Panel;

    Tembra3BrowserTypeFilter();
    ~Tembra3BrowserTypeFilter() override;

    void setAvailableTypes(juce::StringArray types);
    // Without empty or blank values and case-insensitive repeats (the first
    // stays), sorted ignoring case: the rule of every browser choice list.
    static juce::StringArray cleanChoices(const juce::StringArray& values);
    void restoreSelection(const juce::StringArray& types);
    void updateCaption();
    void synchroniseComboSelection();
    void showPopup() override;

    // Toggle columns and panel size for `count` types on a display whose user
    // area is `userArea` (empty: no display, taken as 1024 x 768).
    struct PanelShape
    {
        int columns = 2, width = 0, height = 0, rows = 0;
    };
    static PanelShape panelShape(int count, juce::Rectangle<int> userArea);
    // The user area of the display under the filter (tests replace it).
    std::function<juce::Rectangle<int>(juce::Rectangle<int> screenBounds)> userAreaFor;

    const juce::StringArray& getAvailableTypes() const noexcept { return availableTypes; }
    juce::StringArray selectedTypes; // in the order chosen; empty = all types
    bool isPopupOpen() const noexcept { return popup != nullptr; }
    Panel* getPanel() const noexcept;
    juce::CallOutBox* getPopup() const noexcept { return popup.getComponent(); }

private:
    void componentVisibilityChanged(juce::Component& component) override;
    void componentBeingDeleted(juce::Component& component) override;
    void notifyChange();
    void closePopupBookkeeping();

    juce::StringArray availableTypes;
    juce::Component::SafePointer<juce::CallOutBox> popup;
    juce::Component::SafePointer<juce::Component> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3BrowserTypeFilter)
};

class Tembra3BrowserTypeFilter::Panel : public juce::Component
{
public:
    explicit Panel(Tembra3BrowserTypeFilter& owner);
    void resized() override;
    void sync();

    juce::Label title;
    juce::ToggleButton all { "All Types" };
    juce::TextButton done { "DONE" };
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<juce::ToggleButton> typeToggles;
    int columns = 2;

private:
    juce::Component::SafePointer<Tembra3BrowserTypeFilter> owner;
    int rows = 0;
};
