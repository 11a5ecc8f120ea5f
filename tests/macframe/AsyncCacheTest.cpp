// The asynchronous editor renderer, driven through real components on
// headless windows, with the message loop pumped by the test.
#include "tests/macframe/MacframeTestSupport.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/foundation/macframe/AsyncCache.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
using namespace tembra::ui::macframe;
using tembra::test::HeadlessWindow;

// Holds rasterisations that read a probe image on a worker until opened, and
// counts how many are inside at once.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int active = 0;
    int maxActive = 0;
    int entered = 0;
    int exited = 0;

    void pass()
    {
        std::unique_lock lock(mutex);
        ++entered;
        maxActive = std::max(maxActive, ++active);
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        --active;
        ++exited;
        changed.notify_all();
    }
    void setOpen(bool shouldBeOpen)
    {
        const std::scoped_lock lock(mutex);
        open = shouldBeOpen;
        changed.notify_all();
    }
    int activeNow()
    {
        const std::scoped_lock lock(mutex);
        return active;
    }
};

// Image pixels whose reads off the message thread pass the gate. Snapshots
// clone it, so the frame a worker replays carries the probe too.
class ProbePixels : public juce::ImagePixelData
{
public:
    ProbePixels(std::shared_ptr<Gate> g, juce::Image pixels)
        : juce::ImagePixelData(juce::Image::ARGB, pixels.getWidth(), pixels.getHeight()), gate(std::move(g)), inner(std::move(pixels))
    {
    }
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return inner.getPixelData()->createLowLevelContext(); }
    juce::ImagePixelData::Ptr clone() override { return *new ProbePixels(gate, inner.createCopy()); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }
    void initialiseBitmapData(juce::Image::BitmapData& data, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            gate->pass();
        inner.getPixelData()->initialiseBitmapData(data, x, y, mode);
    }

private:
    std::shared_ptr<Gate> gate;
    juce::Image inner;
};

class TestEditor : public juce::Component
{
public:
    explicit TestEditor(std::shared_ptr<Gate> g = {}) : gate(std::move(g))
    {
        setSize(120, 80);
        auto owned = createAsyncCache(*this);
        cache = owned.get();
        setCachedComponentImage(owned.release());
        if (gate != nullptr)
        {
            juce::Image pixels(juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
            pixels.clear(pixels.getBounds(), juce::Colours::white);
            probe = juce::Image(*new ProbePixels(gate, pixels));
        }
    }
    ~TestEditor() override { setCachedComponentImage(nullptr); }

    void paint(juce::Graphics& g) override
    {
        if (throwOnPaint)
            throw std::runtime_error("paint failed");
        g.fillAll(colour);
        g.setColour(juce::Colours::white);
        g.setFont(tembra::test::pinnedFont(14.0f));
        g.drawText("Tembra3", getLocalBounds(), juce::Justification::centred);
        if (probe.isValid())
            g.drawImageAt(probe, 0, 0);
    }

    void change(juce::Colour c)
    {
        colour = c;
        repaint();
    }

    juce::String renderer() const { return getProperties()["nativeFrameRenderer"].toString(); }
    int presented() const { return getProperties().getWithDefault("nativeAsyncPresented", 0); }
    int failures() const { return getProperties().getWithDefault("nativeAsyncRenderFailures", 0); }

    AsyncCache* cache = nullptr;
    juce::Colour colour = juce::Colours::darkblue;
    bool throwOnPaint = false;

private:
    std::shared_ptr<Gate> gate;
    juce::Image probe;
};

// One editor in its own shown window.
// Runs the message loop until the condition holds (false after ten seconds).
bool pumpUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

struct Instance
{
    explicit Instance(std::shared_ptr<Gate> gate = {}) : editor(std::make_unique<TestEditor>(std::move(gate)))
    {
        window.addAndMakeVisible(*editor);
        window.show();
    }
    ~Instance()
    {
        editor.reset();
        window.hide();
    }
    juce::Colour centre() { return window.paintToImage().getPixelAt(2, 50); }

    // Waits for the frame in flight to be picked up, then paints.
    juce::Colour settled()
    {
        pumpUntil([&] { return !editor->cache->isRasterInFlight() && !editor->cache->isTimerRunning(); });
        return centre();
    }

    HeadlessWindow window { 120, 80 };
    std::unique_ptr<TestEditor> editor;
};



// Two editors; a's change to dark green is being rasterised, held at the gate.
struct HeldRaster
{
    HeldRaster()
    {
        a.window.paintToImage();
        gate->setOpen(false);
        a.editor->change(juce::Colours::darkgreen);
        a.window.paintToImage();
        inFlight = pumpUntil([&] { return gate->activeNow() == 1; });
    }
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    Instance a { gate }, b { gate };
    bool inFlight = false;
};

TEST(AsyncCache, ASingleEditorPaintsDirectly)
{
    Instance one;
    EXPECT_EQ(one.centre(), juce::Colours::darkblue);
    EXPECT_EQ(one.editor->renderer(), "direct-native");
    EXPECT_TRUE(one.editor->cache->isPaintingDirectly());
    one.editor->change(juce::Colours::darkgreen);
    EXPECT_EQ(one.centre(), juce::Colours::darkgreen);
    EXPECT_FALSE(one.editor->cache->isTimerRunning());
    EXPECT_EQ(one.editor->cache->framesTakenByWorker(), 0u);
    EXPECT_FALSE(one.editor->cache->presentedImage().isValid());
    EXPECT_EQ(one.editor->presented(), 0);
}

TEST(AsyncCache, TwoEditorsRasteriseOnWorkersAfterASynchronousFirstPaint)
{
    Instance a, b;
    EXPECT_EQ(a.centre(), juce::Colours::darkblue);
    EXPECT_EQ(a.editor->renderer(), "parallel-native");
    EXPECT_EQ(a.editor->presented(), 1); // rendered here, at once
    EXPECT_EQ(a.editor->cache->framesTakenByWorker(), 0u);
    EXPECT_FALSE(a.editor->cache->isTimerRunning());

    a.editor->change(juce::Colours::darkgreen);
    a.window.paintToImage(); // submits the change, shows the previous image meanwhile
    EXPECT_TRUE(a.editor->cache->isTimerRunning());
    EXPECT_EQ(a.settled(), juce::Colours::darkgreen); // picked up by the timer
    EXPECT_EQ(a.editor->presented(), 2);
    EXPECT_EQ(a.editor->cache->framesTakenByWorker(), 1u);
    EXPECT_TRUE(a.editor->getProperties().contains("nativeAsyncRasterLatencyMs"));

    // The timer's own repaint marked nothing dirty: no further frame.
    a.window.paintToImage();
    EXPECT_FALSE(a.editor->cache->isRasterInFlight());
    EXPECT_EQ(a.editor->cache->framesTakenByWorker(), 1u);

    // An invalidated area outside the editor adds nothing either.
    a.editor->cache->invalidate({ 500, 500, 10, 10 });
    a.window.paintToImage();
    EXPECT_EQ(a.editor->cache->framesTakenByWorker(), 1u);

    // Closing the other editor: back to direct painting, the image dropped.
    b.window.hide();
    a.editor->change(juce::Colours::darkred);
    EXPECT_EQ(a.centre(), juce::Colours::darkred);
    EXPECT_EQ(a.editor->renderer(), "direct-native");
    EXPECT_FALSE(a.editor->cache->presentedImage().isValid());
}

TEST(AsyncCache, TheFirstFrameMatchesTheDisplayScale)
{
    Instance a, b;
    const auto picture = a.window.paintToImage(1.5f);
    EXPECT_EQ(a.editor->cache->presentedImage().getWidth(), 180);
    EXPECT_EQ(a.editor->cache->presentedImage().getHeight(), 120);
    EXPECT_EQ(picture.getPixelAt(3, 110), juce::Colours::darkblue);
}

TEST(AsyncCache, AResizeDuringARasterDropsTheStaleResult)
{
    HeldRaster held;
    auto& [gate, a, b, inFlight] = held;
    ASSERT_TRUE(inFlight);

    a.editor->setSize(100, 60); // renders the new size at once
    a.editor->change(juce::Colours::darkred);
    EXPECT_EQ(a.centre(), juce::Colours::darkred);
    const int presented = a.editor->presented();

    gate->setOpen(true);
    ASSERT_TRUE(pumpUntil([&] { return !a.editor->cache->isRasterInFlight() && !a.editor->cache->isTimerRunning(); }));
    EXPECT_EQ(a.editor->presented(), presented);
    EXPECT_EQ(a.editor->cache->presentedImage().getWidth(), 100);
    EXPECT_EQ(a.editor->cache->presentedImage().getHeight(), 60);
    EXPECT_EQ(a.centre(), juce::Colours::darkred);
}

TEST(AsyncCache, ARepaintWhileInFlightKeepsItsDirt)
{
    HeldRaster held;
    auto& [gate, a, b, inFlight] = held;
    ASSERT_TRUE(inFlight);

    a.editor->change(juce::Colours::darkred);
    EXPECT_EQ(a.centre(), juce::Colours::darkblue); // the old image meanwhile
    gate->setOpen(true);
    EXPECT_EQ(a.settled(), juce::Colours::darkgreen); // and submits the kept dirt
    EXPECT_EQ(a.settled(), juce::Colours::darkred);
    EXPECT_EQ(a.editor->presented(), 3);
    EXPECT_EQ(a.editor->cache->framesTakenByWorker(), 2u);
}

TEST(AsyncCache, FiveEditorsNeverRasteriseMoreThanThreeAtOnce)
{
    auto gate = std::make_shared<Gate>();
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 5; ++i)
        instances.push_back(std::make_unique<Instance>(gate));
    for (auto& i : instances)
        i->window.paintToImage();

    gate->setOpen(false);
    for (auto& i : instances)
    {
        i->editor->change(juce::Colours::darkgreen);
        i->window.paintToImage();
    }
    ASSERT_TRUE(pumpUntil([&] { return gate->activeNow() == RasterSlot::count; }));
    EXPECT_FALSE(RasterSlot::permits().try_acquire());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // room for a fourth to sneak in
    gate->setOpen(true);
    for (auto& i : instances)
        EXPECT_EQ(i->settled(), juce::Colours::darkgreen);
    EXPECT_EQ(gate->maxActive, RasterSlot::count);
    EXPECT_EQ(gate->entered, 5);
}

TEST(AsyncCache, DestroyingDuringARasterWaitsForIt)
{
    HeldRaster held;
    auto& [gate, a, b, inFlight] = held;
    ASSERT_TRUE(inFlight);

    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->setOpen(true);
    });
    a.editor.reset(); // joins the worker, which is still rasterising
    {
        const std::scoped_lock lock(gate->mutex);
        EXPECT_EQ(gate->exited, gate->entered);
    }
    opener.join();
    b.window.paintToImage();
    EXPECT_EQ(b.editor->renderer(), "direct-native");
}

// Fault mended: an exception thrown by paint code while recording went on
// into the framework's paint call, which on Linux ends the host process.
TEST(AsyncCache, AnExceptionWhileRecordingIsCountedAndTheNextPaintIsSynchronous)
{
    Instance a, b;
    a.editor->throwOnPaint = true;
    EXPECT_NO_THROW(a.window.paintToImage()); // first, synchronous frame
    EXPECT_EQ(a.editor->failures(), 1);
    a.editor->throwOnPaint = false;
    EXPECT_EQ(a.centre(), juce::Colours::darkblue);
    EXPECT_EQ(a.editor->presented(), 1);

    a.editor->change(juce::Colours::darkgreen);
    a.editor->throwOnPaint = true;
    EXPECT_NO_THROW(a.window.paintToImage()); // asynchronous frame
    EXPECT_EQ(a.editor->failures(), 2);
    EXPECT_FALSE(a.editor->cache->isRasterInFlight());
    a.editor->throwOnPaint = false;
    EXPECT_EQ(a.centre(), juce::Colours::darkgreen); // rendered at once, in full
    EXPECT_EQ(a.editor->presented(), 2);
    EXPECT_EQ(a.editor->cache->framesTakenByWorker(), 0u);
}

TEST(AsyncCache, WorkersRunAtALoweredPriority)
{
    const auto niceOf = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); };
    int before = 0, after = 0;
    bool lowered = false;
    std::thread([&] {
        before = niceOf();
        lowered = AsyncCache::lowerCurrentThreadPriority();
        after = niceOf();
    }).join();
    ASSERT_TRUE(lowered);
    EXPECT_GT(after, before);
    EXPECT_EQ(niceOf(), before); // the calling thread keeps its own
}

} // namespace
