// Performance controls of a sound that arrives without its own: both filters
// in the path and open, costly quality and unison capped, up to four Mod Wheel
// routes, the layered custom scene with fixed anchors and eight custom lanes
// drawn from a generator seeded by the preset's identity, so the same preset
// always gets the same controls. Writes join the caller's transaction.
#include "content/presets/PresetDerivationTables.h"
#include "content/presets/PresetRouteFields.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
using juce::String;

constexpr int routeCount = 64;
constexpr int modWheelSource = 6;
constexpr int bothFilterCutoff = 36, ringAmount = 14, allOscWave = 30, filter1Drive = 38, ampLevel = 33, subLevel = 34;

// Home scene target indices of the custom lanes.
constexpr int allOscPitchTarget = 1, allOscWavePositionTarget = 2, allOscLevelTarget = 5, ringTarget = 7;
constexpr int subLevelTarget = 8, filter1CutoffTarget = 10, filter1ResonanceTarget = 11, filter1DriveTarget = 12;
constexpr int filter2CutoffTarget = 14, filter2ResonanceTarget = 15, filter2DriveTarget = 16, sculptTarget = 18;
constexpr int stereoSpreadTarget = 20, ampAttackTarget = 21, ampReleaseTarget = 22, firstFxMixTarget = 43;

// Sorts sounds into dark and bright in two places: the sign of the Mod Wheel's cutoff amount and
// the layout of lane 1.
constexpr float brightReferenceHz = 1800.0f;
// An octave is 12 * 25 / 12 = 25 points, so a lane centred on 50 reaches 75 one octave up and 100
// at +24 semitones.
constexpr float semitoneStep = 25.0f / 12.0f; // one semitone on the +-24 semitone lane scale
// Both tables need six entries because lane 3 indexes them with nextInt(6).
constexpr std::array<float, 6> bassSemitones { 2, 3, 5, 7, 10, 12 };
constexpr std::array<float, 6> otherSemitones { 3, 4, 5, 7, 9, 12 };

// Route fields cleared before a Mod Wheel route is written, in this order.
constexpr const char* clearedRouteFields[] = {
    "SourceV6",       "SourceV47",       "SourceNoteEventV151", "SourceLorenzZV167", "Via",          "ViaV6",
    "ViaV47",         "ViaNoteEventV151", "ViaLorenzZV167",     "SourceCurveV2",     "SourceTransferV89",
    "ViaInvertedV90", "FxTarget",        "FxTargetCode",        "FxTargetWide",      "SynthTargetCode",
    "SynthTargetWide", "Polarity",       "Curve",               "CurveMode",         "RateTargetV6",
};

bool containsAnyIgnoringCase(const String& text, std::initializer_list<const char*> words)
{
    for (auto* word : words)
        if (text.containsIgnoreCase(word))
            return true;
    return false;
}

String id(const char* a, int n, const char* b = "")
{
    return a + String(n) + b;
}
} // namespace

// The order of the steps matters: step 3 stores the filter 1 reference that steps 6 and 8 read,
// step 6 decides which level lane 6 rides, and step 7 reads the old scene settings before it
// overwrites them. An empty key is allowed; the generator is then seeded from the category.
void Tembra3PresetManager::preparePerformanceControls(const juce::String& category, const juce::String& key)
{
    auto raw = [this](juce::StringRef parameterId) { return actualValue(parameterId); };
    auto set = [this](juce::StringRef parameterId, float value) { setActualValue(parameterId, value); };

    const bool bass = category.containsIgnoreCase("bass") || category.contains("808");
    // A category can be bass and pad-like at once. Bass then wins for the second Mod Wheel target,
    // while lane 7 looks at padLike alone.
    const bool padLike = containsAnyIgnoringCase(category, { "pad", "ambient", "texture", "atmos" });
    const bool graph = raw("audioGraphEnabled") >= 0.5f;

    // 1. Both filters in the signal path.
    if (!graph)
    {
        set("filterSplitMode", 0.0f);
        set("filterRouting", 1.0f);
        set("filterStrictSerial", 1.0f);
    }
    else
    {
        for (int n = 0; n <= 4; ++n)
        {
            set(id("audioGraphNode", n, "Destination"), 1.0f);
            set(id("audioGraphNode", n, "Balance"), -100.0f);
        }
        // Each bus keeps its loudest send, moved onto node 6.
        for (int s = 1; s <= 2; ++s)
        {
            const String node6Send = id("audioGraphNode6Send", s);
            // Starting from node 6's own send means a louder value there survives. The result is a
            // maximum, not a sum: node 6 at 10 and node 2 at 40 give 40.
            float loudest = raw(node6Send);
            for (int j = 0; j <= 5; ++j)
            {
                const String send = "audioGraphNode" + String(j) + "Send" + String(s);
                // The send must be read before it is zeroed on the next line, or its level would
                // be lost.
                loudest = std::max(loudest, raw(send));
                set(send, 0.0f);
            }
            // A disabled D node neither counts towards the maximum nor has its send changed.
            if (raw("audioGraphDEnabledV59") >= 0.5f)
            {
                const String send = id("audioGraphDSend", s, "V59");
                loudest = std::max(loudest, raw(send));
                set(send, 0.0f);
            }
            set(node6Send, loudest);
        }
        set("audioGraphNode5Destination", 1.0f);
        set("audioGraphSeriesToParallelV24", 0.0f);
        set("audioGraphSendOnlyMaskV12", 0.0f);
        if (raw("audioGraphDEnabledV59") >= 0.5f)
        {
            set("audioGraphDDestinationV59", 1.0f);
            set("audioGraphDBalanceV59", -100.0f);
            set("audioGraphDSendOnlyV59", 0.0f);
        }
    }

    // 2. Sources that skip or split the filters go to filter 1.
    for (const String route : { "osc1FilterRoute", "osc2FilterRoute", "osc3FilterRoute", "osc4FilterRoute", "subFilterRoute",
                                "noiseFilterRoute" })
        if (raw(route) >= 2.0f)
            set(route, 0.0f);

    // 3. Filters 1 and 2: opened, mixed in, cutoff within the wheel's reach.
    for (int n = 1; n <= 2; ++n)
    {
        // Filter 1's older parameters carry no number and filter 2's do, so these three names
        // cannot come from id().
        const String mode = n == 1 ? "filterMode" : "filter2Mode";
        const String cutoff = n == 1 ? "filterCutoffHz" : "filter2CutoffHz";
        const String resonance = n == 1 ? "filterResonance" : "filter2Resonance";
        const String model = id("filter", n, "ModelV2"), response = id("filter", n, "ResponseV2");
        const String mix = id("filter", n, "Mix");

        constexpr float bypassMode = 3.0f, bypassResponse = 9.0f;
        const float modelValue = raw(model);
        // The model decides which parameter tells the bypass: mode at model 0, response above it.
        // A leftover bypass value in the other parameter is ignored, so model 2 with mode 3 and
        // response 4 is not bypassed.
        const bool bypassed = (modelValue <= 0.0f && raw(mode) == bypassMode) || (modelValue > 0.0f && raw(response) == bypassResponse);
        // A mix below 1 is treated like a bypass. Mode and response are both reset, so the filter
        // is open whichever of them the model uses.
        if (bypassed || raw(mix) < 1.0f)
        {
            set(mode, 0.0f);
            set(response, 1.0f);
            set(cutoff, 18000.0f);
        }
        // Reads the response again after the reset above, so a filter that was just opened keeps
        // its resonance.
        if (raw(model) == 1.0f && raw(response) == 5.0f && raw(resonance) < 45.0f)
            set(resonance, 45.0f);
        set(mix, std::max(raw(mix), 80.0f));
        const float c = raw(cutoff);
        // std::max would pass a NaN through, hence the finite check. The reference keeps the
        // sound's own cutoff from 20 Hz up, while the cutoff itself is limited further: 18000 Hz
        // stores reference 18000 and cutoff 12000, and 100 Hz stores 100 and 400.
        const float reference = std::isfinite(c) ? std::max(c, 20.0f) : 20.0f;
        set(id("filter", n, "ManualReferenceHz"), reference);
        set(cutoff, juce::jlimit(400.0f, 12000.0f, reference));
        set(id("filter", n, "SceneCutoffEnabled"), 1.0f);
    }

    // 4. Quality: heavy sounds play at 1x, light ones at 2x below three unison voices.
    const bool poly = raw("voiceMode") == 0.0f;
    // A quality already at 0 is skipped, so a sound at 1x is not raised to 2x.
    if ((poly || graph) && raw("qualityMode") > 0.0f)
    {
        bool heavy = graph;
        // Stops at the first enabled oscillator whose engine is not 0. The processor counts
        // oscillators from 0, the parameter names from 1.
        for (int n = 1; n <= 4 && !heavy; ++n)
            heavy = raw(id("osc", n, "Enabled")) >= 0.5f && processor.getOscillatorEngine(n - 1) != 0;
        set("qualityMode", heavy || raw("unisonVoices") >= 3.0f ? 0.0f : 1.0f);
    }

    // 5. Unison: a polyphonic graph sound keeps at most three voices per oscillator.
    if (graph && poly)
        for (int n = 1; n <= 4; ++n)
            for (auto* field : { "ReferenceUnisonV6", "UnisonV2" })
                if (raw(id("osc", n, field)) > 3.0f)
                    set(id("osc", n, field), 3.0f);

    // 6. Mod Wheel routes.
    const float reference = raw("filter1ManualReferenceHz");
    // Derived from the key alone, without the category fallback of the generator below. It
    // supplies the cutoff reversal, the amp depth and one corner value of lane 2.
    const auto gesture = tembra::preset::catalogGesture(key.toStdString());
    const int secondTarget = bass ? ringAmount : (padLike ? allOscWave : filter1Drive);
    const float secondAmount = bass ? 76.0f : (padLike ? 88.0f : 68.0f);

    // Picks a route in three stages: an existing Mod Wheel route to the same target, else the
    // lowest free route, else the occupied one with the smallest amount. Each call sees what the
    // calls before it wrote, so a target placed twice reuses its route.
    auto placeRoute = [&](int target, float amount) {
        int firstFree = -1, match = -1, best = -1;
        // Starts just above 100 so that a route at full amount can still be replaced. The strict
        // comparison below gives ties to the lower route.
        float bestAmount = 101.0f;
        for (int r = 0; r < routeCount; ++r)
        {
            const bool extended = tembra::preset::routeHasExtendedSource(parameters, r);
            const float source = raw(tembra::preset::routeField(r, "Source"));
            // A disabled route counts as free even if its fields are filled. Source 0 alone does
            // not make a route free, because an extended source may drive it.
            if (raw(tembra::preset::routeField(r, "Enabled")) < 0.5f || (!extended && source == 0.0f))
            {
                if (firstFree < 0)
                    firstFree = r;
                continue;
            }
            const bool modWheel = !extended && source == (float) modWheelSource;
            const int routeTarget = tembra::preset::routeSynthTarget(parameters, r);
            if (modWheel && routeTarget == target)
            {
                match = r;
                break;
            }
            // Protects Mod Wheel routes to the three main targets from replacement, so a full
            // matrix cannot make one call evict the route an earlier call placed. The sub level is
            // absent from the list, but its route is placed last.
            if (modWheel && (routeTarget == ampLevel || routeTarget == bothFilterCutoff || routeTarget == secondTarget))
                continue;
            const float size = std::abs(raw(tembra::preset::routeField(r, "Amount")));
            if (size < bestAmount)
            {
                bestAmount = size;
                best = r;
            }
        }
        // Stays -1 only when every route is occupied and protected; the target is then dropped
        // without any write.
        const int r = match >= 0 ? match : (firstFree >= 0 ? firstFree : best);
        if (r < 0)
            return;
        // A reused route may still hold a via, a curve or a wider source or target field, which
        // would act together with the new values. Clearing comes first so that only the fields
        // written below count.
        for (auto* field : clearedRouteFields)
            set(tembra::preset::routeField(r, field), 0.0f);
        set(tembra::preset::routeField(r, "Source"), (float) modWheelSource);
        set(tembra::preset::routeField(r, "SynthTargetV2"), 0.0f);
        set(tembra::preset::routeField(r, "Destination"), (float) target);
        set(tembra::preset::routeField(r, "Amount"), amount);
        set(tembra::preset::routeField(r, "SmoothingMs"), 12.0f);
        set(tembra::preset::routeField(r, "Enabled"), 1.0f);
    };

    // The sign follows the room the filter has: a reference of 5000 Hz gets -94 and sweeps down,
    // one of 500 Hz gets 84 and sweeps up. A reversal from the gesture overrides both.
    placeRoute(bothFilterCutoff, gesture.cutoffReversal ? -100.0f : (reference >= brightReferenceHz ? -94.0f : 84.0f));
    placeRoute(secondTarget, secondAmount);
    placeRoute(ampLevel, gesture.ampDepth);
    // In a graph sound the sub counts as present even when subEnabled is off, but its gain must
    // still reach -9.
    const bool subRoute = (graph || raw("subEnabled") >= 0.5f) && raw("subGain") >= -9.0f;
    if (subRoute)
        placeRoute(subLevel, -72.0f);
    const int levelLaneTarget = subRoute ? subLevelTarget : allOscLevelTarget;

    // 7. The layered custom scene, starting at anchor 0's corner.
    const int scene = raw("sceneCustomEnabled") >= 0.5f ? 3 : (int) std::trunc(raw("homeSceneBank"));
    // Carries the old scene over before the options below change. The active scene takes
    // vectorAmount as its depth and the others drop to 0 unless layering was already on: bank 1 at
    // amount 60 gives depths 0, 60, 0. With the custom scene active, scene is 3 and none of the
    // three matches.
    for (int i = 0; i < 3; ++i)
    {
        if (i == scene)
            set(id("sceneLayerDepth", i), raw("vectorAmount"));
        else if (raw("sceneLayered") < 0.5f)
            set(id("sceneLayerDepth", i), 0.0f);
        if (raw("sceneOwnXY") < 0.5f)
        {
            set(id("scenePosition", i, "X"), raw("vectorX"));
            set(id("scenePosition", i, "Y"), raw("vectorY"));
        }
    }
    // Must follow the loop above, which still needs the earlier values of sceneLayered and
    // sceneOwnXY.
    for (auto* option : { "sceneOwnXY", "sceneLayered", "sceneCustomEnabled", "sceneCustomRelativeControls", "sceneRelativeTone",
                          "sceneRelativeFx", "sceneGlobalSculpt" })
        set(option, 1.0f);
    set("vectorAmount", 100.0f);
    set("sceneLayerDepth3", 100.0f);
    set("scenePosition3X", 0.0f);
    set("scenePosition3Y", 100.0f);
    constexpr float anchors[4][2] = { { 0, 100 }, { 100, 100 }, { 0, 0 }, { 100, 0 } };
    for (int a = 0; a < 4; ++a)
    {
        set(id("sceneAnchor3", a, "X"), anchors[a][0]);
        set(id("sceneAnchor3", a, "Y"), anchors[a][1]);
    }
    set("sceneManualCustomPitchV93", 1.0f);

    // 8. Custom lanes. r and b fix one arrangement of the three proposals over
    // corners B, C and D for every lane of the sound.
    juce::Random random((key.isEmpty() ? category : key).hashCode64());
    // r rotates the three proposals and b swaps corners B and D, which covers all six orders. For
    // r = 1, b = 0 puts q[1], q[2], q[0] on B, C, D, and b = 1 puts q[0], q[2], q[1] there.
    const int r = random.nextInt(3);
    const int b = random.nextBool() ? 1 : 0;
    // Every draw advances the generator, so adding, removing or reordering one changes all later
    // lanes of existing presets.
    auto U = [&random] { return random.nextFloat(); };
    auto writeLane = [&](int lane, int target, float a, std::array<float, 3> q, int curve) {
        set(id("sceneCustom", lane, "Target"), (float) target);
        set(id("sceneCustom", lane, "Curve"), (float) curve);
        set(id("sceneCustom", lane, "A"), a);
        set(id("sceneCustom", lane, "B"), q[(size_t) ((r + 2 * b) % 3)]);
        set(id("sceneCustom", lane, "C"), q[(size_t) ((r + 1) % 3)]);
        set(id("sceneCustom", lane, "D"), q[(size_t) ((r + (b != 0 ? 0 : 2)) % 3)]);
    };

    {
        // f1 is low (4 to 18), f2 high (77 to 98) and f3 in the middle (32 to 59). All are drawn
        // before the branch, so both branches leave the generator in the same state.
        const float f1 = 14 * U() + 4, f2 = 21 * U() + 77, f3 = 27 * U() + 32;
        if (reference < brightReferenceHz)
            writeLane(1, filter1CutoffTarget, 16, { f2, f3, f1 }, 0);
        else
            writeLane(1, filter1CutoffTarget, 85, { f1, f2, f3 }, 0);
    }
    {
        const float f4 = 18 * U() + 5, f5 = 21 * U() + 77;
        const int c = random.nextInt(4);
        writeLane(2, filter2CutoffTarget, 82, { gesture.laneValue, f4, f5 }, c);
    }
    {
        const auto& semitones = bass ? bassSemitones : otherSemitones;
        // Both indices are drawn even if they turn out equal; one shift goes up and the other
        // down, so they still differ.
        const int i1 = random.nextInt(6), i2 = random.nextInt(6);
        const bool b1 = random.nextBool(), b2 = random.nextBool();
        // Corner A stays at 50, which is no shift. A drawn 7 semitones up gives 50 + 7 * 25 / 12,
        // about 64.6, and the third proposal is a full octave either way.
        writeLane(3, allOscPitchTarget, 50,
                  { 50 + semitones[(size_t) i1] * semitoneStep, 50 - semitones[(size_t) i2] * semitoneStep, b1 ? 75.0f : 25.0f },
                  b2 ? 0 : 3);
    }
    {
        // The category changes only the target, not the number of draws, so the lanes after this
        // one do not depend on it.
        const bool bb = random.nextBool();
        const float x1 = 37 * U() + 55, x2 = 19 * U() + 8, x3 = 18 * U() + 82;
        const int c = random.nextInt(4);
        writeLane(4, bb ? (bass ? ringTarget : allOscWavePositionTarget) : sculptTarget, 0, { x1, x2, x3 }, c);
    }
    {
        const bool bb = random.nextBool();
        const float x1 = 24 * U() + 58, x2 = 18 * U() + 20, x3 = 25 * U() + 45;
        const int c = random.nextInt(4);
        writeLane(5, bb ? filter1ResonanceTarget : filter2ResonanceTarget, 18, { x1, x2, x3 }, c);
    }
    {
        // The proposals reach at most 64, 72 and 75, so no corner is louder than the 75 of corner
        // A.
        const float x1 = 13 * U() + 51, x2 = 11 * U() + 61, x3 = 5 * U() + 70;
        writeLane(6, levelLaneTarget, 75, { x1, x2, x3 }, 0);
    }
    {
        const bool bb = random.nextBool();
        // Drawn ahead of the branch and scaled inside it, so pad-like and other sounds use up the
        // same number of draws.
        const float u1 = U(), u2 = U(), u3 = U();
        const int c = random.nextInt(4);
        if (padLike)
            writeLane(7, bb ? ampAttackTarget : ampReleaseTarget, 46, { 16 * u1 + 65, 15 * u2 + 15, 16 * u3 + 48 }, c);
        else
            writeLane(7, bb ? filter1DriveTarget : filter2DriveTarget, 0, { 22 * u1 + 25, 9 * u2 + 4, 13 * u3 + 16 }, c);
    }
    {
        // Lane 8 rides the mix of a space or echo slot that is mixed in but not full.
        std::vector<int> candidates;
        for (int s = 0; s < 16; ++s)
        {
            // Slot parameters are numbered from 1, while s and getFxSlotType count from 0.
            const float mix = raw(id("fxSlot", s + 1, "Mix"));
            const int type = processor.getFxSlotType(s);
            if (raw(id("fxSlot", s + 1, "Enabled")) >= 0.5f && mix >= 8.0f && mix <= 75.0f && (type == 14 || type == 15))
                candidates.push_back(s);
        }
        // Without a suitable slot the lane rides the stereo spread. The check also keeps nextInt
        // below from getting a range of 0.
        if (candidates.empty())
        {
            const float x1 = 30 * U() + 70, x2 = 23 * U(), x3 = 21 * U() + 54;
            const int c = random.nextInt(4);
            writeLane(8, stereoSpreadTarget, 40, { x1, x2, x3 }, c);
        }
        else
        {
            const int s = candidates[(size_t) random.nextInt((int) candidates.size())];
            const float m = raw(id("fxSlot", s + 1, "Mix"));
            const float u1 = U(), u2 = U();
            const int c = random.nextInt(4);
            // Corner A keeps the slot's own mix. A mix of 40 gives proposals of 45 to 53, 14 and
            // 56 to 64. The limit of 75 on candidates keeps the largest proposal at 99 or less.
            writeLane(8, firstFxMixTarget + s, m, { 8 * u1 + 5 + m, 0.35f * m, 8 * u2 + 16 + m }, c);
        }
    }
}
