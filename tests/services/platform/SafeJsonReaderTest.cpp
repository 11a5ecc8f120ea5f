// JSON from outside: size cap, UTF-8 text only, nesting depth checked before
// the recursive parser runs.
#include "services/platform/SafeJsonReader.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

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
