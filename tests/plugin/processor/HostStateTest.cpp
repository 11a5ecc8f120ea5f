// The host state chunk through the real processor: what a host saves comes
// back whole in a fresh instance, and a chunk that cannot be read or belongs
// to something else changes nothing.
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/support/MidiMappingTrees.h"

#include <gtest/gtest.h>

#include <cstring>

using tembra::test::mappingsTree;

namespace
{
using tembra::services::diagnostics::DiagnosticService;
using tembra::services::diagnostics::Event;

// The diagnostics records an instance made since the watch began.
struct EventWatch
{
    // The count is taken here, so build the watch just before the step under test; records made
    // earlier then fall outside since().
    explicit EventWatch(Tembra3AudioProcessor& p) : processor(p), start(total()) {}

    std::size_t total() const
    {
        return (std::size_t) processor.getDiagnostics().recordedCount();
    }
    // Looks at the tail of the recent records, as many as total() has grown by since the start,
    // and keeps those with this instance's number. With a start of 10, a total of 13 and five
    // recent records, the last three are looked at.
    std::vector<DiagnosticService::Record> since() const
    {
        const auto records = processor.getDiagnostics().recentRecords();
        // Capped at the list's length, so that end() - made below cannot fall before begin() if
        // more was recorded than the list returns.
        const auto made = std::min(total() - start, records.size());
        std::vector<DiagnosticService::Record> mine;
        for (auto it = records.end() - (std::ptrdiff_t) made; it != records.end(); ++it)
            if (it->instance == processor.getInstanceNumber())
                mine.push_back(*it);
        return mine;
    }

    // Must stay declared before start: members are initialised in this order, and total(), which
    // gives start its value, reads processor.
    Tembra3AudioProcessor& processor;
    std::size_t start;
};

// Wraps text as JUCE's binary XML does: the magic number and the text's byte count, both
// little-endian, then the text and a closing zero. Neither the text nor its root is checked, so a
// test can pack malformed XML behind a correct header; an empty text gives 9 bytes.
juce::MemoryBlock envelope(const juce::String& text)
{
    juce::MemoryBlock block;
    const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian((juce::uint32) 0x21324356),
                                     juce::ByteOrder::swapIfBigEndian((juce::uint32) text.getNumBytesAsUTF8()) };
    block.append(header, sizeof(header));
    block.append(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return block;
}

juce::MemoryBlock save(Tembra3AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void restore(Tembra3AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int) block.getSize());
}

// Null when the block lacks JUCE's binary XML header or its text does not parse, so a failed save
// shows up as a null pointer here.
std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// Writes the header afresh, so an edited document gets the byte count of its new text and is not
// refused for a stale length.
juce::MemoryBlock chunkOf(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

// Reduces the 128 controller slots to the part that mappingHalf() picks, so two instances compare
// on that part alone. A controller without a mapping gives 0, which is why an all-zero array
// stands for no mappings below. The const_cast is there only to read the slots.
std::array<std::uint32_t, 128> mappingHalves(const Tembra3AudioProcessor& p)
{
    std::array<std::uint32_t, 128> halves {};
    auto& m = const_cast<Tembra3AudioProcessor&>(p).getParameterMidiMappings();
    for (int cc = 0; cc < 128; ++cc)
        halves[(size_t) cc] = Tembra3ParameterMidiMappings::mappingHalf(m.slot(cc));
    return halves;
}
} // namespace

TEST(HostState, ASavedStateComesBackWholeInAFreshInstance)
{
    Tembra3AudioProcessor source;
    // The fixed seed gives the same values on each run, so a mismatch can be reproduced. With a
    // step of three, two parameters in three stay as constructed, and the comparison covers moved
    // and unmoved values alike.
    juce::Random random(29);
    const auto& parameters = source.getParameters();
    for (int i = 0; i < parameters.size(); i += 3)
        parameters[i]->setValueNotifyingHost(random.nextFloat());

    // The sixteen positions are filled in reverse, from position1 = 15 to position16 = 0, so a
    // rack left in ascending order cannot pass. Property names count from one and the getters from
    // zero: position1 is read back as getFxSlotAtPosition(0), and slot3Branch as
    // getFxSlotBranch(2).
    auto rack = source.getOrCreateFxRackState();
    for (int p = 0; p < 16; ++p)
        rack.setProperty("position" + juce::String(p + 1), 15 - p, nullptr);
    rack.setProperty("routingMode", 1, nullptr);
    rack.setProperty("slot3Branch", 2, nullptr);
    // The properties were written straight into the tree; this call has the processor take them
    // over from there.
    source.restoreFxRackStateFromValueTree();

    auto& presets = source.getPresetManager();
    presets.currentName = "Glass Bells";
    presets.currentCategory = "Keys";
    presets.currentPresetId = "user:0123456789abcdef0123456789abcdef";
    presets.currentSource = Tembra3PresetManager::Source::User;
    presets.persistCurrentPresetIdentity();
    source.getParameterMidiMappings().restore(mappingsTree({ { 1, "filterCutoffHz" }, { 74, "masterGain" } }));

    // Started after the set-up and before both saves, so the two records expected below are one
    // for each save.
    EventWatch savedEvents(source);
    const auto chunk = save(source);
    EXPECT_EQ(save(source), chunk) << "two saves without a change are byte-identical";
    // Guards the reads below: 8 bytes of header and the closing zero make 9, and a real chunk must
    // have text besides.
    ASSERT_GT(chunk.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*>(chunk.getData());
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int> { 0x56, 0x43, 0x32, 0x21 }));
    // The stored length counts the text alone, without the header's 8 bytes and the final zero,
    // hence the 9.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ(bytes[chunk.getSize() - 1], 0);
    const auto events = savedEvents.since();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, Event::stateSaved);

    const auto xml = xmlOf(chunk);
    ASSERT_NE(xml, nullptr);
    // The mappings element is expected last in the document. With no children at all the index
    // would be -1, for which JUCE returns null, and the assertion stops the test.
    const auto* last = xml->getChildElement(xml->getNumChildElements() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getTagName(), "ParameterMidiMappings");
    EXPECT_EQ(last->getNumChildElements(), 2);
    EXPECT_EQ(source.getParameterState().state.getChildWithName("ParameterMidiMappings").isValid(), false)
        << "the live tree never holds the chunk-only children";

    // The target is given a latch, an undo step and values of its own first, so the checks after
    // the load show that restoring replaces or clears them rather than finding them untouched.
    Tembra3AudioProcessor target;
    target.getKeyboardLatch().setLatchOn(true);
    target.getUndoManager().beginNewTransaction();
    target.setParameterActualValueOnMessageThread("filterCutoffHz", 900.0f);
    target.getParameterState().state.setProperty("uiSkin", 3, &target.getUndoManager());
    // Without a step to take back at this point, the later check that the history is empty would
    // prove nothing.
    ASSERT_TRUE(target.getUndoManager().canUndo());

    // Begun after the target's own edits, so that only what the load records is counted.
    EventWatch loadEvents(target);
    restore(target, chunk);

    const auto loaded = loadEvents.since();
    // Exactly one load record must carry the chunk's size in a and 0 in b. Other kinds of record
    // may stand beside it, except a rejection, which is ruled out next.
    const auto stateLoaded = std::count_if(loaded.begin(), loaded.end(), [&](const auto& r) {
        return r.event == Event::stateLoaded && r.a == (double) chunk.getSize() && r.b == 0.0;
    });
    EXPECT_EQ(stateLoaded, 1);
    EXPECT_EQ(std::count_if(loaded.begin(), loaded.end(), [](const auto& r) { return r.event == Event::stateRejected; }), 0);

    const auto& restored = target.getParameters();
    // An exact count: adding or removing a parameter fails here until the number is changed with
    // it.
    ASSERT_EQ(restored.size(), 23661);
    int mismatches = 0;
    for (int i = 0; i < restored.size(); ++i)
    {
        const auto id = static_cast<juce::RangedAudioParameter*>(parameters[i])->getParameterID();
        const float want = source.getParameterState().getRawParameterValue(id)->load();
        const float got = target.getParameterState().getRawParameterValue(id)->load();
        // Short-circuiting counts unequal values only, and a NaN on either side is unequal too.
        // The first ten are named and the rest just counted: 12 mismatches give ten named failures
        // and a final count of 12.
        if (!(want == got) && mismatches++ < 10)
            ADD_FAILURE() << id << ": " << got << " instead of " << want;
    }
    EXPECT_EQ(mismatches, 0);

    // The source's per-parameter trees are built when asked for (a restore brings the target's).
    tembra::buildParameterTree(source.getParameterState());
    const auto& sourceState = source.getParameterState().state;
    const auto& targetState = target.getParameterState().state;
    EXPECT_TRUE(targetState.getChildWithName("FxRackState").isEquivalentTo(sourceState.getChildWithName("FxRackState")));
    EXPECT_TRUE(targetState.getChildWithName("PresetIdentity").isEquivalentTo(sourceState.getChildWithName("PresetIdentity")));
    EXPECT_EQ(target.getFxSlotAtPosition(0), 15);
    EXPECT_EQ(target.getFxRackRoutingMode(), 1);
    EXPECT_EQ(target.getFxSlotBranch(2), 2);
    EXPECT_EQ(target.getPresetManager().currentName, "Glass Bells");
    EXPECT_EQ(target.getPresetManager().currentSource, Tembra3PresetManager::Source::User);
    EXPECT_EQ(mappingHalves(target), mappingHalves(source));
    EXPECT_FALSE(targetState.getChildWithName("ParameterMidiMappings").isValid());
    EXPECT_EQ(targetState.getNumChildren(), sourceState.getNumChildren()) << "a current chunk gains no entries";
    EXPECT_FALSE(target.getUndoManager().canUndo());
    EXPECT_FALSE(target.getKeyboardLatch().isLatchOn());
    EXPECT_EQ(save(target).getSize(), chunk.getSize());

    // Project options as stored, each invalid one read as none.
    const struct
    {
        // The values written into the chunk, then what must be read back. In the first row 12, 5
        // and -2 are each invalid and come back as -1; in the second 16, 2 and 1 are kept, and
        // must replace the -1s the first row left in the same target.
        int polyphony, render, engine;
        int expectedPolyphony, expectedRender, expectedEngine;
    } options[] = { { 12, 5, -2, -1, -1, -1 }, { 16, 2, 1, 16, 2, 1 } };
    for (const auto& o : options)
    {
        // Parsed anew from the saved chunk each time, so one row's attributes do not carry over
        // into the next.
        auto edited = xmlOf(chunk);
        edited->setAttribute("polyphonyOverride", o.polyphony);
        edited->setAttribute("renderQualityOverride", o.render);
        edited->setAttribute("engineQualityOverride", o.engine);
        restore(target, chunkOf(*edited));
        EXPECT_EQ(target.getProjectOptions().getPolyphonyOverride(), o.expectedPolyphony);
        EXPECT_EQ(target.getProjectOptions().getRenderQualityOverride(), o.expectedRender);
        EXPECT_EQ(target.getProjectOptions().getEngineQualityOverride(), o.expectedEngine);
    }

    // A chunk without mappings leaves none in place.
    auto withoutMappings = xmlOf(chunk);
    // The flag true also deletes the removed element. The target still holds the two mappings from
    // the earlier loads, so the zeros expected next show that the load cleared them.
    withoutMappings->removeChildElement(withoutMappings->getChildByName("ParameterMidiMappings"), true);
    restore(target, chunkOf(*withoutMappings));
    EXPECT_EQ(mappingHalves(target), (std::array<std::uint32_t, 128> {}));

    // A value of "nan" leaves the parameter at its default instead of handing it NaN.
    auto withNan = xmlOf(chunk);
    for (auto* param : withNan->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == "filterCutoffHz")
            param->setAttribute("value", "nan");
    restore(target, chunkOf(*withNan));
    auto* cutoff = target.getParameterState().getParameter("filterCutoffHz");
    // The raw value is in the parameter's own units and the default is normalised to 0..1, so the
    // default is converted before they are compared.
    EXPECT_FLOAT_EQ(target.getParameterState().getRawParameterValue("filterCutoffHz")->load(),
                    cutoff->convertFrom0to1(cutoff->getDefaultValue()));
}

// Gives one instance a mapping, a latch and a moved parameter, then feeds it bad chunks one after
// another. The instance is shared by the cases, so a change let through by one also shows in those
// after it.
TEST(HostState, UnreadableAndForeignChunksChangeNothing)
{
    Tembra3AudioProcessor p;
    p.getParameterMidiMappings().restore(mappingsTree({ { 7, "masterGain" } }));
    p.getKeyboardLatch().setLatchOn(true);
    p.setParameterActualValueOnMessageThread("filterCutoffHz", 700.0f);
    const auto good = save(p);
    // A copy of its own, since a plain ValueTree handle would share its data with the live tree
    // and follow each change to it.
    const auto before = p.getParameterState().copyState();
    const auto halves = mappingHalves(p);

    juce::MemoryBlock badMagic = good;
    // Flips the lowest bit of the first byte, 0x56 to 0x57; the length and the text stay right, so
    // only the magic number can cause the refusal.
    static_cast<char*>(badMagic.getData())[0] ^= 1;
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep << "<a>";
    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
        // True where a rejection must be recorded. The other root is well-formed XML with a
        // foreign tag, so it is passed over without a record.
        bool rejected;
    } cases[] = {
        { "empty", {}, true },
        { "8 bytes", juce::MemoryBlock(good.getData(), 8), true },
        { "bad magic", badMagic, true },
        { "cut short", juce::MemoryBlock(good.getData(), good.getSize() / 2), true },
        { "not XML", envelope("Tembra3State PARAM id=x"), true },
        { "unclosed", envelope("<Tembra3State><PARAM id=\"masterGain\" value=\"-3\"/>"), true },
        { "document type", envelope("<!DOCTYPE t [<!ENTITY e \"x\">]><Tembra3State a=\"&e;\"/>"), true },
        { "too deep", envelope("<Tembra3State>" + deep + "</Tembra3State>"), true },
        { "empty text", envelope(""), true },
        { "other root", envelope("<OtherState><PARAM id=\"masterGain\" value=\"-3\"/></OtherState>"), false },
    };
    for (const auto& c : cases)
    {
        // A new watch for each case, so the counts below start from zero and do not include
        // earlier rejections.
        EventWatch watch(p);
        restore(p, c.chunk);
        const auto events = watch.since();
        if (c.rejected)
        {
            // An assertion rather than an expectation, because events[0] is read next and an empty
            // list would be read out of bounds.
            ASSERT_EQ(events.size(), 1u) << c.name;
            EXPECT_EQ(events[0].event, Event::stateRejected) << c.name;
            EXPECT_EQ(events[0].a, 0.0) << c.name;
        }
        else
            EXPECT_TRUE(events.empty()) << c.name;
        EXPECT_EQ(mappingHalves(p), halves) << c.name;
        EXPECT_TRUE(p.getKeyboardLatch().isLatchOn()) << c.name;
        EXPECT_TRUE(p.getParameterState().copyState().isEquivalentTo(before)) << c.name;
    }
}
