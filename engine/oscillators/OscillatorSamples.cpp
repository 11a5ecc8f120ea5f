// The oscillator's sample players: which one plays a bank's recording, the
// instrument-sample renderer, the instrument cloud's colour filter, and how
// the record's controls, resets and seeds reach the players.
#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/samples/VectorBinPlayback.h"
#include "engine/oscillators/sources/WavetableKernels.h"

namespace tembra
{
namespace
{
// Stands in while no players are attached, so const readers get empty state and not a null
// pointer.
const OscillatorSamplePlayers idlePlayers {};
} // namespace

const OscillatorSamplePlayers& Oscillator::readPlayers() const noexcept
{
    return players_ != nullptr ? *players_ : idlePlayers;
}

// Marking the players as borrowed keeps prepare from allocating its own; a null pointer detaches
// them, and renderBankSample then gives silence.
void Oscillator::borrowSamplePlayers(OscillatorSamplePlayers* players) noexcept
{
    borrowsSamplePlayers_ = true;
    takeSamplePlayers(players);
}

// Fresh players stand where this oscillator's would: a player that never
// played holds only its seed and controls.
void Oscillator::takeSamplePlayers(OscillatorSamplePlayers* players) noexcept
{
    players_ = players;
    if (players != nullptr)
    {
        // seedSamplePlayers stores the seed even while there are no players, so ones that arrive
        // late still start from the right random state.
        players->playback.randomState = players->vector.randomState = players->grains.randomState = playerSeed_;
        applyPlayerControls(*players);
    }
    // plainSample_ depends on players_ being set, so it is worked out again here.
    if (bank_ != nullptr && bank_->sample() != nullptr)
        refreshPlainTable();
}

// The first matching player wins: spectral, grains, vector, region-selecting instrument, then
// plain sample. The caller must have a bank with a recording, because both pointers are read
// without a test.
float Oscillator::renderBankSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                   OscWarpMode warp2Mode, float warp2Amount, bool exportGrains) noexcept
{
    if (players_ == nullptr)
    {
        secondOutput = 0.0f;
        return 0.0f; // no players yet: silence
    }
    const SamplePlaybackData& data = *bank_->sample();
    const VectorSampleParameters& vector = stored_.vectorSample;
    if (vector.spectralMode && data.spectralFrames != nullptr)
    {
        VectorSpectralPlayback* player = spectralPlayer();
        if (player == nullptr)
            return 0.0f; // no player reserved for this copy: silence
        const float y = player->process(data, vector, frequency_, sampleRate_, position);
        secondOutput = player->side();
        return y;
    }
    // With grains off, a sampleMode 2 recording also passes the vector test below and ends at the
    // instrument or plain renderer.
    if (stored_.vectorGrain.enabled && data.sampleMode == 2)
    {
        VectorGrainPlayback& grains = players_->grains;
        const float y = grains.process(data, stored_.vectorGrain, vector, frequency_, sampleRate_, position,
                                       phaseModulation);
        secondOutput = grains.side();
        return y;
    }
    if (vector.playbackOn && !data.selectRegionByMidiNote && data.sampleMode != 2)
    {
        const float y = players_->vector.process(data, vector, frequency_, sampleRate_, position, phaseModulation);
        secondOutput = players_->vector.side();
        return y;
    }
    if (data.selectRegionByMidiNote)
        return processInstrumentSample(data, position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount,
                                       exportGrains);
    return playPlainSample(data, position);
}

// Folds phase modulation, warps and phase colour into one offset b, which the player takes beside
// the pitch. phase_ is not the reading position here; it runs alongside to give the warps a place
// in the cycle.
float Oscillator::processInstrumentSample(const SamplePlaybackData& data, float startPosition,
                                          double phaseModulation, OscWarpMode warp1, float warpAmount1,
                                          OscWarpMode warp2, float warpAmount2, bool exportGrains) noexcept
{
    smoothControls();
    stepDriftPhases();
    double f = frequency_;
    double increment = increment_;
    if (driftNow_ > 0.0f)
    {
        increment = driftedIncrement(increment_);
        // The player wants Hz, so the drifted increment is turned back: 0.01 at 48000 Hz is 480
        // Hz.
        f = increment * sampleRate_;
    }

    // Phase offset handed to the regions: modulation, warps and phase colour.
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    double b = phaseModulation + samplePhaseOffset_;
    const float colourDepth = detailNow_[0];
    if (warp1 != OscWarpMode::off || warp2 != OscWarpMode::off || colourDepth > 0.0f)
    {
        const double base = frac(b + phase_);
        const auto warp = [&](double p, OscWarpMode mode, float amount) {
            if (mode != OscWarpMode::selfPhaseDistortion)
                return warpPhase(p, mode, amount);
            const double a = std::isfinite(amount) ? clampTo(static_cast<double>(amount), 0.0, 1.0) : 0.0;
            // The fourth power keeps low amounts gentle: at full output, amount 0.5 shifts the
            // phase by 8 × 0.0625 = 0.5 cycle and amount 1 by eight cycles.
            const double feedback = stored_.zadedSample
                                        ? 0.6019104 * a * a * sampleHistory_.oldest()
                                        : 8.0 * a * a * a * a * clampTo(static_cast<double>(lastOutput), -1.0, 1.0);
            return frac(p + feedback);
        };
        // The second warp runs first and feeds the first one; swapping the two calls would change
        // the sound.
        double warped = warp(base, warp2, warpAmount2);
        warped = warp(warped, warp1, warpAmount1);
        if (colourDepth > 0.0f)
            warped += shapingDepth(increment, colourDepth)
                      * (0.72 * sourceSine(warped) + 0.28 * (wrappedSine(warped + 0.25) - 1.0));
        // Only the displacement made by the shaping is added, since base already contains b and
        // phase_: base 0.30 warped to 0.45 adds 0.15.
        b += warped - base;
    }
    // Brings the offset back within half a cycle, so 0.7 becomes -0.3.
    if (std::abs(b) > 0.5)
        b = std::remainder(b, 1.0);

    // An empty optional keeps "no lock setting given" apart from "lock given as false".
    const std::optional<bool> lock =
        stored_.grainPhaseLock.present ? std::optional<bool>(stored_.grainPhaseLock.value) : std::nullopt;
    SamplePlayback& playback = players_->playback;
    float y = playback.process(data, f, sampleRate_, startPosition, noteExpression_, lock, noteNumber_, b, true,
                               exportGrains);
    float side = playback.lastSide();
    // Stored before colour and declick, so the feedback above works on the player's raw output.
    if (stored_.zadedSample)
        sampleHistory_.write(y);
    y = colorSource(y, increment, &side);
    secondOutput = side;
    y = declick(y);
    advancePhase(increment);
    return y;
}

// Runs a state-variable filter on each channel with shared coefficients and separate state.
// Character mixes the low-pass lp in or out, and h trades direct sound for the band-pass bp.
void Oscillator::colourInstrumentCloud(InstrumentCloudColour& state, float& left, float& right) const noexcept
{
    const float t = characterNow_;
    const float q = detailNow_[0], h = detailNow_[1];
    // At these exact settings both channels pass unchanged, without the DC removal below, and the
    // filter state is left as it stands.
    if (t == 0.35f && q == 0.0f && h == 0.0f)
        return;
    // At most one of the two is above zero: character 0.175 gives dark 0.5, character 0.675 gives
    // bright 0.5.
    const float dark = std::max((0.35f - t) / 0.35f, 0.0f);
    const float bright = std::max((t - 0.35f) / 0.65f, 0.0f);
    const float c = smooth5Hz_;
    float* channels[2] = {&left, &right};
    for (std::size_t i = 0; i < 2; ++i)
    {
        // A NaN or infinity let in here would stay in s1, s2 and dc and spoil the samples that
        // follow.
        const float x = std::isfinite(*channels[i]) ? *channels[i] : 0.0f;
        const float e = x - state.s2[i];
        const float bp = toneA1_ * state.s1[i] + toneA2_ * e;
        const float lp = state.s2[i] + toneA2_ * state.s1[i] + toneA3_ * e;
        state.s1[i] = 2.0f * bp - state.s1[i];
        state.s2[i] = 2.0f * lp - state.s2[i];
        const float y = (0.75f * bright * (x - lp) + x * (1.0f - 0.8f * dark) + 0.8f * dark * lp) * (1.0f - 0.65f * h)
                        + 1.1f * h * toneDamping_ * bp;
        // A 5 Hz one-pole follower tracks the channel's mean, which is then subtracted.
        state.dc[i] += c * (y - state.dc[i]);
        *channels[i] = y - state.dc[i];
    }
}

void Oscillator::setSampleSequence(const SampleSequenceSelection& selection) noexcept
{
    if (players_ != nullptr && playsInstrument())
        players_->playback.setSequenceSelection(selection);
}

// Expects stored_ to hold the new record already, with the old modes passed in. Only a switch from
// off to on resets the spectral or grain player, so turning a knob does not cut grains short.
void Oscillator::applySampleControls(bool previousSpectralMode, bool previousGrains, bool modeChanged) noexcept
{
    const OscillatorSourceParameters& p = stored_;
    if (p.vectorSample.spectralMode && !previousSpectralMode)
        if (VectorSpectralPlayback* player = spectralPlayer())
            player->reset();
    if (players_ != nullptr && p.vectorGrain.enabled && !previousGrains)
        players_->grains.reset();
    // True for a switch in either direction; the feedback histories hold samples of the mode just
    // left.
    if (modeChanged)
    {
        if (players_ != nullptr)
            players_->playback.restart();
        selfPd_.slots[0] = selfPd_.slots[1] = 0.0f;
        selfPd_.index = 0;
        sampleHistory_.clear();
    }
    if (players_ != nullptr)
        applyPlayerControls(*players_);
}

// Reads plain settings from stored_ and scaled ones from zaded_, so both must be filled first. In
// the three grain overrides -1 stands for the recording's own value.
void Oscillator::applyPlayerControls(OscillatorSamplePlayers& players) const noexcept
{
    const OscillatorSourceParameters& p = stored_;
    SamplePlayback& playback = players.playback;
    const auto& e = p.vectorSampleEnvelope;
    playback.contour = {e.enabled, e.attack, e.decay, e.sustain, e.release};
    playback.setZadedControls(p.zadedGrainDensity, p.zadedSampleLevel, p.zadedEngineLevel, p.tempoBpm);
    playback.setZadedAux(p.zadedGrainModLevel, p.zadedGrainJitter);
    playback.setGrainRatioControl(p.zadedGrainRatio);
    SamplePlayback::Overrides& o = playback.overrides;
    o.envelope = zaded_.grainEnvelope;
    o.pitchRandom = zaded_.grainPitchRandom;
    o.startWidth = zaded_.grainStartWidth;
    o.quantizeGrainPitch = p.pitchQuantize;
    o.intervalMask = static_cast<std::uint32_t>(p.pitchScale) & 0xFFFu;
    o.applyZadedLevel = p.zadedSourceLevels;
    o.applyNormalisation = p.zadedNormaliseSample;
    playback.resonator.setControls(p.zadedResonatorMix, p.zadedResonatorCoarse, p.zadedResonatorResonance,
                                   p.zadedResonatorInharmonicity, p.zadedResonatorModel == 1);
}

// The spectral player is looked up only in spectral mode, and the lookup may give null.
void Oscillator::resetSamplePlayers() noexcept
{
    if (players_ != nullptr)
    {
        players_->playback.restart();
        players_->vector.reset();
        players_->grains.reset();
    }
    if (stored_.vectorSample.spectralMode)
        if (VectorSpectralPlayback* player = spectralPlayer())
            player->reset();
}

void Oscillator::seedSamplePlayers(std::uint32_t seed) noexcept
{
    playerSeed_ = seed;
    if (players_ != nullptr)
        players_->playback.randomState = players_->vector.randomState = players_->grains.randomState = seed;
    if (stored_.vectorSample.spectralMode)
        if (VectorSpectralPlayback* player = spectralPlayer())
            player->setIdentity(seed);
}
} // namespace tembra
