// JSON from outside: size cap, UTF-8 text only, nesting depth checked before
// the recursive parser runs.
#include "services/platform/SafeJsonReader.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using tembra::platform::JsonReadLimits;
using tembra::platform::parseJsonBytes;

namespace
{
juce::var parse(const std::string& text, JsonReadLimits limits = {})
{
    return parseJsonBytes(text.data(), text.size(), limits);
}
} // namespace

TEST(SafeJsonReader, ReadsSmallObjectsAndSkipsAByteOrderMark)
{
    EXPECT_EQ(parse("{\"language\": \"de\"}")["language"].toString(), "de");
    EXPECT_EQ(static_cast<int>(parse("\xef\xbb\xbf{\"percentage\": 130}")["percentage"]), 130);
    EXPECT_EQ(parse("{\"a\": \"[[[[\"}")["a"].toString(), "[[[[") << "brackets inside strings do not nest";
}

TEST(SafeJsonReader, RefusesOversizedDeepBinaryOrMalformedInput)
{
    EXPECT_TRUE(parse(std::string(5000, '[')).isVoid());
    EXPECT_TRUE(parse(std::string(40, '[') + std::string(40, ']'), { 1024, 32 }).isVoid());
    EXPECT_FALSE(parse(std::string(32, '[') + std::string(32, ']'), { 1024, 32 }).isVoid());
    EXPECT_TRUE(parse("{\"a\": \"" + std::string(100, 'x') + "\"}", { 64, 8 }).isVoid());
    EXPECT_TRUE(parse(std::string("{\"a\": 1}\0", 9)).isVoid());
    EXPECT_TRUE(parse("{\"a\": \"\xff\xfe\"}").isVoid());
    EXPECT_TRUE(parse("{\"a\": ").isVoid());
    EXPECT_TRUE(parse("").isVoid());
    EXPECT_TRUE(parse("{\"a\": \"\\\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", { 1024, 4 }).isObject())
        << "an escaped quote does not end the string";
}

TEST(SafeJsonReader, FilesAreCappedBeforeTheyAreRead)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = scratch.folder().getChildFile("big.json");
    ASSERT_TRUE(file.replaceWithText("{\"a\": \"" + juce::String::repeatedString("x", 70000) + "\"}"));
    EXPECT_TRUE(tembra::platform::readJsonFile(file, {}).isVoid());
    EXPECT_FALSE(tembra::platform::readJsonFile(file, { 1u << 20, 8 }).isVoid());
    EXPECT_TRUE(tembra::platform::readJsonFile(scratch.folder().getChildFile("none.json"), {}).isVoid());
    EXPECT_TRUE(tembra::platform::readJsonFile(scratch.folder(), {}).isVoid()) << "a folder";
}

TEST(SafeJsonReader, NumbersTooLongForTheParsersIntegersAreRefused)
{
    // The framework's parser gathers a number's digits in a 64-bit integer and
    // its exponent in a 32-bit one: longer runs would overflow them.
    struct Case
    {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        { "{\"a\": 999999999999999999}", true },          // 18 digits
        { "{\"a\": -999999999999999999}", true },
        { "{\"a\": 2147483483483483483483}", false },     // 22 digits
        { "{\"a\": -1000000000000000000}", false },       // 19 digits
        { "[1, 2, 1234567890123456789.5]", false },
        { "{\"a\": 0.12345678901234567890123456789}", true }, // long fractions are read as doubles
        { "{\"a\": 1.5e300}", true },
        { "{\"a\": 1e-123456789}", true },                // 9 exponent digits
        { "{\"a\": 1e+1234567890}", false },              // 10
        { "{\"a\": 2.5E99999999999}", false },
        { "{\"a\": \"12345678901234567890123\"}", true }, // digits inside a string are text
        { "{\"12345678901234567890123\": 1}", true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(tembra::platform::jsonNumbersFit(c.text, std::strlen(c.text)), c.read) << c.text;
        EXPECT_EQ(parse(c.text).isVoid(), !c.read) << c.text;
    }
    EXPECT_EQ(static_cast<juce::int64>(parse("{\"a\": -999999999999999999}")["a"]), -999999999999999999LL);
}

TEST(SafeJsonReader, TextTheParserWouldAssertOnIsRefused)
{
    // The framework's parser makes an identifier of every property name (it
    // asserts on an empty one) and reads a digit after a minus sign.
    struct Case
    {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        { "{\"\": 1}", false },
        { "{\"a\": 1, \"\" : 2}", false },
        { "{\"a\": {\"b\": [1], \"\": 2}}", false },
        { "{\"\" }", false }, // the name is made before the colon is read
        { "{\"a\": \"\", \"b\": [\"\", ''], \"c\": {}}", true },
        { "[\"\", \"\"]", true },
        { "{\"a\": \"\\\"\", \"\": 1}", false }, // an escaped quote does not end the string
        { "{\"a\": '\"', \"b\": 1}", true },    // nor does the other quote
        { "{\"a\": -}", false },
        { "[1, -x]", false },
        { "[- ]", false },
        { "{\"a\": \"-\", \"b\": - 2, \"c\": -3, \"d\": 1e-5, \"e\": 2.5E-3}", true },
        { "{\"a\": 1} \"\": -", true }, // the parser reads nothing after the outermost value
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(tembra::platform::jsonParserPreconditionsHold(c.text, std::strlen(c.text)), c.read) << c.text;
        if (!c.read)
        {
            EXPECT_TRUE(parse(c.text).isVoid()) << c.text;
        }
    }
    EXPECT_EQ(static_cast<int>(parse("{\"a\": - 2}")["a"]), -2);
}
