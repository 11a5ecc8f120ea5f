// The collection store's check on a thread of its own. The store holds its
// lock for the whole check, so a validate() from any other thread while it
// runs waits for it and then reads its outcome: nothing is checked twice and
// every message stays the check's own.
#pragma once

#include "content/factory/CollectionAssetStore.h"

#include <memory>
#include <mutex>
#include <thread>

namespace tembra::factoryCollection
{
class BackgroundStoreCheck
{
public:
    BackgroundStoreCheck() = default;
    ~BackgroundStoreCheck() { join(); }
    BackgroundStoreCheck(const BackgroundStoreCheck&) = delete;
    BackgroundStoreCheck& operator=(const BackgroundStoreCheck&) = delete;

    // [any] Starts validate() of `store` on a thread of its own, once (later
    // calls do nothing). Without a thread to spare, the store's first
    // validate() checks on its caller's thread as before.
    void begin(std::shared_ptr<ImmutableAssetStore> store);
    // [any] Waits for the started check's thread (returns at once without one).
    void join();

private:
    std::mutex threadLock; // guards worker and started
    std::thread worker;
    bool started = false;
};

// [any] Starts the check of the process's one store (sharedAssetStore) in the
// background, so that its first caller finds it done or under way.
void beginSharedAssetStoreCheck();
} // namespace tembra::factoryCollection
