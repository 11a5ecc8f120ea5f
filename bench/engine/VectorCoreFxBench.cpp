// Vector core effects in the FX slot: real-time factor per type and mode at
// 48 kHz with the controls at the variant's defaults (FxSlotBenchSupport.h:
// 4 s of noise, best of 3), and the heap the processors add to a slot.
#include "bench/engine/FxSlotBenchSupport.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/VectorCoreEffects.h"

#include <cstdio>
#include <memory>

int main()
{
    using namespace tembra;
    {
        auto fx = std::make_unique<ExpandedFx>();
        fx->prepare(48000.0);
        std::printf("Vector core effects: %zu bytes of heap per slot at 48 kHz\n\n", fx->vectorCoreEffects().memoryBytes());
    }
    std::printf("Real-time factor per slot at 48 kHz (4 s of noise, best of 3):\n");
    for (const FxType type : {34, 36, 39, 40, 45, 46, 47, 48, 53, 54})
    {
        const ExpandedFxSpec& spec = expandedFxSpec(type);
        for (int mode = 0; mode < spec.modeCount; ++mode)
        {
            ExpandedFxParameters p = expandedFxDefaults(type);
            p.mode = mode;
            const CoreFxSpec core = coreFxSpec(type, mode);
            for (int j = 0; j < core.controlCount; ++j)
            {
                const FxControlSpec& c = core.controls[static_cast<std::size_t>(j)];
                (j < 16 ? p.controls[static_cast<std::size_t>(j)] : p.details[static_cast<std::size_t>(j - 16)])
                    = coreFxNormalizeValue(c, c.defaultValue);
            }
            const auto t = bench::timeFxSlot(type, p);
            std::printf("  %2d %-20s %-22s %7.1f ns/sample  real-time factor %8.1f x  (sink %g)\n", type, spec.displayName,
                        spec.modeNames[static_cast<std::size_t>(mode)], t.nsPerSample, t.realTimeFactor, static_cast<double>(t.sink));
        }
    }
    return 0;
}
