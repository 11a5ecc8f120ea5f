// Tembra3FilterBindings: turns filter 3's or filter 4's host parameters into
// one slot of the engine's filters 3 + 4 pair record. bind composes every ID
// once; read copies the values with fixed conversions and resolves the slot's
// effective model and mode with the same resolution the filter previews use.
#pragma once

#include "plugin/processor/FilterParameterIndices.h"

#include "engine/records/FilterPairParameters.h"

class Tembra3FilterBindings
{
public:
    // [message] Looks up filter N's parameters (N = 3 or 4) in the cache, which
    // must outlive the binding.
    void bind(RawParameterCache& cache, int filterNumber);
    // [message] Keeps the indices and reads them from this cache (which must
    // list the same IDs at the same indices and outlive the binding).
    void readFrom(const RawParameterCache& c) noexcept { cache = &c; }

    // [audio] Writes only the fields of the given slot (0 or 1). Allocation-free.
    void read(tembra::FilterPairParameters& pair, int slot) const noexcept;

private:
    const RawParameterCache* cache = nullptr;
    tembra::snapshot::FilterParameterIndices ids;
};
