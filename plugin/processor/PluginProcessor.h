// Tembra3AudioProcessor: the object the host talks to. It owns the parameter
// tree and (as later parts land) the synth engine and services, turns host MIDI
// and parameter values into one engine call per block, and hands audio-thread
// events to the message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

class Tembra3AudioProcessor : public juce::AudioProcessor, private juce::AsyncUpdater
{
public:
    Tembra3AudioProcessor();
    ~Tembra3AudioProcessor() override;

    // Host-facing lifecycle [message]
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Block processing [audio]
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // Fixed answers [any]
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}

    // Host state [message]
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The host parameter declarations (built by the parameter layout).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    bool isPrepared() const noexcept { return prepared.load(std::memory_order_acquire); }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(std::memory_order_acquire); }

    static constexpr const char* stateType = "Tembra3State";
    static constexpr double baseTailSeconds = 30.0;

private:
    void handleAsyncUpdate() override;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> prepared { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> preparedSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3AudioProcessor)
};
