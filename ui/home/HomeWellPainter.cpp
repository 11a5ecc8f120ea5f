#include "ui/home/HomeWellPainter.h"

#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PolylineStroke.h"
#include "ui/home/HomePaintKit.h"

#include <utility>

namespace tembra::ui::home
{
namespace
{
// The main trace's two broad halos follow it to within this many device
// pixels (at alpha 0.16 at most, 4/255 of colour at most), from a fraction of
// its vertices; the soft stroke, the line and its core go through every
// point. (The faint neighbouring frames and the soft stroke, thinned, moved
// pixels by up to 24 and 10 levels: they are too thin or too opaque.)
constexpr float wellGlowTolerance = 0.03f;
} // namespace

void paintWellTraces(juce::Graphics& g, const WellTraces& w, juce::Path& glow)
{
    for (int n = 0; n < w.traceCount; ++n)
    {
        const auto& t = w.traces[static_cast<std::size_t>(n)];
        const auto count = static_cast<std::size_t>(t.count);
        if (!t.main)
        {
            g.setColour(t.colour);
            tembra::ui::module::strokePolyline(g, t.points.data(), count, juce::PathStrokeType(t.width));
            continue;
        }
        glow.clear();
        if (w.wide)
        {
            glow.preallocateSpace(static_cast<int>(3 * count + 1));
            tembra::ui::module::addThinnedPolyline(glow, t.points.data(), count,
                                                   tembra::ui::module::deviceTolerance(g, wellGlowTolerance),
                                                   paint::oscillatorHaloReach(t.width));
        }
        paint::oscillatorTrace(g, glow, t.points.data(), count, t.colour, t.width, w.wide);
    }
}

HomeWellPainter::HomeWellPainter(std::function<void()> landed) : juce::Thread("HOME wells"), onLanded(std::move(landed))
{
    for (auto& s : states)
        s.store(FrameState::free);
    startThread();
}

HomeWellPainter::~HomeWellPainter()
{
    signalThreadShouldExit();
    notify();
    stopThread(10000);
    cancelPendingUpdate();
}

HomeWellPainter::Frame* HomeWellPainter::begin(int width, int height)
{
    for (const auto& s : states)
        if (s.load(std::memory_order_acquire) == FrameState::queued)
            return nullptr;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (states[k].load(std::memory_order_relaxed) == FrameState::free)
        {
            auto& f = frames[k];
            if (f.image.getWidth() != width || f.image.getHeight() != height)
                f.image = juce::Image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
            f.drawn = {};
            return &f;
        }
    return nullptr;
}

void HomeWellPainter::submit(Frame& frame)
{
    const auto k = static_cast<std::size_t>(&frame - frames.data());
    bool any = false;
    for (const bool d : frame.drawn)
        any = any || d;
    if (!any)
        return;
    frame.sequence = nextSequence++;
    states[k].store(FrameState::queued, std::memory_order_release);
    notify();
}

const HomeWellPainter::Frame* HomeWellPainter::shown() const noexcept
{
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (states[k].load(std::memory_order_relaxed) == FrameState::shown)
            return &frames[k];
    return nullptr;
}

bool HomeWellPainter::busy() const noexcept
{
    for (const auto& s : states)
        if (const auto state = s.load(std::memory_order_acquire); state == FrameState::queued || state == FrameState::landed)
            return true;
    return false;
}

void HomeWellPainter::draw(Frame& f, juce::Path& glow)
{
    for (int i = 0; i < wellCount; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        if (!f.drawn[k])
            continue;
        // The clips the page's paint sets: its damage (a device rectangle
        // holding the well), the card and the well.
        juce::Graphics g(f.image);
        g.reduceClipRegion(f.pixels[k].expanded(1));
        g.addTransform(f.toPixels);
        g.reduceClipRegion(f.reach[k]);
        g.reduceClipRegion(f.well[k]);
        paintWellTraces(g, f.traces[k], glow);
    }
}

void HomeWellPainter::run()
{
    while (!threadShouldExit())
    {
        wait(-1);
        for (std::size_t k = 0; k < frames.size() && !threadShouldExit(); ++k)
            if (states[k].load(std::memory_order_acquire) == FrameState::queued)
            {
                draw(frames[k], workerGlow);
                states[k].store(FrameState::landed, std::memory_order_release);
                triggerAsyncUpdate();
            }
    }
}

void HomeWellPainter::handleAsyncUpdate()
{
    std::size_t newest = frames.size();
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (states[k].load(std::memory_order_acquire) == FrameState::landed
            && (newest == frames.size() || frames[k].sequence > frames[newest].sequence))
            newest = k;
    if (newest == frames.size())
        return;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (k != newest)
            if (const auto s = states[k].load(std::memory_order_relaxed); s == FrameState::shown || s == FrameState::landed)
                states[k].store(FrameState::free, std::memory_order_relaxed);
    states[newest].store(FrameState::shown, std::memory_order_relaxed);
    if (onLanded)
        onLanded();
}
} // namespace tembra::ui::home
