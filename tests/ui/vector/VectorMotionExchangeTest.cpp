// The motion exchange document with a real processor: round trips, the
// reader's refusals (shape, version, missing values, range, precision,
// Start/End, size, nesting), one undo step for a load, files in the
// "Vector Motion" folder (bounded reads, atomic replace, hostile names), and
// the pad's COPY / PASTE / SAVE / LOAD.
#include "tests/support/ScratchUserDataFolder.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "tests/ui/ControlTestKit.h"
#include "ui/vector/Tembra3VectorPad.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace
{
using Exchange = Tembra3VectorMotionExchange;

// Needs count of at least 2, since the divisor below is count - 1 and a single point would give
// 0/0. The x values run from -0.5 to 0.5 while y alternates between 0.25 and -0.25, so neighbours
// differ and a lost or shifted point shows up when paths are compared.
tembra::RecordedVectorPath zigzagPath(int count)
{
    tembra::RecordedVectorPath p;
    p.count = count;
    p.timed = true;
    p.hasFlags = true;
    p.cycleSeconds = 1.5f;
    for (int i = 0; i < count; ++i)
    {
        // For nine points, i = 2 gives u = 0.25 and x = -0.25. The last point gets u = 1 exactly,
        // so the times span the full range from 0 to 1.
        const float u = static_cast<float>(i) / static_cast<float>(count - 1);
        p.points[static_cast<size_t>(i)] = { -0.5f + u, (i % 2 == 0) ? 0.25f : -0.25f };
        p.times[static_cast<size_t>(i)] = u;
        // One jump mark at index 3 gives the flags something to carry. The callers here use five
        // points or more, so the mark falls on an interior point.
        p.flags[static_cast<size_t>(i)] = i == 3 ? tembra::RecordedVectorPath::jumpMark : 0;
    }
    return p;
}

// A text document built member by member (for the reader's edge cases).
juce::String documentText(const juce::var& version, const juce::var& shape, int valueCount,
                          const std::function<void(juce::DynamicObject&)>& edit = {}, const juce::String& path = {})
{
    // The object is reference counted and holder keeps it alive until the text is made. The raw
    // pointer is only for filling it in.
    auto* root = new juce::DynamicObject();
    const juce::var holder(root);
    root->setProperty("format", "Tembra3.VectorMotion");
    root->setProperty("version", version);
    root->setProperty("shape", shape);
    root->setProperty("path", path);
    // Handed to root at once, so root keeps this object alive while the raw pointer is still used
    // by the loop and by edit.
    auto* values = new juce::DynamicObject();
    root->setProperty("parameters", juce::var(values));
    // One value for each parameter id, in the order of Exchange::parameterIds, so valueCount must
    // not exceed 22. The tests pass 22 values for version 3, 20 for version 2 and 18 for version
    // 1. Index 14 is the amount and 16 the start, which later tests read by number.
    const float defaults[] = { 0.2f, 0, 2, 0, 0, 0, 100, 100, 20, 0, 0, 0, 0, 0, 100, 0, 0, 100, 0, 1, 0, 0 };
    for (int i = 0; i < valueCount; ++i)
        values->setProperty(Exchange::parameterIds[static_cast<size_t>(i)], defaults[i]);
    // Runs after the defaults are in place, so an edit replaces a single valid value and the rest
    // of the document stays acceptable. An empty function is skipped.
    if (edit)
        edit(*values);
    return juce::JSON::toString(holder);
}
} // namespace

// Tests share one static processor, so what one test leaves in it can reach the next. The two
// static helpers wrap decode() for the refused and the accepted case and check its contract on the
// way, so a test only has to state the text and the result.
class VectorMotionExchangeTest : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
        // Cleared last, so that nothing done during setup can be undone or counted by a test.
        processor->getUndoManager().clearUndoHistory();
    }
    static Tembra3VectorMotionPathState& paths() { return processor->getVectorMotionPathState(); }

    static juce::String refusal(const juce::String& text)
    {
        Exchange::Document d;
        // Shape 7 is a marker that no refused document in these tests carries. If decode() wrote
        // its result before it had finished checking, the 7 would be gone.
        d.shape = 7;
        juce::String error = "untouched";
        EXPECT_FALSE(Exchange::decode(text, *processor, d, error)) << text;
        EXPECT_EQ(d.shape, 7) << "a refused document leaves the caller's document alone";
        return error;
    }
    static Exchange::Document accepted(const juce::String& text)
    {
        Exchange::Document d;
        // Starts out filled so that the empty check below proves decode() clears the message on
        // success, and does not merely leave it alone.
        juce::String error = "stale";
        EXPECT_TRUE(Exchange::decode(text, *processor, d, error)) << error;
        EXPECT_TRUE(error.isEmpty());
        return d;
    }
};

TEST_F(VectorMotionExchangeTest, ARecordedMotionRoundTripsThroughItsText)
{
    paths().set(zigzagPath(9), nullptr);
    // Values such as 0.2, -37.3 and 81.2 have no exact binary form, so they come back equal only
    // if the text carries enough digits.
    const std::pair<const char*, float> settings[] = { { "vectorMotionRecorded", 1.0f }, { "vectorMotionRateHz", 0.2f },
                                                        { "vectorMotionRotate", -37.3f }, { "vectorMotionFlipY", 1.0f },
                                                        { "vectorMotionStart", 12.5f },   { "vectorMotionEnd", 81.2f },
                                                        { "vectorMotionPausesV87", 1.0f }, { "vectorMotionStepsV84", 4.0f } };
    for (const auto& [id, value] : settings)
        setPlain(id, value);
    // The decoded document is compared with this capture and not with the numbers above, so
    // rounding inside a parameter cannot be mistaken for a loss in the text.
    const auto captured = Exchange::capture(*processor);
    ASSERT_EQ(captured.shape, Exchange::recordedShape);
    const auto text = Exchange::encode(captured);
    EXPECT_TRUE(text.contains("\n")) << "multi-line JSON";
    EXPECT_TRUE(text.startsWith("{") && text.contains("\"format\": \"Tembra3.VectorMotion\""));
    // The order of the members is checked too: format before version, shape before path, and the
    // parameters in the order of their ids.
    EXPECT_LT(text.indexOf("\"format\""), text.indexOf("\"version\""));
    EXPECT_LT(text.indexOf("\"shape\""), text.indexOf("\"path\""));
    EXPECT_LT(text.indexOf("vectorMotionRateHz"), text.indexOf("vectorMotionPausesV87"));

    const auto back = accepted(text);
    EXPECT_EQ(back.shape, captured.shape);
    EXPECT_TRUE(back.path == captured.path);
    for (size_t i = 0; i < back.values.size(); ++i)
        EXPECT_EQ(back.values[i], captured.values[i]) << Exchange::parameterIds[i] << ": a float survives its text exactly";
}

TEST_F(VectorMotionExchangeTest, CaptureNamesTheShapeTheParametersExpress)
{
    // Four parameters together express one shape number, with a fixed precedence: Recorded gives
    // 4, otherwise ShapeV86 gives 13, otherwise a ShapeV84 of n above zero gives 4 + n, otherwise
    // Shape is used as it is.
    struct Case
    {
        float recorded, v86, v84, shape;
        int expected;
    };
    // In the fifth row ShapeV84 = 3 alone would mean 4 + 3 = 7, but ShapeV86 is on and wins with
    // 13. The sixth row adds Recorded, which beats both and gives 4.
    const Case cases[] = { { 0, 0, 0, 2, 2 }, { 0, 0, 0, 3, 3 }, { 0, 0, 1, 2, 5 },  { 0, 0, 8, 0, 12 },
                           { 0, 1, 3, 1, 13 }, { 1, 1, 3, 1, 4 }, { 0, 0, 0, 0, 0 } };
    for (const auto& c : cases)
    {
        // All four are written for each case, because the processor keeps the values of the case
        // before.
        setPlain("vectorMotionRecorded", c.recorded);
        setPlain("vectorMotionShapeV86", c.v86);
        setPlain("vectorMotionShapeV84", c.v84);
        setPlain("vectorMotionShape", c.shape);
        EXPECT_EQ(Exchange::capture(*processor).shape, c.expected);
    }
}

TEST_F(VectorMotionExchangeTest, TheReaderRefusesWhatIsNotAValidDocument)
{
    struct Case
    {
        const char* what;
        juce::String text;
        const char* message;
    };
    // A valid document followed by blanks, which JSON permits, so its size is the only reason left
    // to refuse it.
    const juce::String tooLarge = documentText(3, 0, 22) + juce::String::repeatedString(" ", 65536);
    // The 60,000 brackets and their wrapper stay under 65,536 characters, so the text passes the
    // size check and is refused for its nesting. A parser that recursed freely would go 30,000
    // levels deep here.
    const juce::String deep = "{\"format\":\"Tembra3.VectorMotion\",\"parameters\":" + juce::String::repeatedString("[", 30000)
                            + juce::String::repeatedString("]", 30000) + "}";
    // Each row breaks one rule, so the message tells which check refused it. Shape 5 is refused
    // for version 1 only; version 2 takes it. Shape 4 is the recorded one and needs a path. An
    // amount of 100.001 is out of range, whereas the next test shows 100.00005 being clamped, so
    // the tolerance lies between those two. A playback of 1.5 is within range but is not a whole
    // choice.
    const Case cases[] = {
        { "too large", tooLarge, "The motion document is too large." },
        { "not JSON", "hello", "This is not a supported Tembra3 motion document." },
        { "deep nesting", deep, "This is not a supported Tembra3 motion document." },
        { "other format", documentText(3, 0, 22).replace("Tembra3.VectorMotion", "Tembra3.Motion"),
          "This is not a supported Tembra3 motion document." },
        { "version as text", documentText("3", 0, 22), "This motion document version is not supported." },
        { "version 4", documentText(4, 0, 22), "This motion document version is not supported." },
        { "v1 shape 5", documentText(1, 5, 18), "The motion shape is invalid." },
        { "shape 14", documentText(3, 14, 22), "The motion shape is invalid." },
        { "shape 2.5", documentText(3, 2.5, 22), "The motion shape is invalid." },
        { "negative shape", documentText(3, -1, 22), "The motion shape is invalid." },
        { "recorded without path", documentText(3, 4, 22), "The motion recording or its settings are invalid." },
        { "v3 without the newest values", documentText(3, 0, 20),
          "The motion document has a missing or invalid control value." },
        { "value as text", documentText(3, 0, 22, [](juce::DynamicObject& v) { v.setProperty("vectorMotionAmount", "100"); }),
          "The motion document has a missing or invalid control value." },
        { "1e-3 past the end", documentText(3, 0, 22, [](juce::DynamicObject& v) { v.setProperty("vectorMotionAmount", 100.001); }),
          "A motion control value is out of range." },
        { "playback 1.5", documentText(3, 0, 22, [](juce::DynamicObject& v) { v.setProperty("vectorMotionPlayback", 1.5); }),
          "A motion control value has invalid precision." },
        { "Start 50 End 50.5", documentText(3, 0, 22, [](juce::DynamicObject& v) {
              // Both values are in range when taken alone. Only their distance of 0.5 is refused;
              // the next test shows that exactly 1 is enough.
              v.setProperty("vectorMotionStart", 50.0);
              v.setProperty("vectorMotionEnd", 50.5);
          }),
          "The motion Start/End range must span at least one percent." },
    };
    // refusal() also checks for each row that the caller's document was left as it was.
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.text), c.message) << c.what;
}

TEST_F(VectorMotionExchangeTest, TheReaderTakesOlderVersionsNumbersAndTinyOvershoots)
{
    // Version 2 ends after 20 values. The last two are filled with defaults here, while a version
    // 3 document with the same 20 values is refused.
    const auto v2 = accepted(documentText(2, 5, 20));
    EXPECT_EQ(v2.shape, 5);
    EXPECT_EQ(v2.values[20], 0.0f) << "capture takes its default";
    EXPECT_EQ(v2.values[21], 0.0f) << "pauses take their default";
    EXPECT_EQ(accepted(documentText(3.0, 0, 22)).shape, 0) << "3.0 is version 3";
    // Floats near 100 are about 0.0000076 apart, so 100.00005 does not simply round to 100. The
    // exact equality below therefore shows a real clamp.
    const auto clamped = accepted(documentText(3, 0, 22, [](juce::DynamicObject& v) { v.setProperty("vectorMotionAmount", 100.00005); }));
    EXPECT_EQ(clamped.values[14], 100.0f);
    // A span of exactly one percent is the smallest one accepted, so the limit is inclusive.
    const auto span = accepted(documentText(3, 0, 22, [](juce::DynamicObject& v) {
        v.setProperty("vectorMotionStart", 50.0);
        v.setProperty("vectorMotionEnd", 51.0);
    }));
    EXPECT_EQ(span.values[16], 50.0f);
    // A non-recorded shape drops whatever path it carries.
    const auto shape0 = accepted(documentText(3, 0, 22, {}, Tembra3VectorMotionPathState::encode(zigzagPath(5))));
    EXPECT_EQ(shape0.path.count, 0);
}

TEST_F(VectorMotionExchangeTest, ALoadIsOneUndoStepThatRestoresEverything)
{
    paths().set(zigzagPath(6), nullptr);
    setPlain("vectorMotionRecorded", 1.0f);
    setPlain("vectorMotionEnabled", 1.0f);
    setPlain("vectorMotionRotate", 45.0f);
    setPlain("vectorMotionSmooth", 30.0f);
    (void) state().copyState();
    // copyState() first brings the parameter values into the state tree. Clearing the history
    // after it keeps those writes out of the undo steps counted below.
    processor->getUndoManager().clearUndoHistory();
    const auto before = Exchange::capture(*processor);

    // Shape 13 is the one expressed by ShapeV86, so loading it over a recorded motion has to
    // switch Recorded off and ShapeV86 on.
    auto document = accepted(documentText(3, 13, 22, [](juce::DynamicObject& v) {
        v.setProperty("vectorMotionRotate", -90.0);
        v.setProperty("vectorMotionAmount", 55.5);
    }));
    Exchange::apply(*processor, document);
    EXPECT_EQ(plain("vectorMotionShapeV86"), 1.0f);
    EXPECT_EQ(plain("vectorMotionRecorded"), 0.0f);
    // A load leaves the motion switched off, even though it was on before.
    EXPECT_EQ(plain("vectorMotionEnabled"), 0.0f);
    EXPECT_NEAR(plain("vectorMotionRotate"), -90.0f, 1e-3f);
    EXPECT_NEAR(plain("vectorMotionAmount"), 55.5f, 1e-3f);
    EXPECT_EQ(paths().get().count, 0) << "the stored route is removed";
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Load Vector motion");

    // A shape 6 document afterwards switches Atom off.
    Exchange::apply(*processor, accepted(documentText(3, 6, 22)));
    // Shape 6 maps to ShapeV84 = 6 - 4 = 2. ShapeV86 has to go back to 0 as well, because it takes
    // precedence and would still give 13.
    EXPECT_EQ(plain("vectorMotionShapeV86"), 0.0f);
    EXPECT_EQ(plain("vectorMotionShapeV84"), 2.0f);

    // Two loads, two undos. If a load were split over several undo steps, two calls would not get
    // back to the state captured in before.
    ASSERT_TRUE(processor->getUndoManager().undo());
    ASSERT_TRUE(processor->getUndoManager().undo());
    const auto after = Exchange::capture(*processor);
    EXPECT_EQ(after.shape, before.shape);
    EXPECT_TRUE(after.path == before.path);
    for (size_t i = 0; i < after.values.size(); ++i)
        EXPECT_NEAR(after.values[i], before.values[i], 1e-4f) << Exchange::parameterIds[i];
    // Enabled is checked on its own. So is ShapeV86, because the restored shape is 4 through
    // Recorded, and that would hide a ShapeV86 left on.
    EXPECT_EQ(plain("vectorMotionEnabled"), 1.0f);
    EXPECT_EQ(plain("vectorMotionShapeV86"), 0.0f);
}

TEST_F(VectorMotionExchangeTest, FilesLiveInTheMotionFolderAndAreReadBounded)
{
    // Has to exist before motionFolder() is asked, since the folder is resolved inside this
    // scratch location.
    tembra::test::ScratchUserDataFolder scratch;
    const auto folder = Exchange::motionFolder();
    EXPECT_EQ(folder, scratch.folder().getChildFile("Vector Motion"));
    EXPECT_EQ(folder.getParentDirectory(), scratch.presetRoot().getParentDirectory());

    // Names never leave the folder.
    for (const char* name : { "../../etc/passwd", "..\\..\\evil", "/abs/path/x", "..", "", "sub/../../up.tbmotion" })
    {
        // Only the parent and the extension are compared, so the test leaves open how the unwanted
        // parts of a name are replaced. Even an empty name and ".." must give a file directly
        // inside the folder.
        const auto file = Exchange::fileInMotionFolder(name);
        EXPECT_EQ(file.getParentDirectory(), folder) << name;
        EXPECT_EQ(file.getFileExtension(), ".tbmotion") << name;
    }
    EXPECT_EQ(Exchange::fileInMotionFolder("Sweep").getFileName(), "Sweep.tbmotion");

    // save() does not create folders, as the last case of this test shows, so the folder is made
    // first.
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto file = Exchange::fileInMotionFolder("Sweep");
    paths().set(zigzagPath(12), nullptr);
    setPlain("vectorMotionRecorded", 1.0f);
    const auto captured = Exchange::capture(*processor);
    juce::String error;
    ASSERT_TRUE(Exchange::save(file, captured, error)) << error;
    EXPECT_FALSE(file.loadFileAsString().contains("\r")) << "line feeds only";
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file left behind";

    // The route and the Recorded switch are wiped so that the checks after the load can pass only
    // with what came from the file.
    paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
    setPlain("vectorMotionRecorded", 0.0f);
    ASSERT_TRUE(Exchange::load(file, *processor, error)) << error;
    EXPECT_TRUE(paths().get() == captured.path);
    EXPECT_EQ(plain("vectorMotionRecorded"), 1.0f);

    // Saving a Recorded motion without a route is refused; the file stays.
    Exchange::Document empty;
    // A default Document counts as Recorded with an empty path, which is why the message asks for
    // a route. The load that follows shows the earlier file is still whole.
    EXPECT_FALSE(Exchange::save(file, empty, error));
    EXPECT_EQ(error, "Record a motion route before saving it.");
    EXPECT_TRUE(Exchange::load(file, *processor, error));

    const auto big = folder.getChildFile("Big.tbmotion");
    // The text is valid apart from its length. The message differs from the one decode() gives for
    // long text, so load() turns the file down by itself, before the reader sees it.
    ASSERT_TRUE(big.replaceWithText(documentText(3, 0, 22) + juce::String::repeatedString(" ", 65536)));
    EXPECT_FALSE(Exchange::load(big, *processor, error));
    EXPECT_EQ(error, "The motion file is missing or too large.");
    EXPECT_FALSE(Exchange::load(folder.getChildFile("None.tbmotion"), *processor, error));
    EXPECT_EQ(error, "The motion file is missing or too large.");
    // The parent folder does not exist, so the new file cannot even be opened for writing.
    EXPECT_FALSE(Exchange::save(folder.getChildFile("missing/x.tbmotion"), captured, error));
    EXPECT_EQ(error, "Cannot write the selected motion file.");
}

// Each failure of a save says what went wrong, leaves the old file whole and
// leaves no temporary file behind.
TEST_F(VectorMotionExchangeTest, ASaveFailureSaysWhichStepFailedAndKeepsTheOldFile)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto folder = Exchange::motionFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    paths().set(zigzagPath(12), nullptr);
    setPlain("vectorMotionRecorded", 1.0f);
    const auto captured = Exchange::capture(*processor);

    const auto kept = folder.getChildFile("Kept.tbmotion");
    // Not a motion document on purpose: if a failed save touched the file, the text would no
    // longer be "old".
    ASSERT_TRUE(kept.replaceWithText("old"));
    const auto busy = folder.getChildFile("Busy.tbmotion");
    // create() also makes the parent folders, so Busy.tbmotion becomes a folder with something in
    // it, and a file cannot be moved over it.
    ASSERT_TRUE(busy.getChildFile("inside").create().wasOk()); // a folder in the way

    // The process may not grow a file: the stream's own error comes through.
    const auto withoutRoomToWrite = [&](const juce::File& target, juce::String& error) {
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        struct rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        // By default SIGXFSZ ends the process. With the signal ignored, the write fails with EFBIG
        // instead and save() can report it.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = before;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        const bool saved = Exchange::save(target, captured, error);
        // The limit holds for the whole process, so it is lifted right after the save and before
        // any check prints something. It goes back before the handler does; the other way round, a
        // write in between could end the test run.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        return saved;
    };
    // Has the same signature as the limited save, so one table can hold both.
    const auto plainSave = [&](const juce::File& target, juce::String& error) {
        return Exchange::save(target, captured, error);
    };

    struct Case
    {
        const char* what;
        juce::File target;
        std::function<bool(const juce::File&, juce::String&)> save;
        juce::String message;
    };
    // The rows fail at three different points: opening the new file, putting it in place of the
    // target, and writing its contents. Each has its own message, and the last one passes on the
    // system's text for EFBIG.
    const Case cases[] = {
        { "missing folder", folder.getChildFile("missing/x.tbmotion"), plainSave, "Cannot write the selected motion file." },
        { "folder in the way", busy, plainSave, "Cannot replace the selected motion file." },
        { "no room to write", kept, withoutRoomToWrite, juce::String(std::strerror(EFBIG)) },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE(c.save(c.target, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
    EXPECT_EQ(kept.loadFileAsString(), "old");
    EXPECT_TRUE(busy.isDirectory());
    // Only files are counted, so the Busy folder is left out and the single hit is Kept.tbmotion.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no temporary file left behind";

    juce::String error = "stale";
    // The same target works once the limit is lifted, and a successful save empties a message left
    // from before.
    ASSERT_TRUE(Exchange::save(kept, captured, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(kept.loadFileAsString().startsWith("{"));
}

TEST_F(VectorMotionExchangeTest, ThePadCopiesPastesSavesAndLoads)
{
    tembra::test::ScratchUserDataFolder scratch;
    Tembra3VectorPad pad(*processor);
    pad.setBounds(0, 0, 474, 515);
    juce::String clipboard, alert;
    int alerts = 0;
    // The clipboard, alert and file dialog go through replaceable functions, so the test needs no
    // system clipboard and no window. The numbers given to exchangeMotion() are 0 for copy, 1 for
    // paste, 2 for save and 3 for load.
    pad.readClipboard = [&] { return clipboard; };
    pad.writeClipboard = [&](const juce::String& t) { clipboard = t; };
    pad.showAlert = [&](const juce::String& m) {
        alert = m;
        ++alerts;
    };

    // A Recorded shape without a route copies nothing.
    setPlain("vectorMotionRecorded", 1.0f);
    pad.exchangeMotion(0);
    EXPECT_TRUE(clipboard.isEmpty());

    paths().set(zigzagPath(7), nullptr);
    setPlain("vectorMotionRotate", 12.0f);
    pad.exchangeMotion(0);
    ASSERT_TRUE(clipboard.contains("Tembra3.VectorMotion"));
    // Kept aside because the clipboard is overwritten by the refused document below.
    const auto copied = clipboard;

    // The state is changed after the copy, so the paste has something to bring back.
    setPlain("vectorMotionRotate", 0.0f);
    paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
    pad.exchangeMotion(1);
    // Also covers the copy without a route at the start: it is silent and raises no alert.
    EXPECT_EQ(alerts, 0);
    EXPECT_NEAR(plain("vectorMotionRotate"), 12.0f, 1e-3f);
    EXPECT_EQ(paths().get().count, 7);

    // Version 1 does not know shape 5, so the reader refuses this text and the pad shows the
    // reader's message as it is.
    clipboard = documentText(1, 5, 18);
    pad.exchangeMotion(1);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(alert, "The motion shape is invalid.");
    EXPECT_EQ(paths().get().count, 7) << "a refused paste changes nothing";

    // SAVE and LOAD: the dialog opens on "Motion.tbmotion" of the motion
    // folder, then on the last motion file.
    juce::File offered;
    // Has no extension on purpose, so the test can see the pad add it.
    const auto chosen = Exchange::motionFolder().getChildFile("Take");
    pad.chooseFile = [&](int, const juce::File& start) {
        offered = start;
        return chosen;
    };
    pad.exchangeMotion(2);
    EXPECT_TRUE(Exchange::motionFolder().isDirectory()) << "SAVE creates the folder";
    EXPECT_EQ(offered, Exchange::motionFolder().getChildFile("Motion.tbmotion"));
    const auto saved = chosen.withFileExtension(".tbmotion");
    EXPECT_TRUE(saved.existsAsFile()) << "the extension is forced";
    // The pad remembers the name it really wrote, with the extension, and not the name the dialog
    // returned.
    EXPECT_EQ(pad.lastMotionFile(), saved);
    paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
    pad.chooseFile = [&](int, const juce::File& start) {
        offered = start;
        return saved;
    };
    pad.exchangeMotion(3);
    EXPECT_EQ(offered, saved);
    EXPECT_EQ(paths().get().count, 7);
    // Calls the step after the dialog directly, with a file that does not exist.
    pad.completeExchange(3, Exchange::motionFolder().getChildFile("none.tbmotion"), {});
    EXPECT_EQ(alert, "The motion file is missing or too large.");
    pad.completeExchange(3, juce::File(), {}); // cancelled: nothing
    // The two alerts are the refused paste and the missing file. The save, the good load and the
    // cancelled dialog added none.
    EXPECT_EQ(alerts, 2);

    // The copied text pastes back.
    paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
    clipboard = copied;
    pad.exchangeMotion(1);
    EXPECT_EQ(paths().get().count, 7);

    // A motion folder that cannot be made is reported, and no dialog opens.
    ASSERT_TRUE(Exchange::motionFolder().deleteRecursively());
    // A plain file with the folder's name makes creating the folder fail.
    ASSERT_TRUE(Exchange::motionFolder().replaceWithText("in the way"));
    // Reset, so that a dialog opened by mistake would show up as a changed value.
    offered = juce::File();
    pad.exchangeMotion(2);
    EXPECT_EQ(alert, "Cannot create the Vector Motion folder.");
    EXPECT_EQ(offered, juce::File());
}
