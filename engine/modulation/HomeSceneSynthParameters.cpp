// Home-scene functions on SynthParameters.
#include "engine/modulation/HomeSceneSynthParameters.h"

#include "engine/modulation/CustomScene.h"
#include "engine/records/SynthParameters.h"

namespace tembra
{
// Bridges the full synth parameter record and the small scene snapshot on which the home-scene
// functions work. Capturing copies the scene's fields out of the record, and applying copies the
// changeable ones back. The derivation and custom-scene functions run between these two steps:
// they capture the output record, let the snapshot version of the same function change the copy,
// then write it back. The display readers capture and read only, so they leave the record as it
// was. A field added to the snapshot has to be added to the capture, and to the apply step too if
// a derivation may change it.
template <>
HomeSceneAudioState captureHomeSceneAudioState(const SynthParameters& p) noexcept
{
    HomeSceneAudioState s;
    s.osc1Position = p.wavetablePosition;
    s.osc1Phase = p.phase;
    // The record keeps oscillator 1 in its own top-level fields and oscillators 2 to 4 in
    // oscillatorBasics, so the index there is the oscillator number minus two.
    s.osc2Position = p.oscillatorBasics[0].wavetablePosition;
    s.osc3Position = p.oscillatorBasics[1].wavetablePosition;
    s.osc4Position = p.oscillatorBasics[2].wavetablePosition;
    s.fineCents[0] = p.fineCents;
    s.warpAmount[0] = p.warpAmount;
    s.pan[0] = p.pan;
    s.gain[0] = p.oscillatorGain;
    s.coarseSemitones[0] = p.coarseSemitones;
    // The snapshot arrays count from oscillator 1 at index 0, hence the shift by one: k = 3 is
    // oscillator 4 and reads oscillatorBasics[2].
    for (std::size_t k = 1; k < 4; ++k)
    {
        const auto& basics = p.oscillatorBasics[k - 1];
        s.fineCents[k] = basics.fineCents;
        s.warpAmount[k] = basics.warpAmount;
        s.pan[k] = basics.pan;
        s.gain[k] = basics.gain;
        s.coarseSemitones[k] = basics.coarseSemitones;
    }
    s.fmAmount = p.fmAmount;
    s.ringAmount = p.ringAmount;
    s.subGain = p.subGain;
    s.noiseGain = p.noiseGain;
    const auto& filters = p.filterPair12;
    s.filter1CutoffHz = filters.cutoffHz;
    s.filter1Resonance = filters.resonance;
    s.filter1Drive = filters.drive;
    s.filter1Mix = filters.mix;
    s.filter2CutoffHz = filters.cutoffHzB;
    s.filter2Resonance = filters.resonanceB;
    s.filter2Drive = filters.driveB;
    s.filter2Mix = filters.mixB;
    // These two flags are input to the derivation only; applyHomeSceneAudioState does not write
    // them back.
    s.filter1SceneCutoff = filters.sceneCutoffEnabled[0];
    s.filter2SceneCutoff = filters.sceneCutoffEnabled[1];
    s.sculptAmount = p.vectorSculptAmount;
    s.sceneSculpt = p.sceneSculptValue;
    s.sculptOffset = p.sceneSculptOffset;
    s.pitchOffset = p.scenePitchOffset;
    s.sculptMode = p.vectorSculptMode;
    s.detuneCents = p.detuneCents;
    s.stereoSpread = p.stereoSpread;
    s.attackSeconds = p.ampEnvelope.attackSeconds;
    s.releaseSeconds = p.ampEnvelope.releaseSeconds;
    s.vectorX = p.vectorX;
    s.vectorY = p.vectorY;
    s.vectorAmount = p.vectorAmount;
    s.doraziAmount = p.doraziAmount;
    s.doraziSizeMs = p.doraziSize;
    s.doraziSpread = p.doraziSpread;
    s.doraziTravel = p.doraziTravel;
    s.performance = p.homePerformance;
    s.motionEnabled = p.vectorMotion.enabled;
    s.boundaryMode = p.vectorMotion.boundaryMode;
    s.fxDistDriveDb = p.fx.distortion.driveDb;
    s.fxDelayMix = p.fx.delay.mix;
    s.fxReverbMix = p.fx.reverb.mix;
    s.fxChorusMix = p.fx.chorus.mix;
    // The snapshot's slot count sets the bound, so the record must hold at least as many FX slots.
    // The type is stored as a plain integer beside the mix and drive.
    for (std::size_t n = 0; n < s.fxSlots.size(); ++n)
    {
        const auto& slot = p.fx.slots[n];
        s.fxSlots[n] = {static_cast<std::int32_t>(slot.type), slot.mix, slot.distortion.driveDb};
    }
    return s;
}

// Mirrors the capture field by field, except for what a derivation only reads: oscillator 1's
// phase, the two scene cutoff flags, the motion switch and the boundary mode keep the record's
// values, whatever the snapshot holds.
void applyHomeSceneAudioState(SynthParameters& p, const HomeSceneAudioState& s) noexcept
{
    p.wavetablePosition = s.osc1Position;
    p.oscillatorBasics[0].wavetablePosition = s.osc2Position;
    p.oscillatorBasics[1].wavetablePosition = s.osc3Position;
    p.oscillatorBasics[2].wavetablePosition = s.osc4Position;
    p.fineCents = s.fineCents[0];
    p.warpAmount = s.warpAmount[0];
    p.pan = s.pan[0];
    p.oscillatorGain = s.gain[0];
    p.coarseSemitones = s.coarseSemitones[0];
    for (std::size_t k = 1; k < 4; ++k)
    {
        // Same shift as in the capture: snapshot index 1 goes to oscillatorBasics[0].
        auto& basics = p.oscillatorBasics[k - 1];
        basics.fineCents = s.fineCents[k];
        basics.warpAmount = s.warpAmount[k];
        basics.pan = s.pan[k];
        basics.gain = s.gain[k];
        basics.coarseSemitones = s.coarseSemitones[k];
    }
    p.fmAmount = s.fmAmount;
    p.ringAmount = s.ringAmount;
    p.subGain = s.subGain;
    p.noiseGain = s.noiseGain;
    auto& filters = p.filterPair12;
    filters.cutoffHz = s.filter1CutoffHz;
    filters.resonance = s.filter1Resonance;
    filters.drive = s.filter1Drive;
    filters.mix = s.filter1Mix;
    filters.cutoffHzB = s.filter2CutoffHz;
    filters.resonanceB = s.filter2Resonance;
    filters.driveB = s.filter2Drive;
    filters.mixB = s.filter2Mix;
    p.vectorSculptAmount = s.sculptAmount;
    p.sceneSculptValue = s.sceneSculpt;
    p.sceneSculptOffset = s.sculptOffset;
    p.scenePitchOffset = s.pitchOffset;
    p.vectorSculptMode = s.sculptMode;
    p.detuneCents = s.detuneCents;
    p.stereoSpread = s.stereoSpread;
    p.ampEnvelope.attackSeconds = s.attackSeconds;
    p.ampEnvelope.releaseSeconds = s.releaseSeconds;
    p.vectorX = s.vectorX;
    p.vectorY = s.vectorY;
    p.vectorAmount = s.vectorAmount;
    p.doraziAmount = s.doraziAmount;
    p.doraziSize = s.doraziSizeMs;
    p.doraziSpread = s.doraziSpread;
    p.doraziTravel = s.doraziTravel;
    p.homePerformance = s.performance;
    p.fx.distortion.driveDb = s.fxDistDriveDb;
    p.fx.delay.mix = s.fxDelayMix;
    p.fx.reverb.mix = s.fxReverbMix;
    p.fx.chorus.mix = s.fxChorusMix;
    for (std::size_t n = 0; n < s.fxSlots.size(); ++n)
    {
        // Mix and drive are assigned one by one so that the rest of the slot, its type included,
        // stays untouched.
        p.fx.slots[n].mix = s.fxSlots[n].mix;
        p.fx.slots[n].distortion.driveDb = s.fxSlots[n].distDriveDb;
    }
}

template <>
void deriveHomePerformance(SynthParameters& out, const HomeSceneAudioState& in, float motionX,
                           float motionY) noexcept
{
    // The working snapshot starts from the output record, so a field that the derivation leaves
    // alone is written back with the value it had.
    HomeSceneAudioState state = captureHomeSceneAudioState(out);
    deriveHomePerformance(state, in, motionX, motionY);
    applyHomeSceneAudioState(out, state);
}

template <>
void deriveHomePerformance(SynthParameters& out, const SynthParameters& in, float motionX, float motionY) noexcept
{
    // `in` may be `out` itself: the snapshot of the input is taken first.
    const HomeSceneAudioState input = captureHomeSceneAudioState(in);
    // The overload above captures `out` again for its working copy, so input and output stay
    // separate snapshots even when both come from one record.
    deriveHomePerformance(out, input, motionX, motionY);
}

template <>
void applyCustomScene(SynthParameters& out, const HomePerformanceParameters& perf, float x, float y, float amount,
                      const std::array<float, 4>* manualWeights) noexcept
{
    // The custom scene changes the values already in the record, so it builds on whatever an
    // earlier step has left there.
    HomeSceneAudioState state = captureHomeSceneAudioState(out);
    applyCustomScene(state, perf, x, y, amount, manualWeights);
    applyHomeSceneAudioState(out, state);
}

template <>
float readSceneDisplayValue(const SynthParameters& parameters, int target) noexcept
{
    // Targets 0 (Off) and 1 (All OSC Pitch) read as 0, as does an index outside the table. The
    // test comes first, which spares the capture for them.
    if (target < 2 || target >= homeSceneTargetCount)
        return 0.0f;
    return readSceneDisplayValue(captureHomeSceneAudioState(parameters), target);
}

// One capture serves the whole set of values, which is cheaper than calling readSceneDisplayValue
// per target, since that captures the record on each call.
void readSceneDisplayValues(const SynthParameters& parameters, SceneDisplayValues& values) noexcept
{
    readSceneDisplayValues(captureHomeSceneAudioState(parameters), values);
}
} // namespace tembra
