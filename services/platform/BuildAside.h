// Builds an object on a thread of its own while the caller goes on with other
// construction work; take() waits for it. A build that throws rethrows from
// take(). Without a spare thread the object is built by take() itself, on the
// caller's thread. [any]
#pragma once

#include <future>
#include <memory>
#include <system_error>
#include <utility>

namespace tembra::platform
{
template <class Object>
class BuildAside
{
public:
    template <class Make>
    explicit BuildAside(Make make)
    {
        try
        {
            pending = std::async(std::launch::async, make); // a copy: `make` stays whole for the fallback
        }
        catch (const std::system_error&)
        {
            pending = std::async(std::launch::deferred, std::move(make));
        }
    }

    // The object; call once. An unfinished build is waited for (the future's
    // destructor also waits, so a throwing owner never leaves it running).
    std::unique_ptr<Object> take() { return pending.get(); }

private:
    std::future<std::unique_ptr<Object>> pending;
};
} // namespace tembra::platform
