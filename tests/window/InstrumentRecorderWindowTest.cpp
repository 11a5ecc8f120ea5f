// The CREATE INSTRUMENT page in a real window (Xvfb): opened from the
// SOURCES instrument browser, recording a note from the tone player, then
// back to the list; a screenshot while recording.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/ui/sources/RecorderToneDevice.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/shell/NavigationBars.h"
#include "ui/sources/Tembra3WavetableBrowser.h"

using tembra::test::editor::EditorFixture;
using tembra::test::recorder::openDevice;
using tembra::test::recorder::ToneDeviceScope;
using tembra::test::recorder::ToneSettings;
using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
using Tab = Tembra3AudioProcessorEditor::Tab;

// Walks the instrument browser into its recorder, feeds the input by hand until a note is being
// recorded, then goes back to the list. The fixture's tone settings link the two sides: the test
// copies the recorder's notes into them, and the device opened from them is pumped between turns
// of the message loop.
class InstrumentRecorderWindow : public EditorFixture
{
protected:
    ToneSettings tones;
    // Declared after the settings because members are built in order and destroyed in reverse, so
    // the settings outlive the scope.
    ToneDeviceScope scope { tones };
};

TEST_F(InstrumentRecorderWindow, RecordsANoteInARealWindow)
{
    auto& e = open();
    HostWindow window;
    showInWindow(window, e);
    ASSERT_TRUE(e.isShowing());

    e.showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::instruments), false);
    auto* browser = dynamic_cast<Tembra3WavetableBrowser*>(
        e.getPageTabs().getTabContentComponent(static_cast<int>(Tab::wavetable)));
    ASSERT_NE(browser, nullptr);
    runLoopUntil([&] { return browser->isShowing(); });
    click("instrument.create");
    auto* recorder = browser->getRecorder();
    ASSERT_NE(recorder, nullptr);
    runLoopUntil([&] { return recorder->isShowing(); });
    ASSERT_TRUE(recorder->isShowing());
    EXPECT_TRUE(recorder->isTimerRunning()) << "the page's timer runs while it shows";

    recorder->startButton.onClick();
    ASSERT_TRUE(recorder->isRecordingNotes()) << recorder->getMessage();
    // Copied only after the start succeeded and before the first pump, so the tones follow the
    // notes this recording asks for.
    tones.notes = recorder->getNotes();
    // Stops at the first step that finds the capture recording; otherwise it gives up after 60
    // turns of 40 ms, about 2.4 s, and the check below fails.
    for (int step = 0; step < 60 && recorder->getCapture().state != tembra::sampling::GuidedSampleCapture::State::Recording; ++step)
    {
        openDevice(tones)->pump(1600);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(40); // the page's timer drains the input
    }
    EXPECT_EQ(recorder->getCapture().state, tembra::sampling::GuidedSampleCapture::State::Recording);
    // The condition never holds, so the loop runs for the helper's whole wait and the page can
    // paint before the screenshot.
    runLoopUntil([] { return false; });
    saveScreen("instrument_recorder_window.png");

    recorder->libraryButton.onClick();
    EXPECT_FALSE(recorder->isVisible());
    EXPECT_EQ(recorder->getDeviceManager().getCurrentAudioDevice(), nullptr);
    recorder->discard();
    // The window is a local of this test, so it lets go of the editor before it is destroyed.
    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
