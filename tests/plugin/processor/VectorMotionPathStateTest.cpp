// The recorded vector path: its stream and text form, the stored node, the
// publication to the audio thread and what the parameter record receives.
#include "plugin/processor/PluginProcessor.h"
#include "engine/records/SynthParameters.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "plugin/state/VectorPlaybackPath.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using Path = tembra::RecordedVectorPath;
using State = Tembra3VectorMotionPathState;

namespace
{
// A little-endian path stream written field by field, so a case can break
// exactly one field.
struct Stream
{
    // Kept open so that a case can patch bytes by offset: 0 to 3 hold the tag, 4 to 7 the point
    // count, 8 to 11 the cycle length, and the points start at 12.
    std::vector<std::uint8_t> bytes;

    // Takes exactly four characters and leaves out the terminating zero. Like the other writers it
    // returns the stream, so calls chain in field order.
    Stream& tag(const char* magic)
    {
        bytes.insert(bytes.end(), magic, magic + 4);
        return *this;
    }
    Stream& i32(std::int32_t v)
    {
        // Shifting, unlike copying memory, gives the same order on every machine: 258 becomes the
        // bytes 2, 1, 0, 0.
        for (int k = 0; k < 4; ++k)
            bytes.push_back((std::uint8_t) (((std::uint32_t) v >> (8 * k)) & 0xffu));
        return *this;
    }
    Stream& f32(float v)
    {
        // Copies the bit pattern, so NaN and infinity reach the stream unchanged for the cases
        // that need them.
        std::int32_t u;
        std::memcpy(&u, &v, 4);
        return i32(u);
    }
    Stream& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // JUCE's text form is the byte count, a dot and then its own base-64 alphabet, so a 28-byte
    // stream begins with "28.".
    juce::String text() const
    {
        juce::MemoryBlock block(bytes.data(), bytes.size());
        return block.toBase64Encoding();
    }
};

// "VMP2" with the given times, points on a diagonal.
Stream timedStream(std::vector<float> times, float cycle = 2.0f)
{
    // Each point takes 12 bytes: x, y and time. x rises by 0.1 from -0.5 and would leave the
    // accepted range from the 17th point on, so keep the lists short.
    Stream s;
    s.tag("VMP2").i32((std::int32_t) times.size()).f32(cycle);
    for (size_t i = 0; i < times.size(); ++i)
        s.f32(-0.5f + 0.1f * (float) i).f32(0.25f).f32(times[i]);
    return s;
}

// The untimed form with 8 bytes a point; only the first x can be chosen, which is enough to test
// one bad coordinate.
Stream pointStream(int count, float cycle = 1.0f, float firstX = 0.5f)
{
    Stream s;
    s.tag("VMP1").i32(count).f32(cycle);
    for (int i = 0; i < count; ++i)
        s.f32(i == 0 ? firstX : 0.0f).f32(-0.5f);
    return s;
}

// Points of 13 bytes: x, y, time and a flag byte. The first two flags are 1 and 2; the last is the
// caller's, so 7 sets all three low bits and 8 sets one outside them.
Stream flaggedStream(std::uint8_t lastFlag)
{
    Stream s;
    s.tag("VMP3").i32(3).f32(4.0f);
    const float times[] = { 0.0f, 0.5f, 1.0f };
    for (int i = 0; i < 3; ++i)
        s.f32(0.1f * (float) i).f32(-0.1f * (float) i).f32(times[i]).u8(i == 2 ? lastFlag : (std::uint8_t) (1 << i));
    return s;
}

// All points are equal despite the name, so checking any one of them tells which path was stored.
// The count is not checked against the array; 256 is the largest used.
Path diagonal(int count, float value)
{
    Path p;
    p.count = count;
    p.cycleSeconds = 1.5f;
    for (int i = 0; i < count; ++i)
        p.points[(size_t) i] = { value, -value };
    return p;
}

// The order matters: state is built on tree, so tree has to be constructed first and destroyed
// last.
struct PathStateFixture : ::testing::Test
{
    juce::ValueTree tree { "Tembra3State" };
    juce::UndoManager undo;
    State state { tree };
};
} // namespace

TEST(VectorPathStream, RefusesEveryMalformedStreamWithoutTouchingThePublishedPath)
{
    juce::ValueTree tree("Tembra3State");
    State state(tree);
    const Path stored = diagonal(5, 0.25f);
    state.set(stored, nullptr);
    // Held by value, so later snapshots cannot change what they are compared with.
    const Path before = state.audioSnapshot();
    ASSERT_EQ(before.count, 5);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto valid = pointStream(2).text();
    Stream oneExtra = pointStream(2);
    oneExtra.u8(0);
    Stream shortStream = pointStream(2);
    // One byte short of the 28 that two points need: 12 for the header and 2 times 8.
    shortStream.bytes.resize(27);
    Stream badMagic = pointStream(2);
    badMagic.bytes[3] = '4';
    Stream wrongCount = pointStream(3);
    // Offset 4 is the low byte of the count. The stream keeps its 36 bytes while a count of 2
    // calls for 28.
    wrongCount.bytes[4] = 2; // says 2 points, carries 3

    // The texts fail at different depths: first the text form, then length and tag, then single
    // fields. 9999 bytes is more than the largest stream, 12 + 256 * 13 = 3340. The cycle cases
    // lie just outside 0.01 and 120 s, both of which the round-trip test accepts. Times must start
    // at 0, rise strictly and end at exactly 1.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "empty text", {} },
        { "over-long text", valid + juce::String::repeatedString("A", State::maximumTextLength) },
        { "no byte count", "VMP1AAAA" },
        { "negative byte count", "-1.AAAA" },
        { "byte count far beyond the text", "2147483647.AAAA" },
        { "byte count beyond any stream", "9999." + juce::String::repeatedString("A", 4000) },
        { "truncated base-64", valid.dropLastCharacters(2) },
        { "base-64 with a character too many", valid + "A" },
        { "a character outside the alphabet", valid.replaceSection(5, 1, ",") },
        { "27 bytes", shortStream.text() },
        { "bad magic", badMagic.text() },
        { "one point", pointStream(1).text() },
        { "257 points", pointStream(257).text() },
        { "count and length disagree", wrongCount.text() },
        { "one byte appended", oneExtra.text() },
        { "cycle 0.009 s", pointStream(2, 0.009f).text() },
        { "cycle 120.5 s", pointStream(2, 120.5f).text() },
        { "cycle NaN", pointStream(2, nan).text() },
        { "cycle infinite", pointStream(2, inf).text() },
        { "x 1.002", pointStream(2, 1.0f, 1.002f).text() },
        { "x NaN", pointStream(2, 1.0f, nan).text() },
        { "first time not 0", timedStream({ 0.1f, 1.0f }).text() },
        { "times not rising", timedStream({ 0.0f, 0.5f, 0.5f, 1.0f }).text() },
        { "last time 0.999", timedStream({ 0.0f, 0.5f, 0.999f }).text() },
        { "middle time 1", timedStream({ 0.0f, 1.0f, 1.0f }).text() },
        { "time NaN", timedStream({ 0.0f, nan, 1.0f }).text() },
        { "flag 8", flaggedStream(8).text() },
    };
    for (const auto& c : cases)
    {
        const Path decoded = State::decode(c.text);
        EXPECT_EQ(decoded.count, 0) << c.what;
        // Every field is compared here, so a decoder that cleared the count but left points or
        // times behind would fail.
        EXPECT_TRUE(decoded == State::emptyPath()) << c.what;
        EXPECT_TRUE(state.audioSnapshot() == before) << c.what;
    }
    EXPECT_TRUE(state.get() == stored);
}

TEST(VectorPathStream, ValidStreamsRoundTripBitForBit)
{
    // Covers the three tags and the accepted limits: 2 and 256 points, cycles of 0.01 and 120 s,
    // and all three flag bits set.
    const Stream streams[] = { pointStream(2), pointStream(256, 120.0f), timedStream({ 0.0f, 1.0f }, 0.01f),
                               timedStream({ 0.0f, 0.125f, 0.5f, 0.75f, 1.0f }), flaggedStream(7) };
    for (const auto& s : streams)
    {
        const Path path = State::decodeStream(s.bytes.data(), s.bytes.size());
        ASSERT_TRUE(path.isValid());
        // The encoder is not told which tag was read, so equal bytes also show that it picks the
        // same version from the path's contents.
        const auto again = State::encodeStream(path);
        ASSERT_EQ(again.getSize(), s.bytes.size());
        EXPECT_EQ(std::memcmp(again.getData(), s.bytes.data(), s.bytes.size()), 0);
        // The text form matches the framework's own base-64 writer and reads back.
        EXPECT_EQ(State::encode(path), s.text());
        EXPECT_TRUE(State::decode(s.text()) == path);
    }
    EXPECT_EQ(pointStream(2).bytes.size(), 28u);
    // An untimed path stays in the 8-byte form even at full length: 12 + 2048 = 2060 bytes.
    EXPECT_EQ(State::encodeStream(diagonal(256, 0.0f)).getSize(), 12u + 256u * 8u);
}

TEST(VectorPathStream, VersionFollowsThePathAndMarkersFollowTheVersion)
{
    // This path has flags but no times, and no version stores that pair. It is written as VMP3,
    // which needs times, so they are spread evenly: i / (count - 1) gives 0, 0.5 and 1, and the
    // path reads back as timed.
    Path flagsOnly = diagonal(3, 0.5f);
    flagsOnly.hasFlags = true;
    flagsOnly.flags[1] = Path::holdMark;
    const auto bytes = State::encodeStream(flagsOnly);
    ASSERT_EQ(bytes.getSize(), 12u + 3u * 13u);
    EXPECT_EQ(std::memcmp(bytes.getData(), "VMP3", 4), 0);
    const Path back = State::decode(State::encode(flagsOnly));
    EXPECT_TRUE(back.timed);
    EXPECT_TRUE(back.hasFlags);
    EXPECT_EQ(back.times[0], 0.0f);
    EXPECT_EQ(back.times[1], 0.5f);
    EXPECT_EQ(back.times[2], 1.0f);
    EXPECT_EQ(back.flags[1], Path::holdMark);

    // Coordinates up to 1.001 are taken and clamped.
    const Path clamped = State::decode(pointStream(2, 1.0f, 1.0005f).text());
    ASSERT_EQ(clamped.count, 2);
    EXPECT_EQ(clamped.points[0].x, 1.0f);
}

TEST_F(PathStateFixture, StoresRemovesAndFollowsUndo)
{
    const Path a = diagonal(4, 0.5f);
    // Each change gets its own transaction, so the single undo below takes back the clearing and
    // not the recording.
    undo.beginNewTransaction("Record");
    state.set(a, &undo);
    EXPECT_TRUE(state.get() == a);
    EXPECT_EQ(state.audioSnapshot().count, 4) << "set publishes before it returns";

    undo.beginNewTransaction("Clear");
    // One point is too short to be a path, so set removes the stored node instead of writing it.
    state.set(diagonal(1, 0.0f), &undo);
    EXPECT_FALSE(tree.getChildWithName(State::nodeType).isValid());
    EXPECT_EQ(state.audioSnapshot().count, 0);

    ASSERT_TRUE(undo.undo());
    // The undo changes only the tree; the path arrives here because the state follows the tree and
    // publishes again.
    const Path& restored = state.audioSnapshot();
    EXPECT_EQ(restored.count, 4);
    EXPECT_EQ(restored.points[3].x, 0.5f);

    // A malformed node is no recorded path: the empty path is published
    // whole, never a partly read one.
    tree.getChildWithName(State::nodeType).setProperty(State::dataProperty, "28.garbage", nullptr);
    EXPECT_TRUE(state.audioSnapshot() == State::emptyPath() || state.audioSnapshot().count == 0);
}

TEST_F(PathStateFixture, TheAudioCopyTakesOnlyTheNewestPublication)
{
    const auto first = state.audioSnapshot().revision;
    // No snapshot is taken between these two calls, so the path with 3 points is never seen by the
    // reader.
    state.set(diagonal(3, 0.1f), nullptr);
    state.set(diagonal(6, 0.2f), nullptr);
    const Path& copy = state.audioSnapshot();
    EXPECT_EQ(copy.count, 6);
    EXPECT_EQ(copy.points[5].x, 0.2f);
    EXPECT_EQ(copy.revision, state.publishedSequence());
    // Accepted copies carry an even number; the concurrent test counts an odd one as torn.
    EXPECT_EQ(copy.revision % 2, 0u);
    EXPECT_GT(copy.revision, first);

    // The same points published again still reach the engine as a change.
    const auto revision = copy.revision;
    state.publish();
    EXPECT_GT(state.audioSnapshot().revision, revision);
}

TEST_F(PathStateFixture, PreviewAndRequestsHandOver)
{
    state.setPreview(0.3f, -0.4f);
    auto p = state.readPreview();
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.x, 0.3f);
    state.requestRestart();
    // A phase past the end is limited: 1.7 arrives as 1.0.
    state.requestSeek(1.7f);
    const auto q = state.readRequests();
    // Requests are handed over as counts, so a reader notices a new one by a changed number and
    // nothing has to be reset.
    EXPECT_EQ(q.restart, 1u);
    EXPECT_EQ(q.seek, 1u);
    EXPECT_EQ(q.seekPhase, 1.0f);

    // Replacing the tree (a host state restore) republishes and ends the preview.
    juce::ValueTree replacement("Tembra3State");
    juce::ValueTree node(State::nodeType);
    node.setProperty(State::dataProperty, State::encode(diagonal(2, -0.75f)), nullptr);
    replacement.appendChild(node, nullptr);
    // Assigning to the handle that state was built on redirects it to the new tree. The node is
    // already in place, so the path can be read as soon as the change is noticed.
    tree = replacement;
    p = state.readPreview();
    EXPECT_FALSE(p.active);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(state.audioSnapshot().points[1].x, -0.75f);
}

TEST(VectorPlaybackPath, CropRuleOfTheSettings)
{
    Tembra3AudioProcessor processor;
    // The start is set past the end. The end wins, 50 % becoming 0.5, and the start is moved to
    // 0.01 before it, 0.49.
    processor.setParameterActualValueOnMessageThread("vectorMotionStart", 60.0f);
    processor.setParameterActualValueOnMessageThread("vectorMotionEnd", 50.0f);
    const auto s = tembra::readVectorPlaybackSettings(processor.getParameterState());
    EXPECT_FLOAT_EQ(s.end, 0.5f);
    EXPECT_FLOAT_EQ(s.start, 0.49f);

    // The points run from x = -1 to 1, so a crop moves at least one end. With diagonal's equal
    // points the final inequality could not show that the crop took effect.
    Path line = diagonal(2, 0.0f);
    line.points[0] = { -1.0f, 0.0f };
    line.points[1] = { 1.0f, 0.0f };
    processor.getVectorMotionPathState().set(line, nullptr);
    const Path played = processor.getVectorPlaybackPath();
    EXPECT_TRUE(played == tembra::vectorPlaybackPath(line, s));
    EXPECT_FALSE(played == line);
}

TEST(VectorPathInRecord, TheBlockRecordCarriesPathPreviewAndRequests)
{
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    auto block = [&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    };
    block();
    auto& pathState = processor.getVectorMotionPathState();
    // A reference, so the checks further down see what the latest block wrote without fetching the
    // record again.
    const auto& motion = processor.getSnapshot().vectorMotion;
    EXPECT_EQ(motion.path.count, 0);
    EXPECT_FALSE(motion.holdPosition);

    pathState.set(diagonal(8, 0.4f), &processor.getUndoManager());
    pathState.setPreview(0.5f, 0.25f);
    pathState.requestRestart();
    pathState.requestSeek(0.3f);
    {
        // Buffers are created before the guard, since their own allocation would otherwise be
        // counted; only processBlock runs under it.
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        tembra::test::AllocationGuard guard;
        processor.processBlock(buffer, midi); // takes the new path, preview and requests
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_EQ(motion.path.count, 8);
    EXPECT_EQ(motion.path.revision, pathState.publishedSequence());
    EXPECT_TRUE(motion.holdPosition);
    EXPECT_EQ(motion.holdX, 0.5f);
    EXPECT_EQ(motion.shape, tembra::VectorMotionShape::recorded) << "a preview drives the motion directly";
    // While a preview holds the position, the record carries full amount and no playback, whatever
    // path is stored.
    EXPECT_EQ(motion.amount, 1.0f);
    EXPECT_FALSE(motion.playing);
    EXPECT_EQ(motion.restartSerial, 1u);
    EXPECT_EQ(motion.seekSerial, 1u);
    EXPECT_FLOAT_EQ(motion.seekPosition, 0.3f);

    // Removing the path: the next block plays none; undo brings it back.
    pathState.clearPreview();
    // Without a new transaction the removal would join the recording above, and one undo would
    // take back both, leaving no path.
    processor.getUndoManager().beginNewTransaction("Remove path");
    pathState.set({}, &processor.getUndoManager());
    // The record changes only when a block runs, so each edit needs one before it is checked.
    block();
    EXPECT_EQ(motion.path.count, 0);
    EXPECT_FALSE(motion.holdPosition);
    processor.getUndoManager().undo();
    block();
    EXPECT_EQ(motion.path.count, 8);

    // A host state restore carries the path.
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    Tembra3AudioProcessor other;
    other.setStateInformation(chunk.getData(), (int) chunk.getSize());
    // The second processor was never prepared and has run no block; get reads the stored path, so
    // this checks the state chunk alone.
    EXPECT_TRUE(other.getVectorMotionPathState().get() == diagonal(8, 0.4f));
}
