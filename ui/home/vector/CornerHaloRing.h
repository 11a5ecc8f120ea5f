// The Ruvoro Vovo's turning corner halos: each corner's three arcs (a 7 px
// glow and a 2 px line each) at angles on a ring of `steps` turns. Each
// corner keeps every turn's two outlines scanned at device resolution, as
// the renderer scans them, so a frame fills kept scans with its colours
// instead of flattening and scanning six outlines again; the pixels are the
// ones the outlines' own fills draw there. The scans stay while the device
// transform, the corner's centre, the radius and the pixel scale stay; a
// paint into anything but the software renderer fills the outlines
// directly. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tembra::ui::home
{
class CornerHaloRing
{
public:
    static constexpr int steps = 1024; // turns a circle; 0.14 px at the glow's outer edge at radius 18, scale 1
    static constexpr int corners = 4;
    // Turns scanned ahead a paint while a ring is incomplete.
    static constexpr int scansAheadPerPaint = 32;

    // The turn nearest to `theta` (radians), 0..steps-1, and its angle.
    static int turnOf(float theta) noexcept;
    static float angleOf(int turn) noexcept;

    // Corner `corner`'s three arcs around `centre` (radius `radius` + 0.7)
    // with their first at `theta0`: the glow in `colour` at 0.22 of each
    // arc's brightness, the line in `colour` blended 0.75 towards `text` at
    // its brightness (0.42 + 0.3 sin(0.6 theta + k)).
    void draw(juce::Graphics& g, int corner, juce::Point<float> centre, float radius, juce::Colour colour, juce::Colour text,
              float theta0);

    // Outlines scanned since construction (for tests).
    int scans() const noexcept { return scanCount; }
    // Outlines filled in place because the clip's bounds cut their scan (for tests).
    int fillsInPlace() const noexcept { return inPlaceCount; }
    // Drops every kept scan (memory only).
    void clear();

private:
    struct Scan
    {
        std::unique_ptr<juce::EdgeTable> glow, line;
    };
    struct Ring
    {
        juce::AffineTransform device; // the renderer's, and whether it is a whole-pixel offset
        bool offsetOnly = false;
        juce::Point<float> centre;
        float radius = -1.0f, accuracy = -1.0f;
        std::vector<Scan> turns;
        int scanned = 0, nextAhead = 0;
    };

    void makeOutlines(float radius, float accuracy);
    const Scan& scanOf(Ring& ring, int turn, const juce::RenderingHelpers::TranslationOrTransform& device);

    std::array<Ring, corners> rings;
    float outlineRadius = -1.0f, outlineAccuracy = -1.0f;
    juce::Path glowOutline, lineOutline; // stroked once at angle 0 about the origin
    int scanCount = 0, inPlaceCount = 0;
};
} // namespace tembra::ui::home
