// The reader of a compiled program's auxiliary document.
#include "content/factory/FactoryCollection.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include <gtest/gtest.h>

using namespace tembra::factoryCollection;

namespace
{
struct AuxResult
{
    bool ok;
    juce::String error;
    std::vector<juce::ValueTree> trees;
};

// Program holds auxXml as a bare pointer, so the UTF-8 copy in text has to live until parseAux
// returns. The value-initialised Program leaves the other fields zero or null, so only the
// document decides the result.
AuxResult parse(const juce::String& document)
{
    const auto text = document.toStdString();
    Program program{};
    program.auxXml = text.c_str();
    AuxResult r;
    r.ok = ResolvedBank::parseAux(program, r.trees, r.error);
    return r;
}

// A VMP1 stream of n points (the reader's own text form).
juce::String pathText(int n)
{
    // The stream is the four tag bytes, the count, the cycle seconds and then one x and y float
    // pair per point. For n = 2 that makes 4 + 4 + 4 + 2 * 8 = 28 bytes. Nothing here limits n,
    // which lets the cases below build streams with too few or too many points.
    juce::MemoryOutputStream out;
    out.write("VMP1", 4);
    out.writeInt(n);
    out.writeFloat(2.0f);
    for (int i = 0; i < n; ++i)
    {
        // x runs through -0.5, 0 and 0.5 and then repeats. The first two points are therefore
        // (-0.5, 0.25) and (0, 0.25), the same two that the encode test below sets by hand.
        out.writeFloat(static_cast<float>(i % 3) * 0.5f - 0.5f);
        out.writeFloat(0.25f);
    }
    // This is JUCE's own text form, which puts the byte count and a dot before the characters. A
    // standard Base64 encoder would give a different string.
    return out.getMemoryBlock().toBase64Encoding();
}

const juce::String macro = "<Macro2State schemaVersion=\"1\"/>";
const juce::String rack = "<FxRackState bankSchema=\"1\"/>";

juce::String aux(const juce::String& children)
{
    return "<CompiledSoundAux>" + children + "</CompiledSoundAux>";
}
} // namespace

TEST(CollectionAux, EveryBuiltProgramGivesMacroThenRackState)
{
    for (std::uint64_t i = 0; i < generated::bank.programCount; ++i)
    {
        std::vector<juce::ValueTree> trees;
        juce::String error;
        ASSERT_TRUE(ResolvedBank::parseAux(generated::bank.programs[i], trees, error)) << i << " " << error;
        // Exactly two trees also means that no built program carries an optional child such as
        // VectorMotionPath. The assertion has to stop the test here, as the next lines index both
        // trees.
        ASSERT_EQ(trees.size(), 2u);
        EXPECT_TRUE(trees[0].hasType("Macro2State"));
        EXPECT_TRUE(trees[1].hasType("FxRackState"));
    }
}

TEST(CollectionAux, TheOurStreamTextIsTheStateText)
{
    tembra::RecordedVectorPath path;
    path.count = 2;
    path.cycleSeconds = 2.0f;
    path.points[0] = {-0.5f, 0.25f};
    path.points[1] = {0.0f, 0.25f};
    EXPECT_EQ(pathText(2), Tembra3VectorMotionPathState::encode(path));
}

TEST(CollectionAux, BrokenDocumentsGiveTheirMessage)
{
    struct Case
    {
        const char* what;
        juce::String document;
        const char* message; // empty: accepted
    };
    // Most refused documents differ from an accepted one in a single place, so the message can be
    // tied to that change. Two points pass while one and 257 fail.
    const Case cases[] = {
        {"plain", aux(macro + rack), ""},
        {"white space between children", aux("\n  " + macro + "\n  " + rack + "\n"), ""},
        {"a two-point path", aux(macro + rack + "<VectorMotionPath data=\"" + pathText(2) + "\"/>"), ""},
        {"a comment", aux("<!-- note -->" + macro + rack), "Invalid compiled auxiliary XML framing"},
        {"a declaration", "<?xml version=\"1.0\"?>" + aux(macro + rack), "Invalid compiled auxiliary XML framing"},
        {"another root", "<SoundAux>" + macro + rack + "</SoundAux>", "Invalid compiled auxiliary root"},
        {"not XML", "CompiledSoundAux", "Invalid compiled auxiliary root"},
        {"a second Macro2State", aux(macro + rack + macro), "Invalid/duplicate compiled auxiliary child"},
        {"NoteClipV92", aux(macro + rack + "<NoteClipV92/>"), "Invalid/duplicate compiled auxiliary child"},
        {"a name in other case", aux(macro + rack + "<scenemetadata/>"), "Invalid/duplicate compiled auxiliary child"},
        {"text between children", aux(macro + "stray" + rack), "Invalid/duplicate compiled auxiliary child"},
        {"a one-point path", aux(macro + rack + "<VectorMotionPath data=\"" + pathText(1) + "\"/>"),
         "Invalid compiled Vector Motion path"},
        {"a 257-point path", aux(macro + rack + "<VectorMotionPath data=\"" + pathText(257) + "\"/>"),
         "Invalid compiled Vector Motion path"},
        {"a path without data", aux(macro + rack + "<VectorMotionPath/>"), "Invalid compiled Vector Motion path"},
        {"only Macro2State", aux(macro), "Missing compiled macro/rack state"},
        {"only FxRackState", aux(rack), "Missing compiled macro/rack state"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = parse(c.document);
        EXPECT_EQ(r.ok, juce::String(c.message).isEmpty());
        EXPECT_EQ(r.error, c.message);
    }
}

TEST(CollectionAux, SizeLimitIs65536Utf8Bytes)
{
    const juce::String head = "<CompiledSoundAux>" + macro + rack, tail = "</CompiledSoundAux>";
    // Padding of white space, with one two-byte character inside an attribute.
    const auto document = [&](int bytes) {
        // The accented letter is one character but two bytes. The 65537-byte document has only
        // 65536 characters, so a limit that counted characters would wrongly let it through.
        const juce::String named = "<PatternBanks note=\"" + juce::String::fromUTF8("\xc3\xa9") + "\"/>";
        // The fixed parts come to 123 bytes, so the exact document gets 65536 - 123 = 65413 spaces
        // of one byte each.
        const int fixed = static_cast<int>((head + named + tail).getNumBytesAsUTF8());
        return head + named + juce::String::repeatedString(" ", bytes - fixed) + tail;
    };
    const auto exact = parse(document(65536));
    EXPECT_TRUE(exact.ok) << exact.error;
    const auto over = parse(document(65537));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, "Invalid compiled auxiliary XML framing");
}
