// FX slot: real-time factor at 48 kHz of the pitch, stereo, modulation and
// time types (16-18, 21-25, 30, 31), every mode at its default record with
// 4 s of stereo noise, best of 3 (FxSlotBenchSupport.h); then the quality switch per type.
#include "bench/engine/FxSlotBenchSupport.h"
#include "engine/effects/FxCatalogue.h"

#include <cstdio>

namespace
{
void report(const char* name, int type, const tembra::ExpandedFxParameters& record)
{
    const auto t = tembra::bench::timeFxSlot(type, record);
    std::printf("  %-20s %8.1f ns/sample  real-time factor %8.1f x  (sink %g)\n", name, t.nsPerSample, t.realTimeFactor,
                static_cast<double>(t.sink));
}
} // namespace

int main()
{
    std::printf("Pitch, stereo, modulation and time types at 48 kHz (4 s of noise, best of 3)\n");
    for (const int type : {16, 17, 18, 21, 22, 23, 24, 25, 30, 31})
    {
        const tembra::ExpandedFxSpec& spec = tembra::expandedFxSpec(type);
        std::printf("type %d \"%s\"\n", type, spec.displayName);
        for (int mode = 0; mode < spec.modeCount; ++mode)
        {
            tembra::ExpandedFxParameters p = tembra::expandedFxDefaults(type);
            p.mode = mode;
            report(spec.modeNames[static_cast<std::size_t>(mode)], type, p);
        }
        tembra::ExpandedFxParameters q = tembra::expandedFxDefaults(type);
        q.quality = true;
        report("(mode 0, quality)", type, q);
        if (type == 23)
        {
            tembra::ExpandedFxParameters s = tembra::expandedFxDefaults(type);
            s.stackUnison = true;
            s.stackUnisonControls[0] = 8.0f;
            report("(stack unison, 8)", type, s);
        }
    }
    return 0;
}
