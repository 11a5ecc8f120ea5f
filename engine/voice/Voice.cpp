// Voice structure: construction, preparation for a host rate and a quality
// mode, and the full and partial clears.
#include "engine/voice/Voice.h"
#include "engine/core/EngineLimits.h"
#include "engine/voice/LeanStretchScratch.h"
#include "engine/voice/VoiceTables.h"

#include <algorithm>
#include <cmath>

static_assert(tembra::Voice::oscillatorCount == tembra::limits::oscillatorCount);
static_assert(tembra::Voice::maxUnisonVoices == tembra::limits::unisonCopies);
static_assert(tembra::SynthVoiceParameters::oscillatorCount == tembra::limits::oscillatorCount);

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

float clamp01(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
} // namespace

Voice::Voice() : ownLeanScratch(std::make_unique<LeanStretchScratch>()), leanScratch(ownLeanScratch.get())
{
    initialiseDefaults();
}

Voice::Voice(void* storage)
    : filters34(storage), filter1Left(filterHeap(storage, 4)), filter1Right(filterHeap(storage, 5)),
      filter2Left(filterHeap(storage, 6)), filter2Right(filterHeap(storage, 7))
{
    initialiseDefaults();
    // The sub's players, which its first prepare would allocate, taken as it would take them.
    lentSubPlayers = ::new (static_cast<void*>(filterHeap(storage, 8))) OscillatorSamplePlayers();
    subOscillator.borrowSamplePlayers(lentSubPlayers);
}

void Voice::initialiseDefaults()
{
    prepareVoiceTables();
    const WavetableBank* factory = &WavetableBank::factory();
    banks = { factory, factory, factory, factory };
    decimatorSwitch.offsetDecay = static_cast<float>(std::exp(-1.0 / (hostSampleRate * 0.005)));
    subOscillator.borrowOvertoneState(nullptr); // the sub never plays the Overtone engine
}

Voice::~Voice()
{
    if (lentSubPlayers != nullptr)
        std::destroy_at(lentSubPlayers);
}

void Voice::setSpectralPlaybackSlots(std::size_t k, std::atomic<VectorSpectralPlayback*>* slots) noexcept
{
    for (std::size_t c = 0; c < static_cast<std::size_t>(maxUnisonVoices) && k < static_cast<std::size_t>(oscillatorCount); ++c)
        oscillators[k][c].setSpectralPlayback(slots != nullptr ? slots + c : nullptr);
}

void Voice::prepare(double sampleRate, const WavetableBank* bank1, const WavetableBank* bank2,
                    const WavetableBank* bank3, const WavetableBank* bank4)
{
    hostSampleRate = (sampleRate >= 1.0 && std::isfinite(sampleRate)) ? sampleRate : 1.0;
    const WavetableBank* factory = &WavetableBank::factory();
    banks = { bank1 != nullptr ? bank1 : factory, bank2 != nullptr ? bank2 : factory,
              bank3 != nullptr ? bank3 : factory, bank4 != nullptr ? bank4 : factory };
    refreshInstrumentSources();
    configureQuality(static_cast<QualityMode>(parameters.qualityMode));
    updateEnvelopeParameters();
    updateModulationGeneratorParameters();
    loadVoiceModulationSlots();
    if (!routesUnisonVoices(parameters))
        unisonCountModulated = false;
    updateLfoOutputDependencies();
    unison.cacheValid = false;
    updateUnisonConfiguration();
    updateFilterParameters(false);
}

void Voice::configureQuality(QualityMode mode)
{
    controlInputsTouched = true; // the next control block runs in full
    // Factor and internal rate.
    qualityMode = mode;
    oversamplingFactor = qualityToFactor(mode);
    internalSampleRate = hostSampleRate * oversamplingFactor;
    inverseInternalRate = 1.0 / internalSampleRate;
    const double rate = internalSampleRate;

    // Rate-dependent coefficients at the internal rate.
    restartDecay = static_cast<float>(std::exp(-1.0 / (rate * 0.001)));
    fmBankSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.015)));
    const double brown = std::exp(-twoPi * 20.0 / rate);
    brownPole = static_cast<float>(brown);
    brownGain = static_cast<float>(std::sqrt(std::max(1.0 - brown * brown, 0.0)));

    // Noise texture shaper (never below 8 kHz).
    const double rate8 = std::max(rate, 8000.0);
    noiseTextures.prepare(rate8);

    // Colour filters and the white tap at its reduced rate.
    const double colourRate = std::clamp(rate, 8000.0, 768000.0);
    for (int i = 0; i < 2; ++i)
    {
        noiseColourFilters[static_cast<std::size_t>(i)].prepare(colourRate);
        noiseColourFilters[static_cast<std::size_t>(i)].reset();
        noiseColourCache[static_cast<std::size_t>(i)] = -1.0f;
    }
    whiteTapRate = std::min(2.0 * hostSampleRate, rate);
    whiteTapRatio = std::max(1, static_cast<int>(rate / whiteTapRate + 0.5));
    noiseColourFilters[2].prepare(std::clamp(whiteTapRate, 8000.0, 768000.0));
    noiseColourFilters[2].reset();
    noiseColourCache[2] = -1.0f;
    whiteTapState = 0x6D2B79F5u;
    whiteTapCountdown = 0;
    whiteTapHeld = 0.0f;

    // Noise gain normalisation.
    noiseGainNormalisation = static_cast<float>(std::sqrt(oversamplingFactor * 0.5));

    // Exciters.
    for (auto& exciter : exciters)
        exciter.prepare(rate8);

    // Noise tone section.
    if (parameters.noiseToneMode != 0)
        noiseTone.set(rate, parameters.noiseToneMode == 1 ? ParametricSection::lowPass : ParametricSection::highPass,
                      parameters.noiseToneFrequency, 0.0f, parameters.noiseToneQ);

    // Retune interval of a glide.
    tuningInterval = oversamplingFactor * 8;

    // Oscillators and the sub.
    for (int k = 0; k < oscillatorCount; ++k)
        for (auto& copy : oscillators[static_cast<std::size_t>(k)])
            copy.prepare(rate, banks[static_cast<std::size_t>(k)], hostSampleRate);
    subOscillator.prepare(rate, parameters.subSource != 0 ? banks[3] : &WavetableBank::factory(), 0.0);

    // Filters and generators.
    for (int i = 0; i < 4; ++i)
        filters34[static_cast<std::size_t>(i)].prepare(rate, hostSampleRate);
    filter1Left.prepare(rate, hostSampleRate);
    filter1Right.prepare(rate, hostSampleRate);
    filter2Left.prepare(rate, hostSampleRate);
    filter2Right.prepare(rate, hostSampleRate);
    filter12Retune.valid = false; // the next set-up configures the filters again
    for (auto& e : envelopes)
        e.prepare(rate);
    for (auto& l : lfos)
        l.prepare(rate);
    for (auto& m : msegs)
        m.prepare(rate);
    modulationMatrix.prepare(rate);

    // Followers.
    for (auto& f : envelopeFollowers)
        f.prepare(std::max(rate, 1.0));

    // Decimators.
    for (auto& d : outputDecimators)
        d.prepare(hostSampleRate, oversamplingFactor);
    for (auto& d : graphSendDecimators)
        d.prepare(hostSampleRate, oversamplingFactor);
    resetCircuitDecimation();
    decimatorSwitch.offsetDecay = static_cast<float>(std::exp(-1.0 / (std::max(hostSampleRate, 1.0) * 0.005)));

    // Smoothers and the parameter-change crossfade.
    auto prepareAll = [rate](auto& group, float seconds) {
        for (auto& s : group)
            s.prepare(rate, seconds);
    };
    auto& s = smoothers;
    prepareAll(s.oscLevel, 0.015f);
    s.subLevel.prepare(rate, 0.015f);
    s.noiseLevel.prepare(rate, 0.015f);
    prepareAll(s.oscPan, 0.015f);
    prepareAll(s.filterCutoff, 0.02f);
    prepareAll(s.filterResonance, 0.02f);
    prepareAll(s.filterDrive, 0.012f);
    prepareAll(s.filterMix, 0.012f);
    s.filterBalance.prepare(rate, 0.012f);
    s.filterStereoSpread.prepare(rate, 0.02f);
    prepareAll(s.filterCutoffSpread, 0.02f);
    prepareAll(s.filterStereoSwitch, 0.02f);
    s.fmAmount.prepare(rate, 0.012f);
    s.ringAmount.prepare(rate, 0.012f);
    prepareAll(s.oscWarp, 0.015f);
    s.vectorX.prepare(rate, 0.012f);
    s.vectorY.prepare(rate, 0.012f);
    s.vectorAmount.prepare(rate, 0.02f);
    s.outputLevel.prepare(rate, 0.01f);
    prepareAll(s.envelopeLevel, 0.005f);
    prepareAll(s.filter34Cutoff, 0.02f);
    prepareAll(s.filter34Resonance, 0.02f);
    prepareAll(s.filter34Drive, 0.012f);
    prepareAll(s.filter34Mix, 0.012f);
    prepareAll(s.routeGain, 0.015f);
    changeCrossfadeLength = std::max(1, static_cast<int>(rate * 0.005));
    routerFadeLength = std::max(1, static_cast<int>(rate * 0.005));

    // Grain-cloud amount fades in from 0.
    doraziAmountSmoother.prepare(rate, 0.03f);
    doraziAmountSmoother.reset(0.0f);
    doraziAmountSmoother.setTarget(clamp01(parameters.doraziAmount));

    // Grain clouds.
    applyQualityToClouds();
    for (auto& cloud : doraziClouds)
        cloud.clear(DoraziCloud::resetSeed);

    // Motion, sculpt weights, control countdown.
    s.soundDnaMotion.prepare(rate, 0.03f);
    s.soundDnaMotion.reset(clamp01(parameters.homePerformance.soundDnaMotion));
    prepareAll(s.sculptWeight, 0.03f);
    controlCountdown = 0;

    // Re-apply what depends on the rate.
    updateEnvelopeParameters();
    updateModulationGeneratorParameters();
    unison.tuningCacheValid = false;
    updateOscillatorTuning();
    updateFilterParameters(false);
}

void Voice::applyQualityToClouds() noexcept
{
    const int grains = oversamplingFactor == 1 ? 4 : (oversamplingFactor == 4 ? 8 : 6);
    for (auto& cloud : doraziClouds)
    {
        cloud.configure(std::max(internalSampleRate, 1.0), grains);
        cloud.setSettings(parameters.doraziAmount, parameters.doraziSize, parameters.doraziSpread,
                          parameters.doraziTravel);
    }
}

void Voice::refreshInstrumentSources() noexcept
{
    anyInstrument = false;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const WavetableBank* bank = banks[k];
        const SamplePlaybackData* data = bank != nullptr ? bank->sample() : nullptr;
        const bool plays = data != nullptr && parameters.oscillatorSources[k].engine == SourceEngine::wavetable && data->sampleMode == 4;
        instrumentData[k] = plays ? data : nullptr;
        playsInstrument[k] = plays;
        anyInstrument = anyInstrument || plays;
    }
    if (!anyInstrument || !parameters.audioGraphEnabled)
    {
        instrumentGraphActive = false;
        sendOffsets = {};
        previousSends = {};
        sendOffsetsActive = false;
        return;
    }
    bool allNeutral = true;
    for (const auto& node : parameters.audioGraphNodes)
    {
        const bool enabledNode = node.destination > 1;
        if (enabledNode || node.sends[0] != 0.0f || node.sends[1] != 0.0f)
            allNeutral = false;
    }
    instrumentGraphActive = !allNeutral;
    if (allNeutral)
    {
        sendOffsets = {};
        previousSends = {};
        sendOffsetsActive = false;
    }
}

void Voice::reset() noexcept
{
    // Exciters, cached graph and instrument state.
    for (auto& exciter : exciters)
        exciter.clear();
    refreshedDerivedHeld = false;
    sendOffsets = {};
    previousSends = {};
    sendOffsetsActive = false;
    sideOutputs = {};
    subTap = noiseTap = 0.0f;
    graphRefreshRequested = true;

    // Telemetry frame back to its start values.
    telemetry = VisualTelemetry {};

    // Oscillators.
    for (auto& slot : oscillators)
        for (auto& copy : slot)
        {
            copy.clearSource();
            copy.reset(0.0);
        }
    subOscillator.reset(0.0);

    // Restart flag, noise, grain clouds.
    wasActiveAtNoteOn = false;
    resetNoiseState();
    doraziAmountSmoother.reset(0.0f);
    for (auto& cloud : doraziClouds)
        cloud.clear(DoraziCloud::resetSeed);

    // Modulator telemetry.
    modulationFrame = {};
    controlFrame = {};
    vectorMixerCache.valid = false;

    // Filters and decimators.
    for (int i = 0; i < 4; ++i)
        filters34[static_cast<std::size_t>(i)].reset();
    filter1Left.reset();
    filter1Right.reset();
    filter2Left.reset();
    filter2Right.reset();
    filter12Retune.valid = false;
    for (auto& d : outputDecimators)
        d.reset();
    for (auto& d : graphSendDecimators)
        d.reset();
    resetCircuitDecimation();
    routerMode = -1;
    routerFadeCount = 0;
    filterSilentSamples = {};

    // Generators.
    for (auto& e : envelopes)
        e.reset();
    for (auto& f : envelopeFollowers)
        f.reset();
    for (auto& l : lfos)
        l.reset();
    for (auto& m : msegs)
        m.reset();
    modulationMatrix.reset();

    // Note state.
    midiNote = -1;
    midiChannel = 1;
    velocity = 0.0f;
    secondVelocity = 1.0f;
    age = 0;
    keyDown = false;
    polyAftertouch = mpePressure = releaseVelocity = 0.0f;
    perNoteExpression = 0.0f;
    currentPitch = targetPitch = 69.0;
    glideSamplesLeft = 0;
    glideIncrement = 0.0;
    controlCountdown = 0;
    changeCrossfadeCountdown = 0;
    lastFilteredValid = false;
    restartOffset = {};
    lastOutput = {};
    graphSendInputs = {};
    graphSendOutputs = {};
    phaseInputs = {};
    phaseTargets = {};
    phaseGlide = false;
    unison.cacheValid = false;
    unison.tuningCacheValid = false;

    // Noise sample cursor and sample sequences.
    noiseSampleCursor = 0;
    clearSampleSequences();
}

void Voice::resetNoiseState() noexcept
{
    noiseSampleCursor = 0;
    whiteTapState = unisonRandomState ^ 0x6D2B79F5u;
    whiteTapCountdown = 0;
    whiteTapHeld = 0.0f;
    for (auto& f : noiseColourFilters)
        f.reset();
    noiseTone.z1 = {};
    noiseTone.z2 = {};
    voiceNoise.clear();
    noiseSide.clear();
    noiseTextures.clear();
    noiseSampleClock.reset();
}

void Voice::resetCircuitDecimation() noexcept
{
    for (auto& section : halfbandDecimators)
        section.reset();
    const float decay = decimatorSwitch.offsetDecay;
    decimatorSwitch = DecimatorSwitch {};
    decimatorSwitch.offsetDecay = decay;
}
} // namespace tembra
