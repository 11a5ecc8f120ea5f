/*
 * Answers from a fixed set of words whether a parameter ID counts as a later addition, with no
 * table built and no state kept. The public function asks first for the families that need two
 * conditions, then runs four word lists: whole IDs, beginnings, endings and parts. The first hit
 * ends the search with true, and an ID that passes through everything gives false. The order of
 * the tests therefore affects only the time taken, while a new or widened word can change what a
 * restore resets.
 */
#include "plugin/state/Tembra3LaterAddedParameters.h"

#include <initializer_list>

namespace tembra
{
namespace
{
using Words = std::initializer_list<std::string_view>;

bool startsWith(std::string_view id, std::string_view prefix) noexcept
{
    // substr stops at the ID's end, so an ID shorter than the prefix compares unequal: "fx"
    // against "fxSlot" gives false.
    return id.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view id, std::string_view suffix) noexcept
{
    // The length test must come first: for a suffix longer than the ID the subtraction would wrap
    // round, substr would throw, and a throw out of a noexcept function ends the process.
    return id.size() >= suffix.size() && id.substr(id.size() - suffix.size()) == suffix;
}

bool contains(std::string_view id, std::string_view part) noexcept
{
    return id.find(part) != std::string_view::npos;
}

bool isEqual(std::string_view id, std::string_view other) noexcept
{
    return id == other;
}

// True when `compare` holds for the ID and one of the words.
bool anyOf(std::string_view id, Words words, bool (*compare)(std::string_view, std::string_view) noexcept) noexcept
{
    for (auto w : words)
        if (compare(id, w))
            return true;
    return false;
}

bool startsWithAny(std::string_view id, Words words) noexcept { return anyOf(id, words, startsWith); }
bool endsWithAny(std::string_view id, Words words) noexcept { return anyOf(id, words, endsWith); }
bool containsAny(std::string_view id, Words words) noexcept { return anyOf(id, words, contains); }
bool isAnyOf(std::string_view id, Words words) noexcept { return anyOf(id, words, isEqual); }

// Families that grew as a whole: a prefix together with a suffix or a part.
bool inLaterFamily(std::string_view id) noexcept
{
    // A miss in this block is no final answer: the ID still reaches the MultibandCurveB test at
    // the end and then the caller's lists.
    if (startsWith(id, "fxSlot"))
    {
        if (containsAny(id, { "Vortrix", "Ferrix", "Glowmelt" }) || endsWith(id, "Quality"))
            return true;
        // Both halves are needed: "fxSlot1Band2GainV2" passes, "fxSlot1Band2Gain" does not.
        if (contains(id, "Band") && endsWith(id, "GainV2"))
            return true;
        if (contains(id, "EQType") && endsWith(id, "V2"))
            return true;
    }
    if (startsWith(id, "lfo"))
    {
        if (endsWithAny(id, { "OneShot", "Skew" }))
            return true;
        if (contains(id, "Custom") && endsWith(id, "V2"))
            return true;
    }
    // "ampEnv" needs its own entry, since the comparison starts at the first character and minds
    // case: "env" does not find "ampEnvDelayMs".
    if (startsWithAny(id, { "ampEnv", "env" }) && endsWithAny(id, { "DelayMs", "ADMode", "LoopSpeed" }))
        return true;
    if (startsWith(id, "osc")) // also "oscillator..."
    {
        if (endsWithAny(id, { "Enabled", "Wave" }) || contains(id, "Fm"))
            return true;
        // "EngineV3" stands beside "Engine" because a suffix has to close the ID: "osc1EngineV3"
        // does not end in "Engine".
        if (endsWithAny(id, { "Engine", "EngineV3", "SourceShape", "Character", "Drift" }) || contains(id, "EngineDetail"))
            return true;
        if (containsAny(id, { "Architecture", "OvertoneCopy" }) || endsWith(id, "OvertoneDesignBankV94"))
            return true;
    }
    if (startsWith(id, "filter") && (endsWithAny(id, { "ModelV4", "DcoHpf", "DuoRevision" }) || contains(id, "Circuit")))
        return true;
    return contains(id, "MultibandCurveB") && endsWith(id, "V3");
}
} // namespace

bool isLaterAddedParameterId(std::string_view id) noexcept
{
    if (inLaterFamily(id))
        return true;

    // Without its entry here an ID such as "subSourceV2" would be missed: the endings further down
    // include no bare "V2" or "V3", only longer ones such as "SourceCurveV2".
    if (isAnyOf(id, { "filterStereoSpread", "filter1CutoffSpread", "filter2CutoffSpread", "filter1FeedbackDrive",
                      "filter2FeedbackDrive", "filter1LoopToneHz", "filter2LoopToneHz", "subEnabled", "noiseEnabled",
                      "subFilterRoute", "noiseFilterRoute", "fxLevelMatch", "fxSendDb", "fxReturnDb", "fxDryDb",
                      "sceneOwnXY", "homeSceneBank", "subSourceV2", "subOctaveV2", "sourceLevelLaw", "envelopeCurveLaw",
                      "referencePdUnipolarV9", "independentUnison", "oscillatorOctaveStackMaskV13", "arpHoldSingleV14",
                      "oscillatorOwnUnisonMaskV16", "noiseToneModeV3", "noiseToneFrequencyV3", "noiseToneQV3",
                      "noiseOutputGainV3", "subOutputGainV3", "noiseSamplePlaybackV11", "subPolarityV3",
                      "filter1InputGainV3", "filter2InputGainV3" }))
        return true;

    // Whatever follows the prefix is accepted, so "fm4" claims every ID that begins with those
    // three characters.
    if (startsWithAny(id, { "finish", "fm4", "sceneCustom", "sceneAnchor", "scenePosition", "soundDna", "dorazi",
                            "sceneTone", "sceneFx", "velocityFloorV2", "velocityCurveV2", "audioGraph" }))
        return true;

    // Endings are compared as text, not as version numbers: "V6" does not match an ID ending in
    // "V16", whose last two characters are "16", and "V27" and "V29" do not cover a "V28" between
    // them.
    if (endsWithAny(id, { "SynthTargetCode", "SynthTargetWide", "SynthTargetV2", "HoldCc", "HoldLatch", "FxTargetWide",
                          "FxTargetCode", "Warp2Amount", "V6", "V7", "V8", "ReferenceModeV10", "FixedPitchNoteV11",
                          "ModelV5", "LowHighBalanceV2", "OutputGainV2", "OutputPositionV2", "SquaredFxOutputV2",
                          "SourceCurveV2", "ViaCurveV2", "GrainPhaseLockV15", "V17", "V18", "V19", "V20", "V21", "V22",
                          "V23", "V24", "V25", "V26", "V27", "V29", "V31", "V34", "V36", "V37", "V38", "V39", "V41",
                          "InstrumentStart", "FirstNoteV205", "ZadedModalV206", "UnisonV2", "DetuneV2", "SpreadV2",
                          "RandomPhaseV2", "ProcessorV2", "AbsoluteOutputV4", "DiffuserStagesV4", "MixLawV3",
                          "FilterLow6V3", "FilterOutputGainV3", "ReferenceMultibandV3", "TimeScale", "V88" }))
        return true;

    // These words may stand anywhere, so an ID with a number or another suffix after them still
    // matches. This is the last test, and a miss here makes the answer false.
    return containsAny(id, { "CrossWarp", "GraphBus", "GraphStage", "FilterModelV2", "FilterModeV2", "FilterSlopeV2",
                             "FilterFrequencyV2", "FilterResonanceV2", "FilterDriveV2", "ShaperDriveV2",
                             "ShaperFilterV2", "UtilityGainV2", "UtilityWidthV2" });
}
} // namespace tembra
