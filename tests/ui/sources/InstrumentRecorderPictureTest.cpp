// Reviewed pictures of the CREATE INSTRUMENT page inside the SOURCES browser:
// idle, recording a note on the tone player, and with INPUT SETUP open.
#include "tests/ui/sources/RecorderToneDevice.h"
#include "tests/ui/sources/WavetableBrowserTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::recorder::openDevice;
using tembra::test::recorder::ToneDeviceScope;
using tembra::test::recorder::ToneSettings;
using State = tembra::sampling::GuidedSampleCapture::State;

// Drives the recorder page through three states and compares a rendering of each with a stored
// picture. The fixture opens the page by clicking through the browser, so it has its real size and
// look-and-feel. The test then pumps the tone device and calls the timer callback by hand, which
// makes the recorded audio and the moment of each picture repeatable.
class InstrumentRecorderPicture : public tembra::test::browser::BrowserFixture
{
protected:
    // Declared before scope, whose initialiser uses it; members are constructed in declaration
    // order.
    ToneSettings tones;
    ToneDeviceScope scope { tones };

    Tembra3InstrumentRecorder& openRecorder()
    {
        auto& b = openBrowser(true);
        click("instrument.create");
        auto* recorder = b.getRecorder();
        EXPECT_NE(recorder, nullptr);
        // A constant clock keeps the pictures independent of when the test runs.
        recorder->clock = [] { return 1234.0; };
        return *recorder;
    }

    static juce::Image picture(Tembra3InstrumentRecorder& recorder)
    {
        const auto& palette = dynamic_cast<Tembra3LookAndFeel&>(recorder.getLookAndFeel()).getPalette();
        return lf::paintOver(recorder, palette.background);
    }
};

TEST_F(InstrumentRecorderPicture, IdleRecordingAndInputSetupMatchTheirReviewedPictures)
{
    // Must exist before the first painting, so text is drawn with the pinned fonts in all three
    // pictures.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto& recorder = openRecorder();
    ASSERT_TRUE(recorder.isVisible());
    EXPECT_GE(recorder.getWidth(), 900);
    EXPECT_FALSE(recorder.getStageArea().isEmpty());
    lf::expectMatchesGolden(picture(recorder), "instrument_recorder_idle", 60);

    recorder.startButton.onClick();
    ASSERT_TRUE(recorder.isRecordingNotes()) << recorder.getMessage();
    tones.notes = recorder.getNotes();
    // 1600 frames at 48 kHz match one tick of a 30 Hz timer. The cap of 60 steps, two seconds,
    // turns a missed onset into a failed assertion below instead of an endless loop.
    for (int step = 0; step < 60 && recorder.getCapture().state != State::Recording; ++step)
    {
        openDevice(tones)->pump(1600);
        recorder.timerCallback();
    }
    ASSERT_EQ(recorder.getCapture().state, State::Recording);
    // Six more ticks, 0.2 s, put some of the take on screen before the picture.
    for (int step = 0; step < 6; ++step)
    {
        openDevice(tones)->pump(1600);
        recorder.timerCallback();
    }
    EXPECT_EQ(recorder.guideLabel.getText(), "Recording C3");
    lf::expectMatchesGolden(picture(recorder), "instrument_recorder_recording", 60);

    recorder.inputSetupButton.onClick();
    ASSERT_TRUE(recorder.isInputSetupShown());
    EXPECT_FALSE(recorder.isRecordingNotes());
    lf::expectMatchesGolden(picture(recorder), "instrument_recorder_setup", 60);
    recorder.discard();
}
