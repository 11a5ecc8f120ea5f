// IDs: unique, well formed, and reachable through the VST3 wrapper, which maps
// each ID to a 31-bit parameter ID and silently overwrites on a collision.
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace tembra::parameters::test
{
namespace
{
// The VST3 wrapper of the framework (no legacy IDs): the string hash
// h = 31 * h + c over the ID's characters in 32 bits, with the top bit cleared.
std::uint32_t vst3ParameterId(const std::string& id)
{
    std::uint32_t hash = 0;
    for (const char c : id)
        hash = 31u * hash + static_cast<unsigned char>(c);
    return hash & 0x7fffffffu;
}

// IDs the wrapper itself uses next to ours: the program and bypass parameters
// and the block of MIDI controller parameters (16 channels x 130 controllers).
bool isReservedByWrapper(std::uint32_t vstId)
{
    constexpr std::uint32_t programId = 0x70727374;     // 'prst'
    constexpr std::uint32_t bypassId = 0x62797073;      // 'byps'
    constexpr std::uint32_t midiCcFirstId = 0x6d636d00; // 'mcm\0'
    constexpr std::uint32_t midiCcCount = 16 * 130;
    return vstId == programId || vstId == bypassId || (vstId >= midiCcFirstId && vstId < midiCcFirstId + midiCcCount);
}

TEST(ParameterIds, HashMatchesTheFrameworkStringHash)
{
    // Reference values of the 32-bit hash, worked out by hand.
    EXPECT_EQ(vst3ParameterId(""), 0u);
    EXPECT_EQ(vst3ParameterId("a"), 97u);
    EXPECT_EQ(vst3ParameterId("ab"), 97u * 31u + 98u);
    // Overflow wraps in 32 bits before the top bit is cleared.
    std::uint32_t wrapped = 0;
    for (const char c : std::string("wavetablePosition"))
        wrapped = wrapped * 31u + static_cast<unsigned char>(c);
    EXPECT_EQ(vst3ParameterId("wavetablePosition"), wrapped & 0x7fffffffu);
}

TEST(ParameterIds, AreUniqueAndMapToDistinctVst3Ids)
{
    std::unordered_set<std::string> ids;
    std::unordered_map<std::uint32_t, std::string> vstIds;
    for (const auto& d : layout())
    {
        EXPECT_TRUE(ids.insert(d.id).second) << "duplicate ID " << d.id;
        const std::uint32_t vstId = vst3ParameterId(d.id);
        const auto [it, inserted] = vstIds.emplace(vstId, d.id);
        EXPECT_TRUE(inserted) << d.id << " and " << it->second << " share VST3 ID " << vstId;
        EXPECT_FALSE(isReservedByWrapper(vstId)) << d.id;
    }
}

TEST(ParameterIds, AreCamelCaseAsciiAndNamesArePrintable)
{
    for (const auto& d : layout())
    {
        ASSERT_FALSE(d.id.empty());
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(d.id.front()))) << d.id;
        for (const char c : d.id)
        {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << d.id;
        }
        EXPECT_FALSE(d.name.empty()) << d.id;
        EXPECT_LE(d.name.size(), 128u) << d.id;
        for (const char c : d.name)
        {
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << d.id;
        }
        EXPECT_EQ(d.name.find("  "), std::string::npos) << d.name;
    }
}

TEST(ParameterIds, NumberedFamiliesUseDecimalWithoutLeadingZeros)
{
    EXPECT_TRUE(has("mod64SmoothingMs"));
    EXPECT_TRUE(has("fxSlot16Quality"));
    EXPECT_TRUE(has("seq9Pitch"));
    EXPECT_FALSE(has("seq09Pitch"));
    EXPECT_FALSE(has("fxSlot09Type"));
    // Scene modes and anchors count from 0, lanes from 1.
    EXPECT_TRUE(has("scenePosition0X"));
    EXPECT_TRUE(has("sceneAnchor00X"));
    EXPECT_FALSE(has("sceneCustom0Target"));
    EXPECT_TRUE(has("sceneCustom8Target"));
}

TEST(ParameterIds, RoutesOneToEightAreNotRedeclared)
{
    for (int n = 1; n <= 8; ++n)
    {
        const std::string source = "mod" + std::to_string(n) + "Source";
        EXPECT_EQ(positionOf(source), 62u + 3u * static_cast<std::size_t>(n - 1)) << source;
    }
}

} // namespace
} // namespace tembra::parameters::test
