/*
 * Turns raw parameter values into the filter part of the voice parameters. Binding comes first and
 * stores a cache handle for each parameter; fill then reads through those handles, converts the
 * values and writes them out, without changing the handles. Filters 1 and 2 are worked out field
 * by field here, with model and mode decided by several layers in turn. The pair of filters 3 and
 * 4 is read by its own binding objects, and only when something feeds it.
 */
#include "plugin/processor/snapshot/FilterSnapshot.h"

#include "plugin/processor/FilterPreviewState.h"
#include "plugin/processor/ParameterReading.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

namespace tembra::snapshot
{
namespace
{
// Source-filter response ("Low-pass", "High-pass", "Band-pass", "Notch").
constexpr FilterMode sourceFilterModes[4] { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass,
                                            FilterMode::notch };
} // namespace

void FilterSnapshot::bind(RawParameterCache& cache)
{
    // Every instance binds the same IDs: the first one of the process looks them up.
    SharedFamilyBinding<FilterSnapshot>::bind(*this, cache, [](FilterSnapshot& f, RawParameterCache& c) { f.bindEach(c); });
    // A kept binding's filter 3 / 4 bindings read the cache of the processor that made it.
    for (auto& b : bindings)
        b.readFrom(cache);
}

void FilterSnapshot::bindEach(RawParameterCache& cache)
{
    for (int n = 0; n < 2; ++n)
    {
        auto& f = filters12[static_cast<std::size_t>(n)];
        f.ids.bind(cache, n + 1);
        // Filter 1 carries no number in its basic IDs: slot 0 gives "filterCutoffHz", slot 1
        // "filter2CutoffHz".
        const juce::String basic = n == 0 ? juce::String("filter") : juce::String("filter2");
        f.cutoffHz = cache.add(basic + "CutoffHz");
        f.resonance = cache.add(basic + "Resonance");
    }
    splitMode = cache.add("filterSplitMode");
    routing = cache.add("filterRouting");
    strictSerial = cache.add("filterStrictSerial");
    balance = cache.add("filterBalance");
    stereoSpread = cache.add("filterStereoSpread");

    // The order fixes each source's index. fill writes voice.sourceFilter and voice.filterRoute by
    // the same index, so reordering the names here would hand one source's routes to another.
    static constexpr const char* sourceNames[sourceCount] { "osc1", "osc2", "osc3", "osc4", "sub", "noise" };
    for (int k = 0; k < sourceCount; ++k)
    {
        auto& s = sources[static_cast<std::size_t>(k)];
        const juce::String name = sourceNames[k];
        s.bothFilters34 = cache.add(name + "BothFilters34");
        s.sourceFilter = cache.add(name + "SourceFilter");
        s.filterRoute = cache.add(name + "FilterRoute");
    }

    filter34Input = cache.add("filter34Input");
    filter34Routing = cache.add("filter34Routing");
    filter34SplitMode = cache.add("filter34SplitMode");
    filter34StrictSerial = cache.add("filter34StrictSerial");
    filter34Balance = cache.add("filter34Balance");
    filter34StereoSpread = cache.add("filter34StereoSpread");
    for (int n = 0; n < 2; ++n)
    {
        // n + 3 turns positions 0 and 1 into filters 3 and 4, as in "sourceFilter3Cutoff". These
        // three handles serve the separate per-filter voice fields; the pair's own settings come
        // through bindings.
        const juce::String prefix = "sourceFilter" + juce::String(n + 3);
        auto& f = filters34[static_cast<std::size_t>(n)];
        f.mode = cache.add(prefix + "Mode");
        f.cutoff = cache.add(prefix + "Cutoff");
        f.resonance = cache.add(prefix + "Resonance");
        bindings[static_cast<std::size_t>(n)].bind(cache, n + 3);
    }
}

// Writes straight into the pair: out is const, but its members refer to the slot's fields, so
// nothing has to be copied back. The cutoff is passed on as read, while the resonance is held to
// 0..1 after its conversion.
void FilterSnapshot::fillCutoffAndResonance(const RawParameterCache& c, int slot, FilterPairParameters& pair) const noexcept
{
    const auto& filter = filters12[static_cast<std::size_t>(slot)];
    const FilterSlot out = FilterSlot::of(pair, slot);
    out.cutoffHz = c.read(filter.cutoffHz);
    out.resonance = clampFloat(percentDivided(c.read(filter.resonance)), 0.0f, 1.0f);
}

void FilterSnapshot::fillFilter12(const RawParameterCache& c, int slot, FilterPairParameters& pair) const noexcept
{
    using F = FilterParameterIndices;
    const auto& filter = filters12[static_cast<std::size_t>(slot)];
    const auto& ids = filter.ids;
    const auto v = [&](int f) noexcept { return ids.read(c, f); };
    const auto on = [&](int f) noexcept { return ids.on(c, f); };
    const auto si = static_cast<std::size_t>(slot);
    const FilterSlot out = FilterSlot::of(pair, slot);

    // Basic controls.
    const int legacyMode = truncClamp(v(F::mode), 0, 3);
    fillCutoffAndResonance(c, slot, pair);
    const float driveDb = v(F::driveDb);
    // A drive of -100 dB or below becomes exactly 0 instead of a very small gain.
    out.drive = driveDb <= -100.0f ? 0.0f : dbToGain(driveDb);
    out.keyTracking = clampFloat(percentDivided(v(F::keyTracking)), 0.0f, 2.0f);
    out.mix = clampFloat(percentDivided(v(F::mix)), 0.0f, 1.0f);
    out.driveStyle = static_cast<DriveStyle>(truncClamp(v(F::driveStyle), 0, 3));

    // Model and mode: legacy pair, then family, "Voltage LP" and circuit, the
    // later one deciding. A legacy pair leaves both slope flags off so the
    // voice applies its own rule (24 dB exactly for the ladder).
    const int circuitModel = truncClamp(v(F::modelV4), 0, 6);
    // The circuit model has to be clamped before this, because the two controls are looked up by
    // it.
    const auto circuitControls = ids.circuitControls(c, circuitModel);
    const float responseValue = v(F::responseV2);
    const auto state = ui::resolveFilterPreviewState(
        truncClamp(v(F::model), 0, 3), legacyMode, truncClamp(v(F::modelV2), 0, 5), truncClamp(responseValue, 0, 9),
        on(F::slopeV2), on(F::modelV3), circuitModel, trunc(v(F::duoRevision)), trunc(v(F::dcoHpf)),
        { percentDivided(circuitControls[0]), percentDivided(circuitControls[1]) });
    int model = state.model;
    FilterMode mode = state.mode;
    if (state.classicModes)
    {
        // slope24 means something only together with slopeGiven: false here does not ask for the
        // gentler slope, it leaves the choice to the voice.
        out.slope24 = false;
        out.slopeGiven = false;
    }
    else
    {
        out.slope24 = state.slope24;
        out.slopeGiven = true;
        out.circuit = state.circuitParameters();
    }

    // The ladder circuit runs low-pass or bypass only.
    if (on(F::ladderCircuitV58) && model == 1)
        mode = responseValue >= 8.5f ? FilterMode::bypass : FilterMode::lowPass;

    // The kernel choice is folded in last, on top of the ladder rule above, so model and mode are
    // stored only after it. Below 1 it passes -1; 1 to 4 become 14 to 17, and anything higher
    // stays at 17.
    const int kernel = trunc(v(F::kernelV6));
    ids.foldExtraCircuits(c, kernel >= 1 ? (kernel < 4 ? kernel : 4) + 13 : -1, model, mode);
    out.model = static_cast<FilterModel>(model);
    out.mode = mode;

    // Remaining fields: the bindings' conversions plus clamps.
    pair.outputGain[si] = dbToGainFloor24(v(F::outputGainV2));
    out.vowelMorph = clampFloat(percentTimes(v(F::vowelMorph)), 0.0f, 1.0f);
    pair.levelContour[si] = clampFloat(percentTimes(v(F::levelContourV31)), -1.0f, 1.0f);
    pair.lowHighBalance[si] = clampFloat(percentTimes(v(F::lowHighBalanceV2)), 0.0f, 1.0f);

    out.vowelA = truncClamp(v(F::vowelA), 0, 4);
    out.vowelB = truncClamp(v(F::vowelB), 0, 4);
    // At least one stage is kept: a stored 0 gives 1, and 200 gives 128.
    pair.allpassStages[si] = truncClamp(v(F::allpassStagesV6), 1, 128);

    out.formantShift = clampFloat(v(F::formantShift), -24.0f, 24.0f);
    pair.contour[si] = clampFloat(v(F::contourV20), -1.0f, 1.0f);
    pair.vectorFrequencyPosition[si] = clampFloat(v(F::vectorFrequencyPositionV153), 0.0f, 1.0f);
    pair.vectorCombPosition[si] = clampFloat(v(F::vectorCombPositionV158), 0.0f, 1.0f);
    pair.vectorCombDrive[si] = clampFloat(v(F::vectorCombDriveV158), 0.0f, 1.0f);
    ids.readUnclamped(c, pair, slot);
    pair.vectorKernel[si] = ids.vectorKernel(c, truncClamp(v(F::vectorKernelV88), 0, 8));

    // Filters 1 and 2 copy their graphic frames whether the graphic filter is on or off.
    auto& graphic = pair.graphicFilter[si];
    graphic.enabled = on(F::graphicV164);
    // The morph position goes through without a clamp, unlike the vector positions above.
    graphic.morph = v(F::graphicMorphV164);
    ids.readGraphicFrames(c, graphic, [](float k) noexcept { return truncClamp(k, 0, 6); });
}

void FilterSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    const auto& c = in.cache;
    auto& voice = p.voicePart();

    // Filters 1 + 2.
    auto& pair12 = voice.filterPair12;
    fillFilter12(c, 0, pair12);
    fillFilter12(c, 1, pair12);
    // Split mode overrides the routing choice with 3, a value the choice itself cannot reach
    // because it is clamped to 0..2. With split on, a routing of 1 therefore still gives 3.
    pair12.routing = flag(c.read(splitMode)) ? 3 : truncClamp(c.read(routing), 0, 2);
    pair12.strictSerial = flag(c.read(strictSerial));
    pair12.balance = clampFloat(percentDivided(c.read(balance)), 0.0f, 1.0f);
    // Not clamped, in contrast to the balance just above it.
    pair12.stereoSpread = percentDivided(c.read(stereoSpread));

    // Sources: main filter route and the route into filters 3 / 4.
    const bool mainSum34 = flag(c.read(filter34Input));
    voice.filter34Input = mainSum34 ? 1 : 0;
    bool inUse = false;
    for (int k = 0; k < sourceCount; ++k)
    {
        const auto ki = static_cast<std::size_t>(k);
        const auto& s = sources[ki];
        // 3 is the route for "both filters" and stands unless that switch is off; then the
        // source's own choice of 0 to 2 counts. Only 0 means the source does not feed filters 3
        // and 4, so a single source with 1, 2 or 3 is enough to set inUse.
        int route = 3;
        if (!flag(c.read(s.bothFilters34)))
            route = truncClamp(c.read(s.sourceFilter), 0, 2);
        inUse = inUse || route > 0;
        voice.sourceFilter[ki] = route;
        voice.filterRoute[ki] = truncClamp(c.read(s.filterRoute), 0, 3);
    }
    voice.filter34InUse = inUse;

    // Filters 3 and 4: response, cutoff and resonance every block.
    FilterMode* const modes[2] { &voice.sourceFilter3Mode, &voice.sourceFilter4Mode };
    float* const cutoffs[2] { &voice.sourceFilter3Cutoff, &voice.sourceFilter4Cutoff };
    float* const resonances[2] { &voice.sourceFilter3Resonance, &voice.sourceFilter4Resonance };
    for (std::size_t n = 0; n < 2; ++n)
    {
        // The clamp on the mode also keeps the index inside the four-entry table; a value of 2
        // picks the band-pass. Cutoff and resonance are passed on without a range check.
        const auto& f = filters34[n];
        *modes[n] = sourceFilterModes[truncClamp(c.read(f.mode), 0, 3)];
        *cutoffs[n] = c.read(f.cutoff);
        *resonances[n] = percentDivided(c.read(f.resonance));
    }

    // The filters 3 + 4 pair only while the main sum or some source feeds it.
    if (!mainSum34 && !inUse)
        return;
    // Reached only when the pair is fed. Otherwise the pair and the two voice fields at the end
    // keep what p already held, so code that uses them has to look at filter34Input and
    // filter34InUse first.
    auto& pair34 = voice.filterPair34;
    bindings[0].read(pair34, 0);
    bindings[1].read(pair34, 1);
    const int routing34 = truncClamp(c.read(filter34Routing), 0, 2);
    // Split counts only when the sources feed the pair themselves. With split on and a routing of
    // 1 the result is 3 for source feeds, but 1 when the main sum is the input.
    pair34.routing = !mainSum34 && flag(c.read(filter34SplitMode)) ? 3 : routing34;
    pair34.strictSerial = flag(c.read(filter34StrictSerial));
    pair34.balance = percentDivided(c.read(filter34Balance));
    pair34.stereoSpread = percentDivided(c.read(filter34StereoSpread));
    // Strict serial and balance are held twice, in the pair and directly in the voice; both copies
    // are set here from the same value and have to stay equal.
    voice.filter34StrictSerial = pair34.strictSerial;
    voice.filter34Balance = pair34.balance;
}
} // namespace tembra::snapshot
