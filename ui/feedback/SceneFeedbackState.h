// The HOME scene state the audio thread plays, rebuilt on the message thread
// from the host parameters so the editor can show where the scenes put the
// sound: loaders over a reader, the three states the feedback derives (static
// at the stored XY, applied with the macros' vector offsets, takeover with the
// running vector motion) and the scaling every loader applies.
//
// A reader is called with a parameter ID (juce::String) and returns
// std::optional<float>: the raw (unnormalised) value, or nothing when the
// layout declares no such parameter. Missing values read as 0 unless a rule
// says otherwise; a switch is on at 0.5 or more. Message thread.
#pragma once

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/ModulationFrame.h"
#include "engine/modulation/PowerScene.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tembra
{
namespace scenefeedback
{
template <typename Reader>
float valueOr(const Reader& reader, const juce::String& id, float fallback)
{
    const std::optional<float> v = reader(id);
    return v.has_value() && std::isfinite(*v) ? *v : fallback;
}

template <typename Reader>
float value(const Reader& reader, const juce::String& id)
{
    return valueOr(reader, id, 0.0f);
}

template <typename Reader>
bool on(const Reader& reader, const juce::String& id)
{
    return value(reader, id) >= 0.5f;
}

// Truncated toward zero; huge values cannot overflow.
template <typename Reader>
int whole(const Reader& reader, const juce::String& id)
{
    return static_cast<int>(std::clamp(value(reader, id), -1.0e6f, 1.0e6f));
}

// A level in dB as a linear gain: -100 dB or less is silence, a missing
// parameter is unity.
template <typename Reader>
float linearGain(const Reader& reader, const juce::String& id)
{
    const std::optional<float> v = reader(id);
    if (!v.has_value() || !std::isfinite(*v))
        return 1.0f;
    return *v <= -100.0f ? 0.0f : std::pow(10.0f, *v / 20.0f);
}

// The IDs of oscillator k (0..3): the first oscillator keeps its unprefixed ID.
inline juce::String oscillatorId(int k, const char* first, const char* suffix)
{
    return k == 0 ? juce::String(first) : "osc" + juce::String(k + 1) + suffix;
}

// The active bank: CUSTOM while "sceneCustomEnabled" is on, else "homeSceneBank".
template <typename Reader>
int activeBank(const Reader& reader)
{
    return on(reader, "sceneCustomEnabled") ? 3 : std::clamp(whole(reader, "homeSceneBank"), 0, 3);
}

// The active bank's XY: its own position with "sceneOwnXY", else the pad's.
template <typename Reader>
ScenePoint bankPosition(const Reader& reader, int bank)
{
    if (on(reader, "sceneOwnXY"))
        return { value(reader, "scenePosition" + juce::String(bank) + "X") / 100.0f,
                 value(reader, "scenePosition" + juce::String(bank) + "Y") / 100.0f };
    return { value(reader, "vectorX") / 100.0f, value(reader, "vectorY") / 100.0f };
}
// An anchor in percent; a coordinate the layout does not declare keeps `fallback`.
template <typename Reader>
ScenePoint anchorPoint(const Reader& reader, const juce::String& id, ScenePoint fallback)
{
    return { valueOr(reader, id + "X", fallback.x * 100.0f) / 100.0f, valueOr(reader, id + "Y", fallback.y * 100.0f) / 100.0f };
}
} // namespace scenefeedback

// Scene flags, the active bank and the four layers (depth, XY, anchors).
template <typename Reader>
void loadSceneLayers(HomeSceneAudioState& state, const Reader& reader)
{
    using namespace scenefeedback;
    auto& perf = state.performance;
    perf.manualCustomPitch = on(reader, "sceneManualCustomPitchV93");
    perf.layered = on(reader, "sceneLayered");
    perf.relativeTone = on(reader, "sceneRelativeTone");
    perf.relativeFx = on(reader, "sceneRelativeFx");
    perf.bank = activeBank(reader);
    for (int i = 0; i < HomePerformanceParameters::bankCount; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        const juce::String n(i);
        perf.layerDepth[u] = value(reader, i == perf.bank ? juce::String("vectorAmount") : "sceneLayerDepth" + n) / 100.0f;
        perf.layerPosition[u] = bankPosition(reader, i);
        for (int j = 0; j < 4; ++j)
        {
            auto& point = perf.layerAnchors[u][static_cast<std::size_t>(j)];
            point = anchorPoint(reader, "sceneAnchor" + n + juce::String(j), point);
        }
    }
}

// The layers, then every synth value a scene reads or moves.
template <typename Reader>
void loadSceneDisplayParameters(HomeSceneAudioState& state, const Reader& reader)
{
    using namespace scenefeedback;
    loadSceneLayers(state, reader);
    auto& perf = state.performance;
    for (int c = 0; c < 4; ++c)
        perf.tonePitch[static_cast<std::size_t>(c)] = value(reader, "sceneTonePitch" + juce::String::charToString(static_cast<juce::juce_wchar>('A' + c)));
    perf.customRelativeControls = on(reader, "sceneCustomRelativeControls");
    perf.globalSculpt = on(reader, "sceneGlobalSculpt");

    for (int k = 0; k < 4; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        state.position(k) = value(reader, oscillatorId(k, "wavetablePosition", "WavetablePosition")) / 100.0f;
        state.warpAmount[u] = value(reader, "osc" + juce::String(k + 1) + "WarpAmount") / 100.0f;
        state.pan[u] = value(reader, oscillatorId(k, "pan", "Pan")) / 100.0f;
        state.gain[u] = linearGain(reader, oscillatorId(k, "oscillatorGain", "Gain"));
    }
    state.subGain = linearGain(reader, "subGain");
    state.noiseGain = linearGain(reader, "noiseGain");
    state.filter1Drive = linearGain(reader, "filterDriveDb");
    state.filter2Drive = linearGain(reader, "filter2DriveDb");

    state.fmAmount = value(reader, "fmAmount") / 100.0f;
    state.ringAmount = value(reader, "ringAmount") / 100.0f;
    state.filter1Resonance = value(reader, "filterResonance") / 100.0f;
    state.filter2Resonance = value(reader, "filter2Resonance") / 100.0f;
    state.filter1Mix = value(reader, "filter1Mix") / 100.0f;
    state.filter2Mix = value(reader, "filter2Mix") / 100.0f;
    state.sculptAmount = value(reader, "vectorSculptAmount") / 100.0f;
    state.stereoSpread = value(reader, "stereoSpread") / 100.0f;
    state.doraziAmount = value(reader, "doraziAmount") / 100.0f;
    state.doraziSpread = value(reader, "doraziSpread") / 100.0f;
    state.doraziTravel = value(reader, "doraziTravel") / 100.0f;

    state.filter1CutoffHz = valueOr(reader, "filterCutoffHz", state.filter1CutoffHz);
    state.filter2CutoffHz = valueOr(reader, "filter2CutoffHz", state.filter2CutoffHz);
    state.detuneCents = valueOr(reader, "detuneCents", state.detuneCents);
    state.doraziSizeMs = valueOr(reader, "doraziSize", state.doraziSizeMs);
    state.attackSeconds = value(reader, "attackMs") / 1000.0f;
    state.releaseSeconds = value(reader, "releaseMs") / 1000.0f;
    state.filter1SceneCutoff = on(reader, "filter1SceneCutoffEnabled");
    state.filter2SceneCutoff = on(reader, "filter2SceneCutoffEnabled");

    // An architecture engine plays its own wave position.
    for (int n = 1; n <= 4; ++n)
    {
        const float architecture = value(reader, "osc" + juce::String(n) + "ArchitectureV4");
        if (architecture > 0.0f)
        {
            const int wave = static_cast<int>(std::clamp(architecture, 0.0f, 6.0f)) + 6;
            state.position(n - 1) = value(reader, "osc" + juce::String(n) + "Architecture" + juce::String(wave) + "Wave") * 0.01f;
        }
    }
    for (int j = 0; j < 16; ++j)
        state.fxSlots[static_cast<std::size_t>(j)].mix = value(reader, "fxSlot" + juce::String(j + 1) + "Mix") / 100.0f;
}

// The whole base state of the feedback pass: scene defaults, the display
// parameters, then bank, XY, amounts, tone and FX corners, custom lanes,
// tunings, FX values, motion switches and a factory scene map. `slotType`
// gives the FX type of slot 0..15.
template <typename Reader, typename SlotType>
HomeSceneAudioState loadSceneBaseState(const Reader& reader, const SlotType& slotType)
{
    using namespace scenefeedback;
    HomeSceneAudioState state {};
    loadSceneDisplayParameters(state, reader);
    auto& perf = state.performance;
    perf.bank = activeBank(reader);
    const ScenePoint xy = bankPosition(reader, perf.bank);
    state.vectorX = xy.x;
    state.vectorY = xy.y;
    state.vectorAmount = value(reader, "vectorAmount") / 100.0f;
    // The bank's morph amount is the vector amount, as in every audio block.
    perf.amount = state.vectorAmount;
    state.sculptMode = whole(reader, "vectorSculptMode");
    perf.soundDnaMass = value(reader, "soundDnaMass") / 100.0f;
    perf.soundDnaGrain = value(reader, "soundDnaGrain") / 100.0f;

    for (int c = 0; c < 4; ++c)
    {
        const auto u = static_cast<std::size_t>(c);
        const auto corner = juce::String::charToString(static_cast<juce::juce_wchar>('A' + c));
        perf.tonePitch[u] = value(reader, "sceneTonePitch" + corner);
        for (int v = 0; v < 4; ++v)
        {
            // A corner value the layout does not declare keeps its default.
            auto& tone = perf.toneCorners[u][static_cast<std::size_t>(v)];
            auto& fx = perf.fxCorners[u][static_cast<std::size_t>(v)];
            tone = valueOr(reader, "sceneTone" + corner + juce::String(v + 1), v % 2 == 0 ? tone * 100.0f : tone)
                   * (v % 2 == 0 ? 0.01f : 1.0f);
            fx = valueOr(reader, "sceneFx" + corner + juce::String(v + 1), v == 0 ? fx : fx * 100.0f)
                 * (v == 0 ? 1.0f : 0.01f);
        }
        perf.activeAnchors[u] = anchorPoint(reader, "sceneAnchor" + juce::String(perf.bank) + juce::String(c),
                                            perf.activeAnchors[u]);
    }
    for (int n = 0; n < HomePerformanceParameters::customLaneCount; ++n)
    {
        auto& lane = perf.customLanes[static_cast<std::size_t>(n)];
        const juce::String id = "sceneCustom" + juce::String(n + 1);
        lane.target = whole(reader, id + "Target");
        lane.curve = whole(reader, id + "Curve");
        lane.modTarget = whole(reader, id + "ModTarget");
        for (int c = 0; c < 4; ++c)
            lane.corners[static_cast<std::size_t>(c)] =
                value(reader, id + juce::String::charToString(static_cast<juce::juce_wchar>('A' + c))) / 100.0f;
    }
    for (int k = 0; k < 4; ++k)
    {
        state.coarseSemitones[static_cast<std::size_t>(k)] = whole(reader, oscillatorId(k, "coarseSemitones", "CoarseSemitones"));
        state.fineCents[static_cast<std::size_t>(k)] = value(reader, oscillatorId(k, "fineCents", "FineCents"));
    }
    state.fxDistDriveDb = value(reader, "fxDistDriveDb");
    state.fxDelayMix = value(reader, "fxDelayMix") / 100.0f;
    state.fxReverbMix = value(reader, "fxReverbMix") / 100.0f;
    state.fxChorusMix = value(reader, "fxChorusMix") / 100.0f;
    for (int j = 0; j < 16; ++j)
    {
        auto& slot = state.fxSlots[static_cast<std::size_t>(j)];
        slot.type = slotType(j);
        slot.distDriveDb = value(reader, "fxSlot" + juce::String(j + 1) + "DistDriveDb");
    }
    state.motionEnabled = on(reader, "vectorMotionEnabled");
    state.boundaryMode = whole(reader, "vectorMotionBoundary") > 0 ? 1 : 0;

    // A factory scene map 1..4 replaces the CUSTOM set-up.
    const float mapValue = value(reader, "sceneFactoryMap");
    const int map = static_cast<int>(std::clamp(mapValue, -1.0f, 8.0f));
    if (static_cast<float>(map) == mapValue && map >= 1 && map <= 4)
    {
        const juce::String id = "sceneFactory" + juce::String(map);
        applyFactorySceneMap(perf, map, value(reader, id + "X") * 0.01f, value(reader, id + "Y") * 0.01f,
                             value(reader, id + "Depth") * 0.01f);
        state.vectorX = perf.layerPosition[3].x;
        state.vectorY = perf.layerPosition[3].y;
        state.vectorAmount = perf.amount;
    }
    return state;
}

// What the feedback pass derives from one base state.
struct SceneFeedbackStates
{
    HomeSceneAudioState base {};
    HomeSceneAudioState staticState {};   // at the stored XY, no macros, no motion
    HomeSceneAudioState moved {};         // the base moved by the macros' vector offsets, before deriving
    HomeSceneAudioState applied {};       // `moved` derived
    HomeSceneAudioState takeover {};      // with the running vector motion (not live only)
};

// Derives the three states. The macros' Vector X / Y / Morph offsets move
// the applied state unless `live`; `motion` is the vector-motion offset used
// for the takeover state while motion is enabled.
SceneFeedbackStates deriveSceneFeedbackStates(const HomeSceneAudioState& base, const VoiceModulationFrame& macros,
                                              bool live, ScenePoint motion);

// The amount the active bank plays at in a (moved) state: its layer depth
// with layered scenes, else the vector amount.
float activeSceneAmount(const HomeSceneAudioState& state) noexcept;
} // namespace tembra
