// Home scenes: the shared records and rules of the XY scene layer.
//
// One XY point morphs synth values between four corner states A, B, C, D at
// four anchor points of the unit square (y upwards; default anchors A top
// left, B top right, C bottom left, D bottom right). Banks: 0 OSC MIX (the
// vector mixer's crossfade, not derived here), 1 TONE, 2 FX, 3 CUSTOM (eight
// lanes aimed at the 59 scene targets below).
//
// HomeSceneAudioState is the snapshot of every synth value the scenes read or
// change plus the scene settings; the derivation and the custom lanes work on
// it, the engine keeps the last one to detect change. Everything here is a
// pure function of fixed-size values: safe on any thread, no allocation.
#pragma once

#include "engine/modulation/HomePerformanceParameters.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace tembra
{
struct HomeSceneTarget
{
    const char* label;
    const char* parameterId; // empty: no single parameter
    const char* unit;
    float minimum;           // in the unit the scene code works in
    float maximum;
    bool logarithmic;        // interpolated and normalised in the log domain
};

inline constexpr int homeSceneTargetCount = 59;

// 0 Off, 1 All OSC Pitch, 2..5 all-oscillator position/warp/pan/level, 6..26
// single synth values, 27..42 the per-oscillator copies of 2..5, 43..58 the
// mix of FX slot 1..16.
extern const std::array<HomeSceneTarget, homeSceneTargetCount> homeSceneTargets;

// [any] Normalised 0..1 position of a target value (log domain for log targets), clamped.
float normaliseSceneValue(int target, float value) noexcept;
// [any] The inverse: target value of a 0..1 position.
float sceneTargetValue(int target, float normalised) noexcept;

using SceneWeights = std::array<float, 4>; // corners A..D, summing to 1

// [any] Weights of the four anchors for the point (x, y): bilinear on the
// default square, inverse bilinear (Newton) on other convex quads, inverse
// squared distance otherwise; an anchor under the point takes the weight.
// A non-finite coordinate counts as 0.5 (callers normally clean it first
// with sceneMotionPosition).
SceneWeights homeSceneWeights(float x, float y, const SceneAnchors& anchors) noexcept;
// [any] The same with the anchors as four {x, y} pairs.
SceneWeights homeSceneWeights(float x, float y, const std::array<std::array<float, 2>, 4>& anchors) noexcept;

// [any] Corner weights of a lane with its morph curve (1 Ease In, 2 Ease Out,
// 3 Smooth, 4 Stepped reshape the square coordinates; others keep w).
SceneWeights laneCornerWeights(const SceneWeights& w, std::int32_t curve) noexcept;

// [any] One coordinate moved by a motion offset: 0.5 when not finite,
// mirror-folded into 0..1 for boundary mode 1, else clamped.
float sceneMotionPosition(float p, float offset, std::int32_t boundaryMode) noexcept;

struct HomeSceneFxSlot
{
    std::int32_t type = 0;    // FX type
    float mix = 0.0f;         // 0..1
    float distDriveDb = 0.0f; // dB

    bool operator==(const HomeSceneFxSlot&) const = default;
};

// Units are those of the engine's parameter record.
struct HomeSceneAudioState
{
    float osc1Position = 0.0f;            // 0..1
    float osc1Phase = 0.0f;               // cycles; compared only
    float osc2Position = 0.0f, osc3Position = 0.0f, osc4Position = 0.0f;
    std::array<float, 4> fineCents {};    // cents
    std::array<float, 4> warpAmount {};   // 0..1
    std::array<float, 4> pan {};          // -1..1
    std::array<float, 4> gain {};         // linear
    float fmAmount = 0.0f, ringAmount = 0.0f;
    float subGain = 0.0f, noiseGain = 0.0f; // linear
    float filter1CutoffHz = 0.0f, filter1Resonance = 0.0f, filter1Drive = 0.0f, filter1Mix = 0.0f;
    float filter2CutoffHz = 0.0f, filter2Resonance = 0.0f, filter2Drive = 0.0f, filter2Mix = 0.0f;
    float sculptAmount = 0.0f;
    float sceneSculpt = 0.0f;             // output of global sculpt
    float sculptOffset = 0.0f;            // output: change of sculptAmount by TONE
    float pitchOffset = 0.0f;             // output: scene pitch folded into the tuning, semitones
    float detuneCents = 0.0f;
    float stereoSpread = 0.0f;
    float attackSeconds = 0.0f, releaseSeconds = 0.0f;
    float vectorX = 0.0f, vectorY = 0.0f; // base XY of the active bank
    float vectorAmount = 0.0f;
    std::array<std::int32_t, 4> coarseSemitones {};
    bool filter1SceneCutoff = false, filter2SceneCutoff = false;
    std::int32_t sculptMode = 0;          // 0 off, 1..4
    float doraziAmount = 0.0f;
    float doraziSizeMs = 80.0f;
    float doraziSpread = 0.65f;
    float doraziTravel = 0.35f;
    HomePerformanceParameters performance {};
    bool motionEnabled = false;
    std::int32_t boundaryMode = 0;        // 1 mirror-fold, else clamp
    float fxDistDriveDb = 0.0f;
    float fxDelayMix = 0.0f, fxReverbMix = 0.0f, fxChorusMix = 0.0f;
    std::array<HomeSceneFxSlot, 16> fxSlots {};

    // Every field, floats with == (a NaN anywhere makes two snapshots differ).
    bool operator==(const HomeSceneAudioState&) const = default;

    // Oscillator k (0..3) position.
    float& position(int k) noexcept;
    float position(int k) const noexcept;
};

static_assert(std::is_trivially_copyable_v<HomeSceneAudioState>);

// [any] Moves the four oscillator tunings `totals` (semitones) by `shift`,
// limited so that none leaves -48..48, and writes them back as coarse
// semitones and fine cents; the shift applied goes to out.pitchOffset.
void foldPitchIntoTuning(HomeSceneAudioState& out, const std::array<float, 4>& totals, float shift) noexcept;

struct SynthParameters;

// [any] The scene snapshot of a record: a plain copy of a snapshot, or from
// the engine's parameter record every scene field, the 16 slots' type, mix
// and distortion drive and the vector motion's enabled flag and boundary
// mode. Capture never converts units.
template <class Source>
HomeSceneAudioState captureHomeSceneAudioState(const Source& source) noexcept;
template <>
HomeSceneAudioState captureHomeSceneAudioState(const HomeSceneAudioState& state) noexcept;
template <>
HomeSceneAudioState captureHomeSceneAudioState(const SynthParameters& parameters) noexcept;

// [any] True when every field of the two snapshots is equal.
bool sameHomeSceneInput(const HomeSceneAudioState& a, const HomeSceneAudioState& b) noexcept;

// [any] Present value of scene target 2..58 in its table unit (gains and
// drives in dB, attack and release in ms); 0 for targets 0, 1 and others.
template <class Source>
float readSceneDisplayValue(const Source& source, int target) noexcept;
template <>
float readSceneDisplayValue(const HomeSceneAudioState& state, int target) noexcept;
template <>
float readSceneDisplayValue(const SynthParameters& parameters, int target) noexcept;

using SceneDisplayValues = std::array<float, homeSceneTargetCount>;

// [any] All 59 display values in target order, with one capture for the lot.
void readSceneDisplayValues(const HomeSceneAudioState& state, SceneDisplayValues& values) noexcept;
void readSceneDisplayValues(const SynthParameters& parameters, SceneDisplayValues& values) noexcept;
} // namespace tembra
