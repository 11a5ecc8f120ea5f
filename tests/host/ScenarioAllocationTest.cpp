// The benchmark's realistic scenarios (automation every block, routes to
// per-sample destinations, glide, FM, ring, sync, the sculpt, wide unison)
// rendered through the processor compiled into this test: once a scenario
// has sounded for a few blocks, its blocks never touch the heap.
#include "bench/ScenarioSettings.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
juce::AudioProcessorParameter* parameterById(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            withId != nullptr && withId->getParameterID() == id)
            return parameter;
    return nullptr;
}

bool finite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

const char* const scenarios[] = { "chord8", "automate8", "automate8-mix", "automate8-fm", "modroutes8", "glide-mono", "fm8",
                                  "fm8-heard", "ring8", "sync8", "sculpt8", "unison16", "heavy", "repeat8" };
} // namespace

TEST(ScenarioAllocation, NoScenarioAllocatesOnceItSounds)
{
    ASSERT_TRUE(tembra::test::countingOperatorNewInstalled());
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    for (const std::string name : scenarios)
    {
        SCOPED_TRACE(name);
        Tembra3AudioProcessor processor;
        processor.setPlayConfigDetails(0, 2, rate, block);
        processor.prepareToPlay(rate, block);
        for (const auto& setting : tembra::bench::scenarioSettings(name))
        {
            auto* parameter = parameterById(processor, setting.id);
            ASSERT_NE(parameter, nullptr) << setting.id;
            parameter->setValueNotifyingHost(parameter->getValueForText(setting.text));
        }
        // The parameters the scenario moves every block (built before the render).
        std::vector<std::pair<juce::AudioProcessorParameter*, float (*)(long long, double)>> automated;
        for (const auto& a : tembra::bench::automatedParameters(name))
        {
            auto* parameter = parameterById(processor, a.id);
            ASSERT_NE(parameter, nullptr) << a.id;
            automated.emplace_back(parameter, a.value);
        }

        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        midi.ensureSize(4096); // the events' room, so that only the processor could allocate
        auto render = [&](long long start) {
            midi.clear();
            for (const auto& [parameter, value] : automated)
                parameter->setValueNotifyingHost(value(start, rate));
            tembra::bench::scenarioEvents(name, start, block, rate, midi);
            processor.processBlock(buffer, midi);
        };
        // The first blocks may settle state the message thread builds on demand.
        long long at = 0;
        for (int b = 0; b < 4; ++b, at += block)
            render(at);
        // Then 2 s of the scenario: glide-mono and repeat8 strike notes, automate8,
        // automate8-mix and automate8-fm move their parameters in every block.
        tembra::test::AllocationGuard guard;
        for (int b = 0; b < 375; ++b, at += block)
            render(at);
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.deallocations(), 0u);
        EXPECT_TRUE(finite(buffer));
        EXPECT_GT(buffer.getMagnitude(0, block), 0.0f) << "the scenario sounds";
        processor.releaseResources();
    }
}
