// One effective-parameter feedback pass (scene state rebuilt from the
// parameters, manual macro frame, value map, four frames, walk of every bound
// control) on an open editor, headless, against one tick at the fastest
// editor rate (240 Hz, 4.17 ms). Measured twice: without telemetry (the pass
// rebuilds everything from the parameters) and with a live frame; then again
// with 600 extra bound sliders standing in for fully built pages. Each figure
// is the median time of a batch of passes divided by the batch size.
#include "bench/plugin/EditorBenchSupport.h"
#include "engine/synth/SynthEngine.h"
#include "ui/foundation/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

using namespace tembra::bench;

namespace
{
struct BoundSlider
{
    BoundSlider(juce::AudioProcessorValueTreeState& state, const juce::String& id) : attachment(state, id, slider, {}) {}
    juce::Slider slider;
    tembra::ui::ParameterSliderAttachment attachment;
};
} // namespace

int main()
{
    EditorAfterChord fixture;
    auto& processor = fixture.processor;
    auto& editor = fixture.editor;
    editor->setHeadlessShowing(true);
    auto& feedback = editor->getEffectiveFeedback();
    const auto live = processor.getEngine().getVisualTelemetry();
    constexpr double tickMs = 1000.0 / 240.0;
    constexpr int batch = 100;

    const auto run = [&](const char* what, bool withTelemetry) {
        const double ms = measure(what, 11, [&] {
            for (int i = 0; i < batch; ++i)
                feedback.refresh(*editor, live, withTelemetry);
        });
        std::printf("  one pass: %.1f us (%zu map entries)\n", ms * 1000.0 / batch, feedback.entries().size());
        return ms / batch;
    };
    run("feedback pass, editor as built, no telemetry (x100)", false);
    run("feedback pass, editor as built, live (x100)", true);

    std::vector<std::unique_ptr<BoundSlider>> extra;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size() && extra.size() < 600; i += 37)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]))
            extra.push_back(std::make_unique<BoundSlider>(processor.getParameterState(), p->getParameterID()));
    const double rebuilt = run("feedback pass, +600 bound sliders, no telemetry (x100)", false);
    run("feedback pass, +600 bound sliders, live (x100)", true);
    reportBudget("feedback pass against the 240 Hz tick", rebuilt, tickMs);

    extra.clear();
    return 0;
}
