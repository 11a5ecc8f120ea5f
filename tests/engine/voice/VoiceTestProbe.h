// The tests' one way into a voice's private state: probe(voice).name()
// reads the member `name` (a const reference) or calls the private member
// function `name`. Engine code never includes this; the list holds what the
// tests read, and apart from the one marked write, nothing is written
// through it. Set a voice up through its public interface instead, and read
// through the voice's getters what it shows (performance inputs, seeds,
// modulators, modulation frame, filter tuning, control-block counts): the
// list keeps inner state only (smoothers, unison layout, countdowns, filter
// objects, noise and decimator internals).
#pragma once

#include "engine/voice/Voice.h"

#include <utility>

namespace tembra::test
{
template <class V>
struct BasicVoiceTestProbe
{
    using Smoothers = Voice::Smoothers;
    using RouterInputs = Voice::RouterInputs;

    V& v;
    // Read only.
    const auto& fmBankValues() const noexcept { return v.fmBankValues; }
    const auto& controlCountdown() const noexcept { return v.controlCountdown; }
    const auto& unison() const noexcept { return v.unison; }
    const auto& controlFrame() const noexcept { return v.controlFrame; }
    const auto& additionalEntryCount() const noexcept { return v.additionalEntryCount; }
    const auto& brownGain() const noexcept { return v.brownGain; }
    const auto& brownPole() const noexcept { return v.brownPole; }
    const auto& changeCrossfadeLength() const noexcept { return v.changeCrossfadeLength; }
    const auto& decimatorSwitch() const noexcept { return v.decimatorSwitch; }
    const auto& doraziClouds() const noexcept { return v.doraziClouds; }
    const auto& envelopeFollowers() const noexcept { return v.envelopeFollowers; }
    const auto& envelopeVelocity() const noexcept { return v.envelopeVelocity; }
    const auto& exciters() const noexcept { return v.exciters; }
    const auto& filter1Left() const noexcept { return v.filter1Left; }
    const auto& filter1Right() const noexcept { return v.filter1Right; }
    const auto& filter2Left() const noexcept { return v.filter2Left; }
    const auto& filter2Right() const noexcept { return v.filter2Right; }
    const auto& filter34Drive() const noexcept { return v.filter34Drive; }
    const auto& filter34Mix() const noexcept { return v.filter34Mix; }
    const auto& filter34OutputGain() const noexcept { return v.filter34OutputGain; }
    const auto& filter3InUse() const noexcept { return v.filter3InUse; }
    const auto& filter4InUse() const noexcept { return v.filter4InUse; }
    const auto& filters34() const noexcept { return v.filters34; }
    const auto& glideIncrement() const noexcept { return v.glideIncrement; }
    const auto& glideSamplesLeft() const noexcept { return v.glideSamplesLeft; }
    const auto& graphSendInputs() const noexcept { return v.graphSendInputs; }
    const auto& lfoNeeded() const noexcept { return v.lfoNeeded; }
    const auto& modulationMatrix() const noexcept { return v.modulationMatrix; }
    const auto& motionWobble() const noexcept { return v.motionWobble; }
    const auto& noiseGainNormalisation() const noexcept { return v.noiseGainNormalisation; }
    const auto& rememberedAdditional() const noexcept { return v.rememberedAdditional; }
    const auto& restartDecay() const noexcept { return v.restartDecay; }
    const auto& smootherCountdown() const noexcept { return v.smootherCountdown; }
    const auto& smoothers() const noexcept { return v.smoothers; }
    const auto& unisonRandomDetune() const noexcept { return v.unisonRandomDetune; }
    const auto& wasActiveAtNoteOn() const noexcept { return v.wasActiveAtNoteOn; }
    const auto& whiteTapRate() const noexcept { return v.whiteTapRate; }
    const auto& whiteTapRatio() const noexcept { return v.whiteTapRatio; }
    // The guard tests' one write: a non-finite output level (no input reaches one).
    void injectOutputLevel(float level) const noexcept { v.smoothers.outputLevel.current = level; }
    // The white-box steps left: the router, graph and noise tests call their
    // step with chosen inputs, the decimation test the internal chain, the
    // phase test a copy index no caller passes.
    decltype(auto) independentPhase(auto&&... a) const noexcept { return v.independentPhase(std::forward<decltype(a)>(a)...); }
    decltype(auto) nextNoiseSample(auto&&... a) const noexcept { return v.nextNoiseSample(std::forward<decltype(a)>(a)...); }
    decltype(auto) nextNoiseSide(auto&&... a) const noexcept { return v.nextNoiseSide(std::forward<decltype(a)>(a)...); }
    decltype(auto) processAudioRoutingGraph(auto&&... a) const noexcept { return v.processAudioRoutingGraph(std::forward<decltype(a)>(a)...); }
    decltype(auto) processFilterRouter(auto&&... a) const noexcept { return v.processFilterRouter(std::forward<decltype(a)>(a)...); }
    decltype(auto) processFilterRouterBlock(auto&&... a) const noexcept { return v.processFilterRouterBlock(std::forward<decltype(a)>(a)...); }
    decltype(auto) processInternalSample(auto&&... a) const noexcept { return v.processInternalSample(std::forward<decltype(a)>(a)...); }
};

using VoiceTestProbe = BasicVoiceTestProbe<Voice>;

inline BasicVoiceTestProbe<Voice> probe(Voice& voice) noexcept { return { voice }; }
inline BasicVoiceTestProbe<const Voice> probe(const Voice& voice) noexcept { return { voice }; }
} // namespace tembra::test
