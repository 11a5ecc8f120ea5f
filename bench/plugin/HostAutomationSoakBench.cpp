// An hour of host automation, without waiting an hour: 1,000 parameters moved
// by a host (no change gestures) and flushed into the state tree as the
// parameter state's timer does, 50 times a second, 180,000 flushes in all
// (TEMBRA_SOAK_FLUSHES sets fewer or more). Prints the heap in use, the
// resident size and the undo history as it goes; both sizes must stay flat
// and the history empty.
#include "bench/plugin/BenchSupport.h"
#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <unistd.h>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

using namespace tembra::bench;

namespace
{
double heapMiB()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}
} // namespace

int main()
{
    ScratchUserData userData;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Tembra3AudioProcessor processor;
        auto& undo = processor.getUndoManager();
        std::vector<juce::AudioProcessorParameter*> automated;
        const auto& all = processor.getParameters();
        for (int i = 0; i < all.size() && automated.size() < 1000; i += 23)
            automated.push_back(all[i]);

        const char* requested = std::getenv("TEMBRA_SOAK_FLUSHES");
        const long flushes = requested != nullptr ? std::max(1L, std::atol(requested)) : 3600L * 50L;
        juce::Random random(157);
        const auto report = [&](long done, double ms) {
            std::printf("%8ld flushes (%6.1f min of automation)  heap %8.1f MiB  resident %8.1f MiB  undo actions %d%s  %.0f ms\n",
                        done, (double) done / 50.0 / 60.0, heapMiB(), residentMiB(),
                        undo.getNumActionsInCurrentTransaction(), undo.canUndo() ? " (can undo)" : "", ms);
        };
        const auto start = Clock::now();
        double firstHeap = 0.0, firstResident = 0.0;
        for (long flush = 1; flush <= flushes; ++flush)
        {
            for (auto* p : automated)
                p->setValueNotifyingHost(random.nextFloat());
            tembra::flushParameterState(processor.getParameterState());
            if (flush == 50)
            {
                firstHeap = heapMiB();
                firstResident = residentMiB();
            }
            if (flush == 50 || flush % 15000 == 0 || flush == flushes)
                report(flush, millisecondsSince(start));
        }
        const double heapGrowth = heapMiB() - firstHeap;
        const double residentGrowth = residentMiB() - firstResident;
        const bool flat = heapGrowth < 4.0 && residentGrowth < 8.0 && !undo.canUndo();
        std::printf("%zu parameters, %ld flushes: heap %+.2f MiB, resident %+.2f MiB after the first second  %s\n",
                    automated.size(), flushes, heapGrowth, residentGrowth, flat ? "ok" : "GROWS");
        result = flat ? 0 : 1;
    }
    return result;
}
