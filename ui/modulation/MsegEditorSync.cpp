// The MSEG editor page's sync pass (what the combined controls show, which
// controls and items are enabled, the selection limits, the inspectors), the
// change handlers that write the parameters behind each combined control in
// one named undo step, and the timer with the playback cursor.
#include "ui/modulation/MsegEditor.h"
#include "ui/foundation/StoredParameterValue.h"

#include "engine/modulation/LfoSyncLengths.h"
#include "engine/modulation/MsegShapes.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/records/StepSequencerParameters.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/ParameterDisplayBindings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"

namespace
{
// The values are the item IDs of the mode combo, in the order in which buildControls adds them.
// Handlers that read the item index have to subtract one.
enum class ModeItem
{
    oneShot = 1,
    loop,
    envelope
};

// Item IDs of the clock combo. Free and Function are time based (RateMode 0), Sync and Function
// Sync follow the tempo (RateMode 1).
enum class ClockItem
{
    free = 1,
    sync,
    function,
    functionSync
};

// Item IDs of the segment type combo. For the first three, the ID minus one is the stored type;
// exponential is stored as type 0 together with the curve law.
enum class SegmentTypeItem
{
    smooth = 1,
    linear,
    step,
    exponential
};

constexpr int syncRateItems = 13;
constexpr int baseSyncRates = 9;    // items 0..8 are "SyncRate"; 9..12 are "SyncExtension" 1..4
constexpr int allGridEntries = 27;  // function-sync grid "All"
constexpr int straightGridSteps = 9; // 32 / 2^i quarter notes, i = 0..8
// How long the playback cursor outlives the last new telemetry frame: five ticks of the 20 Hz
// timer.
constexpr double liveTelemetryMs = 250.0;
constexpr float disabledAlpha = 0.45f;

// Duration in ms that a function-rate position plays.
double functionRateDurationMs(float position)
{
    // One cycle lasts 1000 ms divided by the rate. A position of positive infinity is treated as
    // 0, the lowest rate.
    const double p = std::isinf(position) && position > 0.0f ? 0.0 : static_cast<double>(position);
    return 1000.0 / tembra::msegFunctionRateHz(p);
}

// The function-rate position that plays `ms`.
float functionRatePosition(double ms)
{
    // Inverts a rate of 0.01 + 19.99 * p^5 Hz. For 2000 ms the rate is 0.5 Hz, so e is about
    // 0.0245 and its fifth root about 0.476. 50 ms gives 1 and 100000 ms gives 0. Shorter times
    // are held at 1, and longer ones return 0 before the power, which would be NaN for a negative
    // base.
    const double e = (1000.0 / ms - 0.01) / 19.99;
    return e < 0.0 ? 0.0f : static_cast<float>(std::pow(std::min(e, 1.0), 0.2));
}

// The "All" grid's divisions: the note table's 27 lengths from the longest
// (48 beats) to the shortest (1/12 beat), so that a rising position always
// shortens the cycle.
double allGridBeats(int index)
{
    // Sorted once, at the first call, and kept. An index outside the table is clamped to the
    // longest or shortest length.
    static const std::array<double, allGridEntries> sorted = [] {
        std::array<double, allGridEntries> beats {};
        for (int i = 0; i < allGridEntries; ++i)
            beats[static_cast<size_t>(i)] = tembra::syncNoteTableQuarterNotes(i);
        std::sort(beats.begin(), beats.end(), std::greater<>());
        return beats;
    }();
    return sorted[static_cast<size_t>(std::clamp(index, 0, allGridEntries - 1))];
}

// The division in beats of a function-sync position on a grid.
double functionSyncBeats(float position, int grid)
{
    if (grid > 0)
        return tembra::syncContourQuarterNotes(position, grid);
    // Grid 0 is the "All" grid. The position is rounded to the nearest of 27 entries: 0 gives
    // entry 0, 0.5 gives 13 and 1 gives 26. A position that is not finite counts as 0, because
    // converting it to an int would be undefined.
    const double p = std::isfinite(position) ? std::clamp(static_cast<double>(position), 0.0, 1.0) : 0.0;
    return allGridBeats(static_cast<int>(std::floor(26.0 * p + 0.5)));
}

void setCaptionEnabled(juce::Label& caption, bool enabled)
{
    caption.setAlpha(enabled ? 1.0f : disabledAlpha);
}

// Tells the sync pass that the user is typing into the knob's field. Setting the value at that
// moment would interfere with the entry.
bool textEntryOpen(juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->isBeingEdited())
            return true;
    return false;
}

void setItemEnabled(juce::ComboBox& combo, int id, bool enabled)
{
    // The sync pass visits all items of five combos on each run, so an item is touched only when
    // its state really changes.
    if (combo.isItemEnabled(id) != enabled)
        combo.setItemEnabled(id, enabled);
}

int asInt(float value, int fallback)
{
    // Cuts off the fraction, so 2.9 becomes 2. NaN and infinity are caught first, as casting them
    // to int is undefined behaviour.
    return std::isfinite(value) ? static_cast<int>(value) : fallback;
}
} // namespace

juce::String Tembra3MsegEditor::prefix() const
{
    // Parameter names count generators from 1: selectedMseg 0 gives "mseg1". All parameter access
    // of this class is built on this, so a handler acts on the generator selected at that moment.
    return "mseg" + juce::String(selectedMseg + 1);
}

float Tembra3MsegEditor::read(const juce::String& suffix, float fallback) const
{
    return tembra::ui::storedValueOr(state, prefix() + suffix, fallback);
}

bool Tembra3MsegEditor::exists(const juce::String& suffix) const
{
    return state.getRawParameterValue(prefix() + suffix) != nullptr;
}

// The copy itself is thrown away. It is made because copyState first writes pending parameter
// values into the value tree, where the undo manager sees them. Called before a step it closes off
// earlier edits, and called after the writes it brings them into the step.
void Tembra3MsegEditor::flush()
{
    (void) state.copyState();
}

void Tembra3MsegEditor::beginStep(const juce::String& name)
{
    // The state may have been built without an undo manager; the changes are then made without a
    // named step.
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction(name);
}

void Tembra3MsegEditor::setParameterActual(const juce::String& id, float actualValue)
{
    float normalised = 0.0f;
    // Looks up the parameter, decides whether a write is due and fills in the 0..1 value that the
    // host call needs. Null means that there is nothing to write, and then no gesture is sent
    // either.
    auto* parameter = tembra::ui::msegParameterToWrite(state, id, actualValue, normalised);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    parameter->endChangeGesture();
}

// ---------------------------------------------------------------------------
// Change handlers

void Tembra3MsegEditor::modeChanged()
{
    // The sync pass sets this flag while it moves the combo, so showing a value does not write it
    // back.
    if (updating)
        return;
    flush();
    beginStep("Change MSEG mode");
    const int index = mode.getSelectedItemIndex();
    if (index == static_cast<int>(ModeItem::envelope) - 1)
    {
        // Envelope is shown only under Poly scope, so both are written together; with the scope
        // left at Global, syncMode would put the combo back to One Shot. "Mode" is left alone and
        // keeps its earlier Loop or One Shot.
        setParameterActual(prefix() + "EnvelopeMode", 1.0f);
        setParameterActual(prefix() + "Scope", 1.0f);
    }
    else
    {
        // Envelope has to be cleared, because syncMode tests it before "Mode". The scope stays as
        // it is. An index of -1, nothing selected, counts as One Shot.
        setParameterActual(prefix() + "EnvelopeMode", 0.0f);
        setParameterActual(prefix() + "Mode", index > 0 ? 1.0f : 0.0f);
    }
    flush();
    syncCombinedControls();
}

void Tembra3MsegEditor::clockChanged()
{
    if (updating)
        return;
    // Flushed first, so that edits made before the clock change stay out of its step.
    flush();
    beginStep("Change MSEG clock");
    const auto c = static_cast<ClockItem>(clockMode.getSelectedId());
    // The four choices are spread over three parameters: RateMode says whether the tempo is
    // followed, and the two function positions are switched off with -1, since the readers test
    // for >= 0. Each choice writes all three, so no function position of the previous clock is
    // left on.
    const bool synced = c == ClockItem::sync || c == ClockItem::functionSync;
    setParameterActual(prefix() + "RateMode", synced ? 1.0f : 0.0f);
    // Starts from the duration on the knob, so the cycle length carries over as far as the rate
    // range allows: 2000 ms becomes a position of about 0.476.
    setParameterActual(prefix() + "FunctionRateV216",
                       c == ClockItem::function ? functionRatePosition(duration.getValue()) : -1.0f);
    setParameterActual(prefix() + "FunctionSyncV225", c == ClockItem::functionSync ? 0.5f : -1.0f);
    if (c == ClockItem::functionSync)
        setParameterActual(prefix() + "FunctionSyncGridV225", 1.0f);
    flush();
    syncCombinedControls();
}

void Tembra3MsegEditor::syncRateChanged()
{
    if (updating)
        return;
    flush();
    beginStep("Change MSEG sync rate");
    const int c = std::max(syncRateCombo.getSelectedItemIndex(), 0);
    // Under Function Sync the combo is only a view of a position, so the chosen division is turned
    // into the position that comes closest to it. The saved sync rate is written further down as
    // well, so both clocks agree on the choice.
    if (read("FunctionSyncV225", -1.0f) >= 0.0f)
    {
        double target = tembra::msegDivisionQuarterNotes(std::min(c, syncRateItems - 1));
        // The logarithm below needs a positive finite target; one beat is used otherwise.
        if (!(target > 0.0 && std::isfinite(target)))
            target = 1.0;
        // Grid 0 offers 27 positions, the others 9. Step i stands for i / (count - 1), so step 2
        // of 9 is position 0.25.
        const int g = asInt(read("FunctionSyncGridV225", 1.0f), 1);
        const int count = g == 0 ? allGridEntries : straightGridSteps;
        int best = 0;
        double bestDistance = std::numeric_limits<double>::max();
        for (int i = 0; i < count; ++i)
        {
            const double beats = functionSyncBeats(static_cast<float>(i) / static_cast<float>(count - 1), g);
            // Distance in octaves, so half and double the length are equally far away. On a tie
            // the strict comparison keeps the lower position.
            const double distance = std::abs(std::log2(beats / target));
            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        setParameterActual(prefix() + "FunctionSyncV225", static_cast<float>(best) / static_cast<float>(count - 1));
    }
    // Indices 9 to 12 become SyncExtension 1 to 4, and SyncRate keeps its value. For the shorter
    // list the extension has to go back to 0, because syncRate() prefers any extension above 0:
    // index 4, "1/4", writes extension 0 and rate 4.
    if (c >= baseSyncRates)
        setParameterActual(prefix() + "SyncExtension", static_cast<float>(c - (baseSyncRates - 1)));
    else
    {
        setParameterActual(prefix() + "SyncExtension", 0.0f);
        setParameterActual(prefix() + "SyncRate", static_cast<float>(c));
    }
    flush();
}

void Tembra3MsegEditor::triggerChanged()
{
    if (updating)
        return;
    flush();
    beginStep("Change MSEG trigger");
    const int index = trigger.getSelectedItemIndex();
    // Transport leaves the stored Retrigger as it was. The other two choices have to clear
    // TransportRetrigger, since syncTrigger tests it first and would otherwise go on showing
    // Transport.
    if (index == 2)
        setParameterActual(prefix() + "TransportRetrigger", 1.0f);
    else
    {
        setParameterActual(prefix() + "TransportRetrigger", 0.0f);
        setParameterActual(prefix() + "Retrigger", static_cast<float>(std::max(index, 0)));
    }
    flush();
}

void Tembra3MsegEditor::pointCountChanged()
{
    if (updating)
        return;
    flush();
    beginStep("Change MSEG point count");
    const int id = pointCount.getSelectedId();
    // The parameter stores the point count minus two, and the item ID is the count minus one.
    // Choosing "8" has ID 7, writes 6 and makes c 8. With nothing selected the result is the
    // minimum of 2 points.
    const int d = juce::jlimit(0, 30, id - 1);
    setParameterActual(prefix() + "PointCount", static_cast<float>(d));
    const int c = id == 0 ? 2 : d + 2;
    // The times are repaired for the new count inside this undo step, so one undo takes back the
    // count and its consequences together.
    graph.repairPointTimesForCount(c);

    // Keeps the loop and the sustain point within the new count: the start at most the last point
    // but one, the end after the start and at most the last point. With LoopStart 5, LoopEnd 7 and
    // a new count of 4, the start becomes 2 and the end 3.
    const int s = juce::jlimit(0, c - 2, asInt(read("LoopStart", 0.0f), 0));
    const int storedEnd = asInt(read("LoopEnd", static_cast<float>(c - 1)), c - 1);
    const int e = storedEnd > s ? std::min(storedEnd, c - 1) : s + 1;
    const int sustainPoint = juce::jlimit(0, c - 2, asInt(read("SustainPoint", 0.0f), 0));
    setParameterActual(prefix() + "LoopStart", static_cast<float>(s));
    setParameterActual(prefix() + "LoopEnd", static_cast<float>(e));
    setParameterActual(prefix() + "SustainPoint", static_cast<float>(sustainPoint));
    flush();
    syncCombinedControls();
}

// Selecting writes no parameter, so there is no undo step and no test of the updating flag. With 5
// points the highest segment index is 3, and a higher choice is held there.
void Tembra3MsegEditor::segmentSelected()
{
    const int id = segmentSelector.getSelectedId();
    selectedSegment = id == 0 ? 0 : std::min(graph.pointCount() - 2, id - 1);
    bindSelectedSegment();
    graph.setSelection(selectedPoint, selectedSegment);
    graph.repaint();
    syncCombinedControls();
}

void Tembra3MsegEditor::pointSelected()
{
    const int id = pointSelector.getSelectedId();
    const int count = graph.pointCount();
    selectedPoint = id == 0 ? 0 : std::min(id, count) - 1;
    if (compact)
    {
        // The segment selector is hidden: the point picks the segment that starts at it.
        selectedSegment = std::min(count - 2, selectedPoint);
        segmentSelector.setSelectedId(selectedSegment + 1, juce::dontSendNotification);
        bindSelectedSegment();
    }
    // Binding comes before the graph is told, as it closes an edit still open on the previous
    // point.
    bindSelectedPoint();
    graph.setSelection(selectedPoint, selectedSegment);
    graph.repaint();
    syncCombinedControls();
}

void Tembra3MsegEditor::segmentTypeChanged()
{
    if (updating)
        return;
    // Its own undo step, flushed first (the law is a setting of the whole MSEG).
    flush();
    beginStep("Change MSEG segment type");
    const auto c = static_cast<SegmentTypeItem>(segmentType.getSelectedId());
    // Smooth, linear and step are stored as 0, 1 and 2, and exponential as 0. Nothing selected
    // would give -1, which the write below raises to 0.
    const auto type = c == SegmentTypeItem::exponential ? 0 : static_cast<int>(c) - 1;
    setParameterActual(prefix() + "SegmentType" + juce::String(selectedSegment + 1), static_cast<float>(std::max(type, 0)));
    // Linear and step leave the law untouched, so curved segments elsewhere in this MSEG keep
    // their shape. Choosing smooth or exponential changes the law for all of its curved segments.
    if (c == SegmentTypeItem::smooth || c == SegmentTypeItem::exponential)
        setParameterActual(prefix() + "CurveLawV27", c == SegmentTypeItem::exponential ? 1.0f : 0.0f);
    flush();
    syncCombinedControls();
    graph.repaint();
}

void Tembra3MsegEditor::durationChanged()
{
    if (updating)
        return;
    // A typed value is one step of its own; a drag opened its step at drag start.
    const bool typed = !duration.isMouseButtonDown();
    if (typed)
    {
        flush();
        beginStep("Change MSEG duration");
    }
    const auto value = static_cast<float>(duration.getValue());
    setParameterActual(prefix() + "DurationMs2", value);
    // syncDuration reads DurationMs2 only while this flag is on and DurationMs otherwise, so
    // without it the knob would jump back at the next pass.
    setParameterActual(prefix() + "UseDurationMs2", 1.0f);
    // While a function rate is set, the displayed duration is derived from its position, so the
    // position has to follow the knob. A rate that is off, below 0, stays off.
    if (read("FunctionRateV216", -1.0f) >= 0.0f)
        setParameterActual(prefix() + "FunctionRateV216", functionRatePosition(value));
    if (typed)
        flush();
}

void Tembra3MsegEditor::pointTimeChanged()
{
    if (updating)
        return;
    // The graph applies the time, and outside a drag its edit is closed at once, which makes a
    // typed time an edit of its own. During a drag the edit opened at drag start stays open until
    // the release.
    graph.setSelectedPointTime(static_cast<float>(pointTime.getValue()));
    if (!pointTimeDragging && graph.isEditing())
        graph.endEdit();
}

void Tembra3MsegEditor::graphSelectionChanged(int point, int segment)
{
    selectedPoint = point;
    selectedSegment = segment;
    // Silent, because the selectors' handlers would otherwise run and set the graph's selection
    // again from inside its own callback.
    pointSelector.setSelectedId(point + 1, juce::dontSendNotification);
    segmentSelector.setSelectedId(segment + 1, juce::dontSendNotification);
    bindSelectedPoint();
    bindSelectedSegment();
    syncCombinedControls();
}

// ---------------------------------------------------------------------------
// Sync pass

void Tembra3MsegEditor::syncMode()
{
    // An envelope under Global scope shows as One Shot even if the stored "Mode" is Loop; "Mode"
    // counts only while EnvelopeMode is off.
    const bool envelope = read("EnvelopeMode", 0.0f) >= 0.5f;
    const bool poly = asInt(read("Scope", 0.0f), 0) != 0;
    ModeItem shown = ModeItem::oneShot;
    if (envelope)
        shown = poly ? ModeItem::envelope : ModeItem::oneShot;
    else if (asInt(read("Mode", 0.0f), 0) > 0)
        shown = ModeItem::loop;
    tembra::ui::syncChoiceFromState(mode, static_cast<int>(shown), {});
    mode.setTooltip(envelope && !poly
                        ? "Global scope plays One Shot. The saved Envelope setting is retained for Poly scope; "
                          "selecting Envelope switches to Poly."
                        : "Choose One Shot, Loop or a Poly Envelope. Selecting Envelope switches this generator to "
                          "Poly scope.");
}

void Tembra3MsegEditor::syncTrigger()
{
    int shown = 1;
    // Transport is tested first because Retrigger may still hold an older choice beneath it.
    if (read("TransportRetrigger", 0.0f) >= 0.5f)
        shown = 3;
    else if (asInt(read("Retrigger", 0.0f), 0) > 0)
        shown = 2;
    tembra::ui::syncChoiceFromState(trigger, shown, {});
}

void Tembra3MsegEditor::syncRate()
{
    const int extension = asInt(read("SyncExtension", 0.0f), 0);
    // An extension above 0 wins over SyncRate: extension 1 gives index 9, "8 Bars", and values
    // over 4 stay at index 12. Without one, a SyncRate of 4 gives index 4, "1/4".
    int index = extension > 0 ? baseSyncRates - 1 + std::min(extension, 4)
                              : juce::jlimit(0, baseSyncRates - 1, asInt(read("SyncRate", 0.0f), 0));
    const float position = read("FunctionSyncV225", -1.0f);
    const bool functionSync = position >= 0.0f;
    // Shows the item whose length is nearest to the current position, measured in octaves as in
    // syncRateChanged. If no distance compares as smaller, the index of the saved rate stays; on a
    // tie the earlier item is kept.
    if (functionSync)
    {
        const int g = asInt(read("FunctionSyncGridV225", 1.0f), 1);
        const double division = functionSyncBeats(position, g);
        double bestDistance = 1000.0;
        for (int i = 0; i < syncRateItems; ++i)
        {
            const double distance = std::abs(std::log2(tembra::msegDivisionQuarterNotes(i) / division));
            if (distance < bestDistance)
            {
                index = i;
                bestDistance = distance;
            }
        }
    }
    tembra::ui::syncChoiceFromState(syncRateCombo, index + 1, {});
    syncRateCombo.setTooltip(functionSync ? "Function Sync: assign MSEG Function Sync Position in the matrix to change "
                                            "musical divisions over time."
                                          : "Saved musical division.");
}

void Tembra3MsegEditor::syncClock()
{
    // A missing RateMode counts as time based, as it does in syncCombinedControls; the two tests
    // have to agree, or the clock combo and the enabled controls would contradict each other.
    const bool timeBased = !exists("RateMode") || asInt(read("RateMode", 0.0f), 0) == 0;
    ClockItem shown;
    if (timeBased)
        shown = read("FunctionRateV216", -1.0f) >= 0.0f ? ClockItem::function : ClockItem::free;
    else
        shown = read("FunctionSyncV225", -1.0f) >= 0.0f ? ClockItem::functionSync : ClockItem::sync;
    tembra::ui::syncChoiceFromState(clockMode, static_cast<int>(shown), {});
}

void Tembra3MsegEditor::syncDuration(bool functionRate, bool timeBased)
{
    // 50 and 100000 ms are the periods of 20 Hz and 0.01 Hz, the ends of what functionRatePosition
    // can express.
    const double low = functionRate ? 50.0 : 10.0;
    const double high = functionRate ? 100000.0 : 60000.0;
    // Set only on a real change, since this runs on each tick. The skew has to be worked out again
    // afterwards, because the factor that puts 2000 ms in the middle depends on the limits.
    if (duration.getMinimum() != low || duration.getMaximum() != high)
    {
        duration.setRange(low, high, 0.1);
        duration.setSkewFactorFromMidPoint(2000.0);
    }
    double shown;
    if (functionRate)
    {
        shown = functionRateDurationMs(read("FunctionRateV216", 0.0f));
        duration.setTooltip("Function rate is active. Duration edits its base frequency. Assign MSEG Function Rate to "
                            "modulate the frequency control.");
    }
    else
    {
        shown = read("UseDurationMs2", 0.0f) >= 0.5f ? read("DurationMs2", 2000.0f) : read("DurationMs", 2000.0f);
        duration.setTooltip("Cycle duration. Assign MSEG Function Rate to use its normalized frequency control.");
    }
    if (auto* extended = state.getParameter(prefix() + "DurationMs2"))
        duration.setDoubleClickReturnValue(true, extended->convertFrom0to1(extended->getDefaultValue()));
    // The value is left alone while the user drags or types; the next pass after that brings the
    // knob back in line with the parameters.
    if (!duration.isMouseButtonDown() && !textEntryOpen(duration))
        duration.setValue(shown, juce::dontSendNotification);

    // Duration and sync rate exclude each other, so one of the two is always greyed out.
    duration.setEnabled(timeBased);
    syncRateCombo.setEnabled(!timeBased);
    setCaptionEnabled(durationCaption, timeBased);
    setCaptionEnabled(syncRateCaption, !timeBased);
}

// n is the number of segments and also the index of the last point: 5 points give n = 4. segments
// is the same number before clamping.
void Tembra3MsegEditor::syncLoopAndSustain(int segments, int n)
{
    // Read from the combo and not from the parameters, so syncMode has to run earlier in the pass.
    // This way an envelope setting that plays as One Shot does not enable the sustain combo.
    const int modeId = mode.getSelectedId();
    const bool loop = modeId == static_cast<int>(ModeItem::loop);
    const bool envelope = modeId == static_cast<int>(ModeItem::envelope);
    loopStart.setEnabled(loop);
    loopEnd.setEnabled(loop);
    sustain.setEnabled(envelope);
    setCaptionEnabled(loopStartCaption, loop);
    setCaptionEnabled(loopEndCaption, loop);
    setCaptionEnabled(sustainCaption, envelope);

    // The stored values are point indices, the IDs one higher. With n = 4, LoopStart 1 and LoopEnd
    // 3 give IDs 2 and 4. A LoopEnd of 1 would not lie after the start, so the point following the
    // start is shown, ID 3. These corrections affect the display; the parameters keep their
    // values.
    const int storedStart = asInt(read("LoopStart", 0.0f), 0);
    const int startId = storedStart < 0 ? 1 : std::min(n - 1, storedStart) + 1;
    const int storedEnd = asInt(read("LoopEnd", 0.0f), 0);
    const int endId = (storedEnd < startId ? startId : std::min(n, storedEnd)) + 1;
    const int storedSustain = asInt(read("SustainPoint", -1.0f), -1);
    const int sustainId = storedSustain < 0 ? 1 : std::min(n - 1, storedSustain) + 1;
    tembra::ui::syncChoiceFromState(loopStart, startId, {});
    tembra::ui::syncChoiceFromState(loopEnd, endId, {});
    tembra::ui::syncChoiceFromState(sustain, sustainId, {});

    // Loop start and sustain may not be the last point, the loop end has to lie after the start,
    // and the point selector offers all n + 1 points. The segment selector has one item fewer than
    // the others, and its first stays enabled even if the stored count is out of range.
    for (int j = 1; j <= 32; ++j)
    {
        setItemEnabled(loopStart, j, j <= n);
        setItemEnabled(sustain, j, j <= n);
        setItemEnabled(loopEnd, j, j > startId && j <= n + 1);
        setItemEnabled(pointSelector, j, j <= n + 1);
        if (j <= 31)
            setItemEnabled(segmentSelector, j, j == 1 || j <= segments);
    }
}

void Tembra3MsegEditor::syncSelection(int n)
{
    // Follows a point count that shrank, for example through undo or the host. Going from 8 to 4
    // points makes n 3, so segment index 5 becomes 2 and point index 6 becomes 3. A selection
    // whose knob is being dragged is held until the drag ends.
    if (selectedSegment >= n && !curveDragging)
    {
        selectedSegment = n - 1;
        segmentSelector.setSelectedId(n, juce::dontSendNotification);
        bindSelectedSegment();
    }
    if (selectedPoint > n && !pointValueDragging)
    {
        selectedPoint = n;
        pointSelector.setSelectedId(n + 1, juce::dontSendNotification);
        bindSelectedPoint();
    }
    // Passed on with each run, so the graph's selection matches the editor's even when nothing was
    // moved here.
    graph.setSelection(selectedPoint, selectedSegment);
}

void Tembra3MsegEditor::syncInspectors(int n)
{
    // The selection can lie beyond the last point only while a drag holds it there, and the value
    // knob is then disabled. The time can be edited for interior points only.
    const bool valueEnabled = selectedPoint <= n;
    const bool interior = selectedPoint > 0 && selectedPoint < n;
    pointValue.setEnabled(valueEnabled);
    pointTime.setEnabled(interior);
    setCaptionEnabled(pointValueCaption, valueEnabled);
    setCaptionEnabled(pointTimeCaption, interior);
    const float time = graph.pointTime(selectedPoint);
    // The graph gives the time as a fraction of the cycle and the knob shows percent, so 0.25
    // becomes 25.
    if (!pointTime.isMouseButtonDown() && !textEntryOpen(pointTime))
        pointTime.setValue(time * 100.0, juce::dontSendNotification);

    const auto typeSuffix = "SegmentType" + juce::String(selectedSegment + 1);
    // Type 0, or a missing type parameter, is a curved segment; linear and step have no curvature
    // to set. The law then decides whether a curved segment shows as Smooth or Exponential.
    const bool curved = selectedSegment < n && (!exists(typeSuffix) || asInt(read(typeSuffix, 0.0f), 0) == 0);
    const bool exponential = read("CurveLawV27", 0.0f) >= 0.5f;
    const int typeId = curved && exponential ? static_cast<int>(SegmentTypeItem::exponential)
                                             : asInt(read(typeSuffix, 0.0f), 0) + 1;
    tembra::ui::syncChoiceFromState(segmentType, typeId, {});
    curve.setTooltip(exponential ? "Exponential curvature. 0% is linear; negative values move early and positive values "
                                   "move late."
                                 : "Saved power curvature. 0% is linear.");
    curve.setEnabled(curved);
    setCaptionEnabled(curveCaption, curved);

    namespace i18n = tembra::ui::i18n;
    const juce::String curveText = curved ? (exponential ? "Exponential curve" : "Smooth curve")
                                          : "Curve applies to curved segments.";
    i18n::setFormattedParts(
        selectionReadout, "POINT %1   %2% time   %3% value\n%4\nSEG %5   %6",
        { juce::String(selectedPoint + 1), juce::String(time * 100.0f, 2), juce::String(graph.pointValue(selectedPoint), 2),
          i18n::Argument::translated(interior ? "Time stays between adjacent points." : "Endpoint time is fixed."),
          juce::String(selectedSegment + 1), i18n::Argument::translated(curveText) });
}

void Tembra3MsegEditor::syncCombinedControls()
{
    // Set for the whole pass, so a control that reports a change while it is brought up to date
    // does not write parameters or open an undo step.
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    duration.setName(prefix() + "DurationMs2");
    // The mode comes before the loop controls, which read its combo, and the selection is limited
    // before the inspectors describe it.
    syncMode();
    syncTrigger();
    syncRate();
    syncClock();
    const bool timeBased = !exists("RateMode") || asInt(read("RateMode", 0.0f), 0) == 0;
    syncDuration(read("FunctionRateV216", -1.0f) >= 0.0f, timeBased);

    // The parameter holds the point count minus two, so a stored 3 means 5 points and 4 segments.
    // Four is also the ID of the item "5", which is why n goes straight to the combo.
    const int segments = exists("PointCount") ? asInt(read("PointCount", 0.0f), 0) + 1 : 1;
    const int n = juce::jlimit(1, 31, segments);
    tembra::ui::syncChoiceFromState(pointCount, n, {});
    syncLoopAndSustain(segments, n);
    syncSelection(n);
    syncInspectors(n);
    graph.repaint();
}

// ---------------------------------------------------------------------------
// Timer

void Tembra3MsegEditor::timerCallback()
{
    if (compact && !tembra::ui::showing(*this))
        return;
    syncCombinedControls();

    const tembra::VisualTelemetry frame = processor.getVisualTelemetry();
    const double now = clock();
    // The sequence number shows that a new frame has arrived; the time of the change is what the
    // age test below measures against.
    if (frame.sequence != lastTelemetrySequence)
    {
        lastTelemetrySequence = frame.sequence;
        lastTelemetryChange = now;
    }
    // Sequence 0 counts as no telemetry yet. Once the number has stood still for 250 ms the engine
    // is taken as idle, and the graph gets -1 in place of a phase, as it does with the visual
    // quality below 1.
    const bool live = processor.getProjectOptions().getUiVisualQuality() >= 1 && frame.sequence != 0
                      && now - lastTelemetryChange < liveTelemetryMs;
    graph.setPlaybackPhase(live ? frame.msegPhase[static_cast<size_t>(selectedMseg)] : -1.0f);
    graph.repaint();
}
