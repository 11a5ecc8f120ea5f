/*
 * Translates between a seven-item combo box and the parameters that route one source. Reading goes
 * through selectedFilterInput, which ranks the parameters; writing goes through applyChoice, which
 * sets them so that the same ranking gives the choice back. bindFilterInput joins the two, and its
 * handler turns down filter 3/4 choices while source routes are off.
 */
#include "ui/filters/FilterInputSelection.h"
#include "ui/foundation/StoredParameterValue.h"

#include "plugin/processor/PluginProcessor.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
const juce::String sourceRoutesId { "filter34Input" };

float rawValue(Tembra3AudioProcessor& processor, const juce::String& id)
{
    return tembra::ui::storedValueOr(processor.getParameterState(), id, 0.0f);
}

int wholeValue(Tembra3AudioProcessor& processor, const juce::String& id)
{
    // The clamp comes before the cast because converting a float outside the int range is
    // undefined. The cast drops the fraction.
    return static_cast<int>(std::clamp(rawValue(processor, id), -1000.0f, 1000.0f));
}

bool sourceRoutesActive(Tembra3AudioProcessor& processor)
{
    return rawValue(processor, sourceRoutesId) < 0.5f;
}

// One change gesture, skipped when the value stands or the parameter is missing.
void write(Tembra3AudioProcessor& processor, const juce::String& id, float plain)
{
    if (auto* p = processor.getParameterState().getParameter(id))
        Tembra3ParameterWrites::writeNormalised(p, p->convertTo0to1(plain));
}

void applyItemStates(Tembra3AudioProcessor& processor, juce::ComboBox& box)
{
    const bool routes = sourceRoutesActive(processor);
    for (auto choice : { FilterInputChoice::filter3, FilterInputChoice::filter4, FilterInputChoice::both34 })
        box.setItemEnabled(static_cast<int>(choice), routes);
}

void applyChoice(Tembra3AudioProcessor& processor, const juce::String& source, int choice)
{
    // copyState is called for its side effect: it flushes pending parameter values into the tree,
    // so earlier edits stay out of the new undo step. The call at the end flushes this choice into
    // it.
    processor.getParameterState().copyState();
    processor.getUndoManager().beginNewTransaction("Route source to filters");
    const auto route = source + "FilterRoute";
    const auto single = source + "SourceFilter";
    const auto both = source + "BothFilters34";
    // Choices 1, 2, 5 and 6 become routes 0, 1, 2 and 3; for the others r isn't used.
    const int r = choice <= 2 ? choice - 1 : choice - 3;
    const bool toFilters12 = choice == 1 || choice == 2 || choice == 5 || choice == 6;
    if (!sourceRoutesActive(processor))
    {
        write(processor, route, static_cast<float>(r));
    }
    else if (toFilters12)
    {
        write(processor, route, static_cast<float>(r));
        // Both filter 3/4 parameters outrank the route when read, so a leftover value would hide
        // the new choice.
        write(processor, single, 0.0f);
        write(processor, both, 0.0f);
    }
    else if (choice == 3 || choice == 4)
    {
        write(processor, single, static_cast<float>(choice - 2));
        write(processor, both, 0.0f);
    }
    else
    {
        // This switch is read first, so the other two parameters can keep their values.
        write(processor, both, 1.0f);
    }
    processor.getParameterState().copyState();
}
} // namespace

int selectedFilterInput(Tembra3AudioProcessor& processor, const juce::String& source)
{
    if (sourceRoutesActive(processor))
    {
        if (wholeValue(processor, source + "BothFilters34") != 0)
            return static_cast<int>(FilterInputChoice::both34);
        if (const int s = wholeValue(processor, source + "SourceFilter"); s == 1 || s == 2)
            return s + 2;
    }
    const int r = std::clamp(wholeValue(processor, source + "FilterRoute"), 0, 3);
    // Reverses the mapping in applyChoice: routes 0, 1, 2, 3 give items 1, 2, 5, 6.
    return r <= 1 ? r + 1 : r + 3;
}

void bindFilterInput(Tembra3AudioProcessor& processor, juce::ComboBox& box, const juce::String& source)
{
    box.clear(juce::dontSendNotification);
    const char* texts[] = { "Filter 1", "Filter 2", "Filter 3", "Filter 4", "Both (1 + 2)", "Direct", "Both (3 + 4)" };
    for (int i = 0; i < 7; ++i)
        box.addItem(texts[i], i + 1);
    applyItemStates(processor, box);
    // Selected silently and before the handler is set, so binding writes no parameter.
    box.setSelectedId(selectedFilterInput(processor, source), juce::dontSendNotification);
    box.onChange = [&processor, &box, source] {
        const int choice = box.getSelectedId();
        if (choice < 1 || choice > 7)
            return;
        const bool needsSourceRoutes = choice == 3 || choice == 4 || choice == 7;
        // Items were enabled for the state at binding time, which may have changed since. The box
        // then goes back to the stored choice and nothing is written.
        if (needsSourceRoutes && !sourceRoutesActive(processor))
        {
            applyItemStates(processor, box);
            box.setSelectedId(selectedFilterInput(processor, source), juce::dontSendNotification);
            return;
        }
        applyChoice(processor, source, choice);
    };
}
} // namespace tembra::ui
