// The allocator's free pages go back to the system when the last instance of
// the processor in this process is destroyed, and once after the process's
// first lone instance is set up. glibc keeps freed heap for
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

protected:
    // Called at the end of a prepare. The process's first instance to be
    // prepared while it is the only one gives the allocator's free pages
    // back: a host's set-up (the state save it hands to the controller, its
    // own copies) frees megabytes the allocator would otherwise hold at the
    // heap's top and between live blocks. Later instances leave them for
    // the next one's set-up to reuse. [message]
    void firstPrepareDone() noexcept;

private:
    bool prepareSeen = false;
};
} // namespace tembra::platform
