// The MOD MATRIX view driven through the real processor and editor: route
// snapshots (capture, validation, paste with transfer shapes, free routes,
// write order), the live route validation on rows and summary line, the row
// destination and source choices, the banks of eight rows and their periodic
// refresh, and the route menu's actions.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/modulation/MatrixRouteValidation.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/Tembra3ModulationTransferPanel.h"

#include <vector>

using tembra::test::editor::EditorFixture;
using Snapshot = Tembra3AudioProcessorEditor::MatrixRouteSnapshot;
using tembra::test::editor::routeSource::lfo1;
using tembra::test::editor::routeSource::macro1;
using tembra::test::editor::routeSource::macro3;
using tembra::test::editor::routeSource::none;
using tembra::test::editor::routeSource::pitchBend;
using tembra::test::editor::routeSource::velocity;

namespace
{
// Destinations are numbered from 1, with 0 for none. The row's destination box uses the number
// plus one as its item id, so item 4 selects this target.
constexpr int filter1Cutoff = 3;
constexpr int allOscPitch = 31;

// Item ids of the route menu, as passed to runMatrixRouteMenuAction. The menu has seven items in
// total; the tests use Invert Via by its bare id 7.
enum MenuAction
{
    copy = 1,
    paste = 2,
    duplicate = 3,
    removeRoute = 4
};

// Builds a curve from { x, y, shape } triples, with x and y running from 0 to 1. It counts up from
// the pointCount of a default-constructed curve, which has to be 0 for the first point to land at
// index 0, and the list must fit the curve's point arrays.
tembra::BreakpointCurve curve(std::initializer_list<std::array<float, 3>> points)
{
    tembra::BreakpointCurve c;
    for (const auto& p : points)
    {
        const auto k = static_cast<size_t>(c.pointCount++);
        c.pointX[k] = p[0];
        c.pointY[k] = p[1];
        c.pointShape[k] = p[2];
    }
    return c;
}

// Records every value change of the parameters it listens to, in order.
struct ChangeLog : juce::AudioProcessorValueTreeState::Listener
{
    // Kept in order of delivery, so front() and back() tell which write came first and last. The
    // parameter state holds a plain pointer to its listeners, so a test must remove the log before
    // it goes out of scope.
    std::vector<std::pair<juce::String, float>> changes;
    void parameterChanged(const juce::String& id, float value) override { changes.emplace_back(id, value); }
};

// Routes and rows are counted from 0 in calls but from 1 in parameter ids, component ids and
// texts: route 9 has the parameters "mod10...", and copying route 3 reports "COPIED MOD 4". The
// helpers take the zero-based number.
class MatrixView : public EditorFixture
{
protected:
    // Every test starts from an empty, bypassed matrix on the MOD MATRIX view.
    MatrixView()
    {
        open();
        // Each clear is an undoable step of its own ("Remove modulation route"), which is why the
        // history is emptied at the end of the constructor. Without that, the tests that expect
        // canUndo() to be false would see these steps.
        for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
            editor->clearMatrixRoute(r);
        editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::modulation));
        editor->selectModulationView(2);
        // The rows are brought up to date by hand here, as no timer pass has to run before a test
        // reads them.
        editor->refreshModulationMatrixBank();
        processor->getUndoManager().clearUndoHistory();
    }

    auto& state() { return processor->getParameterState(); }
    auto& mod() { return editor->getTabPageControls().modulation; }
    auto& palette() { return editor->getTembraLookAndFeel().getPalette(); }
    tembra::ui::MatrixViewState& matrix() { return editor->getMatrixViewState(); }

    // Gives the value in the parameter's own units rather than normalised to 0..1, so a depth of
    // 40 reads as 40. The id must exist, because the state returns a null pointer for an unknown
    // one.
    float raw(const juce::String& id) { return state().getRawParameterValue(id)->load(); }
    float field(int route, const juce::String& name) { return raw(tembra::ui::modulationRoutePrefix(route) + name); }

    // Route 0..63, switched on, from a source to a synth destination.
    void connect(int route, int source, int destination, float amount, int via = 0)
    {
        // Puts source, Via, destination, amount and switch into a single route edit. The FX target
        // and the transfer slots are not written, so they keep what the route had; tests that need
        // a transfer slot set it afterwards with setField.
        tembra::ui::editModulationRoute(state(), route, "Test route", [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& p) {
            tembra::ui::writeRouteSource(edit, p, source, false);
            tembra::ui::writeRouteSource(edit, p, via, true);
            edit.set(p + "Destination", static_cast<float>(destination));
            edit.set(p + "Amount", amount);
            edit.set(p + "Enabled", 1.0f);
        });
    }

    void setField(int route, const juce::String& name, float value)
    {
        // Writes one parameter directly, in its own units, without going through a route edit.
        // This reaches fields that connect() has no argument for, such as "SourceTransferV89".
        processor->setParameterActualValueOnMessageThread(tembra::ui::modulationRoutePrefix(route) + name, value);
    }

    // Fills transfer slot n, counted from 1. Points are also counted from 1 in the ids, and
    // positions are stored in percent: the middle point of the rising curve, { 0.5, 0.8, 2 },
    // written to slot 3 becomes modTransfer3X2V89 = 50, modTransfer3Y2V89 = 80 and
    // modTransfer3Curve2V89 = 2. Points beyond the new count keep their old values, so a two-point
    // curve written over a three-point one leaves the third point's parameters as they were.
    void writeShape(int n, const tembra::BreakpointCurve& c)
    {
        const auto id = "modTransfer" + juce::String(n);
        processor->setParameterActualValueOnMessageThread(id + "CountV89", static_cast<float>(c.pointCount));
        for (int k = 1; k <= c.pointCount; ++k)
        {
            const auto i = static_cast<size_t>(k - 1);
            processor->setParameterActualValueOnMessageThread(id + "X" + juce::String(k) + "V89", c.pointX[i] * 100.0f);
            processor->setParameterActualValueOnMessageThread(id + "Y" + juce::String(k) + "V89", c.pointY[i] * 100.0f);
            processor->setParameterActualValueOnMessageThread(id + "Curve" + juce::String(k) + "V89", c.pointShape[i]);
        }
    }

    // The id must belong to an existing juce::Label, since the result of the cast is dereferenced
    // at once.
    juce::Label& label(const juce::String& id) { return *dynamic_cast<juce::Label*>(find(id)); }
    juce::String text(const juce::String& id) { return label(id).getText(); }
    juce::Colour colour(const juce::String& id) { return label(id).findColour(juce::Label::textColourId); }

    // Moves the fixture's clock on by 200 ms and calls the timer by hand, so the periodic refresh
    // runs at a known moment without waiting for a real timer.
    void slowPass()
    {
        clock.advance(200.0);
        editor->timerCallback();
    }

    void chooseDestination(int row, int itemId)
    {
        // The synchronous notification runs the box's change handler before this returns, so a
        // test can check the parameters on the next line. Choosing the id that is already selected
        // would not trigger the handler.
        mod().rows[static_cast<size_t>(row)].destination.setSelectedId(itemId, juce::sendNotificationSync);
    }

    // The two curves differ in point count, heights and shapes, so a comparison can't mistake one
    // for the other.
    const tembra::BreakpointCurve rising = curve({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.8f, 2.0f }, { 1.0f, 1.0f, 0.0f } });
    const tembra::BreakpointCurve falling = curve({ { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, -3.0f } });
};
} // namespace

// --- snapshots --------------------------------------------------------------

TEST_F(MatrixView, RoutesOutsideTheMatrixGiveInvalidSnapshotsThatValidationRefuses)
{
    // These are the first index past the 64 routes and the one just before route 0, so both ends
    // of the range are covered.
    for (const int route : { 64, -1 })
    {
        const auto s = editor->captureMatrixRoute(route, true);
        EXPECT_FALSE(s.valid) << route;
        // Starting from a non-empty text shows that validation replaces the reason instead of
        // leaving what the caller had in it.
        juce::String reason = "stale";
        EXPECT_FALSE(editor->validateMatrixRoute(s, reason));
        EXPECT_EQ(reason, "Route data is unavailable.");
    }
    // Incomplete routes are not refused.
    Snapshot s = editor->captureMatrixRoute(0, false);
    // Destination 62 is one that a complete route can be refused for, as the next test shows with
    // velocity. Here it passes because there is no source yet; the second half then tries a source
    // without a destination.
    s.source = 0.0f;
    s.synthTarget = 62.0f;
    juce::String reason;
    EXPECT_TRUE(editor->validateMatrixRoute(s, reason));
    s.source = lfo1;
    s.synthTarget = 0.0f;
    EXPECT_TRUE(editor->validateMatrixRoute(s, reason));
    EXPECT_TRUE(reason.isEmpty());
}

TEST_F(MatrixView, RefusalsNameTheLfoScopeOrTheGlobalOnlyRule)
{
    Snapshot s = editor->captureMatrixRoute(0, false);
    s.source = velocity; // per voice
    juce::String reason;
    // The message names the LFO that the destination belongs to: 62 and 86 both lead to LFO 2,
    // 1806 to LFO 4. A per-voice source can't drive an LFO that runs once for the whole
    // instrument, so the text points to the scope setting to change.
    for (const auto& [destination, expected] : std::initializer_list<std::pair<int, const char*>> {
             { 62, "LFO 2 / SCOPE: Poly (HOME / MOD)" },
             { 86, "LFO 2 / SCOPE: Poly (HOME / MOD)" },
             { 1806, "LFO 4 / SCOPE: Poly (HOME / MOD)" } })
    {
        for (const char* id : { "lfo2Scope", "lfo4Scope" }) // both LFOs run once for the instrument
            processor->setParameterActualValueOnMessageThread(id, 0.0f);
        s.synthTarget = static_cast<float>(destination);
        EXPECT_FALSE(editor->validateMatrixRoute(s, reason)) << destination;
        EXPECT_EQ(reason, expected) << destination;
    }
    // With the synth target cleared, the FX target is the sole destination left. The source is
    // still velocity, so the refusal now comes from the FX rule and not from an LFO's scope.
    s.synthTarget = 0.0f;
    s.fxTarget = 5.0f;
    EXPECT_FALSE(editor->validateMatrixRoute(s, reason));
    EXPECT_EQ(reason, "FX rack targets are Global-only. Change Source/Via scope to Global.");
}

TEST_F(MatrixView, PasteReusesASlotHoldingTheSameCurveElseTakesTheLowestFreeOne)
{
    writeShape(3, rising);
    connect(10, lfo1, filter1Cutoff, 40.0f);
    setField(10, "SourceTransferV89", 3.0f);
    // The clipboard takes the curve's points along with the slot number. That is what lets the
    // second paste below bring the curve back after slot 3 has been changed.
    editor->runMatrixRouteMenuAction(10, copy);
    ASSERT_TRUE(matrix().clipboard.valid);

    // Slot 3 still holds the curve: reused, not rewritten.
    ChangeLog log;
    state().addParameterListener("modTransfer3CountV89", &log);
    ASSERT_TRUE(editor->applyMatrixRoute(20, matrix().clipboard));
    state().removeParameterListener("modTransfer3CountV89", &log);
    EXPECT_TRUE(log.changes.empty());
    EXPECT_EQ(field(20, "SourceTransferV89"), 3.0f);

    // Slot 3 changed since the copy and slot 1 is free: the curve goes to 1.
    editor->clearMatrixRoute(20);
    // Route 10 still uses slot 3, so the paste must not put the old curve back there. It needs a
    // slot that no route refers to, and slot 1 is the lowest; the checks below confirm that both
    // curves exist side by side.
    writeShape(3, falling);
    ASSERT_TRUE(editor->applyMatrixRoute(20, matrix().clipboard));
    EXPECT_EQ(field(20, "SourceTransferV89"), 1.0f);
    EXPECT_TRUE(tembra::ui::transferShapesEqual(tembra::ui::readTransferShape(state(), 1), rising));
    EXPECT_TRUE(tembra::ui::transferShapesEqual(tembra::ui::readTransferShape(state(), 3), falling));
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Paste modulation route");
}

TEST_F(MatrixView, SourceAndViaWithOneCurveShareOneSlot)
{
    Snapshot s = editor->captureMatrixRoute(0, true);
    s.source = lfo1;
    s.via = velocity;
    s.synthTarget = filter1Cutoff;
    s.amount = 50.0f;
    s.enabled = 1.0f;
    // The slot numbers differ, but slots 2 and 4 were never given this curve here, so neither can
    // be reused. The source's curve takes free slot 1, and the Via's curve, being equal, then
    // resolves to slot 1 too instead of using up slot 2.
    s.sourceTransfer = 2;
    s.viaTransfer = 4;
    s.sourceShape = rising;
    s.viaShape = rising;
    ASSERT_TRUE(editor->applyMatrixRoute(7, s));
    EXPECT_EQ(field(7, "SourceTransferV89"), 1.0f);
    EXPECT_EQ(field(7, "ViaTransferV89"), 1.0f);
    EXPECT_TRUE(tembra::ui::transferShapesEqual(tembra::ui::readTransferShape(state(), 1), rising));
}

TEST_F(MatrixView, PasteIsBlockedWhenAllSixteenShapesBelongToOtherRoutes)
{
    for (int n = 1; n <= 16; ++n)
    {
        // The first point's shape value is n, which makes the sixteen curves differ from each
        // other and from the falling curve. No slot can therefore be reused for the paste.
        writeShape(n, curve({ { 0.0f, 0.0f, static_cast<float>(n) }, { 1.0f, 1.0f, 0.0f } }));
        // Routes 1 to 16 each hold the slot of their own number, so no slot is free either. Route
        // 40, the target, holds none that the paste could take over.
        connect(n, lfo1, filter1Cutoff, 10.0f);
        setField(n, "SourceTransferV89", static_cast<float>(n));
    }
    connect(40, velocity, 5, 30.0f);
    Snapshot s = editor->captureMatrixRoute(40, true);
    s.sourceTransfer = 1;
    s.sourceShape = falling;

    // Emptied after the setup, so that an undo step found at the end could have come from nothing
    // but the refused paste.
    processor->getUndoManager().clearUndoHistory();
    // A refused paste must leave the target as it was; the fields compared below are ones that a
    // paste would have written or might have cleared.
    const auto before = editor->captureMatrixRoute(40, true);
    EXPECT_FALSE(editor->applyMatrixRoute(40, s));
    EXPECT_EQ(matrix().status.text, "PASTE BLOCKED: all 16 transfer shapes are in use.");
    EXPECT_TRUE(matrix().status.error);
    EXPECT_EQ(editor->getHeaderStatusMessage(), "PASTE BLOCKED: all 16 transfer shapes are in use.");
    const auto after = editor->captureMatrixRoute(40, true);
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.sourceTransfer, before.sourceTransfer);
    EXPECT_EQ(after.synthTarget, before.synthTarget);
    EXPECT_FALSE(processor->getUndoManager().canUndo());
}

TEST_F(MatrixView, FreeRouteIsTheLowestEmptyOneOtherThanTheExcludedOne)
{
    // Route 5 is the one empty route. Excluding it leaves nothing, hence -1; excluding an occupied
    // route such as 0 changes nothing, and 5 is found.
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
        if (r != 5)
            connect(r, lfo1, filter1Cutoff, 10.0f);
    EXPECT_EQ(editor->findFreeMatrixRoute(5), -1);
    EXPECT_EQ(editor->findFreeMatrixRoute(0), 5);
}

TEST_F(MatrixView, PasteSwitchesTheRouteOffFirstAndToItsFinalStateLast)
{
    connect(2, lfo1, filter1Cutoff, 60.0f);
    connect(9, velocity, 5, 20.0f);
    const auto s = editor->captureMatrixRoute(2, true);

    ChangeLog log;
    std::vector<juce::String> ids;
    // Collects the parameters of route 9 by their id. The prefix can't catch another route's,
    // because the numbers end at 64 and there is no "mod100".
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->getParameterID().startsWith("mod10"))
            ids.push_back(ranged->getParameterID());
    for (const auto& id : ids)
        state().addParameterListener(id, &log);
    processor->setMacroRouteRange(9, 0.0f, 0.0f, false);
    ASSERT_TRUE(editor->applyMatrixRoute(9, s));
    for (const auto& id : ids)
        state().removeParameterListener(id, &log);

    // Three changes are the least that shows the order: off, at least one field, on. Route 9 goes
    // from velocity on destination 5 to lfo1 on the cutoff, and a listener must not see a mixture
    // of the two while the route is switched on.
    ASSERT_GE(log.changes.size(), 3u);
    EXPECT_EQ(log.changes.front().first, "mod10Enabled");
    EXPECT_EQ(log.changes.front().second, 0.0f);
    EXPECT_EQ(log.changes.back().first, "mod10Enabled");
    EXPECT_EQ(log.changes.back().second, 1.0f);
    EXPECT_EQ(tembra::ui::readRouteSource(state(), "mod10", false), lfo1);
    EXPECT_EQ(field(9, "Amount"), 60.0f);
}

TEST_F(MatrixView, ClearingARouteKeepsItsTransferShapes)
{
    writeShape(2, rising);
    connect(4, lfo1, filter1Cutoff, 10.0f);
    setField(4, "SourceTransferV89", 2.0f);
    // Transfer slots can be shared by several routes, so clearing one route resets that route's
    // fields but must leave the curve in slot 2 alone.
    editor->clearMatrixRoute(4);
    EXPECT_TRUE(editor->captureMatrixRoute(4, false).empty());
    EXPECT_EQ(field(4, "Enabled"), 0.0f);
    EXPECT_TRUE(tembra::ui::transferShapesEqual(tembra::ui::readTransferShape(state(), 2), rising));
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Remove modulation route");
}

// --- validation ---------------------------------------------------------------

TEST_F(MatrixView, IncompleteRouteShowsItsNumberWithDashes)
{
    // The route is switched on and has a depth of 50, so the missing destination is what makes it
    // incomplete. The number label joins the one-based route number and a short state mark, here
    // "1 --".
    connect(0, lfo1, 0, 50.0f);
    editor->refreshModulationMatrixBank();
    EXPECT_EQ(text("matrix.row.1.number"), "1 --");
    EXPECT_TRUE(label("matrix.row.1.number").getTooltip().startsWith("Incomplete route: choose both Source and Destination."));
    EXPECT_EQ(text("matrix.row.1.status"), "Choose Source and Destination");
}

TEST_F(MatrixView, PitchBendToAllOscPitchIsActiveAndAWarning)
{
    connect(1, pitchBend, allOscPitch, 40.0f);
    editor->refreshModulationMatrixBank();
    const auto check = tembra::ui::checkModulationRoute(state(), 1, {});
    // A warning doesn't stop a route from working. The same route is therefore counted twice in
    // the summary, under ACTIVE and under WARN.
    EXPECT_TRUE(check.active());
    EXPECT_TRUE(check.warning());
    EXPECT_EQ(text("matrix.row.2.status"), "Warning: extra Pitch Bend contribution");
    EXPECT_EQ(colour("matrix.row.2.number"), palette().roleAccent3);
    EXPECT_TRUE(text("matrix.status").startsWith("ACTIVE 1"));
    EXPECT_TRUE(text("matrix.status").endsWith("   WARN 1"));
    EXPECT_EQ(colour("matrix.status"), palette().roleAccent3);
}

TEST_F(MatrixView, MacroRouteWithAZeroRangeShowsZeroAndLocksItsAmount)
{
    connect(2, macro1, filter1Cutoff, 50.0f);
    // A macro route takes its strength from this range and not from Amount. With both ends at 0
    // the row shows "3 0" although Amount is 50, and its depth control is locked; row 1, which has
    // no macro source, keeps its own enabled.
    processor->setMacroRouteRange(2, 0.0f, 0.0f, true);
    editor->refreshModulationMatrixBank();
    EXPECT_EQ(text("matrix.row.3.number"), "3 0");
    EXPECT_TRUE(label("matrix.row.3.number").getTooltip().startsWith("Macro route is configured but both Min and Max are 0%."));
    EXPECT_FALSE(mod().rows[2].depth.isEnabled());
    EXPECT_TRUE(mod().rows[0].depth.isEnabled());
}

TEST_F(MatrixView, SummaryCountsWorkingRoutesByScope)
{
    for (int r = 0; r < 3; ++r)
        connect(r, macro1 + r, filter1Cutoff, 30.0f); // macros run once for the instrument
    for (int r = 3; r < 5; ++r)
        connect(r, velocity, filter1Cutoff, 30.0f); // per voice
    connect(5, lfo1, filter1Cutoff, 0.0f);          // zero depth: not counted
    editor->refreshModulationRouteValidation();
    // Six routes are switched on, but the one with zero depth drops out: 3 global and 2 per-voice
    // routes make 5. VALID stands at the end when there is no warning to count.
    EXPECT_EQ(text("matrix.status"), "ACTIVE 5   G 3   P 2   VALID");
    EXPECT_EQ(colour("matrix.status"), palette().textSecondary);
}

TEST_F(MatrixView, CopiedStatusHoldsTheSummaryLineForThreeSeconds)
{
    connect(3, lfo1, filter1Cutoff, 30.0f);
    editor->runMatrixRouteMenuAction(3, copy);
    EXPECT_EQ(text("matrix.status"), "COPIED MOD 4");
    EXPECT_EQ(colour("matrix.status"), palette().accent);
    EXPECT_EQ(editor->getHeaderStatusMessage(), "COPIED MOD 4");
    // The clock is at 2900 ms after the copy, just inside the three seconds; the next step takes
    // it to 3100 ms. The line is refreshed each time because the expiry shows when the validation
    // pass rewrites it.
    clock.advance(2900.0);
    editor->refreshModulationRouteValidation();
    EXPECT_EQ(text("matrix.status"), "COPIED MOD 4");
    clock.advance(200.0);
    editor->refreshModulationRouteValidation();
    EXPECT_TRUE(text("matrix.status").startsWith("ACTIVE 1"));
}

// --- rows ------------------------------------------------------------------

TEST_F(MatrixView, FirstDestinationOfASourceOnlyRouteGivesItDepthInOneStep)
{
    // Has a source but no destination and no depth. Left at 0, the route would do nothing after a
    // destination was chosen, so the first choice also sets the depth to 85.
    connect(0, lfo1, 0, 0.0f);
    editor->refreshModulationMatrixBank();
    processor->getUndoManager().clearUndoHistory();
    chooseDestination(0, filter1Cutoff + 1);
    EXPECT_EQ(tembra::ui::readSynthTarget(state(), "mod1"), filter1Cutoff);
    EXPECT_EQ(field(0, "Amount"), 85.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Change modulation destination");
    // A single undo takes back both the destination and the depth, which proves that they were
    // written as one step.
    processor->getUndoManager().undo();
    EXPECT_EQ(tembra::ui::readSynthTarget(state(), "mod1"), 0);
    EXPECT_EQ(field(0, "Amount"), 0.0f);

    // A route that already had a destination keeps its depth.
    connect(1, lfo1, 5, 0.0f);
    editor->refreshModulationMatrixBank();
    chooseDestination(1, filter1Cutoff + 1);
    // This route already had destination 5, so its depth of 0 counts as deliberate and the default
    // of 85 is not applied.
    EXPECT_EQ(field(1, "Amount"), 0.0f);
}

TEST_F(MatrixView, FirstFxDestinationWritesTheFxTargetAndClearsTheSynthOne)
{
    // The source is a macro because FX targets accept global sources and would refuse a per-voice
    // one such as velocity.
    connect(0, macro1, filter1Cutoff, 20.0f);
    editor->refreshModulationMatrixBank();
    // FX entries don't follow the "target plus one" rule of the synth entries: item 2028 stands
    // for FX target 1. A route has one destination, so the synth target is set back to 0.
    chooseDestination(0, 2028);
    EXPECT_EQ(tembra::ui::readSynthTarget(state(), "mod1"), 0);
    EXPECT_EQ(tembra::ui::readFxTarget(state(), "mod1"), 1);
}

TEST_F(MatrixView, MacroSourceGetsTheDefaultMacroRangeWithItsFirstDestination)
{
    connect(0, macro3, 0, 0.0f);
    editor->refreshModulationMatrixBank();
    chooseDestination(0, filter1Cutoff + 1);
    // The range is held as fractions, so the default depth of 85 % appears as 0 to 0.85, and it
    // has to be switched on to take effect.
    const auto range = processor->getMacroRouteRange(0);
    EXPECT_TRUE(range.enabled);
    EXPECT_FLOAT_EQ(range.minimum, 0.0f);
    EXPECT_FLOAT_EQ(range.maximum, 0.85f);
}

TEST_F(MatrixView, FirstSourceOnADestinationOnlyRouteGivesItDepth)
{
    connect(0, none, filter1Cutoff, 0.0f);
    editor->refreshModulationMatrixBank();
    // Item ids in the source box are the source number plus one, and macro sources are numbered in
    // sequence. The first added 1 moves on to Macro 2, the second turns the source into an item
    // id.
    mod().rows[0].source.setSelectedId(macro1 + 1 + 1, juce::sendNotificationSync); // Macro 2
    EXPECT_EQ(tembra::ui::readRouteSource(state(), "mod1", false), macro1 + 1);
    EXPECT_EQ(field(0, "Amount"), 85.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Change modulation source");
    // The new source is a macro, so its range gets the default as well as Amount.
    EXPECT_FLOAT_EQ(processor->getMacroRouteRange(0).maximum, 0.85f);
}

// The Vector X / Y / Morph destinations of every row carry the HOME scene's
// names, and follow a change of the scene bank on the next validation pass.
TEST_F(MatrixView, EveryRowNamesTheVectorDestinationsAfterTheHomeScene)
{
    // Joins the texts of items 28 to 30 of one row, that is of destinations 27 to 29. It reads the
    // item list and not the selection, so no route needs to use these destinations.
    const auto names = [this](int row) {
        auto& box = mod().rows[static_cast<size_t>(row)].destination;
        juce::StringArray shown;
        for (const int id : { 28, 29, 30 })
            shown.add(box.getItemText(box.indexOfItemId(id)));
        return shown.joinIntoString(" | ");
    };
    const auto expectEveryRow = [&names](const juce::String& expected) {
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(names(row), expected) << row;
    };
    expectEveryRow("CUSTOM X | CUSTOM Y | CUSTOM DEPTH"); // the Init sound's custom scene

    processor->setParameterActualValueOnMessageThread("sceneCustomEnabled", 0.0f);
    processor->setParameterActualValueOnMessageThread("homeSceneBank", 1.0f);
    editor->refreshModulationRouteValidation();
    expectEveryRow("TONE X | TONE Y | TONE DEPTH");

    // Bank 0 calls its third destination MORPH where bank 1 says DEPTH, so the whole name is seen
    // to follow the bank and not just its first words.
    processor->setParameterActualValueOnMessageThread("homeSceneBank", 0.0f);
    editor->refreshModulationRouteValidation();
    expectEveryRow("OSC MIX X | OSC MIX Y | OSC MIX MORPH");
}

// --- banks -----------------------------------------------------------------

TEST_F(MatrixView, SeventeenVisibleRoutesMakeThreeBanks)
{
    // Assigns routes 0, 3, 6 and so on up to 48. The gaps make the position in the filtered list
    // differ from the route number.
    for (int r = 0; r < 17; ++r)
        connect(r * 3, lfo1, filter1Cutoff, 20.0f);
    mod().matrixViewChoice.setSelectedId(2, juce::sendNotificationSync); // ASSIGNED
    auto& bank = mod().bankChoice;
    ASSERT_EQ(bank.getNumItems(), 3);
    EXPECT_EQ(bank.getItemText(0), "1 - 8");
    EXPECT_EQ(bank.getItemText(1), "9 - 16");
    // Bank texts count positions in the list, not routes: 17 entries make 8 + 8 + 1, and the last
    // bank spans a single one.
    EXPECT_EQ(bank.getItemText(2), "17 - 17");
    // Item ids are the bank index plus one, so id 3 opens bank 2. Its first row is list position
    // 16, which is route 48, shown as number 49.
    bank.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(mod().matrixBank, 2);
    EXPECT_EQ(editor->matrixRouteIndexForRow(0), 48);
    EXPECT_TRUE(visible("matrix.row.1.source"));
    for (int r = 2; r <= 8; ++r)
        EXPECT_FALSE(visible("matrix.row." + juce::String(r) + ".source")) << r;
    EXPECT_TRUE(text("matrix.row.1.number").startsWith("49 "));
}

TEST_F(MatrixView, AnEmptyListShowsNoMatches)
{
    connect(0, lfo1, filter1Cutoff, 20.0f);
    mod().matrixViewChoice.setSelectedId(3, juce::sendNotificationSync); // WARNINGS
    // The one route has no warning, so the list is empty. The bank box still gets one entry to say
    // so, and a row without a route reports index -1.
    ASSERT_EQ(mod().bankChoice.getNumItems(), 1);
    EXPECT_EQ(mod().bankChoice.getItemText(0), "NO MATCHES");
    EXPECT_FALSE(mod().matrixPrevious.isEnabled());
    EXPECT_FALSE(mod().matrixNext.isEnabled());
    EXPECT_TRUE(mod().matrixEmpty.isVisible());
    EXPECT_EQ(editor->matrixRouteIndexForRow(0), -1);
    // One bank: previous and next keep it.
    click("matrix.prev");
    EXPECT_EQ(mod().matrixBank, 0);
}

TEST_F(MatrixView, PreviousWrapsAndAFilterChangeReturnsToTheFirstBank)
{
    for (int r = 0; r < 30; ++r)
        connect(r, lfo1, filter1Cutoff, 20.0f);
    mod().matrixViewChoice.setSelectedId(2, juce::sendNotificationSync);
    // Thirty assigned routes make 8 + 8 + 8 + 6, so the banks are 0 to 3. Going back from bank 0
    // lands on 3, and going on from 3 returns to 0.
    ASSERT_EQ(mod().bankChoice.getNumItems(), 4);
    EXPECT_TRUE(mod().matrixPrevious.isEnabled());
    click("matrix.prev");
    EXPECT_EQ(mod().matrixBank, 3);
    EXPECT_EQ(mod().bankChoice.getSelectedId(), 4);
    click("matrix.next");
    EXPECT_EQ(mod().matrixBank, 0);
    click("matrix.next");
    click("matrix.next");
    ASSERT_EQ(mod().matrixBank, 2);
    mod().matrixViewChoice.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(mod().matrixBank, 0);
    // Set directly to a bank that exists while all 64 routes are listed. The lfo1 filter then
    // leaves 30 routes in four banks; limiting the old bank to the new range would give 3, so the
    // expected 0 shows a real return to the start.
    mod().matrixBank = 5;
    mod().sourceFilter.setSelectedId(lfo1 + 1, juce::sendNotificationSync);
    EXPECT_EQ(mod().matrixBank, 0);
}

TEST_F(MatrixView, PeriodicRefreshFollowsNewRoutesButNotDuringAnInteraction)
{
    mod().matrixViewChoice.setSelectedId(2, juce::sendNotificationSync);
    // Taken after the filter choice, which may refresh the bank itself, so the checks below count
    // the timer's refreshes alone.
    const int refreshes = matrix().bankRefreshes;
    slowPass();
    EXPECT_EQ(matrix().bankRefreshes, refreshes); // nothing changed

    juce::Component modal;
    // An open modal component counts as an interaction. Rebuilding the rows at such a moment could
    // change them under the user's hand, so the timer pass leaves them alone.
    modal.enterModalState(false);
    connect(8, lfo1, filter1Cutoff, 20.0f);
    slowPass();
    EXPECT_EQ(matrix().bankRefreshes, refreshes);
    EXPECT_TRUE(editor->matrixInteractionInProgress());
    modal.exitModalState(0);
    // The change skipped during the interaction isn't lost: the next pass still notices route 8
    // and refreshes exactly once.
    slowPass();
    EXPECT_EQ(matrix().bankRefreshes, refreshes + 1);
    EXPECT_EQ(editor->matrixRouteIndexForRow(0), 8);
}

// --- route menu --------------------------------------------------------------

TEST_F(MatrixView, MenuOffersRouteActionsByWhatTheRouteHolds)
{
    connect(0, lfo1, filter1Cutoff, 20.0f, velocity);
    setField(0, "ViaInvertedV90", 1.0f);
    // Maps each item id to its enabled and ticked flags. Separators and headings have id 0 and are
    // left out.
    const auto enabled = [](const juce::PopupMenu& menu) {
        std::map<int, std::pair<bool, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID > 0)
                items[it.getItem().itemID] = { it.getItem().isEnabled, it.getItem().isTicked };
        return items;
    };
    auto items = enabled(editor->matrixRouteMenu(0));
    ASSERT_EQ(items.size(), 7u);
    // The route holds everything the other actions need, but nothing has been copied yet, so paste
    // is the one item disabled. Item 7 is ticked because the Via is inverted.
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ(items[id].first, id != paste) << id;
    EXPECT_TRUE(items[7].second);

    items = enabled(editor->matrixRouteMenu(1)); // empty route, nothing copied
    for (int id = 1; id <= 7; ++id)
        EXPECT_FALSE(items[id].first) << id;
}

TEST_F(MatrixView, DuplicateIsBlockedWhenOnlyTheRouteItselfIsEmpty)
{
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
        if (r != 12)
            connect(r, lfo1, filter1Cutoff, 20.0f);
    processor->getUndoManager().clearUndoHistory();
    // Route 12 is empty, but it is also the route being duplicated, so it can't be its own target.
    // With the other 63 occupied the action is refused and leaves no undo step.
    editor->runMatrixRouteMenuAction(12, duplicate);
    EXPECT_EQ(matrix().status.text, "DUPLICATE BLOCKED: ALL 64 ROUTES ARE OCCUPIED");
    EXPECT_TRUE(matrix().status.error);
    EXPECT_FALSE(processor->getUndoManager().canUndo());
}

TEST_F(MatrixView, DuplicateFillsTheFirstEmptyRouteAndShowsIt)
{
    for (int r = 0; r < 20; ++r)
        connect(r, lfo1, filter1Cutoff, 20.0f);
    // Gives route 4 a source, destination and depth unlike its neighbours', so the copy can be
    // told apart from them.
    connect(4, velocity, 5, 33.0f);
    editor->runMatrixRouteMenuAction(4, duplicate);
    EXPECT_EQ(matrix().status.text, "DUPLICATED -> MOD 21");
    EXPECT_EQ(tembra::ui::readRouteSource(state(), "mod21", false), velocity);
    EXPECT_EQ(field(20, "Amount"), 33.0f);
    // Routes 0 to 19 are taken, so the copy goes to route 20, shown as MOD 21. It lies in bank 20
    // / 8 = 2, and the view has moved there.
    EXPECT_EQ(mod().matrixBank, 2);
    EXPECT_EQ(mod().view, 2);
}

TEST_F(MatrixView, RemoveAndPasteThroughTheMenu)
{
    connect(6, lfo1, filter1Cutoff, 20.0f);
    editor->runMatrixRouteMenuAction(0, paste); // nothing copied yet
    EXPECT_EQ(matrix().status.text, "PASTE BLOCKED: Route data is unavailable.");
    editor->runMatrixRouteMenuAction(6, copy);
    // Removing the route after copying it shows that the clipboard holds its own data and doesn't
    // look at route 6 again when pasting.
    editor->runMatrixRouteMenuAction(6, removeRoute);
    EXPECT_EQ(matrix().status.text, "REMOVED MOD 7");
    EXPECT_TRUE(editor->captureMatrixRoute(6, false).empty());
    editor->runMatrixRouteMenuAction(30, paste);
    EXPECT_EQ(matrix().status.text, "PASTED -> MOD 31");
    EXPECT_EQ(tembra::ui::readRouteSource(state(), "mod31", false), lfo1);
}

TEST_F(MatrixView, RevealingARouteHiddenByTheFiltersResetsBoth)
{
    connect(0, lfo1, filter1Cutoff, 20.0f);
    mod().matrixViewChoice.setSelectedId(2, juce::sendNotificationSync);
    mod().sourceFilter.setSelectedId(lfo1 + 1, juce::sendNotificationSync);
    editor->selectModulationView(0);
    // Route 40 is empty, so both the ASSIGNED list and the lfo1 filter hide it. Both go back to
    // item 1, the full list, where it is the first row of bank 40 / 8 = 5.
    editor->revealMatrixRoute(40, true);
    EXPECT_EQ(mod().matrixViewChoice.getSelectedId(), 1);
    EXPECT_EQ(mod().sourceFilter.getSelectedId(), 1);
    EXPECT_EQ(mod().matrixBank, 5);
    EXPECT_EQ(editor->matrixRouteIndexForRow(0), 40);
    EXPECT_EQ(mod().view, 2);
}

TEST_F(MatrixView, AMenuResultAfterTheEditorClosedDoesNothing)
{
    connect(3, lfo1, filter1Cutoff, 20.0f);
    // The menu answers later, and the editor may be gone by then. The handler must notice that and
    // not touch it, so it is made while the editor is open and called after close().
    auto handler = Tembra3AudioProcessorEditor::matrixRouteMenuHandler(*editor, 3);
    close();
    handler(removeRoute);
    // Read through the processor, which lives on after the editor. The route still has its source,
    // so the remove action was not carried out.
    EXPECT_EQ(tembra::ui::readRouteSource(processor->getParameterState(), "mod4", false), lfo1);
}

TEST_F(MatrixView, InvertViaTogglesAsOneStep)
{
    connect(0, lfo1, filter1Cutoff, 20.0f, velocity);
    // The second call must bring the value back to 0, so the action flips the current state and
    // doesn't just set it.
    editor->runMatrixRouteMenuAction(0, 7);
    EXPECT_EQ(field(0, "ViaInvertedV90"), 1.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Invert Via");
    editor->runMatrixRouteMenuAction(0, 7);
    EXPECT_EQ(field(0, "ViaInvertedV90"), 0.0f);
}

// --- built on first show ----------------------------------------------------

namespace
{
// Stops after opening the editor, unlike MatrixView, whose constructor goes straight to the matrix
// and so builds the rows. Tests here call showMatrix() when they want that to happen.
class MatrixViewFirstShow : public EditorFixture
{
protected:
    MatrixViewFirstShow() { open(); }

    auto& mod() { return editor->getTabPageControls().modulation; }
    auto& row(int r) { return mod().rows[static_cast<size_t>(r)]; }
    void setField(int route, const juce::String& name, float value)
    {
        processor->setParameterActualValueOnMessageThread(tembra::ui::modulationRoutePrefix(route) + name, value);
    }
    void showMatrix()
    {
        editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::modulation));
        editor->selectModulationView(2);
    }
};
} // namespace

// The rows are built when the view is first shown; what was loaded, moved or
// renamed before that is what they show, and the host still reaches them.
TEST_F(MatrixViewFirstShow, RowsShowTheStateMovedBeforeTheFirstVisitAndFollowTheHostAfterIt)
{
    EXPECT_EQ(row(0).source.getNumItems(), 0); // not built yet
    tembra::ui::editModulationRoute(processor->getParameterState(), 0, "Test route",
                                    [](tembra::ui::ModulationRouteEdit& edit, const juce::String& p) {
                                        tembra::ui::writeRouteSource(edit, p, macro1, false);
                                        edit.set(p + "Destination", static_cast<float>(filter1Cutoff));
                                        edit.set(p + "Amount", 40.0f);
                                        edit.set(p + "Enabled", 1.0f);
                                    });
    juce::MemoryBlock saved;
    // Saving, clearing and loading again makes the route come from a restored state and not from
    // the edit above, with the editor already open.
    processor->getStateInformation(saved);
    editor->clearMatrixRoute(0);
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // Lets the message loop run briefly, so that updates deferred by the load are delivered before
    // the values are moved again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // Differs from the loaded depth of 40, so the row can show 25 only if it reads the current
    // state when it is built.
    setField(0, "Amount", 25.0f);
    processor->setMacroName(0, "WOBBLE");
    EXPECT_EQ(row(0).source.getNumItems(), 0);

    showMatrix();
    ASSERT_TRUE(row(0).source.isVisible() && mod().matrixView.isVisible());
    EXPECT_EQ(row(0).source.getSelectedId(), macro1 + 1);
    EXPECT_EQ(row(0).source.getText(), "WOBBLE");
    EXPECT_EQ(row(0).destination.getSelectedId(), filter1Cutoff + 1);
    EXPECT_DOUBLE_EQ(row(0).depth.getValue(), 25.0);
    EXPECT_EQ(row(0).number.getTitle(), row(0).number.getText());

    // After the first show the host's automation reaches the rows.
    setField(0, "Amount", -60.0f);
    // Changes from the host may reach the controls through the message queue, so the loop has to
    // run before the slider is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_DOUBLE_EQ(row(0).depth.getValue(), -60.0);
}

// A drag-and-drop assignment on another page before the view was ever shown
// reveals its route and leaves its status for the matrix's status line.
TEST_F(MatrixViewFirstShow, AnAssignmentBeforeTheFirstVisitIsShownWhenTheViewOpens)
{
    // Starts from an empty matrix, so that the assignment lands on route 0 and is the one entry in
    // the ASSIGNED list.
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
        editor->clearMatrixRoute(r);
    // Set without a notification, so the choice is in place but its change handler doesn't run
    // before the view is first shown.
    mod().matrixViewChoice.setSelectedId(2, juce::dontSendNotification); // ASSIGNED
    editor->createModulationRoute(lfo1, filter1Cutoff, 0);
    // Kept as text for the last check: building the view must show this message on the status line
    // and not replace it with the summary.
    const auto status = editor->getMatrixViewState().status.text;
    EXPECT_TRUE(status.startsWith("MOD 1: ")) << status;

    showMatrix();
    EXPECT_EQ(mod().matrixViewChoice.getSelectedId(), 2);
    // The list holds zero-based route indices. Route 0 passes the ASSIGNED filter, so revealing it
    // had no reason to reset the choice, and the second row stays hidden.
    EXPECT_EQ(mod().routeList, std::vector<int> { 0 });
    EXPECT_TRUE(row(0).source.isVisible() && mod().matrixView.isVisible());
    EXPECT_FALSE(row(1).number.isVisible());
    EXPECT_EQ(row(0).source.getSelectedId(), lfo1 + 1);
    EXPECT_EQ(mod().matrixStatus.getText(), status);
}
