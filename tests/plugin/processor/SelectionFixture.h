// One prepared processor shared by a test suite (construction is slow), with
// helpers to take an editing step as the editor does (one named undo
// transaction), count host gestures and render a held note.
#pragma once

#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace selection
{
// Counts change gestures per parameter index, as a host would see them.
struct GestureCounter : juce::AudioProcessorListener
{
    std::map<int, int> begins, ends;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }
    void clear()
    {
        begins.clear();
        ends.clear();
    }
};

struct SharedProcessor : ::testing::Test
{
    static inline std::unique_ptr<Tembra3AudioProcessor> shared;
    static constexpr int blockSize = 256;
    static constexpr double sampleRate = 48000.0;

    static void SetUpTestSuite()
    {
        shared = std::make_unique<Tembra3AudioProcessor>();
        shared->setPlayConfigDetails(0, 2, sampleRate, blockSize);
        shared->prepareToPlay(sampleRate, blockSize);
    }
    static void TearDownTestSuite() { shared.reset(); }

    Tembra3AudioProcessor& processor() { return *shared; }
    juce::UndoManager& undo() { return shared->getUndoManager(); }

    // One editing step with its own undo transaction.
    template <typename Edit>
    void step(const juce::String& name, Edit&& edit)
    {
        auto& state = shared->getParameterState();
        state.copyState();
        undo().beginNewTransaction(name);
        edit();
        state.copyState();
        undo().beginNewTransaction();
    }

    float plain(const juce::String& id) const
    {
        const auto* v = shared->getParameterState().getRawParameterValue(id);
        return v == nullptr ? std::nanf("") : v->load();
    }
    void set(const juce::String& id, float value) { shared->setParameterActualValueOnMessageThread(id, value); }
    void setNormalised(const juce::String& id, float normalised)
    {
        auto* p = shared->getParameterState().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(normalised);
    }

    // Runs blocks so the record reflects the parameters.
    void blocks(int count = 1, juce::MidiBuffer* first = nullptr)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < count; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && first != nullptr)
                midi = *first;
            shared->processBlock(buffer, midi);
        }
    }

    // RMS of a held note (after a short settle), then the note is released
    // and the voice left to end. The engine is reset first (voices keep
    // per-engine state between notes) and the parameters handed over.
    float renderNoteRms(int note = 57)
    {
        shared->requestPanic();
        blocks(2);
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        blocks(1, &on);
        blocks(3);
        juce::AudioBuffer<float> buffer(2, blockSize);
        double sum = 0.0;
        int count = 0;
        for (int b = 0; b < 8; ++b)
        {
            juce::MidiBuffer midi;
            shared->processBlock(buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample(0, i);
                sum += std::isfinite(x) ? (double) x * x : 1.0e9;
                ++count;
            }
        }
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        blocks(1, &off);
        blocks(60);
        return (float) std::sqrt(sum / count);
    }
};
} // namespace selection
