// An LFO tile's moving curve (the area under it, the trace, the start dot,
// the one-shot playhead), and its frames rasterised on a worker thread the
// editor's LFO tiles share. The message thread copies a frame's inputs (the
// curve's points, its plot and colour) and the tile's still pixels (its
// well, title and grid, drawn once at the tile's device placement) into a
// free frame and queues it; the worker builds the curve's paths and fills
// them over those pixels with the same code and transform as a frame drawn
// on the message thread, so the two give the same pixels. When a frame
// lands the tile repaints where the curve was and is, and its paint copies
// the finished pixels (and draws the footer's texts over them).
// [message, LFO curve worker]
#pragma once

#include "ui/foundation/DevicePlacement.h"
#include "ui/foundation/FrameWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tembra::ui::tiles
{
// Where an LFO curve's title, plot and footer lie in its tile.
struct LfoPlot
{
    float innerX, innerY, innerW, innerH, titleH, footerH, footerTop, plotX, plotW, plotY, plotH, middle;
};
LfoPlot lfoPlot(juce::Rectangle<float> rect);

// The curve's samples over the drawings' two seconds.
constexpr int lfoCurvePoints = 1024;
// The trace's line width.
constexpr float lfoTraceWidth = 1.65f;
// The soft strokes and the area under an LFO curve follow it to within this
// many device pixels (at alpha 0.18 at most, about 1/255 of colour), from a
// fraction of its 1024 vertices; the line itself goes through every sample.
constexpr float lfoGlowTolerance = 0.03f;

// What moves with an LFO curve's phase.
struct LfoMotion
{
    juce::Path area, outlines[3];
    juce::Point<float> start;
    float playhead = -1.0f;      // a fraction of the plot's width; negative: none
    juce::Rectangle<int> bounds; // what it covers, tile coordinates rounded out
};

// Builds the motion from the curve's points (x rising from the plot's left
// edge); the soft strokes and the area follow a thinned copy of them to
// within `tolerance` tile units.
void buildLfoMotion(LfoMotion& motion, const LfoPlot& plot, const juce::Point<float>* points, std::size_t count,
                    float tolerance, float playhead);
// A box holding the motion built from these points, tile coordinates
// rounded out, but where the strokes' inner edges fold past the points at a
// sharp turn; empty if a point is not finite.
juce::Rectangle<int> lfoMotionReach(const LfoPlot& plot, const juce::Point<float>* points, std::size_t count,
                                    float playhead);
// The area, the trace and the start dot; the playhead (drawn after the footer).
void drawLfoMotion(juce::Graphics& g, const LfoMotion& motion, juce::Colour role);
void drawLfoPlayhead(juce::Graphics& g, const LfoMotion& motion, const LfoPlot& plot, juce::Colour role);

// The curves' frames of several LFO tiles, drawn by one worker thread that
// starts with the first frame. Each tile takes a lane of its own (its own
// frames, shown and landing apart from the others').
class LfoCurvePainter
{
public:
    struct Frame
    {
        juce::Image image; // the tile's device pixels
        DevicePlacement placement;
        std::uint64_t still = 0;     // which of the owner's still pictures it copied
        juce::Rectangle<int> pixels; // device pixels it holds: the still's, with the curve over them
        juce::Rectangle<int> region; // tile units it repaints: where the curve was and is
        juce::Rectangle<int> reach;  // tile units the curve may cover
        LfoPlot plot {};
        std::vector<juce::Point<float>> points;
        float tolerance = 0.0f, playhead = -1.0f;
        juce::Colour role;
        std::uint64_t sentAt = 0; // the owner's count of its own paints when it was sent
        LfoMotion motion;
    };

    // Room for `tiles` tiles (at least one).
    explicit LfoCurvePainter(int tiles);
    ~LfoCurvePainter(); // stops the worker (waits for a frame being drawn)

    // Message thread. A lane for a tile, whose `landed` runs after each of
    // its frames lands, or -1 when every lane is held or still has a frame
    // of a tile that left on the way. A lane a tile left is taken first.
    int join(std::function<void()> landed);
    // The tile goes: its frames' landings run nothing from now on.
    void leave(int lane);

    // Whether `begin` would give the lane a frame now.
    bool ready(int lane) const noexcept;
    // A free frame of the lane to fill, or nullptr while one is queued or
    // being drawn; its picture is sized to `width` x `height`.
    Frame* begin(int lane, int width, int height);
    // Queues the frame `begin` gave, or draws it now and shows it.
    void submit(Frame& frame);
    void drawNow(Frame& frame);
    // The lane's last shown frame, or nullptr; whether one is in flight.
    const Frame* shown(int lane) const noexcept;
    bool busy(int lane) const noexcept;

    // Draws a frame's curve over its still pixels (any thread).
    static void draw(Frame& frame);

private:
    int laneOf(const Frame& frame) const noexcept;
    int slotOf(const Frame& frame) const noexcept;

    std::vector<Frame> frames; // FrameWorker::frameCount a lane
    std::vector<std::function<void()>> landings;
    std::vector<bool> joined; // a tile holds the lane
    int lanesTaken = 0;
    std::unique_ptr<FrameWorker> worker; // last: stops before the frames go
};
} // namespace tembra::ui::tiles
