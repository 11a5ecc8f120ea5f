// Home performance derivation, scene modulation cache and scene telemetry.
#include "engine/modulation/HomeSceneDerivation.h"

#include "engine/modulation/CustomScene.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
inline float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

inline float finiteOrZero(float v) noexcept
{
    return std::isfinite(v) ? v : 0.0f;
}

// Clamp to 0..1 that also turns NaN into 0.
inline float safeClamp01(float v) noexcept
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// A pad coordinate clamped to 0..1; NaN goes to the middle, as the
// derivation would place it.
inline float padClamp(float v) noexcept
{
    return v == v ? clamp01(v) : 0.5f;
}

inline bool sameOffset(float a, float b) noexcept
{
    // With plain equality a NaN offset would never match itself, and the cache would derive again
    // on each call for as long as it lasted.
    return a == b || (a != a && b != b);
}

// As the weights sum to 1 and none is negative, the result stays between the lowest and highest
// corner value.
float weighted(const SceneWeights& w, const SceneCornerValues& corners, std::size_t value) noexcept
{
    float sum = 0.0f;
    for (std::size_t c = 0; c < 4; ++c)
        sum += w[c] * corners[c][value];
    return sum;
}

constexpr float dbPerOctave = 6.0206f; // dB of a doubling of linear gain
constexpr float log2Of20 = 4.321928f;

void applyDezuv(HomeSceneAudioState& out, const HomePerformanceParameters& perf) noexcept
{
    // A NaN setting stays NaN through the clamp and fails the test below, so it changes nothing.
    // Mass 0.5 adds 0.1 to the sub gain and scales the oscillator gains by 0.94.
    const float mass = clamp01(perf.soundDnaMass);
    if (mass > 0.0f)
    {
        out.subGain = std::min(out.subGain + 0.2f * mass, 1.0f);
        for (auto& g : out.gain)
            g *= 1.0f - 0.12f * mass;
    }
    const float grain = clamp01(perf.soundDnaGrain);
    if (grain > 0.0f)
    {
        out.fmAmount = clamp01(out.fmAmount + 0.8f * grain);
        out.ringAmount = clamp01(out.ringAmount + 0.32f * grain);
    }
}

// Settings come from `in`, current values from `out`. In absolute mode a value moves by `amount`
// of the way to the corner blend; in relative mode it shifts by `amount` times the blend's
// distance from corner A. With position 0.2, blend 0.6 and amount 0.5 the result is 0.4; in
// relative mode with corner A at 0.5 it is 0.25.
void applyTone(HomeSceneAudioState& out, const HomeSceneAudioState& in, float x, float y, float amount) noexcept
{
    const auto& perf = in.performance;
    const SceneWeights w = homeSceneWeights(x, y, perf.activeAnchors);
    const bool relative = perf.relativeTone;
    const auto& corners = perf.toneCorners;

    // Pitch, folded into the oscillators' coarse and fine tuning.
    std::array<float, 4> pitch {};
    for (std::size_t c = 0; c < 4; ++c)
        pitch[c] = std::isfinite(perf.tonePitch[c]) ? std::clamp(perf.tonePitch[c], -24.0f, 24.0f) : 0.0f;
    float sum = 0.0f;
    for (std::size_t c = 0; c < 4; ++c)
        sum += w[c] * pitch[c];
    // Pitch is an offset in both modes: absolute mode measures from zero, relative mode from
    // corner A's pitch.
    const float p = amount * (sum - (relative ? pitch[0] : 0.0f));
    // Cleared first, so that a zero shift does not leave the offset of an earlier derivation
    // behind.
    out.pitchOffset = 0.0f;
    // A zero shift must leave the tuning alone, since folding rewrites the split even when the
    // pitch is the same: 3 semitones and 70 cents would come back as 4 and -30.
    if (p != 0.0f)
    {
        std::array<float, 4> totals {};
        // Joins coarse and fine into one semitone figure, 3 and -25 cents giving 2.75, and clamps
        // it to the range foldPitchIntoTuning relies on.
        for (std::size_t k = 0; k < 4; ++k)
            totals[k] = std::clamp(
                finiteOrZero(static_cast<float>(out.coarseSemitones[k]) + 0.01f * out.fineCents[k]), -48.0f, 48.0f);
        foldPitchIntoTuning(out, totals, p);
    }

    // Wavetable position of every oscillator.
    const float position = clamp01(weighted(w, corners, 0));
    for (int k = 0; k < 4; ++k)
    {
        float& q = out.position(k);
        q = clamp01(q + amount * (position - (relative ? corners[0][0] : q)));
    }

    // Filter 1 cutoff, in octaves.
    if (in.filter1SceneCutoff)
    {
        // Blending in octaves makes the sweep even to the ear: halfway between 2000 and 8000 Hz
        // lies 4000, not 5000. Corners are held to 20..20000 Hz first, so the logarithm never
        // meets zero.
        float logSum = 0.0f;
        for (std::size_t c = 0; c < 4; ++c)
            logSum += w[c] * (corners[c][1] < 20.0f ? log2Of20 : std::log2(std::min(corners[c][1], 20000.0f)));
        const float target = std::log2(std::max(std::exp2(logSum), 20.0f));
        const float current = std::log2(std::max(out.filter1CutoffHz, 20.0f));
        const float base = relative ? std::log2(std::max(corners[0][1], 20.0f)) : current;
        out.filter1CutoffHz = std::clamp(std::exp2(current + amount * (target - base)), 20.0f, 20000.0f);
    }

    // Filter 1 drive: corners in dB, the field a linear gain.
    {
        // Dividing dB by dbPerOctave gives the base-2 logarithm of the gain, so the move happens
        // in log gain: 12.04 dB is 2, a gain of 4. The final limits, 1 and 31.62278, equal 0 and
        // 30 dB.
        const float drive = weighted(w, corners, 3);
        const float current = std::log2(std::max(out.filter1Drive, 0.001f));
        const float base = relative ? corners[0][3] / dbPerOctave : current;
        out.filter1Drive = std::clamp(std::exp2(current + amount * (drive / dbPerOctave - base)), 1.0f, 31.62278f);
    }

    // Sculpt.
    const float sculpt = weighted(w, corners, 2);
    float previous;
    float next;
    if (out.sculptMode != 0)
    {
        previous = out.sculptAmount;
        next = previous + amount * (sculpt - (relative ? corners[0][2] : previous));
    }
    else
    {
        // With sculpt off the stored amount is ignored: the mode is switched on and the move
        // starts from zero, so an unused old setting cannot leak into the sound.
        out.sculptMode = 2;
        previous = 0.0f;
        next = amount * (sculpt - (relative ? corners[0][2] : 0.0f));
    }
    out.sculptAmount = clamp01(next);
    // Taken after the clamp, so it reports the change really applied: from 0.4, a wanted 1.2 stops
    // at 1 and gives 0.6.
    out.sculptOffset = out.sculptAmount - previous;
}

void applyFx(HomeSceneAudioState& out, const HomeSceneAudioState& in, float x, float y, float amount) noexcept
{
    const auto& perf = in.performance;
    const SceneWeights w = homeSceneWeights(x, y, perf.activeAnchors);
    const bool relative = perf.relativeFx;
    const auto& corners = perf.fxCorners;
    std::array<float, 4> target {};
    for (std::size_t v = 0; v < 4; ++v)
        target[v] = weighted(w, corners, v);
    // The same absolute or relative rule as in applyTone, with limits supplied by the caller. The
    // reference parameter `value` is always the field's own present value, so the global settings
    // and each slot move independently.
    const auto move = [&](float value, std::size_t v, float lo, float hi) {
        return std::clamp(value + amount * (target[v] - (relative ? corners[0][v] : value)), lo, hi);
    };

    out.fxDistDriveDb = move(out.fxDistDriveDb, 0, 0.0f, 48.0f);
    out.fxDelayMix = move(out.fxDelayMix, 1, 0.0f, 1.0f);
    out.fxReverbMix = move(out.fxReverbMix, 2, 0.0f, 1.0f);
    out.fxChorusMix = move(out.fxChorusMix, 3, 0.0f, 1.0f);
    for (auto& slot : out.fxSlots)
    {
        // The slot's type selects which of the four blended values drives it. Type 1 moves the
        // drive and leaves the mix alone; types not listed keep both.
        switch (slot.type)
        {
        case 1: slot.distDriveDb = move(slot.distDriveDb, 0, 0.0f, 48.0f); break;
        case 4:
        case 15: slot.mix = move(slot.mix, 1, 0.0f, 1.0f); break;
        case 5:
        case 14: slot.mix = move(slot.mix, 2, 0.0f, 1.0f); break;
        case 2:
        case 23: slot.mix = move(slot.mix, 3, 0.0f, 1.0f); break;
        default: break;
        }
    }
}

void applyCustom(HomeSceneAudioState& out, const HomeSceneAudioState& in, float x, float y, float amount) noexcept
{
    const auto& perf = in.performance;
    // Declared outside the block because applyCustomScene receives a pointer to it. These weights
    // use the base XY without motion, whereas x and y already include it; a null pointer means
    // manual pitch is off.
    SceneWeights manual {};
    const SceneWeights* manualWeights = nullptr;
    if (perf.manualCustomPitch)
    {
        manual = homeSceneWeights(in.vectorX, in.vectorY, perf.activeAnchors);
        manualWeights = &manual;
    }
    applyCustomScene(out, perf, x, y, amount, manualWeights);

    if (perf.globalSculpt)
    {
        const SceneWeights w = homeSceneWeights(x, y, perf.activeAnchors);
        for (const auto& lane : perf.customLanes)
        {
            // Only lanes aimed at target 18, the sculpt amount, feed the global sculpt. Each one
            // assigns the result, so with several such lanes the last wins.
            if (lane.target != 18)
                continue;
            const SceneWeights cw = laneCornerWeights(w, lane.curve);
            float value = 0.0f;
            for (std::size_t c = 0; c < 4; ++c)
                value += cw[c] * lane.corners[c];
            // Measured from corner A and scaled by 3: amount 0.5, value 0.6 and corner A at 0.4
            // give 0.3. A value below corner A gives 0.
            out.sceneSculpt = clamp01(3.0f * amount * (value - lane.corners[0]));
        }
    }
}

void deriveUnlayered(HomeSceneAudioState& out, const HomeSceneAudioState& in, float motionX, float motionY) noexcept
{
    const auto& perf = in.performance;
    const int bank = perf.bank;
    if (bank == 0)
        return;
    // Done before the amount check, so a bank other than OSC MIX clears the vector amount even
    // when its own amount is 0.
    out.vectorAmount = 0.0f;
    const float amount = std::isfinite(perf.amount) ? clamp01(perf.amount) : 0.0f;
    if (amount <= 0.0f || bank < 1)
        return;
    // The point is built from `in`, not `out`. Without motion the offset is 0, but the call still
    // cleans a non-finite base coordinate and brings it into 0..1.
    const float x = sceneMotionPosition(in.vectorX, in.motionEnabled ? motionX : 0.0f, in.boundaryMode);
    const float y = sceneMotionPosition(in.vectorY, in.motionEnabled ? motionY : 0.0f, in.boundaryMode);
    switch (bank)
    {
    case 1: applyTone(out, in, x, y, amount); break;
    case 2: applyFx(out, in, x, y, amount); break;
    case 3: applyCustom(out, in, x, y, amount); break;
    default: break;
    }
}
} // namespace

template <>
void deriveHomePerformance(HomeSceneAudioState& out, const HomeSceneAudioState& input, float motionX,
                           float motionY) noexcept
{
    // The input may be the output itself: keep the settings apart.
    const HomeSceneAudioState in = input;
    const auto& perf = in.performance;
    applyDezuv(out, perf);

    if (!perf.layered)
    {
        deriveUnlayered(out, in, motionX, motionY);
        return;
    }

    // Each layer works on the values the previous one left in `out`, so this order is audible: FX
    // comes after any slot change made by CUSTOM.
    for (const int bank : {1, 3, 2})
    {
        const auto b = static_cast<std::size_t>(bank);
        // Written as a negated comparison so that a NaN depth is skipped along with zero and
        // negative ones.
        if (!(perf.layerDepth[b] > 0.0f))
            continue;
        // Builds a temporary single-bank input: synth values and flags from the result so far,
        // settings from the untouched copy, then this bank's depth, anchors and position in the
        // fields deriveUnlayered reads.
        HomeSceneAudioState layer = captureHomeSceneAudioState(out);
        layer.performance = perf;
        layer.performance.layered = false;
        layer.performance.soundDnaMass = 0.0f;
        layer.performance.soundDnaGrain = 0.0f;
        layer.performance.bank = bank;
        layer.performance.amount = perf.layerDepth[b];
        layer.performance.activeAnchors = perf.layerAnchors[b];
        layer.vectorX = perf.layerPosition[b].x;
        layer.vectorY = perf.layerPosition[b].y;
        deriveUnlayered(out, layer, motionX, motionY);
    }
    // Must follow the loop, because deriveUnlayered clears the vector amount for each layer it
    // runs. The OSC MIX layer is put back here with its own depth, point and anchors for the
    // vector mixer.
    out.vectorAmount = perf.layerDepth[0];
    out.vectorX = perf.layerPosition[0].x;
    out.vectorY = perf.layerPosition[0].y;
    out.performance = perf;
    out.performance.activeAnchors = perf.layerAnchors[0];
}

const HomeSceneAudioState& HomeSceneModulationCache::evaluate(const HomeSceneAudioState& input,
                                                              const VoiceModulationFrame& frame, float motionX,
                                                              float motionY) noexcept
{
    // Non-finite modulation counts as none; NaN motion offsets match each other.
    const float modX = finiteOrZero(frame.vectorX);
    const float modY = finiteOrZero(frame.vectorY);
    const float modMorph = finiteOrZero(frame.vectorMorph);
    // The input snapshot itself is not compared, so a change there goes unnoticed until `valid` is
    // cleared. The returned reference points into the cache and its contents change at the next
    // re-derivation.
    if (valid && modX == lastVectorX && modY == lastVectorY && modMorph == lastVectorMorph
        && sameOffset(motionX, lastMotionX) && sameOffset(motionY, lastMotionY))
        return derived;
    lastVectorX = modX;
    lastVectorY = modY;
    lastVectorMorph = modMorph;
    lastMotionX = motionX;
    lastMotionY = motionY;
    valid = true;

    HomeSceneAudioState t = input;
    const int bank = t.performance.bank;
    // Modulation has no effect on bank 0, but the derivation below still runs for it, so sound DNA
    // and any layers are applied.
    if (bank != 0)
    {
        float m;
        if (t.performance.layered)
        {
            // With layers on, modulation reaches only the active bank's depth and position; the
            // other layers keep their stored values. A depth of 0.7 with a morph of 0.5 stops at
            // 1.
            const auto k = static_cast<std::size_t>(std::clamp(bank, 0, 3));
            auto& depth = t.performance.layerDepth[k];
            auto& position = t.performance.layerPosition[k];
            depth = safeClamp01(depth + modMorph);
            position = {padClamp(position.x + modX), padClamp(position.y + modY)};
            t.vectorX = position.x;
            t.vectorY = position.y;
            m = depth;
        }
        else
        {
            t.vectorX = padClamp(t.vectorX + modX);
            t.vectorY = padClamp(t.vectorY + modY);
            m = safeClamp01((bank < 1 ? t.vectorAmount : t.performance.amount) + modMorph);
        }
        t.performance.amount = m;
        t.vectorAmount = m;
    }
    // deriveHomePerformance changes `out` in place and expects it to hold the input's synth
    // values, so the modulated snapshot is copied in first.
    derived = t;
    deriveHomePerformance(derived, t, motionX, motionY);
    return derived;
}

HomeSceneTelemetry homeSceneTelemetry(const HomeSceneAudioState& state, float motionX, float motionY) noexcept
{
    const auto& perf = state.performance;
    // Clamped because the bank is used as an array index; the raw number is still what decides
    // between vector amount and bank amount below.
    const auto b = static_cast<std::size_t>(std::clamp(perf.bank, 0, 3));
    HomeSceneTelemetry telemetry;
    telemetry.sceneBankAmounts = perf.layerDepth;
    telemetry.sceneBankPositions = perf.layerPosition;
    if (!perf.layered)
    {
        // Without layers the stored depth and position of the active bank are not in use, so the
        // live ones replace them. This has to come before the motion loop, which then moves them
        // like the rest.
        telemetry.sceneBankAmounts[b] = perf.bank < 1 ? state.vectorAmount : perf.amount;
        telemetry.sceneBankPositions[b] = {state.vectorX, state.vectorY};
    }
    for (auto& position : telemetry.sceneBankPositions)
    {
        // motionEnabled is not consulted here, unlike in deriveUnlayered: the offsets passed in
        // are applied as they are, so a caller showing no motion passes zeros.
        position.x = sceneMotionPosition(position.x, motionX, state.boundaryMode);
        position.y = sceneMotionPosition(position.y, motionY, state.boundaryMode);
    }
    telemetry.sceneAmount = telemetry.sceneBankAmounts[b];
    return telemetry;
}
} // namespace tembra
