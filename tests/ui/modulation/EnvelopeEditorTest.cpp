// The envelope editor on a real processor's parameters: binding (legacy IDs
// of the amplitude envelope), the compressed time axis, dragging, keys and
// typed values with their undo steps, the level law (bipolar, inverted
// sustain drag), the stage curves against the engine's own envelope, and the
// asynchronous parameter listener.
#include "tests/ui/ControlTestKit.h"

#include "engine/modulation/Adsr.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"

#include <cmath>
#include <thread>

using tembra::test::leftButton;
using tembra::test::leftButtonShift;
using tembra::test::mouseEvent;

namespace
{
using Handle = Tembra3EnvelopeEditor::Handle;

// Fixture that owns one editor at a time and calls its mouse and key handlers directly, without a
// window. The helpers work on the current editor, so make() has to come first.
class EnvelopeEditor : public tembra::test::ProcessorControlTest
{
protected:
    // A second call destroys the previous editor, which leaves references from earlier calls
    // dangling.
    Tembra3EnvelopeEditor& make(int index, int width = 520, int height = 180)
    {
        editor = std::make_unique<Tembra3EnvelopeEditor>(state(), processor->getUndoManager(), index);
        editor->setSize(width, height);
        return *editor;
    }

    // The editor was built on the processor's state and undo manager, so it is dropped while the
    // base fixture still exists.
    void TearDown() override { editor.reset(); }

    // Works from fresh geometry on each call, so the result moves with the parameters. Tests that
    // drag store the start point before they press.
    juce::Point<float> at(int handle) { return editor->handlePosition(editor->geometry(), handle); }
    void press(int handle, juce::ModifierKeys mods = leftButton)
    {
        editor->mouseDown(mouseEvent(*editor, at(handle), mods, at(handle)));
    }
    // The point in from becomes the event's mouse-down position and should be the one that was
    // pressed.
    void dragTo(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = leftButton)
    {
        editor->mouseDrag(mouseEvent(*editor, to, mods, from));
    }
    void release(juce::Point<float> p) { editor->mouseUp(mouseEvent(*editor, p, leftButton, p)); }
    bool key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        return editor->keyPressed(juce::KeyPress(code, mods, text));
    }
    // Fits the numbered envelopes. The amplitude envelope has IDs such as attackMs that do not
    // follow prefix plus field.
    void zeroTimes(const juce::String& prefix)
    {
        for (const char* field : { "DelayMs", "AttackMs", "HoldMs", "DecayMs", "ReleaseMs" })
            setPlain(prefix + field, 0.0f);
    }

    std::unique_ptr<Tembra3EnvelopeEditor> editor;
};
} // namespace

TEST_F(EnvelopeEditor, BindsTheAmplitudeEnvelopeByItsLegacyIdsAndClampsTheIndex)
{
    auto& e = make(-3);
    EXPECT_EQ(e.getEnvelopeIndex(), 0);
    EXPECT_EQ(e.getPrefix(), "ampEnv");
    EXPECT_EQ(e.getName(), "ampEnv");
    EXPECT_EQ(e.getTitle(), "ENV 1 editable envelope");
    // In the order of the Handle values: six stages, then three curves. A new handle needs an
    // entry here, or the loop below reads past the end of the array.
    const char* expected[] = { "ampEnvDelayMs", "attackMs", "ampEnvHoldMs", "decayMs", "sustainPercent", "releaseMs",
                               "ampEnvAttackCurve", "ampEnvDecayCurve", "ampEnvReleaseCurve" };
    for (int h = 0; h < Tembra3EnvelopeEditor::handleCount; ++h)
        EXPECT_EQ(e.handleId(h), expected[h]);
    // No handle edits these three, but the drawn amount and curve shape depend on them, so the
    // editor has to hear of their changes too.
    EXPECT_TRUE(e.getListenedIds().contains("velocityAmount"));
    EXPECT_TRUE(e.getListenedIds().contains("ampEnvLevelV47"));
    EXPECT_TRUE(e.getListenedIds().contains("envelopeCurveLaw"));
    EXPECT_TRUE(e.getWantsKeyboardFocus());
    EXPECT_TRUE(e.getTooltip().startsWith("Drag Delay/A/H/R horizontally."));

    // Clamped to 7, the last of eight envelopes, whose prefix counts from one and so reads env8.
    e.bindEnvelope(12);
    EXPECT_EQ(e.getEnvelopeIndex(), 7);
    EXPECT_EQ(e.getPrefix(), "env8");
    EXPECT_EQ(e.handleId(Handle::sustainHandle), "env8Sustain");
    EXPECT_EQ(e.handleId(Handle::releaseCurveHandle), "env8ReleaseCurve");
    EXPECT_TRUE(e.getListenedIds().contains("env8Velocity"));

    // Rebinding the bound index changes nothing, not even the selection.
    EXPECT_TRUE(key('d', {}, 'd'));
    // Together with the decay selection above, this moves the state away from what a fresh binding
    // has, so an unwanted reset would show.
    e.setLive(0.5f, 0.5f, 1, true);
    e.bindEnvelope(7);
    EXPECT_EQ(e.getSelectedHandle(), Handle::decayHandle);
    EXPECT_TRUE(e.isLive());
    // Another index selects attack and clears the live fields.
    e.bindEnvelope(4);
    EXPECT_EQ(e.getSelectedHandle(), Handle::attackHandle);
    EXPECT_FALSE(e.isLive());
    EXPECT_EQ(e.getLiveStage(), 0);
}

TEST_F(EnvelopeEditor, AllTimesZeroGiveTheSpanFloorAndCornersEightPixelsApart)
{
    zeroTimes("env5");
    auto& e = make(4);
    // Without a floor the span would be zero here, and the scale divides by it.
    EXPECT_FLOAT_EQ(e.naturalSpan(e.values()), 25.0f);
    const auto g = e.geometry();
    // Each segment has a fixed 8 px on top of its scaled time, which keeps corners apart and
    // within reach of the mouse even at 0 ms.
    EXPECT_FLOAT_EQ(g.points[0].x - g.plotLeft, 8.0f);
    for (int k : { 1, 2, 3 })
        EXPECT_FLOAT_EQ(g.points[static_cast<size_t>(k)].x - g.points[static_cast<size_t>(k - 1)].x, 8.0f) << k;
    EXPECT_FLOAT_EQ(g.points[4].x - g.points[3].x, 15.0f * g.scale + 8.0f) << "the sustain plateau";
    EXPECT_FLOAT_EQ(g.points[5].x - g.points[4].x, 8.0f);
    // The 48 px are six segments of 8 px: delay, attack, hold, decay, plateau and release. A plot
    // 448 px wide gives a scale of 400 / 25 = 16, and a plateau of 15 * 16 + 8 = 248 px.
    EXPECT_FLOAT_EQ(g.scale, (g.plotWidth - 48.0f) / 25.0f);
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics graphics(image);
    e.paint(graphics); // still drawn
}

TEST_F(EnvelopeEditor, ADragIsOneUndoStepAndShiftMovesTenTimesFiner)
{
    struct Case
    {
        int index;
        bool shift;
        float expectedMs;
    };
    // 0.01 ms is below ENV 1's 0.1 ms step and snaps back to 0; ENV 5 keeps it.
    for (const auto c : { Case { 0, false, 1.0f }, Case { 4, false, 1.0f }, Case { 0, true, 0.0f }, Case { 4, true, 0.01f } })
    {
        SetUp();
        auto& e = make(c.index);
        const auto id = e.handleId(Handle::attackHandle);
        setPlain(id, 0.0f);
        (void) state().copyState();
        // copyState() has just flushed pending parameter values into the state tree, so clearing
        // now also drops the setup write. Otherwise the undo below could meet that write instead
        // of the drag.
        processor->getUndoManager().clearUndoHistory();
        // Pixels per unit of the axis, which runs in square roots of milliseconds. From 0 ms, a
        // drag of k pixels is one unit and gives 1 * 1 = 1 ms; with Shift it is 0.1 unit and gives
        // 0.01 ms.
        const float k = e.geometry().scale;
        const auto start = at(Handle::attackHandle);
        press(Handle::attackHandle, c.shift ? leftButtonShift : leftButton);
        ASSERT_TRUE(e.isDragging());
        dragTo(start, start + juce::Point<float>(k, 0.0f), c.shift ? leftButtonShift : leftButton);
        release(start + juce::Point<float>(k, 0.0f));
        EXPECT_NEAR(plain(id), c.expectedMs, 1.0e-4f) << c.index << " shift " << c.shift;
        EXPECT_FALSE(e.isGestureOpen());
        // The Shift drag on ENV 1 ends on the value it started from, so there is no changed value
        // to undo.
        if (c.expectedMs > 0.0f)
        {
            EXPECT_EQ(processor->getUndoManager().getUndoDescription(),
                      "Shape ENV " + juce::String(c.index + 1));
            // A single undo has to bring back the value from before the press, not one from the
            // middle of the drag.
            processor->getUndoManager().undo();
            EXPECT_FLOAT_EQ(plain(id), 0.0f);
        }
    }
}

TEST_F(EnvelopeEditor, ArrowKeysMoveTimesInSquareRootSpaceAndSnapToTheStep)
{
    // One key press adds 0.4 to the square root: 100 ms has root 10, and 10.4 * 10.4 = 108.16 ms.
    // ENV 5 keeps that, while the 0.1 ms step of ENV 1 rounds it to 108.2.
    for (const auto& [index, expected] : { std::pair { 0, 108.2f }, std::pair { 4, 108.16f } })
    {
        auto& e = make(index);
        const auto id = e.handleId(Handle::attackHandle);
        setPlain(id, 100.0f);
        processor->getUndoManager().clearUndoHistory();
        EXPECT_TRUE(key(juce::KeyPress::upKey));
        EXPECT_NEAR(plain(id), expected, 2.0e-3f) << index;
        EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Shape ENV " + juce::String(index + 1));
        // At the lower end the root must stop at 0. Squaring -0.4 would turn a step down into 0.16
        // ms.
        setPlain(id, 0.0f);
        EXPECT_TRUE(key(juce::KeyPress::downKey));
        EXPECT_FLOAT_EQ(plain(id), 0.0f);
    }
    // Sustain adds the step; Shift a tenth of it; Backspace restores the default.
    make(4);
    setPlain("env5Sustain", 50.0f);
    // The letter selects the handle that the arrows and Backspace then act on; a new editor starts
    // on attack.
    EXPECT_TRUE(key('s', {}, 's'));
    EXPECT_TRUE(key(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR(plain("env5Sustain"), 50.1f, 1.0e-3f);
    EXPECT_TRUE(key(juce::KeyPress::backspaceKey));
    auto* sustain = state().getParameter("env5Sustain");
    EXPECT_FLOAT_EQ(plain("env5Sustain"), sustain->convertFrom0to1(sustain->getDefaultValue()));
    // A letter without a handle is reported as unused, which lets JUCE offer the key to the parent
    // component.
    EXPECT_FALSE(key('x', {}, 'x'));
}

TEST_F(EnvelopeEditor, TypedValuesAcceptACommaAndRejectPartialOrEmptyText)
{
    auto& e = make(4);
    setPlain("env5AttackMs", 10.0f);
    auto& entry = e.getPreciseEntry();
    EXPECT_EQ(entry.getComponentID(), "envelope.preciseEntry");
    // Return opens the field for the selected handle, and the field's title names the parameter it
    // will write.
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    EXPECT_TRUE(entry.isVisible());
    EXPECT_EQ(entry.getTitle(), "env5AttackMs");
    EXPECT_EQ(entry.getWidth(), 132);

    // The synchronous notification applies the text before setText returns, so the value can be
    // checked on the next line.
    entry.setText("1,5", juce::sendNotificationSync);
    EXPECT_NEAR(plain("env5AttackMs"), 1.5f, 1.0e-4f);
    // Trailing letters, nothing, blanks, not-a-number and a number too large for a double: each
    // must leave the earlier 1.5 ms in place.
    for (const char* rejected : { "1.5x", "", "  ", "nan", "1e999" })
    {
        entry.setText(rejected, juce::sendNotificationSync);
        EXPECT_NEAR(plain("env5AttackMs"), 1.5f, 1.0e-4f) << rejected;
    }
    // A narrow editor gets a field 16 px narrower than itself.
    e.setSize(120, 180);
    e.precise();
    EXPECT_EQ(entry.getWidth(), 104);
}

TEST_F(EnvelopeEditor, EscapeRestoresDecayAndSustainOfARunningDrag)
{
    auto& e = make(4);
    setPlain("env5DecayMs", 400.0f);
    setPlain("env5Sustain", 40.0f);
    const auto start = at(Handle::decayHandle);
    press(Handle::decayHandle);
    // The decay handle works on two axes: 30 px to the right changes the time, 25 px up changes
    // the sustain.
    dragTo(start, start + juce::Point<float>(30.0f, -25.0f));
    // Both values must really have moved, or the restore below would prove nothing.
    ASSERT_NE(plain("env5DecayMs"), 400.0f);
    ASSERT_NE(plain("env5Sustain"), 40.0f);
    // Sent with the button still down. Escape has to end the drag and close the gesture itself, as
    // no mouse-up follows.
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_NEAR(plain("env5DecayMs"), 400.0f, 1.0e-3f);
    EXPECT_NEAR(plain("env5Sustain"), 40.0f, 1.0e-3f);
    EXPECT_FALSE(e.isDragging());
    EXPECT_FALSE(e.isGestureOpen());
}

TEST_F(EnvelopeEditor, ASignedLevelDrawsDownwardAndFlipsTheSustainDrag)
{
    auto& e = make(1);
    // Velocity 0 takes velocity out of the amount, which leaves -50 / 100 = -0.5.
    setPlain("env2LevelV47", -50.0f);
    setPlain("env2Velocity", 0.0f);
    setPlain("env2Sustain", 40.0f);
    auto g = e.geometry();
    EXPECT_TRUE(g.bipolar);
    EXPECT_FLOAT_EQ(g.amount, -0.5f);
    EXPECT_FLOAT_EQ(g.baseline, g.plotTop + g.plotHeight * 0.5f);
    // Screen y grows downward, so a greater y is lower in the picture.
    EXPECT_GT(g.points[1].y, g.baseline) << "the peak is drawn below the middle line";

    // Toward the drawn peak (down) raises the sustain.
    const auto start = at(Handle::sustainHandle);
    press(Handle::sustainHandle);
    dragTo(start, start + juce::Point<float>(0.0f, 10.0f));
    release(start + juce::Point<float>(0.0f, 10.0f));
    EXPECT_GT(plain("env2Sustain"), 40.0f);

    // Unset signed level with amount 100 and velocity 100: unipolar, clamped to 1.
    setPlain("env2LevelV47", 101.0f);
    setPlain("env2Amount", 100.0f);
    setPlain("env2Velocity", 100.0f);
    // Geometry is a snapshot, so it has to be fetched again after parameters change.
    g = e.geometry();
    EXPECT_FALSE(g.bipolar);
    EXPECT_FLOAT_EQ(g.amount, 1.0f);

    // Fixed velocity 0 and level 0: flat.
    setPlain("env2Amount", 0.0f);
    setPlain("fixedVelocityEnabled", 1.0f);
    setPlain("fixedVelocityLevel", 0.0f);
    EXPECT_TRUE(e.geometry().flat);
}

TEST_F(EnvelopeEditor, StagesBendByTheLawTheEngineEnvelopePlays)
{
    // The engine's attack at 1 kHz over 1000 samples, sampled at its middle.
    const auto engineMiddle = [](float curve, std::uint8_t law) {
        tembra::ADSR adsr;
        // At 1 kHz one sample is one millisecond, so the 500 calls below end halfway through the
        // one-second attack.
        adsr.prepare(1000.0);
        tembra::ADSR::Parameters p {};
        p.attackSeconds = 1.0f;
        p.decaySeconds = 1.0f;
        p.sustainLevel = 1.0f;
        p.releaseSeconds = 1.0f;
        p.attackCurve = curve;
        p.curveLaw = law;
        adsr.setParameters(p);
        adsr.noteOn(true);
        float level = 0.0f;
        for (int i = 0; i < 500; ++i)
            level = adsr.processSample();
        return level;
    };

    auto& e = make(4);
    for (const std::uint8_t law : { std::uint8_t { 0 }, std::uint8_t { 1 } })
        for (const float curve : { -80.0f, -30.0f, 0.0f, 45.0f, 90.0f })
        {
            setPlain("envelopeCurveLaw", law);
            setPlain("env5AttackCurve", curve);
            setPlain("env5DelayMs", 0.0f);
            const auto g = e.geometry();
            EXPECT_EQ(g.curveLaw, law);
            const auto handle = e.handlePosition(g, Handle::attackCurveHandle);
            // Height of the curve handle as a fraction of the way from attack start to peak, which
            // cancels plot size and level. With the start at y 160, the peak at 20 and the handle
            // at 90, it is -70 / -140 = 0.5.
            const float drawn = (handle.y - g.points[0].y) / (g.points[1].y - g.points[0].y);
            // The parameter is in percent and the engine takes -1 to 1, hence the division by 100.
            EXPECT_NEAR(drawn, engineMiddle(curve / 100.0f, law), 0.01f) << "law " << int(law) << " curve " << curve;
        }
    // The laws differ where it shows: a strong exponential bend is not the power curve.
    EXPECT_GT(std::abs(engineMiddle(0.9f, 1) - engineMiddle(0.9f, 0)), 0.01f);
}

TEST_F(EnvelopeEditor, ParameterChangesOnlyTriggerTheUpdateWhichEndsADragOnAHandleTurnedInactive)
{
    auto& e = make(4);
    setPlain("env5ADMode", 0.0f);
    // Handles the update that setPlain may have left pending, so the drag starts from a settled
    // editor.
    e.handleUpdateNowIfNeeded();
    const auto start = at(Handle::sustainHandle);
    press(Handle::sustainHandle);
    dragTo(start, start + juce::Point<float>(0.0f, -5.0f));
    ASSERT_TRUE(e.isGestureOpen());

    // From another thread: nothing but the pending update.
    std::thread([&] { e.parameterChanged("env5ADMode", 1.0f); }).join();
    // The update is delivered on the message thread, not inside the call. The listener may run on
    // any thread, so it must not touch the gesture itself.
    EXPECT_TRUE(e.isUpdatePending());
    EXPECT_TRUE(e.isGestureOpen());

    // The call from the thread passed a value but did not set the parameter; this does, so the
    // update now finds AD mode on.
    setPlain("env5ADMode", 1.0f); // AD hides the sustain handle
    // Runs the pending update at once instead of waiting for the message loop. It closes the
    // gesture, since the dragged handle is no longer active.
    e.handleUpdateNowIfNeeded();
    EXPECT_FALSE(e.isGestureOpen());
    EXPECT_FALSE(e.isDragging());
    EXPECT_FALSE(e.active(Handle::sustainHandle));
    EXPECT_FALSE(e.active(Handle::releaseHandle));
    EXPECT_FALSE(e.active(Handle::releaseCurveHandle));
    EXPECT_FALSE(key('s', {}, 's')) << "an inactive handle's key does nothing";
}

TEST_F(EnvelopeEditor, TimeTextsAndChipHits)
{
    EXPECT_EQ(Tembra3EnvelopeEditor::timeText(1500.0f), "1.5s");
    EXPECT_EQ(Tembra3EnvelopeEditor::timeText(2.5f), "2.5ms");
    EXPECT_EQ(Tembra3EnvelopeEditor::timeText(250.0f), "250ms");

    auto& e = make(4, 520, 180);
    // Six chips across the bottom band; four in AD mode.
    EXPECT_EQ(e.hit({ 10.0f, 165.0f }), 0);
    EXPECT_EQ(e.hit({ 511.0f, 165.0f }), 5);
    setPlain("env5ADMode", 1.0f);
    // The same point now meets another chip: without sustain and release, the remaining four share
    // the width and decay, number 3, is the last.
    EXPECT_EQ(e.hit({ 511.0f, 165.0f }), 3);
}

TEST_F(EnvelopeEditor, TimeModulationLawIsItsOwnUndoStep)
{
    auto& e = make(2);
    processor->getUndoManager().clearUndoHistory();
    // Choices count from one, as menu results do, and the parameter from zero: 2 stores 1 and 1
    // stores 0, while 0 stands for a menu closed without a choice.
    e.applyTimeModulation(2);
    EXPECT_FLOAT_EQ(plain("env3VectorTimeV98"), 1.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Envelope time modulation");
    e.applyTimeModulation(0); // dismissed
    e.applyTimeModulation(1);
    EXPECT_FLOAT_EQ(plain("env3VectorTimeV98"), 0.0f);
}
