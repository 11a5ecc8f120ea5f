// SharedFamilyBinding: one snapshot family's binding, made once per process.
//
// A family's binding is its cache indices and, for each of them, where the
// parameter sits in the list, its class, ID and default: all a function of the
// parameter layout, never of one instance. The first processor of a process
// binds as before and keeps a copy of the indices and of what its lookups
// found; a later processor whose cache has reached the same index and whose
// parameters match position by position takes the copy and looks up only its
// own value cells. The copy holds indices and strings of its own, nothing of
// the processor that made it, so it outlives that processor. [message]
#pragma once

#include "plugin/processor/RawParameterCache.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace tembra::snapshot
{
template <class Family>
class SharedFamilyBinding
{
    static_assert(std::is_trivially_copyable_v<Family>, "a shared binding is plain indices");

public:
    // Binds `family` from the kept binding, or through bindFresh(family, cache)
    // (and keeps that binding when none is kept yet). Safe on several threads.
    template <class BindFresh>
    static void bind(Family& family, RawParameterCache& cache, BindFresh&& bindFresh)
    {
        if (const auto* kept = held().published.load(std::memory_order_acquire);
            kept != nullptr && kept->firstIndex == cache.size() && cache.replay(kept->run))
        {
            family = kept->family;
            held().replayed.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        auto made = std::make_unique<Kept>();
        made->firstIndex = cache.size();
        {
            RawParameterCache::Recording recording(cache, made->run);
            bindFresh(family, cache);
        }
        made->run.slots.shrink_to_fit(); // kept for the process: no room to grow
        made->family = family;
        held().keep(std::move(made));
    }

    // How many binds took the kept binding (tests).
    static int replays() { return held().replayed.load(std::memory_order_relaxed); }

    // Drops the kept binding (tests); the next bind makes a fresh one.
    static void forget()
    {
        auto& h = held();
        const std::lock_guard<std::mutex> lock(h.keeping);
        h.published.store(nullptr, std::memory_order_release);
        h.retired.push_back(std::move(h.owner)); // a bind on another thread may still read it
    }

private:
    struct Kept
    {
        int firstIndex = 0;
        Family family {};
        RawParameterCache::Run run;
    };

    // Lives as long as the module; a bind after its destruction finds nothing.
    struct Held
    {
        std::mutex keeping;
        std::unique_ptr<Kept> owner;
        std::vector<std::unique_ptr<Kept>> retired;
        std::atomic<const Kept*> published { nullptr };
        std::atomic<int> replayed { 0 };

        void keep(std::unique_ptr<Kept> made)
        {
            const std::lock_guard<std::mutex> lock(keeping);
            if (owner != nullptr)
                return;
            owner = std::move(made);
            published.store(owner.get(), std::memory_order_release);
        }
        ~Held() { published.store(nullptr, std::memory_order_release); }
    };

    static Held& held()
    {
        static Held h;
        return h;
    }
};
} // namespace tembra::snapshot
