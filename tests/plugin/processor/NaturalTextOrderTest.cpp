/*
 * Holds the ASCII comparison and the key comparison of tembra::text to the order given by JUCE's
 * String::compareNatural. JUCE is the reference throughout, so no expected order is written by
 * hand. Fixed pairs aim at known corner cases, and seeded random texts search for further ones,
 * first as independent pairs and then behind a shared start. Results are reduced to their sign
 * before they are compared.
 */
#include "plugin/state/NaturalTextOrder.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Gives 1, 0 or -1: 7 becomes 1 - 0 and -7 becomes 0 - 1. Two comparisons may agree on the order
// yet return different magnitudes.
int sign(int v) { return (v > 0) - (v < 0); }

// The false argument asks JUCE to ignore case.
int frameworkOrder(const char* a, const char* b) { return sign(juce::String(a).compareNatural(juce::String(b), false)); }
// Short texts over the characters where the rules differ: digits (with zeros), spaces, tabs, case, punctuation.
struct RandomTexts
{
    // Both ends of the length range are included, so empty texts turn up too.
    RandomTexts(unsigned seed, std::size_t maxLength) : random(seed), length(0, maxLength) {}

    std::string next()
    {
        std::string s(length(random), ' ');
        for (auto& c : s)
            c = alphabet[pick(random)];
        return s;
    }

    // Must stay declared before `pick`, whose upper bound is taken from its size; members are
    // initialised in declaration order. The zero is listed twice, which makes it twice as likely
    // as any other character.
    const std::string alphabet = "0012349 \taAbBzZ-_.[";
    std::mt19937 random;
    std::uniform_int_distribution<std::size_t> length, pick {0, alphabet.size() - 1};
};
} // namespace

TEST(NaturalTextOrder, AsciiPathOrdersLikeTheFrameworksNaturalCompare)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Osc 2", "Osc 10" },       { "osc 2", "OSC 2" },        { "LFO 1 Rate", "LFO 1  Rate" }, { "A", "A " },
        { " A", "A" },               { "FX 01", "FX 1" },         { "FX 007", "FX 07" },           { "v1.10", "v1.9" },
        { "Env-2", "Env 2" },        { "Env_2", "Env2" },         { "", "a" },                     { "", "" },
        { "abc", "ab" },             { "a\tb", "a b" },           { "10a", "10b" },                { "x100", "x0100" },
        { "Item 2b", "Item 2a10" },  { "a[1]", "a{1}" },          { "Z", "a" },                    { "0", "00" },
    };
    for (const auto& [a, b] : cases)
    {
        EXPECT_EQ(sign(tembra::text::compareNaturalAscii(a, b)), frameworkOrder(a, b)) << '"' << a << "\" / \"" << b << '"';
        // The swapped pair catches a comparison that is right in one direction only.
        EXPECT_EQ(sign(tembra::text::compareNaturalAscii(b, a)), frameworkOrder(b, a)) << '"' << b << "\" / \"" << a << '"';
    }

    RandomTexts texts(20261214, 8);
    auto text = [&] { return texts.next(); };
    for (int i = 0; i < 20000; ++i)
    {
        const auto a = text(), b = text();
        // ASSERT stops at the first mismatch, and the message quotes the pair so that it can be
        // added to the fixed cases.
        ASSERT_EQ(sign(tembra::text::compareNaturalAscii(a, b)), frameworkOrder(a.c_str(), b.c_str()))
            << '"' << a << "\" / \"" << b << '"';
    }
}

TEST(NaturalTextOrder, KeysFallBackToTheFrameworkForTextBeyondAscii)
{
    // The two escaped bytes are the UTF-8 form of an accented capital E, which puts this text
    // outside ASCII while the other two stay inside.
    const juce::String plain("Osc 10"), accented(juce::CharPointer_UTF8("\xc3\x89tage 2")), other("Etage 10");
    EXPECT_FALSE(tembra::text::isPlainAscii(accented.toStdString()));
    using tembra::text::NaturalKey;
    EXPECT_EQ(sign(compare(NaturalKey(accented), NaturalKey(other))), sign(accented.compareNatural(other, false)));
    EXPECT_EQ(sign(compare(NaturalKey(plain), NaturalKey(other))), sign(plain.compareNatural(other, false)));
}

TEST(NaturalTextOrder, TextsWithALongCommonPrefixOrderLikeTheFramework)
{
    // A shared start, then the characters where the rules differ: the walk may
    // skip the shared part only where a round begins.
    RandomTexts texts(20261215, 6);
    auto text = [&] { return texts.next(); };
    for (int i = 0; i < 20000; ++i)
    {
        // The shared part can end inside a number. With "1" shared and the tails "04" and "9", the
        // texts are 104 and 19, so the first is larger, although the tails alone would order the
        // other way.
        const auto shared = text();
        const auto a = shared + text(), b = shared + text();
        ASSERT_EQ(sign(tembra::text::compareNaturalAscii(a, b)), frameworkOrder(a.c_str(), b.c_str()))
            << '"' << a << "\" / \"" << b << '"';
    }
    // In "FX Slot 1 Mix" against "FX Slot 12 Mix" the common text runs through the digit 1, so the
    // comparison has to go back to the start of the number and weigh 1 against 12.
    const std::pair<const char*, const char*> cases[] = {
        { "FX Slot 12 Space Decay", "FX Slot 12 Space Diffusion" }, { "FX Slot 1 Mix", "FX Slot 12 Mix" },
        { "FX Slot 10 Mix", "FX Slot 9 Mix" },                       { "Osc 1  Level", "Osc 1 Level" },
        { "Osc 01", "Osc 1" },                                        { "Osc A", "Osc A " },
    };
    for (const auto& [a, b] : cases)
    {
        EXPECT_EQ(sign(tembra::text::compareNaturalAscii(a, b)), frameworkOrder(a, b)) << '"' << a << "\" / \"" << b << '"';
        EXPECT_EQ(sign(tembra::text::compareNaturalAscii(b, a)), frameworkOrder(b, a)) << '"' << b << "\" / \"" << a << '"';
    }
}
