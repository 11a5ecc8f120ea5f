// One modulation range pass (all 64 routes read through the cached field
// pointers, every registered target walked, bands written where they
// changed) on an open editor, headless, against the editor timer's slow pass
// of 125 ms and a 240 Hz tick. Measured with no routes, then with 32 enabled
// routes spread over the SYNTH page's targets and the FX slot strips. Each
// figure is the median time of a batch of passes divided by the batch size.
#include "bench/plugin/EditorBenchSupport.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"

#include <cstdio>

using namespace tembra::bench;

int main()
{
    EditorAfterChord fixture;
    auto& processor = fixture.processor;
    auto& editor = fixture.editor;
    editor->setHeadlessShowing(true);
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::synth));
    editor->resized();
    constexpr int batch = 100;

    const auto run = [&](const char* what) {
        const double ms = measure(what, 11, [&] {
            for (int i = 0; i < batch; ++i)
                editor->refreshModulationTargetRanges();
        });
        std::printf("  one pass: %.1f us over %zu targets\n", ms * 1000.0 / batch, editor->getModulationTargets().size());
        return ms / batch;
    };
    run("range pass, no routes (x100)");

    constexpr int synthTargets[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 34, 35, 38, 39, 40, 48, 49, 30, 31, 36 };
    auto& state = processor.getParameterState();
    for (int n = 0; n < 32; ++n)
        tembra::ui::editModulationRoute(state, n, "Bench route", [&](auto& edit, const juce::String& prefix) {
            tembra::ui::writeRouteSource(edit, prefix, n % 2 == 0 ? 1 : 8 + n % 8, false);
            if (n < 20)
                edit.set(prefix + "Destination", static_cast<float>(synthTargets[n]));
            else
                edit.set(prefix + "FxTarget", static_cast<float>(3 * (n - 20) + 1));
            edit.set(prefix + "Amount", 40.0f);
            edit.set(prefix + "Enabled", 1.0f);
        });
    const double routed = run("range pass, 32 routes (x100)");
    reportBudget("range pass against the 240 Hz tick", routed, 1000.0 / 240.0);
    return 0;
}
