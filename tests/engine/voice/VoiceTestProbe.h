// The tests' one way into a voice's private state: probe(voice).name()
// reaches the member `name` (a reference, const for a const voice) or calls
// the private member function `name`. Engine code never includes this; the
// list holds what the tests read or set, nothing more.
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
    auto& additionalEntryCount() const noexcept { return v.additionalEntryCount; }
    auto& brownGain() const noexcept { return v.brownGain; }
    auto& brownPole() const noexcept { return v.brownPole; }
    auto& changeCrossfadeLength() const noexcept { return v.changeCrossfadeLength; }
    auto& channelPressure() const noexcept { return v.channelPressure; }
    auto& contiguousPhases() const noexcept { return v.contiguousPhases; }
    auto& controlBlocksSkipped() const noexcept { return v.controlBlocksSkipped; }
    auto& controlCountdown() const noexcept { return v.controlCountdown; }
    auto& controlFrame() const noexcept { return v.controlFrame; }
    auto& controlSkipDisabled() const noexcept { return v.controlSkipDisabled; }
    auto& currentPitch() const noexcept { return v.currentPitch; }
    auto& decimatorSwitch() const noexcept { return v.decimatorSwitch; }
    auto& details() const noexcept { return v.details; }
    auto& doraziClouds() const noexcept { return v.doraziClouds; }
    auto& envelopeFollowers() const noexcept { return v.envelopeFollowers; }
    auto& envelopeVelocity() const noexcept { return v.envelopeVelocity; }
    auto& envelopes() const noexcept { return v.envelopes; }
    auto& exciters() const noexcept { return v.exciters; }
    auto& filter1Left() const noexcept { return v.filter1Left; }
    auto& filter1Right() const noexcept { return v.filter1Right; }
    auto& filter2Left() const noexcept { return v.filter2Left; }
    auto& filter2Right() const noexcept { return v.filter2Right; }
    auto& filter34Drive() const noexcept { return v.filter34Drive; }
    auto& filter34Mix() const noexcept { return v.filter34Mix; }
    auto& filter34OutputGain() const noexcept { return v.filter34OutputGain; }
    auto& filter3InUse() const noexcept { return v.filter3InUse; }
    auto& filter4InUse() const noexcept { return v.filter4InUse; }
    auto& filterConfigurationValid() const noexcept { return v.filterConfigurationValid; }
    auto& filterControlBlocks() const noexcept { return v.filterControlBlocks; }
    auto& filterRetunes() const noexcept { return v.filterRetunes; }
    auto& filterTelemetryCutoff() const noexcept { return v.filterTelemetryCutoff; }
    auto& filterTelemetryResonance() const noexcept { return v.filterTelemetryResonance; }
    auto& filters34() const noexcept { return v.filters34; }
    auto& fixedVelocityLevel() const noexcept { return v.fixedVelocityLevel; }
    auto& fmBankValues() const noexcept { return v.fmBankValues; }
    auto& glideIncrement() const noexcept { return v.glideIncrement; }
    auto& glideSamplesLeft() const noexcept { return v.glideSamplesLeft; }
    auto& globalGenerators() const noexcept { return v.globalGenerators; }
    auto& graphSendInputs() const noexcept { return v.graphSendInputs; }
    auto& lfoNeeded() const noexcept { return v.lfoNeeded; }
    auto& lfos() const noexcept { return v.lfos; }
    auto& macros() const noexcept { return v.macros; }
    auto& masterTuning() const noexcept { return v.masterTuning; }
    auto& midiCcValue() const noexcept { return v.midiCcValue; }
    auto& modWheel() const noexcept { return v.modWheel; }
    auto& modulationFrame() const noexcept { return v.modulationFrame; }
    auto& modulationMatrix() const noexcept { return v.modulationMatrix; }
    auto& modulationSources() const noexcept { return v.modulationSources; }
    auto& motionWobble() const noexcept { return v.motionWobble; }
    auto& mpeTimbre() const noexcept { return v.mpeTimbre; }
    auto& msegs() const noexcept { return v.msegs; }
    auto& noiseGainNormalisation() const noexcept { return v.noiseGainNormalisation; }
    auto& noiseRandomValue() const noexcept { return v.noiseRandomValue; }
    auto& noiseSeed() const noexcept { return v.noiseSeed; }
    auto& noiseSide() const noexcept { return v.noiseSide; }
    auto& noteRandom() const noexcept { return v.noteRandom; }
    auto& noteRandom2Source() const noexcept { return v.noteRandom2Source; }
    auto& noteRandomSource() const noexcept { return v.noteRandomSource; }
    auto& noteSeed() const noexcept { return v.noteSeed; }
    auto& parameters() const noexcept { return v.parameters; }
    auto& phaseStreamTable() const noexcept { return v.phaseStreamTable; }
    auto& pitchBendSemitones() const noexcept { return v.pitchBendSemitones; }
    auto& rememberedAdditional() const noexcept { return v.rememberedAdditional; }
    auto& restartDecay() const noexcept { return v.restartDecay; }
    auto& sequenceSelectionValid() const noexcept { return v.sequenceSelectionValid; }
    auto& sequenceSelections() const noexcept { return v.sequenceSelections; }
    auto& slotIndex() const noexcept { return v.slotIndex; }
    auto& smootherCountdown() const noexcept { return v.smootherCountdown; }
    auto& smoothers() const noexcept { return v.smoothers; }
    auto& tempoBpm() const noexcept { return v.tempoBpm; }
    auto& unison() const noexcept { return v.unison; }
    auto& unisonRandomDetune() const noexcept { return v.unisonRandomDetune; }
    auto& unisonRandomState() const noexcept { return v.unisonRandomState; }
    auto& vectorMotionOffset() const noexcept { return v.vectorMotionOffset; }
    auto& wasActiveAtNoteOn() const noexcept { return v.wasActiveAtNoteOn; }
    auto& whiteTapRate() const noexcept { return v.whiteTapRate; }
    auto& whiteTapRatio() const noexcept { return v.whiteTapRatio; }
    decltype(auto) advanceSmoothers(auto&&... a) const noexcept { return v.advanceSmoothers(std::forward<decltype(a)>(a)...); }
    decltype(auto) evaluateModulation(auto&&... a) const noexcept { return v.evaluateModulation(std::forward<decltype(a)>(a)...); }
    decltype(auto) independentPhase(auto&&... a) const noexcept { return v.independentPhase(std::forward<decltype(a)>(a)...); }
    decltype(auto) nextNoiseSample(auto&&... a) const noexcept { return v.nextNoiseSample(std::forward<decltype(a)>(a)...); }
    decltype(auto) nextNoiseSide(auto&&... a) const noexcept { return v.nextNoiseSide(std::forward<decltype(a)>(a)...); }
    decltype(auto) processAudioRoutingGraph(auto&&... a) const noexcept { return v.processAudioRoutingGraph(std::forward<decltype(a)>(a)...); }
    decltype(auto) processFilterRouter(auto&&... a) const noexcept { return v.processFilterRouter(std::forward<decltype(a)>(a)...); }
    decltype(auto) processFilterRouterBlock(auto&&... a) const noexcept { return v.processFilterRouterBlock(std::forward<decltype(a)>(a)...); }
    decltype(auto) processInternalSample(auto&&... a) const noexcept { return v.processInternalSample(std::forward<decltype(a)>(a)...); }
    decltype(auto) updateFilterParameters(auto&&... a) const noexcept { return v.updateFilterParameters(std::forward<decltype(a)>(a)...); }
    decltype(auto) updateGlide(auto&&... a) const noexcept { return v.updateGlide(std::forward<decltype(a)>(a)...); }
    decltype(auto) updateOscillatorTuning(auto&&... a) const noexcept { return v.updateOscillatorTuning(std::forward<decltype(a)>(a)...); }
};

using VoiceTestProbe = BasicVoiceTestProbe<Voice>;

inline BasicVoiceTestProbe<Voice> probe(Voice& voice) noexcept { return { voice }; }
inline BasicVoiceTestProbe<const Voice> probe(const Voice& voice) noexcept { return { voice }; }
} // namespace tembra::test
