// One frame of the HOME page's clock (timerCallback) with the full watch list
// of every parameter the metadata registry lists, on an open editor after the
// processor played a chord, headless: once with the telemetry live and the
// parameters still, once with one parameter changed before each frame (the
// whole-page repaint path). Each figure is the median time of a batch of
// frames divided by the batch size.
#include "bench/plugin/EditorBenchSupport.h"
#include "ui/home/Tembra3Dashboard.h"

#include <cstdio>

using namespace tembra::bench;

int main()
{
    EditorAfterChord fixture;
    auto& editor = fixture.editor;
    double now = 1000.0;
    editor->setClock([&] { return now; });
    editor->setHeadlessShowing(true);
    auto& home = editor->getDashboard();
    std::printf("watched parameters: %zu\n", home.getWatchedParameterCount());

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer none;
    constexpr int batch = 200;
    const double still = measure("HOME frame, parameters still (x200)", 15, [&] {
        for (int i = 0; i < batch; ++i)
        {
            fixture.processor.processBlock(buffer, none); // a new telemetry frame each time
            now += 16.0;
            home.timerCallback();
        }
    });
    auto* cutoff = fixture.processor.getParameterState().getParameter("filterCutoffHz");
    const double changed = measure("HOME frame, one parameter changed (x200)", 15, [&] {
        for (int i = 0; i < batch; ++i)
        {
            cutoff->setValueNotifyingHost((i % 2) != 0 ? 0.4f : 0.6f);
            now += 16.0;
            home.timerCallback();
        }
    });
    const double block = measure("audio block alone (x200)", 15, [&] {
        for (int i = 0; i < batch; ++i)
            fixture.processor.processBlock(buffer, none);
    });
    std::printf("one HOME frame: %.1f us still (block excluded), %.1f us after a change\n",
                (still - block) * 1000.0 / batch, changed * 1000.0 / batch);
    reportBudget("HOME frame", changed / batch, 1.0);
    return 0;
}
