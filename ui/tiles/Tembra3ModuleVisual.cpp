/*
 * Keeps one detail tile in step with the synth's state and draws it. Each refresh folds the tile's
 * watched parameters, plus kind-specific facts such as the effect order or macro names, into a
 * 64-bit signature, and a repaint is requested when it differs from the last one. LFO tiles take a
 * second, cheaper route: a change of phase alone repaints only the moving curve, either through
 * the shared curve painter or in place. The watched list depends on kind and index, so it must be
 * rebuilt when the index changes. Painting picks the drawing routine by kind and leaves envelope
 * tiles to their editor.
 */
#include "ui/tiles/Tembra3ModuleVisual.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
using Kind = Tembra3ModuleVisual::Kind;

constexpr std::uint64_t signatureSeed = 0x14650FB0739D0383ull;
// An odd factor, so multiplying modulo 2^64 loses nothing: two signatures that differ before the
// step still differ after it.
constexpr std::uint64_t signaturePrime = 0x100000001B3ull;

// Takes the exact bit pattern, so the smallest change of a value counts and a NaN equals itself
// when its bits are unchanged. A float comparison would report a steady NaN as a change on each
// tick.
std::uint64_t floatBits(float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Mixes one value in, order-sensitively. From equal starting signatures, two runs that differ in a
// single folded value end up different, because both the xor and the odd multiplication are
// reversible.
void fold(std::uint64_t& signature, std::uint64_t bits) noexcept
{
    signature ^= bits;
    signature *= signaturePrime;
}

// The number of an "lfoN" prefix (characters after the first three).
int lfoNumber(const juce::String& prefix)
{
    return prefix.substring(3).getIntValue();
}

// Gives 56 IDs: 16 fixed ones, then for each of 4 banks and 2 axes one position and 4 anchors, for
// example "scenePosition2X" and "sceneAnchor23X" for bank 2, anchor 3. All banks are watched, so
// the bank in use may change without rebuilding the list.
void addVectorIds(juce::StringArray& ids)
{
    ids.addArray({ "vectorX", "vectorY", "vectorAmount", "vectorMotionEnabled", "vectorMotionShape",
        "vectorMotionShapeV84", "vectorMotionShapeV86", "vectorMotionInterpolationV84", "vectorMotionStepsV84",
        "vectorMotionDepthX", "vectorMotionDepthY", "vectorMotionPhaseDegrees", "homeSceneBank", "sceneCustomEnabled",
        "sceneOwnXY", "sceneFactoryMap" });
    for (int bank = 0; bank < 4; ++bank)
        for (const char* axis : { "X", "Y" })
        {
            ids.add("scenePosition" + juce::String(bank) + axis);
            for (int anchor = 0; anchor < 4; ++anchor)
                ids.add("sceneAnchor" + juce::String(bank) + juce::String(anchor) + axis);
        }
}

// The six sources are spelled with their ID prefixes, so "osc2" yields "osc2FilterRoute",
// "osc2SourceFilter" and "osc2BothFilters34". The 16 effect slots count from 1.
void addFlowIds(juce::StringArray& ids)
{
    ids.addArray({ "filterRouting", "filterSplitMode", "filterStrictSerial", "oscillatorGain", "osc2Gain", "osc3Gain",
        "osc4Gain" });
    const juce::StringArray sources { "osc1", "osc2", "osc3", "osc4", "sub", "noise" };
    for (const auto& source : sources)
        ids.add(source + "FilterRoute");
    ids.addArray({ "finishEnabled", "fxRackMode" });
    for (const auto& source : sources)
        ids.add(source + "SourceFilter");
    for (const auto& source : sources)
        ids.add(source + "BothFilters34");
    ids.addArray({ "filter34Routing", "filter34SplitMode", "filter34StrictSerial" });
    for (int slot = 1; slot <= 16; ++slot)
        ids.addArray({ "fxSlot" + juce::String(slot) + "TypeCode", "fxSlot" + juce::String(slot) + "Enabled" });
}

void addFmOperatorIds(juce::StringArray& ids, const juce::String& prefix)
{
    for (int op = 1; op <= 4; ++op)
        ids.addArray({ prefix + "Op" + juce::String(op) + "Ratio", prefix + "Op" + juce::String(op) + "Level" });
}

// Here n counts from 1. Oscillator 1's wavetable position has no prefix, while the others use
// "osc2WavetablePosition" and so on. Parameters of every listed engine are watched, not just the
// selected one's, so switching engine needs no new list.
void addWarpIds(juce::StringArray& ids, int n)
{
    const juce::String p = "osc" + juce::String(n);
    ids.addArray(
        { p + "WarpMode", p + "WarpAmount", n == 1 ? juce::String("wavetablePosition") : p + "WavetablePosition" });
    for (const char* suffix :
        { "Engine", "EngineV2", "EngineV3", "ArchitectureV4", "SourceShape", "Character", "Wave" })
        ids.add(p + suffix);
    for (int engine = 7; engine <= 12; ++engine)
        for (const char* field : { "Shape", "Wave", "Character", "Drift", "P1", "P2", "P3" })
            ids.add(p + "Architecture" + juce::String(engine) + field);
    // Group 4 is not among the detail IDs, so this cannot become a plain 0 to 6 loop.
    for (int group : { 0, 1, 2, 3, 5, 6 })
        ids.addArray(
            { p + "EngineDetail" + juce::String(group) + "P1", p + "EngineDetail" + juce::String(group) + "P2" });
    // Both the shared "fm4" set and the oscillator's own "Fm4" set are watched, so an edit to
    // either changes the signature, whatever the FmOwn switch says.
    ids.addArray({ "fm4Algorithm", "fm4Index", "fm4Feedback" });
    addFmOperatorIds(ids, "fm4");
    ids.addArray({ p + "FmOwn", p + "Fm4Algorithm", p + "Fm4Index", p + "Fm4Feedback" });
    addFmOperatorIds(ids, p + "Fm4");
}

// LFOs 1 to 4 and those from 5 up name the same settings differently, for example
// "lfo2PhaseDegrees" but "lfo6PhaseV6". The rate suffixes are added for both groups alike; an ID
// without a cell simply has a stored value of 0. The points of a custom curve are not listed here,
// as signature folds them separately.
void addLfoIds(juce::StringArray& ids, int n)
{
    const juce::String p = "lfo" + juce::String(n);
    const bool first = n <= 4;
    ids.addArray({ p + (first ? "Wave" : "WaveV6"), p + (first ? "PhaseDegrees" : "PhaseV6"), p + "WaveExtension",
        p + (first ? "Polarity" : "PolarityV7"), p + (first ? "Amount" : "AmountV6"), p + (first ? "Skew" : "SkewV7"),
        p + (first ? "OneShot" : "OneShotV6") });
    for (const char* suffix : { "RateHz", "RateHz2", "UseRateHz2", "TempoSync", "SyncDivision", "RateBaseV6", "RateV6",
             "TempoSyncV7", "SyncDivisionV7", "VectorSyncBeatsV88", "RateLawV199", "SyncGridV200" })
        ids.add(p + suffix);
    ids.addArray(
        { p + (first ? "CustomCountV2" : "CountV6"), p + "LevelV47", p + "ShapeCircuitV55", p + "ShapeMorphV55" });
}

// Envelope 0 uses the unprefixed and "ampEnv" names. The rest are numbered one higher than their
// index, so index 1 reads "env2AttackMs".
void addEnvelopeIds(juce::StringArray& ids, int envelope)
{
    if (envelope == 0)
    {
        ids.addArray({ "attackMs", "ampEnvHoldMs", "decayMs", "sustainPercent", "releaseMs", "ampEnvAttackCurve",
            "ampEnvDecayCurve", "ampEnvReleaseCurve", "ampEnvAmount" });
        return;
    }
    const juce::String p = "env" + juce::String(envelope + 1);
    for (const char* suffix : { "AttackMs", "HoldMs", "DecayMs", "Sustain", "ReleaseMs", "AttackCurve", "DecayCurve",
             "ReleaseCurve", "Amount" })
        ids.add(p + suffix);
}

} // namespace

namespace tembra::ui
{
// Point numbers count from 1. Point 3 of the X coordinate is "lfo2CustomX3V2" for prefix "lfo2"
// and "lfo5X3V6" for "lfo5".
juce::String lfoCurvePointId(const juce::String& prefix, const char* coordinate, int point)
{
    if (lfoNumber(prefix) <= 4)
        return prefix + "Custom" + coordinate + juce::String(point) + "V2";
    return prefix + coordinate + juce::String(point) + "V6";
}

// Returns cycles per second from the settings alone, for use when no live rate is available. Tempo
// sync is decided first; within both the synced and the free branch, the newer rate parameters win
// over the older ones they stand beside.
float lfoPreviewRate(const ParameterReader& reader, const juce::String& prefix, double bpm)
{
    const int n = lfoNumber(prefix);
    auto r = [&](const char* suffix) { return reader(prefix + suffix); };

    const float base = r("RateBaseV6");
    // A negative base means the older rate parameters apply. A NaN base fails this comparison too
    // and falls through to them.
    const bool law = base >= 0.0f && r("RateLawV199") >= 0.5f;
    // Reduces the base to a finite 0..1 before it is used to pick a table entry. Without this, a
    // base above 1 would index past the end of noteBeats.
    const float usableBase = std::isfinite(base) && base >= 0.0f ? base : 0.0f;
    const double a = std::min(usableBase, 1.0f);

    if (r(n <= 4 ? "TempoSync" : "TempoSyncV7") >= 0.5f)
    {
        const double beatsPerSecond = bpm / 60.0;
        double length = 1.0;
        if (law)
        {
            // Cycle lengths in beats, longest first. The base picks the nearest of the 27 entries:
            // 0.5 gives floor(13.5) = 13, which is 2 beats, so at 120 bpm the result is 2 / 2 = 1
            // Hz. Resizing the table means changing the factor 26 as well.
            static constexpr std::array<double, 27> noteBeats { 48.0, 32.0, 24.0, 64.0 / 3.0, 16.0, 12.0, 32.0 / 3.0,
                8.0, 6.0, 16.0 / 3.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375,
                1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0 };
            // A nonzero grid halves the length in 8 steps, from 32 beats at 0 to 0.125 at 1. Grid
            // 2 shortens it to two thirds and grid 3 lengthens it by half: a base of 0.5 gives 2
            // beats, or 1.33 and 3 on those grids.
            const int grid = static_cast<int>(r("SyncGridV200"));
            if (grid == 0)
                length = noteBeats[static_cast<size_t>(std::floor(26.0 * a + 0.5))];
            else
                length = 32.0 / std::pow(2.0, std::floor(8.0 * a + 0.5))
                    * (grid == 2        ? 2.0 / 3.0
                            : grid == 3 ? 1.5
                                        : 1.0);
        }
        else if (const float beats = r("VectorSyncBeatsV88"); beats > 0.0f)
        {
            // The floor keeps a tiny positive length from producing an enormous rate in the
            // division below.
            length = std::max(static_cast<double>(beats), 0.001);
        }
        else
        {
            const float rawDivision = r(n <= 4 ? "SyncDivision" : "SyncDivisionV7");
            // The upper limit of 32 keeps division / 3 within the 11 lengths (32 / 3 = 10). The
            // finite check comes before the cast, since converting a NaN or infinity to int is
            // undefined.
            const int division = std::isfinite(rawDivision) ? juce::jlimit(0, 32, static_cast<int>(rawDivision)) : 0;
            static constexpr std::array<double, 11> lengths { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0,
                64.0 };
            // The quotient picks the length and the remainder its variant: 0 plain, 1 half as long
            // again, 2 two thirds. Division 13 gives entry 4, 1 beat, times 1.5.
            length = lengths[static_cast<size_t>(division / 3)]
                * (division % 3 == 1        ? 1.5
                        : division % 3 == 2 ? 2.0 / 3.0
                                            : 1.0);
        }
        return static_cast<float>(beatsPerSecond / length);
    }

    // An exponential sweep from 0.01 Hz at 0 to 200 Hz at 1, giving about 3.6 Hz at 0.5. Using
    // expm1 makes the lower end exactly 0.01.
    if (law)
        return static_cast<float>(std::expm1(8.0 * a) * 199.99 / std::expm1(8.0) + 0.01);
    // Fourth-power law with a floor of 0.001 Hz: a base of 0.5 gives 100 * 0.0625 = 6.25 Hz.
    if (base >= 0.0f)
        return std::max(100.0f * std::pow(base, 4.0f), 0.001f);
    if (n <= 4)
    {
        // The inner read chooses which of the two rate parameters the outer one fetches. A
        // non-finite rate becomes the bottom of the range, here and for the later LFOs below.
        const float hz = r(r("UseRateHz2") >= 0.5f ? "RateHz2" : "RateHz");
        return std::isfinite(hz) ? juce::jlimit(0.01f, 40.0f, hz) : 0.01f;
    }
    const float hz = r("RateV6");
    return std::isfinite(hz) ? juce::jlimit(0.001f, 100.0f, hz) : 0.001f;
}

// Builds the custom curve from percent parameters. A count below 1, or one that is not finite,
// returns the curve as constructed, without reading any point.
BreakpointCurve lfoPreviewCurve(const ParameterReader& reader, const juce::String& prefix)
{
    BreakpointCurve curve;
    const float rawCount = reader(prefix + (lfoNumber(prefix) <= 4 ? "CustomCountV2" : "CountV6"));
    // Limited while still a float, so the cast cannot overflow; the real ceiling is the
    // maximumPoints limit below.
    const int count = std::isfinite(rawCount) ? static_cast<int>(juce::jlimit(-1.0f, 1000.0f, rawCount)) : 0;
    if (count < 1)
        return curve;
    curve.pointCount = std::min(count, BreakpointCurve::maximumPoints);
    // X values are forced to be non-decreasing and at least 0, so the points stay in order. Stored
    // values 20, 60, 40 become 0.2, 0.6, 0.6.
    float largestX = 0.0f;
    for (int i = 1; i <= curve.pointCount; ++i)
    {
        const auto k = static_cast<size_t>(i - 1);
        const float x = reader(lfoCurvePointId(prefix, "X", i)) * 0.01f;
        largestX = std::max(largestX, x); // a NaN keeps the running maximum
        curve.pointX[k] = largestX;
        curve.pointY[k] = reader(lfoCurvePointId(prefix, "Y", i)) * 0.01f;
        // Unlike X and Y, the shape value is passed on unscaled.
        curve.pointShape[k] = reader(lfoCurvePointId(prefix, "Curve", i));
    }
    return curve;
}
} // namespace tembra::ui

// Kind and index must be set before fillWatchedIds, which derives the list from them. Tiles ignore
// the mouse by default; an LFO tile takes clicks itself for its double-click, and an envelope tile
// passes them only to its children.
Tembra3ModuleVisual::Tembra3ModuleVisual(Tembra3AudioProcessor& p, Kind k, int moduleIndex)
    : processor(p)
    , cells(p.getParameterState())
    , kind(k)
    , index(moduleIndex)
{
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
    setComponentID("detail.visual." + juce::String(static_cast<int>(kind)) + "." + juce::String(index));
    fillWatchedIds();
    if (kind == Kind::lfo)
    {
        setInterceptsMouseClicks(true, false);
        setTooltip("Double-click to edit the LFO curve. Choose a waveform to restore a standard shape.");
    }
    else if (kind == Kind::envelope)
    {
        // The envelope editor fills the tile once it exists.
        setInterceptsMouseClicks(false, true);
        setAccessible(true);
    }
}

Tembra3ModuleVisual::~Tembra3ModuleVisual()
{
    // Frames in flight stay the painter's; the last tile to go stops its worker.
    if (curvePainter != nullptr && curveLane >= 0)
        curvePainter->leave(curveLane);
    curvePainter.reset();
    // The call-out box refers to the editor without owning it, so the box has to go first.
    callOutBox.reset();
    curveEditor.reset();
}

// Rebuilds the list from kind and index. The index counts from 0 while the IDs count from 1, hence
// the + 1; the envelope helper does that step itself.
void Tembra3ModuleVisual::fillWatchedIds()
{
    watchedIds.clear();
    watchedHashChanges = 0; // the part folded so far read other IDs
    switch (kind)
    {
    case Kind::vector:
    case Kind::scene:
        addVectorIds(watchedIds);
        break;
    case Kind::flow:
        addFlowIds(watchedIds);
        break;
    case Kind::warp:
        addWarpIds(watchedIds, index + 1);
        break;
    case Kind::unison:
        watchedIds.addArray(
            { "unisonVoices", "detuneCents", "stereoSpread", "unisonCurve", "unisonRandomDetune", "unisonRandomPan" });
        break;
    case Kind::macroCards:
    case Kind::macros:
        for (int macro = 1; macro <= 8; ++macro)
            watchedIds.add("macro" + juce::String(macro));
        break;
    case Kind::lfo:
        addLfoIds(watchedIds, index + 1);
        break;
    case Kind::sequence:
        watchedIds.add("seqLength");
        for (int step = 1; step <= 32; ++step)
            for (const char* field : { "Pitch", "Velocity", "Gate" })
                watchedIds.add("seq" + juce::String(step) + field);
        break;
    case Kind::envelope:
        addEnvelopeIds(watchedIds, index);
        break;
    case Kind::fxFlow:
        for (int slot = 1; slot <= 16; ++slot)
            watchedIds.addArray({ "fxSlot" + juce::String(slot) + "Type", "fxSlot" + juce::String(slot) + "Enabled" });
        break;
    }
}

// An unknown ID reads as 0 instead of failing. The relaxed load is enough because each value is
// used on its own, with no other data published through it.
float Tembra3ModuleVisual::stored(const juce::String& id) const
{
    const auto* cell = cells.cell(id);
    return cell != nullptr ? cell->load(std::memory_order_relaxed) : 0.0f;
}

// The value to display: the stored one is handed over along with this component, so that the
// editor's effective value can replace it. Drawing and signature both read through here and so
// agree.
float Tembra3ModuleVisual::value(const juce::String& id) const
{
    return static_cast<float>(tembra::ui::effectiveParameterValue(*this, id, stored(id), false));
}

// The returned function captures this tile, so it must not outlive it.
tembra::ui::ParameterReader Tembra3ModuleVisual::reader() const
{
    return [this](const juce::String& id) { return value(id); };
}

bool Tembra3ModuleVisual::lorenzMode() const
{
    return value(lfoPrefix() + "LorenzV73") >= 0.5f;
}

bool Tembra3ModuleVisual::showing() const
{
    return tembra::ui::isShowingOrUnderHeadlessRoot(*this, headlessRoot);
}

// Requests a full repaint and drops the incremental LFO state. Clearing phaseMoved stops refresh
// from following up with a partial repaint for the same tick.
void Tembra3ModuleVisual::requestRepaint()
{
    ++repaintRequests;
    phaseMoved = false;
    curveStillKey = 0; // what the still picture shows may have changed
    curvePending = false;
    curveSlack = {};
    repaint();
}

void Tembra3ModuleVisual::repaintLfoMotion()
{
    // The scale is the last paint's: before one, or on the small curve, the
    // whole tile repaints.
    if (getHeight() < 61 || !(paintScale > 0.0f) || drawnMotion.isEmpty())
    {
        requestRepaint();
        return;
    }
    // Counted only after the early return above, because requestRepaint counts its own request.
    ++repaintRequests;
    if (!sendCurveFrame())
        repaintLfoMotionInPlace();
}

// The fallback when no frame could be handed to the curve painter: the new motion is built now, on
// the tick, and marked so.
void Tembra3ModuleVisual::repaintLfoMotionInPlace()
{
    curveFrameUsable = false; // the repaint draws what the tick built
    buildLfoMotion(getLocalBounds().toFloat(), paintScale);
    motion.fromTick = true;
    // The area joins what was last drawn with what comes next. Leaving out the old part would keep
    // traces of the previous curve and dot on screen.
    repaint(drawnMotion.getUnion(motion.bounds).getIntersection(getLocalBounds()));
}

// The per-tick entry point. A hidden tile returns before touching any state, so its last signature
// stands and changes made meanwhile are noticed on the first refresh after it shows again. The two
// counters tell whether cached parts of the signature may be reused; 0 rules that out.
void Tembra3ModuleVisual::refresh(const tembra::VisualTelemetry& telemetry, bool live, std::uint64_t stateChanges,
                                  std::uint64_t frames)
{
    if (!showing())
        return;
    ++refreshWork;
    phaseMoved = false;

    const float lorenz = kind == Kind::lfo ? value(lfoPrefix() + "LorenzV73") : 0.0f;
    if (kind == Kind::lfo)
        refreshLfo(telemetry, live, lorenz);

    if (kind == Kind::envelope)
    {
        // The live level is not part of the signature, so its movement alone does not repaint this
        // tile. A stage outside 1..6, a non-finite reading or no active voice gives a zeroed state
        // that still carries the stage number.
        const auto& e = telemetry.envelopes[static_cast<size_t>(juce::jlimit(0, 3, index))];
        const bool sounding = live && telemetry.activeVoiceCount >= 1 && e.stage >= 1 && e.stage <= 6
            && std::isfinite(e.level) && std::isfinite(e.stageProgress);
        envelopeState = sounding ? EnvelopeLiveState { juce::jlimit(0.0f, 1.0f, e.level),
            juce::jlimit(0.0f, 1.0f, e.stageProgress), e.stage, true }
                                 : EnvelopeLiveState { 0.0f, 0.0f, e.stage, false };
    }

    const auto next = signature(telemetry, live, lorenz, stateChanges, frames);
    if (next == lastSignature)
    {
        // Reached only when nothing else in the picture changed, so the moving part may be
        // repainted alone.
        if (phaseMoved)
            repaintLfoMotion();
        return;
    }
    lastSignature = next;
    requestRepaint();
}

// Updates phase, rate and animation state, then marks what moved. The comparisons must come before
// the new values are stored, or no change would be seen.
void Tembra3ModuleVisual::refreshLfo(const tembra::VisualTelemetry& telemetry, bool live, float lorenz)
{
    const auto slot = static_cast<size_t>(juce::jlimit(0, 7, index));
    const float liveRate = telemetry.lfoRateHz[slot];
    const auto& options = processor.getProjectOptions();
    // The curve moves only with a live, positive rate, at least one voice, Lorenz mode off and
    // both display options allowing it.
    const bool nowAnimated = live && lorenz < 0.5f && liveRate > 0.0f && telemetry.activeVoiceCount >= 1
        && options.getUiVisualQuality() >= 1 && options.getUiLfoAnimation();
    // When not animated, the phase is the start setting in degrees: 90 becomes 0.25. The rate
    // below can still be the live one, as it does not depend on the animation options.
    const float phase = nowAnimated ? telemetry.lfoPhase[slot] : watched(lfoPhase) / 360.0f;
    const float rate = live && liveRate > 0.0f
        ? liveRate
        : tembra::ui::lfoPreviewRate(reader(), lfoPrefix(), processor.getDisplayTempoBpm());
    // A new rate or animation state changes the footer's rate text; a new
    // phase alone moves only the curve, its dot and the playhead.
    if (nowAnimated != animated || rate != previewRate)
        requestRepaint();
    else if (phase != previewPhase)
        phaseMoved = true;
    animated = nowAnimated;
    previewPhase = phase;
    previewRate = rate;
    // Identifiers made once: one from a literal looks the string up in the pool.
    static const juce::Identifier phaseId { "lfo.preview.phase" }, rateId { "lfo.preview.rate" },
        animatedId { "lfo.preview.animated" };
    getProperties().set(phaseId, static_cast<double>(phase));
    getProperties().set(rateId, static_cast<double>(rate));
    getProperties().set(animatedId, animated);
}

// Colour indices and names are not in the watched list, so they are hashed here. The result is
// reused while the change counter stays the same; a counter of 0 forces a fresh read.
std::uint64_t Tembra3ModuleVisual::macroSignature(std::uint64_t stateChanges)
{
    if (stateChanges != 0 && stateChanges == macroHashChanges)
        return macroHash;
    ++macroReads;
    std::uint64_t s = 0;
    for (int macro = 0; macro < 8; ++macro)
    {
        s ^= static_cast<std::uint64_t>(static_cast<std::int64_t>(processor.getMacroState().getMacroColourIndex(macro)));
        s ^= static_cast<std::uint64_t>(processor.getMacroName(macro).hashCode64());
        s *= signaturePrime;
    }
    macroHash = s;
    macroHashChanges = stateChanges;
    return s;
}

// The watched values come from the state and the editor's effective frame;
// a tick with neither moved takes the part it folded last.
std::uint64_t Tembra3ModuleVisual::watchedSignature(std::uint64_t stateChanges, std::uint64_t frames)
{
    // Both counters must be known and unchanged, since either source can alter an effective value
    // by itself.
    if (stateChanges != 0 && frames != 0 && stateChanges == watchedHashChanges && frames == watchedHashFrames)
        return watchedHash;
    ++watchedReads;
    std::uint64_t s = signatureSeed;
    for (const auto& id : watchedIds)
        fold(s, floatBits(value(id)));
    watchedHash = s;
    watchedHashChanges = stateChanges;
    watchedHashFrames = frames;
    return s;
}

// Adds to the watched part whatever this kind shows beyond it. For vector and scene tiles the call
// also updates shownPosition, so it is more than a pure calculation.
std::uint64_t Tembra3ModuleVisual::signature(const tembra::VisualTelemetry& telemetry, bool live, float lorenz,
                                             std::uint64_t stateChanges, std::uint64_t frames)
{
    std::uint64_t s = watchedSignature(stateChanges, frames);

    switch (kind)
    {
    case Kind::lfo:
    {
        // Two independent switches packed into the values 0 to 3.
        s ^= (lorenz >= 0.5f ? 1u : 0u) + (value(lfoPrefix() + "VectorStateV168") >= 0.5f ? 2u : 0u);
        // Only as many points as the curve has are folded, so edits to unused points cause no
        // repaint.
        const auto curve = customLfoCurve();
        for (size_t i = 0; i < static_cast<size_t>(curve.pointCount); ++i)
        {
            fold(s, floatBits(curve.pointX[i]));
            fold(s, floatBits(curve.pointY[i]));
            fold(s, floatBits(curve.pointShape[i]));
        }
        break;
    }
    case Kind::warp:
        // Compares the bank by address: swapping in another bank object changes the signature,
        // while editing the same object in place does not.
        s ^= static_cast<std::uint64_t>(
            reinterpret_cast<std::uintptr_t>(processor.getOscillatorWavetableBank(index).get()));
        break;
    case Kind::fxFlow:
    {
        const auto at = [this](int position)
        {
            // Packs slot and branch into one number, distinct for branches 0 to 2: slot 5 on
            // branch 1 gives 16. Folding by position makes a reorder visible even when the same
            // slots are in use.
            return static_cast<std::int64_t>(processor.getFxSlotAtPosition(position)) * 3
                + processor.getFxSlotBranch(position);
        };
        fold(s, static_cast<std::uint64_t>(at(0) ^ static_cast<std::int64_t>(processor.getFxRackRoutingMode())));
        for (int position = 1; position < 16; ++position)
            fold(s, static_cast<std::uint64_t>(at(position)));
        break;
    }
    case Kind::macroCards:
    case Kind::macros:
        fold(s, macroSignature(stateChanges));
        break;
    case Kind::vector:
    case Kind::scene:
    {
        shownPosition = basePosition();
        if (live && telemetry.activeVoiceCount >= 1)
            shownPosition = { telemetry.vectorPosition[0], telemetry.vectorPosition[1] };
        // Rounded to steps of 1/2048, so smaller drifts do not repaint. X is shifted above the low
        // 16 bits to keep it apart from Y: 0.5 and 0.25 give 1024 * 65536 and 512.
        const auto qx = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(shownPosition.x) * 2048.0));
        const auto qy = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(shownPosition.y) * 2048.0));
        s ^= static_cast<std::uint64_t>(qx * 65536) ^ static_cast<std::uint64_t>(qy);
        break;
    }
    case Kind::flow:
    case Kind::unison:
    case Kind::sequence:
    case Kind::envelope:
        break;
    }
    return s;
}

// Points an envelope tile at another envelope. The list is rebuilt after the index changes, which
// also drops the cached hash, and the repaint is requested outright without waiting for the next
// tick.
void Tembra3ModuleVisual::setEnvelopeIndex(int envelope)
{
    if (kind != Kind::envelope)
        return;
    index = juce::jlimit(0, 3, envelope);
    fillWatchedIds();
    lastSignature = 0;
    requestRepaint();
}

int Tembra3ModuleVisual::lfoWaveform() const
{
    const auto whole = [](float v, int low, int high)
    { return std::isfinite(v) ? juce::jlimit(low, high, static_cast<int>(v)) : low; };
    // The first four LFOs store waveforms 4 and 5 in a separate extension parameter, which
    // overrides the base choice: extension 2 with wave 1 gives 5. Later LFOs hold 0 to 5 in one
    // parameter.
    if (index < 4)
    {
        const int extension = whole(watched(lfoWaveExtension), 0, 2);
        if (extension == 1)
            return 4;
        if (extension == 2)
            return 5;
        return whole(watched(lfoWave), 0, 3);
    }
    return whole(watched(lfoWave), 0, 5);
}

// A stored level of 100 or less is used; anything above 100, a NaN or a missing cell falls back to
// the LFO's amount. The test looks at the stored value, but the result is the effective one, so 80
// yields 0.8.
float Tembra3ModuleVisual::lfoSourceLevel() const
{
    const juce::String levelId = lfoPrefix() + "LevelV47";
    const auto* cell = processor.getParameterState().getRawParameterValue(levelId);
    const float stored
        = cell != nullptr ? cell->load(std::memory_order_relaxed) : std::numeric_limits<float>::quiet_NaN();
    const float level = stored <= 100.0f ? value(levelId) : watched(lfoAmount); // NaN compares false
    return level * 0.01f;
}

tembra::BreakpointCurve Tembra3ModuleVisual::customLfoCurve() const
{
    return tembra::ui::lfoPreviewCurve(reader(), lfoPrefix());
}

// Order of precedence: a nonzero factory map, then the bank's own position if enabled, then the
// plain vector position. All are percentages, scaled here to fractions.
juce::Point<float> Tembra3ModuleVisual::basePosition() const
{
    const float rawMap = value("sceneFactoryMap");
    const int map = std::isfinite(rawMap) ? static_cast<int>(rawMap) : 0;
    if (map != 0)
        return { value("sceneFactory" + juce::String(map) + "X") * 0.01f,
            value("sceneFactory" + juce::String(map) + "Y") * 0.01f };
    if (value("sceneOwnXY") >= 0.5f)
    {
        const juce::String bank(sceneBank());
        return { value("scenePosition" + bank + "X") * 0.01f, value("scenePosition" + bank + "Y") * 0.01f };
    }
    return { value("vectorX") * 0.01f, value("vectorY") * 0.01f };
}

// The custom bank is number 3 and overrides the home choice, which covers 0 to 2; a non-finite
// choice reads as 0.
int Tembra3ModuleVisual::sceneBank() const
{
    if (value("sceneCustomEnabled") >= 0.5f)
        return 3;
    const float bank = value("homeSceneBank");
    return std::isfinite(bank) ? juce::jlimit(0, 2, static_cast<int>(bank)) : 0;
}

void Tembra3ModuleVisual::mouseDoubleClick(const juce::MouseEvent&)
{
    if (kind != Kind::lfo || lorenzMode() || !makeCurveEditor)
        return;
    // Closed before the editor is replaced, because an open box still refers to the old one.
    callOutBox.reset();
    curveEditor = makeCurveEditor(index + 1);
    if (curveEditor == nullptr)
        return;
    curveEditor->setSize(480, 220);
    auto* top = getTopLevelComponent();
    // The box becomes a child of the top-level component, so the area it points at must be in that
    // component's coordinates. The editor already has its size, which the box needs to lay itself
    // out.
    const auto area = top->getLocalArea(this, getLocalBounds());
    callOutBox = std::make_unique<juce::CallOutBox>(*curveEditor, area, top);
    // The last argument tells JUCE not to delete the box on dismissal; the unique_ptr owns it.
    callOutBox->enterModalState(true, nullptr, false);
}

// The region known to be fully covered, or an empty rectangle if there is none. The inset of 6
// exceeds the half unit plus the corner radius of 5, so the rectangle stays clear of the rounded
// corners.
juce::Rectangle<float> Tembra3ModuleVisual::opaqueInterior() const
{
    const auto* lnf = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    if (kind != Kind::lfo || lnf == nullptr || getHeight() < 61 || !lnf->getPalette().well.isOpaque())
        return {};
    // The well is the tile less half a unit, its corners of radius 5.
    return getLocalBounds().toFloat().reduced(6.0f);
}

// Draws nothing under a foreign look and feel, which has no palette to offer, nor for envelopes.
// An LFO tile below 61 high gets the small curve; a taller one shows the painter's frame if there
// is one and otherwise draws the curve directly.
void Tembra3ModuleVisual::paint(juce::Graphics& g)
{
    auto* tembraLookAndFeel = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (tembraLookAndFeel == nullptr || kind == Kind::envelope)
        return;
    const auto& palette = tembraLookAndFeel->getPalette();
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    if (kind == Kind::lfo)
    {
        if (h < 61.0f)
            miniCurve(g, bounds, palette);
        else if (!paintCurveFrame(g))
            lfoCurve(g, bounds, palette);
        return;
    }
    if (kind == Kind::macroCards)
    {
        macroCards(g, bounds, palette);
        return;
    }

    tembra::ui::module::panel(g, { x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f) }, palette,
        palette.accent, false, false);
    // The sequence gets slimmer margins above and below. A 200 by 100 tile leaves 172 by 76 for
    // most kinds but 172 by 92 here; the limits at 0 keep tiny tiles from yielding negative sizes.
    const float v = kind == Kind::sequence ? 4.0f : 12.0f;
    const juce::Rectangle<float> inner { x + 14.0f, y + v, std::max(w - 28.0f, 0.0f), std::max(h - 2.0f * v, 0.0f) };
    switch (kind)
    {
    case Kind::vector:
    case Kind::scene:
        vector(g, inner, palette);
        break;
    case Kind::flow:
        flow(g, inner, palette);
        break;
    case Kind::warp:
        warp(g, inner, palette);
        break;
    case Kind::unison:
        unison(g, inner, palette);
        break;
    case Kind::macros:
        macros(g, inner, palette);
        break;
    case Kind::sequence:
        sequence(g, inner, palette);
        break;
    case Kind::fxFlow:
        fxFlow(g, inner, palette);
        break;
    case Kind::macroCards:
    case Kind::lfo:
    case Kind::envelope:
        break;
    }
}

void Tembra3ModuleVisual::resized() { }
