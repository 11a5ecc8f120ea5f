// The editor's cached component image. While exactly one editor of the
// process is showing it stays out of the way and the editor paints directly.
// With two or more showing (several plug-in instances with open windows),
// each editor records its paint into a Frame on the message thread and hands
// it to its own worker, which rasterises it while at most three
// rasterisations run in the whole process; a 120 Hz timer picks finished
// images up and the editor draws the last finished image scaled into place.
// The message thread thus never blocks on rasterising several large editors.
//
// Only the dirty area is recorded again, over the previous image. The first
// parallel paint, the first after a size change or a switch from direct
// painting, and the first after a failure render synchronously and in full,
// so the editor never shows a missing or wrongly sized image. A paint that
// throws while being recorded is caught and counted ("nativeAsyncRenderFailures"):
// the framework's paint call on Linux cannot let an exception through.
//
// Diagnostic properties written on the owner (nothing reads them):
// "nativeFrameRenderer", "nativeAsyncPresented", "nativeAsyncRasterLatencyMs",
// "nativeAsyncRenderFailures".
#pragma once

#include "ui/foundation/macframe/Frame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace tembra::ui::macframe
{

// Bounds rasterisation across every editor and plug-in instance of the process.
struct RasterSlot
{
    static constexpr int count = 3;
    // [any] Held by a worker while it rasterises.
    static std::counting_semaphore<count>& permits();
};

class AsyncCache : public juce::CachedComponentImage, public juce::Timer
{
public:
    // [message] Starts the cache's worker thread.
    explicit AsyncCache(juce::Component& owner);
    // [message] Stops and joins the worker, waiting for a rasterisation in progress.
    ~AsyncCache() override;

    void paint(juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>&) override;
    void releaseResources() override;
    void timerCallback() override;

    // Shared with the worker; every field guarded by the mutex.
    struct Work
    {
        std::mutex mutex;
        std::condition_variable wakeUp;
        bool busy = false;
        bool stop = false;
        juce::Image result;
        std::shared_ptr<const Frame> pending;
        std::uint64_t pendingGeneration = 0;
        std::uint64_t resultGeneration = 0;
        bool resultFailed = false;
        double submittedAt = 0.0; // ms
        double latency = 0.0;     // ms
        std::uint64_t framesTaken = 0; // frames the worker has picked up
    };

    // [message] Every live cache, in creation order.
    static std::vector<AsyncCache*>& editors();

    // [any] Lowers the calling thread's scheduling priority (raises its nice
    // value); the workers call it as they start. False when the system refused.
    static bool lowerCurrentThreadPriority();

    // Diagnostics, [message].
    bool isPaintingDirectly() const noexcept { return direct; }
    const juce::Image& presentedImage() const noexcept { return image; }
    std::uint64_t framesTakenByWorker() const;
    bool isRasterInFlight() const;

private:
    static void runWorker(std::shared_ptr<Work> work);
    bool consume();
    Frame capture(float scale, bool full);
    void countFailure();
    void increaseProperty(const juce::Identifier& name);

    juce::Component& owner;
    std::shared_ptr<Work> work;
    std::thread worker;
    juce::Image image;
    juce::RectangleList<int> dirty;
    bool fullRepaint = true;
    bool repainting = false;
    int presentedCount = 0;
    int reportedCount = -1;
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::uint64_t generation = 0;
    bool renderSynchronously = false;
    bool direct = false;

    JUCE_DECLARE_NON_COPYABLE(AsyncCache)
};

// [message] A new cache for the component; the caller owns it and installs it
// with juce::Component::setCachedComponentImage.
std::unique_ptr<AsyncCache> createAsyncCache(juce::Component& component);

} // namespace tembra::ui::macframe
