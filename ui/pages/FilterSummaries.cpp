// The SYNTH, CHARACTER and ROUTING filter areas kept consistent with the
// resolved preview state of filters 1 and 2 (stored values, not modulated).
#include "ui/pages/FilterSummaries.h"

#include "ui/PluginEditor.h"

#include "engine/filters/FilterCircuitTraits.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/filters/FilterPreviewReader.h"
#include "ui/filters/FilterResponseOverrides.h"

namespace tembra::ui::pages
{
namespace
{
using tembra::FilterMode;

// Indexed by the model number of the preview state for families 0 to 6. From 7 on,
// filterFamilyName takes the name from filterCircuitTraits.
constexpr const char* familyNames[] = { "Clean / Multi", "Ladder", "OTA 12", "Comb", "State Variable", "Formant", "Voltage LP" };
// Indexed by the FilterMode value, so the order must follow that enum and cover filterModeCount
// entries.
constexpr const char* responseNames[] = { "LP", "HP", "BP", "Bypass", "Notch", "Peak", "Vowel", "Comb +", "Comb -" };
// Item ID minus 1 is the FilterMode value, here and in routingItems. This works because the
// classic modes are the first four of the enum.
constexpr const char* classicItems[] = { "LP", "HP", "BP", "Bypass" };
// This list has an order of its own: item ID minus 1 is a response choice, not a FilterMode.
// Bypass is item 10 here but item 4 in the classic and routing lists, so IDs must be converted
// with newerItemOf and modeOfNewerItem.
constexpr const char* newerItems[] = { "Model default", "LP", "HP", "BP", "Notch", "Peak", "Vowel Morph", "Comb +", "Comb -", "Bypass" };
constexpr const char* slopeItems[] = { "12 dB/oct", "24 dB/oct" };
constexpr const char* routingItems[] = { "LP", "HP", "BP", "Bypass", "Notch", "Peak", "Vowel Morph", "Comb +", "Comb -" };
// The order differs from the family numbers at the start: OTA 12 is item 1 but family 2. From
// Palisade on, the item is the family plus 1, which refreshSynthFilterSummary relies on when it
// selects a model.
constexpr const char* modelItems[] = { "OTA 12",     "Clean / Multi", "Ladder",   "State Variable", "Formant", "Comb",
                                       "Voltage LP", "Palisade",      "Contour",  "Cinder",         "Compass", "Prism" };

// Positions in familyNames, except the last two, which number the circuit models that follow it:
// family 7 is the first circuit and 11 the fifth.
constexpr int formantFamily = 5, voltageFamily = 6, otaFamily = 2, firstCircuitFamily = 7, prismFamily = 11;

bool isOneOf(FilterMode m, std::initializer_list<FilterMode> modes)
{
    return std::find(modes.begin(), modes.end(), m) != modes.end();
}

// Whether the slope tells something about the filter (the summary also names
// it for every circuit model).
bool slopeRelevant(const FilterPreviewState& s, bool forSummary)
{
    using M = FilterMode;
    const int family = s.model;
    if (forSummary && family >= firstCircuitFamily)
        return true;
    if (family == 0)
        return isOneOf(s.mode, { M::lowPass, M::highPass });
    // For the Ladder the slope control stays usable in each mode that is not bypass, while the
    // summary names the slope for low-pass only.
    if (family == 1)
        return !forSummary || s.mode == M::lowPass;
    if (family == 4 || family == prismFamily)
        return isOneOf(s.mode, { M::lowPass, M::highPass, M::bandPass, M::notch });
    // Covers OTA 12, Comb, Formant and Voltage LP, and for the slope control also the circuit
    // models other than family 11.
    return false;
}

// Item ID of a newer RESPONSE item that realises a mode (item 1 is "Model default").
int newerItemOf(FilterMode mode)
{
    return filterpreview::responseChoiceOf(mode) + 1;
}

FilterMode modeOfNewerItem(int item)
{
    // Inverse of newerItemOf for items from 2 up. Item 1 stands for no fixed mode, so
    // enableNewerItems tests for it before calling this.
    return filterpreview::responseMode(item - 1);
}

void enableNewerItems(juce::ComboBox& choice, const FilterPreviewState& s)
{
    for (int i = 0; i < choice.getNumItems(); ++i)
    {
        const int item = choice.getItemId(i);
        // "Model default" stays available whatever the model supports.
        choice.setItemEnabled(item, item == 1 || s.supports(modeOfNewerItem(item)));
    }
}

template <std::size_t N>
void fill(juce::ComboBox& choice, const char* const (&items)[N])
{
    // Cleared silently, so that emptying the box is not taken for a user's choice. IDs start at 1
    // because JUCE reserves 0 for "nothing selected".
    choice.clear(juce::dontSendNotification);
    for (std::size_t i = 0; i < N; ++i)
        choice.addItem(items[i], static_cast<int>(i) + 1);
}

// A knob's enablement for the current model: off when it means nothing, or
// while the active scene replaces its parameter (its caption stays on then).
void contextEnable(KnobCell& cell, bool ctx, const juce::AudioProcessorValueTreeState& tree)
{
    // Stored apart from the enabled state, which mixes the model's answer with the scene lock and
    // cannot tell which of them turned the knob off.
    cell.knob.getProperties().set("tembraContextEnabled", ctx);
    const auto& properties = cell.knob.getProperties();
    // Without the property the knob's name has to be its parameter ID, as bindKnob sets it;
    // otherwise the scene lock would be looked up for the wrong parameter.
    const juce::String id = properties.contains("tembraParameterId") ? properties["tembraParameterId"].toString()
                                                                     : cell.knob.getName();
    cell.knob.setEnabled(ctx && !sceneLocksParameter(tree, id));
    cell.caption.setEnabled(ctx);
}

void enable(ChoiceCell& cell, bool on)
{
    cell.combo.setEnabled(on);
    cell.caption.setEnabled(on);
}

void enable(KnobCell& cell, bool on)
{
    cell.knob.setEnabled(on);
    cell.caption.setEnabled(on);
}

void bindKnob(std::unique_ptr<ParameterSliderAttachment>& attachment, KnobCell& cell,
              juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // The old attachment is released before the knob's name and state change, and the new one is
    // made once both are in place.
    attachment.reset();
    cell.knob.setName(id);
    cell.knob.state = &tree;
    attachment = std::make_unique<ParameterSliderAttachment>(tree, id, cell.knob, juce::String());
}
} // namespace

juce::String filterFamilyName(int family)
{
    // Family 8 reads entry 1 of the circuit table, and a number past the end reads the last entry.
    // Negative numbers fall back to family 0 below, so an index is never out of range.
    if (family >= firstCircuitFamily)
        return filterCircuitTraits[static_cast<std::size_t>(std::min(family - firstCircuitFamily, filterCircuitCount - 1))].name;
    return familyNames[std::max(family, 0)];
}

juce::String filterSummaryText(const FilterPreviewState& s)
{
    // Clamped because the value indexes responseNames. A Ladder in low-pass with the steep slope
    // gives "Ladder / LP / 24 dB"; in high-pass it gives "Ladder / HP", as slopeRelevant leaves
    // the slope out.
    const int mode = std::clamp(static_cast<int>(s.mode), 0, filterModeCount - 1);
    juce::String text = filterFamilyName(s.model) + " / " + responseNames[mode];
    if (slopeRelevant(s, true))
        text << (s.slope24 ? " / 24 dB" : " / 12 dB");
    return text;
}
} // namespace tembra::ui::pages

using namespace tembra::ui::pages;

// Creates the bindings, fills the boxes and ends with a full refresh. filterBindings has to be
// made first, because refreshSynthFilterSummary returns at once without it. The SYNTH response box
// is not attached here: the refresh does that, since its parameter depends on the filter shown.
void Tembra3AudioProcessorEditor::setupFilterSummaries()
{
    filterBindings = std::make_unique<FilterSummaryBindings>();
    auto& tree = processor.getParameterState();
    auto& synth = tabPageControls.synth;

    synth.sceneCutoff.onModeChanged = [this] {
        refreshSynthFilterSummary();
        updateVisualFeedback();
    };

    // CHARACTER: each filter's model, response and slope.
    auto& character = tabPageControls.character;
    for (int i = 0; i < 2; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        const juce::String prefix = "filter" + juce::String(i + 1);
        // Each filter owns six consecutive combos: model, response, slope, drive and two that are
        // enabled for Formant alone. The response of filter 2 is thus combos[7].
        auto& model = character.combos[u * 6].combo;
        auto& response = character.combos[u * 6 + 1].combo;
        auto& slope = character.combos[u * 6 + 2].combo;
        // The model box gets items but no attachment here; the refresh selects its item from the
        // resolved state.
        fill(model, modelItems);
        fill(response, newerItems);
        filterBindings->characterResponse[u] = std::make_unique<tembra::ui::ParameterComboAttachment>(tree, prefix + "ResponseV2", response);
        fill(slope, slopeItems);
        filterBindings->characterSlope[u] = std::make_unique<tembra::ui::ParameterComboAttachment>(tree, prefix + "SlopeV2", slope);
    }

    // ROUTING: filter 2's knobs and response.
    auto& routing = tabPageControls.routing;
    // The order must match the ctx array in refreshRoutingFilterResponse, which enables these
    // knobs by the same index.
    const char* routingIds[] = { "filter2CutoffHz", "filter2Resonance", "filter2DriveDb", "filter2KeyTracking" };
    for (std::size_t k = 0; k < 4; ++k)
        bindKnob(filterBindings->routingKnobs[k], routing.knobs[k], tree, routingIds[k]);
    auto& response = routing.combos[0];
    fill(response.combo, routingItems);
    // Also serves as the sign that this setup has run: refreshRoutingFilterResponse does nothing
    // until it finds this ID.
    response.combo.setComponentID("routing.filter2.response");
    response.caption.setComponentID("routing.filter2.response.label");
    // One box serves two parameters, so the handler reads from the "parameterId" property which
    // one to write. No selection or an unknown ID writes nothing.
    response.combo.onChange = [this] {
        auto& choice = tabPageControls.routing.combos[0].combo;
        const int item = choice.getSelectedId();
        const juce::String id = choice.getProperties()["parameterId"].toString();
        auto* parameter = processor.getParameterState().getParameter(id);
        if (item < 1 || parameter == nullptr)
            return;
        const auto mode = static_cast<tembra::FilterMode>(item - 1);
        const bool classic = id == "filter2Mode";
        if (classic && item > 4)
            return; // the classic modes are LP, HP, BP and Bypass
        // The same item needs a different number for each parameter. Bypass is item 4: filter2Mode
        // gets 3, its FilterMode value, while filter2ResponseV2 gets the choice that
        // responseChoiceOf returns for it.
        const float value = classic ? static_cast<float>(item - 1)
                                    : static_cast<float>(tembra::ui::filterpreview::responseChoiceOf(mode));
        // The gesture calls bracket the write so that the host sees one complete edit. Hosts work
        // with normalised values, hence the conversion to 0 to 1.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
        refreshRoutingFilterResponse();
    };
    refreshSynthFilterSummary();
}

// Despite its name this refreshes the filter areas of all three pages: SYNTH for the filter shown,
// the CHARACTER rows of both filters, then ROUTING. The states are read anew on each call, so it
// can be called after any change of a filter parameter.
void Tembra3AudioProcessorEditor::refreshSynthFilterSummary()
{
    if (filterBindings == nullptr)
        return;
    auto& tree = processor.getParameterState();
    const tembra::ui::StoredValueReader reader { processor };
    auto& synth = tabPageControls.synth;
    const int s = synth.filterShown != 0 ? 1 : 0;
    const juce::String prefix = "filter" + juce::String(s + 1);
    const auto state = tembra::ui::readFilterPreviewState(s, reader);

    synth.filterSummary.setText(filterSummaryText(state), juce::dontSendNotification);
    synth.sceneCutoff.bind(processor, s);

    const bool bypass = state.mode == tembra::FilterMode::bypass;
    const bool tracksCutoff = !bypass && state.model != formantFamily;
    // One entry for each slot in synthFilterKnobSlots, in its order. Bypass turns the whole row
    // off, while Formant turns off just the first and fourth knob.
    const bool ctx[] = { tracksCutoff, !bypass, !bypass, tracksCutoff, !bypass };
    for (std::size_t k = 0; k < synthFilterKnobSlots.size(); ++k)
        contextEnable(synth.knobs[static_cast<std::size_t>(synthFilterKnobSlots[k])], ctx[k], tree);

    // RESPONSE: rebuilt only when the filter's binding changes.
    auto& response = synth.combos[2];
    // A filter in classic modes uses its old mode parameter, otherwise its ResponseV2 one: filter
    // 2 gives "filter2Mode" or "filter2ResponseV2". The property on the box remembers the last
    // binding for comparison.
    const juce::String wanted = state.classicModes ? (s == 0 ? "filterMode" : "filter2Mode") : prefix + "ResponseV2";
    if (response.combo.getProperties()["responseBinding"].toString() != wanted)
    {
        // Must come before the items are replaced: the two lists number their items differently,
        // so the old parameter must not be tied to the new list.
        filterBindings->synthResponse.reset();
        if (state.classicModes)
            fill(response.combo, classicItems);
        else
            fill(response.combo, newerItems);
        filterBindings->synthResponse = std::make_unique<tembra::ui::ParameterComboAttachment>(tree, wanted, response.combo);
        response.combo.getProperties().set("responseBinding", wanted);
    }
    response.combo.setEnabled(true);
    if (state.classicModes)
        for (int item = 1; item <= response.combo.getNumItems(); ++item)
            response.combo.setItemEnabled(item, state.supports(static_cast<tembra::FilterMode>(item - 1)));
    else
    {
        enableNewerItems(response.combo, state);
        const auto* stored = tree.getRawParameterValue(prefix + "ResponseV2");
        // Choice 0 means that the model decides. The box then shows "Model default" and not the
        // mode this leads to; the summary text still names that mode.
        const bool modelDefault = stored == nullptr || static_cast<int>(stored->load()) == 0;
        tembra::ui::syncChoiceFromState(response.combo, modelDefault ? 1 : newerItemOf(state.mode), {});
    }
    synth.knobs[21].caption.setText(state.model == voltageFamily ? "HEAT" : "DRIVE", juce::dontSendNotification);
    response.caption.setEnabled(true);
    response.combo.setTooltip("Response of the active filter. Choose the model and slope on TONE.");

    // CHARACTER rows of filters 1 and 2.
    auto& character = tabPageControls.character;
    for (int i = 0; i < 2; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        const auto row = tembra::ui::readFilterPreviewState(i, reader);
        const bool rowBypass = row.mode == tembra::FilterMode::bypass;
        auto& model = character.combos[u * 6];
        auto& rowResponse = character.combos[u * 6 + 1];
        auto& slope = character.combos[u * 6 + 2];
        auto& drive = character.combos[u * 6 + 3];
        const bool slopeOn = !rowBypass && slopeRelevant(row, false);
        enable(slope, slopeOn);
        enable(drive, !rowBypass && row.model != voltageFamily);
        // A usable slope box is left to its attachment. A disabled one is set to the slope the
        // resolved state reports, so it agrees with the preview.
        if (!slopeOn)
            tembra::ui::syncChoiceFromState(slope.combo, row.slope24 ? 2 : 1, {});
        const bool formant = !rowBypass && row.model == formantFamily;
        enable(character.combos[u * 6 + 4], formant);
        enable(character.combos[u * 6 + 5], formant);
        enable(character.knobs[u * 2], formant);
        enable(character.knobs[u * 2 + 1], formant);

        enableNewerItems(rowResponse.combo, row);
        const juce::String rowPrefix = "filter" + juce::String(i + 1);
        const auto* stored = tree.getRawParameterValue(rowPrefix + "ResponseV2");
        const bool modelDefault = stored == nullptr || static_cast<int>(stored->load()) == 0;
        tembra::ui::syncChoiceFromState(rowResponse.combo, modelDefault ? 1 : newerItemOf(row.mode), {});

        // A classic filter may have no matching item in the model list, so nothing is selected and
        // a text such as "Saved model: Ladder" is shown instead.
        if (row.classicModes)
            tembra::ui::syncChoiceFromState(model.combo, 0, "Saved model: " + filterFamilyName(row.model));
        else
        {
            // Translates the family into an item of modelItems: family 2 gives item 1, family 6
            // item 7 and circuit family 9 item 10.
            int item = 0;
            if (row.model >= firstCircuitFamily)
                item = row.model + 1;
            else if (row.model == otaFamily)
                item = 1;
            else if (row.model == voltageFamily)
                item = 7;
            else
            {
                // The remaining families take the stored ModelV2 choice plus 1, as item IDs start
                // at 1.
                const auto* v2 = tree.getRawParameterValue(rowPrefix + "ModelV2");
                item = v2 == nullptr ? 1 : static_cast<int>(v2->load()) + 1;
            }
            tembra::ui::syncChoiceFromState(model.combo, item, {});
        }
    }
    refreshRoutingFilterResponse();
}

// Called at the end of refreshSynthFilterSummary and after a choice in the box itself. It reads
// filter 2 afresh, whichever filter the SYNTH page shows.
void Tembra3AudioProcessorEditor::refreshRoutingFilterResponse()
{
    auto& routing = tabPageControls.routing;
    auto& choice = routing.combos[0].combo;
    if (choice.getComponentID() != "routing.filter2.response")
        return;
    auto& tree = processor.getParameterState();
    const auto state = tembra::ui::readFilterPreviewState(1, tembra::ui::StoredValueReader { processor });
    const bool bypass = state.mode == tembra::FilterMode::bypass;
    const bool tracksCutoff = !bypass && state.model != formantFamily;
    const bool ctx[] = { tracksCutoff, !bypass, !bypass, tracksCutoff };
    for (std::size_t k = 0; k < 4; ++k)
        contextEnable(routing.knobs[k], ctx[k], tree);
    routing.knobs[2].caption.setText(state.model == voltageFamily ? "HEAT" : "DRIVE", juce::dontSendNotification);

    const juce::String id = state.classicModes ? "filter2Mode" : "filter2ResponseV2";
    choice.setName(id);
    // Has to follow classicModes on each refresh, because the box's change handler writes to the
    // parameter named here.
    choice.getProperties().set("parameterId", id);
    for (int item = 1; item <= choice.getNumItems(); ++item)
        choice.setItemEnabled(item, state.supports(static_cast<tembra::FilterMode>(item - 1)));
    // This list has no "Model default" item, so the box shows the mode in force even when the
    // stored choice leaves it to the model.
    tembra::ui::syncChoiceFromState(choice, static_cast<int>(state.mode) + 1, {});
}
