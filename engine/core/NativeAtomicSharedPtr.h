// NativeAtomicSharedPtr: an atomic holder of a std::shared_ptr through which
// the message thread publishes immutable objects (wavetable banks, impulse
// responses) to the audio thread. Loads and stores take only the short spin
// lock of the standard atomic shared pointer; a store releases the previous
// value after the lock is dropped. [any]
#pragma once

#include <atomic>
#include <memory>

namespace tembra::platform
{
template <typename T>
class NativeAtomicSharedPtr
{
public:
    NativeAtomicSharedPtr() = default;
    explicit NativeAtomicSharedPtr(std::shared_ptr<T> initial) : value(std::move(initial)) {}

    NativeAtomicSharedPtr(const NativeAtomicSharedPtr&) = delete;
    NativeAtomicSharedPtr& operator=(const NativeAtomicSharedPtr&) = delete;

    std::shared_ptr<T> load() const noexcept { return value.load(std::memory_order_acquire); }
    void store(std::shared_ptr<T> next) noexcept { value.store(std::move(next), std::memory_order_release); }
    std::shared_ptr<T> exchange(std::shared_ptr<T> next) noexcept
    {
        return value.exchange(std::move(next), std::memory_order_acq_rel);
    }

private:
    std::atomic<std::shared_ptr<T>> value;
};
} // namespace tembra::platform
