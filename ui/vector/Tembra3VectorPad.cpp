// The vector pad: children and layout, coordinate mappings, pointer and key
// dispatch, the base drag, the START / END fragment and the refresh from the
// processor. Recording and playback are in VectorPadRecording.cpp, the
// picture in VectorPadPainting.cpp.
#include "ui/vector/Tembra3VectorPad.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"
#include "ui/shell/EditorPassMemo.h"

#include <cstring>

namespace
{
using EditScope = Tembra3ParameterEditBatch::Scope;
namespace i18n = tembra::ui::i18n;

// Time line strip (fixed rows below the field).
constexpr float timeLineTop = 425.0f;
// The strip sits at a fixed height between the CAPTURE / PAUSES row (370 to 394) and the START /
// END row (from 484), whatever the size of the field.
constexpr float timeLineBottom = 477.0f;
// Margin at both ends of the strip. At a width of 400 it runs from x = 18 to x = 382, so x = 109
// is (109 - 18) / 364 = 0.25 of the recording.
constexpr float timeLineInset = 18.0f;

const char* const padTooltip =
    "Left-click anywhere on the XY field to place the white base point, or drag it with the left mouse button. "
    "Arm Record to capture a route instead. Stop finishes recording; Play loops it. Choose Capture and Pauses below "
    "the timeline. Escape cancels a drag or recording.";

void styleLabel(juce::Label& label, const char* english)
{
    label.setText(english, juce::dontSendNotification); // translated as it paints
    label.setFont(tembra::ui::style::font(9.0f, true));
    label.setJustificationType(juce::Justification::centredLeft);
}

// The fields hold percent in steps of 0.1, while rangeStart, rangeEnd and changeRange work in
// fractions of 1. Whoever passes a value between them must convert by 100.
void styleRangeField(juce::Slider& field, const char* componentId, const char* name, double low, double high)
{
    field.setComponentID(componentId);
    field.setName(name);
    field.setSliderStyle(juce::Slider::LinearHorizontal);
    field.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 20);
    field.setTextBoxIsEditable(true);
    field.setTextValueSuffix(" %");
    field.setRange(low, high, 0.1);
}

// Runs before a float is cast to int: casting NaN or infinity is undefined in C++. 2.9 becomes 2,
// and a non-finite value picks entry 0.
float truncOrZero(float v)
{
    return std::isfinite(v) ? std::trunc(v) : 0.0f;
}
} // namespace

Tembra3VectorPad::Tembra3VectorPad(Tembra3AudioProcessor& p)
    : processor(p), state(p.getParameterState())
{
    stateChanges = std::make_unique<tembra::ui::StateChangeCounter>(p, p.getParameterState().state);
    // Clock, clipboard and alert are held as callables, so the code that uses them goes through
    // these members and not straight to the system.
    clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    readClipboard = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    writeClipboard = [](const juce::String& text) { juce::SystemClipboard::copyTextToClipboard(text); };
    // Callers pass the English message; it is translated here. The box is asynchronous, so the
    // call returns before the user has closed it.
    showAlert = [this](const juce::String& message) {
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::WarningIcon)
                                         .withTitle(i18n::tr("Vector Motion"))
                                         .withMessage(i18n::tr(message))
                                         .withButton(i18n::tr("OK"))
                                         .withAssociatedComponent(this),
                                     nullptr);
    };
    setComponentID("routing.vector.pad");
    setTitle("Vector position and recorded motion");
    setWantsKeyboardFocus(true);

    struct ButtonSpec
    {
        juce::TextButton* button;
        const char* id;
        const char* tooltip;
    };
    const ButtonSpec buttons[] = {
        { &recordButton, "routing.vector.record",
          "Arm Record, then click or drag on the pad. Recording continues across releases and pauses until Stop (30 "
          "seconds maximum). Continuous joins gestures; Points + gestures jumps to each clicked anchor and records its "
          "drag. Escape cancels." },
        { &playButton, "routing.vector.play",
          "Play the recorded route. Smooth Return joins the held position to its beginning and closes each loop." },
        { &stopButton, "routing.vector.stop",
          "Stop playback and hold the current position. Play returns smoothly to the beginning." },
        { &clearButton, "routing.vector.clear",
          "Clear the recorded route and stop its motion. Undo restores the recording and its previous playback state." },
        { &editButton, "routing.vector.edit", "" },
    };
    for (const auto& b : buttons)
    {
        b.button->setComponentID(b.id);
        if (*b.tooltip != 0)
            b.button->setTooltip(b.tooltip);
        // A click leaves the toggle state as it is. A button lights up where code sets that state,
        // not because it was pressed.
        b.button->setClickingTogglesState(false);
        // The buttons do not take keyboard focus, so Space, Escape and Delete still reach
        // keyPressed after one has been clicked.
        b.button->setWantsKeyboardFocus(false);
        addAndMakeVisible(*b.button);
    }

    styleLabel(captureLabel, "CAPTURE");
    addAndMakeVisible(captureLabel);
    captureBox.setComponentID("routing.vector.capture");
    captureBox.addItem("Continuous", 1);
    captureBox.addItem(i18n::tr("Points + gestures"), 2);
    captureBox.setTooltip("Continuous joins successive gestures. Points + gestures jumps to each clicked "
                          "anchor, then follows its drag. Both record across releases until Stop.");
    addAndMakeVisible(captureBox);
    styleLabel(pausesLabel, "PAUSES");
    addAndMakeVisible(pausesLabel);
    pausesBox.setComponentID("routing.vector.pauses");
    pausesBox.addItem("Keep pauses", 1);
    pausesBox.addItem("Skip pauses", 2);
    pausesBox.setTooltip(
        "Keep pauses preserves captured timing. Skip pauses removes stationary gaps without erasing them; isolated "
        "points use even 125 ms pulses at the captured rate. Rate scales the result; Sync fits it into the selected "
        "musical cycle.");
    addAndMakeVisible(pausesBox);

    styleLabel(startLabel, "START");
    addAndMakeVisible(startLabel);
    // The two ranges, 0 to 99 here and 1 to 100 for END, leave room for the 1% minimum at either
    // extreme. The distance between the two values themselves is kept by changeRange.
    styleRangeField(startField, "routing.vector.start", "vectorMotionStart", 0.0, 99.0);
    startField.setTooltip(
        "Start of the selected recording fragment. Drag the S handle on X/Y Time or enter a percentage.");
    addAndMakeVisible(startField);
    styleLabel(endLabel, "END");
    addAndMakeVisible(endLabel);
    styleRangeField(endField, "routing.vector.end", "vectorMotionEnd", 1.0, 100.0);
    endField.setTooltip(
        "End of the selected recording fragment. At least 1% of the captured gesture is retained.");
    addAndMakeVisible(endField);

    captureAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, "vectorMotionCaptureV87", captureBox);
    pausesAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, "vectorMotionPausesV87", pausesBox);

    recordButton.onClick = [this] { onRecordClicked(); };
    playButton.onClick = [this] { playRecorded(); };
    stopButton.onClick = [this] { onStopClicked(); };
    clearButton.onClick = [this] { clearRecorded(); };
    editButton.onClick = [this] { onEditClicked(); };
    for (int which = 0; which < 2; ++which)
    {
        auto& rangeField = which == 0 ? startField : endField;
        // Opening the gesture at drag start makes the whole slider drag one undo step. A value
        // change that arrives with no gesture open gets a step of its own inside changeRange.
        rangeField.onDragStart = [this, which] { beginRangeGesture(which); };
        rangeField.onDragEnd = [this] { endRangeGesture(); };
        rangeField.onValueChange = [this, which, &rangeField] {
            // changeRange calls showRange, which sets both fields again. The flag keeps that
            // update from being taken for a new edit. A field value of 25 is passed on as 0.25.
            if (!rangeSyncing)
                changeRange(which, static_cast<float>(rangeField.getValue()) * 0.01f);
        };
    }

    // Also notes the path's sequence number, so the first refresh does not take the path loaded
    // here for a replacement.
    reloadPath();
    setTooltip(i18n::tr(padTooltip));
    refreshButtons();
}

// Closes whatever is still open, so the host is not left with an unfinished gesture and the
// processor keeps no preview from this pad. A base drag in progress keeps its last position. The
// processor must still exist at this point.
Tembra3VectorPad::~Tembra3VectorPad()
{
    stopTimer();
    endRangeGesture();
    resetInteraction();
    endBaseGesture(false);
}

// ---- parameters --------------------------------------------------------------

float Tembra3VectorPad::raw(const juce::String& id) const
{
    // Looks the parameter up on each call, which suits ids that are put together at run time. An
    // unknown id reads as 0.
    const auto* cell = state.getRawParameterValue(id);
    return cell == nullptr ? 0.0f : cell->load();
}

// For the fixed ids read again and again while painting and refreshing. The first read stores the
// cell and later ones find it in the list. An id without a parameter is stored as null too and
// keeps reading 0.
float Tembra3VectorPad::raw(const char* id) const
{
    for (const auto& [key, cell] : boundCells)
        if (key == id)
            return cell == nullptr ? 0.0f : cell->load();
    const auto* cell = state.getRawParameterValue(id);
    boundCells.emplace_back(id, cell);
    return cell == nullptr ? 0.0f : cell->load();
}

// Pass gestureOpen as true between beginChangeGesture and endChangeGesture; otherwise the write
// would bring a second gesture of its own.
void Tembra3VectorPad::write(const juce::String& id, float plainValue, bool gestureOpen)
{
    Tembra3VectorMotionExchange::writePlain(state, id, plainValue, gestureOpen);
}

void Tembra3VectorPad::flush()
{
    (void) state.copyState(); // writes the parameter values into the state tree
}

void Tembra3VectorPad::beginStep(const juce::String& name)
{
    // Values not yet written to the state tree go there first, so they belong to the previous
    // step. Without this, undoing the named step would also take back an earlier, unrelated
    // change.
    flush();
    processor.getUndoManager().beginNewTransaction(name);
}

// Writes the last values into the step and then starts an unnamed transaction, so that later
// changes do not join it. JUCE opens the transaction when the next action arrives, so this leaves
// no empty undo step.
void Tembra3VectorPad::closeStep()
{
    flush();
    processor.getUndoManager().beginNewTransaction();
}

// Picks the pair of parameters that holds the base point. A factory map comes first: map 2 gives
// sceneFactory2X and sceneFactory2Y. Without a map, vectorX and vectorY serve unless sceneOwnXY is
// on. Then the bank decides: 3 for custom scenes, else homeSceneBank held to 0..2, so a stored 7
// gives scenePosition2X.
std::pair<juce::String, juce::String> Tembra3VectorPad::baseParameterIds(juce::AudioProcessorValueTreeState& tree)
{
    auto read = [&tree](const char* id) {
        const auto* cell = tree.getRawParameterValue(id);
        return cell == nullptr ? 0.0f : cell->load();
    };
    const int map = static_cast<int>(truncOrZero(read("sceneFactoryMap")));
    if (map != 0)
        return { "sceneFactory" + juce::String(map) + "X", "sceneFactory" + juce::String(map) + "Y" };
    if (read("sceneOwnXY") < 0.5f)
        return { "vectorX", "vectorY" };
    const int bank = read("sceneCustomEnabled") >= 0.5f ? 3 : juce::jlimit(0, 2, static_cast<int>(truncOrZero(read("homeSceneBank"))));
    return { "scenePosition" + juce::String(bank) + "X", "scenePosition" + juce::String(bank) + "Y" };
}

// Returns the base point as fractions, with 75 percent read as 0.75. The settings compared here
// repeat the choice made in baseParameterIds: a new condition there needs its counterpart here, or
// the pad goes on reading the old cells.
juce::Point<float> Tembra3VectorPad::basePosition() const
{
    // The cells are bound again only when the settings that choose them move.
    const std::array<int, 3> settings { static_cast<int>(truncOrZero(raw("sceneFactoryMap"))),
                                        raw("sceneOwnXY") >= 0.5f ? 1 : 0,
                                        raw("sceneCustomEnabled") >= 0.5f
                                            ? 3
                                            : juce::jlimit(0, 2, static_cast<int>(truncOrZero(raw("homeSceneBank")))) };
    if (settings != boundBaseSettings)
    {
        const auto ids = baseParameterIds(state);
        boundBase = { state.getRawParameterValue(ids.first), state.getRawParameterValue(ids.second) };
        boundBaseSettings = settings;
    }
    auto read = [](const std::atomic<float>* cell) { return cell == nullptr ? 0.0f : cell->load(); };
    return { read(boundBase[0]) * 0.01f, read(boundBase[1]) * 0.01f };
}

// ---- geometry ----------------------------------------------------------------

void Tembra3VectorPad::resized()
{
    // The min and max steps share out the height in order, header first, then 55 for the button
    // row, then the field, and keep sizes from going negative. At 400 x 520, hc is 368, the header
    // 28 and the rest 316, so the field starts at y = 47 and is 340 wide and 316 - 55 - 14 = 247
    // high. At a height of 40 the field has no height at all.
    const int w = getWidth();
    const int h = getHeight();
    const int hc = std::min(h, 368);
    const int cw = std::max(w - 24, 0);
    const int ch = std::max(hc - 24, 0);
    const int hh = std::min(ch, 28);
    const int rest = ch - hh;
    const int ts = std::min(rest, 55);
    headerHeight = static_cast<float>(hh);
    field = { 30.0f, static_cast<float>(hh + 19), static_cast<float>(std::max(cw - 36, 0)),
              static_cast<float>(std::max(rest - ts - 14, 0)) };

    // The buttons hang from the capped height hc and move up on a low pad. The rows below have
    // fixed positions, so the pad must be at least 506 high to show them all.
    const int b = hc - 34;
    const int c = (w - 24) / 2;
    const int d = (w - 36) / 2;
    recordButton.setBounds(12, b, 104, 24);
    playButton.setBounds(122, b, 64, 24);
    stopButton.setBounds(192, b, 64, 24);
    clearButton.setBounds(268, b, 76, 24);
    editButton.setBounds(w - 110, b, 98, 24);
    captureLabel.setBounds(12, 370, 54, 24);
    captureBox.setBounds(68, 370, c - 64, 24);
    pausesLabel.setBounds(c + 12, 370, 54, 24);
    pausesBox.setBounds(c + 68, 370, c - 64, 24);
    startLabel.setBounds(18, 484, 42, 22);
    startField.setBounds(60, 484, d - 50, 22);
    endLabel.setBounds(d + 18, 484, 42, 22);
    endField.setBounds(d + 60, 484, d - 50, 22);
}

// Y grows upwards on the pad but downwards in pixels, hence the subtraction. In a field 340 x 247
// with its top at 47, the point (0.5, 1) lands at pixel (200, 47).
juce::Point<float> Tembra3VectorPad::pointToPixels(juce::Point<float> p) const
{
    return { 30.0f + field.getWidth() * p.x, field.getY() + field.getHeight() - field.getHeight() * p.y };
}

juce::Point<float> Tembra3VectorPad::padPositionOf(juce::Point<float> pixel) const
{
    // The finite test must come before the limit. A field without width or height divides by zero,
    // and the result then becomes the centre, 0.5, instead of NaN.
    auto axis = [](float v) { return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.5f; };
    return { axis((pixel.x - 30.0f) / field.getWidth()), axis((field.getBottom() - pixel.y) / field.getHeight()) };
}

// Accepts presses up to 10 pixels outside the field, so its edges are easy to hit. padPositionOf
// then pulls such a press onto the border.
bool Tembra3VectorPad::inFieldHitArea(juce::Point<float> p) const
{
    return p.x >= 20.0f && p.x < field.getWidth() + 40.0f && p.y >= headerHeight + 9.0f
        && p.y < headerHeight + field.getHeight() + 29.0f;
}

bool Tembra3VectorPad::inTimeLine(juce::Point<float> p) const
{
    return p.x >= timeLineInset && p.x <= static_cast<float>(getWidth()) - timeLineInset && p.y >= timeLineTop
        && p.y <= timeLineBottom;
}

// Not limited to 0..1: a drag may leave the strip and give -0.1 or 1.2. changeRange limits the
// value and also copes with the NaN a strip without width can give.
float Tembra3VectorPad::timeFraction(float x) const
{
    return (x - timeLineInset) / (static_cast<float>(getWidth()) - 2.0f * timeLineInset);
}

juce::Point<float> Tembra3VectorPad::effectivePoint(tembra::VectorPathPoint offset) const
{
    const auto base = basePosition();
    const float amount = raw("vectorMotionAmount");
    const bool mirror = raw("vectorMotionBoundary") >= 0.5f;
    auto axis = [&](float b, float o, float depth) {
        const float v = b + o * depth * amount / 10000.0f;
        if (!std::isfinite(v))
            return 0.5f;
        if (!mirror)
            return juce::jlimit(0.0f, 1.0f, v);
        float u = juce::jlimit(0.0f, 1.0f, b) + o * depth * amount / 10000.0f;
        // Folds with a period of 2, so any overshoot is reflected as often as needed. floor also
        // handles negative values: -0.2 becomes 1.8, and the next line turns it into 0.2.
        u = u - 2.0f * std::floor(u / 2.0f);
        return u > 1.0f ? 2.0f - u : u;
    };
    return { axis(base.x, offset.x, raw("vectorMotionDepthX")), axis(base.y, offset.y, raw("vectorMotionDepthY")) };
}

void Tembra3VectorPad::text(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& english,
                            juce::Colour colour, float size, bool bold)
{
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(size, bold));
    i18n::drawFittedText(g, english, area.toNearestInt(), juce::Justification::centredLeft, 1, 0.72f);
}

// ---- pointer and keys ----------------------------------------------------------

void Tembra3VectorPad::mouseMove(const juce::MouseEvent& e)
{
    setMouseCursor(inFieldHitArea(e.position) ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
}

void Tembra3VectorPad::mouseExit(const juce::MouseEvent&)
{
    if (!baseDrag && !recording)
        setMouseCursor(juce::MouseCursor::NormalCursor);
}

void Tembra3VectorPad::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
        return;
    const auto p = e.position;
    // The strip answers when a recorded route is in use and nothing is being recorded. During a
    // recording a press on it does nothing, as it lies below the field's hit area.
    if (inTimeLine(p) && path.isValid() && recordedOn() && !recording)
    {
        grabKeyboardFocus();
        timeLinePress(p, e.mods.isShiftDown());
        return;
    }
    if (p.x < 20.0f || !inFieldHitArea(p))
        return;
    grabKeyboardFocus();
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // The order decides who gets the press. A running recording takes each new press as part of
    // the same take, an armed pad starts one, and edit mode may claim the press. If
    // fieldPressInEditMode declines it, the press moves the base point.
    if (recording)
        recordPointer(p, PointerSample::press);
    else if (armed)
        startRecording(p);
    else if (!(editMode && path.isValid() && recordedOn() && fieldPressInEditMode(p)))
        startBaseDrag(p);
}

void Tembra3VectorPad::mouseDrag(const juce::MouseEvent& e)
{
    // One kind of drag is served per event. markerDrag is tested before pointPreview, so while
    // both are set the pointer moves the marker in time and not the point on the field.
    if (rangeDrag >= 0)
        changeRange(rangeDrag, timeFraction(e.position.x));
    else if (markerDrag)
        dragMarker(e.position.x);
    else if (pointPreview)
        movePoint(e.position);
    else if (scrubbing)
        scrub(e.position);
    else if (recording)
        recordPointer(e.position, PointerSample::drag);
    else if (baseDrag)
        moveBase(e.position);
    repaint();
}

void Tembra3VectorPad::mouseUp(const juce::MouseEvent& e)
{
    if (rangeDrag >= 0)
    {
        // The release position is applied while the gesture is still open, so it belongs to the
        // same undo step as the drag.
        changeRange(rangeDrag, timeFraction(e.position.x));
        endRangeGesture();
        rangeDrag = -1;
    }
    else if (pointPreview)
        finishPointEdit();
    else if (scrubbing)
        finishScrub(e.position);
    else if (recording)
        recordPointer(e.position, PointerSample::release);
    else
        endBaseGesture(false);
    mouseMove(e);
}

bool Tembra3VectorPad::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Tests the gesture and not rangeDrag, so Escape also covers a drag on the START or END
        // field. The old value must be written before the gesture closes; afterwards changeRange
        // would open a second undo step for it.
        if (rangeGesture >= 0)
        {
            changeRange(rangeGesture, rangeStartValue);
            endRangeGesture();
            rangeDrag = -1;
        }
        resetInteraction();
        endBaseGesture(true);
        return true;
    }
    // The first and last points of a timed route cannot be deleted: with five points, 1 to 3 can
    // go. The test also rules out -1, which means no selection.
    if ((key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey) && editMode && path.timed
        && selectedPoint > 0 && selectedPoint < path.count - 1)
    {
        removeStep();
        return true;
    }
    if (key == juce::KeyPress::spaceKey && path.isValid())
    {
        // A one-shot that has run to its end counts as stopped although its play parameter may
        // still be on, so Space starts it again.
        if (raw("vectorMotionPathPlay") >= 0.5f && recordedOn() && !oneShotEnded())
            stopRecorded();
        else
            playRecorded();
        return true;
    }
    return false;
}

// A hidden pad may not get the mouse release that would end a drag, so everything open is closed
// here. Unlike Escape, this keeps the range and base position reached so far.
void Tembra3VectorPad::visibilityChanged()
{
    if (tembra::ui::showing(*this))
        return;
    endRangeGesture();
    resetInteraction();
    endBaseGesture(false);
}

// ---- base drag -----------------------------------------------------------------

void Tembra3VectorPad::startBaseDrag(juce::Point<float> pixel)
{
    // The ids are kept for the whole drag. If the scene settings change meanwhile, the writes, the
    // cancel and the end of the gesture still go to the parameters the drag began with.
    const auto ids = baseParameterIds(state);
    baseXId = ids.first;
    baseYId = ids.second;
    baseStartX = raw(baseXId);
    baseStartY = raw(baseYId);
    // Must come before the first write, or the move would fall into the previous undo step. The
    // press itself already moves the point, through moveBase below.
    beginStep("Move Vector position");
    baseDrag = true;
    for (const auto& id : { baseXId, baseYId })
        if (auto* parameter = state.getParameter(id))
            parameter->beginChangeGesture();
    moveBase(pixel);
}

void Tembra3VectorPad::moveBase(juce::Point<float> pixel)
{
    // Without a field size padPositionOf would answer 0.5, and the base point would jump to the
    // centre.
    if (field.getWidth() <= 0.0f || field.getHeight() <= 0.0f)
        return;
    {
        // X and Y are written within one edit scope, which the inner block ends before the
        // repaint.
        EditScope scope(processor.getParameterEditBatch());
        const auto position = padPositionOf(pixel);
        write(baseXId, position.x * 100.0f, true);
        write(baseYId, position.y * 100.0f, true);
    }
    repaint();
}

void Tembra3VectorPad::endBaseGesture(bool cancel)
{
    if (!baseDrag)
        return;
    if (cancel)
    {
        // The start values are written back while the host gesture is still open, so the cancel
        // belongs to the drag it takes back.
        EditScope scope(processor.getParameterEditBatch());
        write(baseXId, baseStartX, true);
        write(baseYId, baseStartY, true);
    }
    // The tree gets the final values before the gesture and the undo step close. baseDrag is
    // cleared last; it is what makes a second call do nothing.
    flush();
    for (const auto& id : { baseXId, baseYId })
        if (auto* parameter = state.getParameter(id))
            parameter->endChangeGesture();
    closeStep();
    baseDrag = false;
    repaint();
}

// ---- START / END -----------------------------------------------------------------

float Tembra3VectorPad::rangeEnd() const
{
    // At least 0.01, so that rangeStart has a valid span from 0 to rangeEnd() - 0.01 to limit
    // against.
    const float e = raw("vectorMotionEnd") * 0.01f;
    return std::isfinite(e) ? juce::jlimit(0.01f, 1.0f, e) : 1.0f;
}

float Tembra3VectorPad::rangeStart() const
{
    // END wins when the stored values conflict: with START at 80 and END at 50 the start reads as
    // 0.49.
    const float s = raw("vectorMotionStart") * 0.01f;
    return std::isfinite(s) ? juce::jlimit(0.0f, rangeEnd() - 0.01f, s) : 0.0f;
}

void Tembra3VectorPad::showRange()
{
    // The fields show the limited values and not the raw parameters, so an entry out of bounds is
    // corrected on screen.
    const juce::ScopedValueSetter<bool> syncing(rangeSyncing, true);
    startField.setValue(rangeStart() * 100.0f, juce::dontSendNotification);
    endField.setValue(rangeEnd() * 100.0f, juce::dontSendNotification);
}

void Tembra3VectorPad::beginRangeGesture(int which)
{
    // A repeated call for the same end keeps the first rangeStartValue, the one Escape returns to.
    // A call for the other end closes the open gesture first, so one range gesture is open at a
    // time.
    if (rangeGesture == which)
        return;
    endRangeGesture();
    beginStep("Set Vector path range");
    rangeGesture = which;
    rangeStartValue = which == 0 ? rangeStart() : rangeEnd();
    if (auto* parameter = state.getParameter(which == 0 ? "vectorMotionStart" : "vectorMotionEnd"))
        parameter->beginChangeGesture();
}

void Tembra3VectorPad::changeRange(int which, float value)
{
    // A caller without a gesture gets one around this single change; inside a drag the gesture
    // stays open for the next value.
    const bool opened = rangeGesture < 0;
    if (opened)
        beginRangeGesture(which);
    const float s = rangeStart();
    const float e = rangeEnd();
    // Each end is held 0.01 away from the other. With the range at 0.4 to 0.6, START asked for 0.7
    // becomes 0.59 and END asked for 0.2 becomes 0.41.
    const float low = which == 0 ? 0.0f : s + 0.01f;
    const float high = which == 0 ? e - 0.01f : 1.0f;
    // NaN has to be caught separately because it passes through a limit unchanged; infinities are
    // limited like any other value.
    const float v = std::isnan(value) ? low : juce::jlimit(low, high, value);
    {
        EditScope scope(processor.getParameterEditBatch());
        write(which == 0 ? "vectorMotionStart" : "vectorMotionEnd", v * 100.0f, true);
    }
    showRange();
    if (opened)
        endRangeGesture();
    repaint();
}

void Tembra3VectorPad::endRangeGesture()
{
    if (rangeGesture < 0)
        return;
    flush();
    if (auto* parameter = state.getParameter(rangeGesture == 0 ? "vectorMotionStart" : "vectorMotionEnd"))
        parameter->endChangeGesture();
    closeStep();
    rangeGesture = -1;
}

// ---- interaction state ---------------------------------------------------------------

void Tembra3VectorPad::abandonPointPreview()
{
    if (!pointPreview)
        return;
    // While a point is being edited, path holds the changed copy. The backup returns here and the
    // processor's preview is dropped, so the stored path stays as it was.
    path = backupPath;
    pointPreview = false;
    markerDrag = false;
    processor.getVectorMotionPathState().clearPreview();
}

void Tembra3VectorPad::dropRecording()
{
    stopTimer();
    // An armed pad has not recorded anything yet, so the preview is cleared just for a running
    // recording.
    if (recording)
        processor.getVectorMotionPathState().clearPreview();
    armed = false;
    recording = false;
}

// Drops point edit, selection, scrub and recording without storing them. It leaves range and base
// gestures open, so its callers end those themselves.
void Tembra3VectorPad::resetInteraction()
{
    abandonPointPreview();
    selectedPoint = -1;
    if (scrubbing)
    {
        scrubbing = false;
        processor.getVectorMotionPathState().clearPreview();
    }
    dropRecording();
    refreshButtons();
    repaint();
}

void Tembra3VectorPad::reloadPath()
{
    auto& pathState = processor.getVectorMotionPathState();
    // The sequence is read before the path. If a new path were published in between, the old
    // number would make the next refresh load again; the other order would miss it.
    seenPathChange = pathState.publishedSequence();
    path = pathState.get();
}

void Tembra3VectorPad::refresh(const tembra::VisualTelemetry& snapshot, bool live)
{
    telemetry = snapshot;
    telemetryLive = live && snapshot.activeVoiceCount > 0;
    // Handled before the inputs are compared, so the comparison and any repaint below work with
    // the new path.
    if (processor.getVectorMotionPathState().publishedSequence() != seenPathChange)
    {
        // Undo, redo, a preset or an exchange replaced the stored path.
        if (recording || armed)
            dropRecording();
        abandonPointPreview();
        selectedPoint = -1;
        reloadPath();
    }
    refreshButtons();
    const auto now = tickInputs();
    // The phase is taken out because it moves on its own during playback. Left in, it would force
    // a full repaint at each step, where two narrow columns are enough.
    const float phase = now.cursor.phase;
    TickInputs withoutPhase = now;
    withoutPhase.cursor.phase = 0.0f;
    // Recording and arming repaint on each refresh. Otherwise the bytes decide, which also lets a
    // NaN match itself; compared with == it would cause a repaint every time.
    if (recording || armed || !tickInputsKnown
        || std::memcmp(&withoutPhase, &lastTickInputs, sizeof(TickInputs)) != 0)
    {
        std::memcpy(static_cast<void*>(&lastTickInputs), &withoutPhase, sizeof(TickInputs));
        tickInputsKnown = true;
        shownPhase = phase;
        ++tickRepaints;
        repaint();
    }
    else if (std::memcmp(&phase, &shownPhase, sizeof(float)) != 0)
    {
        // The play line moves along the time strip: its old and new columns.
        // A paint draws the line only inside these, so what it drew is inside
        // the old columns of the next move.
        repaint(playLineArea(shownPhase));
        shownPhase = phase;
        repaint(playLineArea(phase));
    }
}

// Gathers what the picture depends on between refreshes. State that is newly drawn must be added
// here or call repaint itself, or the pad keeps showing the old picture.
Tembra3VectorPad::TickInputs Tembra3VectorPad::tickInputs() const
{
    TickInputs in;
    // Whole bytes (padding too), so equal inputs compare equal.
    std::memset(static_cast<void*>(&in), 0, sizeof(TickInputs));
    in.stateChanges = stateChanges->count();
    in.pathChange = processor.getVectorMotionPathState().publishedSequence();
    // Of the live frame the pad draws the vector position alone; the scope,
    // meters and voices move with every block while a chord plays.
    if (telemetryLive)
        in.livePosition = telemetry.vectorPosition;
    Tembra3AudioProcessor::VectorCursor published;
    const bool cursorValid = processor.readVectorCursor(published);
    if (cursorValid)
    {
        // The live dot follows the cursor only while motion runs.
        if (raw("vectorMotionEnabled") >= 0.5f)
        {
            in.cursor.x = published.x;
            in.cursor.y = published.y;
            in.cursor.offsetX = published.offsetX;
            in.cursor.offsetY = published.offsetY;
        }
        in.cursor.phase = published.phase;
        in.cursor.oneShotEnded = published.oneShotEnded;
    }
    in.flags = { cursorValid ? 1 : 0, telemetryLive ? 1 : 0, editMode ? 1 : 0, pointPreview ? 1 : 0,
                 scrubbing ? 1 : 0, baseDrag ? 1 : 0, selectedPoint, captureAsPoints ? 1 : 0,
                 isMouseOverOrDragging() ? 1 : 0 };
    in.offset = currentOffset;
    in.scrubPhase = scrubPhase;
    return in;
}

// An unreadable cursor counts as not ended.
bool Tembra3VectorPad::oneShotEnded() const
{
    Tembra3AudioProcessor::VectorCursor published;
    return processor.readVectorCursor(published) && published.oneShotEnded;
}

bool Tembra3VectorPad::isPlaying() const
{
    // The play parameter alone is not enough: the shape must be Recorded, motion switched on, and
    // a one-shot not yet finished.
    return recordedOn() && raw("vectorMotionPathPlay") >= 0.5f && raw("vectorMotionEnabled") >= 0.5f && !oneShotEnded();
}
