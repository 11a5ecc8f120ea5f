// One sync pass of the MSEG editor page (every combined control derived from
// the parameters by their ID strings, item enabling, inspectors, readout) and
// one whole timer tick (sync pass plus telemetry copy and cursor), headless on
// a prepared processor that has played a chord. The full page runs this 20
// times a second even while its tab is hidden, so the figure that matters is
// its share of the message thread: 20 passes per second against the 50 ms
// tick. Also the graph's paint of a 32-point shape at the page's size.
#include "bench/plugin/EditorBenchSupport.h"
#include "engine/synth/SynthEngine.h"
#include "ui/modulation/MsegEditor.h"

using namespace tembra::bench;

int main()
{
    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI gui;
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    processor.getEngine().setVisualTelemetryEnabled(true);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
    processor.processBlock(buffer, notes);

    auto page = std::make_unique<Tembra3MsegEditor>(processor);
    page->stopTimer();
    page->setSize(1600, 915);
    constexpr int batch = 200;
    constexpr double tickMs = 1000.0 / 20.0;

    const auto perPass = [&](const char* what, auto&& pass) {
        const double ms = measure(what, 11, [&] {
            for (int i = 0; i < batch; ++i)
                pass();
        });
        const double one = ms / batch;
        std::printf("  one: %.1f us, at 20 Hz %.3f %% of the message thread\n", one * 1000.0, one * 20.0 / 10.0);
        return one;
    };
    const double sync = perPass("MSEG sync pass, 8 points (x200)", [&] { page->syncCombinedControls(); });
    processor.getParameterState().getParameter("mseg1PointCount")->setValueNotifyingHost(1.0f); // 32 points
    perPass("MSEG sync pass, 32 points (x200)", [&] { page->syncCombinedControls(); });
    const double tick = perPass("MSEG timer tick, hidden page (x200)", [&] { page->timerCallback(); });
    reportBudget("MSEG sync pass against the 20 Hz tick", sync, tickMs);
    reportBudget("MSEG timer tick against the 20 Hz tick", tick, tickMs);

    auto& graph = page->getGraph();
    juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    const double paint = measure("MSEG graph paint, 32 points (x20)", 11, [&] {
        for (int i = 0; i < 20; ++i)
        {
            juce::Graphics g(image);
            graph.paintEntireComponent(g, false);
        }
    }) / 20.0;
    std::printf("  one paint: %.2f ms\n", paint);

    page.reset();
    processor.releaseResources();
    return 0;
}
