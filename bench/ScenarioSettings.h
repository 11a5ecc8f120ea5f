// The benchmark scenarios' sounds, notes and automation, shared by
// tembra3-bench and the tests that render the same scenarios (allocation
// guard), so both always play the same thing.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <string>
#include <vector>

namespace tembra::bench
{
// A parameter set from its text, as a host's generic editor would.
struct ScenarioSetting
{
    juce::String id;
    juce::String text;
};

// What a scenario sets before its first block.
inline std::vector<ScenarioSetting> scenarioSettings(const std::string& name)
{
    std::vector<ScenarioSetting> s;
    if (name == "modroutes8")
        s = { { "mod1Source", "LFO 1" },     { "mod1Destination", "OSC1 WT Pos" },   { "mod1Amount", "50" },
              { "mod2Source", "ENV 2" },     { "mod2Destination", "OSC1 Level" },    { "mod2Amount", "40" },
              { "mod3Source", "Mod Wheel" }, { "mod3Destination", "Filter1 Drive" }, { "mod3Amount", "60" } };
    else if (name == "glide-mono")
        s = { { "voiceMode", "Mono" }, { "glideMs", "200" } };
    else if (name == "ring8")
        s = { { "ringAmount", "50" }, { "osc2Gain", "-12" } };
    else if (name == "sculpt8")
        s = { { "vectorSculptMode", "Round" } };
    else if (name == "sync8")
        s = { { "syncMode", "OSC1 -> OSC2" }, { "osc2Gain", "-12" }, { "osc2CoarseSemitones", "7" } };
    else if (name == "fm8" || name == "fm8-heard")
    {
        s = { { "fmAmount", "50" } };
        if (name == "fm8-heard")
            s.push_back({ "osc2Gain", "-12" });
    }
    else if (name == "automate8-fm")
        s = { { "fmAmount", "30" }, { "ringAmount", "30" }, { "osc2Gain", "-12" } };
    else if (name == "unison16" || name == "heavy")
    {
        const int oscillators = name == "heavy" ? 4 : 1;
        s = { { "independentUnison", "On" }, { "oscillatorOwnUnisonMaskV16", name == "heavy" ? "15" : "1" } };
        for (int k = 1; k <= oscillators; ++k)
        {
            const juce::String osc = "osc" + juce::String(k);
            s.push_back({ osc + "Enabled", "On" });
            s.push_back({ osc + "ReferenceUnisonV6", "16" });
            s.push_back({ osc + "DetuneV2", "25" });
        }
        if (name == "heavy")
            s.push_back({ "qualityMode", "NORMAL 2x" });
    }
    return s;
}

// The parameters automate8 moves every block, and their normalised values
// for the block starting at `start` (one sweep every 2 s).
inline constexpr const char* automatedCutoffId = "filterCutoffHz";
inline constexpr const char* automatedLevelId = "oscillatorGain";
inline float automationSweep(long long start, double sampleRate)
{
    const double phase = static_cast<double>(start) / sampleRate * 0.5;
    return static_cast<float>(0.5 + 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * phase));
}
inline float automatedCutoffValue(long long start, double sampleRate)
{
    return 0.2f + 0.6f * automationSweep(start, sampleRate);
}
inline float automatedLevelValue(long long start, double sampleRate)
{
    return 0.9f + 0.1f * automationSweep(start, sampleRate);
}
// automate8-mix moves the sub and noise levels (dB, -100..0) every block,
// from -30 to -5 dB and from -35 to -15 dB.
inline constexpr const char* automatedSubId = "subGain";
inline constexpr const char* automatedFmId = "fmAmount";
inline constexpr const char* automatedRingId = "ringAmount";
inline constexpr const char* automatedNoiseId = "noiseGain";
inline float automatedSubValue(long long start, double sampleRate)
{
    return 0.7f + 0.25f * automationSweep(start, sampleRate);
}
inline float automatedNoiseValue(long long start, double sampleRate)
{
    return 0.85f - 0.2f * automationSweep(start, sampleRate);
}
// automate8-fm moves the FM and ring amounts (0..100 %) every block, from 10
// to 60 % and from 40 to 20 %.
inline float automatedFmValue(long long start, double sampleRate)
{
    return 0.1f + 0.5f * automationSweep(start, sampleRate);
}
inline float automatedRingValue(long long start, double sampleRate)
{
    return 0.4f - 0.2f * automationSweep(start, sampleRate);
}

// A parameter a scenario moves every block, and its value for the block.
struct AutomatedParameter
{
    const char* id;
    float (*value)(long long start, double sampleRate);
};
inline std::vector<AutomatedParameter> automatedParameters(const std::string& name)
{
    if (name == "automate8")
        return { { automatedCutoffId, automatedCutoffValue }, { automatedLevelId, automatedLevelValue } };
    if (name == "automate8-mix")
        return { { automatedSubId, automatedSubValue }, { automatedNoiseId, automatedNoiseValue } };
    if (name == "automate8-fm")
        return { { automatedFmId, automatedFmValue }, { automatedRingId, automatedRingValue } };
    return {};
}

// Events of one block [start, start + n) of the scenario, at sample offsets.
inline void scenarioEvents(const std::string& name, long long start, int n, double sr, juce::MidiBuffer& midi)
{
    auto chord = [&](int count, long long at) {
        if (at >= start && at < start + n)
            for (int k = 0; k < count; ++k)
                midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, (juce::uint8) 100), (int) (at - start));
    };
    auto chordOff = [&](int count, long long at) {
        if (at >= start && at < start + n)
            for (int k = 0; k < count; ++k)
                midi.addEvent(juce::MidiMessage::noteOff(1, 36 + (k * 7) % 60), (int) (at - start));
    };

    // modroutes8 moves the mod wheel half way, ahead of its chord.
    if (name == "modroutes8" && start == 0)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 0);
    if (name == "single") chord(1, 0);
    else if (name == "chord8" || name == "automate8" || name == "automate8-mix" || name == "automate8-fm" || name == "modroutes8" || name == "fm8"
             || name == "fm8-heard" || name == "ring8" || name == "sync8" || name == "sculpt8" || name == "unison16" || name == "heavy")
        chord(8, 0);
    else if (name == "glide-mono")
    {
        // An overlapping line: each note starts before the previous one ends.
        const auto period = (long long) (0.125 * sr);
        for (long long t = (start / period) * period; t < start + n; t += period)
            if (t >= start)
            {
                const long long step = t / period;
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (int) ((step * 5) % 24), (juce::uint8) 100), (int) (t - start));
                if (step > 0)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (int) (((step - 1) * 5) % 24)), (int) (t - start));
            }
    }
    else if (name == "chord32") chord(32, 0);
    else if (name == "repeat8" || name == "fast")
    {
        const auto period = (long long) (name == "repeat8" ? 0.25 * sr : 0.1 * sr);
        const int count = name == "repeat8" ? 8 : 1;
        for (long long t = (start / period) * period; t < start + n; t += period)
        {
            chordOff(count, t);
            chord(count, t);
        }
    }
}
} // namespace tembra::bench
