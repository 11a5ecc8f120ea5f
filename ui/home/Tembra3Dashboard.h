// The HOME page: the editor's first page and, switched, its VECTOR / SCENES
// workspace. One component of 1600 x 915 that holds the arcade game panel,
// reads and writes the sound through one scene-aware access layer
// (HomeParameterAccess.cpp) and moves with its own paced frame clock
// (HomeFrameTimer.cpp): a 20 Hz timer until the display's first v-blank,
// then the v-blank alone.
//
// Every control of the page is built once by setup() (HomeControls.cpp)
// and placed by resized() (HomeLayout.cpp); the DEZUV EDU section swaps its
// controls for the SUB / NOISE or DORAZI panel (HomeDezuvEdu.cpp).
// [message]
#pragma once

#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/PageBackgrounds.h"
#include "ui/foundation/RawCellCache.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/filters/Tembra3SceneCutoffButton.h"
#include "ui/home/HomeDoraziPanel.h"
#include "ui/home/HomeSmallWidgets.h"
#include "ui/home/HomeSubNoisePanel.h"
#include "ui/home/HomeUnisonStrip.h"
#include "ui/home/Tembra3FilterGraph.h"
#include "ui/synth/Tembra3FixedVelocityControl.h"
#include "plugin/processor/FilterPreviewState.h"
#include "ui/game/Tembra3ViduduVozorPanel.h"
#include "ui/home/CursorTrail.h"
#include "ui/home/HomeFramePacing.h"
#include "ui/home/HomeLayerCache.h"
#include "ui/home/HomeWellPainter.h"
#include "ui/home/dreamwave/DreamWaveGeometry.h"
#include "ui/home/terrain/TerrainBands.h"
#include "ui/home/vector/CornerHaloArcs.h"
#include "ui/home/vector/VectorSurfaceCache.h"
#include "ui/sources/InstrumentWaveform.h"
#include "ui/shell/EditorPassMemo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Tembra3AudioProcessor;
struct Tembra3DashboardPerformanceControls;
struct Tembra3DashboardSceneControls;
class Tembra3EnvelopeEditor;
class Tembra3MsegEditor;
namespace tembra
{
class WavetableBank;
}
namespace tembra::ui
{
class StateChangeCounter;
class SurfaceLiveTest;
class VisibilityWatch;
}
namespace tembra::ui::home
{
struct VectorDisplayPainter;
}

namespace tembra::ui
{
// A section rectangle of the page.
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
};
} // namespace tembra::ui

class Tembra3Dashboard : public juce::Component, public juce::Timer
{
public:
    Tembra3Dashboard(Tembra3AudioProcessor& processor, Tembra3SkinId skin);
    ~Tembra3Dashboard() override;

    // The invisible button over an oscillator card's wave: a left click
    // clicks, a popup-menu click (right button or Ctrl) only calls onPopupMenu.
    class OscillatorPreviewButton : public juce::Button
    {
    public:
        OscillatorPreviewButton();
        ~OscillatorPreviewButton() override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paintButton(juce::Graphics&, bool, bool) override {}

        std::function<void()> onPopupMenu;

    private:
        static bool isPopupClick(const juce::MouseEvent& e);
    };

    // The Vector Motion status line: a plain label, or while the property
    // "fixedMotionStatus" is set, shape, clock and degrees in fixed cells so
    // changing digits do not shift.
    class FixedMotionStatus : public juce::Label
    {
    public:
        ~FixedMotionStatus() override;
        void paint(juce::Graphics& g) override;
    };

    // Callbacks the editor sets after construction; an empty one does nothing.
    std::function<void(int)> onNavigate;
    std::function<void(int)> onOpenEngine;
    std::function<void(int)> onOpenFilter;
    std::function<void()> onOpenVectorMotion;
    std::function<void()> onOpenMidiXY;
    std::function<void(int)> onOpenMseg;
    std::function<void(int)> onOpenFxSlot;
    // Shows a modeless call-out (the LFO designer); empty: a JUCE call-out box.
    std::function<void(std::unique_ptr<juce::Component>, juce::Rectangle<int>)> launchCallOut;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // ---- DEZUV EDU switching (HomeDezuvEdu.cpp) ----
    void showSubNoise(bool on);
    void showDorazi(bool on);
    // SUB LEVEL's slider for k = 0, NOISE LEVEL's for any other k.
    juce::Slider& subNoiseModulationSlider(int k);
    Tembra3SubNoisePanel& getSubNoisePanel() noexcept { return subNoisePanel; }
    Tembra3DoraziPanel& getDoraziPanel() noexcept { return doraziPanel; }
    Tembra3SharedUnisonPanel& getSharedUnison() noexcept { return sharedUnison; }
    // Selects one of the twenty modulation sources (clamped to 0..19) in the strip.
    void selectModulationSource(int source);

    // ---- Card and strip refreshes (HomeCardControls.cpp, HomeModulationStrip.cpp) ----
    // Bring the oscillator cards, the filter cards and the modulation strip in
    // line with the sound; run every frame, so they re-bind and re-word only
    // what changed.
    void refreshOscillatorWaveControls();
    void refreshFilterControls();
    void refreshModulationControls();
    // Re-binds and tooltip replacements the refreshes made since construction,
    // and the frames that ran the card refreshes (the others found what the
    // cards show unchanged).
    struct RefreshCounts
    {
        int rebinds = 0;
        int tooltips = 0;
        int cardPasses = 0;
        int frames = 0; // frames run while the page showed
    };
    const RefreshCounts& getRefreshCounts() const noexcept { return refreshCounts; }
    juce::Rectangle<int> oscillatorGraphBounds(int i) const { return oscillatorWell(i); }
    juce::Rectangle<int> dezuvEduBounds() const { return rect(dnaBox); }
    // The wells' traces drawn on a worker thread while the page shows in a
    // window (on by default); off, every paint draws them in place.
    void setWellWorker(bool on);
    bool hasWellWorker() const noexcept { return wellPainter != nullptr; }
    // Whether a wells' frame is queued, being drawn or landed and not yet shown.
    bool wellWorkerBusy() const noexcept { return wellPainter != nullptr && wellPainter->busy(); }
    // The wells' frames the worker finished, and the wells painted from one.
    std::uint64_t getWellFramesLanded() const noexcept { return wellFramesLanded; }
    std::uint64_t getWellsShownFromWorker() const noexcept { return wellsShownFromWorker; }
    // Repaints the wells over the kept cards, as a frame does.
    void repaintWells(const std::array<bool, 4>& which);
    bool isOscillatorPaused(int i) const { return oscPaused[static_cast<size_t>(std::clamp(i, 0, 3))]; }
    bool isFilterPaused(int f) const { return filterPaused[static_cast<size_t>(std::clamp(f, 0, 1))]; }
    int getSelectedModSource() const noexcept { return selectedModSource; }
    // The popup menu the "+ ADD SOURCE" button lists (hidden sources in list order).
    juce::PopupMenu hiddenSourceMenu() const;
    // A choice of that menu: 1..20 restores source id - 1; others are ignored.
    void restoreModulationSource(int id);

    void setSkin(Tembra3SkinId skin);
    Tembra3SkinId getSkin() const noexcept { return skinId; }
    const Tembra3Palette& getPalette() const noexcept { return palette; }

    static juce::Rectangle<int> rect(tembra::ui::Box box) { return { box.x, box.y, box.w, box.h }; }
    // The eleven section rectangles as the layout left them: oscillator cards
    // A..D, Ruvoro Vovo, filter cards 1 and 2, DEZUV EDU, modulation, macros, FX.
    std::array<tembra::ui::Box, 11> sectionBoxes() const;

    // The arcade game over HOME; nothing while the VECTOR / SCENES workspace shows.
    void openViduduVozor();
    bool isViduduVozorShowing() const { return viduduVozorPanel.isVisible(); }
    Tembra3ViduduVozorPanel& getViduduVozor() noexcept { return viduduVozorPanel; }
    // The workspace flag, also published as the property "vectorWorkspace".
    void setVectorWorkspace(bool shown);
    bool isVectorWorkspace() const;
    // True for the children the workspace keeps (HomeVectorWorkspace.cpp).
    bool isVectorWorkspaceControl(const juce::Component& child) const;

    // ---- Parameter access and scene banks (HomeParameterAccess.cpp) ----
    // Plain value after the scene redirects; fallback when no parameter has the (redirected) ID.
    float value(const juce::String& id, float fallback = 0.0f) const;
    // The value to show: the effective (scene-driven, modulated) one where it exists.
    float displayValue(const juce::String& id, float fallback = 0.0f) const;
    // The values a frame reads, named once: the same reads as by their IDs
    // ("vectorX", ..., "vectorSculptMode", "sceneLayerDepth0".."3") without a
    // lookup by string each tick.
    enum class TickValue
    {
        vectorX,
        vectorY,
        vectorAmount,
        sceneLayered,
        sculptMode,
        layerDepth0,
        layerDepth1,
        layerDepth2,
        layerDepth3
    };
    float value(TickValue which, float fallback = 0.0f) const;
    float displayValue(TickValue which, float fallback = 0.0f) const;
    // One host-notified edit of the parameter itself (no redirects); nothing when unchanged.
    void writeParameter(const juce::String& id, float plainValue);
    int activeSceneBank() const;  // the bank the editor shows, 0..3
    int audioSceneBank() const;   // the bank that sounds, 0..3
    int factoryScene() const;     // the active factory scene map 1..4, 0 none
    bool sceneBankPreview() const;
    std::array<juce::Point<float>, 4> sceneAnchors() const;
    bool vectorMotionOn() const; // "vectorMotionEnabled" on
    juce::String sceneName(int corner) const;
    juce::Colour sceneColour(int corner, juce::Colour defaultColour) const;
    // The colour a skin gives corner A..D (A for any other index).
    juce::Colour skinCornerColour(int corner) const;
    // The morph result of the TONE (bank 1) or FX corners at the shown position.
    std::array<float, 4> sceneTarget(int bank) const;
    // Stores "name" or "colour" of the selected corner of the shown bank in "SceneMetadata".
    void setSceneMetadata(const juce::String& suffix, const juce::var& newValue);
    int selectedSceneCorner = 0;

    // ---- SCENES editing (HomeSceneOperations.cpp, HomeSceneStarters.cpp) ----
    // Each edit is one named undo step; bank, layer and map switches run in
    // the processor's edit batch, which keeps MIDI XY input out of them.
    void captureScene();
    void copySelectedScene();
    bool pasteSelectedScene(); // false (no step) for another bank's clipboard
    void showSceneOptions();
    void applySceneOption(int id);
    void selectSceneBank(int bank, bool withUndo);
    void chooseSceneBankItem(int itemId); // 1..4 banks, 101..104 factory maps
    void enableSceneLayers(bool withUndo);
    void setSceneOwnXY(bool on);
    void toggleSceneOwnXY();
    void resetScenePoints();
    void goToScenePoint();
    void selectSceneCorner(int corner);
    void renameSelectedScene(const juce::String& text);
    void captureActiveSceneDepth();
    // The patch's present value of scene target `target`, 0..1 over its range.
    float captureCustomTarget(int target) const;
    void loadSceneStarter(int index);
    void loadPowerScene(int index);
    // Custom lane n (1..8) callbacks: target box ID, typed text, curve item.
    void setCustomLaneTarget(int lane, int id);
    void applyCustomLaneText(int lane, const juce::String& text);
    juce::String customLaneEditText(int lane) const;
    void setCustomLaneCurve(int lane, int itemId);
    static juce::String scenePhysicalText(int target, float physical);
    static juce::String sceneValueText(int target, float fraction);
    // Brings every SCENES control in line with bank, corner and sound (HomeSceneControls.cpp).
    void refreshSceneControls();
    juce::Rectangle<float> sceneMapBounds() const;
    class SceneLaneContent;
    Tembra3DashboardSceneControls& getSceneControls() noexcept { return *scenes; }

    // ---- Ruvoro Vovo view and drag ----
    // Applies one of the twelve views (ids outside 1..12 are ignored).
    void selectVectorDisplay(int id);
    int getVectorKind() const noexcept { return vectorKind; }
    // A drag of the base pair (or of corner dragAnchor of the shown bank), with
    // its undo transaction and the host gestures of both axes.
    void beginVectorDrag(const juce::String& transactionName);
    void endVectorDrag();
    bool isVectorDragging() const noexcept { return vectorDrag.dragging; }
    juce::Point<float> vectorCursorPosition() const;
    // The Ruvoro Vovo graph G; positions 0..100 map across it inset by 28.
    juce::Rectangle<int> vectorGraphBounds() const;
    // Oscillator card 0..3's rectangle (tests).
    juce::Rectangle<int> oscillatorCardBounds(int i) const { return rect(oscillatorBoxes[static_cast<size_t>(std::clamp(i, 0, 3))]); }
    void updateVectorFromPoint(juce::Point<float> point);
    // ---- Performance controls, EVOLVE and the FX rack summary ----
    // (HomePerformance.cpp, HomeFxRackSummary.cpp)
    void evolveDna();
    // Seam: EVOLVE's 32-bit random draw (the system generator when empty).
    void setEvolveRandom(std::function<std::uint32_t()> draw) { evolveRandom = std::move(draw); }
    void showDetails(bool shown);
    bool areDetailsShown() const noexcept { return detailsShown; }
    void refreshFxRackSummary();
    // Adds the effect a menu result id names; false when it names none.
    bool applyFxMenuResult(int resultId);
    static juce::String fxName(int type, int mode);
    static juce::String fxBaseName(int type);
    int getFxRowCount() const noexcept { return fxRowCount; }
    tembra::ui::SurfaceLiveTest& getLiveSurface() noexcept { return *liveSurface; }
    void updateTerrainOutput(float dt);

    // ---- Frame clock (HomeFrameTimer.cpp) ----
    // The v-blank callback's work for a display time in seconds.
    void vblankTick(double displaySeconds);
    // Seams: the millisecond clock, and showing without a window (the page
    // counts as showing while it and its parents up to this root are visible).
    using Clock = std::function<double()>;
    void setClock(Clock newClock);
    void setHeadlessRoot(juce::Component* root) { headlessRoot = root; }
    // The frame clock believes a recent "not minimised" answer of the window
    // (tembra::ui::showingRecently): the editor's tick asks it each tick.
    bool pageShowing(bool frameClock = false) const;
    // Whether the v-blank callback is attached: only while the page and its
    // parents are visible (another page showing asks it nothing).
    bool frameClockAttached() const noexcept { return vblankAttachment != nullptr; }

    // What the last tick decided to repaint.
    struct RepaintPlan
    {
        bool whole = false;
        bool vectorSection = false;
        bool liveBand = false;
        bool animatedAreas = false;
        bool cornerHalos = false; // only the four turning halos, not the whole section
        int filterCurves = 0;     // filter cards whose curves moved and were repainted
        bool modulationPreview = false; // the modulation strip's preview area (or the scene map)
    };
    const RepaintPlan& getLastRepaint() const noexcept { return lastRepaint; }
    // What corner A..D's halo, marker and glow cover in the Ruvoro Vovo graph.
    juce::Rectangle<int> cornerHaloArea(int corner) const;
    bool isTelemetryLive() const noexcept { return telemetryLive; }
    const tembra::VisualTelemetry& getTelemetryCopy() const noexcept { return telemetry; }
    bool isVBlankDriven() const noexcept { return vblankDriven; }
    const tembra::ui::home::HomeAnimation& getAnimation() const noexcept { return animation; }
    const tembra::ui::smoke::CursorTrail& getCursorTrail() const noexcept { return cursorTrail; }
    std::size_t getWatchedParameterCount() const noexcept { return watchedParameters.size(); }

    // ---- Painting (HomePaint.cpp dispatches to the card files) ----
    using PreviewWave = std::array<float, 256>; // two cycles of 128 samples
    // Card frame: surface with header band and the section identity.
    void panel(juce::Graphics& g, const tembra::ui::Box& box, const juce::String& title, juce::Colour accent,
               bool active) const;
    // A card's still picture (frame, titles, wells, grids), or what moves with
    // the sound over it (traces, curves and their captions).
    enum class CardLayer
    {
        still,
        live
    };
    void drawOscillator(juce::Graphics& g, int i, CardLayer layer = CardLayer::still) const;
    // The cards' still pictures, what moves over them, and the Ruvoro Vovo
    // corner marks: the page's paint is the one, then the others.
    void paintCards(juce::Graphics& g);
    void paintLiveLayer(juce::Graphics& g);
    void paintVectorMarks(juce::Graphics& g);
    // Whether the shown view draws the corner marks over its graph.
    bool vectorMarksShown() const;
    bool gameCoversVectorGraph() const; // the docked arcade game fills the graph
    // Everything the cached pictures depend on besides their size and scale.
    std::uint64_t paintedLook() const;
    void drawInstrumentPreview(juce::Graphics& g, int i, juce::Rectangle<int> area, juce::Colour accent,
                               const std::shared_ptr<const tembra::WavetableBank>& bank) const;
    // A well's caption over its traces.
    enum class WellCaption
    {
        none,
        paused,
        pausedShape,
        liveShape,
        shape,
        sample,
        oneFrame
    };
    float wellPhase(int i) const;
    bool wellShowsDesignedShape(int i) const;
    WellCaption wellCaption(int i) const;
    void readWellTraces(int i, tembra::ui::home::WellTraces& w, WellCaption& caption) const;
    // A frame's wells to the worker: `handled` says which it took (the rest
    // repaint in place).
    void sendWellsToWorker(const std::array<bool, 4>& wanted, std::array<bool, 4>& handled);
    void wellFrameLanded();
    void drawFilter(juce::Graphics& g, int f, CardLayer layer = CardLayer::still);
    // What a filter card's curves are drawn from besides the parameters.
    struct FilterCurveInputs
    {
        double cutoff = 0.0, resonance = 0.0, left = 0.0, right = 0.0;
        double combDamping = 0.0, combBlend = 0.0; // the comb's effective tone and blend
        bool live = false, paused = false, comb = false;
        bool operator==(const FilterCurveInputs& o) const noexcept
        {
            return cutoff == o.cutoff && resonance == o.resonance && left == o.left && right == o.right
                   && combDamping == o.combDamping && combBlend == o.combBlend && live == o.live && paused == o.paused
                   && comb == o.comb;
        }
    };
    FilterCurveInputs filterCurveInputs(int f) const;
    // The Ruvoro Vovo card: view, corners, motion, markers and readouts (ui/home/vector).
    void drawVector(juce::Graphics& g);
    // The Ruvoro Vovo colour ramp at x (0..1).
    juce::Colour vectorColour(float x) const;
    // Scope (output) and Shape (combined source) views inside the graph rectangle.
    void drawOutputScope(juce::Graphics& g, juce::Rectangle<int> area) const;
    void drawLiveWave(juce::Graphics& g, juce::Rectangle<int> area) const;
    // One sample of oscillator i's drawn wave: its preview wave, or the bank's
    // table `tableLevel` at a phase (cycles) and position 0..1.
    float sourcePreviewSample(int oscillator, const tembra::WavetableBank& bank, int tableLevel, double phase,
                              float position) const;
    // The Vuzov Ozoz frame into a line and a glow target (the same target may
    // come twice), driven by the oscillators or, in the terrain form, by the
    // output bands (ui/home/dreamwave/DreamWaveFrame.cpp).
    void rebuildDreamWave(juce::Graphics& lines, juce::Graphics& glow, int width, int height, bool terrainDriven);
    // Output energy x sin(3 x flow clock); 0 below visual quality 1.
    float dreamFlow() const;
    // Renders the cached surface picture and its softened mist for a graph of
    // width x height and records what it was built from (ui/home/vector).
    void rebuildSurface(int width, int height);
    const std::vector<float>& getDreamGeometry() const noexcept { return dreamGeometry; }
    std::uint64_t getVectorDrawCount() const noexcept { return vectorDrawCount; }
    // The next paint of the Ruvoro Vovo's backdrop draws it afresh instead of
    // copying the kept one.
    void forgetSurfaceBackdrop() noexcept { surfaceCache.backdropValid = false; }
    // Searches of the state tree for the scene names and colours.
    std::uint64_t getSceneMetadataSearches() const noexcept { return sceneMetadataSearches; }
    double getVectorDrawMs() const noexcept { return vectorDrawMs; }
    const tembra::ui::home::SurfaceCache& getSurfaceCache() const noexcept { return surfaceCache; }
    void drawModulation(juce::Graphics& g);
    void drawFx(juce::Graphics& g) const;
    void drawScenes(juce::Graphics& g) const;
    void drawDna(juce::Graphics& g, CardLayer layer = CardLayer::still) const;

    // Oscillator functions the cards and the Ruvoro Vovo views share.
    float oscillatorBasePosition(int i) const; // stored (scene-only) wavetable position 0..1
    float oscillatorPosition(int i) const;     // playing position 0..1
    float oscillatorContrast(int i) const;     // 0.85..1: how open the filters it feeds are
    // The oscillator's reference wave (tembraSourceReferenceWave with the
    // page's effective values), read again only when the state, a published
    // effective frame or the oscillator's bank moved.
    const PreviewWave& referenceWave(int i) const;
    float liveContrast(int i) const; // oscillatorContrast while voices sound, read afresh
    // What oscillator i is, as the processor answers from the state: read
    // again only after the state count or the oscillator's bank moved.
    struct SourceFacts
    {
        int engine = 0;
        bool instrument = false;
        int choice = 0;
        bool waveDesign = false;
    };
    const SourceFacts& sourceFacts(int i) const;
    float sculptSample(float s, int i) const;  // the wave-shaping law of every HOME wave
    tembra::ui::FilterPreviewState filterState(int f) const;

    // Preview well of oscillator card i, which its preview button covers.
    juce::Rectangle<int> oscillatorWell(int i) const;
    // Freezes or releases a card's picture (instrument oscillators never pause).
    void toggleOscillatorAnimation(int slot);
    void toggleFilterPause(int filter);
    void showSceneEditor(bool shown);
    void showPerformanceFx(bool shown);
    void setSelectedModSource(int index);

    // The shared painting state the last paint left.
    const std::array<PreviewWave, 4>& getPreviewWaves() const noexcept { return previewWaves; }
    const std::array<int, 4>& getSourceEngines() const noexcept { return sourceEngines; }
    const std::array<bool, 4>& getPreviewOverride() const noexcept { return previewOverride; }
    bool getSourcesChanged() const noexcept { return sourcesChanged; }
    void clearSourcesChanged() noexcept { sourcesChanged = false; }
    const std::array<float, 4>& getSculptWeights() const noexcept { return sculptWeights; }
    const std::array<float, 4>& getSculptAmounts() const noexcept { return sculptAmounts; }
    // Test seam: a telemetry copy as the timer would leave it.
    void setTelemetryForPainting(const tembra::VisualTelemetry& copy, bool live);

private:
    struct VectorDrag
    {
        bool dragging = false;
        int dragAnchor = -1; // -1 the base position, 0..3 a scene corner
        bool dragOnSceneMap = false;
        juce::RangedAudioParameter* dragX = nullptr;
        juce::RangedAudioParameter* dragY = nullptr;
    };

    void setup();
    void setupOscillatorCards();
    void setupFilterCards();
    void setupModulationStrip();
    void setupVectorControls();
    void setupFxRack();
    void layoutControls();
    void layoutOscillatorCard(int i);
    void layoutFilterCard(int f);
    void layoutVectorControls();
    void layoutModulationSources();
    void wireModulationCallbacks();
    void showFxAddMenu();
    void layoutFxRows();
    void setupHomePerformance();
    void layoutHomePerformance();
    void setVectorParameter(juce::RangedAudioParameter* parameter, float plainValue);
    void showLiveSurface();
    // While the VECTOR / SCENES workspace is active, hides what it does not use.
    void applyWorkspaceVisibility();
    void setupSceneControls();
    void layoutVectorScenes();
    void layoutHomeSceneDials();
    void layoutCustomSceneLanes();
    void refreshCustomLanes(int bank, int corner);
    void closeLaneEditors();
    std::unique_ptr<Tembra3DashboardSceneControls> scenes;
    void collectWatchedParameters();
    juce::ValueTree stateTree() const;
    // The state's scene metadata child for reading, found once: the state
    // tree holds every parameter as a child, so a search per frame is slow.
    juce::ValueTree sceneMetadata() const;
    juce::RangedAudioParameter* parameter(const juce::String& id) const;
    bool vectorRedirected() const;
    void flushParameterState() const;

    // Sections that later parts fill in; they do nothing yet.
    void refreshHomePerformance();
    void layoutModulationControls();
    void setupFilterCardCallbacks(int f);
    void showOscillatorMenu(int i);
    void chooseLfoWave(int c);
    void rebindModulationDials(int s, bool extended, bool contour, int grid);
    void fillSyncRates(const juce::String& divisionId, int grid);
    void setTooltipIfChanged(juce::SettableTooltipClient& client, const juce::String& text);
    void setHelpIfChanged(Tembra3Dial& dial, const juce::String& text);
    RefreshCounts refreshCounts;
    void layoutCards();
    // `g` null: for the wells alone (a frame sent to the wells' worker).
    void refreshPaintingState(const juce::Graphics* g);
    void preparePainting(const juce::Graphics& g);
    bool paintingStateReady = false; // refreshed in the paint under way
    void refreshSourcePreviews(const juce::Graphics* g);
    void refreshSculpt();
    juce::Component* childWithId(const juce::String& id) const;
    bool sceneEditorShown = false;
    bool performanceFxShown = true;
    bool detailsShown = false;
    std::function<std::uint32_t()> evolveRandom;
    std::unique_ptr<Tembra3DashboardPerformanceControls> performance;
    std::unique_ptr<tembra::ui::SurfaceLiveTest> liveSurface;
    int fxRowCount = 0;

    // Timer steps.
    struct TickFacts
    {
        int quality = 2;
        bool fullRepaint = false; // parameters, quality, atmosphere or surface style changed
        bool banksChanged = false;
        bool wasAudible = false;
        bool wasSilent = true;
        bool liveChanged = false;
        int trailPointsBefore = 0;
        bool halos = false;
    };
    int currentRate(int quality) const;
    void repaintAfterTick(const TickFacts& facts);
    // Whether what the cards show may have changed since their last refresh.
    bool cardInputsChanged(bool banksChanged);

    Tembra3ViduduVozorPanel viduduVozorPanel;
    Tembra3AudioProcessor& processor;
    Tembra3SkinId skinId = Tembra3SkinId::spectral;
    Tembra3Palette palette;
    // Section rectangles: oscillator cards A..D, Ruvoro Vovo, filter cards 1 and
    // 2, DEZUV EDU, modulation, macros, FX (set by the layout).
    std::array<tembra::ui::Box, 4> oscillatorBoxes {};
    std::array<tembra::ui::Box, 2> filterBoxes {};
    tembra::ui::Box vectorBox {}, dnaBox {}, modulationBox {}, performanceBox {};
    bool vectorWorkspace = false;

    // ---- Controls (HomeControls.cpp) ----
    Tembra3PageBackground pageHeader;
    Tembra3SubNoisePanel subNoisePanel;
    Tembra3DoraziPanel doraziPanel;
    juce::TextButton doraziToggle { "DORAZI" }, subNoiseToggle { "SUB / NOISE" };

    struct OscillatorControls
    {
        std::array<Tembra3Dial, 6> dials; // WAVE, TUNE, LEVEL, FINE, DRIFT, PAN
        Tembra3OscillatorPowerButton power;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
        juce::TextButton engine { "ENGINE" }, wave { "WAVE" };
        OscillatorPreviewButton preview;
    };
    std::array<OscillatorControls, 4> oscillatorControls;
    Tembra3SharedUnisonPanel sharedUnison;

    struct FilterControls
    {
        juce::TextButton details { "CHARACTER" };
        Tembra3SceneCutoffButton sceneCutoff;
        juce::TextButton stereo { "STEREO" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> stereoAttachment;
        Tembra3Dial spread, mix, cutoff, resonance, drive, keytrack;
        juce::ComboBox model, response;
        Tembra3FilterGraph graph;
    };
    std::array<FilterControls, 2> filterControls;
    std::array<Tembra3Dial, 8> macroDials;

    // Modulation strip.
    juce::ComboBox modSourceBox;
    juce::TextButton modPinButton { "+ ADD SOURCE" };
    juce::Viewport modSourcesViewport;
    juce::Component modSourcesContent;
    std::array<juce::TextButton, 20> modShortcuts, modHideButtons;
    std::array<int, 20> modButtonSource {};
    std::array<Tembra3Dial, 9> modDials;
    std::unique_ptr<Tembra3EnvelopeEditor> envelopeEditor;
    std::unique_ptr<Tembra3MsegEditor> msegEditor;
    std::array<juce::TextButton, 4> msegTabs;
    juce::ComboBox envelopeModeBox, lfoWaveBox, retriggerBox, rateModeBox, scopeBox, polarityBox, cycleModeBox, syncRateBox;
    juce::TextButton matrixButton { "MATRIX" }, loopButton { "LOOP" };
    juce::TextButton routingButton { "ROUTING" };
    Tembra3FixedVelocityControl fixedVelocity;

    // Ruvoro Vovo.
    juce::TextButton motionButton { "MOTION" }, liveTestButton { "1 / SURFACE" };
    juce::Slider terrainRateSlider;
    juce::Label terrainRateLabel, sculptLabel;
    juce::ComboBox sculptModeBox, displayBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sculptModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sculptAmountAttachment;
    Tembra3Dial morphDial;

    // FX rack summary.
    juce::Viewport fxViewport;
    juce::Component fxRowsContent;
    std::array<juce::TextButton, 16> fxPowerButtons, fxDetailButtons;
    std::array<int, 16> fxRowSlots {};
    juce::TextButton addEffectButton { "+ ADD EFFECT" }, rackOffButton { "RACK OFF" };

    // Ruvoro Vovo controls the clock keeps in step.
    std::array<juce::TextButton, 6> viewButtons;
    juce::TextButton dreamWaveButton { "VUZOV OZOZ" };
    juce::ComboBox vizerModeBox;
    juce::Label coordinatesLabel, weightsLabel;
    FixedMotionStatus motionStatus;
    juce::Slider sculptAmountSlider;
    std::array<juce::TextButton, 3> atmosphereButtons;
    std::array<bool, 4> oscPaused {};
    std::array<bool, 4> oscUsesInstrument {};
    // What the position and second dials were last bound for (-1: not yet).
    std::array<int, 4> oscBindingCode { -1, -1, -1, -1 };
    std::array<bool, 4> oscBindingInstrument {};
    std::array<bool, 20> modSourceVisible {};
    juce::String modBindingKey;
    std::array<bool, 2> filterPaused {};
    // Values frozen when a card was paused.
    std::array<float, 4> pausedPhases {}, pausedPositionOffsets {}, pausedEnergies {}, pausedContrasts {};
    std::array<PreviewWave, 4> pausedWaves {};
    std::array<float, 2> pausedCutoffs {}, pausedResonances {}, pausedSpreads {};

    // What an oscillator's reference wave and contrast were last read from
    // (a paint reads each several times a frame; a held chord moves neither).
    struct ReferenceWaveMemo
    {
        bool valid = false;
        std::uint64_t state = 0;
        std::vector<juce::var> frames; // the effective frames published up the tree, held
        const void* bank = nullptr;
        PreviewWave wave {};
    };
    struct ContrastMemo
    {
        bool valid = false;
        std::uint64_t state = 0;
        std::int32_t note = 0;
        std::array<float, 8> display {};
        float mix1 = 0.0f, mix2 = 0.0f;
        float contrast = 1.0f;
    };
    mutable std::array<ReferenceWaveMemo, 4> referenceWaveMemos;
    mutable std::array<ContrastMemo, 4> contrastMemos;
    struct SourceFactsMemo
    {
        bool valid = false;
        std::uint64_t state = 0;
        const void* bank = nullptr;
        SourceFacts facts;
    };
    mutable std::array<SourceFactsMemo, 4> sourceFactsMemos;

    // Shared painting state, refreshed at the start of every paint.
    std::array<PreviewWave, 4> previewWaves {};
    std::array<int, 4> sourceEngines {};
    std::array<bool, 4> previewOverride {};
    bool sourcesChanged = false;
    int vectorAtmosphere = 7;
    bool dreamWaveStyle = false;
    std::array<float, 4> sculptWeights {};
    std::array<float, 4> sculptAmounts {};
    mutable std::array<tembra::ui::InstrumentWaveform, 4> instrumentWaveforms;

    // Ruvoro Vovo display state (ui/home/vector): the surface cache and the paint statistics.
    friend struct tembra::ui::home::VectorDisplayPainter;
    tembra::ui::home::SurfaceCache surfaceCache;
    // The scene parameters every frame reads, their cells bound once at first use.
    struct SceneCells;
    const SceneCells& sceneCells() const;
    // value() of vectorX, vectorY or vectorAmount (0..2) after the scene redirects.
    float vectorValue(int vectorIndex, float fallback) const;
    mutable std::shared_ptr<const SceneCells> boundSceneCells;
    // value()'s cells by ID, each looked up in the state once (the painting reads hundreds a frame).
    mutable std::unique_ptr<tembra::ui::RawCellCache> valueCells;
    // Each well's on switch, its cell bound at the first read (every frame draws it).
    bool oscillatorEnabled(int i) const;
    mutable std::array<const std::atomic<float>*, 4> oscEnabledCells {};
    mutable bool oscEnabledBound = false;
    mutable juce::ValueTree sceneMetadataCache;
    // A sound without scene names has no metadata node: the search of the
    // whole state tree runs again only after the state changed.
    std::unique_ptr<tembra::ui::StateChangeCounter> stateChanges;
    mutable std::uint64_t sceneMetadataMissingAt = 0;
    mutable std::uint64_t sceneMetadataSearches = 0;
    // Each corner's stored colour index (-1: none) as the metadata held it
    // at a state change count and bank: the painting asks at every frame.
    struct SceneColourMemo
    {
        std::uint64_t changes = 0;
        int bank = -1;
        juce::ValueTree metadata;
        int index = -1;
    };
    mutable std::array<SceneColourMemo, 4> sceneColourMemos;
    // The DEZUV EDU band's caption as last painted (-1: none yet): while it
    // holds, a frame repaints the plot under it alone.
    mutable int dnaCaptionShown = -1;
    int dnaCaption() const;
    // The Vuzov Ozoz ridge heights, rows x 240, kept while the row count holds.
    std::vector<float> dreamGeometry;
    // The 24 output band levels that drive the terrain form.
    tembra::ui::TerrainBands terrainBands;
    tembra::ui::DreamWaveGeometry::Source dreamSource(int oscillator) const;
    std::uint64_t vectorDrawCount = 0;
    double vectorDrawMs = 0.0;

    VectorDrag vectorDrag;
    juce::RangedAudioParameter* baseX = nullptr;
    juce::RangedAudioParameter* baseY = nullptr;
    int vectorKind = 0;
    int surfaceMode = 0;
    int selectedModSource = 0;
    // The modulation strip's source selectors in the fixed source numbering
    // (null until the strip's controls are placed).
    std::array<juce::Component*, 20> modSourceButtons {};

    // Telemetry and animation.
    tembra::VisualTelemetry telemetry {};
    double telemetryChangedMs = 0.0;
    bool telemetryLive = false;
    tembra::ui::home::HomeAnimation animation;
    tembra::ui::smoke::CursorTrail cursorTrail;
    int trailKind = -1, trailBank = -1;

    std::unique_ptr<juce::VBlankAttachment> vblankAttachment;
    std::unique_ptr<tembra::ui::VisibilityWatch> visibilityWatch;
    void attachFrameClock();
    // One frame: `pacedRate` is the rate a v-blank just paced it to, 0 for the timer's frames.
    void runFrame(int pacedRate);
    tembra::ui::home::HomeFramePacer pacer;
    bool vblankDriven = false;
    double lastFrameMs = 0.0;
    double paintStartMs = 0.0; // the page's paint, children included, timed for the pacer
    int lastQuality = 2;
    int lastAtmosphere = 7;
    bool dreamWaveShown = false;

    std::vector<const std::atomic<float>*> watchedParameters;
    std::vector<float> watchedValues;
    std::uint64_t watchedAtChange = 0; // the state change count the values were read at
    // What the card refreshes last ran from; the editor's published frames are
    // held so that a new frame never reuses the address of the one compared.
    tembra::ui::PassKey<std::vector<std::int64_t>> cardInputs;
    // What the Vector graph last showed of the sound in the Surface and Orbit
    // views; forgotten while nothing sounds and after a whole repaint.
    tembra::ui::PassKey<std::vector<std::int64_t>> vectorSound;
    bool vectorSoundChanged();
    // What the modulation strip's envelope editor last showed; forgotten
    // after a whole repaint and while another source shows.
    tembra::ui::PassKey<std::vector<std::int64_t>> envelopeShown;
    bool modulationPreviewMoved();
    // The strip's envelope editor follows the selected source's envelope slot.
    void updateLiveEnvelope();
    juce::Rectangle<int> envelopeMarkerShown; // the editor's cursor as last repainted
    juce::var cardEffectiveFrame, cardStaticFrame;
    std::array<std::pair<std::shared_ptr<const tembra::WavetableBank>, juce::String>, 4> bankCache;

    RepaintPlan lastRepaint;
    std::int64_t haloStepShown = -1; // the visual clock's step the halos were last repainted for
    // What each filter card's curves were last repainted for (none after a whole repaint).
    std::array<std::optional<FilterCurveInputs>, 2> filterCurvesShown;
    tembra::ui::home::HomeLayerCache* layerCache = nullptr; // owned by the component as its cached image
    mutable tembra::ui::home::CornerHaloArcs haloArcs; // the turning halos' stroked outlines
    mutable tembra::ui::home::WellTraces wellScratch; // a well drawn in place
    mutable juce::Path wellGlow;
    std::unique_ptr<tembra::ui::home::HomeWellPainter> wellPainter;
    std::array<bool, 4> wellsWanted {}; // the wells the last frame moved
    bool wellsPending = false;          // a frame moved them while the worker was busy
    std::uint64_t wellFramesLanded = 0;
    mutable std::uint64_t wellsShownFromWorker = 0;
    Clock clock;
    juce::Component::SafePointer<juce::Component> headlessRoot;

    // ---- Terrain view, output bands and VIZER (ui/home/terrain/TerrainDisplay.cpp,
    // ui/home/vizer/ColourOrganDisplay.cpp) ----
public:
    // The Terrain view and the selected VIZER mode, painted into the graph area.
    void drawTerrain(juce::Graphics& g, juce::Rectangle<int> area);
    void drawColourOrgan(juce::Graphics& g, juce::Rectangle<int> area);
    const tembra::ui::TerrainBands& getTerrainBands() const noexcept { return terrainBands; }
    bool isTerrainDirty() const noexcept { return terrainDirty; }
    // Live Wave Terrain redraws so far.
    std::uint64_t getLiveTerrainBuildCount() const noexcept { return liveTerrainBuildCount; }
    // Test seam: animation values as the timer would leave them.
    void setAnimationForPainting(const tembra::ui::home::HomeAnimation& values) { animation = values; }

private:
    // What the Live Wave Terrain picture was drawn for besides the bands.
    struct LiveTerrainLook
    {
        int quality = -1;
        int skin = -1;
        bool dreamStyle = false;
        bool operator==(const LiveTerrainLook& o) const noexcept
        {
            return quality == o.quality && skin == o.skin && dreamStyle == o.dreamStyle;
        }
    };
    juce::Image mistBuffer, prismAtlas, liveTerrainImage; // shared MIST buffer, glyph atlas, ridge picture
    double lastLiveTerrainBuild = 0.0;                   // clock milliseconds
    bool terrainDirty = true;                            // the bands moved since the last ridge picture
    LiveTerrainLook liveTerrainLook;
    std::uint64_t liveTerrainBuildCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3Dashboard)
};
