// The home scene targets in stored order (a scene stores the index). Generated
// by tools/home-scene-targets/generate.py from home-scene-targets.tsv.
#include "engine/modulation/HomeScene.h"

namespace tembra
{
// Label, parameter ID, unit, range in the scene's unit, logarithmic.
constexpr std::array<HomeSceneTarget, homeSceneTargetCount> homeSceneTargets {{
    {"Off", "", "", 0.0f, 1.0f, false}, // 0
    {"All OSC Pitch", "", "st", -24.0f, 24.0f, false}, // 1
    {"All OSC WT Position", "wavetablePosition", "%", 0.0f, 1.0f, false}, // 2
    {"All OSC Warp", "osc1WarpAmount", "%", 0.0f, 1.0f, false}, // 3
    {"All OSC Pan", "pan", "pan", -1.0f, 1.0f, false}, // 4
    {"All OSC Level", "oscillatorGain", "dB", -60.0f, 6.0f, false}, // 5
    {"FM", "fmAmount", "%", 0.0f, 1.0f, false}, // 6
    {"Ring", "ringAmount", "%", 0.0f, 1.0f, false}, // 7
    {"SUB Level", "subGain", "dB", -60.0f, 0.0f, false}, // 8
    {"Noise Level", "noiseGain", "dB", -60.0f, 0.0f, false}, // 9
    {"Filter 1 Cutoff", "filterCutoffHz", "Hz", 20.0f, 20000.0f, true}, // 10
    {"Filter 1 Resonance", "filterResonance", "%", 0.0f, 1.0f, false}, // 11
    {"Filter 1 Drive", "filterDriveDb", "dB", 0.0f, 30.0f, false}, // 12
    {"Filter 1 Mix", "filter1Mix", "%", 0.0f, 1.0f, false}, // 13
    {"Filter 2 Cutoff", "filter2CutoffHz", "Hz", 20.0f, 20000.0f, true}, // 14
    {"Filter 2 Resonance", "filter2Resonance", "%", 0.0f, 1.0f, false}, // 15
    {"Filter 2 Drive", "filter2DriveDb", "dB", 0.0f, 30.0f, false}, // 16
    {"Filter 2 Mix", "filter2Mix", "%", 0.0f, 1.0f, false}, // 17
    {"Sculpt Amount", "vectorSculptAmount", "%", 0.0f, 1.0f, false}, // 18
    {"Unison Detune", "detuneCents", "ct", 0.0f, 50.0f, false}, // 19
    {"Stereo Spread", "stereoSpread", "%", 0.0f, 1.0f, false}, // 20
    {"AMP Attack", "attackMs", "ms", 1.0f, 5000.0f, true}, // 21
    {"AMP Release", "releaseMs", "ms", 1.0f, 10000.0f, true}, // 22
    {"Dorazi Amount", "doraziAmount", "%", 0.0f, 1.0f, false}, // 23
    {"Dorazi Size", "doraziSize", "ms", 15.0f, 250.0f, true}, // 24
    {"Dorazi Spread", "doraziSpread", "%", 0.0f, 1.0f, false}, // 25
    {"Dorazi Travel", "doraziTravel", "%", 0.0f, 1.0f, false}, // 26
    {"OSC 1 WT Position", "wavetablePosition", "%", 0.0f, 1.0f, false}, // 27
    {"OSC 1 Warp", "osc1WarpAmount", "%", 0.0f, 1.0f, false}, // 28
    {"OSC 1 Pan", "pan", "pan", -1.0f, 1.0f, false}, // 29
    {"OSC 1 Level", "oscillatorGain", "dB", -60.0f, 6.0f, false}, // 30
    {"OSC 2 WT Position", "osc2WavetablePosition", "%", 0.0f, 1.0f, false}, // 31
    {"OSC 2 Warp", "osc2WarpAmount", "%", 0.0f, 1.0f, false}, // 32
    {"OSC 2 Pan", "osc2Pan", "pan", -1.0f, 1.0f, false}, // 33
    {"OSC 2 Level", "osc2Gain", "dB", -60.0f, 6.0f, false}, // 34
    {"OSC 3 WT Position", "osc3WavetablePosition", "%", 0.0f, 1.0f, false}, // 35
    {"OSC 3 Warp", "osc3WarpAmount", "%", 0.0f, 1.0f, false}, // 36
    {"OSC 3 Pan", "osc3Pan", "pan", -1.0f, 1.0f, false}, // 37
    {"OSC 3 Level", "osc3Gain", "dB", -60.0f, 6.0f, false}, // 38
    {"OSC 4 WT Position", "osc4WavetablePosition", "%", 0.0f, 1.0f, false}, // 39
    {"OSC 4 Warp", "osc4WarpAmount", "%", 0.0f, 1.0f, false}, // 40
    {"OSC 4 Pan", "osc4Pan", "pan", -1.0f, 1.0f, false}, // 41
    {"OSC 4 Level", "osc4Gain", "dB", -60.0f, 6.0f, false}, // 42
    {"FX Slot 1 Mix", "fxSlot1Mix", "%", 0.0f, 1.0f, false}, // 43
    {"FX Slot 2 Mix", "fxSlot2Mix", "%", 0.0f, 1.0f, false}, // 44
    {"FX Slot 3 Mix", "fxSlot3Mix", "%", 0.0f, 1.0f, false}, // 45
    {"FX Slot 4 Mix", "fxSlot4Mix", "%", 0.0f, 1.0f, false}, // 46
    {"FX Slot 5 Mix", "fxSlot5Mix", "%", 0.0f, 1.0f, false}, // 47
    {"FX Slot 6 Mix", "fxSlot6Mix", "%", 0.0f, 1.0f, false}, // 48
    {"FX Slot 7 Mix", "fxSlot7Mix", "%", 0.0f, 1.0f, false}, // 49
    {"FX Slot 8 Mix", "fxSlot8Mix", "%", 0.0f, 1.0f, false}, // 50
    {"FX Slot 9 Mix", "fxSlot9Mix", "%", 0.0f, 1.0f, false}, // 51
    {"FX Slot 10 Mix", "fxSlot10Mix", "%", 0.0f, 1.0f, false}, // 52
    {"FX Slot 11 Mix", "fxSlot11Mix", "%", 0.0f, 1.0f, false}, // 53
    {"FX Slot 12 Mix", "fxSlot12Mix", "%", 0.0f, 1.0f, false}, // 54
    {"FX Slot 13 Mix", "fxSlot13Mix", "%", 0.0f, 1.0f, false}, // 55
    {"FX Slot 14 Mix", "fxSlot14Mix", "%", 0.0f, 1.0f, false}, // 56
    {"FX Slot 15 Mix", "fxSlot15Mix", "%", 0.0f, 1.0f, false}, // 57
    {"FX Slot 16 Mix", "fxSlot16Mix", "%", 0.0f, 1.0f, false}, // 58
}};
} // namespace tembra
