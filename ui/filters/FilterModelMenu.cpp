/*
 * Translates between the 32-entry circuit menu and a filter's stored parameters, in both
 * directions. Choosing an entry first sets the character model or the phase kernel, then the
 * vector kernel number, the eight item switches and finally the response, all inside one
 * transaction. The reverse path takes the switch values and returns the entry to show. Both
 * directions and the text tables rely on the same numbering (12 + phase kernel, 16 + vector
 * kernel), so a new or moved entry has to change in all of them together.
 */
#include "ui/filters/FilterModelMenu.h"
#include "ui/foundation/StoredParameterValue.h"

#include <algorithm>

#include "engine/filters/FilterCircuitTraits.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"

namespace tembra::ui::filtermenu
{
namespace
{
constexpr const char* classicNames[] = { "Clean / Multi", "Ladder", "OTA 12", "Comb", "State Variable", "Formant",
                                         "Voltage LP" };
// Texts from item 13 on, so position is meaning: index 0 is item 13, index 4 ("Vector SVF") is
// item 17 and index 19 is item 32.
constexpr const char* layeredNames[] = { "Diffuser cascade", "Phase positive", "Phase negative", "Phase high 6",
                                         "Vector SVF", "Vector ladder 6", "Vector ladder 12", "Vector ladder 18",
                                         "Vector ladder 24", "Vector Resonant A", "Vector Resonant E",
                                         "Vector Resonant M", "Vector Ring", "Vector Formants", "Contour 24",
                                         "Contour Shelf", "Contour State", "Contour One", "Zaded Resonant HP6",
                                         "Zaded Reverb" };

// The on/off switches of items 25..32, in item order.
constexpr const char* itemSwitches[] = { "VectorRingV94",     "VectorFormantsV95", "VectorContourV100",
                                         "VectorShelfV104",   "DiscreteStateV132", "VectorOnePoleV141",
                                         "ZadedCircuitV211",  "ReverbP1V226" };
// Circuits the Zaded items turn off.
constexpr const char* zadedClears[] = { "ModelV5",           "BandNotchV8",   "FeedbackDrive", "CascadeCircuitV62",
                                        "SteepSplitV64",     "PhaseBlendV66", "BiquadP1V57",   "GraphicV164" };

// These numbers are what ResponseV2 stores, so they must not be renumbered.
enum class Response
{
    modelDefault = 0,
    lowPass = 1,
    highPass = 2,
    bandPass = 3,
    bypass = 9
};

constexpr int value(Response r) { return static_cast<int>(r); }

// One host gesture when the stored whole number differs; a missing parameter is skipped.
void writeWhole(juce::AudioProcessorValueTreeState& state, const juce::String& id, int target)
{
    auto* parameter = state.getParameter(id);
    if (parameter == nullptr)
        return;
    // The stored value is truncated before comparing, so an unchanged choice sends no gesture to
    // the host.
    if (static_cast<int>(state.getRawParameterValue(id)->load()) == target)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(target)));
    parameter->endChangeGesture();
}

int storedWhole(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // Clamping comes before the cast because converting an out-of-range float to int is undefined.
    return static_cast<int>(std::clamp(tembra::ui::storedValueOr(state, id, 0.0f), -1.0e6f, 1.0e6f));
}
} // namespace

juce::StringArray itemTexts()
{
    juce::StringArray items;
    for (int model = 0; model < 12; ++model)
        items.add(modelName(model));
    for (const char* text : layeredNames)
        items.add(text);
    return items;
}

juce::String modelName(int model)
{
    const int m = juce::jlimit(0, 11, model);
    if (m < firstFilterCircuitModel)
        return classicNames[m];
    return filterCircuitTraits[static_cast<std::size_t>(m - firstFilterCircuitModel)].name;
}

// The order of the tests is the precedence when several switches are set: reverb hides the Zaded
// high-pass, which hides a vector kernel, and so on down to the model. Vector kernel 9 gives item
// 25.
int itemFor(bool zadedReverb, bool zadedHighpass, int vectorKernel, int phaseKernel, int model)
{
    if (zadedReverb)
        return zadedReverbItem;
    if (zadedHighpass)
        return zadedHighpassItem;
    if (vectorKernel >= 1)
        return vectorKernel + 16;
    // The cap keeps a phase kernel above 4 from landing on the vector items: 6 gives 16, not 18.
    if (phaseKernel >= 1)
        return juce::jmin(phaseKernel, 4) + 12;
    return juce::jlimit(0, 11, model) + 1;
}

void applyChoice(Tembra3AudioProcessor& processor, int filterIndex, int id)
{
    if (id < 1 || id > itemCount)
        return;
    auto& state = processor.getParameterState();
    const int filter = juce::jlimit(0, 3, filterIndex);
    const juce::String p = "filter" + juce::String(filter + 1);
    // The model call opens its own step only when it changes the model or
    // clears a switch; the switches below join that step, or form one of
    // their own when only they change.
    const ScopedSoundTransaction step(state, "Select filter circuit");

    const bool phaseKernelItem = id >= firstPhaseKernelItem && id < vectorSvfItem;
    // Vector, contour and Zaded items need model 0, since the preview reader looks at the vector
    // switches only there. Phase kernels lie over whichever model is current, so items 13..16
    // leave it alone: item 15 just writes KernelV6 = 3.
    if (id <= 12)
        processor.setFilterCharacterModel(filter, id - 1);
    else if (!phaseKernelItem)
        processor.setFilterCharacterModel(filter, 0);
    else
        writeWhole(state, p + "KernelV6", id - 12);

    // Items 17..24 store kernels 1..8 (item 21 stores 5); all others store 0, leaving the choice
    // to the switches below.
    writeWhole(state, p + "VectorKernelV88", id >= vectorSvfItem && id < vectorRingItem ? id - 16 : 0);
    // Writing all eight switches, not just the chosen one, turns off the previous circuit. Item 27
    // sets only k = 2, VectorContourV100.
    for (int k = 0; k < 8; ++k)
        writeWhole(state, p + itemSwitches[k], id == vectorRingItem + k ? 1 : 0);

    if (id == zadedHighpassItem || id == zadedReverbItem)
    {
        for (const char* suffix : zadedClears)
            writeWhole(state, p + suffix, 0);
        if (id == zadedReverbItem)
            writeWhole(state, p + "KernelV6", 0);
        writeWhole(state, p + "ResponseV2", value(id == zadedReverbItem ? Response::lowPass : Response::highPass));
    }
    else if (id >= vectorSvfItem)
    {
        // A response the circuit can play is kept, and so is bypass, so changing the circuit does
        // not end a bypass. Stored band-pass (3) survives item 17 but becomes low-pass (1) for
        // item 21.
        const int r = storedWhole(state, p + "ResponseV2");
        const bool keeps = r == value(Response::lowPass) || r == value(Response::bypass)
                           || (id == vectorSvfItem && (r == value(Response::highPass) || r == value(Response::bandPass)));
        if (!keeps)
            writeWhole(state, p + "ResponseV2", value(Response::lowPass));
    }
}
} // namespace tembra::ui::filtermenu
