/*
 * Draws an editor either straight to the window or through a recorded frame that a worker thread
 * rasterises. A parallel paint first consumes a finished result, then records the dirty area and
 * hands it over through Work, where busy admits one frame at a time. The worker stores its image
 * there, and the timer consumes it and repaints the owner. A generation counter ties a result to
 * the size and mode it was recorded for, so outdated ones are dropped. The image and dirty list
 * outside Work have no lock and must stay on the message thread.
 */
#include "ui/foundation/macframe/AsyncCache.h"

#include "ui/foundation/macframe/Recorder.h"

#include <algorithm>
#include <cerrno>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui::macframe
{
namespace
{
const juce::Identifier rendererProperty { "nativeFrameRenderer" };
const juce::Identifier presentedProperty { "nativeAsyncPresented" };
const juce::Identifier latencyProperty { "nativeAsyncRasterLatencyMs" };
const juce::Identifier failuresProperty { "nativeAsyncRenderFailures" };

// At 120 Hz a finished image waits about 8.3 ms at most for its pick-up while the message thread
// is free.
constexpr int pickUpRateHz = 120;
// Workers run this much "nicer" than the thread that created them, so the
// message and audio threads win when cores are scarce.
constexpr int workerNiceIncrement = 5;
constexpr int lowestPriorityNice = 19;
} // namespace

std::counting_semaphore<RasterSlot::count>& RasterSlot::permits()
{
    static std::counting_semaphore<count> semaphore(count);
    return semaphore;
}

std::vector<AsyncCache*>& AsyncCache::editors()
{
    static std::vector<AsyncCache*> list;
    return list;
}

bool AsyncCache::lowerCurrentThreadPriority()
{
    // On Linux the nice value belongs to the thread, addressed by its id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority may return -1 as a valid nice value, so only errno, cleared beforehand, tells a
    // failure from a result.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return false;
    // Capped at the weakest priority: nice 0 becomes 5, while 16 would give 21 and becomes 19.
    return ::setpriority(PRIO_PROCESS, tid, std::min(lowestPriorityNice, nice + workerNiceIncrement)) == 0;
}

// The thread gets its own shared_ptr to Work and never sees the cache itself.
AsyncCache::AsyncCache(juce::Component& component) : owner(component), work(std::make_shared<Work>())
{
    editors().push_back(this);
    worker = std::thread(&AsyncCache::runWorker, work);
}

AsyncCache::~AsyncCache()
{
    auto& list = editors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    stopTimer();
    {
        // Set under the lock so the worker cannot test the flag, miss the notification and then
        // sleep for good, which would hang the join.
        const std::scoped_lock lock(work->mutex);
        work->stop = true;
    }
    work->wakeUp.notify_all();
    if (worker.joinable())
        worker.join();
}

void AsyncCache::runWorker(std::shared_ptr<Work> work)
{
    ::pthread_setname_np(::pthread_self(), "Tembra3 raster");
    lowerCurrentThreadPriority();
    for (;;)
    {
        std::shared_ptr<const Frame> frame;
        std::uint64_t frameGeneration = 0;
        {
            std::unique_lock lock(work->mutex);
            // The predicate covers spurious wake-ups and a frame submitted before the wait began;
            // stop wins over a pending frame.
            work->wakeUp.wait(lock, [&] { return work->stop || work->pending != nullptr; });
            if (work->stop)
                return;
            frame = std::move(work->pending);
            work->pending = nullptr;
            frameGeneration = work->pendingGeneration;
            ++work->framesTaken;
        }

        juce::Image rendered;
        bool threw = false;
        // Taken after the mutex is released, so waiting for a slot or rasterising never makes the
        // message thread wait for Work.
        RasterSlot::permits().acquire();
        try
        {
            rendered = frame->render();
        }
        catch (...)
        {
            // An exception leaving a thread function would end the process. Catching it also makes
            // sure the permit below is given back.
            threw = true;
            rendered = {};
        }
        RasterSlot::permits().release();
        frame.reset();

        const std::scoped_lock lock(work->mutex);
        if (!work->stop)
        {
            work->result = rendered;
            work->resultGeneration = frameGeneration;
            work->resultFailed = threw || !rendered.isValid();
            // Measured from submission, so it includes the wait for a raster slot.
            work->latency = juce::Time::getMillisecondCounterHiRes() - work->submittedAt;
        }
        // Cleared under the same lock that stores the result, so consume never finds the worker
        // idle with its result still to come.
        work->busy = false;
    }
}

void AsyncCache::increaseProperty(const juce::Identifier& name)
{
    auto& properties = owner.getProperties();
    properties.set(name, static_cast<int>(properties.getWithDefault(name, 0)) + 1);
}

// The failed recording may already have cleared the dirt, so the next parallel paint must redo
// everything, and does it synchronously.
void AsyncCache::countFailure()
{
    fullRepaint = true;
    renderSynchronously = true;
    increaseProperty(failuresProperty);
}

void AsyncCache::paint(juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;

    const auto& list = editors();
    // A paint asks the window system at most once every 100 ms whether the
    // windows are minimised (a round trip each), not at every frame.
    const bool nowDirect = tembra::ui::showingRecently(owner)
                           && std::count_if(list.begin(), list.end(), [](const AsyncCache* c) { return tembra::ui::showingRecently(c->owner); }) == 1;
    if (nowDirect != direct)
    {
        direct = nowDirect;
        // Makes consume drop a frame still being rasterised from before the switch.
        ++generation;
        fullRepaint = true;
    }
    owner.getProperties().set(rendererProperty, direct ? "direct-native" : "parallel-native");

    if (direct)
    {
        // Empties a leftover result before the timer stops. Dropping the image below makes the
        // first paint after leaving direct mode render synchronously.
        consume();
        stopTimer();
        image = {};
        fullRepaint = true;
        dirty.clear();
        owner.paintEntireComponent(g, false);
        return;
    }

    // Rounds outwards to whole pixels: 801 x 600 at scale 1.5 gives 1201.5 x 900, hence an image
    // of 1202 x 900.
    const auto pixels = (bounds.toFloat() * scale).getSmallestIntegerContainer();
    if (pixels.getWidth() != pixelWidth || pixels.getHeight() != pixelHeight)
    {
        pixelWidth = pixels.getWidth();
        pixelHeight = pixels.getHeight();
        ++generation;
        fullRepaint = true;
        image = {};
    }

    consume();

    if (!image.isValid() || renderSynchronously)
    {
        try
        {
            // Recorded and rendered right here on the message thread, without taking a raster
            // slot.
            const auto frame = capture(scale, true);
            auto rendered = frame.render();
            // Joins the failure path below: renderSynchronously stays set and the next parallel
            // paint tries again.
            if (!rendered.isValid())
                throw std::runtime_error("no image");
            image = rendered;
            renderSynchronously = false;
            ++presentedCount;
        }
        catch (...)
        {
            countFailure();
        }
    }
    else if (fullRepaint || !dirty.isEmpty())
    {
        bool submit = false;
        {
            // Claims the worker before recording. Dirt arriving while it is busy piles up, and the
            // repaint after the pick-up submits it as one frame.
            const std::scoped_lock lock(work->mutex);
            if (!work->busy)
                submit = work->busy = true;
        }
        if (submit) // otherwise the dirt stays for a later paint
        {
            std::shared_ptr<const Frame> frame;
            try
            {
                frame = std::make_shared<const Frame>(capture(scale, fullRepaint));
            }
            catch (...)
            {
                {
                    // No frame will reach the worker, so nothing else would clear busy and later
                    // paints could never submit again.
                    const std::scoped_lock lock(work->mutex);
                    work->busy = false;
                }
                countFailure();
            }
            if (frame != nullptr)
            {
                {
                    const std::scoped_lock lock(work->mutex);
                    work->submittedAt = juce::Time::getMillisecondCounterHiRes();
                    work->pending = std::move(frame);
                    work->pendingGeneration = generation;
                }
                work->wakeUp.notify_one();
                startTimerHz(pickUpRateHz);
            }
        }
    }

    if (image.isValid())
    {
        const juce::Graphics::ScopedSaveState saved(g);
        // The colour's alpha sets the opacity of the image. The recording ignored the owner's
        // alpha, so it is applied here once.
        g.setColour(juce::Colours::black.withAlpha(owner.getAlpha()));
        g.drawImageTransformed(image, juce::AffineTransform::scale(static_cast<float>(bounds.getWidth()) / static_cast<float>(image.getWidth()),
                                                                   static_cast<float>(bounds.getHeight()) / static_cast<float>(image.getHeight())));
    }

    if (image.isValid() && presentedCount != reportedCount)
    {
        reportedCount = presentedCount;
        increaseProperty(presentedProperty);
    }
}

Frame AsyncCache::capture(float scale, bool full)
{
    Frame frame;
    frame.width = pixelWidth;
    frame.height = pixelHeight;
    frame.software = false;

    juce::RectangleList<int> clip;
    if (full)
    {
        clip.add({ 0, 0, pixelWidth, pixelHeight });
    }
    else
    {
        // A partial frame starts from the last presented image, and the clip limits the new
        // drawing to the dirty pixels.
        frame.base = image;
        // Rounded outwards so partly covered pixels are redrawn: x from 3 to 13 at scale 1.5 is
        // 4.5 to 19.5, clipped as 4 to 20.
        for (const auto& r : dirty)
            clip.add((r.toFloat() * scale).getSmallestIntegerContainer());
    }
    // Cleared before painting, so an area invalidated by the paint code itself stays marked for
    // the next frame.
    dirty.clear();
    fullRepaint = false;

    {
        Recorder recorder(frame);
        // The clip is already in physical pixels, so it has to be set before the scale is added.
        recorder.clipToRectangleList(clip);
        recorder.addTransform(juce::AffineTransform::scale(scale));

        struct RecordingFlag
        {
            // Restored by the destructor, so the flag is also right again when the owner's paint
            // throws.
            RecordingFlag() : previous(recording) { recording = true; }
            ~RecordingFlag() { recording = previous; }
            bool previous;
        } flag;
        juce::Graphics g(recorder);
        owner.paintEntireComponent(g, true);
    }
    return frame;
}

bool AsyncCache::consume()
{
    bool answer = false;
    bool presented = false;
    bool failed = false;
    double latency = 0.0;
    {
        const std::scoped_lock lock(work->mutex);
        if (work->result.isValid())
        {
            // A frame sent at generation 4 is discarded if a resize has since made it 5, even if
            // the old size has returned.
            if (work->resultGeneration == generation && work->result.getWidth() == pixelWidth
                && work->result.getHeight() == pixelHeight)
            {
                image = work->result;
                ++presentedCount;
                latency = work->latency;
                presented = answer = true;
            }
            work->result = {};
        }
        if (work->resultFailed)
        {
            work->resultFailed = false;
            // Also answers true, so the timer repaints and that paint replaces the failed frame.
            failed = answer = true;
        }
        // While the worker is busy the timer keeps running, since a result is still due.
        if (!work->busy)
            stopTimer();
    }
    if (presented)
        owner.getProperties().set(latencyProperty, latency);
    if (failed)
        countFailure();
    return answer;
}

void AsyncCache::timerCallback()
{
    if (consume())
    {
        // repaint() calls back into invalidate or invalidateAll. Without this flag, showing a
        // finished image would mark it dirty and start another frame, endlessly.
        repainting = true;
        owner.repaint();
        repainting = false;
    }
}

bool AsyncCache::invalidateAll()
{
    if (!repainting)
        fullRepaint = true;
    // True lets the component's repaint carry on to its window.
    return true;
}

bool AsyncCache::invalidate(const juce::Rectangle<int>& area)
{
    if (!repainting)
    {
        // An area wholly outside the owner is dropped and does not cause a new frame.
        const auto clipped = area.getIntersection(owner.getLocalBounds());
        if (!clipped.isEmpty())
            dirty.add(clipped);
    }
    return true;
}

void AsyncCache::releaseResources()
{
    // A frame in flight must not bring the released image back.
    ++generation;
    image = {};
    fullRepaint = true;
}

std::uint64_t AsyncCache::framesTakenByWorker() const
{
    const std::scoped_lock lock(work->mutex);
    return work->framesTaken;
}

bool AsyncCache::isRasterInFlight() const
{
    const std::scoped_lock lock(work->mutex);
    return work->busy;
}

std::unique_ptr<AsyncCache> createAsyncCache(juce::Component& component)
{
    return std::make_unique<AsyncCache>(component);
}

} // namespace tembra::ui::macframe
