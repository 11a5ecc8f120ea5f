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
// Turns a control's ID or tick index into a cached pointer to its parameter value and reads it
// there, after deciding for the three Vector controls whether the shared, the per-bank or the
// factory value answers. The bank questions build on each other: factoryScene feeds
// audioSceneBank, that feeds activeSceneBank, and sceneBankPreview compares the two; vector reads,
// anchors, names and colours follow the result. Const readers fill the caches on first use without
// a lock, so they must all run on one thread. Parameter edits go through writeParameter, while
// corner names and colours live in the state tree and are edited through the undo manager.
const juce::Identifier sceneMetadataId { "SceneMetadata" };
const juce::Identifier sceneEditorBankId { "uiSceneEditorBank" };

constexpr int customBank = static_cast<int>(tembra::ui::SceneBank::custom);
constexpr int factoryMapCount = 4;
constexpr int maximumNameLength = 18;
constexpr double minimumCutoffHz = 20.0, maximumCutoffHz = 20000.0;
constexpr auto graphiteSkin = Tembra3SkinId::graphite;

// Corners in the order A, B, C, D, as x, y in 0..1: A is (0, 1) and D is (1, 0). Factory maps use
// this layout whatever anchors are stored.
const std::array<juce::Point<float>, 4> defaultAnchors { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f } } };
constexpr const char* defaultCornerNames[] = { "ROUND", "EDGE", "METAL", "AIR" };
// The first index is the factory map less one, the second the corner; map 2, corner 1 reads "LOW
// SWEEP".
constexpr const char* factoryCornerNames[factoryMapCount][4] = { { "BASE", "-24 ST", "+7 ST", "+24 ST" },
                                                                 { "BASE", "LOW SWEEP", "MID PEAK", "OPEN" },
                                                                 { "BASE", "FM EDGE", "RING BITE", "FULL METAL" },
                                                                 { "BASE", "SMALL GRAIN", "WIDE CLOUD", "LONG TAIL" } };
// Colour index 0..4: Cyan, Blue, Purple, Amber, Pink.
const juce::Colour cornerColours[] = { juce::Colour(38, 233, 223), juce::Colour(64, 181, 255), juce::Colour(182, 119, 250),
                                       juce::Colour(255, 198, 123), juce::Colour(239, 113, 157) };

// Tembra3Dashboard::TickValue's IDs, in its order.
constexpr const char* tickValueIds[] = { "vectorX",          "vectorY",          "vectorAmount",
                                         "sceneLayered",     "vectorSculptMode", "sceneLayerDepth0",
                                         "sceneLayerDepth1", "sceneLayerDepth2", "sceneLayerDepth3" };
constexpr std::size_t tickValueCount = std::size(tickValueIds);
// Below this index a TickValue doubles as the vectorIndex of vectorValue, so these three must stay
// in front and in this order.
constexpr std::size_t vectorTickValues = 3; // vectorX, vectorY, vectorAmount come first
// Catches an entry added to the enum or the table alone, as long as layerDepth3 stays the last
// enumerator. It compares lengths, so two swapped IDs would still compile and read each other's
// parameter.
static_assert(tickValueCount == static_cast<std::size_t>(Tembra3Dashboard::TickValue::layerDepth3) + 1);

// Must name the same three IDs as value(id), or displayValue would add modulation to a position
// that was redirected.
bool isVectorControl(const juce::String& id)
{
    return id == "vectorX" || id == "vectorY" || id == "vectorAmount";
}

// Corner 0 gives "A" and 3 gives "D", as in the ID "sceneToneD1". The range is not checked here.
juce::String cornerLetter(int corner)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + corner));
}

// Bank 3, corner 0 and suffix "name" give "bank3corner0name". Readers and setSceneMetadata share
// this one spelling; these keys are properties of the state, so a changed format would no longer
// find names and colours stored earlier.
juce::String metadataKey(int bank, int corner, const juce::String& suffix)
{
    return "bank" + juce::String(bank) + "corner" + juce::String(corner) + suffix;
}

// Truncated toward zero, kept far from int overflow.
int whole(float v)
{
    // The finite test comes first because clamp passes NaN through and converting NaN to int is
    // undefined. 2.9 gives 2, and NaN gives 0.
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)) : 0;
}
} // namespace

using Cell = const std::atomic<float>*;

// Borrowed pointers into the processor's parameter state, owned by that state and not by this
// struct. An ID without a parameter leaves its pointer null, which read answers with the fallback,
// so no caller needs a null test of its own.
struct Tembra3Dashboard::SceneCells
{
    Cell factoryMap = nullptr, customEnabled = nullptr, homeBank = nullptr, layered = nullptr, ownXY = nullptr, motion = nullptr;
    Cell vector[3] {}; // vectorX, vectorY, vectorAmount
    Cell factory[factoryMapCount][3] {}; // per map: X, Y, Depth
    // By bank, then axis (0 is X, 1 is Y), in percent like the shared Vector position.
    Cell position[customBank + 1][2] {};
    Cell layerDepth[customBank + 1] {};
    // By bank, corner and axis, in percent; sceneAnchors brings them to 0..1.
    Cell anchors[customBank + 1][4][2] {};
    // The first three entries hold the shared Vector parameters themselves. value(TickValue) does
    // not read them from here, because they would skip the bank redirect.
    Cell tick[tickValueCount] {};               // by TickValue
    juce::Identifier tickIds[tickValueCount] {}; // by TickValue, for the effective frame

    // Relaxed order is enough as each value is used by itself. Two reads in a row, such as X and
    // Y, may therefore come from different moments.
    static float read(Cell cell, float fallback)
    {
        return cell != nullptr ? cell->load(std::memory_order_relaxed) : fallback;
    }
};

// Bound once: the frame reads these every tick, and a lookup by ID walks the
// state's map of strings each time.
const Tembra3Dashboard::SceneCells& Tembra3Dashboard::sceneCells() const
{
    // The pointers are never looked up again after the first call, so the parameter set must be
    // complete before anything here is read.
    if (boundSceneCells != nullptr)
        return *boundSceneCells;
    auto& tree = processor.getParameterState();
    const auto cell = [&tree](const juce::String& id) -> Cell { return tree.getRawParameterValue(id); };
    auto cells = std::make_shared<SceneCells>();
    cells->factoryMap = cell("sceneFactoryMap");
    cells->customEnabled = cell("sceneCustomEnabled");
    cells->homeBank = cell("homeSceneBank");
    cells->layered = cell("sceneLayered");
    cells->ownXY = cell("sceneOwnXY");
    cells->motion = cell("vectorMotionEnabled");
    const char* vectorIds[] = { "vectorX", "vectorY", "vectorAmount" };
    const char* factoryAxes[] = { "X", "Y", "Depth" };
    for (int k = 0; k < 3; ++k)
    {
        cells->vector[k] = cell(vectorIds[k]);
        // IDs count maps from 1 and the array from 0: map 0 with k = 2 is "sceneFactory1Depth".
        for (int map = 0; map < factoryMapCount; ++map)
            cells->factory[map][k] = cell("sceneFactory" + juce::String(map + 1) + factoryAxes[k]);
    }
    for (int bank = 0; bank <= customBank; ++bank)
    {
        const juce::String b(bank);
        cells->layerDepth[bank] = cell("sceneLayerDepth" + b);
        for (int axis = 0; axis < 2; ++axis)
        {
            const juce::String a = axis == 0 ? "X" : "Y";
            cells->position[bank][axis] = cell("scenePosition" + b + a);
            // Bank and corner stand side by side in the ID: bank 2, corner 0, X is
            // "sceneAnchor20X". This works because both are single digits.
            for (int corner = 0; corner < 4; ++corner)
                cells->anchors[bank][corner][axis] = cell("sceneAnchor" + b + juce::String(corner) + a);
        }
    }
    for (std::size_t k = 0; k < tickValueCount; ++k)
    {
        cells->tick[k] = cell(tickValueIds[k]);
        // Built once here so that displayValue(TickValue) need not make an Identifier from text on
        // every frame.
        cells->tickIds[k] = tickValueIds[k];
    }
    // Stored after the last lookup, so the early return above cannot hand out a half-filled
    // struct.
    boundSceneCells = std::move(cells);
    return *boundSceneCells;
}

// Gives the stored value in plain units, without modulation. The three Vector IDs go to
// vectorValue for the bank redirect; other IDs are read as they are, and an unknown one gives the
// fallback.
float Tembra3Dashboard::value(const juce::String& id, float fallback) const
{
    const int vectorIndex = id == "vectorX" ? 0 : id == "vectorY" ? 1 : id == "vectorAmount" ? 2 : -1;
    if (vectorIndex < 0)
    {
        if (valueCells == nullptr)
            valueCells = std::make_unique<tembra::ui::RawCellCache>(processor.getParameterState());
        const auto* cell = valueCells->cell(id);
        return cell != nullptr ? cell->load(std::memory_order_relaxed) : fallback;
    }
    return vectorValue(vectorIndex, fallback);
}

// Picks the source by precedence: a factory map first, then the shown bank's own depth or
// position, then the shared parameter. The index is 0 for X, 1 for Y and 2 for depth, and is not
// checked.
float Tembra3Dashboard::vectorValue(int vectorIndex, float fallback) const
{
    const auto& cells = sceneCells();
    // Map 0 means none, so the array index is one less than the map.
    if (const int map = factoryScene(); map >= 1)
        return SceneCells::read(cells.factory[map - 1][vectorIndex], fallback);
    // Own-XY memory plays no part in the depth; a preview alone redirects it.
    if (vectorIndex == 2 && sceneBankPreview())
        return SceneCells::read(cells.layerDepth[activeSceneBank()], fallback);
    // With TONE shown, OSC MIX audible and layers off, X comes from "scenePosition1X". With own-XY
    // memory on and no preview, the shown bank is the audible one, and its own position is read in
    // place of the shared one.
    if (vectorIndex < 2 && (SceneCells::read(cells.ownXY, 0.0f) >= 0.5f || sceneBankPreview()))
        return SceneCells::read(cells.position[activeSceneBank()][vectorIndex], fallback);
    return SceneCells::read(cells.vector[vectorIndex], fallback);
}

bool Tembra3Dashboard::oscillatorEnabled(int i) const
{
    // A flag of its own rather than a null test, so that a missing parameter is not searched for
    // again on each call.
    if (!oscEnabledBound)
    {
        if (valueCells == nullptr)
            valueCells = std::make_unique<tembra::ui::RawCellCache>(processor.getParameterState());
        for (int k = 0; k < 4; ++k)
            oscEnabledCells[static_cast<size_t>(k)] = valueCells->cell("osc" + juce::String(k + 1) + "Enabled");
        oscEnabledBound = true;
    }
    // An index outside 0..3 falls to the nearest oscillator: 7 reads the fourth.
    const auto* cell = oscEnabledCells[static_cast<size_t>(std::clamp(i, 0, 3))];
    // A missing parameter counts as switched on.
    return (cell != nullptr ? cell->load(std::memory_order_relaxed) : 1.0f) >= 0.5f;
}

float Tembra3Dashboard::displayValue(const juce::String& id, float fallback) const
{
    const float stored = value(id, fallback);
    // Own-XY memory alone does not stop here: without a preview the position belongs to the
    // audible bank, so it goes on to the effective value.
    if (isVectorControl(id) && vectorRedirected())
        return stored; // a position that is not playing shows no modulation
    return static_cast<float>(tembra::ui::effectiveParameterValue(*this, id, stored, false));
}

// Does the work of value(id) without comparing strings, for the values read each tick. The vector
// entries take the same redirect, so both overloads agree.
float Tembra3Dashboard::value(TickValue which, float fallback) const
{
    const auto k = static_cast<std::size_t>(which);
    if (k < vectorTickValues)
        return vectorValue(static_cast<int>(k), fallback);
    return SceneCells::read(sceneCells().tick[k], fallback);
}

float Tembra3Dashboard::displayValue(TickValue which, float fallback) const
{
    const float stored = value(which, fallback);
    const auto k = static_cast<std::size_t>(which);
    if (k < vectorTickValues && vectorRedirected())
        return stored;
    return static_cast<float>(tembra::ui::effectiveParameterValueById(*this, sceneCells().tickIds[k], stored, false));
}

// Own-XY memory is left out on purpose of this test: it changes where a position is read, not
// whether that position is the one playing.
bool Tembra3Dashboard::vectorRedirected() const
{
    return factoryScene() >= 1 || sceneBankPreview();
}

// Takes a plain value, such as 50 for 50 %, and converts it through the parameter's own range. An
// unknown ID changes nothing beyond a repaint.
void Tembra3Dashboard::writeParameter(const juce::String& id, float plainValue)
{
    auto* target = parameter(id);
    if (target == nullptr)
    {
        repaint();
        return;
    }
    const float normalised = target->convertTo0to1(plainValue);
    // Compared after conversion, so two plain values that land on the same normalised one cause no
    // gesture and no host notification.
    if (target->getValue() == normalised)
        return;
    // The begin and end calls frame the change as one finished edit for a host that records
    // automation; they must stay paired around it.
    target->beginChangeGesture();
    target->setValueNotifyingHost(normalised);
    target->endChangeGesture();
    repaint();
}

// 0 means no factory map, 1 to 4 name one. A stored 7 gives 4, and a value that is not finite
// gives 0.
int Tembra3Dashboard::factoryScene() const
{
    return std::clamp(whole(SceneCells::read(sceneCells().factoryMap, 0.0f)), 0, factoryMapCount);
}

int Tembra3Dashboard::audioSceneBank() const
{
    const auto& cells = sceneCells();
    // A factory map or the custom switch outranks the home bank, which can name banks 0 to 2 and
    // never CUSTOM.
    if (factoryScene() >= 1 || SceneCells::read(cells.customEnabled, 0.0f) >= 0.5f)
        return customBank;
    return std::clamp(whole(SceneCells::read(cells.homeBank, 0.0f)), 0, 2);
}

// The bank the editor shows. With layers on, or under a factory map, it is the audible one and the
// editor's own choice is ignored, though it stays in the state for later.
int Tembra3Dashboard::activeSceneBank() const
{
    if (factoryScene() >= 1)
        return customBank;
    const int audible = audioSceneBank();
    if (SceneCells::read(sceneCells().layered, 0.0f) >= 0.5f)
        return audible;
    // The choice is a property of the state, not a parameter. Without it the audible bank is
    // shown, and the clamp keeps a stray number such as 7 inside the bank arrays.
    return std::clamp(static_cast<int>(stateTree().getProperty(sceneEditorBankId, audible)), 0, customBank);
}

bool Tembra3Dashboard::sceneBankPreview() const
{
    return SceneCells::read(sceneCells().layered, 0.0f) < 0.5f && activeSceneBank() != audioSceneBank();
}

// A stored 25 becomes 0.25. The anchors belong to the shown bank, and a missing parameter puts its
// axis at 0.
std::array<juce::Point<float>, 4> Tembra3Dashboard::sceneAnchors() const
{
    if (factoryScene() >= 1)
        return defaultAnchors;
    std::array<juce::Point<float>, 4> anchors;
    const auto& corners = sceneCells().anchors[activeSceneBank()];
    for (int i = 0; i < 4; ++i)
        anchors[static_cast<size_t>(i)] = { SceneCells::read(corners[i][0], 0.0f) / 100.0f,
                                            SceneCells::read(corners[i][1], 0.0f) / 100.0f };
    return anchors;
}

bool Tembra3Dashboard::vectorMotionOn() const
{
    return SceneCells::read(sceneCells().motion, 0.0f) >= 0.5f;
}

juce::ValueTree Tembra3Dashboard::sceneMetadata() const
{
    const auto state = stateTree();
    // The parent test drops a child that has been removed, for example by undo, or that belongs to
    // a state tree since replaced.
    if (sceneMetadataCache.isValid() && sceneMetadataCache.getParent() == state)
        return sceneMetadataCache;
    // 0 stands for having no change counter. A miss is then not remembered, and every call
    // searches again.
    const auto changes = stateChanges != nullptr ? stateChanges->count() : 0;
    // Nothing has changed since the last failed search, so a state without the child costs one
    // search per change and not one per call.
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
    // The default also covers a missing child, since an invalid tree returns the default for any
    // property.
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

// Factory maps and the graphite skin use palette colours and ignore stored ones. Otherwise a valid
// stored index picks from cornerColours, and anything else gives the caller's default.
juce::Colour Tembra3Dashboard::sceneColour(int corner, juce::Colour defaultColour) const
{
    if (factoryScene() >= 1 || skinId == graphiteSkin)
        return skinCornerColour(corner);
    const auto metadata = sceneMetadata();
    const int bank = activeSceneBank();
    const auto storedIndex = [&] {
        const juce::var stored = metadata.getProperty(metadataKey(bank, corner, "colour"), -1);
        return stored.isInt() || stored.isInt64() || stored.isDouble() ? static_cast<int>(stored) : -1;
    };
    int index = -1;
    const auto changes = stateChanges != nullptr ? stateChanges->count() : 0;
    if (changes != 0 && corner >= 0 && corner < static_cast<int>(sceneColourMemos.size()))
    {
        auto& memo = sceneColourMemos[static_cast<size_t>(corner)];
        // The bank is part of the key because it can change without a change of the tree, for
        // instance when a parameter alters the audible bank. The tree is compared by identity, so
        // a replaced child is read afresh.
        if (memo.changes != changes || memo.bank != bank || memo.metadata != metadata)
            memo = { changes, bank, metadata, storedIndex() };
        index = memo.index;
    }
    else
        index = storedIndex();
    if (index >= 0 && index < static_cast<int>(std::size(cornerColours)))
        return cornerColours[index];
    return defaultColour;
}

// Blends the four corner values of a bank with the weights of the current XY position. Any bank
// other than TONE is read as FX. Percent values come out as 0..1, while cutoff and drive keep Hz
// and dB.
std::array<float, 4> Tembra3Dashboard::sceneTarget(int bank) const
{
    const bool tone = bank == static_cast<int>(tembra::ui::SceneBank::tone);
    std::array<std::array<float, 4>, 4> corners {};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
        {
            // Corners are letters and controls count from 1, from "sceneToneA1" to "sceneToneD4".
            const juce::String id = (tone ? "sceneTone" : "sceneFx") + cornerLetter(c) + juce::String(k + 1);
            // TONE: position and Sculpt in percent, cutoff in Hz, drive in dB;
            // FX: drive in dB, the three mixes in percent.
            const bool percent = tone ? (k == 0 || k == 2) : k >= 1;
            corners[static_cast<size_t>(c)][static_cast<size_t>(k)] = value(id) / (percent ? 100.0f : 1.0f);
        }

    std::array<std::array<float, 2>, 4> anchors {};
    // Anchors and position follow the shown bank, whatever bank the argument names.
    const auto points = sceneAnchors();
    for (size_t i = 0; i < 4; ++i)
        anchors[i] = { points[i].x, points[i].y };
    const auto w = tembra::homeSceneWeights(value("vectorX") / 100.0f, value("vectorY") / 100.0f, anchors);

    std::array<float, 4> result {};
    for (size_t k = 0; k < 4; ++k)
    {
        // Cutoff is blended in octaves: halfway between 100 Hz and 10000 Hz lies 1000 Hz, where a
        // plain average would give 5050 Hz. The clamp before log2 keeps a zero from becoming minus
        // infinity.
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

// Writes to the shown bank and the selected corner, so both must be set before the call. The
// suffix is "name" or "colour", as the readers spell it.
void Tembra3Dashboard::setSceneMetadata(const juce::String& suffix, const juce::var& newValue)
{
    auto& undo = processor.getUndoManager();
    auto state = stateTree();
    undo.beginNewTransaction("Scene name / colour");
    auto metadata = state.getChildWithName(sceneMetadataId);
    if (!metadata.isValid())
    {
        metadata = juce::ValueTree(sceneMetadataId);
        // Added through the undo manager within the same step as the property, so one undo takes
        // both back.
        state.appendChild(metadata, &undo);
    }
    metadata.setProperty(metadataKey(activeSceneBank(), selectedSceneCorner, suffix), newValue, &undo);
    // Closed here so that later parameter changes start their own step.
    undo.beginNewTransaction();
    // No parameter moved, so the host has to be told separately that the saved state differs.
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    repaint();
}
