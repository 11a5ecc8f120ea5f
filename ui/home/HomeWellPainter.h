// HOME's oscillator wells' moving traces, rasterised on a thread of their
// own. The message thread copies a frame's inputs (each well's points,
// colours and widths) and the well's still pixels from the page's base
// picture into a free frame and queues it; the worker strokes the traces
// over those pixels with the same drawing code, under the same transform and
// clips as the page's own paint, so the pixels are the ones drawn in place.
// When a frame lands the page repaints the wells and its paint copies the
// finished pixels. The message thread never waits: while the worker draws,
// the page shows the last frame and sends the next when this one lands.
//
// Three frames: the shown one, at most one queued or being drawn, and one
// landed and not yet picked up. Their pictures are sized on a change of the
// page's size or scale only. [message, wells worker]
#pragma once

#include "ui/foundation/FrameWorker.h"
#include "ui/home/HomeLayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tembra::ui::home
{
// What one well's traces are drawn from: page coordinates, copied values.
struct WellTraces
{
    static constexpr int maxTraces = 7;   // the main trace and six faint neighbours
    static constexpr int maxPoints = 256; // a designed source's trace
    struct Trace
    {
        juce::Colour colour;
        float width = 0.0f;
        bool main = false; // halos, soft stroke, line and core; else one faint stroke
        int count = 0;
        std::array<juce::Point<float>, maxPoints> points;
    };
    bool wide = false; // the main trace's two broad halos
    int traceCount = 0;
    std::array<Trace, maxTraces> traces;
};

// Strokes a well's traces in their order (`glow` is kept between calls).
void paintWellTraces(juce::Graphics& g, const WellTraces& w, juce::Path& glow);

class HomeWellPainter
{
public:
    static constexpr int wellCount = 4;

    struct Frame
    {
        juce::Image image; // device pixels from the page's origin to past the wells
        HomeLayerCache::Key key;
        juce::AffineTransform toPixels;
        std::array<bool, wellCount> drawn {};
        std::array<juce::Rectangle<int>, wellCount> pixels {}; // each well's device pixels
        std::array<juce::Rectangle<int>, wellCount> well {}, reach {}; // page units: the well, its card's clip
        std::array<std::uint64_t, wellCount> baseRevision {};
        std::array<WellTraces, wellCount> traces;
    };

    // `landed` runs on the message thread after a frame lands.
    explicit HomeWellPainter(std::function<void()> landed);
    ~HomeWellPainter(); // stops the worker (waits for a frame being drawn)

    // Message thread. A free frame to fill, or nullptr while one is queued or
    // being drawn. Its picture is sized to `width` x `height`.
    Frame* begin(int width, int height);
    // Queues the frame `begin` gave; a frame with no well drawn is dropped.
    void submit(Frame& frame);
    // The last landed frame, or nullptr.
    const Frame* shown() const noexcept;
    // Whether a frame is queued or being drawn, or landed and not yet shown.
    bool busy() const noexcept;

    // Draws a frame's wells as the worker does (tests, on any thread).
    static void draw(Frame& frame, juce::Path& glow);

private:
    std::array<Frame, FrameWorker::frameCount> frames;
    juce::Path workerGlow;
    FrameWorker worker; // last: stops before the frames go
};
} // namespace tembra::ui::home
