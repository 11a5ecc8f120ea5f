// The drawer's construction, wiring and layout. Loading, stepping, details
// and favourites are in PresetBrowserDrawerActions.cpp; the view refresh,
// the choice rebuild and the session in PresetBrowserRefresh.cpp.
#include "ui/presets/Tembra3PresetBrowserDrawer.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/presets/PresetBrowserView.h"

namespace
{
using Rect = juce::Rectangle<int>;
using tembra::ui::style::ButtonRole;
using Field = Tembra3PresetBrowserDrawer::Field;

// Drawer bounds in the parent's coordinates. The two docked columns mirror each other, spanning x
// 8 to 450 and 1150 to 1592, and all three modes share the same top and height.
const Rect expandedBounds { 145, 78, 1310, 790 }, dockedLeftBounds { 8, 78, 442, 790 },
    dockedRightBounds { 1150, 78, 442, 790 };
constexpr int scrollbarThickness = 17;
// Number of filters behind MORE FILTERS. It sizes the arrays in `Places` and the combo table in
// `layoutPresetBrowser`, so the three must grow together.
constexpr int furtherFilterCount = 6;

// The rectangles of one dock mode (drawer coordinates).
struct Places
{
    // The order of these members matters: `placesFor` fills the struct by position, so a rectangle
    // added or moved here must be added or moved at the same position in both of its lists.
    Rect title, hide, close, searchLabel, search, sortLabel, sort, generator, sourceLabel, source, typeLabel, type,
        bankLabel, bank, favorites, recents, clearRecents, moreFilters, resetFilters, list, artwork, name, details,
        favorite, load, manage, importPack, exportPack;
    std::array<Rect, furtherFilterCount> furtherLabels, furtherCombos;
};

// Picks the fixed rectangles for the expanded or the docked drawer. With `more` set, the list
// gives up height at its top for the further filters while its bottom edge stays put: expanded it
// runs from 240 instead of 176, and ends at 672 either way; docked it starts at 287 instead of 191
// and ends at 483.
Places placesFor(bool docked, bool more)
{
    Places p;
    if (!docked)
    {
        // Expanded, `more` also rearranges the right-hand column: the artwork leaves the top for a
        // smaller place at y 697, and name and details move down, with details still ending at
        // 589.
        p = { { 22, 13, 430, 26 },   { 850, 12, 139, 29 },  { 1159, 731, 125, 35 }, { 22, 50, 510, 17 },
              { 22, 69, 510, 33 },   { 974, 50, 142, 17 },  { 974, 69, 142, 33 },   { 1127, 69, 157, 33 },
              { 552, 50, 120, 17 },  { 552, 69, 122, 33 },  { 684, 50, 120, 17 },   { 684, 69, 135, 33 },
              { 829, 50, 120, 17 },  { 829, 69, 135, 33 },  { 22, 128, 115, 29 },   { 145, 128, 95, 29 },
              { 248, 128, 118, 29 }, { 390, 128, 200, 29 }, { 602, 128, 160, 29 },
              more ? Rect { 22, 240, 790, 432 } : Rect { 22, 176, 790, 496 },
              more ? Rect { 838, 697, 306, 69 } : Rect { 838, 112, 446, 90 },
              more ? Rect { 838, 240, 446, 38 } : Rect { 838, 206, 446, 38 },
              more ? Rect { 838, 286, 446, 303 } : Rect { 838, 252, 446, 337 },
              { 838, 606, 130, 34 }, { 976, 606, 104, 34 }, { 1088, 606, 196, 34 }, { 838, 652, 160, 34 },
              { 1006, 652, 278, 34 }, {}, {} };
        // One row of six, 211 px apart. The last combo starts at 22 + 211 * 5 = 1077 and ends at
        // 1277, inside the 1310 px drawer.
        for (int k = 0; k < furtherFilterCount; ++k)
        {
            p.furtherLabels[static_cast<size_t>(k)] = { 22 + 211 * k, 171, 200, 17 };
            p.furtherCombos[static_cast<size_t>(k)] = { 22 + 211 * k, 192, 200, 30 };
        }
        return p;
    }
    p = { { 14, 13, 144, 26 },   { 162, 12, 60, 29 },   { 343, 12, 85, 29 },   { 14, 45, 181, 17 },
          { 14, 64, 181, 29 },   { 203, 45, 96, 17 },   { 203, 64, 96, 29 },   { 307, 64, 121, 29 },
          { 14, 99, 109, 17 },   { 14, 118, 109, 29 },  { 131, 99, 110, 17 },  { 131, 118, 110, 29 },
          { 249, 99, 179, 17 },  { 249, 118, 179, 29 }, { 14, 153, 92, 29 },   { 109, 153, 74, 29 },
          { 185, 153, 75, 29 },  { 265, 153, 105, 29 }, { 375, 153, 53, 29 },
          more ? Rect { 14, 287, 414, 196 } : Rect { 14, 191, 414, 292 },
          { 313, 512, 115, 77 }, { 14, 485, 414, 25 },  { 14, 512, 288, 77 },  { 14, 596, 128, 28 },
          { 150, 596, 103, 28 }, { 261, 596, 167, 28 }, { 14, 629, 147, 28 },  { 169, 629, 259, 28 },
          {},                    {} };
    // The narrow column takes two rows of three. For k = 4 the column is 1 and the row is 1, so
    // its combo sits at x 153, y 255 and ends at 279, just above the shortened list at 287.
    for (int k = 0; k < furtherFilterCount; ++k)
    {
        p.furtherLabels[static_cast<size_t>(k)] = { 14 + 139 * (k % 3), 191 + 43 * (k / 3), 131, 17 };
        p.furtherCombos[static_cast<size_t>(k)] = { 14 + 139 * (k % 3), 212 + 43 * (k / 3), 131, 24 };
    }
    return p;
}

// Replaces the items of a combo with IDs counted from 1, since JUCE keeps 0 for "nothing
// selected". The first item, "Any" for the callers here, becomes the selection without a change
// message.
void fill(juce::ComboBox& combo, std::initializer_list<const char*> items)
{
    combo.clear(juce::dontSendNotification);
    int id = 1;
    for (const auto* item : items)
        combo.addItem(item, id++);
    combo.setSelectedId(1, juce::dontSendNotification);
}
} // namespace

// Leaves the controls unbuilt; `attach` builds them on its first call.
Tembra3PresetBrowserDrawer::Tembra3PresetBrowserDrawer(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("preset.browser");
}

Tembra3PresetBrowserDrawer::~Tembra3PresetBrowserDrawer()
{
    // `listModel` is declared after `list` and is therefore destroyed first. Without this the list
    // box would hold a pointer to a dead model while it is torn down.
    list.setModel(nullptr);
}

// Sets up the controls once, with their starting choices, and ends by wiring them and placing
// them. The owner's hooks are not there yet at this point, so nothing in here may count on them.
void Tembra3PresetBrowserDrawer::build()
{
    setComponentID("preset.browser");
    title.setComponentID("preset.title");
    hide.setComponentID("preset.browser.hide");
    dockLeft.setComponentID("preset.dock.left");
    dockRight.setComponentID("preset.dock.right");
    expand.setComponentID("preset.expand");
    search.setComponentID("preset.search");
    source.setComponentID("preset.source");
    bank.setComponentID("preset.bank");
    sort.setComponentID("preset.sort");
    character.setComponentID("preset.character");
    genre.setComponentID("preset.genre");
    brightness.setComponentID("preset.brightness");
    motion.setComponentID("preset.motion");
    cpu.setComponentID("preset.cpu");
    mpe.setComponentID("preset.mpe");
    favorites.setComponentID("preset.favorites");
    recents.setComponentID("preset.recents");
    moreFilters.setComponentID("preset.filters.more");
    resetFiltersButton.setComponentID("preset.filters.reset");
    generator.setComponentID("preset.generator.open");
    list.setComponentID("preset.list");
    name.setComponentID("preset.name");
    details.setComponentID("preset.details");
    favorite.setComponentID("preset.favorite");
    load.setComponentID("preset.load");
    importPack.setComponentID("preset.portable.import");
    exportPack.setComponentID("preset.portable.export");
    close.setComponentID("preset.close");

    hide.setTooltip("Hide the browser and continue auditioning. Open Browse to return.");
    moreFilters.setClickingTogglesState(true);
    moreFilters.setTooltip("Show character, genre, brightness, motion, CPU and MPE filters. Hidden filters remain active.");
    resetFiltersButton.setTooltip("Clear search and all filters. Favorites and recent history are preserved.");

    backdrop.setInterceptsMouseClicks(false, false);
    // Added first so that it lies behind the controls added after it; JUCE stacks later children
    // on top.
    addAndMakeVisible(backdrop);
    addAndMakeVisible(artwork);
    addAndMakeVisible(hide);
    addAndMakeVisible(dockLeft);
    addAndMakeVisible(dockRight);
    // Added hidden, because the drawer starts expanded; `layoutPresetBrowser` shows it once
    // docked.
    addChildComponent(expand);

    // Starting colours only; a later `applyPalette` call replaces them.
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    title.setText("PRESET BROWSER", juce::dontSendNotification);
    title.setFont(tembra::ui::style::font(15.0f, true));
    addAndMakeVisible(title);
    // Same order as the `Field` enum, since the index into this table is also the index into
    // `fieldLabels`. A new field needs its text at the matching position.
    static constexpr const char* fieldTexts[] = { "SEARCH",     "SOURCE", "TYPE", "BANK", "SORT", "CHARACTER",
                                                  "GENRE", "BRIGHTNESS", "MOTION", "CPU", "MPE" };
    for (size_t i = 0; i < fieldLabels.size(); ++i)
    {
        fieldLabels[i].setText(fieldTexts[i], juce::dontSendNotification);
        addAndMakeVisible(fieldLabels[i]);
    }
    search.setTooltip("Searches name, type, bank, author, description, character, genre and tags. Multiple words are "
                      "combined.");
    addAndMakeVisible(search);

    // The item IDs are the values of the `SourceItem` enum, not running numbers, so a selected ID
    // can be cast back to its source. The sort choices below work the same way with `SortItem`.
    source.addItem("Factory", static_cast<int>(tembra::ui::presets::SourceItem::factory));
    source.addItem("User", static_cast<int>(tembra::ui::presets::SourceItem::user));
    source.addItem("Preset Packs", static_cast<int>(tembra::ui::presets::SourceItem::packs));
    source.setSelectedId(static_cast<int>(tembra::ui::presets::SourceItem::factory), juce::dontSendNotification);
    sort.setTitle("Sort presets");
    sort.addItem("Type A-Z", static_cast<int>(tembra::ui::presets::SortItem::typeAZ));
    sort.addItem("Name A-Z", static_cast<int>(tembra::ui::presets::SortItem::nameAZ));
    sort.setSelectedId(static_cast<int>(tembra::ui::presets::SortItem::typeAZ), juce::dontSendNotification);
    addAndMakeVisible(sort);

    tembra::ui::style::setButtonRole(generator, ButtonRole::quiet);
    generator.setEnabled(false); // until the editor offers the generator page
    addAndMakeVisible(generator);

    fill(brightness, { "Any", "Dark", "Balanced", "Bright" });
    fill(motion, { "Any", "Static", "Moderate", "Animated" });
    fill(cpu, { "Any", "Light", "Medium", "Heavy" });
    fill(mpe, { "Any", "MPE", "Non-MPE" });
    for (auto* combo : std::initializer_list<juce::Component*> { &source, &type, &bank, &character, &genre, &brightness,
                                                                 &motion, &cpu, &mpe })
        addAndMakeVisible(combo);

    favorites.setTooltip("Show only presets marked as favorites.");
    recents.setTooltip("Show recently loaded presets, newest first.");
    addAndMakeVisible(favorites);
    addAndMakeVisible(recents);

    // The model goes in before `applyPalette`, which makes the list re-read its content. Single
    // selection keeps "the selected row" unambiguous for loading, details and audition.
    list.setModel(&listModel);
    list.setRowHeight(rowHeight);
    list.setMultipleSelectionEnabled(false);
    list.setOutlineThickness(1);
    auto& scrollbar = list.getVerticalScrollBar();
    scrollbar.setComponentID("preset.list.scrollbar");
    // One step of the scrollbar moves the list by one row, 46 px.
    scrollbar.setSingleStepSize(rowHeight);
    list.getViewport()->setScrollBarThickness(scrollbarThickness);
    applyPalette(palette);
    addAndMakeVisible(list);

    details.setJustificationType(juce::Justification::topLeft);
    // Long text is squeezed down to 72 percent of its width before it is cut short.
    details.setMinimumHorizontalScale(0.72f);
    details.setInterceptsMouseClicks(false, false);
    name.setFont(tembra::ui::style::font(15.0f, true));
    name.setJustificationType(juce::Justification::centredLeft);
    name.getProperties().set("tembraLiteralText", true);
    importPack.setTooltip("Import a portable preset and its referenced wavetables into Imported Packs. Existing files are "
                          "preserved; importing does not change the sound currently playing.");
    exportPack.setTooltip("Export the currently playing sound, including unsaved edits and only its required custom "
                          "wavetables. The selected browser row does not change what is exported.");
    // Disabled until `attach` finds the matching hooks.
    importPack.setEnabled(false);
    exportPack.setEnabled(false);
    for (auto* button : { &clearRecents, &favorite, &manage, &importPack, &exportPack, &close })
        tembra::ui::style::setButtonRole(*button, ButtonRole::quiet);
    tembra::ui::style::setButtonRole(load, ButtonRole::primary);
    for (auto* c : std::initializer_list<juce::Component*> { &details, &name, &moreFilters, &resetFiltersButton, &favorite,
                                                             &load, &manage, &clearRecents, &close, &importPack,
                                                             &exportPack })
        addAndMakeVisible(c);
    // Wired after the starting choices are set, and those are set without messages, so no handler
    // runs during the build.
    wire();
    layoutPresetBrowser();
}

// Connects the controls to the drawer's actions. The handlers look up `owner` when they run rather
// than copying a hook, so a later `attach` can swap the hooks without wiring again.
void Tembra3PresetBrowserDrawer::wire()
{
    hide.onClick = [this] {
        // Without a `park` hook the drawer simply hides itself.
        if (owner.park)
            owner.park();
        else
            setVisible(false);
    };
    dockLeft.onClick = [this] { setDock(Dock::left); };
    dockRight.onClick = [this] { setDock(Dock::right); };
    expand.onClick = [this] { setDock(Dock::expanded); };
    // The button has already flipped its toggle state when this runs, and the layout reads that
    // state. A `layoutChanged` hook takes the place of the drawer's own layout call here, so the
    // hook is responsible for having the drawer laid out.
    moreFilters.onClick = [this] {
        if (owner.layoutChanged)
            owner.layoutChanged();
        else
            layoutPresetBrowser();
    };
    resetFiltersButton.onClick = [this] { resetFilters(); };
    search.onTextChange = [this] { refreshPresetBrowserView(false); };
    // The `false` asks for a normal load, as opposed to an audition load.
    search.onReturnKey = [this] { loadPresetBrowserSelection(false); };
    search.onEscapeKey = [this] {
        if (owner.openBrowser)
            owner.openBrowser(false);
    };
    // Source and bank rebuild the choices first, so that the view is then filtered with the new
    // ones. The other filters below only refresh the view.
    source.onChange = bank.onChange = [this] {
        rebuildPresetBrowserFilters();
        refreshPresetBrowserView(false);
    };
    type.onChange = [this] {
        // The type filter brings its selection into line before the view is refreshed from it.
        type.synchroniseComboSelection();
        refreshPresetBrowserView(false);
    };
    sort.onChange = character.onChange = genre.onChange = brightness.onChange = motion.onChange = cpu.onChange =
        mpe.onChange = [this] { refreshPresetBrowserView(false); };
    favorites.onClick = recents.onClick = [this] { refreshPresetBrowserView(false); };

    // Details follow each selection change, but an audition is queued only when the drawer did not
    // select the row itself. Without the `selecting` check, reselecting a row in code could start
    // a sound the user never asked for.
    listModel.onSelectionChanged = [this](int) {
        updatePresetBrowserDetails();
        if (!selecting)
            queueAudition();
    };
    // A click on the row that is already selected changes no selection, so the handler above stays
    // silent; this one lets the user hear the same preset again.
    listModel.onClick = [this](int row) {
        if (row == list.getSelectedRow())
            queueAudition(); // the selected row again
    };
    // While automatic audition is on, a double click adds nothing, as selecting and clicking
    // already queue the audition. Otherwise it is a normal load: the row is selected without
    // queueing, so no audition competes with the load that follows.
    listModel.onDoubleClick = [this](int row) {
        if (shouldAutoAudition())
            return;
        selectRowWithoutAudition(row);
        loadPresetBrowserSelection(false);
    };
    listModel.onFavoriteToggled = [this](juce::String id) { togglePresetFavorite(id); };
    favorite.onClick = [this] { toggleSelectedPresetFavorite(); };
    load.onClick = [this] { loadPresetBrowserSelection(false); };
    manage.onClick = [this] { manageSelectedPreset(); };
    // The history is cleared before the refresh, so a list limited to recents is rebuilt from the
    // emptied history.
    clearRecents.onClick = [this] {
        processor.getPresetManager().clearRecentPresets();
        refreshPresetBrowserView(false);
    };
    close.onClick = [this] {
        if (owner.openBrowser)
            owner.openBrowser(false);
    };
    importPack.onClick = [this] {
        if (owner.importPack)
            owner.importPack();
    };
    exportPack.onClick = [this] {
        if (owner.exportPack)
            owner.exportPack();
    };
    // The hook is checked first so that a running audition is not stopped when there is no page to
    // open. The audition stops before the generator page opens.
    generator.onClick = [this] {
        if (!owner.openGenerator)
            return;
        stopAudition({});
        owner.openGenerator();
    };
}

// May be called again: the controls are built only the first time, while hooks, button states,
// choices and view are renewed on each call. The owner must be in place before the last two calls,
// and the choices must be rebuilt before the view that reads them.
void Tembra3PresetBrowserDrawer::attach(Owner newOwner)
{
    if (!built)
        build();
    built = true;
    owner = std::move(newOwner);
    // These three buttons mirror whether their hook is set, so a later owner lacking one disables
    // its button again.
    generator.setEnabled(static_cast<bool>(owner.openGenerator));
    importPack.setEnabled(static_cast<bool>(owner.importPack));
    exportPack.setEnabled(static_cast<bool>(owner.exportPack));
    rebuildPresetBrowserFilters();
    refreshPresetBrowserView(false);
}

// Colours what does not pick up the skin by itself: the placeholder, the list box, its scrollbar
// and the row colours held in `listModel`. The rows are drawn from the model's colours, so the
// list has to be repainted after they change.
void Tembra3PresetBrowserDrawer::applyPalette(const Tembra3Palette& palette)
{
    tembra::ui::i18n::setPlaceholder(search, "Name, tag, author, description...", palette.textMuted);
    list.setColour(juce::ListBox::backgroundColourId, palette.well.withAlpha(0.56f));
    list.setColour(juce::ListBox::outlineColourId, palette.outline.withAlpha(0.24f));
    auto& scrollbar = list.getVerticalScrollBar();
    scrollbar.setColour(juce::ScrollBar::backgroundColourId, palette.well);
    scrollbar.setColour(juce::ScrollBar::trackColourId, palette.outline.withAlpha(0.5f));
    scrollbar.setColour(juce::ScrollBar::thumbColourId, palette.accent.withAlpha(0.85f));
    listModel.textColour = palette.text;
    listModel.subtextColour = palette.textSecondary;
    listModel.accentColour = palette.accent;
    list.updateContent();
    list.repaint();
}

// Applies the mode by laying out the drawer at once. It does not go through `layoutChanged`; the
// owner hears of it through `layoutExtras` at the end of the layout.
void Tembra3PresetBrowserDrawer::setDock(Dock newDock)
{
    dock = newDock;
    layoutPresetBrowser();
}

// Derives bounds, visibility and short or long captions from `dock` and the MORE FILTERS toggle
// alone, so it can be called again at any time with the same result.
void Tembra3PresetBrowserDrawer::layoutPresetBrowser()
{
    const bool docked = dock != Dock::expanded;
    const bool more = moreFilters.getToggleState();
    setBounds(dock == Dock::left ? dockedLeftBounds : dock == Dock::right ? dockedRightBounds : expandedBounds);
    backdrop.setBounds(getLocalBounds());

    const auto p = placesFor(docked, more);
    title.setBounds(p.title);
    hide.setBounds(p.hide);
    dockLeft.setVisible(!docked);
    dockRight.setVisible(!docked);
    expand.setVisible(docked);
    // These three need no entry in `Places`, as each shows in just one mode. Docked, EXPAND spans
    // 227 to 335 and fits between HIDE, ending at 222, and CLOSE, starting at 343.
    dockLeft.setBounds(998, 12, 139, 29);
    dockRight.setBounds(1145, 12, 139, 29);
    expand.setBounds(227, 12, 108, 29);
    close.setBounds(p.close);
    const auto label = [this](Field field) -> juce::Label& { return fieldLabels[static_cast<size_t>(field)]; };
    label(Field::search).setBounds(p.searchLabel);
    search.setBounds(p.search);
    label(Field::sort).setBounds(p.sortLabel);
    sort.setBounds(p.sort);
    generator.setBounds(p.generator);
    label(Field::source).setBounds(p.sourceLabel);
    source.setBounds(p.source);
    label(Field::type).setBounds(p.typeLabel);
    type.setBounds(p.type);
    label(Field::bank).setBounds(p.bankLabel);
    bank.setBounds(p.bank);
    favorites.setBounds(p.favorites);
    recents.setBounds(p.recents);
    clearRecents.setBounds(p.clearRecents);
    clearRecents.setButtonText(docked ? "CLEAR" : "CLEAR RECENTS");
    moreFilters.setBounds(p.moreFilters);
    resetFiltersButton.setBounds(p.resetFilters);
    resetFiltersButton.setButtonText(docked ? "RESET" : "RESET FILTERS");

    // Same order as the `Field` values from `character` to `mpe`, because the captions are found
    // by adding k to `Field::character`: k = 2 gives the brightness caption and the brightness
    // combo.
    const std::array<juce::ComboBox*, furtherFilterCount> further { &character, &genre, &brightness, &motion, &cpu, &mpe };
    for (size_t k = 0; k < further.size(); ++k)
    {
        auto& caption = fieldLabels[static_cast<size_t>(Field::character) + k];
        caption.setBounds(p.furtherLabels[k]);
        caption.setVisible(more);
        further[k]->setBounds(p.furtherCombos[k]);
        // Only the visibility changes; a hidden combo keeps its selection and so goes on
        // filtering.
        further[k]->setVisible(more);
    }
    list.setBounds(p.list);
    artwork.setBounds(p.artwork);
    name.setBounds(p.name);
    details.setBounds(p.details);
    favorite.setBounds(p.favorite);
    load.setBounds(p.load);
    manage.setBounds(p.manage);
    importPack.setBounds(p.importPack);
    exportPack.setBounds(p.exportPack);
    // Last, so that the owner places its extras against a drawer that already has its final
    // bounds. During the first `build` the hook is still unset and this is skipped.
    if (owner.layoutExtras)
        owner.layoutExtras(docked);
}

void Tembra3PresetBrowserDrawer::stopAudition(const juce::String& message)
{
    if (owner.stopAudition)
        owner.stopAudition(message);
}

void Tembra3PresetBrowserDrawer::queueAudition()
{
    if (owner.queueAudition)
        owner.queueAudition();
}

bool Tembra3PresetBrowserDrawer::shouldAutoAudition() const
{
    // Without the hook the answer is no, which leaves double click as a normal load.
    return owner.shouldAutoAudition && owner.shouldAutoAudition();
}
