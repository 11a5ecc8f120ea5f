// Cost of the preset manager: building it (parameter metadata registry,
// browser state, first scan of the preset folders) against the 300 ms load
// goal, and a browser refresh over 1,000 preset files that did not change
// since the last scan (the header cache answers from one status query each),
// next to the first scan of the same files. User files go to a scratch folder.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/state/Tembra3ParameterMetadataRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace tembra::bench;

// A header-sized preset as the browser reads it.
juce::String presetText(int n)
{
    const auto id = juce::String::toHexString((juce::int64) n).paddedLeft('0', 32);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Tembra3Preset formatVersion=\"2\" minimumReaderVersion=\"1\" "
           "stateSchemaVersion=\"1\" dependencySchemaVersion=\"1\" pluginVersion=\"1.0.106\" performanceControlsVersion=\"1\" "
           "presetId=\"user:" + id + "\" createdUtc=\"2026-01-02T03:04:05.000Z\" modifiedUtc=\"2026-01-02T03:04:05.000Z\" "
           "name=\"Preset " + juce::String(n) + "\" category=\"Bass\" author=\"Bench\" description=\"A bench sound.\" "
           "oscAWavetableId=\"factory:core\" oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" "
           "oscDWavetableId=\"factory:core\">\r\n  <Metadata bank=\"User\" author=\"Bench\" description=\"A bench sound.\" "
           "type=\"Bass\" character=\"Dark\" genre=\"\" tags=\"\" brightness=\"40\" motion=\"60\" mpe=\"0\" cpu=\"50\"/>\r\n"
           "  <Dependencies schemaVersion=\"1\">\r\n"
           "    <Wavetable oscillator=\"A\" id=\"factory:core\" policy=\"reference\"/>\r\n"
           "    <Wavetable oscillator=\"B\" id=\"factory:core\" policy=\"reference\"/>\r\n"
           "    <Wavetable oscillator=\"C\" id=\"factory:core\" policy=\"reference\"/>\r\n"
           "    <Wavetable oscillator=\"D\" id=\"factory:core\" policy=\"reference\"/>\r\n"
           "  </Dependencies>\r\n  <Parameters/>\r\n</Tembra3Preset>\r\n";
}
} // namespace

int main()
{
    ScratchUserData userData;
    const auto& scratch = userData.folder;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Tembra3AudioProcessor processor;
        auto& state = processor.getParameterState();
        auto& undo = processor.getUndoManager();
        std::printf("parameters: %d\n", processor.getParameters().size());

        Tembra3ParameterMetadataRegistry registry;
        measure("metadata registry rebuild", 7, [&] { registry.rebuild(processor); });
        const double build = measure("preset manager construction (empty folders)", 7, [&] {
            Tembra3PresetManager manager(processor, state, undo, {});
        });

        const auto folder = scratch.getChildFile("Presets/User/Bench");
        folder.createDirectory();
        for (int n = 0; n < 1000; ++n)
            folder.getChildFile("Preset " + juce::String(n) + ".tembra3preset").replaceWithText(presetText(n));

        Tembra3PresetManager manager(processor, state, undo, {});
        std::printf("entries listed: %zu\n", manager.entries.size());
        // Touching every file forces the next scan to parse each header again.
        std::vector<double> coldTimes;
        for (int run = 0; run < 5; ++run)
        {
            for (int n = 0; n < 1000; ++n)
                folder.getChildFile("Preset " + juce::String(n) + ".tembra3preset")
                    .setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(run * 1000 + n + 1));
            const auto start = Clock::now();
            manager.refresh();
            coldTimes.push_back(millisecondsSince(start));
        }
        std::sort(coldTimes.begin(), coldTimes.end());
        const double cold = coldTimes[coldTimes.size() / 2];
        std::printf("%-52s median %8.2f ms  (min %8.2f ms, 5 runs)\n", "refresh, 1,000 changed files (every header parsed)", cold,
                    coldTimes.front());
        const double warm = measure("refresh, 1,000 unchanged files (header cache)", 15, [&] { manager.refresh(); });
        const double withFiles = measure("preset manager construction (1,000 cached files)", 7, [&] {
            Tembra3PresetManager other(processor, state, undo, {});
        });

        reportBudget("manager construction (registry included)", build, 300.0);
        reportBudget("the same with 1,000 cached preset files", withFiles, 300.0);
        std::printf("refresh: unchanged %.2f ms vs changed %.2f ms for 1,000 files\n", warm, cold);
    }
    return 0;
}
