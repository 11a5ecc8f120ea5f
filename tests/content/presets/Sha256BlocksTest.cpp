// Our SHA-256 gives the framework's digest text on both paths, at every
// padding boundary.
#include "content/presets/Sha256Blocks.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

using tembra::preset::Sha256Path;

// Sizes straddle the points where SHA-256 padding spills into another 64-byte block: 55 bytes plus
// the 0x80 marker and the 8-byte length fill one block, 56 need a second. 119 and 120 repeat this
// one block later.
TEST(Sha256, MatchesTheFrameworkDigestAtEveryBoundary)
{
    // The fixed seed repeats the same bytes in each run.
    juce::Random random(1234);
    juce::MemoryBlock data(300000);
    random.fillBitsRandomly(data.getData(), data.getSize());
    for (size_t size : {0u, 1u, 3u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 1000u, 4096u, 299999u})
        for (auto path : {Sha256Path::automatic, Sha256Path::portable})
        {
            SCOPED_TRACE(size);
            EXPECT_EQ(tembra::preset::sha256DigestHex(data.getData(), size, path), juce::SHA256(data.getData(), size).toHexString());
        }
    EXPECT_EQ(tembra::preset::sha256DigestHex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
