/*
 * Draws one of eight envelopes as an editable curve and turns mouse, keyboard and typed input into
 * host parameter changes. Values are read from the parameter objects, turned into one Geometry,
 * and that same layout serves painting, hit testing, dragging and the playback cursor. Writes go
 * through setActual between beginGesture and endGesture, which also bound the undo step. Parameter
 * listeners only request an asynchronous repaint. While a drag runs, the horizontal scale and the
 * offsets between shown and stored values are frozen, so mouseDown has to take them before it sets
 * the dragging flag.
 */
#include "ui/modulation/Tembra3EnvelopeEditor.h"

#include "engine/modulation/Adsr.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/KeyboardFocusVisibility.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/modulation/GeneratorLevelSummary.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/I18n.h"

namespace
{
// These tables and handleKeys are indexed by handle number, so their order must match the handle
// constants. Handle 3 of the second envelope gives "env2DecayMs".
constexpr const char* fieldSuffixes[] = { "DelayMs", "AttackMs",    "HoldMs",     "DecayMs",     "Sustain",
                                          "ReleaseMs", "AttackCurve", "DecayCurve", "ReleaseCurve" };
// ENV 1 keeps its older IDs; empty entries use "ampEnv" + the suffix.
constexpr const char* amplitudeIds[] = { "ampEnvDelayMs", "attackMs", "ampEnvHoldMs", "decayMs", "sustainPercent",
                                         "releaseMs", "ampEnvAttackCurve", "ampEnvDecayCurve", "ampEnvReleaseCurve" };
// Indexed by handle too; AD mode shows only the first four, so delay, attack, hold and decay must
// stay in front.
constexpr const char* chipLabels[] = { "DL", "A", "H", "D", "S", "R" };
// Letters pick the six point handles, digits 1 to 3 the attack, decay and release curve handles.
constexpr char handleKeys[] = { 'l', 'a', 'h', 'd', 's', 'r', '1', '2', '3' };

// The envelope's own modulation source code, ENV 1 to ENV 8.
constexpr int envelopeSources[] = { 18, 3, 4, 30, 38, 39, 40, 41 };

// Free border in pixels. paint and hit write the same 8 (and 16 for both sides) as literals, so a
// change here has to be made there as well.
constexpr float inset = 8.0f;
// Fixed pixels added to each drawn segment, so the handles of zero-length stages stay apart
// instead of stacking up.
constexpr float segmentGap = 8.0f;
// Width of the sustain plateau in square roots of milliseconds, the unit of the time axis: as wide
// as a stage of 225 ms.
constexpr float plateauUnits = 15.0f;
// Smallest span the plot covers, so a very short envelope looks short instead of being stretched
// over the full width.
constexpr float minimumSpan = 25.0f;
constexpr float spanHeadroom = 1.15f;
constexpr float hitRadius = 12.0f;
constexpr int curveSteps = 32;
constexpr float straightCurve = 1.0e-5f;

const juce::String helpText
    = "Drag Delay/A/H/R horizontally. Drag D to edit Decay and Sustain; S edits Sustain. Small middle handles edit "
      "A/D/R curves. Shift: fine movement. Double-click or Enter: type a value. Right-click ENV 1-4 for the time "
      "modulation law. Arrows: edit; Backspace: reset; Escape: cancel drag. Times are compressed; this edits the base "
      "shape at full velocity.";

// Time handles are edited on a square-root scale. Sustain is left out because it is a percentage,
// although it is drawn like the time handles.
bool isTimeHandle(int handle)
{
    return handle == Tembra3EnvelopeEditor::delayHandle || handle == Tembra3EnvelopeEditor::attackHandle
           || handle == Tembra3EnvelopeEditor::holdHandle || handle == Tembra3EnvelopeEditor::decayHandle
           || handle == Tembra3EnvelopeEditor::releaseHandle;
}

float clampCurve(float percent)
{
    return juce::jlimit(-1.0f, 1.0f, percent / 100.0f);
}

// The stage shape at t under the engine's curve law.
float shape(float t, float curvePercent, std::uint8_t law)
{
    return tembra::ADSR::shapeForLaw(t, clampCurve(curvePercent), law);
}
// The width a one-line text takes in the current language's font at the
// current text size.
int shownWidth(const juce::Graphics& g, const juce::String& english)
{
    const auto current = g.getCurrentFont();
    const auto shown = tembra::ui::i18n::fontOptions(current.getHeight(), current.isBold()).toFont();
    const auto text = tembra::ui::i18n::tr(english);
    return static_cast<int>(std::ceil(shown.withHeight(shown.getHeight() * tembra::ui::typography::scale()).getStringWidthFloat(text)));
}
} // namespace

Tembra3EnvelopeEditor::Tembra3EnvelopeEditor(juce::AudioProcessorValueTreeState& s, juce::UndoManager& undo, int index)
    : state(s), undoManager(undo)
{
    setWantsKeyboardFocus(true);
    bindEnvelope(index);

    preciseEntry.setComponentID("envelope.preciseEntry");
    // A single click edits, a double click does not, and losing the focus discards the typed text.
    preciseEntry.setEditable(true, false, true);
    preciseEntry.setJustificationType(juce::Justification::centred);
    // The label creates a new text editor each time it opens, so the character limits must be
    // applied on every show. The comma is let through because preciseTextChanged reads it as a
    // decimal point.
    preciseEntry.onEditorShow = [this] {
        if (auto* editor = preciseEntry.getCurrentTextEditor())
        {
            editor->setInputRestrictions(32, "0123456789.,+-eE");
            editor->selectAll();
        }
    };
    preciseEntry.onTextChange = [this] { preciseTextChanged(); };
    preciseEntry.onEditorHide = [this] {
        preciseEntry.setVisible(false);
        repaint();
    };
    addChildComponent(preciseEntry);
    setTooltip(helpText);
}

Tembra3EnvelopeEditor::~Tembra3EnvelopeEditor()
{
    // The callbacks are cleared first so that closing the text editor cannot call back into a
    // half-destroyed object. Listeners go before cancelPendingUpdate, since a parameter change
    // arriving between the two would otherwise queue a new update.
    preciseEntry.onEditorShow = nullptr;
    preciseEntry.onTextChange = nullptr;
    preciseEntry.onEditorHide = nullptr;
    preciseEntry.hideEditor(true);
    endGesture();
    for (const auto& id : listenedIds)
        state.removeParameterListener(id, this);
    cancelPendingUpdate();
}

void Tembra3EnvelopeEditor::bindEnvelope(int index)
{
    // An index outside 0..7 is clamped. Binding the current index again does nothing, so the first
    // bind takes effect only if envelopeIndex starts with a different value.
    index = juce::jlimit(0, 7, index);
    if (index == envelopeIndex)
        return;
    // The typed entry and the gesture must be closed while parameters[] still points at the old
    // envelope; otherwise endChangeGesture would reach parameters that never had a gesture begun.
    closePreciseEntry();
    endGesture();
    for (const auto& id : listenedIds)
        state.removeParameterListener(id, this);
    listenedIds.clear();
    liveLevel = liveProgress = 0.0f;
    liveStage = 0;
    liveFlag = false;
    envelopeIndex = index;

    // Index 0 gives "ampEnv", index 1 gives "env2". hasLevelSwitch() below builds its ID from this
    // prefix, so it must be set first.
    prefix = index == 0 ? juce::String("ampEnv") : "env" + juce::String(index + 1);
    for (size_t k = 0; k < handleIds.size(); ++k)
    {
        handleIds[k] = index == 0 ? juce::String(amplitudeIds[k]) : prefix + fieldSuffixes[k];
        parameters[k] = state.getParameter(handleIds[k]);
        listenedIds.add(handleIds[k]);
    }
    // These have no handle but are watched too: the mode and loop switches change which segments
    // are laid out, and the amount changes the height.
    for (const char* field : { "ADMode", "Loop", "LoopSpeed", "Amount" })
        listenedIds.add(prefix + field);
    listenedIds.add(index == 0 ? juce::String("velocityAmount") : prefix + "Velocity");
    if (hasLevelSwitch())
        listenedIds.add(prefix + "LevelV47");
    listenedIds.add("fixedVelocityEnabled");
    listenedIds.add("fixedVelocityLevel");
    listenedIds.add("envelopeCurveLaw");

    for (const auto& id : listenedIds)
        state.addParameterListener(id, this);
    setName(prefix);
    setTitle("ENV " + juce::String(index + 1) + " editable envelope");
    selectedHandle = attackHandle;
    repaint();
}

// Only stores the state and repaints nothing. To move the cursor, take liveMarkerArea() before and
// after this call and hand both areas to repaintLiveMarker.
void Tembra3EnvelopeEditor::setLive(float level, float progress, int stage, bool live)
{
    liveLevel = level;
    liveProgress = progress;
    liveStage = stage;
    liveFlag = live;
}

// The codes are not consecutive, so they come from a table; the clamp keeps the lookup inside it
// for any index.
int Tembra3EnvelopeEditor::modulationSourceCode() const noexcept
{
    return envelopeSources[static_cast<size_t>(std::clamp(envelopeIndex, 0, 7))];
}

// Returns an empty area when nothing is live, the stage is outside 1..6, or AD mode has no such
// segment. Segment s runs from points[s - 1] to points[s], and the delay, stage 6, runs from the
// plot's left edge to points[0]. Stage 3 at progress 0.5 between x = 120 and 160 puts the cursor
// at 140, which gives columns 136 to 143. paint repeats this calculation; if the two differ,
// traces of the old cursor stay on screen.
juce::Rectangle<int> Tembra3EnvelopeEditor::liveMarkerArea() const
{
    if (!liveFlag || liveStage < 1 || liveStage > 6)
        return {};
    const auto geo = geometry();
    const int segment = liveStage == 6 ? 0 : liveStage;
    if (geo.adMode && segment >= 4)
        return {};
    const auto& p = geo.points;
    const float start = segment == 0 ? geo.plotLeft : p[static_cast<size_t>(segment - 1)].x;
    const float x = start + (p[static_cast<size_t>(segment)].x - start) * liveProgress;
    // The cursor's band and line, a pixel wider for smoothing.
    return juce::Rectangle<float>(x - 3.5f, geo.plotTop - 1.0f, 7.0f, std::max(geo.plotHeight, 0.0f) + 2.0f)
        .getSmallestIntegerContainer()
        .getIntersection(getLocalBounds());
}

// The renderer's edge tables cover the last column of their clip's bounds
// 255/256 where a path crosses its right side. The last columns of the shape's
// clip and of the editor join the repaint, so in each the clip's right side
// is where a whole repaint has it, not the cursor's.
void Tembra3EnvelopeEditor::repaintLiveMarker(juce::Rectangle<int> was, juce::Rectangle<int> is)
{
    repaint(was);
    repaint(is);
    const auto rows = was.getUnion(is);
    if (rows.isEmpty())
        return;
    repaint(shapeClip(geometry()).getRight() - 1, rows.getY(), 1, rows.getHeight());
    repaint(getWidth() - 1, rows.getY(), 1, rows.getHeight());
}

// The margin of 6 leaves room for a handle on the plot's edge: its backing disc has a radius of
// 4.7. paint and repaintLiveMarker share this rectangle because the repaint depends on the clip's
// exact right column.
juce::Rectangle<int> Tembra3EnvelopeEditor::shapeClip(const Geometry& geo)
{
    return juce::Rectangle<float>(geo.plotLeft - 6.0f, geo.plotTop - 6.0f, std::max(geo.plotWidth + 12.0f, 0.0f),
                                  std::max(geo.plotHeight + 12.0f, 0.0f))
        .toNearestInt();
}

// ---- Values -------------------------------------------------------------------------------

float Tembra3EnvelopeEditor::raw(const juce::String& id) const
{
    if (auto* parameter = state.getParameter(id))
    {
        // Reads the parameter object and converts to real units such as ms or percent. A missing
        // parameter or a non-finite value reads as 0.
        const float v = parameter->convertFrom0to1(parameter->getValue());
        return std::isfinite(v) ? v : 0.0f;
    }
    return 0.0f;
}

float Tembra3EnvelopeEditor::level(const juce::String& id) const
{
    const float stored = raw(id);
    // During a drag the stored value is used directly, so the height of the curve does not shift
    // for any other reason while the user pulls a handle.
    if (dragging)
        return stored;
    const auto v = static_cast<float>(tembra::ui::effectiveParameterValue(*this, id, stored, false));
    return std::isfinite(v) ? v : 0.0f;
}

bool Tembra3EnvelopeEditor::flag(const juce::String& id) const
{
    return raw(id) >= 0.5f;
}

bool Tembra3EnvelopeEditor::hasLevelSwitch() const
{
    return state.getParameter(prefix + "LevelV47") != nullptr;
}

// Decides which handles exist at the moment. Hit testing, painting, typing and the keys all ask
// it, so AD mode drops sustain, release and the release curve in each of them at once.
bool Tembra3EnvelopeEditor::active(int handle) const
{
    if (handle < 0 || handle > releaseCurveHandle)
        return false;
    if (adMode() && (handle == sustainHandle || handle == releaseHandle || handle == releaseCurveHandle))
        return false;
    return true;
}

// Stored values in real units, indexed by handle; a missing parameter leaves 0. Edits start from
// these, never from the displayed values.
Tembra3EnvelopeEditor::Values Tembra3EnvelopeEditor::values() const
{
    Values v {};
    for (size_t k = 0; k < v.size(); ++k)
        if (parameters[k] != nullptr)
            v[k] = parameters[k]->convertFrom0to1(parameters[k]->getValue());
    return v;
}

// While dragging, the shown value is the stored one plus the offset taken at mouseDown. Stored 100
// ms shown as 130 gives an offset of 30, so dragging to 110 shows 140 and the handle does not jump
// when the drag starts.
Tembra3EnvelopeEditor::Values Tembra3EnvelopeEditor::displayValues() const
{
    auto v = values();
    for (size_t k = 0; k < v.size(); ++k)
        v[k] = dragging ? v[k] + displayOffsets[k]
                        : static_cast<float>(tembra::ui::effectiveParameterValue(*this, handleIds[k], v[k], false));
    return v;
}

// Length of the time axis in square roots of milliseconds, which keeps short stages readable
// beside long ones. Attack 100, decay 400 and release 225 ms give 10 + 20 + 15, the plateau adds
// 15, and 15 percent headroom makes 69. AD mode and looping have no plateau. The lower limit also
// keeps the division in geometry() away from zero.
float Tembra3EnvelopeEditor::naturalSpan(const Values& v) const
{
    float sum = 0.0f;
    for (int handle : { delayHandle, attackHandle, holdHandle, decayHandle, releaseHandle })
        if (active(handle))
            sum += std::sqrt(std::max(v[static_cast<size_t>(handle)], 0.0f));
    if (!adMode() && !loopOn())
        sum += plateauUnits;
    return std::max(sum * spanHeadroom, minimumSpan);
}

Tembra3EnvelopeEditor::Geometry Tembra3EnvelopeEditor::geometry() const
{
    Geometry g;
    const float x = 0.0f, y = 0.0f;
    // The plot is what remains after the border, header, scale gutter and chip row. At 300 by 150
    // that is left 34, top 31, width 256 and height 90. The min and max calls let each part shrink
    // to zero in a tiny editor instead of going negative.
    const float innerWidth = std::max(static_cast<float>(getWidth()) - 2.0f * inset, 0.0f);
    const float innerHeight = std::max(static_cast<float>(getHeight()) - 2.0f * inset, 0.0f);
    const float header = std::min(innerHeight, 18.0f);
    const float gutter = std::min(innerWidth, 24.0f);
    const float chips = std::min(innerHeight - header, 16.0f);
    g.plotLeft = x + inset + gutter + 2.0f;
    g.plotTop = y + inset + header + 5.0f;
    g.plotWidth = std::max(innerWidth - gutter - 4.0f, 0.0f);
    g.plotHeight = std::max(innerHeight - header - chips - 10.0f, 0.0f);

    g.adMode = adMode();
    const bool loop = loopOn();
    // Must equal the number of gaps added to the points below: delay, attack, hold and decay make
    // four, release a fifth, the plateau a sixth.
    const int segments = g.adMode ? 4 : (loop ? 5 : 6);
    g.display = displayValues();
    // A drag keeps the span from mouseDown. If it were computed again, the axis would rescale with
    // each change and the handle would slide away from the pointer.
    const float span = dragging ? frozenSpan : naturalSpan(g.display);
    // Pixels per root millisecond once the fixed gaps are taken off. A width of 256 with six gaps
    // leaves 208; over a span of 69 that is about 3, so an attack of 100 ms is drawn about 38
    // pixels wide including its gap.
    g.scale = std::max(g.plotWidth - segmentGap * static_cast<float>(segments), 1.0f) / span;
    g.curveLaw = flag("envelopeCurveLaw") ? 1 : 0;

    // Level at full velocity: the signed level while it is in use, else the amount.
    const bool switchInUse = hasLevelSwitch() && level(prefix + "LevelV47") <= 100.0f;
    // A LevelV47 above 100 counts as not in use, and the plain amount applies. ENV 5 to 8 are
    // drawn with a signed scale either way.
    g.bipolar = envelopeIndex >= 4 || switchInUse;
    const float baseLevel = level(switchInUse ? prefix + "LevelV47" : prefix + "Amount");
    const float velocityAmount = level(envelopeIndex == 0 ? juce::String("velocityAmount") : prefix + "Velocity");
    float velocity = 1.0f;
    // Without fixed velocity the picture assumes full velocity; with it, a level of 64 scales the
    // velocity part by 64/127, about 0.5.
    if (flag("fixedVelocityEnabled"))
        velocity = juce::jlimit(0.0f, 1.0f, raw("fixedVelocityLevel") / 127.0f);
    // Level 60 with velocity amount 30 at full velocity gives 0.9. Sums past full scale are cut to
    // 1, and a negative sum becomes 0 unless the scale is signed.
    g.amount = juce::jlimit(g.bipolar ? -1.0f : 0.0f, 1.0f, baseLevel / 100.0f + velocityAmount / 100.0f * velocity);
    g.flat = std::abs(g.amount) < 0.001f;
    // A signed scale puts zero in the middle and leaves half the height for each direction, so an
    // amount of -1 just reaches the bottom.
    g.baseline = g.bipolar ? g.plotTop + g.plotHeight * 0.5f : g.plotTop + g.plotHeight;
    g.amplitude = g.plotHeight * (g.bipolar ? 0.5f : 1.0f);
    const float sustain = g.adMode ? 0.0f : juce::jlimit(0.0f, 1.0f, g.display[sustainHandle] / 100.0f);

    const auto step = [&](int handle) {
        return segmentGap + g.scale * std::sqrt(std::max(g.display[static_cast<size_t>(handle)], 0.0f));
    };
    // Screen y grows downwards, so a positive amount is subtracted; a negative one puts the peak
    // below the baseline.
    const float peak = g.baseline - g.amount * g.amplitude;
    auto& p = g.points;
    // points[i] is the end of segment i, and each x builds on the one before, so the order of
    // these assignments matters.
    p[0] = { g.plotLeft + step(delayHandle), g.baseline };
    p[1] = { p[0].x + step(attackHandle), peak };
    p[2] = { p[1].x + step(holdHandle), peak };
    p[3] = { p[2].x + step(decayHandle), g.baseline - g.amount * sustain * g.amplitude };
    // With no plateau the decay and sustain points coincide, and a release starts right where the
    // decay ends.
    const float plateau = g.adMode || loop ? 0.0f : plateauUnits * g.scale + segmentGap;
    p[4] = { p[3].x + plateau, p[3].y };
    const float gap = g.adMode ? 0.0f : segmentGap;
    p[5] = { p[4].x + gap + g.scale * std::sqrt(std::max(g.display[releaseHandle], 0.0f)), g.baseline };
    return g;
}

juce::Point<float> Tembra3EnvelopeEditor::handlePosition(const Geometry& g, int handle) const
{
    // Point handles sit on the ends of their segments. A curve handle takes the middle x and the
    // height the curve has at t = 0.5: between y = 120 and 40, a shape value of 0.25 puts it at
    // 100.
    if (handle >= delayHandle && handle <= releaseHandle)
        return g.points[static_cast<size_t>(handle)];
    // Curve handles sit on the middle of their segment, at the curve's own value there.
    const auto segment = [&](int h) -> std::pair<juce::Point<float>, juce::Point<float>> {
        if (h == attackCurveHandle)
            return { g.points[0], g.points[1] };
        if (h == decayCurveHandle)
            return { g.points[2], g.points[3] };
        return { g.points[4], g.points[5] };
    };
    const auto [from, to] = segment(handle);
    const float r = shape(0.5f, g.display[static_cast<size_t>(juce::jlimit(0, 8, handle))], g.curveLaw);
    return { (from.x + to.x) * 0.5f, from.y + r * (to.y - from.y) };
}

int Tembra3EnvelopeEditor::hit(juce::Point<float> position) const
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // The chip row is tested first and wins over a handle nearby. Its columns are in handle order,
    // so the column is the handle: at a width of 316 each of six cells is 50 wide, and x = 170
    // gives 3, the decay. The area must follow the chips drawn in paint.
    if (position.y >= h - 24.0f && position.y < h - 6.0f && position.x >= 8.0f && position.x < w - 8.0f)
    {
        const int cells = adMode() ? 4 : 6;
        const float cell = std::max((w - 16.0f) / static_cast<float>(cells), 1.0f);
        return juce::jlimit(0, cells - 1, static_cast<int>((position.x - 8.0f) / cell));
    }
    const auto g = geometry();
    int best = -1;
    float bestDistance = hitRadius;
    // The nearest active handle closer than 12 pixels wins, and a tie keeps the lower number. When
    // looping, decay and sustain share one point, so the decay handle is picked there; the chip or
    // the S key still reaches sustain alone.
    for (int handle = 0; handle < handleCount; ++handle)
    {
        if (!active(handle))
            continue;
        const float d = handlePosition(g, handle).getDistanceFrom(position);
        if (d < bestDistance)
        {
            best = handle;
            bestDistance = d;
        }
    }
    return best;
}

// ---- Writing ------------------------------------------------------------------------------

void Tembra3EnvelopeEditor::setActual(int handle, float value)
{
    if (handle < 0 || handle >= handleCount || !std::isfinite(value))
        return;
    auto* parameter = parameters[static_cast<size_t>(handle)];
    if (parameter == nullptr)
        return;
    // Clips to the range and snaps to its step first, so typed, dragged and stepped values obey
    // the same limits.
    const auto& range = parameter->getNormalisableRange();
    const float legal = range.snapToLegalValue(range.getRange().clipValue(value));
    const float normalised = parameter->convertTo0to1(legal);
    // A value that did not really change is not sent, which spares the host repeated notifications
    // while a drag pushes against a limit.
    if (std::abs(normalised - parameter->getValue()) > 1.0e-7f)
        parameter->setValueNotifyingHost(normalised);
}

void Tembra3EnvelopeEditor::beginGesture(std::array<int, 2> handles)
{
    // mouseDrag calls this on each move; only the first call opens the transaction, so a whole
    // drag becomes one undo step.
    if (gestureOpen)
        return;
    // Copying the state flushes pending parameter values into the tree. Done before the new
    // transaction, it keeps earlier changes out of this undo step.
    state.copyState();
    undoManager.beginNewTransaction("Shape ENV " + juce::String(envelopeIndex + 1));
    gestureOpen = true;
    // Remembered so that endGesture ends exactly the gestures begun here; -1 marks an unused slot.
    gestureHandles = handles;
    for (int handle : handles)
        if (handle >= 0 && parameters[static_cast<size_t>(handle)] != nullptr)
            parameters[static_cast<size_t>(handle)]->beginChangeGesture();
}

// Can be called with no gesture open; it then just clears the drag and repaints. Other methods
// rely on this and call it before they start something new.
void Tembra3EnvelopeEditor::endGesture()
{
    if (gestureOpen)
    {
        // The edited values must reach the tree while their own transaction is still current; the
        // empty transaction begun afterwards keeps later changes out of it.
        state.copyState();
        for (int handle : gestureHandles)
            if (handle >= 0 && parameters[static_cast<size_t>(handle)] != nullptr)
                parameters[static_cast<size_t>(handle)]->endChangeGesture();
        undoManager.beginNewTransaction();
    }
    dragging = false;
    gestureOpen = false;
    gestureHandles = { -1, -1 };
    repaint();
}

// ---- Typed values -------------------------------------------------------------------------

void Tembra3EnvelopeEditor::closePreciseEntry()
{
    // Discards what was typed, so closing the entry from code does not write a value.
    preciseEntry.hideEditor(true);
    preciseEntry.setVisible(false);
}

void Tembra3EnvelopeEditor::precise()
{
    if (!active(selectedHandle))
        return;
    auto* parameter = parameters[static_cast<size_t>(selectedHandle)];
    // Below a width of 148 the field shrinks with the editor and keeps 8 pixels free on each side;
    // at 148 both cases give 132.
    const int width = getWidth() < 148 ? getWidth() - 16 : 132;
    preciseEntry.setBounds(juce::Rectangle<int>(width, 24).withCentre(getLocalBounds().getCentre()));
    // Offers the stored value, not the displayed one, since the stored value is what typing
    // replaces.
    const float current = values()[static_cast<size_t>(selectedHandle)];
    const double interval = parameter != nullptr ? parameter->getNormalisableRange().interval : 0.0;
    // Filled in without a notification, otherwise opening the field would already run
    // preciseTextChanged.
    preciseEntry.setText(tembra::ui::formatControlNumber(current, interval), juce::dontSendNotification);
    preciseEntry.setTitle(handleIds[static_cast<size_t>(selectedHandle)]);
    // The label must be visible before its editor opens, because a hidden component cannot take
    // the keyboard focus.
    preciseEntry.setVisible(true);
    preciseEntry.toFront(false);
    preciseEntry.showEditor();
}

void Tembra3EnvelopeEditor::preciseTextChanged()
{
    // A comma is read as a decimal point, so "12,5" gives 12.5.
    const auto text = preciseEntry.getText().trim().replaceCharacter(',', '.');
    if (text.isEmpty())
        return;
    const std::string s = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    // The whole text must be one number. "1,234.5" has become "1.234.5", parsing stops at the
    // second point, and the entry is ignored. The handle is checked again because AD mode may have
    // been switched on while the field was open.
    if (end != s.c_str() + s.size() || !std::isfinite(value) || !active(selectedHandle))
        return;
    beginGesture({ selectedHandle, -1 });
    setActual(selectedHandle, static_cast<float>(value));
    endGesture();
}

// ---- Time-modulation law --------------------------------------------------------------------

void Tembra3EnvelopeEditor::showTimeModulationMenu()
{
    // Envelopes without this parameter get no menu.
    auto* parameter = state.getParameter(prefix + "VectorTimeV98");
    if (parameter == nullptr)
        return;
    const bool quintic = parameter->getValue() >= 0.5f;
    juce::PopupMenu menu;
    menu.addSectionHeader("TIME MODULATION");
    menu.addItem(1, "Saved", true, !quintic);
    menu.addItem(2, "Quintic / 32 s", true, quintic);
    // The menu is asynchronous and the editor may be deleted while it is open; the weak reference
    // then turns the result into nothing.
    juce::WeakReference<Tembra3EnvelopeEditor> self(this);
    menu.setLookAndFeel(&getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [self](int result) {
        if (auto* editor = self.get())
            editor->applyTimeModulation(result);
    });
}

void Tembra3EnvelopeEditor::applyTimeModulation(int result)
{
    // Closing the menu without a choice gives 0 and changes nothing. Items 1 and 2 are stored as 0
    // and 1.
    if (result != 1 && result != 2)
        return;
    auto* parameter = state.getParameter(prefix + "VectorTimeV98");
    if (parameter == nullptr)
        return;
    // Declared before the gesture so that its scope encloses the begin, the write and the end.
    const ScopedSoundTransaction transaction(state, "Envelope time modulation");
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(result - 1)));
    parameter->endChangeGesture();
}

// ---- Mouse and keys -----------------------------------------------------------------------

void Tembra3EnvelopeEditor::mouseMove(const juce::MouseEvent& event)
{
    // A chip under the pointer counts as its handle, so hovering over a chip lights the matching
    // point in the plot.
    hoveredHandle = hit(event.position);
    setMouseCursor(hoveredHandle >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void Tembra3EnvelopeEditor::mouseExit(const juce::MouseEvent&)
{
    hoveredHandle = -1;
    repaint();
}

void Tembra3EnvelopeEditor::mouseDown(const juce::MouseEvent& event)
{
    const bool popup = event.mods.isPopupMenu();
    // A right-click on ENV 5 to 8 goes on below and selects a handle, but starts no drag.
    if (popup && envelopeIndex <= 3 && isEnabled())
    {
        endGesture();
        showTimeModulationMenu();
        return;
    }
    endGesture();
    const int handle = hit(event.position);
    if (handle < 0 || !isEnabled())
        return;
    selectedHandle = handle;
    grabKeyboardFocus();
    // Kept for Escape, which writes these values back.
    startValues = values();
    lastMousePosition = event.position;
    // The offsets and the span must be taken while dragging is still false: displayValues() would
    // otherwise add the offsets of the previous drag.
    const auto shown = displayValues();
    for (size_t k = 0; k < displayOffsets.size(); ++k)
        displayOffsets[k] = shown[k] - startValues[k];
    frozenSpan = naturalSpan(shown);
    // No gesture is opened yet, so a plain click leaves no undo step; the first real movement
    // opens it. On macOS a Ctrl-click is a left press that also asks for a popup, hence the second
    // test.
    dragging = event.mods.isLeftButtonDown() && !popup;
    repaint();
}

void Tembra3EnvelopeEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || !active(selectedHandle) || !isEnabled())
        return;
    // Works on the movement since the last event, not since mouseDown, so pressing or releasing
    // Shift in mid-drag changes the speed without a jump.
    auto delta = event.position - lastMousePosition;
    if (event.mods.isShiftDown())
        delta *= 0.1f;
    lastMousePosition = event.position;
    if (delta.getDistanceFromOrigin() < 0.001f)
        return;

    const auto g = geometry();
    const bool decayMovesSustain = selectedHandle == decayHandle && !g.adMode;
    // Dragging the decay point moves it in both directions, so the sustain parameter needs its
    // gesture as well. In AD mode the decay ends at zero and only its time is edited.
    beginGesture({ selectedHandle, decayMovesSustain ? static_cast<int>(sustainHandle) : -1 });
    const auto current = values();
    if (isTimeHandle(selectedHandle))
    {
        // Moves the square root of the time, because that is what the axis shows. At 3 pixels per
        // unit, 100 ms has root 10; 15 pixels to the right make it 15, which is 225 ms. Going left
        // stops at 0.
        const float root = std::sqrt(std::max(current[static_cast<size_t>(selectedHandle)], 0.0f));
        const float moved = std::max(root + delta.x / std::max(g.scale, 0.01f), 0.0f);
        setActual(selectedHandle, moved * moved);
    }
    // Dragging over the height of the drawn peak covers 100 percent: with a reach of 90 pixels, 9
    // pixels upwards add 10. The amount counts as at least 0.15 here, so a nearly flat envelope
    // does not make sustain leap with each pixel.
    if (selectedHandle == sustainHandle || decayMovesSustain)
    {
        // Toward the drawn peak raises the sustain, upward or inverted.
        const float reach = std::max(g.amplitude * std::max(std::abs(g.amount), 0.15f), 1.0f);
        const float signedReach = g.amount < 0.0f ? -reach : reach;
        setActual(sustainHandle, current[sustainHandle] - 100.0f * delta.y / signedReach);
    }
    // The full plot height covers 200, the way from -100 to 100. At a height of 100, moving up by
    // 10 pixels adds 20, whichever way the segment itself runs.
    if (selectedHandle >= attackCurveHandle)
        setActual(selectedHandle,
                  current[static_cast<size_t>(selectedHandle)] - 200.0f * delta.y / std::max(g.plotHeight, 1.0f));
    repaint();
}

void Tembra3EnvelopeEditor::mouseUp(const juce::MouseEvent&)
{
    endGesture();
}

void Tembra3EnvelopeEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    // Chips count as handles here too, so double-clicking one opens the typed entry for its value.
    const int handle = hit(event.position);
    if (handle < 0)
        return;
    endGesture();
    selectedHandle = handle;
    precise();
}

bool Tembra3EnvelopeEditor::keyPressed(const juce::KeyPress& key)
{
    if (!isEnabled())
        return false;
    // The start values are written back inside the open gesture, before it ends, so host and undo
    // see one finished edit. If the pointer has not moved yet, no gesture is open and nothing
    // needs restoring.
    if (key == juce::KeyPress::escapeKey && dragging)
    {
        if (gestureOpen)
            for (int handle : gestureHandles)
                if (handle >= 0)
                    setActual(handle, startValues[static_cast<size_t>(handle)]);
        endGesture();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        endGesture();
        precise();
        return true;
    }
    // Compared in lower case, so Shift or Caps Lock does not matter. This comes before the test of
    // the selected handle, so a letter can still lead away from a handle that AD mode has hidden.
    const auto typed = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
    for (int handle = 0; handle < handleCount; ++handle)
        if (typed == static_cast<juce::juce_wchar>(handleKeys[handle]) && active(handle))
        {
            endGesture();
            selectedHandle = handle;
            repaint();
            return true;
        }
    // The selection can be left on sustain or release when AD mode is switched on; the editing
    // keys then do nothing and are passed on.
    if (!active(selectedHandle))
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        beginGesture({ selectedHandle, -1 });
        if (auto* parameter = parameters[static_cast<size_t>(selectedHandle)])
            setActual(selectedHandle, parameter->convertFrom0to1(parameter->getDefaultValue()));
        endGesture();
        return true;
    }
    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;
    if (up || down)
    {
        // beginGesture ignores a call while a gesture is open, so ending first makes each key
        // press its own undo step.
        endGesture();
        beginGesture({ selectedHandle, -1 });
        const float step = (key.getModifiers().isShiftDown() ? 0.1f : 1.0f) * (up ? 1.0f : -1.0f);
        const float current = values()[static_cast<size_t>(selectedHandle)];
        if (isTimeHandle(selectedHandle))
        {
            // Steps the square root by 0.4, so steps grow with the time: 100 ms goes to 10.4
            // squared, about 108 ms, and 0 ms to 0.16 ms, before snapping. Shift makes the step a
            // tenth. Sustain and curves move by one unit instead.
            const float root = std::max(std::sqrt(std::max(current, 0.0f)) + 0.4f * step, 0.0f);
            setActual(selectedHandle, root * root);
        }
        else
            setActual(selectedHandle, current + step);
        endGesture();
        return true;
    }
    return false;
}

// ---- Lifecycle ----------------------------------------------------------------------------

void Tembra3EnvelopeEditor::visibilityChanged()
{
    // Once hidden, the editor may get no mouseUp, so the drag, the typed entry and the cursor are
    // ended here; otherwise the host could be left with an open gesture.
    if (tembra::ui::showing(*this))
        return;
    liveFlag = false;
    closePreciseEntry();
    endGesture();
}

void Tembra3EnvelopeEditor::parameterChanged(const juce::String&, float)
{
    // Can be called on the thread that changed the parameter, even the audio thread, so it touches
    // no component state. Several changes merge into one update on the message thread.
    triggerAsyncUpdate();
}

void Tembra3EnvelopeEditor::handleAsyncUpdate()
{
    // AD mode may have been switched on during a drag and removed the handle being held.
    if (dragging && !active(selectedHandle))
        endGesture();
    repaint();
}

// ---- Painting -----------------------------------------------------------------------------

juce::String Tembra3EnvelopeEditor::timeText(float milliseconds)
{
    // 1500 ms gives "1.5s", 2.5 ms gives "2.5ms" and 250 ms gives "250ms".
    if (milliseconds >= 1000.0f)
        return juce::String(milliseconds / 1000.0f, 1) + "s";
    if (milliseconds < 10.0f)
        return juce::String(milliseconds, 1) + "ms";
    return juce::String(juce::roundToInt(milliseconds)) + "ms";
}

void Tembra3EnvelopeEditor::paint(juce::Graphics& g)
{
    namespace style = tembra::ui::style;
    // Under another look and feel the cast gives null and a fixed palette is used, so painting
    // does not depend on the parent's look.
    const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = look != nullptr ? look->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    // Four accents serve eight envelopes, so ENV 5 has the colour of ENV 1.
    const auto accent = palette.roleColour(style::envelopeAccentRoles[envelopeIndex % 4]);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto geo = geometry();

    const juce::Rectangle<float> frame(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f));
    g.setColour(palette.well);
    g.fillRoundedRectangle(frame, 5.0f);
    g.setColour(accent.withAlpha(0.28f));
    g.drawRoundedRectangle(frame, 5.0f, 1.0f);

    const int innerWidth = std::max(getWidth() - 16, 0), innerHeight = std::max(getHeight() - 16, 0);
    const int headerBand = std::min(innerHeight, 18);
    const juce::Rectangle<int> header(8, 8, innerWidth, headerBand);
    g.setFont(style::font(9.0f, false));
    g.setColour(palette.textSecondary);
    const char* title = geo.flat ? "OUTPUT ZERO / BASE LEVEL + VELOCITY"
                                 : (geo.adMode ? "AD / DRAG TO SHAPE" : "AHDSR / DRAG TO SHAPE");
    // The title keeps clear of the range at the right end (a right-to-left
    // title is right-aligned too).
    auto titleBox = header;
    if (getWidth() >= 341)
    {
        const auto source = static_cast<tembra::ModSource>(modulationSourceCode());
        const auto range = tembra::ui::generatorLevelSummary(state, source, this).rangeText();
        const auto rangeText = (liveFlag ? "LIVE / " : "") + tembra::ui::i18n::format("OUT %1", { range });
        // The title gets what the range text leaves, but at least half the header. With a header
        // of 325, a text of 100 leaves 217, while a text of 200 would leave 117 and the title
        // keeps 162.
        titleBox.setWidth(std::max(header.getWidth() - shownWidth(g, rangeText) - 8, header.getWidth() / 2));
        g.setColour(palette.textMuted);
        tembra::ui::i18n::drawText(g, rangeText, header, juce::Justification::centredRight);
        g.setColour(palette.textSecondary);
    }
    tembra::ui::i18n::drawText(g, title, titleBox, juce::Justification::centredLeft);

    // Grid.
    for (int k = 0; k <= 4; ++k)
    {
        // Lines run from the bottom (k = 0) to the top and are cut to whole pixels. On a signed
        // scale the middle line, k = 2, is the zero line.
        const float y = std::trunc(geo.plotTop + geo.plotHeight * (1.0f - static_cast<float>(k) / 4.0f));
        g.setColour(palette.grid.withAlpha(0.35f));
        g.drawLine(geo.plotLeft, y, geo.plotLeft + geo.plotWidth, y);
        const char* label = k == 0 ? (geo.bipolar ? "-100" : "0") : k == 2 ? (geo.bipolar ? "0" : "50") : k == 4 ? "100" : nullptr;
        if (label != nullptr)
        {
            g.setColour(palette.textMuted);
            tembra::ui::i18n::drawText(g, label, { 8, static_cast<int>(y) - 7, 20, 14 }, juce::Justification::centredRight);
        }
    }

    // The shape.
    juce::Path open;
    open.startNewSubPath(geo.plotLeft, geo.baseline);
    // Walks x evenly in 32 steps and bends only y. Segments without a curve setting stay straight
    // and skip the curve law.
    const auto segmentTo = [&](juce::Point<float> from, juce::Point<float> to, float curve, bool curved) {
        for (int j = 1; j <= curveSteps; ++j)
        {
            const float t = static_cast<float>(j) / static_cast<float>(curveSteps);
            const float f = curved ? shape(t, curve, geo.curveLaw) : t;
            open.lineTo(from.x + t * (to.x - from.x), from.y + f * (to.y - from.y));
        }
    };
    const auto& p = geo.points;
    const juce::Point<float> origin { geo.plotLeft, geo.baseline };
    segmentTo(origin, p[0], 0.0f, false);
    segmentTo(p[0], p[1], geo.display[attackCurveHandle], true);
    segmentTo(p[1], p[2], 0.0f, false);
    segmentTo(p[2], p[3], geo.display[decayCurveHandle], true);
    const auto last = geo.adMode ? p[3] : p[5];
    if (!geo.adMode)
    {
        segmentTo(p[3], p[4], 0.0f, false);
        segmentTo(p[4], p[5], geo.display[releaseCurveHandle], true);
    }
    // The fill needs a closed outline, the stroke must not have one, or the baseline would be
    // drawn as part of the curve; hence two paths.
    auto closed = open;
    closed.lineTo(last.x, geo.baseline);
    closed.lineTo(origin);
    closed.closeSubPath();

    {
    // The clip holds only inside this block; the chips and the focus ring below lie outside the
    // shape's rectangle and would be cut off.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(shapeClip(geo));
    g.setColour(accent.withAlpha(0.08f));
    g.fillPath(closed);
    tembra::ui::module::trace(g, open, accent, 1.6f);

    // Playback cursor: stage 6 (delay) is segment 0, stages 1..5 segments 1..5.
    if (liveFlag && liveStage >= 1 && liveStage <= 6)
    {
        const int segment = liveStage == 6 ? 0 : liveStage;
        // In AD mode segments 4 and 5 are not drawn, so a sustain or release stage shows no
        // cursor.
        if (!(geo.adMode && segment >= 4))
        {
            const float start = segment == 0 ? geo.plotLeft : p[static_cast<size_t>(segment - 1)].x;
            const float end = p[static_cast<size_t>(segment)].x;
            const float x = start + (end - start) * liveProgress;
            g.setColour(accent.withAlpha(0.12f));
            g.fillRect(x - 2.5f, geo.plotTop, 5.0f, geo.plotHeight);
            g.setColour(palette.text.withAlpha(0.9f));
            g.drawVerticalLine(juce::roundToInt(x), geo.plotTop, geo.plotTop + geo.plotHeight);
        }
    }

    for (int handle = 0; handle < handleCount; ++handle)
    {
        if (!active(handle))
            continue;
        // True for sustain as well: the six point handles are drawn larger than the three curve
        // handles.
        const bool time = handle <= releaseHandle;
        const float radius = time ? 3.7f : 2.6f;
        const auto centre = handlePosition(geo, handle);
        g.setColour(palette.well);
        // A disc in the background colour hides the curve behind the handle, so the ring reads as
        // hollow.
        g.fillEllipse(juce::Rectangle<float>(2.0f * (radius + 1.0f), 2.0f * (radius + 1.0f)).withCentre(centre));
        const bool lit = handle == selectedHandle || handle == hoveredHandle;
        g.setColour(lit ? palette.text : accent.withAlpha(time ? 1.0f : 0.7f));
        g.drawEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre), lit ? 1.8f : 1.2f);
    }
    }

    // Chips: the six (four in AD mode) time handles with their values.
    const int cells = geo.adMode ? 4 : 6;
    const int chipBand = std::min(innerHeight - headerBand, 16);
    // The columns and the top edge match the click area in hit(), which reaches two pixels lower;
    // change both together.
    const float cell = static_cast<float>(innerWidth) / static_cast<float>(cells);
    g.setFont(style::font(8.5f, false));
    for (int c = 0; c < cells; ++c)
    {
        const float v = geo.display[static_cast<size_t>(c)];
        const auto value = c == sustainHandle ? juce::String(v) + "%" : timeText(v);
        g.setColour(c == selectedHandle ? palette.text : palette.textSecondary);
        const juce::Rectangle<float> chip(8.0f + cell * static_cast<float>(c), 8.0f + static_cast<float>(innerHeight - chipBand),
                                          cell, static_cast<float>(chipBand));
        tembra::ui::i18n::drawFittedText(g, juce::String(chipLabels[c]) + " " + value, chip.toNearestInt(),
                                         juce::Justification::centred, 1, 0.72f);
    }

    if (style::focusRingVisible(*this))
    {
        g.setColour(palette.roleColour(0).withAlpha(0.22f));
        g.drawRoundedRectangle(-0.5f, -0.5f, w + 1.0f, h + 1.0f, 6.5f, 2.2f);
        g.setColour(palette.roleColour(0).withAlpha(0.82f));
        g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.5f, 1.0f);
    }
}
