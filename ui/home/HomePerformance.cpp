// HOME performance controls: the DEZUV EDU macros with EVOLVE and KEEP LOW,
// the MACROS / FX switch of the performance area, the Ruvoro Vovo switches
// and the SCENES header controls, and refreshHomePerformance, which brings
// their visibility in line with the page's view state. [message]
#include "ui/home/HomePerformanceControls.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Typography.h"
#include "ui/home/SurfaceLiveTest.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>

namespace
{
using tembra::ui::style::ButtonRole;
using tembra::ui::style::setButtonRole;

// Builds the HOME performance controls, wires their clicks, places them from the page's boxes and
// derives visibility from a few view flags and the scene bank. setupHomePerformance comes first;
// layout and refresh return at once until it has made the controls. Clicks that change the view
// call the page's show functions, scene actions leave through callbacks held by the controls, and
// parameter edits go through writeParameter. EVOLVE turns one seed into three macro values by way
// of evolveDraws and evolveTargets.
constexpr std::uint32_t lcgMultiplier = 1664525u, lcgIncrement = 1013904223u;
// Values of vectorKind; any other value is the surface view, which refreshHomePerformance splits
// further by surfaceMode.
constexpr int wireKind = 1, shapeKind = 2, orbitKind = 3, scopeKind = 4, vizerKind = 5,
              terrainKind = 6;
// Items of the vizer box below 6 share one display entry, and those from 6 on have their own. Item
// 7 also brings up the terrain rate.
constexpr int firstCustomVizerItem = 6, liveTerrainVizerItem = 7, oscMixBank = 0, customBank = 3;

const char* const massTooltip
    = "Adds a sub foundation with gentle oscillator level compensation. Zero preserves the original patch.";
const char* const grainTooltip
    = "Adds smoothed OSC B to A phase modulation and ring texture. Zero preserves existing FM / ring settings.";
const char* const motionTooltip = "Slow, independent wavetable scanning for A-D. This movement is part of the audio "
                                  "engine, even with the editor closed.";
const char* const evolveTooltip = "Make a new DNA variation. KEEP LOW preserves MASS; envelope attack, tuning, "
                                  "routing and effect types remain intact.";
const char* const keepLowTooltip = "EVOLVE keeps the current MASS setting. Attack, sub waveform/octave and "
                                   "oscillator tuning are always preserved.";
const char* const scenesTooltip
    = "Show the scene editor in place of modulation. ENV/LFO selection and settings are preserved.";
const char* const captureTooltip
    = "Copy the base patch controls into this corner. Momentary LFO and envelope movement is not recorded.";
const char* const bankTooltip = "Choose a performance layer. Custom holds your eight editable assignments.";
const char* const powerTooltip = "Replace all eight Custom assignments and their four corner values as one undoable "
                                 "edit. FX bypass states stay unchanged.";
const char* const midiXYTooltip
    = "Connect a hardware XY pad: learn X and Y, calibrate range or invert an axis.";
const char* const ownXYTooltip = "Remember a separate base XY for OSC MIX, TONE, FX and CUSTOM. Switch off to use "
                                 "the shared Vector X/Y controls.";
const char* const resetPointsTooltip = "Restore A/B/C/D to the four corners in this mode.";
const char* const goToTooltip = "Move the current mode's base XY exactly to the selected A-D scene point.";
const char* const enableLayersTooltip = "Viewing another bank keeps the current sound. Enable layers to apply the "
                                        "stored depths of all four banks together.";
const char* const nameTooltip
    = "Double-click to rename this scene. Names and colours are saved with the sound.";
const char* const detailsTooltip = "Show or hide Sculpt and optional visual effects.";
const char* const oscMixDepthTooltip = "OSC MIX Morph. 0% preserves the independent A-D mixer; 100% uses the Vector "
                                       "crossfade. Modulation follows this selected layer.";

struct Item
{
    const char* text;
    int id;
};
// chooseBank receives the ID and not the list position, so entries can be reordered freely while
// their IDs must stay. IDs must be above 0, which a combo box uses for no selection.
constexpr Item bankItems[] = { { "Sources", 1 },
                               { "Tone", 2 },
                               { "Effects", 3 },
                               { "Pitch / Two Octaves", 101 },
                               { "Filter / Resonant Sweep", 102 },
                               { "Metal / FM and Ring", 103 },
                               { "Space / Grain Cloud", 104 },
                               { "Custom", 4 } };
// The list position is what loadPowerScene receives, so a reordered name would load a different
// scene.
constexpr const char* powerScenes[] = { "DARK TO BRIGHT", "ORBIT PITCH",  "CLEAN TO DESTROY",
                                        "FILTER JOURNEY", "DORAZI SPACE", "TIGHT TO SPACE" };
// Here too the position is passed on, to loadSceneStarter, and must match the order expected
// there.
constexpr const char* starters[] = { "INIT / EMPTY",  "ORBIT PITCH",   "FILTER JOURNEY", "DORAZI SPACE",
                                     "COSMIC CHAOS",  "DARK TO BRIGHT", "TIGHT TO SPACE", "CLEAN TO DESTROY" };
constexpr const char* bankNames[] = { "OSC MIX", "TONE", "FX", "CUSTOM" };

// A combo whose choice runs once and returns to its empty text, so the same
// entry can be chosen again; the clearing itself carries no item.
void makeOneShotChoice(juce::ComboBox& box, const std::function<void(int)>& run)
{
    // The box is held by reference, which is sound because the callback is a member of that same
    // box; `run` is copied, as the caller's function is a temporary.
    box.onChange = [&box, run] {
        const int index = box.getSelectedItemIndex();
        // Empty text has index -1, so nothing runs when the box has been cleared.
        if (index < 0)
            return;
        if (run)
            run(index);
        // Cleared after the action and without notification, so the handler is not entered a
        // second time.
        box.setSelectedId(0, juce::dontSendNotification);
    };
}
} // namespace

namespace tembra::ui::home
{
// A linear congruential generator: the same seed always gives the same draws, which makes a
// variation repeatable. Seed 0 gives 1013904223 as its first state and about 0.2361 as its first
// fraction.
EvolveDraw evolveDraws(std::uint32_t seed) noexcept
{
    EvolveDraw draw;
    std::uint32_t x = seed;
    for (size_t k = 0; k < draw.x.size(); ++k)
    {
        x = x * lcgMultiplier + lcgIncrement; // wraps modulo 2^32
        draw.x[k] = x;
        // Uses the upper 24 bits, since the low bits of such a generator repeat after short
        // periods. Dividing by 2^24 - 1 makes both 0 and 1 reachable.
        draw.u[k] = static_cast<double>(x >> 8) / 16777215.0;
    }
    return draw;
}

// Maps the first three fractions to percent for MASS (15 to 85), GRAIN (10 to 90) and MOTION (8 to
// 83), so no macro lands at either extreme. A first fraction of 0.2361 gives a MASS of about 31.5.
std::array<float, 3> evolveTargets(const EvolveDraw& draw) noexcept
{
    return { static_cast<float>((0.15 + 0.70 * draw.u[0]) * 100.0),
             static_cast<float>((0.10 + 0.80 * draw.u[1]) * 100.0),
             static_cast<float>((0.08 + 0.75 * draw.u[2]) * 100.0) };
}
} // namespace tembra::ui::home

// Creates and wires everything once, with bounds left to layoutHomePerformance. Callbacks owned by
// `performance` are tested at the click and not here, so they may be assigned after this has run.
void Tembra3Dashboard::setupHomePerformance()
{
    auto& tree = processor.getParameterState();
    // Made before any handler is wired, because several of them reach the controls through this
    // pointer.
    performance = std::make_unique<Tembra3DashboardPerformanceControls>();
    auto& c = *performance;

    const std::array<std::pair<Tembra3Dial*, const char*>, 3> dna { { { &c.mass, "MASS" },
                                                                       { &c.grain, "GRAIN" },
                                                                       { &c.motion, "MOTION" } } };
    const std::array<const char*, 3> dnaParameters { "soundDnaMass", "soundDnaGrain", "soundDnaMotion" };
    const std::array<const char*, 3> dnaTooltips { massTooltip, grainTooltip, motionTooltip };
    // The three arrays run in parallel: entry k of each belongs to the same dial.
    for (size_t k = 0; k < dna.size(); ++k)
    {
        auto& dial = *dna[k].first;
        dial.bind(tree, dnaParameters[k], dna[k].second, "%", 0);
        dial.maximumKnobSize = 52;
        dial.setHelpText(dnaTooltips[k]);
        addAndMakeVisible(dial);
    }
    c.evolve.setComponentID("home.dna.evolve");
    c.evolve.setTooltip(evolveTooltip);
    c.evolve.onClick = [this] { evolveDna(); };
    addAndMakeVisible(c.evolve);
    c.keepLow.setComponentID("home.dna.keepLow");
    c.keepLow.setTooltip(keepLowTooltip);
    c.keepLow.setClickingTogglesState(true);
    // Without the parameter there is nothing to attach to. The button then still toggles and
    // evolveDna still obeys it, but its state is not stored as a parameter.
    if (tree.getParameter("soundDnaKeepLow") != nullptr)
        c.keepLowAttachment
            = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, "soundDnaKeepLow", c.keepLow);
    addAndMakeVisible(c.keepLow);

    c.macros.setComponentID("home.performance.macros");
    c.fx.setComponentID("home.performance.fx");
    // These two do not toggle by themselves; refreshHomePerformance lights one of them from
    // performanceFxShown, so they cannot both be on.
    for (auto* b : { &c.macros, &c.fx })
    {
        setButtonRole(*b, ButtonRole::quiet);
        addAndMakeVisible(*b);
    }
    c.macros.onClick = [this] { showPerformanceFx(false); };
    c.fx.onClick = [this] { showPerformanceFx(true); };

    c.scenesOpen.setComponentID("home.scenes.open");
    c.scenesOpen.setTooltip(scenesTooltip);
    c.scenesOpen.onClick = [this] { showSceneEditor(true); };
    c.scenesClose.setComponentID("home.scenes.close");
    c.scenesClose.onClick = [this] { showSceneEditor(false); };
    c.capture.setComponentID("home.scenes.capture");
    c.capture.setTooltip(captureTooltip);
    c.capture.onClick = [this] {
        if (performance->captureScene)
            performance->captureScene();
    };
    // Added as hidden children, unlike the buttons above, because they belong to views that are
    // not always open.
    for (auto* b : { &c.scenesOpen, &c.scenesClose, &c.capture })
    {
        setButtonRole(*b, ButtonRole::quiet);
        addChildComponent(*b);
    }

    c.bank.setComponentID("home.scenes.bank");
    for (const auto& item : bankItems)
        c.bank.addItem(item.text, item.id);
    c.bank.setTooltip(bankTooltip);
    c.bank.onChange = [this] {
        // ID 0 means that nothing is selected and must not reach chooseBank as a bank.
        if (const int id = performance->bank.getSelectedId(); id > 0 && performance->chooseBank)
            performance->chooseBank(id);
    };
    addChildComponent(c.bank);

    c.power.setComponentID("home.vector.power");
    // IDs start at 1 since 0 is reserved for no selection; the handler passes on the index from 0
    // instead.
    for (int k = 0; k < static_cast<int>(std::size(powerScenes)); ++k)
        c.power.addItem(powerScenes[k], k + 1);
    c.power.setTextWhenNothingSelected("POWER XY");
    c.power.setTooltip(powerTooltip);
    makeOneShotChoice(c.power, [this](int index) {
        if (performance->loadPowerScene)
            performance->loadPowerScene(index);
    });
    addAndMakeVisible(c.power);

    c.vectorScenes.setComponentID("home.vector.scenes");
    c.vectorScenes.setTooltip(scenesTooltip);
    // The flag is read at the click, so the button reverses the current state even if the editor
    // was opened or closed elsewhere.
    c.vectorScenes.onClick = [this] { showSceneEditor(!sceneEditorShown); };
    c.midiXY.setComponentID("home.vector.midiXY");
    c.midiXY.setTooltip(midiXYTooltip);
    c.midiXY.onClick = [this] {
        if (onOpenMidiXY)
            onOpenMidiXY();
    };
    c.details.setComponentID("home.vector.details");
    c.details.setTooltip(detailsTooltip);
    c.details.onClick = [this] { showDetails(!detailsShown); };
    for (auto* b : { &c.vectorScenes, &c.midiXY, &c.details })
    {
        setButtonRole(*b, ButtonRole::quiet);
        addAndMakeVisible(*b);
    }

    c.starter.setComponentID("home.scenes.starter");
    for (int k = 0; k < static_cast<int>(std::size(starters)); ++k)
        c.starter.addItem(starters[k], k + 1);
    c.starter.setTextWhenNothingSelected("STARTING POINTS");
    c.starter.setTooltip(powerTooltip);
    makeOneShotChoice(c.starter, [this](int index) {
        if (performance->loadSceneStarter)
            performance->loadSceneStarter(index);
    });
    addChildComponent(c.starter);

    c.ownXY.setComponentID("home.scenes.ownXY");
    c.ownXY.setTooltip(ownXYTooltip);
    c.resetPoints.setComponentID("home.scenes.resetPoints");
    c.resetPoints.setTooltip(resetPointsTooltip);
    c.goTo.setComponentID("home.scenes.goTo");
    c.goTo.setTooltip(goToTooltip);
    c.enableLayers.setComponentID("home.scenes.enableLayers");
    c.enableLayers.setTooltip(enableLayersTooltip);
    setButtonRole(c.enableLayers, ButtonRole::quiet);
    c.options.setComponentID("home.scenes.options");
    for (auto* b : { &c.ownXY, &c.resetPoints, &c.goTo, &c.enableLayers, &c.options })
        addChildComponent(*b);

    c.sceneName.setComponentID("home.scenes.name");
    c.sceneName.setTooltip(nameTooltip);
    // Editing starts on a double click, not on a single one. The last argument keeps the typed
    // text when the field loses focus instead of discarding it.
    c.sceneName.setEditable(false, true, false);
    c.hint.setComponentID("home.scenes.hint");
    for (auto* label : { &c.sceneName, &c.hint })
    {
        label->setFont(tembra::ui::style::font(11.0f));
        label->setBorderSize({});
        addChildComponent(*label);
    }

    for (size_t k = 0; k < fxPowerButtons.size(); ++k)
        fxPowerButtons[k].onClick = [this, k] {
            // The slot is looked up at the click because k is a row and not a slot. A negative
            // slot marks a row with no effect behind it, and its button does nothing.
            if (const int slot = fxRowSlots[k]; slot >= 0)
            {
                // Slots count from 0 and IDs from 1: slot 2 is "fxSlot3Enabled".
                const auto id = "fxSlot" + juce::String(slot + 1) + "Enabled";
                writeParameter(id, value(id) >= 0.5f ? 0.0f : 1.0f);
                // writeParameter merely repaints, so the rack summary has to be brought up to date
                // here.
                refreshFxRackSummary();
            }
        };

    liveSurface = std::make_unique<tembra::ui::SurfaceLiveTest>(processor);
    liveSurface->setComponentID("home.vector.liveSurface");
    addChildComponent(*liveSurface);
    getProperties().set("surfaceMode", 0);

    // Comes before the refresh, which ends by calling refreshSceneControls.
    setupSceneControls();
    refreshHomePerformance();
}

void Tembra3Dashboard::layoutHomePerformance()
{
    // A resize can arrive before setup, when there is nothing to place yet.
    if (performance == nullptr)
        return;
    auto& c = *performance;

    // DEZUV EDU: the three macros under the DNA preview, EVOLVE and KEEP LOW below.
    const auto& D = dnaBox;
    const int dialTop = D.y + 120, buttonTop = D.y + D.h - 32;
    // The height is held at 0 when the box is too low for dials between the preview and the
    // buttons, since a negative height is no valid size.
    const int dialW = (D.w - 28) / 3, dialH = std::max(buttonTop - dialTop - 4, 0);
    c.mass.setBounds(D.x + 14, dialTop, dialW, dialH);
    c.grain.setBounds(D.x + 14 + dialW, dialTop, dialW, dialH);
    // The last dial takes the remainder of the division: a box 300 wide leaves 272, so two dials
    // of 90 and one of 92.
    c.motion.setBounds(D.x + 14 + 2 * dialW, dialTop, D.w - 28 - 2 * dialW, dialH);
    c.evolve.setBounds(D.x + 14, buttonTop, 100, 24);
    c.keepLow.setBounds(D.x + 120, buttonTop, 96, 24);

    const auto& M = modulationBox;
    const int mr = M.x + M.w, mb = M.y + M.h;
    // Open and close share the right end of the header and overlap, so they must not be visible
    // together.
    c.scenesOpen.setBounds(mr - 88, M.y + 6, 74, 22);
    c.scenesClose.setBounds(mr - 100, M.y + 6, 86, 22);
    // Ends 6 px before the wider close button, not the open one, so it fits the header while the
    // scene editor is open.
    c.capture.setBounds(mr - 192, M.y + 6, 86, 22);
    c.starter.setBounds(mr - 502, M.y + 6, 154, 22);
    // Shares its row with the scene name, which ends 8 px to the left of it.
    c.goTo.setBounds(M.x + 110, M.y + 78, 52, 20);
    // This button, the options and the point reset are stacked from the bottom edge, so they keep
    // clear of the hint line at any box height but approach the upper rows as the box gets lower.
    c.enableLayers.setBounds(M.x + 18, mb - 104, 144, 21);
    c.ownXY.setBounds(M.x + 18, M.y + 48, 144, 28);
    c.resetPoints.setBounds(M.x + 18, mb - 54, 144, 21);
    c.sceneName.setBounds(M.x + 18, M.y + 78, 84, 20);
    c.options.setBounds(M.x + 18, mb - 80, 144, 21);
    c.hint.setBounds(M.x + 20, mb - 28, M.w - 40, 22);

    const auto& V = vectorBox;
    const int vr = V.x + V.w, vb = V.y + V.h;
    c.vectorScenes.setBounds(vr - 122, vb - 46, 72, 26);
    c.details.setButtonText("...");
    c.details.setBounds(vr - 42, vb - 46, 28, 26);
    // The bottom row of the vector box holds the bank at the left and scenes and details at the
    // right; POWER XY and MIDI XY sit in the row above.
    c.bank.setBounds(V.x + 18, vb - 46, 112, 26);
    c.power.setBounds(V.x + 18, vb - 89, 138, 21);
    c.midiXY.setBounds(V.x + 164, vb - 89, 76, 21);
    // Covers exactly the area of the vector graph, so the live surface can stand in its place.
    liveSurface->setBounds(vectorGraphBounds());

    const auto& X = performanceBox;
    c.fx.setBounds(X.x + 14, X.y + 6, 44, 22);
    c.macros.setBounds(X.x + 64, X.y + 6, 72, 22);
    layoutFxRows();

    // The scene dials are placed by one of two layouts depending on the workspace, while the
    // custom lanes are laid out in both cases.
    if (scenes != nullptr)
    {
        if (vectorWorkspace)
            layoutVectorScenes();
        else
            layoutHomeSceneDials();
        layoutCustomSceneLanes();
    }
}

// The flag is set first because layout and visibility are both worked out from it; the repaint
// then covers the vector box, where the detail controls sit.
void Tembra3Dashboard::showDetails(bool shown)
{
    detailsShown = shown;
    resized();
    refreshHomePerformance();
    repaint(rect(vectorBox));
}

void Tembra3Dashboard::evolveDna()
{
    // Flushed before the new step is opened and again after the last write, so that the step is
    // framed around the macro values and earlier edits stay outside it.
    flushParameterState();
    processor.getUndoManager().beginNewTransaction("Evolve Dezuv EDU");
    // evolveRandom, when set, supplies the seed and makes the outcome predictable. Otherwise the
    // signed random number is reinterpreted, so negative values are used as seeds too.
    const std::uint32_t seed = evolveRandom ? evolveRandom()
                                            : static_cast<std::uint32_t>(juce::Random::getSystemRandom().nextInt());
    const auto targets = tembra::ui::home::evolveTargets(tembra::ui::home::evolveDraws(seed));
    // KEEP LOW skips the write and not the draw, so the same seed gives the same GRAIN and MOTION
    // either way.
    if (!performance->keepLow.getToggleState())
        writeParameter("soundDnaMass", targets[0]);
    writeParameter("soundDnaGrain", targets[1]);
    writeParameter("soundDnaMotion", targets[2]);
    flushParameterState();
}

// Works out visibility, toggle states and texts afresh from the view flags, the selected vizer
// item and the shown bank. It can be called after any change of these, in any order, and does not
// move a control.
void Tembra3Dashboard::refreshHomePerformance()
{
    if (performance == nullptr)
        return; // still being set up
    auto& c = *performance;

    // These buttons and the two after them are hidden in every state; the display box is what
    // shows the current view.
    for (auto& button : viewButtons)
        button.setVisible(false);
    liveTestButton.setVisible(false);
    dreamWaveButton.setVisible(false);
    motionStatus.setVisible(vectorKind != terrainKind);

    const int vizerItem = vizerModeBox.getSelectedId();
    // Finds the entry of the display box that stands for the current view. 3 is the plain surface,
    // which also serves when no other case applies.
    int displayItem = 3;
    switch (vectorKind)
    {
        case wireKind: displayItem = 7; break;
        case shapeKind: displayItem = 8; break;
        case orbitKind: displayItem = 6; break;
        case scopeKind: displayItem = 9; break;
        // Items below 6 all give entry 10; from there the entry is the item plus 5, so 6 gives 11
        // and 7 gives 12.
        case vizerKind: displayItem = vizerItem < firstCustomVizerItem ? 10 : vizerItem + 5; break;
        case terrainKind: displayItem = 2; break;
        // A surface mode of 1 or 2 takes precedence over the dream wave, which counts in the
        // remaining modes.
        default: displayItem = surfaceMode == 1 ? 4 : (surfaceMode == 2 ? 5 : (dreamWaveShown ? 1 : 3)); break;
    }
    tembra::ui::syncChoiceFromState(displayBox, displayItem, {});

    const int shownBank = activeSceneBank();
    // The factory test is needed besides the bank test, because a factory map also reports CUSTOM
    // as the shown bank.
    c.power.setVisible(detailsShown && shownBank == customBank && factoryScene() == 0);
    c.midiXY.setVisible(detailsShown);
    // Set without notification, since this mirrors the parameter and must not act like a click.
    doraziToggle.setToggleState(value("doraziAmount") > 0.0f, juce::dontSendNotification);

    // Macro dials and the FX rack share one area, so their visibility comes from the same flag
    // with opposite sense.
    for (auto& dial : macroDials)
        dial.setVisible(!performanceFxShown);
    c.macros.setToggleState(!performanceFxShown, juce::dontSendNotification);
    c.fx.setToggleState(performanceFxShown, juce::dontSendNotification);
    addEffectButton.setVisible(performanceFxShown);
    fxViewport.setVisible(performanceFxShown);
    rackOffButton.setVisible(false);
    refreshFxRackSummary();

    c.details.setToggleState(detailsShown, juce::dontSendNotification);
    const bool vizer = vectorKind == vizerKind;
    sculptLabel.setVisible(detailsShown && !vizer);
    sculptModeBox.setVisible(detailsShown && !vizer);
    sculptAmountSlider.setVisible(detailsShown && !vizer);
    vizerModeBox.setVisible(detailsShown && vizer);
    // The rate does not depend on detailsShown: it stays at hand for as long as the live terrain
    // runs, even with the details closed.
    terrainRateSlider.setVisible(vizer && vizerItem == liveTerrainVizerItem);
    terrainRateLabel.setVisible(vizer && vizerItem == liveTerrainVizerItem);
    // Shown for every view but the vizer's items from 6 on, and then only while details are open.
    for (auto& button : atmosphereButtons)
        button.setVisible(detailsShown && (!vizer || vizerItem < firstCustomVizerItem));

    coordinatesLabel.setVisible(false);
    weightsLabel.setVisible(false);

    // Keeps the index inside bankNames, which is read further down.
    const int bank = std::clamp(shownBank, 0, 3);
    morphDial.setCaption(bank == oscMixBank ? "MORPH" : "DEPTH");
    morphDial.getProperties().set("selectedSceneBank", bank);
    // For bank 2 the alias is "sceneLayerDepth2", which ties the one dial to the depth of
    // whichever bank is shown.
    morphDial.getProperties().set("sceneDepthAlias", "sceneLayerDepth" + juce::String(bank));
    juce::String tooltip = oscMixDepthTooltip;
    if (bank != oscMixBank)
    {
        tooltip = juce::String(bankNames[bank])
                  + " scene depth. Modulation changes this layer's blend of A-D values while preserving the other layers.";
        // The sentences are added to the text built above; FX and CUSTOM each get one, TONE none.
        if (bank == 2)
            tooltip << " Shared effects require a Global source.";
        if (bank == customBank)
            tooltip << " Poly sources affect synth lanes; shared effects follow Global sources.";
    }
    // While previewing, the SCENES refresh words the dial.
    if (!sceneBankPreview() && morphDial.getProperties()["homeDepthTooltip"].toString() != tooltip)
    {
        morphDial.getProperties().set("homeDepthTooltip", tooltip);
        morphDial.setHelpText(tooltip);
    }
    refreshSceneControls();
}
