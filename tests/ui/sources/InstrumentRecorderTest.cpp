// The instrument recorder on the tone player device: planning (ranges,
// spacing, names, Polish texts), the input rules (no device, bad rates,
// interruptions, mono), the allocation-free callback, the take files and SFZ,
// and the whole flow START -> takes -> SAVE -> import into a scratch library.
#include "tests/support/AllocationGuard.h"
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/sources/RecorderToneDevice.h"
#include "ui/foundation/I18n.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::test::recorder::openDevice;
using tembra::test::recorder::ToneDevice;
using tembra::test::recorder::ToneDeviceScope;
using tembra::test::recorder::ToneSettings;
using State = tembra::sampling::GuidedSampleCapture::State;

namespace
{
// Runs the recorder end to end against a simulated input. Tests set a plan in the combo boxes,
// start the recorder, give the tone device a schedule of notes, and then alternate pumped audio
// with hand-made timer callbacks, so no test waits for real time. The callback side receives
// samples and the timer side drains them, moves the capture state on and writes finished takes.
// Results are read from the recorder's getters, its button and label texts, and the files under a
// scratch user folder.
constexpr int octaveIdC3 = 5, octaveIdC8 = 10;

// Member order matters. The scratch folder comes first so that the library and the recorder work
// inside it, and the tone device is in place before the recorder is built. The recorder is last,
// so it is destroyed first, while the library it was given still exists.
class InstrumentRecorder : public ::testing::Test
{
protected:
    tembra::test::ScratchUserDataFolder scratch;
    ToneSettings tones;
    ToneDeviceScope scope { tones };
    tembra::test::lookandfeel::LanguageRestore language;
    Tembra3WavetableLibrary library;
    std::unique_ptr<Tembra3InstrumentRecorder> recorder = std::make_unique<Tembra3InstrumentRecorder>(library);

    // Recordings live beside the library's user directory, not in it.
    juce::File recordingsRoot() const
    {
        return Tembra3WavetableLibrary::userDirectory().getSiblingFile("Instruments").getChildFile("Recordings");
    }

    // Sets the combo boxes without firing their change handlers; start() picks the values up.
    // Octave ids count from 1 in steps of twelve notes, so id 5 starts at 48 and id 10 at 108. For
    // the other two boxes the id is the value itself.
    void plan(int octaveId, int octaves, int spacing)
    {
        recorder->firstOctaveCombo.setSelectedId(octaveId, juce::dontSendNotification);
        recorder->octavesCombo.setSelectedId(octaves, juce::dontSendNotification);
        recorder->spacingCombo.setSelectedId(spacing, juce::dontSendNotification);
    }

    // Plays the device for `seconds` in timer-sized steps, as the 30 Hz timer would drain it.
    void play(double seconds)
    {
        // Time is counted in frames at the device's rate. The last step is not shortened:
        // play(3.0) at 48 kHz asks for 144,000 frames and runs 94 steps of 1536, which is 144,384.
        const long total = static_cast<long>(seconds * tones.sampleRate);
        const long step = 3 * ToneDevice::blockSize; // 32 ms at 48 kHz
        for (long done = 0; done < total; done += step)
        {
            // Looked up again on each step because a timer callback may close the device, for
            // example after a failed write. From then on nothing is pumped and the tone schedule
            // stands still, while the timer keeps being called.
            if (auto* device = openDevice(tones))
                device->pump(step);
            recorder->timerCallback();
        }
    }

    // Starts one octave from C3 every 6 semitones (48, 54) with the device
    // playing `schedule` (negative: a silent slot).
    void startTwoNotes(std::vector<int> schedule)
    {
        // One octave from 48 in steps of 6 gives exactly the notes 48 and 54. The schedule is
        // separate from the plan, so a test can add silent slots or extra tones for a retake.
        plan(octaveIdC3, 1, 6);
        recorder->start();
        tones.notes = std::move(schedule);
    }

    // Starts a plan of the given notes' tones and records until every note is captured.
    void recordAll(int octaveId, int octaves, int spacing)
    {
        plan(octaveId, octaves, spacing);
        recorder->start();
        // A failed ASSERT returns from this helper only; the calling test carries on, so its own
        // assertions have to cope with missing takes.
        ASSERT_TRUE(recorder->isRecordingNotes()) << recorder->getMessage();
        tones.notes = recorder->getNotes();
        // Rewinds the tones, which matters when one test records a second instrument.
        tones.position = 0;
        // The extra second past the end of the schedule leaves time for the last take to be
        // finished and written.
        play(static_cast<double>(ToneDevice::scheduleFrames(tones.notes.size(), tones.sampleRate)) / tones.sampleRate + 1.0);
        ASSERT_TRUE(recorder->isAllCaptured()) << recorder->getMessage() << " / " << recorder->guide();
    }

    // Keeps its zero defaults when the file cannot be read, so a test that checks the channel
    // count fails plainly.
    struct Wav
    {
        int channels = 0, bits = 0;
        double rate = 0.0;
        juce::AudioBuffer<float> audio;
    };
    static Wav readWav(const juce::File& file)
    {
        Wav wav;
        juce::WavAudioFormat format;
        // The reader takes ownership of the stream, hence release(); the flag true deletes the
        // stream if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
        if (reader == nullptr)
            return wav;
        wav.channels = static_cast<int>(reader->numChannels);
        wav.bits = static_cast<int>(reader->bitsPerSample);
        wav.rate = reader->sampleRate;
        wav.audio.setSize(wav.channels, static_cast<int>(reader->lengthInSamples));
        reader->read(&wav.audio, 0, static_cast<int>(reader->lengthInSamples), 0, true, true);
        return wav;
    }
};
} // namespace

TEST_F(InstrumentRecorder, PlansRangesAndSpacingAndRefusesBadRangesAndNames)
{
    // Right after a default start: 24 notes from C3, nothing recorded.
    recorder->start();
    EXPECT_EQ(recorder->getNotes().size(), 24u);
    EXPECT_EQ(recorder->getNotes().front(), 48);
    EXPECT_EQ(recorder->statusLabel.getText(), "0 / 24 recorded");
    EXPECT_EQ(recorder->startButton.getButtonText(), "RESUME");
    recorder->discard();
    EXPECT_EQ(recorder->startButton.getButtonText(), "START RECORDING");

    // 108 plus two octaves would end at 131, beyond the last MIDI note, so the start is refused
    // before a folder is made.
    plan(octaveIdC8, 2, 1);
    recorder->start();
    EXPECT_EQ(recorder->getMessage(), juce::String::fromUTF8("Choose a range within MIDI notes 0–127."));
    EXPECT_TRUE(recorder->getRecordingFolder() == juce::File());

    // With one octave the top octave still fits: 108 to 119.
    plan(octaveIdC8, 1, 1);
    recorder->start();
    ASSERT_EQ(recorder->getNotes().size(), 12u);
    EXPECT_EQ(recorder->getNotes().front(), 108);
    EXPECT_EQ(recorder->getNotes().back(), 119);
    recorder->discard();

    plan(octaveIdC3, 2, 6);
    recorder->start();
    EXPECT_EQ(recorder->getNotes(), (std::vector<int> { 48, 54, 60, 66 }));
    EXPECT_EQ(recorder->getFirstNote(), 48);
    // The range ends at 71 although the last recorded note is 66; the keys above 66 belong to that
    // note's zone.
    EXPECT_EQ(recorder->getLastNote(), 71);
    recorder->discard();

    // Spaces and dots are stripped from the ends of a name, so these leave nothing to call the
    // folder.
    for (const char* typed : { "   ", "...", " . . ", "" })
    {
        recorder->nameEditor.setText(typed, false);
        recorder->start();
        EXPECT_EQ(recorder->getMessage(), "Enter an instrument name.") << juce::String(typed).quoted();
        EXPECT_FALSE(recorder->isRecordingNotes());
    }
}

TEST_F(InstrumentRecorder, PolishTextsFollowTheInterfaceLanguage)
{
    ASSERT_TRUE(tembra::ui::i18n::setLanguage("pl", false));
    // Label texts are set on a refresh, so a language change alone would leave the old ones
    // standing.
    recorder->refreshControls();
    EXPECT_EQ(recorder->guide(), juce::String::fromUTF8("Podłącz wejście i rozpocznij nagrywanie"));
    EXPECT_EQ(recorder->statusLabel.getText(), juce::String::fromUTF8("Dźwięk z wybranego wejścia"));
    EXPECT_TRUE(static_cast<bool>(recorder->guideLabel.getProperties()["tembraLiteralText"]));
    recorder->start();
    EXPECT_EQ(recorder->statusLabel.getText(), juce::String::fromUTF8("0 / 24 nagranych"));
    EXPECT_EQ(recorder->guide(), juce::String::fromUTF8("Poczekaj, aż wejście ucichnie"));
    recorder->nameEditor.setText("..", false);
    // A start with an open draft resumes it. Discarding first makes the next start a fresh one
    // that has to check the typed name.
    recorder->discard();
    recorder->start();
    EXPECT_EQ(recorder->getMessage(), juce::String::fromUTF8("Wpisz nazwę instrumentu."));
}

TEST_F(InstrumentRecorder, InputOpensOnlyOnStartOrSetUpAndClosesOnPauseLibraryAndHiding)
{
    auto& manager = recorder->getDeviceManager();
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr) << "nothing opens with the page";
    recorder->start();
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager.getCurrentAudioDeviceType(), "Test tones");
    recorder->pauseButton.onClick();
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);

    // Input setup opens the device without recording, so there is an input to show while the user
    // chooses one.
    recorder->inputSetupButton.onClick();
    EXPECT_TRUE(recorder->isInputSetupShown());
    EXPECT_EQ(recorder->inputSetupButton.getButtonText(), "CLOSE INPUT SETUP");
    EXPECT_NE(manager.getCurrentAudioDevice(), nullptr);

    bool shownLibrary = false;
    recorder->onShowLibrary = [&shownLibrary] { shownLibrary = true; };
    recorder->libraryButton.onClick();
    EXPECT_TRUE(shownLibrary);
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE(recorder->isInputSetupShown());
    EXPECT_EQ(recorder->inputSetupButton.getButtonText(), "INPUT SETUP");

    recorder->start();
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    // A JUCE component starts out invisible and reports only real changes of visibility. Without
    // this line, hiding it would change nothing and the device would stay open.
    recorder->setVisible(true);
    recorder->setVisible(false);
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE(recorder->isRecordingNotes());
    EXPECT_EQ(recorder->startButton.getButtonText(), "RESUME");
}

TEST_F(InstrumentRecorder, RatesOutsideTheRangeAndMissingDevicesAskForAnInput)
{
    // The accepted range is 8000 to 192,000 Hz inclusive. These rates include the nearest whole
    // values outside it, and the last loop of the test uses the two limits themselves.
    for (const double rate : { 4000.0, 7999.0, 192001.0, 384000.0 })
    {
        ToneSettings bad;
        bad.sampleRate = rate;
        // Installed before the page is built, so that the page uses this device and not the
        // fixture's.
        ToneDeviceScope badScope(bad);
        Tembra3InstrumentRecorder page(library);
        page.start();
        EXPECT_FALSE(page.isRecordingNotes()) << rate;
        EXPECT_EQ(page.getMessage(), "Select an available input in INPUT SETUP.") << rate;
        EXPECT_TRUE(page.getRecordingFolder() == juce::File()) << rate;
    }
    {
        // A factory that adds no device type stands for a machine without any audio input.
        Tembra3InstrumentRecorder::setDeviceTypeFactory([](juce::OwnedArray<juce::AudioIODeviceType>&) {});
        Tembra3InstrumentRecorder page(library);
        page.start();
        EXPECT_FALSE(page.isRecordingNotes());
        EXPECT_FALSE(page.getMessage().isEmpty());
        EXPECT_EQ(page.statusLabel.getText(), page.getMessage());
        // The factory is static and outlives the page, so it is cleared here for whatever runs
        // next.
        Tembra3InstrumentRecorder::setDeviceTypeFactory({});
    }
    for (const double rate : { 8000.0, 192000.0 })
    {
        ToneSettings edge;
        edge.sampleRate = rate;
        ToneDeviceScope edgeScope(edge);
        Tembra3InstrumentRecorder page(library);
        page.start();
        EXPECT_TRUE(page.isRecordingNotes()) << rate;
        page.discard();
    }
}

TEST_F(InstrumentRecorder, TheCallbackNeitherAllocatesNorPassesNonFiniteSamples)
{
    recorder->start();
    ASSERT_TRUE(recorder->isRecordingNotes());
    auto* device = openDevice(tones);
    ASSERT_NE(device, nullptr);

    // Silence laced with NaN and infinities: mapped to 0, it never sets off a take.
    tones.badSamples = true;
    // The buffers are allocated before the guard exists, so only what the callback itself
    // allocates is counted.
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    left[0] = std::numeric_limits<float>::quiet_NaN();
    left[1] = std::numeric_limits<float>::infinity();
    right[2] = -std::numeric_limits<float>::infinity();
    const float* inputs[2] = { left.data(), right.data() };
    {
        tembra::test::AllocationGuard guard;
        // 40 blocks of 512 are 20,480 frames, well under the 65,536 that may wait for the timer;
        // more than that would count as an interruption and spoil the check.
        for (int block = 0; block < 40; ++block)
            recorder->audioDeviceIOCallbackWithContext(inputs, 2, nullptr, 0, 512, {});
        EXPECT_EQ(guard.allocations(), 0u);
    }
    recorder->timerCallback();
    EXPECT_EQ(recorder->getCapture().state, State::Listening) << "0.28 s of sanitised silence, no onset";
    // The device now delivers its own bad samples as well. 48,000 frames in one go still fit below
    // the same limit.
    device->pump(48000);
    recorder->timerCallback();
    EXPECT_NE(recorder->getCapture().state, State::Recording);
    // A single NaN reaching the level calculation could stick there, so the displayed level is
    // checked as well as the state.
    EXPECT_TRUE(std::isfinite(recorder->getDisplayLevel()));
    EXPECT_EQ(recorder->getMessage(), "");

    // Out-of-range samples are clamped to full scale.
    std::fill(left.begin(), left.end(), 5.0f);
    // One block at 5.0 is enough to start a take, and the level reads 1.0 because clamping comes
    // before measuring.
    recorder->audioDeviceIOCallbackWithContext(inputs, 2, nullptr, 0, 512, {});
    recorder->timerCallback();
    EXPECT_EQ(recorder->getCapture().state, State::Recording);
    EXPECT_FLOAT_EQ(recorder->getDisplayLevel(), 1.0f);
}

TEST_F(InstrumentRecorder, DeviceChangeOrOverrunInterruptsAndResumeRetakesThatNote)
{
    startTwoNotes({ 48, 54 });
    play(3.0);
    ASSERT_EQ(recorder->getRecordings().size(), 1u);

    // Overrun: more than 65,536 frames arrive before the timer drains them.
    openDevice(tones)->pump(70000);
    recorder->timerCallback();
    EXPECT_EQ(recorder->getMessage(), "Input was interrupted. Resume to retry the current note.");
    EXPECT_FALSE(recorder->isRecordingNotes());
    EXPECT_EQ(recorder->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(recorder->guide(), "Recording paused. Resume when ready.");

    // The finished take of 48 is kept, so the resumed recording goes on with 54. It waits for
    // quiet first, otherwise a tone still sounding could be cut in halfway.
    recorder->startButton.onClick();
    ASSERT_TRUE(recorder->isRecordingNotes());
    EXPECT_EQ(recorder->note(), 54);
    EXPECT_EQ(recorder->getCapture().state, State::WaitingForQuiet) << "resumes from the quiet wait";
    EXPECT_EQ(recorder->getMessage(), "");

    // A device restart while recording.
    openDevice(tones)->restart();
    recorder->timerCallback();
    EXPECT_EQ(recorder->getMessage(), "Input was interrupted. Resume to retry the current note.");
    EXPECT_EQ(recorder->getRecordings().size(), 1u);
}

TEST_F(InstrumentRecorder, RetakeWaitsForARunningTakeAndOtherwiseReRecordsTheLastNote)
{
    // Slot two is the normal take of 54, the silent slot separates it from the retake, and slot
    // four supplies the tone for that retake.
    startTwoNotes({ 48, 54, -1, 54 });
    play(2.6);
    ASSERT_EQ(recorder->getRecordings().size(), 1u);
    play(1.0); // the second tone is sounding
    ASSERT_EQ(recorder->getCapture().state, State::Recording);
    EXPECT_FALSE(recorder->retakeButton.isEnabled());
    // Calling retake() directly passes by the disabled button and shows that the method itself
    // refuses while a take is running.
    recorder->retake();
    EXPECT_EQ(recorder->getRecordings().size(), 1u);
    EXPECT_TRUE(recorder->isRecordingNotes());

    play(1.5);
    ASSERT_TRUE(recorder->isAllCaptured());
    ASSERT_EQ(recorder->getRecordings().size(), 2u);
    // With no take running, retake() drops the newest recording and goes straight back to
    // recording its note, with no extra start.
    recorder->retake();
    EXPECT_EQ(recorder->getRecordings().size(), 1u);
    EXPECT_FALSE(recorder->isAllCaptured());
    EXPECT_TRUE(recorder->isRecordingNotes());
    EXPECT_EQ(recorder->note(), 54);
    play(4.5);
    EXPECT_EQ(recorder->getRecordings().size(), 2u);
    EXPECT_TRUE(recorder->getRecordings().back().file.existsAsFile());
}

TEST_F(InstrumentRecorder, RecordsSavesAndLinksTheInstrumentIntoTheLibrary)
{
    // Outer spaces and the trailing dot are removed, which leaves "My Piano" for both the folder
    // and the SFZ.
    recorder->nameEditor.setText("  My Piano. ", false);
    recorder->refreshGroups("Ungrouped");
    recordAll(octaveIdC3, 1, 6);
    const auto folder = recorder->getRecordingFolder();
    EXPECT_EQ(folder.getParentDirectory(), recordingsRoot());
    EXPECT_TRUE(folder.getFileName().matchesWildcard("My Piano - ????????", false)) << folder.getFileName();
    // Eight lower-case hex digits follow the name, so drafts of the same name get different
    // folders.
    EXPECT_TRUE(folder.getFileName().getLastCharacters(8).containsOnly("0123456789abcdef"));
    EXPECT_TRUE(folder.isAChildOf(scratch.folder()));

    const auto& recordings = recorder->getRecordings();
    ASSERT_EQ(recordings.size(), 2u);
    for (const auto& r : recordings)
    {
        EXPECT_EQ(r.file.getFileName(), r.note == 48 ? "Note-048.wav" : "Note-054.wav");
        const auto wav = readWav(r.file);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.bits, 24);
        EXPECT_EQ(wav.rate, 48000.0);
        // Whether a loop is found depends on the recorded audio, so the length is checked only for
        // a looped take. loopEnd is exclusive and therefore equals the number of frames.
        if (r.loopStart < r.loopEnd)
        {
            EXPECT_EQ(wav.audio.getNumSamples(), r.loopEnd) << "a looped take ends at its loop end";
        }
        // The right channel is 0.8 of the left (24-bit steps aside).
        const int mid = wav.audio.getNumSamples() / 2;
        // One 24-bit step is about 1.2e-7, so this tolerance absorbs rounding and still catches a
        // wrong channel gain.
        EXPECT_NEAR(wav.audio.getSample(1, mid), 0.8f * wav.audio.getSample(0, mid), 1.0e-5f);
        EXPECT_GT(wav.audio.getMagnitude(0, 0, wav.audio.getNumSamples()), 0.3f);
    }
    EXPECT_TRUE(recorder->saveButton.isEnabled());
    EXPECT_EQ(recorder->guide(), "All notes captured. Save your instrument.");

    // Fetched before saving, because a successful save closes the draft and clears its paths.
    const auto sfz = recorder->getSfzFile();
    EXPECT_EQ(sfz.getFileName(), "My Piano.sfz");
    Tembra3WavetableLibrary::ImportResult saved;
    recorder->onInstrumentSaved = [&saved](const Tembra3WavetableLibrary::ImportResult& r) { saved = r; };
    recorder->saveButton.onClick();
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_TRUE(recorder->getRecordingFolder() == juce::File()) << "the draft is closed";
    EXPECT_TRUE(recorder->getNotes().empty());
    EXPECT_EQ(recorder->startButton.getButtonText(), "START RECORDING");

    // The files stay where they are; the SFZ is UTF-8 with CR LF lines.
    ASSERT_TRUE(sfz.existsAsFile());
    juce::MemoryBlock bytes;
    sfz.loadFileAsData(bytes);
    const juce::String written = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
    // The border between 48 and 54 lies at their average, 51, which belongs to the lower note; the
    // upper zone starts at 52.
    EXPECT_TRUE(written.startsWith("<group>\r\n<region>lokey=48 hikey=51 pitch_keycenter=48"));
    EXPECT_TRUE(written.contains("<region>lokey=52 hikey=59 pitch_keycenter=54"));
    EXPECT_TRUE(written.endsWith(".wav\r\n"));
    // With every CR LF pair removed, a remaining LF would be a line ended without its CR.
    EXPECT_FALSE(written.replace("\r\n", "").containsChar('\n'));
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), '<') << "no byte-order mark";

    const auto* entry = library.findEntry(saved.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->group, "Ungrouped");
}

TEST(InstrumentRecorderSfz, ZonesSplitBetweenNotesAndLoopsEndOneFrameEarly)
{
    using Recording = Tembra3InstrumentRecorder::Recording;
    // Nothing is read from or written to this path; only the file name ends up in the SFZ text.
    const auto take = [](int note, int loopStart, int loopEnd) {
        return Recording { juce::File("/x").getChildFile(tembra::ui::recorder::takeFileName(note)), note, loopStart, loopEnd };
    };
    using tembra::ui::recorder::sfzText;
    // Equal loop points mean no loop, with the longer release of 0.55. The second take loops up to
    // 36800 exclusive, and since SFZ counts loop_end as part of the loop, 36799 is written.
    EXPECT_EQ(sfzText({ take(48, 0, 0), take(54, 20000, 36800) }, 48, 59),
              "<group>\r\n"
              "<region>lokey=48 hikey=51 pitch_keycenter=48 ampeg_release=0.55 loop_mode=no_loop sample=Note-048.wav\r\n"
              "<region>lokey=52 hikey=59 pitch_keycenter=54 ampeg_release=0.25 loop_mode=loop_continuous loop_start=20000 "
              "loop_end=36799 sample=Note-054.wav\r\n");
    // A single take covers the whole range, below its root as well as above it.
    EXPECT_EQ(sfzText({ take(60, 0, 0) }, 48, 71),
              "<group>\r\n<region>lokey=48 hikey=71 pitch_keycenter=60 ampeg_release=0.55 loop_mode=no_loop sample=Note-060.wav\r\n");
    // An odd sum rounds down: 48 and 51 average 49.5, so the lower zone ends at 49 and the upper
    // starts at 50.
    const auto split = sfzText({ take(48, 0, 0), take(51, 0, 0) }, 48, 59);
    EXPECT_TRUE(split.contains("lokey=48 hikey=49 pitch_keycenter=48")) << split;
    EXPECT_TRUE(split.contains("lokey=50 hikey=59 pitch_keycenter=51")) << split;
    std::vector<Recording> everyKey;
    for (int n = 48; n < 72; ++n)
        everyKey.push_back(take(n, 0, 0));
    const auto lines = juce::StringArray::fromTokens(sfzText(everyKey, 48, 71), "\n", {});
    ASSERT_EQ(lines.size(), 26); // <group>, 24 regions, the empty rest after the last CR LF
    for (int n = 48; n < 72; ++n)
        EXPECT_TRUE(lines[n - 47].startsWith("<region>lokey=" + juce::String(n) + " hikey=" + juce::String(n) + " ")) << n;
    EXPECT_EQ(tembra::ui::recorder::takeFileName(108), "Note-108.wav");
    EXPECT_EQ(tembra::ui::recorder::takeFileName(5), "Note-005.wav");
}

TEST_F(InstrumentRecorder, SfzZonesFollowTheRecordedNotes)
{
    recordAll(octaveIdC3, 1, 6);
    const auto& r = recorder->getRecordings();
    ASSERT_EQ(r.size(), 2u);
    // The recorder decides from the audio whether a take loops, so the expected text is built from
    // each take's own loop points instead of fixed numbers.
    const auto loopPart = [](const Tembra3InstrumentRecorder::Recording& take) {
        return take.loopStart < take.loopEnd ? " ampeg_release=0.25 loop_mode=loop_continuous loop_start="
                                                   + juce::String(take.loopStart) + " loop_end=" + juce::String(take.loopEnd - 1)
                                             : juce::String(" ampeg_release=0.55 loop_mode=no_loop");
    };
    // Built while r still refers to the finished takes; the discard further down empties that
    // list.
    const juce::String expected = "<group>\r\n<region>lokey=48 hikey=51 pitch_keycenter=48" + loopPart(r[0])
                                  + " sample=Note-048.wav\r\n<region>lokey=52 hikey=59 pitch_keycenter=54" + loopPart(r[1])
                                  + " sample=Note-054.wav\r\n";
    EXPECT_EQ(recorder->sfzText(), expected);
    // Closes the first draft, so the next plan starts a new instrument instead of resuming this
    // one.
    recorder->discard();

    // Notes 48 and 51 split at 49 / 50; one octave every 3 semitones reaches 59.
    recordAll(octaveIdC3, 1, 3);
    // The takes are 48, 51, 54 and 57. Averages rounded down give the borders 49, 52 and 55, and
    // the last zone runs on to 59, the end of the octave.
    const auto text = recorder->sfzText();
    EXPECT_TRUE(text.contains("<region>lokey=48 hikey=49 pitch_keycenter=48")) << text;
    EXPECT_TRUE(text.contains("<region>lokey=50 hikey=52 pitch_keycenter=51")) << text;
    EXPECT_TRUE(text.contains("<region>lokey=56 hikey=59 pitch_keycenter=57")) << text;
}

TEST_F(InstrumentRecorder, FailedWritesKeepTheDraftAndLeaveNoPartialFiles)
{
    startTwoNotes({ 48, 54, -1, 54 });
    play(2.6);
    ASSERT_EQ(recorder->getRecordings().size(), 1u);
    const auto folder = recorder->getRecordingFolder();

    // The folder vanishes under the second take: no WAV, the draft and the first recording stay.
    const auto first = recorder->getRecordings().front().file;
    juce::MemoryBlock firstBytes;
    first.loadFileAsData(firstBytes);
    const auto aside = folder.getSiblingFile("aside");
    // Moving the folder while the second note is still to come makes that write fail without
    // touching the first take.
    ASSERT_TRUE(folder.moveFileTo(aside));
    play(2.5);
    EXPECT_EQ(recorder->getMessage(), "Could not write the WAV. Resume to retry this note.");
    EXPECT_FALSE(recorder->isRecordingNotes());
    EXPECT_EQ(recorder->getRecordings().size(), 1u);
    EXPECT_FALSE(folder.getChildFile("Note-054.wav").exists());
    EXPECT_EQ(recorder->getRecordingFolder(), folder);
    ASSERT_TRUE(aside.moveFileTo(folder));
    // Only Note-048.wav may be there; a leftover temporary file would make the count two.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file left behind";

    // RESUME retries the note (the device stood still while paused).
    recorder->start();
    play(6.0);
    ASSERT_TRUE(recorder->isAllCaptured()) << recorder->getMessage();

    // An SFZ that cannot be written keeps the draft.
    ASSERT_TRUE(folder.moveFileTo(aside));
    recorder->save();
    EXPECT_EQ(recorder->getMessage(), "Could not save the SFZ.");
    EXPECT_EQ(recorder->getRecordingFolder(), folder);
    ASSERT_TRUE(aside.moveFileTo(folder));

    // A refused import (a take went missing) keeps the draft and its files.
    ASSERT_TRUE(first.moveFileTo(folder.getChildFile("moved.bin")));
    bool called = false;
    recorder->onInstrumentSaved = [&called](const auto&) { called = true; };
    recorder->save();
    EXPECT_FALSE(called);
    EXPECT_FALSE(recorder->getMessage().isEmpty());
    EXPECT_EQ(recorder->getRecordingFolder(), folder);
    EXPECT_EQ(recorder->getRecordings().size(), 2u);
    EXPECT_TRUE(recorder->saveButton.isEnabled());
    EXPECT_TRUE(recorder->getSfzFile().existsAsFile());
}

TEST_F(InstrumentRecorder, DiscardRemovesTheDraftButKeepsAUsersFile)
{
    startTwoNotes({ 48, 54 });
    play(2.6);
    const auto folder = recorder->getRecordingFolder();
    ASSERT_TRUE(folder.getChildFile("Note-048.wav").existsAsFile());
    recorder->discard();
    // The folder held nothing but the recorder's own files, so it goes with them.
    EXPECT_FALSE(folder.exists());
    EXPECT_TRUE(recorder->getRecordingFolder() == juce::File());

    recorder->start();
    const auto second = recorder->getRecordingFolder();
    EXPECT_NE(second, folder) << "two recordings of one name never share a folder";
    play(2.3);
    ASSERT_TRUE(second.getChildFile("Note-048.wav").existsAsFile());
    // A foreign file in the draft folder. Discard may delete only what the recorder wrote, so the
    // folder has to survive with this file in it.
    ASSERT_TRUE(second.getChildFile("notes.txt").replaceWithText("mine"));
    recorder->discard();
    EXPECT_TRUE(second.getChildFile("notes.txt").existsAsFile());
    EXPECT_FALSE(second.getChildFile("Note-048.wav").exists());
}

TEST_F(InstrumentRecorder, HostileNamesStayInsideTheRecordingsFolder)
{
    // Lists everything in the scratch folder except what lies below the recordings folder. The
    // result is sorted because the order of a directory scan is not fixed, and the two lists are
    // compared whole.
    const auto tree = [this] {
        juce::StringArray paths;
        for (const auto& f : scratch.folder().findChildFiles(juce::File::findFilesAndDirectories, true))
            if (!f.isAChildOf(recordingsRoot()))
                paths.add(f.getFullPathName());
        paths.sort(false);
        return paths;
    };
    // The recordings folder is not a child of itself and so appears in the list. Creating it
    // before the first listing keeps it from looking like a stray new entry.
    recordingsRoot().createDirectory();
    const auto before = tree();
    for (const char* typed : { "../../escape", "/etc/passwd", "..\\..\\up", "a/../../b", "C:\\x", "~/home", "~" })
    {
        recorder->nameEditor.setText(typed, false);
        recorder->start();
        const auto folder = recorder->getRecordingFolder();
        ASSERT_NE(folder, juce::File()) << typed << ": " << recorder->getMessage();
        // Being a direct child is stricter than lying somewhere below: a name that created nested
        // folders would fail too.
        EXPECT_EQ(folder.getParentDirectory(), recordingsRoot()) << typed;
        EXPECT_EQ(recorder->getSfzFile().getParentDirectory(), folder) << typed;
        EXPECT_TRUE(folder.isDirectory()) << typed;
        recorder->discard();
    }
    EXPECT_EQ(tree(), before) << "nothing appears outside the recordings folder";
    // Each draft was discarded in turn, so no name may leave a folder behind.
    EXPECT_EQ(recordingsRoot().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(InstrumentRecorder, AMonoInputFeedsBothChannels)
{
    ToneSettings mono;
    mono.inputChannels = 1;
    // Replaces the fixture's stereo device, and a page of its own is built afterwards so that it
    // opens the mono one.
    ToneDeviceScope monoScope(mono);
    Tembra3InstrumentRecorder page(library);
    page.octavesCombo.setSelectedId(1, juce::dontSendNotification);
    page.spacingCombo.setSelectedId(6, juce::dontSendNotification);
    page.start();
    ASSERT_TRUE(page.isRecordingNotes()) << page.getMessage();
    mono.notes = page.getNotes();
    // Stops at the first finished take. The limit of 80 steps is 128,000 frames, about 2.7 s at 48
    // kHz.
    for (int step = 0; step < 80 && page.getRecordings().empty(); ++step)
    {
        openDevice(mono)->pump(1600);
        page.timerCallback();
    }
    ASSERT_EQ(page.getRecordings().size(), 1u);
    const auto wav = readWav(page.getRecordings().front().file);
    ASSERT_EQ(wav.channels, 2);
    // Exact equality is right here because both channels are written from the same samples and
    // round alike. Checking every 97th frame keeps the loop short.
    for (int i = 0; i < wav.audio.getNumSamples(); i += 97)
        ASSERT_EQ(wav.audio.getSample(0, i), wav.audio.getSample(1, i)) << i;
}
