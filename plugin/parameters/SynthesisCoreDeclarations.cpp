// Legacy synthesis core and legacy effects section: the parameters that open
// the layout (oscillators 1 and 2, sub and noise, filters 1 and 2, amplifier
// envelope, LFO 1 and 2, envelopes 2 and 3, routing, the first eight
// modulation slots, quality, filter models, warps) and the five legacy effects.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "plugin/parameters/ParameterChoiceLists.h"

namespace tembra::parameters
{
// A mostly flat run of registrations in a fixed order, with one loop for the modulation slots. ID
// styles are mixed: the first oscillator and first filter mostly use bare IDs such as "pan" and
// "filterCutoffHz", while the later model, drive, route and warp IDs carry a 1. Take an ID from
// its declaration rather than deriving it from the pattern of its neighbours.
void declareLegacySynthesisCore(ParameterLayoutBuilder& b)
{
    // Using one shared list for matching controls, such as both filter types, keeps their choice
    // indices identical. A change to a shared list therefore reaches all parameters built from it.
    const SharedChoiceLists& lists = sharedChoiceLists();

    // The OSC1 prefix appears in the display name alone. The OSC2 counterpart is
    // "osc2WavetablePosition", so code that loops over oscillators cannot build both IDs from a
    // number.
    b.addFloatParameter("wavetablePosition", "OSC1 Wavetable Position", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("phaseDegrees", "OSC1 Phase", {0.0f, 360.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("randomPhase", "Random Phase", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("unisonPhaseSpread", "Unison Phase Spread", {0.0f, 100.0f, 0.01f, 1.0f}, 35.0f);
    // The minimum of 1 means a voice count of zero is not a legal value, so a reader dividing by
    // the count does not meet zero from this range.
    b.addInt("unisonVoices", "Unison Voices", 1, 8, 1);
    // Detune and stereo spread start well above zero although the voice count starts at 1, so
    // raising the count alone already brings in 12 and 75.
    b.addFloatParameter("detuneCents", "Unison Detune", {0.0f, 50.0f, 0.01f, 1.0f}, 12.0f);
    b.addFloatParameter("stereoSpread", "Stereo Spread", {0.0f, 100.0f, 0.01f, 1.0f}, 75.0f);
    b.addFloatParameter("pan", "OSC1 Pan", {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    // A whole-number parameter, unlike the fine control beside it, so coarse tuning moves in full
    // steps from -24 to 24.
    b.addInt("coarseSemitones", "OSC1 Coarse", -24, 24, 0);
    b.addFloatParameter("fineCents", "OSC1 Fine", {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    // Levels run from -100 up to 0, so a source level cannot exceed 0. OSC1 starts at -6, while
    // OSC2, sub and noise start at the -100 floor, which leaves OSC1 as the one source raised
    // above the floor by default.
    b.addFloatParameter("oscillatorGain", "OSC1 Level", {-100.0f, 0.0f, 0.01f, 1.0f}, -6.0f);
    b.addFloatParameter("osc2WavetablePosition", "OSC2 Wavetable Position", {0.0f, 100.0f, 0.01f, 1.0f}, 66.0f);
    b.addFloatParameter("osc2PhaseDegrees", "OSC2 Phase", {0.0f, 360.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("osc2Pan", "OSC2 Pan", {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addInt("osc2CoarseSemitones", "OSC2 Coarse", -24, 24, 0);
    b.addFloatParameter("osc2FineCents", "OSC2 Fine", {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("osc2Gain", "OSC2 Level", {-100.0f, 0.0f, 0.01f, 1.0f}, -100.0f);
    b.addChoiceParameter("subWaveform", "Sub Waveform", texts({"Sine", "Square"}), 0);
    // The stored value is the list position, not the number shown: index 0 reads "-1" and index 1
    // reads "-2", so a reader converts with -(index + 1).
    b.addChoiceParameter("subOctave", "Sub Octave", texts({"-1", "-2"}), 0);
    b.addFloatParameter("subGain", "Sub Level", {-100.0f, 0.0f, 0.01f, 1.0f}, -100.0f);
    b.addFloatParameter("noiseGain", "Noise Level", {-100.0f, 0.0f, 0.01f, 1.0f}, -100.0f);
    // Filter 1 starts at entry 0 of the shared type list and filter 2 at entry 3. The list must
    // keep at least four entries, and moving either entry changes a default.
    b.addChoiceParameter("filterMode", "Filter Type", lists.filterType, 0);
    // Filter 2 repeats this exact range. The Cutoff target of the TONE scene has the same limits
    // but 0.28 as its fourth value, so the two ranges are not interchangeable.
    b.addFloatParameter("filterCutoffHz", "Filter Cutoff", {20.0f, 20000.0f, 0.01f, 0.22990455f}, 18000.0f);
    b.addFloatParameter("filterResonance", "Filter Resonance", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("filterDriveDb", "Filter Drive", {0.0f, 24.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("filterKeyTracking", "Filter Key Tracking", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    // Zero is a legal attack, decay and release time here, so code that turns these times into
    // rates has to handle a zero length. Release reaches 10000, twice the limit of attack and
    // decay.
    b.addFloatParameter("attackMs", "Amp Attack", {0.0f, 5000.0f, 0.1f, 1.0f}, 10.0f);
    b.addFloatParameter("decayMs", "Amp Decay", {0.0f, 5000.0f, 0.1f, 1.0f}, 150.0f);
    b.addFloatParameter("sustainPercent", "Amp Sustain", {0.0f, 100.0f, 0.01f, 1.0f}, 75.0f);
    b.addFloatParameter("releaseMs", "Amp Release", {0.0f, 10000.0f, 0.1f, 1.0f}, 250.0f);
    b.addFloatParameter("velocityAmount", "Velocity Amount", {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
    // Voice mode and retrigger mode both offer "Legato" at index 2, but they are separate
    // parameters and setting one does not set the other.
    b.addChoiceParameter("voiceMode", "Voice Mode", texts({"Poly", "Mono", "Legato"}), 0);
    b.addFloatParameter("glideMs", "Glide", {0.0f, 2000.0f, 0.1f, 1.0f}, 0.0f);
    b.addChoiceParameter("retriggerMode", "Retrigger Mode", texts({"Full", "Envelope", "Legato"}), 0);
    // The one level in this group that goes above zero, up to 6; it starts at -12.
    b.addFloatParameter("masterGain", "Master Gain", {-100.0f, 6.0f, 0.01f, 1.0f}, -12.0f);
    b.addChoiceParameter("lfo1Wave", "LFO 1 Wave", lists.lfoWave, 0);
    // The lower limit of 0.01 Hz keeps the rate above zero, so a period computed from it stays
    // finite: 100 seconds at the slowest and 0.05 seconds at 20 Hz.
    b.addFloatParameter("lfo1RateHz", "LFO 1 Rate", {0.01f, 20.0f, 0.001f, 0.23064294f}, 1.0f);
    b.addFloatParameter("lfo1PhaseDegrees", "LFO 1 Phase", {0.0f, 360.0f, 0.01f, 1.0f}, 0.0f);
    b.addChoiceParameter("lfo1Retrigger", "LFO 1 Retrigger", lists.retrigger, 1);
    // LFO 2 differs from LFO 1 in its defaults, not its ranges: wave 1 instead of 0, rate 0.35
    // instead of 1 and phase 90 instead of 0.
    b.addChoiceParameter("lfo2Wave", "LFO 2 Wave", lists.lfoWave, 1);
    b.addFloatParameter("lfo2RateHz", "LFO 2 Rate", {0.01f, 20.0f, 0.001f, 0.23064294f}, 0.35f);
    b.addFloatParameter("lfo2PhaseDegrees", "LFO 2 Phase", {0.0f, 360.0f, 0.01f, 1.0f}, 90.0f);
    b.addChoiceParameter("lfo2Retrigger", "LFO 2 Retrigger", lists.retrigger, 1);
    b.addFloatParameter("env2AttackMs", "ENV 2 Attack", {0.0f, 5000.0f, 0.1f, 1.0f}, 10.0f);
    b.addFloatParameter("env2DecayMs", "ENV 2 Decay", {0.0f, 5000.0f, 0.1f, 1.0f}, 250.0f);
    // Also a percentage from 0 to 100, although the ID lacks the "Percent" ending that the
    // amplifier's "sustainPercent" carries. At the default of 0 the decay falls all the way down.
    b.addFloatParameter("env2Sustain", "ENV 2 Sustain", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("env2ReleaseMs", "ENV 2 Release", {0.0f, 10000.0f, 0.1f, 1.0f}, 250.0f);
    // Envelope 3 starts slower than envelope 2, with 250, 750 and 1000 ms against 10, 250 and 250,
    // and it holds at 50 instead of falling to 0.
    b.addFloatParameter("env3AttackMs", "ENV 3 Attack", {0.0f, 5000.0f, 0.1f, 1.0f}, 250.0f);
    b.addFloatParameter("env3DecayMs", "ENV 3 Decay", {0.0f, 5000.0f, 0.1f, 1.0f}, 750.0f);
    b.addFloatParameter("env3Sustain", "ENV 3 Sustain", {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
    b.addFloatParameter("env3ReleaseMs", "ENV 3 Release", {0.0f, 10000.0f, 0.1f, 1.0f}, 1000.0f);
    b.addChoiceParameter("filter2Mode", "Filter 2 Type", lists.filterType, 3);
    b.addFloatParameter("filter2CutoffHz", "Filter 2 Cutoff", {20.0f, 20000.0f, 0.01f, 0.22990455f}, 18000.0f);
    b.addFloatParameter("filter2Resonance", "Filter 2 Resonance", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("filter2DriveDb", "Filter 2 Drive", {0.0f, 24.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("filter2KeyTracking", "Filter 2 Key Tracking", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    // The texts state the order of the filters, so index 1 runs from filter 1 into 2 and index 2
    // the other way round. Swapping the two texts would reverse the meaning of stored indices.
    b.addChoiceParameter("filterRouting", "Filter Routing", texts({"Parallel", "Serial 1->2", "Serial 2->1"}), 0);
    // The same route list serves the sub and noise routes declared later, but those start at index
    // 2 while both oscillators start at 0.
    b.addChoiceParameter("osc1FilterRoute", "OSC1 Filter Route", lists.filterRoute, 0);
    b.addChoiceParameter("osc2FilterRoute", "OSC2 Filter Route", lists.filterRoute, 0);
    b.addChoiceParameter("syncMode", "Oscillator Sync", texts({"Off", "OSC1 -> OSC2"}), 0);
    // A separate amount from the FM operator banks, whose IDs contain "fm4" or "Fm4".
    b.addFloatParameter("fmAmount", "OSC2 to OSC1 FM", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("ringAmount", "Ring Mod Amount", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);

    // Modulation slots 1 to 8: source, destination and amount per slot.
    for (int n = 1; n <= 8; ++n)
    {
        // The three fields of a slot are declared together, so the order is mod1Source,
        // mod1Destination, mod1Amount, then mod2Source. Source and destination both start at entry
        // 0 of their lists.
        b.addDirectChoice(cat("mod", n, "Source"), cat("Mod ", n, " Source"), lists.modSource, 0);
        b.addDirectChoice(cat("mod", n, "Destination"), cat("Mod ", n, " Destination"), lists.modDestination, 0);
        // The amount is signed, which lets a slot push its destination either way, and it starts
        // at 0, so an untouched slot contributes no depth.
        b.addDirectFloat(cat("mod", n, "Amount"), cat("Mod ", n, " Amount"), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    }

    // Index 1 makes NORMAL 2x the default. The factor shown doubles with each step, so index i
    // reads as 1 << i.
    b.addChoiceParameter("qualityMode", "Quality", texts({"ECO 1x", "NORMAL 2x", "HIGH 4x"}), 1);
    b.addChoiceParameter("filter1Model", "Filter 1 Model", lists.filterModel, 0);
    // Both filters start at entry 2 of the drive style list but at entry 0 of the model list, so
    // the style list needs at least three entries.
    b.addChoiceParameter("filter1DriveStyle", "Filter 1 Drive Style", lists.driveStyle, 2);
    b.addChoiceParameter("filter2Model", "Filter 2 Model", lists.filterModel, 0);
    b.addChoiceParameter("filter2DriveStyle", "Filter 2 Drive Style", lists.driveStyle, 2);
    b.addChoiceParameter("osc1WarpMode", "OSC1 Warp Mode", lists.warpMode, 0);
    b.addFloatParameter("osc1WarpAmount", "OSC1 Warp Amount", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addChoiceParameter("osc2WarpMode", "OSC2 Warp Mode", lists.warpMode, 0);
    b.addFloatParameter("osc2WarpAmount", "OSC2 Warp Amount", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    // The curve and both random amounts start at 0, so these additions leave the basic detune and
    // spread settings as the starting point.
    b.addFloatParameter("unisonCurve", "Unison Curve", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("unisonRandomDetune", "Unison Random Detune", {0.0f, 50.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("unisonRandomPan", "Unison Random Pan", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
}

// Registers five effects one after another, each opening with its enable choice and followed by
// its own controls. The enables start at index 0, while the mixes are already above zero, so
// turning an effect on brings it in at a preset strength.
void declareLegacyEffects(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("fxDistEnabled", "FX Distortion", lists.offOn, 0);
    // Index 1 makes Tanh the default, not the first entry.
    b.addChoiceParameter("fxDistMode", "FX Distortion Mode", texts({"Soft Clip", "Tanh", "Asymmetric", "Fold"}), 1);
    b.addFloatParameter("fxDistDriveDb", "FX Distortion Drive", {0.0f, 30.0f, 0.01f, 1.0f}, 6.0f);
    b.addFloatParameter("fxDistMix", "FX Distortion Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 35.0f);
    // The output range is uneven, allowing 24 of cut but 12 of boost, and the default of 0 changes
    // nothing.
    b.addFloatParameter("fxDistOutputDb", "FX Distortion Output", {-24.0f, 12.0f, 0.01f, 1.0f}, 0.0f);
    b.addChoiceParameter("fxChorusEnabled", "FX Chorus", lists.offOn, 0);
    b.addFloatParameter("fxChorusRateHz", "FX Chorus Rate", {0.01f, 8.0f, 0.001f, 1.0f}, 0.35f);
    // Depth and delay are ranged independently, so a depth of 20 with a delay of 1 is a legal pair
    // that the reading code can receive. The defaults, 5 and 12, keep depth below delay.
    b.addFloatParameter("fxChorusDepthMs", "FX Chorus Depth", {0.0f, 20.0f, 0.01f, 1.0f}, 5.0f);
    b.addFloatParameter("fxChorusDelayMs", "FX Chorus Delay", {1.0f, 35.0f, 0.01f, 1.0f}, 12.0f);
    // Feedback is signed and stops short of 100 in both directions. The phaser follows the same
    // pattern with limits of 90.
    b.addFloatParameter("fxChorusFeedback", "FX Chorus Feedback", {-80.0f, 80.0f, 0.01f, 1.0f}, 10.0f);
    b.addFloatParameter("fxChorusMix", "FX Chorus Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 25.0f);
    b.addChoiceParameter("fxPhaserEnabled", "FX Phaser", lists.offOn, 0);
    b.addFloatParameter("fxPhaserRateHz", "FX Phaser Rate", {0.01f, 8.0f, 0.001f, 1.0f}, 0.22f);
    b.addFloatParameter("fxPhaserDepth", "FX Phaser Depth", {0.0f, 100.0f, 0.01f, 1.0f}, 65.0f);
    b.addFloatParameter("fxPhaserFeedback", "FX Phaser Feedback", {-90.0f, 90.0f, 0.01f, 1.0f}, 15.0f);
    b.addFloatParameter("fxPhaserMix", "FX Phaser Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 25.0f);
    b.addChoiceParameter("fxDelayEnabled", "FX Delay", lists.offOn, 0);
    b.addFloatParameter("fxDelayTimeLeftMs", "FX Delay Left", {1.0f, 3000.0f, 0.1f, 1.0f}, 360.0f);
    b.addFloatParameter("fxDelayTimeRightMs", "FX Delay Right", {1.0f, 3000.0f, 0.1f, 1.0f}, 520.0f);
    // Feedback and cross feedback have separate ceilings, 94 and 90, and their sum is not limited
    // at this point. The defaults add up to 46.
    b.addFloatParameter("fxDelayFeedback", "FX Delay Feedback", {0.0f, 94.0f, 0.01f, 1.0f}, 34.0f);
    b.addFloatParameter("fxDelayCrossFeedback", "FX Delay Cross Feedback", {0.0f, 90.0f, 0.01f, 1.0f}, 12.0f);
    b.addFloatParameter("fxDelayLowpassHz", "FX Delay Lowpass", {250.0f, 20000.0f, 0.01f, 0.48641604f}, 8500.0f);
    b.addFloatParameter("fxDelayMix", "FX Delay Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 24.0f);
    b.addChoiceParameter("fxReverbEnabled", "FX Reverb", lists.offOn, 0);
    b.addFloatParameter("fxReverbSize", "FX Reverb Size", {0.0f, 100.0f, 0.01f, 1.0f}, 58.0f);
    b.addFloatParameter("fxReverbDamping", "FX Reverb Damping", {0.0f, 100.0f, 0.01f, 1.0f}, 42.0f);
    b.addFloatParameter("fxReverbWidth", "FX Reverb Width", {0.0f, 100.0f, 0.01f, 1.0f}, 90.0f);
    // Pre-delay may be 0, whereas the delay effect's left and right times start at 1.
    b.addFloatParameter("fxReverbPreDelayMs", "FX Reverb PreDelay", {0.0f, 180.0f, 0.1f, 1.0f}, 12.0f);
    b.addFloatParameter("fxReverbMix", "FX Reverb Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 20.0f);
}

} // namespace tembra::parameters
