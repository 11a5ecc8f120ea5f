// The VST3 wrapper's changed-parameter record: every parameter marked since
// the last walk is reported once, in index order, with its latest value, and
// no mark is lost while another thread keeps setting values during the walks.
#include "plugin/vst3wrapper/ChangedParameterCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using tembra::ChangedParameterCache;

namespace
{
using Reported = std::vector<std::pair<Steinberg::int32, float>>;

ChangedParameterCache cacheOf(std::size_t size)
{
    std::vector<Steinberg::Vst::ParamID> ids(size);
    for (std::size_t i = 0; i < size; ++i)
        ids[i] = static_cast<Steinberg::Vst::ParamID>(1000 + 7 * i);
    return ChangedParameterCache { std::move(ids) };
}

Reported walk(ChangedParameterCache& cache)
{
    Reported reported;
    cache.ifSet([&](Steinberg::int32 index, float value) { reported.emplace_back(index, value); });
    return reported;
}
} // namespace

TEST(ChangedParameterCache, ReportsEachMarkOnceInIndexOrderWithItsLatestValue)
{
    // 100 items: three full words and a last one of four.
    auto cache = cacheOf(100);
    EXPECT_TRUE(walk(cache).empty());
    cache.set(99, 0.25f);
    cache.set(31, 0.5f);
    cache.set(0, 1.0f);
    cache.set(32, 0.125f);
    cache.set(31, 0.75f); // set again before the walk: reported once, the later value
    cache.set(96, 0.0f);
    EXPECT_EQ(walk(cache), (Reported { { 0, 1.0f }, { 31, 0.75f }, { 32, 0.125f }, { 96, 0.0f }, { 99, 0.25f } }));
    EXPECT_TRUE(walk(cache).empty()) << "the walk clears the marks";
    EXPECT_EQ(cache.get(31), 0.75f);
    EXPECT_EQ(cache.getParamID(31), 1000u + 7u * 31u);
    EXPECT_EQ(cache.size(), 100u);

    ChangedParameterCache empty;
    EXPECT_TRUE(walk(empty).empty());
}

TEST(ChangedParameterCache, NoMarkIsLostWhileAnotherThreadSets)
{
    constexpr std::size_t size = 2000;
    constexpr int rounds = 200;
    auto cache = cacheOf(size);
    std::vector<float> lastSeen(size, -1.0f);
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int r = 1; r <= rounds; ++r)
            for (auto i = static_cast<std::size_t>(r % 3); i < size; i += 3)
                cache.set(static_cast<Steinberg::int32>(i), static_cast<float>(r));
        done.store(true);
    });
    const auto note = [&] {
        cache.ifSet([&](Steinberg::int32 index, float value) { lastSeen[static_cast<std::size_t>(index)] = value; });
    };
    while (!done.load())
        note();
    writer.join();
    note();
    // Index i was last set in the last round r with r % 3 == i % 3.
    for (std::size_t i = 0; i < size; ++i)
    {
        int last = rounds;
        while (last % 3 != static_cast<int>(i % 3))
            --last;
        ASSERT_EQ(lastSeen[i], static_cast<float>(last)) << "index " << i;
    }
}
