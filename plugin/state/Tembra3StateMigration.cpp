/*
 * Completes a loaded state tree so that parameters it lacks get a deliberate value. The
 * constructor resolves parameter IDs to indices once; migrate() then scans the tree to fill a
 * presence table and runs a fixed series of steps that append missing entries. Each append marks
 * its parameter as present, so the first step to handle a parameter decides its value and later
 * steps pass over it. The order of the steps is therefore part of the result.
 */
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

// Braces with auto make a std::initializer_list, whose backing array lasts as long as the list
// itself; at namespace scope the constructor can read it at any later time. IDs that the processor
// does not have are dropped when the lists are resolved.
const auto listAIds = { "fixedVelocityEnabled", "fixedVelocityLevel", "filter1ManualReferenceHz",
                        "filter2ManualReferenceHz", "filter34Input" };
const auto listBIds = { "vectorAmount", "osc2Gain", "osc3Gain", "osc4Gain", "masterGain", "filterRouting" };
const auto listCIds = { "lfo1Amount", "lfo2Amount", "lfo3Amount", "lfo4Amount", "ampEnvAmount", "env2Amount",
                        "env3Amount", "env4Amount", "ampEnvLoop", "env2Loop", "env3Loop", "env4Loop", "noiseType",
                        "noiseExtension", "vectorSculptMode", "vectorSculptAmount", "filter1StereoEnabled",
                        "filter2StereoEnabled", "filter1SceneCutoffEnabled", "filter2SceneCutoffEnabled",
                        "sceneCustomRelativeControls", "sceneGlobalSculpt", "sceneLayered", "sceneRelativeTone",
                        "sceneRelativeFx", "sceneManualCustomPitchV93", "sceneLayerDepth0", "sceneLayerDepth1",
                        "sceneLayerDepth2", "sceneLayerDepth3" };
const auto listDIds = { "voiceLimit", "vectorMotionRecorded", "vectorMotionPathPlay", "vectorMotionReturn",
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
    // "fxSlot12Type" gives 12, and an ID with no digit after the prefix gives 0. The n < 1000 test
    // stops after four digits at most, so a long run of digits cannot overflow.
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
        // Parameters of other types have no ranged conversion to use here and are left out. The
        // index is therefore a position in `all` and `ids`, which grow together, and can differ
        // from the host's parameter index.
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        const int index = (int) all.size();
        byId.emplace(id, index);
        all.push_back(ranged);
        ids.push_back(id);
        if (tembra::isLaterAddedParameterId(id))
            laterAdded.push_back(index);
        // An ID without a slot number yields 0 and stays out of this list.
        if (fxSlotNumber(id) >= 9)
            upperFxSlots.push_back(index);
    }
    // Lookups by ID start only here, once byId holds the entire parameter list.
    listA = indicesOf(listAIds);
    listB = indicesOf(listBIds);
    listC = indicesOf(listCIds);
    listD = indicesOf(listDIds);
    rackMode = indexOf("fxRackMode");
    // A pair is kept only if both parameters exist, so the conversion can use both indices without
    // checking for -1.
    for (const auto& [amount, velocity] : legacyEnvelopePairs)
        if (indexOf(amount) >= 0 && indexOf(velocity) >= 0)
            legacyEnvelopes.emplace_back(indexOf(amount), indexOf(velocity));
    for (const auto& id : tembra::fxSlotRestoreFieldIds())
        if (const int index = indexOf(id); index >= 0)
            fxSlotFields.push_back(index);
}

int Tembra3StateMigration::indexOf(const juce::String& id) const
{
    const auto it = byId.find(id);
    return it == byId.end() ? -1 : it->second;
}

std::vector<int> Tembra3StateMigration::indicesOf(std::initializer_list<const char*> list) const
{
    std::vector<int> indices;
    for (const auto* id : list)
        if (const int index = indexOf(id); index >= 0)
            indices.push_back(index);
    return indices;
}

float Tembra3StateMigration::defaultValue(int index) const
{
    const auto& parameter = *all[(size_t) index];
    // getDefaultValue() is normalised, whereas the tree's entries hold real units, so the default
    // has to be converted.
    return parameter.convertFrom0to1(parameter.getDefaultValue());
}

void Tembra3StateMigration::append(juce::ValueTree& loaded, Presence& present, int index, double value) const
{
    juce::ValueTree entry(paramType);
    entry.setProperty(idKey, ids[(size_t) index], nullptr);
    entry.setProperty(valueKey, value, nullptr);
    loaded.appendChild(entry, nullptr);
    // Without this mark, a later step that covers the same parameter would append a second entry
    // for it.
    present[(size_t) index] = 1;
}

void Tembra3StateMigration::defaultEntry(juce::ValueTree& loaded, Presence& present, int index, Result& result) const
{
    if (present[(size_t) index] != 0)
        return;
    append(loaded, present, index, (double) defaultValue(index));
    ++result.appended;
}

void Tembra3StateMigration::defaultEntries(juce::ValueTree& loaded, Presence& present, const std::vector<int>& indices,
                                           Result& result) const
{
    for (const int index : indices)
        defaultEntry(loaded, present, index, result);
}

void Tembra3StateMigration::convertLegacyEnvelope(juce::ValueTree& loaded, Presence& present, int amount, int velocity,
                                                  Result& result) const
{
    // A state with an amount entry already has the two values apart, so its velocity must not be
    // converted again.
    if (present[(size_t) amount] != 0)
        return;

    // The parameter's default serves when the state has no velocity entry, and is also handed to
    // the text conversion.
    float v = defaultValue(velocity);
    auto entry = loaded.getChildWithProperty(idKey, ids[(size_t) velocity]);
    if (entry.isValid())
        v = tembra::preset::legacyEnvelopeValue(entry[valueKey].toString(), v, 100.0f);
    // Snapping comes before both writes, so the amount is worked out from the velocity value that
    // is actually stored.
    v = all[(size_t) velocity]->getNormalisableRange().snapToLegalValue(v);
    if (entry.isValid())
        entry.setProperty(valueKey, (double) v, nullptr);
    else
    {
        append(loaded, present, velocity, (double) v);
        ++result.appended;
    }
    // The amount is what the velocity share leaves of 100: velocity 30 gives amount 70, and
    // velocity 0 gives 100. The clamp keeps the result within 0 to 100 whatever the velocity range
    // allows.
    append(loaded, present, amount, (double) (100.0f - juce::jlimit(0.0f, 100.0f, v)));
    ++result.appended;
}

void Tembra3StateMigration::keepLiveValues(juce::ValueTree& loaded, Presence& present,
                                           const juce::AudioProcessorValueTreeState& live, Result& result) const
{
    for (size_t index = 0; index < all.size(); ++index)
    {
        if (present[index] != 0)
            continue;
        // The raw value is in real units, like the other entries, so it is stored without
        // conversion.
        if (const auto* value = live.getRawParameterValue(ids[index]))
        {
            append(loaded, present, (int) index, (double) value->load());
            ++result.kept;
        }
    }
}

Tembra3StateMigration::Result Tembra3StateMigration::migrate(juce::ValueTree& loaded,
                                                             const juce::AudioProcessorValueTreeState* live) const
{
    Result result;
    Presence present(all.size(), 0);
    // Each child is a handle to a node of the loaded tree, so mending a value here changes that
    // tree. Nothing is appended during this scan, which leaves the child list stable.
    for (auto child : loaded)
    {
        const auto* id = child.getPropertyPointer(idKey);
        if (id == nullptr)
            continue;
        const int index = indexOf(id->toString());
        if (index < 0)
            continue; // kept as saved, no parameter takes it
        // Marked before the value is looked at: an entry holding NaN still counts as present and
        // is mended in place, not joined by a second one.
        present[(size_t) index] = 1;

        // The framework hands a "nan" text to the parameter as NaN, and the
        // parameter's limits let it through.
        const auto* value = child.getPropertyPointer(valueKey);
        if (child.hasType(paramType) && value != nullptr && std::isnan((float) *value))
        {
            child.setProperty(valueKey, (double) defaultValue(index), nullptr);
            ++result.mended;
        }
    }

    defaultEntries(loaded, present, listA, result);
    // The rack mode of a state without it is the one such states played with.
    if (rackMode >= 0 && present[(size_t) rackMode] == 0)
    {
        append(loaded, present, rackMode, 0.0);
        ++result.appended;
    }
    defaultEntries(loaded, present, listB, result);
    // This has to run before listC, which also contains the four envelope amounts. If their
    // defaults went in first, the conversion would find every amount present and return, leaving
    // the legacy velocity texts unconverted.
    for (const auto& [amount, velocity] : legacyEnvelopes)
        convertLegacyEnvelope(loaded, present, amount, velocity, result);
    defaultEntries(loaded, present, listC, result);
    // The groups from here on may name the same parameter more than once; the presence table makes
    // any repeat a no-op, and `appended` counts it once.
    defaultEntries(loaded, present, laterAdded, result);
    defaultEntries(loaded, present, fxSlotFields, result);
    defaultEntries(loaded, present, upperFxSlots, result);
    defaultEntries(loaded, present, listD, result);

    // Last on purpose: it fills every gap still open. Run earlier, it would give live values to
    // parameters that should get a default, a converted value or the fixed rack mode.
    if (live != nullptr)
        keepLiveValues(loaded, present, *live, result);
    return result;
}
