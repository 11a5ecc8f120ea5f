// Cost of the host parameter layout: building the plain declarations, turning
// them into JUCE parameters, constructing the processor with its value-tree
// state, and saving the default sound's state. Prints the median time of
// several runs and the heap the result holds (glibc heap statistics, so
// numbers are approximate), and checks the medians against their budgets:
// the full layout with its value-tree state within 150 ms, the default
// state's getStateInformation within 20 ms.
#include "plugin/parameters/ParameterLayout.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Make>
double measure(const char* what, int runs, Make&& make)
{
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run)
    {
        const std::size_t heapBefore = heapInUse();
        const auto start = Clock::now();
        auto result = make();
        times.push_back(millisecondsSince(start));
        bytes = heapInUse() - heapBefore;
    }
    std::printf("%-44s median %8.2f ms  (min %8.2f ms, %d runs)  holds ~%6.2f MB\n", what, median(times),
                *std::min_element(times.begin(), times.end()), runs, static_cast<double>(bytes) / (1024.0 * 1024.0));
    return median(times);
}

// A processor that holds only the value-tree state over the full layout, so the
// layout's own cost shows apart from the engine the real processor builds.
using LayoutOnlyProcessor = tembra::test::LayoutOnlyHost;

void reportBudget(const char* what, double medianMs, double budgetMs)
{
    std::printf("budget: %-36s %8.2f ms of %6.1f ms  %s\n", what, medianMs, budgetMs,
                medianMs <= budgetMs ? "ok" : "OVER BUDGET");
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int runs = 7;

    const auto firstStart = Clock::now();
    const auto& declarations = tembra::parameters::parameterDeclarations();
    std::printf("parameters declared: %zu (finished layout: %zu)\n", declarations.size(), tembra::parameters::fullParameterCount);
    std::printf("%-44s %8.2f ms\n", "first use of the declarations (one-time)", millisecondsSince(firstStart));

    measure("plain declarations (fresh build)", runs, [] { return tembra::parameters::buildParameterDeclarations(); });
    measure("createParameterLayout", runs, [] { return Tembra3AudioProcessor::createParameterLayout(); });
    const double fullLayout = measure("layout + value-tree state (no engine)", runs,
                                      [] { return std::make_unique<LayoutOnlyProcessor>(); });
    const double fullProcessor =
        measure("processor with its value-tree state", runs, [] { return std::make_unique<Tembra3AudioProcessor>(); });

    // The default sound's state, as a host saves it.
    Tembra3AudioProcessor processor;
    std::printf("processor parameters: %d\n", processor.getParameters().size());
    std::size_t stateBytes = 0;
    const double saveState = measure("getStateInformation (default sound)", runs,
                                     [&processor, &stateBytes]
                                     {
                                         juce::MemoryBlock block;
                                         processor.getStateInformation(block);
                                         stateBytes = block.getSize();
                                         return block;
                                     });
    std::printf("default state size: %zu bytes (%.1f KB)\n", stateBytes, static_cast<double>(stateBytes) / 1024.0);

    reportBudget("full layout + value-tree state", fullLayout, 150.0);
    reportBudget("the same with the whole processor", fullProcessor, 150.0);
    reportBudget("getStateInformation (default)", saveState, 20.0);
    return 0;
}
