// The pieces of the Ruvoro Vovo card (Tembra3Dashboard::drawVector): the
// facts one paint shares, the corner gains, markers and halos, the Vector
// Motion path of the Orbit view, the four source waves of the Wave view and
// the surface cache's rebuild. Each piece reads the dashboard it is given and
// changes only what its comment says. [message]
#pragma once

#include "ui/home/Tembra3Dashboard.h"

#include <array>

namespace tembra::ui::home
{
struct VectorDisplayPainter
{
    enum Kind
    {
        surfaceKind = 0,
        waveKind = 1,
        shapeKind = 2,
        orbitKind = 3,
        scopeKind = 4,
        vizerKind = 5,
        terrainKind = 6
    };

    // What one paint decides once.
    struct Frame
    {
        juce::Rectangle<int> graph;
        int kind = 0;
        int quality = 2;
        bool surface = false;      // kind 0 with sub-view 0, or kind 3
        bool dreamVisible = false; // the Vuzov Ozoz shows
        bool motion = false;       // "vectorMotionEnabled" on
        bool liveVoices = false;   // telemetry live with voices sounding
        float energy = 0.0f;       // output energy 0..1
        juce::Point<float> base, cursor;
        float morph = 0.0f;
        std::array<juce::Colour, 4> corners; // with the scene colours
        std::array<float, 4> gains {};
    };

    // The motion shape the Orbit view draws.
    struct MotionShape
    {
        int index = 0;       // tembra::VectorMotionShape
        bool random = false; // chosen by "vectorMotionShape" 3 or more
        bool stepped = false;
        int steps = 4;
    };

    // What the Orbit path drew, for the status and for tests.
    struct MotionPath
    {
        juce::Path path;
        int dots = 0;
        bool extent = false; // the Random Smooth rectangle
    };

    // Vector position (0..1, Y up) to a point of graph rectangle G.
    static juce::Point<float> plot(juce::Rectangle<int> G, float x, float y) noexcept;
    static juce::Point<float> plot(juce::Rectangle<int> G, juce::Point<float> p) noexcept { return plot(G, p.x, p.y); }

    static Frame frame(const Tembra3Dashboard& d);
    // Corner i's colour before the scene override.
    static juce::Colour cornerColour(const Tembra3Dashboard& d, int i, bool dreamVisible);
    // Corner gains at the cursor for a morph 0..1: the vector mixer on the
    // default square, equal-power scene weights otherwise, raw weights in
    // the scene banks.
    static std::array<float, 4> gains(const Tembra3Dashboard& d, juce::Point<float> cursor, float morph);

    static MotionShape motionShape(const Tembra3Dashboard& d);
    static MotionPath motionPath(const Tembra3Dashboard& d, juce::Rectangle<int> G, juce::Point<float> base);

    // The status line text in the views that reach it; sets the fixed-motion properties.
    static juce::String statusText(Tembra3Dashboard& d, const Frame& f);

    // The linear output levels of oscillators A..D the Shape view mixes.
    static std::array<float, 4> liveWaveLevels(const Tembra3Dashboard& d);

    // The inputs of the surface cache now; rebuilds when the caching rule says so.
    static SurfaceInputs surfaceInputs(const Tembra3Dashboard& d, juce::Rectangle<int> G, int quality);
    // True when the surface picture was rebuilt.
    static bool updateSurface(Tembra3Dashboard& d, juce::Rectangle<int> G, int quality);

    // The surface view's energy-driven opacities: the mist's, and the
    // surface picture's second pass over itself (drawn only when there is one).
    struct SurfaceOpacities
    {
        float mist = 0.0f, overlay = 0.0f;
    };
    static SurfaceOpacities surfaceOpacities(const Tembra3Dashboard& d, const Frame& f);
    // The corner glow's inner opacity.
    static float cornerGlowOpacity(const Frame& f) noexcept { return 0.22f + 0.1f * f.energy; }
    static void drawSurfaceBackground(Tembra3Dashboard& d, juce::Graphics& g, const Frame& f);
    static void drawBareGraph(const Tembra3Dashboard& d, juce::Graphics& g, juce::Rectangle<int> G, int columns, int rows,
                              float gridAlpha);
    static void drawSourceWaves(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f);
    static void drawMotion(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f);
    // The corners in two layers: what stays while the halos turn (lines,
    // glows, discs, rings, letters, gain chips), and the turning halo arcs.
    // The arcs cover none of a corner's letter or chip.
    enum class CornerLayer
    {
        still,
        arcs
    };
    static void drawCorners(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f, CornerLayer layer);
    static void drawHaloArcs(const Tembra3Dashboard& d, juce::Graphics& g, juce::Point<float> centre, juce::Colour c,
                             float radius, int corner);
    static void drawMarkers(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f);
    static void setReadouts(Tembra3Dashboard& d, const Frame& f);
    static void drawLegend(Tembra3Dashboard& d, juce::Graphics& g, int kind);
};

// Pure rules of the output views.
// The y of a scope sample: 0.44 of the height from the centre at the peak,
// clipped there; peaks under 0.02 count as 0.02.
float scopeTraceY(juce::Rectangle<int> area, float sample, float peak) noexcept;
} // namespace tembra::ui::home
