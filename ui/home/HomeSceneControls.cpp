// The SCENES editor's corner buttons, corner dials and outputs, the eight
// Custom lanes, and refreshSceneControls, which binds, words, enables, shows
// and lays them out for the shown bank, corner and sound. The refresh runs
// every frame: it re-binds only what changed. [message]
#include "ui/home/HomeSceneControls.h"

#include "engine/modulation/HomeScene.h"
#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Typography.h"
#include "ui/home/HomePerformanceControls.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
// These numbers are more than labels: activeSceneBank() is compared with them, hints[] is indexed
// by them, and they end up inside parameter ids such as sceneLayerDepth2. Renumbering would bind
// other parameters. Custom has to stay the highest, because m < customBank is the test for a bank
// that uses the corner dials.
constexpr int oscMixBank = 0, toneBank = 1, fxBank = 2, customBank = 3;
// A lane row is 84 px high and its painted card 78, which leaves a 6 px gap between the cards of
// neighbouring rows. Changing the row height alone alters that gap but not the card.
constexpr int laneRowHeight = 84, laneInset = 7, scrollBarThickness = 10, oneColumnWidth = 455;
// Curve items use ids 1 to 5, the stored curve value plus one, because JUCE keeps id 0 for
// "nothing selected". Reverse range is an action rather than a sixth curve, and its id 10 stands
// clear of the curve ids.
constexpr int curveItems = 5, reverseRangeItem = 10;
// Compared with what getFxSlotType returns for a rack slot, so they must match the processor's
// type numbers.
constexpr int spaceReverbType = 14, characterDelayType = 15, ensembleType = 23;
// Compared with getOscillatorEngine. The source engine's 11 is also above the architecture
// threshold of 7, so its own test must come before the >= 7 test; otherwise it would count as
// movable whatever its morph value.
constexpr int tableEngine = 0, sourceEngine = 11, firstArchitectureEngine = 7;
// Slightly under 100 so that a morph value at full scale still counts as full after float
// rounding.
constexpr float fullSourceMorph = 99.999f;
constexpr const char* curveNames[] = { "LIN", "IN", "OUT", "SMTH", "STEP" };
// Read with factoryScene() - 1, since 0 means that no factory map is active: map 1 shows the first
// name, map 4 the last.
constexpr const char* factoryMapNames[] = { "Pitch / Two Octaves", "Filter / Resonant Sweep", "Metal / FM and Ring",
                                            "Space / Grain Cloud" };

const char* const targetTooltip = "Choose a scene control, synth modulation destination or FX slot control.";
const char* const readoutTooltip = "Click to enter the selected scene value in Hz, ms, semitones, dB or percent.";
const char* const curveTooltip = "Morph curve: Linear, Ease In, Ease Out, Smooth or Stepped. Reverse range mirrors all "
                                 "four corner values within their existing minimum and maximum.";
const char* const pitchTooltip = "Relative pitch offset for this TONE corner, in semitones. Applies to every oscillator "
                                 "engine without changing its stored tuning.";
const char* const pitchTooltipCapture = "Relative pitch offset for this TONE corner, in semitones. Applies to every "
                                        "oscillator engine without changing its stored tuning. Capture retains this "
                                        "explicit offset.";
const char* const wtPositionTooltip = "Moves the active WAVE banks of the new source architectures and scans "
                                      "multi-frame Wavetable sources. Each source keeps its own manual setting; PITCH "
                                      "applies to all engines.";
const char* const rackMixTooltip
    = "Scene mix for matching processors in the current rack. Saved values remain independent of the other banks.";
const char* const noDriveTooltip
    = "No compatible drive processor in this rack. Use the effect's own drive controls.";
// The order is delay, reverb, chorus, the same as the present[] array in refreshSceneControls.
// Entry k belongs to FX dial k + 1, as dial 0 is DRIVE and has its own text.
const char* const missingFxTooltips[] = {
    "Add Character Delay to this rack to enable the scene DELAY mix. Its own controls remain available in FX.",
    "Add Space Reverb to this rack to enable the scene REVERB mix. Its own controls remain available in FX.",
    "Add Ensemble to this rack to enable the scene CHORUS mix. Its own controls remain available in FX." };
const char* const captureToneTooltip
    = "Copy base patch controls into this TONE corner. Its relative PITCH offset is retained.";
const char* const captureTooltip
    = "Copy the base patch controls into this corner. Momentary LFO and envelope movement is not recorded.";
const char* const previewDepthTooltip = "Changing this value enables the saved layers when you finish editing.";
const char* const modulationResultTooltip
    = "Zero keeps the base value. Set the modulation amount for each corner.";
const char* const hints[] = {
    "MORPH 0% preserves all four oscillator levels; 100% uses the Vector crossfade.",
    "DEPTH blends A-D: WT position / logarithmic cutoff / Sculpt / drive / relative pitch.",
    "DEPTH blends active FX: distortion / delay / reverb / chorus. Add effects in FX.",
    "8 CUSTOM lanes | Edit the selected A-D scene. Drag points to shape the field; drag empty space to play." };
const char* const previewHint = "Change Depth or select ENABLE LAYERS to apply the saved depths.";

// Describes a corner dial of the TONE or FX bank. The parameter id is joined from bank prefix,
// corner letter and suffix: with corner B selected, the CUTOFF dial binds "sceneTone" + "B" + "2",
// that is sceneToneB2.
struct DialSpec
{
    const char* suffix; // appended to the bank's prefix + corner letter
    const char* caption;
    const char* unit;
};
// The position matters beyond the layout: the output texts in refreshSceneControls format index 1
// as whole Hz and index 3 as plain dB, and scale the other two from a fraction to percent.
// Reordering these entries means changing that code too.
constexpr DialSpec toneDials[] = { { "1", "WT POS", "%" }, { "2", "CUTOFF", "Hz" }, { "3", "SCULPT", "%" }, { "4", "DRIVE", "dB" } };
constexpr DialSpec fxDials[] = { { "1", "DRIVE", "dB" }, { "2", "DELAY", "%" }, { "3", "REVERB", "%" }, { "4", "CHORUS", "%" } };
// These ids carry no corner letter, so in the OSC MIX bank the four dials show the four
// oscillators and stay on the same parameters whichever corner is selected.
constexpr const char* oscillatorLevels[] = { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" };

// Turns a corner index into the letter used both in captions and in parameter ids. The clamp keeps
// an id valid for an index out of range: 2 gives "C", 7 gives "D".
juce::String letter(int corner)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + std::clamp(corner, 0, 3)));
}

// Lanes are counted from 1 in parameter ids but from 0 in laneControls, hence the n - 1 at the
// array accesses. laneId(3, "B") gives sceneCustom3B, the lane's value at corner B; "Target",
// "ModTarget" and "Curve" are shared by the four corners.
juce::String laneId(int lane, const juce::String& suffix)
{
    return "sceneCustom" + juce::String(lane) + suffix;
}

// Looks up a target's table row. The index is clamped because it can come from a stored parameter
// value.
const tembra::HomeSceneTarget& row(int target)
{
    return tembra::homeSceneTargets[static_cast<size_t>(std::clamp(target, 0, tembra::homeSceneTargetCount - 1))];
}

// Converts a 0..1 position in the target's range into its physical value. Callers holding a
// percentage must divide by 100 first, or the clamp turns nearly everything into the maximum.
float physicalOf(int target, float fraction)
{
    return tembra::sceneTargetValue(std::clamp(target, 0, tembra::homeSceneTargetCount - 1), std::clamp(fraction, 0.0f, 1.0f));
}

// Lets the per-frame refresh write to a label the user can edit. Text being typed is left alone,
// and no notification is sent: onTextChange of the scene name and the lane readouts applies user
// edits, so a notifying refresh would feed its own display text back as an edit.
void setTextIfChanged(juce::Label& label, const juce::String& text)
{
    if (!label.isBeingEdited() && label.getText() != text)
        label.setText(text, juce::dontSendNotification);
}

// Maps the colour numbers used in this code to palette members. A number without a case gives the
// normal text colour.
juce::Colour paletteEntry(const Tembra3Palette& p, int entry)
{
    switch (entry)
    {
        case 4: return p.well;
        case 8: return p.textSecondary;
        case 10: return p.accent;
        case 11: return p.roleAccent1;
        case 12: return p.roleAccent2;
        default: return p.text;
    }
}
} // namespace

namespace tembra::ui::scenes
{
// Picks the XY parameters that belong to what is shown. A factory map comes first, then the bank's
// own position when it is previewed or OWN XY is on, then the shared vector pair. With bank 1 and
// OWN XY on, the result is scenePosition1X and scenePosition1Y. The pointers belong to the state
// tree, and an unknown id gives null.
std::pair<juce::RangedAudioParameter*, juce::RangedAudioParameter*>
sceneBasePair(const Tembra3Dashboard& page, juce::AudioProcessorValueTreeState& state)
{
    const int map = page.factoryScene();
    const juce::String prefix = map >= 1 ? "sceneFactory" + juce::String(map)
                                : page.sceneBankPreview() || page.value("sceneOwnXY") >= 0.5f
                                    ? "scenePosition" + juce::String(page.activeSceneBank())
                                    : juce::String("vector");
    return { state.getParameter(prefix + "X"), state.getParameter(prefix + "Y") };
}
} // namespace tembra::ui::scenes

Tembra3Dashboard::SceneLaneContent::~SceneLaneContent() = default;

// Draws the cards behind the lane controls. Their position comes from the target box, so
// layoutCustomSceneLanes decides where they appear: a box at 7 px into the row gives a card from 2
// to 80 px, enough to enclose the readout line that ends at 73.
void Tembra3Dashboard::SceneLaneContent::paint(juce::Graphics& g)
{
    const auto& p = owner.getPalette();
    const auto& lanes = owner.getSceneControls().laneControls;
    for (size_t n = 0; n < lanes.size(); ++n)
    {
        const auto b = lanes[n].target.getBounds();
        const auto card = juce::Rectangle<float>(static_cast<float>(b.getX() - 5), static_cast<float>(b.getY() - 5),
                                                 static_cast<float>(std::max(b.getWidth() + 10, 0)), 78.0f);
        g.setColour(paletteEntry(p, 4).withAlpha(0.55f));
        g.fillRoundedRectangle(card, 4.0f);
        // The frame tint cycles through the corner colours by lane number, so lanes 1 and 5 share
        // one. It does not tie a lane to that corner; a lane holds a value for each of A to D.
        g.setColour(owner.sceneColour(static_cast<int>(n % 4), paletteEntry(p, 10)).withAlpha(0.32f));
        g.drawRoundedRectangle(card, 4.0f, 1.0f);
    }
}

// Creates the scene controls and wires them to the dashboard. The performance controls must exist
// first, as they are dereferenced here. The callbacks capture this, so neither set of controls may
// call them after the dashboard is gone. Until this has run, refreshSceneControls returns at once.
void Tembra3Dashboard::setupSceneControls()
{
    scenes = std::make_unique<Tembra3DashboardSceneControls>();
    auto& s = *scenes;
    auto& c = *performance;

    c.captureScene = [this] { captureScene(); };
    c.chooseBank = [this](int id) { chooseSceneBankItem(id); };
    c.loadPowerScene = [this](int index) { loadPowerScene(index); };
    c.loadSceneStarter = [this](int index) { loadSceneStarter(index); };
    c.ownXY.onClick = [this] { toggleSceneOwnXY(); };
    c.resetPoints.onClick = [this] { resetScenePoints(); };
    c.goTo.onClick = [this] { goToScenePoint(); };
    c.enableLayers.onClick = [this] { enableSceneLayers(true); };
    c.options.onClick = [this] { showSceneOptions(); };
    c.sceneName.onTextChange = [this] { renameSelectedScene(performance->sceneName.getText()); };

    for (int i = 0; i < 4; ++i)
    {
        auto& corner = s.corners[static_cast<size_t>(i)];
        corner.setComponentID("home.scenes.corner" + juce::String(i));
        corner.getProperties().set("tembraLiteralText", true);
        corner.onClick = [this, i] { selectSceneCorner(i); };
        // Added hidden; the refresh decides when the corner, dial and output components appear.
        addChildComponent(corner);
    }
    // The first four dials serve OSC MIX, TONE and FX by being bound again. The fifth is bound to
    // a corner's pitch offset and shown just for TONE.
    for (int k = 0; k < 5; ++k)
    {
        auto& dial = s.dials[static_cast<size_t>(k)];
        dial.setComponentID(k < 4 ? "home.scenes.dial" + juce::String(k + 1) : juce::String("home.scenes.dial5"));
        dial.maximumKnobSize = 68;
        dial.sideLayout = false;
        addChildComponent(dial);
        auto& output = s.outputs[static_cast<size_t>(k)];
        output.setComponentID(k < 4 ? "home.scenes.output" + juce::String(k + 1) : juce::String("home.scenes.output5"));
        output.setFont(tembra::ui::style::font(11.0f));
        output.setJustificationType(juce::Justification::centred);
        output.setBorderSize({});
        addChildComponent(output);
    }
    s.dials[4].setHelpText(pitchTooltip);

    s.depthParameter = "vectorAmount"; // as the page's set-up bound the depth dial
    s.laneContent = std::make_unique<SceneLaneContent>(*this);
    s.lanes.setComponentID("home.scenes.lanes");
    s.lanes.setTitle("Custom scene lanes");
    s.lanes.setScrollBarsShown(true, false);
    s.lanes.setScrollBarThickness(scrollBarThickness);
    // Keeps a drag that starts inside the list with the lane's slider instead of scrolling the
    // viewport.
    s.lanes.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    // The false leaves ownership with s.laneContent. With true, the viewport and the unique_ptr
    // would both delete the component.
    s.lanes.setViewedComponent(s.laneContent.get(), false);
    addChildComponent(s.lanes);

    const bool popups = processor.getProjectOptions().getUiTooltipsEnabled();
    for (int n = 1; n <= Tembra3DashboardSceneControls::laneCount; ++n)
    {
        auto& lane = s.laneControls[static_cast<size_t>(n - 1)];
        const juce::String number(n);
        lane.target.setComponentID("home.scenes.target" + number);
        lane.target.setTooltip(targetTooltip);
        // Selected before onChange is assigned, so setting the initial state cannot write to the
        // lane's parameters.
        lane.target.selectTarget(0, 0);
        lane.target.onChange = [this, n] {
            auto& box = scenes->laneControls[static_cast<size_t>(n - 1)].target;
            setCustomLaneTarget(n, box.getSelectedId());
        };

        lane.value.setComponentID("home.scenes.value" + number);
        lane.value.setSliderStyle(juce::Slider::LinearHorizontal);
        lane.value.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        lane.value.setPopupDisplayEnabled(popups, popups, nullptr);
        lane.value.getProperties().set("tembraDragValuePopup", true);
        lane.value.getProperties().set("tembraValuePopupEnabled", popups);

        lane.curve.setComponentID("home.scenes.curve" + number);
        for (int k = 0; k < curveItems; ++k)
            lane.curve.addItem(curveNames[k], k + 1);
        lane.curve.addSeparator();
        lane.curve.addItem("Reverse range", reverseRangeItem);
        lane.curve.setTooltip(curveTooltip);
        // Receives the Reverse range id as well as the curve ids, so setCustomLaneCurve has to
        // tell 10 from 1 to 5.
        lane.curve.onChange = [this, n] {
            setCustomLaneCurve(n, scenes->laneControls[static_cast<size_t>(n - 1)].curve.getSelectedId());
        };

        lane.readout.setComponentID("home.scenes.readout" + number);
        lane.readout.setFont(tembra::ui::style::font(11.0f));
        lane.readout.setBorderSize({});
        // One click opens the editor, a double click is not needed, and losing focus discards the
        // text. A value is therefore not applied merely because the user clicked elsewhere.
        lane.readout.setEditable(true, false, true);
        lane.readout.setTooltip(readoutTooltip);
        // The label shows a corner letter and a unit, neither of which may be typed here. The
        // editor is therefore refilled with the text from customLaneEditText and selected, so the
        // first key replaces it. The input filter admits digits, separators and signs, up to 24
        // characters.
        lane.readout.onEditorShow = [this, n] {
            auto& label = scenes->laneControls[static_cast<size_t>(n - 1)].readout;
            if (auto* editor = label.getCurrentTextEditor())
            {
                editor->setInputRestrictions(24, "0123456789.,+-");
                editor->setText(customLaneEditText(n), false);
                editor->selectAll();
            }
        };
        lane.readout.onTextChange = [this, n] {
            applyCustomLaneText(n, scenes->laneControls[static_cast<size_t>(n - 1)].readout.getText());
        };

        lane.result.setComponentID("home.scenes.result" + number);
        lane.result.setFont(tembra::ui::style::font(9.0f));
        lane.result.setBorderSize({});

        // The parent is the scrolled content, not the page, so the controls move with the viewport
        // and their bounds are relative to the content.
        for (juce::Component* control : std::initializer_list<juce::Component*> {
                 &lane.target, &lane.value, &lane.curve, &lane.readout, &lane.result })
            s.laneContent->addAndMakeVisible(control);
    }

    // The depth dial: a drag that edits a previewed bank's stored depth enables the layers when it ends.
    morphDial.knob.onDragStart = [this] {
        // Notes which bank's stored depth is about to be edited and the value at the start. -1
        // means the drag concerns the audible bank or layers that are already on, so its end has
        // nothing to enable.
        const bool previewing = value("sceneLayered") < 0.5f && activeSceneBank() != audioSceneBank();
        scenes->depthDragBank = previewing ? activeSceneBank() : -1;
        scenes->depthDragValue = morphDial.knob.getValue();
    };
    morphDial.knob.onDragEnd = [this] {
        // Taken and cleared before the checks, so one drag's record can never be used by the next,
        // whichever way this callback returns.
        const int remembered = scenes->depthDragBank;
        scenes->depthDragBank = -1;
        if (remembered < 0)
            return;
        // The conditions are tested again because the bank or the layer switch may have changed
        // during the drag. The 1.0e-5 margin filters out a click without movement: 40 to 40 leaves
        // the layers off, 40 to 55 turns them on.
        if (value("sceneLayered") < 0.5f && activeSceneBank() != audioSceneBank() && activeSceneBank() == remembered
            && std::abs(morphDial.knob.getValue() - scenes->depthDragValue) > 1.0e-5)
            enableSceneLayers(false);
    };
}

// Reads bank, factory map, preview state and corner once, then works from bindings to enabled
// states to texts to layout. The order counts: outputs copy the enabled state of their dials, and
// visibility depends on the values read at the top. It still runs while the editor is hidden, so
// that it can hide the controls.
void Tembra3Dashboard::refreshSceneControls()
{
    if (scenes == nullptr || performance == nullptr)
        return;
    auto& s = *scenes;
    auto& c = *performance;
    auto& tree = processor.getParameterState();
    const int m = activeSceneBank();
    const int o = factoryScene();
    const bool preview = sceneBankPreview();
    const int corner = std::clamp(selectedSceneCorner, 0, 3);
    const auto L = letter(corner);
    const bool shown = sceneEditorShown;
    // An active factory map takes the place of the lanes even when the Custom bank is selected.
    const bool custom = m == customBank && o == 0;

    // 1. The depth dial.
    const juce::String depth = o >= 1 ? "sceneFactory" + juce::String(o) + "Depth"
                               : preview ? "sceneLayerDepth" + juce::String(m)
                                         : juce::String("vectorAmount");
    const juce::String caption = m == oscMixBank ? "MORPH" : "DEPTH";
    // A factory map's depth wins over a previewed bank's, and vectorAmount is the fallback: map 3
    // gives sceneFactory3Depth, a preview of bank 2 gives sceneLayerDepth2. Comparing ids avoids
    // rebuilding the binding at every frame.
    if (s.depthParameter != depth)
    {
        s.depthParameter = depth;
        morphDial.bind(tree, depth, caption, "%", 1);
        morphDial.setHelpText(morphDial.getProperties()["homeDepthTooltip"].toString()); // the bind dropped it
    }
    // Set apart from the bind because the caption can change while the parameter does not: moving
    // between OSC MIX and another bank that both use vectorAmount swaps MORPH and DEPTH without a
    // new binding.
    morphDial.setCaption(caption);
    morphDial.getProperties().set("tembraDisplayStoredValue", preview);
    // The double-click value also follows the bank rather than the parameter: 100 for MORPH, 0 for
    // DEPTH.
    morphDial.knob.setDoubleClickReturnValue(true, m == oscMixBank ? 100.0 : 0.0);
    if (preview && morphDial.getProperties()["homeDepthTooltip"].toString() != previewDepthTooltip)
    {
        morphDial.getProperties().set("homeDepthTooltip", previewDepthTooltip);
        morphDial.setHelpText(previewDepthTooltip);
    }

    // 2.-4. ENABLE LAYERS, bank selector, POWER XY's empty text.
    c.enableLayers.setVisible(preview && shown);
    // Banks and factory maps share one selector but separate id ranges: bank 2 is item 3, factory
    // map 1 is item 101.
    tembra::ui::syncChoiceFromState(c.bank, o >= 1 ? o + 100 : m + 1, {});
    c.bank.setVisible(true);
    juce::String powerText = "POWER XY";
    if (m == customBank)
    {
        const auto metadata = sceneMetadata();
        // -1 stands for no stored choice. An index beyond the present list is rejected as well, so
        // the selector then falls back to POWER XY.
        const juce::var stored = metadata.getProperty("powerScene", -1);
        const int index = stored.isVoid() ? -1 : static_cast<int>(stored);
        if (index >= 0 && index < c.power.getNumItems())
            powerText = c.power.getItemText(index);
    }
    if (c.power.getTextWhenNothingSelected() != powerText)
        c.power.setTextWhenNothingSelected(powerText);

    // 5. The base pair an unanchored drag edits.
    const bool ownXY = value("sceneOwnXY") >= 0.5f;
    // The pair is held while a drag runs, so a drag keeps writing to the parameters it began with
    // even if the bank or OWN XY changes meanwhile.
    if (!vectorDrag.dragging)
        std::tie(baseX, baseY) = tembra::ui::scenes::sceneBasePair(*this, tree);

    // 6. Buttons.
    c.ownXY.setClickingTogglesState(false);
    c.ownXY.setToggleState(ownXY, juce::dontSendNotification);
    const bool tools = shown && o == 0;
    for (juce::Component* b : std::initializer_list<juce::Component*> { &c.ownXY, &c.resetPoints, &c.sceneName, &c.options })
        b->setVisible(tools);
    c.starter.setVisible(tools && m == customBank);
    c.goTo.setVisible(shown && !preview);
    if (c.goTo.getButtonText() != "GO TO " + L)
        c.goTo.setButtonText("GO TO " + L);
    setTextIfChanged(c.sceneName, sceneName(corner));

    // 7. Corner dials, re-bound when bank or corner changed.
    const juce::String key = juce::String(m) + ":" + juce::String(corner);
    // The key joins bank and corner, for example "1:2" for TONE at corner C. It is updated for
    // Custom too, although the lanes bind themselves elsewhere; this way, returning from Custom to
    // the earlier bank counts as a change.
    if (key != s.bindingKey)
    {
        s.bindingKey = key;
        if (m < customBank)
        {
            ++s.rebinds;
            for (int k = 0; k < 4; ++k)
            {
                auto& dial = s.dials[static_cast<size_t>(k)];
                const int accent = k < 2 ? 0 : 1;
                if (m == oscMixBank)
                    dial.bind(tree, oscillatorLevels[k], "LEVEL " + letter(k), "dB", accent);
                else
                {
                    const auto& spec = (m == toneBank ? toneDials : fxDials)[k];
                    dial.bind(tree, (m == toneBank ? "sceneTone" : "sceneFx") + L + spec.suffix, spec.caption, spec.unit,
                              accent);
                }
            }
            // In the other banks the fifth dial is hidden and simply keeps its last binding.
            if (m == toneBank)
            {
                s.dials[4].bind(tree, "sceneTonePitch" + L, "PITCH", "st", 1);
                s.dials[4].setHelpText(pitchTooltipCapture);
            }
        }
    }

    // 8. Enable rules and their tooltips (each dial's state set once, so nothing repaints for nothing).
    std::array<bool, 4> enabled { true, true, true, true };
    // WT POS is useful when at least one oscillator has something to scan, so the loop stops at
    // the first that does. The other TONE dials stay enabled.
    if (m == toneBank)
    {
        bool movable = false;
        for (int i = 0; i < 4 && !movable; ++i)
        {
            const int engine = processor.getOscillatorEngine(i);
            if (engine == tableEngine)
            {
                // An oscillator may have no wavetable bank, and a single frame leaves nothing to
                // scan, so a table oscillator needs a bank of two frames or more.
                const auto bank = processor.getOscillatorWavetableBank(i);
                movable = bank != nullptr && bank->frameCount() > 1;
            }
            else if (engine == sourceEngine)
                movable = value(processor.getOscillatorSourceParameterId(i, "P3")) < fullSourceMorph;
            else
                movable = engine >= firstArchitectureEngine;
        }
        enabled[0] = movable;
        setHelpIfChanged(s.dials[0], wtPositionTooltip);
        setHelpIfChanged(s.dials[4], pitchTooltipCapture);
    }
    else if (m == fxBank)
    {
        std::array<bool, 3> present {};
        // A single matching slot anywhere in the rack is enough, and the || keeps an earlier hit
        // when later slots hold something else.
        for (int slot = 0; slot < 16; ++slot)
        {
            const int type = processor.getFxSlotType(slot);
            present[0] = present[0] || type == characterDelayType;
            present[1] = present[1] || type == spaceReverbType;
            present[2] = present[2] || type == ensembleType;
        }
        // No type of the rack's catalogue counts as a drive processor.
        enabled[0] = false;
        setHelpIfChanged(s.dials[0], noDriveTooltip);
        // The offset of one skips DRIVE. With k = 1, a Space Reverb in the rack enables dial index
        // 2, REVERB.
        for (size_t k = 0; k < 3; ++k)
        {
            enabled[k + 1] = present[k];
            setHelpIfChanged(s.dials[k + 1], present[k] ? rackMixTooltip : missingFxTooltips[k]);
        }
    }
    // Runs for each bank, so the all-true default also re-enables dials that TONE or FX had
    // switched off before a move to OSC MIX.
    for (size_t k = 0; k < 4; ++k)
        s.dials[k].setEnabled(enabled[k]);

    // 9. Lanes.
    if (custom)
        refreshCustomLanes(m, corner);
    // Walks the lanes even when Custom is not shown, because refreshCustomLanes is skipped then
    // and would leave them visible.
    for (auto& lane : s.laneControls)
        for (juce::Component* control : std::initializer_list<juce::Component*> {
                 &lane.target, &lane.value, &lane.curve, &lane.readout, &lane.result })
            control->setVisible(custom && shown);

    // 10. ENV / LFO and CAPTURE.
    c.scenesClose.setVisible(shown);
    c.capture.setVisible(shown && o == 0 && m != oscMixBank);
    setTooltipIfChanged(c.capture, m == toneBank ? captureToneTooltip : captureTooltip);

    // 11. The hint.
    const juce::String hint = preview ? juce::String(previewHint)
                              : o >= 1 ? juce::String(factoryMapNames[o - 1])
                                             + " | Move the pad between A, B, C and D. Depth sets the strength."
                                       : juce::String(hints[m]);
    c.hint.setVisible(shown);
    c.hint.setColour(juce::Label::textColourId, paletteEntry(palette, 8));
    // The last text is kept so the label is written only when the bank, map or preview state
    // changes the wording.
    if (hint != s.hintText)
    {
        s.hintText = hint;
        c.hint.setText(hint, juce::dontSendNotification);
    }

    // 12.-13. Corner buttons, dials and outputs.
    std::array<std::array<float, 2>, 4> anchorPairs {};
    const auto anchors = sceneAnchors();
    for (size_t i = 0; i < 4; ++i)
        anchorPairs[i] = { anchors[i].x, anchors[i].y };
    // The XY values are percentages while the weight function is given fractions, so 25 becomes
    // 0.25. The resulting weights serve the OSC MIX outputs and the blended pitch below.
    const auto w = tembra::homeSceneWeights(displayValue("vectorX") / 100.0f, displayValue("vectorY") / 100.0f, anchorPairs);
    const std::array<juce::Colour, 4> defaults { paletteEntry(palette, 10), juce::Colour(70, 186, 255),
                                                 paletteEntry(palette, 11), paletteEntry(palette, 12) };
    // sceneTarget is asked just for TONE and FX. For the other banks the array stays zero and is
    // not read.
    const auto target = m == toneBank || m == fxBank ? sceneTarget(m) : std::array<float, 4> {};
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<size_t>(i);
        auto& button = s.corners[k];
        const auto text = letter(i) + " / " + sceneName(i);
        if (button.getButtonText() != text)
            button.setButtonText(text);
        button.setColour(juce::TextButton::textColourOnId, sceneColour(i, paletteEntry(palette, 10)));
        button.setToggleState(i == corner, juce::dontSendNotification);
        button.setVisible(shown);

        const bool dialShown = shown && m < customBank;
        s.dials[k].setVisible(dialShown);
        auto& output = s.outputs[k];
        output.setVisible(dialShown);
        // Must follow the enable loop above, or the output would show the dial's state from the
        // previous frame.
        output.setEnabled(s.dials[k].isEnabled());
        output.setColour(juce::Label::textColourId, sceneColour(i, defaults[k]));
        juce::String text5;
        // Fractions are multiplied by 100 and values already in units are not. TONE targets of
        // 0.5, 1200.4, 0.25 and 6 read "XY 50.0 %", "XY 1200 Hz", "XY 25.0 %" and "XY 6.0 dB". In
        // FX, index 0 alone is in dB. Custom leaves the text empty, as its outputs are hidden.
        if (m == oscMixBank)
            text5 = "SOURCE " + juce::String(w[k] * 100.0f, 1) + " %";
        else if (m == toneBank)
            text5 = "XY " + (i == 1 ? juce::String(juce::roundToInt(target[k])) : juce::String(target[k] * (i == 3 ? 1.0f : 100.0f), 1))
                    + " " + toneDials[i].unit;
        else if (m == fxBank)
            text5 = "XY " + juce::String(target[k] * (i == 0 ? 1.0f : 100.0f), 1) + " " + fxDials[i].unit;
        if (output.getText() != text5)
            output.setText(text5, juce::dontSendNotification);
    }
    const bool pitchShown = shown && m == toneBank;
    s.dials[4].setVisible(pitchShown);
    s.outputs[4].setVisible(pitchShown);
    if (pitchShown)
    {
        // Sums the four corner offsets by their weights: corners at 12 and 0 semitones with
        // weights of 0.5 each, and none for the other two, give "XY 6.0 st".
        float pitch = 0.0f;
        for (int i = 0; i < 4; ++i)
            pitch += w[static_cast<size_t>(i)] * value("sceneTonePitch" + letter(i));
        const auto text = "XY " + juce::String(pitch, 1) + " st";
        if (s.outputs[4].getText() != text)
            s.outputs[4].setText(text, juce::dontSendNotification);
        s.outputs[4].setColour(juce::Label::textColourId, paletteEntry(palette, 10));
    }

    // 14. Layout.
    if (vectorWorkspace)
        layoutVectorScenes();
    else
        layoutHomeSceneDials();
    // Runs in both workspaces after the corner buttons are placed, since it sizes the viewport for
    // either one and also hides it when Custom is not on display.
    layoutCustomSceneLanes();
    applyWorkspaceVisibility();
}

// Binds the lanes to the selected corner and writes their readout and result. It is called only
// while Custom is shown without a factory map; at other times the sliders keep the attachment of
// the last corner. A lane with a modulation destination shows a signed depth, any other lane its
// scene target's value.
void Tembra3Dashboard::refreshCustomLanes(int bank, int corner)
{
    auto& s = *scenes;
    auto& tree = processor.getParameterState();
    const auto L = letter(corner);
    const float x = displayValue("vectorX") / 100.0f, y = displayValue("vectorY") / 100.0f;
    std::array<std::array<float, 2>, 4> anchorPairs {};
    const auto anchors = sceneAnchors();
    for (size_t i = 0; i < 4; ++i)
        anchorPairs[i] = { anchors[i].x, anchors[i].y };
    const auto weights = tembra::homeSceneWeights(x, y, anchorPairs);
    const float amount = displayValue("vectorAmount") / 100.0f;
    juce::ignoreUnused(bank);

    for (int n = 1; n <= Tembra3DashboardSceneControls::laneCount; ++n)
    {
        auto& lane = s.laneControls[static_cast<size_t>(n - 1)];
        const juce::String id = laneId(n, L);
        // The old attachment is released before a new one is made for the same slider, so the
        // previous corner's parameter is no longer tied to it. The id is remembered even if the
        // tree has no such parameter; the lane then stays unbound without a new search at each
        // frame.
        if (lane.boundId != id)
        {
            lane.attachment.reset();
            lane.boundId = id;
            if (tree.getParameter(id) != nullptr)
                lane.attachment = std::make_unique<tembra::ui::ParameterSliderAttachment>(tree, id, lane.value, "%");
        }
        // The stored target is cut to a whole number and held inside the table, with 0 meaning
        // OFF. The modulation destination is separate, and a value other than 0 takes precedence
        // over the scene target.
        const int t = std::clamp(static_cast<int>(value(laneId(n, "Target"))), 0, tembra::homeSceneTargetCount - 1);
        const int mt = static_cast<int>(value(laneId(n, "ModTarget")));
        const int curve = static_cast<int>(value(laneId(n, "Curve")));
        lane.target.selectTarget(t, mt);
        // While the menu is open the selection is left alone, so the refresh does not disturb a
        // choice being made.
        if (lane.curve.getSelectedId() != curve + 1 && !lane.curve.isPopupActive())
            lane.curve.setSelectedId(curve + 1, juce::dontSendNotification);
        const float v = static_cast<float>(lane.value.getValue());

        // A modulation depth uses the same 0..100 slider but reads from -100 to +100: 50 means 0
        // %, 75 means 50 %, 0 means -100 %. The continue skips the base and blend work below,
        // which applies to scene targets.
        if (mt != 0)
        {
            lane.value.textFromValueFunction = [](double d) { return juce::String(d * 2.0 - 100.0, 1) + " %"; };
            lane.value.setEnabled(true);
            lane.readout.setEnabled(true);
            setTextIfChanged(lane.readout, L + " " + juce::String(v * 2.0f - 100.0f, 1) + " %");
            setTextIfChanged(lane.result, "Modulation depth");
            setTooltipIfChanged(lane.result, modulationResultTooltip);
            continue;
        }
        // Reassigned at each refresh because the target can change while the slider stays bound. t
        // is captured by value, so the popup keeps formatting for this lane's target after the
        // loop has moved on.
        lane.value.textFromValueFunction = [t](double d) {
            return scenePhysicalText(t, physicalOf(t, static_cast<float>(d) / 100.0f));
        };
        lane.value.setEnabled(t > 0);
        lane.readout.setEnabled(t > 0);
        lane.readout.setColour(juce::Label::textColourId, paletteEntry(palette, 8));
        setTextIfChanged(lane.readout, t > 0 ? L + " " + scenePhysicalText(t, physicalOf(t, v / 100.0f)) : juce::String("OFF"));

        if (t == 0)
        {
            setTextIfChanged(lane.result, {});
            continue;
        }
        // The curve reshapes the corner weights for this lane alone, so lanes at the same XY
        // position can blend differently.
        const auto w = tembra::laneCornerWeights(weights, curve);
        const float b = captureCustomTarget(t);
        // lo starts at the top and hi at the bottom of the 0..1 range, so the first corner
        // replaces them. Corners of 20, 80, 50 and 50 with weights 0.5, 0.5, 0 and 0 give a blend
        // of 0.5, lo 0.2 and hi 0.8.
        float blend = 0.0f, lo = 1.0f, hi = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const float cv = value(laneId(n, letter(i))) / 100.0f;
            blend += w[static_cast<size_t>(i)] * cv;
            lo = std::min(lo, cv);
            hi = std::max(hi, cv);
        }
        // Moves from the base toward the blend by the depth: base 0.2, blend 0.5 and depth 0.5
        // give 0.35. Depth 0 keeps the base and depth 1 reaches the blend.
        const float effective = std::clamp(b + (blend - b) * amount, 0.0f, 1.0f);
        const auto& r = row(t);
        juce::String baseText = sceneValueText(t, b), effectiveText = sceneValueText(t, effective);
        // A target with a parameter of its own shows that parameter's readings instead of the
        // estimate above, which then remains for targets without one. Percent and pan values are
        // divided by 100 to suit scenePhysicalText, so 75 becomes 0.75; other units pass
        // unchanged.
        if (juce::String(r.parameterId).isNotEmpty())
        {
            const bool scaled = juce::String(r.unit) == "%" || juce::String(r.unit) == "pan";
            const float divisor = scaled ? 100.0f : 1.0f;
            baseText = scenePhysicalText(t, value(r.parameterId) / divisor);
            effectiveText = scenePhysicalText(t, displayValue(r.parameterId) / divisor);
        }
        lane.result.setColour(juce::Label::textColourId, paletteEntry(palette, 10));
        setTextIfChanged(lane.result, baseText + " -> " + effectiveText);
        // The range in the tooltip is that of the raw corner values. The curve and the depth do
        // not alter it.
        setTooltipIfChanged(lane.result, "Base -> effective value. All OSC groups show OSC 1. Corner range: "
                                             + sceneValueText(t, std::clamp(lo, 0.0f, 1.0f)) + " to "
                                             + sceneValueText(t, std::clamp(hi, 0.0f, 1.0f))
                                             + ". Set A/B/C/D values to edit this range; use the curve menu to reverse it.");
    }
}

// Gives the pad's area within the modulation box. The vector workspace uses a fixed 190 by 120;
// the other layout follows the box height, so 400 gives 184, or 160 in preview. A very low box
// still yields 20.
juce::Rectangle<float> Tembra3Dashboard::sceneMapBounds() const
{
    const auto& b = modulationBox;
    if (vectorWorkspace)
        return { static_cast<float>(b.x + 28), static_cast<float>(b.y + 78), 190.0f, 120.0f };
    // 24 px shorter while the shown bank is not the audible one.
    const int h = std::max(b.h - (sceneBankPreview() ? 240 : 216), 20);
    return { static_cast<float>(b.x + 25), static_cast<float>(b.y + 112), 130.0f, static_cast<float>(h) };
}

// Places corners, dials and outputs to the right of the pad. A box 596 wide gives corner columns
// of 100, with 8 px of each left as a gap.
void Tembra3Dashboard::layoutHomeSceneDials()
{
    auto& s = *scenes;
    const auto& R = modulationBox;
    const int bw = (R.w - 196) / 4;
    for (int k = 0; k < 4; ++k)
        s.corners[static_cast<size_t>(k)].setBounds(R.x + 178 + k * bw, R.y + 48, bw - 8, 28);
    // In a box too small for dials, the corner buttons have been placed but dials and outputs keep
    // their earlier bounds.
    if (R.w <= 196 || R.h <= 120)
        return;
    const bool tone = activeSceneBank() == toneBank;
    // TONE splits the same width into five columns to fit PITCH, so at 596 a column shrinks from
    // 100 to 80. The clamp keeps the dial height from going negative and stops it at 106, reached
    // at a box height of 264.
    const int f = (R.w - 196) / (tone ? 5 : 4);
    const int d = std::clamp(R.h - 158, 0, 106);
    for (int k = 0; k < (tone ? 5 : 4); ++k)
    {
        s.dials[static_cast<size_t>(k)].setBounds(R.x + 178 + k * f, R.y + 94, f - 8, d);
        s.outputs[static_cast<size_t>(k)].setBounds(R.x + 182 + k * f, R.y + R.h - 60, f - 16, 16);
    }
}

// Arranges the vector workspace: header controls to the right of the pad, corners in a two by two
// grid below, PITCH across the full width under them for TONE, and the hint at the bottom edge.
void Tembra3Dashboard::layoutVectorScenes()
{
    auto& s = *scenes;
    auto& c = *performance;
    const auto& R = modulationBox;
    const int x = R.x, y = R.y, w = R.w, h = R.h;
    c.ownXY.setBounds(x + 244, y + 48, w - 264, 28);
    c.sceneName.setBounds(x + 244, y + 84, w - 334, 24);
    c.goTo.setBounds(x + w - 82, y + 84, 62, 24);
    // The bank selector sits at the right end of its row, and the options button takes what
    // remains less 66 px. With w = 500 the row is 236 wide, the selector 124 and the button 46;
    // the button's width stops at 0 in a narrow box.
    const int cw = w - 264, sw = std::min(cw, 124);
    c.bank.setBounds(x + 244 + cw - sw, y + 120, sw, 26);
    c.options.setBounds(x + 244, y + 120, std::max(cw - sw - 66, 0), 26);
    c.resetPoints.setBounds(x + 244, y + 156, w - 264, 26);
    c.enableLayers.setBounds(x + 244, y + 190, w - 264, 24);

    const int m = activeSceneBank();
    const bool tone = m == toneBank;
    const int bw = (w - 48) / 2;
    // The height below the header is shared by two rows, or three when PITCH is present. The dial
    // height is taken before the cell is capped at 210, which is harmless because it is already
    // constant at 112 from 190 upward: 189 gives 111, 190 gives 112.
    int fh = (h - 270) / (tone ? 3 : 2);
    const int dh = fh < 190 ? fh - 78 : 112;
    fh = std::min(fh, 210);
    const int t = fh - 26;
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<size_t>(i);
        // Column from the remainder and row from the quotient: A and B on top, C and D beneath.
        const int dx = (i % 2) * (bw + 8), dy = (i / 2) * fh;
        s.corners[k].setBounds(x + 20 + dx, y + 230 + dy, bw, 28);
        s.dials[k].setBounds(x + 20 + dx, y + 272 + dy, bw, dh);
        s.outputs[k].setBounds(x + 24 + dx, y + 230 + t + dy, bw - 8, 18);
    }
    // From a cell height of 96 downward the PITCH dial stays at 70 px, the value t has at exactly
    // 96, so the switch causes no jump.
    s.dials[4].setBounds(x + 20, y + 2 * fh + 230, w - 40, fh <= 96 ? 70 : t);
    s.outputs[4].setBounds(x + 24, y + 3 * fh + 206, w - 48, 18);
    // Custom needs the grid's space for its lanes, so the corner buttons placed above are moved
    // into a single row.
    if (m == customBank)
    {
        const int q = (w - 40) / 4;
        // Each left edge is computed from the full width instead of adding q repeatedly, so
        // rounding does not build up. With w = 502, q is 115 and the offsets are 0, 115, 231 and
        // 346, where three times q would be 345.
        const std::array<int, 4> lefts { x + 20, x + 20 + q, x + 20 + (w - 40) / 2, x + 20 + (3 * w - 120) / 4 };
        for (size_t k = 0; k < 4; ++k)
            s.corners[k].setBounds(lefts[k], y + 224, q - 6, 24);
    }
    c.hint.setBounds(x + 20, y + h - 34, w - 40, 28);
}

// Sizes the viewport and its content and places the eight lanes in one or two columns. When Custom
// is not on display it hides the viewport and leaves the old bounds in place.
void Tembra3Dashboard::layoutCustomSceneLanes()
{
    auto& s = *scenes;
    const bool shown = sceneEditorShown && activeSceneBank() == customBank && factoryScene() == 0;
    s.lanes.setVisible(shown);
    if (!shown)
        return;
    const auto& R = modulationBox;
    const int available = vectorWorkspace ? R.w - 20 : R.w - 176;
    if (vectorWorkspace)
        s.lanes.setBounds(R.x + 20, R.y + 260, std::max(R.w - 36, 0), std::max(R.h - 294, 0));
    else
        s.lanes.setBounds(R.x + 176, R.y + 87, std::max(R.w - 192, 0), std::max(R.h - 121, 0));
    // Exactly 455 px still means one column. Outside the vector workspace a box 631 wide gives 455
    // and one column, 632 gives two.
    const int columns = available > oneColumnWidth ? 2 : 1;
    // The division drops a remainder, so the lane count must stay divisible by the column count,
    // or the last lane would fall below the content's height. Eight lanes make 672 px in one
    // column and 336 in two.
    const int rows = Tembra3DashboardSceneControls::laneCount / columns;
    const int contentH = rows * laneRowHeight;
    // Room for the scroll bar is taken off just when the rows overflow, so the content fits the
    // visible width in both cases and needs no horizontal scrolling.
    const int contentW = std::max(s.lanes.getWidth() - (contentH > s.lanes.getHeight() ? scrollBarThickness : 0), 0);
    s.laneContent->setSize(contentW, contentH);
    const int cw = (contentW - laneInset) / columns;
    const int h = std::max(cw - 14, 0), half = h / 2;
    for (int n = 0; n < Tembra3DashboardSceneControls::laneCount; ++n)
    {
        auto& lane = s.laneControls[static_cast<size_t>(n)];
        // Two columns fill row by row, so lane 3 starts the second row on the left.
        const int column = columns == 2 ? n % 2 : 0, rowIndex = columns == 2 ? n / 2 : n;
        const int x0 = column * cw + laneInset, y0 = rowIndex * laneRowHeight;
        lane.target.setBounds(x0, y0 + 7, h, 22);
        lane.value.setBounds(x0, y0 + 32, std::max(cw - 80, 0), 19);
        // The curve box starts at cw - 74 and is 60 wide, so it ends at cw - 14, flush with the
        // target box above. The slider ends 6 px before it. In a very narrow column the widths
        // stop at 0.
        lane.curve.setBounds(x0 + std::max(cw - 74, 0), y0 + 32, std::min(h, 60), 19);
        lane.readout.setBounds(x0, y0 + 52, half, 21);
        // Takes h - half rather than half, so an odd width loses no pixel.
        lane.result.setBounds(x0 + half, y0 + 52, h - half, 21);
    }
}
