// One whole paint of the HOME page at visual quality 2 into a 1600 x 915
// image, on an open editor after the processor played a chord (live
// telemetry, so the oscillator cards draw seven traces with the wide glow and
// the filter cards the engine's cutoffs), and one paint clipped to a single
// oscillator well, the typical animation frame. Medians of 15 runs of 20.
#include "bench/plugin/EditorBenchSupport.h"
#include "ui/home/Tembra3Dashboard.h"

#include <cstdio>

using namespace tembra::bench;

int main()
{
    EditorAfterChord fixture;
    fixture.processor.getProjectOptions().setUiVisualQuality(2);
    double now = 1000.0;
    fixture.showHeadless(now);
    auto& home = fixture.editor->getDashboard();
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer none;
    fixture.processor.processBlock(buffer, none);
    home.timerCallback();
    std::printf("telemetry live: %s, voices %d\n", home.isTelemetryLive() ? "yes" : "no",
                home.getTelemetryCopy().activeVoiceCount);

    juce::Image image(juce::Image::ARGB, 1600, 915, true);
    constexpr int batch = 20;
    const auto paintClip = [&](juce::Rectangle<int> clip) {
        for (int i = 0; i < batch; ++i)
        {
            juce::Graphics g(image);
            g.reduceClipRegion(clip);
            home.paint(g);
        }
    };
    paintClip(image.getBounds()); // warm caches (reference waves, panel images, glyphs)
    const double whole = measure("HOME paint, quality 2, whole page (x20)", 15, [&] { paintClip(image.getBounds()); });
    const struct
    {
        const char* name;
        juce::Rectangle<int> box;
    } cards[] = { { "  OSC A card", { 12, 72, 433, 131 } },        { "  Ruvoro Vovo card", { 457, 72, 686, 561 } },
                  { "  FILTER 1 card", { 1155, 72, 433, 274 } },   { "  DEZUV EDU card", { 12, 645, 350, 258 } },
                  { "  MODULATION card", { 374, 645, 852, 258 } }, { "  performance card", { 1238, 645, 350, 258 } } };
    for (const auto& card : cards)
        std::printf("%-40s %8.3f ms\n", card.name,
                    measure(card.name, 5, [&] { paintClip(card.box); }) / batch);
    const double well = measure("HOME paint, one oscillator well (x20)", 15, [&] { paintClip(home.oscillatorWell(2)); });
    std::printf("one HOME paint at quality 2: %.2f ms whole page, %.3f ms one well\n", whole / batch, well / batch);
    reportBudget("HOME paint (whole page)", whole / batch, 16.0);
    return 0;
}
