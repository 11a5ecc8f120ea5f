// The resource table: every listed file is linked in byte for byte and found
// by its name; anything else gives null and size 0.
#include "content/resources/Tembra3StarterData.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Listed
{
    std::string name, fileName, path;
};

const std::vector<Listed>& listed()
{
#define TEMBRA_NAMED_RESOURCE(symbol, fileName, path) Listed{#symbol, fileName, path},
    static const std::vector<Listed> rows{
#include "NamedResourceList.h"
    };
#undef TEMBRA_NAMED_RESOURCE
    return rows;
}
} // namespace

TEST(NamedResources, EveryListedFileIsEmbeddedByteForByte)
{
    ASSERT_FALSE(listed().empty());
    ASSERT_EQ(Tembra3StarterData::namedResourceCount(), static_cast<int>(listed().size()));
    for (size_t i = 0; i < listed().size(); ++i)
    {
        const auto& row = listed()[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(Tembra3StarterData::namedResourceName(static_cast<int>(i)), row.name.c_str());

        juce::MemoryBlock onDisk;
        ASSERT_TRUE(juce::File(row.path).loadFileAsData(onDisk));
        int size = -1;
        const char* data = Tembra3StarterData::getNamedResource(row.name.c_str(), size);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(static_cast<size_t>(size), onDisk.getSize());
        EXPECT_EQ(std::memcmp(data, onDisk.getData(), onDisk.getSize()), 0);
        EXPECT_EQ(data[size], 0) << "a NUL follows the bytes";
        // Read in place: a second lookup gives the same bytes, not a copy.
        int again = 0;
        EXPECT_EQ(Tembra3StarterData::getNamedResource(row.name.c_str(), again), data);
        EXPECT_STREQ(Tembra3StarterData::getNamedResourceOriginalFilename(row.name.c_str()), row.fileName.c_str());
    }
}

TEST(NamedResources, NullEmptyUnknownAndCollidingNamesGiveNothing)
{
    const std::string known = listed().front().name;
    // Same length, same hash: raise one character by 1 and lower the next by 31.
    std::string colliding = known;
    colliding[0] = static_cast<char>(colliding[0] + 1);
    colliding[1] = static_cast<char>(colliding[1] - 31);
    ASSERT_EQ(Tembra3StarterData::nameHash(colliding.c_str()), Tembra3StarterData::nameHash(known.c_str()));

    const std::string longer = known + "x";
    for (const char* name : {static_cast<const char*>(nullptr), "", "Tembra3Nothing_bin", colliding.c_str(), longer.c_str()})
    {
        int size = 123;
        EXPECT_EQ(Tembra3StarterData::getNamedResource(name, size), nullptr) << (name ? name : "null");
        EXPECT_EQ(size, 0);
        EXPECT_EQ(Tembra3StarterData::getNamedResourceOriginalFilename(name), nullptr);
    }
    EXPECT_EQ(Tembra3StarterData::namedResourceName(-1), nullptr);
    EXPECT_EQ(Tembra3StarterData::namedResourceName(Tembra3StarterData::namedResourceCount()), nullptr);
}

TEST(NamedResources, NameHashFoldsSignedBytesTimes31WithWrapping)
{
    EXPECT_EQ(Tembra3StarterData::nameHash(""), 0);
    EXPECT_EQ(Tembra3StarterData::nameHash("A"), 65);
    EXPECT_EQ(Tembra3StarterData::nameHash("Ab"), 65 * 31 + 98);
    // A byte above 127 counts as negative.
    EXPECT_EQ(Tembra3StarterData::nameHash("\xc3"), -61);
    // Long names wrap at 32 bits like the signed fold would.
    std::uint32_t expected = 0;
    for (char c : std::string("Tembra3CollectionTables_zip"))
        expected = expected * 31u + static_cast<std::uint32_t>(c);
    EXPECT_EQ(Tembra3StarterData::nameHash("Tembra3CollectionTables_zip"), static_cast<std::int32_t>(expected));
}
