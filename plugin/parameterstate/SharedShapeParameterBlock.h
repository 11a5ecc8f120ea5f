// Room for the parameters one layout makes (about 23,700 an instance) in one
// mapping instead of one heap block each. Parameters of the light types made
// on a thread while a block lives there take its slots; any other is a heap
// block of its own. Each parameter is still owned and deleted one by one (the
// framework's group holds them through unique_ptr): the mapping goes when the
// block and every parameter made in it have gone. The whole huge pages the
// slots fill are advised as such: fresh memory is a page fault per page
// touched. [message]
#pragma once

#include <cstddef>

namespace tembra
{
class SharedShapeParameterBlock
{
public:
    // Room for `count` parameters of at most `size` bytes each.
    SharedShapeParameterBlock(std::size_t count, std::size_t size) noexcept;
    ~SharedShapeParameterBlock();
    SharedShapeParameterBlock(const SharedShapeParameterBlock&) = delete;
    SharedShapeParameterBlock& operator=(const SharedShapeParameterBlock&) = delete;

    // A parameter's storage: the next slot of the thread's block, or a heap block.
    static void* allocate(std::size_t size);
    // [any] Gives back what allocate gave.
    static void release(void* object) noexcept;

private:
    void* mapping = nullptr;      // this block's, null when none could be had
    void* outerMapping = nullptr; // the thread's block before this one
};
} // namespace tembra
