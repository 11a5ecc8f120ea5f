// Tembra3PresetBrowserDrawer: the overlay in which the user searches,
// filters, marks and loads presets, expanded over the page or docked as a
// narrow column at the left or right edge. Every refresh rebuilds the list
// from the preset manager's entries through the browser filter and sorts it;
// the drawer remembers its session in the manager when it closes and brings
// it back when it opens. It changes the sound only through the preset
// manager; what it needs of the editor (status flash, the other drawers, the
// toolbar, the audition) it asks through `Owner`. [message] throughout.
#pragma once

#include "ui/foundation/PageBackgrounds.h"
#include "ui/presets/Tembra3BrowserTypeFilter.h"
#include "ui/presets/Tembra3PresetArtwork.h"
#include "ui/presets/Tembra3PresetBrowserList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class Tembra3AudioProcessor;
struct Tembra3Palette;

class Tembra3PresetBrowserDrawer : public juce::Component
{
public:
    enum class Dock
    {
        expanded = 0,
        left = 1,
        right = 2
    };
    static constexpr int rowHeight = 46;

    explicit Tembra3PresetBrowserDrawer(Tembra3AudioProcessor& processor);
    ~Tembra3PresetBrowserDrawer() override;

    // What the drawer asks of the editor; unset hooks do nothing (the
    // generator and pack buttons stay disabled without theirs).
    struct Owner
    {
        std::function<void(const juce::String& text, bool failed)> showActionStatus;
        // After a load: the save drawer's name and type, the toolbar's list.
        std::function<void()> presetLoaded;
        std::function<void(bool open)> openBrowser;
        // HIDE: hidden while the audition may go on; reopening shows it unchanged.
        std::function<void()> park;
        std::function<void(const juce::String& presetId)> manageUserPreset;
        std::function<void(const juce::String& message)> stopAudition;
        // An audition plays, prepares or waits in the queue.
        std::function<bool()> auditionBusy;
        // PLAY, AUTO PLAY and AUTO NEXT: usable only while the list has rows.
        std::function<void(bool enabled)> enableAudition;
        std::function<void()> queueAudition;
        std::function<bool()> shouldAutoAudition;
        std::function<void()> importPack, exportPack, openGenerator;
        // MORE FILTERS changed the drawer's layout.
        std::function<void()> layoutChanged;
        // The audition strip and the generator page follow the drawer's layout.
        std::function<void(bool docked)> layoutExtras;
        std::function<void()> repaintEditor;
        // "<" and ">" of the toolbar: enabled, tooltip.
        std::function<void(bool enabled, const juce::String& tooltip)> stepButtons;
    };
    // Builds the controls once, wires the owner's hooks, then builds the
    // choices and the first view.
    void attach(Owner newOwner);
    bool isAttached() const noexcept { return built; }

    // Skin: list, scrollbar and row colours.
    void applyPalette(const Tembra3Palette& palette);

    // Places the drawer (editor canvas) and every control for the dock mode.
    void layoutPresetBrowser();
    void setDock(Dock newDock);
    Dock getDock() const noexcept { return dock; }

    void updatePresetBrowserDetails();
    // Entry index of the selected row, or -1.
    int selectedPresetBrowserEntryIndex() const;
    bool loadPresetBrowserSelection(bool auditionLoad);
    void stepFilteredPreset(int delta);
    void toggleSelectedPresetFavorite();
    void togglePresetFavorite(const juce::String& presetId);
    void manageSelectedPreset();
    void resetFilters();

    void rebuildPresetBrowserFilters();
    void refreshPresetBrowserView(bool preserveOrder);
    void rememberPresetBrowser();
    void restorePresetBrowser();

    // True only while the drawer selects a row itself: no audition is queued.
    bool isSelecting() const noexcept { return selecting; }
    // Selects a row (scrolled into view) without queueing an audition.
    void selectRowWithoutAudition(int row);
    // The text filter and item of the combos the view reads.
    int activeFurtherFilters() const;

    Tembra3DrawerBackground backdrop;
    juce::Label title;
    juce::TextButton hide { "HIDE" }, dockLeft { "DOCK LEFT" }, dockRight { "DOCK RIGHT" }, expand { "EXPAND" };
    enum class Field
    {
        search,
        source,
        type,
        bank,
        sort,
        character,
        genre,
        brightness,
        motion,
        cpu,
        mpe,
        count
    };
    std::array<juce::Label, static_cast<size_t>(Field::count)> fieldLabels;
    juce::TextEditor search;
    juce::ComboBox source, bank, sort, character, genre, brightness, motion, cpu, mpe;
    Tembra3BrowserTypeFilter type;
    juce::ToggleButton favorites { "FAVORITES" }, recents { "RECENTS" };
    juce::TextButton clearRecents { "CLEAR RECENTS" }, moreFilters { "MORE FILTERS" }, resetFiltersButton { "RESET FILTERS" },
        generator { "PRESET GENERATOR" };
    juce::ListBox list;
    Tembra3PresetBrowserListModel listModel;
    juce::Label name, details;
    juce::TextButton favorite { "FAVORITE" }, load { "LOAD" }, manage { "SAVE / MANAGE" },
        importPack { "IMPORT PACK" }, exportPack { "EXPORT CURRENT + WT" }, close { "CLOSE" };
    Tembra3PresetArtwork artwork { Tembra3PresetArtwork::Kind::preset };

private:
    // Sets the selecting flag for its lifetime and restores the previous
    // value on every way out.
    class ScopedSelecting
    {
    public:
        explicit ScopedSelecting(bool& flagToSet) noexcept : flag(flagToSet), previous(flagToSet) { flag = true; }
        ~ScopedSelecting() { flag = previous; }
        ScopedSelecting(const ScopedSelecting&) = delete;
        ScopedSelecting& operator=(const ScopedSelecting&) = delete;

    private:
        bool& flag;
        const bool previous;
    };

    void build();
    void wire();
    void stopAudition(const juce::String& message);
    void queueAudition();
    bool shouldAutoAudition() const;
    int rowOfId(const juce::String& presetId) const;

    Tembra3AudioProcessor& processor;
    Owner owner;
    Dock dock = Dock::expanded;
    bool selecting = false;
    bool built = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PresetBrowserDrawer)
};
