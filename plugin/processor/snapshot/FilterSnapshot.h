// FilterSnapshot: fills filters 1 and 2 with their models, circuits, kernels
// and routing, the sources' routes into every filter, filters 3 and 4's
// cutoff, resonance and response, and (while something feeds them) the
// filters 3 + 4 pair through its two bindings, once per block from the cached
// host parameter values.
#pragma once

#include "plugin/processor/FilterParameterIndices.h"
#include "plugin/processor/Tembra3FilterBindings.h"
#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/records/SynthParameters.h"

#include <array>

namespace tembra::snapshot
{
class FilterSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;
    // [audio] Writes filter 1's or 2's cutoff and resonance alone, as fill() does.
    void fillCutoffAndResonance(const RawParameterCache& c, int slot, FilterPairParameters& pair) const noexcept;
    // The cache indices of filter 1's or 2's cutoff and resonance (slot 0, 1).
    int cutoffIndex(int slot) const noexcept { return filters12[static_cast<std::size_t>(slot)].cutoffHz; }
    int resonanceIndex(int slot) const noexcept { return filters12[static_cast<std::size_t>(slot)].resonance; }

private:
    static constexpr int sourceCount = SynthVoiceParameters::sourceCount;

    struct Filter12
    {
        FilterParameterIndices ids;
        int cutoffHz = 0;
        int resonance = 0;
    };

    struct Source
    {
        int bothFilters34 = 0;
        int sourceFilter = 0;
        int filterRoute = 0;
    };

    struct Filter34
    {
        int mode = 0;
        int cutoff = 0;
        int resonance = 0;
    };

    void bindEach(RawParameterCache& cache);
    void fillFilter12(const RawParameterCache& c, int slot, FilterPairParameters& pair) const noexcept;

    std::array<Filter12, 2> filters12 {};
    int splitMode = 0, routing = 0, strictSerial = 0, balance = 0, stereoSpread = 0;

    std::array<Source, sourceCount> sources {};
    int filter34Input = 0;
    int filter34Routing = 0, filter34SplitMode = 0, filter34StrictSerial = 0, filter34Balance = 0,
        filter34StereoSpread = 0;
    std::array<Filter34, 2> filters34 {};
    std::array<Tembra3FilterBindings, 2> bindings {};
};
} // namespace tembra::snapshot
