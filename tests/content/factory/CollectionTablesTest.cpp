// The compiled collection tables: the descriptor table is the live layout,
// and the programs keep the collection's counts and invariants.
#include "content/factory/FactoryCollection.h"
#include "plugin/parameters/ParameterLayout.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <set>

using namespace tembra::factoryCollection;
using tembra::parameters::ParameterKind;

namespace
{
// Tests only the start and the end of the ID: "macro8CC" matches and "macro8Controller" doesn't.
// What stands between is not looked at, so any new ID of this shape would be left out of the
// described parameters.
bool isMacroCc(const std::string& id)
{
    return id.rfind("macro", 0) == 0 && id.size() > 2 && id.compare(id.size() - 2, 2, "CC") == 0;
}

// Gives an empty string for anything that isn't a choice, which lets the same comparison serve
// every row of the descriptor table.
juce::String choicesDigest(const tembra::parameters::ParameterDeclaration& p)
{
    if (p.kind != ParameterKind::choice)
        return {};
    std::string joined;
    // The separator byte keeps the borders between names in the digest. Without it the lists "a",
    // "bc" and "ab", "c" would hash alike. Order and letter case count too, so a reordered or
    // renamed choice gives another digest.
    for (size_t k = 0; k < p.choices->size(); ++k)
        joined += (k > 0 ? "\x1f" : "") + (*p.choices)[k];
    return juce::SHA256(joined.data(), joined.size()).toHexString();
}
} // namespace

// A difference here is a layout fault: the collection binds only to this layout.
TEST(CollectionTables, LiveLayoutKeepsTheCollectionStatistics)
{
    const auto& layout = tembra::parameters::parameterDeclarations();
    // Fatal, because the loop below reads the first 8,270 positions without any further check.
    ASSERT_GE(layout.size(), 8270u);
    std::vector<const tembra::parameters::ParameterDeclaration*> described;
    int macroCc = 0;
    // Sorts each position into one of two groups, so the eight macro CC assignments and the 8,262
    // described parameters together make 8,270. The pointers refer into the layout, which isn't
    // changed here.
    for (size_t i = 0; i < 8270; ++i)
        isMacroCc(layout[i].id) ? static_cast<void>(++macroCc) : described.push_back(&layout[i]);
    EXPECT_EQ(macroCc, 8);
    ASSERT_EQ(described.size(), 8262u);
    EXPECT_EQ(described.front()->id, "wavetablePosition");
    EXPECT_EQ(described.back()->id, "osc4Architecture12P3");

    int choices = 0, skewOne = 0;
    // Many choice parameters share a list of names, so the 1,908 of them come down to 109 distinct
    // digests.
    std::set<juce::String> digests;
    std::map<float, int> intervals;
    for (const auto* p : described)
    {
        if (p->kind == ParameterKind::choice)
        {
            ++choices;
            digests.insert(choicesDigest(*p));
        }
        skewOne += p->range.skew == 1.0f;
        // The key is the exact float, so an interval that differed in its last bit would form a
        // group of its own. The expected groups add up to 2984 + 2927 + 2016 + 331 + 4 = 8,262,
        // one entry for each described parameter.
        ++intervals[p->range.interval];
    }
    EXPECT_EQ(choices, 1908);
    EXPECT_EQ(digests.size(), 109u);
    EXPECT_EQ(skewOne, 7931);
    const std::map<float, int> expected{{1.0f, 2984}, {0.001f, 2927}, {0.01f, 2016}, {0.1f, 331}, {0.0f, 4}};
    EXPECT_EQ(intervals, expected);
}

TEST(CollectionTables, DescriptorTableIsTheLiveLayout)
{
    const auto& bank = generated::bank;
    ASSERT_EQ(bank.parameterCount, 8262u);
    EXPECT_EQ(bank.hostParameterCount - bank.parameterCount, 8u);
    const auto& layout = tembra::parameters::parameterDeclarations();
    size_t d = 0;
    for (size_t i = 0; i < 8270; ++i)
    {
        const auto& p = layout[i];
        if (isMacroCc(p.id))
            continue;
        // d moves on only for described parameters, which keeps the table row in step with the
        // layout although the macro CC positions are skipped.
        const auto& row = bank.parameters[d++];
        SCOPED_TRACE(p.id);
        // Fatal, since one missing or extra row would shift all later ones and bury the cause
        // under thousands of failures.
        ASSERT_EQ(std::string(row.id), p.id);
        // Comparing the bits allows no tolerance and tells -0 from 0, which == would not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(row.defaultValue), std::bit_cast<std::uint32_t>(p.normalisedDefault()));
        EXPECT_EQ(row.start, p.range.start);
        EXPECT_EQ(row.end, p.range.end);
        EXPECT_EQ(row.interval, p.range.interval);
        EXPECT_EQ(row.skew, p.range.skew);
        EXPECT_FALSE(row.symmetricSkew);
        EXPECT_EQ(juce::String(row.choicesSha256), choicesDigest(p));
    }
}

TEST(CollectionTables, ProgramsKeepTheirInvariants)
{
    const auto& bank = generated::bank;
    ASSERT_EQ(bank.programCount, 440u);
    ASSERT_EQ(bank.overrideCount, 131671u);
    EXPECT_FALSE(bank.fixture);
    EXPECT_EQ(juce::String(bank.digest).length(), 64);
    EXPECT_EQ(bank.legacyDigest, nullptr);

    std::set<juce::String> ids, names, assetsNamed;
    std::map<juce::String, int> categories, genres;
    int core = 0, collection = 0;
    // Follows where the next program's overrides must begin. Each span has to start where the one
    // before it ended, and the last has to end at 131,671, so the override table has no gaps,
    // overlaps or unused rows.
    std::uint64_t next = 0;
    const juce::String uuidPattern = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    for (std::uint64_t i = 0; i < bank.programCount; ++i)
    {
        const auto& p = bank.programs[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.overrideBegin, next);
        next += p.overrideCount;
        EXPECT_GE(p.overrideCount, 255u);
        EXPECT_LE(p.overrideCount, 409u);
        // Starting at -1 allows parameter index 0. As every index must be greater than the one
        // before, the overrides of a program are sorted and none is repeated.
        int previous = -1;
        for (std::uint32_t k = p.overrideBegin; k < p.overrideBegin + p.overrideCount; ++k)
        {
            const auto& o = bank.overrides[k];
            ASSERT_GT(static_cast<int>(o.parameterIndex), previous);
            ASSERT_LT(o.parameterIndex, bank.parameterCount);
            previous = o.parameterIndex;
            EXPECT_EQ(o.reserved, 0);
            ASSERT_TRUE(std::isfinite(o.value) && o.value >= 0.0f && o.value <= 1.0f);
            // An override that equals the default would change nothing, so none may be stored. The
            // bounds check above has to come first because the index is used here.
            ASSERT_NE(std::bit_cast<std::uint32_t>(o.value), std::bit_cast<std::uint32_t>(bank.parameters[o.parameterIndex].defaultValue));
        }

        const juce::String id(p.presetId);
        // Five characters of prefix and 36 of UUID make 41.
        EXPECT_TRUE(id.startsWith("user:") && id.length() == 41);
        for (int c = 0; c < 36; ++c)
        {
            // The dashes at 8, 13, 18 and 23 of the pattern are at 13, 18, 23 and 28 of the ID.
            // Every other place must be a lower-case hex digit.
            const auto ch = id[5 + c];
            EXPECT_TRUE(uuidPattern[c] == '-' ? ch == '-' : juce::String("0123456789abcdef").containsChar(ch));
        }
        // insert reports false in second when the value was already there, so this line and the
        // next catch a repeated ID or name.
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_TRUE(names.insert(p.name).second);
        EXPECT_GE(juce::String(p.name).length(), 1);
        EXPECT_LE(juce::String(p.name).length(), 36);
        EXPECT_LE(juce::String(p.category).length(), 14);
        EXPECT_STREQ(p.author, "Quillmere");
        EXPECT_STREQ(p.bank, "Tembra3 Collection");
        EXPECT_STREQ(p.createdUtc, "2026-11-01T00:00:00Z");
        EXPECT_STREQ(p.modifiedUtc, "2026-11-01T00:00:00Z");
        EXPECT_TRUE(p.brightness == 50 && p.motion == 50 && p.cpu == 50 && !p.mpe);
        const auto aux = juce::String(p.auxXml).getNumBytesAsUTF8();
        EXPECT_GE(aux, 853u);
        EXPECT_LE(aux, 902u);
        ++categories[p.category];
        ++genres[p.genre];
        for (const auto* w : p.wavetableIds)
        {
            const juce::String wavetable(w);
            if (wavetable == "factory:core")
                ++core;
            else
            {
                ++collection;
                bool named = false;
                // The ID must match an asset row exactly. A table ID of the right form that names
                // no asset would still fail.
                for (std::uint64_t a = 0; a < generated::assetCount; ++a)
                    named = named || wavetable == generated::assets[a].id;
                EXPECT_TRUE(named) << wavetable;
                assetsNamed.insert(wavetable);
            }
        }
    }
    EXPECT_EQ(next, 131671u);
    // 1,660 core and 100 collection references make 1,760, which is four wavetables for each of
    // the 440 programs.
    EXPECT_EQ(core, 1660);
    EXPECT_EQ(collection, 100);
    // There are also 20 rows in the asset table, so every asset is used by at least one program.
    EXPECT_EQ(assetsNamed.size(), 20u);

    // The counts add up to 440, as do those of the genres below. Moving a program from one group
    // to another therefore changes two entries.
    const std::map<juce::String, int> expectedCategories{
        {"Lead", 125}, {"Pluck", 50}, {"Bass", 37}, {"Organ", 27}, {"Arpeggio", 22}, {"Keys", 17}, {"Pad", 15},
        {"Electric Piano", 15}, {"Drums", 15}, {"Choir", 14}, {"Strings", 13}, {"Brass", 10}, {"Mallet", 10},
        {"Chord", 10}, {"Sequence", 10}, {"Texture", 10}, {"Drone", 10}, {"FX", 10}, {"Percussion", 10}, {"Bell", 10}};
    EXPECT_EQ(categories, expectedCategories);
    const std::map<juce::String, int> expectedGenres{
        {"1990-2026, circuit", 126}, {"1990-2026, digital", 88}, {"2010-2016", 35}, {"2000-2009", 34},
        {"2017-2021", 28}, {"1990-1999", 27}, {"2022-2026", 20}, {"2010s bass music", 14}, {"1990s rave", 14},
        {"2010s synthwave", 12}, {"1990s ambient", 11}, {"2020s electronic", 10}, {"2020s experimental", 10},
        {"2000s progressive", 6}, {"2000s cinematic", 5}};
    EXPECT_EQ(genres, expectedGenres);

    // The order of the programs matters as well as their number, because the browser entries refer
    // to them by index. The first three and the last are pinned here.
    EXPECT_STREQ(bank.programs[0].name, "Orbitfang Rasp");
    EXPECT_STREQ(bank.programs[0].category, "Bass");
    EXPECT_STREQ(bank.programs[1].name, "Quartzback Drift");
    EXPECT_STREQ(bank.programs[1].category, "Bass");
    EXPECT_STREQ(bank.programs[2].name, "Folded Compass Sync Flutter");
    EXPECT_STREQ(bank.programs[2].category, "Lead");
    EXPECT_STREQ(bank.programs[439].name, "Luminous Current Fundamental Chime");
    EXPECT_STREQ(bank.programs[439].category, "Bell");
}

TEST(CollectionTables, AssetTableNamesTheCollectionWavetables)
{
    const std::pair<const char*, float> expected[] = {
        {"Amber Bloom", 0.9141090512275696f},   {"Circuit Ribbon", 0.8592088222503662f}, {"Cobalt Weave", 0.8576062321662903f},
        {"Dark Lens", 0.8415888547897339f},     {"Drift Reed", 0.8845753073692322f},     {"Halo Shards", 0.8388123512268066f},
        {"Ice Teeth", 0.8752872943878174f},     {"Loom Voices", 0.8258160352706909f},    {"Lunar Chimes", 0.9121595025062561f},
        {"Magnet Width", 0.9786864519119263f},  {"Mirage Notch", 0.8630887269973755f},   {"Nocturne Air", 0.9902645945549011f},
        {"Orbit Breath", 0.8420646190643311f},  {"Prism Bow", 0.8299082517623901f},      {"Ribbon Vowels", 0.8166444301605225f},
        {"Sand Loom", 0.9862781167030334f},     {"Solar Alloy", 0.8500992059707642f},    {"Tidal Comb", 0.8496402502059937f},
        {"Vapor Wound", 0.9069707989692688f},   {"Vesper Alloy", 0.8624312281608582f}};
    // Fatal, because expected has exactly 20 entries and is indexed by the table's own row number.
    ASSERT_EQ(generated::assetCount, 20u);
    for (std::uint64_t a = 0; a < generated::assetCount; ++a)
    {
        const auto& row = generated::assets[a];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.name, expected[a].first);
        EXPECT_EQ(row.confidence, expected[a].second);
        // The table ID and both file paths come from the same WAV digest. If a file's content
        // changes, all three have to change with it, and so do the programs that name the ID.
        EXPECT_EQ(juce::String(row.id), "factory:collection:v1:" + juce::String(row.wavSha256));
        EXPECT_EQ(juce::String(row.wavPath), "Wavetables/" + juce::String(row.wavSha256) + ".wav");
        EXPECT_EQ(juce::String(row.sidecarPath), "Wavetables/" + juce::String(row.wavSha256) + ".tembra3wt");
        EXPECT_EQ(row.wavSize, 524346u);
        // 64 frames of 2,048 samples make 131,072 samples in every table.
        EXPECT_TRUE(row.frameSize == 2048 && row.frames == 64 && row.sampleRate == 48000.0 && !row.sampledAudio);
    }
}
