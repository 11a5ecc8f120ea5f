// File names built from user text hold on every desktop system.
#include "services/platform/LegalFileName.h"

#include <gtest/gtest.h>

using tembra::platform::legalFileName;

TEST(LegalFileName, MakesUserTextASafeFileName)
{
    struct Case
    {
        const char* typed; // UTF-8
        const char* expected;
    };
    // Control characters and the characters barred from names vanish rather than being replaced,
    // and trailing dots and spaces go too. Device names match in either case and get their
    // underscore before the first dot, so "lpt9.tar.gz" becomes "lpt9_.tar.gz". "PRN\n" shows that
    // this check sees the text after control characters are gone.
    const Case cases[] = {
        { "Bright Lead", "Bright Lead" },
        { "x\ny", "xy" },
        { "tab\there\r", "tabhere" },
        { "del\x7f" "ete", "delete" },
        { "c1\xc2\x85" "next\xc2\x9f", "c1next" }, // U+0085 and U+009F
        { "A/B: Lead?", "AB Lead" },
        { "<a>|\"b\"*\\c", "abc" },
        { "  padded  ", "padded" },
        { "ends with dots...", "ends with dots" },
        { "dot space . . ", "dot space" },
        { "...", "" },
        { "\n\t", "" },
        { "CON", "CON_" },
        { "con", "con_" },
        { "Nul.txt", "Nul_.txt" },
        { "aux .x", "aux_.x" },
        { "COM1", "COM1_" },
        { "lpt9.tar.gz", "lpt9_.tar.gz" },
        { "COM0", "COM0" },
        { "COM10", "COM10" },
        { "CONSOLE", "CONSOLE" },
        { "PRN\n", "PRN_" },
        { "Zed \xc3\xa9t\xc3\xa9", "Zed \xc3\xa9t\xc3\xa9" }, // letters outside ASCII stay
    };
    for (const auto& c : cases)
    {
        const auto typed = juce::String::fromUTF8(c.typed);
        // Line breaks are escaped so that a failing case is reported on one line.
        SCOPED_TRACE(typed.replace("\n", "\\n"));
        const auto legal = legalFileName(typed);
        EXPECT_EQ(legal, juce::String::fromUTF8(c.expected));
        EXPECT_EQ(legalFileName(legal), legal) << "the rule holds on its own output";
    }
}

TEST(LegalFileName, KeepsTheFrameworkLengthCap)
{
    const auto legal = legalFileName(juce::String::repeatedString("a", 300));
    EXPECT_EQ(legal.length(), 128);
    // The input has 129 characters. Cutting it to 128 leaves a space at the end, which must still
    // be trimmed, hence 127.
    EXPECT_EQ(legalFileName(juce::String::repeatedString("a", 127) + " b"), juce::String::repeatedString("a", 127));
}

TEST(LegalFileName, AReservedNameAtTheCapStaysWithinIt)
{
    // The input is exactly 128 long, so the added underscore must push one "x" off the end.
    const auto legal = legalFileName("CON." + juce::String::repeatedString("x", 124));
    EXPECT_EQ(legal.length(), 128);
    EXPECT_TRUE(legal.startsWith("CON_."));
    EXPECT_EQ(legalFileName(legal), legal);
}
