// Cost of the host state: saving and restoring a full state (every parameter
// away from its default, a rearranged FX rack, MIDI mappings) through the
// processor, against the 300 ms load goal; plus the restore of an older state
// that lacks a third of the parameters, which exercises every migration step.
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

template <typename Run>
double measure(const char* what, int runs, Run&& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %8.2f ms  (min %8.2f ms, max %8.2f ms, %d runs)\n", what, times[times.size() / 2], times.front(),
                times.back(), runs);
    return times[times.size() / 2];
}

void reportBudget(const char* what, double medianMs, double budgetMs)
{
    std::printf("budget: %-44s %8.2f ms of %6.1f ms  %s\n", what, medianMs, budgetMs, medianMs <= budgetMs ? "ok" : "OVER BUDGET");
}
} // namespace

int main()
{
    const auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tembra3-bench-" + juce::Uuid().toString());
    scratch.createDirectory();
    setenv("TEMBRA3_USER_DATA_ROOT", scratch.getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Tembra3AudioProcessor source;
        juce::Random random(106);
        for (auto* p : source.getParameters())
            p->setValueNotifyingHost(random.nextFloat());
        auto rack = source.getOrCreateFxRackState();
        for (int p = 0; p < 16; ++p)
            rack.setProperty("position" + juce::String(p + 1), 15 - p, nullptr);
        source.restoreFxRackStateFromValueTree();
        juce::ValueTree mappings("ParameterMidiMappings");
        for (int cc = 0; cc < 100; ++cc)
        {
            juce::ValueTree m("Mapping");
            m.setProperty("cc", cc, nullptr);
            m.setProperty("parameter", source.getParameters()[cc * 200]->getName(64), nullptr);
            mappings.appendChild(m, nullptr);
        }
        source.getParameterMidiMappings().restore(mappings);

        juce::MemoryBlock chunk;
        const double save = measure("save a full state", 9, [&] { source.getStateInformation(chunk); });
        std::printf("chunk: %zu bytes, %d parameters\n", chunk.getSize(), source.getParameters().size());

        Tembra3AudioProcessor target;
        const double restore = measure("restore a full state", 9, [&] { target.setStateInformation(chunk.getData(), (int) chunk.getSize()); });

        auto older = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
        int n = 0;
        for (auto* e = older->getFirstChildElement(); e != nullptr;)
        {
            auto* next = e->getNextElement();
            if (e->hasTagName("PARAM") && n++ % 3 == 0)
                older->removeChildElement(e, true);
            e = next;
        }
        juce::MemoryBlock olderChunk;
        juce::AudioProcessor::copyXmlToBinary(*older, olderChunk);
        const double migrate = measure("restore an older state (a third missing)", 9, [&] {
            target.setStateInformation(olderChunk.getData(), (int) olderChunk.getSize());
        });

        reportBudget("save a full state", save, 300.0);
        reportBudget("restore a full state", restore, 300.0);
        reportBudget("restore an older state", migrate, 300.0);
    }
    scratch.deleteRecursively();
    return 0;
}
