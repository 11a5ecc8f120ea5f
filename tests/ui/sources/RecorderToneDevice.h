// An input device for the instrument recorder on machines without a sound
// card: a device type "Test tones" with one device, "Tone player", that the
// test pumps block by block on its own thread. For each planned note it
// plays 0.8 s of silence, then 1.2 s of the note's tone (a slowly decaying
// sine, slightly quieter on the right), then a 20 ms release; after the last
// note, silence (a negative note is a silent slot). The test installs it through
// Tembra3InstrumentRecorder::setDeviceTypeFactory.
#pragma once

#include "ui/sources/Tembra3InstrumentRecorder.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tembra::test::recorder
{
struct ToneSettings
{
    std::vector<int> notes;
    double sampleRate = 48000.0;
    int inputChannels = 2;
    // Samples that are not finite (NaN, +-Inf) and out of range replace the
    // first few of every block.
    bool badSamples = false;
    juce::AudioIODevice* open = nullptr; // the device while it is open
    long position = 0;                   // frames played, across reopenings
};

class ToneDevice : public juce::AudioIODevice
{
public:
    static constexpr int blockSize = 512;

    explicit ToneDevice(ToneSettings& s) : juce::AudioIODevice("Tone player", "Test tones"), settings(s) {}
    ~ToneDevice() override
    {
        close();
        if (settings.open == this)
            settings.open = nullptr;
    }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override
    {
        return settings.inputChannels == 1 ? juce::StringArray { "In 1" } : juce::StringArray { "In 1", "In 2" };
    }
    juce::Array<double> getAvailableSampleRates() override { return { settings.sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger&, double, int) override
    {
        active = inputChannels;
        active.setRange(settings.inputChannels, 32, false);
        buffers.assign(static_cast<std::size_t>(settings.inputChannels), std::vector<float>(blockSize, 0.0f));
        isOpenNow = true;
        settings.open = this;
        return {};
    }
    void close() override
    {
        stop();
        isOpenNow = false;
        if (settings.open == this)
            settings.open = nullptr;
    }
    bool isOpen() override { return isOpenNow; }
    void start(juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || callback != nullptr)
            return;
        cb->audioDeviceAboutToStart(this);
        callback = cb;
    }
    void stop() override
    {
        if (auto* cb = callback)
        {
            callback = nullptr;
            cb->audioDeviceStopped();
        }
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return settings.sampleRate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return active; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Plays `frames` frames (whole blocks) into the running callback.
    void pump(long frames)
    {
        for (long done = 0; done < frames && callback != nullptr; done += blockSize)
        {
            render();
            const float* inputs[2] = { buffers[0].data(), buffers.size() > 1 ? buffers[1].data() : nullptr };
            callback->audioDeviceIOCallbackWithContext(inputs, settings.inputChannels, nullptr, 0, blockSize, {});
        }
    }

    // A restart of the device, as when the system changes its settings.
    void restart()
    {
        if (auto* cb = callback)
        {
            stop();
            start(cb);
        }
    }

    // Frames from the start of the schedule to the end of the last tone.
    static long scheduleFrames(std::size_t notes, double rate)
    {
        return static_cast<long>(notes) * static_cast<long>(noteSeconds * rate);
    }

private:
    static constexpr double silenceSeconds = 0.8;
    static constexpr double toneSeconds = 1.2;
    static constexpr double noteSeconds = 2.2; // silence, tone, release and a little more silence

    void render()
    {
        const double rate = settings.sampleRate;
        const long perNote = static_cast<long>(noteSeconds * rate);
        for (int i = 0; i < blockSize; ++i, ++settings.position)
        {
            const long index = settings.position / perNote;
            float sample = 0.0f;
            if (index < static_cast<long>(settings.notes.size()) && settings.notes[static_cast<std::size_t>(index)] >= 0)
            {
                const double t = static_cast<double>(settings.position % perNote) / rate - silenceSeconds;
                if (t >= 0.0)
                {
                    const double hz = 440.0 * std::pow(2.0, (settings.notes[static_cast<std::size_t>(index)] - 69) / 12.0);
                    double envelope = 0.5 * std::exp(-t / 8.0);
                    if (t > toneSeconds)
                        envelope *= std::exp(-(t - toneSeconds) / 0.02);
                    sample = static_cast<float>(envelope * std::sin(2.0 * juce::MathConstants<double>::pi * hz * t));
                }
            }
            buffers[0][static_cast<std::size_t>(i)] = sample;
            if (buffers.size() > 1)
                buffers[1][static_cast<std::size_t>(i)] = 0.8f * sample;
        }
        if (settings.badSamples)
        {
            static constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity() };
            for (auto& channel : buffers)
                for (std::size_t i = 0; i < std::size(bad); ++i)
                    channel[i] = bad[i];
        }
    }

    ToneSettings& settings;
    juce::BigInteger active;
    std::vector<std::vector<float>> buffers;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool isOpenNow = false;
};

class ToneDeviceType : public juce::AudioIODeviceType
{
public:
    explicit ToneDeviceType(ToneSettings& s) : juce::AudioIODeviceType("Test tones"), settings(s) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return { "Tone player" }; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return new ToneDevice(settings); }

private:
    ToneSettings& settings;
};

// Installs the tone player as the only device type of recorders created
// while it lives.
struct ToneDeviceScope
{
    explicit ToneDeviceScope(ToneSettings& settings)
    {
        Tembra3InstrumentRecorder::setDeviceTypeFactory(
            [&settings](juce::OwnedArray<juce::AudioIODeviceType>& types) { types.add(new ToneDeviceType(settings)); });
    }
    ~ToneDeviceScope() { Tembra3InstrumentRecorder::setDeviceTypeFactory({}); }
};

inline ToneDevice* openDevice(ToneSettings& settings)
{
    return dynamic_cast<ToneDevice*>(settings.open);
}
} // namespace tembra::test::recorder
