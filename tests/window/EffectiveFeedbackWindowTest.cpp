// The feedback pass with the editor in a real window (Xvfb): dials in a
// window of their own follow a TONE scene that the vector motion keeps
// moving while a note plays, a dial that is not on screen is left alone, and
// screenshots of the moving scene are saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/Tembra3Dial.h"
#include "tests/support/TestPaths.h"

#include <set>

using tembra::test::editor::EditorFixture;
using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

using EffectiveFeedbackWindow = EditorFixture;

TEST_F(EffectiveFeedbackWindow, DialsFollowAMovingSceneWhileTheEditorIsOnScreen)
{
    const auto set = [&](const char* id, float v) {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, v);
    };
    for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone" })
        set(id, 0.0f);
    set("homeSceneBank", 1.0f); // TONE
    set("vectorAmount", 100.0f);
    set("vectorX", 50.0f);
    set("vectorY", 50.0f);
    set("vectorMotionEnabled", 1.0f);
    set("vectorMotionAmount", 100.0f);
    set("vectorMotionDepthX", 100.0f);
    set("vectorMotionDepthY", 100.0f);
    set("vectorMotionRateHz", 2.0f);

    auto& e = open();
    Tembra3LookAndFeel lookAndFeel;
    juce::Component board;
    board.setLookAndFeel(&lookAndFeel);
    board.setSize(200, 110);
    Tembra3Dial cutoff, position, hidden;
    auto& state = processor->getParameterState();
    cutoff.bind(state, "filterCutoffHz", "Cutoff", "Hz", 2);
    position.bind(state, "wavetablePosition", "Position", "%", 1);
    hidden.bind(state, "filterDriveDb", "Drive", "dB", 2); // never placed on a screen
    board.addAndMakeVisible(cutoff);
    board.addAndMakeVisible(position);
    cutoff.setBounds(10, 10, 80, 92);
    position.setBounds(100, 10, 80, 92);

    HostWindow editorWindow, dialWindow;
    editorWindow.setContentNonOwned(&e, true);
    editorWindow.setTopLeftPosition(0, 0);
    editorWindow.setVisible(true);
    dialWindow.setUsingNativeTitleBar(false);
    dialWindow.setTitleBarHeight(0);
    dialWindow.setContentNonOwned(&board, true);
    dialWindow.setTopLeftPosition(40, 40);
    dialWindow.setVisible(true);
    runLoopUntil([&] { return e.isShowing() && cutoff.isShowing(); });
    ASSERT_NE(e.getPeer(), nullptr);
    dialWindow.toFront(false);

    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    std::set<double> cutoffs;
    const auto outputDir = juce::File(TEMBRA_TEST_OUTPUT_DIR);
    for (int round = 0; round < 8; ++round)
    {
        renderBlocks(12, round == 0 ? note : juce::MidiBuffer {});
        clock.advance(64.0);
        e.timerCallback();
        // While the note sounds the dial shows the voice's own cutoff; the
        // scene's moving cutoff is in the applied scene frame.
        ASSERT_TRUE(cutoff.knob.getProperties().contains("tembraEffectiveValue"));
        cutoffs.insert(static_cast<double>(e.getProperties()["tembraAppliedSceneFrame"]["filterCutoffHz"]));
        if (round == 2 || round == 6)
        {
            runLoopUntil([] { return false; }); // let both windows paint
            const auto screen = tembra::screengrab::captureScreen();
            ASSERT_TRUE(screen.isValid());
            EXPECT_TRUE(tembra::screengrab::savePng(
                screen.getClippedImage(dialWindow.getScreenBounds()),
                outputDir.getChildFile("effective-feedback-moving-scene-" + juce::String(round) + ".png")));
        }
    }
    EXPECT_GE(cutoffs.size(), 3u) << "the scene cutoff moves with the vector motion";
    EXPECT_TRUE(position.knob.getProperties().contains("tembraEffectiveValue"));
    EXPECT_FALSE(hidden.knob.getProperties().contains("tembraEffectiveValue")) << "off screen while the editor shows";

    dialWindow.clearContentComponent();
    editorWindow.clearContentComponent();
    board.setLookAndFeel(nullptr);
    close();
}
