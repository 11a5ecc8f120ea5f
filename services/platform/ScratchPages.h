// Working room for a short-lived thread's large transient buffers, in a
// mapping of its own: the pages go back to the system when the room is
// destroyed. Heap blocks freed by a thread stay resident in that thread's
// allocator arena after it exits, so a check that decodes megabytes on helper
// threads would otherwise leave them held for the rest of the process. [any]
#pragma once

#include <cstddef>

namespace tembra::platform
{
class ScratchPages
{
public:
    ScratchPages() = default;
    ~ScratchPages();
    ScratchPages(const ScratchPages&) = delete;
    ScratchPages& operator=(const ScratchPages&) = delete;

    // Room for at least `bytes` (contents unspecified), replacing the previous
    // room when it is smaller; nullptr when no memory could be had.
    void* room(std::size_t bytes) noexcept;
    std::size_t capacity() const noexcept { return size; }

private:
    void release() noexcept;

    void* data = nullptr;
    std::size_t size = 0;
    bool mapped = false;
};
} // namespace tembra::platform
