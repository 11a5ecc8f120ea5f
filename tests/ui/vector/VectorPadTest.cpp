// The vector pad with a real processor: geometry, base position IDs and the
// base drag with undo, the START / END fragment, route recording, playback
// and clearing with undo, the live preview, the sound following the pad
// through the processor (its picture is in VectorPadPaintingTest.cpp, whose
// processor never plays).
#include "tests/ui/ControlTestKit.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/vector/VectorPadTestKit.h"
#include "ui/vector/Tembra3VectorPad.h"

#include <gtest/gtest.h>

namespace lf = tembra::test::lookandfeel;
using tembra::test::leftButton;
using tembra::test::mouseEvent;

using tembra::test::vectorpad::padHeight;
using tembra::test::vectorpad::padWidth;

namespace
{
// Times are even, so point i of n sits at i / (n - 1) of the cycle: with 5 points, at 0, 0.25,
// 0.5, 0.75 and 1. The count must be at least 2 because of that division. Points are offsets from
// the base, x from -0.4 to 0.4.
tembra::RecordedVectorPath linePath(int count, float cycle)
{
    tembra::RecordedVectorPath p;
    p.count = count;
    p.timed = true;
    p.hasFlags = true;
    p.cycleSeconds = cycle;
    for (int i = 0; i < count; ++i)
    {
        const float u = static_cast<float>(i) / static_cast<float>(count - 1);
        p.points[static_cast<size_t>(i)] = { -0.4f + 0.8f * u, 0.3f * std::sin(6.0f * u) };
        p.times[static_cast<size_t>(i)] = u;
    }
    return p;
}

// Looks at direct children, matching both ID and type. A miss is recorded as a failure and a
// static stand-by object is returned, so the caller still has a valid reference and the test can
// run on to its end.
template <typename T>
T& child(juce::Component& root, const juce::String& id)
{
    for (auto* c : root.getChildren())
        if (c->getComponentID() == id)
            if (auto* typed = dynamic_cast<T*>(c))
                return *typed;
    ADD_FAILURE() << "no child " << id;
    static T none;
    return none;
}
} // namespace

// Drives the pad with made-up mouse events and a clock of its own. The pad reads time through
// clockMs, so recording time passes when a test adds to nowMs, while audio time passes in
// render(); the two are independent.
class VectorPadTest : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        auto& paths = processor->getVectorMotionPathState();
        paths.set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
        paths.clearPreview();
        // Emptied after the path reset, so that canUndo() and the undo descriptions speak of the
        // test's own steps.
        processor->getUndoManager().clearUndoHistory();
        pad = std::make_unique<Tembra3VectorPad>(*processor);
        pad->clockMs = [this] { return nowMs; };
        pad->setBounds(0, 0, padWidth, padHeight);
    }

    void TearDown() override { pad.reset(); }

    // Keeps the press position, because drag() and release() must report where the gesture began
    // as well as where the pointer is now.
    void press(juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        down = at;
        pad->mouseDown(mouseEvent(*pad, at, mods, at));
    }
    void drag(juce::Point<float> at, juce::ModifierKeys mods = leftButton) { pad->mouseDrag(mouseEvent(*pad, at, mods, down)); }
    // A mouse-up arrives with the button no longer held, so the button flags are taken out while
    // keys such as shift stay.
    void release(juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        pad->mouseUp(mouseEvent(*pad, at, mods.withoutMouseButtons(), down));
    }
    void click(juce::Point<float> at)
    {
        press(at);
        release(at);
    }
    // Buttons trigger asynchronously; their onClick is what a click runs.
    void pressButton(const char* id) { child<juce::TextButton>(*pad, id).onClick(); }
    juce::TextButton& button(const char* id) { return child<juce::TextButton>(*pad, id); }
    juce::Slider& field(const char* id) { return child<juce::Slider>(*pad, id); }
    // The pixel of a pad position.
    juce::Point<float> at(float x, float y) const { return pad->pointToPixels({ x, y }); }

    void storePath(const tembra::RecordedVectorPath& path)
    {
        processor->getVectorMotionPathState().set(path, nullptr);
        setPlain("vectorMotionRecorded", 1.0f);
        (void) state().copyState();
        // copyState() first flushes pending parameter values into the state tree. Cleared earlier,
        // the history could still receive the write to vectorMotionRecorded and a test would see a
        // step it didn't make.
        processor->getUndoManager().clearUndoHistory();
        pad->refresh({}, false);
    }

    // Arms, clicks at a pad position and stops `seconds` later.
    void recordClick(juce::Point<float> position, double seconds)
    {
        pressButton("routing.vector.record");
        click(at(position.x, position.y));
        nowMs += seconds * 1000.0;
        pressButton("routing.vector.stop");
    }

    void prepare()
    {
        processor->setPlayConfigDetails(0, 2, 48000.0, 256);
        processor->prepareToPlay(48000.0, 256);
    }
    // One block is 256 samples at 48 kHz, about 5.3 ms, so 3 blocks are 16 ms and 200 are a little
    // over a second. Call prepare() first.
    void render(int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock(buffer, midi);
        }
    }
    Tembra3AudioProcessor::VectorCursor cursor()
    {
        Tembra3AudioProcessor::VectorCursor c;
        // A failed read is reported but the cursor is still returned, so the caller's own checks
        // run as well.
        EXPECT_TRUE(processor->readVectorCursor(c));
        return c;
    }

    std::unique_ptr<Tembra3VectorPad> pad;
    double nowMs = 5000.0;
    juce::Point<float> down;
};

TEST_F(VectorPadTest, LayoutAtTheRoutingPageSize)
{
    EXPECT_EQ(pad->fieldBounds(), juce::Rectangle<float>(30.0f, 47.0f, 414.0f, 247.0f));
    struct Row
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const Row rows[] = {
        { "routing.vector.record", { 12, 334, 104, 24 } }, { "routing.vector.play", { 122, 334, 64, 24 } },
        { "routing.vector.stop", { 192, 334, 64, 24 } },   { "routing.vector.clear", { 268, 334, 76, 24 } },
        { "routing.vector.edit", { 364, 334, 98, 24 } },   { "routing.vector.capture", { 68, 370, 161, 24 } },
        { "routing.vector.pauses", { 293, 370, 161, 24 } }, { "routing.vector.start", { 60, 484, 169, 22 } },
        { "routing.vector.end", { 279, 484, 169, 22 } },
    };
    for (const auto& row : rows)
    {
        // Found by ID alone since the rows mix buttons, boxes and sliders. The assertion stops the
        // test before a missing child is dereferenced.
        auto* c = pad->findChildWithID(row.id);
        ASSERT_NE(c, nullptr) << row.id;
        EXPECT_EQ(c->getBounds(), row.bounds) << row.id;
    }
    EXPECT_EQ(pad->getComponentID(), "routing.vector.pad");
    EXPECT_EQ(pad->getTitle(), "Vector position and recorded motion");

    // A shorter pad keeps the buttons above its bottom and shrinks the field.
    pad->setSize(474, 300);
    // The top stays at 47 and the height gives way: the button row moves up 68 px, from 334 to
    // 266, and the field loses the same 68, from 247 to 179. The 40 px between the field and the
    // buttons is kept.
    EXPECT_EQ(pad->fieldBounds(), juce::Rectangle<float>(30.0f, 47.0f, 414.0f, 179.0f));
    EXPECT_EQ(button("routing.vector.record").getY(), 266);
}

TEST_F(VectorPadTest, BaseParameterIdsFollowTheSceneSettings)
{
    struct Row
    {
        float factoryMap, ownXY, custom, bank;
        const char* x;
        const char* y;
    };
    // The rows fix the order of precedence. A factory map wins even with own positions and custom
    // scenes on; without own positions the shared vectorX / vectorY pair is used, even with custom
    // on. Between them the custom flag and the bank choose the numbered position.
    const Row rows[] = {
        { 2, 1, 1, 0, "sceneFactory2X", "sceneFactory2Y" }, { 0, 1, 1, 1, "scenePosition3X", "scenePosition3Y" },
        { 0, 1, 0, 7, "scenePosition2X", "scenePosition2Y" }, { 0, 1, 0, 1, "scenePosition1X", "scenePosition1Y" },
        { 0, 0, 1, 2, "vectorX", "vectorY" },
    };
    for (const auto& row : rows)
    {
        setPlain("sceneFactoryMap", row.factoryMap);
        setPlain("sceneOwnXY", row.ownXY);
        setPlain("sceneCustomEnabled", row.custom);
        setPlain("homeSceneBank", row.bank);
        const auto ids = Tembra3VectorPad::baseParameterIds(state());
        EXPECT_EQ(ids.first, row.x);
        EXPECT_EQ(ids.second, row.y);

        // The drag moves exactly those parameters.
        setPlain(row.x, 50.0f);
        setPlain(row.y, 50.0f);
        press(at(0.25f, 0.75f));
        release(at(0.25f, 0.75f));
        EXPECT_NEAR(plain(row.x), 25.0f, 0.1f) << row.x;
        EXPECT_NEAR(plain(row.y), 75.0f, 0.1f) << row.y;
    }
}

TEST_F(VectorPadTest, PressesWriteTheBaseAndDragsStayOnThePad)
{
    const auto ids = Tembra3VectorPad::baseParameterIds(state());
    // A right-button press does nothing.
    press(at(0.5f, 0.5f), juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    drag(at(0.9f, 0.1f), juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    release(at(0.9f, 0.1f), juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE(pad->isBaseDragging());
    EXPECT_FALSE(processor->getUndoManager().canUndo());

    // Left of x 20 and outside the hit area nothing starts either.
    press({ 19.0f, 100.0f });
    press({ 200.0f, 320.0f });
    EXPECT_FALSE(pad->isBaseDragging());

    press({ 30.0f, 47.0f }); // the field's top-left corner
    EXPECT_TRUE(pad->isBaseDragging());
    // Pixels count downwards but the pad's y counts upwards, so the top-left corner is x 0 and y
    // 100.
    EXPECT_EQ(plain(ids.first), 0.0f);
    EXPECT_EQ(plain(ids.second), 100.0f);
    struct Row
    {
        juce::Point<float> pixel;
        float x, y;
    };
    // Drags far outside are clamped to the nearest edge for each axis separately: pixel (-500,
    // 900) gives 0 and 0. The last row returns inside at pixel (133.5, 170.5), a quarter across
    // and halfway down, giving 25 and 50.
    const Row rows[] = { { { -500.0f, 900.0f }, 0.0f, 0.0f },
                         { { 2000.0f, -300.0f }, 100.0f, 100.0f },
                         { { 30.0f + 414.0f * 0.25f, 47.0f + 247.0f * 0.5f }, 25.0f, 50.0f } };
    for (const auto& row : rows)
    {
        drag(row.pixel);
        EXPECT_NEAR(plain(ids.first), row.x, 0.01f);
        EXPECT_NEAR(plain(ids.second), row.y, 0.01f);
    }
    release(rows[2].pixel);
    EXPECT_FALSE(pad->isBaseDragging());
}

TEST_F(VectorPadTest, ABaseDragIsOneUndoStepAndEscapeRestoresIt)
{
    const auto ids = Tembra3VectorPad::baseParameterIds(state());
    setPlain(ids.first, 40.0f);
    setPlain(ids.second, 60.0f);
    (void) state().copyState();
    auto& undo = processor->getUndoManager();
    // The history is cleared once the two starting values have been flushed by copyState(), so the
    // undo below returns to 40 and 60 and not to something earlier.
    undo.clearUndoHistory();
    tembra::test::GestureCounter gestures(*state().getParameter(ids.first));

    press(at(0.1f, 0.2f));
    // Eight drags from x 0.2 to 0.9 write many values, yet the host must see one gesture and the
    // history one step that covers both axes.
    for (int k = 2; k <= 9; ++k)
        drag(at(0.1f * static_cast<float>(k), 0.2f + 0.01f * static_cast<float>(k)));
    release(at(0.9f, 0.29f));
    EXPECT_NEAR(plain(ids.first), 90.0f, 0.1f);
    EXPECT_NEAR(plain(ids.second), 29.0f, 0.1f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(undo.getUndoDescription(), "Move Vector position");
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(plain(ids.first), 40.0f, 0.01f);
    EXPECT_NEAR(plain(ids.second), 60.0f, 0.01f);
    EXPECT_FALSE(undo.canUndo()) << "the whole drag was one step";

    // Escape during a drag: the values return and the step is closed.
    press(at(0.7f, 0.7f));
    drag(at(0.8f, 0.9f));
    EXPECT_TRUE(pad->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(pad->isBaseDragging());
    EXPECT_NEAR(plain(ids.first), 40.0f, 0.01f);
    EXPECT_NEAR(plain(ids.second), 60.0f, 0.01f);
    // Escape has to end the host gesture too. One left open would keep the host believing that the
    // parameter is still being touched.
    EXPECT_EQ(gestures.begins, gestures.ends);
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 0);
    release(at(0.8f, 0.9f)); // the release after Escape writes nothing
    EXPECT_NEAR(plain(ids.first), 40.0f, 0.01f);
}

TEST_F(VectorPadTest, StartAndEndFieldsKeepTheFragmentApart)
{
    auto& undo = processor->getUndoManager();
    auto& end = field("routing.vector.end");
    auto& start = field("routing.vector.start");
    // Types through the slider's own text box. The synchronous notification makes the slider and
    // the pad react before the next line reads the parameter.
    auto type = [](juce::Slider& slider, const char* text) {
        auto* box = lf::textBoxOf(slider);
        ASSERT_NE(box, nullptr);
        box->setText(text, juce::sendNotificationSync);
    };

    type(end, "50");
    EXPECT_NEAR(plain("vectorMotionEnd"), 50.0f, 0.01f);
    EXPECT_EQ(undo.getUndoDescription(), "Set Vector path range");
    // END is at 50, so a START of 60 is pulled back to 49, which keeps the gap of 1. Parameter and
    // field are both checked, because the field must show the corrected value and not the typed
    // one.
    type(start, "60");
    EXPECT_NEAR(plain("vectorMotionStart"), 49.0f, 0.01f);
    EXPECT_NEAR(start.getValue(), 49.0, 0.01);
    // Limited to the top of the range, with START still at 49.
    type(end, "120");
    EXPECT_NEAR(plain("vectorMotionEnd"), 100.0f, 0.01f);
    EXPECT_NEAR(end.getValue(), 100.0, 0.01);
    type(end, "30");
    EXPECT_NEAR(plain("vectorMotionEnd"), 50.0f, 0.01f) << "END stays 1 % above START (49)";
    EXPECT_NEAR(end.getValue(), 50.0, 0.01);

    // Each typed value is its own step.
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(plain("vectorMotionEnd"), 100.0f, 0.01f);
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(plain("vectorMotionEnd"), 50.0f, 0.01f);
    EXPECT_NEAR(plain("vectorMotionStart"), 49.0f, 0.01f);
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(plain("vectorMotionStart"), 0.0f, 0.01f);
}

TEST_F(VectorPadTest, TheEndHandleStopsAtStartPlusOnePercentAndEscapeRestoresAHandle)
{
    storePath(linePath(12, 2.0f));
    setPlain("vectorMotionStart", 30.0f);
    // The handles are drawn and picked from the pad's refreshed state, so START at 30 must reach
    // it before the strip is pressed.
    pad->refresh({}, false);
    // The strip leaves 18 px free at each side. A value v therefore sits at x = 18 + span * v /
    // 100, and END at 100 is at 18 + span.
    const float span = padWidth - 36.0f;

    press({ 18.0f + span, 430.0f }); // the E handle
    drag({ 18.0f + span * 0.6f, 430.0f });
    EXPECT_NEAR(plain("vectorMotionEnd"), 60.0f, 0.1f);
    // x 0 is left of the strip and asks for less than 0, but END stops at START + 1 = 31. The
    // release at x 5 must not move it either.
    drag({ 0.0f, 430.0f });
    EXPECT_NEAR(plain("vectorMotionEnd"), 31.0f, 0.1f);
    release({ 5.0f, 430.0f });
    EXPECT_NEAR(plain("vectorMotionEnd"), 31.0f, 0.1f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Set Vector path range");

    // S at 30 and E at 31 are now just one percent of the strip apart, so this press also checks
    // that S is picked at its own position.
    press({ 18.0f + span * 0.3f, 430.0f }); // the S handle
    drag({ 18.0f + span * 0.1f, 430.0f });
    EXPECT_NEAR(plain("vectorMotionStart"), 10.0f, 0.1f);
    EXPECT_TRUE(pad->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_NEAR(plain("vectorMotionStart"), 30.0f, 0.1f);
    // The button is still down when Escape restores 30. Its release must not write the dragged
    // value of 10 again.
    release({ 18.0f + span * 0.1f, 430.0f });
    EXPECT_NEAR(plain("vectorMotionStart"), 30.0f, 0.1f);
}

TEST_F(VectorPadTest, RecordTwiceStoresNothing)
{
    EXPECT_EQ(button("routing.vector.record").getButtonText(), "RECORD");
    pressButton("routing.vector.record");
    EXPECT_TRUE(pad->isArmed());
    EXPECT_EQ(button("routing.vector.record").getButtonText(), "REC ARMED");
    // Arming alone captures nothing, so there is nothing to stop yet; recording begins with the
    // first press on the pad. The capture mode is locked from here on, while the pauses choice
    // stays open.
    EXPECT_FALSE(button("routing.vector.stop").isEnabled());
    EXPECT_FALSE(child<juce::ComboBox>(*pad, "routing.vector.capture").isEnabled());
    EXPECT_TRUE(child<juce::ComboBox>(*pad, "routing.vector.pauses").isEnabled());
    pressButton("routing.vector.record");
    EXPECT_FALSE(pad->isArmed());
    EXPECT_EQ(button("routing.vector.record").getButtonText(), "RECORD");
    EXPECT_FALSE(processor->getUndoManager().canUndo());
    EXPECT_FALSE(processor->getVectorMotionPathState().get().isValid());
}

TEST_F(VectorPadTest, AClickThenStopTwoSecondsLaterStoresATwoPointRouteThatWaitsForPlay)
{
    // Values that storing a route must change. They show that the settings are really reset, and
    // they give the undo at the end something to restore.
    setPlain("vectorMotionSmooth", 40.0f);
    setPlain("vectorMotionRotate", 90.0f);
    setPlain("vectorMotionEnd", 70.0f);
    pressButton("routing.vector.record");
    click(at(0.7f, 0.4f));
    // The release doesn't end the recording. It goes on holding the last position until STOP,
    // which is what gives a single click its length.
    EXPECT_TRUE(pad->isRecording());
    EXPECT_EQ(button("routing.vector.record").getButtonText(), "RECORDING");
    const auto preview = processor->getVectorMotionPathState().readPreview();
    EXPECT_TRUE(preview.active);
    nowMs += 2000.0;
    pressButton("routing.vector.stop");
    EXPECT_FALSE(pad->isRecording());

    const auto stored = processor->getVectorMotionPathState().get();
    ASSERT_EQ(stored.count, 2);
    EXPECT_FLOAT_EQ(stored.cycleSeconds, 2.0f);
    const auto base = pad->basePosition();
    // One click without movement stores the same position at the start and at the end. Points are
    // kept relative to the base, so 0.7 on the pad is stored as 0.7 - base.x.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(stored.points[static_cast<size_t>(i)].x, 0.7f - base.x, 1.0e-3f);
        EXPECT_NEAR(stored.points[static_cast<size_t>(i)].y, 0.4f - base.y, 1.0e-3f);
    }
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Record Vector route");
    EXPECT_FALSE(processor->getVectorMotionPathState().readPreview().active);
    struct Row
    {
        const char* id;
        float value;
    };
    const Row rows[] = { { "vectorMotionRecorded", 1 }, { "vectorMotionPathPlay", 0 }, { "vectorMotionEnabled", 1 },
                         { "vectorMotionDepthX", 100 }, { "vectorMotionDepthY", 100 }, { "vectorMotionSmooth", 0 },
                         { "vectorMotionRotate", 0 },  { "vectorMotionStart", 0 },   { "vectorMotionEnd", 100 },
                         { "vectorMotionAmount", 100 }, { "vectorMotionRateMode", 0 } };
    for (const auto& row : rows)
        EXPECT_NEAR(plain(row.id), row.value, 1.0e-3f) << row.id;
    EXPECT_TRUE(button("routing.vector.play").isEnabled());
    EXPECT_FALSE(button("routing.vector.stop").isEnabled());

    // One step: undo removes the route and the settings.
    ASSERT_TRUE(processor->getUndoManager().undo());
    EXPECT_FALSE(processor->getVectorMotionPathState().get().isValid());
    EXPECT_NEAR(plain("vectorMotionSmooth"), 40.0f, 1.0e-3f);
    EXPECT_NEAR(plain("vectorMotionEnd"), 70.0f, 1.0e-3f);
}

TEST_F(VectorPadTest, TheRateReplaysTheCapturedSpeed)
{
    struct Row
    {
        float playback, interpolation, capture, rateHz, returnAfter;
    };
    // The route lasts 2 s each time. With a 20 % return it fills 80 % of the cycle, so the cycle
    // is 2 / 0.8 = 2.5 s, or 0.4 Hz. Ping Pong needs 4 s for both ways, 0.25 Hz. With no return in
    // the cycle it is 1 / 2 = 0.5 Hz.
    const Row rows[] = {
        { 0, 0, 0, 0.4f, 20.0f }, // Loop, Smooth: the 20 % return is part of the cycle
        { 1, 0, 0, 0.25f, 20.0f }, // Ping Pong: there and back
        { 2, 0, 0, 0.5f, 20.0f },  // One Shot
        { 0, 1, 0, 0.5f, 20.0f },  // Loop in Step interpolation has no return
        { 0, 0, 1, 0.5f, 0.0f },   // Points + gestures sets the return to 0
    };
    for (const auto& row : rows)
    {
        // Set again for each row, since a recording may write the return itself, as the last row
        // shows.
        setPlain("vectorMotionReturn", 20.0f);
        setPlain("vectorMotionPlayback", row.playback);
        setPlain("vectorMotionInterpolationV84", row.interpolation);
        setPlain("vectorMotionCaptureV87", row.capture);
        recordClick({ 0.3f, 0.3f }, 2.0);
        EXPECT_NEAR(plain("vectorMotionRateHz"), row.rateHz, 1.0e-3f) << "playback " << row.playback;
        EXPECT_NEAR(plain("vectorMotionReturn"), row.returnAfter, 1.0e-3f);
    }
}

TEST_F(VectorPadTest, ThirtySecondsEndTheRecordingByItself)
{
    pressButton("routing.vector.record");
    press(at(0.2f, 0.2f));
    drag(at(0.3f, 0.25f));
    // The clock jumps straight to the limit with no further mouse event, so the recording can end
    // only once the message loop lets the pad's timer run.
    nowMs += 30000.0;
    for (int i = 0; i < 1000 && pad->isRecording(); ++i) // the pad's timer ends it: at most ten seconds
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(pad->isRecording());
    const auto stored = processor->getVectorMotionPathState().get();
    ASSERT_TRUE(stored.isValid());
    EXPECT_NEAR(stored.cycleSeconds, 30.0f, 1.0e-3f);
    release(at(0.3f, 0.25f)); // the late release changes nothing
    EXPECT_EQ(processor->getVectorMotionPathState().get(), stored);
}

TEST_F(VectorPadTest, EventAndPointLimitsEndARecordingAndStoreIt)
{
    // Dense drags: the recorder never overflows its 4,096 events.
    pressButton("routing.vector.record");
    press(at(0.5f, 0.5f));
    int samples = 0;
    // 5,000 samples 5 ms apart are 25 s, below the 30 s limit, so it is the event count that ends
    // this recording. Switching between x 0.5 and 0.6 makes each drag a real movement.
    for (; samples < 5000 && pad->isRecording(); ++samples)
    {
        nowMs += 5.0;
        drag(at(0.5f + 0.1f * static_cast<float>(samples % 2), 0.5f));
    }
    EXPECT_FALSE(pad->isRecording());
    // The recorder stops five events short of its 4,096, before the store is full, and what it has
    // is kept as a valid route.
    EXPECT_EQ(pad->recorder().eventCount(), 4091);
    EXPECT_TRUE(processor->getVectorMotionPathState().get().isValid());

    // Gesture starts: stopped before the path would need more than 256 points.
    setPlain("vectorMotionCaptureV87", 1.0f);
    pressButton("routing.vector.record");
    press(at(0.5f, 0.5f));
    int gestures = 0;
    // Each turn adds 100 ms and a new press, with x creeping from 0.1 to at most 0.898 so that it
    // stays on the pad. The 30 s limit would be reached at 300 turns.
    for (; gestures < 400 && pad->isRecording(); ++gestures)
    {
        nowMs += 50.0;
        const auto p = at(0.1f + 0.002f * static_cast<float>(gestures), 0.6f);
        release(p);
        nowMs += 50.0;
        press(p);
    }
    EXPECT_FALSE(pad->isRecording());
    const auto stored = processor->getVectorMotionPathState().get();
    // The lower bound shows that the recording came close to the limit and was not cut off early;
    // the upper one is the most points a path may hold.
    EXPECT_GE(stored.count, 250);
    EXPECT_LE(stored.count, 256);
}

TEST_F(VectorPadTest, PlayStopAndClearWithUndo)
{
    recordClick({ 0.8f, 0.2f }, 1.5);
    const auto recorded = processor->getVectorMotionPathState().get();
    ASSERT_TRUE(recorded.isValid());
    const auto restarts = processor->getVectorMotionPathState().readRequests().restart;

    pressButton("routing.vector.play");
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Play Vector route");
    EXPECT_EQ(plain("vectorMotionPathPlay"), 1.0f);
    // A restart is asked for by raising a counter, so the test compares with the value read before
    // PLAY and not with a fixed number.
    EXPECT_EQ(processor->getVectorMotionPathState().readRequests().restart, restarts + 1);
    EXPECT_FALSE(button("routing.vector.play").isEnabled());
    EXPECT_TRUE(button("routing.vector.stop").isEnabled());

    pressButton("routing.vector.clear");
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Clear Vector route");
    EXPECT_FALSE(processor->getVectorMotionPathState().get().isValid());
    EXPECT_EQ(plain("vectorMotionPathPlay"), 0.0f);
    EXPECT_EQ(plain("vectorMotionEnabled"), 0.0f);
    // CLEAR empties the route and switches motion and playback off, but it leaves the recorded
    // choice as it was.
    EXPECT_EQ(plain("vectorMotionRecorded"), 1.0f);
    EXPECT_FALSE(button("routing.vector.clear").isEnabled());

    // A single undo must bring back the path and both parameters together, because CLEAR made them
    // one step.
    ASSERT_TRUE(processor->getUndoManager().undo());
    EXPECT_EQ(processor->getVectorMotionPathState().get(), recorded);
    EXPECT_EQ(plain("vectorMotionPathPlay"), 1.0f);
    EXPECT_EQ(plain("vectorMotionEnabled"), 1.0f);
    // The undo changes the stored path behind the pad's back; the refresh brings its working copy
    // into line.
    pad->refresh({}, false);
    EXPECT_EQ(pad->workingPath(), recorded);

    // STOP is one step of its own; CLEAR without a route makes none.
    pressButton("routing.vector.stop");
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Stop Vector route");
    EXPECT_EQ(plain("vectorMotionPathPlay"), 0.0f);
    processor->getVectorMotionPathState().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
    processor->getUndoManager().clearUndoHistory();
    // pressButton() runs the handler even when the button is disabled, so the handlers themselves
    // must do nothing without a route.
    pressButton("routing.vector.clear");
    pressButton("routing.vector.play");
    EXPECT_FALSE(processor->getUndoManager().canUndo());
}

TEST_F(VectorPadTest, AnOutsidePathChangeDropsARecording)
{
    pressButton("routing.vector.record");
    press(at(0.4f, 0.4f));
    drag(at(0.6f, 0.5f));
    ASSERT_TRUE(pad->isRecording());
    const auto outside = linePath(5, 3.0f);
    // Stands for a change that the pad didn't make, such as a preset load or an undo. The next
    // refresh notices that the stored path differs and gives up the recording, so that it can't
    // overwrite the new route.
    processor->getVectorMotionPathState().set(outside, &processor->getUndoManager());
    pad->refresh({}, false);
    EXPECT_FALSE(pad->isRecording());
    EXPECT_FALSE(pad->isArmed());
    EXPECT_FALSE(processor->getVectorMotionPathState().readPreview().active);
    EXPECT_EQ(pad->workingPath(), processor->getVectorMotionPathState().get());
    nowMs += 1000.0;
    // The gesture and the STOP arrive after the recording was dropped, and neither may store a
    // route.
    release(at(0.6f, 0.5f));
    pressButton("routing.vector.stop");
    EXPECT_EQ(processor->getVectorMotionPathState().get().count, 5) << "nothing of the recording was stored";
    EXPECT_EQ(processor->getVectorMotionPathState().get(), pad->workingPath());
}

TEST_F(VectorPadTest, ThePreviewFollowsThePointerWhileRecording)
{
    const auto ids = Tembra3VectorPad::baseParameterIds(state());
    // With the base at the centre the preview is easy to work out, as it holds offsets: a pointer
    // at (0.8, 0.3) gives 0.8 - 0.5 = 0.3 and 0.3 - 0.5 = -0.2.
    setPlain(ids.first, 50.0f);
    setPlain(ids.second, 50.0f);
    pressButton("routing.vector.record");
    press(at(0.8f, 0.3f));
    auto preview = processor->getVectorMotionPathState().readPreview();
    ASSERT_TRUE(preview.active);
    EXPECT_NEAR(preview.x, 0.3f, 1.0e-3f);
    EXPECT_NEAR(preview.y, -0.2f, 1.0e-3f);
    drag(at(0.1f, 0.9f));
    release(at(0.1f, 0.9f));
    preview = processor->getVectorMotionPathState().readPreview();
    ASSERT_TRUE(preview.active) << "the motion stays where the pointer was released";
    EXPECT_NEAR(preview.x, -0.4f, 1.0e-3f);
    EXPECT_NEAR(preview.y, 0.4f, 1.0e-3f);
    // Escape works after the button is up too, because the recording is still running at that
    // point.
    EXPECT_TRUE(pad->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(pad->isRecording());
    EXPECT_FALSE(processor->getVectorMotionPathState().readPreview().active);
    EXPECT_FALSE(processor->getVectorMotionPathState().get().isValid()) << "Escape drops the recording";
}

TEST_F(VectorPadTest, TheSoundFollowsThePreviewRestartsOnPlayAndHoldsWhenStopped)
{
    // Centres the shared base. The preview holds offsets but the engine's cursor is absolute, so a
    // pointer at 0.8 must come back as 0.5 + 0.3 = 0.8.
    setPlain("sceneOwnXY", 0.0f);
    setPlain("vectorX", 50.0f);
    setPlain("vectorY", 50.0f);
    prepare();

    // While recording the engine plays the pointer.
    pressButton("routing.vector.record");
    press(at(0.8f, 0.3f));
    // The cursor is updated by the audio code, so a few blocks have to run before it can show the
    // new pointer position.
    render(3);
    auto c = cursor();
    EXPECT_NEAR(c.x, 0.8f, 2.0e-3f);
    EXPECT_NEAR(c.y, 0.3f, 2.0e-3f);
    drag(at(0.2f, 0.6f));
    render(3);
    c = cursor();
    EXPECT_NEAR(c.x, 0.2f, 2.0e-3f);
    EXPECT_NEAR(c.y, 0.6f, 2.0e-3f);

    // A two-second route across the pad.
    for (int k = 1; k <= 120; ++k)
    {
        nowMs += 1000.0 / 60.0;
        const float u = static_cast<float>(k) / 120.0f;
        drag(at(0.2f + 0.6f * u, 0.6f - 0.3f * u));
    }
    pressButton("routing.vector.stop");
    ASSERT_TRUE(processor->getVectorMotionPathState().get().isValid());

    // Stored but not playing: the motion rests.
    render(4);
    const auto resting = cursor();
    render(40);
    EXPECT_NEAR(cursor().x, resting.x, 1.0e-6f);

    pressButton("routing.vector.play");
    render(200); // about a second
    const auto playing = cursor();
    EXPECT_GT(playing.phase, 0.1f);
    // PLAY is disabled while the route plays, but calling its handler directly still asks for a
    // restart. One block later, about 5.3 ms into a cycle of at least 2 s, the phase is near
    // 0.003, well under the 0.01 allowed.
    pressButton("routing.vector.play");
    render(1);
    EXPECT_LT(cursor().phase, 0.01f) << "PLAY restarts the route from its beginning";
    // About 0.8 s of playing takes the motion away from its start, so the hold below is checked in
    // the middle of a route and not at phase 0.
    render(150);

    pressButton("routing.vector.stop");
    // Two blocks let the engine take in the stop. After that position and phase must both stay put
    // for 60 blocks, which shows that STOP holds the motion where it is and doesn't rewind it.
    render(2);
    const auto held = cursor();
    render(60);
    const auto later = cursor();
    EXPECT_NEAR(later.x, held.x, 1.0e-6f);
    EXPECT_NEAR(later.y, held.y, 1.0e-6f);
    EXPECT_NEAR(later.phase, held.phase, 1.0e-6f);
    // Balances prepare(), as the processor is shared through the fixture and the other tests here
    // run without playing.
    processor->releaseResources();
}
