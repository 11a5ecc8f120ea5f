// One frame of the HOME page's clock (timerCallback) with the full watch list
// of every parameter the metadata registry lists, on an open editor after the
// processor played a chord, headless: once with the telemetry live and the
// parameters still, once with one parameter changed before each frame (the
// whole-page repaint path); and the three card and strip refreshes the
// frame runs (oscillator cards, filter cards, modulation strip) on their own
// with nothing changed. Each figure is the median time of a batch of frames
// divided by the batch size. Last, the Ruvoro Vovo card's paint per view at
// visual qualities 1 and 4, the Terrain (2) and VIZER views (10 Colour
// organ, 11 Prism Rain, 12 Live Wave Terrain) among them.
#include "bench/plugin/EditorBenchSupport.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tembra::bench;

int main()
{
    EditorAfterChord fixture;
    auto& editor = fixture.editor;
    double now = 1000.0;
    fixture.showHeadless(now);
    auto& home = editor->getDashboard();
    std::printf("watched parameters: %zu\n", home.getWatchedParameterCount());

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer none;
    constexpr int batch = 200;
    // Frames alone; the block before each (a new telemetry frame) is not timed.
    std::vector<double> stillRuns;
    for (int run = 0; run < 15; ++run)
    {
        double total = 0.0;
        for (int i = 0; i < batch; ++i)
        {
            fixture.processor.processBlock(buffer, none);
            now += 16.0;
            const auto start = Clock::now();
            home.timerCallback();
            total += millisecondsSince(start);
        }
        stillRuns.push_back(total);
    }
    std::sort(stillRuns.begin(), stillRuns.end());
    const double still = stillRuns[stillRuns.size() / 2];
    std::printf("%-52s median %8.2f ms  (min %8.2f ms, 15 runs)\n", "HOME frame, telemetry live, parameters still (x200)",
                still, stillRuns.front());
    auto* cutoff = fixture.processor.getParameterState().getParameter("filterCutoffHz");
    const double changed = measure("HOME frame, one parameter changed (x200)", 15, [&] {
        for (int i = 0; i < batch; ++i)
        {
            cutoff->setValueNotifyingHost((i % 2) != 0 ? 0.4f : 0.6f);
            now += 16.0;
            home.timerCallback();
        }
    });
    std::printf("one HOME frame: %.1f us with live telemetry, %.1f us after a parameter change\n",
                still * 1000.0 / batch, changed * 1000.0 / batch);
    reportBudget("HOME frame", std::max(still, changed) / batch, 1.0);

    const double refreshes = measure("HOME card and strip refreshes, nothing changed (x200)", 15, [&] {
        for (int i = 0; i < batch; ++i)
        {
            home.refreshOscillatorWaveControls();
            home.refreshFilterControls();
            home.refreshModulationControls();
        }
    });
    std::printf("the three HOME refreshes of one frame: %.1f us\n", refreshes * 1000.0 / batch);

    // The Ruvoro Vovo card alone, as the page's paint runs it (clipped to the
    // card) with live telemetry between paints, timed by the card's own draw
    // statistics; the clock moves 16 ms per paint, so the surface cache
    // rebuilds only as its throttle allows.
    juce::Image canvas(juce::Image::ARGB, home.getWidth(), home.getHeight(), true);
    const auto card = Tembra3Dashboard::rect(home.sectionBoxes()[4]);
    auto* motion = fixture.processor.getParameterState().getParameter("vectorMotionEnabled");
    motion->setValueNotifyingHost(1.0f);
    for (const int quality : { 1, 4 })
    {
        fixture.processor.getProjectOptions().setUiVisualQuality(quality);
        for (const int view : { 1, 3, 6, 7, 8, 9, 2, 10, 11, 12 })
        {
            home.selectVectorDisplay(view);
            std::vector<double> perPaint;
            for (int run = 0; run < 9; ++run)
            {
                const auto count = home.getVectorDrawCount();
                const double ms = home.getVectorDrawMs();
                for (int i = 0; i < 40; ++i)
                {
                    fixture.processor.processBlock(buffer, none);
                    now += 16.0;
                    home.timerCallback();
                    juce::Graphics g(canvas);
                    g.reduceClipRegion(card);
                    home.paint(g);
                }
                perPaint.push_back((home.getVectorDrawMs() - ms) / static_cast<double>(home.getVectorDrawCount() - count));
            }
            std::sort(perPaint.begin(), perPaint.end());
            std::printf("drawVector, view %2d, quality %d: median %6.3f ms per paint (min %6.3f)\n", view, quality,
                        perPaint[perPaint.size() / 2], perPaint.front());
        }
    }
    std::printf("surface rebuilds during the card runs: %llu\n",
                static_cast<unsigned long long>(home.getSurfaceCache().surfaceBuildCount));

    // The surface picture's rebuild on its own, against the throttle of its
    // quality, and the Live Wave Terrain form of the ridges into one image.
    const auto graph = home.vectorGraphBounds();
    auto& options = fixture.processor.getProjectOptions();
    options.setUiVectorAtmosphere(7);
    struct SurfaceRun
    {
        const char* name;
        int style, quality;
        double budgetMs;
    };
    for (const auto& run : { SurfaceRun { "rebuildSurface, mesh, quality 2", 0, 2, 33.0 },
                             SurfaceRun { "rebuildSurface, Vuzov Ozoz 64 rows, quality 2", 1, 2, 33.0 },
                             SurfaceRun { "rebuildSurface, Vuzov Ozoz 44 rows, quality 3", 1, 3, 16.0 } })
    {
        options.setUiVectorSurfaceStyle(run.style);
        options.setUiVisualQuality(run.quality);
        now += 16.0;
        home.timerCallback();
        const double ms = measure(run.name, 15, [&] { home.rebuildSurface(graph.getWidth(), graph.getHeight()); });
        reportBudget(run.name, ms, run.budgetMs);
    }
    options.setUiVisualQuality(2);
    now += 16.0;
    home.timerCallback();
    juce::Image terrain(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    const double terrainMs = measure("rebuildDreamWave, Live Wave Terrain 40 rows", 15, [&] {
        terrain.clear(terrain.getBounds());
        juce::Graphics g(terrain);
        home.rebuildDreamWave(g, g, graph.getWidth(), graph.getHeight(), true);
    });
    reportBudget("Live Wave Terrain frame", terrainMs, 33.0);
    return 0;
}
