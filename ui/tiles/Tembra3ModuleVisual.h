// Tembra3ModuleVisual: a small live picture behind the controls of an editor
// page (macros, LFO curves, the step sequence, envelopes, vector, flow, warp,
// unison). Each tile knows one kind and one module index, watches a fixed
// list of parameter IDs through their effective values and repaints only
// when a 64-bit signature of what it shows changes. LFO tiles animate from
// the engine's telemetry; their drawings run a private LFO of their own.
//
// Message thread only. The tile reads the processor's parameter state,
// getters and the telemetry copy of the tick; it never touches the engine.
#pragma once

#include "engine/modulation/BreakpointCurve.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/RawCellCache.h"
#include "ui/tiles/LfoCurvePainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
struct Tembra3Palette;

namespace tembra::ui
{
// Maps a parameter ID to its effective value.
using ParameterReader = std::function<float(const juce::String&)>;

// Preview rate in Hz of the LFO named by the prefix ("lfo1" .. "lfo8").
float lfoPreviewRate(const ParameterReader& reader, const juce::String& prefix, double bpm);
// The LFO's drawn custom shape: X never decreases, at most 32 points.
BreakpointCurve lfoPreviewCurve(const ParameterReader& reader, const juce::String& prefix);
// "lfo1CustomX3V2" for LFO 1 to 4, "lfo6Curve2V6" for LFO 5 to 8.
juce::String lfoCurvePointId(const juce::String& prefix, const char* coordinate, int point);
} // namespace tembra::ui

class Tembra3ModuleVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Kind : std::int32_t
    {
        vector = 0,
        scene,
        flow,
        warp,
        unison,
        macroCards,
        macros,
        lfo,
        sequence,
        envelope,
        fxFlow
    };

    // What an envelope tile hands its envelope editor on each refresh.
    struct EnvelopeLiveState
    {
        float level = 0.0f;
        float progress = 0.0f;
        int stage = 0;
        bool live = false;
    };

    Tembra3ModuleVisual(Tembra3AudioProcessor& processor, Kind kind, int index);
    ~Tembra3ModuleVisual() override;

    // Once per visual tick; `live` is the tick's active flag. `stateChanges`
    // is the state's change count where the caller keeps one (0: unknown):
    // the macro names and colours, looked up in the state tree, are read
    // again only after it moves. `frames` counts the editor's effective
    // frames: with the state count it gates the read of the watched values.
    void refresh(const tembra::VisualTelemetry& telemetry, bool live, std::uint64_t stateChanges = 0,
                 std::uint64_t frames = 0);
    // Envelope tiles: show envelope 0..3 (clamped); other kinds ignore it.
    void setEnvelopeIndex(int envelope);

    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Value functions over effective values.
    int lfoWaveform() const;
    float lfoSourceLevel() const;
    tembra::BreakpointCurve customLfoCurve() const;
    juce::Point<float> basePosition() const;
    int sceneBank() const;

    // Drawings (ModuleVisualDrawings.cpp); rect is in local coordinates.
    void macroCards(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    // `still`: only what stays while the phase moves and lies under the
    // curve (the well, the title, the grid), each text whole. The footer's
    // texts, drawn over the curve, where the clip meets their line.
    void lfoCurve(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, bool still = false);
    void lfoFooter(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void miniCurve(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void macros(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void sequence(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    // Vector and scene, signal flow, FX flow (ModuleVisualFlowDrawings.cpp),
    // phase warp and unison (ModuleVisualWarpUnison.cpp).
    void vector(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void flow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void fxFlow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void warp(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void unison(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    // Drawing aids: one bold fitted line, left and vertically centred; the
    // 8 x 2 grid.
    void text(
        juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& string, juce::Colour colour, float height);
    void grid(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette) const;

    // Makes the LFO curve editor for LFO 1..8, shown in a call-out on a
    // double-click; empty until the editor fills it (nothing opens then).
    std::function<std::unique_ptr<juce::Component>(int lfoNumber)> makeCurveEditor;

    // Headless editors count a tile as showing while it and its ancestors up
    // to this root are visible (null: only a real window shows it).
    void setHeadlessRoot(const juce::Component* root) noexcept { headlessRoot = root; }
    bool showing() const;

    Kind getKind() const noexcept { return kind; }
    int getIndex() const noexcept { return index; }
    bool isAnimated() const noexcept { return animated; }
    // The area, in tile coordinates, whose every pixel the tile's paint
    // fills with an opaque colour before it draws anything else there (the
    // LFO curve's well inside its outline and corners); empty if none.
    juce::Rectangle<float> opaqueInterior() const;
    float getPreviewPhase() const noexcept { return previewPhase; }
    float getPreviewRate() const noexcept { return previewRate; }
    const juce::StringArray& getWatchedIds() const noexcept { return watchedIds; }
    std::uint64_t getLastSignature() const noexcept { return lastSignature; }
    juce::Point<float> getShownPosition() const noexcept { return shownPosition; }
    const EnvelopeLiveState& getEnvelopeLiveState() const noexcept { return envelopeState; }
    // Refreshes that ended in a repaint, and refreshes that did any work.
    int getRepaintRequests() const noexcept { return repaintRequests; }
    // Times the macro names and colours were read from the state.
    int getMacroReads() const noexcept { return macroReads; }
    int getWatchedReads() const noexcept { return watchedReads; }
    int getRefreshWork() const noexcept { return refreshWork; }
    juce::Component* getCurveEditor() const noexcept { return curveEditor.get(); }
    // LFO curves: frames drawn by their worker (true) or on the message
    // thread (false, the same pictures); the frames shown, and a repaint of
    // the curve from the tile's state now.
    void setCurveWorker(bool on) noexcept { curveWorker = on; }
    bool curveWorkerBusy() const noexcept
    {
        return curvePainter != nullptr && curveLane >= 0 && curvePainter->busy(curveLane);
    }
    int getCurveFramesShown() const noexcept { return curveFramesShown; }
    std::uint64_t getCurvePaintsInPlace() const noexcept { return curveDirectPaints; }
    std::uint64_t getCurveFramePaints() const noexcept { return curveFramePaints; } // paints that copied a frame
    void repaintCurve() { repaintLfoMotion(); }
    // LFO curves: the painter whose worker draws the frames of this tile and
    // of the others given it (set before the first frame; without one the
    // tile makes its own).
    void shareCurvePainter(std::shared_ptr<tembra::ui::tiles::LfoCurvePainter> painter);

    // What the LFO drawings show (read at paint time): the preview over two
    // seconds (`count` samples; the mini trace's settings order when
    // forMiniCurve), the footer's two texts, and the one-shot playhead as a
    // fraction of the plot width (negative: none).
    std::vector<float> previewSamples(int count, bool forMiniCurve) const;
    juce::String lfoFooterLeft() const;
    juce::String lfoFooterRight() const;
    float lfoPlayheadFraction() const;
    // A sequence step's velocity bar: the gate sets its width, the velocity its height.
    static juce::Rectangle<float> sequenceBar(juce::Rectangle<float> rect, int step, float velocity, float gate);
    juce::CallOutBox* getCallOutBox() const noexcept { return callOutBox.get(); }

    // What the vector, unison, flow and FX flow drawings show (read at paint
    // time). The motion shape 0..13 from stored values; the tile's title.
    int vectorMotionShape() const;
    juce::String vectorTitle() const;
    // The scene tile's trajectory in pad units, each coordinate within 0..1:
    // the sampled path, or for shapes 3 and 4 the reachable rectangle as a
    // closed outline of five corners.
    std::vector<juce::Point<float>> motionTrajectory() const;
    // The oscillator (and scene anchor) colour of index 0..3.
    static juce::Colour oscillatorColour(const Tembra3Palette& palette, int oscillator);

    struct UnisonDot
    {
        juce::Point<float> centre;
        juce::Point<float> radius; // of the random range
        float mix = 0.0f;          // from the first accent (0) to the second (1)
    };
    std::vector<UnisonDot> unisonDots(juce::Rectangle<float> body) const;

    // One chip of the FX flow: its rack position and slot.
    struct FxChip
    {
        int position = 0;
        int slot = 0;
    };
    // Lanes A, B and post in rack order.
    std::array<std::vector<FxChip>, 3> fxLanes() const;
    static juce::String fxChipText(int position, int type, int chipsInLane);
    juce::String fxFlowTitle() const;

    // Flow sources 0..6 (OSC A..D, sub, noise, ring) feed a set of targets.
    enum FlowTarget : int
    {
        toFilter1 = 1,
        toFilter2 = 2,
        toFilter3 = 4,
        toFilter4 = 8,
        toAmplifier = 16
    };
    // The targets of a source (a FlowTarget mask); compact limits 1/2 routes to 0..3.
    int flowTargets(int source, bool compact) const;
    enum class FlowPicture
    {
        tall,
        compact,
        small
    };
    static FlowPicture flowPicture(float contentHeight) noexcept;

private:
    // Positions in an LFO tile's watched IDs.
    enum LfoId
    {
        lfoWave = 0,
        lfoPhase,
        lfoWaveExtension,
        lfoPolarity,
        lfoAmount,
        lfoSkew,
        lfoOneShot
    };

    float value(const juce::String& id) const;
    float stored(const juce::String& id) const;
    // How filters 1/2 and 3/4 are wired (effective values).
    struct FilterRouting
    {
        bool split12, serial12, order21, split34, serial34, order43;
    };
    FilterRouting filterRouting() const;
    void tallFlow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    void compactFlow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette);
    // One FX lane at height y: its label at labelX, chips between left and right.
    void fxLane(juce::Graphics& g, const std::vector<FxChip>& chips, float labelX, float left, float right,
        float y, const juce::String& label, juce::Colour colour, const Tembra3Palette& palette);
    float watched(int position) const { return value(watchedIds[position]); }
    tembra::ui::ParameterReader reader() const;
    juce::String lfoPrefix() const { return "lfo" + juce::String(index + 1); }
    bool lorenzMode() const;
    void fillWatchedIds();
    void refreshLfo(const tembra::VisualTelemetry& telemetry, bool live, float lorenz);
    std::uint64_t signature(const tembra::VisualTelemetry& telemetry, bool live, float lorenz, std::uint64_t stateChanges,
                            std::uint64_t frames);
    std::uint64_t watchedSignature(std::uint64_t stateChanges, std::uint64_t frames);
    std::uint64_t macroSignature(std::uint64_t stateChanges);
    void requestRepaint();
    float drawnRate() const;

    // What moves with an LFO curve's phase, built for one phase, rate, size
    // and device scale. A tick that moves only the phase builds the next
    // frame's and repaints where it and the last drawn one lie; that frame's
    // paint fills what the tick built.
    struct LfoMotion : tembra::ui::tiles::LfoMotion
    {
        float phase = 0.0f, rate = 0.0f, scale = 0.0f;
        bool animated = false, built = false, fromTick = false;
        juce::Rectangle<float> rect;
    };
    void buildLfoMotion(juce::Rectangle<float> rect, float scale);
    bool lfoMotionMatches(juce::Rectangle<float> rect, float scale) const noexcept;
    void repaintLfoMotion();
    void repaintLfoMotionInPlace();
    // The curve's frames drawn at the tile's device placement
    // (ModuleVisualCurveFrames.cpp): a tick sends one, a landed one repaints,
    // a paint inside its pixels copies them.
    std::vector<juce::Point<float>> curvePoints(const tembra::ui::tiles::LfoPlot& plot) const;
    bool sendCurveFrame();
    void curveFrameLanded();
    bool paintCurveFrame(juce::Graphics& g);
    bool makeCurveStill(const Tembra3Palette& palette, std::uint64_t look, juce::Rectangle<int> pixels);
    std::uint64_t curveLook(const Tembra3Palette& palette) const;

    Tembra3AudioProcessor& processor;
    tembra::ui::RawCellCache cells;
    Kind kind;
    int index;
    bool animated = false;
    float previewPhase = 0.0f;
    float previewRate = 1.0f;
    juce::StringArray watchedIds;
    std::uint64_t lastSignature = 0;
    std::uint64_t macroHash = 0, macroHashChanges = 0; // the macros' part and the count it was read at
    std::uint64_t watchedHash = 0, watchedHashChanges = 0, watchedHashFrames = 0; // the watched values' part, likewise
    juce::Point<float> shownPosition { 0.5f, 0.5f };
    EnvelopeLiveState envelopeState;
    std::unique_ptr<juce::Component> curveEditor;
    std::unique_ptr<juce::CallOutBox> callOutBox;
    const juce::Component* headlessRoot = nullptr;
    int repaintRequests = 0;
    int refreshWork = 0;
    int macroReads = 0;
    int watchedReads = 0;
    LfoMotion motion;
    juce::Rectangle<int> drawnMotion; // where the window may still show moving parts of earlier frames
    float paintScale = 0.0f;          // the device scale of the last paint
    bool phaseMoved = false;
    std::shared_ptr<tembra::ui::tiles::LfoCurvePainter> curvePainter;
    int curveLane = -1; // this tile's in the painter
    juce::Image curveStill;                 // the well, texts and grid at `placed`
    std::uint64_t curveStillKey = 0;        // what it was drawn for (0: nothing)
    std::uint64_t curveStills = 0;          // stills drawn: which one a frame copied
    tembra::ui::DevicePlacement placed;     // the last direct paint's, in a window
    bool placedInWindow = false, curveWorker = true, curvePending = false, curveFrameUsable = false;
    int curveFramesShown = 0;
    std::uint64_t curveDirectPaints = 0; // paints of the curve in place
    std::uint64_t curveFramePaints = 0;  // paints of the curve from a frame
    juce::BorderSize<int> curveSlack; // how far the strokes' folds at sharp turns reached past the points' box

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ModuleVisual)
};
