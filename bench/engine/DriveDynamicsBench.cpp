// Real-time factor at 48 kHz of the FX slot's drive, lo-fi, EQ, dynamics and
// core filter types (one slot, every mode and circuit, 4 s of noise, best of
// 3). A factor of N means one slot runs N times faster than real time.
#include "bench/engine/FxSlotBenchSupport.h"

#include <cstdio>
#include <functional>

namespace
{
using tembra::ExpandedFxParameters;

// Starts from the type's defaults and lets setup change just the fields a case is about, so two
// cases of the same type differ by those fields alone. Setup finishes before timeFxSlot starts its
// clock, so its cost stays out of the figure.
void run(int type, const char* name, const std::function<void(ExpandedFxParameters&)>& setup)
{
    ExpandedFxParameters p = tembra::expandedFxDefaults(type);
    setup(p);
    const auto t = tembra::bench::timeFxSlot(type, p);
    // Printing the sink gives the summed output a use, so the compiler can't drop the timed
    // processing as dead work.
    std::printf("  type %2d %-22s %7.1f ns/sample  real-time factor %8.1f x  (sink %g)\n", type, name, t.nsPerSample,
                t.realTimeFactor, static_cast<double>(t.sink));
}

std::function<void(ExpandedFxParameters&)> mode(int m)
{
    // m is captured by value because the returned function runs after mode() has returned; a
    // reference to m would dangle by then.
    return [m](ExpandedFxParameters& p) { p.mode = m; };
}
} // namespace

int main()
{
    std::printf("Drive, lo-fi, EQ, dynamics and core filter types at 48 kHz:\n");
    // A name's position is the mode number it is printed for: m = 2 times mode 2 as "Rectifier".
    // Keep the order and the loop bound in step with the list, since a larger bound reads past its
    // end.
    const char* fuzzModes[] = {"Fuzz", "Hard Clip", "Rectifier", "Multiband"};
    for (int m = 0; m < 4; ++m)
        run(19, fuzzModes[m], mode(m));
    run(19, "Fuzz, quality", [](ExpandedFxParameters& p) { p.quality = true; });
    run(19, "curve 6", [](ExpandedFxParameters& p) { p.driveCircuit = 6; p.driveAmount = 20.0f; });
    run(19, "curve 6, quality", [](ExpandedFxParameters& p) { p.driveCircuit = 6; p.driveAmount = 20.0f; p.quality = true; });
    run(19, "sine fold", [](ExpandedFxParameters& p) { p.mathFold = 1; });
    // Same as the case before except that controls[3] is zero, so the gap between the two figures
    // comes from that control.
    run(19, "sine fold, no sag", [](ExpandedFxParameters& p) { p.mathFold = 1; p.controls[3] = 0.0f; });
    run(19, "triangle fold, no sag", [](ExpandedFxParameters& p) { p.mathFold = 2; p.controls[3] = 0.0f; });
    const char* lofiModes[] = {"Bitcrusher", "Sample Reducer", "Cassette", "Vinyl", "VHS"};
    for (int m = 0; m < 5; ++m)
        run(20, lofiModes[m], mode(m));
    run(26, "All Bands", mode(0));
    run(26, "contour", [](ExpandedFxParameters& p) { p.contourEq = true; });
    const char* dynamicsModes[] = {"Gate", "Expander", "Multiband Compressor", "Dynamic EQ", "Transient Shaper"};
    for (int m = 0; m < 5; ++m)
        run(27, dynamicsModes[m], mode(m));
    run(27, "up/down bands", [](ExpandedFxParameters& p) { p.bandsCircuit = true; });
    run(27, "transfer multiband", [](ExpandedFxParameters& p) { p.referenceMultiband = true; });
    const char* compressorModes[] = {"Peak", "RMS", "Peak Auto Release", "RMS Auto Release"};
    for (int m = 0; m < 4; ++m)
        run(28, compressorModes[m], mode(m));
    run(28, "peak dynamics", [](ExpandedFxParameters& p) { p.peakCircuit = true; });
    run(29, "Sample Peak", mode(0));
    run(29, "Inter-sample Peak", mode(1));
    run(41, "Vector Tap Filter", mode(0));
    run(42, "Vector Resonant Phase", mode(0));
    run(49, "Vector Ring", mode(0));
    run(50, "Vector Formants", mode(0));
    run(51, "Contour 24", mode(0));
    run(52, "Contour Shelf", mode(0));
    run(55, "Contour State Low 24", mode(1));
    return 0;
}
