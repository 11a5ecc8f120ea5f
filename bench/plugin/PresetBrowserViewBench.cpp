// One view refresh of the preset browser drawer (what every keystroke in its
// search field runs) over 5,000 entries: items, filter, sort, rows, list
// update, reselection and details, on an open editor, headless. Figures: no
// filter (all rows), a two-word search typed into the field, and the recents
// view kept in place. Each is the median of a batch divided by its size.
#include "bench/plugin/EditorBenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace tembra::bench;

namespace
{
constexpr int entryCount = 5000;
constexpr const char* categories[] = { "Bass", "Lead", "Pad", "Keys", "Pluck", "Brass", "Sequence", "FX" };
constexpr const char* words[] = { "warm", "glass", "dust", "bright", "slow", "wide", "soft", "metal" };

// Synthetic user entries with varied names, categories, banks and tags.
void fillEntries(Tembra3PresetManager& manager)
{
    manager.entries.clear();
    juce::Random random(73);
    for (int i = 0; i < entryCount; ++i)
    {
        Tembra3PresetManager::Entry e;
        e.id = "user:bench-" + juce::String(i);
        e.name = juce::String(words[random.nextInt(8)]) + " " + words[random.nextInt(8)] + " " + juce::String(i);
        e.category = categories[random.nextInt(8)];
        e.bank = "Bank " + juce::String(i % 12);
        e.author = "Author " + juce::String(i % 40);
        e.description = juce::String("A ") + words[random.nextInt(8)] + " sound for " + words[random.nextInt(8)] + " parts.";
        e.tags = juce::String(words[random.nextInt(8)]) + " " + words[random.nextInt(8)];
        e.brightness = random.nextInt(101);
        e.motion = random.nextInt(101);
        e.cpu = random.nextInt(101);
        e.source = Tembra3PresetManager::Source::User;
        manager.entries.push_back(e);
    }
    for (int i = 0; i < 20; ++i)
        manager.recordRecentPreset("user:bench-" + juce::String(i * 97));
}
} // namespace

int main()
{
    EditorAfterChord fixture;
    auto& editor = *fixture.editor;
    editor.setHeadlessShowing(true);
    auto& manager = fixture.processor.getPresetManager();
    auto& drawer = editor.getPresetBrowser();
    fillEntries(manager);
    drawer.source.setSelectedId(3, juce::dontSendNotification); // User
    drawer.setVisible(true);
    drawer.rebuildPresetBrowserFilters();
    drawer.refreshPresetBrowserView(false);
    std::printf("%d entries, %d rows shown\n", entryCount, static_cast<int>(drawer.listModel.rows.size()));

    constexpr int batch = 20;
    const double all = measure("view refresh, no filter (x20)", 11, [&] {
        for (int i = 0; i < batch; ++i)
            drawer.refreshPresetBrowserView(false);
    });
    const double typed = measure("view refresh per keystroke, \"warm gl\" (x20)", 11, [&] {
        for (int i = 0; i < batch; ++i)
        {
            drawer.search.setText(i % 2 == 0 ? "warm gl" : "warm g", false);
            drawer.search.onTextChange(); // what the field's change message runs
        }
    });
    drawer.search.setText({}, false);
    drawer.recents.setToggleState(true, juce::dontSendNotification);
    const double recents = measure("view refresh, recents kept in place (x20)", 11, [&] {
        for (int i = 0; i < batch; ++i)
            drawer.refreshPresetBrowserView(true);
    });
    std::printf("one refresh: all rows %.2f ms, search keystroke %.2f ms, recents %.2f ms\n", all / batch, typed / batch,
                recents / batch);
    reportBudget("view refresh per keystroke, 5,000 entries", typed / batch, 16.0);
    return 0;
}
