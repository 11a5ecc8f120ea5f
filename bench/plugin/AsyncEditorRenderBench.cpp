// Message-thread time per frame of the 1600 x 1000 editor canvas, painted
// through the asynchronous editor renderer: one editor showing (painted
// directly on the message thread) against four showing (recorded on the
// message thread, rasterised on workers). Two kinds of frame: a full repaint
// and a typical animation frame that changes one 120 x 120 control.
// Each frame waits for the workers before the next, so every measured paint
// records and submits a real frame.
#include "bench/plugin/BenchSupport.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/foundation/macframe/AsyncCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tembra::bench;

namespace
{
constexpr int canvasWidth = 1600;
constexpr int canvasHeight = 1000;

// A stand-in for a busy page: panels, 96 knobs with arcs and values, a
// waveform, meters and about 300 labels.
class Canvas : public juce::Component
{
public:
    Canvas()
    {
        setSize(canvasWidth, canvasHeight);
        // The component takes ownership of the cache, hence the release().
        setCachedComponentImage(tembra::ui::macframe::createAsyncCache(*this).release());
        artwork = juce::Image(juce::Image::ARGB, 256, 128, true);
        juce::Graphics g(artwork);
        g.setGradientFill(juce::ColourGradient(juce::Colours::purple, 0, 0, juce::Colours::transparentBlack, 256, 128, true));
        g.fillAll();
    }
    // Drops the cache while the canvas is still whole. Left to the base class destructor, it would
    // outlive artwork and phase although it was created for this object.
    ~Canvas() override { setCachedComponentImage(nullptr); }

    void paint(juce::Graphics& g) override
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff14181e), 0, 0, juce::Colour(0xff262c36), 0, canvasHeight, false));
        g.fillAll();
        const juce::Font label(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
        const juce::Font value(juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold);
        for (int panel = 0; panel < 8; ++panel)
        {
            // Four columns 395 apart and two rows 450 apart: panel 5 starts at x = 20 + 395 = 415,
            // y = 80 + 450 = 530. The last panel ends at 1580 x 960, inside the canvas.
            auto area = juce::Rectangle<float>(20.0f + static_cast<float>(panel % 4) * 395.0f,
                                                     80.0f + static_cast<float>(panel / 4) * 450.0f, 375.0f, 430.0f);
            g.setColour(juce::Colour(0xff2e3440));
            g.fillRoundedRectangle(area, 8.0f);
            g.setColour(juce::Colour(0xff4c566a));
            g.drawRoundedRectangle(area, 8.0f, 1.5f);
            g.setColour(juce::Colours::white);
            g.setFont(label.withHeight(15.0f));
            // removeFromTop also shortens area, so the knobs below are laid out from 28 pixels
            // further down. In panel 0 the first knob therefore sits at x = 35, y = 80 + 28 + 10 =
            // 118, the origin that run() uses for its one-control rectangle.
            g.drawText("PANEL " + juce::String(panel + 1), area.removeFromTop(28.0f).reduced(10, 0), juce::Justification::left);
            for (int k = 0; k < 12; ++k)
            {
                const auto knob = juce::Rectangle<float>(area.getX() + 15.0f + static_cast<float>(k % 4) * 90.0f,
                                                         area.getY() + 10.0f + static_cast<float>(k / 4) * 120.0f, 70.0f, 70.0f);
                // Spreads the knobs over the range and moves them all with phase; fmod wraps the
                // sum into 0 to 1. With k + panel = 10 and phase 0, 1.3 becomes 0.3.
                const float position = std::fmod(0.13f * static_cast<float>(k + panel) + phase, 1.0f);
                paintKnob(g, knob, position, label, value);
            }
        }
        juce::Path wave;
        for (int x = 0; x < 700; ++x)
        {
            const auto y = 40.0f + 15.0f * std::sin(static_cast<float>(x) * 0.05f + phase * 6.0f);
            if (x == 0)
                wave.startNewSubPath(450.0f, y);
            else
                wave.lineTo(450.0f + static_cast<float>(x), y);
        }
        g.setColour(juce::Colours::aqua);
        g.strokePath(wave, juce::PathStrokeType(2.0f));
        g.drawImageAt(artwork, 1300, 10);
        for (int m = 0; m < 2; ++m)
        {
            g.setColour(juce::Colours::green.withAlpha(0.8f));
            // Top and height change together, so the bottom edge stays at y = 60: phase 0.2 gives
            // top 20 and height 40.
            g.fillRect(1200.0f + static_cast<float>(m) * 14.0f, 10.0f + 50.0f * phase, 10.0f, 50.0f - 50.0f * phase);
        }
    }

    // Animation position from 0 to below 1, advanced by run() before each measured paint.
    float phase = 0.0f;

private:
    static void paintKnob(juce::Graphics& g, juce::Rectangle<float> r, float position, const juce::Font& label, const juce::Font& value)
    {
        const auto centre = r.getCentre();
        const float radius = r.getWidth() * 0.4f;
        g.setColour(juce::Colour(0xff3b4252));
        g.fillEllipse(r.withSizeKeepingCentre(radius * 1.6f, radius * 1.6f));
        juce::Path track, arc;
        // JUCE measures arc angles clockwise from 12 o'clock, so the track sweeps 270 degrees from
        // lower left to lower right. Position 0.5 ends the value arc at 2 pi, straight up.
        const float start = juce::MathConstants<float>::pi * 1.25f, end = juce::MathConstants<float>::pi * 2.75f;
        track.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, start, end, true);
        arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, start, start + (end - start) * position, true);
        g.setColour(juce::Colour(0xff4c566a));
        g.strokePath(track, juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour(juce::Colour(0xff88c0d0));
        g.strokePath(arc, juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour(juce::Colours::white);
        g.setFont(label);
        // The two text lines go below the 70-pixel square, 16 and 14 high. A knob thus takes 100
        // pixels, within the 120-pixel row pitch and the height of the one-control rectangle.
        g.drawText("Cutoff", r.translated(0.0f, r.getHeight()).withHeight(16.0f), juce::Justification::centred);
        g.setFont(value);
        // Linear from 20 to 20000 Hz, so position 0.5 reads 10010.0 Hz. The text changes with
        // phase, which makes text layout part of the frame's cost.
        g.drawText(juce::String(20.0 + 19980.0 * position, 1) + " Hz", r.translated(0.0f, r.getHeight() + 16.0f).withHeight(14.0f),
                   juce::Justification::centred);
    }

    juce::Image artwork;
};

// CPU time of the calling thread: unlike wall time it does not count the
// time the workers (or other processes) take the core away.
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// One shown window with its canvas. The window is declared first, so it is destroyed last and
// outlives the child component it refers to; it is hidden before either goes.
struct Editor
{
    Editor()
    {
        window.addAndMakeVisible(canvas);
        window.show();
    }
    ~Editor() { window.hide(); }
    tembra::test::HeadlessWindow window { canvasWidth, canvasHeight };
    Canvas canvas;
};

// True once no editor has a raster in flight or a cache timer running. The cast result is used
// unchecked and relies on the Canvas constructor having installed an AsyncCache.
bool idle(const std::vector<std::unique_ptr<Editor>>& editors)
{
    for (auto& e : editors)
    {
        auto* cache = dynamic_cast<tembra::ui::macframe::AsyncCache*>(e->canvas.getCachedComponentImage());
        if (cache->isRasterInFlight() || cache->isTimerRunning())
            return false;
    }
    return true;
}

// Median message-thread milliseconds per frame (all editors painted once).
double run(int editorCount, bool fullFrame, int frames)
{
    // All editors exist and are showing before the first paint, so the number of visible editors
    // stays fixed for the whole run.
    std::vector<std::unique_ptr<Editor>> editors;
    for (int i = 0; i < editorCount; ++i)
        editors.push_back(std::make_unique<Editor>());
    juce::Image target(juce::Image::ARGB, canvasWidth, canvasHeight, true, juce::NativeImageType());
    // paintAll captures this by reference, so the value set for each frame becomes that frame's
    // clip. It starts as the full area for the first, unmeasured paint.
    juce::Rectangle<int> dirty = target.getBounds();
    // As a window's peer paints: only the invalidated area.
    auto paintAll = [&] {
        for (auto& e : editors)
        {
            juce::Graphics g(target);
            g.reduceClipRegion(dirty);
            e->window.paintEntireComponent(g, true);
        }
    };
    paintAll(); // first frames (synchronous in parallel mode)
    std::vector<double> times, cpuTimes;
    double latency = 0.0;
    for (int frame = 0; frame < frames; ++frame)
    {
        for (auto& e : editors)
        {
            // The phase moves in both kinds of frame, so the picture really changes; with one
            // control, only the part inside dirty is repainted.
            e->canvas.phase = std::fmod(e->canvas.phase + 0.01f, 1.0f);
            // Steps through the 4 x 3 knobs of panel 0 and starts again after 12 frames. Frame 5
            // gives x = 35 + 90 = 125 and y = 118 + 120 = 238. At 120 wide against a 90-pixel
            // pitch, the rectangle also cuts into the next knob.
            dirty = fullFrame ? target.getBounds()
                              : juce::Rectangle<int>(20 + 15 + 90 * (frame % 4), 118 + 120 * ((frame / 4) % 3), 120, 120);
            // The same rectangle serves as canvas coordinates here and as the window clip in
            // paintAll, which agrees only while the canvas sits at the window's origin.
            e->canvas.repaint(dirty);
        }
        const auto start = Clock::now();
        const auto cpuStart = threadCpuMilliseconds();
        paintAll();
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        times.push_back(millisecondsSince(start));
        // The message loop has to run here because JUCE delivers timer callbacks on this thread.
        // It is pumped 1 ms at a time, for at most 4000 turns; after that the next frame starts
        // even if work is pending. This lies outside the measured span.
        for (int i = 0; i < 4000 && !idle(editors); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        // Taken from the first editor only, with 0 standing in while the property is absent.
        latency += static_cast<double>(editors.front()->canvas.getProperties().getWithDefault("nativeAsyncRasterLatencyMs", 0.0));
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    // With 40 frames this is the 21st smallest value. The lists are sorted separately, so the wall
    // and CPU medians may come from different frames; frames must be at least 1.
    const auto median = times[times.size() / 2];
    const auto cpu = cpuTimes[cpuTimes.size() / 2];
    std::printf("%d editor%s, %-14s message thread per frame: %7.2f ms wall, %7.2f ms CPU (%6.2f ms CPU per editor)",
                editorCount, editorCount == 1 ? " " : "s", fullFrame ? "full repaint" : "one control", median, cpu,
                cpu / editorCount);
    // Latency is a mean over the frames, unlike the medians before it.
    if (editorCount > 1)
        std::printf(", raster latency %6.2f ms", latency / frames);
    std::printf("\n");
    return median;
}
} // namespace

int main()
{
    // Has to outlive every component, image and message loop call made by run().
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf("Asynchronous editor renderer, %d x %d canvas at scale 1\n", canvasWidth, canvasHeight);
    for (const bool full : { true, false })
        for (const int count : { 1, 4 })
            run(count, full, 40);
    return 0;
}
