// ROUTING page set-up: binds the vector, motion, source route, topology and
// quality controls, fills their lists, creates the vector pad and wires the
// shape, flip, playback and exchange handlers. syncRoutingVectorUi keeps the
// motion controls in step with the motion parameters on every tick and
// re-binds the base-position knobs when the scene settings move them. The
// controls and rectangles are RoutingPageLayout.cpp's.
#include "ui/PluginEditor.h"
#include "ui/shell/EditorPassMemo.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "plugin/processor/operations/Tembra3ParameterWrites.h"
#include "ui/filters/FilterInputSelection.h"
#include "ui/foundation/Typography.h"
#include "ui/vector/Tembra3VectorPad.h"

#include <algorithm>
#include <cmath>

namespace
{
using RoutingPage = tembra::ui::pages::RoutingPage;

// Ties the routing controls to parameters by way of two tables, and wires handlers that write the
// vector motion parameters as undo steps of their own. The handlers change the processor's state,
// and syncRoutingVectorUi reads that state back to decide the shape shown, the toggles, the
// wording and what is enabled. To keep ticks cheap it remembers what it last saw and which
// parameters the base knobs are bound to. The pad must exist before that sync, which returns at
// once without one, so setupRoutingPage creates it first and syncs last.
struct KnobRow
{
    const char* suffix;
    const char* parameterId;
};
// Knobs 0..3 are bound by the filter summaries.
constexpr KnobRow knobRows[] = {
    { " Hz", "filter2CutoffHz" },        { " %", "filter2Resonance" },    { " dB", "filter2DriveDb" },
    { " %", "filter2KeyTracking" },      { " %", "fmAmount" },            { " %", "ringAmount" },
    { " %", "vectorX" },                 { " %", "vectorY" },             { " %", "vectorAmount" },
    { " Hz", "vectorMotionRateHz" },     { " %", "vectorMotionDepthX" },  { " %", "vectorMotionDepthY" },
    { " deg", "vectorMotionPhaseDegrees" }, { " %", "filter2Mix" },       { " %", "filterBalance" },
    { " %", "filterStereoSpread" },      { " st", "filter1CutoffSpread" }, { " st", "filter2CutoffSpread" },
    { " %", "vectorMotionReturn" },      { " %", "vectorMotionSmooth" },  { " deg", "vectorMotionRotate" },
    { " %", "vectorMotionAmount" },
};
// The binding loop starts here. The four rows before it keep the table index equal to the knob
// number.
constexpr int firstRoutingKnob = 4;

// One row per Box number. parameterId is used just for the boxes bound through an attachment; the
// route, quality and shape boxes take their choices from here but are connected in other ways.
struct ComboRow
{
    const char* parameterId;
    juce::StringArray choices;
};
// Must stand above comboRows, which copies it while being initialised; objects in one source file
// are initialised in the order they are defined.
const juce::StringArray routeItems { "Filter 1", "Filter 2", "Both", "Direct" };
const ComboRow comboRows[] = {
    { "filter2Mode", { "LP", "HP", "BP", "Bypass" } },
    { "filterRouting", { "Parallel", "Serial 1->2", "Serial 2->1" } },
    { "osc1FilterRoute", routeItems },
    { "osc2FilterRoute", routeItems },
    { "osc3FilterRoute", routeItems },
    { "osc4FilterRoute", routeItems },
    { "syncMode", { "Off", "OSC1 -> OSC2" } },
    { "qualityMode", { "ECO 1x", "NORMAL 2x", "HIGH 4x" } },
    { "vectorMotionEnabled", { "Off", "On" } },
    { "vectorMotionShape", { "Orbit", "Figure 8", "Diamond", "Random Smooth" } },
    { "vectorMotionRateMode", { "Free", "Sync" } },
    { "vectorMotionSyncRate", { "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T" } },
    { "vectorMotionRetrigger", { "Free", "Note" } },
    { "vectorMotionDirection", { "Clockwise", "Counter-clockwise" } },
    { "filterSplitMode", { "Off", "On" } },
    { "filterStrictSerial", { "Direct Inputs", "Full Chain" } },
    { "subFilterRoute", routeItems },
    { "noiseFilterRoute", routeItems },
};

// The position + 1 is the item id that selectVectorMotionShape and syncRoutingVectorUi calculate
// with. Inserting or moving a name breaks both mappings.
const juce::StringArray shapeItems { "Orbit",    "Figure 8",  "Diamond",      "Random Smooth", "Recorded",
                                     "Square",   "Triangle",  "Horizontal",   "Vertical",      "Double Orbit",
                                     "Butterfly", "Rose",     "Zigzag",       "Atom" };
// An item id in shapeItems, counted from 1, as is atomShape.
constexpr int recordedShape = 5;
constexpr int atomShape = 14;

// Source of each route box: OSC A..D, then SUB and NOISE.
juce::String routeSource(int box)
{
    if (box == RoutingPage::subRoute)
        return "sub";
    if (box == RoutingPage::noiseRoute)
        return "noise";
    // Boxes 2 to 5 give "osc1" to "osc4". Call it for route boxes alone: another number would
    // produce a source name that does not belong to the box.
    return "osc" + juce::String(box - RoutingPage::oscRouteFirst + 1);
}

bool isRouteBox(int box)
{
    // The four oscillator boxes are neighbours, 2 to 5, while SUB and NOISE sit apart at 16 and 17
    // and need their own tests.
    return (box >= RoutingPage::oscRouteFirst && box < RoutingPage::oscRouteFirst + 4) || box == RoutingPage::subRoute
           || box == RoutingPage::noiseRoute;
}

const char* const routeTooltip
    = "Route the source to Filter 1, 2, 3, 4, both filters of a pair, or directly to the amplifier.";

// Gives ids from 1, leaving 0 for "nothing selected", which the quality and shape handlers reject.
// The silent clear keeps a refill from being taken for a choice by the user.
void fill(juce::ComboBox& box, const juce::StringArray& items)
{
    box.clear(juce::dontSendNotification);
    for (int i = 0; i < items.size(); ++i)
        box.addItem(items[i], i + 1);
}

// One vector edit: values flushed into the state tree around the named
// transaction, which then closes so later edits start a step of their own.
template <typename Writes>
void vectorEdit(Tembra3AudioProcessor& processor, const char* name, Writes&& writes)
{
    auto& state = processor.getParameterState();
    // Parameter changes reach the state tree with a delay. Flushing them before the new
    // transaction begins keeps earlier knob moves out of this undo step.
    state.copyState();
    processor.getUndoManager().beginNewTransaction(name);
    writes(state);
    // Flushes the values just written while the named transaction is still open; left to the later
    // automatic flush they would fall into the next one.
    state.copyState();
    processor.getUndoManager().beginNewTransaction();
}

// Returns the plain value, not the 0 to 1 form. An unknown id reads as 0, so callers see a missing
// parameter as switched off.
float stored(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto* cell = state.getRawParameterValue(id);
    return cell == nullptr ? 0.0f : cell->load();
}

// Takes a plain value and converts it to the 0 to 1 form the parameter expects. An unknown id is
// ignored. With onlyWhenApart set, a value exactly equal to the stored one is not written again,
// so choosing the current shape again makes no parameter writes.
void writePlain(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value, bool onlyWhenApart)
{
    auto* parameter = state.getParameter(id);
    if (parameter == nullptr || (onlyWhenApart && stored(state, id) == value))
        return;
    Tembra3ParameterWrites::writeNormalised(parameter, parameter->convertTo0to1(value));
}

void enableControl(juce::Component& control, bool enabled)
{
    if (control.isEnabled() != enabled)
        control.setEnabled(enabled);
}

// Knob and caption change together, so that a caption does not look active beside a disabled knob.
void enableControl(tembra::ui::pages::KnobCell& cell, bool enabled)
{
    enableControl(cell.knob, enabled);
    enableControl(cell.caption, enabled);
}

void enableControl(tembra::ui::pages::ChoiceCell& cell, bool enabled)
{
    enableControl(cell.combo, enabled);
    enableControl(cell.caption, enabled);
}
} // namespace

Tembra3VectorPad* Tembra3AudioProcessorEditor::getRoutingVectorPad() const
{
    // Null until setupRoutingPage has created the pad, so callers must test the result.
    return dynamic_cast<Tembra3VectorPad*>(tabPageControls.routing.vectorPad.get());
}

void Tembra3AudioProcessorEditor::setupRoutingPage()
{
    auto& page = tabPages[static_cast<size_t>(Tab::routing) - 3];
    auto& routing = tabPageControls.routing;
    auto& state = processor.getParameterState();
    pageBackgrounds[static_cast<size_t>(Tab::routing) - 3].repaint();
    routing.motionWave = &vectorMotionWave;

    for (int k = firstRoutingKnob; k < static_cast<int>(routing.knobs.size()); ++k)
    {
        auto& cell = routing.knob(k);
        auto& slot = routing.knobAttachments[static_cast<size_t>(k)];
        // Removes an earlier binding before the suffix changes and the new one is made, so a
        // repeated set-up never has two attachments on one knob.
        slot.reset();
        cell.knob.setTextValueSuffix(knobRows[k].suffix);
        slot = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, knobRows[k].parameterId, cell.knob,
                                                                      juce::String());
    }

    for (int b = 0; b < static_cast<int>(routing.combos.size()); ++b)
    {
        if (b == RoutingPage::response)
            continue; // the filter summaries own filter 2's response
        auto& cell = routing.box(b);
        auto& slot = routing.comboAttachments[static_cast<size_t>(b)];
        slot.reset();
        fill(cell.combo, comboRows[b].choices);
        if (isRouteBox(b))
        {
            // Gives the oscillator boxes the endings 1 to 4. SUB and NOISE briefly get 15 and 16
            // and are renamed after the loop.
            cell.combo.setComponentID("filter.oscRoute." + juce::String(b - 1));
            tembra::ui::bindFilterInput(processor, cell.combo, routeSource(b));
        }
        else if (b != RoutingPage::quality && b != RoutingPage::shape)
        {
            // Quality and shape get no attachment: quality is a project option, and the shape list
            // stands for several parameters at once. Both have handlers further down.
            slot = std::make_unique<tembra::ui::ParameterComboAttachment>(state, comboRows[b].parameterId, cell.combo);
        }
    }
    auto& sub = routing.box(RoutingPage::subRoute);
    auto& noise = routing.box(RoutingPage::noiseRoute);
    sub.combo.setComponentID("routing.subFilterRoute");
    noise.combo.setComponentID("routing.noiseFilterRoute");
    sub.combo.setTooltip(routeTooltip);
    noise.combo.setTooltip(routeTooltip);

    auto& quality = routing.box(RoutingPage::quality);
    quality.combo.setComponentID("routing.engineQuality");
    quality.caption.setComponentID("routing.engineQuality.label");
    quality.combo.onChange = [this] {
        const int id = tabPageControls.routing.box(RoutingPage::quality).combo.getSelectedId();
        // Id 0 means nothing is selected. Otherwise the option is id - 1, so "NORMAL 2x" with id 2
        // is stored as 1.
        if (id < 1)
            return;
        processor.getProjectOptions().setSelectedEngineQuality(id - 1);
        updateVisualFeedback();
    };
    refreshEngineQualityControl();

    routing.box(RoutingPage::splitOverride)
        .combo.setTooltip("Split gives every source one path only. Existing BOTH routes are preserved in the preset but "
                          "resolve safely to Filter 1 while Split is active.");
    auto& serial = routing.box(RoutingPage::serialInputs);
    serial.combo.setComponentID("routing.serial.inputs");
    serial.caption.setComponentID("routing.serial.inputs.label");
    serial.combo.setTooltip("Direct Inputs sends each oscillator bus to its assigned filter; the first filter output is "
                            "added before the second. Full Chain combines both buses before passing them through both "
                            "filters. Only active in Serial routing.");

    routing.pathTools.setFont(tembra::ui::style::font(10.0f, true));
    routing.pathTools.setJustificationType(juce::Justification::centredLeft);
    routing.pathTools.setColour(juce::Label::textColourId, lookAndFeel.getPalette().textSecondary);
    routing.pathTools.setVisible(false);

    auto& shape = routing.box(RoutingPage::shape);
    // Replaces the four names the loop took from comboRows with the full list of fourteen.
    fill(shape.combo, shapeItems);
    shape.combo.setComponentID("routing.vector.shape");
    shape.combo.onChange = [this] {
        selectVectorMotionShape(tabPageControls.routing.box(RoutingPage::shape).combo.getSelectedId());
    };

    // The old pad is destroyed before its successor is built, so two pads never exist side by
    // side. Handlers must not keep a pointer to it.
    routing.vectorPad.reset();
    routing.vectorPad = std::make_unique<Tembra3VectorPad>(processor);
    page.addAndMakeVisible(*routing.vectorPad);

    routing.knob(18).knob.setComponentID("routing.vector.return");
    routing.knob(21).knob.setComponentID("routing.vector.amount");
    routing.knob(21).knob.setTooltip("Scale both motion axes together while preserving Depth X/Y proportions. 0% holds "
                                     "the base position; 100% uses the full authored depths.");

    // Holds references to the page's own cell and attachment slot, so filling this temporary table
    // in the loop below changes the page itself.
    struct ExtraBox
    {
        tembra::ui::pages::ChoiceCell& cell;
        std::unique_ptr<tembra::ui::ParameterComboAttachment>& slot;
        const char* parameterId;
        juce::StringArray items;
        const char* tooltip;
    };
    ExtraBox extras[] = {
        { routing.edges, routing.edgesAttachment, "vectorMotionBoundary", { "Clamp", "Mirror" },
          "Clamp limits motion to the pad. Mirror reflects any motion that passes an edge, preserving movement beyond "
          "the first boundary." },
        { routing.interpolation, routing.interpolationAttachment, "vectorMotionInterpolationV84", { "Smooth", "Step" },
          "Smooth follows recorded gestures and retains authored point jumps. Step holds all positions. Choose Capture "
          "below the pad to record points and gestures." },
        { routing.steps, routing.stepsAttachment, "vectorMotionStepsV84", { "4", "8", "12", "16", "24", "32" },
          "Number of equal holds for generated shapes and continuous recordings. Recorded jump points use their own "
          "timing." },
    };
    for (auto& extra : extras)
    {
        extra.slot.reset();
        // Filled before the attachment is made, so that the item for the parameter's current value
        // is there to be selected.
        fill(extra.cell.combo, extra.items);
        extra.slot = std::make_unique<tembra::ui::ParameterComboAttachment>(state, extra.parameterId, extra.cell.combo);
        extra.cell.combo.setTooltip(extra.tooltip);
    }

    for (int k : { 19, 20 })
    {
        auto& slider = routing.knob(k).knob;
        // Lives until the end of the loop body, so the style and text box changes for this slider
        // all happen within its scope.
        const tembra::ui::ParameterSlider::ScopedSetUp setUp(slider);
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 90, 22);
        slider.setTextBoxIsEditable(true);
        routing.knob(k).caption.setJustificationType(juce::Justification::centredLeft);
    }
    routing.flipX.onClick = [this] { flipVectorPath(0); };
    routing.flipY.onClick = [this] { flipVectorPath(1); };
    for (size_t i = 0; i < routing.pathModes.size(); ++i)
        routing.pathModes[i].onClick = [this, i] { setVectorPathPlayback(static_cast<int>(i)); };
    for (size_t i = 0; i < routing.pathFiles.size(); ++i)
        routing.pathFiles[i].onClick = [this, i] {
            // Looked up at each click instead of captured, because a repeated set-up replaces the
            // pad.
            if (auto* pad = getRoutingVectorPad())
                pad->exchangeMotion(static_cast<int>(i));
        };

    routing.knob(19).knob.setTooltip("Smooth the recorded route without overwriting its original samples or timing. 0% "
                                     "restores the exact captured route.");
    routing.knob(20).knob.setTooltip("Rotate the recorded route around its base X/Y before axis depth is applied. The "
                                     "original recording is preserved.");
    routing.knob(18).knob.setTooltip("Smooth Return joins Stop to Play and closes Loop. Ping Pong reverses continuously; "
                                     "One Shot holds its final point.");
    // Comes last because it needs the pad, the filled shape list and the bound knobs.
    syncRoutingVectorUi();
}

void Tembra3AudioProcessorEditor::selectVectorMotionShape(int item)
{
    // Rejects id 0, which a combo box reports when nothing is selected, and ids past the end of
    // the list.
    if (item < 1 || item > atomShape)
        return;
    // One choice is spread over four parameters. Diamond (3) writes V86 = 0, shape = 2, V84 = 0
    // and recorded = 0. Square (6) writes V86 = 0, V84 = 1 and recorded = 0. Writing them inside
    // one vectorEdit lets a single undo restore the whole former choice.
    vectorEdit(processor, "Select Vector Motion shape", [item](juce::AudioProcessorValueTreeState& state) {
        writePlain(state, "vectorMotionShapeV86", item == atomShape ? 1.0f : 0.0f, true);
        // Items 1 to 4 are the shapes this parameter can hold. The others leave it alone, so its
        // last value survives.
        if (item <= 4)
            writePlain(state, "vectorMotionShape", static_cast<float>(item - 1), true);
        // Items 1 to 4 reset it to 0, which makes vectorMotionShape count again; items 6 to 13
        // become 1 to 8. Recorded and Atom skip it, since the sync tests their own flags first.
        if (item != recordedShape && item != atomShape)
            writePlain(state, "vectorMotionShapeV84", item < 6 ? 0.0f : static_cast<float>(item - 5), true);
        writePlain(state, "vectorMotionRecorded", item == recordedShape ? 1.0f : 0.0f, true);
    });
}

void Tembra3AudioProcessorEditor::flipVectorPath(int axis)
{
    if (axis != 0 && axis != 1)
        return;
    const juce::String id = axis == 0 ? "vectorMotionFlipX" : "vectorMotionFlipY";
    // Capturing id by reference is sound because vectorEdit runs the lambda before it returns.
    vectorEdit(processor, "Flip Vector path", [&id](juce::AudioProcessorValueTreeState& state) {
        // Writes the opposite of the stored value, with 0.5 as the line between off and on, so the
        // result does not depend on the button's toggle state.
        writePlain(state, id, stored(state, id) < 0.5f ? 1.0f : 0.0f, false);
    });
    syncRoutingVectorUi();
}

void Tembra3AudioProcessorEditor::setVectorPathPlayback(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    vectorEdit(processor, "Vector path playback mode", [mode](juce::AudioProcessorValueTreeState& state) {
        // Mode numbers follow the button order. The write is made even if the mode is already
        // active.
        writePlain(state, "vectorMotionPlayback", static_cast<float>(mode), false);
    });
    // Brings the three buttons in line at once, so that just the stored mode is lit and a click on
    // the active one leaves it lit.
    syncRoutingVectorUi();
}

void Tembra3AudioProcessorEditor::syncRoutingVectorUi()
{
    auto* pad = getRoutingVectorPad();
    if (pad == nullptr)
        return;
    // Everything below follows the state and the pad's working path: a tick
    // with neither changed leaves it as it is.
    const auto& path = pad->workingPath();
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    // The pass is skipped when nothing in the key has changed and the call comes from the timer
    // tick; calls from handlers go on regardless. note() stands first so that those direct calls
    // update the memory too. The pad's address is part of the key, so a replaced pad counts as a
    // change.
    if (!passes.vector.note({ static_cast<std::int64_t>(passes.stateChanges()),
                              static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pad)), path.count,
                              path.timed ? 1 : 0, 0, 0 })
        && passes.inTimerTick)
        return;
    ++passes.counts.vectorPasses;
    auto& routing = tabPageControls.routing;
    auto& state = processor.getParameterState();
    const auto on = [&state](const char* id) { return stored(state, id) >= 0.5f; };
    // Non-finite values become 0 and the rest are held within -1000 to 1000 before the cast,
    // because converting an out-of-range float to int is undefined. The cast drops the fraction,
    // so 2.9 gives 2.
    const auto whole = [&state](const char* id) {
        const float v = stored(state, id);
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1000.0f, 1000.0f)) : 0;
    };

    const int published = processor.getVectorMotionPathState().get().count;
    auto& shape = routing.box(RoutingPage::shape).combo;
    // A path needs at least two points to be offered as a shape.
    shape.setItemEnabled(recordedShape, published > 1);

    // The reverse of selectVectorMotionShape, tested in order of precedence: the recorded flag,
    // then V86, then V84, and last the basic shape. Values left behind in a later parameter
    // therefore do no harm. V84 = 1 shows item 6, 8 or more shows item 13, and with the first
    // three at 0 a basic shape of 2 shows item 3.
    int shown = 0;
    if (on("vectorMotionRecorded"))
        shown = recordedShape;
    else if (whole("vectorMotionShapeV86") >= 1)
        shown = atomShape;
    else if (const int v = whole("vectorMotionShapeV84"); v >= 1)
        shown = v >= 8 ? 13 : v + 5;
    else
        shown = std::clamp(whole("vectorMotionShape"), 0, 3) + 1;
    tembra::ui::syncChoiceFromState(shape, shown, {});

    // Stricter than the flag alone. If the flag is set but fewer than two points are published,
    // the list still shows Recorded while the path tools stay disabled.
    const bool recorded = on("vectorMotionRecorded") && published > 1;
    const bool step = on("vectorMotionInterpolationV84");
    const bool sync = on("vectorMotionRateMode");
    const auto& working = pad->workingPath();
    // A timed recording of 2 to 256 points brings its own hold times, so the step count has
    // nothing to set and its box is disabled.
    const bool ownTiming = recorded && working.timed && working.count >= 2 && working.count <= 256;
    enableControl(routing.steps, step && !ownTiming);
    enableControl(routing.knob(18), !step);

    auto& direction = routing.box(RoutingPage::direction).combo;
    const juce::String first = recorded ? "Forward" : "Clockwise";
    // Testing the first text is enough, as both items change together. getItemText counts
    // positions from 0, while changeItemText below takes ids from 1.
    if (direction.getItemText(0) != first)
    {
        direction.changeItemText(1, first);
        direction.changeItemText(2, recorded ? "Reverse" : "Counter-clockwise");
    }

    // Smoothing needs a recording and is disabled in Step mode; rotation below needs just the
    // recording.
    enableControl(routing.knob(19), recorded && !step);
    enableControl(routing.knob(20), recorded);

    juce::Button* pathButtons[] = { &routing.flipX, &routing.flipY, &routing.pathModes[0], &routing.pathModes[1],
                                    &routing.pathModes[2] };
    for (auto* button : pathButtons)
        enableControl(*button, recorded);
    // Set without a notification so that showing the state does not trigger another flip.
    routing.flipX.setToggleState(on("vectorMotionFlipX"), juce::dontSendNotification);
    routing.flipY.setToggleState(on("vectorMotionFlipY"), juce::dontSendNotification);
    const int playback = whole("vectorMotionPlayback");
    for (size_t i = 0; i < routing.pathModes.size(); ++i)
        routing.pathModes[i].setToggleState(playback == static_cast<int>(i), juce::dontSendNotification);

    // A generated shape can be copied or saved at any time, a recorded one once it has two points.
    // Entries 0 and 2 are COPY and SAVE; PASTE and LOAD stay enabled because they bring a motion
    // in.
    const bool exportable = !on("vectorMotionRecorded") || published > 1;
    enableControl(routing.pathFiles[0], exportable);
    enableControl(routing.pathFiles[2], exportable);
    enableControl(routing.pathFiles[1], true);
    enableControl(routing.pathFiles[3], true);

    // The rate comes from the list when synced and from knob 9 when free, so exactly one of the
    // two is enabled.
    enableControl(routing.box(RoutingPage::syncRate), sync);
    enableControl(routing.knob(9), !sync);

    const auto [x, y] = Tembra3VectorPad::baseParameterIds(state);
    const int map = whole("sceneFactoryMap");
    // Scene map 2 gives "sceneFactory2Depth"; map 0 gives the plain "vectorAmount".
    const juce::String morph = map != 0 ? "sceneFactory" + juce::String(map) + "Depth" : juce::String("vectorAmount");
    const juce::String signature = x + "/" + y + "/" + morph;
    // Knobs 6 to 8 are bound again only when one of the three ids differs. Doing so on each pass
    // would replace the attachments while a user may be dragging a knob.
    if (signature == routing.vectorBinding)
        return;
    routing.vectorBinding = signature;
    const juce::String ids[] = { x, y, morph };
    for (int i = 0; i < 3; ++i)
    {
        auto& cell = routing.knob(6 + i);
        auto& slot = routing.knobAttachments[static_cast<size_t>(6 + i)];
        // Emptied before the lookup, so if the new id has no parameter the knob is left unbound
        // and does not go on editing the old one.
        slot.reset();
        if (state.getParameter(ids[i]) != nullptr)
            slot = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, ids[i], cell.knob, juce::String());
        cell.knob.setName(ids[i]);
        // Name and property follow the new id even when no parameter was found, so they match the
        // signature and not the former binding.
        cell.knob.getProperties().set("parameterId", ids[i]);
    }
}
