// The SCENES editor's operations: capture, copy and paste of a corner, its
// name and colour, the bank and factory-map choice, scene layers, own-XY
// memory, the corner points and the Custom lanes' target, value and curve.
// Every edit is one named undo step; every parameter goes through
// writeParameter, so hosts see one gesture per parameter. [message]
#include "ui/home/HomePerformanceControls.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/home/Tembra3Dashboard.h"

#include "engine/modulation/HomeScene.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <cmath>

namespace
{
using EditScope = Tembra3ParameterEditBatch::Scope;

// Bank numbers are part of stored ids, such as sceneLayerDepth2 or sceneAnchor13 for bank 1,
// corner 3, so renumbering a bank would point it at another bank's parameters. Custom has to stay
// last: the clamp in selectSceneBank and the tests against customBank for homeSceneBank rely on
// it.
constexpr int oscMixBank = 0, toneBank = 1, fxBank = 2, customBank = 3;
constexpr int spaceReverbType = 14, characterDelayType = 15, ensembleType = 23;
constexpr int rackPositions = 16;
constexpr int sculptAmountTarget = 18;
// Menu ids from 101 up choose a factory map, stored as the id minus 100, so 103 writes map 3.
// Lower ids choose a bank, stored as the id minus 1.
constexpr int firstFactoryMapItem = 101;
// Midpoint of a lane's 0 to 100 storage, which stands for a modulation amount of zero in the -100
// to 100 display.
constexpr float noModulation = 50.0f;
const juce::Identifier sceneMetadataId { "SceneMetadata" };
const juce::Identifier sceneEditorBankId { "uiSceneEditorBank" };
// Corners A to D in 0 to 1 coordinates: A at (0, 1), B at (1, 1), C at (0, 0), D at (1, 0). The
// sceneAnchor parameters hold the same points times 100.
const std::array<juce::Point<float>, 4> defaultAnchors { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f } } };
constexpr const char* oscillatorLevels[] = { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" };

// Corner 0 gives A and 3 gives D; an index outside that range is clamped, so the ids built from
// the letter stay within A to D.
juce::String letter(int corner)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + std::clamp(corner, 0, 3)));
}

// The parameters that hold corner `corner` of `bank`, in paste order.
std::vector<juce::String> cornerParameters(int bank, int corner)
{
    // Copy and paste match values by position in this list alone, so both must use the same order.
    // The list has one id for the oscillator mix, five for Tone, four for FX and eight for Custom,
    // which just fills the clipboard's eight values; a ninth id would be dropped.
    const auto L = letter(corner);
    std::vector<juce::String> ids;
    switch (bank)
    {
        case oscMixBank: ids.push_back(oscillatorLevels[std::clamp(corner, 0, 3)]); break;
        case toneBank:
            for (int k = 1; k <= 4; ++k)
                ids.push_back("sceneTone" + L + juce::String(k));
            ids.push_back("sceneTonePitch" + L);
            break;
        case fxBank:
            for (int k = 1; k <= 4; ++k)
                ids.push_back("sceneFx" + L + juce::String(k));
            break;
        default:
            for (int n = 1; n <= 8; ++n)
                ids.push_back("sceneCustom" + juce::String(n) + L);
            break;
    }
    return ids;
}

juce::String laneId(int lane, const juce::String& suffix)
{
    return "sceneCustom" + juce::String(lane) + suffix;
}

// Clamps the target to the table, so a stray number yields the first or last row instead of
// reading outside it. Callers that treat target 0 as unassigned must test for that themselves.
const tembra::HomeSceneTarget& row(int target)
{
    return tembra::homeSceneTargets[static_cast<size_t>(std::clamp(target, 0, tembra::homeSceneTargetCount - 1))];
}

bool percentUnit(const tembra::HomeSceneTarget& r)
{
    return juce::String(r.unit) == "%";
}

// 0..1 position of value u in a target row's range.
float fractionOf(const tembra::HomeSceneTarget& r, float u)
{
    // In a logarithmic row running from 20 to 20000, 632 gives log(31.6) / log(1000), about 0.5.
    // The value is raised to the minimum first because the logarithm needs a positive ratio, and a
    // result that is not finite, as from a row with equal limits, becomes 0.
    float f = 0.0f;
    if (r.logarithmic)
        f = static_cast<float>(std::log(std::max(u, r.minimum) / r.minimum) / std::log(r.maximum / r.minimum));
    else
        f = (u - r.minimum) / (r.maximum - r.minimum);
    return std::clamp(std::isfinite(f) ? f : 0.0f, 0.0f, 1.0f);
}

// Inverse of fractionOf within the row's range: 0.5 in a logarithmic row from 20 to 20000 returns
// about 632, while a linear row from 0 to 10 returns 5.
float physicalOf(const tembra::HomeSceneTarget& r, float fraction)
{
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    return r.logarithmic ? r.minimum * std::pow(r.maximum / r.minimum, f) : r.minimum + f * (r.maximum - r.minimum);
}
} // namespace

// Reads the current sound as a 0 to 1 position in the target's range; captureScene multiplies it
// by 100 for storage. Targets 0, 1 and those past the table return the middle, 0.5.
float Tembra3Dashboard::captureCustomTarget(int target) const
{
    if (target <= 1 || target >= tembra::homeSceneTargetCount)
        return 0.5f;
    // While sculpt mode is off the amount is captured as zero, whatever the amount parameter still
    // holds. The Tone capture in captureScene applies the same rule.
    if (target == sculptAmountTarget && value("vectorSculptMode") < 0.5f)
        return 0.0f;
    const auto& r = row(target);
    float v = value(r.parameterId);
    if (target >= 2 && target <= 5)
    {
        // Rows follow targets 2 to 5 in order, because the index is target - 2. One lane stands
        // for all four oscillators here, so their mean is captured: pans of 40, 0, 20 and -20 give
        // 10.
        static const char* const averaged[4][4] = {
            { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition", "osc4WavetablePosition" },
            { "osc1WarpAmount", "osc2WarpAmount", "osc3WarpAmount", "osc4WarpAmount" },
            { "pan", "osc2Pan", "osc3Pan", "osc4Pan" },
            { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" } };
        v = 0.0f;
        for (const char* id : averaged[target - 2])
            v += value(id) / 4.0f;
    }
    // These parameters run in hundredths while the table's limits are fractions, so a pan of 10
    // becomes 0.1 before it is placed in the range.
    if (percentUnit(r) || juce::String(r.unit) == "pan")
        v /= 100.0f;
    return fractionOf(r, v);
}

// Stores the live amount under audioSceneBank(), which is asked separately from the shown
// activeSceneBank(), so the depth goes to the bank the amount belongs to. Does nothing when the
// amount parameter is missing.
void Tembra3Dashboard::captureActiveSceneDepth()
{
    if (parameter("vectorAmount") == nullptr)
        return;
    const auto* cell = processor.getParameterState().getRawParameterValue("vectorAmount");
    writeParameter("sceneLayerDepth" + juce::String(audioSceneBank()), cell->load(std::memory_order_relaxed));
}

// Copies the current sound into the selected corner as one undo step. The oscillator mix bank has
// no capture and returns before any write. Tone stores four values and leaves the corner's fifth,
// its pitch, as it was.
void Tembra3Dashboard::captureScene()
{
    const int bank = activeSceneBank();
    const int corner = selectedSceneCorner;
    const auto L = letter(corner);
    auto& undo = processor.getUndoManager();
    if (bank == oscMixBank)
        return;
    if (bank == customBank)
    {
        // Flushing before the new transaction keeps changes still pending out of this undo step;
        // flushing after the writes puts these changes into it. The other edits here follow the
        // same order.
        flushParameterState();
        undo.beginNewTransaction("Capture Custom scene");
        for (int n = 1; n <= 8; ++n)
        {
            // A modulation target takes precedence over a plain target and is captured as neutral,
            // since it has no current value to read. A lane with neither keeps its stored value.
            if (value(laneId(n, "ModTarget")) > 0.0f)
                writeParameter(laneId(n, L), noModulation);
            else if (const int target = static_cast<int>(value(laneId(n, "Target"))); target > 0)
                writeParameter(laneId(n, L), captureCustomTarget(target) * 100.0f);
        }
        flushParameterState();
        refreshSceneControls();
        return;
    }

    std::array<float, 4> values {};
    if (bank == toneBank)
        values = { value("wavetablePosition"), value("filterCutoffHz"),
                   value("vectorSculptMode") > 0.5f ? value("vectorSculptAmount") : 0.0f, value("filterDriveDb") };
    else
    {
        // The fixed effect parameters are the starting values. A matching enabled rack slot below
        // replaces the delay, reverb or chorus mix; the drive at index 0 is not replaced.
        values = { value("fxDistDriveDb"), value("fxDelayMix"), value("fxReverbMix"), value("fxChorusMix") };
        // Marks the kinds already found, so the first enabled slot in rack order wins. With two
        // delays at positions 2 and 5, the mix of the one at position 2 is captured.
        std::array<bool, 4> taken {};
        for (int position = 0; position < rackPositions; ++position)
        {
            const int slot = processor.getFxSlotAtPosition(position);
            if (slot < 0)
                continue;
            // Slot numbers start at 0 but parameter names at 1, so slot 0 reads fxSlot1Enabled and
            // fxSlot1Mix.
            const juce::String prefix = "fxSlot" + juce::String(slot + 1);
            if (value(prefix + "Enabled") < 0.5f)
                continue;
            const int type = processor.getFxSlotType(slot);
            const int k = type == characterDelayType ? 1 : type == spaceReverbType ? 2 : type == ensembleType ? 3 : -1;
            if (k > 0 && !taken[static_cast<size_t>(k)])
            {
                taken[static_cast<size_t>(k)] = true;
                values[static_cast<size_t>(k)] = value(prefix + "Mix");
            }
        }
    }
    flushParameterState();
    undo.beginNewTransaction("Capture HOME scene");
    const juce::String prefix = bank == toneBank ? "sceneTone" : "sceneFx";
    for (int k = 0; k < 4; ++k)
        writeParameter(prefix + L + juce::String(k + 1), values[static_cast<size_t>(k)]);
    flushParameterState();
    refreshSceneControls();
}

// Takes a snapshot of the corner's values, point, name and colour. Later edits to the corner do
// not alter it, and the bank is kept so that pasteSelectedScene can refuse a different one.
void Tembra3Dashboard::copySelectedScene()
{
    auto& clip = scenes->clipboard;
    const int bank = activeSceneBank();
    clip.bank = bank;
    clip.name = sceneName(selectedSceneCorner);
    const auto metadata = stateTree().getChildWithName(sceneMetadataId);
    const juce::var colour
        = metadata.getProperty("bank" + juce::String(bank) + "corner" + juce::String(selectedSceneCorner) + "colour", -1);
    // A colour of -1 means the theme colour, and a missing or void property is read that way too.
    clip.colour = colour.isVoid() ? -1 : static_cast<int>(colour);
    clip.anchor = sceneAnchors()[static_cast<size_t>(std::clamp(selectedSceneCorner, 0, 3))];
    // Clears all eight values first, so a short bank such as FX leaves nothing behind from an
    // earlier Custom copy.
    clip.values = {};
    const auto ids = cornerParameters(bank, selectedSceneCorner);
    for (size_t k = 0; k < ids.size() && k < clip.values.size(); ++k)
        clip.values[k] = value(ids[k]);
}

bool Tembra3Dashboard::pasteSelectedScene()
{
    const auto& clip = scenes->clipboard;
    const int bank = activeSceneBank();
    // Values are matched by position and mean different things in each bank, so a paste across
    // banks is refused. The starting bank of -1 marks an empty clipboard.
    if (clip.bank < 0 || clip.bank != bank)
        return false;
    auto& undo = processor.getUndoManager();
    const int corner = std::clamp(selectedSceneCorner, 0, 3);
    flushParameterState();
    undo.beginNewTransaction("Paste scene");
    const auto ids = cornerParameters(bank, corner);
    for (size_t k = 0; k < ids.size() && k < clip.values.size(); ++k)
        writeParameter(ids[k], clip.values[k]);
    const juce::String anchor = "sceneAnchor" + juce::String(bank) + juce::String(corner);
    // The clipboard keeps the point in 0 to 1 coordinates and the parameters use 0 to 100, so x =
    // 0.25 is written as 25.
    writeParameter(anchor + "X", clip.anchor.x * 100.0f);
    writeParameter(anchor + "Y", clip.anchor.y * 100.0f);

    auto state = stateTree();
    auto metadata = state.getChildWithName(sceneMetadataId);
    if (!metadata.isValid())
    {
        metadata = juce::ValueTree(sceneMetadataId);
        // The node is added through the undo manager, so undoing the first paste also removes the
        // node it created.
        state.appendChild(metadata, &undo);
    }
    const juce::String key = "bank" + juce::String(bank) + "corner" + juce::String(corner);
    metadata.setProperty(key + "name", clip.name, &undo);
    metadata.setProperty(key + "colour", clip.colour, &undo);
    flushParameterState();
    // The name and colour live in the state tree and not in parameters, so the host has to be told
    // separately that the state changed.
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    refreshSceneControls();
    repaint();
    return true;
}

void Tembra3Dashboard::showSceneOptions()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Copy scene " + letter(selectedSceneCorner));
    menu.addItem(2, "Paste values, point, name and colour", scenes->clipboard.bank == activeSceneBank());
    menu.addItem(3, "Rename scene");
    menu.addSeparator();
    // Colour items take ids 10 to 14 in list order and are stored as 0 to 4, so Purple is saved as
    // 2. Reordering the names would change what saved indices mean.
    int id = 10;
    for (const char* colour : { "Cyan", "Blue", "Purple", "Amber", "Pink" })
        menu.addItem(id++, colour);
    menu.addItem(15, "Use theme colour");

    // The menu answers later, when the page may be gone or show something else. The safe pointer
    // covers the first case; comparing the bank and corner noted at opening drops a choice meant
    // for another scene.
    juce::Component::SafePointer<Tembra3Dashboard> page(this);
    const int bank = activeSceneBank(), corner = selectedSceneCorner;
    auto* button = childWithId("home.scenes.options");
    menu.setLookAndFeel(&button->getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(button), [page, bank, corner](int result) {
        if (page == nullptr || page->activeSceneBank() != bank || page->selectedSceneCorner != corner)
            return;
        page->applySceneOption(result);
    });
}

// A dismissed menu returns 0, which matches no branch and leads just to a refresh.
void Tembra3Dashboard::applySceneOption(int id)
{
    if (id == 1)
        copySelectedScene();
    else if (id == 2)
        pasteSelectedScene();
    else if (id == 3)
        performance->sceneName.showEditor();
    else if (id >= 10 && id <= 14)
        setSceneMetadata("colour", id - 10);
    else if (id == 15)
        setSceneMetadata("colour", -1);
    refreshSceneControls();
    repaint();
}

void Tembra3Dashboard::renameSelectedScene(const juce::String& text)
{
    // Trimming comes before the cut, so leading spaces do not use up any of the 18 characters.
    setSceneMetadata("name", text.trim().substring(0, 18));
    refreshSceneControls();
}

void Tembra3Dashboard::selectSceneCorner(int corner)
{
    // Open editors are closed before the corner changes, because applyCustomLaneText writes to
    // whichever corner is selected when the text arrives. The other order could put text typed for
    // A into B.
    closeLaneEditors();
    selectedSceneCorner = std::clamp(corner, 0, 3);
    refreshSceneControls();
    repaint();
}

// Without layers this is a change of view: it stores the editor bank without undo and writes no
// parameter. With layers it also changes the sound, swapping the live amount for the new bank's
// stored depth. Pass withUndo as false when the caller has already opened a transaction.
void Tembra3Dashboard::selectSceneBank(int bank, bool withUndo)
{
    const int previous = activeSceneBank();
    if (bank == previous)
        return;
    if (value("sceneLayered") < 0.5f)
    {
        endVectorDrag();
        closeLaneEditors();
        stateTree().setProperty(sceneEditorBankId, std::clamp(bank, 0, customBank), nullptr);
        refreshHomePerformance();
        repaint();
        return;
    }
    {
        EditScope scope(processor.getParameterEditBatch());
        endVectorDrag();
        closeLaneEditors();
        flushParameterState();
        if (withUndo)
            processor.getUndoManager().beginNewTransaction("Select scene mode");
        // The old depth must be saved before vectorAmount is overwritten below. Going from bank 1
        // at 60 to bank 2 with a stored 30 writes 60 to sceneLayerDepth1 and then sets the amount
        // to 30.
        writeParameter("sceneLayerDepth" + juce::String(previous), value("vectorAmount"));
        writeParameter("sceneLayered", 1.0f);
        writeParameter("sceneCustomEnabled", bank == customBank ? 1.0f : 0.0f);
        // Custom is marked by its own switch, so homeSceneBank keeps the last of the other three
        // banks.
        if (bank >= 0 && bank < customBank)
            writeParameter("homeSceneBank", static_cast<float>(bank));
        writeParameter("vectorAmount", value("sceneLayerDepth" + juce::String(bank)));
        flushParameterState();
    }
    refreshHomePerformance();
    repaint();
}

void Tembra3Dashboard::chooseSceneBankItem(int itemId)
{
    const bool map = itemId >= firstFactoryMapItem;
    // With no map in use before or after, this is a plain bank change and selectSceneBank opens
    // its own undo step.
    if (!map && factoryScene() == 0)
    {
        selectSceneBank(itemId - 1, true);
        return;
    }
    {
        EditScope scope(processor.getParameterEditBatch());
        endVectorDrag();
        flushParameterState();
        processor.getUndoManager().beginNewTransaction("Select vector layer");
        writeParameter("sceneFactoryMap", map ? static_cast<float>(itemId - 100) : 0.0f);
        // Joins the transaction opened above, so leaving the map and changing the bank undo
        // together. If that bank is already active the call returns at once and clearing the map
        // is the whole edit.
        if (!map)
            selectSceneBank(itemId - 1, false);
        flushParameterState();
    }
    refreshHomePerformance();
    resized();
    repaint();
}

void Tembra3Dashboard::enableSceneLayers(bool withUndo)
{
    if (value("sceneLayered") >= 0.5f)
        return;
    {
        EditScope scope(processor.getParameterEditBatch());
        endVectorDrag();
        // The shown bank is read before the writes, since they change the layer settings that bank
        // selection goes by.
        const int shown = activeSceneBank();
        flushParameterState();
        if (withUndo)
            processor.getUndoManager().beginNewTransaction("Enable scene layers");
        // Saves the sounding bank's depth before the last write loads the shown bank's. When both
        // are the same bank, the amount gets back the value just saved; when another bank was
        // being previewed, its own depth takes over.
        captureActiveSceneDepth();
        writeParameter("sceneLayered", 1.0f);
        writeParameter("sceneCustomEnabled", shown == customBank ? 1.0f : 0.0f);
        if (shown < customBank)
            writeParameter("homeSceneBank", static_cast<float>(shown));
        writeParameter("vectorAmount", value("sceneLayerDepth" + juce::String(shown)));
        flushParameterState();
    }
    refreshHomePerformance();
    repaint();
}

// Returns without writing when the memory is already in the requested state. It opens no
// transaction, so the caller provides one, as toggleSceneOwnXY does.
void Tembra3Dashboard::setSceneOwnXY(bool on)
{
    if ((value("sceneOwnXY") >= 0.5f) == on)
        return;
    const float bx = value("vectorX"), by = value("vectorY");
    if (!on)
    {
        writeParameter("vectorX", bx);
        writeParameter("vectorY", by);
        writeParameter("sceneOwnXY", 0.0f);
    }
    else
        writeParameter("sceneOwnXY", 1.0f);
}

void Tembra3Dashboard::toggleSceneOwnXY()
{
    endVectorDrag();
    flushParameterState();
    processor.getUndoManager().beginNewTransaction("Scene XY memory");
    setSceneOwnXY(value("sceneOwnXY") < 0.5f);
    flushParameterState();
    refreshSceneControls();
}

void Tembra3Dashboard::resetScenePoints()
{
    flushParameterState();
    processor.getUndoManager().beginNewTransaction("Reset scene points");
    // Just the active bank's four points are reset; the other banks keep theirs.
    const juce::String bank(activeSceneBank());
    for (int i = 0; i < 4; ++i)
    {
        const juce::String id = "sceneAnchor" + bank + juce::String(i);
        writeParameter(id + "X", defaultAnchors[static_cast<size_t>(i)].x * 100.0f);
        writeParameter(id + "Y", defaultAnchors[static_cast<size_t>(i)].y * 100.0f);
    }
    flushParameterState();
    refreshSceneControls();
}

void Tembra3Dashboard::goToScenePoint()
{
    endVectorDrag();
    const auto anchor = sceneAnchors()[static_cast<size_t>(std::clamp(selectedSceneCorner, 0, 3))];
    // The drag is opened before dragX and dragY are read, and closed after both writes, so the
    // recall runs as a complete short drag under its own undo name.
    beginVectorDrag("Recall scene point");
    setVectorParameter(vectorDrag.dragX, anchor.x * 100.0f);
    setVectorParameter(vectorDrag.dragY, anchor.y * 100.0f);
    endVectorDrag();
    refreshSceneControls();
    repaint();
}

// Menu ids are one above the target, so id 6 assigns target 5. Ids above modulationIdOffset carry
// a modulation code instead. One of the two parameters is always written as 0, so a lane cannot
// hold both kinds, and an id of 1 or exactly the offset clears both.
void Tembra3Dashboard::setCustomLaneTarget(int lane, int id)
{
    if (id <= 0 || lane < 1 || lane > 8)
        return;
    {
        EditScope scope(processor.getParameterEditBatch());
        flushParameterState();
        processor.getUndoManager().beginNewTransaction("Assign Custom XY lane");
        writeParameter(laneId(lane, "Target"), id < tembra::ui::scenes::modulationIdOffset ? static_cast<float>(id - 1) : 0.0f);
        const int code = id - tembra::ui::scenes::modulationIdOffset;
        // The range holds 256 codes, 64 for each of four oscillators. Code 800 gives (800 - 663) /
        // 64 = 2, the third oscillator counted from 0.
        constexpr int firstOvertoneLevel = 663, lastOvertoneLevel = 918, overtonesPerOscillator = 64;
        if (code >= firstOvertoneLevel && code <= lastOvertoneLevel)
            processor.enableOvertoneLevelsForEdit((code - firstOvertoneLevel) / overtonesPerOscillator, nullptr);
        writeParameter(laneId(lane, "ModTarget"), id <= tembra::ui::scenes::modulationIdOffset ? 0.0f : static_cast<float>(code));
        flushParameterState();
    }
    refreshSceneControls();
}

// Gives the text that applyCustomLaneText can read back, without a unit because that parser
// rejects trailing text. A modulation lane turns the stored 0 to 100 into -100 to 100, so 75 reads
// 50.00; other lanes show the target's physical value.
juce::String Tembra3Dashboard::customLaneEditText(int lane) const
{
    const auto& slider = scenes->laneControls[static_cast<size_t>(std::clamp(lane, 1, 8) - 1)].value;
    const float v = static_cast<float>(slider.getValue());
    float shown = v * 2.0f - 100.0f;
    if (value(laneId(lane, "ModTarget")) <= 0.0f)
    {
        const auto& r = row(static_cast<int>(value(laneId(lane, "Target"))));
        shown = physicalOf(r, v / 100.0f) * (percentUnit(r) ? 100.0f : 1.0f);
    }
    return juce::String(shown, 2);
}

void Tembra3Dashboard::applyCustomLaneText(int lane, const juce::String& text)
{
    if (lane < 1 || lane > 8)
        return;
    const bool modulation = value(laneId(lane, "ModTarget")) > 0.0f;
    const int target = static_cast<int>(value(laneId(lane, "Target")));
    // Accepts a decimal comma and leading plus signs, so "+2,5" is parsed as 2.5.
    auto cleaned = text.trim().replaceCharacter(',', '.');
    while (cleaned.startsWithChar('+'))
        cleaned = cleaned.substring(1);
    const auto utf8 = cleaned.toStdString();
    char* end = nullptr;
    const double parsed = utf8.empty() ? 0.0 : std::strtod(utf8.c_str(), &end);
    // The whole text must be one finite number: "12 Hz", "inf" and an empty entry are refused. The
    // refresh then puts the stored value back on show, and no undo step is opened.
    const bool complete = !utf8.empty() && end == utf8.c_str() + utf8.size() && std::isfinite(parsed);
    if (!complete || (!modulation && target <= 0))
    {
        refreshSceneControls();
        return;
    }
    float u = static_cast<float>(parsed);
    const auto& r = row(target);
    if (!modulation && percentUnit(r))
        u /= 100.0f;
    flushParameterState();
    processor.getUndoManager().beginNewTransaction("Custom scene value");
    // A modulation entry of -50 is stored as 25 and 0 as 50, the neutral midpoint. Other entries
    // become a position in the target's range, so a value beyond its limits lands on 0 or 100.
    const float stored = modulation ? std::clamp((u + 100.0f) / 2.0f, 0.0f, 100.0f) : fractionOf(r, u) * 100.0f;
    writeParameter(laneId(lane, letter(selectedSceneCorner)), stored);
    flushParameterState();
    refreshSceneControls();
}

void Tembra3Dashboard::setCustomLaneCurve(int lane, int itemId)
{
    if (lane < 1 || lane > 8 || itemId <= 0)
        return;
    constexpr int reverseRangeItem = 10;
    flushParameterState();
    processor.getUndoManager().beginNewTransaction("Scene lane curve / direction");
    // Items 1 to 5 are stored as curves 0 to 4. Item 10 is an action on the corner values and
    // leaves the stored curve alone.
    if (itemId >= 1 && itemId <= 5)
        writeParameter(laneId(lane, "Curve"), static_cast<float>(itemId - 1));
    else if (itemId == reverseRangeItem)
    {
        // All four corners are read before any is written, because the mirror needs the old
        // highest and lowest values. Corners 10, 30, 30 and 70 become 70, 50, 50 and 10: the range
        // stays the same, equal corners do not move, and a second reversal restores the start.
        std::array<float, 4> corners {};
        float hi = 0.0f, lo = 100.0f;
        for (int i = 0; i < 4; ++i)
        {
            corners[static_cast<size_t>(i)] = value(laneId(lane, letter(i)));
            hi = std::max(hi, corners[static_cast<size_t>(i)]);
            lo = std::min(lo, corners[static_cast<size_t>(i)]);
        }
        for (int i = 0; i < 4; ++i)
            writeParameter(laneId(lane, letter(i)), hi + lo - corners[static_cast<size_t>(i)]);
        auto& curve = scenes->laneControls[static_cast<size_t>(lane - 1)].curve;
        curve.getProperties().remove("tembraObservedChoice");
        curve.getProperties().remove("tembraObservedChoiceText");
    }
    flushParameterState();
    refreshSceneControls();
    repaint();
}

void Tembra3Dashboard::closeLaneEditors()
{
    // The controls may not be built yet when a corner or bank is selected.
    if (scenes == nullptr)
        return;
    // Passing true discards the typed text, so closing an editor does not commit a half-finished
    // value.
    for (auto& lane : scenes->laneControls)
        lane.readout.hideEditor(true);
}

// Percent rows hold fractions, so 0.256 reads "25.6 %". Hz is rounded to a whole number, and other
// units keep one decimal.
juce::String Tembra3Dashboard::scenePhysicalText(int target, float physical)
{
    const auto& r = row(target);
    const juce::String unit(r.unit);
    float p = physical;
    if (unit == "%")
        p *= 100.0f;
    const juce::String number = unit == "Hz" ? juce::String(juce::roundToInt(p)) : juce::String(p, 1);
    return number + " " + unit;
}

// Takes a 0 to 1 position, so a stored lane value has to be divided by 100 first.
juce::String Tembra3Dashboard::sceneValueText(int target, float fraction)
{
    return scenePhysicalText(target, physicalOf(row(target), fraction));
}
