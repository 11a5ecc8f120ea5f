// The oscillator lab's visual tick with four oscillators on different engines
// (table, Vintage, Reed, Ember): each tick reads four reference waves on the
// message thread and compares them with the drawn ones. Steady: the waves
// come from the reference cache and nothing repaints. Moving: every tick
// moves all four WAVE controls, so four waves are computed and four source
// pictures repainted. Against one editor tick at 60 Hz and at 240 Hz.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/sources/Tembra3OscillatorLabPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace tembra::bench;

int main()
{
    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI gui;
    Tembra3AudioProcessor processor;
    Tembra3LookAndFeel look;
    tembra::test::HeadlessWindow window { 1600, 1000 };
    window.setLookAndFeel(&look);
    Tembra3OscillatorLabPanel lab(processor);
    window.addAndMakeVisible(lab);
    lab.setBounds(20, 110, 1560, 790);
    window.show();

    constexpr int engines[] = { 1, 2, 8, 9 }; // menu choices: table, Vintage, Reed, Ember
    for (int i = 0; i < 4; ++i)
        processor.selectOscillatorEngineChoice(i, engines[i]);
    lab.refresh();
    lab.refreshVisuals();

    constexpr int batch = 200;
    const double steady = measure("steady lab tick, four oscillators (x200)", 11, [&] {
        for (int k = 0; k < batch; ++k)
            lab.refreshVisuals();
    });
    std::printf("  one steady tick: %.1f us\n", steady * 1000.0 / batch);

    int step = 0;
    const double moving = measure("moving lab tick, four waves computed (x20)", 11, [&] {
        for (int k = 0; k < 20; ++k)
        {
            ++step;
            for (int i = 0; i < 4; ++i)
                processor.setParameterActualValueOnMessageThread(processor.getOscillatorSourceParameterId(i, "Wave"),
                                                                 static_cast<float>(step % 100));
            lab.refreshVisuals();
        }
    });
    std::printf("  one moving tick: %.1f us\n", moving * 1000.0 / 20);
    reportBudget("moving lab tick vs 60 Hz tick", moving / 20, 1000.0 / 60.0);
    reportBudget("moving lab tick vs 240 Hz tick", moving / 20, 1000.0 / 240.0);

    window.removeChildComponent(&lab);
    window.setLookAndFeel(nullptr);
    return 0;
}
