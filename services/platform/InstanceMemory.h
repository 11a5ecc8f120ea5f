// The allocator's free pages go back to the system when the last instance of
// the processor in this process is destroyed. glibc keeps freed heap for
// reuse; after the last instance nothing of ours reuses it soon, and a host
// that scanned the plug-in (one instance built and dropped) keeps running.
// Held as the processor's first base, so the count drops after every member
// and the other bases are gone. [message]
#pragma once

namespace tembra::platform
{
class InstanceMemory
{
public:
    InstanceMemory() noexcept;
    ~InstanceMemory();
    InstanceMemory(const InstanceMemory&) = delete;
    InstanceMemory& operator=(const InstanceMemory&) = delete;

    // Instances alive in this process, and made in it so far.
    static int live() noexcept;
    static int made() noexcept;
};
} // namespace tembra::platform
