// The light parameters' shared room: what a block holds, whose thread it
// serves, and that its mapping stays until its last parameter is deleted,
// from whichever thread and in whatever order.
#include "LayoutOnlyHost.h"

#include "plugin/parameterstate/SharedShapeParameterBlock.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Owned = std::unique_ptr<juce::RangedAudioParameter>;

const tembra::ParameterShape& blockTestShape()
{
    static const auto shape = tembra::ParameterShape::floating({ 0.0f, 10.0f }, 2.5f);
    return shape;
}

Owned makeBlockTestParameter(int n)
{
    const juce::String id("blockTest" + juce::String(n));
    return std::make_unique<tembra::SharedShapeFloatParameter>(juce::ParameterID { id, 1 }, id, blockTestShape());
}

// Whether the page holding `object` is still mapped.
bool pageMapped(const void* object)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(object) & ~(page - 1));
    return ::msync(start, page, MS_ASYNC) == 0 || errno != ENOMEM;
}

// The allocator's bytes in use, mapped chunks included.
std::size_t heapInUse()
{
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::ptrdiff_t distance(const Owned& a, const Owned& b)
{
    return reinterpret_cast<const char*>(b.get()) - reinterpret_cast<const char*>(a.get());
}

TEST(SharedShapeParameterBlock, HoldsItsCountOnItsThreadAndNothingElse)
{
    constexpr int count = 4;
    std::vector<Owned> inBlock, nested, afterNested, past, otherThread;
    {
        const tembra::SharedShapeParameterBlock block(count, sizeof(tembra::SharedShapeFloatParameter));
        for (int i = 0; i < count - 1; ++i)
            inBlock.push_back(makeBlockTestParameter(i));
        {
            const tembra::SharedShapeParameterBlock inner(2, sizeof(tembra::SharedShapeFloatParameter));
            nested.push_back(makeBlockTestParameter(10));
            nested.push_back(makeBlockTestParameter(11));
        }
        // Another thread's parameter, while a slot is free, is a heap block of its own.
        std::thread([&otherThread] { otherThread.push_back(makeBlockTestParameter(30)); }).join();
        afterNested.push_back(makeBlockTestParameter(20)); // the outer block's last slot
        past.push_back(makeBlockTestParameter(21));        // a heap block of its own
    }
    const auto slot = distance(inBlock[0], inBlock[1]);
    ASSERT_GE(slot, static_cast<std::ptrdiff_t>(sizeof(tembra::SharedShapeFloatParameter)));
    EXPECT_EQ(distance(inBlock[1], inBlock[2]), slot);
    EXPECT_EQ(distance(inBlock[2], afterNested[0]), slot);
    EXPECT_EQ(distance(nested[0], nested[1]), slot);
    const auto* first = reinterpret_cast<const char*>(inBlock[0].get());
    const auto outside = [&](const Owned& p)
    {
        const auto* at = reinterpret_cast<const char*>(p.get());
        return at < first || at >= first + count * slot;
    };
    EXPECT_TRUE(outside(nested[0]) && outside(nested[1]));
    EXPECT_TRUE(outside(past[0]));
    EXPECT_TRUE(outside(otherThread[0]));

    // Every one answers as a parameter of its own.
    float v = 0.0f;
    for (auto* list : { &inBlock, &nested, &afterNested, &past, &otherThread })
        for (auto& p : *list)
        {
            p->setValue(v);
            v += 0.125f;
        }
    v = 0.0f;
    for (auto* list : { &inBlock, &nested, &afterNested, &past, &otherThread })
        for (auto& p : *list)
        {
            EXPECT_FLOAT_EQ(p->getValue(), p->convertTo0to1(p->convertFrom0to1(v))) << p->paramID;
            v += 0.125f;
        }
}

TEST(SharedShapeParameterBlock, ItsMappingGoesWithItsLastParameterFromAnyThreadInAnyOrder)
{
    std::vector<Owned> made;
    {
        const tembra::SharedShapeParameterBlock block(64, sizeof(tembra::SharedShapeFloatParameter));
        for (int i = 0; i < 64; ++i)
            made.push_back(makeBlockTestParameter(i));
    }
    const void* anyOne = made[17].get();
    ASSERT_TRUE(pageMapped(anyOne));
    // Every other one from a second thread, the rest from a third, the last on this one.
    Owned last = std::move(made[40]);
    std::vector<Owned> odd, even;
    for (std::size_t i = 0; i < made.size(); ++i)
        if (made[i] != nullptr)
            (i % 2 != 0 ? odd : even).push_back(std::move(made[i]));
    std::reverse(even.begin(), even.end());
    std::thread([&odd] { odd.clear(); }).join();
    std::thread([&even] { even.clear(); }).join();
    EXPECT_TRUE(pageMapped(anyOne));
    EXPECT_FLOAT_EQ(last->getValue(), last->convertTo0to1(2.5f));
    last.reset();
    EXPECT_FALSE(pageMapped(anyOne));
}

TEST(SharedShapeParameterBlock, ItsRoomHoldsWhatFitsAndKeepsTheMappingUntilGivenBack)
{
    constexpr std::size_t roomBytes = 4096;
    void* inRoom = nullptr;
    void* tooLarge = nullptr;
    void* second = nullptr;
    void* past = nullptr;
    Owned parameter;
    {
        const tembra::SharedShapeParameterBlock block(1, sizeof(tembra::SharedShapeFloatParameter), roomBytes);
        parameter = makeBlockTestParameter(0);
        tooLarge = tembra::SharedShapeParameterBlock::allocateRoom(roomBytes + 1); // a heap block
        inRoom = tembra::SharedShapeParameterBlock::allocateRoom(roomBytes / 2);
        second = tembra::SharedShapeParameterBlock::allocateRoom(roomBytes / 4);
        past = tembra::SharedShapeParameterBlock::allocateRoom(roomBytes / 2); // no longer fits
    }
    const auto* mapped = reinterpret_cast<const char*>(parameter.get());
    const auto within = [mapped](const void* p)
    {
        const auto* at = static_cast<const char*>(p);
        return at > mapped && at < mapped + 2 * roomBytes;
    };
    EXPECT_TRUE(within(inRoom));
    EXPECT_TRUE(within(second));
    EXPECT_GE(static_cast<const char*>(second) - static_cast<const char*>(inRoom), static_cast<std::ptrdiff_t>(roomBytes / 2));
    EXPECT_FALSE(within(tooLarge));
    EXPECT_FALSE(within(past));
    for (auto* p : { inRoom, second, tooLarge, past })
    {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        std::memset(p, 0x5a, roomBytes / 4); // writable, and no neighbour's bytes
    }
    EXPECT_FLOAT_EQ(parameter->getValue(), parameter->convertTo0to1(2.5f));

    std::thread([&] {
        tembra::SharedShapeParameterBlock::release(tooLarge);
        tembra::SharedShapeParameterBlock::release(past);
        tembra::SharedShapeParameterBlock::release(inRoom);
        parameter.reset();
    }).join();
    EXPECT_TRUE(pageMapped(second));
    tembra::SharedShapeParameterBlock::release(second);
    EXPECT_FALSE(pageMapped(second));
    // Without a block, room is a heap block.
    void* alone = tembra::SharedShapeParameterBlock::allocateRoom(64);
    ASSERT_NE(alone, nullptr);
    tembra::SharedShapeParameterBlock::release(alone);
}

TEST(SharedShapeParameterBlock, AnInstanceOutlivesTheOneMadeBeforeIt)
{
    auto first = std::make_unique<tembra::test::LayoutOnlyHost>();
    const auto heapBefore = heapInUse();
    // As the processor makes it: the parameter trees wait until asked for.
    auto second = std::make_unique<tembra::test::LayoutOnlyHost>(
        tembra::withParameterTreeDeferred(Tembra3AudioProcessor::createParameterLayout()));
    // The state's adapters live in the layout's room, not the heap: all the
    // heap the layout and state take is less than the adapters' block alone.
    const auto adapterBlock = static_cast<std::size_t>(second->getParameters().size()) * tembra::parameterAdapterRoomBytes;
    EXPECT_LT(heapInUse() - heapBefore, adapterBlock);
    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 20000);
    // The processor's layout makes its parameters in its own block, one slot after another.
    const auto gap = reinterpret_cast<const char*>(a[1]) - reinterpret_cast<const char*>(a[0]);
    int adjacent = 0;
    for (int i = 1; i < a.size(); ++i)
        adjacent += reinterpret_cast<const char*>(a[i]) - reinterpret_cast<const char*>(a[i - 1]) == gap ? 1 : 0;
    EXPECT_GT(adjacent * 10, a.size() * 9);
    const void* firstsOwn = a[a.size() / 2];
    first.reset();
    EXPECT_FALSE(pageMapped(firstsOwn));
    for (auto* p : b)
    {
        p->setValue(1.0f);
        ASSERT_EQ(p->getValue(), static_cast<juce::RangedAudioParameter*>(p)->convertTo0to1(
                                     static_cast<juce::RangedAudioParameter*>(p)->convertFrom0to1(1.0f)));
    }
}
} // namespace
