// The built Tembra3.vst3 loaded over JUCE's VST3 hosting, as a DAW loads it,
// and what the host tests measure in what it renders.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "tests/support/TestPaths.h"

namespace tembra::test
{
// The rate and block size the hosted tests play at.
inline constexpr double hostedRate = 48000.0;
inline constexpr int hostedBlock = 256;

inline const juce::File& bundleFile()
{
    static const juce::File file { juce::String(TEMBRA_VST3_BUNDLE_PATH) };
    return file;
}

// The ID the host lists a parameter under: the VST3 wrapper's 31-bit number
// made from the parameter's own ID.
inline juce::String hostedParameterId(const juce::String& id)
{
    return juce::String(static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu);
}

// A parameter as the host lists it, or null.
inline juce::AudioProcessorParameter* hostedParameter(juce::AudioProcessor& plugin, const juce::String& id)
{
    const juce::String hostedId = hostedParameterId(id);
    for (auto* parameter : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            withId != nullptr && withId->getParameterID() == hostedId)
            return parameter;
    return nullptr;
}

inline std::unique_ptr<juce::PluginDescription> describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundleFile().getFullPathName());
    if (found.isEmpty())
        return {};
    return std::make_unique<juce::PluginDescription>(*found[0]);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadBundle(double sampleRate = hostedRate, int blockSize = hostedBlock)
{
    auto description = describeBundle();
    if (description == nullptr)
        return {};
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*description, sampleRate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

// A MIDI message played at `time` seconds.
struct MidiAt
{
    double time;
    juce::MidiMessage message;
};

// Renders `seconds` of audio from a hosted instance with the given MIDI.
inline juce::AudioBuffer<float> renderHostedMidi(juce::AudioPluginInstance& plugin, double sampleRate, int block,
                                                 double seconds, const std::vector<MidiAt>& events)
{
    plugin.setPlayConfigDetails(0, 2, sampleRate, block);
    plugin.prepareToPlay(sampleRate, block);
    const int total = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> out(2, total);
    juce::AudioBuffer<float> buffer(2, block);
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min(block, total - pos);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& e : events)
        {
            const int at = (int) (e.time * sampleRate);
            if (at >= pos && at < pos + n)
                midi.addEvent(e.message, at - pos);
        }
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, pos, buffer, ch, 0, n);
    }
    plugin.releaseResources();
    return out;
}

// Frequency from upward zero crossings, interpolated between samples.
inline double measuredFrequency(const float* x, int start, int end, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

inline float peakOf(const juce::AudioBuffer<float>& b, int start, int end)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            peak = std::max(peak, std::abs(b.getSample(ch, i)));
    return peak;
}
} // namespace tembra::test
