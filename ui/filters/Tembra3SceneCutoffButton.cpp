/*
 * Passes a filter cutoff between scene and manual control and keeps the button's look in step with
 * the parameters. The current mode is not stored here: refresh and toggleControl both work it out
 * afresh from the parameter state. A toggle writes the saved base value, the cutoff and the scene
 * switch in one undo transaction, then ends in refresh and onModeChanged. Until bind has supplied
 * a processor, both methods return without effect.
 */
#include "ui/filters/Tembra3SceneCutoffButton.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/feedback/SceneLocks.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minimumCutoffHz = 20.0f, maximumCutoffHz = 20000.0f;
const juce::Identifier sceneMetadata("SceneMetadata");
const juce::Identifier takeoverFrame("tembraSceneTakeoverFrame");
} // namespace

Tembra3SceneCutoffButton::Tembra3SceneCutoffButton() : juce::TextButton("MANUAL")
{
    // The toggle state shows who owns the cutoff and is set by refresh. If a click flipped it as
    // well, it would be wrong whenever toggleControl returns early.
    setClickingTogglesState(false);
}

Tembra3SceneCutoffButton::~Tembra3SceneCutoffButton()
{
    onModeChanged = nullptr;
}

juce::Identifier Tembra3SceneCutoffButton::takeoverBaseProperty(int f)
{
    return "filter" + juce::String(f + 1) + "SceneTakeoverBaseHz";
}

void Tembra3SceneCutoffButton::bind(Tembra3AudioProcessor& p, int f)
{
    // Only the pointer is kept, so the processor must outlive the button's use of it.
    processor = &p;
    filterIndex = f;
    onClick = [this] { toggleControl(); };
    refresh();
}

void Tembra3SceneCutoffButton::refresh()
{
    if (processor == nullptr)
        return;
    const auto& tree = processor->getParameterState();
    const bool owned = tembra::ui::sceneOwnsCutoff(tree, filterIndex);
    setVisible(tembra::ui::sceneHasCutoff(tree, filterIndex));
    setToggleState(owned, juce::dontSendNotification);
    // The two SCENE cases look alike and differ only in the tooltip: either the scene sets the
    // cutoff itself, or it modulates around a base the user can still move.
    if (!owned)
    {
        setButtonText("MANUAL");
        setTooltip("Cutoff is manual. Click to follow the scene.");
    }
    else if (tembra::ui::sceneLocksCutoff(tree, filterIndex))
    {
        setButtonText("SCENE");
        setTooltip("Cutoff follows the scene. Click for manual control.");
    }
    else
    {
        setButtonText("SCENE");
        setTooltip("Cutoff sets the base frequency. Click to turn off scene modulation.");
    }
}

float Tembra3SceneCutoffButton::sceneTargetHz(const juce::String& cutoffId) const
{
    const auto& tree = processor->getParameterState();
    // The offsets stay 0 unless vector motion is on and a cursor could be read.
    float x = 0.0f, y = 0.0f;
    if (const auto* motion = tree.getRawParameterValue("vectorMotionEnabled"); motion != nullptr && motion->load() >= 0.5f)
    {
        Tembra3AudioProcessor::VectorCursor motionCursor;
        if (processor->readVectorCursor(motionCursor))
        {
            x = motionCursor.offsetX;
            y = motionCursor.offsetY;
        }
    }
    float hz = tembra::ui::sceneCutoffHz(tree, filterIndex, x, y);
    const juce::Identifier key(cutoffId);
    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        const auto* frame = ancestor->getProperties()[takeoverFrame].getDynamicObject();
        if (frame == nullptr || !frame->hasProperty(key))
            continue;
        const double framed = frame->getProperty(key);
        if (std::isfinite(framed) && framed > 0.0)
            hz = static_cast<float>(framed);
        // The nearest ancestor whose frame has this key ends the search even if its value is
        // unusable; the computed frequency then stands.
        break;
    }
    return hz;
}

void Tembra3SceneCutoffButton::toggleControl()
{
    if (processor == nullptr)
        return;
    auto& tree = processor->getParameterState();
    const int f = filterIndex;
    const bool owned = tembra::ui::sceneOwnsCutoff(tree, f);
    const juce::String cutoffId = tembra::ui::sceneCutoffParameterId(f);
    auto* sceneSwitch = tree.getParameter(tembra::ui::sceneCutoffSwitchId(f));
    auto* cutoff = tree.getParameter(cutoffId);
    if (sceneSwitch == nullptr || cutoff == nullptr)
        return;

    // Taken before any write, because the scene's frequency is computed from the same parameter
    // state the steps below change.
    const float targetHz = owned ? sceneTargetHz(cutoffId) : 0.0f;
    // copyState flushes pending parameter values into the tree, so earlier edits stay out of the
    // new transaction. The second call below flushes this toggle's values while its transaction is
    // still open.
    auto* undo = tree.undoManager;
    (void) tree.copyState();
    if (undo != nullptr)
        undo->beginNewTransaction("Edit filter response");

    sceneSwitch->beginChangeGesture();
    auto metadata = tree.state.getChildWithName(sceneMetadata);
    const auto baseKey = takeoverBaseProperty(f);
    const auto setCutoff = [&](float hz) { cutoff->setValueNotifyingHost(cutoff->convertTo0to1(hz)); };
    if (owned)
    {
        if (!metadata.isValid())
        {
            metadata = juce::ValueTree(sceneMetadata);
            tree.state.appendChild(metadata, undo);
        }
        // Must come before setCutoff, which overwrites the manual value being saved.
        metadata.setProperty(baseKey, static_cast<double>(tree.getRawParameterValue(cutoffId)->load()), undo);
        cutoff->beginChangeGesture();
        // NaN would pass through clamp, so any non-finite target becomes 20 Hz; a finite 25000
        // becomes 20000.
        setCutoff(std::isfinite(targetHz) ? std::clamp(targetHz, minimumCutoffHz, maximumCutoffHz) : minimumCutoffHz);
    }
    else if (metadata.isValid() && metadata.hasProperty(baseKey))
    {
        const double base = metadata.getProperty(baseKey);
        if (std::isfinite(base) && base >= minimumCutoffHz && base <= maximumCutoffHz)
        {
            cutoff->beginChangeGesture();
            setCutoff(static_cast<float>(base));
            cutoff->endChangeGesture();
        }
        // Dropped even when the value was out of range and not restored, so a stale base can't
        // return later.
        metadata.removeProperty(baseKey, undo);
    }
    // Written after the cutoff in both directions, so the new value is in place when control
    // changes hands.
    sceneSwitch->setValueNotifyingHost(owned ? 0.0f : 1.0f);
    (void) tree.copyState();

    if (owned)
        cutoff->endChangeGesture();
    sceneSwitch->endChangeGesture();
    // Closes the undo step; later edits would otherwise join it.
    if (undo != nullptr)
        undo->beginNewTransaction();

    refresh();
    if (onModeChanged)
        onModeChanged();
}
