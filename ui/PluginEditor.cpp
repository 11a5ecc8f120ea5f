// Construction, scale and skin, the timer's pass and teardown of the editor.
// The layout pass, paint and the mouse handlers are in PluginEditorLayout.cpp.
#include "ui/PluginEditor.h"

#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/output/Tembra3OutputAnalysisTap.h"
#include "plugin/processor/audition/PresetAuditionTables.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/macframe/AsyncCache.h"
#include "ui/dialogs/Tembra3DiagnosticsPanel.h"
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/filters/Tembra3FilterCircuitPanel.h"
#include "ui/fx/FxPageShell.h"
#include "ui/modulation/EnvelopeView.h"
#include "ui/modulation/LfoView.h"
#include "ui/modulation/ModulationRangeDisplay.h"
#include "ui/modulation/MsegEditor.h"
#include "ui/modulation/Tembra3ModulationDragButton.h"
#include "ui/pages/FilterSummaries.h"
#include "ui/pages/Tembra3OutputFinishPanel.h"
#include "ui/presets/Tembra3PresetAuditionControls.h"
#include "ui/presets/Tembra3PresetGeneratorPanel.h"
#include "ui/shell/EditorCanvas.h"
#include "ui/shell/SilentDefaultLook.h"
#include "ui/shell/Tembra3MidiLearnOverlay.h"
#include "ui/shell/TitleBarPreference.h"
#include "ui/sources/Tembra3WavetableBrowser.h"
#include "ui/tiles/Tembra3ModuleVisual.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

#include <cmath>

using tembra::services::diagnostics::Event;
namespace canvas = tembra::ui::canvas;

namespace
{
// Assembles the editor from its pages, header controls and drawers, and takes it apart again. The
// constructor settles language, text size and skin first, creates the pages, runs the set-up
// steps, moves the finished children into inspectorHost and then applies skin and scale to the
// whole. Set-up steps share the tabPages array and tabPageControls, so the pages must be attached
// before they are filled. Scale settings are read from the processor's state tree. Metering,
// latch, learning and telemetry belong to the processor, so the destructor switches them off
// before the parts go.
const juce::Identifier uiScaleId { "uiScale" };
const juce::Identifier uiFitToScreenId { "uiFitToScreen" };

// Indexed by tab position and paired with the pages array in setupPageTabs: entry 5, ROUTING, goes
// with tabPages[2]. Only the first eleven names become tabs there, so a new name among them needs
// a page at the same position.
constexpr const char* tabNames[] = { "HOME",   "WAVETABLE", "SYNTH",       "MODULATION", "MSEG",
                                     "ROUTING", "CHARACTER", "FX",          "PERFORMANCE", "ARP / SEQ",
                                     "OUTPUT", "FILTERS",   "SOURCE SETUP", "VOICE / KEYBOARD" };

// Before any of the editor's parts: the per-parameter trees, which its
// controls, undo steps and tree listeners read and watch (built if not built
// yet), and the default look-and-feel its controls are made with.
Tembra3AudioProcessor& beforeTheParts(Tembra3AudioProcessor& processor)
{
    // This has to run from the base-class initialiser, because member controls are constructed
    // before the constructor's body starts.
    tembra::buildParameterTree(processor.getParameterState());
    tembra::ui::useSilentDefaultLook();
    return processor;
}
} // namespace

Tembra3AudioProcessorEditor::Tembra3AudioProcessorEditor(Tembra3AudioProcessor& p)
    : juce::AudioProcessorEditor(beforeTheParts(p)), processor(p), clock([] { return juce::Time::getMillisecondCounterHiRes(); }),
      modulationTargets(std::make_unique<tembra::ui::ModulationTargetRegistry>()),
      modulationRanges(std::make_unique<tembra::ui::ModulationRangeDisplay>())
{
    // Text state: translation, then the text size; the timer watches both revisions.
    tembra::ui::i18n::initialize();
    // Read after initialize, so that a revision change made by the initialisation itself is not
    // taken for a later language change.
    seenLanguageRevision = tembra::ui::i18n::revision();
    seenTextSizeRevision = tembra::ui::typography::state().revision;

    // Skin: the stored one, inherited by every child.
    currentSkinIndex = processor.getProjectOptions().getUiSkinIndex();
    // The skin is set before the set-up steps because setupPageTabs takes the tab colour from this
    // palette.
    lookAndFeel.setSkin(Tembra3SkinRegistry::fromIndex(currentSkinIndex));
    setLookAndFeel(&lookAndFeel);

    // Pages the constructor builds itself (plain until their pages exist).
    dashboard = std::make_unique<Tembra3Dashboard>(processor, Tembra3SkinRegistry::fromIndex(currentSkinIndex));
    wavetableBrowser = std::make_unique<Tembra3WavetableBrowser>(processor);
    // The lambda calls the clock member each time instead of copying it, so the MSEG editor
    // follows the member if it is replaced.
    msegEditor = std::make_unique<Tembra3MsegEditor>(processor, [this] { return clock(); });

    setupPresetToolbar();
    // Must exist before setupPageTabs, which hands its plain pointer to the tabs.
    outputPanel = std::make_unique<Tembra3OutputFinishPanel>(processor);
    // The seven tab pages' controls; their set-ups bind them as the pages are built.
    tabPageControls.attach(*this, { &tabPages[0], &tabPages[1], &tabPages[2], &tabPages[3], &tabPages[4],
                                    &tabPages[5], &tabPages[6] },
                           processor.getKeyboardState());
    fxShell = std::make_unique<tembra::ui::fx::FxPageShell>(*this, processor, tabPageControls.fx, [this] { return clock(); });
    fxShell->fxTelemetrySource = [&p = processor] { return p.getFxTelemetrySnapshot(); };
    // Home, wavetable and MSEG are the three pages before FX that are not in tabPages, so tab
    // position 7 less 3 gives index 4, page.fx. The same offset does not fit SYNTH and MODULATION,
    // which have only two such pages before them.
    auto& fxBackground = pageBackgrounds[static_cast<size_t>(Tab::fx) - 3];
    fxBackground.title = "FX RACK";
    fxBackground.subtitle = "Build an effects chain, edit each processor and arrange its position in the signal path.";
    setupCharacterViewButtons();
    setupPageTabs();
    setupCharacterPage();
    setupFilterSummaries();
    setupMainPage();
    setupModPage();
    setupRoutingPage();
    setupModuleVisuals();
    setupPerformancePage();
    setupArpSeqPage();
    setupDirectWorkspaces();
    setupFilterCircuitPanels();
    setupLearnAndLatch();
    setupChrome();
    setupDetailNavigation();
    setupModulationInteraction();
    setupServicePanels();
    setupEditorCallbacks();
    // Moves only what is a direct child of the editor by now. A set-up step that adds a child to
    // the editor must come before it; one that runs later has to add to inspectorHost itself, as
    // setupStandaloneWindow does.
    moveChildrenIntoHost();
    setupStandaloneWindow();

    // Made after the move, with the editor as its parent, so it is not swept into inspectorHost.
    // The lambda reads the tooltip option whenever it is asked, not once at construction.
    tooltipWindow = std::make_unique<Tembra3TooltipWindow>(this, 1, [this] { return processor.getProjectOptions().getUiTooltipsEnabled(); });
    // The look-and-feel already has this skin, but the parts did not exist then; this pass runs
    // with all of them in place.
    applySkin(currentSkinIndex);
    refreshMacro20Ui(false); // macro colours come from the applied skin
    // Needs the scale chooser filled by setupChrome and the children already in their host.
    readScaleFromState();
    tembra::ui::typography::refreshTextEditors(*this);
    updatePresetStatus(false);
    tembra::ui::i18n::refreshAccessibility(*this);

    applyVisualQuality();
    applyTooltipPreference();
    refreshCharacterView();
    // The component takes ownership of the cache, hence the release. The destructor removes it by
    // setting null.
    setCachedComponentImage(tembra::ui::macframe::createAsyncCache(*this).release());
}

// Members are destroyed only after this body ends, so links between the longer-lived processor and
// the editor's parts are cut here while both sides still exist.
Tembra3AudioProcessorEditor::~Tembra3AudioProcessorEditor()
{
    // The render cache's worker may still be painting: it goes first.
    setCachedComponentImage(nullptr);
    inspectorHost.closeInspectors();
    // A parked drawer is not visible but still has a browser state worth keeping, so both cases
    // are remembered.
    if (presetBrowserDrawer.isVisible() || presetBrowserParked)
        presetBrowserDrawer.rememberPresetBrowser();
    endPresetAuditionRequest(processor.getPresetAudition());
    // The binding is registered under this editor's pointer, which becomes stale once the editor
    // is gone.
    tembra::ui::removeParameterDisplayBinding(this);
    processor.getDiagnostics().record(Event::editorClosed, processor.getInstanceNumber(), 0.0, 0.0);
    // The mappings live in the processor, so a learn left pending would outlast the window that
    // started it.
    processor.getParameterMidiMappings().cancelLearning();
    {
        // The lock is held over both calls, so other code that takes it cannot see the latch
        // switched off with its notes not yet released.
        auto& latch = processor.getKeyboardLatch();
        const juce::ScopedLock held(latch.getLock());
        latch.setLatchOn(false);
        latch.release();
    }
    // Peak hand-off: disarm, drop what the audio thread left, disarm again.
    processor.setMeteringEnabled(false);
    processor.takeLeftPeak();
    processor.takeRightPeak();
    processor.setMeteringEnabled(false);
    // These switches also sit in the processor and would stay on after the window closes.
    processor.getOutputAnalysisTap().setEnabled(false);
    processor.setMonoMonitor(false);
    processor.setVisualTelemetryEnabled(false);
    stopTimer();
    tooltipWindow.reset();
    // The pages were added as not owned, so this only detaches them; the editor's own members
    // delete them later.
    pageTabs.clearTabs();
    tembra::ui::routing::deleteFilterRoutingDialog(*this); // the first owned panel to go once the tabs forgot theirs
    // JUCE requires that no component still uses a look-and-feel when it is destroyed, and this
    // one is a member of the editor.
    setLookAndFeel(nullptr);
}

juce::ValueTree Tembra3AudioProcessorEditor::uiState() const
{
    // A ValueTree is a handle to shared data, so setting a property on the returned tree changes
    // the processor's state, not a copy.
    return processor.getParameterState().state;
}

void Tembra3AudioProcessorEditor::setupCharacterViewButtons()
{
    struct View
    {
        const char* id;
        const char* text;
    };
    // Read with the same index as characterViewButtons, so the table needs an entry for every
    // button, in button order.
    static constexpr View views[] = { { "tone.view.filters", "FILTERS / WARP" },
                                      { "tone.view.engines", "OSC ENGINES" },
                                      { "tone.view.fm", "FM OPERATORS" },
                                      { "tone.view.sourceDetails", "SOURCE DETAILS" },
                                      { "tone.view.filterDetails", "FILTER DETAILS" } };
    auto& character = tabPages[static_cast<size_t>(Tab::character) - 3];
    for (size_t i = 0; i < characterViewButtons.size(); ++i)
    {
        characterViewButtons[i].setComponentID(views[i].id);
        characterViewButtons[i].setButtonText(views[i].text);
        character.addAndMakeVisible(characterViewButtons[i]);
    }
    // The page controls get plain pointers; the buttons themselves remain members of the editor.
    for (size_t i = 0; i < characterViewButtons.size(); ++i)
        tabPageControls.character.viewButtons[i] = &characterViewButtons[i];
    tabPageControls.synth.sourceEnginesButton = &sourceEnginesButton;
    sourceEnginesButton.setComponentID("synth.sourceEngines");
    sourceEnginesButton.setTooltip("Choose the independent A-D source engines and edit four FM operators on TONE.");
    tabPages[0].addAndMakeVisible(sourceEnginesButton);
}

void Tembra3AudioProcessorEditor::setupPageTabs()
{
    // The seven tab pages sit between the owned pages in the tab order.
    static constexpr const char* pageIds[] = { "page.synth", "page.modulation", "page.routing", "page.character",
                                               "page.fx", "page.performance", "page.arpSeq" };
    for (size_t i = 0; i < tabPages.size(); ++i)
    {
        tabPages[i].setComponentID(pageIds[i]);
        // The background covers page area only to be seen; without this it would take clicks meant
        // for the page.
        pageBackgrounds[i].setInterceptsMouseClicks(false, false);
        tabPages[i].addAndMakeVisible(pageBackgrounds[i]);
        // Sent behind the siblings already on the page, so that it does not paint over their
        // controls.
        pageBackgrounds[i].toBack();
    }
    // With no depth and a hidden bar, pageTabs serves purely as a holder that shows one page at a
    // time; switching must come from other controls.
    pageTabs.setTabBarDepth(0);
    pageTabs.setOutline(0);
    pageTabs.getTabbedButtonBar().setVisible(false);
    pageTabs.setComponentID("pages");

    const auto colour = lookAndFeel.getPalette().panelRaised;
    // The order must match tabNames. The seven tabPages entries are interleaved with the four
    // pages held by pointer.
    juce::Component* const pages[] = { dashboard.get(), wavetableBrowser.get(), &tabPages[0], &tabPages[1],
                                       msegEditor.get(), &tabPages[2], &tabPages[3], &tabPages[4],
                                       &tabPages[5], &tabPages[6], outputPanel.get() };
    // The false leaves ownership with the editor, since deleting the pages here as well would free
    // them twice. The -1 appends, which makes the loop index the tab index.
    for (int tab = 0; tab < 10; ++tab)
        pageTabs.addTab(tabNames[tab], colour, pages[tab], false, -1);
    addAndMakeVisible(pageTabs);
    // Added once pageTabs is on the editor, and still lands at index 10 because ten tabs precede
    // it.
    pageTabs.addTab(tabNames[10], colour, pages[10], false, -1);
}

void Tembra3AudioProcessorEditor::setupLearnAndLatch()
{
    midiLearnButton.setComponentID("midi.learn");
    midiLearnButton.setTooltip("Select a knob, then move a MIDI CC controller. Blue: unassigned. Green: assigned.");
    midiClearButton.setComponentID("midi.clear");
    midiClearButton.setTooltip("Click a knob to remove its MIDI CC assignment.");
    addAndMakeVisible(midiLearnButton);
    addAndMakeVisible(midiClearButton);

    latchButton.setComponentID("global.latch");
    latchButton.setClickingTogglesState(true);
    latchButton.setTooltip("Hold on-screen and MIDI notes across pages and preset changes. Play the same note again to "
                           "release it. Turn LATCH off to release the chord; Panic stops all notes and FX.");
    addAndMakeVisible(latchButton);

    headerWave.setComponentID("workspace.header.wave");
    addAndMakeVisible(headerWave);
    headerWave.setSecondStyle(true);
    sourceSetupWave.setComponentID("workspace.sourceSetup.wave");
    workspacePages[1].addAndMakeVisible(sourceSetupWave);
    vectorMotionWave.setComponentID("workspace.vectorMotion.wave");
    // tabPages[2] is page.routing, so this wave appears on the routing page.
    tabPages[2].addAndMakeVisible(vectorMotionWave);
}

void Tembra3AudioProcessorEditor::setupChrome()
{
    logoButton.setComponentID("chrome.logo");
    logoButton.setTooltip("Right-click the Tembra3 logo for a little break.");
    logoButton.onClick = [this] { showLogoMenu(); };
    // Evaluated afresh on each call; the pause state is asked for only while the game is showing.
    tickHooks.gameRunning = [this] { return isViduduVozorShowing() && !getDashboard().getViduduVozor().isPaused(); };
    displayPanel.setComponentID("chrome.display");
    presetButton.setComponentID("chrome.preset");
    presetButton.getProperties().set("transparent", true); // the editor paints the name beneath it
    presetButton.getProperties().set("tembraLiteralText", true);
    presetButton.setTooltip("Browse factory and user presets");
    browseButton.setComponentID("preset.browse");
    optionsButton.setComponentID("chrome.options");
    optionsButton.setButtonText("OPTIONS");
    optionsButton.setTooltip("Options: language, text size, skin, visual feedback, performance and updates.");
    undoButton.setComponentID("history.undo");
    redoButton.setComponentID("history.redo");
    compareButton.setComponentID("history.compare");
    masterDial.setComponentID("chrome.master");
    masterDial.bind(processor.getParameterState(), "masterGain", "MASTER", "dB", 0);
    outputMeter.setComponentID("chrome.meter");
    for (auto* c : std::initializer_list<juce::Component*> { &logoButton, &displayPanel, &presetButton, &browseButton,
                                &undoButton, &redoButton, &compareButton, &optionsButton, &masterDial, &outputMeter })
        addAndMakeVisible(c);

    updatesButton.setComponentID("updates.open");
    updatesButton.setButtonText("v" + juce::String(JucePlugin_VersionString) + " / UPDATES");
    updatesButton.setTooltip("Update status, release notes and verified installer download");
    presetStatus.setComponentID("preset.status");
    performanceButton.setComponentID("performance.open");
    performanceButton.setTooltip("Open Performance / Options: live DSP timing, polyphony, render quality, preset locks "
                                 "and Panic.");
    quickModCaption.setComponentID("quickMod.caption");
    quickModCaption.setText("MOD", juce::dontSendNotification);
    quickModCaption.setJustificationType(juce::Justification::centredRight);
    quickModCaption.setFont(tembra::ui::style::font(11.0f, true));
    presetStatus.setFont(tembra::ui::style::font(11.0f, false));
    quickModSource.setComponentID("quickMod.source");
    quickModUnassign.setComponentID("quickMod.unassign");
    scaleChooser.setComponentID("chrome.scale");
    scaleChooser.setTooltip("Choose a manual scale, or FIT TO SCREEN to follow the current monitor's usable area. "
                            "System / host DPI is handled separately.");
    // Item ids start at 1 because a JUCE combo box uses 0 for no selection. A scale of 1.25 is
    // listed as 125%, and its id less one leads back to its index in scaleOptions.
    for (size_t i = 0; i < canvas::scaleOptions.size(); ++i)
        scaleChooser.addItem(juce::String(juce::roundToInt(canvas::scaleOptions[i] * 100.0f)) + "%", static_cast<int>(i) + 1);
    scaleChooser.addSeparator();
    // The id 100 must stay clear of the scale ids, so scaleOptions has to hold fewer than 100
    // entries.
    scaleChooser.addItem("FIT TO SCREEN", 100);
    scaleChooser.onChange = [this] {
        const int id = scaleChooser.getSelectedId();
        if (id == 100)
            setUiFitToScreen();
        else if (id >= 1 && id <= static_cast<int>(canvas::scaleOptions.size()))
            applyUiScale(canvas::scaleOptions[static_cast<size_t>(id - 1)]);
        else
            refreshUiFitToScreen(); // nothing chosen: show the current scale again
    };
    for (auto* c : std::initializer_list<juce::Component*> { &updatesButton, &presetStatus, &performanceButton,
                                &quickModCaption, &quickModSource, &quickModUnassign, &scaleChooser })
        addAndMakeVisible(c);

    setupUpdateParts();
    // Added without being made visible: the save and compare drawers start closed, and
    // moveChildrenIntoHost keeps them so.
    addChildComponent(presetSaveDrawer);
    setupPresetBrowserDrawer();
    addChildComponent(compareDrawer);
    setupDrawerCallbacks();

    // The header meter reads the output peaks from now on.
    processor.setMeteringEnabled(true);
    processor.getDiagnostics().record(Event::editorOpened, processor.getInstanceNumber(), 0.0, 0.0);
}

void Tembra3AudioProcessorEditor::moveChildrenIntoHost()
{
    // Adding a child to another parent removes it from getChildren, so the loop that moves them
    // walks a copy of the list.
    juce::Array<juce::Component*> children;
    for (auto* child : getChildren())
        children.add(child);
    for (auto* child : children)
    {
        // Restores each child's own visibility after the move, so hidden parts such as the drawers
        // do not appear.
        const bool visible = child->isVisible();
        // Children are listed from back to front and each is added on top, which keeps their
        // stacking order.
        inspectorHost.addChildComponent(child);
        child->setVisible(visible);
    }
    // The host itself ignores clicks while its children receive them, so a click on an empty area
    // reaches the editor behind it.
    inspectorHost.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(inspectorHost);
}

void Tembra3AudioProcessorEditor::setupStandaloneWindow()
{
    // Inside a plugin host the window belongs to the host, so no drag strip is added there.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    titleBarShown = tembra::ui::titlebar::readShown(tembra::ui::titlebar::preferenceFile());
    // Goes straight into inspectorHost because the children have already been moved. At the back
    // it gets only the clicks that no control above it takes.
    inspectorHost.addChildComponent(windowDragStrip);
    windowDragStrip.toBack();
    windowDragStrip.setComponentID("standalone.window.drag");
    windowDragStrip.setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // Mouse events on the strip are passed to the editor's own handlers; the false leaves out any
    // children of the strip.
    windowDragStrip.addMouseListener(this, false);
}

void Tembra3AudioProcessorEditor::readScaleFromState()
{
    auto state = uiState();
    // A state without a stored scale counts as 1.0. The manual scale is set even when fitting to
    // the screen follows, so it is known in both modes.
    manualScale = canvas::snapScale(static_cast<float>(static_cast<double>(state.getProperty(uiScaleId, 1.0))));
    // Fitting needs a stored uiScale as well as the flag: a state holding only uiFitToScreen opens
    // at the manual scale.
    if (state.hasProperty(uiScaleId) && static_cast<bool>(state.getProperty(uiFitToScreenId, false)))
        setUiFitToScreen();
    else
        applyUiScale(manualScale);
}
