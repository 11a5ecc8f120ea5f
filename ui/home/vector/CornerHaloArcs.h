// The turning corner halos: each corner's three arcs (a 7 px glow and a 2 px
// line each) turn with the visual clock, taken in steps of 2 pi / `steps`
// (at 0.32 rad a second, about 26 steps a second). Between steps nothing
// moves, and the page repaints the halos only when the step changes. The two
// outlines are stroked once at angle 0 about the origin and filled turned to
// each arc's angle. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tembra::ui::home
{
class CornerHaloArcs
{
public:
    static constexpr int steps = 512; // clock steps in 2 pi: 0.27 px at the glow's outer edge at radius 18, scale 1
    static constexpr int corners = 4, arcs = 3;

    // The visual clock's step: the nearest multiple of 2 pi / steps.
    static std::int64_t clockStep(double visualClock) noexcept;
    // Corner A and C turn forwards, B and D backwards at 0.8 of the speed:
    // their arcs stand where they stood after `steps` and 1.25 `steps` steps.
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

private:
    float outlineRadius = -1.0f, outlineAccuracy = -1.0f;
    juce::Path glowOutline, lineOutline;
};
} // namespace tembra::ui::home
