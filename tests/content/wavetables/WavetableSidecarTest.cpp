// The ".tembra3wt" sidecar: round trips, the reader's clamps and refusals,
// and how the file reaches the disk.
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Library = Tembra3WavetableLibrary;
using Entry = Library::Entry;

// Gives each test a folder of its own and removes it afterwards. Pad.wav itself is not written in
// these tests, as the sidecar code needs just its path, and this is why the folder can hold a
// single file after a write.
struct Scratch
{
    // Supplies a unique path that the constructor turns into a folder. The members must stay in
    // this order, because each initialiser uses the member declared before it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File wav = folder.getChildFile("Pad.wav");
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }

    juce::File sidecar() const { return Library::metadataFileFor(wav); }
    // Replaces the sidecar with a hand-made document, so a test can give the reader values that
    // writeMetadata() might not produce. The attributes go in unchanged and must be quoted by the
    // caller.
    void write(const juce::String& rootAttributes, const juce::String& children = {}) const
    {
        sidecar().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tembra3Wavetable " + rootAttributes
                                  + ">" + children + "</Tembra3Wavetable>\n");
    }
    // Reads into a fresh entry each time, so nothing carries over from an earlier document and an
    // attribute left out shows its default. A wrong verdict is recorded as a failure, but the
    // entry is still returned.
    Entry read(bool expectAccepted = true) const
    {
        Entry e;
        EXPECT_EQ(Library::readMetadata(wav, e), expectAccepted);
        return e;
    }
};

// Builds a zone whose positions move with the argument: for 1000 it covers 1000 to 2000, loops
// from 1100 to 1900 and has its release start at 1950. Zones made with different arguments can so
// be told apart after a round trip. The values must stay within the limits of the reader, or a
// comparison would fail through clamping.
tembra::SampleRegion zone(int first)
{
    tembra::SampleRegion r;
    r.first = first;
    r.end = first + 1000;
    r.loopStart = first + 100;
    r.loopEnd = first + 900;
    r.crossfade = 32;
    r.releaseStart = first + 950;
    r.lowKey = 40;
    r.highKey = 70;
    r.root = 55;
    r.lowVelocity = 10;
    r.highVelocity = 100;
    r.rate = 44100.0;
    r.rootFrequency = 261.6255653006;
    r.gainDb = -3.25f;
    r.keyTrackDb = 0.5f;
    r.velocityTrack = 0.7f;
    r.attackSeconds = 0.01f;
    r.releaseSeconds = 1.5f;
    r.ignoreKeyRelease = true;
    r.chokeGroup = 3;
    r.offBy = 4;
    // A sequence longer than one step is what lets group 7 survive reading, and the position must
    // lie within the length. The second zone in the round trip test covers the case of a single
    // step.
    r.sequenceLength = 3;
    r.sequencePosition = 2;
    r.sequenceGroup = 7;
    r.contourFlags = 5;
    r.holdSeconds = 0.2f;
    r.decaySeconds = 0.3f;
    r.sustainLevel = 0.4f;
    r.pingPong = true;
    return r;
}

// Compares exactly, floats included, so the text in the sidecar must carry enough digits to
// restore each number. A field added to the zone has to be added here and in zone() too, or its
// loss in the file would go unnoticed.
void expectSameZone(const tembra::SampleRegion& a, const tembra::SampleRegion& b)
{
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.loopStart, b.loopStart);
    EXPECT_EQ(a.loopEnd, b.loopEnd);
    EXPECT_EQ(a.crossfade, b.crossfade);
    EXPECT_EQ(a.releaseStart, b.releaseStart);
    EXPECT_EQ(a.lowKey, b.lowKey);
    EXPECT_EQ(a.highKey, b.highKey);
    EXPECT_EQ(a.root, b.root);
    EXPECT_EQ(a.lowVelocity, b.lowVelocity);
    EXPECT_EQ(a.highVelocity, b.highVelocity);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.rootFrequency, b.rootFrequency);
    EXPECT_EQ(a.gainDb, b.gainDb);
    EXPECT_EQ(a.keyTrackDb, b.keyTrackDb);
    EXPECT_EQ(a.velocityTrack, b.velocityTrack);
    EXPECT_EQ(a.attackSeconds, b.attackSeconds);
    EXPECT_EQ(a.releaseSeconds, b.releaseSeconds);
    EXPECT_EQ(a.ignoreKeyRelease, b.ignoreKeyRelease);
    EXPECT_EQ(a.chokeGroup, b.chokeGroup);
    EXPECT_EQ(a.offBy, b.offBy);
    EXPECT_EQ(a.sequenceLength, b.sequenceLength);
    EXPECT_EQ(a.sequencePosition, b.sequencePosition);
    EXPECT_EQ(a.sequenceGroup, b.sequenceGroup);
    EXPECT_EQ(a.contourFlags, b.contourFlags);
    EXPECT_EQ(a.holdSeconds, b.holdSeconds);
    EXPECT_EQ(a.decaySeconds, b.decaySeconds);
    EXPECT_EQ(a.sustainLevel, b.sustainLevel);
    EXPECT_EQ(a.pingPong, b.pingPong);
}

TEST(WavetableSidecar, AFullInstrumentEntryRoundTrips)
{
    Scratch s;
    Entry e;
    e.file = s.wav;
    // Zones are read back in instrument mode, which is mode 4. With another mode the list would
    // come back empty.
    e.sampleMode = 4;
    e.sampleRoot = 48;
    e.spectralAnalysis = true;
    e.grainLengthMs = 333.3f;
    e.grainsPerSecond = 12.5f;
    e.grainLengthRandom = 0.25f;
    e.grainPanRandom = 0.125f;
    e.regionStartFromPosition = true;
    e.selectRegionByMidiNote = true;
    e.pitchedRegionSelection = true;
    e.sampleRate = 44100.0;
    // Nine digits are more than a short decimal form would keep, so the exact comparison below
    // fails if the writer rounds.
    e.confidence = 0.123456789f;
    for (int i = 0; i < 3; ++i)
        e.zones.push_back(zone(i * 1000));
    // A negative release time marks a zone that has none of its own. The third zone gets 0, which
    // is a real setting, and the file must keep the two cases apart.
    e.zones[1].releaseSeconds = -1.0f;
    // The reader sets the group to 0 for a sequence of one step. The zone therefore has to hold 0
    // from the start, or it would not compare equal afterwards.
    e.zones[1].sequenceLength = 1;
    e.zones[1].sequencePosition = 1;
    e.zones[1].sequenceGroup = 0;
    e.zones[2].releaseSeconds = 0.0f;
    ASSERT_TRUE(Library::writeMetadata(e));

    const Entry back = s.read();
    EXPECT_EQ(back.sampleMode, 4);
    EXPECT_EQ(back.sampleRoot, 48);
    EXPECT_TRUE(back.spectralAnalysis);
    EXPECT_EQ(back.grainLengthMs, e.grainLengthMs);
    EXPECT_EQ(back.grainsPerSecond, e.grainsPerSecond);
    EXPECT_EQ(back.grainLengthRandom, e.grainLengthRandom);
    EXPECT_EQ(back.grainPanRandom, e.grainPanRandom);
    EXPECT_TRUE(back.regionStartFromPosition && back.selectRegionByMidiNote && back.pitchedRegionSelection);
    EXPECT_EQ(back.frameSize, 2048);
    EXPECT_EQ(back.frames, 1);
    // The test did not set this flag or the analysed flag below. Both result from reading a
    // sidecar with a sample mode.
    EXPECT_TRUE(back.sampledAudio);
    EXPECT_TRUE(back.analysed);
    EXPECT_EQ(back.sampleRate, 44100.0);
    EXPECT_EQ(back.confidence, e.confidence);
    ASSERT_EQ(back.zones.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        expectSameZone(back.zones[i], e.zones[i]);

    const auto text = s.sidecar().loadFileAsString();
    int releases = 0;
    // Each search begins one character after the last hit, so every occurrence is counted once and
    // the loop ends when indexOf() returns -1.
    for (int at = text.indexOf("releaseSeconds="); at >= 0; at = text.indexOf(at + 1, "releaseSeconds="))
        ++releases;
    EXPECT_EQ(releases, 2) << "1.5 and 0 written, -1 left out";
    // Zero must appear in the text, because a missing attribute reads back as -1 and would turn
    // the setting into "none of its own".
    EXPECT_TRUE(text.contains("releaseSeconds=\"0.0\""));
}

TEST(WavetableSidecar, AGrainEntryKeepsItsSlotsAndScanSettings)
{
    Scratch s;
    Entry e;
    e.file = s.wav;
    // Grain slots are kept in mode 2 and dropped in others, so the slot checks below depend on
    // this value.
    e.sampleMode = 2;
    e.zadedGrainRatio = 2.5f;
    e.zadedClockJitter = -0.5f;
    e.zadedSlotGain = 3.0f;
    e.zadedDecayShape = 0.0f;
    e.zadedAuxRatio = 4.0f;
    e.zadedAuxFrequency = 440.0f;
    e.zadedAuxWave = 2;
    e.zadedWindow = 2;
    e.zadedTukeyShape = 0.75f;
    e.zadedJitterSlower = true;
    e.zadedStartWidth = 0.5f;
    // The count tells how many places of the slot array are in use. It must match the slots filled
    // in below, whose values are first, end, pitch ratio, gain and pan in that order.
    e.grainSlotCount = 2;
    e.grainSlots[0] = { 0, 100, 2.0f, 0.5f, -0.25f };
    e.grainSlots[1] = { 50, 400, 0.5f, 1.5f, 1.0f };
    e.zadedClockMode = 2;
    e.zadedSyncSteps = 4;
    e.grainScanMode = 1;
    e.grainScanRate = -1.5f;
    e.grainScanStart = 0.25f;
    e.grainScanEnd = 0.75f;
    e.grainScanKeyTrack = true;
    e.grainPhaseLock = true;
    e.grainOffsetRandom = 0.5f;
    e.grainOffsetDirection = -1;
    // 0.3 has no exact binary form, unlike 0.5 or 0.25, so this value also checks that enough
    // digits are written.
    e.grainReverseChance = 0.3f;
    e.grainPitchRandom = 12.0f;
    ASSERT_TRUE(Library::writeMetadata(e));
    const Entry back = s.read();
    EXPECT_EQ(back.zadedGrainRatio, 2.5f);
    EXPECT_EQ(back.zadedClockJitter, -0.5f);
    EXPECT_EQ(back.zadedSlotGain, 3.0f);
    EXPECT_EQ(back.zadedDecayShape, 0.0f);
    EXPECT_EQ(back.zadedAuxRatio, 4.0f);
    EXPECT_EQ(back.zadedAuxFrequency, 440.0f);
    EXPECT_EQ(back.zadedAuxWave, 2);
    EXPECT_EQ(back.zadedWindow, 2);
    EXPECT_EQ(back.zadedTukeyShape, 0.75f);
    EXPECT_TRUE(back.zadedJitterSlower);
    EXPECT_EQ(back.zadedStartWidth, 0.5f);
    ASSERT_EQ(back.grainSlotCount, 2u);
    EXPECT_EQ(back.grainSlots[1].first, 50);
    EXPECT_EQ(back.grainSlots[1].end, 400);
    EXPECT_EQ(back.grainSlots[1].pitchRatio, 0.5f);
    EXPECT_EQ(back.grainSlots[1].gain, 1.5f);
    EXPECT_EQ(back.grainSlots[1].pan, 1.0f);
    EXPECT_EQ(back.zadedClockMode, 2);
    EXPECT_EQ(back.zadedSyncSteps, 4);
    EXPECT_EQ(back.grainScanMode, 1);
    EXPECT_EQ(back.grainScanRate, -1.5f);
    EXPECT_EQ(back.grainScanStart, 0.25f);
    EXPECT_EQ(back.grainScanEnd, 0.75f);
    EXPECT_TRUE(back.grainScanKeyTrack && back.grainPhaseLock);
    EXPECT_EQ(back.grainOffsetRandom, 0.5f);
    EXPECT_EQ(back.grainOffsetDirection, -1);
    EXPECT_EQ(back.grainReverseChance, 0.3f);
    EXPECT_EQ(back.grainPitchRandom, 12.0f);
    EXPECT_TRUE(back.zones.empty());
}

TEST(WavetableSidecar, TheReaderClampsOrRefusesAsItsTableSays)
{
    Scratch s;
    // An unsupported version must be refused before anything is stored. The frame size of 512
    // would betray a reader that fills in the entry first and checks later.
    s.write("version=\"3\" frameSize=\"512\"");
    Entry untouched;
    untouched.name = "kept";
    untouched.confidence = 0.5f;
    EXPECT_FALSE(Library::readMetadata(s.wav, untouched));
    EXPECT_EQ(untouched.frameSize, 2048);
    EXPECT_EQ(untouched.confidence, 0.5f);

    // Neither a version nor a sample mode is given. The document is still accepted, and the layout
    // counts as that of a wavetable.
    s.write("frameSize=\"512\" sourceFrames=\"8\" frames=\"8\" sampleRate=\"44100\" confidence=\"0.5\"");
    auto e = s.read();
    EXPECT_EQ(e.frameSize, 512);
    EXPECT_EQ(e.sourceFrames, 8);
    EXPECT_EQ(e.sampleRate, 44100.0);

    // A negative mode is raised to 0, which is the wavetable mode, so the frame size of 1024 is
    // kept.
    s.write("sampleMode=\"-2\" frameSize=\"1024\"");
    e = s.read();
    EXPECT_EQ(e.sampleMode, 0);
    EXPECT_EQ(e.frameSize, 1024);

    // With a sample mode the layout in the file is overruled: 1024 x 8 becomes 2048 x 1. The slot
    // and the zone are well formed and are dropped because mode 1 uses neither.
    s.write("sampleMode=\"1\" frameSize=\"1024\" frames=\"8\" grainLengthMs=\"nan\" grainLengthRandom=\"2\"",
            "<GrainSlot first=\"0\" end=\"10\"/><Zone first=\"0\" end=\"10\"/>");
    e = s.read();
    EXPECT_EQ(e.frameSize, 2048);
    EXPECT_EQ(e.frames, 1);
    EXPECT_EQ(e.sourceFrames, 1);
    EXPECT_TRUE(e.sampledAudio);
    // Not a number cannot be clamped, so the default of 125 is used, while the finite 2 in the
    // next check is lowered to the limit of 0.95.
    EXPECT_EQ(e.grainLengthMs, 125.0f);
    EXPECT_EQ(e.grainLengthRandom, 0.95f);
    EXPECT_EQ(e.grainSlotCount, 0u) << "no slots outside grain mode";
    EXPECT_TRUE(e.zones.empty()) << "no zones outside instrument mode";

    // The lower limits: 1 is raised to 4 and -1 to 0. An infinite rate is not clamped to a limit
    // but replaced by the default of 8.
    s.write("sampleMode=\"1\" grainLengthMs=\"1\" grainLengthRandom=\"-1\" grainsPerSecond=\"inf\"");
    e = s.read();
    EXPECT_EQ(e.grainLengthMs, 4.0f);
    EXPECT_EQ(e.grainLengthRandom, 0.0f);
    EXPECT_EQ(e.grainsPerSecond, 8.0f);

    // Seven slots are built, with first running from 0 to 6, and the reader stops at six. Finding
    // first = 5 in the last place shows that the leading ones are kept in order. The pitch ratio
    // of 100 is lowered to 64.
    juce::String slots;
    for (int i = 0; i < 7; ++i)
        slots << "<GrainSlot first=\"" << i << "\" end=\"" << i + 10 << "\" pitchRatio=\"100\"/>";
    s.write("sampleMode=\"2\" grainScanStart=\"0.8\" grainScanEnd=\"0.5\"", slots);
    e = s.read();
    EXPECT_EQ(e.grainSlotCount, 6u);
    EXPECT_EQ(e.grainSlots[5].first, 5);
    EXPECT_EQ(e.grainSlots[0].pitchRatio, 64.0f);
    // The end of the scan may not lie before its start, so 0.5 is raised to the start at 0.8.
    EXPECT_EQ(e.grainScanEnd, 0.8f);

    // The mode is lowered from 7 to 4, so the zones count. The first has a sequence of one step,
    // which drops its group 5 to 0. The second has position 9 of 4, which becomes 4, and lacks a
    // group, which becomes 1.
    s.write("sampleMode=\"7\" regionStartFromPosition=\"1\"",
            "<Zone first=\"0\" end=\"10\" sequenceLength=\"1\" sequenceGroup=\"5\" highKey=\"300\"/>"
            "<Zone first=\"0\" end=\"10\" sequenceLength=\"4\" sequencePosition=\"9\"/>");
    e = s.read();
    EXPECT_EQ(e.sampleMode, 4);
    EXPECT_TRUE(e.regionStartFromPosition);
    ASSERT_EQ(e.zones.size(), 2u);
    EXPECT_EQ(e.zones[0].sequenceGroup, 0);
    EXPECT_EQ(e.zones[0].highKey, 127);
    // The checks from here to the root frequency cover attributes that the zone leaves out, so
    // they pin the defaults a new reader must keep.
    EXPECT_EQ(e.zones[0].releaseSeconds, -1.0f);
    EXPECT_EQ(e.zones[0].velocityTrack, 0.0f);
    EXPECT_EQ(e.zones[0].sustainLevel, 1.0f);
    EXPECT_EQ(e.zones[0].rootFrequency, 261.6255653006);
    EXPECT_EQ(e.zones[1].sequencePosition, 4);
    EXPECT_EQ(e.zones[1].sequenceGroup, 1);

    // Written back, the zone without its own release time stays without it.
    e.file = s.wav;
    ASSERT_TRUE(Library::writeMetadata(e));
    EXPECT_FALSE(s.sidecar().loadFileAsString().contains("releaseSeconds"));
}

TEST(WavetableSidecar, HostileDocumentsReadFalseAndLeaveTheEntry)
{
    Scratch s;
    // A document 30000 elements deep would take a parser that calls itself for each level just as
    // deep into the stack. The reader has to answer false here instead.
    const juce::String deep = juce::String::repeatedString("<a>", 30000) + juce::String::repeatedString("</a>", 30000);
    // In turn: nesting, a document type with an external entity, a tag that is not closed, a wrong
    // root, and a well-formed document with the right root whose attribute of 1048576 characters
    // makes it too large.
    const juce::String cases[] = {
        "<Tembra3Wavetable version=\"2\"><Zone>" + deep + "</Zone></Tembra3Wavetable>",
        "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<Tembra3Wavetable frameSize=\"&e;\"/>",
        "<Tembra3Wavetable frameSize=\"512\"",
        "<OtherRoot frameSize=\"512\"/>",
        "<Tembra3Wavetable frameSize=\"512\" pad=\"" + juce::String::repeatedString("x", 1 << 20) + "\"/>",
    };
    for (const auto& text : cases)
    {
        s.sidecar().replaceWithText(text);
        Entry e;
        // 99 is neither the default of 2048 nor a value in the documents, so both a reset and a
        // partial read would show.
        e.frameSize = 99;
        EXPECT_FALSE(Library::readMetadata(s.wav, e)) << text.substring(0, 60);
        EXPECT_EQ(e.frameSize, 99);
    }
}

TEST(WavetableSidecar, WritesCrLfThroughATemporaryFileAndNeedsAFile)
{
    Scratch s;
    // An entry without a file gives no place for a sidecar, and the write must report that by
    // returning false.
    Entry none;
    EXPECT_FALSE(Library::writeMetadata(none));

    Entry e;
    e.file = s.wav;
    e.frameSize = 2048;
    e.sourceFrames = 64;
    e.frames = 64;
    e.sampleRate = 48000.0;
    e.confidence = 0.75f;
    // The old text lets the checks below show that an existing sidecar is replaced as a whole.
    s.sidecar().replaceWithText("old");
    ASSERT_TRUE(Library::writeMetadata(e));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(s.sidecar().loadFileAsData(bytes));
    const juce::String text = bytes.toString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Once all CR LF pairs are taken out, a line feed that is left must have stood alone.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends in CR LF";
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xef) << "no byte-order mark";
    EXPECT_TRUE(text.contains("version=\"2\" frameSize=\"2048\" sourceFrames=\"64\" frames=\"64\""));
    EXPECT_TRUE(text.contains("sampleRate=\"48000.0\""));
    // Mode 0 is left out of the file, which fits the reader: a document without the attribute
    // reads as a wavetable.
    EXPECT_FALSE(text.contains("sampleMode"));
    EXPECT_EQ(s.folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file left";

    // A write that cannot reach its folder fails and leaves nothing.
    Entry lost;
    // The parent folder does not exist. The writer must not create it, so the call fails and there
    // is no sidecar.
    lost.file = s.folder.getChildFile("missing/Pad.wav");
    EXPECT_FALSE(Library::writeMetadata(lost));
    EXPECT_FALSE(Library::metadataFileFor(lost.file).exists());
}
} // namespace
