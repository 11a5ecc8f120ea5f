// The Ruvoro Vovo's turning corner halos: each corner's three arcs (a 7 px
// glow and a 2 px line each) turn with the visual clock, taken in steps of
// 2 pi / `steps` (at 0.32 rad a second, about 26 steps a second). A corner's
// arcs sit at the same angles again after `period(corner)` steps (their
// brightness follows the clock itself), so each corner keeps the six
// outlines of every step of its period scanned at device resolution, as the
// renderer scans them, and a frame fills kept scans with its colours instead
// of flattening and scanning the outlines again: the pixels of the outlines'
// own fills (a scan rounds a rare edge point against the rows of the bounds
// it is built for: a level at a pixel, as two clips do in place). Between
// steps nothing moves, and the page repaints the halos only when the step
// changes. The scans stay while the device transform, the corner's centre,
// the radius and the pixel scale stay; a paint into anything but the
// software renderer fills the outlines directly. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tembra::ui::home
{
class CornerHaloRing
{
public:
    static constexpr int steps = 512; // clock steps in 2 pi: 0.27 px at the glow's outer edge at radius 18, scale 1
    static constexpr int corners = 4, arcs = 3;
    // Steps scanned ahead a paint while a ring is incomplete.
    static constexpr int scansAheadPerPaint = 12;

    // The visual clock's step: the nearest multiple of 2 pi / steps.
    static std::int64_t clockStep(double visualClock) noexcept;
    // Corner A and C turn forwards, B and D backwards at 0.8 of the speed:
    // their pictures repeat after `steps` and 1.25 `steps` steps.
    static float direction(int corner) noexcept { return corner == 1 || corner == 3 ? -0.8f : 1.0f; }
    static int period(int corner) noexcept { return corner == 1 || corner == 3 ? steps + steps / 4 : steps; }
    // Arc k's angle at a clock step (reduced to the corner's period), and
    // its brightness 0.42 + 0.3 sin(0.6 theta + k) at the step's own angle.
    static float arcAngle(int corner, std::int64_t step, int k) noexcept;
    static float arcBrightness(int corner, std::int64_t step, int k) noexcept;

    // Corner `corner`'s three arcs around `centre` (radius `radius` + 0.7)
    // at a clock step: each glow in `colour` at 0.22 of the arc's
    // brightness, each line in `colour` blended 0.75 towards `text` at it.
    void draw(juce::Graphics& g, int corner, juce::Point<float> centre, float radius, juce::Colour colour, juce::Colour text,
              std::int64_t step);

    // Outlines scanned since construction, and filled in place because the
    // clip's bounds cut their scan (for tests).
    int scans() const noexcept { return scanCount; }
    int fillsInPlace() const noexcept { return inPlaceCount; }
    // Drops every kept scan (memory only).
    void clear();

private:
    struct Kept
    {
        std::unique_ptr<juce::EdgeTable> table;
        juce::Rectangle<int> reach; // the pixels it covers, and one more each way
    };
    struct Scan
    {
        std::array<Kept, arcs> glow, line;
    };
    struct Ring
    {
        juce::AffineTransform device; // the renderer's, and whether it is a whole-pixel offset
        bool offsetOnly = false;
        juce::Point<float> centre;
        float radius = -1.0f, accuracy = -1.0f;
        std::vector<Scan> entries; // one a step of the period
        int scanned = 0, nextAhead = 0;
    };

    void makeOutlines(float radius, float accuracy);
    const Scan& scanOf(Ring& ring, int corner, int entry, const juce::RenderingHelpers::TranslationOrTransform& device);

    std::array<Ring, corners> rings;
    float outlineRadius = -1.0f, outlineAccuracy = -1.0f;
    juce::Path glowOutline, lineOutline; // stroked once at angle 0 about the origin
    int scanCount = 0, inPlaceCount = 0;
};
} // namespace tembra::ui::home
