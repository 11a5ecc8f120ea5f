// Room for the parameters one layout makes (about 23,700 an instance) in one
// mapping instead of one heap block each, and for one more block made while
// it lives (the parameter state's adapters). Parameters of the light types
// made on a thread while a block lives there take its slots; any other is a
// heap block of its own. Each parameter is still owned and deleted one by one
// (the framework's group holds them through unique_ptr): the mapping goes when
// the block and everything made in it have gone. The whole huge pages it
// fills are advised as such: fresh memory is a page fault per page touched.
// [message]
#pragma once

#include <cstddef>

namespace tembra
{
// The room a parameter state's adapter takes, at most (checked where the
// adapter is defined, the patched framework file).
constexpr std::size_t parameterAdapterRoomBytes = 88;

class SharedShapeParameterBlock
{
public:
    // Room for `count` parameters of at most `size` bytes each, then `roomBytes` more.
    SharedShapeParameterBlock(std::size_t count, std::size_t size, std::size_t roomBytes = 0) noexcept;
    ~SharedShapeParameterBlock();
    SharedShapeParameterBlock(const SharedShapeParameterBlock&) = delete;
    SharedShapeParameterBlock& operator=(const SharedShapeParameterBlock&) = delete;

    // A parameter's storage: the next slot of the thread's block, or a heap block.
    static void* allocate(std::size_t size);
    // `bytes` aligned for any type: from the room of the thread's block while
    // it has as many left, else a heap block.
    static void* allocateRoom(std::size_t bytes);
    // [any] Gives back what allocate or allocateRoom gave.
    static void release(void* memory) noexcept;

private:
    void* mapping = nullptr;      // this block's, null when none could be had
    void* outerMapping = nullptr; // the thread's block before this one
};
} // namespace tembra
