// Which IDs name a repairable user WAV and which bare file names stand for it.
#include "content/presets/WavetableDependencyMatching.h"

#include <gtest/gtest.h>

namespace preset = tembra::preset;

// Runs fixed tables of IDs and file names through three functions: one splits an ID into a success
// flag and a file name, one compares an ID with a single candidate, and one collects the indices
// of all matching candidates in a list. The parsing rules carry over to the other two, so an ID
// that does not parse matches nothing, even when its text equals the candidate. The cases hold no
// shared state and touch no files.
TEST(WavetableDependencyMatching, ParsesOnlyExactUserPrefixedWavNames)
{
    struct Case
    {
        std::string id;
        bool ok;
        std::string fileName;
    };
    // The name comes back exactly as typed, with its case and leading space, and a bare ".wav" is
    // enough. A rejected ID must also leave fileName empty.
    const Case cases[] = {
        { "user:Pad.WAV", true, "Pad.WAV" },
        { "user:Pad.Wav", true, "Pad.Wav" },
        { "user:.wav", true, ".wav" },
        { "user: Pad.wav", true, " Pad.wav" },
        { "user:", false, "" },
        { "user:a", false, "" },
        { "user:wav", false, "" },
        { "User:Pad.wav", false, "" },
        { "user:sub/Pad.wav", false, "" },
        { "user:sub\\Pad.wav", false, "" },
        { "user:Pad.wav.txt", false, "" },
        { "factory:core", false, "" },
        { "factory:starter:v1:Pad.wav", false, "" },
        { "", false, "" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = preset::parseUserWavetableDependency(c.id);
        EXPECT_EQ(parsed.ok, c.ok) << c.id;
        EXPECT_EQ(parsed.fileName, c.fileName) << c.id;
    }
}

// Neither side is trimmed or reduced to its last path part, so "sub/Pad.wav" fails on either side.
TEST(WavetableDependencyMatching, CandidatesAreBareNamesComparedWithAsciiCaseFolding)
{
    struct Case
    {
        std::string id;
        std::string candidate;
        bool matches;
    };
    const Case cases[] = {
        { "user:Pad.WAV", "pad.wav", true },
        { "user:Pad.wav", "PAD.WAV", true },
        { "user:Pad.wav", "Pad.wav ", false },
        { "user:Pad.wav", " Pad.wav", false },
        { "user:Pad.wav", "", false },
        { "user:Pad.wav", "sub/Pad.wav", false },
        { "user:Pad.wav", "sub\\Pad.wav", false },
        { "user:Pad.wav", "Pad.wav.bak", false },
        { "user:", "", false },
        { "user:a", "a", false },
        { "User:Pad.wav", "Pad.wav", false },
        { "user:sub/Pad.wav", "Pad.wav", false },
        { "user:sub/Pad.wav", "sub/Pad.wav", false },
        { "factory:core", "core", false },
        // Only ASCII letters fold: other bytes must be equal as they are.
        { "user:\xC3\x89t\xC3\xA9.wav", "\xC3\x89T\xC3\xA9.WAV", true },
        { "user:\xC3\x89t\xC3\xA9.wav", "\xC3\xA9t\xC3\xA9.wav", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(preset::wavetableCandidateMatches(c.id, c.candidate), c.matches) << c.id << " vs " << c.candidate;
}

TEST(WavetableDependencyMatching, ListsMatchingIndicesInOrder)
{
    const std::vector<std::string> candidates { "a.wav", "PAD.wav", "pad.WAV", "pad.wav.txt" };
    // Index 0 has another name and index 3 a further extension, which leaves 1 and 2 in list
    // order.
    EXPECT_EQ(preset::matchingWavetableCandidates("user:Pad.wav", candidates), (std::vector<unsigned> { 1, 2 }));
    EXPECT_TRUE(preset::matchingWavetableCandidates("user:", candidates).empty());
    EXPECT_TRUE(preset::matchingWavetableCandidates("user:Pad.wav", {}).empty());
}
