/*
 * Fills the combo boxes that pick an oscillator's source from fixed tables of item IDs and texts.
 * The two populate functions clear their box silently and rebuild it, leaving the caller to select
 * an item afterwards. nameSourceShapes works the other way: it rewords items already in the box
 * and adds none, so the box must be filled first.
 */
#include "ui/sources/SourceEngineMenus.h"

#include "plugin/processor/operations/Tembra3OscillatorEngineSelection.h"

#include <array>

namespace tembra::ui
{
namespace
{
using Choice = Tembra3OscillatorEngineSelection::Choice;

struct MenuItem
{
    int id;
    const char* text;
};

// Engine choice k + 1 plays engine k; the menu keeps the engines in code order.
constexpr std::array<MenuItem, 13> engineItems { {
    { 2, "Vintage" },
    { 3, "Hard Digital" },
    { 4, "Electric" },
    { 5, "FM Operators" },
    { 6, "Voltage" },
    { 7, "Poly Circuit" },
    { 8, "Reed" },
    { 9, "Ember" },
    { 10, "Crosswind" },
    { 11, "Foundry" },
    { 12, "Prism" },
    { 13, "Zaded" },
    { Choice::overtone, "Overtone" },
} };

constexpr std::array<MenuItem, 3> designCoreItems { {
    { Choice::vectorTable, "Vector Table" },
    { Choice::overtonePartials, "Overtone Partials" },
    { Choice::waveCircuit, "Wave Circuit" },
} };

constexpr std::array<const char*, 4> classicShapes { "Saw", "Pulse", "Triangle", "Sine" };
constexpr std::array<const char*, 4> struckBodies { "Plate", "String", "Hollow bar", "Bell" };
} // namespace

void populateSourceEngineMenu(juce::ComboBox& box, int instrumentsId, bool instrumentsEnabled)
{
    box.clear(juce::dontSendNotification);
    box.addItem("Wavetable", 1);
    box.addItem("Instruments", instrumentsId);
    // Items are enabled by ID, so this has to follow addItem. A disabled entry stays in the list
    // but cannot be picked.
    box.setItemEnabled(instrumentsId, instrumentsEnabled);
    for (const auto& item : engineItems)
        box.addItem(item.text, item.id);
    box.addSectionHeading("DESIGN CORES");
    for (const auto& item : designCoreItems)
        box.addItem(item.text, item.id);
}

void populateZadedSourceModes(juce::ComboBox& box)
{
    box.clear(juce::dontSendNotification);
    // ComboBox reserves ID 0 for "nothing selected", so numbering starts at 1.
    int id = 1;
    for (const auto* text : { "DCO", "Wavetable", "Harmonic", "Modal", "Sample" })
        box.addItem(text, id++);
    box.setTooltip("Zaded source type. Each OSC A-D can use a different type; saved source banks, modulation, "
                   "filters and FX are retained.");
}

void nameSourceShapes(juce::ComboBox& box, bool modal)
{
    // Both arrays have the same type, so this binds a reference to one of them without a copy.
    const auto& names = modal ? struckBodies : classicShapes;
    // IDs start at 1 and the array at 0, so item 3 reads names[2]. An ID missing from the box
    // gives index -1 and is skipped.
    for (int item = 1; item <= 4; ++item)
        if (box.indexOfItemId(item) >= 0 && box.getItemText(box.indexOfItemId(item)) != names[(size_t) (item - 1)])
            box.changeItemText(item, names[(size_t) (item - 1)]);
}
} // namespace tembra::ui
