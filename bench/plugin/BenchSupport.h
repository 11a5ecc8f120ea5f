// What the plug-in benchmarks share: median timing of repeated runs, the
// budget line, and a scratch user data folder for the processor's files.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tembra::bench
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `run` the given number of times and prints the median and minimum; returns the median.
template <typename Run>
double measure(const char* what, int runs, Run&& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        run();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %8.2f ms  (min %8.2f ms, %d runs)\n", what, times[times.size() / 2], times.front(), runs);
    return times[times.size() / 2];
}

inline void reportBudget(const char* what, double medianMs, double budgetMs)
{
    std::printf("budget: %-44s %8.2f ms of %6.1f ms  %s\n", what, medianMs, budgetMs, medianMs <= budgetMs ? "ok" : "OVER BUDGET");
}

// A fresh folder that the processor takes as its user data folder, removed at the end.
struct ScratchUserData
{
    ScratchUserData()
    {
        folder.createDirectory();
        setenv("TEMBRA3_USER_DATA_ROOT", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchUserData() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("tembra3-bench-" + juce::Uuid().toString());
};
} // namespace tembra::bench
