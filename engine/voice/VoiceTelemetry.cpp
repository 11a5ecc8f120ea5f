// Telemetry of a voice: what it writes into its own frame on the sample that
// carries the engine's telemetry request, and what the read-out adds.
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// NaN and infinities give 0 rather than the nearer bound; std::clamp alone would pass a NaN on to
// the display.
float clampTo(float v, float lo, float hi) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

// Floor rather than truncation, so a negative phase wraps upwards: -0.25 gives 0.75.
float fraction(double v) noexcept
{
    return static_cast<float>(v - std::floor(v));
}
} // namespace

// Writes into the voice's own telemetry member, which getVisualTelemetry later copies and
// completes.
void Voice::captureTelemetry() noexcept
{
    VisualTelemetry& t = telemetry;
    const auto& p = parameters;
    t.sources = modulationSources;
    // The cast assigns the VoiceModulationFrame part alone; anything t.frame holds beyond it keeps
    // its value.
    static_cast<VoiceModulationFrame&>(t.frame) = modulationFrame;

    for (std::size_t k = 0; k < lfoCount; ++k)
    {
        // The first four LFOs count as shown without a flag, and testing k < 4 first keeps k - 4
        // from wrapping below 0. A hidden LFO is written as 0, so no earlier reading lingers.
        const bool shown = k < 4 || p.lfoFlags[k - 4] == 1;
        const LFO& lfo = lfos[k];
        // Cycles per sample times samples per second: 0.0001 at 48000 gives 4.8 Hz.
        t.lfoRateHz[k] = shown ? static_cast<float>(lfo.getPhaseIncrement() * lfo.getSampleRate()) : 0.0f;
        t.lfoAmount[k] = shown ? lfo.effectiveAmount() : 0.0f;
        // The modulation offset can carry the sum outside one cycle, hence the wrap.
        t.lfoPhase[k] = shown ? fraction(lfo.getPhase() + static_cast<double>(lfo.getPhaseModulationCycles())) : 0.0f;
    }
    for (std::size_t k = 0; k < msegCount; ++k)
        t.msegPhase[k] = static_cast<float>(msegs[k].phase01());
    t.voiceAdditional = rememberedAdditional;

    // ENV 1..4: the level the modulation evaluation uses; ENV 5..8 as stored.
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float level = details.envelopeLevel[i];
        const float amount = smoothers.envelopeLevel[i].current + modulationFrame.envAmount[i];
        // A finite level up to 1 lets the amount show its sign; a level above 1, or a non-finite
        // one, limits it to 0..1. An amount of -0.3 shows as -0.3 at level 1 and as 0 at level
        // 1.5.
        t.envelopeAmounts[i] = std::isfinite(level) && level <= 1.0f ? clampTo(amount, -1.0f, 1.0f) : clampTo(amount, 0.0f, 1.0f);
    }
    // The stored envelopes lack the first one, so ENV 5 (i = 4) reads element 3.
    for (std::size_t i = 4; i < envelopeCount; ++i)
        t.envelopeAmounts[i] = p.envelopes[i - 1].amount;

    const std::array<float, oscillatorCount> positions { p.wavetablePosition, p.oscillatorBasics[0].wavetablePosition,
                                                         p.oscillatorBasics[1].wavetablePosition,
                                                         p.oscillatorBasics[2].wavetablePosition };
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        t.oscillatorPosition[k] = clampTo(positions[k] + modulationFrame.oscWave[k], 0.0f, 1.0f);
        t.oscillatorCoarse[k] = static_cast<float>(k == 0 ? p.coarseSemitones : p.oscillatorBasics[k - 1].coarseSemitones);
        t.oscillatorFine[k] = k == 0 ? p.fineCents : p.oscillatorBasics[k - 1].fineCents;
        t.fmBankModulation[k] = fmBankValues[k];
        t.sculptWeights[k] = smoothers.sculptWeight[k].current;
    }
    t.vectorSculptMode = p.vectorSculptMode;

    // Mixer picture: gains, pans, levels, sub and noise, bend, shared FM value.
    const std::array<float, oscillatorCount> pans { p.pan, p.oscillatorBasics[0].pan, p.oscillatorBasics[1].pan,
                                                    p.oscillatorBasics[2].pan };
    // Entries 0..3 hold the level times its vector weight, 4..7 the pan with its modulation, 8..11
    // the level without the weight. Readers depend on these fixed positions.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        t.mixerDisplay[k] = smoothers.oscLevel[k].current * vectorMixerCache.weights[k];
        t.mixerDisplay[4 + k] = clampTo(pans[k] + modulationFrame.oscPan[k], -1.0f, 1.0f);
        t.mixerDisplay[8 + k] = clampTo(smoothers.oscLevel[k].current, 0.0f, 1.0f);
    }
    t.mixerDisplay[12] = clampTo(smoothers.subLevel.current, 0.0f, 1.0f);
    t.mixerDisplay[13] = clampTo(smoothers.noiseLevel.current, 0.0f, 1.0f);
    t.mixerDisplay[14] = pitchBendSemitones;
    t.mixerDisplay[15] = fmBankValues[0];

    t.filterDisplay = { filterTelemetryCutoff[0], filterTelemetryCutoff[1], filterTelemetryResonance[0],
                        filterTelemetryResonance[1], 0.0f, 0.0f, 0.0f, 0.0f };
}

// Works on a copy, so the captured frame stays as it was. Note, envelopes and oscillator phases
// are read now and may be later than the captured values beside them.
VisualTelemetry Voice::getVisualTelemetry() const noexcept
{
    VisualTelemetry t = telemetry;
    t.note = midiNote;
    t.velocity = velocity;
    for (std::size_t i = 0; i < envelopeCount; ++i)
    {
        const ADSR& e = envelopes[i];
        // Followers exist from ENV 5 on; an enabled one replaces the level only, while stage and
        // progress still come from the ADSR.
        const bool follower = i >= 4 && parameters.audioFollow[i - 4].enabled;
        t.envelopes[i].level = follower ? envelopeFollowers[i - 4].level : e.getCurrentLevel();
        t.envelopes[i].stageProgress = e.getStageProgress();
        t.envelopes[i].stage = static_cast<std::int32_t>(e.getStage());
    }
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        t.oscillatorPhase[k] = static_cast<float>(oscillators[k][0].phase());
    if (!anyInstrument)
        return t;
    // The instrument region the first unison copy is playing, and where in it.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        if (instrumentData[k] != nullptr && parameters.oscillatorEnabled[k] != 0)
        {
            auto& s = t.samplePlayback[k];
            // When no region is playing the entry is cleared, so an earlier region is not reported
            // as still sounding.
            if (!oscillators[k][0].samplePlayback().playingRegion(*instrumentData[k], s.region, s.position))
                s = {};
        }
    return t;
}
} // namespace tembra
