// Route preparation and evaluation of the modulation matrix.
#include "engine/modulation/ModulationMatrix.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

namespace tembra
{
namespace
{
constexpr float twoPi = 6.2831855f;
// Used as a field limit, infinity makes clampKeepNan hand the value back unchanged, so unlimited
// fields need no branch of their own.
constexpr float unlimited = std::numeric_limits<float>::infinity();

constexpr std::int32_t codeOf(ModSource s) { return static_cast<std::int32_t>(s); }
constexpr std::int32_t codeOf(ModDestination d) { return static_cast<std::int32_t>(d); }
constexpr std::int32_t codeOf(FxModDestination d) { return static_cast<std::int32_t>(d); }

// Clamp that lets a NaN through, as the frame limits and polarity clamps do
// (v < lo ? lo : v > hi ? hi : v, written so that a loop doing only this
// vectorises; GCC leaves it scalar when more arithmetic follows in the loop).
inline float clampKeepNan(float v, float lo, float hi) noexcept
{
    // The argument order carries the NaN rule: std::max and std::min return their first argument
    // when the comparison is false, as it is with a NaN. With v moved to second place, a NaN would
    // turn into a limit.
    return std::min(std::max(v, lo), hi);
}

inline float finiteOr(float v, float fallback) noexcept
{
    // Replaces both infinities as well as NaN, where clampKeepNan would turn an infinity into a
    // limit and keep a NaN.
    return std::isfinite(v) ? v : fallback;
}

// ---------------------------------------------------------------- sources

constexpr std::int16_t sourceFloat(std::size_t byteOffset, int element = 0)
{
    // Turns a byte offset into a position in the record seen as a flat float array. With 4-byte
    // floats, offset 32 and element 3 give 32 / 4 + 3 = 11. The field must therefore hold floats.
    return static_cast<std::int16_t>(byteOffset / sizeof(float) + static_cast<std::size_t>(element));
}

// Float index inside ModulationSources of every source code; 0 reads nothing.
constexpr std::array<std::int16_t, modSourceCount> sourceIndex = [] {
    using S = ModulationSources;
    // The table starts as zeros, so a source code that is left out below would read the first
    // float of ModulationSources instead of failing. A new source code needs its own line here.
    std::array<std::int16_t, modSourceCount> t {};
    t[0] = -1;
    t[1] = sourceFloat(offsetof(S, lfo1));
    t[2] = sourceFloat(offsetof(S, lfo2));
    t[3] = sourceFloat(offsetof(S, env2));
    t[4] = sourceFloat(offsetof(S, env3));
    t[5] = sourceFloat(offsetof(S, velocity));
    t[6] = sourceFloat(offsetof(S, modWheel));
    t[7] = sourceFloat(offsetof(S, aftertouch));
    // Codes 8 to 15 are the ones isRangeSource accepts; the two places have to stay in step.
    for (int k = 0; k < 8; ++k)
        t[static_cast<std::size_t>(8 + k)] = sourceFloat(offsetof(S, macros), k);
    t[16] = sourceFloat(offsetof(S, mseg1));
    t[17] = sourceFloat(offsetof(S, mseg2));
    t[18] = sourceFloat(offsetof(S, env1));
    t[19] = sourceFloat(offsetof(S, keyTrack));
    t[20] = sourceFloat(offsetof(S, noteRandom));
    t[21] = sourceFloat(offsetof(S, gate));
    t[22] = sourceFloat(offsetof(S, pitchBend));
    t[23] = sourceFloat(offsetof(S, channelPressure));
    t[24] = sourceFloat(offsetof(S, polyPressure));
    t[25] = sourceFloat(offsetof(S, vectorMotionX));
    t[26] = sourceFloat(offsetof(S, vectorMotionY));
    t[27] = sourceFloat(offsetof(S, mpeTimbre));
    t[28] = sourceFloat(offsetof(S, lfo3));
    t[29] = sourceFloat(offsetof(S, lfo4));
    t[30] = sourceFloat(offsetof(S, env4));
    t[31] = sourceFloat(offsetof(S, releaseVelocity));
    t[32] = sourceFloat(offsetof(S, midiCc));
    t[33] = sourceFloat(offsetof(S, mpePressure));
    t[34] = sourceFloat(offsetof(S, lfo5));
    t[35] = sourceFloat(offsetof(S, lfo6));
    t[36] = sourceFloat(offsetof(S, lfo7));
    t[37] = sourceFloat(offsetof(S, lfo8));
    t[38] = sourceFloat(offsetof(S, env5));
    t[39] = sourceFloat(offsetof(S, env6));
    t[40] = sourceFloat(offsetof(S, env7));
    t[41] = sourceFloat(offsetof(S, env8));
    t[42] = sourceFloat(offsetof(S, mseg3));
    t[43] = sourceFloat(offsetof(S, mseg4));
    t[44] = sourceFloat(offsetof(S, noteRandom2));
    t[45] = sourceFloat(offsetof(S, noteAlternate1));
    t[46] = sourceFloat(offsetof(S, noteAlternate2));
    t[47] = sourceFloat(offsetof(S, lfo1LorenzZ));
    t[48] = sourceFloat(offsetof(S, lfo2LorenzZ));
    for (int k = 0; k < 8; ++k)
        t[static_cast<std::size_t>(49 + k)] = sourceFloat(offsetof(S, customLanes), k);
    return t;
}();

// Reads one source as it stands in the record, without clamping or sign handling. Code 0, negative
// codes and codes past the table give 0, so the -1 stored for code 0 is never used as an index.
[[gnu::always_inline]] inline float readSource(const ModulationSources& sources, std::int32_t code) noexcept
{
    if (code <= 0 || code >= modSourceCount)
        return 0.0f;
    return reinterpret_cast<const float*>(&sources)[sourceIndex[static_cast<std::size_t>(code)]];
}

inline bool negatedIn(const ModulationSources& sources, std::int32_t code) noexcept
{
    // The mask has 64 bits, one for each code from 0 to 63. The range test comes first because
    // shifting a 64-bit value by 64 or more, or by a negative count, is undefined.
    return code >= 0 && code <= 63 && ((sources.negatedSources >> code) & 1u) != 0;
}

// ---------------------------------------------------------------- voice frame

constexpr int voiceFrameFloats = static_cast<int>(sizeof(VoiceModulationFrame) / sizeof(float));

// Where a route's value lands in the voice frame. The value is multiplied by scale before it is
// added, so a route at full value 1 on a pitch destination adds 24.
struct FrameTarget
{
    std::int16_t index; // float index in VoiceModulationFrame, -1 none
    float scale;
};

constexpr std::int16_t frameFloat(std::size_t byteOffset, int element = 0)
{
    return sourceFloat(byteOffset, element);
}

// Field and scale of every fixed destination code.
constexpr std::array<FrameTarget, modFixedDestinationCount> destinationTargets = [] {
    using F = VoiceModulationFrame;
    // Each code from 1 up needs an entry. An unset one keeps index 0 and scale 0: its routes would
    // add nothing, and voiceFrameLimits could overwrite the limit of float 0 with 0.
    std::array<FrameTarget, modFixedDestinationCount> t {};
    t[0] = {-1, 0.0f};
    // The codes of the third and fourth oscillator do not follow those of the first two, so these
    // lists map each code to its element k. Code 17, for example, is oscWave element 2.
    const int oscWaveCodes[4] = {1, 2, 17, 18};
    const int oscPitchCodes[4] = {5, 6, 19, 20};
    const int oscPanCodes[4] = {7, 8, 21, 22};
    const int oscLevelCodes[4] = {9, 10, 23, 24};
    const int oscWarpCodes[4] = {15, 16, 25, 26};
    for (int k = 0; k < 4; ++k)
    {
        t[static_cast<std::size_t>(oscWaveCodes[k])] = {frameFloat(offsetof(F, oscWave), k), 1.0f};
        t[static_cast<std::size_t>(oscPitchCodes[k])] = {frameFloat(offsetof(F, oscPitch), k), 24.0f};
        t[static_cast<std::size_t>(oscPanCodes[k])] = {frameFloat(offsetof(F, oscPan), k), 1.0f};
        t[static_cast<std::size_t>(oscLevelCodes[k])] = {frameFloat(offsetof(F, oscLevel), k), 1.0f};
        t[static_cast<std::size_t>(oscWarpCodes[k])] = {frameFloat(offsetof(F, oscWarp), k), 1.0f};
        t[static_cast<std::size_t>(53 + k)] = {frameFloat(offsetof(F, oscCharacter), k), 1.0f};
        t[static_cast<std::size_t>(57 + k)] = {frameFloat(offsetof(F, oscDrift), k), 12.0f};
        t[static_cast<std::size_t>(61 + k)] = {frameFloat(offsetof(F, lfoRate), k), 4.0f};
        t[static_cast<std::size_t>(81 + k)] = {frameFloat(offsetof(F, lfoPhase), k), 1.0f};
        t[static_cast<std::size_t>(85 + k)] = {frameFloat(offsetof(F, lfoAmount), k), 1.0f};
        t[static_cast<std::size_t>(89 + k)] = {frameFloat(offsetof(F, envAmount), k), 1.0f};
        // Three stages per envelope lie side by side in both the codes and the field: k = 1 and
        // stage = 2 give code 65 + 3 + 2 = 70 and envTime element 5.
        for (int stage = 0; stage < 3; ++stage)
            t[static_cast<std::size_t>(65 + 3 * k + stage)] = {frameFloat(offsetof(F, envTime), 3 * k + stage), 4.0f};
    }
    t[3] = {frameFloat(offsetof(F, filter1Cutoff)), 60.0f};
    t[4] = {frameFloat(offsetof(F, filter1Resonance)), 1.0f};
    t[11] = {frameFloat(offsetof(F, filter2Cutoff)), 60.0f};
    t[12] = {frameFloat(offsetof(F, filter2Resonance)), 1.0f};
    t[13] = {frameFloat(offsetof(F, fmAmount)), 1.0f};
    t[14] = {frameFloat(offsetof(F, ringAmount)), 1.0f};
    t[27] = {frameFloat(offsetof(F, vectorX)), 1.0f};
    t[28] = {frameFloat(offsetof(F, vectorY)), 1.0f};
    t[29] = {frameFloat(offsetof(F, vectorMorph)), 1.0f};
    t[30] = {frameFloat(offsetof(F, allOscWave)), 1.0f};
    t[31] = {frameFloat(offsetof(F, allOscPitch)), 24.0f};
    t[32] = {frameFloat(offsetof(F, allOscWarp)), 1.0f};
    t[33] = {frameFloat(offsetof(F, ampLevel)), 1.0f};
    t[34] = {frameFloat(offsetof(F, subLevel)), 1.0f};
    t[35] = {frameFloat(offsetof(F, noiseLevel)), 1.0f};
    t[36] = {frameFloat(offsetof(F, bothFilterCutoff)), 60.0f};
    t[37] = {frameFloat(offsetof(F, bothFilterResonance)), 1.0f};
    t[38] = {frameFloat(offsetof(F, filter1Drive)), 24.0f};
    t[39] = {frameFloat(offsetof(F, filter1Mix)), 1.0f};
    t[40] = {frameFloat(offsetof(F, filter1KeyTrack)), 2.0f};
    t[41] = {frameFloat(offsetof(F, filter2Drive)), 24.0f};
    t[42] = {frameFloat(offsetof(F, filter2Mix)), 1.0f};
    t[43] = {frameFloat(offsetof(F, filter2KeyTrack)), 2.0f};
    t[44] = {frameFloat(offsetof(F, filterBalance)), 1.0f};
    t[45] = {frameFloat(offsetof(F, filterStereoSpread)), 1.0f};
    t[46] = {frameFloat(offsetof(F, filter1CutoffSpread)), 24.0f};
    t[47] = {frameFloat(offsetof(F, filter2CutoffSpread)), 24.0f};
    t[48] = {frameFloat(offsetof(F, unisonDetune)), 50.0f};
    t[49] = {frameFloat(offsetof(F, unisonStereoSpread)), 1.0f};
    t[50] = {frameFloat(offsetof(F, unisonCurve)), 1.0f};
    t[51] = {frameFloat(offsetof(F, unisonRandomDetune)), 50.0f};
    t[52] = {frameFloat(offsetof(F, unisonRandomPan)), 1.0f};
    t[77] = {frameFloat(offsetof(F, filter1VowelMorph)), 1.0f};
    t[78] = {frameFloat(offsetof(F, filter1FormantShift)), 24.0f};
    t[79] = {frameFloat(offsetof(F, filter2VowelMorph)), 1.0f};
    t[80] = {frameFloat(offsetof(F, filter2FormantShift)), 24.0f};
    return t;
}();

// Limit of every voice-frame float (+-limit); the LFO-rate targets are unlimited.
constexpr std::array<float, voiceFrameFloats> voiceFrameLimits = [] {
    using F = VoiceModulationFrame;
    std::array<float, voiceFrameFloats> limits {};
    // Starts at 1 because entry 0 has index -1, which must not be used to address the limits
    // array.
    for (int code = 1; code < modFixedDestinationCount; ++code)
    {
        const auto target = destinationTargets[static_cast<std::size_t>(code)];
        float limit = 1.0f;
        // The limit is derived from the scale, so changing a scale in destinationTargets changes
        // the limit too. A scale of 60 allows 96, which means two full routes, 120 in sum, stop at
        // 96. A scale of 24 allows 48 for the five pitch codes and 24 otherwise; other scales are
        // their own limit.
        if (target.scale == 60.0f)
            limit = 96.0f;
        else if (target.scale == 24.0f)
            limit = (code == 5 || code == 6 || code == 19 || code == 20 || code == 31) ? 48.0f : 24.0f;
        else
            limit = target.scale;
        limits[static_cast<std::size_t>(target.index)] = limit;
    }
    // No fixed destination code reaches these floats, so without this loop their limit would stay
    // 0 and the clamp would erase each LFO-rate sum.
    for (int k = 0; k < modulationLfoRateTargetCount; ++k)
        limits[static_cast<std::size_t>(frameFloat(offsetof(F, lfoRateTarget), k))] = unlimited;
    return limits;
}();

// Fields whose non-finite sum becomes 0: LFO phase, LFO amount, ENV amount.
constexpr std::int16_t lfoPhaseFirst = frameFloat(offsetof(VoiceModulationFrame, lfoPhase));
constexpr std::int16_t lfoAmountFirst = frameFloat(offsetof(VoiceModulationFrame, lfoAmount));
constexpr std::int16_t envAmountFirst = frameFloat(offsetof(VoiceModulationFrame, envAmount));

inline float* floatsOf(VoiceModulationFrame& frame) noexcept
{
    // voiceFrameFloats comes from an integer division that drops a remainder. This check stops the
    // build if the frame's size is not a whole number of floats.
    static_assert(sizeof(VoiceModulationFrame) == voiceFrameFloats * sizeof(float));
    return reinterpret_cast<float*>(&frame);
}

// Floats that a non-finite sum leaves at 0 (LFO phases and amounts, envelope amounts).
inline bool zeroWhenNotFinite(std::int16_t index) noexcept
{
    // Relies on each of the three fields being four consecutive floats, the same four elements
    // that destinationTargets fills for k = 0 to 3.
    return (index >= lfoPhaseFirst && index < lfoPhaseFirst + 4) || (index >= lfoAmountFirst && index < lfoAmountFirst + 4)
           || (index >= envAmountFirst && index < envAmountFirst + 4);
}

// Applies the final rule of one voice field to its finished sum. The clamp runs first, so an
// infinite sum has already become plus or minus a finite limit; what the later check still turns
// into 0 is a NaN. Fields outside the three listed groups keep a NaN.
inline float limitVoiceField(std::int16_t index, float value) noexcept
{
    const auto k = static_cast<std::size_t>(index);
    value = clampKeepNan(value, -voiceFrameLimits[k], voiceFrameLimits[k]);
    return zeroWhenNotFinite(index) ? finiteOr(value, 0.0f) : value;
}

inline bool anyBelowZero(const float* row, int n) noexcept
{
    // Visits the whole row without an early exit. Negative zero and NaN do not count as below
    // zero, so neither forces a route onto the slower path.
    bool below = false;
    for (int j = 0; j < n; ++j)
        below |= row[j] < 0.0f;
    return below;
}

// applyVoiceLimits on the listed floats only: a frame evaluation starts from
// zeros, which every limit keeps, so the floats no route reached need nothing.
void applyVoiceLimitsAt(VoiceModulationFrame& frame, const std::int16_t* indices, int count) noexcept
{
    // The list may name the same float more than once, since several routes can share a target.
    // That does no harm because limiting an already limited value changes nothing. The call has to
    // come after the last addition, as earlier clamping would change how opposite routes cancel.
    float* v = floatsOf(frame);
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(indices[i]);
        v[k] = limitVoiceField(indices[i], v[k]);
    }
}

// ---------------------------------------------------------------- FX part

constexpr int fxFrameFloats = static_cast<int>(sizeof(FxModulationFrame) / sizeof(float));
constexpr int fxArrayCount = 16; // per-slot arrays before fxParameter

inline float* floatsOf(FxModulationFrame& frame) noexcept
{
    return reinterpret_cast<float*>(&frame);
}

// Scale (= limit where limited) of the 16 per-slot arrays, in declared order:
// input, output, squared output, mix, Vortrix x4, Ferrix x4, Glowmelt x4.
constexpr std::array<float, fxArrayCount> fxArrayScale {24.0f, 12.0f, 1.0f, 1.0f, 1.0f, 4.0f, 1.0f, 1.0f,
                                                        1.0f,  4.0f,  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f};
// The per-slot array that replaces array 1 when a route asks for squared output, and the one that
// applyFxLimits passes over.
constexpr int fxOutputSquaredArray = 2;
constexpr int fxVortrixFirstArray = 4;
constexpr int fxFerrixFirstArray = 8;
constexpr int fxGlowmeltFirstArray = 12;

// Position and scale in the FX frame; an index of -1 means that the route has no FX target.
struct FxTarget
{
    std::int16_t index;
    float scale;
};

// Decodes an FX destination code into a float index. Slots 0 to 7 and 8 to 15 have separate code
// blocks: 1 to 24 and 121 to 144 for input, output and mix, 25 to 120 and 145 to 240 for the three
// units. Codes 241 to 496 address fxParameter.
FxTarget fxTargetOf(std::int32_t code, bool squaredOutput) noexcept
{
    // Each array holds one float per slot and the arrays follow one another, so an entry sits at
    // array times the slot count, plus the slot.
    const auto arrayEntry = [](int array, int slot) {
        return FxTarget {static_cast<std::int16_t>(array * fxModulationSlotCount + slot),
                         fxArrayScale[static_cast<std::size_t>(array)]};
    };
    // The codes of a slot come in threes, while four arrays serve them: which = 0 takes array 0, 1
    // takes array 1 or, with squaredOutput, array 2, and 2 takes array 3.
    const auto ioEntry = [&](int slot, int which) {
        if (which == 1 && squaredOutput)
            return arrayEntry(fxOutputSquaredArray, slot);
        return arrayEntry(which == 0 ? 0 : (which == 1 ? 1 : 3), slot);
    };
    // Code 5 gives slot 4 / 3 = 1 and remainder 1, so it aims at output of slot 1 with scale 12,
    // or at the squared output with scale 1.
    if (code >= 1 && code <= 24)
        return ioEntry((code - 1) / 3, (code - 1) % 3);
    // Same layout shifted by eight slots: code 144 gives slot 8 + 23 / 3 = 15 and remainder 2, the
    // mix.
    if (code >= 121 && code <= 144)
        return ioEntry(8 + (code - 121) / 3, (code - 121) % 3);
    const int unitFirst[3] = {25, 57, 89};
    const int unitFirstUpper[3] = {145, 177, 209};
    const int unitArray[3] = {fxVortrixFirstArray, fxFerrixFirstArray, fxGlowmeltFirstArray};
    for (int u = 0; u < 3; ++u)
    {
        // Four codes per slot and eight slots per block. Code 62 lies 5 past the second unit's
        // start at 57, so it takes array 8 + 1 = 9 of slot 1, with scale 4.
        if (code >= unitFirst[u] && code < unitFirst[u] + 32)
            return arrayEntry(unitArray[u] + (code - unitFirst[u]) % 4, (code - unitFirst[u]) / 4);
        // The upper block of the same unit: code 183 is 6 past 177, which gives array 8 + 2 = 10
        // of slot 8 + 1 = 9.
        if (code >= unitFirstUpper[u] && code < unitFirstUpper[u] + 32)
            return arrayEntry(unitArray[u] + (code - unitFirstUpper[u]) % 4, 8 + (code - unitFirstUpper[u]) / 4);
    }
    // These floats start right after the 16 per-slot arrays, so code 241 is the first of them. The
    // scale is 1 for the whole block.
    if (code >= 241 && code <= 496)
        return {static_cast<std::int16_t>(fxArrayCount * fxModulationSlotCount + (code - 241)), 1.0f};
    // Reached for code 0 and for codes above 496. The index of -1 is what evaluateFrame tests
    // before it writes to the FX frame.
    return {-1, 0.0f};
}

// Limits the per-slot arrays for all slots after the sums are complete. Floats that no route
// touched are 0 and stay 0. The fxParameter floats lie behind the last array, so the loop does not
// reach them and they keep their plain sums.
void applyFxLimits(FxModulationFrame& frame) noexcept
{
    float* v = floatsOf(frame);
    for (int array = 0; array < fxArrayCount; ++array)
    {
        // The squared output keeps its sum unlimited, although its entry in fxArrayScale is still
        // used as the route scale.
        if (array == fxOutputSquaredArray)
            continue;
        const float limit = fxArrayScale[static_cast<std::size_t>(array)];
        float* values = v + array * fxModulationSlotCount;
        for (int s = 0; s < fxModulationSlotCount; ++s)
            values[s] = clampKeepNan(values[s], -limit, limit);
    }
}

// ---------------------------------------------------------------- shaping

// Exponential shape of a 0..1 value; the caller skips it for a shape of 0.
inline float exponentialShape(float x, float shape) noexcept
{
    // Computes (e^(kx) - 1) / (e^k - 1), which keeps 0 at 0 and 1 at 1. A positive shape bends the
    // middle down and a negative one up: x = 0.5 becomes about 0.27 for shape 2 and about 0.73 for
    // shape -2.
    x = std::clamp(x, 0.0f, 1.0f);
    // Near a shape of 0 the quotient approaches 0 / 0 while the curve approaches a straight line,
    // so x is returned as clamped.
    if (std::fabs(shape) >= 1e-5f)
    {
        // Bounding the shape keeps the exponential well inside float range; without it a large
        // shape would give infinity divided by infinity.
        const float k = std::clamp(shape, -20.0f, 20.0f);
        x = std::expm1(x * k) / std::expm1(k);
    }
    return x;
}

inline bool isRangeSource(std::int32_t code) noexcept
{
    return code >= 8 && code <= 15;
}

inline bool isRatePosition(std::int32_t destination) noexcept
{
    // Works only while the eight rate-position enumerators keep consecutive values from
    // lfo1RatePosition to lfo8RatePosition; normalisedSlot computes the LFO number from the same
    // order.
    return destination >= codeOf(ModDestination::lfo1RatePosition)
           && destination <= codeOf(ModDestination::lfo8RatePosition);
}

// Codes stored below 0 mean "None"; non-finite numbers become 0 so a bad
// value can never reach a frame. With `ratePositions`, destinations that name
// an LFO rate position become LFO-rate targets (or are dropped beside an FX
// target).
ModulationSlot normalisedSlot(const ModulationSlot& in, bool ratePositions) noexcept
{
    // The result can be normalised again without changing, which matters because prepare passes
    // the stored, already normalised slots back through setSlots.
    ModulationSlot s = in;
    if (codeOf(s.source) < 0)
        s.source = ModSource::none;
    if (codeOf(s.via) < 0)
        s.via = ModSource::none;
    if (codeOf(s.destination) < 0)
        s.destination = ModDestination::none;
    if (codeOf(s.fxDestination) < 0)
        s.fxDestination = FxModDestination::none;
    const auto d = codeOf(s.destination);
    // Runs after negative FX codes have become none, so such a code does not count as an FX target
    // here.
    if (ratePositions && isRatePosition(d))
    {
        s.destination = ModDestination::none;
        // lfoRateTarget counts from 1: lfo1RatePosition gives 1 and lfo8RatePosition gives 8. The
        // isEffective test and evaluateFrame both take values below 1 as no rate target.
        if (s.fxDestination == FxModDestination::none)
            s.lfoRateTarget = d - (codeOf(ModDestination::lfo1RatePosition) - 1);
    }
    s.amount = finiteOr(s.amount, 0.0f);
    s.curveAmount = finiteOr(s.curveAmount, 0.0f);
    s.smoothingSeconds = finiteOr(s.smoothingSeconds, 0.0f);
    s.sourceShape = finiteOr(s.sourceShape, 0.0f);
    s.viaShape = finiteOr(s.viaShape, 0.0f);
    s.rangeMinimum = finiteOr(s.rangeMinimum, 0.0f);
    s.rangeMaximum = finiteOr(s.rangeMaximum, 0.0f);
    return s;
}

// Decides whether a slot takes part in evaluation at all. It needs to be enabled, to have a source
// and at least one target, and to be able to give something other than 0. It expects a normalised
// slot, since the tests compare codes with 0.
bool isEffective(const ModulationSlot& s) noexcept
{
    if (!s.enabled || codeOf(s.source) == 0)
        return false;
    const bool hasTarget = codeOf(s.destination) != 0 || codeOf(s.fxDestination) != 0 || s.lfoRateTarget >= 1;
    if (!hasTarget)
        return false;
    // With its range on, a range source ignores the amount, so an amount of 0 does not silence it.
    // Only a range whose two ends are both 0 does.
    if (isRangeSource(codeOf(s.source)) && s.rangeEnabled)
        return s.rangeMinimum != 0.0f || s.rangeMaximum != 0.0f;
    return s.amount != 0.0f;
}

// Tells whether a slot has become a different connection, in which case setSlots restarts its
// smoother. Amounts, shape values and range ends are left out on purpose of this test: when just
// those move, the smoother keeps its state and glides to the new value.
bool routingDiffers(const ModulationSlot& a, const ModulationSlot& b) noexcept
{
    return a.enabled != b.enabled || a.source != b.source || a.destination != b.destination
           || a.fxDestination != b.fxDestination || a.lfoRateTarget != b.lfoRateTarget || a.via != b.via
           || a.polarityMode != b.polarityMode || a.curveMode != b.curveMode || a.sourceCurve != b.sourceCurve
           || a.viaCurve != b.viaCurve || a.viaInverted != b.viaInverted;
}

inline float clampedSmoothing(float seconds) noexcept
{
    // Smoothing times are held between 0 and 0.2 seconds; 0 means that the route is not smoothed.
    return std::clamp(seconds, 0.0f, 0.2f);
}

inline ModSourcePolarity polarityOf(bool unipolar) noexcept
{
    return unipolar ? ModSourcePolarity::unipolar : ModSourcePolarity::bipolar;
}

inline float clampToPolarity(float v, ModSourcePolarity polarity) noexcept
{
    return polarity == ModSourcePolarity::unipolar ? clampKeepNan(v, 0.0f, 1.0f) : clampKeepNan(v, -1.0f, 1.0f);
}

// A direct route's values from its source row: clamped to the source's
// polarity, times the amount. Two passes: GCC vectorises the clamp alone,
// not with the product in the same loop.
void directValues(const ModulationMatrix::PreparedRoute& p, const float* row, int m, float* values) noexcept
{
    // The two polarities differ in the lower end alone, so the choice is made once here and the
    // loop stays free of branches.
    const float lo = p.sourcePolarity == ModSourcePolarity::unipolar ? 0.0f : -1.0f;
    for (int j = 0; j < m; ++j)
        values[j] = clampKeepNan(row[j], lo, 1.0f);
    const float amount = p.amount;
    for (int j = 0; j < m; ++j)
        values[j] *= amount;
}

// out += values * scale (scale taken by value: out may alias the route records).
void addScaled(const float* values, float scale, int m, float* out) noexcept
{
    for (int j = 0; j < m; ++j)
        out[j] += values[j] * scale;
}
} // namespace

// ---------------------------------------------------------------- free functions

namespace
{
[[gnu::always_inline]] inline float convertPolarity(float value, ModSourcePolarity sourcePolarity, ModPolarityMode mode) noexcept
{
    const bool unipolar = sourcePolarity == ModSourcePolarity::unipolar;
    const float v = clampToPolarity(value, sourcePolarity);
    switch (mode)
    {
    case ModPolarityMode::bipolar:
        return unipolar ? 2.0f * v - 1.0f : v;
    case ModPolarityMode::unipolar:
        return unipolar ? v : 0.5f * v + 0.5f;
    case ModPolarityMode::inverted:
        // Inverting mirrors the value within its own range, which is why setSlots can keep the
        // source's polarity as output polarity for this mode.
        return unipolar ? 1.0f - v : -v;
    default:
        return v;
    }
}

// Bends a value that is already in the range given by polarity. An identity curve returns x
// untouched, even unclamped; the other branches clamp. It needs a curve from prepareModCurve made
// with the same mode, since the exponent is computed for the power mode alone.
[[gnu::always_inline]] inline float curveOf(float x, ModSourcePolarity polarity, ModCurveMode mode,
                                            const PreparedModCurve& curve) noexcept
{
    if (curve.identity)
        return x;
    const bool unipolar = polarity == ModSourcePolarity::unipolar;
    if (mode == ModCurveMode::sCurve)
    {
        const float a = curve.amount;
        if (unipolar)
        {
            const float u = std::clamp(x, 0.0f, 1.0f);
            // The sine term is 0 at 0, 0.5 and 1, so these points stay put. With a between -1 and
            // 1 the slope, 1 - a cos(2 pi u), never drops below 0 and the curve never turns back.
            // For a = 1, u = 0.25 goes to about 0.09.
            const float y = u - a * std::sin(twoPi * u) / twoPi;
            return std::clamp(y, 0.0f, 1.0f);
        }
        // A bipolar value is moved to 0..1 for the same formula and moved back below, so that -1,
        // 0 and 1 are the fixed points.
        const float u = std::clamp(0.5f * x + 0.5f, 0.0f, 1.0f);
        const float y = u - a * std::sin(twoPi * u) / twoPi;
        return y < 0.0f ? -1.0f : 2.0f * std::min(y, 1.0f) - 1.0f;
    }
    if (unipolar)
        return std::pow(std::clamp(x, 0.0f, 1.0f), curve.exponent);
    // The power works on the magnitude and the sign is put back, which keeps both halves
    // symmetric: x = -0.5 with exponent 4 gives -0.0625.
    return std::copysign(std::pow(std::min(std::fabs(x), 1.0f), curve.exponent), x);
}

// Converts a via source into a depth from 0 to 1. A bipolar via at -1, 0 and 1 gives 0, 0.5 and 1,
// so at rest it passes half of the route.
[[gnu::always_inline]] inline float viaDepthOf(float value, ModSourcePolarity viaPolarity) noexcept
{
    const float v = viaPolarity == ModSourcePolarity::bipolar ? 0.5f * value + 0.5f : value;
    return std::clamp(v, 0.0f, 1.0f);
}
} // namespace

// Wraps the same inlined helper that routeTarget uses, so a value converted through this function
// agrees with the one a route computes.
float applyModPolarity(float value, ModSourcePolarity sourcePolarity, ModPolarityMode mode) noexcept
{
    return convertPolarity(value, sourcePolarity, mode);
}

PreparedModCurve prepareModCurve(ModCurveMode mode, float amount) noexcept
{
    PreparedModCurve curve {};
    // A non-finite amount becomes 0 and so ends up as the identity curve.
    curve.amount = std::clamp(finiteOr(amount, 0.0f), -1.0f, 1.0f);
    curve.identity = std::fabs(curve.amount) <= 1e-6f;
    // The exponent is 2^(2 * amount): 1 gives 4, 0.5 gives 2, and -1 gives 0.25. The S-curve works
    // from the amount itself, so its exponent stays 1.
    curve.exponent = (curve.identity || mode == ModCurveMode::sCurve) ? 1.0f : std::exp2(2.0f * curve.amount);
    return curve;
}

float applyPreparedModCurve(float x, ModSourcePolarity polarity, ModCurveMode mode,
                            const PreparedModCurve& curve) noexcept
{
    return curveOf(x, polarity, mode, curve);
}

float applyModCurve(float value, ModSourcePolarity polarity, ModCurveMode mode, float amount) noexcept
{
    // Prepares the curve anew on each call, including an exp2 in power mode. Callers with a fixed
    // amount can prepare once and use applyPreparedModCurve.
    return applyPreparedModCurve(value, polarity, mode, prepareModCurve(mode, amount));
}

float modulationViaDepth(float value, ModSourcePolarity viaPolarity) noexcept
{
    return viaDepthOf(value, viaPolarity);
}

// ---------------------------------------------------------------- matrix

void ModulationMatrix::prepare(double newSampleRate)
{
    // A rate that is not finite, or lies below 1, becomes 1, so the division in the smoothing
    // coefficient has a positive divisor.
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 1.0) : 1.0;
    // setSlots overwrites slots while it reads its argument, so it is given a separate copy. The
    // call is needed because the smoothing coefficients depend on the sample rate.
    const ModulationSlots stored = slots;
    setSlots(stored);
    // Comes last and is not left to setSlots, which keeps running smoothers and may return early
    // when nothing changed.
    reset();
}

// Clears the smoother state but keeps routes and coefficients. With the flag off, each route's
// next value is taken over at once instead of gliding up from 0.
void ModulationMatrix::reset()
{
    smoothedValue.fill(0.0f);
    hasSmoothedValue.fill(false);
}

// Turns the slots into the prepared records, route order and source mask that the evaluations
// read. Fixed work such as clamping amounts, looking up targets and computing curve exponents is
// done here so that it is not repeated at each step. Smoothers continue where the connection is
// still the same.
void ModulationMatrix::setSlots(const ModulationSlots& newSlots)
{
    // Counts calls, not changes: it also rises when the routes prove equal and the function
    // returns early.
    ++routesGeneration;
    // Rate positions are remapped only when some route aims at one without an FX target.
    bool ratePositions = false;
    // Looks at the raw codes, where a negative FX code means none just as 0 does. One such slot,
    // even a disabled one, switches the remapping on for all slots.
    for (const auto& slot : newSlots)
        ratePositions = ratePositions || (isRatePosition(codeOf(slot.destination)) && codeOf(slot.fxDestination) <= 0);

    // The routes it holds already (a hand-over of an unchanged record): the
    // set-up below would derive the same state again.
    if (configured && sampleRate == configuredSampleRate)
    {
        bool same = true;
        for (int i = 0; i < modulationSlotCount && same; ++i)
        {
            const ModulationSlot route = normalisedSlot(newSlots[static_cast<std::size_t>(i)], ratePositions);
            // A byte comparison is enough here because a false mismatch just costs the full set-up
            // again. The new slot is normalised first, since slots holds normalised records.
            same = std::memcmp(&route, &slots[static_cast<std::size_t>(i)], sizeof(ModulationSlot)) == 0;
        }
        if (same)
            return;
    }

    // The loop below rebuilds these from nothing, so they must be cleared after the early return
    // and not before it.
    hasAdditionalRoutes = false;
    frameRouteCount = 0;
    additionalRouteCount = 0;
    usedSources = 0;

    for (int i = 0; i < modulationSlotCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        const ModulationSlot route = normalisedSlot(newSlots[index], ratePositions);
        ModulationSlot& stored = slots[index];
        const bool effective = isEffective(route);

        // Has to run before the stored slot is replaced. A slot that was not effective has not
        // been evaluated, so its old smoother value is stale; raising an amount from 0 to 0.5, for
        // example, starts directly at the new target.
        if (routingDiffers(stored, route) || effective != isEffective(stored))
            hasSmoothedValue[index] = false;

        const float t = clampedSmoothing(route.smoothingSeconds);
        // Also compares with the old slot, to skip the exponential when neither time nor rate
        // changed. The coefficient is 1 - e^(-1 / (rate * t)): 48000 steps per second and 0.01 s
        // give about 0.0021, which closes about 63 percent of a gap in 480 steps. The 0 for an
        // unsmoothed route is never applied by the smoothers.
        if (sampleRate != configuredSampleRate || t != clampedSmoothing(stored.smoothingSeconds) || !configured)
            smoothingCoefficient[index] =
                t > 0.0f ? static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * static_cast<double>(t)))) : 0.0f;

        stored = route;
        // An ineffective slot keeps its old prepared record. That is not seen by the loops over
        // routeOrder, because the slot is not entered there.
        if (!effective)
            continue;

        PreparedRoute& p = prepared[index];
        const auto sourceCode = codeOf(route.source);
        const auto destination = codeOf(route.destination);
        const auto fxDestination = codeOf(route.fxDestination);

        p.smooth = t > 0.0f;
        p.sourcePolarity = polarityOf(modSourceDescriptor(route.source).unipolar != 0);
        // The range of the value after convertPolarity. The later curve stages need it to know
        // whether to work on 0..1 or on -1..1.
        p.outputPolarity = route.polarityMode == ModPolarityMode::bipolar    ? ModSourcePolarity::bipolar
                           : route.polarityMode == ModPolarityMode::unipolar ? ModSourcePolarity::unipolar
                                                                             : p.sourcePolarity;
        p.viaPolarity = polarityOf(modSourceDescriptor(route.via).unipolar != 0);
        p.curve = prepareModCurve(route.curveMode, route.curveAmount);
        p.amount = std::clamp(route.amount, -1.0f, 1.0f);
        p.rangeMinimum = std::clamp(route.rangeMinimum, -1.0f, 1.0f);
        p.rangeMaximum = std::clamp(route.rangeMaximum, -1.0f, 1.0f);
        p.useRange = isRangeSource(sourceCode) && route.rangeEnabled;
        // The shift is defined for codes up to 63 only; higher codes get no bit.
        p.sourceBit = sourceCode <= 63 ? (std::uint64_t {1} << sourceCode) : 0;
        // Marks routes for which routeTarget would come down to the clamped source times the
        // amount. The evaluations then skip it, unless the source arrives negated. The limit of 63
        // is also needed because evaluateFrame keeps direct values in 64 places indexed by source
        // code.
        p.direct = sourceCode <= 63 && !p.useRange && route.via == ModSource::none
                   && route.polarityMode == ModPolarityMode::asSource && route.sourceShape == 0.0f
                   && route.sourceCurve == 0 && p.curve.identity;

        // Destinations outside the fixed range have no float in destinationTargets. Their index of
        // -1 keeps the frame loops from writing anything for them.
        if (destination >= 1 && destination < modFixedDestinationCount)
        {
            const auto target = destinationTargets[static_cast<std::size_t>(destination)];
            p.frameIndex = target.index;
            p.frameScale = target.scale;
        }
        else
        {
            p.frameIndex = -1;
            p.frameScale = 0.0f;
        }
        const auto fx = fxTargetOf(fxDestination, route.squaredFxOutput);
        p.fxIndex = fx.index;
        p.fxScale = fx.scale;

        // One array serves two lists: routes for the frames fill it from the front, additional
        // routes from the back. Each slot is entered at most once, so the lists cannot run into
        // each other. An additional destination with an FX target beside it goes to the front
        // list, where the FX part is evaluated.
        if (destination >= additionalModFirstCode && fxDestination == 0)
            routeOrder[static_cast<std::size_t>(modulationSlotCount - 1 - additionalRouteCount++)] =
                static_cast<std::uint8_t>(i);
        else
            routeOrder[static_cast<std::size_t>(frameRouteCount++)] = static_cast<std::uint8_t>(i);
        // Tests the upper end of the codes too, and ignores any FX target. It can therefore differ
        // from additionalRouteCount, and evaluateAdditional checks both.
        if (destination >= additionalModFirstCode && destination < modDestinationCount)
            hasAdditionalRoutes = true;

        // A via source is needed for evaluation just like the main source, so both enter the mask.
        // Code 0 is left out because it stands for no source.
        const auto viaCode = codeOf(route.via);
        if (sourceCode >= 1 && sourceCode <= 63)
            usedSources |= std::uint64_t {1} << sourceCode;
        if (viaCode >= 1 && viaCode <= 63)
            usedSources |= std::uint64_t {1} << viaCode;
    }

    // Updated only after the loop, which compares the new rate with the one the present
    // coefficients were made for.
    configuredSampleRate = sampleRate;
    configured = true;
}

float ModulationMatrix::sourceValue(ModSource source, const ModulationSources& sources) noexcept
{
    return readSource(sources, codeOf(source));
}

// Moves the slot's smoother with a target supplied by the caller. It is the same state that the
// evaluations use, so calling both for one step moves it twice.
float ModulationMatrix::smoothSlotValue(int index, float value, std::int32_t steps) noexcept
{
    return smooth(index, value, steps);
}

// Moves a route's value a fraction of the way to its target. The first value after a reset, and
// each value of an unsmoothed route, is taken over whole and still recorded as state.
inline float ModulationMatrix::smooth(int index, float value, std::int32_t steps) noexcept
{
    const auto i = static_cast<std::size_t>(index);
    if (prepared[i].smooth && hasSmoothedValue[i])
    {
        float c = smoothingCoefficient[i];
        // Several steps toward a held target collapse into one: the remaining gap shrinks by (1 -
        // c) each time. With c = 0.1 and 3 steps the factor is 1 - 0.9^3 = 0.271. For a single
        // step the power is skipped.
        if (steps != 1)
            c = 1.0f - std::pow(1.0f - c, static_cast<float>(steps));
        const float s = smoothedValue[i];
        smoothedValue[i] = s + (value - s) * c;
        return smoothedValue[i];
    }
    smoothedValue[i] = value;
    hasSmoothedValue[i] = true;
    return value;
}

// Computes the target and advances the smoother, so it changes state and must run once per slot
// and step.
float ModulationMatrix::processSlotValue(int index, const ModulationSlot& slot, const ModulationSources& sources,
                                         std::int32_t steps) noexcept
{
    return smooth(index, routeTarget(index, slot, sources), steps);
}

// The target that evaluateFrame would feed to the smoother, by the same shortcut for direct
// routes, but without moving the smoother. Both must round alike for routeHolds to be right.
float ModulationMatrix::evaluatedTarget(int index, const ModulationSources& sources) const noexcept
{
    const auto i = static_cast<std::size_t>(index);
    const PreparedRoute& p = prepared[i];
    if (p.direct && (sources.negatedSources & p.sourceBit) == 0)
        return clampToPolarity(readSource(sources, codeOf(slots[i].source)), p.sourcePolarity) * p.amount;
    return routeTarget(index, slots[i], sources);
}

bool ModulationMatrix::routeHolds(int index, const ModulationSources& sources) const noexcept
{
    const auto i = static_cast<std::size_t>(index);
    if (!prepared[i].smooth || !hasSmoothedValue[i])
        return true; // each evaluation (after the first) hands on the target itself
    // A smoother whose next step leaves it where it is (it may rest a few
    // units in the last place short of the target) gives the same value at
    // every step.
    const float s = smoothedValue[i];
    // Repeats the single-step formula of smooth; the two have to stay the same expression, or the
    // predicted value could differ in its last bit.
    const float next = s + (evaluatedTarget(index, sources) - s) * smoothingCoefficient[i];
    // Compares bits instead of values: a change from 0 to -0 counts as movement, and a NaN that
    // repeats itself counts as holding, which == would deny.
    return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(s);
}

// Computes a route's unsmoothed value in fixed order: read, convert polarity, custom curve or
// shape, amount curve, range or amount, then via depth. It changes no state, so it can be called
// for a look ahead.
float ModulationMatrix::routeTarget(int index, const ModulationSlot& slot, const ModulationSources& sources) const noexcept
{
    const PreparedRoute& p = prepared[static_cast<std::size_t>(index)];
    const auto sourceCode = codeOf(slot.source);

    float v = readSource(sources, sourceCode);
    const bool negated = negatedIn(sources, sourceCode);
    // A source flagged as negated is turned back first, so curves and shapes see its positive
    // form, and the result is negated again further down. A source of -0.5 with amount 0.4 runs as
    // 0.5 * 0.4 = 0.2 and leaves as -0.2.
    if (negated)
        v = -v;
    v = convertPolarity(v, p.sourcePolarity, slot.polarityMode);

    const bool bipolarOutput = p.outputPolarity == ModSourcePolarity::bipolar;
    // Curve numbers count from 1, and a valid one takes precedence over sourceShape. The curve
    // works on 0..1, so a bipolar value is mapped there and back.
    if (slot.sourceCurve >= 1 && slot.sourceCurve <= modulationCustomCurveCount)
    {
        float x = bipolarOutput ? (v + 1.0f) * 0.5f : v;
        // The curve is read at the key position instead of the converted value. The polarity mode
        // then affects the output mapping but not the place on the curve.
        if (slot.source == ModSource::keyTrack)
            x = sources.keyPosition;
        const float y = curves[static_cast<std::size_t>(slot.sourceCurve - 1)].evaluateTransfer(x);
        v = bipolarOutput ? 2.0f * y - 1.0f : y;
    }
    else if (slot.sourceShape != 0.0f)
    {
        v = bipolarOutput ? 2.0f * exponentialShape((v + 1.0f) * 0.5f, slot.sourceShape) - 1.0f
                          : exponentialShape(v, slot.sourceShape);
    }

    if (!p.curve.identity)
        v = curveOf(v, p.outputPolarity, slot.curveMode, p.curve);

    float d;
    if (p.useRange)
    {
        const float t = std::clamp(v, 0.0f, 1.0f);
        const float lo = p.rangeMinimum;
        const float hi = p.rangeMaximum;
        // With ends on either side of 0 the weighted sum gives exactly lo at t = 0 and hi at t =
        // 1: from -0.5 to 1, t = 0.5 gives 0.25. Ends of the same sign take the difference form
        // below.
        if ((lo <= 0.0f && hi >= 0.0f) || (hi <= 0.0f && lo >= 0.0f))
            d = (1.0f - t) * lo + t * hi;
        else if (t >= 1.0f)
            d = hi;
        else
        {
            d = lo + t * (hi - lo);
            // Rounding could carry the result slightly past hi just before t reaches 1. The bound
            // is a minimum for a rising range and a maximum for a falling one.
            d = hi >= lo ? std::min(d, hi) : std::max(d, hi);
        }
    }
    else
    {
        d = v * p.amount;
    }
    if (negated)
        d = -d;

    const auto viaCode = codeOf(slot.via);
    if (viaCode > 0)
    {
        const bool viaNegated = negatedIn(sources, viaCode);
        float u;
        // With a custom curve chosen, the key position goes straight to the curve and skips the
        // conversion to a depth.
        if (slot.via == ModSource::keyTrack && slot.viaCurve >= 1)
            u = sources.keyPosition;
        else
        {
            u = readSource(sources, viaCode);
            if (viaNegated)
                u = -u;
            u = viaDepthOf(u, p.viaPolarity);
        }
        if (slot.viaCurve >= 1 && slot.viaCurve <= modulationCustomCurveCount)
            u = curves[static_cast<std::size_t>(slot.viaCurve - 1)].evaluateTransfer(u);
        else if (slot.viaShape != 0.0f)
            u = exponentialShape(u, slot.viaShape);
        // Inversion follows the curve or shape, so it flips the finished depth: 0.3 becomes 0.7.
        if (slot.viaInverted)
            u = 1.0f - u;
        // The sign returns after shaping and inversion, because those work on a depth from 0 to 1.
        // A negated via thus reverses the route's direction.
        if (viaNegated)
            u = -u;
        d *= u;
    }
    return d;
}

// Evaluates n steps in one call and writes the sums of the requested voice fields, field f
// starting at sums + f * stride. Routes that reach none of these fields are evaluated as well,
// since their smoothers must advance by n steps too. With more than one field, stride must be at
// least n to keep the sums apart.
void ModulationMatrix::evaluateFieldRun(const SourceRows& sources, int n, const std::int16_t* fields, int fieldCount,
                                        float* sums, std::size_t stride) noexcept
{
    // Comes before the early return, so the caller gets zeros even without any route.
    for (int f = 0; f < fieldCount; ++f)
        std::fill_n(sums + static_cast<std::size_t>(f) * stride, n, 0.0f);
    if (frameRouteCount == 0 || n <= 0)
        return;
    // The record a route taking the general path reads: its own source's and
    // via's values of the evaluation, and the evaluation's negated sources.
    // (Copied when the first such route needs it.)
    std::optional<ModulationSources> scratch;
    // A null row means that the source does not vary over the run and its value comes from the
    // held record.
    auto rowOf = [&sources](std::int32_t code) -> const float* {
        return code > 0 && code < 64 ? sources.rows[static_cast<std::size_t>(code)] : nullptr;
    };
    auto negatedAt = [&sources](int j) {
        std::uint64_t negated = 0;
        // Clearing the lowest set bit on each pass makes the loop run once per negatable source
        // instead of 64 times.
        for (std::uint64_t bits = sources.negatable; bits != 0; bits &= bits - 1)
        {
            const int code = std::countr_zero(bits);
            if (const float* row = sources.rows[static_cast<std::size_t>(code)]; row != nullptr && row[j] < 0.0f)
                negated |= std::uint64_t { 1 } << code;
        }
        return negated;
    };

    // A direct route with a source row and a running smoother waits for the
    // next route: if that one is such a route too, both run in one loop.
    struct Pending
    {
        int index = -1;
        const float* row = nullptr;
        float* out = nullptr;
    } pending;
    // Runs before any other kind of route is evaluated and once after the loop. That keeps
    // additions in route order, which matters because float sums depend on their order, and makes
    // sure that the last waiting route is not lost.
    auto flushPending = [&] {
        if (pending.index >= 0)
            directRun(pending.index, pending.row, 0.0f, n, pending.out);
        pending.index = -1;
    };

    for (const int i : evaluatedRoutes())
    {
        const PreparedRoute& p = prepared[static_cast<std::size_t>(i)];
        const ModulationSlot& slot = slots[static_cast<std::size_t>(i)];
        // The sum this route adds to, if any.
        float* out = nullptr;
        const bool rateTarget = slot.lfoRateTarget >= 1 && slot.lfoRateTarget <= modulationLfoRateTargetCount;
        // A field listed twice would receive the sum in its last place only, so the requested
        // fields should differ. Routes aimed at an LFO rate keep a null out: they advance without
        // adding to any sum.
        for (int f = 0; f < fieldCount && !rateTarget && p.frameIndex >= 0; ++f)
            if (fields[f] == p.frameIndex)
                out = sums + static_cast<std::size_t>(f) * stride;
        const std::int32_t code = codeOf(slot.source);
        const std::int32_t viaCode = codeOf(slot.via);
        const float* row = rowOf(code);
        const float* viaRow = rowOf(viaCode);
        const float held = readSource(*sources.held, code);
        const bool negatable = code > 0 && code < 64 && ((sources.negatable >> code) & 1u) != 0u;
        // The direct form ignores negation, so one negative value of a negatable source anywhere
        // in the run sends the route to the step-by-step path.
        if (p.direct && !(negatable && (row != nullptr ? anyBelowZero(row, n) : held < 0.0f)))
        {
            // The pair loop reads the smoother state without a first-value case, so a route whose
            // smoother has not started goes through directRun alone.
            if (row != nullptr && p.smooth && hasSmoothedValue[static_cast<std::size_t>(i)])
            {
                if (pending.index < 0)
                {
                    pending = { i, row, out };
                    continue;
                }
                directRunPair(pending.index, pending.row, pending.out, i, row, out, n);
                pending.index = -1;
                continue;
            }
            flushPending();
            directRun(i, row, held, n, out);
            continue;
        }
        flushPending();
        for (int j = 0; j < n; ++j)
        {
            const float v = row != nullptr ? row[j] : held;
            float value;
            // Within this path the steps that are not negated still use the short form, which is
            // equal to what evaluateFrame does for them.
            if (p.direct && !(negatable && v < 0.0f))
                value = smooth(i, clampToPolarity(v, p.sourcePolarity) * p.amount, 1);
            else
            {
                if (!scratch)
                    scratch.emplace(*sources.held);
                auto* scratchFloats = reinterpret_cast<float*>(&*scratch);
                // Only sources with a row are ever overwritten, and a route writes its own before
                // reading. Values left behind by an earlier route are thus not seen, and sources
                // without a row keep their held value.
                if (row != nullptr)
                    scratchFloats[sourceIndex[static_cast<std::size_t>(code)]] = v;
                if (viaRow != nullptr)
                    scratchFloats[sourceIndex[static_cast<std::size_t>(viaCode)]] = viaRow[j];
                scratch->negatedSources = negatedAt(j);
                value = processSlotValue(i, slot, *scratch, 1);
            }
            // Tested after the smoother has moved, so a zero value still advances the state. A NaN
            // is unequal to 0 and is added.
            if (out != nullptr && value != 0.0f)
                out[j] += value * p.frameScale;
        }
    }
    flushPending();
    for (int f = 0; f < fieldCount; ++f)
    {
        float* sum = sums + static_cast<std::size_t>(f) * stride;
        // Limits are applied once, after the last route, because clamping between additions would
        // give another result when routes cancel.
        const float limit = voiceFrameLimits[static_cast<std::size_t>(fields[f])];
        for (int j = 0; j < n; ++j)
            sum[j] = clampKeepNan(sum[j], -limit, limit);
        if (zeroWhenNotFinite(fields[f]))
            for (int j = 0; j < n; ++j)
                sum[j] = finiteOr(sum[j], 0.0f);
    }
}

// Adds n steps of one direct route to out and carries its smoother across chunks of 64. A null row
// means that held applies to all steps; a null out still moves the smoother. The caller has to
// rule out negated values first.
void ModulationMatrix::directRun(int index, const float* row, float held, int n, float* out) noexcept
{
    // The values in plain passes (no source arrives negated), the smoother
    // carried along; a zero value adds nothing to a sum that is never -0.
    const auto i = static_cast<std::size_t>(index);
    const PreparedRoute& p = prepared[i];
    constexpr int chunk = 64;
    std::array<float, chunk> values;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min(chunk, n - start);
        if (row != nullptr)
            directValues(p, row + start, m, values.data());
        else
            std::fill_n(values.begin(), m, clampToPolarity(held, p.sourcePolarity) * p.amount);
        int first = 0;
        if (!(p.smooth && hasSmoothedValue[i]))
        {
            // Leaves the state as single calls of smooth would. A smoothed route starts at its
            // first value and continues from the second; an unsmoothed one records the last value
            // of the chunk, and first = m skips the recurrence.
            smoothedValue[i] = values[static_cast<std::size_t>(p.smooth ? 0 : m - 1)];
            hasSmoothedValue[i] = true;
            first = p.smooth ? 1 : m;
        }
        if (first < m)
        {
            const float c = smoothingCoefficient[i];
            float s = smoothedValue[i];
            if (row != nullptr)
            {
                // A recurrence: unrolled, as it cannot vectorise.
#pragma GCC unroll 4
                for (int j = first; j < m; ++j)
                {
                    s = s + (values[static_cast<std::size_t>(j)] - s) * c;
                    values[static_cast<std::size_t>(j)] = s;
                }
            }
            else
            {
                for (int j = first; j < m; ++j)
                {
                    const float next = s + (values[static_cast<std::size_t>(j)] - s) * c;
                    // With a constant target, a step that changes no bit means that later steps
                    // change none either, so the rest of the chunk is filled in one go.
                    if (std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(s))
                    {
                        // A smoother that a held value leaves where it is stays there.
                        std::fill(values.begin() + j, values.begin() + m, s);
                        break;
                    }
                    s = next;
                    values[static_cast<std::size_t>(j)] = s;
                }
            }
            smoothedValue[i] = s;
        }
        if (out != nullptr)
            addScaled(values.data(), p.frameScale, m, out + start);
    }
}

// Both rows must be present, both smoothers must already hold a value, and the two routes must
// differ. evaluateFieldRun checks this before pairing them.
void ModulationMatrix::directRunPair(int first, const float* firstRow, float* firstOut, int second,
                                     const float* secondRow, float* secondOut, int n) noexcept
{
    // directRun of two routes whose smoothers run, their recurrences in one
    // loop so that each waits on its own latency beside the other's. Each
    // chunk's sums take the first route's values before the second's, as
    // two directRun calls add them.
    const auto a = static_cast<std::size_t>(first);
    const auto b = static_cast<std::size_t>(second);
    const PreparedRoute& pa = prepared[a];
    const PreparedRoute& pb = prepared[b];
    const float ca = smoothingCoefficient[a], cb = smoothingCoefficient[b];
    float sa = smoothedValue[a], sb = smoothedValue[b];
    constexpr int chunk = 64;
    std::array<float, chunk> va, vb;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min(chunk, n - start);
        directValues(pa, firstRow + start, m, va.data());
        directValues(pb, secondRow + start, m, vb.data());
        for (int j = 0; j < m; ++j)
        {
            const auto k = static_cast<std::size_t>(j);
            sa = sa + (va[k] - sa) * ca;
            sb = sb + (vb[k] - sb) * cb;
            va[k] = sa;
            vb[k] = sb;
        }
        if (firstOut != nullptr)
            addScaled(va.data(), pa.frameScale, m, firstOut + start);
        if (secondOut != nullptr)
            addScaled(vb.data(), pb.frameScale, m, secondOut + start);
    }
    // The states live in locals during the loop and are written back once, after the last chunk.
    smoothedValue[a] = sa;
    smoothedValue[b] = sb;
}

// Shared by the voice and the full evaluation. With global false, fxFrame is never dereferenced
// and may be null. Each call moves the smoother of every evaluated route by one step, so a step
// should be evaluated once.
template <bool global>
void ModulationMatrix::evaluateFrame(const ModulationSources& sources, VoiceModulationFrame& frame,
                                     ModulationFrame* fxFrame)
{
    // The frames are cleared before the early return, so the caller never sees values from an
    // earlier step.
    frame = VoiceModulationFrame {};
    if constexpr (global)
        static_cast<FxModulationFrame&>(*fxFrame) = FxModulationFrame {};
    if (frameRouteCount == 0)
        return;

    float* frameValues = floatsOf(frame);
    float* fxValues = nullptr;
    if constexpr (global)
        fxValues = floatsOf(static_cast<FxModulationFrame&>(*fxFrame));

    // Clamped value of each direct source, read once per evaluation.
    std::array<float, 64> directValue;
    // Marks which places of directValue are filled; the array itself starts uninitialised. Routes
    // sharing a source reuse the clamped value, while amount and smoother stay their own.
    std::uint64_t directRead = 0;
    bool contributed = false;
    // The voice-frame floats the routes reached (an entry per contributing route).
    std::array<std::int16_t, modulationSlotCount> reached;
    // A route adds at most one entry, because the LFO-rate branch leaves the loop pass early. The
    // array therefore has room for all slots.
    int reachedCount = 0;

    for (const int i : evaluatedRoutes())
    {
        const PreparedRoute& p = prepared[static_cast<std::size_t>(i)];
        const ModulationSlot& slot = slots[static_cast<std::size_t>(i)];

        float value;
        if (p.direct && (sources.negatedSources & p.sourceBit) == 0)
        {
            const auto code = static_cast<std::size_t>(codeOf(slot.source));
            if ((directRead & p.sourceBit) == 0)
            {
                directValue[code] = clampToPolarity(readSource(sources, static_cast<std::int32_t>(code)), p.sourcePolarity);
                directRead |= p.sourceBit;
            }
            value = smooth(i, directValue[code] * p.amount, 1);
        }
        else
        {
            value = processSlotValue(i, slot, sources, 1);
        }
        // Skipped only after the smoother has moved, so a route passing through zero keeps its
        // timing.
        if (value == 0.0f)
            continue;
        contributed = true;

        if (slot.lfoRateTarget >= 1 && slot.lfoRateTarget <= modulationLfoRateTargetCount)
        {
            float& target = frame.lfoRateTarget[static_cast<std::size_t>(slot.lfoRateTarget - 1)];
            // Added without a scale, and in place of any frame or FX target. The limit for these
            // floats is infinite.
            target += value;
            reached[static_cast<std::size_t>(reachedCount++)] = static_cast<std::int16_t>(&target - frameValues);
            continue;
        }
        if constexpr (global)
        {
            // Not exclusive with the voice target below: a route that has both adds to both, each
            // with its own scale.
            if (p.fxIndex >= 0)
                fxValues[p.fxIndex] += value * p.fxScale;
        }
        if (p.frameIndex >= 0)
        {
            frameValues[p.frameIndex] += value * p.frameScale;
            reached[static_cast<std::size_t>(reachedCount++)] = static_cast<std::int16_t>(p.frameIndex);
        }
    }

    // If no route gave a value, both frames are still all zeros and need no limiting.
    if (contributed)
    {
        applyVoiceLimitsAt(frame, reached.data(), reachedCount);
        if constexpr (global)
            applyFxLimits(*fxFrame);
    }
}

void ModulationMatrix::evaluate(const ModulationSources& sources, ModulationFrame& frame)
{
    // The same object is passed twice, once as its voice part to fill and once as the whole frame
    // from which the FX part is taken.
    evaluateFrame<true>(sources, frame, &frame);
}

ModulationFrame ModulationMatrix::evaluate(const ModulationSources& sources)
{
    ModulationFrame frame;
    evaluate(sources, frame);
    return frame;
}

void ModulationMatrix::evaluateVoice(const ModulationSources& sources, VoiceModulationFrame& frame)
{
    // FX targets are not written here, yet the smoothers of routes aimed at them advance as in
    // evaluate.
    evaluateFrame<false>(sources, frame, nullptr);
}

VoiceModulationFrame ModulationMatrix::evaluateVoice(const ModulationSources& sources)
{
    VoiceModulationFrame frame;
    evaluateVoice(sources, frame);
    return frame;
}

// Evaluates the routes at the back of routeOrder and returns one entry per destination reached.
// The steps argument lets a caller run it less often: the smoothers then move as if the target had
// been held for that many steps.
void ModulationMatrix::evaluateAdditional(const ModulationSources& sources, std::int32_t steps,
                                          AdditionalModulation& result)
{
    result.count = 0;
    if (!hasAdditionalRoutes || additionalRouteCount == 0)
        return;
    // A step count below 1 counts as 1, since smooth would stand still at 0.
    const std::int32_t n = std::max(steps, std::int32_t {1});

    for (int k = 0; k < additionalRouteCount; ++k)
    {
        const int i = routeOrder[static_cast<std::size_t>(modulationSlotCount - 1 - k)];
        const ModulationSlot& slot = slots[static_cast<std::size_t>(i)];
        const auto destination = codeOf(slot.destination);
        if (destination < additionalModFirstCode || destination >= modDestinationCount)
            continue;
        const float d = processSlotValue(i, slot, sources, n);
        // The result is a list of sums, so one NaN or infinity would spoil the other routes of
        // that destination; such a value is left out.
        if (!std::isfinite(d))
            continue;
        const std::int32_t row = destination - additionalModFirstCode;
        int entry = 0;
        // Routes with the same destination share an entry. The search is linear over the entries
        // made so far, which are at most as many as the additional routes.
        while (entry < result.count && result.entries[static_cast<std::size_t>(entry)].row != row)
            ++entry;
        if (entry == result.count)
            result.entries[static_cast<std::size_t>(result.count++)] = {row, d};
        else
            result.entries[static_cast<std::size_t>(entry)].value += d;
    }
    // Clamped after all routes are summed: 0.7 + 0.6 - 0.5 gives 0.8, while clamping on the way
    // would give 0.5.
    for (int entry = 0; entry < result.count; ++entry)
    {
        auto& value = result.entries[static_cast<std::size_t>(entry)].value;
        value = std::clamp(value, -1.0f, 1.0f);
    }
}

AdditionalModulation ModulationMatrix::evaluateAdditional(const ModulationSources& sources, std::int32_t steps)
{
    AdditionalModulation result;
    evaluateAdditional(sources, steps, result);
    return result;
}
} // namespace tembra
