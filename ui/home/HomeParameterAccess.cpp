// The HOME page's one road to the sound: value, displayValue and
// writeParameter with the scene-bank redirects, the bank questions built on
// them, and the "SceneMetadata" child (corner names and colours).
//
// Banks 0 OSC MIX, 1 TONE, 2 FX, 3 CUSTOM. While layers are off the editor
// may show a bank other than the audible one; the shared Vector controls then
// address the shown bank's own position and depth, and with own-XY memory on
// they always read the shown bank's own position. A factory scene map takes
// over the Vector position and depth of the CUSTOM bank. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/modulation/HomeScene.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/shell/EditorPassMemo.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier sceneMetadataId { "SceneMetadata" };
const juce::Identifier sceneEditorBankId { "uiSceneEditorBank" };

constexpr int customBank = static_cast<int>(tembra::ui::SceneBank::custom);
constexpr int factoryMapCount = 4;
constexpr int maximumNameLength = 18;
constexpr double minimumCutoffHz = 20.0, maximumCutoffHz = 20000.0;
constexpr auto graphiteSkin = Tembra3SkinId::graphite;

const std::array<juce::Point<float>, 4> defaultAnchors { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f } } };
constexpr const char* defaultCornerNames[] = { "ROUND", "EDGE", "METAL", "AIR" };
constexpr const char* factoryCornerNames[factoryMapCount][4] = { { "BASE", "-24 ST", "+7 ST", "+24 ST" },
                                                                 { "BASE", "LOW SWEEP", "MID PEAK", "OPEN" },
                                                                 { "BASE", "FM EDGE", "RING BITE", "FULL METAL" },
                                                                 { "BASE", "SMALL GRAIN", "WIDE CLOUD", "LONG TAIL" } };
// Colour index 0..4: Cyan, Blue, Purple, Amber, Pink.
const juce::Colour cornerColours[] = { juce::Colour(38, 233, 223), juce::Colour(64, 181, 255), juce::Colour(182, 119, 250),
                                       juce::Colour(255, 198, 123), juce::Colour(239, 113, 157) };

bool isVectorPosition(const juce::String& id)
{
    return id == "vectorX" || id == "vectorY";
}

bool isVectorControl(const juce::String& id)
{
    return isVectorPosition(id) || id == "vectorAmount";
}

juce::String cornerLetter(int corner)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + corner));
}

juce::String metadataKey(int bank, int corner, const juce::String& suffix)
{
    return "bank" + juce::String(bank) + "corner" + juce::String(corner) + suffix;
}

// Truncated toward zero, kept far from int overflow.
int whole(float v)
{
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)) : 0;
}
} // namespace

float Tembra3Dashboard::value(const juce::String& id, float fallback) const
{
    auto& tree = processor.getParameterState();
    const auto raw = [&tree, fallback](const juce::String& target) {
        const auto* cell = tree.getRawParameterValue(target);
        return cell != nullptr ? cell->load(std::memory_order_relaxed) : fallback;
    };
    if (isVectorControl(id))
        if (const int map = factoryScene(); map >= 1)
            return raw("sceneFactory" + juce::String(map) + (id == "vectorX" ? "X" : id == "vectorY" ? "Y" : "Depth"));

    juce::String target = id;
    if (id == "vectorAmount" && sceneBankPreview())
        target = "sceneLayerDepth" + juce::String(activeSceneBank());
    else if (isVectorPosition(id) && (value("sceneOwnXY") >= 0.5f || sceneBankPreview()))
        target = "scenePosition" + juce::String(activeSceneBank()) + (id == "vectorX" ? "X" : "Y");
    return raw(target);
}

float Tembra3Dashboard::displayValue(const juce::String& id, float fallback) const
{
    const float stored = value(id, fallback);
    if (isVectorControl(id) && vectorRedirected())
        return stored; // a position that is not playing shows no modulation
    return static_cast<float>(tembra::ui::effectiveParameterValue(*this, id, stored, false));
}

bool Tembra3Dashboard::vectorRedirected() const
{
    return factoryScene() >= 1 || sceneBankPreview();
}

void Tembra3Dashboard::writeParameter(const juce::String& id, float plainValue)
{
    auto* target = parameter(id);
    if (target == nullptr)
    {
        repaint();
        return;
    }
    const float normalised = target->convertTo0to1(plainValue);
    if (target->getValue() == normalised)
        return;
    target->beginChangeGesture();
    target->setValueNotifyingHost(normalised);
    target->endChangeGesture();
    repaint();
}

int Tembra3Dashboard::factoryScene() const
{
    const auto* cell = processor.getParameterState().getRawParameterValue("sceneFactoryMap");
    return cell != nullptr ? std::clamp(whole(cell->load(std::memory_order_relaxed)), 0, factoryMapCount) : 0;
}

int Tembra3Dashboard::audioSceneBank() const
{
    if (factoryScene() >= 1 || value("sceneCustomEnabled") >= 0.5f)
        return customBank;
    return std::clamp(whole(value("homeSceneBank")), 0, 2);
}

int Tembra3Dashboard::activeSceneBank() const
{
    if (factoryScene() >= 1)
        return customBank;
    const int audible = audioSceneBank();
    if (value("sceneLayered") >= 0.5f)
        return audible;
    return std::clamp(static_cast<int>(stateTree().getProperty(sceneEditorBankId, audible)), 0, customBank);
}

bool Tembra3Dashboard::sceneBankPreview() const
{
    return value("sceneLayered") < 0.5f && activeSceneBank() != audioSceneBank();
}

std::array<juce::Point<float>, 4> Tembra3Dashboard::sceneAnchors() const
{
    if (factoryScene() >= 1)
        return defaultAnchors;
    std::array<juce::Point<float>, 4> anchors;
    const juce::String bank(activeSceneBank());
    for (int i = 0; i < 4; ++i)
    {
        const juce::String id = "sceneAnchor" + bank + juce::String(i);
        anchors[static_cast<size_t>(i)] = { value(id + "X") / 100.0f, value(id + "Y") / 100.0f };
    }
    return anchors;
}

juce::ValueTree Tembra3Dashboard::sceneMetadata() const
{
    const auto state = stateTree();
    if (sceneMetadataCache.isValid() && sceneMetadataCache.getParent() == state)
        return sceneMetadataCache;
    const auto changes = stateChanges != nullptr ? stateChanges->count() : 0;
    if (changes != 0 && changes == sceneMetadataMissingAt)
        return {};
    ++sceneMetadataSearches;
    sceneMetadataCache = state.getChildWithName(sceneMetadataId);
    sceneMetadataMissingAt = sceneMetadataCache.isValid() ? 0 : changes;
    return sceneMetadataCache;
}

juce::String Tembra3Dashboard::sceneName(int corner) const
{
    const int c = std::clamp(corner, 0, 3);
    if (const int map = factoryScene(); map >= 1)
        return factoryCornerNames[map - 1][c];
    const auto metadata = sceneMetadata();
    const auto stored = metadata.getProperty(metadataKey(activeSceneBank(), corner, "name"), defaultCornerNames[c]);
    return stored.toString().substring(0, maximumNameLength);
}

juce::Colour Tembra3Dashboard::skinCornerColour(int corner) const
{
    // Corners A, B, C, D take the accent and role accents 4, 1 and 2.
    switch (corner)
    {
        case 1: return palette.roleAccent4;
        case 2: return palette.roleAccent1;
        case 3: return palette.roleAccent2;
        default: return palette.accent;
    }
}

juce::Colour Tembra3Dashboard::sceneColour(int corner, juce::Colour defaultColour) const
{
    if (factoryScene() >= 1 || skinId == graphiteSkin)
        return skinCornerColour(corner);
    const auto metadata = sceneMetadata();
    const juce::var stored = metadata.getProperty(metadataKey(activeSceneBank(), corner, "colour"), -1);
    const int index = stored.isInt() || stored.isInt64() || stored.isDouble() ? static_cast<int>(stored) : -1;
    if (index >= 0 && index < static_cast<int>(std::size(cornerColours)))
        return cornerColours[index];
    return defaultColour;
}

std::array<float, 4> Tembra3Dashboard::sceneTarget(int bank) const
{
    const bool tone = bank == static_cast<int>(tembra::ui::SceneBank::tone);
    std::array<std::array<float, 4>, 4> corners {};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
        {
            const juce::String id = (tone ? "sceneTone" : "sceneFx") + cornerLetter(c) + juce::String(k + 1);
            // TONE: position and Sculpt in percent, cutoff in Hz, drive in dB;
            // FX: drive in dB, the three mixes in percent.
            const bool percent = tone ? (k == 0 || k == 2) : k >= 1;
            corners[static_cast<size_t>(c)][static_cast<size_t>(k)] = value(id) / (percent ? 100.0f : 1.0f);
        }

    std::array<std::array<float, 2>, 4> anchors {};
    const auto points = sceneAnchors();
    for (size_t i = 0; i < 4; ++i)
        anchors[i] = { points[i].x, points[i].y };
    const auto w = tembra::homeSceneWeights(value("vectorX") / 100.0f, value("vectorY") / 100.0f, anchors);

    std::array<float, 4> result {};
    for (size_t k = 0; k < 4; ++k)
    {
        const bool logCutoff = tone && k == 1;
        double sum = 0.0;
        for (size_t c = 0; c < 4; ++c)
        {
            const double v = corners[c][k];
            sum += w[c] * (logCutoff ? std::log2(std::clamp(v, minimumCutoffHz, maximumCutoffHz)) : v);
        }
        // The blend of in-range cutoffs stays in range, also after rounding.
        result[k] = logCutoff ? static_cast<float>(std::clamp(std::exp2(sum), minimumCutoffHz, maximumCutoffHz))
                              : static_cast<float>(sum);
    }
    return result;
}

void Tembra3Dashboard::setSceneMetadata(const juce::String& suffix, const juce::var& newValue)
{
    auto& undo = processor.getUndoManager();
    auto state = stateTree();
    undo.beginNewTransaction("Scene name / colour");
    auto metadata = state.getChildWithName(sceneMetadataId);
    if (!metadata.isValid())
    {
        metadata = juce::ValueTree(sceneMetadataId);
        state.appendChild(metadata, &undo);
    }
    metadata.setProperty(metadataKey(activeSceneBank(), selectedSceneCorner, suffix), newValue, &undo);
    // Closed here so that later parameter changes start their own step.
    undo.beginNewTransaction();
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    repaint();
}
