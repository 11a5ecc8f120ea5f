// ModulatorSnapshot: fills the modulation share of the engine's parameter
// record from the cached host parameter values, once per block: LFOs 1 to 8,
// envelopes 2 to 8 with the audio followers of 5 to 8, the envelope-wide
// contours and switches, MSEGs 1 to 4, the macro values, the 64 matrix routes
// and their 16 transfer curves.
//
// Two parameter generations meet here. LFOs 1 to 4 and envelopes 2 to 4 read
// the first generation (values divided by 100 or 1000, clamped); LFOs 5 to 8
// and envelopes 5 to 8 the later one (multiplied by 0.01 or 0.001, mostly
// unclamped); the two forms differ in the last bit, so each keeps its own.
//
// A route's source, via and destinations are spread over a base parameter and
// later extensions. Sources and vias layer: each set extension replaces the
// code, the newest set one wins. Destinations go widest first: the first
// extension that holds a valid code decides. A route with an FX destination
// drives no synth destination; a synth destination "LFO n Rate Position" is
// turned into an LFO-rate target (see rewriteRatePositionTargets).
//
// bind() resolves every ID once [message]; fill() reads through the stored
// indices only: no string, no lookup, no allocation [audio].
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/records/SynthParameters.h"

#include <array>
#include <cstdint>

namespace tembra::snapshot
{
// The conversion rules of this family as plain functions, so that values a
// host cannot set through a parameter's range can still be checked. [any]
namespace modulation
{
// Sync division index 0..32 (clamped) to a length in beats: 1/64 note up to
// 16 bars in steps of straight, dotted and triplet.
float syncDivisionBeats(float division) noexcept;
// "LevelV47" fields: -100..100 as -1..1; anything above 100 (the default 101)
// is 2, a "not set" marker outside the level range.
float signedLevel(float value) noexcept;
// Seed fields: clamp 0..16777215, 0 when not finite.
std::uint32_t seed(float value) noexcept;

// Route source or via code 0..48 from the base choice and its four extensions.
int sourceCode(float base, float v6, float v47, float noteEvent, float lorenzZ) noexcept;
// Route synth destination 0..2026: the widest valid extension wins.
int synthDestination(float v2, float wide, float code, float base) noexcept;
// Route FX destination 0..496: an out-of-range wide or code value gives 0.
int fxDestination(float wide, float code, float base) noexcept;

// MSEG point structure.
int msegPointCount(float value) noexcept;                       // 2..32
int msegLoopStart(float value, int pointCount) noexcept;
int msegLoopEnd(float value, int loopStart, int pointCount) noexcept;
int msegSustainPoint(float value, int pointCount) noexcept;
int msegSyncRate(float syncRate, float syncExtension) noexcept;  // 0..12
} // namespace modulation

class ModulatorSnapshot
{
public:
    static constexpr int routeCount = 64;

    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;

    // Destination codes of one route as the editor and the preset code read
    // them: no FX-over-synth rule, no rate-position rewrite. The synth form
    // gives 0 for a route index outside 0..63; the FX form clamps it. [any]
    int synthModTarget(const RawParameterCache& cache, int route) const noexcept;
    int fxModTarget(const RawParameterCache& cache, int route) const noexcept;

    // Turns every slot whose synth destination is "LFO 1 Rate Position" ..
    // "LFO 8 Rate Position" into an LFO-rate target (when it has no FX
    // destination) and clears the synth destination. fill() applies it to all
    // 72 slots; the scene lane slots, filled later, get the same rewrite there.
    static void rewriteRatePositionTargets(SynthVoiceParameters& p) noexcept;

private:
    // Looks up every ID (the process's first binding).
    void bindEach(RawParameterCache& cache);
    struct LfoIds
    {
        int wave = -1, waveExtension = -1, rate = -1, rateExtended = -1, useRateExtended = -1, phase = -1;
        int firstNote = -1, transportRetrigger = -1, retrigger = -1, scope = -1, tempoSync = -1, syncDivision = -1;
        int polarity = -1, delay = -1, fadeIn = -1, slew = -1, zadedShape = -1, zadedSmooth = -1, zadedSeed = -1;
        int amount = -1, oneShot = -1, skew = -1, count = -1;
        std::array<int, BreakpointCurve::maximumPoints> x {}, y {}, curve {};
        int shapeCircuit = -1, lorenz = -1, vectorState = -1, shapeMorph = -1, vectorSyncBeats = -1;
        int shiftBits = -1, shiftFlip = -1, shiftSeed = -1;
        // LFO-wide values
        int rateBase = -1, rateLaw = -1, syncGrid = -1, level = -1, enabled = -1;
    };

    struct EnvelopeIds
    {
        int attack = -1, decay = -1, sustain = -1, release = -1, hold = -1, delay = -1;
        int attackCurve = -1, decayCurve = -1, releaseCurve = -1, velocity = -1, retrigger = -1, loop = -1;
        int amount = -1, loopSpeed = -1, adMode = -1, timeScale = -1;
    };

    struct FollowerIds
    {
        int mode = -1, input = -1, gain = -1, attack = -1, release = -1, threshold = -1;
    };

    // ENV 1..4 contours and vector sync; the rest only for ENV 2..4.
    struct EnvelopeShapeIds
    {
        int attackContour = -1, decayContour = -1, releaseContour = -1, sustainContour = -1, vectorSync = -1;
        int level = -1, vectorTime = -1, triggerSource = -1, grainTrigger = -1, cycleGate = -1;
    };

    struct MsegIds
    {
        int functionRate = -1, functionSync = -1, functionSyncGrid = -1, envelopeMode = -1, mode = -1, scope = -1;
        int rateMode = -1, duration = -1, durationExtended = -1, useDurationExtended = -1, syncExtension = -1;
        int syncRate = -1, transportRetrigger = -1, retrigger = -1, polarity = -1, curveLaw = -1;
        int instantTimes = -1, usePointTimes = -1, pointCount = -1, loopStart = -1, loopEnd = -1, sustainPoint = -1;
        std::array<int, msegMaximumPoints> level {}, time {};
        std::array<int, msegMaximumPoints - 1> curve {}, segmentType {};
    };

    struct RouteIds
    {
        int enabled = -1, amount = -1, polarity = -1, curve = -1, curveMode = -1, smoothing = -1;
        int sourceShape = -1, viaShape = -1, squaredFxOutput = -1, rateTarget = -1;
        int sourceTransfer = -1, viaTransfer = -1, viaInverted = -1;
        int synthTargetV2 = -1, synthTargetWide = -1, synthTargetCode = -1, destination = -1;
        int fxTargetWide = -1, fxTargetCode = -1, fxTarget = -1;
        int source = -1, sourceV6 = -1, sourceV47 = -1, sourceNoteEvent = -1, sourceLorenzZ = -1;
        int via = -1, viaV6 = -1, viaV47 = -1, viaNoteEvent = -1, viaLorenzZ = -1;
    };

    struct TransferIds
    {
        int count = -1;
        std::array<int, BreakpointCurve::maximumPoints> x {}, y {}, curve {};
    };

    void fillLfos(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept;
    void fillEnvelopes(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept;
    void fillMsegs(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept;
    void fillRoutes(const RawParameterCache& c, const MacroRouteRanges* ranges, SynthVoiceParameters& p) const noexcept;

    static constexpr int firstMacroSource = 8, lastMacroSource = 15;
    void fillTransferCurves(const RawParameterCache& c, SynthVoiceParameters& p) const noexcept;

    std::array<LfoIds, SynthVoiceParameters::lfoCount> lfos {};
    std::array<EnvelopeIds, SynthVoiceParameters::envelopeCount - 1> envelopes {}; // ENV 2..8
    std::array<FollowerIds, 4> followers {};                                       // ENV 5..8
    std::array<EnvelopeShapeIds, 4> envelopeShapes {};                             // ENV 1..4
    int envelopeCurveLaw = -1, envelopeDurationPosition = -1, envelopeNoteStartModulation = -1;
    std::array<MsegIds, SynthVoiceParameters::msegCount> msegs {};
    std::array<int, SynthVoiceParameters::macroCount> macros {};
    int midiCcNumber = -1;
    std::array<RouteIds, routeCount> routes {};
    std::array<TransferIds, SynthVoiceParameters::customCurveCount> transfers {};
};
} // namespace tembra::snapshot
