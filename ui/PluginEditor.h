// Tembra3AudioProcessorEditor: the editor window. Its constructor builds every
// page, drawer and control once, in a fixed order; one layout pass places them
// on the 1600 x 1000 logical canvas, which the inspector host layer scales as
// a whole; the destructor hands back everything the editor switched on at the
// processor. Pages that are not built yet are plain components, so all 14
// tabs exist.
//
// Members are declared in construction order and destroyed in reverse: the
// look-and-feel outlives every control, and the inspector host, which holds
// all children, goes last.
#pragma once

#include "ui/foundation/LayerImage.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/StereoOutputMeter.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/foundation/Tembra3LogoButton.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/ParameterSlider.h"
#include "ui/shell/EditorChromeParts.h"
#include "ui/shell/EditorDrawers.h"
#include "ui/shell/NavigationBars.h"
#include "ui/pages/DirectWorkspaces.h"
#include "ui/pages/TabPages.h"
#include "ui/presets/Tembra3PresetBrowserDrawer.h"
#include "content/presets/Tembra3PresetManager.h"
#include "ui/shell/VisualTick.h"
#include "ui/feedback/EffectiveParameterFeedback.h"
#include "ui/updates/EditorUpdateParts.h"
#include "engine/modulation/ModSource.h"
#include "ui/modulation/MatrixView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
class Tembra3Dashboard;
class Tembra3DiagnosticsPanel;
class Tembra3MidiLearnOverlay;
class Tembra3MidiXYPanel;
class Tembra3PerformanceOptionsPanel;
class Tembra3FilterCircuitPanel;
class Tembra3ModuleVisual;
class Tembra3OscillatorLabPanel;
class Tembra3SourceArchitecturePanel;
class Tembra3OutputFinishPanel;
class Tembra3VectorPad;
namespace tembra::ui::fx
{
class FxPageShell;
}
namespace tembra::ui::pages
{
struct FilterSummaryBindings;
}
namespace tembra::ui
{
class ModulationRouteEdit;
class LfoView;
class EnvelopeView;
class ModulationTargetRegistry;
class ModulationRangeDisplay;
}
class Tembra3ModulationTargetOverlay;
class Tembra3ModulationDragButton;
class Tembra3PresetAuditionControls;
class Tembra3PresetGeneratorPanel;

class Tembra3AudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::DragAndDropContainer,
                                    public juce::Timer
{
public:
    explicit Tembra3AudioProcessorEditor(Tembra3AudioProcessor& processor);
    ~Tembra3AudioProcessorEditor() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;
    void setScaleFactor(float newScale) override;
    void timerCallback() override;

    // Layout helpers shared by the page set-ups and page layouts.
    static void placeKnob(juce::Slider& knob, juce::Label& caption, juce::Rectangle<int> cell);
    static void placeChoice(juce::ComboBox& combo, juce::Label& caption, juce::Rectangle<int> cell);
    void configureKnob(juce::Component& parent, tembra::ui::ParameterSlider& knob, juce::Label& caption,
                       const juce::String& text, const juce::String& suffix);
    static void configureChoice(juce::Component& parent, juce::ComboBox& combo, juce::Label& caption,
                                const juce::String& text, const juce::StringArray& items);

    // Scale and display preferences.
    void applyUiScale(float scale);
    void setUiFitToScreen();
    void refreshUiFitToScreen();
    void applySkin(int skinIndex);
    void syncSkinFromProcessor();
    void applyVisualQuality();
    void applyTooltipPreference();
    void applyEditorScale(float scale);
    // The logical area the editor may take on its display (empty when unknown).
    juce::Rectangle<int> availableUiArea(bool limitToWindowPosition) const;
    float getAppliedScale() const noexcept { return appliedScale; }
    float getManualScale() const noexcept { return manualScale; }
    bool isFitToScreen() const noexcept { return fitToScreen; }
    int getAppliedSkinIndex() const noexcept { return currentSkinIndex; }

    // The timer's visual pass (every tick) and the engine-quality caption (EditorTimer.cpp).
    void updateVisualFeedback();
    void refreshEngineQualityControl();
    // The time source of the timer's work (milliseconds); tests replace it.
    using Clock = std::function<double()>;
    void setClock(Clock newClock);
    // Replaces the display query of availableUiArea (tests; empty restores it).
    using AreaSource = std::function<juce::Rectangle<int>(bool limitToWindowPosition)>;
    void setAvailableAreaSource(AreaSource source) { areaSource = std::move(source); }
    const tembra::ui::VisualTickState& getVisualTickState() const noexcept { return tick; }
    // The effective values every bound control shows (rebuilt on each visual pass).
    tembra::ui::EffectiveParameterFeedback& getEffectiveFeedback() noexcept { return effectiveFeedback; }
    // Runs the timer's on-screen work without a window (headless pictures and tests).
    void setHeadlessShowing(bool showing);
    tembra::ui::VisualTickHooks tickHooks;

    tembra::ui::inspector::Host& getInspectorHost() noexcept { return inspectorHost; }
    juce::TabbedComponent& getPageTabs() noexcept { return pageTabs; }
    tembra::ui::pages::TabPages& getTabPageControls() noexcept { return tabPageControls; }
    // The FX RACK page's behaviour (ui/fx/FxPageShell.h); null only during construction.
    tembra::ui::fx::FxPageShell* getFxPageShell() noexcept { return fxShell.get(); }
    Tembra3LookAndFeel& getTembraLookAndFeel() noexcept { return lookAndFeel; }
    Tembra3StereoOutputMeter& getOutputMeter() noexcept { return outputMeter; }
    bool isTitleBarShown() const noexcept { return titleBarShown; }
    tembra::ui::updates::EditorUpdateParts& getUpdateParts() noexcept { return *updateParts; }
    // The update step of the page refresh (ui/updates/EditorUpdateParts.h).
    void refreshUpdateParts(double nowMs);

    // The standalone application's window (StandaloneWindow.cpp); in a plug-in
    // host the window is null and the operations do nothing.
    juce::Component* standaloneWindow() const;
    void applyStandaloneTitleBar();
    void toggleStandaloneTitleBar();
    void keepStandaloneWindowOnScreen();
    int getVisualQuality() const noexcept { return visualQuality; }

    enum class Tab
    {
        home = 0,
        wavetable,
        synth,
        modulation,
        mseg,
        routing,
        character,
        fx,
        performance,
        arpSeq,
        output,
        filters,
        sourceSetup,
        voiceKeyboard,
        count
    };
    static constexpr int tabCount = static_cast<int>(Tab::count);

    // Page and workspace navigation (EditorNavigation.cpp).
    int navigationPage() const;
    void showEditorPage(int tab);
    void openWorkspace(int navigationPage);
    void showSourceWorkspace(int view, bool libraryFlag);
    void selectWorkspaceSource(int oscillator);
    void showFilterWorkspace(int filter);
    void showVectorWorkspace(bool scenes);
    void selectCharacterView(int view);
    // The CHARACTER page as the SOURCES workspace (ui/pages/CharacterPageSetup.cpp).
    void refreshCharacterView();
    Tembra3OscillatorLabPanel* getOscillatorLab() const;
    Tembra3SourceArchitecturePanel* getSourcePanel() const;
    void refreshNavigation();
    void refreshWorkspaceNavigation();
    void raisePageChrome(juce::Component& chrome);
    int getSourceWorkspaceView() const noexcept { return sourceWorkspaceView; }
    int getWorkspaceSource() const noexcept { return workspaceSource; }
    int getCharacterView() const noexcept { return characterView; }
    bool isVectorWorkspaceActive() const noexcept { return vectorWorkspaceActive; }
    // Told the focused oscillator while the source panels are; they may call
    // back into selectWorkspaceSource, which ignores the nested call.
    std::function<void(int)> onWorkspaceSourceFocus;

    // The three drawers; opening one closes the other two (EditorDrawerControl.cpp).
    void openPresetDrawer(bool open);
    void openPresetBrowser(bool open);
    // HIDE: the browser is hidden while its session and audition stay alive.
    void parkPresetBrowser();
    bool isPresetBrowserParked() const noexcept { return presetBrowserParked; }
    Tembra3PresetBrowserDrawer& getPresetBrowser() noexcept { return presetBrowserDrawer; }
    // The browser's AUDITION strip and the PRESET GENERATOR page (ui/presets/PresetAuditionHookup.cpp).
    Tembra3PresetAuditionControls& getPresetAuditionControls() noexcept { return *presetAudition; }
    Tembra3PresetGeneratorPanel& getPresetGenerator() noexcept { return *presetGenerator; }
    void updatePresetAuditions(double nowMs);
    void openCreativePresetDrawer(bool open);
    void savePresetFromDrawer();
    void manageUserPreset(const juce::String& presetId);
    // The preset toolbar and status line (ui/presets/PresetToolbar.cpp).
    void updatePresetStatus(bool keepActionStatus);
    void showActionStatus(const juce::String& text, bool failed);
    void showPresetMenu();
    void openPresetManagerForId(juce::StringRef presetId);
    void stepPreset(int delta);
    // The toolbar's hidden preset list (ui/presets/PresetBrowserHookup.cpp).
    void refreshPresetBrowser(bool refreshView);
    void loadPresetFromBrowser();
    void selectCurrentPresetInBrowser();
    // The save and manage drawer (ui/presets/PresetSaveDrawer.cpp).
    void populatePresetManageDrawer();
    Tembra3PresetManager::Entry collectPresetManageMetadata() const;
    std::array<juce::String, 4> managedPresetDependencies() const;
    void refreshPresetDependencyDiagnostics();
    void repairNextMissingPresetDependency();
    void repairPresetDependenciesFromFolder();
    void duplicateManagedPreset();
    void deleteManagedPreset();
    const juce::String& getManagedPresetId() const noexcept { return managedPresetId; }
    bool isManagingPreset() const noexcept { return managingUserPreset; }
    // The compare and random / mutate drawer (ui/presets/CompareMutateDrawer.cpp).
    void refreshCreativePresetStatus();
    std::uint32_t currentMutationSeed() const;
    void runControlledMutation(bool randomize);
    // Portable packs (ui/presets/PortablePackDialogs.cpp): one operation per editor.
    void exportPortablePreset();
    void importPortablePreset();
    bool isPortablePackBusy() const noexcept { return portablePackBusy; }
    const juce::String& getHeaderStatusMessage() const noexcept { return actionStatusText; }
    bool isHeaderStatusError() const noexcept { return actionStatusFailed; }
    double getHeaderStatusDeadline() const noexcept { return actionStatusUntilMs; }
    // The logo menu and the arcade game over HOME (ui/shell/LogoMenu.cpp).
    void showLogoMenu();
    void logoMenuChosen(int result);
    Tembra3Dashboard& getDashboard() const;
    bool isViduduVozorShowing() const;
    // The OPTIONS menu, built fresh on every opening (ui/shell/OptionsMenu.cpp).
    juce::PopupMenu buildToolsMenu();
    void showToolsMenu();
    void toolsMenuChosen(int result);
    // The shown menu's result callback: does nothing once this editor is gone.
    std::function<void(int)> toolsMenuResultHandler();
    // The header's service panels; null only during construction (ui/shell/ServicePanels.cpp).
    void showMidiXYPanel();
    Tembra3PerformanceOptionsPanel* getPerformanceOptionsPanel() const noexcept { return performanceOptions.get(); }
    Tembra3DiagnosticsPanel* getDiagnosticsPanel() const noexcept { return diagnosticsPanel.get(); }
    Tembra3MidiXYPanel* getMidiXYPanel() const noexcept { return midiXYPanel.get(); }

    // MIDI learn mode (ui/shell/MidiLearnMode.cpp): MIDI LEARN / MIDI CLEAR and
    // one overlay per showing bound slider while the mode is on.
    void knobMidiLearnClicked(bool clearVariant);
    void setMidiLearnMode(bool learn, bool clear);
    void refreshMidiLearnOverlays();
    bool isKnobMidiLearnOn() const noexcept { return knobMidiLearnMode; }
    bool isKnobMidiClearOn() const noexcept { return knobMidiLearnMode && knobMidiClearMode; }
    const std::vector<std::unique_ptr<Tembra3MidiLearnOverlay>>& getMidiLearnOverlays() const noexcept
    {
        return midiLearnOverlays;
    }
    // Drag-to-assign modulation (ui/modulation/DragToAssign.cpp): DRAG MOD
    // quick assignment (false disarms it), the modulation drag and the routes
    // a target hit creates or removes.
    void setQuickModAssignmentArmed(bool armed);
    bool isQuickModAssignmentArmed() const noexcept;
    void finishQuickModAssignment(bool keepArmed);
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded(const juce::DragAndDropTarget::SourceDetails& details) override;
    void createModulationRoute(int source, int destination, int fxDestination);
    bool unassignModulationDestination(int source, int destination, int fxDestination);
    void setParameterActualValue(const juce::String& parameterId, float value);
    Tembra3ModulationDragButton& getQuickModAssign() noexcept { return *quickModAssign; }

    // What buttons and HOME's requests do (ui/shell/EditorCallbacks.cpp).
    void latchClicked();
    void characterViewClicked(int view);
    void sourceEnginesClicked();
    void handleNavigationRequest(int code);
    void handleFxSlotRequest(int slot);

    static constexpr int canvasWidth = 1600;
    static constexpr int canvasHeight = 1000;

    // MODULATION page shell (ui/modulation/ModulationPageShell.cpp): shows
    // view 0 LFO, 1 ENV or 2 MOD MATRIX (clamped), with the stored LFO and
    // ENV pages.
    void selectModulationView(int view);
    // The LFO cards follow their parameters (ui/modulation/LfoView.h); writes nothing.
    void syncLfo20Ui();
    tembra::ui::LfoView* getLfoView() noexcept { return lfoCards.get(); }
    tembra::ui::EnvelopeView* getEnvelopeView() noexcept { return envelopeCards.get(); }
    // Macro and MIDI-CC learn status of the PERFORMANCE page (slow timer pass).
    void updatePerformanceUi();
    // The SYNTH, CHARACTER and ROUTING filter areas from what filters 1 and 2
    // really run (ui/pages/FilterSummaries.cpp).
    void refreshSynthFilterSummary();
    void refreshRoutingFilterResponse();
    // SYNTH page knobs onto the shown pair, filter and envelope and the
    // oscillators' engines; the envelope controls' per-tick pass; the
    // oscillator signature the slow pass compares (ui/pages/SynthPageRebinding.cpp).
    void rebindSynthControls();
    void rebindSynthEnvelope();
    void syncEnvelopeUi();
    juce::String synthArchitectureSignature() const;
    // Macro names and colours onto the macro strip.
    void refreshMacro20Ui(bool rebuildAssignments);
    // How often refreshMacro20Ui has run (tests watch for needless rebuilds).
    int getMacroStripRefreshCount() const noexcept { return macroStripRefreshes; }
    // The PERFORMANCE page's macro editor (ui/modulation/MacroAssignments.cpp).
    void refreshMacro20Assignments();
    void refreshMacroConfigurationVisibility();
    void applyMacro20RangeFromUi();
    void setMacro20CurveType(int type);
    void clearMacro20Assignments(bool confirmed);

    // Whole-route operations of the matrix (ui/modulation/MatrixRouteSnapshots.cpp);
    // routes are 0..63.
    using MatrixRouteSnapshot = tembra::ui::MatrixRouteSnapshot;
    MatrixRouteSnapshot captureMatrixRoute(int route, bool withShapes) const;
    // False with the user-facing reason when the route may not be placed.
    bool validateMatrixRoute(const MatrixRouteSnapshot& snapshot, juce::String& reason) const;
    // Writes the snapshot into the route as one undo step; false when refused
    // (the refusal is shown as a status) or nothing could be written.
    bool applyMatrixRoute(int route, const MatrixRouteSnapshot& snapshot);
    void clearMatrixRoute(int route);
    // The same writes into an edit that is already open (one undo step for several routes).
    void writeClearedMatrixRoute(tembra::ui::ModulationRouteEdit& edit, int route);
    // Lowest empty route other than `except`, -1 when none.
    int findFreeMatrixRoute(int except) const;
    void showMatrixTransientStatus(const juce::String& text, bool isError);
    // Scope, completeness and conflicts of every route onto the matrix rows
    // and its summary line (ui/modulation/MatrixRouteValidation.cpp).
    void refreshModulationRouteValidation();
    // The MOD MATRIX view (ui/modulation/MatrixView.cpp): route list, banks of
    // eight rows, the periodic refresh, reveal and the route menu.
    std::vector<int> filteredMatrixRoutes() const;
    int matrixRouteIndexForRow(int row) const;
    void refreshModulationMatrixBank();
    bool matrixInteractionInProgress() const;
    void revealMatrixRoute(int route, bool showMatrixView);
    void showMatrixRouteMenu(int row);
    juce::PopupMenu matrixRouteMenu(int route) const;
    // The route menu's result handler for route `route`; it holds the editor
    // weakly, so a result after the editor closed does nothing.
    static std::function<void(int)> matrixRouteMenuHandler(Tembra3AudioProcessorEditor& editor, int route);
    void runMatrixRouteMenuAction(int route, int result);
    tembra::ui::MatrixViewState& getMatrixViewState() noexcept { return *matrixViewState; }
    // The ARP / SEQ page (ui/pages/ArpSeqPageSetup.cpp).
    void updateStepPageVisibility();
    void updatePatternBankUi();
    void showPatternStatus(const juce::String& text);
    Tembra3OutputFinishPanel& getOutputFinishPanel() noexcept { return *outputPanel; }
    // The ROUTING page as VECTOR / MOTION (ui/pages/RoutingPageSetup.cpp): the
    // per-tick pass over the motion controls and the page's vector pad.
    void syncRoutingVectorUi();
    Tembra3VectorPad* getRoutingVectorPad() const;
    // The direct workspaces (ui/pages/DirectWorkspaces.cpp): the last step of
    // every layout pass, and the route boxes of FILTERS from their parameters.
    void layoutDirectWorkspaces();
    void refreshOscillatorFilterRoutes();
    tembra::ui::pages::DirectWorkspaces& getDirectWorkspaces() noexcept { return *directWorkspaces; }
    // The filter circuit page of filters 1 + 2 (pair 0) or 3 + 4 (pair 1) in the
    // FILTERS workspace (ui/filters/FilterCircuitWorkspace.cpp).
    Tembra3FilterCircuitPanel* getFilterCircuitPanel(int pair) const;
    void showFilterPair(bool threeFour);
    // The module tiles by slot (ui/tiles/ModuleVisualSetup.cpp).
    Tembra3ModuleVisual* getModuleVisual(int slot) const { return moduleVisuals[static_cast<size_t>(slot)].get(); }

    // Modulation targets (ui/modulation/ModulationTargetsEditor.cpp): one
    // overlay per modulatable control in a registry, destination scope and
    // names, overlay visibility and the range display on target sliders.
    void setupModulationInteraction();
    Tembra3ModulationTargetOverlay* registerModulationTarget(juce::Slider& control, int destination,
                                                             const juce::String& caption, int fxDestination);
    void registerAdditionalModulationTargets();
    void syncHomeGeneratorModulationTargets();
    void syncModulationTargetOverlays();
    void updateModulationTargetVisibility();
    void refreshModulationTargetRanges();
    bool modulationTargetAcceptsScope(int destination, tembra::ModulationScope scope) const;
    tembra::ModulationScope currentModSourceScope(int source) const;
    tembra::ModulationScope modulationRouteScope(int source, int via, int destination, int fxDestination) const;
    juce::String modulationTargetName(int destination) const;
    tembra::ui::ModulationTargetRegistry& getModulationTargets() noexcept { return *modulationTargets; }
    // The footer's MOD source choice (item ID = source + 1) and UNASSIGN.
    juce::ComboBox& getQuickModSource() noexcept { return quickModSource; }
    juce::Button& getQuickModUnassign() noexcept { return quickModUnassign; }

private:
    // Construction steps, in the order the constructor runs them.
    void setupPresetToolbar();
    void setupCharacterViewButtons();
    void setupPageTabs();
    void setupCharacterPage();
    void layoutSourcesWorkspaceHeader();
    void refreshCharacterVisuals(const tembra::VisualTelemetry& telemetry);
    void setupRoutingPage();
    void selectVectorMotionShape(int item);
    void flipVectorPath(int axis);
    void setVectorPathPlayback(int mode);
    void setupDirectWorkspaces();
    void layoutWorkspaceKeyboard(int tab);
    void layoutWorkspaceMacros(int tab);
    void setupLearnAndLatch();
    void setupChrome();
    void setupUpdateParts();
    void setupDetailNavigation();
    void setupModPage();
    void setupPerformancePage();
    void setupArpSeqPage();
    void runPerformancePagesSlowPass();
    void setupFilterSummaries();
    void setupMainPage();
    void rebindSynthControlsIfArchitectureChanged();
    void rebindSynthKnob(int knob, const juce::String& parameterId, int destination, const juce::String& name);
    void retargetModulationOverlays(const juce::Slider& control, int destination, const juce::String& name);
    void setupQuickModAssignment();
    int selectedQuickModSource() const;
    void quickModAssignClicked();
    void quickModUnassignClicked();
    void quickModTargetAction(juce::Slider* control, int source, int destination, int fxDestination, bool toggle);
    void checkQuickModMultiAssign();
    void setMidiLearnFlagsOff();
    void midiLearnTargetSelected(const juce::String& parameterId);
    void addMidiLearnOverlays(juce::Component& component);
    void setupModulationViews();
    void setupModulationMatrix();
    void matrixDestinationChanged(int row);
    void matrixSourceChosen(int row, int code, bool via);
    void refreshMatrixPeriodically();
    void setupModuleVisuals();
    void setupFilterCircuitPanels();
    void layoutFilterCircuitPanels();
    void refreshModuleVisuals(const tembra::VisualTelemetry& telemetry, bool live);
    void toggleModulationPage(bool envelopes);
    juce::Colour macro20Colour(int colourIndex) const;
    void setupDrawerCallbacks();
    void closeDrawersForPageChange();
    void forgetManagedPreset();
    void setupPresetBrowserDrawer();
    void setupPresetAuditionAndGenerator(Tembra3PresetBrowserDrawer::Owner& owner);
    void closePresetAuditions();
    void advancePresetGeneratorArtwork(double nowMs, const tembra::VisualTelemetry& frame);
    void setupPresetSaveDrawer();
    void setupCreativePresetDrawer();
    void moveChildrenIntoHost();
    void setupStandaloneWindow();
    void setupServicePanels();
    void hideServicePanels(); // performance options, updates and MIDI XY
    void layoutServicePanels();
    void setupEditorCallbacks();
    void readScaleFromState();

    juce::ValueTree uiState() const;
    void layoutHeaderAndFooter();
    void layoutOverlays();
    void layoutNavigationBars();
    void layoutPage(juce::Component& page, juce::Component& background);
    juce::Component* findInHost(const juce::String& componentId);
    bool isWindowDragEvent(const juce::MouseEvent& event) const;

    // processor
    Tembra3AudioProcessor& processor;
    // inspector host: the scaled canvas layer holding every child
    tembra::ui::inspector::Host inspectorHost;
    // scale state
    float appliedScale = 1.0f;
    float manualScale = 1.0f;
    bool fitToScreen = false;
    double lastScreenFitCheckMs = 0.0;
    // standalone window
    juce::Component windowDragStrip;
    juce::ComponentDragger windowDragger;
    bool windowDragging = false;
    bool titleBarShown = false;
    int rememberedTitleBarHeight = 0;
    // look-and-feel (default skin until the stored one is applied)
    Tembra3LookAndFeel lookAndFeel;
    // text and tooltip state
    int seenLanguageRevision = 0;
    int seenTextSizeRevision = 0;
    std::unique_ptr<Tembra3TooltipWindow> tooltipWindow;
    bool tooltipsApplied = true;
    // header chrome
    Tembra3LogoButton logoButton { "Tembra3" };
    juce::TextButton presetButton, browseButton { "BROWSE" }, optionsButton { "..." },
        performanceButton { "DSP / VOICES" };
    juce::TextButton updatesButton, compareButton { "A/B" };
    // update dialogs, notice and install hand-off
    std::unique_ptr<tembra::ui::updates::EditorUpdateParts> updateParts;
    // service panels: performance options, diagnostics, MIDI XY
    std::unique_ptr<Tembra3PerformanceOptionsPanel> performanceOptions;
    std::unique_ptr<Tembra3DiagnosticsPanel> diagnosticsPanel;
    std::unique_ptr<Tembra3MidiXYPanel> midiXYPanel;
    juce::ComboBox pageChooser, scaleChooser;
    Tembra3Dial masterDial;
    Tembra3StereoOutputMeter outputMeter;
    juce::Component displayPanel;
    tembra::ui::WaveStrip headerWave, sourceSetupWave, vectorMotionWave;
    // preset save and manage drawer
    tembra::ui::PresetManageDrawer presetSaveDrawer;
    // owned pages: HOME, wavetable browser, MSEG editor, OUTPUT / FINISH
    std::unique_ptr<juce::Component> dashboard, wavetableBrowser, msegEditor;
    std::unique_ptr<Tembra3OutputFinishPanel> outputPanel;
    // CHARACTER view buttons
    std::array<juce::TextButton, 5> characterViewButtons;
    juce::TextButton sourceEnginesButton { "ENGINES / FM" };
    // direct workspaces: FILTERS, SOURCE SETUP, VOICE / KEYBOARD
    std::array<juce::Component, 3> workspacePages;
    std::array<Tembra3PageBackground, 3> workspaceBackgrounds;
    // page tabs
    int currentSkinIndex = 0;
    juce::TabbedComponent pageTabs { juce::TabbedButtonBar::TabsAtTop };
    // the seven tab pages and their backgrounds
    std::array<juce::Component, 7> tabPages;
    std::array<Tembra3PageBackground, 7> pageBackgrounds;
    // their controls and the module tile slots
    tembra::ui::pages::TabPages tabPageControls;
    std::unique_ptr<tembra::ui::pages::DirectWorkspaces> directWorkspaces = std::make_unique<tembra::ui::pages::DirectWorkspaces>();
    std::unique_ptr<tembra::ui::fx::FxPageShell> fxShell;
    std::array<std::unique_ptr<Tembra3ModuleVisual>, 24> moduleVisuals;
    std::unique_ptr<tembra::ui::pages::FilterSummaryBindings> filterBindings;
    std::unique_ptr<tembra::ui::LfoView> lfoCards;
    std::unique_ptr<tembra::ui::EnvelopeView> envelopeCards;
    std::array<std::unique_ptr<Tembra3FilterCircuitPanel>, 2> filterCircuitPanels;
    std::array<juce::TextButton, 2> filterPairButtons;
    // preset toolbar
    juce::TextButton previousPresetButton { "<" }, nextPresetButton { ">" }, initButton { "INIT" }, saveButton { "SAVE" };
    // compare and random / mutate drawer
    tembra::ui::CompareDrawer compareDrawer;
    // undo
    juce::TextButton undoButton { "UNDO" }, redoButton { "REDO" };
    // preset browser drawer
    Tembra3PresetBrowserDrawer presetBrowserDrawer { processor };
    bool presetBrowserParked = false;
    // its audition and generator page (children of the drawer, destroyed first)
    std::unique_ptr<Tembra3PresetAuditionControls> presetAudition;
    std::unique_ptr<Tembra3PresetGeneratorPanel> presetGenerator;
    // detail navigation bar and the workspace view bars
    tembra::ui::DetailNavigationBar detailNavigation;
    tembra::ui::ViewBar sourceViewBar { tembra::ui::makeSourceViewBar() };
    tembra::ui::ViewBar performViewBar { tembra::ui::makePerformViewBar() };
    tembra::ui::ViewBar vectorViewBar { tembra::ui::makeVectorViewBar() };
    tembra::ui::ViewBar modulationViewBar { tembra::ui::makeModulationViewBar() };
    // navigation state (nothing of it is saved)
    bool vectorWorkspaceActive = false, vectorWorkspaceRemembered = false, performVoiceView = false,
         modulationMsegView = false, sourceSetupLayersView = false, filterPairThreeFour = false,
         selectingWorkspaceSource = false, wavetableInstrumentView = false;
    int workspaceSource = 0, sourceWorkspaceView = 0, characterView = 0;
    // managed preset and the action-status flash of the status line
    juce::String managedPresetId;
    bool managingUserPreset = false;
    juce::String actionStatusText, actionStatusManagerText;
    double actionStatusUntilMs = 0.0;
    bool actionStatusFailed = false;
    // pending file choosers of the save drawer's repairs and of the pack dialogs
    std::unique_ptr<juce::FileChooser> presetRepairChooser, portablePackChooser;
    bool portablePackBusy = false;
    // one hidden item per preset entry; choosing one loads it
    juce::ComboBox presetList;
    std::vector<juce::String> presetListIds;
    // quick modulation footer, MIDI learn and latch
    juce::Label quickModCaption;
    juce::ComboBox quickModSource;
    juce::TextButton quickModUnassign { "UNASSIGN" };
    std::unique_ptr<Tembra3ModulationDragButton> quickModAssign;
    juce::TextButton midiLearnButton { "MIDI LEARN" }, midiClearButton { "MIDI CLEAR" }, latchButton { "LATCH OFF" };
    bool knobMidiLearnMode = false;
    bool knobMidiClearMode = false;
    juce::Label presetStatus;

    int macroStripRefreshes = 0;

    int visualQuality = 2;
    Clock clock;
    AreaSource areaSource;
    tembra::ui::VisualTickState tick;
    tembra::ui::EffectiveParameterFeedback effectiveFeedback { processor };
    // modulation target registry and range display (destroyed before the pages)
    std::unique_ptr<tembra::ui::ModulationTargetRegistry> modulationTargets;
    std::unique_ptr<tembra::ui::ModulationRangeDisplay> modulationRanges;
    // knob MIDI-learn overlays (die before the sliders they cover)
    std::vector<std::unique_ptr<Tembra3MidiLearnOverlay>> midiLearnOverlays;
    int midiLearnOverlayCounter = 0;
    // MOD MATRIX row bindings, clipboard and status (destroyed before the rows)
    std::unique_ptr<tembra::ui::MatrixViewState> matrixViewState;
    // Parts of the timer's work (EditorTimer.cpp).
    void runSlowPass(double nowMs);
    void refreshLatchAndStatus();
    void paintHeaderBand(juce::Graphics& g);
    // The header band as last drawn into its layer: its colours, the preset
    // lines it shows and the text settings they are drawn with.
    struct HeaderBandKey
    {
        std::array<juce::uint32, 8> colours {};
        juce::String name, category;
        int source = -1, skin = -1, language = -1, textSize = -1;
        bool operator==(const HeaderBandKey& o) const noexcept
        {
            return colours == o.colours && name == o.name && category == o.category && source == o.source
                   && skin == o.skin && language == o.language && textSize == o.textSize;
        }
    };
    HeaderBandKey headerBandKey;
    tembra::ui::LayerImage headerBandLayer;
    // What the status line last showed (the load in the tenths it shows):
    // it is formatted again only when one of them moves.
    struct StatusLineInputs
    {
        double loadTenths = -1.0;
        bool loadNegative = false;
        int voices = -1, polyphony = -1, language = -1;
        std::uint64_t late = 0;
        bool operator==(const StatusLineInputs&) const = default;
    } statusLineShown;
    void refreshFilterSplitControls();
    bool editorShowing() const;
    bool headlessShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3AudioProcessorEditor)
};
