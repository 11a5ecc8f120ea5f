// The ARP / SEQ page's pop-overs through the real processor and editor: the
// melody panel (factory and user melodies, saving, MIDI reading and both
// imports, with their undo steps) and the note clip view, opened by their
// page buttons; pictures of both.
#include "content/melodies/MelodyFile.h"
#include "tests/content/melodies/MidiTestFiles.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/ui/editor/FindOfType.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/pages/Tembra3MelodyPanel.h"
#include "ui/pages/Tembra3NoteClipPanel.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace lf = tembra::test::lookandfeel;
namespace melody = tembra::melody;
namespace midi = tembra::test::midi;

namespace
{
// Three routes into the sequencer must end in this same wording: a factory melody, a user file and
// a MIDI import as steps.
constexpr const char* stepsLoaded = "Loaded into the step sequencer. Hold a note to play.";

// Each test starts on the ARP / SEQ page with no user melodies and an empty undo history, so item
// IDs and canUndo() checks depend on nothing but the test itself.
class MelodyPanels : public EditorFixture
{
protected:
    MelodyPanels()
    {
        // The folder is emptied before the editor opens, because the tests count on their first
        // user file getting item ID 100.
        Tembra3MelodyPanel::directory().deleteRecursively();
        open();
        editor->showEditorPage(static_cast<int>(Tab::arpSeq));
        editor->resized();
        // This comes last, so that anything opening the editor may have recorded cannot pass for
        // an undo step made by the panel.
        undo().clearUndoHistory();
    }
    ~MelodyPanels() override { Tembra3MelodyPanel::directory().deleteRecursively(); }

    juce::UndoManager& undo() { return processor->getUndoManager(); }
    // Values are in the parameter's own units, not 0..1: a full probability reads 100 and a pitch
    // reads in semitones. The ID must exist, since JUCE returns a null pointer for an unknown one.
    float raw(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }
    // Looked up afresh on each call, as a load may replace the node. With no clip stored, JUCE
    // returns an invalid tree, which is what isValid() tests for.
    juce::ValueTree clipNode() { return processor->getParameterState().state.getChildWithName("NoteClipV92"); }

    // Closes whatever the host shows, clicks the page button and then searches the host for a
    // panel of the wanted type, so the test takes the same way in as a user. Fetch the reference
    // again after another panel has been opened.
    template <typename Panel>
    Panel& openPanel(const juce::String& buttonId)
    {
        auto& host = editor->getInspectorHost();
        host.closeInspectors();
        click(buttonId);
        auto* found = tembra::test::editor::findOfType<Panel>(host);
        EXPECT_NE(found, nullptr) << buttonId;
        return *found;
    }
    Tembra3MelodyPanel& melodies() { return openPanel<Tembra3MelodyPanel>("seq.melodies"); }
    Tembra3NoteClipPanel& noteClip() { return openPanel<Tembra3NoteClipPanel>("performance.noteClip.open"); }

    // Item indices and item IDs differ here. Factory entries count from ID 1, so index 2 is ID 3,
    // while user files start at ID 100 in sorted order, so the first of them is index 6 with ID
    // 100.
    static juce::ComboBox& library(Tembra3MelodyPanel& panel)
    {
        return *dynamic_cast<juce::ComboBox*>(findById(panel, "melody.library"));
    }
    static juce::Button& button(Tembra3MelodyPanel& panel, const juce::String& id)
    {
        return *dynamic_cast<juce::Button*>(findById(panel, id));
    }
    // The false argument suppresses the text change message, so a save sees the new name without
    // any typing being reported.
    static void setName(Tembra3MelodyPanel& panel, const juce::String& name)
    {
        dynamic_cast<juce::TextEditor*>(findById(panel, "melody.name"))->setText(name, false);
    }

    // Writes the text as it is, valid or not, which lets tests plant broken files. The folder has
    // to be created because the constructor deleted it. The tests call this before opening the
    // panel whose list they read.
    juce::File userFile(const juce::String& name, const juce::String& text)
    {
        const auto folder = Tembra3MelodyPanel::directory();
        folder.createDirectory();
        const auto file = folder.getChildFile(name + melody::melodyExtension);
        file.replaceWithText(text);
        return file;
    }
    // The name is kept exactly as given, since the panel shows it and derives the melody name from
    // it. The file is noted in created so that TearDown can delete it.
    juce::File midiFile(const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
        file.replaceWithData(bytes.getData(), bytes.getSize());
        created.add(file);
        return file;
    }
    // Handles the temporary MIDI files; the melody folder is removed by the destructor, which runs
    // after this.
    void TearDown() override
    {
        for (auto& f : created)
            f.deleteFile();
    }

    juce::Array<juce::File> created;
};

// --- melodies ---------------------------------------------------------------

TEST_F(MelodyPanels, OffbeatBassLoadsAsOneUndoStep)
{
    set("seqEnabled", 0.0f);
    set("noteClipEnabledV92", 1.0f);
    set("seq2Pitch", 5.0f);
    set("seqRate", 0.0f);
    processor->getParameterState().copyState(); // values reach the tree lazily
    // The history is cleared after the four values have reached the tree, so one undo must lead
    // back to exactly these values and no further.
    undo().clearUndoHistory();

    auto& panel = melodies();
    EXPECT_EQ(panel.getBounds().getWidth(), 640);
    EXPECT_EQ(panel.getBounds().getHeight(), 400);
    auto& box = library(panel);
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(box.getItemText(2), "Offbeat Bass");
    // Choosing an entry is kept silent; the load comes from the button. Calling onClick directly
    // runs it at once, whereas triggerClick would post a message and need the message loop.
    box.setSelectedId(3, juce::dontSendNotification);
    button(panel, "melody.load").onClick();

    EXPECT_EQ(panel.getStatusText(), stepsLoaded);
    EXPECT_EQ(raw("seqLength"), 8.0f);
    EXPECT_EQ(raw("seqRate"), 2.0f);
    EXPECT_EQ(raw("seqEnabled"), 1.0f);
    EXPECT_EQ(raw("noteClipEnabledV92"), 0.0f);
    // One pitch per step of the eight-step pattern. The zeros at steps 1, 3 and 5 belong to rests,
    // while those at steps 2 and 8 are sounding root notes.
    const int pitches[] = { 0, 0, 0, 7, 0, 3, 10, 0 };
    // The accent falls on the first of every four steps: n = 5 gives (5 - 1) % 4 = 0 and so 100, n
    // = 6 gives 78.
    const float velocities[] = { 100.0f, 78.0f, 78.0f, 78.0f };
    // All 32 steps are checked although the melody uses 8, because a load also overwrites the
    // steps beyond its length. Leftovers there would sound as soon as someone raised the length.
    for (int n = 1; n <= 32; ++n)
    {
        const auto step = "seq" + juce::String(n);
        const bool rest = n == 1 || n == 3 || n == 5 || n > 8;
        EXPECT_EQ(raw(step + "Probability"), rest ? 0.0f : 100.0f) << n;
        EXPECT_EQ(raw(step + "Pitch"), n <= 8 ? static_cast<float>(pitches[n - 1]) : 0.0f) << n;
        EXPECT_EQ(raw(step + "Velocity"), velocities[(n - 1) % 4]) << n;
        EXPECT_EQ(raw(step + "Gate"), n % 2 == 1 ? 90.0f : 65.0f) << n;
        EXPECT_EQ(raw(step + "Ratchet"), 1.0f) << n;
        EXPECT_EQ(raw(step + "Mod"), 0.0f) << n;
    }
    EXPECT_EQ(undo().getUndoDescription(), "Load step melody");
    undo().undo();
    EXPECT_EQ(raw("seq2Pitch"), 5.0f);
    // The test never set the length, so 16 is the value from before the load. It shows that the
    // undo covers parameters besides those set above.
    EXPECT_EQ(raw("seqLength"), 16.0f);
    EXPECT_EQ(raw("seqEnabled"), 0.0f);
    EXPECT_EQ(raw("noteClipEnabledV92"), 1.0f);
    EXPECT_FALSE(undo().canUndo()) << "one step";
}

TEST_F(MelodyPanels, AStepMelodyFileShortOfOneStepChangesNothing)
{
    // The snapshot holds normalised values, so 1.0 stands for the top of the pitch range and reads
    // back as 24 once loaded.
    auto pattern = processor->captureSequencerPattern();
    pattern.setProperty("seq7Pitch", 1.0, nullptr); // +24
    userFile("Full", pattern.toXmlString());
    // Removes a single property of the last step. Everything else equals the complete file, so the
    // refusal can have no other cause.
    pattern.removeProperty("seq32Mod", nullptr);
    userFile("Short", pattern.toXmlString());

    auto& panel = melodies();
    auto& box = library(panel);
    ASSERT_EQ(panel.getUserFiles().size(), 2);
    EXPECT_EQ(box.getItemText(6), "Full");
    box.setSelectedId(101, juce::dontSendNotification); // "Short"
    button(panel, "melody.load").onClick();
    EXPECT_EQ(panel.getStatusText(), "Incomplete step melody.");
    // The short file also carries the raised pitch of step 7. A load that wrote values until it
    // met the gap would leave 24 here.
    EXPECT_EQ(raw("seq7Pitch"), 0.0f);
    EXPECT_FALSE(undo().canUndo());

    box.setSelectedId(100, juce::dontSendNotification);
    button(panel, "melody.load").onClick();
    EXPECT_EQ(panel.getStatusText(), stepsLoaded);
    EXPECT_EQ(raw("seq7Pitch"), 24.0f);
    EXPECT_EQ(raw("seqEnabled"), 1.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Load user melody");
}

TEST_F(MelodyPanels, FilesAtTheSizeCapLoadAndOneByteMoreIsRefused)
{
    const juce::String head = "<PatternSnapshot seqRate=\"0.5\"";
    // The padding sits inside the tag, where XML ignores spaces. Head, padding and the two closing
    // characters add up to 524288, and as the text is plain ASCII that is also the size in bytes.
    const auto exact = head + juce::String::repeatedString(" ", 524288 - head.length() - 2) + "/>";
    userFile("A exact", exact);
    // One extra space after the head makes 524289 bytes while the XML stays well formed, so size
    // is the sole reason to refuse it.
    userFile("B over", head + " " + exact.substring(head.length()));
    auto& panel = melodies();
    auto& box = library(panel);
    box.setSelectedId(101, juce::dontSendNotification);
    button(panel, "melody.load").onClick();
    EXPECT_EQ(panel.getStatusText(), "Melody exceeds the file size limit.");
    box.setSelectedId(100, juce::dontSendNotification);
    button(panel, "melody.load").onClick();
    EXPECT_EQ(panel.getStatusText(), "Incomplete step melody.") << "read, then refused for its missing steps";
}

TEST_F(MelodyPanels, SavingTwiceNumbersTheFileAndSelectsIt)
{
    set("seq3Pitch", 12.0f);
    auto& panel = melodies();
    button(panel, "melody.save").onClick();
    EXPECT_EQ(panel.getStatusText(), "Enter a name for the melody.");
    // The surrounding spaces must be trimmed before the name is used, as the status and the file
    // name below show.
    setName(panel, "  Riff ");
    button(panel, "melody.save").onClick();
    EXPECT_EQ(panel.getStatusText(), "Saved Riff");
    // The second save starts from the same typed name, finds the file taken and picks a number
    // instead of overwriting the first melody.
    button(panel, "melody.save").onClick();
    EXPECT_EQ(panel.getStatusText(), "Saved Riff (2)");
    const auto folder = Tembra3MelodyPanel::directory();
    EXPECT_TRUE(folder.getChildFile("Riff.tb3melody").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("Riff (2).tb3melody").existsAsFile());
    auto& box = library(panel);
    EXPECT_EQ(box.getText(), "Riff (2)");
    EXPECT_EQ(box.getSelectedId(), 100) << "\"Riff (2)\" sorts first";

    // It reads back as the pattern it saved.
    set("seq3Pitch", 0.0f);
    // The pitch was set back to 0 first, so 12 can come from nowhere but the file. No choice is
    // needed, since saving left the new file selected.
    button(panel, "melody.load").onClick();
    EXPECT_EQ(raw("seq3Pitch"), 12.0f);
}

TEST_F(MelodyPanels, SavingAnEnabledEmptyClipSaysSo)
{
    set("noteClipEnabledV92", 1.0f);
    // With the clip switched on, Save takes the clip and not the steps. No clip is stored here, so
    // there is nothing to write, and no file may be left behind.
    auto& panel = melodies();
    setName(panel, "Empty");
    button(panel, "melody.save").onClick();
    EXPECT_EQ(panel.getStatusText(), "The note clip is empty.");
    EXPECT_FALSE(Tembra3MelodyPanel::directory().getChildFile("Empty.tb3melody").exists());
}

TEST_F(MelodyPanels, AClipFileLoadsOnlyWhenEveryNoteIsPlayable)
{
    const juce::String good = "<NoteClipV92 length=\"2\" loop=\"1\"><Note beat=\"0\" length=\"0.5\" pitch=\"64\" "
                              "velocity=\"0.5\" channel=\"1\"/></NoteClipV92>";
    userFile("A good", good);
    // Pitch 300 lies outside MIDI's 0 to 127. The rest matches the good file, so one bad note is
    // enough to refuse the whole clip.
    userFile("B bad", good.replace("pitch=\"64\"", "pitch=\"300\""));
    auto& panel = melodies();
    auto& box = library(panel);
    box.setSelectedId(101, juce::dontSendNotification);
    button(panel, "melody.load").onClick();
    EXPECT_EQ(panel.getStatusText(), "Unsupported melody file.");
    EXPECT_FALSE(clipNode().isValid());

    box.setSelectedId(100, juce::dontSendNotification);
    button(panel, "melody.load").onClick();
    EXPECT_EQ(panel.getStatusText(), "Clip loaded. Start the host transport to play.");
    ASSERT_EQ(clipNode().getNumChildren(), 1);
    EXPECT_EQ(raw("noteClipEnabledV92"), 1.0f);
    EXPECT_EQ(raw("seqEnabled"), 0.0f);
    // A clip from a user file shares its undo name with a MIDI clip import; the name follows the
    // kind of content, not where it came from.
    EXPECT_EQ(undo().getUndoDescription(), "Load MIDI melody");

    // Saved while playing, the clip is what goes to the file.
    setName(panel, "Clip copy");
    button(panel, "melody.save").onClick();
    const auto saved = melody::readMelodyFile(Tembra3MelodyPanel::directory().getChildFile("Clip copy.tb3melody"));
    EXPECT_TRUE(saved.tree.hasType("NoteClipV92"));
}

TEST_F(MelodyPanels, MidiFilesAreCheckedAndARefusalKeepsThePreviousFile)
{
    auto& panel = melodies();
    EXPECT_FALSE(button(panel, "melody.steps").isEnabled());
    EXPECT_FALSE(button(panel, "melody.channel.1").isEnabled());

    // The notes go to channel 10 on a second track behind an empty one, so channels have to be
    // collected from the notes themselves and not from track positions.
    auto drums = midi::sixteenths({ 36, 38, 36, 38 });
    for (auto& n : drums)
        n.channel = 10;
    panel.readMidi(midiFile("Beat.mid", midi::file({ {}, drums })));
    EXPECT_EQ(panel.getMidiFileName(), "Beat.mid");
    EXPECT_EQ(dynamic_cast<juce::TextEditor*>(findById(panel, "melody.name"))->getText(), "Beat");
    EXPECT_EQ(panel.getStatusText(), melody::text::chooseChannels);
    // Channels that occur in the file are enabled and switched on in advance; the others stay
    // disabled, so a user cannot pick a channel without notes.
    for (int c = 1; c <= 16; ++c)
    {
        auto& toggle = button(panel, "melody.channel." + juce::String(c));
        EXPECT_EQ(toggle.isEnabled(), c == 10) << c;
        EXPECT_EQ(toggle.getToggleState(), c == 10) << c;
    }

    juce::MemoryBlock nineMegabytes(9 * 1024 * 1024, true);
    // The first file is MIDI format 2. The second has a negative division, -(25 * 256 + 40) =
    // -6440, which in a MIDI file means SMPTE time instead of ticks per beat. The third is 9 MiB
    // of zeros.
    const auto refused = { midiFile("Type2.mid", midi::file({ drums }, 2)),
                           midiFile("Smpte.mid", midi::file({ drums }, 0, -(25 << 8 | 40))),
                           midiFile("Large.mid", nineMegabytes) };
    for (const auto& file : refused)
    {
        panel.readMidi(file);
        EXPECT_EQ(panel.getStatusText(), melody::text::fileRefused) << file.getFileName();
        EXPECT_EQ(panel.getMidiFileName(), "Beat.mid");
        EXPECT_TRUE(button(panel, "melody.channel.10").getToggleState());
    }
    // Importing after three refusals proves that the notes of the earlier file were kept, not
    // merely its name and channel buttons.
    button(panel, "melody.clip").onClick();
    EXPECT_EQ(panel.getStatusText(), "Polyphonic clip imported. Start the host transport to play.");
    EXPECT_EQ(clipNode().getNumChildren(), 4) << "the earlier file still imports";

    // A readable file without notes is treated differently from a refused one: it leaves nothing
    // to import, so the clip button goes off.
    panel.readMidi(midiFile("Silent.mid", midi::file({ {} })));
    EXPECT_EQ(panel.getStatusText(), melody::text::noNotes);
    EXPECT_FALSE(button(panel, "melody.clip").isEnabled());
}

TEST_F(MelodyPanels, AMidiMelodyImportsAsStepsOrAsAClip)
{
    auto& panel = melodies();
    auto notes = midi::sixteenths({ 60, 64, 67, 71, 72, 71, 67, 64 });
    // At 480 ticks to the beat a sixteenth is 120 ticks, and 4368 / 480 = 9.1. The eighth note
    // starts at tick 840 and would fill far more than its step.
    notes[7].off = 4368; // the last note ends at beat 9.1
    auto bass = midi::sixteenths({ 36 });
    for (auto& n : bass)
        n.channel = 2;
    panel.readMidi(midiFile("Climb.mid", midi::file({ notes, bass })));

    button(panel, "melody.steps").onClick();
    EXPECT_EQ(panel.getStatusText(), melody::text::notSteps) << "two channels meet on step 1; the last note is long";
    // Dropping channel 2 removes the clash on step 1, which leaves the long last note as the
    // remaining reason for the second refusal.
    button(panel, "melody.channel.2").setToggleState(false, juce::dontSendNotification);
    button(panel, "melody.steps").onClick();
    EXPECT_EQ(panel.getStatusText(), melody::text::notSteps);
    EXPECT_FALSE(undo().canUndo()) << "all or nothing";

    button(panel, "melody.clip").onClick();
    // The bass note stays out because its channel is still off: 8 notes, not 9. A clip accepts the
    // long note that the steps could not hold.
    EXPECT_EQ(clipNode().getNumChildren(), 8);
    // The end at beat 9.1 is carried up to the next quarter beat, 9.25, so the loop does not cut
    // the last note.
    EXPECT_DOUBLE_EQ(static_cast<double>(clipNode().getProperty("length")), 9.25);
    EXPECT_EQ(undo().getUndoDescription(), "Load MIDI melody");

    // Tick 960 is beat 2, the end of step 8. The note now fills exactly one step and the melody
    // can become steps.
    notes[7].off = 960;
    panel.readMidi(midiFile("Climb2.mid", midi::file({ notes })));
    button(panel, "melody.steps").onClick();
    EXPECT_EQ(panel.getStatusText(), stepsLoaded);
    // Pitches are stored as distances from 60, which is also the first note: 64 gives 4 and 72
    // gives 12.
    const float expected[] = { 0, 4, 7, 11, 12, 11, 7, 4 };
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_EQ(raw("seq" + juce::String(n) + "Pitch"), expected[n - 1]) << n;
        EXPECT_EQ(raw("seq" + juce::String(n) + "Probability"), 100.0f) << n;
        EXPECT_EQ(raw("seq" + juce::String(n) + "Gate"), 100.0f) << n;
    }
    EXPECT_EQ(raw("seq9Probability"), 0.0f);
    EXPECT_EQ(raw("seqLength"), 8.0f);
    EXPECT_EQ(raw("seqEnabled"), 1.0f);
    EXPECT_EQ(raw("noteClipEnabledV92"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Load step melody");
}

// --- note clip view -----------------------------------------------------------

TEST_F(MelodyPanels, WithoutAClipTheViewShowsAnEmptyFourBeatLoop)
{
    auto& view = noteClip();
    EXPECT_EQ(view.getComponentID(), "performance.noteClip");
    EXPECT_EQ(view.getWidth(), 760);
    EXPECT_EQ(view.getHeight(), 370);
    EXPECT_EQ(Tembra3NoteClipPanel::summaryOf(view.roll()), "0 NOTES  /  4.00 BEATS  /  LOOP");
    // With no notes to span, the roll falls back to an octave on either side of 60. Pitches 48 to
    // 72 inclusive make 25 rows of 208 / 25 = 8.32 each.
    EXPECT_EQ(view.roll().top, 72);
    EXPECT_EQ(view.roll().bottom, 48);
    EXPECT_FLOAT_EQ(view.roll().rowHeight, 208.0f / 25.0f);
    EXPECT_EQ(view.footerText(), "No note clip is stored in this patch.");
}

TEST_F(MelodyPanels, TheRollSpansTheClipsPitchesAndItsLength)
{
    juce::ValueTree clip("NoteClipV92");
    // A zero length must not reach the drawing code, which scales by it. The summary's 0.02 beats
    // shows the lower bound taking over.
    clip.setProperty("length", 0.0, nullptr);
    clip.setProperty("loop", false, nullptr);
    // The highest pitch is in the middle and the lowest comes first, so the range has to come from
    // a search over all notes. It gives 90 - 30 + 1 = 61 rows.
    for (int pitch : { 30, 90, 60 })
    {
        juce::ValueTree note("Note");
        note.setProperty("pitch", pitch, nullptr);
        clip.appendChild(note, nullptr);
    }
    // A child of another type is neither counted as a note nor allowed to affect the pitch range.
    clip.appendChild(juce::ValueTree("Marker"), nullptr);
    const auto roll = Tembra3NoteClipPanel::rollOf(clip);
    EXPECT_EQ(roll.top - roll.bottom + 1, 61);
    EXPECT_FLOAT_EQ(roll.rowHeight, 208.0f / 61.0f);
    EXPECT_EQ(Tembra3NoteClipPanel::summaryOf(roll), "3 NOTES  /  0.02 BEATS  /  ONE SHOT");
}

TEST_F(MelodyPanels, TheClipSwitchIsAHostParameter)
{
    auto& view = noteClip();
    auto* playback = dynamic_cast<juce::ComboBox*>(findById(view, "performance.noteClip.enabled"));
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->getSelectedId(), 1);
    // Item IDs are one above the parameter value, so ID 2 means 1. The synchronous notification
    // makes the change arrive before the next line reads it.
    playback->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(raw("noteClipEnabledV92"), 1.0f);
    auto* input = dynamic_cast<juce::ComboBox*>(findById(view, "performance.noteClip.input"));
    input->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(raw("noteClipInputV92"), 1.0f);
    editor->getInspectorHost().closeInspectors();
}

// --- pictures -------------------------------------------------------------------

class MelodyPanelPictures : public MelodyPanels
{
protected:
    // As a member it stays in force for the whole test, and being in the derived class it is
    // released before the fixture beneath it is torn down.
    lf::PinnedFontScope fonts;
};

TEST_F(MelodyPanelPictures, BothPopOvers)
{
    ASSERT_TRUE(fonts.loaded());
    const auto background = dynamic_cast<Tembra3LookAndFeel&>(editor->getLookAndFeel()).getPalette().background;
    userFile("Riff", processor->captureSequencerPattern().toXmlString());
    auto& panel = melodies();
    auto notes = midi::sixteenths({ 60, 64, 67, 71 });
    // Moves the last note to another channel so that the picture shows two channels switched on
    // among the disabled ones.
    notes[3].channel = 3;
    panel.readMidi(midiFile("Arpeggio Sketch.mid", midi::file({ notes })));
    lf::expectMatchesGolden(lf::paintOver(panel, background), "panel_sequencer_melodies", 60);

    // A chord, a run and a quiet note over eight beats.
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 8.0, nullptr);
    clip.setProperty("loop", true, nullptr);
    // The three arrays are read in parallel, one index per note, so they and the loop's count of 9
    // must change together. Indices 0 to 2 share beat 0 as the chord, and index 8 is the quiet
    // note.
    const double beats[] = { 0, 0, 0, 2, 2.5, 3, 3.5, 4, 6 };
    const int pitches[] = { 48, 55, 64, 67, 69, 71, 72, 76, 40 };
    const double lengths[] = { 2, 2, 2, 0.5, 0.5, 0.5, 0.5, 2, 1.5 };
    for (int i = 0; i < 9; ++i)
    {
        juce::ValueTree note("Note");
        note.setProperty("beat", beats[i], nullptr);
        note.setProperty("length", lengths[i], nullptr);
        note.setProperty("pitch", pitches[i], nullptr);
        note.setProperty("velocity", i == 8 ? 0.2 : 0.9, nullptr);
        note.setProperty("channel", 1, nullptr);
        clip.appendChild(note, nullptr);
    }
    // The clip is stored before the view is opened, so the view finds it on its first reading.
    processor->loadMelodyClip(clip);
    auto& view = noteClip();
    lf::expectMatchesGolden(lf::paintOver(view, background), "panel_note_clip", 60);
    editor->getInspectorHost().closeInspectors();
}
} // namespace
