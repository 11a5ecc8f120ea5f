#include "plugin/state/Tembra3StateMigration.h"

#include "plugin/state/LegacyEnvelopeValue.h"
#include "plugin/state/Tembra3FxSlotRestoreFields.h"
#include "plugin/state/Tembra3LaterAddedParameters.h"

#include <cmath>

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idKey { "id" };
const juce::Identifier valueKey { "value" };

const char* const listA[] = { "fixedVelocityEnabled", "fixedVelocityLevel", "filter1ManualReferenceHz",
                              "filter2ManualReferenceHz", "filter34Input" };
const char* const listB[] = { "vectorAmount", "osc2Gain", "osc3Gain", "osc4Gain", "masterGain", "filterRouting" };
const char* const listC[] = { "lfo1Amount", "lfo2Amount", "lfo3Amount", "lfo4Amount", "ampEnvAmount", "env2Amount",
                              "env3Amount", "env4Amount", "ampEnvLoop", "env2Loop", "env3Loop", "env4Loop", "noiseType",
                              "noiseExtension", "vectorSculptMode", "vectorSculptAmount", "filter1StereoEnabled",
                              "filter2StereoEnabled", "filter1SceneCutoffEnabled", "filter2SceneCutoffEnabled",
                              "sceneCustomRelativeControls", "sceneGlobalSculpt", "sceneLayered", "sceneRelativeTone",
                              "sceneRelativeFx", "sceneManualCustomPitchV93", "sceneLayerDepth0", "sceneLayerDepth1",
                              "sceneLayerDepth2", "sceneLayerDepth3" };
const char* const listD[] = { "voiceLimit", "vectorMotionRecorded", "vectorMotionPathPlay", "vectorMotionReturn",
                              "vectorMotionSmooth", "vectorMotionRotate", "vectorMotionFlipX", "vectorMotionFlipY",
                              "vectorMotionPlayback", "vectorMotionAmount", "vectorMotionBoundary", "vectorMotionStart",
                              "vectorMotionEnd", "vectorMotionShapeV84", "vectorMotionInterpolationV84",
                              "vectorMotionStepsV84", "vectorMotionShapeV86", "vectorMotionCaptureV87",
                              "vectorMotionPausesV87" };
// Envelope amount and its velocity sensitivity, both percent.
const std::pair<const char*, const char*> legacyEnvelopePairs[] = {
    { "ampEnvAmount", "velocityAmount" }, { "env2Amount", "env2Velocity" },
    { "env3Amount", "env3Velocity" },     { "env4Amount", "env4Velocity" } };

// The slot number of an "fxSlot..." ID (leading digits after the prefix), 0 when none.
int fxSlotNumber(const juce::String& id)
{
    if (!id.startsWith("fxSlot"))
        return 0;
    int n = 0;
    for (auto p = id.getCharPointer() + 6; p.isDigit() && n < 1000; ++p)
        n = n * 10 + (int) (*p - '0');
    return n;
}
} // namespace

Tembra3StateMigration::Tembra3StateMigration(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    byId.reserve((size_t) parameters.size());
    for (auto* p : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        byId.emplace(id, ranged);
        all.push_back(ranged);
        if (tembra::isLaterAddedParameterId(id))
            laterAdded.push_back(ranged);
        if (fxSlotNumber(id) >= 9)
            upperFxSlots.push_back(ranged);
    }
    for (const auto& id : tembra::fxSlotRestoreFieldIds())
        if (auto* p = find(id))
            fxSlotFields.push_back(p);
}

juce::RangedAudioParameter* Tembra3StateMigration::find(const juce::String& id) const
{
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

float Tembra3StateMigration::defaultValue(const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1(parameter.getDefaultValue());
}

void Tembra3StateMigration::defaultEntry(juce::ValueTree& loaded, PresenceMap& present, juce::RangedAudioParameter& parameter,
                                         Result& result) const
{
    const auto id = parameter.getParameterID();
    if (!present.insert(id).second)
        return;
    juce::ValueTree entry(paramType);
    entry.setProperty(idKey, id, nullptr);
    entry.setProperty(valueKey, (double) defaultValue(parameter), nullptr);
    loaded.appendChild(entry, nullptr);
    ++result.appended;
}

void Tembra3StateMigration::defaultEntry(juce::ValueTree& loaded, PresenceMap& present, const juce::String& id,
                                         Result& result) const
{
    if (auto* parameter = find(id))
        defaultEntry(loaded, present, *parameter, result);
}

void Tembra3StateMigration::convertLegacyEnvelope(juce::ValueTree& loaded, PresenceMap& present, const juce::String& amountId,
                                                  const juce::String& velocityId, Result& result) const
{
    auto* velocity = find(velocityId);
    if (present.count(amountId) != 0 || velocity == nullptr)
        return;

    float v = defaultValue(*velocity);
    auto entry = loaded.getChildWithProperty(idKey, velocityId);
    if (entry.isValid())
        v = tembra::preset::legacyEnvelopeValue(entry[valueKey].toString(), v, 100.0f);
    v = velocity->getNormalisableRange().snapToLegalValue(v);
    if (!entry.isValid())
    {
        entry = juce::ValueTree(paramType);
        entry.setProperty(idKey, velocityId, nullptr);
        loaded.appendChild(entry, nullptr);
        present.insert(velocityId);
        ++result.appended;
    }
    entry.setProperty(valueKey, (double) v, nullptr);

    juce::ValueTree amount(paramType);
    amount.setProperty(idKey, amountId, nullptr);
    amount.setProperty(valueKey, (double) (100.0f - juce::jlimit(0.0f, 100.0f, v)), nullptr);
    loaded.appendChild(amount, nullptr);
    present.insert(amountId);
    ++result.appended;
}

void Tembra3StateMigration::mendNotANumber(juce::ValueTree& loaded, Result& result) const
{
    // The framework hands a "nan" text to the parameter as NaN, and the
    // parameter's limits let it through.
    for (auto child : loaded)
    {
        if (!child.hasType(paramType))
            continue;
        const auto* value = child.getPropertyPointer(valueKey);
        if (value == nullptr || !std::isnan((float) *value))
            continue;
        if (auto* parameter = find(child[idKey].toString()))
        {
            child.setProperty(valueKey, (double) defaultValue(*parameter), nullptr);
            ++result.mended;
        }
    }
}

void Tembra3StateMigration::keepLiveValues(juce::ValueTree& loaded, PresenceMap& present,
                                           const juce::AudioProcessorValueTreeState& live, Result& result) const
{
    for (auto* parameter : all)
    {
        const auto id = parameter->getParameterID();
        if (present.count(id) != 0)
            continue;
        const auto* value = live.getRawParameterValue(id);
        if (value == nullptr)
            continue;
        juce::ValueTree entry(paramType);
        entry.setProperty(idKey, id, nullptr);
        entry.setProperty(valueKey, (double) value->load(), nullptr);
        loaded.appendChild(entry, nullptr);
        present.insert(id);
        ++result.kept;
    }
}

Tembra3StateMigration::Result Tembra3StateMigration::migrate(juce::ValueTree& loaded,
                                                             const juce::AudioProcessorValueTreeState* live) const
{
    Result result;
    PresenceMap present;
    present.reserve(byId.size() + 64);
    for (const auto& child : loaded)
        if (const auto* id = child.getPropertyPointer(idKey))
            present.insert(id->toString());

    for (const auto* id : listA)
        defaultEntry(loaded, present, id, result);

    // The rack mode of a state without it is the one such states played with.
    if (present.insert("fxRackMode").second)
    {
        juce::ValueTree entry(paramType);
        entry.setProperty(idKey, "fxRackMode", nullptr);
        entry.setProperty(valueKey, 0.0, nullptr);
        loaded.appendChild(entry, nullptr);
        ++result.appended;
    }

    for (const auto* id : listB)
        defaultEntry(loaded, present, id, result);
    for (const auto& [amount, velocity] : legacyEnvelopePairs)
        convertLegacyEnvelope(loaded, present, amount, velocity, result);
    for (const auto* id : listC)
        defaultEntry(loaded, present, id, result);

    for (auto* parameter : laterAdded)
        defaultEntry(loaded, present, *parameter, result);
    for (auto* parameter : fxSlotFields)
        defaultEntry(loaded, present, *parameter, result);
    for (auto* parameter : upperFxSlots)
        defaultEntry(loaded, present, *parameter, result);
    for (const auto* id : listD)
        defaultEntry(loaded, present, id, result);

    mendNotANumber(loaded, result);
    if (live != nullptr)
        keepLiveValues(loaded, present, *live, result);
    return result;
}
