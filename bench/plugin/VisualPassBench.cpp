// One visual pass of the editor timer (meters, latch and status texts,
// telemetry copy, accent publish) and one tick with its slow page pass, on an
// open editor after the processor played a chord (the telemetry frame stays
// as published), headless. Each figure is the median time of a batch of
// passes divided by the batch size.
#include "bench/plugin/EditorBenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

using namespace tembra::bench;

int main()
{
    EditorAfterChord fixture;
    auto& editor = fixture.editor;
    double now = 1000.0;
    fixture.showHeadless(now);

    constexpr int batch = 1000;
    const double pass = measure("visual pass (x1000)", 15, [&] {
        for (int i = 0; i < batch; ++i)
        {
            now += 16.0;
            editor->updateVisualFeedback();
        }
    });
    const double tick = measure("tick, slow pass every 125 ms (x1000)", 15, [&] {
        for (int i = 0; i < batch; ++i)
        {
            now += 16.0;
            editor->timerCallback();
        }
    });
    std::printf("one visual pass: %.1f us; one tick on average: %.1f us\n", pass * 1000.0 / batch,
                tick * 1000.0 / batch);
    reportBudget("visual pass", pass / batch, 1.0);
    return 0;
}
