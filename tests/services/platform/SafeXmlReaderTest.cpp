// Outside XML: capped, no document type declarations, bounded nesting.
#include "services/platform/SafeXmlReader.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

using namespace tembra::platform;

namespace
{
// The parsed tree is dropped and only the reason is kept. It starts as `none`, so a successful
// parse needs no write to it.
XmlReadError errorOf(const std::string& text, XmlReadLimits limits = {})
{
    XmlReadError error = XmlReadError::none;
    parseXmlBytes(text.data(), text.size(), limits, &error);
    return error;
}

// Opens `depth` elements and closes them all, so nested(2) is "<a><a></a></a>" and the innermost
// element sits at level `depth`.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST(SafeXmlReader, RefusesDocumentTypeDeclarationsAndTheirEntities)
{
    // An external entity would pull another file's text into the tree.
    EXPECT_EQ(errorOf("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<r a=\"&x;\"/>"),
              XmlReadError::doctype);
    // Lower case is refused as well, although XML itself spells the keyword in capitals.
    EXPECT_EQ(errorOf("<!doctype r><r/>"), XmlReadError::doctype);
    // An entity declaration outside any document type gets the same error.
    EXPECT_EQ(errorOf("<r><!ENTITY x \"y\"></r>"), XmlReadError::doctype);
    // Comments and CDATA are ordinary content.
    EXPECT_EQ(errorOf("<!-- <!DOCTYPE r> --><r><![CDATA[<!DOCTYPE>]]></r>"), XmlReadError::none);
}

TEST(SafeXmlReader, CapsTheSizeBeforeReading)
{
    XmlReadLimits limits;
    limits.maxBytes = 64;
    const std::string fits = "<r a=\"" + std::string(50, 'x') + "\"/>";
    // Six characters before the value, 50 in it and three after make 59, under the cap of 64. The
    // next text has 69.
    ASSERT_EQ(fits.size(), 59u);
    EXPECT_EQ(errorOf(fits, limits), XmlReadError::none);
    EXPECT_EQ(errorOf("<r a=\"" + std::string(60, 'x') + "\"/>", limits), XmlReadError::tooLarge);

    tembra::test::ScratchUserDataFolder scratch;
    const auto file = scratch.folder().getChildFile("big.xml");
    ASSERT_TRUE(file.replaceWithText("<r a=\"" + juce::String::repeatedString("x", 100) + "\"/>"));
    XmlReadError error = XmlReadError::none;
    EXPECT_EQ(readXmlFile(file, limits, &error), nullptr);
    EXPECT_EQ(error, XmlReadError::tooLarge);
    // `error` still holds `tooLarge` here, so the check below also proves that each call
    // overwrites it.
    EXPECT_EQ(readXmlFile(scratch.folder().getChildFile("absent.xml"), limits, &error), nullptr);
    EXPECT_EQ(error, XmlReadError::missing);
}

TEST(SafeXmlReader, BoundsNestingDepthAndElementCount)
{
    XmlReadLimits limits;
    limits.maxDepth = 64;
    // The limit is inclusive: level 64 passes and level 65 does not.
    EXPECT_EQ(errorOf(nested(64), limits), XmlReadError::none);
    EXPECT_EQ(errorOf(nested(65), limits), XmlReadError::tooDeep);
    EXPECT_EQ(errorOf(nested(100000), limits), XmlReadError::tooDeep) << "the recursive parser never sees it";
    // The third limit caps the number of elements. The root and its three children make four, one
    // too many, and this shares the `tooDeep` code although the nesting is only two levels.
    EXPECT_EQ(errorOf("<r>" + std::string(200, ' ') + "<a/><a/><a/></r>", { 1u << 20, 8, 3 }), XmlReadError::tooDeep);
    // Three elements on two levels meet both limits exactly, so a miscounted tag would fail.
    EXPECT_EQ(errorOf("<r><a b=\">\"/><a/></r>", { 1u << 20, 2, 3 }), XmlReadError::none) << "quoted '>' is no tag end";
}

TEST(SafeXmlReader, RefusesWhatIsNotUtf8TextAndReportsParseErrors)
{
    // The explicit length keeps the zero byte: three characters, the zero and four more make 8.
    EXPECT_EQ(errorOf(std::string("<r>\0</r>", 8)), XmlReadError::notText);
    EXPECT_EQ(errorOf("<r a=\"\xff\xfe\"/>"), XmlReadError::notText);
    EXPECT_EQ(errorOf(""), XmlReadError::notText);
    EXPECT_EQ(errorOf("<r><a></r>"), XmlReadError::malformed);
    EXPECT_EQ(errorOf("<r"), XmlReadError::malformed);
    EXPECT_EQ(errorOf("<r><?pi?>x</r>"), XmlReadError::malformed) << "the framework's parser would never return";
    EXPECT_EQ(errorOf("<?xml version=\"1.0\"?><?style x?><r/>"), XmlReadError::none) << "the prolog may hold instructions";
    // These three bytes are the UTF-8 byte order mark, which is skipped and not taken for content
    // before the root.
    const std::string withMark = "\xef\xbb\xbf<r a=\"1\"/>";
    auto root = parseXmlBytes(withMark.data(), withMark.size(), {});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getIntAttribute("a"), 1);
}

TEST(SafeXmlReader, RefusesNamesTheFrameworkWouldAssertOn)
{
    // Tag and attribute names start with a letter, "_" or ":".
    EXPECT_EQ(errorOf("<2>x</2>"), XmlReadError::malformed);
    EXPECT_EQ(errorOf("<-r/>"), XmlReadError::malformed);
    EXPECT_EQ(errorOf("<r .a=\"1\"/>"), XmlReadError::malformed);
    EXPECT_EQ(errorOf("<r 0d=\"1\"/>"), XmlReadError::malformed);
    // Digits, dashes, dots and colons are fine after the first character.
    EXPECT_EQ(errorOf("<_r a-1.b:c=\"1\"><x:y2/></_r>"), XmlReadError::none);
}
