// The HOME control catalogue: every control of the page with its component
// ID, caption, tooltip, button role, parameter binding and callback, added
// visible or hidden. Positions are the layout's (HomeLayout.cpp). [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/foundation/Typography.h"
#include "ui/home/HomeControlTables.h"
#include "ui/modulation/MsegEditor.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"
#include "ui/foundation/I18n.h"

namespace
{
namespace tables = tembra::ui::home::controls;
using tembra::ui::style::ButtonRole;
using tembra::ui::style::setButtonRole;

const juce::Identifier terrainResponseId { "uiTerrainResponseHz" };
// Property names in the state tree. Changing either string would make saved settings fall back to
// their defaults.
const juce::Identifier vizerModeId { "uiVizerMode" };
// Serves as the fallback for a missing property, the double-click value and the value setup does
// not store, so these three stay equal.
constexpr double defaultTerrainRate = 2.0;
// Page numbers handed to onNavigate. The browser pages follow one another from 10, so oscillator
// index 2 opens 12.
constexpr int fxPageTarget = 5, matrixTarget = 2, routingTarget = 3, firstBrowserTarget = 10;
// Modulation source numbers of the MSEGs in tab order: the third tab selects source 18.
// sourceAccentRole repeats these four numbers and must change with them.
constexpr std::array<int, 4> msegSources { 5, 6, 18, 19 };

// Lets setupOscillatorCards pick an oscillator's six parameter names by index.
const std::array<const std::array<const char*, 6>*, 4> oscDialParameters {
    &tables::oscDialParametersA, &tables::oscDialParametersB, &tables::oscDialParametersC, &tables::oscDialParametersD
};

// Item IDs must not be zero, because ComboBox reports 0 when nothing is selected.
template <std::size_t N>
void addItems(juce::ComboBox& box, const std::array<tables::Item, N>& items)
{
    for (const auto& item : items)
        box.addItem(item.text, item.id);
}

// Filter model of a model box item: 1..4 the old models, 101..106 the named
// ones, 107..111 the circuits; -1 for anything else.
int filterModelOfItem(int id)
{
    // The order is not numeric: item 103 gives model 4 and item 105 gives model 3. Items 1 and 101
    // both lead to model 0.
    constexpr std::array<int, 6> named { 0, 1, 4, 5, 3, 6 };
    if (id >= 1 && id <= 4)
        return id - 1;
    if (id >= 101 && id <= 106)
        return named[static_cast<size_t>(id - 101)];
    // Item 107 gives model 7 and item 111 gives model 11.
    if (id >= 107 && id <= 111)
        return id - 100;
    // This also covers ID 0, an empty selection, which the model box's callback then skips.
    return -1;
}

// Accent role of modulation source s by its kind and number.
int sourceAccentRole(int s)
{
    if (s == 5 || s == 6 || s == 18 || s == 19)
        return 6;
    if ((s >= 3 && s <= 4) || (s >= 8 && s <= 13))
        return 3;
    // Numbers the envelopes in a row: sources 0..2 keep their number, 7 becomes 3, and 14..17
    // become 4..7. The remainder then repeats the four roles, so source 15 gives 5 and uses role
    // 1. The MSEG sources and 3, 4 and 8..13 must be sorted out before this line.
    const int envelope = s <= 2 ? s : (s == 7 ? 3 : s - 10);
    return tembra::ui::style::envelopeAccentRoles[envelope % 4];
}

// Sources 10..17 start hidden. This matters only until the state holds a saved choice for the
// source.
bool shortcutShownByDefault(int s)
{
    return s <= 9 || s >= 18;
}
} // namespace

// Builds the controls group by group, then refreshes them. addAndMakeVisible shows a control at
// once, while addChildComponent leaves it hidden until other code shows it. Each setup step must
// come before the refresh or selection that touches its controls.
void Tembra3Dashboard::setup()
{
    auto& tree = processor.getParameterState();

    pageHeader.title = "HOME";
    pageHeader.subtitle = "Oscillators, Ruvoro Vovo, filters and performance controls.";
    pageHeader.showWave = false;
    pageHeader.setComponentID("home.pageHeader");
    addAndMakeVisible(pageHeader);

    // DEZUV EDU sub-panels and their two switches.
    addChildComponent(subNoisePanel);
    addChildComponent(doraziPanel);
    doraziToggle.setComponentID("home.dorazi.toggle");
    doraziToggle.setTooltip(tables::doraziToggleTooltip);
    setButtonRole(doraziToggle, ButtonRole::quiet);
    // The panel is shown before it takes the focus, because a hidden component cannot hold
    // keyboard focus.
    doraziToggle.onClick = [this] {
        showDorazi(true);
        doraziPanel.grabKeyboardFocus();
    };
    // Closing returns the focus to the switch that opens the panel, so keyboard users do not lose
    // their place.
    doraziPanel.onClose = [this] {
        showDorazi(false);
        doraziToggle.grabKeyboardFocus();
    };
    // Opens the other panel without asking for this one to close, and raises it. toFront(false)
    // does not move the focus, so the next call does.
    doraziPanel.onOpenSubNoise = [this] {
        showSubNoise(true);
        subNoisePanel.toFront(false);
        subNoisePanel.grabKeyboardFocus();
    };
    subNoiseToggle.setComponentID("home.subNoise.toggle");
    subNoiseToggle.setTooltip(tables::subNoiseToggleTooltip);
    setButtonRole(subNoiseToggle, ButtonRole::quiet);
    // A second click closes the panel. This path does not move the focus, unlike the panel's own
    // close callback.
    subNoiseToggle.onClick = [this] {
        if (subNoisePanel.isVisible())
        {
            showSubNoise(false);
            return;
        }
        showSubNoise(true);
        subNoisePanel.toFront(false);
        subNoisePanel.grabKeyboardFocus();
    };
    subNoisePanel.onClose = [this] {
        showSubNoise(false);
        subNoiseToggle.grabKeyboardFocus();
    };
    subNoisePanel.onOpenDorazi = [this] {
        showDorazi(true);
        doraziPanel.grabKeyboardFocus();
    };
    addAndMakeVisible(doraziToggle);
    addAndMakeVisible(subNoiseToggle);

    setupOscillatorCards();
    sharedUnison.bind(tree);
    addAndMakeVisible(sharedUnison);
    refreshOscillatorWaveControls();

    setupFilterCards();

    for (size_t k = 0; k < macroDials.size(); ++k)
    {
        auto& dial = macroDials[k];
        const int n = static_cast<int>(k) + 1;
        // The accent changes every two macros: 1 and 2 use role 0, 3 and 4 use role 1, and a fifth
        // would use role 0 again.
        dial.bind(tree, "macro" + juce::String(n), "MACRO " + juce::String(n), "%", (static_cast<int>(k) >> 1) & 1);
        dial.badgeNumber = n;
        dial.maximumKnobSize = 62;
        dial.setHelpText(tables::macroTooltip);
        addAndMakeVisible(dial);
    }

    setupModulationStrip();

    routingButton.setComponentID("home.routing");
    setButtonRole(routingButton, ButtonRole::quiet);
    routingButton.setTooltip(tables::routingTooltip);
    // The callback is tested at each click, so the owner may set onNavigate after setup, or leave
    // it empty.
    routingButton.onClick = [this] { if (onNavigate) onNavigate(routingTarget); };
    addAndMakeVisible(routingButton);

    setupVectorControls();
    setupFxRack();
    setupHomePerformance();

    refreshFilterControls();
    // Selects the first source only after setupModulationStrip has made the shortcuts, dials and
    // editors that show it.
    selectModulationSource(0);
    collectWatchedParameters();
}

// Builds the four oscillator cards in one pass. Parameter names and component IDs count from 1,
// while callbacks capture the zero-based index that the processor and page methods take.
void Tembra3Dashboard::setupOscillatorCards()
{
    auto& tree = processor.getParameterState();
    // The first two oscillators share an accent role.
    constexpr std::array<int, 4> accentRoles { 0, 0, 1, 2 };
    for (int i = 0; i < 4; ++i)
    {
        auto& card = oscillatorControls[static_cast<size_t>(i)];
        const juce::String n(i + 1);
        const juce::String letter = juce::String::charToString(static_cast<juce::juce_wchar>('A' + i));
        const auto& parameters = *oscDialParameters[static_cast<size_t>(i)];
        for (size_t d = 0; d < card.dials.size(); ++d)
        {
            auto& dial = card.dials[d];
            dial.bind(tree, parameters[d], tables::oscDialCaptions[d], tables::oscDialUnits[d],
                      accentRoles[static_cast<size_t>(i)]);
            dial.setComponentID("home.osc" + n + "." + tables::oscDialSuffixes[d]);
            dial.maximumKnobSize = 45;
            addAndMakeVisible(dial);
        }
        // Positions inside the dial array, and equally inside the parameter, caption and suffix
        // tables. Reordering one of those means changing these too.
        constexpr size_t level = 2, fine = 3, drift = 4;
        // The tooltip is rebuilt only when the help text differs, so dials that already carry it
        // are left alone.
        for (auto [d, help] : { std::pair { fine, tables::fineTooltip }, std::pair { drift, tables::driftTooltip } })
            if (card.dials[d].getHelpText() != help)
            {
                card.dials[d].setHelpText(help);
                card.dials[d].updateTooltip();
            }
        tembra::ui::configureLevelInteraction(card.dials[level].knob, parameters[level]);

        card.power.oscillatorIndex = i;
        card.power.setComponentID("home.osc" + n + ".enabled");
        card.power.setButtonText("OSC " + letter + " power");
        card.power.setTooltip(tables::powerTooltip);
        setButtonRole(card.power, ButtonRole::quiet);
        // The old attachment goes before a new one is made, so the button is never tied to the
        // parameter twice. If the parameter does not exist, the button stays unattached.
        card.powerAttachment.reset();
        if (tree.getParameter("osc" + n + "Enabled") != nullptr)
            card.powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
                tree, "osc" + n + "Enabled", card.power);
        addAndMakeVisible(card.power);

        card.engine.setComponentID("home.osc" + n + ".engine");
        card.engine.setTooltip("Open and focus the sound engine for OSC " + letter + " on TONE.");
        setButtonRole(card.engine, ButtonRole::quiet);
        card.engine.onClick = [this, i] { if (onOpenEngine) onOpenEngine(i); };
        addAndMakeVisible(card.engine);

        card.wave.setComponentID("home.osc" + n + ".edit");
        card.wave.setTooltip(tables::waveTooltip);
        setButtonRole(card.wave, ButtonRole::quiet);
        // Whether the oscillator uses a table is asked at click time, so the button follows later
        // engine changes. For other engines a click does nothing.
        card.wave.onClick = [this, i] {
            if (processor.oscillatorUsesTable(i) && onNavigate)
                onNavigate(firstBrowserTarget + i);
        };
        addAndMakeVisible(card.wave);

        card.preview.setComponentID("home.osc" + n + ".preview");
        card.preview.setTitle("OSC " + letter + " animation");
        card.preview.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // Starting value of the property that toggleOscillatorAnimation keeps in step with its
        // pause flag.
        card.preview.getProperties().set("paused", false);
        card.preview.setTooltip(tables::previewTooltip);
        card.preview.onClick = [this, i] { toggleOscillatorAnimation(i); };
        card.preview.onPopupMenu = [this, i] { showOscillatorMenu(i); };
        addAndMakeVisible(card.preview);
    }
}

// Builds both filter cards. The index f doubles as the accent role, so each filter's controls
// share one colour role.
void Tembra3Dashboard::setupFilterCards()
{
    auto& tree = processor.getParameterState();
    for (int f = 0; f < 2; ++f)
    {
        auto& card = filterControls[static_cast<size_t>(f)];
        const juce::String n(f + 1);
        const juce::String prefix = "home.filter" + n;

        card.details.setComponentID(prefix + ".details");
        card.details.setTitle("Filter " + n + " character");
        card.details.setTooltip("Open Filter " + n + " model, response, slope, drive and vowel controls on CHARACTER.");
        setButtonRole(card.details, ButtonRole::quiet);
        card.details.onClick = [this, f] { if (onOpenFilter) onOpenFilter(f); };
        addAndMakeVisible(card.details);

        card.sceneCutoff.setComponentID(prefix + ".sceneCutoff");
        card.sceneCutoff.getProperties().set("accentRole", f);
        // Bound to the processor and the filter index before the first refresh, so that the
        // refresh has something to read.
        card.sceneCutoff.bind(processor, f);
        card.sceneCutoff.refresh();
        // A mode change affects more than this control, so both filter cards are refreshed and the
        // whole page is repainted.
        card.sceneCutoff.onModeChanged = [this] {
            refreshFilterControls();
            repaint();
        };
        // Added hidden, unlike the cutoff dial.
        addChildComponent(card.sceneCutoff);

        card.stereo.setComponentID(prefix + ".stereo");
        card.stereo.setClickingTogglesState(true);
        setButtonRole(card.stereo, ButtonRole::quiet);
        card.stereo.setTooltip(tables::stereoTooltip);
        card.stereo.getProperties().set("accentRole", f);
        if (tree.getParameter("filter" + n + "StereoEnabled") != nullptr)
            card.stereoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
                tree, "filter" + n + "StereoEnabled", card.stereo);
        // The attachment writes the parameter; this callback only brings the controls and the
        // picture into line with the new state.
        card.stereo.onClick = [this] {
            refreshFilterControls();
            repaint();
        };
        addAndMakeVisible(card.stereo);

        card.spread.bind(tree, "filter" + n + "CutoffSpread", "L/R SPREAD", "st", f);
        // For spread and mix the ID goes on the inner knob and not on the dial, so a search among
        // the page's direct children will not find it.
        card.spread.knob.setComponentID(prefix + ".spread");
        card.spread.setHelpText(tables::spreadTooltip);
        card.mix.bind(tree, "filter" + n + "Mix", "MIX", "%", f);
        card.mix.knob.setComponentID(prefix + ".mix");
        for (auto* dial : { &card.spread, &card.mix })
        {
            dial->compactReadout = true;
            dial->maximumKnobSize = 40;
        }
        const bool first = f == 0;
        // The first filter's names carry no number for these four parameters, while spread, mix
        // and stereo are numbered for both filters.
        card.cutoff.bind(tree, first ? "filterCutoffHz" : "filter2CutoffHz", "CUTOFF", "Hz", f);
        card.cutoff.maximumKnobSize = 60;
        card.resonance.bind(tree, first ? "filterResonance" : "filter2Resonance", "RESONANCE", "%", f);
        card.resonance.maximumKnobSize = 56;
        card.drive.bind(tree, first ? "filterDriveDb" : "filter2DriveDb", "DRIVE", "dB", f);
        card.drive.maximumKnobSize = 48;
        card.keytrack.bind(tree, first ? "filterKeyTracking" : "filter2KeyTracking", "KEYTRACK", "%", f);
        card.keytrack.maximumKnobSize = 48;
        for (auto* dial : { &card.spread, &card.mix, &card.cutoff, &card.resonance, &card.drive, &card.keytrack })
        {
            dial->getProperties().set("accentRole", f);
            addAndMakeVisible(*dial);
        }

        card.model.setComponentID(prefix + ".model");
        addItems(card.model, tables::filterModels);
        card.model.setTooltip(tables::modelTooltip);
        card.model.getProperties().set("accentRole", f);
        // No attachment is made for this box, because its IDs are not model numbers. The choice is
        // translated first and then handed to the processor: item 104 sets model 5. An ID that
        // translates to -1 changes nothing, yet the controls are still refreshed.
        card.model.onChange = [this, f] {
            if (const int model = filterModelOfItem(filterControls[static_cast<size_t>(f)].model.getSelectedId()); model >= 0)
                processor.setFilterCharacterModel(f, model);
            refreshFilterControls();
        };
        addAndMakeVisible(card.model);

        card.response.setComponentID(prefix + ".response");
        addItems(card.response, tables::filterResponses);
        card.response.setTooltip(tables::responseTooltip);
        card.response.getProperties().set("accentRole", f);
        addAndMakeVisible(card.response);
        // Runs once both boxes have their items and the dials are bound.
        setupFilterCardCallbacks(f);
    }
}

// Builds the source picker, the list of shortcuts, the editors and the option boxes. The box, the
// shortcuts and the MSEG tabs all lead to selectModulationSource, which keeps one path for
// changing the source.
void Tembra3Dashboard::setupModulationStrip()
{
    auto& tree = processor.getParameterState();
    modSourceBox.setComponentID("home.modulation.source");
    // Items follow the table's display order, but their IDs are the source number plus one, since
    // 0 means no selection. The callback takes the one off again.
    for (const int s : tables::modSourceOrder)
        modSourceBox.addItem(tables::modSourceNames[static_cast<size_t>(s)], s + 1);
    modSourceBox.setTooltip(tables::sourceBoxTooltip);
    modSourceBox.onChange = [this] {
        if (const int id = modSourceBox.getSelectedId(); id >= 1)
            selectModulationSource(id - 1);
    };
    addAndMakeVisible(modSourceBox);

    modPinButton.setComponentID("home.modulation.pin");
    modPinButton.setTooltip(tables::pinTooltip);
    // The menu is built at each click, so it reflects the sources hidden at that moment.
    modPinButton.onClick = [this] {
        auto menu = hiddenSourceMenu();
        menu.setLookAndFeel(&modPinButton.getLookAndFeel()); // its window would use the default look
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&modPinButton),
                                         [safe = juce::Component::SafePointer<Tembra3Dashboard>(this)](int id) {
                                             // The menu closes later, when the page may already be
                                             // gone; the safe pointer is null in that case. A
                                             // dismissed menu reports 0, which is passed on like
                                             // any other result.
                                             if (safe != nullptr)
                                                 safe->restoreModulationSource(id);
                                         });
    };
    addAndMakeVisible(modPinButton);

    modSourcesViewport.setComponentID("home.modulation.sourcesViewport");
    // False leaves ownership with the page, so the viewport will not delete the content.
    modSourcesViewport.setViewedComponent(&modSourcesContent, false);
    modSourcesViewport.setScrollBarsShown(true, false);
    modSourcesViewport.setScrollBarThickness(8);
    addAndMakeVisible(modSourcesViewport);

    const auto state = stateTree();
    for (int s = 0; s < 20; ++s)
    {
        const auto k = static_cast<size_t>(s);
        auto& shortcut = modShortcuts[k];
        // Shortcuts look up their source through this table at click time. It starts as row k for
        // source k, and changing an entry redirects the button without a new callback.
        modButtonSource[k] = s;
        shortcut.setButtonText(tables::modSourceNames[k]);
        // Component IDs count from 1 here, but the visibility properties below count from 0:
        // source 0 has the ID homeModSource1 and the property uiHomeModVisible0.
        shortcut.setComponentID("homeModSource" + juce::String(s + 1));
        shortcut.getProperties().set("accentRole", sourceAccentRole(s));
        shortcut.getProperties().set("sourceRow", true);
        shortcut.setTooltip(tables::shortcutTooltip);
        shortcut.onClick = [this, k] { selectModulationSource(modButtonSource[k]); };
        auto& hide = modHideButtons[k];
        hide.setButtonText("X");
        hide.setComponentID("home.modulation.hide" + juce::String(s + 1));
        hide.setTooltip(tables::hideTooltip);
        setButtonRole(hide, ButtonRole::quiet);
        // Updates the flag and the stored property together, then lays the list out again. The
        // null undo manager keeps the change out of the undo history.
        hide.onClick = [this, k] {
            modSourceVisible[k] = false;
            stateTree().setProperty("uiHomeModVisible" + juce::String(static_cast<int>(k)), false, nullptr);
            layoutModulationSources();
        };
        // A saved choice wins; without one shortcutShownByDefault decides. The name must match the
        // one written by the hide button.
        modSourceVisible[k] = state.getProperty("uiHomeModVisible" + juce::String(s), shortcutShownByDefault(s));
        // Both buttons start hidden inside the scrolled content, whatever the flag says.
        modSourcesContent.addChildComponent(shortcut);
        modSourcesContent.addChildComponent(hide);
        modSourceButtons[k] = &shortcut;
    }

    // Only size and visibility are set; these dials get no parameter in this loop, unlike the
    // macro dials.
    for (auto& dial : modDials)
    {
        dial.maximumKnobSize = 47;
        addAndMakeVisible(dial);
    }

    envelopeEditor = std::make_unique<Tembra3EnvelopeEditor>(tree, processor.getUndoManager(), 0);
    envelopeEditor->setComponentID("home.envelope.editor");
    addChildComponent(*envelopeEditor);
    msegEditor = std::make_unique<Tembra3MsegEditor>(processor);
    msegEditor->setComponentID("home.mseg.editor");
    msegEditor->setCompactHomeMode();
    // Turns the selected source into an MSEG index: source 18 opens editor 2. If the selected
    // source is not an MSEG, nothing opens.
    msegEditor->onOpenFullEditor = [this] {
        for (size_t k = 0; k < msegSources.size(); ++k)
            if (msegSources[k] == selectedModSource && onOpenMseg)
                onOpenMseg(static_cast<int>(k));
    };
    addChildComponent(*msegEditor);
    // The number of tabs must not exceed msegSources, which each callback indexes with its own k.
    for (size_t k = 0; k < msegTabs.size(); ++k)
    {
        auto& tab = msegTabs[k];
        const juce::String number(static_cast<int>(k) + 1);
        tab.setButtonText(number);
        tab.setComponentID("home.mseg.tab" + number);
        tab.setTooltip("MSEG " + number);
        tab.onClick = [this, k] { selectModulationSource(msegSources[k]); };
        addChildComponent(tab);
    }

    // Holds a reference to a box with its texts, so the loop below can treat all eight alike. A
    // null title leaves the component's title untouched.
    struct BoxRow
    {
        juce::ComboBox& box;
        const char* id;
        const char* tooltip;
        const char* title;
    };
    const BoxRow rows[] = { { envelopeModeBox, "home.envelope.mode", tables::envelopeModeTooltip, nullptr },
                            { lfoWaveBox, "home.modulation.wave", tables::lfoWaveTooltip, nullptr },
                            { retriggerBox, "home.modulation.retrigger", tables::retriggerTooltip, nullptr },
                            { rateModeBox, "home.modulation.rateMode", tables::rateModeTooltip, nullptr },
                            { scopeBox, "home.modulation.scope", "SCOPE", "SCOPE" },
                            { polarityBox, "home.modulation.polarity", tables::polarityTooltip, "POLARITY" },
                            { cycleModeBox, "home.modulation.cycleMode", tables::cycleModeTooltip, "CYCLE MODE" },
                            { syncRateBox, "home.modulation.syncRate", tables::syncRateTooltip, nullptr } };
    addItems(envelopeModeBox, tables::envelopeModes);
    addItems(lfoWaveBox, tables::lfoWaves);
    addItems(retriggerBox, tables::retriggerModes);
    addItems(rateModeBox, tables::rateModes);
    addItems(scopeBox, tables::scopes);
    addItems(polarityBox, tables::polarities);
    addItems(cycleModeBox, tables::cycleModes);
    // The boxes are added hidden, since which of them apply depends on the selected source.
    for (const auto& row : rows)
    {
        row.box.setComponentID(row.id);
        row.box.setTooltip(row.tooltip);
        if (row.title != nullptr)
            row.box.setTitle(row.title);
        addChildComponent(row.box);
    }

    setButtonRole(matrixButton, ButtonRole::quiet);
    matrixButton.onClick = [this] { if (onNavigate) onNavigate(matrixTarget); };
    addChildComponent(matrixButton);
    loopButton.setComponentID("home.envelope.loop");
    loopButton.setClickingTogglesState(true);
    setButtonRole(loopButton, ButtonRole::quiet);
    loopButton.setTooltip(tables::loopTooltip);
    addAndMakeVisible(loopButton);
    // Called after the option boxes have their items and the loop button exists.
    wireModulationCallbacks();

    fixedVelocity.bind(tree, "home.fixedVelocity");
    addAndMakeVisible(fixedVelocity);
}

// Builds the controls around the vector display. Some settings live in the state tree, some in the
// project options and some in parameters, while surfaceMode is only a member and a component
// property.
void Tembra3Dashboard::setupVectorControls()
{
    auto& tree = processor.getParameterState();
    auto& options = processor.getProjectOptions();

    motionButton.setComponentID("home.vector.motion");
    motionButton.setTitle("Vector Motion controls");
    setButtonRole(motionButton, ButtonRole::quiet);
    motionButton.setTooltip(tables::motionTooltip);
    motionButton.onClick = [this] { if (onOpenVectorMotion) onOpenVectorMotion(); };
    addAndMakeVisible(motionButton);

    liveTestButton.setComponentID("home.vector.liveTest");
    setButtonRole(liveTestButton, ButtonRole::quiet);
    liveTestButton.setTooltip(tables::liveTestTooltip);
    // Steps through the modes and wraps to the first: with three texts, mode 2 goes back to 0. The
    // property is updated along with the member so that both tell the same mode.
    liveTestButton.onClick = [this] {
        surfaceMode = (surfaceMode + 1) % static_cast<int>(tables::surfaceModeTexts.size());
        liveTestButton.setButtonText(tables::surfaceModeTexts[static_cast<size_t>(surfaceMode)]);
        getProperties().set("surfaceMode", surfaceMode);
        showLiveSurface();
        repaint(rect(vectorBox));
    };
    addAndMakeVisible(liveTestButton);
    getProperties().set("surfaceMode", 0);

    addItems(vizerModeBox, tables::vizerModes);
    vizerModeBox.setComponentID("home.vector.vizerMode");
    // A stored mode is limited to 0..6 before one is added for the item ID, so a stored 9 selects
    // ID 7. No notification is sent, so loading does not write the state.
    vizerModeBox.setSelectedId(juce::jlimit(0, 6, static_cast<int>(stateTree().getProperty(vizerModeId, 0))) + 1,
                               juce::dontSendNotification);
    vizerModeBox.setTooltip(tables::vizerModeTooltip);
    // Stores the ID less one, the reverse of the step above. An empty selection stores nothing but
    // still refreshes.
    vizerModeBox.onChange = [this] {
        if (const int id = vizerModeBox.getSelectedId(); id >= 1)
            stateTree().setProperty(vizerModeId, id - 1, nullptr);
        refreshHomePerformance();
        repaint(rect(vectorBox));
    };
    addChildComponent(vizerModeBox);

    terrainRateLabel.setComponentID("home.vector.terrainRateLabel");
    terrainRateLabel.setJustificationType(juce::Justification::centredRight);
    terrainRateLabel.setFont(tembra::ui::style::font(11.0f));
    addChildComponent(terrainRateLabel);
    terrainRateSlider.setComponentID("home.vector.terrainRate");
    terrainRateSlider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    terrainRateSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    terrainRateSlider.setRange(0.5, 8.0, 0.1);
    terrainRateSlider.setDoubleClickReturnValue(true, defaultTerrainRate);
    terrainRateSlider.setTooltip(tables::terrainRateTooltip);
    terrainRateSlider.onValueChange = [this] {
        const double hz = terrainRateSlider.getValue();
        // Opening the page with the default stores nothing.
        if (static_cast<double>(stateTree().getProperty(terrainResponseId, defaultTerrainRate)) != hz)
            stateTree().setProperty(terrainResponseId, hz, nullptr);
        tembra::ui::i18n::setFormattedText(terrainRateLabel, "Response  %1 Hz", { juce::String(hz, 1) });
    };
    // Sent synchronously so that the callback writes the label during setup: the default reads
    // "Response  2.0 Hz". The callback must therefore be assigned before this line.
    terrainRateSlider.setValue(static_cast<double>(stateTree().getProperty(terrainResponseId, defaultTerrainRate)),
                               juce::sendNotificationSync);
    addChildComponent(terrainRateSlider);

    dreamWaveButton.setComponentID("home.vector.dreamWave");
    dreamWaveButton.setTooltip(tables::dreamWaveTooltip);
    setButtonRole(dreamWaveButton, ButtonRole::quiet);
    dreamWaveShown = options.getUiVectorSurfaceStyle() == 1;
    dreamWaveButton.setToggleState(dreamWaveShown, juce::dontSendNotification);
    dreamWaveButton.onClick = [this] {
        // Off turns it on; on turns it off, except that a live Surface view
        // returns to the Vuzov Ozoz mesh.
        auto& o = processor.getProjectOptions();
        // While shown, view kind 3 always turns it off. For other kinds a live surface mode keeps
        // style 1, and the click only ends the live mode; with mode 0 it turns off.
        const int style = !dreamWaveShown ? 1 : (vectorKind == 3 ? 0 : (surfaceMode != 0 ? 1 : 0));
        o.setUiVectorSurfaceStyle(style);
        // Read back from the options instead of assumed, so the button shows the style that was
        // really stored.
        dreamWaveShown = o.getUiVectorSurfaceStyle() == 1;
        // The member, the property and the button text are reset together before showLiveSurface()
        // is called.
        surfaceMode = 0;
        getProperties().set("surfaceMode", 0);
        liveTestButton.setButtonText(tables::surfaceModeTexts[0]);
        showLiveSurface();
        dreamWaveButton.setToggleState(dreamWaveShown, juce::dontSendNotification);
        repaint(rect(vectorBox));
    };
    addAndMakeVisible(dreamWaveButton);

    sculptLabel.setText("SCULPT", juce::dontSendNotification);
    sculptLabel.setFont(tembra::ui::style::font(11.0f));
    addAndMakeVisible(sculptLabel);
    sculptModeBox.setComponentID("home.vector.sculpt.mode");
    addItems(sculptModeBox, tables::sculptModes);
    sculptModeBox.setTooltip(tables::sculptModeTooltip);
    // Destroyed first for the same reason as the oscillator power attachment. The box needs its
    // items before it is attached, or the parameter's choice could not be selected.
    sculptModeAttachment.reset();
    if (tree.getParameter("vectorSculptMode") != nullptr)
        sculptModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
            tree, "vectorSculptMode", sculptModeBox);
    addAndMakeVisible(sculptModeBox);

    sculptAmountSlider.setComponentID("home.vector.sculpt.amount");
    sculptAmountSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    sculptAmountSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 44, 22);
    sculptAmountSlider.setTextValueSuffix(" %");
    sculptAmountSlider.setTooltip(tables::sculptAmountTooltip);
    sculptAmountSlider.setTitle("Sculpt amount");
    sculptAmountAttachment.reset();
    if (tree.getParameter("vectorSculptAmount") != nullptr)
        sculptAmountAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            tree, "vectorSculptAmount", sculptAmountSlider);
    // The amount has an effect to show only when a sculpt mode other than the first is chosen, so
    // the slider starts disabled at mode 0.
    sculptAmountSlider.setEnabled(value("vectorSculptMode", 0.0f) > 0.5f);
    addAndMakeVisible(sculptAmountSlider);

    const int atmosphere = options.getUiVectorAtmosphere();
    for (size_t bit = 0; bit < atmosphereButtons.size(); ++bit)
    {
        auto& button = atmosphereButtons[bit];
        button.setButtonText(tables::atmosphereTexts[bit]);
        button.setComponentID("home.vector.atmosphere." + juce::String(static_cast<int>(bit)));
        button.setTooltip(tables::atmosphereTooltips[bit]);
        // Each button stands for one bit of the option: a value of 5 lights buttons 0 and 2.
        button.setToggleState(((atmosphere >> bit) & 1) != 0, juce::dontSendNotification);
        setButtonRole(button, ButtonRole::quiet);
        button.onClick = [this, bit] {
            auto& o = processor.getProjectOptions();
            // The bits are read again at each click and one is flipped, so the other buttons'
            // settings survive: pressing button 1 at 5 stores 7.
            const int bits = o.getUiVectorAtmosphere() ^ (1 << bit);
            o.setUiVectorAtmosphere(bits);
            atmosphereButtons[bit].setToggleState(((bits >> bit) & 1) != 0, juce::dontSendNotification);
            repaint(rect(vectorBox));
        };
        addAndMakeVisible(button);
    }

    // Matched by position to viewTexts and viewKinds, so the three must keep the same order. There
    // must be no more than six view buttons.
    const std::array<const char*, 6> viewTooltips { tables::surfaceViewTooltip, tables::orbitViewTooltip,
                                                    tables::surfaceViewTooltip, tables::shapeViewTooltip,
                                                    tables::scopeViewTooltip,   tables::vizerViewTooltip };
    for (size_t k = 0; k < viewButtons.size(); ++k)
    {
        auto& button = viewButtons[k];
        button.setButtonText(tables::viewTexts[k]);
        button.setComponentID("home.vector.view." + juce::String(tables::viewTexts[k]).toLowerCase());
        button.setTooltip(viewTooltips[k]);
        setButtonRole(button, ButtonRole::quiet);
        button.onClick = [this, k] {
            // Ends a drag in progress before the view kind changes under it.
            endVectorDrag();
            vectorKind = tables::viewKinds[k];
            // Sets all the buttons by hand, so exactly the clicked one stays lit, even when it was
            // lit already.
            for (size_t j = 0; j < viewButtons.size(); ++j)
                viewButtons[j].setToggleState(j == k, juce::dontSendNotification);
            refreshHomePerformance();
            repaint(rect(vectorBox));
        };
        addAndMakeVisible(button);
    }
    viewButtons[0].setToggleState(true, juce::dontSendNotification);

    displayBox.setComponentID("home.vector.display");
    addItems(displayBox, tables::vectorDisplays);
    displayBox.setTooltip(tables::displayTooltip);
    displayBox.onChange = [this] { selectVectorDisplay(displayBox.getSelectedId()); };
    // Set without notification, so selectVectorDisplay does not run during setup. It depends on
    // dreamWaveShown, which was read from the options above.
    displayBox.setSelectedId(dreamWaveShown ? 1 : 3, juce::dontSendNotification);
    addAndMakeVisible(displayBox);

    coordinatesLabel.setComponentID("home.vector.coordinates");
    coordinatesLabel.setTitle("Vector base and motion position");
    coordinatesLabel.setTooltip(tables::coordinatesTooltip);
    weightsLabel.setComponentID("home.vector.weights");
    weightsLabel.setTitle("Vector source gain preview");
    weightsLabel.setTooltip(tables::weightsTooltip);
    motionStatus.setComponentID("home.vector.status");
    motionStatus.setTitle("Global Vector Motion preview");
    motionStatus.setTooltip(tables::coordinatesTooltip);
    // The cast gives the list one element type, since motionStatus is of a class derived from
    // Label.
    for (auto* label : { &coordinatesLabel, &weightsLabel, static_cast<juce::Label*>(&motionStatus) })
    {
        label->setFont(tembra::ui::style::font(11.0f));
        label->setBorderSize({});
        label->setJustificationType(label == &motionStatus ? juce::Justification::centredRight
                                                           : juce::Justification::centredLeft);
        addAndMakeVisible(*label);
    }

    morphDial.bind(tree, "vectorAmount", "MORPH", "%", 1);
    morphDial.maximumKnobSize = 38;
    morphDial.sideLayout = true;
    morphDial.setHelpText(tables::morphTooltip);
    addAndMakeVisible(morphDial);

    baseX = parameter("vectorX");
    baseY = parameter("vectorY");
}

// Builds a fixed set of rows once. fxRowSlots says which effect slot a row stands for, so rows can
// be reassigned without new buttons or callbacks.
void Tembra3Dashboard::setupFxRack()
{
    fxViewport.setComponentID("home.fx.viewport");
    fxViewport.setViewedComponent(&fxRowsContent, false);
    fxViewport.setScrollBarsShown(true, false);
    fxViewport.setScrollBarThickness(10);
    addAndMakeVisible(fxViewport);
    // -1 marks a row without a slot.
    fxRowSlots.fill(-1);
    for (size_t r = 0; r < fxPowerButtons.size(); ++r)
    {
        const juce::String n(static_cast<int>(r) + 1);
        auto& power = fxPowerButtons[r];
        power.setButtonText("I/O");
        power.setComponentID("home.fx.power" + n);
        // A click does not flip the lit state by itself, so the button cannot show a state that
        // the effect does not have.
        power.setClickingTogglesState(false);
        power.getProperties().set("power", true);
        fxRowsContent.addAndMakeVisible(power);
        auto& detail = fxDetailButtons[r];
        detail.setComponentID("home.fx.detail" + n);
        detail.setClickingTogglesState(false);
        detail.getProperties().set("fxRow", true);
        // The slot is read at click time. A row holding slot 3 opens slot 3; an empty row, or one
        // without an onOpenFxSlot callback, goes to the effects page instead.
        detail.onClick = [this, r] {
            if (const int slot = fxRowSlots[r]; slot >= 0 && onOpenFxSlot)
                onOpenFxSlot(slot);
            else if (onNavigate)
                onNavigate(fxPageTarget);
        };
        fxRowsContent.addAndMakeVisible(detail);
    }
    setButtonRole(addEffectButton, ButtonRole::quiet);
    addEffectButton.getProperties().set("accentRole", 0);
    addEffectButton.setTooltip(tables::addEffectTooltip);
    addEffectButton.onClick = [this] { showFxAddMenu(); };
    addAndMakeVisible(addEffectButton);
    rackOffButton.setComponentID("home.fx.rackEnabled");
    // Starts disabled and hidden, and gets no click callback in this method.
    rackOffButton.setEnabled(false);
    addChildComponent(rackOffButton);
}
