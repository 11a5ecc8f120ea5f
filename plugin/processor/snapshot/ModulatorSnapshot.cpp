// Modulation share of the parameter snapshot: LFOs, envelopes 2 to 8, MSEGs,
// macros, matrix routes and transfer curves (see ModulatorSnapshot.h).
#include "plugin/processor/snapshot/ModulatorSnapshot.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

#include "plugin/processor/ParameterReading.h"

#include <cmath>

namespace tembra::snapshot
{
namespace modulation
{
// Turns a division code into quarter notes. Codes run in threes (straight, dotted, triplet), and
// the straight length doubles from one group to the next, starting at 1/16 of a quarter note. Code
// 12 gives 2^4 / 16 = 1 quarter note, 13 gives 1.5 and 14 gives about 0.667. Code 32, the last, is
// the triplet of 64 quarter notes, about 42.67.
float syncDivisionBeats(float division) noexcept
{
    const int d = truncClamp(division, 0, 32);
    const float straight = std::ldexp(1.0f, d / 3) / 16.0f;
    switch (d % 3)
    {
        case 1: return straight * 1.5f;           // dotted
        case 2: return straight * (2.0f / 3.0f);  // triplet
        default: return straight;
    }
}

// Up to 100 the value is a percentage and keeps its sign, so -50 gives -0.5. Anything above 100
// jumps straight to 2.0 with no values between, and so does NaN, because its comparison is false.
float signedLevel(float value) noexcept { return value <= 100.0f ? value * 0.01f : 2.0f; }

// Turns a stored float into an integer seed. The upper limit is 2^24 - 1, within the range where a
// float holds every whole number exactly, so neighbouring seeds stay distinct.
std::uint32_t seed(float value) noexcept
{
    // Converting NaN to an unsigned integer is undefined in C++, so this test has to come before
    // the cast. Infinity also gives 0 here, not the upper limit.
    if (!std::isfinite(value))
        return 0u;
    return static_cast<std::uint32_t>(clampFloat(value, 0.0f, 16777215.0f));
}

// Merges the five stored fields of one source choice into a single code. The base covers 0..33,
// and the later fields cover 34..37, 38..43, 44..46 and 47..48. A later field counts as unset
// below 1, so the older choice stays in force.
int sourceCode(float base, float v6, float v47, float noteEvent, float lorenzZ) noexcept
{
    int code = truncClamp(base, 0, 33);
    // Each later extension appends entries after the previous list; the last one set wins.
    struct Layer { float value; int offset; int entries; };
    // The order of the rows is the order of precedence, and each offset is the last code of the
    // list before it. With base 5, v6 at 2 and v47 at 9, the code goes from 5 to 35 and then to 37
    // + 6 = 43, because 9 is held to the 6 entries of its row.
    const Layer layers[] = { { v6, 33, 4 }, { v47, 37, 6 }, { noteEvent, 43, 3 }, { lorenzZ, 46, 2 } };
    for (const auto& layer : layers)
    {
        const int v = trunc(layer.value);
        if (v >= 1)
            code = layer.offset + (v < layer.entries ? v : layer.entries);
    }
    return code;
}

// Picks the synth destination from four fields, newest first, and falls through to the next when
// one is unset or out of range. With v2 and wide at 0 and code at 2 the result is 46, whatever the
// base holds.
int synthDestination(float v2, float wide, float code, float base) noexcept
{
    // The finite and range tests come before rounding so that only a small, ordinary number is
    // converted to an integer.
    if (std::isfinite(v2) && v2 >= 1.0f && v2 <= 65535.0f)
    {
        const int r = nearest(v2);
        // A code at or past the end of the destination table is not clamped: the older fields
        // below decide instead.
        if (r >= 1 && r < modDestinationCount)
            return r;
    }
    if (std::isfinite(wide) && wide >= 1.0f && wide < 81.0f)
        return nearest(wide);
    if (std::isfinite(code) && code >= 1.0f && code <= 3.0f)
        return nearest(code) + 44; // the three spread destinations 45..47
    if (!std::isfinite(base))
        return 0;
    return truncClamp(base, 0, 44);
}

// Picks the FX destination from three fields, where 0 means none. A wide value of 8 gives
// destination 7. A wide value of 1 gives 0, an explicit none that keeps code and base from being
// looked at.
int fxDestination(float wide, float code, float base) noexcept
{
    // Wide and code hold the destination plus 1; a set value that is out of
    // range means "none" rather than falling through to an older field.
    for (const float v : { wide, code })
    {
        const int r = nearest(v);
        if (r >= 1)
            return r <= fxModDestinationCount ? r - 1 : 0;
    }
    // The base field holds the destination itself, without the added 1, so 7 means 7 here.
    // Out-of-range values become 0 instead of the nearest valid destination.
    const int t = trunc(base);
    return t >= 0 && t < fxModDestinationCount ? t : 0;
}

// The stored value counts from the smallest curve, which has 2 points: 0 gives 2, 3 gives 5, and
// 30 or more gives 32. The result is therefore between 2 and 32, which the loop and sustain limits
// below depend on.
int msegPointCount(float value) noexcept
{
    const int v = trunc(value);
    return v < 0 ? 2 : (v < 30 ? v : 30) + 2;
}

// Returns a zero-based point index that stops one short of the last point, so that a loop end can
// still follow it. With 5 points the range is 0..3.
int msegLoopStart(float value, int pointCount) noexcept
{
    const int v = trunc(value);
    return v < 0 ? 0 : (v < pointCount - 2 ? v : pointCount - 2);
}

// Keeps the end at least one point after the start. With 5 points and a start of 3, a stored 2
// gives 4 by way of the fallback, and a stored 9 gives 4 by way of the cap. The start must already
// have passed msegLoopStart, otherwise start + 1 could lie beyond the last point.
int msegLoopEnd(float value, int loopStart, int pointCount) noexcept
{
    const int v = trunc(value);
    if (v > loopStart)
        return v < pointCount - 1 ? v : pointCount - 1;
    return loopStart + 1;
}

// Shares the loop start's limits, so the sustain point is never the last point of the curve.
int msegSustainPoint(float value, int pointCount) noexcept { return msegLoopStart(value, pointCount); }

// A positive extension replaces the older rate: 1 gives code 9, and 4 or more gives 12. Otherwise
// the older rate applies, held to 0..8, so the two ranges do not overlap.
int msegSyncRate(float syncRate, float syncExtension) noexcept
{
    static constexpr int extendedRates[4] = { 9, 10, 11, 12 }; // "8 Bars", "16 Bars", "1/32", "1/64"
    const int extension = trunc(syncExtension);
    if (extension > 0)
        return extendedRates[(extension < 4 ? extension : 4) - 1];
    return truncClamp(syncRate, 0, 8);
}
} // namespace modulation

namespace
{
// Running maximum of breakpoint x positions: a curve never runs backwards.
inline float nonDecreasing(float x, float previous) noexcept { return x > previous ? x : previous; }

inline std::uint8_t byteFlag(float v) noexcept { return flag(v) ? 1 : 0; }

using PointIds = std::array<int, BreakpointCurve::maximumPoints>;

// A breakpoint curve's point IDs: stem + "X" / "Y" / "Curve" + point number + version.
void bindPoints(RawParameterCache& cache, const juce::String& stem, const char* version, PointIds& x, PointIds& y,
                PointIds& curve)
{
    // Parameter IDs count points from 1 while the arrays count from 0, so point 3 is kept at index
    // 2.
    for (int m = 1; m <= BreakpointCurve::maximumPoints; ++m)
    {
        const auto i = static_cast<size_t>(m - 1);
        x[i] = cache.add(stem + "X" + juce::String(m) + version);
        y[i] = cache.add(stem + "Y" + juce::String(m) + version);
        curve[i] = cache.add(stem + "Curve" + juce::String(m) + version);
    }
}
} // namespace

// Has to run before fill, synthModTarget and fxModTarget, since all of them read the cache through
// the indices stored here.
void ModulatorSnapshot::bind(RawParameterCache& cache)
{
    // Every instance binds the same IDs: the first one of the process looks them up.
    SharedFamilyBinding<ModulatorSnapshot>::bind(*this, cache,
                                    [](ModulatorSnapshot& f, RawParameterCache& c) { f.bindEach(c); });
}

// Builds every ID from a stem, a number and a suffix, and keeps the index the cache returns for
// it. The strings are lookup keys, so their spelling has to match the parameter IDs exactly,
// including the version endings that differ from one field to the next.
void ModulatorSnapshot::bindEach(RawParameterCache& cache)
{
    auto id = [&cache](const juce::String& text) { return cache.add(text); };

    for (int n = 1; n <= SynthVoiceParameters::lfoCount; ++n)
    {
        auto& l = lfos[static_cast<size_t>(n - 1)];
        const juce::String lfo = "lfo" + juce::String(n);
        // LFOs 1..4 and 5..8 have different ID sets. The extension, extended rate and Zaded fields
        // are bound only in this branch, and the enable switch only in the other, so fillLfos must
        // make the same split before it reads them.
        if (n <= 4)
        {
            l.wave = id(lfo + "Wave");
            l.waveExtension = id(lfo + "WaveExtension");
            l.rate = id(lfo + "RateHz");
            l.rateExtended = id(lfo + "RateHz2");
            l.useRateExtended = id(lfo + "UseRateHz2");
            l.phase = id(lfo + "PhaseDegrees");
            l.transportRetrigger = id(lfo + "TransportRetrigger");
            l.retrigger = id(lfo + "Retrigger");
            l.scope = id(lfo + "Scope");
            l.tempoSync = id(lfo + "TempoSync");
            l.syncDivision = id(lfo + "SyncDivision");
            l.polarity = id(lfo + "Polarity");
            l.delay = id(lfo + "DelayMs");
            l.fadeIn = id(lfo + "FadeInMs");
            l.slew = id(lfo + "SlewMs");
            l.zadedShape = id(lfo + "ZadedShapeV221");
            l.zadedSmooth = id(lfo + "ZadedSmoothV221");
            l.zadedSeed = id(lfo + "ZadedSeedV221");
            l.amount = id(lfo + "Amount");
            l.oneShot = id(lfo + "OneShot");
            l.skew = id(lfo + "Skew");
            l.count = id(lfo + "CustomCountV2");
            // The stem includes "Custom" here, which gives IDs such as "lfo1CustomX3V2". LFOs 5..8
            // leave the word out, as in "lfo5X3V6".
            bindPoints(cache, lfo + "Custom", "V2", l.x, l.y, l.curve);
        }
        else
        {
            l.wave = id(lfo + "WaveV6");
            l.rate = id(lfo + "RateV6");
            l.phase = id(lfo + "PhaseV6");
            l.transportRetrigger = id(lfo + "TransportRetriggerV7");
            l.retrigger = id(lfo + "RetriggerV6");
            l.scope = id(lfo + "ScopeV7");
            l.tempoSync = id(lfo + "TempoSyncV7");
            l.syncDivision = id(lfo + "SyncDivisionV7");
            l.polarity = id(lfo + "PolarityV7");
            l.delay = id(lfo + "DelayMsV7");
            l.fadeIn = id(lfo + "FadeInMsV7");
            l.slew = id(lfo + "SlewMsV7");
            l.amount = id(lfo + "AmountV6");
            l.oneShot = id(lfo + "OneShotV6");
            l.skew = id(lfo + "SkewV7");
            l.count = id(lfo + "CountV6");
            bindPoints(cache, lfo, "V6", l.x, l.y, l.curve);
            l.enabled = id(lfo + "EnabledV6");
        }
        l.firstNote = id(lfo + "FirstNoteV205");
        l.shapeCircuit = id(lfo + "ShapeCircuitV55");
        l.lorenz = id(lfo + "LorenzV73");
        l.vectorState = id(lfo + "VectorStateV168");
        l.shapeMorph = id(lfo + "ShapeMorphV55");
        l.vectorSyncBeats = id(lfo + "VectorSyncBeatsV88");
        l.shiftBits = id(lfo + "ShiftBitsV215");
        l.shiftFlip = id(lfo + "ShiftFlipV215");
        l.shiftSeed = id(lfo + "ShiftSeedV222");
        l.rateBase = id(lfo + "RateBaseV6");
        l.rateLaw = id(lfo + "RateLawV199");
        l.syncGrid = id(lfo + "SyncGridV200");
        l.level = id(lfo + "LevelV47");
    }

    // Envelope 1 is not part of this array, so ENV 2 sits at index 0.
    for (int n = 2; n <= SynthVoiceParameters::envelopeCount; ++n)
    {
        auto& e = envelopes[static_cast<size_t>(n - 2)];
        const juce::String env = "env" + juce::String(n);
        e.attack = id(env + "AttackMs");
        e.decay = id(env + "DecayMs");
        e.sustain = id(env + "Sustain");
        e.release = id(env + "ReleaseMs");
        e.hold = id(env + "HoldMs");
        e.delay = id(env + "DelayMs");
        e.attackCurve = id(env + "AttackCurve");
        e.decayCurve = id(env + "DecayCurve");
        e.releaseCurve = id(env + "ReleaseCurve");
        e.velocity = id(env + "Velocity");
        e.retrigger = id(env + "Retrigger");
        e.loop = id(env + "Loop");
        e.amount = id(env + "Amount");
        e.loopSpeed = id(env + "LoopSpeed");
        e.adMode = id(env + "ADMode");
        e.timeScale = id(env + "TimeScale");
        // The audio follower belongs to ENV 5 and up, with ENV 5 at follower index 0.
        if (n >= 5)
        {
            auto& f = followers[static_cast<size_t>(n - 5)];
            f.mode = id(env + "AudioFollowModeV219");
            f.input = id(env + "AudioFollowInputV219");
            f.gain = id(env + "AudioFollowGainV219");
            f.attack = id(env + "AudioFollowAttackV219");
            f.release = id(env + "AudioFollowReleaseV219");
            f.threshold = id(env + "AudioFollowThresholdV219");
        }
    }

    // This array does start at ENV 1, so ENV 2 has index 1 here but index 0 in envelopes. Code
    // that uses both has to allow for the shift.
    for (int n = 1; n <= 4; ++n)
    {
        auto& s = envelopeShapes[static_cast<size_t>(n - 1)];
        const juce::String env = "env" + juce::String(n);
        s.attackContour = id(env + "AttackContourV21");
        s.decayContour = id(env + "DecayContourV21");
        s.releaseContour = id(env + "ReleaseContourV21");
        s.sustainContour = id(env + "SustainContourV145");
        s.vectorSync = id(env + "VectorSyncV147");
        if (n >= 2) // ENV 1's level and vector time belong to the amplitude envelope's own fill
        {
            s.level = id(env + "LevelV47");
            s.vectorTime = id(env + "VectorTimeV98");
            s.triggerSource = id(env + "TriggerSourceV24");
            s.grainTrigger = id(env + "GrainTriggerV227");
            s.cycleGate = id(env + "CycleGateV68");
        }
    }
    envelopeCurveLaw = id("envelopeCurveLaw");
    envelopeDurationPosition = id("envelopeDurationPositionV150");
    envelopeNoteStartModulation = id("envelopeNoteStartModulationV156");

    for (int n = 1; n <= SynthVoiceParameters::msegCount; ++n)
    {
        auto& s = msegs[static_cast<size_t>(n - 1)];
        const juce::String mseg = "mseg" + juce::String(n);
        s.functionRate = id(mseg + "FunctionRateV216");
        s.functionSync = id(mseg + "FunctionSyncV225");
        s.functionSyncGrid = id(mseg + "FunctionSyncGridV225");
        s.envelopeMode = id(mseg + "EnvelopeMode");
        s.mode = id(mseg + "Mode");
        s.scope = id(mseg + "Scope");
        s.rateMode = id(mseg + "RateMode");
        s.duration = id(mseg + "DurationMs");
        s.durationExtended = id(mseg + "DurationMs2");
        s.useDurationExtended = id(mseg + "UseDurationMs2");
        s.syncExtension = id(mseg + "SyncExtension");
        s.syncRate = id(mseg + "SyncRate");
        s.transportRetrigger = id(mseg + "TransportRetrigger");
        s.retrigger = id(mseg + "Retrigger");
        s.polarity = id(mseg + "Polarity");
        s.curveLaw = id(mseg + "CurveLawV27");
        s.instantTimes = id(mseg + "InstantTimesV27");
        s.usePointTimes = id(mseg + "UsePointTimes");
        s.pointCount = id(mseg + "PointCount");
        s.loopStart = id(mseg + "LoopStart");
        s.loopEnd = id(mseg + "LoopEnd");
        s.sustainPoint = id(mseg + "SustainPoint");
        for (int m = 1; m <= msegMaximumPoints; ++m)
        {
            const auto i = static_cast<size_t>(m - 1);
            s.level[i] = id(mseg + "Point" + juce::String(m));
            s.time[i] = id(mseg + "Time" + juce::String(m));
            // A curve and a segment type describe the stretch between two neighbouring points, so
            // there is one fewer of them than there are points.
            if (m < msegMaximumPoints)
            {
                s.curve[i] = id(mseg + "Curve" + juce::String(m));
                s.segmentType[i] = id(mseg + "SegmentType" + juce::String(m));
            }
        }
    }

    for (int k = 1; k <= SynthVoiceParameters::macroCount; ++k)
        macros[static_cast<size_t>(k - 1)] = id("macro" + juce::String(k));
    midiCcNumber = id("modMidiCcNumber");

    for (int n = 1; n <= routeCount; ++n)
    {
        // A route's source, via and destination are each spread over several fields. All of them
        // are bound because which one counts depends on the values stored at the time, and the
        // modulation helpers settle that on every fill.
        auto& r = routes[static_cast<size_t>(n - 1)];
        const juce::String mod = "mod" + juce::String(n);
        r.enabled = id(mod + "Enabled");
        r.amount = id(mod + "Amount");
        r.polarity = id(mod + "Polarity");
        r.curve = id(mod + "Curve");
        r.curveMode = id(mod + "CurveMode");
        r.smoothing = id(mod + "SmoothingMs");
        r.sourceShape = id(mod + "SourceCurveV2");
        r.viaShape = id(mod + "ViaCurveV2");
        r.squaredFxOutput = id(mod + "SquaredFxOutputV2");
        r.rateTarget = id(mod + "RateTargetV6");
        r.sourceTransfer = id(mod + "SourceTransferV89");
        r.viaTransfer = id(mod + "ViaTransferV89");
        r.viaInverted = id(mod + "ViaInvertedV90");
        r.synthTargetV2 = id(mod + "SynthTargetV2");
        r.synthTargetWide = id(mod + "SynthTargetWide");
        r.synthTargetCode = id(mod + "SynthTargetCode");
        r.destination = id(mod + "Destination");
        r.fxTargetWide = id(mod + "FxTargetWide");
        r.fxTargetCode = id(mod + "FxTargetCode");
        r.fxTarget = id(mod + "FxTarget");
        r.source = id(mod + "Source");
        r.sourceV6 = id(mod + "SourceV6");
        r.sourceV47 = id(mod + "SourceV47");
        r.sourceNoteEvent = id(mod + "SourceNoteEventV151");
        r.sourceLorenzZ = id(mod + "SourceLorenzZV167");
        r.via = id(mod + "Via");
        r.viaV6 = id(mod + "ViaV6");
        r.viaV47 = id(mod + "ViaV47");
        r.viaNoteEvent = id(mod + "ViaNoteEventV151");
        r.viaLorenzZ = id(mod + "ViaLorenzZV167");
    }

    for (int t = 1; t <= SynthVoiceParameters::customCurveCount; ++t)
    {
        auto& c = transfers[static_cast<size_t>(t - 1)];
        const juce::String curve = "modTransfer" + juce::String(t);
        c.count = id(curve + "CountV89");
        // The stem and ending give IDs such as "modTransfer1X3V89".
        bindPoints(cache, curve, "V89", c.x, c.y, c.curve);
    }
}

// Fills the modulation part of the record from the cached values. The parts write separate fields,
// except that the last step edits the slots fillRoutes has written.
void ModulatorSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    const RawParameterCache& c = in.cache;
    fillLfos(c, p);
    fillEnvelopes(c, p);
    fillMsegs(c, p);

    // The live macro values are not handed to the family fill: read the macro
    // parameters as the MIDI step does when no controller moves them.
    for (size_t k = 0; k < macros.size(); ++k)
        p.macros[k] = clampFloat(finiteOr(percentDivided(c.read(macros[k])), 0.0f), 0.0f, 1.0f);
    p.modMidiCcNumber = truncClamp(c.read(midiCcNumber), 0, 127);

    fillRoutes(c, in.macroRanges, p);
    fillTransferCurves(c, p);
    // Must stay after fillRoutes, which sets both the destination and the LFO rate target that
    // this step may replace.
    rewriteRatePositionTargets(p);
}

// Handles two parameter generations in one loop. They differ in IDs, in limits and in how units
// are converted: a float divided by 100 and one multiplied by 0.01 can differ in the last bit, so
// merging the branches could change the values slightly.
void ModulatorSnapshot::fillLfos(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept
{
    for (size_t n = 0; n < lfos.size(); ++n)
    {
        const LfoIds& ids = lfos[n];
        LfoParameters& l = p.lfos[n];
        const bool legacy = n < 4; // LFOs 1..4: first parameter generation

        int shape;
        if (legacy)
        {
            // The first generation splits the shape over two fields. Extension 1 gives shape 4 and
            // 2 or more gives shape 5, whatever the wave says; below 1 the wave's own 0..3
            // applies.
            const int extension = trunc(c.read(ids.waveExtension));
            shape = extension == 1 ? 4 : (extension >= 2 ? 5 : truncClamp(c.read(ids.wave), 0, 3));
        }
        else
        {
            // The later generation keeps all six shapes in one field, so no extension is read.
            shape = truncClamp(c.read(ids.wave), 0, 5);
        }
        l.waveform = static_cast<LfoWaveform>(shape);

        // For LFOs 1..4 a switch chooses between two rate parameters, and the chosen value is
        // passed on as read. Only the later LFOs have their rate limited here.
        if (legacy)
            l.rateHz = flag(c.read(ids.useRateExtended)) ? c.read(ids.rateExtended) : c.read(ids.rate);
        else
            l.rateHz = clampFloat(c.read(ids.rate), 0.001f, 100.0f);
        // Converts degrees to a fraction of a cycle, so 90 becomes 0.25.
        l.phase = c.read(ids.phase) / 360.0f;

        // Several switches can be on at once, so the order of the tests is the precedence: first
        // note (3), then transport (2), then the LFO's own retrigger (1), then none (0).
        int retrigger;
        if (flag(c.read(ids.firstNote)))
            retrigger = 3;
        else if (flag(c.read(ids.transportRetrigger)))
            retrigger = 2;
        else if (legacy)
            retrigger = trunc(c.read(ids.retrigger)) > 0 ? 1 : 0;
        else
            retrigger = flag(c.read(ids.retrigger)) ? 1 : 0;
        l.retriggerMode = static_cast<LfoRetriggerMode>(retrigger);
        // True for mode 1 alone. With transport or first-note retrigger this field stays false,
        // even if the LFO's own retrigger switch is on.
        l.retrigger = retrigger == 1;

        l.scope = flag(c.read(ids.scope)) ? 1 : 0;
        l.tempoSync = flag(c.read(ids.tempoSync));
        l.syncQuarterNotes = modulation::syncDivisionBeats(c.read(ids.syncDivision));
        l.polarity = flag(c.read(ids.polarity)) ? LfoPolarity::unipolar : LfoPolarity::bipolar;

        if (legacy)
        {
            l.delaySeconds = msToSecondsDivided(c.read(ids.delay));
            l.fadeInSeconds = msToSecondsDivided(c.read(ids.fadeIn));
            l.slewSeconds = msToSecondsDivided(c.read(ids.slew));
            l.zadedShape = c.read(ids.zadedShape);
            l.zadedSmoothing = msToSecondsTimes(c.read(ids.zadedSmooth));
            l.zadedSeed = modulation::seed(c.read(ids.zadedSeed));
            l.amount = percentDivided(c.read(ids.amount));
            l.skew = percentDivided(c.read(ids.skew));
        }
        else // LFOs 5..8 have no Zaded fields: those keep their defaults
        {
            l.delaySeconds = msToSecondsTimes(c.read(ids.delay));
            l.fadeInSeconds = msToSecondsTimes(c.read(ids.fadeIn));
            l.slewSeconds = msToSecondsTimes(c.read(ids.slew));
            l.amount = percentTimes(c.read(ids.amount));
            l.skew = percentTimes(c.read(ids.skew));
        }
        l.oneShot = flag(c.read(ids.oneShot));

        // Custom shape: points past the count keep their defaults.
        const int rawCount = trunc(c.read(ids.count));
        const int count = clampInt(rawCount, 0, BreakpointCurve::maximumPoints);
        l.shape.pointCount = count;
        // With a count of 0 or less the record gets a point count of 0 and its point arrays are
        // left as they were.
        if (rawCount >= 1)
        {
            float previousX = 0.0f;
            for (int m = 0; m < count; ++m)
            {
                const auto i = static_cast<size_t>(m);
                float x = percentTimes(c.read(ids.x[i]));
                float y = percentTimes(c.read(ids.y[i]));
                float bend = c.read(ids.curve[i]);
                if (legacy)
                {
                    // Only the first generation is limited here. For LFOs 5..8 the values go
                    // through as converted, except that x still cannot fall below the running
                    // maximum, which starts at 0.
                    x = clampFloat(x, 0.0f, 1.0f);
                    y = clampFloat(y, 0.0f, 1.0f);
                    bend = clampFloat(bend, -20.0f, 20.0f);
                }
                // Raises a position that lies before its predecessor: 0, 0.6, 0.4, 1 becomes 0,
                // 0.6, 0.6, 1. A NaN position also takes the previous value, because the
                // comparison is false.
                previousX = nonDecreasing(x, previousX);
                l.shape.pointX[i] = previousX;
                l.shape.pointY[i] = y;
                l.shape.pointShape[i] = bend;
            }
        }

        l.spectrumShape = flag(c.read(ids.shapeCircuit));
        l.lorenz = flag(c.read(ids.lorenz));
        l.lorenzAltStart = flag(c.read(ids.vectorState));
        l.spectrumAmount = c.read(ids.shapeMorph);
        l.vectorSyncQuarterNotes = c.read(ids.vectorSyncBeats);
        l.shiftBits = trunc(c.read(ids.shiftBits));
        l.shiftFlip = percentTimes(c.read(ids.shiftFlip));
        l.shiftSeed = modulation::seed(c.read(ids.shiftSeed));

        // LFO-wide values
        p.lfoRateBase[n] = clampFloat(c.read(ids.rateBase), -1.0f, 1.0f);
        p.lfoRateLaw[n] = byteFlag(c.read(ids.rateLaw));
        p.lfoSyncGrid[n] = truncClamp(c.read(ids.syncGrid), 0, 3);
        p.lfoLevels[n] = modulation::signedLevel(c.read(ids.level));
        // The record keeps these flags for LFOs 5..8 only, with LFO 5 at index 0. The test also
        // protects the unsigned subtraction, which would wrap round for the first four LFOs.
        if (!legacy)
            p.lfoFlags[n - 4] = byteFlag(c.read(ids.enabled));
    }
}

// Uses three arrays with different starting points: envelopes begins at ENV 2, followers at ENV 5
// and envelopeShapes at ENV 1.
void ModulatorSnapshot::fillEnvelopes(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept
{
    bool anyScaled = false;
    for (size_t k = 0; k < envelopes.size(); ++k)
    {
        const EnvelopeIds& ids = envelopes[k];
        SynthVoiceParameters::ModEnvelope& e = p.envelopes[k];
        AdsrParameters& a = e.adsr;
        // The factor stretches the five times (delay, attack, hold, decay, release) and leaves
        // levels, curves and loop speed alone. It cannot shorten a time, since its lower limit is
        // 1. An attack of 200 ms with a factor of 3 becomes 0.6 s.
        const float scale = clampFloat(c.read(ids.timeScale), 1.0f, 12.0f);

        if (k < 3) // ENV 2..4: first generation; times scaled after the record is filled
        {
            a.attackSeconds = msToSecondsDivided(c.read(ids.attack));
            a.decaySeconds = msToSecondsDivided(c.read(ids.decay));
            a.sustainLevel = clampFloat(percentDivided(c.read(ids.sustain)), 0.0f, 1.0f);
            a.releaseSeconds = msToSecondsDivided(c.read(ids.release));
            a.holdSeconds = msToSecondsDivided(c.read(ids.hold));
            a.attackCurve = clampFloat(percentDivided(c.read(ids.attackCurve)), -1.0f, 1.0f);
            a.decayCurve = clampFloat(percentDivided(c.read(ids.decayCurve)), -1.0f, 1.0f);
            a.releaseCurve = clampFloat(percentDivided(c.read(ids.releaseCurve)), -1.0f, 1.0f);
            e.velocity = clampFloat(percentDivided(c.read(ids.velocity)), 0.0f, 1.0f);
            e.amount = percentDivided(c.read(ids.amount));
            a.delaySeconds = msToSecondsDivided(c.read(ids.delay));
            a.loopSpeed = percentDivided(c.read(ids.loopSpeed));

            // These envelopes are converted to seconds first and scaled second, while ENV 5..8
            // fold both steps into one factor. The two orders can round differently, so keep them
            // apart.
            a.attackSeconds *= scale;
            a.decaySeconds *= scale;
            a.releaseSeconds *= scale;
            a.holdSeconds *= scale;
            a.delaySeconds *= scale;
            // Only ENV 2..4 count towards this; a time scale on ENV 5..8 does not set it.
            anyScaled = anyScaled || scale > 1.0f;
        }
        else // ENV 5..8
        {
            // One factor does both conversions: with a scale of 2 it is 0.002, so 50 ms becomes
            // 0.1 s.
            const float toSeconds = scale * 0.001f;
            a.attackSeconds = toSeconds * c.read(ids.attack);
            a.decaySeconds = toSeconds * c.read(ids.decay);
            a.sustainLevel = percentTimes(c.read(ids.sustain));
            a.releaseSeconds = toSeconds * c.read(ids.release);
            a.holdSeconds = toSeconds * c.read(ids.hold);
            a.attackCurve = percentTimes(c.read(ids.attackCurve));
            a.decayCurve = percentTimes(c.read(ids.decayCurve));
            a.releaseCurve = percentTimes(c.read(ids.releaseCurve));
            e.velocity = percentTimes(c.read(ids.velocity));
            e.amount = percentTimes(c.read(ids.amount));
            a.delaySeconds = toSeconds * c.read(ids.delay);
            a.loopSpeed = percentTimes(c.read(ids.loopSpeed));
        }
        e.mode = c.read(ids.retrigger) < 0.5f ? 1 : 0; // first choice "From Zero" restarts from zero
        a.loop = flag(c.read(ids.loop));
        a.adMode = flag(c.read(ids.adMode));
    }
    // Shared with the amplitude envelope's own time scale: set, never cleared here.
    if (anyScaled)
        p.envelopeTimeScale[0] = 1.0f;

    // Follower index 0 belongs to ENV 5. Unlike the envelope times above, attack and release stay
    // in milliseconds, and the threshold stays in decibels.
    for (size_t k = 0; k < followers.size(); ++k)
    {
        const FollowerIds& ids = followers[k];
        AudioEnvelopeFollowerParameters& f = p.audioFollow[k];
        f.enabled = byteFlag(c.read(ids.mode));
        f.input = truncClamp(c.read(ids.input), 0, 8);
        f.gain = c.read(ids.gain);
        f.attackMs = c.read(ids.attack);
        f.releaseMs = c.read(ids.release);
        f.thresholdDb = c.read(ids.threshold);
    }

    // The record fields written here do not share one index. Contours, vector sync, level and
    // vector time use n, where ENV 1 is 0; the trigger source, oscillator trigger and cycle gate
    // use n - 1, where ENV 2 is 0.
    for (size_t n = 0; n < envelopeShapes.size(); ++n) // ENV 1..4
    {
        const EnvelopeShapeIds& ids = envelopeShapes[n];
        p.attackContour[n] = clampFloat(c.read(ids.attackContour), -1.0f, 1.0f);
        p.decayContour[n] = clampFloat(c.read(ids.decayContour), -1.0f, 1.0f);
        p.releaseContour[n] = clampFloat(c.read(ids.releaseContour), -1.0f, 1.0f);
        p.sustainContour[n] = clampFloat(c.read(ids.sustainContour), -1.0f, 1.0f);
        p.envelopeVectorSync[n] = flag(c.read(ids.vectorSync));
        // ENV 1 stops here because its remaining indices are not bound in this family, and n - 1
        // would wrap round for an unsigned 0.
        if (n == 0)
            continue;
        // The levels of ENV 2..4 go into entries 1..3 of lfoGains. Entry 0 is not written here.
        // The LFOs' own levels are in lfoLevels.
        p.lfoGains[n] = modulation::signedLevel(c.read(ids.level));
        p.envelopeVectorTime[n] = flag(c.read(ids.vectorTime)) ? 1.0f : 0.0f;
        p.envelopeTriggerSource[n - 1] = truncClamp(c.read(ids.triggerSource), 0, 6);
        p.envelopeOscillatorTrigger[n - 1] = truncClamp(c.read(ids.grainTrigger), 0, 4);
        p.envelopeCycleGate[n - 1] = percentTimes(c.read(ids.cycleGate));
    }

    p.envelopeCurveLaw = flag(c.read(envelopeCurveLaw)) ? 1 : 0;
    p.envelopeDurationPosition = clampFloat(c.read(envelopeDurationPosition), 0.0f, 1.0f);
    p.envelopeNoteStartModulation = flag(c.read(envelopeNoteStartModulation));
}

// Reads the switches first and then the point layout, where the loop and sustain limits follow
// from the point count.
void ModulatorSnapshot::fillMsegs(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept
{
    for (size_t n = 0; n < msegs.size(); ++n)
    {
        const MsegIds& ids = msegs[n];
        MsegParameters& m = p.msegs[n];
        m.rateContour = c.read(ids.functionRate);
        m.syncContour = c.read(ids.functionSync);
        m.syncGrid = trunc(c.read(ids.functionSyncGrid));

        const bool perVoice = flag(c.read(ids.scope));
        // The envelope switch outranks the stored mode. If the scope is not per voice the result
        // falls back to 0, not to the stored mode, so a stored mode of 1 has no effect while the
        // switch is on.
        int mode = flag(c.read(ids.envelopeMode)) ? 2 : (trunc(c.read(ids.mode)) > 0 ? 1 : 0);
        if (mode == 2 && !perVoice) // envelope mode needs per-voice scope
            mode = 0;
        m.mode = mode;
        m.tempoSync = trunc(c.read(ids.rateMode)) > 0 ? 1 : 0;
        const float durationMs = flag(c.read(ids.useDurationExtended)) ? c.read(ids.durationExtended) : c.read(ids.duration);
        // The limits apply after the conversion to seconds: 5 ms becomes 0.01 s, and anything over
        // a minute becomes 60 s.
        m.cycleSeconds = clampFloat(msToSecondsDivided(durationMs), 0.01f, 60.0f);
        m.syncDivision = modulation::msegSyncRate(c.read(ids.syncRate), c.read(ids.syncExtension));

        // Transport retrigger outranks the MSEG's own switch, so noteRetrigger below is true only
        // when transport retrigger is off and the own switch is on.
        const int retrigger = flag(c.read(ids.transportRetrigger)) ? 2 : (trunc(c.read(ids.retrigger)) != 0 ? 1 : 0);
        m.retriggerMode = retrigger;
        m.noteRetrigger = retrigger == 1;
        m.scope = perVoice ? 1 : 0;
        m.unipolar = flag(c.read(ids.polarity));
        m.exponentialCurves = flag(c.read(ids.curveLaw));
        m.allowEqualTimes = flag(c.read(ids.instantTimes));
        m.customTimes = flag(c.read(ids.usePointTimes));

        // The order matters: the count limits all three positions, and the loop end also needs the
        // finished loop start. A stored count of 3 gives 5 points; a loop start of 9 then becomes
        // 3, a loop end of 1 becomes 4, and a sustain point of 4 becomes 3.
        const int count = modulation::msegPointCount(c.read(ids.pointCount));
        m.pointCount = count;
        m.loopStart = modulation::msegLoopStart(c.read(ids.loopStart), count);
        m.loopEnd = modulation::msegLoopEnd(c.read(ids.loopEnd), m.loopStart, count);
        m.sustainPoint = modulation::msegSustainPoint(c.read(ids.sustainPoint), count);

        // Every point is written, whatever the count.
        for (size_t i = 0; i < m.levels.size(); ++i)
        {
            // Levels may be negative, from -1 to 1, while times run from 0 to 1.
            m.levels[i] = clampFloat(percentDivided(c.read(ids.level[i])), -1.0f, 1.0f);
            m.times[i] = clampFloat(percentDivided(c.read(ids.time[i])), 0.0f, 1.0f);
        }
        // Needs a loop of its own because bindEach binds no curve or segment type for the last
        // point.
        for (size_t i = 0; i < m.curves.size(); ++i)
        {
            m.curves[i] = clampFloat(percentDivided(c.read(ids.curve[i])), -1.0f, 1.0f);
            m.segmentTypes[i] = truncClamp(c.read(ids.segmentType[i]), 0, 2);
        }
    }
}

// Fills one slot per route. ranges may be null, in which case every route gets a default
// MacroRouteRange.
void ModulatorSnapshot::fillRoutes(const RawParameterCache& c, const MacroRouteRanges* ranges,
                                   SynthVoiceParameters& p) const noexcept
{
    for (size_t n = 0; n < routes.size(); ++n)
    {
        const RouteIds& ids = routes[n];
        ModulationSlot& s = p.modulationSlots[n];
        s.enabled = flag(c.read(ids.enabled));
        s.amount = clampFloat(percentDivided(c.read(ids.amount)), -1.0f, 1.0f);
        s.polarityMode = static_cast<ModPolarityMode>(truncClamp(c.read(ids.polarity), 0, 3));
        s.curveAmount = clampFloat(percentDivided(c.read(ids.curve)), -1.0f, 1.0f);
        s.curveMode = trunc(c.read(ids.curveMode)) > 0 ? ModCurveMode::sCurve : ModCurveMode::power;
        // The limit is in seconds, so a stored 500 ms is cut to 0.2 s.
        s.smoothingSeconds = clampFloat(msToSecondsDivided(c.read(ids.smoothing)), 0.0f, 0.2f);
        s.sourceShape = clampFloat(c.read(ids.sourceShape), -20.0f, 20.0f);
        s.viaShape = clampFloat(c.read(ids.viaShape), -20.0f, 20.0f);
        s.squaredFxOutput = flag(c.read(ids.squaredFxOutput));
        // 0 selects no LFO and 1 stands for LFO 1, the same numbering that
        // rewriteRatePositionTargets writes later.
        s.lfoRateTarget = truncClamp(c.read(ids.rateTarget), 0, modulationLfoRateTargetCount);
        s.sourceCurve = truncClamp(c.read(ids.sourceTransfer), 0, modulationCustomCurveCount);
        s.viaCurve = truncClamp(c.read(ids.viaTransfer), 0, modulationCustomCurveCount);
        s.viaInverted = flag(c.read(ids.viaInverted));

        // Kept as an integer because the macro range test below compares it with the first and
        // last macro codes. The via source gets no such test.
        const int source = modulation::sourceCode(c.read(ids.source), c.read(ids.sourceV6), c.read(ids.sourceV47),
                                                  c.read(ids.sourceNoteEvent), c.read(ids.sourceLorenzZ));
        s.source = static_cast<ModSource>(source);
        s.via = static_cast<ModSource>(modulation::sourceCode(c.read(ids.via), c.read(ids.viaV6), c.read(ids.viaV47),
                                                              c.read(ids.viaNoteEvent), c.read(ids.viaLorenzZ)));

        // The route's macro range: the switch applies only to macro sources
        // (codes 8..15, "Macro 1".."Macro 8"), the limits whatever the source.
        const MacroRouteRange range = ranges != nullptr ? (*ranges)[n] : MacroRouteRange {};
        s.rangeEnabled = range.enabled && source >= firstMacroSource && source <= lastMacroSource;
        // Non-finite limits become 0. The two are limited separately and not sorted, so a minimum
        // above the maximum reaches the record that way round.
        s.rangeMinimum = clampFloat(finiteOr(range.minimum, 0.0f), -1.0f, 1.0f);
        s.rangeMaximum = clampFloat(finiteOr(range.maximum, 0.0f), -1.0f, 1.0f);

        // A route drives either an FX control or a synth destination.
        const int fx = modulation::fxDestination(c.read(ids.fxTargetWide), c.read(ids.fxTargetCode), c.read(ids.fxTarget));
        // A set FX destination wins and the synth fields are not even read, so at most one of the
        // two is non-zero in the slot. With FX 7 and synth 12 stored, the slot gets 7 and 0.
        const int synth = fx != 0 ? 0
                                  : modulation::synthDestination(c.read(ids.synthTargetV2), c.read(ids.synthTargetWide),
                                                                 c.read(ids.synthTargetCode), c.read(ids.destination));
        s.fxDestination = static_cast<FxModDestination>(fx);
        s.destination = static_cast<ModDestination>(synth);
    }
}

// Reads breakpoints much as fillLfos does, but replaces non-finite values first and applies the
// same limits to every curve.
void ModulatorSnapshot::fillTransferCurves(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept
{
    for (size_t t = 0; t < transfers.size(); ++t)
    {
        const TransferIds& ids = transfers[t];
        BreakpointCurve& curve = p.customCurves[t];
        const int rawCount = trunc(c.read(ids.count));
        const int count = clampInt(rawCount, 0, BreakpointCurve::maximumPoints);
        curve.pointCount = count;
        // The count of 0 is already stored at this point; the point arrays are left untouched.
        if (rawCount < 1)
            continue;
        float previousX = 0.0f;
        for (int m = 0; m < count; ++m)
        {
            const auto i = static_cast<size_t>(m);
            const float x = clampFloat(percentTimes(finiteOr(c.read(ids.x[i]), 0.0f)), 0.0f, 1.0f);
            // Repeats the previous position when a point lies before it, so 0.5 followed by 0.3 is
            // stored as 0.5 and 0.5.
            previousX = nonDecreasing(x, previousX);
            curve.pointX[i] = previousX;
            curve.pointY[i] = clampFloat(percentTimes(finiteOr(c.read(ids.y[i]), 0.0f)), 0.0f, 1.0f);
            // The bend range is far wider than the -20..20 used for LFO shapes, and a non-finite
            // bend becomes -1000, the lower limit, instead of 0.
            curve.pointShape[i] = clampFloat(finiteOr(c.read(ids.curve[i]), -1000.0f), -1000.0f, 1000.0f);
        }
    }
}

// Turns synth destinations that mean an LFO's rate position into the slot's separate rate target.
// In fillRoutes only synthTargetV2 can supply such a code, since the older fields end far below
// 1803.
void ModulatorSnapshot::rewriteRatePositionTargets(SynthVoiceParameters& p) noexcept
{
    constexpr int firstRatePosition = 1803; // "LFO 1 Rate Position" .. "LFO 8 Rate Position"
    for (auto& s : p.modulationSlots)
    {
        const int destination = static_cast<int>(s.destination);
        if (destination < firstRatePosition || destination >= firstRatePosition + modulationLfoRateTargetCount)
            continue;
        // Cleared in every case, so no rate position code is left behind as an ordinary synth
        // destination.
        s.destination = static_cast<ModDestination>(0);
        // Replaces whatever rate target the slot had read from its own parameter. Subtracting 1802
        // makes the numbering start at 1: 1803 gives LFO 1 and 1805 gives LFO 3.
        if (static_cast<int>(s.fxDestination) == 0)
            s.lfoRateTarget = destination - (firstRatePosition - 1);
    }
}

// Returns the destination as the parameters hold it, for a zero-based route. It ignores the FX
// choice and the rate position rewrite, so it can be non-zero where fill leaves 0 in the slot.
int ModulatorSnapshot::synthModTarget(const RawParameterCache& cache, int route) const noexcept
{
    // An invalid route reads as no destination and does not reach the array.
    if (route < 0 || route >= routeCount)
        return 0;
    const RouteIds& ids = routes[static_cast<size_t>(route)];
    return modulation::synthDestination(cache.read(ids.synthTargetV2), cache.read(ids.synthTargetWide),
                                        cache.read(ids.synthTargetCode), cache.read(ids.destination));
}

// Uses the same field precedence as fillRoutes. Unlike synthModTarget, it moves an invalid route
// to the nearest valid one: -1 reads the first route, so the result can be non-zero.
int ModulatorSnapshot::fxModTarget(const RawParameterCache& cache, int route) const noexcept
{
    const RouteIds& ids = routes[static_cast<size_t>(clampInt(route, 0, routeCount - 1))];
    return modulation::fxDestination(cache.read(ids.fxTargetWide), cache.read(ids.fxTargetCode), cache.read(ids.fxTarget));
}
} // namespace tembra::snapshot
