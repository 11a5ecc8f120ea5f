// Opening the editor: construction (every page, drawer and control, the
// stored scale and skin, the timer and render cache) plus its first full
// paint of the 1600 x 1000 canvas, on an already built processor, headless.
// The figures split construction from the first paint; the budget is for both.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

using namespace tembra::bench;

int main()
{
    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI gui;
    Tembra3AudioProcessor processor;
    // One editor first, so fonts and the translation catalogue are loaded
    // as they are when a host reopens the window.
    std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditorIfNeeded()).reset();

    juce::Image frame(juce::Image::ARGB, 1600, 1000, true);
    measure("editor construction + teardown", 15, [&] {
        std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditorIfNeeded()).reset();
    });
    const double both = measure("editor construction + first paint + teardown", 15, [&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        juce::Graphics g(frame);
        editor->paintEntireComponent(g, true);
        editor.reset();
    });
    reportBudget("editor construction + first paint", both, 100.0);
    return 0;
}
