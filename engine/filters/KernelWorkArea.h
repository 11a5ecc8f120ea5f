// Memory for the delay lines of a kernel: its own, or an area its owner lends.
//
// A character filter runs one model at a time, so kernels that never run
// together (the Zaded reverb filter and the distortion comb) work in one area
// the filter sizes for the larger of them; a kernel used on its own (effects,
// previews, tests) allocates its own. Either way the memory is taken in
// prepare, never while audio runs.
#pragma once

#include <cstddef>
#include <memory>

namespace tembra
{
struct KernelWorkArea
{
    std::byte* data = nullptr;
    std::size_t bytes = 0;
};

// A kernel's claim on memory: the lent area when it is large enough, else
// memory of its own (kept and reused while large enough).
class KernelStorage
{
public:
    static constexpr std::size_t alignment = 16;

    // [prepare] Points at `bytes` bytes: the lent area when it holds them
    // (nothing allocated), else own memory, allocated only when it grows.
    std::byte* claim(std::size_t bytes, KernelWorkArea lent)
    {
        if (lent.data != nullptr && lent.bytes >= bytes)
        {
            own.reset();
            ownBytes = 0;
            data = lent.data;
        }
        else
        {
            if (ownBytes < bytes)
            {
                own = std::make_unique<std::byte[]>(bytes);
                ownBytes = bytes;
            }
            data = own.get();
        }
        return data;
    }

    std::byte* get() const noexcept { return data; }
    // Bytes of memory this claim owns (0 while it works in a lent area).
    std::size_t ownedBytes() const noexcept { return ownBytes; }

    // [any] A byte count rounded up to the alignment, for carving one area.
    static constexpr std::size_t aligned(std::size_t bytes) noexcept
    {
        return (bytes + alignment - 1) / alignment * alignment;
    }

private:
    std::unique_ptr<std::byte[]> own;
    std::size_t ownBytes = 0;
    std::byte* data = nullptr;
};
} // namespace tembra
