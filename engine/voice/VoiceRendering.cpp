// Rendering of a voice: one host sample (the internal chain run 1, 2 or 4
// times and decimated), one internal sample (smoothers, glide, modulation,
// control block, sources, routing, amplitude stage), the oscillators with
// unison, FM and hard sync, and the source mix.
//
// Decimation: a two-section low-pass pair by default; a half-band cascade
// while a circuit filter or circuit source sounds (their harmonics reach far
// up), held 30 ms after they stop, with a 5 ms offset fade that hides the
// switch. Each voice's sum is guarded at the accumulator: a zero, denormal or
// non-finite sum becomes 0, so one broken voice never poisons the mix.
#include "engine/voice/Voice.h"

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/VectorMotion.h"
#include "engine/oscillators/StereoBusSum.h"
#include "engine/voice/ReferenceWaveShapes.h"
#include "engine/voice/VoiceRenderingHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tembra
{
using namespace voice_rendering;


// A filter counts if its model is a circuit one, its mode is not bypass and its mix exceeds 1e-8.
// For filters 1 and 2 the mix is the smoothed value plus this sample's modulation, so a mix raised
// by modulation alone is noticed. Filters 3 and 4 must also be in use. The answer keeps the
// half-band decimator selected.
bool Voice::circuitFilterSounding() const noexcept
{
    const auto& pair = parameters.filterPair12;
    const float mix1 = smoothers.filterMix[0].current + modulationFrame.filter1Mix;
    const float mix2 = smoothers.filterMix[1].current + modulationFrame.filter2Mix;
    if (isCircuitModel(pair.model) && pair.mode != FilterMode::bypass && mix1 > 1.0e-8f)
        return true;
    if (isCircuitModel(pair.modelB) && pair.modeB != FilterMode::bypass && mix2 > 1.0e-8f)
        return true;
    if (filter3InUse || filter4InUse)
    {
        const auto& pair34 = parameters.filterPair34;
        if (filter3InUse && isCircuitModel(pair34.model) && pair34.mode != FilterMode::bypass && filter34Mix[0] > 1.0e-8f)
            return true;
        if (filter4InUse && isCircuitModel(pair34.modelB) && pair34.modeB != FilterMode::bypass && filter34Mix[1] > 1.0e-8f)
            return true;
    }
    return false;
}

// Adds one host sample to left and right and does not overwrite them, so several voices can share
// the same outputs. An inactive voice clears its sends, gives up its note number and leaves both
// sums as they were.
void Voice::processSample(float& left, float& right, bool telemetryRequest, bool keepSources,
                          unsigned int generatorMask) noexcept
{
    graphSendOutputs = {};
    if (!isActive())
    {
        midiNote = -1;
        return;
    }
    keepSourcesRequested = keepSources;
    generatorMaskRequested = generatorMask;
    // Counts internal samples, not host samples: at factor 4 the counter rises by 4 per call.
    sampleBySample.all += static_cast<std::uint64_t>(std::max(oversamplingFactor, 1));
    const bool graphOn = parameters.audioGraphEnabled;

    // Without oversampling there is nothing to decimate, so the decimator choice and its switch
    // fade are skipped and the internal sample goes directly to the guarded sum.
    if (oversamplingFactor == 1)
    {
        telemetryRequested = telemetryRequest;
        graphSendInputs = {};
        float l = 0.0f, r = 0.0f;
        processInternalSample(l, r);
        if (graphOn)
            graphSendOutputs = graphSendInputs;
        if (telemetryRequest)
            captureTelemetry();
        accumulateGuarded(left, l);
        accumulateGuarded(right, r);
        return;
    }

    // Choose the decimator (from the state before the first internal sample).
    const bool changed = chooseDecimator(internalHeadDone ? headCircuitBefore
                                                          : decimatorSwitch.circuitSource || circuitFilterSounding());
    // Read after chooseDecimator, which may just have changed it. The choice holds for the whole
    // host sample, so its internal samples all pass through one decimator. If the head has already
    // run ahead, the choice uses the circuit state saved before it.
    const bool useHalfband = decimatorSwitch.halfband;

    std::array<float, 4> bufferLeft {}, bufferRight {};
    float outLeft = 0.0f, outRight = 0.0f;
    const int factor = oversamplingFactor;
    for (int i = 0; i < factor; ++i)
    {
        // Telemetry is wanted once per host sample, so only the last internal sample carries the
        // request; at factor 4 that is i = 3.
        telemetryRequested = i == factor - 1 ? telemetryRequest : false;
        graphSendInputs = {};
        float l = 0.0f, r = 0.0f;
        processInternalSample(l, r);
        // The send decimators must see each internal sample to keep their state right. The result
        // is overwritten on every pass, and the one left after the last pass is this host sample's
        // send.
        if (graphOn)
            for (std::size_t s = 0; s < graphSendCount; ++s)
                graphSendOutputs[s] = graphSendDecimators[s].process(graphSendInputs[s]);
        bufferLeft[static_cast<std::size_t>(i)] = l;
        bufferRight[static_cast<std::size_t>(i)] = r;
    }
    if (telemetryRequest)
        captureTelemetry();
    if (useHalfband)
        decimateHalfband(bufferLeft.data(), bufferRight.data(), outLeft, outRight);
    else
        OversamplingLowpass::processStereo(outputDecimators[0], outputDecimators[1], bufferLeft.data(),
                                           bufferRight.data(), factor, outLeft, outRight);
    finishHostSample(outLeft, outRight, changed, left, right);
}

float Voice::envelopeFactor() const noexcept
{
    const float field = details.envelopeLevel[0];
    const float level = smoothers.envelopeLevel[0].current + modulationFrame.envAmount[0];
    const float factor = level * fixedVelocityLevel + parameters.velocityAmount * velocity;
    if (!std::isfinite(factor))
        return 0.0f;
    // A finite field of at most 1 allows negative factors down to -1, which invert the signal.
    // Otherwise the factor stops at 0.
    return (std::isfinite(field) && field <= 1.0f) ? std::clamp(factor, -1.0f, 1.0f) : std::clamp(factor, 0.0f, 1.0f);
}

// Lowers the voice's base gain as the third and fourth oscillators come in. Each adds 0 to 1 to s,
// so s runs from 0 to 2 and the gain from 0.16 down to 0.12. Slots with the voltage engine are not
// counted, and with the audio graph on the reference is 1.
float Voice::levelReference() const noexcept
{
    if (parameters.audioGraphEnabled)
        return 1.0f;
    float s = 0.0f;
    for (std::size_t k = 2; k < 4; ++k)
    {
        if (parameters.oscillatorSources[k].engine == SourceEngine::voltage)
            continue;
        const float l = smoothers.oscLevel[k].current;
        if (l >= 0.01f)
            s += 1.0f;
        else if (l > 0.001f)
        {
            // A smooth step between levels 0.001 and 0.01, so that fading an oscillator in does
            // not jump the gain of the others. A level of 0.0055 gives u = 0.5 and adds 0.5, for a
            // gain of 0.16 - 0.0125 = 0.1475.
            const float u = (l - 0.001f) / 0.009f;
            s += u * u * (3.0f - 2.0f * u);
        }
    }
    // The pieces meet: both formulas reach 0.135 at s = 1, and the second reaches 0.12 at s = 2.
    // If one constant is changed, its neighbours must follow or the level will step.
    float g0;
    if (s <= 0.0f)
        g0 = 0.16f;
    else if (s < 1.0f)
        g0 = 0.16f - 0.025f * s;
    else if (s == 1.0f)
        g0 = 0.135f;
    else if (s < 2.0f)
        g0 = 0.135f - 0.015f * (s - 1.0f);
    else
        g0 = 0.12f;
    // Vector morph pulls the gain back towards 0.16. With s = 2 and a morph of 0.5 the result is
    // 0.12 + 0.5 * 0.04 = 0.14.
    const float morph = clampTo(smoothers.vectorAmount.current + modulationFrame.vectorMorph, 0.0f, 1.0f);
    return g0 + morph * (0.16f - g0);
}

// Fades from the held output to the new one after a change. The countdown drops before t is
// computed: with a length of 100 the first sample has t = 0.01, and the last has t = 1 and is
// entirely new signal.
void Voice::applyChangeCrossfade(float& outL, float& outR) noexcept
{
    if (changeCrossfadeCountdown > 0)
    {
        --changeCrossfadeCountdown;
        const float t = std::clamp(1.0f - static_cast<float>(changeCrossfadeCountdown)
                                              / static_cast<float>(changeCrossfadeLength),
                                   0.0f, 1.0f);
        outL = t * outL + (1.0f - t) * heldOutput[0];
        outR = t * outR + (1.0f - t) * heldOutput[1];
    }
    // The blended value is stored, not the raw one, so it matches what was heard even in the
    // middle of a fade.
    lastFilteredOutput = { outL, outR };
    lastFilteredValid = true;
}

// Hides the jump when a sounding voice is restarted. The first sample after the restart measures
// the distance to the last output, and that offset is added and shrunk sample by sample.
void Voice::applyRestartDeclick(float& outL, float& outR) noexcept
{
    if (wasActiveAtNoteOn)
    {
        // With a last output of 0.3 and a new one of -0.1 the offset is 0.4, so this sample comes
        // out at 0.3 again. The following ones add 0.4 times restartDecay, then its square, and so
        // on.
        restartOffset = { lastOutput[0] - outL, lastOutput[1] - outR };
        if (instrumentGraphActive)
        {
            bool any = sendOffsetsActive;
            for (std::size_t s = 0; s < graphSendCount; ++s)
            {
                // The sends need the same treatment, since they leave the voice by their own path
                // and would click even if the main output did not.
                sendOffsets[s] = previousSends[s] - graphSendInputs[s];
                any = any || sendOffsets[s] != 0.0f;
            }
            sendOffsetsActive = any;
        }
        // Cleared here so that the offset is measured once per note start. Left set, it would hold
        // the output at its old value.
        wasActiveAtNoteOn = false;
    }
    if (instrumentGraphActive)
    {
        if (sendOffsetsActive)
        {
            bool any = false;
            for (std::size_t s = 0; s < graphSendCount; ++s)
            {
                graphSendInputs[s] += sendOffsets[s];
                sendOffsets[s] *= restartDecay;
                // Multiplying alone approaches zero without a clean end. The cut makes the offset
                // exactly 0, which lets the flag drop and keeps denormals out.
                if (std::fabs(sendOffsets[s]) < 1.0e-12f)
                    sendOffsets[s] = 0.0f;
                any = any || sendOffsets[s] != 0.0f;
            }
            sendOffsetsActive = any;
        }
        // Stored after the offset is added, so a second restart during the fade starts from the
        // value that was actually sent.
        previousSends = graphSendInputs;
    }
    // The test is on the bits, so it holds only when both offsets are +0. An offset of -0 goes to
    // the other branch, where the threshold turns it into +0.
    if ((std::bit_cast<std::uint32_t>(restartOffset[0]) | std::bit_cast<std::uint32_t>(restartOffset[1])) == 0u)
    {
        // No restart offset (+0): adding it only turns -0 into +0.
        outL += 0.0f;
        outR += 0.0f;
    }
    else
    {
        outL += restartOffset[0];
        outR += restartOffset[1];
        for (auto& o : restartOffset)
        {
            o *= restartDecay;
            if (std::fabs(o) < 1.0e-12f)
                o = 0.0f;
        }
    }
    // Includes the offset for the same reason as the sends: a further restart must join up with
    // the sound as heard.
    lastOutput = { outL, outR };
}

// Decides once per host sample and returns true only on a switch. Circuit sound refills the hold
// counter; silence of the circuits runs it down. At 48000 Hz the counter is set to 1440, so the
// low-pass pair returns on the 1440th host sample without circuit sound.
bool Voice::chooseDecimator(bool circuitSounding) noexcept
{
    auto& sw = decimatorSwitch;
    if (circuitSounding)
        sw.holdCounter = static_cast<std::int32_t>(0.03 * hostSampleRate);
    else if (sw.holdCounter >= 1)
        --sw.holdCounter;
    // The half-band cascade needs an oversampling factor of at least 2 and is not used with the
    // audio graph on, even while the counter runs.
    const bool useHalfband = oversamplingFactor >= 2 && sw.holdCounter >= 1 && !parameters.audioGraphEnabled;
    if (useHalfband == sw.halfband)
        return false;
    // Both sets are cleared on a switch, so the incoming decimator does not replay samples from
    // the last time it was used. It starts from silence, and the resulting step is what
    // finishHostSample fades out.
    for (auto& d : outputDecimators)
        d.reset();
    for (auto& section : halfbandDecimators)
        section.reset();
    sw.halfband = useHalfband;
    return true;
}

void Voice::decimateHalfband(const float* bufferLeft, const float* bufferRight, float& outLeft, float& outRight) noexcept
{
    StereoHalfband2x::decimate(halfbandDecimators, oversamplingFactor, bufferLeft, bufferRight, outLeft, outRight);
}

void Voice::finishHostSample(float outLeft, float outRight, bool decimatorChanged, float& left, float& right) noexcept
{
    // Hide a decimator switch: start from the previous output, fade the step out.
    auto& sw = decimatorSwitch;
    // Before the first host sample there is no previous output to start from, so no offset is
    // made. Otherwise a previous 0.2 and a new 0.05 give an offset of 0.15, and the sum is 0.2
    // again.
    if (decimatorChanged && sw.hasOutput)
    {
        sw.offset[0] = sw.lastOutput[0] - outLeft;
        sw.offset[1] = sw.lastOutput[1] - outRight;
    }
    if (sw.offset[0] != 0.0f || sw.offset[1] != 0.0f)
    {
        outLeft += sw.offset[0];
        outRight += sw.offset[1];
        for (auto& o : sw.offset)
        {
            o *= sw.offsetDecay;
            // Ending the fade at exactly 0 also lets finishHostSamples return to its block path.
            if (std::fabs(o) < 1.0e-8f)
                o = 0.0f;
        }
    }
    // Taken after the offset is added, so switching back in the middle of a fade continues from
    // the heard value.
    sw.lastOutput = { outLeft, outRight };
    sw.hasOutput = true;
    accumulateGuarded(left, outLeft);
    accumulateGuarded(right, outRight);
}

// Block form of finishHostSample for runs without a decimator switch: it passes false for the
// change, so a switch has to be handled before the run. It leaves the same lastOutput behind as
// the single-sample form.
void Voice::finishHostSamples(const float* outLeft, const float* outRight, int n, float* left, float* right) noexcept
{
    auto& sw = decimatorSwitch;
    // The block path reads element n - 1, so an empty run must leave before that.
    if (n < 1)
        return;
    if (sw.offset[0] != 0.0f || sw.offset[1] != 0.0f)
    {
        // While an offset is still fading each sample needs its own value. If the fade ends within
        // the run, the remaining samples pass through unchanged.
        for (int h = 0; h < n; ++h)
            finishHostSample(outLeft[h], outRight[h], false, left[h], right[h]);
        return;
    }
    // No step left to fade out: the guarded sums only.
    accumulateGuardedBlock(left, outLeft, n);
    accumulateGuardedBlock(right, outRight, n);
    sw.lastOutput = { outLeft[n - 1], outRight[n - 1] };
    sw.hasOutput = true;
}

// Returns false when no pan is to be applied, and then leaves both gains untouched, so callers
// must preset them or skip. Only slots with their own unison count qualify, and of these only with
// post-unison pan on or with a spatial vector stack on the plain wavetable engine.
bool Voice::postUnisonPanGains(std::size_t k, float& leftGain, float& rightGain) const noexcept
{
    if ((unison.independentMask & (1u << k)) == 0u)
        return false;
    const auto& source = parameters.oscillatorSources[k];
    const bool spatialStack = parameters.stackSpatial[k] && details.vectorStack[k] && source.engine == SourceEngine::wavetable
                              && !source.waveCircuitEnabled && source.synthesisCore != SynthesisCore::spectralTable;
    if (!parameters.postUnisonPan && !spatialStack)
        return false;
    float p = smoothers.oscPan[k].current + controlFrame.oscPan[k];
    // A pan that is not finite counts as centre, which then returns false below.
    p = std::isfinite(p) ? std::clamp(p, -1.0f, 1.0f) : 0.0f;
    if (p == 0.0f)
        return false;
    // At centre both gains are 1. A pan of 0.5 gives about 0.543 left and 1.371 right, and a pan
    // of 1 gives about 0 and 1.656. The lower limit catches a slightly negative result from
    // rounding at the far ends.
    leftGain = std::max(1.0f - 0.8278517f * p - 0.17214829f * p * p, 0.0f);
    rightGain = std::max(1.0f + 0.8278517f * p - 0.17214829f * p * p, 0.0f);
    return true;
}

// Gathers the slot's level law, switch, level modulation, key range and vector weight into one
// gain. The weight comes from vectorMixerCache, so the mixer has to be brought up to date first,
// as computeSourcePlan does.
float Voice::sourceGainAt(std::size_t k, float smoothedLevel) const noexcept
{
    const auto& source = parameters.oscillatorSources[k];
    return sourceGain(parameters.sourceLevelLaw, parameters.oscillatorEnabled[k] != 0, smoothedLevel,
                      modulationFrame.oscLevel[k],
                      midiNote >= source.vectorSample.keyLow && midiNote <= source.vectorSample.keyHigh,
                      vectorMixerCache.weights[k]);
}

void Voice::sourceGainsAt(std::size_t k, float* levels, int n) const noexcept
{
    // sourceGainAt over a run of smoothed levels, the rest read once.
    const auto& source = parameters.oscillatorSources[k];
    const std::int32_t law = parameters.sourceLevelLaw;
    const bool enabled = parameters.oscillatorEnabled[k] != 0;
    const float modulation = modulationFrame.oscLevel[k];
    const bool inKeyRange = midiNote >= source.vectorSample.keyLow && midiNote <= source.vectorSample.keyHigh;
    const float weight = vectorMixerCache.weights[k];
    // Works in place: levels holds the smoothed levels on entry and the gains on return.
    // Modulation and vector weight are read once, so the run must not cross a point where they
    // change. The inputs must stay the same as in sourceGainAt, or block and single-sample
    // rendering will differ.
    sourceGainRun<true, false>(law, enabled, levels, &modulation, inKeyRange, weight, levels, n);
}

float Voice::slotPosition(std::size_t k) const noexcept
{
    const auto& frame = modulationFrame;
    return clampTo(slotPositionBase(k) + frame.oscWave[k] + frame.allOscWave, 0.0f, 1.0f);
}

// Position before per-sample modulation and not yet clamped; slotPosition adds the modulation and
// clamps the total, so a base beyond the range can still be pulled back in.
float Voice::slotPositionBase(std::size_t k) const noexcept
{
    const int engine = parameters.oscillatorSources[k].engine;
    float base;
    float wobble = motionWobble * wobbleScale[k];
    if (playsInstrument[k])
    {
        // An instrument takes its start position from its own setting, and the motion wobble is
        // removed so that it does not shift that start.
        base = parameters.instrumentStart;
        wobble = 0.0f;
    }
    else if (engine == SourceEngine::wavetable || engine >= SourceEngine::reed)
        base = k == 0 ? parameters.wavetablePosition : parameters.oscillatorBasics[k - 1].wavetablePosition;
    else
        base = parameters.oscillatorWave[k];
    return base + wobble;
}

float Voice::slotWarp(std::size_t k) const noexcept
{
    const auto& frame = modulationFrame;
    return clampTo(smoothers.oscWarp[k].current + frame.oscWarp[k] + frame.allOscWarp, 0.0f, 1.0f);
}

// Collects what the unison loop needs for one internal sample. Order matters: the vector position
// comes first, then the mixer weights, then the gains that use those weights, then the render
// flags that depend on the gains, and last the side flags that depend on the render flags.
void Voice::computeSourcePlan(SourcePlan& plan) noexcept
{
    const auto& frame = modulationFrame;
    auto& positions = plan.positions;
    auto& warps = plan.warps;

    // Positions and warps only for slots that render.
    auto prepareSlot = [&](std::size_t k) {
        positions[k] = slotPosition(k);
        warps[k] = slotWarp(k);
    };
    plan.fmAmount = clampTo(smoothers.fmAmount.current + frame.fmAmount, 0.0f, 1.0f);
    plan.ringAmount = clampTo(smoothers.ringAmount.current + frame.ringAmount, 0.0f, 1.0f);
    // With a scene bank chosen, the frame's offsets for vector X, Y and morph are left out here
    // and only the smoothed values count.
    const bool sceneBank = parameters.homePerformance.bank != 0;
    float vx = smoothers.vectorX.current + (sceneBank ? 0.0f : frame.vectorX);
    float vy = smoothers.vectorY.current + (sceneBank ? 0.0f : frame.vectorY);
    // A non-finite coordinate falls back to the middle, where the four corner depths below are
    // equal at 0.25.
    vx = std::isfinite(vx) ? std::clamp(vx, 0.0f, 1.0f) : 0.5f;
    vy = std::isfinite(vy) ? std::clamp(vy, 0.0f, 1.0f) : 0.5f;
    const float morph = clampTo(smoothers.vectorAmount.current + (sceneBank ? 0.0f : frame.vectorMorph), 0.0f, 1.0f);

    // Vector mixer weights.
    auto& mix = vectorMixerCache;
    // The weights are recomputed only when position or morph differs exactly from the stored ones,
    // which saves the square roots while the vector stands still. The key does not include the
    // anchors, so changing those requires clearing valid.
    if (!mix.valid || mix.x != vx || mix.y != vy || mix.morph != morph)
    {
        if (defaultAnchors)
            mix.weights = VectorMixer::calculate(vx, vy, morph);
        else
        {
            const auto h = homeSceneWeights(vx, vy, parameters.homePerformance.activeAnchors);
            const float m = std::max(morph, 0.0f);
            // Blends from 1 at morph 0 to the square root of the scene weight at morph 1. A scene
            // weight of 0.25 at full morph gives 0.5, at half morph 0.75.
            for (std::size_t i = 0; i < 4; ++i)
                mix.weights[i] = 1.0f + m * (std::sqrt(std::max(h[i], 0.0f)) - 1.0f);
        }
        mix.x = vx;
        mix.y = vy;
        mix.morph = morph;
        mix.valid = true;
    }

    // Oscillator gains and which slots render.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        plan.gains[k] = sourceGainAt(k, smoothers.oscLevel[k].current);
        // Slots below the threshold are skipped to save work, but FM operator slots and
        // instruments keep running at any gain.
        plan.renderFlags[k] = plan.gains[k] > sourceRenderThreshold || parameters.oscillatorSources[k].engine == SourceEngine::fmOperators || playsInstrument[k];
        // Cross warps may involve slots that are themselves not rendered, so these need a position
        // and warp as well.
        if (plan.renderFlags[k] || crossWarp)
            prepareSlot(k);
    }
    // Share of each corner at the vector position; the four add up to 1. At x = 0.25 and y = 0.75
    // they are 0.5625, 0.1875, 0.1875 and 0.0625, so the first slot belongs to the corner with low
    // x and high y.
    plan.sculptDepth = { (1.0f - vx) * vy, vx * vy, (1.0f - vx) * (1.0f - vy), vx * (1.0f - vy) };
    plan.sculptWeights = { smoothers.sculptWeight[0].current, smoothers.sculptWeight[1].current,
                           smoothers.sculptWeight[2].current, smoothers.sculptWeight[3].current };
    const auto& w = plan.sculptWeights;
    plan.sculpting = w[0] + w[1] + w[2] + w[3] > 0.0f;
    // True when at least one slot has its own count while the patch-wide setting is off.
    // renderUnisonVoice then skips the copies beyond a slot's count.
    plan.splitCounts = unison.independentMask != 0u && !parameters.independentUnison;

    // Per-slot constants of the unison loop: a rendering slot's recording side
    // channel and the classic warp mode.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        // The render flag is tested first, so the bank of a slot that does not render is not
        // looked at.
        plan.bankSide[k] = plan.renderFlags[k] && (banks[k]->sample() != nullptr || rendersStereoOvertone(k));
        plan.classicWarps[k] = k == 0 ? parameters.warpMode : parameters.oscillatorBasics[k - 1].warpMode;
    }
}

// Moves the copies' phase offsets towards their targets with a 5 ms one-pole, which avoids the
// click of a sudden phase change. At 48000 internal samples per second the coefficient is about
// 0.00416.
void Voice::advancePhaseGlide() noexcept
{
    const float coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * internalSampleRate)));
    bool anyMoving = false;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        for (std::size_t c = 0; c < maxUnisonVoices; ++c)
        {
            float& value = phaseInputs[k][c];
            const float target = phaseTargets[k][c];
            value += coefficient * (target - value);
            // The one-pole would creep towards 0 for a very long time. Setting it to exactly 0
            // lets phaseGlide turn off.
            if (target == 0.0f && std::fabs(value) < 1.0e-8f)
                value = 0.0f;
            anyMoving = anyMoving || value != 0.0f || target != 0.0f;
        }
    // Stays on while a value or target is non-zero, even after the values have arrived. Once
    // everything is 0 the caller skips this work.
    phaseGlide = anyMoving;
}

// First part of an internal sample, kept apart so that it can run ahead of the rest. Smoothers,
// glide and motion move before the modulation is evaluated, and the control block comes last so
// that it finds this sample's values.
void Voice::runInternalHead() noexcept
{
    advanceSmoothers();
    updateGlide();

    // Motion phase.
    stepMotionPhase(motionStep(smoothers.soundDnaMotion.nextValue()));

    // Per-voice modulation of this sample.
    evaluateModulation();
    updateSceneModulation();

    // Control block.
    if (--controlCountdown <= 0)
        runControlBlock();
}

// Adds one internal sample to left and right. Signal runs from the unison copies to four stereo
// buses, through grain clouds and pan, on to the filters or the graph, and last through the
// amplitude stage. Several values are kept for the next sample: the taps, the coupling sums and
// the circuit-source flag.
void Voice::processInternalSample(float& left, float& right) noexcept
{
    // Active check; smoothers, glide, motion, modulation, control block.
    if (!isActive())
        return;
    // If the head was run ahead, it is skipped once and the flag cleared. Running it twice would
    // advance smoothers, glide and the control countdown by two steps in one sample.
    if (internalHeadDone)
        internalHeadDone = false;
    else
        runInternalHead();
    const auto& frame = modulationFrame;

    SourcePlan plan;
    computeSourcePlan(plan);
    const auto& positions = plan.positions;
    const auto& warps = plan.warps;
    const auto& gains = plan.gains;
    const auto& renderFlags = plan.renderFlags;
    const auto& sculptDepth = plan.sculptDepth;
    const auto& sculptWeights = plan.sculptWeights;
    const auto& bankSide = plan.bankSide;
    const auto& classicWarps = plan.classicWarps;
    const float fmAmount = plan.fmAmount;
    const float ringAmount = plan.ringAmount;
    const bool sculpting = plan.sculpting;
    const bool splitCounts = plan.splitCounts;

    if (phaseGlide)
        advancePhaseGlide();

    // Amplitude envelope.
    const float envelope = envelopes[0].processSample();

    // One unison voice of a slot: the oscillator's mid sample and side value.
    auto renderRaw = [&](std::size_t slot, Oscillator& osc, float position, double phase, bool render, OscWarpMode warp1,
                         float amount1, OscWarpMode warp2, float amount2, float& side) -> float {
        // A copy that is not rendered gives 0, and its oscillator is not called, so it does not
        // advance in the meantime.
        float mid = 0.0f;
        // The first copy of an instrument publishes its zones for the grain cloud.
        const bool exportGrains = playsInstrument[slot] && &osc == oscillators[slot].data()
                                  && (doraziAmountSmoother.current > 0.0f || parameters.doraziAmount > 0.0f);
        if (render)
            mid = osc.processSample(position, phase, warp1, amount1, fmBankValues[slot], warp2, amount2, exportGrains);
        // secondOutput belongs to the processSample call just made, so it is read here and not
        // later.
        side = (render && bankSide[slot]) ? osc.secondOutput : 0.0f;
        return mid;
    };
    // Vector sculpt and the stereo combination; leaves the slot's side output.
    auto finishVoice = [&](std::size_t slot, float mid, float side, bool render) -> float {
        const bool shape = sculptDepth[slot] > 0.0f && sculpting;
        // An instrument with a side signal is shaped as left and right and then folded back. With
        // mid 0.5 and side 0.2 the shaper sees 0.7 and 0.3. In other cases only the mid is shaped
        // and the side passes unchanged.
        if (render && playsInstrument[slot] && shape && side != 0.0f)
        {
            const float l = vectorSculpt(mid + side, sculptWeights, sculptDepth[slot]);
            const float r = vectorSculpt(mid - side, sculptWeights, sculptDepth[slot]);
            sideOutputs[slot] = (l - r) * 0.5f;
            return (l + r) * 0.5f;
        }
        sideOutputs[slot] = side;
        return shape ? vectorSculpt(mid, sculptWeights, sculptDepth[slot]) : mid;
    };
    auto classicWarp = [&](std::size_t slot) { return classicWarps[slot]; };
    auto renderUnisonVoice = [&](std::size_t slot, Oscillator& osc, float position, double phase, bool render,
                                 int copy) -> float {
        if (splitCounts && copy >= unison.counts[slot])
            return 0.0f;
        float side = 0.0f;
        // This path has a single warp stage, so the second is passed as off.
        const float mid = renderRaw(slot, osc, position, phase, render, classicWarp(slot), warps[slot], OscWarpMode::off,
                                    0.0f, side);
        return finishVoice(slot, mid, side, render);
    };

    // General path: two warp stages per slot with taps on other sources.
    // Coupling: a stacked slot hears another slot's previous sample.
    bool coupling = false;
    std::array<std::int32_t, oscillatorCount> couplingSource {};
    // Only slots with the wave circuit or the spectral core can take a coupling input. The others
    // get source 0, which renderGeneralVoice treats as no source.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const auto& source = parameters.oscillatorSources[k];
        const bool stacked = source.waveCircuitEnabled || source.synthesisCore == SynthesisCore::spectralTable;
        const float value = source.waveCircuit[34];
        couplingSource[k] = stacked ? static_cast<std::int32_t>(value) : 0;
        coupling = coupling || (stacked && value >= 0.5f);
    }
    const bool generalPath = crossWarp || coupling;
    std::array<float, oscillatorCount> couplingSum {};

    std::array<int, oscillatorCount> orderPosition {};
    if (generalPath)
    {
        // The outputs are copied before this sample overwrites them, so that a tap on a slot not
        // yet rendered can read the previous sample.
        previousSlotOutputs = slotOutputs;
        // Turns the render order into a position for each slot. An order of 1, 0, 2, 3 puts slot 1
        // at position 0 and slot 0 at position 1.
        for (int i = 0; i < oscillatorCount; ++i)
            orderPosition[static_cast<std::size_t>(std::clamp(phaseTapOrder.order[static_cast<std::size_t>(i)], 0, 3))] = i;
    }
    auto tapValue = [&](std::size_t reader, std::int32_t tap, int copy, bool& valid) -> float {
        valid = true;
        if (tap >= 1 && tap <= 4)
        {
            const auto source = static_cast<std::size_t>(tap - 1);
            // A source with fewer copies lends its last one: with 2 copies in the source, reader
            // copy 5 hears copy 1.
            const int index = std::clamp(std::min(copy, unison.counts[source] - 1), 0, maxUnisonVoices - 1);
            // The value is already new if the source slot renders earlier in the order, or if the
            // copy belongs to an earlier pass of the unison loop. Otherwise the previous sample is
            // used, which also covers a slot that taps its own copy.
            const bool current = orderPosition[source] < orderPosition[reader] || index < copy;
            return current ? slotOutputs[source][static_cast<std::size_t>(index)]
                           : previousSlotOutputs[source][static_cast<std::size_t>(index)];
        }
        // Sub and noise are rendered after the unison loop, so these two taps carry the value of
        // the sample before.
        if (tap == 5)
            return subTap;
        if (tap == 6)
            return noiseTap;
        // These taps are valid but silent, so a stage reading them still applies, with v = 0. An
        // unknown tap is marked invalid and its stage is skipped.
        if (tap == 7 || tap == 8)
            return 0.0f;
        valid = false;
        return 0.0f;
    };
    auto mappedWarp = [](std::int32_t type) {
        static constexpr std::array<OscWarpMode, 8> map { OscWarpMode::selfPhaseDistortion, OscWarpMode::bendPositive,
                                                          OscWarpMode::bendNegative, OscWarpMode::bendBipolar,
                                                          OscWarpMode::pulseWidth, OscWarpMode::asymPositive,
                                                          OscWarpMode::asymNegative, OscWarpMode::cycleSync };
        // Type 5 maps to the first entry and type 12 to the last. Types 1 to 4 are worked out in
        // the voice itself, and those from 13 up are shapers applied to the finished sample, so
        // both give off here.
        return (type >= 5 && type <= 12) ? map[static_cast<std::size_t>(type - 5)] : OscWarpMode::off;
    };
    auto renderGeneralVoice = [&](std::size_t slot, int copy) -> float {
        const auto idx = static_cast<std::size_t>(copy);
        Oscillator& osc = oscillators[slot][idx];
        const auto& stages = parameters.phaseWarps[slot];
        if (parameters.oscillatorEnabled[slot] == 0)
        {
            // A disabled instrument still runs so that its playback moves on, but its samples are
            // thrown away.
            if (!playsInstrument[slot])
                return 0.0f;
            float side = 0.0f;
            renderRaw(slot, osc, positions[slot], 0.0, true, OscWarpMode::off, 0.0f, OscWarpMode::off, 0.0f, side);
            return 0.0f;
        }
        if (copy >= unison.counts[slot])
            return 0.0f;
        double phase = phaseInputs[slot][idx];
        std::array<float, 2> stageGain { 1.0f, 1.0f };
        // The first stage uses the modulated warp amount. The second takes its amount from the
        // settings, held to 0..1, with non-finite values as 0.
        std::array<float, 2> amounts { warps[slot], std::isfinite(stages.amount[1]) ? std::clamp(stages.amount[1], 0.0f, 1.0f) : 0.0f };
        for (std::size_t j = 0; j < 2; ++j)
        {
            const std::int32_t type = stages.type[j];
            const float a = amounts[j];
            bool valid = false;
            const float v = tapValue(slot, stages.tap[j], copy, valid);
            // The fourth power gives fine control at small amounts: 0.5 becomes 0.0625, so a tap
            // value of 1 shifts the phase by 8 * 0.0625 = 0.5.
            const float a4 = a * a * a * a;
            // A stage with an invalid tap or a non-finite value is passed over, so one bad value
            // does not enter the phase or the accumulator.
            if (type >= 1 && type <= 4 && valid && std::isfinite(v) && std::isfinite(a))
            {
                if (type == 1)
                {
                    phase += 8.0 * a4 * std::clamp(v, -4.0f, 4.0f);
                    // Adds the same amount once more, which turns a tap swing of -1..1 into 0..2,
                    // so the phase is only pushed forward.
                    if (parameters.referencePdUnipolar)
                        phase += 8.0 * a4;
                }
                else if (type == 2)
                {
                    // Frequency modulation is the running sum of the tap, scaled by the
                    // oscillator's own increment so that its depth follows the pitch. The sum must
                    // outlive the sample, and it is wrapped to 0..1 so that it does not grow and
                    // lose precision.
                    double& accumulator = fmAccumulators[slot][j];
                    accumulator += 1608.495438637974 * a4 * v * osc.increment();
                    accumulator -= std::floor(accumulator);
                    phase += accumulator;
                }
                else if (type == 3)
                    stageGain[j] = (1.0f - a) + a * v;
                else
                    stageGain[j] = (1.0f - a) + a * (0.5f * v + 0.5f);
            }
            else if (type == 0 && stages.source[j] >= 1 && stages.source[j] <= 4)
            {
                // A stage of type 0 can still name another slot as its source; it then shifts the
                // phase by the same formula as type 1, without the unipolar part.
                bool crossValid = false;
                const float vc = tapValue(slot, stages.source[j], copy, crossValid);
                if (std::isfinite(vc) && std::isfinite(a))
                    phase += 8.0 * a4 * std::clamp(vc, -4.0f, 4.0f);
            }
        }
        OscWarpMode warp1;
        // With type 0, source 5 means cycle sync, another non-zero source leaves the classic warp
        // off because the source already moves the phase, and source 0 keeps the slot's classic
        // warp.
        if (stages.type[0] == 0)
            warp1 = stages.source[0] == 5 ? OscWarpMode::cycleSync
                                          : (stages.source[0] != 0 ? OscWarpMode::off : classicWarp(slot));
        else
            warp1 = mappedWarp(stages.type[0]);
        const OscWarpMode warp2 = mappedWarp(stages.type[1]);
        const auto& source = parameters.oscillatorSources[slot];
        const bool stacked = source.waveCircuitEnabled || source.synthesisCore == SynthesisCore::spectralTable;
        if (coupling)
        {
            const std::int32_t from = couplingSource[slot];
            // Written for every rendered copy while coupling is on, with 0 when no source is
            // chosen, so an input from an earlier setting does not linger.
            osc.modulationInput = (stacked && from >= 1 && from <= 4) ? couplingValues[static_cast<std::size_t>(from - 1)] : 0.0f;
        }
        float side = 0.0f;
        float mid = renderRaw(slot, osc, positions[slot], phase, renderFlags[slot], warp1, amounts[0], warp2, amounts[1], side);
        if (coupling)
        {
            const float output = source.synthesisCore == SynthesisCore::spectralTable ? osc.coreOutput : osc.lastOutput;
            const float unisonGain = ((unison.independentMask & (1u << slot)) != 0u && !parameters.independentUnison)
                                         ? 1.0f
                                         : unison.levelNormalisation;
            // Sums the copies as a mono signal: the mean of the left and right gains, times the
            // unison normalisation unless the slot has its own count. couplingValues takes over
            // the sum after the loop, so readers hear it one sample later.
            couplingSum[slot] += output * 0.5f * (unison.leftGains[slot][idx] + unison.rightGains[slot][idx]) * unisonGain;
        }
        // For a tap value of -1 and an amount of 0.5, type 3 gives 0.5 - 0.5 = 0, while type 4
        // first maps the tap to 0..1 and gives 0.5. An unused stage stays at 1.
        const float g = stageGain[0] * stageGain[1];
        mid *= g;
        side *= g;
        // Stored after the stage gains and before the shapers and the sculpt, so other slots that
        // tap this one hear the unshaped signal.
        slotOutputs[slot][idx] = mid;
        if (stages.type[0] >= 13 || stages.type[1] >= 13)
            mid = applySourceShapers(stages.type[0], amounts[0], stages.type[1], amounts[1], mid);
        return finishVoice(slot, mid, side, renderFlags[slot]);
    };

    std::array<std::array<float, 2>, oscillatorCount> buses {};
    float ringLeft = 0.0f, ringRight = 0.0f;
    const int largest = std::clamp(unison.largestCount, 1, maxUnisonVoices);
    const bool syncOn = parameters.syncMode == 1;
    for (int c = 0; c < largest; ++c)
    {
        const auto copy = static_cast<std::size_t>(c);
        std::array<float, oscillatorCount> mids {};
        std::array<float, oscillatorCount> sides {};
        // The render order differs between the paths: here it comes from phaseTapOrder, so that
        // sources can be rendered before their readers, while the simple path has a fixed order.
        if (generalPath)
        {
            for (int i = 0; i < oscillatorCount; ++i)
            {
                const auto slot = static_cast<std::size_t>(std::clamp(phaseTapOrder.order[static_cast<std::size_t>(i)], 0, 3));
                mids[slot] = renderGeneralVoice(slot, c);
                sides[slot] = sideOutputs[slot];
            }
        }
        else
        {
            // Slot 1 renders first because its output shifts the phase of slot 0. A mid of 1 at an
            // FM amount of 0.5 shifts it by 0.25 * 0.5 = 0.125.
            mids[1] = renderUnisonVoice(1, oscillators[1][copy], positions[1], phaseInputs[1][copy], renderFlags[1], c);
            sides[1] = sideOutputs[1];
            const double fmPhase = phaseInputs[0][copy] + 0.25 * static_cast<double>(mids[1]) * fmAmount;
            mids[0] = renderUnisonVoice(0, oscillators[0][copy], positions[0], fmPhase, renderFlags[0], c);
            sides[0] = sideOutputs[0];
            mids[2] = renderUnisonVoice(2, oscillators[2][copy], positions[2], phaseInputs[2][copy], renderFlags[2], c);
            sides[2] = sideOutputs[2];
            mids[3] = renderUnisonVoice(3, oscillators[3][copy], positions[3], phaseInputs[3][copy], renderFlags[3], c);
            sides[3] = sideOutputs[3];
        }

        // Hard sync of OSC 2 to OSC 1's cycle.
        if (syncOn && oscillators[0][copy].phaseWrapped())
        {
            // The reset comes after both copies have rendered, so it is heard from the next
            // sample. Copy c must exist in both slots, as otherwise there is no pair to sync.
            const bool withinCounts = parameters.independentUnison || (c < unison.counts[0] && c < unison.counts[1]);
            if (withinCounts)
            {
                double target;
                // If slot 1 has its own count, each copy returns to the phase set for it;
                // otherwise the reset phase depends on the copy.
                if ((unison.independentMask & 2u) != 0u && !parameters.independentUnison)
                    target = parameters.oscillatorBasics[0].phase;
                else
                    target = osc2ResetPhase(c);
                oscillators[1][copy].syncPhase(target);
            }
        }

        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            // Skips the panning of silent copies; the buses would not change.
            if (mids[k] == 0.0f && sides[k] == 0.0f)
                continue;
            addMidSide(mids[k], sides[k], unison.leftGains[k][copy], unison.rightGains[k][copy], buses[k][0],
                       buses[k][1]);
        }
        // Ring modulation multiplies matching copies of the first two slots, before their bus
        // gains, so the level controls of the two do not act on it. Its pan is the mean of both
        // copies' pans.
        const float ring = mids[0] * mids[1];
        ringLeft += ring * 0.5f * (unison.leftGains[0][copy] + unison.leftGains[1][copy]);
        ringRight += ring * 0.5f * (unison.rightGains[0][copy] + unison.rightGains[1][copy]);
    }
    if (coupling)
        couplingValues = couplingSum;

    // Source mix: bus scaling and the circuit-source flag.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        // The level is applied once per bus, after the copies are summed, so taps, FM and ring
        // above work on signals without the slot's gain.
        const float scale = busGain(k, gains[k]);
        buses[k][0] *= scale;
        buses[k][1] *= scale;
    }
    // processSample picks its decimator before it renders, so this flag takes effect with the next
    // host sample.
    decimatorSwitch.circuitSource = circuitSourceSounds(gains);

    // Grain clouds.
    const float cloudAmount = doraziAmountSmoother.nextValue();
    // The smoother is advanced before this test, so the amount can rise from 0 again while no
    // cloud is rendered.
    if (cloudAmount > 0.0f)
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            if (gains[k] <= 1.0e-6f)
                continue;
            float cl = 0.0f, cr = 0.0f;
            const float pan = smoothers.oscPan[k].current;
            if (playsInstrument[k])
            {
                const Oscillator& first = oscillators[k][0];
                // Uses the zones that the first copy published when it was rendered, so the cloud
                // has to come after the unison loop.
                doraziClouds[k].processInstrument(*banks[k]->sample(), first.samplePlayback(), pan, cl, cr);
                first.colourInstrumentCloud(instrumentCloudColours[k], cl, cr);
            }
            else
                doraziClouds[k].process(*banks[k], oscillators[k][0].frequency(), positions[k], pan, cl, cr);
            if (sculptDepth[k] > 0.0f && sculpting)
            {
                cl = vectorSculpt(cl, sculptWeights, sculptDepth[k]);
                cr = vectorSculpt(cr, sculptWeights, sculptDepth[k]);
            }
            // Fades from the dry bus to the cloud, not on top of it. With a bus of 0.4, a scaled
            // cloud of 0.2 and an amount of 0.5 the result is 0.3; at an amount of 1 only the
            // cloud remains. The cloud needs gains[k] here because the bus was scaled earlier.
            buses[k][0] += cloudAmount * (cl * gains[k] - buses[k][0]);
            buses[k][1] += cloudAmount * (cr * gains[k] - buses[k][1]);
        }

    // Sub oscillator: a silent sub is not rendered unless a warp stage taps it.
    const SubStage subSource = subStage();
    const float subSample = (subSource.heard || warpPhaseTap)
                                ? subOscillator.processSample(subSource.position, 0.0, OscWarpMode::off, 0.0f, 0.0f,
                                                              OscWarpMode::off, 0.0f, false)
                                : 0.0f;
    const float sub = subSource.gain(subSample);
    // The sub tap includes output gain and polarity, whereas the noise tap below is the raw sample
    // before level and tone.
    if (warpPhaseTap)
        subTap = subSample * parameters.subOutputGain * (details.subPolarity ? -1.0f : 1.0f);

    // Noise, through the tone section when one is chosen. Without a stereo
    // side both channels carry the same sample, so one tone state serves both.
    const float noiseSample = nextNoiseSample();
    // The noise sample was drawn without looking at the level, because the draw can advance the
    // random state shared with unison and phase. Skipping silent noise would make later draws
    // depend on the noise level.
    float noiseLevelValue = 0.0f, noiseFactor = 1.0f;
    noiseLevel(noiseLevelValue, noiseFactor);
    const float noise = shapeNoise(noiseSample, noiseLevelValue, noiseFactor);
    if (warpPhaseTap)
        noiseTap = noiseSample;

    // Exciters.
    std::array<std::array<float, 2>, 2> excited {};
    for (std::size_t i = 0; i < 2; ++i)
        if (exciters[i].isEnabled())
            exciters[i].process(currentPitch + parameters.vectorPitchOffset, excited[i][0], excited[i][1]);

    // Post-unison pan of oscillators with their own count (and of spatial vector stacks).
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        // Applied after the grain clouds, so a cloud is panned with its oscillator, and before the
        // taps and filters, so both receive the panned bus.
        float panLeft = 1.0f, panRight = 1.0f;
        if (!postUnisonPanGains(k, panLeft, panRight))
            continue;
        buses[k][0] *= panLeft;
        buses[k][1] *= panRight;
    }

    // Follower taps.
    if (anyFollowerEnabled)
    {
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            followerTaps[k] = buses[k];
        followerTaps[4] = { sub, sub };
        followerTaps[5] = { noise, noise };
        // Tap 8 is the sum of taps 0 to 5: the four oscillators, the sub and the noise, before
        // filtering. It is cleared here because it is built up by addition.
        followerTaps[8] = { 0.0f, 0.0f };
        for (std::size_t t = 0; t < 6; ++t)
        {
            followerTaps[8][0] += followerTaps[t][0];
            followerTaps[8][1] += followerTaps[t][1];
        }
    }

    // Filters 3/4 in parallel on their own sources.
    const bool parallel34 = (filter3InUse || filter4InUse) && parameters.filter34Input == 0;
    float in3L = 0.0f, in3R = 0.0f, in4L = 0.0f, in4R = 0.0f;
    std::array<bool, 6> movedTo34 {};
    if (parallel34)
    {
        const bool split34 = parameters.filterPair34.routing == 3;
        auto send = [&](std::size_t source, float l, float r) {
            // Choice 1 sends to filter 3 and choice 2 to filter 4. Choice 3 feeds both at half
            // level, so 0.8 becomes 0.4 and 0.4, except with routing 3, where the full signal goes
            // into the filter 3 input.
            const int choice = parameters.sourceFilter[source];
            if (choice == 1 || (choice == 3 && split34))
            {
                in3L += l;
                in3R += r;
            }
            else if (choice == 2)
            {
                in4L += l;
                in4R += r;
            }
            else if (choice == 3)
            {
                in3L += 0.5f * l;
                in3R += 0.5f * r;
                in4L += 0.5f * l;
                in4R += 0.5f * r;
            }
            // A source taken by filters 3 and 4 is marked so that the router for filters 1 and 2
            // leaves it out; without the mark it would be heard twice.
            movedTo34[source] = choice >= 1 && choice <= 3;
        };
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            send(k, buses[k][0], buses[k][1]);
        send(4, sub, sub);
        send(5, noise, noise);
    }

    // Filter router inputs.
    float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f, cL = 0.0f, cR = 0.0f;
    const bool split12 = parameters.filterPair12.routing == 3;
    auto routeSource = [&](float l, float r, int route) {
        routeStereoSource(l, r, effectiveRoute(route, split12), aL, aR, bL, bR, cL, cR);
    };
    // A silent bus adds nothing (the sums start at +0, so adding zeros keeps them).
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        if (!movedTo34[k] && (buses[k][0] != 0.0f || buses[k][1] != 0.0f))
            routeSource(buses[k][0], buses[k][1], parameters.filterRoute[k]);
    // The loop summed every copy pair without normalisation, so it is applied here together with
    // the ring amount.
    const float ringScale = ringAmount * 0.5f * unison.levelNormalisation;
    if (ringScale != 0.0f)
    {
        // In split routing the whole ring signal enters at input a. Otherwise a and b get half
        // each, which together make up the same level.
        if (split12)
        {
            aL += ringLeft * ringScale;
            aR += ringRight * ringScale;
        }
        else
        {
            aL += 0.5f * ringLeft * ringScale;
            aR += 0.5f * ringRight * ringScale;
            bL += 0.5f * ringLeft * ringScale;
            bR += 0.5f * ringRight * ringScale;
        }
    }
    auto& routeGains = smoothers.routeGain;
    // Advanced even when sub and noise bypass the router, so the gains have settled by the time
    // they are needed again.
    for (auto& g : routeGains)
        g.nextValue();
    // The first three smoothers hold the gains of the sub into a, b and c, the next three those of
    // the noise. Smoothed gains let a route change fade over instead of clicking.
    if (!movedTo34[4])
        addMonoToRouter(sub, routeGains[0].current, routeGains[1].current, routeGains[2].current, aL, aR, bL, bR, cL, cR);
    if (!movedTo34[5])
        addMonoToRouter(noise, routeGains[3].current, routeGains[4].current, routeGains[5].current, aL, aR, bL, bR, cL,
                        cR);
    // The pending flag is dropped once both routes are 2 and none of the six gains is still
    // moving, so a fade is not cut short.
    if (routingPending && parameters.filterRoute[4] == 2 && parameters.filterRoute[5] == 2
        && std::none_of(routeGains.begin(), routeGains.end(), [](const LinearSmoother& s) { return s.isSmoothing(); }))
        routingPending = false;
    for (std::size_t i = 0; i < 2; ++i)
        if (exciters[i].isEnabled())
        {
            const float routeValue = exciters[i].settings().controls[17];
            // The control is a float, so it is rounded to the nearest route: 1.6 becomes 2. A
            // non-finite value becomes route 0.
            const int route = std::isfinite(routeValue) ? static_cast<int>(std::lround(routeValue)) : 0;
            routeSource(excited[i][0], excited[i][1], route);
        }

    // Routing: the graph, or the filter router.
    float outL = 0.0f, outR = 0.0f;
    // The graph receives the buses themselves and not the sums a, b and c, which serve the filter
    // router. The fourth oscillator is passed on its own and is silent unless its node is enabled.
    if (parameters.audioGraphEnabled)
    {
        const std::array<std::array<float, 2>, 5> sources { { { buses[0][0], buses[0][1] },
                                                              { buses[1][0], buses[1][1] },
                                                              { buses[2][0], buses[2][1] },
                                                              { noise, noise },
                                                              { sub, sub } } };
        const bool oscD = parameters.audioGraphDNodeEnabled;
        processAudioRoutingGraph(sources, oscD ? buses[3][0] : 0.0f, oscD ? buses[3][1] : 0.0f,
                                 static_cast<OscFilterRoute>(parameters.filterRoute[3]), excited, outL, outR);
    }
    else
        processFilterRouter(aL, aR, bL, bR, cL, cR, outL, outR);

    // Filters 3/4 after the routing, or their parallel output.
    if (parameters.filter34Input != 0)
    {
        const int mode34 = parameters.filterPair34.routing;
        // Routings 1 and 2 put the whole signal into the first input and nothing into the second.
        // The other routings feed each input half, so the pair together receives the level of one
        // signal.
        if (mode34 == 1 || mode34 == 2)
            processFilters34(outL, outR, 0.0f, 0.0f, outL, outR);
        else
            processFilters34(0.5f * outL, 0.5f * outR, 0.5f * outL, 0.5f * outR, outL, outR);
    }
    else if (parallel34)
    {
        float l34 = 0.0f, r34 = 0.0f;
        // Here the filters have their own sources, so their output is added to the routed signal
        // and does not replace it.
        processFilters34(in3L, in3R, in4L, in4R, l34, r34);
        outL += l34;
        outR += r34;
    }

    // Audio envelope followers (they read the taps, not the stage's output).
    if (anyFollowerEnabled)
        for (std::size_t i = 0; i < envelopeFollowers.size(); ++i)
        {
            const auto& settings = parameters.audioFollow[i];
            if (settings.enabled == 0)
                continue;
            // The clamp keeps the setting within the nine taps, since it is used directly as an
            // index.
            const auto tap = static_cast<std::size_t>(std::clamp(settings.input, 0, 8));
            envelopeFollowers[i].process(followerTaps[tap][0], followerTaps[tap][1]);
        }

    // Amplitude stage, then the graph sends scaled by the same gain.
    const bool noteEnds = !isActive() && envelope <= 0.0f;
    // Calling this steps the envelope level smoother before it computes the gain, so it must not
    // be called twice in one sample. The level reference, the envelope, the velocity factor and
    // the amp level meet here.
    const auto gain = [&] {
        smoothers.envelopeLevel[0].nextValue();
        return amplitudeGain(levelReference(), envelope, envelopeFactor(), ampLevelOf(frame));
    };
    const auto scaleSends = [&](float g) {
        if (parameters.audioGraphEnabled)
            for (auto& s : graphSendInputs)
                s *= g;
    };
    if (!amplitudeStage(outL, outR, noteEnds, gain, smoothers.outputLevel.current, scaleSends))
    {
        // The amplitude stage reports that the voice is finished. The sends are cleared so that no
        // unscaled value leaves the voice, the note number is given up, and left and right keep
        // what they held on entry.
        graphSendInputs = {};
        midiNote = -1;
        return;
    }

    left += outL;
    right += outR;
}
} // namespace tembra
