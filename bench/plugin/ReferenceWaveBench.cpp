// One uncached oscillator reference wave (2,304 samples of a fresh engine
// oscillator, its construction included) per engine 0..13, against one
// editor tick at the fastest rate (240 Hz, 4.17 ms), then a cached repaint
// (two requests answered by key comparison). Settings are each engine's
// defaults through the processor's parameters.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

using namespace tembra::bench;
namespace rw = tembra::ui::referencewave;

int main()
{
    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI gui;
    Tembra3AudioProcessor processor;
    const auto set = [&](const char* id, float value) { processor.setParameterActualValueOnMessageThread(id, value); };
    const char* names[] = { "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators", "Voltage",
        "Poly Circuit", "Reed", "Ember", "Crosswind", "Foundry", "Prism", "Zaded", "Overtone" };

    double slowest = 0.0;
    for (int engine = 0; engine <= 13; ++engine)
    {
        set("osc1OvertoneV17", engine == 13 ? 1.0f : 0.0f);
        set("osc1ArchitectureV4", engine >= 7 && engine <= 12 ? static_cast<float>(engine - 6) : 0.0f);
        set("osc1EngineV3", engine == 6 ? 1.0f : 0.0f);
        set("osc1EngineV2", engine == 5 ? 6.0f : 0.0f);
        set("osc1Engine", engine <= 4 ? static_cast<float>(engine) : 0.0f);
        // Asks the processor which engine it ended up with, which keeps a figure from being
        // printed under another engine's name.
        if (processor.getOscillatorEngine(0) != engine)
        {
            std::printf("engine %d not selectable here, skipped\n", engine);
            continue;
        }
        const auto request = rw::read(processor, 0, nullptr, true);
        const std::string what = "uncached reference wave, " + std::to_string(engine) + " " + names[engine];
        // The request is read once outside the timed lambda, so reading the parameters does not
        // count and the runs all compute the same job.
        const double ms = measure(what.c_str(), 15, [&] { rw::compute(request.job); });
        slowest = std::max(slowest, ms);
    }
    reportBudget("slowest uncached reference wave vs 240 Hz tick", slowest, 1000.0 / 240.0);

    set("osc1OvertoneV17", 0.0f);
    set("osc1ArchitectureV4", 0.0f);
    // Fills the cache with the same two requests the timed loop makes; without them the first
    // repaint in the batch would include computing the wave.
    tembraSourceReferenceWave(processor, 0, nullptr, false, nullptr);
    tembraSourceReferenceWave(processor, 0, nullptr, true, nullptr);
    constexpr int batch = 1000;
    const double cached = measure("cached warp tile repaint: two requests (x1000)", 11, [&] {
        for (int i = 0; i < batch; ++i)
        {
            tembraSourceReferenceWave(processor, 0, nullptr, false, nullptr);
            tembraSourceReferenceWave(processor, 0, nullptr, true, nullptr);
        }
    });
    // The batch time is in milliseconds: 3 ms for 1,000 repaints is 3 us for one repaint of two
    // requests.
    std::printf("  one cached repaint: %.1f us\n", cached * 1000.0 / batch);
    return 0;
}
