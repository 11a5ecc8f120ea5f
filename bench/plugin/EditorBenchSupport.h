// A prepared processor that has played a chord (so a telemetry frame is
// published) with its editor open headless: the start of the editor benches.
#pragma once

#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tembra::bench
{
struct EditorAfterChord
{
    EditorAfterChord()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer notes;
        for (const int note : { 48, 55, 64 })
            notes.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
        processor.processBlock(buffer, notes);
        editor.reset(dynamic_cast<Tembra3AudioProcessorEditor*>(processor.createEditorIfNeeded()));
    }
    // Shows the editor headless on a clock the bench moves through `nowMs`.
    void showHeadless(double& nowMs)
    {
        editor->setClock([&nowMs] { return nowMs; });
        editor->setHeadlessShowing(true);
    }
    ~EditorAfterChord()
    {
        editor.reset();
        processor.releaseResources();
    }

    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI gui;
    Tembra3AudioProcessor processor;
    std::unique_ptr<Tembra3AudioProcessorEditor> editor;
};
} // namespace tembra::bench
