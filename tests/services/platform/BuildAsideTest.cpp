// An object built aside: made on another thread while the caller goes on, a
// failing build rethrown where the object is taken, and an owner that gives
// up before taking it still waits for the build.
#include "services/platform/BuildAside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using tembra::platform::BuildAside;

TEST(BuildAside, TheObjectIsBuiltOnAnotherThreadWhileTheCallerGoesOn)
{
    std::atomic<bool> callerWent { false };
    std::thread::id builtOn;
    BuildAside<int> build([&] {
        builtOn = std::this_thread::get_id();
        // Waits for the caller to go on: a build run inside the constructor would
        // give -1 after the bound, and one left to take() runs on the caller's thread.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!callerWent.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return std::make_unique<int>(callerWent.load() ? 7 : -1);
    });
    callerWent.store(true);
    const auto object = build.take();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(*object, 7);
    EXPECT_NE(builtOn, std::this_thread::get_id());
}

TEST(BuildAside, AFailingBuildThrowsWhereTheObjectIsTaken)
{
    BuildAside<int> build([]() -> std::unique_ptr<int> { throw std::runtime_error("no room"); });
    EXPECT_THROW(build.take(), std::runtime_error);
}

TEST(BuildAside, AnOwnerThatNeverTakesTheObjectWaitsForItsBuild)
{
    std::atomic<bool> finished { false };
    {
        BuildAside<int> build([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished.store(true);
            return std::make_unique<int>(1);
        });
    }
    EXPECT_TRUE(finished.load());
}
