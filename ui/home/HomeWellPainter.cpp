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

HomeWellPainter::HomeWellPainter(std::function<void()> landed)
    : worker("HOME wells", [this](int k) { draw(frames[static_cast<std::size_t>(k)], workerGlow); }, std::move(landed))
{
}

HomeWellPainter::~HomeWellPainter() = default;

HomeWellPainter::Frame* HomeWellPainter::begin(int width, int height)
{
    const int k = worker.begin();
    if (k < 0)
        return nullptr;
    auto& f = frames[static_cast<std::size_t>(k)];
    if (f.image.getWidth() != width || f.image.getHeight() != height)
        f.image = juce::Image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    f.drawn = {};
    return &f;
}

void HomeWellPainter::submit(Frame& frame)
{
    bool any = false;
    for (const bool d : frame.drawn)
        any = any || d;
    if (any)
        worker.submit(static_cast<int>(&frame - frames.data()));
}

const HomeWellPainter::Frame* HomeWellPainter::shown() const noexcept
{
    const int k = worker.shown();
    return k < 0 ? nullptr : &frames[static_cast<std::size_t>(k)];
}

bool HomeWellPainter::busy() const noexcept
{
    return worker.busy();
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

} // namespace tembra::ui::home
