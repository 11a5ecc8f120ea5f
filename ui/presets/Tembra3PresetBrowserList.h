// The preset browser's result list: Tembra3PresetBrowserListModel paints
// each row as a two-line entry (name; source / type / bank and the LEGACY,
// RECENT and LOADED marks) on a selection surface, and puts an animated
// favourite star at the left of every row. Clicks, double clicks, selection
// and star clicks go to the browser through four callbacks. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tembra::ui::style
{
// A list row's background: the selection surface with its marker bar when
// selected, and the divider on the row's last pixel line.
void browserRowSurface(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour accent, juce::Colour divider, bool selected);
} // namespace tembra::ui::style

// The favourite star of a row. A change of the same preset's state fills or
// empties it over 230 ms (smoothstep); a reversal continues from the amount
// shown; binding another preset jumps without animating.
class Tembra3PresetFavoriteStar : public juce::Button, private juce::Timer
{
public:
    Tembra3PresetFavoriteStar();

    void setPreset(const juce::String& id, const juce::String& name, bool favorite);

    // The high-resolution millisecond clock of the animation (tests replace it).
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    const juce::String& getPresetId() const noexcept { return presetId; }
    float getAmount() const noexcept { return amount; }
    bool isAnimating() const noexcept { return isTimerRunning(); }
    // Runs the animation step as a paint or a timer tick does.
    void advance();

    juce::Colour idleColour { juce::Colours::transparentBlack }, activeColour { juce::Colours::transparentBlack };

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    void timerCallback() override;

    juce::String presetId;
    float amount = 0.0f, from = 0.0f, to = 0.0f;
    double startMs = 0.0;
};

class Tembra3PresetBrowserListModel : public juce::ListBoxModel
{
public:
    struct Row
    {
        int entryIndex = -1;
        juce::String id, name, type, bank, source;
        bool favorite = false, recent = false, legacy = false, loaded = false;
    };

    Tembra3PresetBrowserListModel();

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged(int lastRow) override;

    // The second line of a row.
    static juce::String subtitleFor(const Row& row);

    std::function<void(int)> onSelectionChanged, onDoubleClick, onClick;
    std::function<void(juce::String)> onFavoriteToggled;
    std::vector<Row> rows;
    juce::Colour textColour, subtextColour, accentColour;
    // The clock handed to every star (tests replace it).
    std::function<double()> starClock;
};
