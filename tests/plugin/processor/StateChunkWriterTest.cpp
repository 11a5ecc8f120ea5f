// The state chunk written straight from the value tree must be the very bytes
// the framework's copyXmlToBinary makes from the tree's XML, so hosts and
// older builds read it unchanged.
#include "plugin/processor/StateChunkWriter.h"
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The reference side of the comparisons: the framework's own route through an XmlElement.
// createXml gives null for an invalid tree and the result is dereferenced at once, so only valid
// trees may come in here.
juce::MemoryBlock throughXml(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), block);
    return block;
}

// The processor's save: its state with its MIDI XY set-up and the (here
// empty) mappings appended.
juce::ValueTree asSaved(juce::ValueTree state, const Tembra3AudioProcessor& processor)
{
    // A ValueTree is a handle to shared data, so taking it by value copies nothing: both children
    // also land in the caller's tree. Their order counts, because the result is compared byte for
    // byte.
    state.appendChild(processor.midiXYState(), nullptr);
    state.appendChild(juce::ValueTree("ParameterMidiMappings"), nullptr);
    return state;
}

juce::MemoryBlock direct(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    block.append("stale", 5); // the writer replaces what the block held
    tembra::writeStateChunk(tree, block);
    return block;
}

TEST(StateChunkWriter, DefaultSoundMatchesTheXmlRoute)
{
    Tembra3AudioProcessor processor;
    // copyState makes a deep copy, so children added to it later do not reach the processor's live
    // tree.
    const auto state = processor.getParameterState().copyState();
    const auto written = direct(state);
    EXPECT_EQ(written, throughXml(state));

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    // This must come before the asSaved call below, which adds two children to state itself.
    EXPECT_TRUE(processor.getParameterState().state.isEquivalentTo(state))
        << "the save writes the live tree without adding the chunk-only children to it";
    EXPECT_EQ(saved, direct(asSaved(state, processor)));
}

TEST(StateChunkWriter, ChangedValuesMatchTheXmlRouteAndReadBack)
{
    Tembra3AudioProcessor processor;
    // The fixed seed gives the same values on each run. Every seventh parameter is changed, so the
    // saved state mixes moved and untouched values.
    juce::Random random(1234);
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); i += 7)
        parameters[i]->setValueNotifyingHost(random.nextFloat());

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto state = asSaved(processor.getParameterState().copyState(), processor);
    EXPECT_EQ(saved, throughXml(state));

    // The framework's reader gets the same tree back.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(juce::ValueTree::fromXml(*xml).isEquivalentTo(state));
}

TEST(StateChunkWriter, EscapesTextAndNestsLikeTheXmlWriter)
{
    juce::ValueTree root("Root");
    // None of these characters needs escaping inside a double-quoted XML attribute, the apostrophe
    // included.
    root.setProperty("plain", "abc XYZ 019 .,;:-()_+=?!$#@[]/|*%~{}'\\", nullptr);
    root.setProperty("markup", "a&b<c>d\"e", nullptr);
    // Line breaks and tabs have to be written as character references, or an XML reader would turn
    // them into spaces. The last two characters lie outside ASCII, one of them beyond 16 bits.
    root.setProperty("controls",
        juce::String("line\nfeed\rtab\t") + juce::String::charToString((juce::juce_wchar)0x00e9)
            + juce::String::charToString((juce::juce_wchar)0x1f3b9),
        nullptr);
    // The var holds this float widened to a double, so the two routes must agree on the digits of
    // the double.
    root.setProperty("number", 0.22000001f, nullptr);
    root.setProperty("integer", 42, nullptr);
    root.setProperty("flag", true, nullptr);
    root.setProperty("empty", juce::String(), nullptr);
    // The zero in the middle would cut the data short if it were handled as a C string; sizeof
    // keeps all five bytes.
    const char bytes[] = { 1, 2, 3, 0, (char)0xff };
    root.setProperty("blob", juce::var(juce::MemoryBlock(bytes, sizeof(bytes))), nullptr);

    juce::ValueTree child("Child");
    child.setProperty("id", "x", nullptr);
    child.appendChild(juce::ValueTree("Leaf"), nullptr);
    root.appendChild(child, nullptr);
    root.appendChild(juce::ValueTree("Empty"), nullptr);

    EXPECT_EQ(direct(root), throughXml(root));
    EXPECT_EQ(direct(juce::ValueTree("Lonely")), throughXml(juce::ValueTree("Lonely")));
    // throughXml cannot serve here, since there is no XML to dereference; the size must be 0
    // although direct put five bytes in the block first.
    EXPECT_EQ(direct(juce::ValueTree()).getSize(), 0u) << "an invalid tree writes nothing";
}

TEST(StateChunkWriter, TrailingChildrenAreWrittenAsIfAppended)
{
    juce::ValueTree root("Root");
    root.setProperty("a", 1, nullptr);
    root.appendChild(juce::ValueTree("Own"), nullptr);
    juce::ValueTree first("First");
    first.setProperty("x", "y&z", nullptr);
    first.appendChild(juce::ValueTree("Inner"), nullptr);
    const juce::ValueTree invalid;
    const juce::ValueTree second("Second");
    // A deep copy, because a second handle to root would change along with it and prove nothing.
    const auto before = root.createCopy();

    juce::MemoryBlock written;
    tembra::writeStateChunk(root, { &first, &invalid, &second }, written);
    // A node can have only one parent, so copies are joined here and the originals stay free. The
    // invalid tree between them has no counterpart: the writer must skip it.
    auto appended = root.createCopy();
    appended.appendChild(first.createCopy(), nullptr);
    appended.appendChild(second.createCopy(), nullptr);
    EXPECT_EQ(written, throughXml(appended));
    EXPECT_TRUE(root.isEquivalentTo(before)) << "the tree itself is left as it was";

    // A root without children of its own opens and closes around the trailing ones.
    const juce::ValueTree bare("Bare");
    tembra::writeStateChunk(bare, { &second }, written);
    auto bareAppended = bare.createCopy();
    bareAppended.appendChild(second.createCopy(), nullptr);
    EXPECT_EQ(written, throughXml(bareAppended));
    // A list holding only an invalid tree must give the same bytes as no list at all. The block
    // still holds the previous chunk, which has to be replaced.
    tembra::writeStateChunk(bare, { &invalid }, written);
    EXPECT_EQ(written, throughXml(bare));
}

} // namespace
