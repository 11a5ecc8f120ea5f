// Core effect control tables and the normalised-value laws.
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/SpectrumSetControls.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{

struct CoreVariantRow
{
    const FxControlSpec* controls;
    int count;
};

struct CoreTypeRow
{
    const char* const* names;
    const CoreVariantRow* variants;
    int variantCount;
};

// Each row: label, unit, range, default, interval (unused: the slot keeps
// its core controls normalised), curve.
constexpr const char* coreNames34[] = {"Saturation", "Stereo Delay", "Dual Equalizer", "Resonant Filter", "Phase Network", "Stereo Level", "Three-Band Transfer"};
constexpr FxControlSpec core34_0[] = {
    {"DRIVE", "%", 0.0f, 100.0f, 30.0f, 0.0f, 0.0f},
    {"CIRCUIT", "", 0.0f, 16.0f, 4.0f, 0.0f, 0.0f},
    {"FILTER POSITION", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
    {"FILTER FREQUENCY", "Hz", 10.0f, 22000.0f, 1000.0f, 0.0f, -1.0f},
    {"FILTER Q", "", 0.05f, 10.0f, 0.7f, 0.0f, 0.0f},
    {"HIGH PASS", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"SAVED CURVE", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core34_1[] = {
    {"LEFT", "ms", 1.0f, 3000.0f, 250.0f, 0.0f, -1.0f},
    {"RIGHT", "ms", 1.0f, 3000.0f, 375.0f, 0.0f, -1.0f},
    {"FEEDBACK", "%", 0.0f, 94.0f, 35.0f, 0.0f, 0.0f},
    {"TONE", "Hz", 10.0f, 22000.0f, 1200.0f, 0.0f, -1.0f},
    {"Q", "", 0.05f, 10.0f, 0.7f, 0.0f, 0.0f},
    {"PING PONG", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core34_2[] = {
    {"LOW FREQ", "Hz", 10.0f, 22000.0f, 120.0f, 0.0f, -1.0f},
    {"LOW GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"LOW Q", "", 0.05f, 10.0f, 0.7f, 0.0f, 0.0f},
    {"HIGH FREQ", "Hz", 10.0f, 22000.0f, 5000.0f, 0.0f, -1.0f},
    {"HIGH GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH Q", "", 0.05f, 10.0f, 0.7f, 0.0f, 0.0f},
    {"LOW TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core34_3[] = {
    {"CUTOFF", "Hz", 10.0f, 22000.0f, 1600.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 20.0f, 0.0f, 0.0f},
    {"DRIVE", "dB", 0.0f, 36.0f, 0.0f, 0.0f, 0.0f},
    {"RESPONSE", "", 0.0f, 8.0f, 0.0f, 0.0f, 0.0f},
    {"SLOPE 24", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"CIRCUIT", "", 0.0f, 10.0f, 0.0f, 0.0f, 0.0f},
    {"LOW / HIGH", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -60.0f, 30.0f, 0.0f, 0.0f, 0.0f},
    {"PHASE STAGES", "", 1.0f, 128.0f, 32.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core34_4[] = {
    {"FREQUENCY", "Hz", 10.0f, 22000.0f, 800.0f, 0.0f, -1.0f},
    {"STAGES", "", 1.0f, 128.0f, 32.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core34_5[] = {
    {"LEVEL", "dB", -60.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"WIDTH", "%", 0.0f, 200.0f, 100.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core34_6[] = {
    {"LOW @ -80", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ -60", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ -50.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ -40", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ -30.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ -20", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ -10.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW @ 0", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -80", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -60", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -50.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -40", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -30.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -20", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ -10.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID @ 0", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -80", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -60", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -50.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -40", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -30.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -20", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ -10.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH @ 0", "dB", -60.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"LOW CROSSOVER", "Hz", 20.0f, 4000.0f, 120.0f, 0.0f, -1.0f},
    {"HIGH CROSSOVER", "Hz", 100.0f, 18000.0f, 2500.0f, 0.0f, -1.0f},
    {"ATTACK", "ms", 0.1f, 1000.0f, 90.0f, 0.0f, -1.0f},
    {"RELEASE", "ms", 0.1f, 3000.0f, 100.0f, 0.0f, -1.0f},
    {"SILENCE GATE", "", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants34[] = {{core34_0, 7}, {core34_1, 6}, {core34_2, 8}, {core34_3, 9}, {core34_4, 2}, {core34_5, 2}, {core34_6, 29}};
constexpr const char* coreNames35[] = {"Characteristic Drive", "Five-Band Equalizer", "Diffusion Tank", "Up/Down Bands", "Peak Dynamics", "Vowel Network", "Contour Mixer", "Cycle Folder", "Bucket Chorus"};
constexpr FxControlSpec core35_0[] = {
    {"CIRCUIT", "", 1.0f, 7.0f, 3.0f, 0.0f, 0.0f},
    {"DRIVE", "dB", 0.0f, 48.0f, 18.0f, 0.0f, 0.0f},
    {"AUTO GAIN", "", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -24.0f, 3.0f, -10.5f, 0.0f, 0.0f},
};
constexpr FxControlSpec core35_1[] = {
    {"FREQUENCY", "Hz", 50.0f, 500.0f, 120.0f, 0.0f, 6.0f},
    {"GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f, 0.0f},
    {"FREQUENCY", "Hz", 40.0f, 20000.0f, 480.0f, 0.0f, 6.0f},
    {"GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f, 0.0f},
    {"FREQUENCY", "Hz", 40.0f, 20000.0f, 1600.0f, 0.0f, 6.0f},
    {"GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f, 0.0f},
    {"FREQUENCY", "Hz", 40.0f, 20000.0f, 4000.0f, 0.0f, 6.0f},
    {"GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f, 0.0f},
    {"FREQUENCY", "Hz", 1000.0f, 10000.0f, 8000.0f, 0.0f, 6.0f},
    {"GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f, 0.0f},
    {"SCALE", "%", 0.0f, 100.0f, 100.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core35_5[] = {
    {"MORPH", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"SHIFT", "x", 0.1f, 10.0f, 1.0f, 0.0f, -1.0f},
    {"FOCUS", "x", 0.1f, 10.0f, 1.0f, 0.0f, -1.0f},
    {"DRY", "dB", -120.0f, 0.0f, -120.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core35_6[] = {
    {"LEVEL", "%", 0.0f, 100.0f, 66.995056f, 0.0f, 0.0f},
};
constexpr FxControlSpec core35_7[] = {
    {"DRIVE", "dB", 0.0f, 36.0f, 12.0f, 0.0f, 0.0f},
    {"TRIANGLE", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core35_8[] = {
    {"RATE", "Hz", 0.01f, 10.0f, 0.452f, 0.0f, -1.0f},
    {"DEPTH", "ms", 0.0f, 6.0f, 0.633f, 0.0f, 0.0f},
    {"STEREO PHASE", "deg", 0.0f, 180.0f, 23.3f, 0.0f, 0.0f},
    {"START PHASE", "deg", 0.0f, 360.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants35[] = {{core35_0, 4}, {core35_1, 16}, {spectrumTankControls.data(), 13}, {spectrumBandsControls.data(), 25}, {spectrumPeakControls.data(), 7}, {core35_5, 4}, {core35_6, 1}, {core35_7, 3}, {core35_8, 4}};
constexpr const char* coreNames36[] = {"Stereo Spread", "Output Stage"};
constexpr FxControlSpec core36_0[] = {
    {"SIZE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"AMOUNT", "%", 0.0f, 100.0f, 100.0f, 0.0f, 0.0f},
    {"MOTION", "Hz", 0.01f, 4.0f, 0.454875f, 0.0f, -1.0f},
    {"START PHASE", "deg", 0.0f, 360.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core36_1[] = {
    {"LEVEL", "dB", -60.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"WIDTH", "%", 0.0f, 200.0f, 100.0f, 0.0f, 0.0f},
    {"MONO BASS", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"CROSSOVER", "Hz", 20.0f, 2000.0f, 120.0f, 0.0f, -1.0f},
    {"LOW CUT", "Hz", 10.0f, 22000.0f, 100.0f, 0.0f, -1.0f},
    {"CUT ENABLE", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants36[] = {{core36_0, 4}, {core36_1, 6}};
constexpr const char* coreNames37[] = {"Phase Chorus", "Inverse Chorus"};
constexpr FxControlSpec core37_0[] = {
    {"DELAY", "ms", 0.6f, 20.0f, 13.1f, 0.0f, 0.0f},
    {"DEPTH", "ms", 0.0f, 10.0f, 2.2f, 0.0f, 0.0f},
    {"RATE", "Hz", 0.1f, 5.0f, 0.58f, 0.0f, 1.0f},
    {"FEEDBACK", "%", 0.0f, 90.0f, 11.5f, 0.0f, 0.0f},
    {"STEREO", "", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"SINE / TRIANGLE", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"START PHASE", "deg", -360.0f, 360.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants37[] = {{core37_0, 7}, {core37_0, 7}};
constexpr const char* coreNames38[] = {"Exponential", "Rounded Clip", "Cubic Drive", "Tape Curve", "Germanium", "Dual Fold", "Howl", "Phase Fold"};
constexpr FxControlSpec core38_0[] = {
    {"DRIVE", "dB", 0.0f, 48.0f, 18.0f, 0.0f, 0.0f},
    {"AUTO GAIN", "", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -24.0f, 3.0f, -10.5f, 0.0f, 0.0f},
    {"FILTER ENABLE", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"FREQUENCY", "Hz", 20.0f, 20000.0f, 1000.0f, 0.0f, 6.0f},
    {"Q", "", 0.5f, 15.0f, 0.70710677f, 0.0f, 5.0f},
    {"LP / AP / HP / BP / NOTCH", "", 0.0f, 4.0f, 0.0f, 0.0f, 0.0f},
    {"SLOPE (12 dB STEPS)", "", 1.0f, 3.0f, 1.0f, 0.0f, 0.0f},
    {"POST FILTER", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"DARK", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core38_1[] = {
    {"DRIVE", "dB", 0.0f, 48.0f, 18.0f, 0.0f, 0.0f},
    {"TRIANGLE", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -24.0f, 3.0f, -10.5f, 0.0f, 0.0f},
    {"FILTER ENABLE", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"FREQUENCY", "Hz", 20.0f, 20000.0f, 1000.0f, 0.0f, 6.0f},
    {"Q", "", 0.5f, 15.0f, 0.70710677f, 0.0f, 5.0f},
    {"LP / AP / HP / BP / NOTCH", "", 0.0f, 4.0f, 0.0f, 0.0f, 0.0f},
    {"SLOPE (12 dB STEPS)", "", 1.0f, 3.0f, 1.0f, 0.0f, 0.0f},
    {"POST FILTER", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"DARK", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants38[] = {{core38_0, 10}, {core38_0, 10}, {core38_0, 10}, {core38_0, 10}, {core38_0, 10}, {core38_0, 10}, {core38_0, 10}, {core38_1, 10}};
constexpr const char* coreNames39[] = {"Feedback Phase", "Inverse Phase"};
constexpr FxControlSpec core39_0[] = {
    {"FREQUENCY", "Hz", 20.0f, 20000.0f, 800.0f, 0.0f, -1.0f},
    {"SPREAD", "%", 0.0f, 100.0f, 100.0f, 0.0f, 0.0f},
    {"FEEDBACK", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants39[] = {{core39_0, 3}, {core39_0, 3}};
constexpr const char* coreNames40[] = {"Linked Power Bands", "Linked Level Bands"};
constexpr FxControlSpec core40_0[] = {
    {"LOW BELOW", "dB", -100.0f, 40.0f, -24.0f, 0.0f, 0.0f},
    {"LOW ABOVE", "dB", -100.0f, 40.0f, -6.0f, 0.0f, 0.0f},
    {"LOW UP", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"LOW RATIO", "x", 1.0f, 1000.0f, 1.0f, 0.0f, -1.0f},
    {"LOW GAIN", "dB", -48.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MID BELOW", "dB", -100.0f, 40.0f, -24.0f, 0.0f, 0.0f},
    {"MID ABOVE", "dB", -100.0f, 40.0f, -6.0f, 0.0f, 0.0f},
    {"MID UP", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"MID RATIO", "x", 1.0f, 1000.0f, 1.0f, 0.0f, -1.0f},
    {"MID GAIN", "dB", -48.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH BELOW", "dB", -100.0f, 40.0f, -24.0f, 0.0f, 0.0f},
    {"HIGH ABOVE", "dB", -100.0f, 40.0f, -6.0f, 0.0f, 0.0f},
    {"HIGH UP", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH RATIO", "x", 1.0f, 1000.0f, 1.0f, 0.0f, -1.0f},
    {"HIGH GAIN", "dB", -48.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"AMOUNT", "%", 0.0f, 100.0f, 100.0f, 0.0f, 0.0f},
    {"LOW CROSSOVER", "Hz", 20.0f, 4000.0f, 128.0f, 0.0f, -1.0f},
    {"HIGH CROSSOVER", "Hz", 100.0f, 18000.0f, 2500.0f, 0.0f, -1.0f},
    {"LOW DET ATTACK", "ms", 0.0001f, 3000.0f, 3.5f, 0.0f, -1.0f},
    {"LOW DET RELEASE", "ms", 0.0001f, 3000.0f, 5.0f, 0.0f, -1.0f},
    {"LOW RECOVERY", "ms", 0.0001f, 3000.0f, 30.0f, 0.0f, -1.0f},
    {"MID DET ATTACK", "ms", 0.0001f, 3000.0f, 3.5f, 0.0f, -1.0f},
    {"MID DET RELEASE", "ms", 0.0001f, 3000.0f, 5.0f, 0.0f, -1.0f},
    {"MID RECOVERY", "ms", 0.0001f, 3000.0f, 3.0f, 0.0f, -1.0f},
    {"HIGH DET ATTACK", "ms", 0.0001f, 3000.0f, 3.5f, 0.0f, -1.0f},
    {"HIGH DET RELEASE", "ms", 0.0001f, 3000.0f, 5.0f, 0.0f, -1.0f},
    {"HIGH RECOVERY", "ms", 0.0001f, 3000.0f, 0.15f, 0.0f, -1.0f},
    {"GAIN ATTACK", "ms", 0.0001f, 1000.0f, 0.01f, 0.0f, -1.0f},
    {"INPUT", "dB", -48.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -48.0f, 48.0f, 0.0f, 0.0f, 0.0f},
    {"MAX BOOST", "dB", 0.0f, 60.0f, 40.0f, 0.0f, 0.0f},
    {"MAX CUT", "dB", 0.0f, 60.0f, 40.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants40[] = {{core40_0, 32}, {core40_0, 32}};
constexpr const char* coreNames41[] = {"First Tap Low Pass", "First Tap High Pass"};
constexpr FxControlSpec core41_0[] = {
    {"CUTOFF", "Hz", 8.1758f, 22093.889f, 1300.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 8.0f, 0.0f, 0.0f},
    {"DRIVE", "dB", 0.0f, 32.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants41[] = {{core41_0, 3}, {core41_0, 3}};
constexpr const char* coreNames42[] = {"Resonant Phase"};
constexpr FxControlSpec core42_0[] = {
    {"CUTOFF", "Hz", 8.1758f, 22093.889f, 425.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 35.0f, 0.0f, 0.0f},
    {"DRIVE", "dB", 0.0f, 32.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants42[] = {{core42_0, 3}};
constexpr const char* coreNames43[] = {"Gain Dynamics"};
constexpr FxControlSpec core43_0[] = {
    {"THRESHOLD", "dB", -60.0f, 20.0f, -18.0f, 0.0f, 0.0f},
    {"RATIO", "x", 1.0f, 100.0f, 4.0f, 0.0f, 9.0f},
    {"DETECT ATTACK", "ms", 0.01f, 1000.0f, 0.65f, 0.0f, -1.0f},
    {"DETECT RELEASE", "ms", 0.01f, 2000.0f, 1.0f, 0.0f, -1.0f},
    {"GAIN ATTACK", "ms", 0.01f, 1000.0f, 10.0f, 0.0f, -1.0f},
    {"GAIN RELEASE", "ms", 0.01f, 2000.0f, 50.0f, 0.0f, -1.0f},
    {"DETECTOR TRIM", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"OUTPUT", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants43[] = {{core43_0, 8}};
constexpr const char* coreNames44[] = {"Standard", "Upper Feedback", "Lower Feedback"};
constexpr FxControlSpec core44_0[] = {
    {"TIME", "ms", 16.0f, 2000.0f, 122.0f, 0.0f, 3.0f},
    {"PITCH", "st", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"FEEDBACK", "%", 0.0f, 100.0f, 25.0f, 0.0f, 0.0f},
    {"JITTER", "ms", 0.0f, 500.0f, 3.31f, 0.0f, 3.0f},
    {"LOW CUT", "Hz", 20.0f, 20000.0f, 20.0f, 0.0f, -1.0f},
    {"HIGH CUT", "Hz", 20.0f, 20000.0f, 20000.0f, 0.0f, -1.0f},
    {"TIME OFFSET", "ms", -20.0f, 20.0f, 0.0f, 0.0f, 0.0f},
    {"DETUNE", "ct", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants44[] = {{core44_0, 8}, {core44_0, 8}, {core44_0, 8}};
constexpr const char* coreNames45[] = {"Stereo Time", "Stereo Clock", "Bounce Time", "Bounce Clock", "Serial Time", "Serial Clock"};
constexpr FxControlSpec core45_0[] = {
    {"LEFT", "ms", 1.0f, 4000.0f, 250.0f, 0.0f, -1.0f},
    {"RIGHT", "ms", 1.0f, 4000.0f, 375.0f, 0.0f, -1.0f},
    {"FEEDBACK", "%", 0.0f, 100.0f, 35.0f, 0.0f, 0.0f},
    {"TONE", "Hz", 10.0f, 22000.0f, 1200.0f, 0.0f, -1.0f},
    {"BANDWIDTH", "oct", 0.75f, 6.75f, 6.75f, 0.0f, 0.0f},
    {"LEFT OFFSET", "x", 0.125f, 4.0f, 1.0f, 0.0f, 0.0f},
    {"RIGHT OFFSET", "x", 0.125f, 4.0f, 1.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core45_1[] = {
    {"LEFT", "QN", 0.0078125f, 8.0f, 0.5f, 0.0f, -1.0f},
    {"RIGHT", "QN", 0.0078125f, 8.0f, 1.0f, 0.0f, -1.0f},
    {"FEEDBACK", "%", 0.0f, 100.0f, 35.0f, 0.0f, 0.0f},
    {"TONE", "Hz", 10.0f, 22000.0f, 1200.0f, 0.0f, -1.0f},
    {"BANDWIDTH", "oct", 0.75f, 6.75f, 6.75f, 0.0f, 0.0f},
    {"LEFT OFFSET", "x", 0.125f, 4.0f, 1.0f, 0.0f, 0.0f},
    {"RIGHT OFFSET", "x", 0.125f, 4.0f, 1.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants45[] = {{core45_0, 7}, {core45_1, 7}, {core45_0, 7}, {core45_1, 7}, {core45_0, 7}, {core45_1, 7}};
constexpr const char* coreNames46[] = {"Analytic Shift", "Analytic Shift"};
constexpr FxControlSpec core46_0[] = {
    {"SHIFT", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"RANGE", "Hz", 0.01f, 16000.0f, 100.0f, 0.0f, -1.0f},
    {"WIDTH", "%", 0.0f, 100.0f, 100.0f, 0.0f, 0.0f},
    {"DIRECTION", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"FEEDBACK", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"TIME", "ms", 1.0f, 6800.0f, 250.0f, 0.0f, -1.0f},
    {"BALANCE", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"BLUR", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"MONO INPUT", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"SWAP SIDES", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core46_1[] = {
    {"SHIFT", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"RANGE", "Hz", 0.01f, 16000.0f, 100.0f, 0.0f, -1.0f},
    {"WIDTH", "%", 0.0f, 100.0f, 100.0f, 0.0f, 0.0f},
    {"DIRECTION", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"FEEDBACK", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"TIME", "QN", 0.0078125f, 8.0f, 1.0f, 0.0f, -1.0f},
    {"BALANCE", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"BLUR", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"MONO INPUT", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {"SWAP SIDES", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants46[] = {{core46_0, 10}, {core46_1, 10}};
constexpr const char* coreNames47[] = {"Ladder 6", "Ladder 12", "Ladder 18", "Ladder 24", "Low 12", "Low 24", "High 12", "High 24", "Band 12", "Band 24", "Resonant A", "Resonant E", "Comb Bank", "Vocal Bands"};
constexpr FxControlSpec core47_0[] = {
    {"CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core47_1[] = {
    {"CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"LOOP COLOUR", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
};
constexpr FxControlSpec core47_2[] = {
    {"VOWEL", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"STRUCTURE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants47[] = {{core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_0, 3}, {core47_1, 4}, {core47_2, 4}};
constexpr const char* coreNames48[] = {"Dual Band"};
constexpr FxControlSpec core48_0[] = {
    {"LOW FREQ", "Hz", 10.0f, 22000.0f, 100.0f, 0.0f, -1.0f},
    {"LOW GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"LOW RESONANCE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"HIGH FREQ", "Hz", 10.0f, 22000.0f, 5000.0f, 0.0f, -1.0f},
    {"HIGH GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH RESONANCE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"LOW TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
    {"HIGH TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants48[] = {{core48_0, 8}};
constexpr const char* coreNames49[] = {"Ring"};
constexpr FxControlSpec core49_0[] = {
    {"CARRIER", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants49[] = {{core49_0, 2}};
constexpr const char* coreNames50[] = {"Vowel Bank"};
constexpr FxControlSpec core50_0[] = {
    {"VOWEL", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"STRUCTURE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants50[] = {{core50_0, 4}};
constexpr const char* coreNames51[] = {"Contour 24"};
constexpr FxControlSpec core51_0[] = {
    {"CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"LP / NOTCH / HP", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants51[] = {{core51_0, 4}};
constexpr const char* coreNames52[] = {"Contour Shelf"};
constexpr FxControlSpec core52_0[] = {
    {"CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"CUT / BOOST", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants52[] = {{core52_0, 4}};
constexpr const char* coreNames53[] = {"Vector Ensemble"};
constexpr FxControlSpec core53_0[] = {
    {"VOICES", "", 1.0f, 8.0f, 4.0f, 0.0f, 0.0f},
    {"RATE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"DETUNE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"ENSEMBLE MIX", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"DIMENSION SIZE", "%", 0.0f, 100.0f, 50.0f, 0.0f, 0.0f},
    {"DIMENSION MIX", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants53[] = {{core53_0, 6}};
constexpr const char* coreNames54[] = {"Contour Peak"};
constexpr FxControlSpec core54_0[] = {
    {"CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"VARIATION", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants54[] = {{core54_0, 4}};
constexpr const char* coreNames55[] = {"Low 12", "Low 24", "High 12", "High 24", "Band 12", "Band 24"};
constexpr FxControlSpec core55_0[] = {
    {"CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, 0.0f, -1.0f},
    {"RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f, 0.0f},
    {"DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"VARIATION", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants55[] = {{core55_0, 4}, {core55_0, 4}, {core55_0, 4}, {core55_0, 4}, {core55_0, 4}, {core55_0, 4}};
constexpr const char* coreNames56[] = {"Vocoder", "Vocoder", "Vocoder"};
constexpr FxControlSpec core56_0[] = {
    {"BANDWIDTH", "%", 10.0f, 400.0f, 100.0f, 0.0f, 0.0f},
    {"FORMANT", "st", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f},
    {"DECAY", "ms", 5.0f, 1500.0f, 100.0f, 0.0f, -1.0f},
    {"FREQUENCY TILT", "%", -100.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"GATE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"SIBILANCE", "%", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
    {"BANDS", "", 4.0f, 40.0f, 20.0f, 0.0f, 0.0f},
    {"LOW BOUND", "Hz", 20.0f, 16000.0f, 20.0f, 0.0f, -1.0f},
    {"HIGH BOUND", "Hz", 40.0f, 20000.0f, 20000.0f, 0.0f, -1.0f},
    {"CARRIER ENHANCE", "", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"MODULATOR", "", 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
};
constexpr CoreVariantRow coreVariants56[] = {{core56_0, 11}, {core56_0, 11}, {core56_0, 11}};
constexpr CoreTypeRow coreTypeRows[23] = {
    {coreNames34, coreVariants34, 7},
    {coreNames35, coreVariants35, 9},
    {coreNames36, coreVariants36, 2},
    {coreNames37, coreVariants37, 2},
    {coreNames38, coreVariants38, 8},
    {coreNames39, coreVariants39, 2},
    {coreNames40, coreVariants40, 2},
    {coreNames41, coreVariants41, 2},
    {coreNames42, coreVariants42, 1},
    {coreNames43, coreVariants43, 1},
    {coreNames44, coreVariants44, 3},
    {coreNames45, coreVariants45, 6},
    {coreNames46, coreVariants46, 2},
    {coreNames47, coreVariants47, 14},
    {coreNames48, coreVariants48, 1},
    {coreNames49, coreVariants49, 1},
    {coreNames50, coreVariants50, 1},
    {coreNames51, coreVariants51, 1},
    {coreNames52, coreVariants52, 1},
    {coreNames53, coreVariants53, 1},
    {coreNames54, coreVariants54, 1},
    {coreNames55, coreVariants55, 6},
    {coreNames56, coreVariants56, 3},
};

} // namespace

CoreFxSpec::CoreFxSpec() noexcept
{
    controls.fill(FxControlSpec {"", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
}

CoreFxSpec coreFxSpec(int type, int variant) noexcept
{
    if (type < 34 || type > lastExpandedFxType)
        type = 35;
    const CoreTypeRow& row = coreTypeRows[type - 34];
    const int v = std::clamp(variant, 0, row.variantCount - 1);
    const CoreVariantRow& list = row.variants[v];

    CoreFxSpec spec;
    spec.name = row.names[v];
    for (int i = 0; i < list.count; ++i)
        spec.controls[static_cast<std::size_t>(i)] = list.controls[i];
    spec.controlCount = list.count;
    return spec;
}

float coreFxMapNormalized(const FxControlSpec& control, float normalized) noexcept
{
    double n = std::isfinite(normalized) ? std::clamp(static_cast<double>(normalized), 0.0, 1.0) : 0.0;
    const double lo = control.minimum;
    const double hi = control.maximum;
    const double curve = control.curve;
    if (curve < 0.0 && lo > 0.0)
        return static_cast<float>(lo * std::pow(hi / lo, n));
    if (curve > 0.0)
        n = std::expm1(n * curve) / std::expm1(curve);
    return static_cast<float>(lo + (hi - lo) * n);
}

float coreFxNormalizeValue(const FxControlSpec& control, float value) noexcept
{
    const double lo = control.minimum;
    const double hi = control.maximum;
    if (!(hi > lo))
        return 0.0f;
    const double v = std::isfinite(value) ? std::clamp(static_cast<double>(value), lo, hi) : lo;
    const double curve = control.curve;
    if (curve < 0.0 && lo > 0.0)
        return static_cast<float>(std::log(v / lo) / std::log(hi / lo));
    double n = (v - lo) / (hi - lo);
    if (curve > 0.0)
        n = std::log1p(n * std::expm1(curve)) / curve;
    return static_cast<float>(n);
}

} // namespace tembra
