// FX type catalogue data and its one-time build.
#include "engine/effects/FxCatalogue.h"

#include "engine/core/TableBuilds.h"

namespace tembra
{
namespace
{

struct CatalogueRow
{
    const char* id;
    const char* displayName;
    const char* category;
    const char* description;
    const char* const* modes;
    int modeCount;
    const FxControlSpec* controls; // null for the core types (normalised controls)
    int controlCount;
    bool syncable;
};

// Rows in type order 14 to 56.
constexpr const char* modes14[] = {"Room", "Hall", "Plate", "Spring", "Cave", "Cosmic", "Shimmer", "Reverse", "Gated", "Dual", "Ducked", "Distorted"};
constexpr FxControlSpec controls14[] = {
    {"DECAY", " s", 0.1f, 30.0f, 3.0f, 0.001f},
    {"SIZE", " %", 0.0f, 100.0f, 60.0f, 0.001f},
    {"DAMPING", " Hz", 200.0f, 18000.0f, 7500.0f, 0.001f},
    {"DIFFUSION", " %", 0.0f, 100.0f, 70.0f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f},
    {"PREDELAY", " ms", 0.0f, 180.0f, 12.0f, 0.001f},
    {"FREEZE", "", 0.0f, 1.0f, 0.0f, 1.0f},
    {"LOW CUT", " Hz", 20.0f, 2000.0f, 80.0f, 0.001f},
    {"DUCK", " %", 0.0f, 100.0f, 50.0f, 0.001f},
    {"PITCH", " st", -12.0f, 12.0f, 12.0f, 0.01f},
    {"SHIFT MIX", " %", 0.0f, 100.0f, 50.0f, 0.001f},
    {"MOD S&H / TRI", " %", -100.0f, 100.0f, 0.0f, 0.1f},
    {"MOD RATE", " Hz", 0.01f, 10.0f, 0.2f, 0.001f},
    {"GATE THRESH", " dB", -90.0f, 0.0f, -45.0f, 0.1f},
    {"GATE ATTACK", " ms", 0.1f, 1000.0f, 10.0f, 0.1f},
    {"GATE RELEASE", " ms", 1.0f, 4000.0f, 400.0f, 0.1f},
};
constexpr const char* modes15[] = {"Tape", "BBD", "Reverse", "Multi-Tap", "Modulated", "Ducked", "Band", "Filter Pong", "Clean Echo", "Diffuse Taps"};
constexpr FxControlSpec controls15[] = {
    {"TIME", " ms", 1.0f, 3000.0f, 375.0f, 0.001f},
    {"FEEDBACK", " %", 0.0f, 94.0f, 35.0f, 0.001f},
    {"TONE", " Hz", 250.0f, 20000.0f, 6500.0f, 0.001f},
    {"CHARACTER", " %", 0.0f, 100.0f, 50.0f, 0.001f},
    {"SPREAD", " %", -90.0f, 90.0f, 25.0f, 0.001f},
    {"DUCK", " %", 0.0f, 100.0f, 50.0f, 0.001f},
    {"TAPS", "", 2.0f, 8.0f, 4.0f, 1.0f},
};
constexpr const char* modes16[] = {"Pitch Shift", "Chromatic Harmony", "Diatonic Harmony", "Octaver", "Micro Detune", "Doubler", "Crystal Echo"};
constexpr FxControlSpec controls16[] = {
    {"SHIFT / STEPS", " st", -24.0f, 24.0f, 7.0f, 0.01f},
    {"VOICES", "", 1.0f, 4.0f, 2.0f, 1.0f},
    {"DETUNE", " ct", 0.0f, 50.0f, 9.0f, 0.001f},
    {"WINDOW", " ms", 15.0f, 120.0f, 60.0f, 0.001f},
    {"ROOT C=0", "", 0.0f, 11.0f, 0.0f, 1.0f},
    {"SCALE", "", 0.0f, 5.0f, 0.0f, 1.0f},
    {"FEEDBACK", " %", 0.0f, 85.0f, 25.0f, 0.001f},
};
constexpr const char* modes17[] = {"Width", "Haas", "Doubler", "Mono Bass", "Mid / Side", "Polarity"};
constexpr FxControlSpec controls17[] = {
    {"WIDTH", " %", 0.0f, 200.0f, 140.0f, 0.001f},
    {"DELAY", " ms", 0.0f, 40.0f, 15.0f, 0.001f},
    {"BALANCE", " %", -100.0f, 100.0f, 0.0f, 0.001f},
    {"BASS", " Hz", 20.0f, 400.0f, 180.0f, 0.001f},
    {"DETUNE", " ct", 0.0f, 30.0f, 8.0f, 0.001f},
    {"ROTATION", " deg", -180.0f, 180.0f, 0.0f, 0.001f},
    {"OUTPUT", " dB", -12.0f, 12.0f, 0.0f, 0.001f},
};
constexpr const char* modes18[] = {"Tremolo", "Harmonic Tremolo", "Auto Pan", "Vibrato", "Rotary", "Auto Wah", "Ring Mod", "Frequency Shifter"};
constexpr FxControlSpec controls18[] = {
    {"RATE", " Hz", 0.01f, 20.0f, 2.0f, 0.001f},
    {"DEPTH", " %", 0.0f, 100.0f, 70.0f, 0.001f},
    {"FREQUENCY", " Hz", 20.0f, 8000.0f, 800.0f, 0.001f},
    {"FEEDBACK", " %", -90.0f, 90.0f, 15.0f, 0.001f},
    {"SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f},
    {"STEREO", " deg", 0.0f, 180.0f, 90.0f, 0.001f},
    {"DRIVE / SHIFT", " %", 0.0f, 100.0f, 50.0f, 0.001f},
};
constexpr const char* modes19[] = {"Fuzz", "Hard Clip", "Rectifier", "Multiband"};
constexpr FxControlSpec controls19[] = {
    {"DRIVE", " dB", 0.0f, 36.0f, 18.0f, 0.001f},
    {"TONE", " Hz", 200.0f, 20000.0f, 7500.0f, 0.001f},
    {"BIAS", " %", -100.0f, 100.0f, 15.0f, 0.001f},
    {"SAG", " %", 0.0f, 100.0f, 25.0f, 0.001f},
    {"LOW GAIN", " dB", -12.0f, 12.0f, 0.0f, 0.001f},
    {"HIGH GAIN", " dB", -12.0f, 12.0f, 0.0f, 0.001f},
    {"CROSSOVER", " Hz", 100.0f, 8000.0f, 900.0f, 0.001f},
};
constexpr const char* modes20[] = {"Bitcrusher", "Sample Reducer", "Cassette", "Vinyl", "VHS"};
constexpr FxControlSpec controls20[] = {
    {"BITS", "", 2.0f, 24.0f, 8.0f, 1.0f},
    {"SAMPLE RATE", " Hz", 1000.0f, 48000.0f, 12000.0f, 0.001f},
    {"WOW", " %", 0.0f, 100.0f, 40.0f, 0.001f},
    {"NOISE", " %", 0.0f, 100.0f, 15.0f, 0.001f},
    {"CRACKLE", " %", 0.0f, 100.0f, 15.0f, 0.001f},
    {"TONE", " Hz", 200.0f, 20000.0f, 6500.0f, 0.001f},
    {"DROPOUT", " %", 0.0f, 100.0f, 15.0f, 0.001f},
};
constexpr const char* modes21[] = {"Granular Delay", "Stutter", "Retrigger", "Reverse", "Time Stretch", "Buffer Freeze"};
constexpr FxControlSpec controls21[] = {
    {"SIZE", " ms", 5.0f, 500.0f, 100.0f, 0.001f},
    {"PITCH", " st", -24.0f, 24.0f, 0.0f, 0.001f},
    {"DENSITY", " %", 0.0f, 100.0f, 70.0f, 0.001f},
    {"SPRAY", " %", 0.0f, 100.0f, 30.0f, 0.001f},
    {"SPEED", " x", -2.0f, 2.0f, 1.0f, 0.001f},
    {"HOLD", "", 0.0f, 1.0f, 0.0f, 1.0f},
    {"FEEDBACK", " %", 0.0f, 85.0f, 15.0f, 0.001f},
};
constexpr const char* modes22[] = {"Spectral Freeze", "Formant Shift"};
constexpr FxControlSpec controls22[] = {
    {"HOLD", "", 0.0f, 1.0f, 0.0f, 1.0f},
    {"BLUR", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"TILT", " dB", -12.0f, 12.0f, 0.0f, 0.001f},
    {"FORMANT", " st", -12.0f, 12.0f, 4.0f, 0.001f},
    {"OUTPUT", " dB", -12.0f, 12.0f, 0.0f, 0.001f},
};
constexpr const char* modes23[] = {"Multi Voice", "Tri Chorus", "Dimension I", "Dimension II", "Dimension III", "Dimension IV"};
constexpr FxControlSpec controls23[] = {
    {"RATE", " Hz", 0.01f, 8.0f, 0.35f, 0.001f},
    {"DEPTH", " ms", 0.0f, 20.0f, 4.0f, 0.001f},
    {"DELAY", " ms", 1.0f, 35.0f, 14.0f, 0.001f},
    {"FEEDBACK", " %", -80.0f, 80.0f, 10.0f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f},
    {"VOICES", "", 2.0f, 6.0f, 4.0f, 1.0f},
    {"SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f},
};
constexpr const char* modes24[] = {"2 Stages", "4 Stages", "8 Stages", "12 Stages", "16 Stages"};
constexpr FxControlSpec controls24[] = {
    {"RATE", " Hz", 0.01f, 8.0f, 0.25f, 0.001f},
    {"DEPTH", " %", 0.0f, 100.0f, 70.0f, 0.001f},
    {"CENTER", " Hz", 40.0f, 10000.0f, 900.0f, 0.001f},
    {"FEEDBACK", " %", -90.0f, 90.0f, 30.0f, 0.001f},
    {"STEREO", " deg", 0.0f, 180.0f, 90.0f, 0.001f},
    {"SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f},
    {"OUTPUT", " dB", -12.0f, 12.0f, 0.0f, 0.001f},
};
constexpr const char* modes25[] = {"Classic", "Through Zero", "Negative"};
constexpr FxControlSpec controls25[] = {
    {"RATE", " Hz", 0.01f, 8.0f, 0.2f, 0.001f},
    {"DEPTH", " ms", 0.0f, 8.0f, 4.0f, 0.001f},
    {"DELAY", " ms", 0.1f, 10.0f, 2.0f, 0.001f},
    {"FEEDBACK", " %", -90.0f, 90.0f, 35.0f, 0.001f},
    {"STEREO", " deg", 0.0f, 180.0f, 120.0f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f},
    {"SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f},
};
constexpr const char* modes26[] = {"All Bands", "Bypass Band 1", "Bypass Band 2", "Bypass Band 3", "Bypass Band 4"};
constexpr FxControlSpec controls26[] = {
    {"B1 FREQ", " Hz", 20.0f, 20000.0f, 100.0f, 0.001f},
    {"B1 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f},
    {"B1 Q", "", 0.2f, 8.0f, 0.7f, 0.001f},
    {"B2 FREQ", " Hz", 20.0f, 20000.0f, 450.0f, 0.001f},
    {"B2 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f},
    {"B2 Q", "", 0.2f, 8.0f, 0.9f, 0.001f},
    {"B3 FREQ", " Hz", 20.0f, 20000.0f, 2000.0f, 0.001f},
    {"B3 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f},
    {"B3 Q", "", 0.2f, 8.0f, 0.9f, 0.001f},
    {"B4 FREQ", " Hz", 20.0f, 20000.0f, 8000.0f, 0.001f},
    {"B4 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f},
    {"B4 Q", "", 0.2f, 8.0f, 0.7f, 0.001f},
    {"B1 ON", "", 0.0f, 1.0f, 1.0f, 1.0f},
    {"B2 ON", "", 0.0f, 1.0f, 1.0f, 1.0f},
    {"B3 ON", "", 0.0f, 1.0f, 1.0f, 1.0f},
    {"B4 ON", "", 0.0f, 1.0f, 1.0f, 1.0f},
};
constexpr const char* modes27[] = {"Gate", "Expander", "Multiband Compressor", "Dynamic EQ", "Transient Shaper"};
constexpr FxControlSpec controls27[] = {
    {"THRESHOLD", " dB", -60.0f, 0.0f, -24.0f, 0.001f},
    {"RATIO", " x", 1.0f, 20.0f, 4.0f, 0.001f},
    {"ATTACK", " ms", 0.1f, 200.0f, 5.0f, 0.001f},
    {"RELEASE", " ms", 10.0f, 2000.0f, 150.0f, 0.001f},
    {"LOW SPLIT", " Hz", 40.0f, 2000.0f, 250.0f, 0.001f},
    {"HIGH SPLIT", " Hz", 1000.0f, 12000.0f, 4000.0f, 0.001f},
    {"MAKEUP", " dB", -12.0f, 24.0f, 0.0f, 0.001f},
};
constexpr const char* modes28[] = {"Peak", "RMS", "Peak Auto Release", "RMS Auto Release"};
constexpr FxControlSpec controls28[] = {
    {"THRESHOLD", " dB", -60.0f, 0.0f, -18.0f, 0.001f},
    {"RATIO", " x", 1.0f, 20.0f, 4.0f, 0.001f},
    {"ATTACK", " ms", 0.1f, 200.0f, 10.0f, 0.001f},
    {"RELEASE", " ms", 10.0f, 2000.0f, 120.0f, 0.001f},
    {"KNEE", " dB", 0.0f, 24.0f, 6.0f, 0.001f},
    {"MAKEUP", " dB", -12.0f, 24.0f, 0.0f, 0.001f},
    {"DETECTOR HP", " Hz", 20.0f, 2000.0f, 20.0f, 0.001f},
};
constexpr const char* modes29[] = {"Sample Peak", "Inter-sample Peak"};
constexpr FxControlSpec controls29[] = {
    {"THRESHOLD", " dB", -36.0f, 0.0f, -3.0f, 0.001f},
    {"CEILING", " dB", -12.0f, 0.0f, -0.3f, 0.001f},
    {"RELEASE", " ms", 10.0f, 2000.0f, 80.0f, 0.001f},
};
constexpr const char* modes30[] = {"Harmonic", "Hollow", "Dispersed"};
constexpr FxControlSpec controls30[] = {
    {"TIME", " ms", 20.0f, 3000.0f, 500.0f, 0.001f},
    {"RESONANCE", " %", 0.0f, 98.0f, 78.0f, 0.001f},
    {"DECAY", " s", 0.05f, 20.0f, 2.5f, 0.001f},
    {"ROOT", " MIDI", 24.0f, 96.0f, 48.0f, 1.0f},
    {"VOICE 2", " st", -24.0f, 24.0f, 7.0f, 0.01f},
    {"VOICE 3", " st", -24.0f, 24.0f, 12.0f, 0.01f},
    {"VOICE 4", " st", -24.0f, 24.0f, 19.0f, 0.01f},
    {"RHYTHM", " %", 0.0f, 100.0f, 65.0f, 0.001f},
    {"FEEDBACK", " %", 0.0f, 85.0f, 25.0f, 0.001f},
    {"DAMPING", " Hz", 300.0f, 18000.0f, 7000.0f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f},
    {"DIFFUSION", " %", 0.0f, 100.0f, 25.0f, 0.001f},
    {"VOICE 1", " dB", -60.0f, 6.0f, 0.0f, 0.001f},
    {"VOICE 2", " dB", -60.0f, 6.0f, 0.0f, 0.001f},
    {"VOICE 3", " dB", -60.0f, 6.0f, 0.0f, 0.001f},
    {"VOICE 4", " dB", -60.0f, 6.0f, 0.0f, 0.001f},
};
constexpr const char* modes31[] = {"Free Spacing", "Rhythmic Grid"};
constexpr FxControlSpec controls31[] = {
    {"LENGTH", " ms", 1.0f, 4000.0f, 900.0f, 0.001f},
    {"FEEDBACK", " %", 0.0f, 85.0f, 25.0f, 0.001f},
    {"TONE", " Hz", 250.0f, 20000.0f, 9000.0f, 0.001f},
    {"DIFFUSION", " %", 0.0f, 100.0f, 45.0f, 0.001f},
    {"SPREAD", " %", -90.0f, 90.0f, 25.0f, 0.001f},
    {"DUCK", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"TAPS", "", 1.0f, 64.0f, 32.0f, 1.0f},
    {"SPACING", " %", -100.0f, 100.0f, 0.0f, 0.001f},
    {"TAPER", " %", -100.0f, 100.0f, 0.0f, 0.001f},
    {"PREDELAY", " ms", 0.0f, 1000.0f, 0.0f, 0.001f},
    {"SWELL", " ms", 0.0f, 1000.0f, 0.0f, 0.001f},
    {"CHOP DEPTH", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"CHOP RATE", " Hz", 0.05f, 20.0f, 2.0f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f},
};
constexpr const char* modes32[] = {"Impulse Response"};
constexpr const char* modes33[] = {"LP 12", "LP 24", "HP 12", "BP 12", "Notch", "Comb", "LP Key"};
constexpr FxControlSpec controls33[] = {
    {"CUTOFF", " Hz", 20.0f, 22000.0f, 3200.0f, 0.01f},
    {"RESONANCE", " %", 0.0f, 100.0f, 12.0f, 0.01f},
    {"DRIVE", " dB", 0.0f, 24.0f, 0.0f, 0.01f},
    {"KEY TRACK", " %", 0.0f, 100.0f, 100.0f, 0.01f},
};
constexpr const char* modes34[] = {"Saturation", "Stereo Delay", "Dual Equalizer", "Resonant Filter", "Phase Network", "Stereo Level", "Three-Band Transfer"};
constexpr const char* modes35[] = {"Characteristic Drive", "Five-Band Equalizer", "Diffusion Tank", "Up/Down Bands", "Peak Dynamics", "Vowel Network", "Contour Mixer", "Cycle Folder", "Bucket Chorus"};
constexpr const char* modes36[] = {"Stereo Spread", "Output Stage"};
constexpr const char* modes37[] = {"Phase Chorus", "Inverse Chorus"};
constexpr const char* modes38[] = {"Exponential", "Rounded Clip", "Cubic Drive", "Tape Curve", "Germanium", "Dual Fold", "Howl", "Phase Fold"};
constexpr const char* modes39[] = {"Feedback Phase", "Inverse Phase"};
constexpr const char* modes40[] = {"Power Detector", "Level Detector"};
constexpr const char* modes41[] = {"Low Pass", "High Pass"};
constexpr const char* modes42[] = {"Phase Cut"};
constexpr const char* modes43[] = {"Gain Dynamics"};
constexpr const char* modes44[] = {"Standard", "Upper Feedback", "Lower Feedback"};
constexpr const char* modes45[] = {"Stereo Time", "Stereo Clock", "Bounce Time", "Bounce Clock", "Serial Time", "Serial Clock"};
constexpr const char* modes46[] = {"Time", "Clock"};
constexpr const char* modes47[] = {"Ladder 6", "Ladder 12", "Ladder 18", "Ladder 24", "Low 12", "Low 24", "High 12", "High 24", "Band 12", "Band 24", "Resonant A", "Resonant E", "Comb Bank", "Vocal Bands"};
constexpr const char* modes48[] = {"Dual Band"};
constexpr const char* modes49[] = {"Ring"};
constexpr const char* modes50[] = {"Vowel Bank"};
constexpr const char* modes51[] = {"Contour 24"};
constexpr const char* modes52[] = {"Shelf"};
constexpr const char* modes53[] = {"Ensemble"};
constexpr const char* modes54[] = {"Peak 12"};
constexpr const char* modes55[] = {"Low 12", "Low 24", "High 12", "High 24", "Band 12", "Band 24"};
constexpr const char* modes56[] = {"Modern", "Vintage", "Dirty"};
constexpr CatalogueRow catalogueRows[43] = {
    {"Space", "Space Reverb", "Reverb",
     "Acoustic and creative spaces. Shimmer adds granular pitch, size motion and an input HOLD; other modes freeze the late network.",
     modes14, 12, controls14, 16, false},
    {"Echo", "Character Delay", "Delay",
     "Character changes the feedback path or playback. Feedback Bloom adds gradual regeneration with REGEN and RISE in DETAIL; zero REGEN preserves the saved delay.",
     modes15, 10, controls15, 7, true},
    {"Pitch", "Pitch / Harmony", "Pitch",
     "Chromatic intervals, scale-degree harmony (monophonic tracking), octaves, detune, doubler and crystal echo.",
     modes16, 7, controls16, 7, false},
    {"Stereo", "Stereo Tools", "Stereo",
     "Width, Haas, modulated doubling, mono bass, M/S balance and channel polarity.",
     modes17, 6, controls17, 7, false},
    {"Motion", "Motion / Ring", "Modulation",
     "Amplitude, pan, pitch, rotary crossover, envelope wah, ring modulation and quadrature frequency shifting.",
     modes18, 8, controls18, 7, true},
    {"Fuzz", "Fuzz / Drive", "Distortion",
     "Fuzz, hard clipping, rectification and independent multiband saturation, with envelope-driven supply sag.",
     modes19, 4, controls19, 7, false},
    {"LoFi", "Lo-Fi", "Lo-Fi",
     "Quantization, held samples, interpolated wow/flutter, noise, vinyl clicks and VHS dropouts.",
     modes20, 5, controls20, 7, false},
    {"Buffer", "Granular / Glitch", "Granular",
     "Four windowed grains, captured beat repeats, retrigger, reversed slices, scan-rate stretching and held audio.",
     modes21, 6, controls21, 7, true},
    {"Spectral", "Spectral / Formant", "Spectral",
     "1024-point phase-vocoder freeze and envelope warping. Formant mode changes the spectral envelope, preserving carriers.",
     modes22, 2, controls22, 5, false},
    {"Ensemble", "Chorus / Ensemble", "Modulation",
     "Selectable 2-6 voices, tri-phase ensemble and dimension-style widening.",
     modes23, 6, controls23, 7, true},
    {"Sweep", "Phaser Extended", "Modulation",
     "Selectable all-pass stage count, center, sweep depth, stereo phase and synchronized LFO.",
     modes24, 5, controls24, 7, true},
    {"Comb", "Flanger Extended", "Modulation",
     "Conventional and through-zero sweep: delayed reference and swept delay cross in time.",
     modes25, 3, controls25, 7, true},
    {"ParamEQ", "4-Band Parametric EQ", "EQ / Dynamics",
     "Four independent bell bands. Band modes bypass a band without changing the other bands.",
     modes26, 5, controls26, 16, false},
    {"Dynamics", "Dynamics Tools", "EQ / Dynamics",
     "Gate, expander, three-band compression, dynamic band attenuation and transient shaping.",
     modes27, 5, controls27, 7, false},
    {"CompV2", "Compressor Extended", "EQ / Dynamics",
     "Stereo-linked peak/RMS detectors, optional adaptive release and high-pass filtering of the internal sidechain.",
     modes28, 4, controls28, 7, false},
    {"LimitV2", "Lookahead Limiter", "EQ / Dynamics",
     "Fixed 5 ms lookahead, stereo peak horizon and optional 4x cubic inter-sample peak detection. Latency is reported.",
     modes29, 2, controls29, 3, false},
    {"Resonance", "Tuned Resonance", "Pitch",
     "Four independently tuned resonant delays with rhythmic placement, signed resonance and stereo diffusion.",
     modes30, 3, controls30, 16, true},
    {"TapField", "Tap Field", "Delay",
     "Dense stereo tap clouds with independent timing, level taper, diffusion, swell and rhythmic chopping.",
     modes31, 2, controls31, 14, true},
    {"Impulse", "Convolution Reverb", "Reverb",
     "Recreate a space from an imported mono or stereo impulse response.",
     modes32, 1, nullptr, 0, false},
    {"ToneFilter", "Tone Filter", "Filter",
     "Stereo filter for this point in the FX chain. LP Key follows the last played note with C4 as the reference.",
     modes33, 7, controls33, 4, false},
    {"VectorSet", "Vector Effects", "Engine Sets",
     "Independent effect processors for the Vector synthesis path.",
     modes34, 7, nullptr, 16, false},
    {"SpectrumSet", "Spectrum Effects", "Engine Sets",
     "Independent effect processors for the Spectrum synthesis path.",
     modes35, 9, nullptr, 16, false},
    {"VectorSpread", "Vector Stereo", "Engine Sets",
     "Independent quadrature stereo spread and output conditioning with a fourth-order mono bass crossover.",
     modes36, 2, nullptr, 16, false},
    {"SpectrumMotion", "Spectrum Motion", "Engine Sets",
     "Independent modulated delay circuits with all-pass interpolation and separate feedback paths.",
     modes37, 2, nullptr, 16, false},
    {"SpectrumShaper", "Spectrum Shaper", "Engine Sets",
     "Coupled nonlinear curves and a separate resonant filter with selectable slope and placement.",
     modes38, 8, nullptr, 16, false},
    {"VectorPhase", "Vector Phase", "Engine Sets",
     "Independent eight-stage feedback network with a dedicated insert amount curve.",
     modes39, 2, nullptr, 16, false},
    {"VectorDynamics", "Vector Dynamics", "Engine Sets",
     "Linked three-band dynamics with independent detector and recovery controls for each band.",
     modes40, 2, nullptr, 16, false},
    {"VectorTap", "Vector Tap Filter", "Engine Sets",
     "First-stage response with resonance from a four-stage feedback loop.",
     modes41, 2, nullptr, 16, false},
    {"VectorResonantPhase", "Vector Resonant Phase", "Engine Sets",
     "Two all-pass stages with a shared feedback loop and a phase difference output.",
     modes42, 1, nullptr, 3, false},
    {"SpectrumGainDynamics", "Spectrum Gain Dynamics", "Engine Sets",
     "Linked peak detector with independent gain attack and release.",
     modes43, 1, nullptr, 8, false},
    {"SpectrumPitchEcho", "Spectrum Pitch Echo", "Engine Sets",
     "Stereo pitched repeats with separate delay offset and octave feedback.",
     modes44, 3, nullptr, 8, true},
    {"VectorEcho", "Vector Echo", "Engine Sets",
     "Independent stereo, bouncing and serial echoes with musical periods, offsets and up to 16 seconds per line.",
     modes45, 6, nullptr, 7, false},
    {"VectorShift", "Vector Shift", "Engine Sets",
     "Independent analytic frequency translation with opposite stereo sidebands and a feedback path.",
     modes46, 2, nullptr, 10, false},
    {"VectorTone", "Vector Tone", "Engine Sets",
     "Independent resonant ladder and state-variable insert filters with calibrated response and drive laws.",
     modes47, 14, nullptr, 4, false},
    {"VectorEqualizer", "Vector Equalizer", "Engine Sets",
     "Independent two-band shelves, bells and cuts with distinct resonance laws and full bandwidth modulation.",
     modes48, 1, nullptr, 8, false},
    {"VectorRing", "Vector Ring", "Engine Sets",
     "Independent sinusoidal carrier modulation with calibrated drive and a shared stereo clock.",
     modes49, 1, nullptr, 2, false},
    {"VectorFormants", "Vector Formants", "Engine Sets",
     "Independent moving formant resonators with a calibrated position and structure grid.",
     modes50, 1, nullptr, 4, false},
    {"Contour24", "Contour 24", "Engine Sets",
     "Independent four-pole low-pass, notch and high-pass morph with shared stereo tap controls.",
     modes51, 1, nullptr, 4, false},
    {"ContourShelf", "Contour Shelf", "Engine Sets",
     "Independent resonant shelf with a cubic cut/boost law and a transparent midpoint.",
     modes52, 1, nullptr, 4, false},
    {"VectorEnsemble", "Vector Ensemble", "Engine Sets",
     "Independent triangular delay voices with separate stereo dimension and internal amount controls.",
     modes53, 1, nullptr, 6, false},
    {"VectorPeak", "Contour Peak", "Engine Sets",
     "Independent two-step resonant peak filter with interpolated input and separate variation gain.",
     modes54, 1, nullptr, 4, false},
    {"VectorDiscrete", "Contour State", "Engine Sets",
     "Independent interpolated state circuit with separate stage damping and variation gain.",
     modes55, 6, nullptr, 4, false},
    {"Vocoder", "Vocoder", "Spectral",
     "The rack input is the carrier. Analyse its own envelope or send a separate modulator to voice Aux 1 or Aux 2 in the audio routing graph.",
     modes56, 3, nullptr, 11, false},
};

std::array<ExpandedFxSpec, expandedFxSpecCount> buildCatalogue() noexcept
{
    std::array<ExpandedFxSpec, expandedFxSpecCount> specs {};
    for (int i = 0; i < expandedFxSpecCount; ++i)
    {
        const CatalogueRow& row = catalogueRows[i];
        const int type = firstExpandedFxType + i;
        ExpandedFxSpec& spec = specs[static_cast<std::size_t>(i)];
        spec.id = row.id;
        spec.displayName = row.displayName;
        spec.category = row.category;
        spec.description = row.description;
        for (int m = 0; m < row.modeCount; ++m)
            spec.modeNames[static_cast<std::size_t>(m)] = row.modes[m];
        spec.modeCount = row.modeCount;
        spec.controlCount = row.controlCount;
        spec.syncable = row.syncable;

        if (type >= FxKind::vectorSet)
        {
            spec.controls = coreFxNormalizedControls(type == FxKind::spectrumSet);
            if (type == FxKind::vectorEnsemble)
            {
                spec.controls[0].defaultValue = 0.42857143f; // 3/7: four of eight voices
                for (int c = 1; c < 5; ++c)
                    spec.controls[static_cast<std::size_t>(c)].defaultValue = 0.5f;
            }
        }
        else
        {
            for (int c = 0; c < row.controlCount; ++c)
                spec.controls[static_cast<std::size_t>(c)] = row.controls[c];
        }
    }
    return specs;
}

} // namespace

const ExpandedFxSpec& expandedFxSpec(int type) noexcept
{
    static const std::array<ExpandedFxSpec, expandedFxSpecCount> specs = [] {
        countTableBuild();
        return buildCatalogue();
    }();
    return specs[static_cast<std::size_t>(expandedFxSpecIndex(type))];
}

const char* fxTypeDisplayName(int type) noexcept
{
    static constexpr const char* old[14] = {
        "Empty",   "Distortion", "Chorus",  "Phaser",     "Delay",   "Reverb", "Dimension",
        "Flanger", "3-Band EQ",  "Compressor", "Limiter", "Vortrix", "FERRIX", "GLOWMELT"};
    if (type < 0 || type > lastExpandedFxType)
        return "Empty";
    if (type < firstExpandedFxType)
        return old[type];
    return expandedFxSpec(type).displayName;
}

std::array<FxControlSpec, maxFxMainControls> coreFxNormalizedControls(bool spectrum) noexcept
{
    static constexpr const char* labels[maxFxMainControls] = {
        "CONTROL 1",  "CONTROL 2",  "CONTROL 3",  "CONTROL 4",  "CONTROL 5",  "CONTROL 6",
        "CONTROL 7",  "CONTROL 8",  "CONTROL 9",  "CONTROL 10", "CONTROL 11", "CONTROL 12",
        "CONTROL 13", "CONTROL 14", "CONTROL 15", "CONTROL 16"};
    std::array<FxControlSpec, maxFxMainControls> controls {};
    for (int i = 0; i < maxFxMainControls; ++i)
        controls[static_cast<std::size_t>(i)] = FxControlSpec {labels[i], "", 0.0f, 1.0f, 0.0f, 0.000001f};
    if (spectrum)
    {
        controls[0].defaultValue = 0.33333334f;
        controls[1].defaultValue = 0.375f;
        controls[2].defaultValue = 1.0f;
        controls[3].defaultValue = 0.5f;
    }
    else
    {
        controls[0].defaultValue = 0.3f;
    }
    return controls;
}

} // namespace tembra
