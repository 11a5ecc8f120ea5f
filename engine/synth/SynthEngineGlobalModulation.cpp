// Synth engine: global modulation. The global generators' settings and run
// masks, the global routes, their evaluation each sample, the engine-level
// additional modulation and the home-scene modulation.
#include "engine/synth/SynthEngine.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModFields.h"
#include "engine/modulation/CustomScene.h"
#include "engine/modulation/HomeSceneSynthParameters.h"
#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSource.h"
#include "engine/modulation/ScopedAdditionalModulation.h"
#include "engine/synth/SynthEngineDetail.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tembra
{
using namespace synth_engine_detail;

namespace
{
float clampSigned(float v) noexcept { return ChannelPerformanceState::sanitiseBipolar(v); }

// Zero is the one field value that means global; any other number, negative ones included, counts
// as per voice.
ModulationScope scopeOf(std::int32_t field) noexcept
{
    return field == 0 ? ModulationScope::global : ModulationScope::perVoice;
}
} // namespace

namespace synth_engine_detail
{
// Makes one pass over the descriptors and ORs group bits together, so a row can belong to several
// groups. For example "vectorMotionSmooth" gets both groupVectorMotion and groupVectorSmoothing,
// and its index is kept for direct access. runAdditionalModulation later turns the rows in its
// list into the set of setters to call by ORing these masks.
AdditionalRowTable::AdditionalRowTable() noexcept
{
    // -1 marks a macro with no row of its own; readers test for row >= 0 before using the index.
    macroRows.fill(-1);
    for (int row = 0; row < rowCount; ++row)
    {
        const auto& d = additionalModDescriptors[static_cast<std::size_t>(row)];
        // A string_view must not be built from a null pointer, so a missing id is replaced before
        // the prefix tests.
        const std::string_view id = d.parameterId != nullptr ? d.parameterId : "";
        std::uint16_t g = 0;
        if (d.owner >= 2)
            g |= SynthEngine::groupGenerators;
        if (id.starts_with("vectorMotion"))
            g |= SynthEngine::groupVectorMotion;
        if (id.starts_with("finish"))
            g |= SynthEngine::groupFinish;
        if (id.starts_with("macro"))
            g |= SynthEngine::groupMacros;
        if (id == "masterGain")
        {
            g |= SynthEngine::groupMasterGain;
            masterGainRow = row;
        }
        if (id == "glideMs")
            g |= SynthEngine::groupGlide;
        if (id.starts_with("arp") || id.starts_with("seq") || id.starts_with("chord") || id == "performanceTempoBpm")
            g |= SynthEngine::groupPerformance;
        if (id == "vectorMotionSmooth" || id == "vectorMotionRotate")
            g |= SynthEngine::groupVectorSmoothing;
        if (id == "vectorMotionSmooth")
            vectorSmoothRow = row;
        if (id == "vectorMotionRotate")
            vectorRotateRow = row;
        if (id == "audioGraphPostSendV37")
        {
            g |= SynthEngine::groupGraphPostSend;
            postSendRow = row;
        }
        if (id.starts_with("fxSlot"))
            g |= SynthEngine::groupFxSlots;
        groups[static_cast<std::size_t>(row)] = g;
        // The prefix test above puts every "macro..." row in the group, but only the exact ids
        // "macro1" to "macro8" get an index here. "macro3" is stored at index 2, while a longer id
        // such as "macro3x" fails the length test.
        if (id.size() == 6 && id.starts_with("macro") && id[5] >= '1' && id[5] <= '8')
            macroRows[static_cast<std::size_t>(id[5] - '1')] = row;
    }
}
} // namespace synth_engine_detail

// LFOs 0 to 3 have no flag and count as enabled. The flag array starts at the fifth LFO, so k = 4
// reads flag 0. k is not range-checked, so callers must keep it within 0 to lfoCount - 1.
bool SynthEngine::lfoEnabled(int k) const noexcept
{
    return k < 4 || current->lfoFlags[static_cast<std::size_t>(k - 4)] != 0;
}

// Pushes the LFO and MSEG settings from current into the global generators.
// runAdditionalModulation calls this while its guard is alive, so it has to read through current
// at the time of the call and not from a saved copy. Disabled LFOs are skipped and keep their
// previous settings.
void SynthEngine::updateGlobalModulationParameters() noexcept
{
    const SynthParameters& c = *current;
    for (int k = 0; k < lfoCount; ++k)
    {
        if (!lfoEnabled(k))
            continue;
        LFO& lfo = lfos[static_cast<std::size_t>(k)];
        const LfoParameters& lp = c.lfos[static_cast<std::size_t>(k)];
        lfo.setParameters(lp, false, lp.shiftSeed, c.lfoLevels[static_cast<std::size_t>(k)]);
        if (k >= 4)
            lfo.setReferenceRateHz(lp.rateHz, false);
    }
    // Passing false applies the plain base rates with no offset from the frame, and also reaches
    // disabled LFOs that the loop above skipped.
    applyRateContours(false);
    for (int k = 0; k < msegCount; ++k)
        msegs[static_cast<std::size_t>(k)].setParameters(c.msegs[static_cast<std::size_t>(k)]);
}

// Sets each LFO's normalised rate from its base plus, when withFrame is true, the frame's offset.
// The sum is held to 0 to 1: base 0.4 with offset 0.7 gives 1.0, and with offset -0.5 gives 0.0.
void SynthEngine::applyRateContours(bool withFrame) noexcept
{
    for (int k = 0; k < lfoCount; ++k)
    {
        if (withFrame && !lfoEnabled(k))
            continue;
        const float base = current->lfoRateBase[static_cast<std::size_t>(k)];
        // Written as a negated comparison so that a NaN base is skipped as well as a negative one.
        // Such an LFO gets no contour call at all.
        if (!(base >= 0.0f))
            continue;
        const float mod = withFrame ? frame.lfoRateTarget[static_cast<std::size_t>(k)] : 0.0f;
        const auto u = static_cast<std::size_t>(k);
        lfos[u].setRateContour(clampTo(base + (std::isfinite(mod) ? mod : 0.0f), 0.0f, 1.0f), current->lfoRateLaw[u] != 0,
                               clampTo(current->lfoSyncGrid[u], 0, 3));
    }
}

// Builds the engine's own version of the route list. It works on a scratch copy, so disabling a
// route here leaves the slot in current untouched. Each route is normalised, given a scope and
// then kept only if the global matrix can serve it. The cleaned curves and routes go to the
// matrix, and the run masks are rebuilt last so that they follow the new routes.
void SynthEngine::updateGlobalFxModulationSlots() noexcept
{
    const SynthParameters& c = *current;
    ModulationSlots& routes = *routeScratch;
    routes = c.modulationSlots;
    fxSlotRoutes = false;

    // The Lorenz Z outputs share the scope of the LFO that makes them. Sources other than LFOs and
    // MSEGs report global here, leaving combinedModRouteScope to judge them by the source itself.
    auto generatorScope = [&c](ModSource s) noexcept -> ModulationScope {
        switch (s)
        {
            case ModSource::lfo1:
            case ModSource::lfo1LorenzZ: return scopeOf(c.lfos[0].scope);
            case ModSource::lfo2:
            case ModSource::lfo2LorenzZ: return scopeOf(c.lfos[1].scope);
            case ModSource::lfo3: return scopeOf(c.lfos[2].scope);
            case ModSource::lfo4: return scopeOf(c.lfos[3].scope);
            case ModSource::lfo5: return scopeOf(c.lfos[4].scope);
            case ModSource::lfo6: return scopeOf(c.lfos[5].scope);
            case ModSource::lfo7: return scopeOf(c.lfos[6].scope);
            case ModSource::lfo8: return scopeOf(c.lfos[7].scope);
            case ModSource::mseg1: return scopeOf(msegScopeField(c, 0));
            case ModSource::mseg2: return scopeOf(msegScopeField(c, 1));
            case ModSource::mseg3: return scopeOf(msegScopeField(c, 2));
            case ModSource::mseg4: return scopeOf(msegScopeField(c, 3));
            default: return ModulationScope::global;
        }
    };
    // The range check lets the tests below pass computed indices directly; one that is out of
    // range simply reads as not global.
    auto lfoGlobal = [&c](int k) noexcept { return k >= 0 && k < lfoCount && c.lfos[static_cast<std::size_t>(k)].scope == 0; };
    auto msegGlobal = [&c](int k) noexcept { return k >= 0 && k < msegCount && msegScopeField(c, k) == 0; };

    for (auto& r : routes)
    {
        auto dest = static_cast<std::int32_t>(r.destination);
        // Destination codes 1803 to 1810 are turned into lfoRateTarget 1 to 8, so 1805 becomes 3,
        // the LFO at index 2. The destination is then cleared, and from here on the route is
        // recognised by lfoRateTarget. A route that also has an FX destination keeps its existing
        // lfoRateTarget.
        if (dest >= 1803 && dest <= 1810)
        {
            if (r.fxDestination == FxModDestination::none)
                r.lfoRateTarget = dest - 1802;
            r.destination = ModDestination::none;
            dest = 0;
        }
        // FX routes are settled here and skip the generator and served tests below, which know
        // nothing of FX destinations. With the audio graph on, the scope check does not apply and
        // the route keeps its enabled state.
        if (r.fxDestination != FxModDestination::none)
        {
            const ModulationScope scope =
                combinedModRouteScope(r.source, ModulationScope::global, r.via, ModulationScope::global);
            if (!c.audioGraphEnabled && !fxModDestinationAcceptsScope(r.fxDestination, scope))
                r.enabled = false;
            r.destination = ModDestination::none;
            continue;
        }

        ModulationScope scope = combinedModRouteScope(r.source, generatorScope(r.source), r.via, generatorScope(r.via));
        const int additionalRow = dest >= additionalModFirstCode ? dest - additionalModFirstCode : -1;
        const AdditionalModDescriptor* descriptor =
            additionalRow >= 0 && additionalRow < rowCount ? &additionalModDescriptors[static_cast<std::size_t>(additionalRow)] : nullptr;

        // Finds out whether the route moves a generator that is itself global. The code ranges map
        // to indices by subtraction: 62 and 82 both mean LFO index 1, and so does 86. Descriptor
        // owners 2 to 5 are LFO indices 0 to 3, and owners 6 to 9 are MSEG indices 0 to 3.
        bool targetsGenerator = false;
        if (dest >= 61 && dest <= 64)
            targetsGenerator = lfoGlobal(dest - 61);
        else if (dest >= 81 && dest <= 84)
            targetsGenerator = lfoGlobal(dest - 81);
        else if (dest >= 85 && dest <= 88)
            targetsGenerator = lfoGlobal(dest - 85);
        if (descriptor != nullptr && descriptor->owner >= 2 && descriptor->owner <= 5)
            targetsGenerator = targetsGenerator || lfoGlobal(descriptor->owner - 2);
        if (descriptor != nullptr && descriptor->owner >= 6 && descriptor->owner <= 9)
            targetsGenerator = targetsGenerator || msegGlobal(descriptor->owner - 6);
        if (r.lfoRateTarget >= 1 && r.lfoRateTarget <= 8)
            targetsGenerator = targetsGenerator || lfoGlobal(r.lfoRateTarget - 1);
        // A global generator exists once for the whole engine, so the scope is worked out again
        // without letting the scope fields of the source and via generators count against the
        // route.
        if (targetsGenerator)
            scope = combinedModRouteScope(r.source, ModulationScope::global, r.via, ModulationScope::global);

        // Rows for FX slots are treated as global whatever their source. The flag raised here
        // makes assembleGlobalSources borrow values from the newest voice, so that per-voice
        // sources on these routes have something to read.
        if (descriptor != nullptr && descriptor->parameterId != nullptr
            && std::string_view(descriptor->parameterId).starts_with("fxSlot"))
        {
            scope = ModulationScope::global;
            if (r.enabled)
                fxSlotRoutes = true;
        }

        // A route survives only if it is global and ends at something evaluated at engine level.
        // Codes 81 to 88 count as served even when the LFO they name is per voice; in that case
        // the scope worked out from the real scope fields decides.
        const bool served = (dest >= 27 && dest <= 29) || (dest >= 61 && dest <= 64) || (dest >= 81 && dest <= 88)
                            || (descriptor != nullptr && descriptor->owner == 1) || targetsGenerator;
        if (scope != ModulationScope::global || !served)
            r.enabled = false;
    }

    // Copies each curve into the matrix and repairs it there, leaving the source curve as it was.
    // Only the first pointCount points, at most 32, are repaired.
    for (int curve = 0; curve < modulationCustomCurveCount; ++curve)
    {
        const BreakpointCurve& in = c.customCurves[static_cast<std::size_t>(curve)];
        BreakpointCurve& out = matrix.curves[static_cast<std::size_t>(curve)];
        out = in;
        const int count = clampTo(in.pointCount, 0, 32);
        out.pointCount = count;
        float previousX = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            float x = in.pointX[u];
            // A non-finite X takes the previous point's position. The result is snapped to steps
            // of 1/65535 and may not run backwards: points at 0.6 and then 0.4 come out as 0.6 and
            // 0.6.
            x = std::isfinite(x) ? clampTo(x, 0.0f, 1.0f) : previousX;
            x = std::round(x * 65535.0f) / 65535.0f;
            if (i > 0)
                x = std::max(x, previousX);
            out.pointX[u] = x;
            previousX = x;
            const float y = in.pointY[u];
            // A NaN, infinite or negative Y becomes 0, so positive infinity ends at 0 and not at
            // 1.
            out.pointY[u] = std::isfinite(y) && y > 0.0f ? std::min(y, 1.0f) : 0.0f;
            const float shape = in.pointShape[u];
            out.pointShape[u] = std::isfinite(shape) ? clampTo(shape, -1000.0f, 1000.0f) : 0.0f;
        }
    }

    matrix.setSlots(routes);
    refreshGeneratorRunMasks();
}

// Bit k stands for generator k: if only LFOs 0 and 2 run, lfoRunMask is 5. The masks depend on
// scopes, enable flags and routes, so they must be rebuilt when one of these changes.
void SynthEngine::refreshGeneratorRunMasks() noexcept
{
    lfoRunMask = 0;
    msegRunMask = 0;
    for (int k = 0; k < lfoCount; ++k)
        if (lfoRunsGlobally(k))
            lfoRunMask |= 1u << k;
    for (int k = 0; k < msegCount; ++k)
        if (msegRunsGlobally(k))
            msegRunMask |= 1u << k;
}

// Passes a note on to the generators the engine runs itself. LFOs hear of every note and are told
// whether it is the first, while MSEGs start only on a first note. A per-voice generator is
// included if a global route reads it, since the engine's own instance then supplies that value.
void SynthEngine::notifyGlobalModulatorsOfNote(bool firstNote) noexcept
{
    const SynthParameters& c = *current;
    static constexpr std::array<ModSource, lfoCount> lfoSources { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3,
                                                                  ModSource::lfo4, ModSource::lfo5, ModSource::lfo6,
                                                                  ModSource::lfo7, ModSource::lfo8 };
    static constexpr std::array<ModSource, msegCount> msegSources { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3,
                                                                    ModSource::mseg4 };
    for (int k = 0; k < lfoCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        if (k >= 4 && !lfoEnabled(k))
            continue;
        // For LFOs 4 to 7 a global read does not count while the audio graph is on;
        // lfoRunsGlobally applies the same rule.
        const bool readGlobally = globalRouteReads(lfoSources[u]) && (k < 4 || !c.audioGraphEnabled);
        if (c.lfos[u].scope == 0 || readGlobally)
            lfos[u].noteOn(firstNote);
    }
    if (!firstNote)
        return;
    for (int k = 0; k < msegCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        if (msegScopeField(c, k) == 0 || globalRouteReads(msegSources[u]))
            msegs[u].noteOn();
    }
}

bool SynthEngine::lfoRunsGlobally(int k) const noexcept
{
    static constexpr std::array<ModSource, lfoCount> lfoSources { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3,
                                                                  ModSource::lfo4, ModSource::lfo5, ModSource::lfo6,
                                                                  ModSource::lfo7, ModSource::lfo8 };
    const SynthParameters& c = *current;
    const auto u = static_cast<std::size_t>(k);
    if (k >= 4)
    {
        if (!lfoEnabled(k))
            return false;
        return c.lfos[u].scope == 0 || (!c.audioGraphEnabled && globalRouteReads(lfoSources[u]));
    }
    if (c.lfos[u].scope == 0)
        return true;
    if (globalRouteReads(lfoSources[u]))
        return true;
    // The first two LFOs have a second output that is a source in its own right, so a route
    // reading only that output must also keep the LFO running.
    if (k == 0)
        return globalRouteReads(ModSource::lfo1LorenzZ);
    if (k == 1)
        return globalRouteReads(ModSource::lfo2LorenzZ);
    return false;
}

bool SynthEngine::msegRunsGlobally(int k) const noexcept
{
    static constexpr std::array<ModSource, msegCount> msegSources { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3,
                                                                    ModSource::mseg4 };
    const auto u = static_cast<std::size_t>(k);
    return msegScopeField(*current, k) == 0 || globalRouteReads(msegSources[u]);
}

// Returns the value of the first entry for the row, or 0 if the row is absent, which callers can
// use directly as "no offset".
float SynthEngine::additionalValue(std::int32_t row) const noexcept
{
    const int n = clampTo(additionalList.count, 0, modulationSlotCount);
    for (int i = 0; i < n; ++i)
        if (additionalList.entries[static_cast<std::size_t>(i)].row == row)
            return additionalList.entries[static_cast<std::size_t>(i)].value;
    return 0.0f;
}

void SynthEngine::assembleGlobalSources(ModulationSources& out, const GlobalOutputs& g, const Voice* newest) const noexcept
{
    // With the audio graph or FX-slot routes the newest voice lends the
    // per-voice values it kept this sample, and its own output of every
    // per-voice generator; otherwise per-voice sources read 0.
    const SynthParameters& c = *current;
    const bool fromVoice = newest != nullptr && (c.audioGraphEnabled || fxSlotRoutes);
    if (fromVoice)
        out = newest->getModulationSources();
    else
        out = ModulationSources {};
    // Each voiceValue argument below is read from out before the assignment overwrites it, so it
    // is still what the voice supplied. The copy from the voice must therefore come first.
    auto pick = [fromVoice](bool global, float globalValue, float voiceValue) noexcept {
        return global || !fromVoice ? globalValue : voiceValue;
    };
    const auto lfoGlobal = [&c](int k) noexcept { return c.lfos[static_cast<std::size_t>(k)].scope == 0; };
    const auto msegGlobal = [&c](int k) noexcept { return msegScopeField(c, k) == 0; };
    out.lfo1 = pick(lfoGlobal(0), g.lfo[0], out.lfo1);
    out.lfo2 = pick(lfoGlobal(1), g.lfo[1], out.lfo2);
    out.lfo3 = pick(lfoGlobal(2), g.lfo[2], out.lfo3);
    out.lfo4 = pick(lfoGlobal(3), g.lfo[3], out.lfo4);
    out.lfo5 = pick(lfoGlobal(4), g.lfo[4], out.lfo5);
    out.lfo6 = pick(lfoGlobal(5), g.lfo[5], out.lfo6);
    out.lfo7 = pick(lfoGlobal(6), g.lfo[6], out.lfo7);
    out.lfo8 = pick(lfoGlobal(7), g.lfo[7], out.lfo8);
    out.mseg1 = pick(msegGlobal(0), g.mseg[0], out.mseg1);
    out.mseg2 = pick(msegGlobal(1), g.mseg[1], out.mseg2);
    out.mseg3 = pick(msegGlobal(2), g.mseg[2], out.mseg3);
    out.mseg4 = pick(msegGlobal(3), g.mseg[3], out.mseg4);
    out.lfo1LorenzZ = pick(lfoGlobal(0), g.lorenzZ1, out.lfo1LorenzZ);
    out.lfo2LorenzZ = pick(lfoGlobal(1), g.lorenzZ2, out.lfo2LorenzZ);
    // From here on the values are engine-wide and replace whatever the voice supplied.
    out.customLanes = customLaneValues;
    out.modWheel = dispatch.channels.lastModWheel;
    for (int i = 0; i < 8; ++i)
        out.macros[static_cast<std::size_t>(i)] = dispatch.channels.effectiveMacro(i);
    out.vectorMotionX = clampSigned(2.0f * vectorOutput.x);
    out.vectorMotionY = clampSigned(2.0f * vectorOutput.y);
}

// When global modulation is in use, sources already holds this sample's set, so this must run
// after evaluateGlobalModulation. Otherwise a set is built from the generator outputs alone, with
// no voice.
void SynthEngine::keepTelemetryGlobals(const GlobalOutputs& g) noexcept
{
    if (globalModulationInUse())
        telemetrySources = sources;
    else
        assembleGlobalSources(telemetrySources, g, nullptr);
    telemetryFrame = frame;
}

// Runs the engine-level modulation for one sample in a fixed order: lanes, sources, matrix, scene,
// LFO inputs, then the additional rows. Each step reads what the one before it wrote.
void SynthEngine::evaluateGlobalModulation(int sample, const GlobalOutputs& g, const Voice* newest) noexcept
{
    const bool inUse = globalModulationInUse();
    const SynthParameters& c = *current;

    // Lanes are refreshed on samples 0, additionalModulationInterval and so on, and hold their
    // values in between. This precedes assembleGlobalSources, which copies customLaneValues.
    if (storedScene.performance.laneModulation && sample % additionalModulationInterval == 0)
        evaluateCustomModulationLanes(storedScene, vectorOutput.x, vectorOutput.y, customLaneValues);

    if (inUse)
    {
        assembleGlobalSources(sources, g, newest);
        matrix.evaluate(sources, frame);
        updateSceneModulation(frame);
        for (int k = 0; k < 4; ++k)
        {
            LFO& lfo = lfos[static_cast<std::size_t>(k)];
            lfo.setRateModulationOctaves(frame.lfoRate[static_cast<std::size_t>(k)]);
            lfo.setPhaseModulationCycles(frame.lfoPhase[static_cast<std::size_t>(k)]);
            lfo.setAmountModulation(frame.lfoAmount[static_cast<std::size_t>(k)]);
        }
        applyRateContours(true);
    }
    else
    {
        // Vector motion can move the scene without any route, so the scene is still updated here.
        // The matrix is not evaluated in this branch, so the rate contours are applied once, at
        // sample 0.
        updateSceneModulation(frame);
        if (sample == 0)
            applyRateContours(true);
    }

    // A non-zero dependencySet keeps this going after the last route has gone, until one more run
    // has handed the unmodulated values back to the groups it had changed.
    if (matrix.hasAdditionalRoutes || dependencySet != 0)
        runAdditionalModulation();

    if (inUse)
        liveRack->setGlobalModulation(frame);
    (void) c;
}

void SynthEngine::runAdditionalModulation() noexcept
{
    if (--additionalCountdown > 0)
        return;
    additionalCountdown = additionalModulationInterval;

    matrix.evaluateAdditional(sources, additionalModulationInterval, additionalList);

    const auto& table = rowTable();
    std::uint32_t own = 0;
    const int n = clampTo(additionalList.count, 0, modulationSlotCount);
    for (int i = 0; i < n; ++i)
    {
        const std::int32_t row = additionalList.entries[static_cast<std::size_t>(i)].row;
        if (row >= 0 && row < rowCount)
            own |= table.groups[static_cast<std::size_t>(row)];
    }
    // Groups touched last time are included even if nothing modulates them now. If masterGain was
    // modulated in the last run and has no entry in this one, its bit comes from dependencySet,
    // the plain gain is sent once, and the bit is then dropped.
    const std::uint32_t dispatchSet = own | dependencySet;

    SynthParameters& c = *current;
    {
        // The setters below read the parameters through c while the guard is alive, so they must
        // stay inside this block.
        ScopedAdditionalModulation guard(c, additionalList);
        if ((dispatchSet & groupGenerators) != 0)
            updateGlobalModulationParameters();
        if ((dispatchSet & groupVectorMotion) != 0)
        {
            vectorRefreshCountdown -= additionalModulationInterval;
            float* smooth = table.vectorSmoothRow >= 0 ? additionalModParameter(c, table.vectorSmoothRow) : nullptr;
            float* rotate = table.vectorRotateRow >= 0 ? additionalModParameter(c, table.vectorRotateRow) : nullptr;
            // Changes to smoothing and rotation are let through about every 10 ms, which is 480
            // samples at 48 kHz. Until then the last applied pair is written over the new values,
            // so setParameters sees no change in them. If neither row is modulated in this run,
            // the other branch takes the current values at once.
            if ((own & groupVectorSmoothing) != 0 && vectorRefreshCountdown > 0)
            {
                if (smooth != nullptr)
                    guard.setFloat(smooth, appliedVectorSmooth);
                if (rotate != nullptr)
                    guard.setFloat(rotate, appliedVectorRotate);
            }
            else
            {
                appliedVectorSmooth = smooth != nullptr ? *smooth : 0.0f;
                appliedVectorRotate = rotate != nullptr ? *rotate : 0.0f;
                vectorRefreshCountdown = std::max(additionalModulationInterval, static_cast<int>(sampleRate * 0.01));
            }
            vectorMotion.setParameters(c.vectorMotion);
        }
        if ((dispatchSet & groupFinish) != 0)
            finish->setParameters(c.finish);
        if ((dispatchSet & groupMacros) != 0)
        {
            // All eight offsets are rewritten, so a macro that has lost its route goes back to 0.
            // They must be in place before updateAllMacroSources is called.
            for (int i = 0; i < 8; ++i)
            {
                const std::int32_t row = table.macroRows[static_cast<std::size_t>(i)];
                dispatch.channels.macroModulationOffsets[static_cast<std::size_t>(i)] = row >= 0 ? additionalValue(row) : 0.0f;
            }
            dispatch.updateAllMacroSources();
        }
        if ((dispatchSet & groupMasterGain) != 0)
        {
            const float db = c.masterGain;
            // 0 dB gives 1.0 and -20 dB gives 0.1. At -100 dB or below, or for NaN, the comparison
            // fails and the gain is exactly 0.
            const float gain = db > -100.0f ? std::min(std::pow(10.0f, db / 20.0f), MasterGainSmoother::maxGain) : 0.0f;
            masterGain.retarget(gain);
        }
        if ((dispatchSet & groupGlide) != 0)
            dispatch.glideSeconds = clampFiniteTo(c.glideMs, 0.0f, 5.0f);
        if ((dispatchSet & groupPerformance) != 0)
            performance.setParameters(c.performance);
        if ((dispatchSet & groupFxSlots) != 0)
            liveRack->setStackUnisonControls(c.fx);
    }
    // Remembers only this run's own groups. Storing dispatchSet instead would keep old groups
    // alive for ever.
    dependencySet = own;
}

// Tells, without changing any state, whether updateSceneModulation would get past its countdown if
// called now with this frame. The conditions must stay identical to those there. True does not
// promise new values, since unchanged inputs still end that call early.
bool SynthEngine::sceneUpdateDue(const ModulationFrame& globalFrame) const noexcept
{
    const HomeSceneAudioState& state = storedScene;
    const bool sceneKind = state.performance.bank != 0;
    const bool frameMoves = globalFrame.vectorX != 0.0f || globalFrame.vectorY != 0.0f || globalFrame.vectorMorph != 0.0f;
    const bool motionMoves = vectorOutput.x != 0.0f || vectorOutput.y != 0.0f;
    const bool needed = (sceneKind && frameMoves) || (state.motionEnabled && sceneKind && motionMoves);
    return (needed || sceneModulationActive) && sceneCountdown <= 1;
}

void SynthEngine::updateSceneModulation(const ModulationFrame& globalFrame) noexcept
{
    const HomeSceneAudioState& state = storedScene;
    const bool sceneKind = state.performance.bank != 0;
    const bool frameMoves = globalFrame.vectorX != 0.0f || globalFrame.vectorY != 0.0f || globalFrame.vectorMorph != 0.0f;
    const bool motionMoves = vectorOutput.x != 0.0f || vectorOutput.y != 0.0f;
    const bool needed = (sceneKind && frameMoves) || (state.motionEnabled && sceneKind && motionMoves);
    // sceneModulationActive allows a further pass after the inputs return to zero, so the scene is
    // evaluated at rest before updates stop.
    if (!needed && !sceneModulationActive)
        return;

    // The old value is tested before the decrement, so a countdown of 48 (1 ms at 48 kHz) skips 47
    // calls and acts on the 48th.
    if (sceneCountdown-- > 1)
        return;
    sceneCountdown = std::max(1, static_cast<int>(sampleRate * 0.001));

    const std::array<float, 5> inputs { globalFrame.vectorX, globalFrame.vectorY, globalFrame.vectorMorph, vectorOutput.x,
                                        vectorOutput.y };
    // Only the five inputs are compared, not the scene. After storedScene changes, sceneCacheValid
    // must be false or the old result stays in place.
    if (sceneCacheValid && inputs == sceneInputs)
    {
        sceneModulationActive = needed;
        return;
    }
    sceneInputs = inputs;
    sceneCacheValid = true;

    SynthParameters& c = *current;
    const FxParameters& fx = c.fx;
    // fx refers into c, which applyHomeSceneAudioState is about to write, so the old values have
    // to be copied first.
    const float distDrive = fx.distortion.driveDb, chorusMix = fx.chorus.mix, delayMix = fx.delay.mix,
                reverbMix = fx.reverb.mix;
    std::array<float, FxRack::slotCount> slotMix {}, slotDrive {};
    for (int i = 0; i < FxRack::slotCount; ++i)
    {
        slotMix[static_cast<std::size_t>(i)] = fx.slots[static_cast<std::size_t>(i)].mix;
        slotDrive[static_cast<std::size_t>(i)] = fx.slots[static_cast<std::size_t>(i)].distortion.driveDb;
    }

    applyHomeSceneAudioState(c, sceneCache.evaluate(state, globalFrame, vectorOutput.x, vectorOutput.y));

    // The rack is called only if a mix or drive value really differs, and the slot loop stops at
    // the first difference.
    bool rackChanged = fx.distortion.driveDb != distDrive || fx.chorus.mix != chorusMix || fx.delay.mix != delayMix
                       || fx.reverb.mix != reverbMix;
    for (int i = 0; i < FxRack::slotCount && !rackChanged; ++i)
        rackChanged = fx.slots[static_cast<std::size_t>(i)].mix != slotMix[static_cast<std::size_t>(i)]
                      || fx.slots[static_cast<std::size_t>(i)].distortion.driveDb != slotDrive[static_cast<std::size_t>(i)];
    if (rackChanged)
        liveRack->setSceneMix(c.fx);
    sceneModulationActive = needed;
}

} // namespace tembra
